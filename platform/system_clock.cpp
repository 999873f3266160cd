/*
 * Turns epoch seconds into local calendar fields and reads a locale's abbreviated month names as
 * UTF-8. SystemClock::Now passes the current time through LocalDateTimeOf. MonthNamesOfLocale
 * starts from the fallback names and loads only the time category of the named locale. It converts
 * each name from that category's codeset with iconv and keeps it only when something is left after
 * trimming. SystemMonthNames asks for the environment's locale.
 */
#include "platform/system_clock.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <limits>
#include <ctime>
#include <string_view>

namespace tarnwick {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A non-blank character exists here, so find_last_not_of cannot give npos; "  Jan " gives
    // first 2, last 4, length 3.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The locale's text in UTF-8; "" when it cannot be converted.
std::string ToUtf8(const char* text, const char* codeset) {
    // ASCII text is already UTF-8, so these two codesets skip iconv.
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    iconv_t converter = ::iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in(text);
    // Leaves room for four output bytes per input byte; a conversion that still runs out of room
    // fails and gives "".
    std::string out(in.size() * 4 + 4, '\0');
    char* inBytes = in.data();
    std::size_t inLeft = in.size();
    char* outBytes = out.data();
    std::size_t outLeft = out.size();
    const bool converted =
        ::iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(converter);
    if (!converted) return {};
    // outLeft counts the bytes iconv left unwritten, so they are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

const MonthNames& FallbackMonthNames() {
    static const MonthNames names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return names;
}

std::optional<LocalDateTime> LocalDateTimeOf(std::int64_t epochSeconds) {
    const auto moment = static_cast<time_t>(epochSeconds);
    std::tm local{};
    // localtime_r reads the zone once; plain localtime may re-read it on every call.
    if (::localtime_r(&moment, &local) == nullptr) return std::nullopt;
    // tm_year counts from 1900, and adding 1900 to a year this near the int limit would overflow,
    // so such a moment gives nothing.
    if (local.tm_year > std::numeric_limits<int>::max() - 1900) return std::nullopt;
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocalDateTime SystemClock::Now() const {
    // A moment the system cannot convert gives a default LocalDateTime instead of failing.
    return LocalDateTimeOf(std::time(nullptr)).value_or(LocalDateTime{});
}

MonthNames MonthNamesOfLocale(const char* localeName) {
    MonthNames names = FallbackMonthNames();
    locale_t locale = ::newlocale(LC_TIME_MASK, localeName, nullptr);
    if (locale == nullptr) return names;
    // The names are stored in the time category's own character set, which may differ
    // from the character-type category's.
    const char* codeset = ::nl_langinfo_l(_NL_TIME_CODESET, locale);
    for (int month = 0; month < 12; ++month) {
        // The twelve abbreviation items are taken as consecutive from ABMON_1.
        const std::string name = ToUtf8(::nl_langinfo_l(ABMON_1 + month, locale), codeset);
        const std::string_view trimmed = TrimBlanks(name);
        // An empty or all-blank name, including one iconv could not convert, keeps the fallback.
        if (!trimmed.empty()) names[month] = std::string(trimmed);
    }
    ::freelocale(locale);
    return names;
}

MonthNames SystemMonthNames() {
    return MonthNamesOfLocale("");
}

}  // namespace tarnwick

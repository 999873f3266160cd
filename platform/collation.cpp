#include "platform/collation.h"

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarnwick {

namespace {

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD, so nothing is lost
// from the order and nothing fails.
void ToUtf16(std::string_view text, std::u16string& out) {
    out.resize(text.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

Collation::Collation(const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(localeId.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("no collation");
    // Secondary strength: accents count, letter case does not.
    ucol_setStrength(collator_, UCOL_SECONDARY);
}

Collation::~Collation() {
    ucol_close(collator_);
}

const Collation& Collation::System() {
    static const Collation system([] {
        for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') return IcuLocaleOfPosixLocale(value);
        }
        return std::string();
    }());
    return system;
}

void Collation::Sort(std::vector<std::string>& names) const {
    // All keys in one buffer: memory in proportion to the names, one key per name.
    std::string keys;
    std::vector<std::size_t> start(names.size() + 1);
    std::u16string utf16;
    for (std::size_t i = 0; i < names.size(); ++i) {
        start[i] = keys.size();
        ToUtf16(names[i], utf16);
        const auto length = static_cast<int32_t>(utf16.size());
        const auto* source = reinterpret_cast<const UChar*>(utf16.data());
        std::size_t room = std::max<std::size_t>(32, utf16.size() * 4);
        for (;;) {
            keys.resize(start[i] + room);
            const int32_t needed = ucol_getSortKey(
                collator_, source, length, reinterpret_cast<uint8_t*>(keys.data() + start[i]),
                static_cast<int32_t>(room));
            if (needed <= static_cast<int32_t>(room)) {
                // The key ends in a 0 byte, which stays as its terminator.
                keys.resize(start[i] + static_cast<std::size_t>(needed));
                break;
            }
            room = static_cast<std::size_t>(needed);
        }
    }
    start[names.size()] = keys.size();

    // The sort compares each name's first 16 key bytes held beside its index, and reads
    // the rest of the key only when those are equal: the keys of a large folder fill
    // megabytes, and reaching into them at random for every comparison is what costs.
    struct Item {
        std::uint64_t head[2];
        std::uint32_t index;
        bool keyGoesOn;  // the key is longer than its head
    };
    std::vector<Item> items(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        unsigned char head[16] = {};
        const std::size_t length = start[i + 1] - start[i];
        std::memcpy(head, keys.data() + start[i], std::min<std::size_t>(length, sizeof head));
        Item& item = items[i];
        for (int half = 0; half < 2; ++half) {
            std::uint64_t value = 0;
            for (int b = 0; b < 8; ++b) value = value << 8 | head[half * 8 + b];
            item.head[half] = value;
        }
        item.index = static_cast<std::uint32_t>(i);
        item.keyGoesOn = length > sizeof head;
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        // Equal heads end their keys together or both go on.
        if (a.keyGoesOn) {
            const int byKey =
                std::strcmp(keys.data() + start[a.index] + 16, keys.data() + start[b.index] + 16);
            if (byKey != 0) return byKey < 0;
        }
        return names[a.index] < names[b.index];
    });

    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Item& item : items) sorted.push_back(std::move(names[item.index]));
    names.swap(sorted);
}

int Collation::Compare(std::string_view a, std::string_view b) const {
    std::u16string left;
    std::u16string right;
    ToUtf16(a, left);
    ToUtf16(b, right);
    const UCollationResult result = ucol_strcoll(
        collator_, reinterpret_cast<const UChar*>(left.data()), static_cast<int32_t>(left.size()),
        reinterpret_cast<const UChar*>(right.data()), static_cast<int32_t>(right.size()));
    if (result == UCOL_LESS) return -1;
    if (result == UCOL_GREATER) return 1;
    return CompareBytes(a, b);
}

std::string IcuLocaleOfPosixLocale(const std::string& posixLocale) {
    std::string id = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (id == "C" || id == "POSIX") return "";
    return id;
}

namespace {

// Maps a UTF-8 text through one of ICU's case mappings; bytes that are not valid UTF-8
// pass through unchanged.
template <class Mapping>
std::string MapCase(std::string_view text, Mapping mapping) {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out(text.size() + 16, '\0');
    int32_t length = mapping(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                             static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(length));
        length = mapping(map, out.data(), length, text.data(), static_cast<int32_t>(text.size()),
                         &status);
    }
    ucasemap_close(map);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a == b || MapCase(a, ucasemap_utf8FoldCase) == MapCase(b, ucasemap_utf8FoldCase);
}

std::string LowerCase(std::string_view text) {
    return MapCase(text, ucasemap_utf8ToLower);
}

}  // namespace tarnwick

#include "platform/collation.h"

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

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

namespace {

// A name in the sort: the first 16 bytes of its key held beside its index, and the rest
// of the key read only when those are equal. The keys of a large folder fill megabytes,
// and reaching into them at random for every comparison is what costs.
struct SortItem {
    std::uint64_t head[2];
    const char* rest;  // the key past its head, or nullptr when it ends within the head
    std::uint32_t index;
};

// The sort keys of names[begin, end) and the items that hold them (the keys stay in
// `keys`, which must outlive the items).
class KeyedPart {
public:
    void Make(const UCollator* collator, const std::vector<std::string>& names, std::size_t begin,
              std::size_t end, SortItem* items) {
        // All keys in one buffer: memory in proportion to the names, one key per name.
        std::vector<std::size_t> start(end - begin + 1);
        std::u16string utf16;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t at = keys_.size();
            start[i - begin] = at;
            ToUtf16(names[i], utf16);
            const auto length = static_cast<int32_t>(utf16.size());
            const auto* source = reinterpret_cast<const UChar*>(utf16.data());
            std::size_t room = std::max<std::size_t>(32, utf16.size() * 4);
            for (;;) {
                keys_.resize(at + room);
                const int32_t needed = ucol_getSortKey(
                    collator, source, length, reinterpret_cast<uint8_t*>(keys_.data() + at),
                    static_cast<int32_t>(room));
                if (needed <= static_cast<int32_t>(room)) {
                    // The key ends in a 0 byte, which stays as its terminator.
                    keys_.resize(at + static_cast<std::size_t>(needed));
                    break;
                }
                room = static_cast<std::size_t>(needed);
            }
        }
        start[end - begin] = keys_.size();
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t at = start[i - begin];
            const std::size_t length = start[i - begin + 1] - at;
            unsigned char head[16] = {};
            std::memcpy(head, keys_.data() + at, std::min<std::size_t>(length, sizeof head));
            SortItem& item = items[i];
            for (int half = 0; half < 2; ++half) {
                std::uint64_t value = 0;
                for (int b = 0; b < 8; ++b) value = value << 8 | head[half * 8 + b];
                item.head[half] = value;
            }
            item.rest = length > sizeof head ? keys_.data() + at + sizeof head : nullptr;
            item.index = static_cast<std::uint32_t>(i);
        }
    }

private:
    std::string keys_;
};

// Below this many names a second thread costs more than it saves.
constexpr std::size_t NamesWorthTwoThreads = 16384;

}  // namespace

void Collation::Sort(std::vector<std::string>& names) const {
    std::vector<SortItem> items(names.size());
    const auto before = [&](const SortItem& a, const SortItem& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        // Equal heads end their keys together or both go on.
        if (a.rest != nullptr) {
            const int byKey = std::strcmp(a.rest, b.rest);
            if (byKey != 0) return byKey < 0;
        }
        return names[a.index] < names[b.index];
    };

    // A large folder's names are keyed and sorted in two halves at once, on a copy of
    // the collator (one collator is not to be used by two threads), then merged.
    KeyedPart first, second;
    const std::size_t half = names.size() / 2;
    UCollator* copy = nullptr;
    if (names.size() >= NamesWorthTwoThreads && std::thread::hardware_concurrency() > 1) {
        UErrorCode status = U_ZERO_ERROR;
        copy = ucol_clone(collator_, &status);
        if (U_FAILURE(status)) {
            ucol_close(copy);
            copy = nullptr;
        }
    }
    if (copy != nullptr) {
        std::exception_ptr helperFailed;  // out of memory: thrown here, not lost
        std::thread helper([&] {
            try {
                first.Make(copy, names, 0, half, items.data());
                std::sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(half), before);
            } catch (...) {
                helperFailed = std::current_exception();
            }
        });
        try {
            second.Make(collator_, names, half, names.size(), items.data());
            std::sort(items.begin() + static_cast<std::ptrdiff_t>(half), items.end(), before);
        } catch (...) {
            helper.join();
            ucol_close(copy);
            throw;
        }
        helper.join();
        ucol_close(copy);
        if (helperFailed) std::rethrow_exception(helperFailed);
        std::inplace_merge(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(half),
                           items.end(), before);
    } else {
        first.Make(collator_, names, 0, names.size(), items.data());
        std::sort(items.begin(), items.end(), before);
    }

    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const SortItem& item : items) sorted.push_back(std::move(names[item.index]));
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

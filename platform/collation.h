#pragma once

#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace tarnwick {

// The one order of both the folder list and the file list: the locale's alphabetical
// order with letter case ignored. Names that compare equal but differ in bytes are both
// kept, in byte order, so no real name is ever dropped.
class Collation {
public:
    // localeId is an ICU locale ("ja_JP", "de"); "" is the root order.
    explicit Collation(const std::string& localeId);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // The order of the user's locale (LC_ALL, else LC_COLLATE, else LANG).
    static const Collation& System();

    // Sorts the names ascending. Each name's sort key is made once; names that are not
    // valid UTF-8 sort by their readable part and keep their bytes.
    void Sort(std::vector<std::string>& names) const;

    // Below 0, 0 or above 0 as a sorts before, together with or after b (ties broken by
    // bytes, so 0 only for the same bytes).
    int Compare(std::string_view a, std::string_view b) const;

private:
    UCollator* collator_ = nullptr;
};

// The ICU locale that stands for a POSIX locale name ("ja_JP.UTF-8" gives "ja_JP";
// "C" and "POSIX" give the root order "").
std::string IcuLocaleOfPosixLocale(const std::string& posixLocale);

// Whether two UTF-8 texts are the same when letter case is ignored.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The text in lower case (UTF-8 in, UTF-8 out).
std::string LowerCase(std::string_view text);

}  // namespace tarnwick

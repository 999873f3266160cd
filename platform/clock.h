#pragma once

#include <array>
#include <string>

namespace tarnwick {

struct LocalDateTime {
    int year = 1980;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

// The local date and time now.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
};

// Abbreviated month names, January first.
using MonthNames = std::array<std::string, 12>;

// "Jan" ... "Dec", used for any month the locale leaves empty.
const MonthNames& FallbackMonthNames();

}  // namespace tarnwick

#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace tarnwick {

// The system's clock in local time.
class SystemClock : public Clock {
public:
    LocalDateTime Now() const override;
};

// A moment (seconds since 1970 UTC, earlier ones negative) in local time, any year;
// nothing only for a moment too far off for the system to convert.
std::optional<LocalDateTime> LocalDateTimeOf(std::int64_t epochSeconds);

// The abbreviated month names of the system locale's time category (LC_TIME, from the
// environment), as UTF-8 with surrounding blanks trimmed; a month the locale leaves
// empty, or a locale that cannot be loaded, gives the fallback name.
MonthNames SystemMonthNames();

// The same for a named locale ("C", "ja_JP.UTF-8", "" for the environment's).
MonthNames MonthNamesOfLocale(const char* localeName);

}  // namespace tarnwick

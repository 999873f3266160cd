/*
 * Caches the system's month names in a function-local static that the first call fills.
 */
#include "page/forms/page_request.h"

#include "platform/system_clock.h"

namespace tarnwick {

const MonthNames& ProgramMonthNames() {
    static const MonthNames names = SystemMonthNames();
    return names;
}

}  // namespace tarnwick

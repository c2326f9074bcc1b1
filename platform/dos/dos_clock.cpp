// The DOS date from the host's local time, the same clock the BIOS tick count follows.
#include "platform/dos/dos_clock.h"

#include <ctime>

void dos_get_date(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    int y = local.tm_year + 1900;
    if (y < 1980) y = 1980; // the range DOS keeps
    if (y > 2099) y = 2099;
    if (year) *year = static_cast<uint16_t>(y);
    if (month) *month = static_cast<uint8_t>(local.tm_mon + 1);
    if (day) *day = static_cast<uint8_t>(local.tm_mday);
    if (weekday) *weekday = static_cast<uint8_t>(local.tm_wday);
}

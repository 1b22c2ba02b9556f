// UTC time stamps: seconds since the epoch written as ISO 8601 text through the date library.

#include <date/date.h>
#include <zu/log.h>
#include <zu/semaphore.h>
#include <zu/time.h>
#include <zu/vls.h>

#include <chrono>
#include <string>

void zu_utctime(struct zu_vls *vls, int64_t t) {
    std::string text;

    // The calendar library is entered by one thread at a time.
    zu_semaphore_acquire(ZU_SEM_DATETIME);
    try {
        // Split into a day number (rounded toward minus infinity) and the second of that day.
        int64_t day = t / 86400;
        int64_t sec = t % 86400;
        if (sec < 0) {
            sec += 86400;
            day -= 1;
        }
        const date::sys_days civil{date::days{day}};
        const date::year_month_day ymd{civil};
        const date::hh_mm_ss<std::chrono::seconds> tod{std::chrono::seconds{sec}};
        const date::sys_seconds stamp = date::sys_days{ymd} + tod.to_duration();
        text = date::format("%FT%TZ", stamp);
    } catch (...) {
        zu_log("Exception thrown by date.h\n");
        text.clear();
    }
    zu_semaphore_release(ZU_SEM_DATETIME);

    zu_vls_strcpy(vls, text.empty() ? "0000-00-00T00:00:00Z" : text.c_str());
}

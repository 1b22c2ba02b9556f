// UTC time stamps in ISO 8601 form.

#include <gtest/gtest.h>
#include <zu/time.h>
#include <zu/vls.h>

#include <string>

namespace {

TEST(TimeStamp, KnownInstants) {
    struct Case {
        const char *name;
        int64_t t;
        const char *want;
    };
    // Times before the epoch must round down to a day: -1 is second 86399 of the day before, not
    // second -1 of day 0. The mid-day case goes back one day, 11 hours and 61 seconds, from
    // 13:00:00 to 12:58:59. 2147483648 is one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {"epoch", 0, "1970-01-01T00:00:00Z"},
        {"last second of day one", 86399, "1970-01-01T23:59:59Z"},
        {"one second before the epoch", -1, "1969-12-31T23:59:59Z"},
        {"leap day 2000", 951782400, "2000-02-29T00:00:00Z"},
        {"one day before the epoch", -86400, "1969-12-31T00:00:00Z"},
        {"mid-day before the epoch", -86400 - 3600 * 11 - 61, "1969-12-30T12:58:59Z"},
        {"32-bit rollover", 2147483648LL, "2038-01-19T03:14:08Z"},
        {"end of 9999", 253402300799LL, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_vls v = ZU_VLS_EMPTY;
        zu_utctime(&v, c.t);
        EXPECT_STREQ(zu_vls_cstr(&v), c.want);
        zu_vls_free(&v);
    }
}

TEST(TimeStamp, ReplacesEarlierText) {
    struct zu_vls v = ZU_VLS_EMPTY;
    // Longer than the 20 characters of a stamp, so a leftover tail would show.
    zu_vls_strcpy(&v, "some earlier text that is longer than a time stamp");
    zu_utctime(&v, 951782400);
    EXPECT_STREQ(zu_vls_cstr(&v), "2000-02-29T00:00:00Z");
    zu_vls_free(&v);
}

}  // namespace

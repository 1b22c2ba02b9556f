// The growable hit table.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/hit_table.h>
#include <zu/bomb.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

TEST(RtHtbl, InitSetsUpAnEmptyZeroedTable) {
    struct Case {
        const char *name;
        size_t len;
        size_t blen;
    };
    const Case cases[] = {{"default room", 0, 64}, {"asked room", 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_htbl b;
        // Filling the struct with 0xff first means the zeros and self-links checked below can only
        // come from rt_htbl_init, not from whatever the stack held.
        memset(&b, 0xff, sizeof(b));
        rt_htbl_init(&b, c.len, "test htbl");
        EXPECT_EQ(b.l.magic, RT_HTBL_MAGIC);
        EXPECT_EQ(b.l.forw, &b.l);
        EXPECT_EQ(b.l.back, &b.l);
        EXPECT_EQ(b.end, 0u);
        EXPECT_EQ(b.blen, c.blen);
        for (size_t i = 0; i < b.blen; i++) {
            EXPECT_EQ(b.hits[i].hit_magic, 0u);
            EXPECT_EQ(b.hits[i].hit_dist, 0.0);
        }
        rt_htbl_free(&b);
    }
}

TEST(RtHtbl, GetGrowsFourfoldAndKeepsContents) {
    struct rt_htbl b;
    rt_htbl_init(&b, 0, "test htbl");
    // 64 gets use up the default room exactly, so blen is still 64 after the loop. The 65th get is
    // the first that must grow the table, to 4 * 64 = 256.
    for (int i = 0; i < 64; i++) {
        struct hit *h = rt_htbl_get(&b);
        ASSERT_EQ(h, &b.hits[i]);
        h->hit_magic = RT_HIT_MAGIC;
        h->hit_dist = i;
    }
    EXPECT_EQ(b.blen, 64u);
    struct hit *h65 = rt_htbl_get(&b);
    EXPECT_EQ(b.blen, 256u);
    EXPECT_EQ(b.end, 65u);
    EXPECT_EQ(h65, &b.hits[64]);
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(b.hits[i].hit_dist, i) << "hit " << i;
    }
    rt_htbl_free(&b);
}

TEST(RtHtbl, ResetHandsOutTheFirstRecordAgainUncleared) {
    struct rt_htbl b;
    rt_htbl_init(&b, 2, "test htbl");
    struct hit *first = rt_htbl_get(&b);
    first->hit_dist = 42.0;
    rt_htbl_get(&b);
    // The third get exceeds the room of 2, which becomes 2 * 4 = 8. The pointer in first is not
    // used after this growth.
    rt_htbl_get(&b);  // grows to 8
    rt_htbl_reset(&b);
    EXPECT_EQ(b.end, 0u);
    EXPECT_EQ(b.blen, 8u);
    struct hit *again = rt_htbl_get(&b);
    EXPECT_EQ(again, &b.hits[0]);
    // Reset moves end back to 0 but keeps both room and contents, so a caller must set the fields
    // it reads in a record taken after a reset.
    EXPECT_EQ(again->hit_dist, 42.0);
    rt_htbl_free(&b);
}

TEST(RtHtbl, FreeZeroesTheRecord) {
    struct rt_htbl b;
    rt_htbl_init(&b, 3, "test htbl");
    rt_htbl_get(&b);
    rt_htbl_free(&b);
    struct rt_htbl zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(&b, &zero, sizeof(b)), 0);
}

TEST(RtHtbl, TracesUnderPtblDebugBit) {
    const int saved = zu_debug;
    zu_debug |= ZU_DEBUG_PTBL;
    struct rt_htbl b;
    LogCapture cap;
    rt_htbl_init(&b, 4, "traced");
    rt_htbl_reset(&b);
    rt_htbl_free(&b);
    // zu_debug is global, so it is put back before the check; otherwise later tests would trace
    // too.
    zu_debug = saved;
    char expect[256];
    snprintf(expect, sizeof(expect), "rt_htbl_init(%p, len=4, traced)\nrt_htbl_reset(%p)\nrt_htbl_free(%p)\n",
             (void *)&b, (void *)&b, (void *)&b);
    EXPECT_EQ(cap.text(), expect);
}

TEST(RtHtblDeathTest, CallsOnABadTableAreFatal) {
    struct rt_htbl b;
    memset(&b, 0, sizeof(b));
    // The zeroed table fails the magic check. EXPECT_EXIT runs its statement in a child process,
    // so b is unchanged for the next call.
    EXPECT_EXIT(rt_htbl_get(&b), testing::ExitedWithCode(12), "ERROR: bad pointer .*rt_htbl");
    EXPECT_EXIT(rt_htbl_reset(&b), testing::ExitedWithCode(12), "ERROR: bad pointer .*rt_htbl");
    EXPECT_EXIT(rt_htbl_free(nullptr), testing::ExitedWithCode(12),
                "ERROR: NULL rt_htbl pointer");
    EXPECT_EXIT(rt_htbl_init(nullptr, 0, "x"), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(\\(void \\*\\)\\(&b->l\\) != \\(void \\*\\)NULL\\) failure(.|\n)*"
                "ZU_ASSERT FAILED");
}

}  // namespace

// Vector lists: chunk chains, bounds, checks, byte form, colour blocks and their plot3 output.

#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../../libzu/tests/log_capture.h"
#include "plot_stream.h"
#include "../../libzu/tests/vm_size.h"

namespace {

// One command in plain form, so that chains can be written as tables and compared with what a list
// holds.
struct Cmd {
    int code;
    double x, y, z;
};

// A chain and a free list, emptied and freed after each test.
class VlistTest : public testing::Test {
  protected:
    // An initialised head is linked to itself, which is how an empty list looks. free_ starts
    // empty for each test, so chunks are newly taken until a test puts some there.
    void SetUp() override {
        ZU_LIST_INIT(&free_);
        ZU_LIST_INIT(&chain_);
    }
    void TearDown() override {
        zv_vlist_cleanup(&chain_);
        zv_vlist_cleanup(&free_);
    }
    // free_ is the source of chunks for whichever chain is given, so a test that fills free_ also
    // decides where its next commands land.
    void add(zu_list *h, std::initializer_list<Cmd> cmds) {
        for (const Cmd &c : cmds) {
            const point_t p = {c.x, c.y, c.z};
            zv_vlist_append(&free_, h, p, c.code);
        }
    }
    static std::vector<Cmd> contents(const zu_list *h) {
        std::vector<Cmd> out;
        // The cast relies on the link being the first member of zv_vlist. The walk stops on coming
        // back to the head, which is no chunk and must not be read as one.
        for (const zu_list *l = h->forw; l != h; l = l->forw) {
            const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(l);
            for (size_t i = 0; i < vp->nused; i++)
                out.push_back({vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
        }
        return out;
    }
    static void expect_same(const std::vector<Cmd> &got, const std::vector<Cmd> &want) {
        // A failed ASSERT leaves only this helper, not the test that called it. It keeps the loop
        // from indexing past the end of the shorter vector.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].code, want[i].code);
            EXPECT_EQ(got[i].x, want[i].x);
            EXPECT_EQ(got[i].y, want[i].y);
            EXPECT_EQ(got[i].z, want[i].z);
        }
    }

    zu_list free_;
    zu_list chain_;
};

TEST_F(VlistTest, AppendFillsChunksOfThirtyFiveAndReusesFreeChunks) {
    for (int i = 0; i < 36; i++) add(&chain_, {{ZV_VLIST_LINE_DRAW, (double)i, 0, 0}});
    EXPECT_EQ(zv_vlist_cmd_cnt(&chain_), 36u);
    EXPECT_EQ(zu_list_len(&chain_), 2);
    const zv_vlist *first = reinterpret_cast<const zv_vlist *>(chain_.forw);
    const zv_vlist *second = reinterpret_cast<const zv_vlist *>(chain_.back);
    // A chunk holds 35 commands, so the 36th, with x = 35, opens a second chunk at the tail.
    EXPECT_EQ(first->nused, 35u);
    EXPECT_EQ(second->nused, 1u);
    EXPECT_EQ(second->pt[0][0], 35.0);

    // A chunk on the free list is taken before any new one and starts empty.
    zu_list other;
    ZU_LIST_INIT(&other);
    zu_list *recycled = chain_.back;
    zu_list_dequeue(recycled);
    // The chunk still has nused 1 from its first use. The count of 1 after the next append shows
    // that it was reset; otherwise the new command would be the second.
    zu_list_insert(&free_, recycled);
    add(&other, {{ZV_VLIST_LINE_MOVE, 7, 8, 9}});
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&free_));
    EXPECT_EQ(other.forw, recycled);
    EXPECT_EQ(zv_vlist_cmd_cnt(&other), 1u);
    // The chunk has left free_ and belongs to this local list, so TearDown would not reach it.
    zv_vlist_cleanup(&other);
    EXPECT_EQ(zv_vlist_cmd_cnt(nullptr), 0u);
}

// The bounds start inverted, at +inf and -inf, so that the first point sets both. In the display
// case the anchor 10 is padded by 1 to 11, the point at 500 is skipped and the draw after the end
// counts again. In the last case the call returns the offending code 17, the bounds keep the (1,
// 1, 1) met before it, and the length stays 0 because that chunk was never completed.
TEST_F(VlistTest, BoundingBox) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        std::vector<Cmd> cmds;
        int ret;
        size_t len;
        int disp;
        double bmin[3], bmax[3];
    };
    const Case cases[] = {
        {"move and draw", {{0, 0, 0, 0}, {1, 1, 2, 3}}, 0, 2, 0, {0, 0, 0}, {1, 2, 3}},
        {"normals are not positions",
         {{ZV_VLIST_POLY_START, 100, 100, 100},
          {3, 1, 1, 1},
          {4, 2, 2, 2},
          {5, 1, 2, 1},
          {ZV_VLIST_TRI_VERTNORM, -50, -50, -50}},
         0,
         5,
         0,
         {1, 1, 1},
         {2, 2, 2}},
        {"point draw is a box of one around it",
         {{ZV_VLIST_POINT_DRAW, 5, 5, 5}},
         0,
         1,
         0,
         {4, 4, 4},
         {6, 6, 6}},
        {"display block: anchor only",
         {{0, 0, 0, 0},
          {ZV_VLIST_DISPLAY_BEGIN, 10, 10, 10},
          {1, 500, 500, 500},
          {ZV_VLIST_DISPLAY_END, 0, 0, 0},
          {1, 2, 2, 2}},
         0,
         5,
         1,
         {0, 0, 0},
         {11, 11, 11}},
        {"invalid code stops the walk",
         {{0, 1, 1, 1}, {17, 9, 9, 9}, {1, 50, 50, 50}},
         17,
         0,
         0,
         {1, 1, 1},
         {1, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zu_list h;
        ZU_LIST_INIT(&h);
        for (const Cmd &cmd : c.cmds) add(&h, {cmd});
        point_t bmin = {inf, inf, inf}, bmax = {-inf, -inf, -inf};
        // 99 is a marker: both results must be written even when the walk stops early.
        size_t len = 99;
        int disp = 99;
        EXPECT_EQ(zv_vlist_bbox(&h, bmin, bmax, &len, &disp), c.ret);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(disp, c.disp);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(bmin[i], c.bmin[i]);
            EXPECT_EQ(bmax[i], c.bmax[i]);
        }
        zv_vlist_cleanup(&h);
    }
}

// Bounds over full chunks: extremes on odd and even commands, zeros of both signs (the first one
// met stays), and a display-space block that runs on into the next chunk.
TEST_F(VlistTest, BoundingBoxOverWholeChunks) {
    const double inf = std::numeric_limits<double>::infinity();
    // Resets both bounds before each call, so every chain is measured alone, and returns the
    // number of commands.
    auto bounds = [&](zu_list *h, point_t bmin, point_t bmax, int *disp) {
        VSETALL(bmin, inf);
        VSETALL(bmax, -inf);
        size_t len = 0;
        EXPECT_EQ(zv_vlist_bbox(h, bmin, bmax, &len, disp), 0);
        return len;
    };
    point_t bmin, bmax;
    int disp = 0;

    for (int i = 0; i < 40; i++) {
        // Commands 35 and 37 fall in slots 0 and 2 of the second chunk, commands 3 and 6 in the
        // first, so both chunks have to contribute to the x and the y range. z is the index itself
        // and must span 0 to 39.
        const double x = i == 37 ? -8 : i == 3 ? 9 : 0.5, y = i == 6 ? -4 : i == 35 ? 6 : 1;
        add(&chain_, {{i % 9 ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE, x, y, (double)i}});
    }
    EXPECT_EQ(bounds(&chain_, bmin, bmax, &disp), 40u);
    EXPECT_EQ(disp, 0);
    EXPECT_EQ(bmin[0], -8.0);
    EXPECT_EQ(bmax[0], 9.0);
    EXPECT_EQ(bmin[1], -4.0);
    EXPECT_EQ(bmax[1], 6.0);
    EXPECT_EQ(bmin[2], 0.0);
    EXPECT_EQ(bmax[2], 39.0);
    zv_vlist_cleanup(&chain_);

    // The lower bound keeps the zero met first; the upper one is always +0
    add(&chain_, {{ZV_VLIST_LINE_MOVE, 1, 1, 5},
                  {ZV_VLIST_LINE_DRAW, -0.0, 0.0, 5},
                  {ZV_VLIST_LINE_DRAW, 0.0, -0.0, 5}});
    bounds(&chain_, bmin, bmax, &disp);
    // -0.0 and 0.0 compare equal, so only the sign bit tells which one was kept. x meets -0.0
    // first and y meets 0.0 first, and the equal value that follows must not replace it.
    EXPECT_TRUE(std::signbit(bmin[0]));
    EXPECT_FALSE(std::signbit(bmin[1]));
    EXPECT_FALSE(std::signbit(bmax[0]) || std::signbit(bmax[1]));
    EXPECT_EQ(bmax[0], 1.0);
    zv_vlist_cleanup(&chain_);

    // A block begun in the last command of a chunk: the next chunk's points up to its end are
    // display offsets
    for (int i = 0; i < 34; i++) add(&chain_, {{ZV_VLIST_LINE_DRAW, 0, 0, 0}});
    add(&chain_, {{ZV_VLIST_DISPLAY_BEGIN, 2, 2, 2}});
    for (int i = 0; i < 5; i++) add(&chain_, {{ZV_VLIST_LINE_DRAW, 100, 100, 100}});
    add(&chain_, {{ZV_VLIST_DISPLAY_END, 0, 0, 0}, {ZV_VLIST_LINE_DRAW, -1, 0, 0}});
    EXPECT_EQ(bounds(&chain_, bmin, bmax, &disp), 42u);
    EXPECT_EQ(disp, 1);
    EXPECT_EQ(bmin[0], -1.0);
    // The anchor 2 is padded to 3 and the five points at 100 are passed over. Only the draw after
    // the end command reaches down to -1.
    EXPECT_EQ(bmax[0], 3.0);
    EXPECT_EQ(bmax[2], 3.0);
}

// The bounds of random chains, bit for bit against widening one point at a time in command
// order: coordinates drawn from a few values with zeros of both signs, so that equal extremes
// with different sign bits fall on odd and even commands alike, and chains of bounded points
// only, with commands that carry no position, and with display blocks.
TEST_F(VlistTest, BoundingBoxMatchesWideningInCommandOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    // Four of the eight values are zeros, so ties between -0.0 and 0.0 come up often.
    const double values[] = {-0.0, 0.0, 1.0, -1.0, 2.5, -3.0, 0.0, -0.0};
    const int bounded[] = {ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW, ZV_VLIST_POLY_MOVE,
                           ZV_VLIST_POLY_DRAW, ZV_VLIST_POLY_END,  ZV_VLIST_TRI_MOVE,
                           ZV_VLIST_TRI_DRAW,  ZV_VLIST_TRI_END};
    // The fixed seed gives the same chains on each run, so a failing round can be repeated by its
    // number.
    unsigned long long seed = 12345;
    auto next = [&seed](unsigned n) {
        // The product wraps modulo 2^64, which is well defined for unsigned types. The result is
        // taken from the high bits, because the low bits of such a generator repeat after short
        // periods. n must not be 0.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned)(seed >> 33) % n;
    };
    auto widen = [](point_t lo, point_t hi, const double *p, double pad) {
        for (int k = 0; k < 3; k++) {
            // Even a pad of 0.0 matters here: -0.0 - 0.0 stays -0.0, but -0.0 + 0.0 gives +0.0, so
            // a lower bound can be a negative zero and an upper one cannot. The strict comparisons
            // below keep the value met first when two are equal.
            const double l = p[k] - pad, h = p[k] + pad;
            lo[k] = l < lo[k] ? l : lo[k];
            hi[k] = h > hi[k] ? h : hi[k];
        }
    };
    // Compares the stored bytes, because == would accept -0.0 for 0.0.
    auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int round = 0; round < 600; round++) {
        SCOPED_TRACE(round);
        const int kind = round % 3;  // bounded only, with unpositioned codes, with display blocks
        // Between 1 and 80 commands fill up to three chunks, so ties and display blocks also cross
        // chunk borders.
        const unsigned n = 1 + next(80);
        std::vector<Cmd> cmds;
        for (unsigned i = 0; i < n; i++) {
            int code = bounded[next(8)];
            if (kind >= 1 && next(6) == 0) code = next(2) ? ZV_VLIST_POLY_START : ZV_VLIST_TRI_VERTNORM;
            if (kind == 2 && next(10) == 0)
                code = next(2) ? ZV_VLIST_DISPLAY_BEGIN : ZV_VLIST_DISPLAY_END;
            // Each later choice replaces the earlier one, so a point draw can take the place of a
            // begin or an end. Blocks may therefore stay open, and an end may stand alone.
            if (kind == 2 && next(12) == 0) code = ZV_VLIST_POINT_DRAW;
            // Elements in braces are evaluated from left to right, which fixes the random number
            // that becomes x, y or z.
            cmds.push_back({code, values[next(8)], values[next(8)], values[next(8)]});
        }
        point_t want_lo = {inf, inf, inf}, want_hi = {-inf, -inf, -inf};
        int in_display = 0, want_disp = 0;
        for (const Cmd &c : cmds) {
            const double p[3] = {c.x, c.y, c.z};
            // Inside a block everything up to its end is skipped, even another begin, and a block
            // left open swallows the rest of the chain. want_disp is not cleared with in_display,
            // since it reports whether a block was met at all.
            if (in_display) {
                if (c.code == ZV_VLIST_DISPLAY_END) in_display = 0;
                continue;
            }
            if (c.code == ZV_VLIST_POINT_DRAW) {
                widen(want_lo, want_hi, p, 1.0);
            } else if (c.code == ZV_VLIST_DISPLAY_BEGIN) {
                widen(want_lo, want_hi, p, 1.0);
                in_display = want_disp = 1;
            } else if (c.code <= ZV_VLIST_TRI_END && c.code != ZV_VLIST_POLY_START &&
                       c.code != ZV_VLIST_POLY_VERTNORM && c.code != ZV_VLIST_TRI_START) {
                widen(want_lo, want_hi, p, 0.0);
            }
        }
        for (const Cmd &c : cmds) add(&chain_, {c});
        point_t lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
        size_t len = 0;
        int disp = 0;
        ASSERT_EQ(zv_vlist_bbox(&chain_, lo, hi, &len, &disp), 0);
        // The length counts each command, also those without a position and those inside a display
        // block.
        EXPECT_EQ(len, n);
        EXPECT_EQ(disp, want_disp);
        for (int k = 0; k < 3; k++) {
            EXPECT_TRUE(same_bits(lo[k], want_lo[k])) << k << ": " << lo[k] << " " << want_lo[k];
            EXPECT_TRUE(same_bits(hi[k], want_hi[k])) << k << ": " << hi[k] << " " << want_hi[k];
        }
        zv_vlist_cleanup(&chain_);
    }
}

TEST_F(VlistTest, BoundingBoxCountsOnlyCompletedChunksBeforeAnInvalidCode) {
    for (int i = 0; i < 36; i++) add(&chain_, {{ZV_VLIST_LINE_DRAW, 1, 1, 1}});
    add(&chain_, {{99, 0, 0, 0}});
    point_t bmin = {0, 0, 0}, bmax = {0, 0, 0};
    size_t len = 0;
    EXPECT_EQ(zv_vlist_bbox(&chain_, bmin, bmax, &len, nullptr), 99);
    // The first chunk adds its 35 commands. The second holds one valid command and then code 99,
    // and that valid one is left out because the count grows by whole chunks.
    EXPECT_EQ(len, 35u);
}

// Names are compared with their padding: "line move " is filled up to ten characters while "tri
// start" is not. Codes 13 and 16 have no name here although zv_ck_vlist accepts them.
TEST(VlistDescription, NamesAndUnknownCodes) {
    struct Case {
        int code;
        const char *name;
    };
    const Case cases[] = {{0, "line move "},  {5, "poly end  "},  {6, "poly vnorm"},
                          {7, "tri start"},   {12, "point draw"}, {13, "**unknown*"},
                          {16, "**unknown*"}, {-1, "**unknown*"}, {1000, "**unknown*"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(zv_vlist_get_cmd_description(c.code), c.name);
    }
}

TEST_F(VlistTest, CheckCountsValidCommands) {
    EXPECT_EQ(zv_ck_vlist(&chain_), 0u);
    for (int c = 0; c <= ZV_VLIST_CMD_MAX; c++) add(&chain_, {{c, 1, 2, 3}});
    for (int i = 0; i < 30; i++) add(&chain_, {{1, 1, 2, 3}});
    // Codes 0 to 16 are 17 commands, and 30 more make 47, enough to run into a second chunk.
    EXPECT_EQ(zv_ck_vlist(&chain_), 47u);
}

TEST_F(VlistTest, CheckFaultsAreFatal) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        Cmd cmd;
        const char *message;
    };
    // For each command x is checked first, then the code, then y: a NaN in x hides the bad code
    // 40, while code 17 hides an infinite y. The message shows the code in hexadecimal, so 17
    // appears as x11.
    const Case cases[] = {
        {"NaN x", {1, nan, 0, 0}, "zv_ck_vlist\\(\\) bad coordinate value"},
        {"infinite z", {1, 0, 0, inf}, "zv_ck_vlist\\(\\) bad coordinate value"},
        {"x is checked before the code", {40, nan, 0, 0}, "zv_ck_vlist\\(\\) bad coordinate value"},
        {"code above 16",
         {17, 0, 0, 0},
         "cmd = x11 \\(17.\\)\n.*zv_ck_vlist\\(\\) bad vlist command"},
        {"negative code", {-2, 0, 0, 0}, "zv_ck_vlist\\(\\) bad vlist command"},
        {"y is checked after the code", {17, 0, inf, 0}, "zv_ck_vlist\\(\\) bad vlist command"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zu_list h;
        ZU_LIST_INIT(&h);
        add(&h, {{0, 0, 0, 0}, c.cmd});
        // The call ends the process, so EXPECT_EXIT runs it in a child. The chain in this process
        // is untouched and still has to be freed below.
        EXPECT_EXIT(zv_ck_vlist(&h), testing::ExitedWithCode(12), c.message);
        zv_vlist_cleanup(&h);
    }
}

TEST_F(VlistTest, CheckRefusesAForeignChunk) {
    add(&chain_, {{0, 0, 0, 0}});
    zv_vlist *vp = reinterpret_cast<zv_vlist *>(chain_.forw);
    vp->l.magic = 0x12345678;
    EXPECT_EXIT(zv_ck_vlist(&chain_), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b zv_vlist\\(x98237474\\)");
    // Put back because TearDown hands this chunk to zv_vlist_cleanup.
    vp->l.magic = ZV_VLIST_MAGIC;
}

TEST_F(VlistTest, AppendRefusesAHeadWithoutTheListMagic) {
    // The links are those of a proper empty head, so the refusal can come only from the magic.
    zu_list bogus = {0x1111, &bogus, &bogus};
    const point_t p = {0, 0, 0};
    EXPECT_EXIT(zv_vlist_append(&free_, &bogus, p, 0), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b zu_list\\(x1016580\\)");
}

TEST_F(VlistTest, CopyAppendsInOrder) {
    add(&chain_, {{0, 1, 2, 3}, {1, 4, 5, 6}});
    zu_list dst;
    ZU_LIST_INIT(&dst);
    add(&dst, {{12, 9, 9, 9}});
    // The copy goes behind what dst already holds and leaves the source as it was. The two chains
    // share no chunks, so each is cleaned up on its own.
    zv_vlist_copy(&free_, &dst, &chain_);
    expect_same(contents(&dst), {{12, 9, 9, 9}, {0, 1, 2, 3}, {1, 4, 5, 6}});
    expect_same(contents(&chain_), {{0, 1, 2, 3}, {1, 4, 5, 6}});
    zv_vlist_cleanup(&dst);
}

TEST(VlistCleanup, HeadsAndFaults) {
    // A head with the right magic but null links counts as empty: the cleanup must not follow the
    // links, and it leaves the head linked to itself.
    zu_list raw = {ZU_LIST_HEAD_MAGIC, nullptr, nullptr};
    zv_vlist_cleanup(&raw);
    EXPECT_EQ(raw.forw, &raw);
    EXPECT_EQ(raw.back, &raw);
    EXPECT_EXIT(zv_vlist_cleanup(nullptr), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
}

// Chains of some megabytes of chunks made on two threads, with a chunk of the caller's own among
// them, all on one free list that is cleaned up after both threads ended: every chunk keeps its
// commands until then, and the cleanup frees everything the chains took.
TEST(VlistCleanup, FreesLargeChainsMadeOnOtherThreads) {
    // The difference of the two counters is the number of blocks still held. It is compared with
    // this starting value and not with 0, as other code in the process may hold blocks of its own.
    const uint64_t held = zu_n_malloc - zu_n_free;
    zu_list pool;
    ZU_LIST_INIT(&pool);
    constexpr int kPoints = 100000;  // about 2900 chunks per thread
    zu_list chains[2];
    auto make = [](zu_list *h, double z) {
        ZU_LIST_INIT(h);
        // This free list stays empty, so each chunk is newly taken and none is lost when the list
        // goes out of scope with the thread.
        zu_list none;
        ZU_LIST_INIT(&none);
        for (int i = 0; i < kPoints; i++) {
            const point_t p = {(double)i, 0, z};
            zv_vlist_append(&none, h, p, i % 2 ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
        }
    };
    // Each thread writes only its own head, and the main thread reads the heads after both joins.
    std::thread a(make, &chains[0], 1.0), b(make, &chains[1], 2.0);
    a.join();
    b.join();

    auto *own = static_cast<zv_vlist *>(zu_calloc(1, sizeof(zv_vlist), "caller's chunk"));
    // zu_calloc leaves nused at 0, so this chunk adds nothing to the count or to the walk below,
    // wherever it stands in the chain. The magic marks it as a zv_vlist.
    own->l.magic = ZV_VLIST_MAGIC;
    zu_list_insert(&chains[0], &own->l);
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(zv_vlist_cmd_cnt(&chains[t]), (size_t)kPoints);
        size_t seen = 0;
        bool same = true;
        for (zu_list *l = chains[t].forw; l != &chains[t]; l = l->forw) {
            const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(l);
            // x must equal the running index across chunk borders and z names the thread, so a
            // chunk that was overwritten or handed to both chains would show.
            for (size_t i = 0; i < vp->nused; i++, seen++)
                same = same && vp->pt[i][0] == (double)seen && vp->pt[i][2] == t + 1.0;
        }
        EXPECT_TRUE(same);
        while (!ZU_LIST_IS_EMPTY(&chains[t])) {
            zu_list *l = chains[t].forw;
            // A link can be on one list at a time, so it is taken out before it is put in. Taking
            // the first one until none is left avoids stepping on from a link that has already
            // moved.
            zu_list_dequeue(l);
            zu_list_insert(&pool, l);
        }
    }
    zv_vlist_cleanup(&pool);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&pool));
    EXPECT_EQ(zu_n_malloc - zu_n_free, held);
}

// A thread's own free list that gives its chunks back when the thread ends, as the tracer's
// per-thread list does: it is made before the thread cuts its first chunk, so it is destroyed
// after the thread's hold on the region it cut from.
struct ThreadPool {
    zu_list head = {0, nullptr, nullptr};
    ~ThreadPool() {
        // A null forw means that this thread never initialised the head, so there is nothing to
        // give back.
        if (head.forw) zv_vlist_cleanup(&head);
    }
};
thread_local ThreadPool t_pool;

TEST(VlistCleanup, ChunksGivenBackAsTheirThreadEnds) {
    const uint64_t held = zu_n_malloc - zu_n_free;
    // Small chains stay in the first, heap-backed regions; the large one reaches mapped ones.
    for (const int points : {40, 100000}) {
        // 40 points need 2 chunks, 100000 need 2858.
        SCOPED_TRACE(points);
        std::thread t([points] {
            // This is the thread's first use of t_pool and comes before its first append. Thread
            // storage is destroyed in reverse order of construction, and the test depends on the
            // pool going last.
            ZU_LIST_INIT(&t_pool.head);
            zu_list chain;
            ZU_LIST_INIT(&chain);
            for (int i = 0; i < points; i++) {
                const point_t p = {(double)i, 1, 2};
                zv_vlist_append(&t_pool.head, &chain, p, ZV_VLIST_LINE_DRAW);
            }
            // The local head is about to disappear, so its chunks move to t_pool, whose destructor
            // then frees them.
            while (!ZU_LIST_IS_EMPTY(&chain)) {
                zu_list *l = chain.forw;
                zu_list_dequeue(l);
                zu_list_insert(&t_pool.head, l);
            }
        });
        t.join();
        // join returns only after the thread's storage has been destroyed, so the counters are
        // final here.
        EXPECT_EQ(zu_n_malloc - zu_n_free, held);
    }
}

// Storage of a thread made before the thread cuts its first chunk, so destroyed after the
// thread's cursor: its destructor still draws a little, as a thread's last log lines might.
struct LateDrawer {
    // Written by the ending thread and read by the test after the join. The -1 remains if the
    // destructor never ran, and the check for at least 0 then fails.
    static inline std::atomic<long> grown_kb{-1};
    static inline std::atomic<size_t> drawn{0};
    ~LateDrawer() {
        zu_list none, chain;
        ZU_LIST_INIT(&none);
        ZU_LIST_INIT(&chain);
        const long before = vm_size_kb();
        // Fills exactly three chunks, and the empty free list means that each of them is newly
        // taken.
        for (int i = 0; i < 3 * ZV_VLIST_CHUNK; i++) {
            const point_t p = {(double)i, 0, 0};
            zv_vlist_append(&none, &chain, p, ZV_VLIST_LINE_DRAW);
        }
        // Measured before the cleanup, which could give memory back and hide the growth.
        grown_kb = vm_size_kb() - before;
        drawn = zv_vlist_cmd_cnt(&chain);
        zv_vlist_cleanup(&chain);
    }
};
thread_local LateDrawer t_late;

TEST(VlistCleanup, ChunksTakenAfterTheThreadsCursorEndedAreHeapBlocks) {
    const uint64_t held = zu_n_malloc - zu_n_free;
    // A large drawing elsewhere, so that a new region would be megabytes long
    zu_list none, big;
    ZU_LIST_INIT(&none);
    ZU_LIST_INIT(&big);
    for (int i = 0; i < 200000; i++) {
        const point_t p = {(double)i, 0, 0};
        zv_vlist_append(&none, &big, p, ZV_VLIST_LINE_DRAW);
    }
    std::thread t([] {
        (void)&t_late;  // made first, destroyed last
        zu_list fl, chain;
        ZU_LIST_INIT(&fl);
        ZU_LIST_INIT(&chain);
        const point_t p = {1, 2, 3};
        // One append gives this thread its cursor after t_late was made, so the cursor is already
        // gone when the destructor of t_late draws.
        zv_vlist_append(&fl, &chain, p, ZV_VLIST_LINE_MOVE);
        zv_vlist_cleanup(&chain);
    });
    t.join();
    EXPECT_EQ(LateDrawer::drawn.load(), (size_t)(3 * ZV_VLIST_CHUNK));
    EXPECT_GE(LateDrawer::grown_kb.load(), 0);
    // Three chunks take a few kB while a new region would add megabytes at this point, so the
    // limit tells the two apart.
    EXPECT_LT(LateDrawer::grown_kb.load(), 1024) << "kB mapped for three chunks";
    zv_vlist_cleanup(&big);
    EXPECT_EQ(zu_n_malloc - zu_n_free, held);
}

TEST_F(VlistTest, ExportedFormOfTwoCommands) {
    add(&chain_, {{ZV_VLIST_LINE_MOVE, 1, 0, 0}, {ZV_VLIST_LINE_DRAW, 0, -2, 0.5}});
    zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcpy(&v, "old text that is replaced, not kept in front of the new form");
    zv_vlist_export(&v, &chain_, "ab");
    // The form is a four-byte big-endian count, the name with its zero byte, one byte for each
    // code and three eight-byte doubles for each point: 4 + 3 + 2 + 48 = 57. The exported length
    // is two bytes more.
    ASSERT_EQ(zu_vls_strlen(&v), 59u);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(zu_vls_addr(&v));
    const unsigned char head[] = {0, 0, 0, 2, 'a', 'b', 0, 0, 1};
    EXPECT_EQ(0, memcmp(b, head, sizeof head));
    double pts[6];
    // The doubles start at byte 9, directly behind the codes, in network byte order, and need not
    // be aligned.
    zu_cv_ntohd(pts, b + 9, 6);
    const double want[6] = {1, 0, 0, 0, -2, 0.5};
    for (int i = 0; i < 6; i++) EXPECT_EQ(pts[i], want[i]);

    zu_list back;
    ZU_LIST_INIT(&back);
    zu_vls name;
    zu_vls_init(&name);
    // The length given here includes the two extra bytes, so import accepts a buffer longer than
    // its content.
    EXPECT_EQ(zv_vlist_import(&free_, &back, &name, b, zu_vls_strlen(&v)), 0);
    EXPECT_STREQ(zu_vls_addr(&name), "ab");
    expect_same(contents(&back), contents(&chain_));
    zv_vlist_cleanup(&back);
    zu_vls_free(&name);
    zu_vls_free(&v);
}

TEST_F(VlistTest, RoundTripOverSeveralChunksKeepsEveryCode) {
    // i % 17 runs through codes 0 to 16 several times over three chunks. Values such as 1.0 / 3
    // use the whole mantissa, and the exact comparison below shows that no bits are lost.
    for (int i = 0; i < 80; i++) add(&chain_, {{i % 17, i * 0.25, -i * 1e10, 1.0 / (i + 1)}});
    zu_vls v;
    zu_vls_init(&v);
    zv_vlist_export(&v, &chain_, "");
    zu_list back;
    ZU_LIST_INIT(&back);
    zu_vls name;
    zu_vls_init(&name);
    zu_vls_strcpy(&name, "stale");
    ASSERT_EQ(
        zv_vlist_import(&free_, &back, &name, reinterpret_cast<unsigned char *>(zu_vls_addr(&v)),
                        zu_vls_strlen(&v)),
        0);
    EXPECT_STREQ(zu_vls_addr(&name), "");
    expect_same(contents(&back), contents(&chain_));
    zv_vlist_cleanup(&back);
    zu_vls_free(&name);
    zu_vls_free(&v);
}

TEST_F(VlistTest, ImportRefusesFormsThatDoNotFitTheBuffer) {
    add(&chain_, {{0, 1, 2, 3}, {1, 4, 5, 6}});
    zu_vls v;
    zu_vls_init(&v);
    zv_vlist_export(&v, &chain_, "ab");
    // These are the 57 bytes of content without the two behind them. The length is passed
    // explicitly because the form contains zero bytes.
    std::string good(zu_vls_addr(&v), 4 + 3 + 2 * 25);
    zu_vls_free(&v);

    std::string huge_count = good;
    // A count of 4294967295 times 25 bytes per command does not fit in 32 bits. Computed there,
    // the product would wrap and the length test could be fooled.
    huge_count[0] = huge_count[1] = huge_count[2] = huge_count[3] = (char)0xFF;
    // The count is 0 and the name runs up to the last byte, so the search for its end has to stop
    // at the given length. The explicit 7 leaves out the terminator of the literal.
    std::string no_nul = std::string("\0\0\0\0abc", 7);
    struct Case {
        const char *name;
        std::string bytes;
        size_t len;
        int ret;
        const char *name_after;
        size_t appended;
    };
    const Case cases[] = {
        {"exact length", good, good.size(), 0, "ab", 2},
        {"one byte short", good, good.size() - 1, -1, "keep", 0},
        {"count that overflows the length", huge_count, huge_count.size(), -1, "keep", 0},
        {"name without its end", no_nul, no_nul.size(), -1, "keep", 0},
        {"shorter than a header", std::string("\0\0\0", 3), 3, -1, "keep", 0},
        {"no commands", std::string("\0\0\0\0xy\0", 7), 7, 0, "xy", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zu_list dst;
        ZU_LIST_INIT(&dst);
        zu_vls name;
        zu_vls_init(&name);
        // A refused form must leave both outputs alone: this text stays and nothing is appended,
        // so the checks have to come before the first change.
        zu_vls_strcpy(&name, "keep");
        EXPECT_EQ(zv_vlist_import(&free_, &dst, &name,
                                  reinterpret_cast<const unsigned char *>(c.bytes.data()), c.len),
                  c.ret);
        EXPECT_STREQ(zu_vls_addr(&name), c.name_after);
        EXPECT_EQ(zv_vlist_cmd_cnt(&dst), c.appended);
        zv_vlist_cleanup(&dst);
        zu_vls_free(&name);
    }
    zu_vls name;
    zu_vls_init(&name);
    EXPECT_EQ(zv_vlist_import(&free_, &chain_, &name, nullptr, 100), -1);
    zu_vls_free(&name);
}

TEST_F(VlistTest, BoxOfTwelveEdges) {
    const point_t mn = {0, 0, 0}, mx = {1, 2, 3};
    // The path draws the four edges of the face at x = 0, crosses over, and draws the four at x =
    // 1, which makes nine edges in one stroke. Three pairs of move and draw add the remaining
    // edges along x: 1 + 9 + 6 = 16 commands.
    zv_vlist_rpp(&free_, &chain_, mn, mx);
    expect_same(contents(&chain_), {{0, 0, 0, 0},
                                    {1, 0, 2, 0},
                                    {1, 0, 2, 3},
                                    {1, 0, 0, 3},
                                    {1, 0, 0, 0},
                                    {1, 1, 0, 0},
                                    {1, 1, 2, 0},
                                    {1, 1, 2, 3},
                                    {1, 1, 0, 3},
                                    {1, 1, 0, 0},
                                    {0, 0, 2, 0},
                                    {1, 1, 2, 0},
                                    {0, 0, 0, 3},
                                    {1, 1, 0, 3},
                                    {0, 0, 2, 3},
                                    {1, 1, 2, 3}});
}

TEST_F(VlistTest, ToUplotWritesMovesAndDraws) {
    add(&chain_, {{ZV_VLIST_POLY_START, 0, 0, 1},
                  {ZV_VLIST_POLY_MOVE, 1, 2, 3},
                  {ZV_VLIST_POLY_END, 4, 5, 6},
                  {ZV_VLIST_TRI_START, 0, 0, 1},
                  {ZV_VLIST_POINT_DRAW, 7, 7, 7},
                  {ZV_VLIST_LINE_DRAW, 0.5, 0, 0}});
    LogCapture log;
    OutputMode m(PLOT3_OUTPUT_TEXT);
    MemStream s;
    zv_vlist_to_uplot(s.fp(), &chain_);
    // The two start commands write nothing, moves become O, and draws and ends become Q. The point
    // draw, code 12, is logged as xc and passed over, and the rest of the chain is still written.
    EXPECT_EQ(s.bytes(), "O 1 2 3\nQ 4 5 6\nQ 0.5 0 0\n");
    EXPECT_EQ(log.text(), "zv_vlist_to_uplot: unknown vlist cmd xc\n");
}

TEST_F(VlistTest, BlockStartsYellowAndWhite) {
    zv_vlblock *b = zv_vlblock_init(&free_, 2);
    EXPECT_EQ(b->nused, 2u);
    EXPECT_EQ(b->max, 2u);
    EXPECT_EQ(b->rgb[0], 0xffff00);
    EXPECT_EQ(b->rgb[1], 0xffffff);
    EXPECT_EQ(zv_vlblock_find(b, 255, 255, 0), &b->head[0]);
    // Each component is cut to 8 bits: 255 + 256 = 511 becomes 255, so this finds white and takes
    // no new slot.
    EXPECT_EQ(zv_vlblock_find(b, 255 + 256, 255, 255), &b->head[1]);
    zv_vlblock_free(b);
}

TEST_F(VlistTest, BlockGrowsWithoutLosingChains) {
    zv_vlblock *b = zv_vlblock_init(&free_, 2);
    add(zv_vlblock_find(b, 255, 255, 0), {{0, 1, 1, 1}, {1, 2, 2, 2}});
    for (int i = 0; i < 40; i++) add(zv_vlblock_find(b, 255, 255, 255), {{1, (double)i, 0, 0}});
    add(zv_vlblock_find(b, 1, 2, 3), {{0, 3, 3, 3}});
    // Yellow and white filled both slots, so the third colour doubles the block to 4. The empty
    // (9, 9, 9) takes the fourth slot and (4, 5, 6) then doubles it to 8.
    EXPECT_EQ(b->max, 4u);
    // The next growth moves the heads, so this pointer is kept only to compare addresses and must
    // not be followed afterwards.
    zu_list *empty_slot = zv_vlblock_find(b, 9, 9, 9);
    add(zv_vlblock_find(b, 4, 5, 6), {{0, 4, 4, 4}});
    EXPECT_EQ(b->max, 8u);
    EXPECT_EQ(b->nused, 5u);

    // Every chain hangs from its head at the new address; an empty one points at itself.
    expect_same(contents(zv_vlblock_find(b, 255, 255, 0)), {{0, 1, 1, 1}, {1, 2, 2, 2}});
    EXPECT_EQ(zv_ck_vlist(zv_vlblock_find(b, 255, 255, 255)), 40u);
    // The last chunk of a chain points back at its head, so this link has to be rewritten when the
    // heads move.
    EXPECT_EQ(b->head[1].back->forw, &b->head[1]);
    expect_same(contents(zv_vlblock_find(b, 1, 2, 3)), {{0, 3, 3, 3}});
    zu_list *again = zv_vlblock_find(b, 9, 9, 9);
    EXPECT_NE(again, empty_slot);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(again));
    EXPECT_EQ(b->nused, 5u);

    // Freeing the block gives every chunk back to the free list.
    const size_t chunks = zu_list_len(&b->head[0]) + zu_list_len(&b->head[1]) +
                          zu_list_len(&b->head[2]) + zu_list_len(&b->head[4]);
    zv_vlblock_free(b);
    // The sum is 1 + 2 + 1 + 1 = 5 chunks, two of them for the 40 white draws. Slot 3 is left out
    // because its chain is empty.
    EXPECT_EQ((size_t)zu_list_len(&free_), chunks);
}

TEST_F(VlistTest, BlackChainsGoBackToTheFreeListToo) {
    zv_vlblock *b = zv_vlblock_init(&free_, 4);
    add(zv_vlblock_find(b, 0, 0, 0), {{0, 1, 1, 1}});
    // Black packs to 0, and freeing the block must not take that value for a slot without a chain.
    EXPECT_EQ(b->rgb[2], 0);
    zv_vlblock_free(b);
    EXPECT_EQ(zu_list_len(&free_), 1);
}

TEST_F(VlistTest, PlotBlockWritesColourThenChain) {
    zv_vlblock *b = zv_vlblock_init(&free_, 4);
    add(zv_vlblock_find(b, 1, 2, 3), {{0, 0, 0, 0}, {1, 1, 2, 3}});
    add(zv_vlblock_find(b, 255, 255, 0), {{0, 5, 5, 5}});
    add(zv_vlblock_find(b, 0, 0, 0), {{0, 9, 9, 9}});
    {
        OutputMode m(PLOT3_OUTPUT_TEXT);
        MemStream s;
        zv_plot_vlblock(s.fp(), b);
        // The output follows the slots, not the order of filling: yellow is slot 0 and comes first
        // although it was filled second. White has no chain and black, packed as 0, is passed
        // over, so neither writes a colour.
        EXPECT_EQ(s.bytes(), "C 255 255 0\nO 5 5 5\nC 1 2 3\nO 0 0 0\nQ 1 2 3\n");
    }
    {
        OutputMode m(PLOT3_OUTPUT_BINARY);
        MemStream s;
        zv_plot_vlblock(s.fp(), b);
        const auto cmds = decode_binary(s.bytes());
        ASSERT_EQ(cmds.size(), 5u);
        EXPECT_EQ(cmds[0].letter, 'C');
        EXPECT_EQ(cmds[0].args, (std::vector<double>{255, 255, 0}));
        EXPECT_EQ(cmds[4].letter, 'Q');
        EXPECT_EQ(cmds[4].args, (std::vector<double>{1, 2, 3}));
    }
    zv_vlblock_free(b);
}

TEST_F(VlistTest, BlockCallsRefuseOtherRecords) {
    zv_vlblock *b = zv_vlblock_init(&free_, 2);
    b->magic = 0x1234;
    EXPECT_EXIT(zv_vlblock_find(b, 1, 1, 1), testing::ExitedWithCode(12),
                "s/b zv_vlblock\\(x981bd112\\)");
    EXPECT_EXIT(zv_vlblock_free(b), testing::ExitedWithCode(12), "s/b zv_vlblock");
    // The exits above took place in child processes, so the block still exists here. With its
    // magic back, the real free accepts it.
    b->magic = ZV_VLBLOCK_MAGIC;
    zv_vlblock_free(b);
    EXPECT_EXIT(zv_vlblock_init(nullptr, 2), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
}

}  // namespace

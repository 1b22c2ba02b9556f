// Reading plot3 streams into vector lists.

#include <gtest/gtest.h>
#include <stdio.h>
#include <tracer/plot.h>
#include <zv/vlist.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

// One list entry copied out of the library's storage, so that expected chains can be written as
// brace lists and compared after the block is gone.
struct Cmd {
    int code;
    double x, y, z;
};

// Flattens a chain into one vector, in drawing order. The list is circular: the walk starts after
// the head and ends on coming back to it, so an empty chain gives an empty vector. The head is a
// bare zu_list with no commands, so it must never be cast to zv_vlist.
std::vector<Cmd> chain_of(const zu_list *head) {
    std::vector<Cmd> out;
    for (const zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        // The cast relies on the list links being the first thing in a zv_vlist.
        const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(lp);
        // A chain may be spread over several nodes; nused tells how many slots of this one are
        // filled, and the slots past it must not be read.
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
    }
    return out;
}

void expect_chain(const std::vector<Cmd> &got, const std::vector<Cmd> &want) {
    // A fatal size mismatch leaves this helper before the loop can index past the end of the
    // shorter vector. It returns only from here; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        // Adds the entry's index to a failure message, since the lines below are the same for
        // every entry.
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x);
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y);
        EXPECT_DOUBLE_EQ(got[i].z, want[i].z);
    }
}

// Plot bytes built by hand: letters, little-endian shorts, big-endian doubles.
struct PlotBytes {
    std::string b;
    PlotBytes &op(char c) {
        b.push_back(c);
        return *this;
    }
    // Low byte first. A negative value goes out in two's complement: -4 is 0xfffc and becomes the
    // bytes fc ff.
    PlotBytes &s(int16_t v) {
        b.push_back((char)(v & 0xff));
        b.push_back((char)((v >> 8) & 0xff));
        return *this;
    }
    // Takes the bit pattern through memcpy and shifts it out from the top byte down, so the result
    // is big-endian on any host: 1.0 is 0x3ff0000000000000 and gives 3f f0 and then six zero
    // bytes.
    PlotBytes &d(double v) {
        uint64_t u;
        memcpy(&u, &v, 8);
        for (int i = 7; i >= 0; i--) b.push_back((char)((u >> (8 * i)) & 0xff));
        return *this;
    }
    // A literal passed here ends at its first zero byte, so zero bytes have to come from s() or
    // d().
    PlotBytes &raw(const std::string &t) {
        b += t;
        return *this;
    }
};

// A block read from the bytes; the reader's result in rc.
struct Read {
    // Owned by this object and freed in its destructor; the lists returned by chain() are copies
    // and may outlive it.
    zv_vlblock *vbp = nullptr;
    int rc = 0;
    // Does the whole read during construction, so any log or stderr capture must be in place
    // first. Mode 0 is used for binary streams and 1 for text; the scale of 1.0 keeps coordinates
    // as written.
    Read(const std::string &bytes, int mode) {
        vbp = rt_vlblock_init();
        // The stream reads directly from the string's memory, which therefore has to live until
        // fclose. The explicit size matters because binary operands contain zero bytes; the
        // const_cast is harmless as the stream is opened for reading only.
        FILE *fp = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        rc = rt_uplot_to_vlist(vbp, fp, 1.0, mode);
        fclose(fp);
    }
    ~Read() { zv_vlblock_free(vbp); }
    // Copies the chain drawn in one colour. Streams without a colour command are looked up under
    // 255, 255, 0.
    std::vector<Cmd> chain(int r, int g, int b) { return chain_of(zv_vlblock_find(vbp, r, g, b)); }
};

constexpr int M = ZV_VLIST_LINE_MOVE;
constexpr int D = ZV_VLIST_LINE_DRAW;

// Every stream below moves the pen before any cont, so the process-wide pen does not leak
// between cases.
TEST(PlotRead, BinaryMoveThenContInYellow) {
    Read r(PlotBytes().op('m').s(10).s(20).op('n').s(30).s(40).b, 0);
    EXPECT_EQ(r.rc, 0);
    expect_chain(r.chain(255, 255, 0), {{M, 10, 20, 0}, {D, 30, 40, 0}});
}

// The pen outlives a single read, so its starting position can be seen only in a process that has
// not read a plot yet.
TEST(PlotRead, ContInFreshProcessStartsAtOrigin) {
    // The threadsafe style runs the test binary anew for the child. A plain fork would inherit the
    // pen left behind by tests that ran earlier in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not reach the parent, so the outcome travels as the
    // exit status. The size is tested before the entries, and && stops there if it is wrong.
    EXPECT_EXIT(
        {
            Read r(PlotBytes().op('N').s(1).s(1).s(0).b, 0);
            std::vector<Cmd> c = r.chain(255, 255, 0);
            bool ok = r.rc == 0 && c.size() == 2 && c[0].code == M && c[0].x == 0 && c[0].y == 0 &&
                      c[0].z == 0 && c[1].code == D && c[1].x == 1 && c[1].y == 1 && c[1].z == 0;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PlotRead, CommandsDrawAsTheTableSays) {
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<Cmd> want;
    };
    // Points become a move and a draw to the same place. A line leaves the pen at its end: after L
    // to 4 5 6, the N to 9 9 9 adds one draw and no new move. Commands that draw nothing must
    // still eat their operands, or the first operand byte, such as the 01 after 'a', would be
    // taken for a command and stop the read.
    const Case cases[] = {
        {"3move 3cont",
         PlotBytes().op('M').s(1).s(2).s(3).op('N').s(-4).s(5).s(6).b,
         {{M, 1, 2, 3}, {D, -4, 5, 6}}},
        {"3line leaves pen",
         PlotBytes()
             .op('M')
             .s(7)
             .s(7)
             .s(7)
             .op('L')
             .s(1)
             .s(2)
             .s(3)
             .s(4)
             .s(5)
             .s(6)
             .op('N')
             .s(9)
             .s(9)
             .s(9)
             .b,
         {{M, 7, 7, 7}, {M, 1, 2, 3}, {D, 4, 5, 6}, {D, 9, 9, 9}}},
        {"point", PlotBytes().op('p').s(3).s(4).b, {{M, 3, 4, 0}, {D, 3, 4, 0}}},
        {"3point", PlotBytes().op('P').s(3).s(4).s(5).b, {{M, 3, 4, 5}, {D, 3, 4, 5}}},
        {"line", PlotBytes().op('l').s(1).s(2).s(3).s(4).b, {{M, 1, 2, 0}, {D, 3, 4, 0}}},
        {"doubles",
         PlotBytes()
             .op('O')
             .d(0.5)
             .d(-1.25)
             .d(2)
             .op('Q')
             .d(1e3)
             .d(0)
             .d(-0.5)
             .op('X')
             .d(1)
             .d(2)
             .d(3)
             .b,
         {{M, 0.5, -1.25, 2}, {D, 1e3, 0, -0.5}, {M, 1, 2, 3}, {D, 1, 2, 3}}},
        {"2d doubles",
         PlotBytes()
             .op('o')
             .d(1.5)
             .d(2.5)
             .op('q')
             .d(3.5)
             .d(4.5)
             .op('v')
             .d(1)
             .d(2)
             .d(3)
             .d(4)
             .op('x')
             .d(9)
             .d(8)
             .b,
         {{M, 1.5, 2.5, 0},
          {D, 3.5, 4.5, 0},
          {M, 1, 2, 0},
          {D, 3, 4, 0},
          {M, 9, 8, 0},
          {D, 9, 8, 0}}},
        {"3line doubles",
         PlotBytes().op('V').d(1).d(2).d(3).d(4).d(5).d(6).b,
         {{M, 1, 2, 3}, {D, 4, 5, 6}}},
        {"ignored commands consume operands",
         PlotBytes()
             .op('a')
             .s(1)
             .s(2)
             .s(3)
             .s(4)
             .s(5)
             .s(6)
             .op('c')
             .s(1)
             .s(2)
             .s(3)
             .op('e')
             .op('F')
             .op('f')
             .raw("dotted\n")
             .op('i')
             .d(1)
             .d(2)
             .d(3)
             .op('r')
             .d(1)
             .d(2)
             .d(3)
             .d(4)
             .d(5)
             .d(6)
             .op('s')
             .s(0)
             .s(0)
             .s(100)
             .s(100)
             .op('S')
             .s(0)
             .s(0)
             .s(0)
             .s(1)
             .s(1)
             .s(1)
             .op('w')
             .d(0)
             .d(0)
             .d(1)
             .d(1)
             .op('W')
             .d(0)
             .d(0)
             .d(0)
             .d(1)
             .d(1)
             .d(1)
             .op('m')
             .s(5)
             .s(6)
             .op('n')
             .s(7)
             .s(8)
             .b,
         {{M, 5, 6, 0}, {D, 7, 8, 0}}},
    };
    // Each case gets a fresh block, so chains from one case cannot show up in the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.bytes, 0);
        EXPECT_EQ(r.rc, 0);
        expect_chain(r.chain(255, 255, 0), c.want);
    }
}

// The stream has no move after the colour change, yet the second chain must open with one at 3 4,
// where the pen stood; otherwise its draw to 5 6 would have no starting point. The raw bytes 0a 14
// 1e are the colour 10, 20, 30.
TEST(PlotRead, ColourChangeStartsNewChainAtPen) {
    Read r(PlotBytes()
               .op('m')
               .s(1)
               .s(2)
               .op('n')
               .s(3)
               .s(4)
               .op('C')
               .raw("\x0a\x14\x1e")
               .op('n')
               .s(5)
               .s(6)
               .b,
           0);
    EXPECT_EQ(r.rc, 0);
    expect_chain(r.chain(255, 255, 0), {{M, 1, 2, 0}, {D, 3, 4, 0}});
    expect_chain(r.chain(10, 20, 30), {{M, 3, 4, 0}, {D, 5, 6, 0}});
}

TEST(PlotRead, BadCommandStopsWithMessage) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // In the first case a valid cont follows the bad letter. It must not be drawn, since reading
    // stops at the error and does not skip ahead.
    const Case cases[] = {
        {"letter A", PlotBytes().op('m').s(1).s(1).op('A').op('n').s(2).s(2).b,
         "Qov : Bad command 'A' (0x41)\n"},
        {"control byte", PlotBytes().op('m').s(1).s(1).raw(std::string(1, '\x01')).b,
         "Qov : Bad command '\x01' (0x01)\n"},
        {"unlisted letter", PlotBytes().op('m').s(1).s(1).op('b').b,
         "Qov : Bad command 'b' (0x62)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to begin before Read is constructed, as the message is written during construction.
        testing::internal::CaptureStderr();
        Read r(c.bytes, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(err, c.message);
        // What came before the bad command stays in the block.
        expect_chain(r.chain(255, 255, 0), {{M, 1, 1, 0}});
    }
}

// The move that follows the colour command opens the new chain alone; no extra move to the old pen
// at 30 40 is added before it. The word after f must be consumed too, or its letters would be read
// as commands.
TEST(PlotRead, TextStreamOneCommandPerLine) {
    Read r("m 10 20\nn 30 40\nC 1 2 300\nM 1 2 3\nN 4 5 6\nf dashed\np 7 8\n", 1);
    EXPECT_EQ(r.rc, 0);
    expect_chain(r.chain(255, 255, 0), {{M, 10, 20, 0}, {D, 30, 40, 0}});
    // 300 as a colour byte becomes 255.
    expect_chain(r.chain(1, 2, 255), {{M, 1, 2, 3}, {D, 4, 5, 6}, {M, 7, 8, 0}, {D, 7, 8, 0}});
}

TEST(PlotRead, ShortOperandsWarnAndReadAsZero) {
    {
        DbLogCapture log;
        // O needs three doubles, 24 bytes, but only 11 are there. Running out of operands gives a
        // warning, not an error, so the result stays 0.
        Read r(PlotBytes().op('O').d(1).raw("abc").b, 0);
        EXPECT_EQ(r.rc, 0);
        EXPECT_NE(log.text().find("WARNING: uplot read failure\n"), std::string::npos);
    }
    {
        // A truncated colour command keeps 0 for the missing bytes.
        Read r(PlotBytes().op('m').s(0).s(0).op('C').raw("\x05").b, 0);
        EXPECT_EQ(r.rc, 0);
        // The colour command alone puts nothing into a chain, so the one for 5, 0, 0 is empty.
        EXPECT_TRUE(r.chain(5, 0, 0).empty());
    }
    {
        DbLogCapture log;
        Read r("m 1 @", 1);  // the @ left behind is then a bad command
        EXPECT_EQ(r.rc, -1);
        EXPECT_NE(log.text().find("WARNING: uplot short input failure\n"), std::string::npos);
    }
}

TEST(PlotRead, LabelDrawsAtLastPoint) {
    // A one-character label at the last point: strokes land in the current chain after the move.
    Read r(PlotBytes().op('m').s(100).s(200).op('t').raw("1\n").b, 0);
    EXPECT_EQ(r.rc, 0);
    std::vector<Cmd> c = r.chain(255, 255, 0);
    // Entry 0 is the move itself. Requiring more than one entry proves that strokes were drawn and
    // keeps the loop below from passing without checking anything.
    ASSERT_GT(c.size(), 1u);
    for (size_t i = 1; i < c.size(); i++) {
        EXPECT_NEAR(c[i].x, 100, 2.0);
        EXPECT_NEAR(c[i].y, 200, 2.0);
    }
}

// If part of the word were left in the stream, each leftover x would be read as a point command,
// and the final move would not come out as expected.
TEST(PlotRead, LongestTextWordIsReadWhole) {
    // A word of 256 characters fills the text reader's buffer exactly; the next command follows.
    std::string word(256, 'x');
    Read r("m 0 0\nt " + word + "\nm 5 5\n", 1);
    EXPECT_EQ(r.rc, 0);
    std::vector<Cmd> c = r.chain(255, 255, 0);
    // More than two entries means that the label drew something between the two moves.
    ASSERT_GT(c.size(), 2u);
    EXPECT_EQ(c.back().code, M);
    EXPECT_DOUBLE_EQ(c.back().x, 5);
}

// Draws a move onto a chain whose head carries a wrong magic number.
void move_on_bad_chain() {
    // The block is not freed here because the call below is expected to end the process.
    zv_vlblock *vbp = rt_vlblock_init();
    // Linked to itself in both directions, so it is a well-formed empty list in everything but its
    // magic number.
    alignas(8) zu_list bogus = {0x1234u, &bogus, &bogus};
    zu_list *vhead = &bogus;
    // Only the operands: the command letter is passed to the function as an argument. They are
    // complete, so a short read cannot be what ends the process.
    std::string bytes = PlotBytes().s(1).s(2).b;
    FILE *fp = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    rt_process_uplot_value(&vhead, vbp, fp, 'm', 0, 1.0);
}

// Runs in a child process, so the exit with status 12 does not end the test run. The pattern
// requires both the expected magic number and the one found.
TEST(PlotReadDeath, WrongChainMagicIsFatal) {
    EXPECT_EXIT(move_on_bad_chain(), testing::ExitedWithCode(12),
                "s/b zu_list head\\(x1016580\\), was .*\\(x1234\\)");
}

}  // namespace

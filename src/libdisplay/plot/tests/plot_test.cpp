// The UNIX-plot display: the plot space of either dimension, the 2D operations and the frame
// end as plot3 bytes, files and filters, open failures, the walker's 3D and 2D lines and the
// floating mode, colours, line modes and the flush messages.

#include <display/dm.h>
#include <gtest/gtest.h>
#include <tcl.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "backend_files.h"
#include "backend_interp.h"
#include "backend_vlist.h"

using backend_test::Interp;
using backend_test::read_file;
using backend_test::VList;
using backend_test::ScratchDir;

namespace {


// Puts "plot" in front as argv[0], which the option loop skips. The vector is taken by value, so
// the caller's list keeps its contents.
struct dm *open_plot(Interp &in, std::vector<const char *> args) {
    args.insert(args.begin(), "plot");
    return dm_open(nullptr, in.interp, "plot", static_cast<int>(args.size()), args.data());
}

// Appends one char at a time, so zero bytes stay in the string where a C string literal would end
// at the first one.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

// The letter 's' and two corners as 16-bit values, low byte first: 00 F8 is -2048 and 00 08 is
// 2048.
const std::string kSpace2D = bytes({0x73, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0x08, 0x00, 0x08});
// 'm' to (-2047, -2047), then 'n' to (2047, 2047): -1 and 1 times 2047, with 01 F8 for -2047 and
// FF 07 for 2047.
const std::string kLine2D = bytes({0x6D, 0x01, 0xF8, 0x01, 0xF8, 0x6E, 0xFF, 0x07, 0xFF, 0x07});
// The bytes of plot3_pl_flush and plot3_pl_erase, in the order plot_drawEnd writes them.
const std::string kEnd = "Fe";

// Low and high bound for x, y and z in turn. With it a line is cut where a coordinate reaches 1.
fastf_t kWindow[6] = {-2048, 2047, -2048, 2047, -2048, 2047};

TEST(Plot, TwoDimensionalFileHoldsTheSpaceTheLineAndTheFrameEnd) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("a.plot3");
    struct dm *d = open_plot(in, {"-2", file.c_str()});
    ASSERT_NE(d, nullptr) << in.result();
    EXPECT_EQ(in.result(), "plot stored in " + file + "\n");
    EXPECT_EQ(dm_draw_line_2d(d, -1, -1, 1, 1), 0);
    EXPECT_EQ(dm_draw_end(d), 0);
    EXPECT_EQ(dm_close(d), 0);
    EXPECT_EQ(read_file(file), kSpace2D + kLine2D + kEnd);
}

TEST(Plot, ThreeDimensionalSpaceIsTheDefault) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("b.plot3");
    struct dm *d = open_plot(in, {file.c_str()});
    ASSERT_NE(d, nullptr);
    dm_close(d);
    // Nothing was drawn, so the file holds just the space command from the open: 'S' and six
    // 16-bit values, 13 bytes.
    EXPECT_EQ(read_file(file), bytes({'S', 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0x08, 0x00,
                                      0x08, 0x00, 0x08}));
}

TEST(Plot, FilterGetsTheRemainingArgumentsSeparatedByBlanks) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("c.plot3");
    struct dm *d = open_plot(in, {"-2", "|cat", ">", file.c_str()});
    ASSERT_NE(d, nullptr) << in.result();
    EXPECT_EQ(in.result(), "piped to cat > " + file + "\n");
    dm_draw_line_2d(d, -1, -1, 1, 1);
    dm_draw_end(d);
    EXPECT_EQ(dm_close(d), 0);  // waits for the filter
    // Reading is valid here because closing the pipe has waited for cat to finish writing.
    EXPECT_EQ(read_file(file), kSpace2D + kLine2D + kEnd);
}

TEST(Plot, BadOpensGiveNoDisplayAndSayWhy) {
    struct Case {
        std::vector<const char *> args;
        std::string message;
    };
    // The second case gives only valid options and fails for want of a target. The third shows
    // that a message appended before the failure is kept.
    const std::vector<Case> cases = {
        {{"-x"}, "bad PLOT option -x\n"},
        {{"-2", "-3", "-g", "-f"}, "no filename or filter specified\n"},
        {{"-z"}, "Clipped in Z to viewing cube\nno filename or filter specified\n"},
        {{"/nonexistent-dir/p.plot3"}, ""},
    };
    for (const Case &c : cases) {
        Interp in;
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_plot(in, c.args), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(in.result(), c.message);
        // An empty message marks the case whose reason is printed by perror, so the path is looked
        // for in standard error instead.
        if (c.message.empty()) {
            EXPECT_NE(err.find("/nonexistent-dir/p.plot3"), std::string::npos) << err;
        }
    }
    const char *argv[] = {"plot", "x.plot3"};
    EXPECT_EQ(dm_open(nullptr, nullptr, "plot", 2, argv), nullptr);
}

// The line runs to (2, 0.5, 0.25) and is cut halfway, at x = 1. There y is 0.25 * 2047 = 511.75,
// written as 511 (FF 01), and z is 0.125 * 2047 = 255.875, written as 255 (FF 00).
TEST(Plot, WalkerWritesClippedLinesInTheDisplaysDimension) {
    ScratchDir dir;
    VList vl;
    vl.add(0.0, 0.0, 0.0, ZV_VLIST_LINE_MOVE);
    vl.add(2.0, 0.5, 0.25, ZV_VLIST_LINE_DRAW);
    struct Case {
        const char *flag;
        std::string want;
    };
    // (0, 0, 0) to the right edge, where y is 0.25 and z 0.125.
    const Case cases[] = {
        {"-3", bytes({'L', 0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0xFF, 0x01, 0xFF, 0x00})},
        {"-2", bytes({'l', 0, 0, 0, 0, 0xFF, 0x07, 0xFF, 0x01})},
    };
    for (const Case &c : cases) {
        Interp in;
        const std::string file = dir.file(std::string("w") + c.flag);
        struct dm *d = open_plot(in, {c.flag, file.c_str()});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dm_draw_vlist(d, vl.chain()), 1);  // the clip box is the origin alone
        dm_set_win_bounds(d, kWindow);
        EXPECT_EQ(dm_draw_vlist(d, vl.chain()), 0);
        dm_close(d);
        const std::string text = read_file(file);
        // Compares the tail alone, because the space command in front differs between the two
        // flags.
        EXPECT_EQ(text.substr(text.size() - c.want.size()), c.want) << c.flag;
    }
}

TEST(Plot, FloatingModeWritesTheWholeListUnclipped) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("f.plot3");
    struct dm *d = open_plot(in, {"-f", file.c_str()});
    ASSERT_NE(d, nullptr);
    VList vl;
    // Both ends lie far outside the clip box, so the ordinary walker would write nothing for this
    // line.
    vl.add(5000.0, 0.0, 0.0, ZV_VLIST_LINE_MOVE);
    vl.add(6000.0, 0.0, 0.0, ZV_VLIST_LINE_DRAW);
    EXPECT_EQ(dm_draw_vlist(d, vl.chain()), 0);
    dm_close(d);
    // The first 13 bytes are the 3D space command; the other 26 are a lower bound for the two
    // vertices, not an exact size.
    EXPECT_GT(read_file(file).size(), 13u + 2u * 13u);
}

TEST(Plot, ColoursLineModesAndFlushes) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("m.plot3");
    struct dm *d = open_plot(in, {"-2", file.c_str()});
    ASSERT_NE(d, nullptr);
    // Drops the "plot stored in" message of the open, so that the later check sees the flush
    // message alone.
    Tcl_ResetResult(in.interp);
    EXPECT_EQ(dm_set_fg(d, 1, 2, 3, 0, 1.0), 0);
    EXPECT_EQ(dm_set_line_attr(d, 2, 1), 0);
    EXPECT_EQ(dm_set_line_attr(d, 2, 0), 0);
    EXPECT_EQ(dm_draw_string_2d(d, "hi", 0, 0, 1, 0), 0);
    EXPECT_EQ(dm_draw_string_2d(d, "no", 0, 0, -1, 0), 1);
    EXPECT_EQ(dm_set_debug(d, 1), 0);
    EXPECT_EQ(in.result(), "flushed\n");
    // The default that new_display sets.
    EXPECT_EQ(dm_get_bound(d), 1000.0);
    dm_close(d);
    // Neither the line width 2 nor the refused string "no" leaves a trace in the stream.
    EXPECT_EQ(read_file(file).substr(kSpace2D.size()),
              bytes({'C', 1, 2, 3}) + "fdotdashed\n" + "fsolid\n" + bytes({'m', 0, 0, 0, 0}) + "thi\n");
}

}  // namespace

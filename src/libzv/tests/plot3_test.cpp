// plot3 writer: byte encodings of both forms, composite commands, and the stream validator.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/color.h>
#include <zu/dir.h>
#include <zv/plot3.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "plot_stream.h"

namespace {

using Writer = std::function<void(FILE *)>;

// The mode guard is built before the stream and destroyed after it, so the earlier process-wide
// mode returns once the stream is closed, and a case leaves no mode behind for the next one. The
// bytes are taken after a flush inside bytes(), so nothing stays in the stdio buffer.
std::string written(int mode, const Writer &w) {
    OutputMode m(mode);
    MemStream s;
    w(s.fp());
    return s.bytes();
}

// Takes ints and narrows each to char, so values such as 0xFF can be listed without a cast.
// Appending one by one keeps zero bytes, which a C string literal would end at.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back((char)b);
    return s;
}

// Integers are checked as two bytes, low byte first: 300 is 0x012C and gives 2C 01, -2 is 0xFFFE
// and gives FE FF, and 70000 - 65536 = 4464 = 0x1170 gives 70 11. Colour components take a single
// byte, so 256 becomes 0 and 511 becomes 255. A newline ends a string argument in the stream, so
// one inside the text has to be replaced or the rest would be read as commands.
TEST(Plot3Writer, BinaryIntegerAndStringEncodings) {
    struct Case {
        const char *name;
        Writer write;
        std::string expect;
    };
    const Case cases[] = {
        {"point low byte first, negative two's complement",
         [](FILE *f) { plot3_pl_point(f, 300, -2); }, bytes({'p', 0x2C, 0x01, 0xFE, 0xFF})},
        {"coordinate wraps to its low 16 bits", [](FILE *f) { plot3_pl_move(f, 70000, 0); },
         bytes({'m', 0x70, 0x11, 0, 0})},
        {"colour keeps the low byte of each component",
         [](FILE *f) { plot3_pl_color(f, 256, 1, 511); }, bytes({'C', 0x00, 0x01, 0xFF})},
        {"3D line takes twelve bytes", [](FILE *f) { plot3_pl_3line(f, 1, 2, 3, -1, -2, -3); },
         bytes({'L', 1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFD, 0xFF})},
        {"arc takes six integers", [](FILE *f) { plot3_pl_arc(f, 1, 2, 3, 4, 5, 6); },
         bytes({'a', 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0})},
        {"label ends in a newline", [](FILE *f) { plot3_pl_label(f, "ab"); }, "tab\n"},
        {"newline inside a label becomes a blank", [](FILE *f) { plot3_pl_label(f, "a\ne 1"); },
         "ta e 1\n"},
        {"newline inside a line mode becomes a blank",
         [](FILE *f) { plot3_pl_linmod(f, "solid\nC"); }, "fsolid C\n"},
        {"erase is the bare letter", [](FILE *f) { plot3_pl_erase(f); }, "e"},
        {"flush is the bare letter", [](FILE *f) { plot3_pl_flush(f); }, "F"},
        {"null colour record writes black", [](FILE *f) { plot3_pl_color_zuc(f, nullptr); },
         bytes({'C', 0, 0, 0})},
    };
    for (const auto &c : cases) {
        // The trace puts the case name into a failure message, and EXPECT lets the remaining cases
        // run after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(PLOT3_OUTPUT_BINARY, c.write), c.expect);
    }
}

// The middle component separates rounding from truncation: 0.5 * 255 = 127.5 must give 128, not
// 127.
TEST(Plot3Writer, ColourRecordIsRoundedToBytes) {
    zu_color c = {{1.0, 0.5, 0.0}};
    EXPECT_EQ(written(PLOT3_OUTPUT_BINARY, [&](FILE *f) { plot3_pl_color_zuc(f, &c); }),
              bytes({'C', 255, 128, 0}));
}

TEST(Plot3Writer, BinaryFloatingCommandsAreBigEndianDoubles) {
    // As a big-endian IEEE double, 1.0 is 3F F0 followed by six zero bytes. With two more
    // coordinates of 0.0 that makes 6 + 16 = 22 zeros, and 25 bytes in total with the letter.
    std::string expect = bytes({'O', 0x3F, 0xF0});
    expect.append(22, '\0');
    EXPECT_EQ(written(PLOT3_OUTPUT_BINARY, [](FILE *f) { plot3_pd_3move(f, 1.0, 0, 0); }), expect);

    struct Case {
        const char *name;
        Writer write;
        char letter;
        size_t length;
    };
    // Each length is one letter plus eight bytes per argument, for example 1 + 8 * 6 = 49 for an
    // arc. The arguments count up from 1 in the order they should appear, so a swapped or dropped
    // one shows up in the decoded values.
    const Case cases[] = {
        {"2D point", [](FILE *f) { plot3_pd_point(f, 1, 2); }, 'x', 17},
        {"2D line", [](FILE *f) { plot3_pd_line(f, 1, 2, 3, 4); }, 'v', 33},
        {"circle", [](FILE *f) { plot3_pd_circle(f, 1, 2, 3); }, 'i', 25},
        {"arc", [](FILE *f) { plot3_pd_arc(f, 1, 2, 3, 4, 5, 6); }, 'r', 49},
        {"3D space from points",
         [](FILE *f) {
             const point_t a = {1, 2, 3}, b = {4, 5, 6};
             plot3_pdv_3space(f, a, b);
         },
         'W', 49},
        {"3D line from points",
         [](FILE *f) {
             const point_t a = {1, 2, 3}, b = {4, 5, 6};
             plot3_pdv_3line(f, a, b);
         },
         'V', 49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = written(PLOT3_OUTPUT_BINARY, c.write);
        // This has to stop the test on a mismatch, because the decoding below reads c.length - 1
        // bytes after the letter and would run past a shorter string.
        ASSERT_EQ(s.size(), c.length);
        EXPECT_EQ(s[0], c.letter);
        std::vector<double> v((c.length - 1) / 8);
        zu_cv_ntohd(v.data(), reinterpret_cast<const unsigned char *>(s.data() + 1), v.size());
        // Small whole numbers are exact in a double, so plain equality holds without a tolerance.
        for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], (double)(i + 1));
    }
}

TEST(Plot3Writer, TextForm) {
    struct Case {
        const char *name;
        int mode;
        Writer write;
        const char *expect;
    };
    // Text output keeps numbers as given, so 70000 and colour 256 appear unchanged where the
    // binary form cuts them to their low bits. The box cases end in an extra move, which leaves
    // the current position at the far corner rather than at the start of the outline.
    const Case cases[] = {
        {"floating point uses %g", 1, [](FILE *f) { plot3_pd_point(f, 0.5, 1e-7); },
         "x 0.5 1e-07\n"},
        {"3D integer move", 1, [](FILE *f) { plot3_pl_3move(f, 1, 2, 3); }, "M 1 2 3\n"},
        {"any nonzero mode is text", 5, [](FILE *f) { plot3_pl_3move(f, 1, 2, 3); }, "M 1 2 3\n"},
        {"colour components unchanged", 1, [](FILE *f) { plot3_pl_color(f, 256, 1, 511); },
         "C 256 1 511\n"},
        {"integers are not wrapped", 1, [](FILE *f) { plot3_pl_point(f, 70000, -2); },
         "p 70000 -2\n"},
        {"erase and flush", 1,
         [](FILE *f) {
             plot3_pl_erase(f);
             plot3_pl_flush(f);
         },
         "e\nF\n"},
        {"label", 1, [](FILE *f) { plot3_pl_label(f, "hi there"); }, "t hi there\n"},
        {"newline inside a label becomes a blank", 1, [](FILE *f) { plot3_pl_label(f, "x\ne"); },
         "t x e\n"},
        {"3D floating line", 1, [](FILE *f) { plot3_pd_3line(f, 1, 2, 3, 4.5, 5, 6); },
         "V 1 2 3 4.5 5 6\n"},
        {"2D box ends at the far corner", 1, [](FILE *f) { plot3_pl_box(f, 0, 0, 10, 20); },
         "m 0 0\nn 0 20\nn 10 20\nn 10 0\nn 0 0\nm 10 20\n"},
        {"floating box", 1, [](FILE *f) { plot3_pd_box(f, 0, 0, 1.5, 2); },
         "o 0 0\nq 0 2\nq 1.5 2\nq 1.5 0\nq 0 0\no 1.5 2\n"},
        {"ray", 1,
         [](FILE *f) {
             // The end point is the start plus the direction times the length: y = 1 + 1 * 2.5 =
             // 3.5, with x and z unchanged.
             const point_t p = {1, 1, 1};
             const vect_t d = {0, 1, 0};
             plot3_pdv_3ray(f, p, d, 2.5);
         },
         "O 1 1 1\nQ 1 3.5 1\n"},
        {"single point list is a move", 1,
         [](FILE *f) {
             const int x[] = {4}, y[] = {5};
             plot3_pl_list(f, x, y, 1);
         },
         "m 4 5\n"},
        {"empty and negative lists write nothing", 1,
         [](FILE *f) {
             const int x[] = {4}, y[] = {5};
             plot3_pl_list(f, x, y, 0);
             plot3_pl_list(f, x, y, -3);
             // With a count of 0 the null arrays must not be read.
             plot3_pd_3list(f, nullptr, nullptr, nullptr, 0);
         },
         ""},
        {"3D floating list", 1,
         [](FILE *f) {
             const double x[] = {1, 2}, y[] = {3, 4}, z[] = {5, 6};
             plot3_pd_3list(f, x, y, z, 2);
         },
         "O 1 3 5\nQ 2 4 6\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.mode, c.write), c.expect);
    }
}

TEST(Plot3Writer, ThreeDimensionalBoxTracesTwelveEdges) {
    // The path goes round the face at x = 0 (four edges), crosses to x = 1 (one), goes round that
    // face (four), then draws the three remaining edges along x, each after its own move. That is
    // 4 moves and 12 draws, 16 commands in all.
    const char *expect =
        "M 0 0 0\nN 0 2 0\nN 0 2 3\nN 0 0 3\nN 0 0 0\nN 1 0 0\nN 1 2 0\nN 1 2 3\nN 1 0 3\n"
        "N 1 0 0\nM 0 2 0\nN 1 2 0\nM 0 0 3\nN 1 0 3\nM 0 2 3\nN 1 2 3\n";
    EXPECT_EQ(written(1, [](FILE *f) { plot3_pl_3box(f, 0, 0, 0, 1, 2, 3); }), expect);
    std::string floating = expect;
    // The floating form differs only in its letters, since %g prints whole values such as 2.0 as
    // 2. M and N occur in the text only as command letters, so replacing characters cannot touch a
    // number.
    for (char &ch : floating) {
        if (ch == 'M') ch = 'O';
        if (ch == 'N') ch = 'Q';
    }
    EXPECT_EQ(written(1, [](FILE *f) { plot3_pd_3box(f, 0, 0, 0, 1, 2, 3); }), floating);
    const point_t a = {0, 0, 0}, b = {1, 2, 3};
    EXPECT_EQ(written(1, [&](FILE *f) { plot3_pdv_3box(f, a, b); }), floating);
}

TEST(Plot3Writer, ShortBinaryWriteIsReportedAndDrawingGoesOn) {
    OutputMode m(PLOT3_OUTPUT_BINARY);
    // A stream opened for reading only makes each fwrite to it fail, which provokes the error
    // without needing a full disk.
    FILE *ro = fopen("/dev/null", "r");
    ASSERT_NE(ro, nullptr);
    setvbuf(ro, nullptr, _IONBF, 0);
    testing::internal::CaptureStderr();
    plot3_pd_3box(ro, 0, 0, 0, 1, 1, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    fclose(ro);
    size_t reports = 0;
    for (size_t at = err.find("fwrite"); at != std::string::npos; at = err.find("fwrite", at + 1))
        reports++;
    // One report for each of the box's 4 moves and 12 draws. A writer that gave up at the first
    // failure would report fewer.
    EXPECT_EQ(reports, 16u) << err;
}

TEST(Plot3Writer, OutputModeIsProcessWide) {
    OutputMode m(PLOT3_OUTPUT_BINARY);
    EXPECT_EQ(plot3_pl_getOutputMode(), PLOT3_OUTPUT_BINARY);
    // The value 7 must come back as set, not reduced to 1. The guard still restores the mode found
    // at the start of the test, even though this call bypasses it.
    plot3_pl_setOutputMode(7);
    EXPECT_EQ(plot3_pl_getOutputMode(), 7);
}

// Returns 0 for a valid stream and 1 for a malformed one. The mode must name the form the bytes
// are in, as nothing here derives it from them.
int validate(const std::string &bytes, int mode) {
    ByteStream s(bytes);
    return plot3_plot3_invalid(s.fp(), mode);
}

// One of every command, as the writer produces it in the current mode.
void write_every_command(FILE *f) {
    const point_t a = {1, 2, 3}, b = {4, 5, 6};
    plot3_pl_space(f, 0, 0, 100, 100);
    plot3_pl_point(f, 1, 2);
    plot3_pl_line(f, 1, 2, 3, 4);
    plot3_pl_move(f, 1, 2);
    plot3_pl_cont(f, 3, 4);
    plot3_pl_circle(f, 5, 5, 2);
    plot3_pl_arc(f, 5, 5, 7, 5, 5, 7);
    plot3_pl_linmod(f, "dotdashed");
    plot3_pl_label(f, "label");
    plot3_pl_erase(f);
    plot3_pl_color(f, 1, 2, 3);
    plot3_pl_flush(f);
    plot3_pl_3space(f, 0, 0, 0, 9, 9, 9);
    plot3_pl_3point(f, 1, 2, 3);
    plot3_pl_3box(f, 0, 0, 0, 1, 1, 1);
    plot3_pl_3line(f, 1, 2, 3, 4, 5, 6);
    // The tiny value comes out as 1e-07 in text form, so the validator has to accept exponents.
    plot3_pd_point(f, 0.5, 1e-7);
    plot3_pd_line(f, 1, 2, 3, 4);
    plot3_pd_box(f, 0, 0, 1, 1);
    plot3_pd_space(f, 0, 0, 1, 1);
    plot3_pd_circle(f, 1, 1, 0.5);
    plot3_pd_arc(f, 1, 1, 2, 1, 1, 2);
    plot3_pdv_3space(f, a, b);
    plot3_pdv_3point(f, a);
    plot3_pdv_3box(f, a, b);
    plot3_pdv_3line(f, a, b);
}

TEST(Plot3Validator, StreamsWrittenByTheWriterAreValid) {
    // The same number selects the form for both writer and validator: 0 is binary, 1 is text.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(validate(written(mode, write_every_command), mode), 0);
    }
}

TEST(Plot3Validator, MalformedStreams) {
    // This line is 13 bytes, a letter and six 2-byte integers, so cutting it to 7 leaves exactly
    // the first point. The move below is 25 bytes, and its cut at 20 falls three bytes into the
    // third double.
    const std::string whole_line = written(0, [](FILE *f) { plot3_pl_3line(f, 1, 2, 3, 4, 5, 6); });
    const std::string whole_move = written(0, [](FILE *f) { plot3_pd_3move(f, 1, 2, 3); });
    struct Case {
        const char *name;
        std::string bytes;
        int mode;
        int expect;
    };
    // The unfinished label is built with an explicit length of 11 (five bytes of move, six of
    // label), because a plain C string would end at its first zero byte. The characters { and @
    // sit directly beside z and A, testing both edges of the letter range. Newlines between
    // commands are accepted in text but are an error in binary, while an empty stream is valid in
    // both.
    const Case cases[] = {
        {"empty binary stream", "", 0, 0},
        {"empty text stream", "", 1, 0},
        {"binary stream cut inside L", whole_line.substr(0, 7), 0, 1},
        {"binary stream cut inside a double", whole_move.substr(0, 20), 0, 1},
        {"binary label without its final newline", std::string("m\1\0\2\0tlabel", 11), 0, 0},
        {"newline byte between binary commands", whole_line + "\n" + whole_line, 0, 1},
        {"letter that is no command", "b", 0, 1},
        {"byte above the letter range", "{", 0, 1},
        {"byte below the letter range", "@", 0, 1},
        {"text integer command missing a number", "p 1\n", 1, 1},
        {"text number that is no number", "x 1 abc\n", 1, 1},
        {"text colour with a float", "C 1 2 x\n", 1, 1},
        {"text label without a word", "t", 1, 1},
        {"text commands after blank lines", "\n\ne\n  p 1 2\n", 1, 0},
        {"text floating values", "O 1e3 -2.5 .5\nQ 1 2 3\n", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c.bytes, c.mode), c.expect);
    }
}

// The validator takes only modes 0 and 1, unlike the writer, where any nonzero mode means text.
// The position still being 0 shows that a bad mode is refused before a byte is consumed.
TEST(Plot3Validator, RejectsWithoutReadingBadArguments) {
    ByteStream s("e");
    EXPECT_EQ(plot3_plot3_invalid(s.fp(), 2), 1);
    EXPECT_EQ(plot3_plot3_invalid(s.fp(), -1), 1);
    EXPECT_EQ(ftell(s.fp()), 0);
    EXPECT_EQ(plot3_plot3_invalid(nullptr, 0), 1);
}

// Runs GNU plot on a file we wrote; returns its exit status, or -1 when it did not exit.
int run_gnu_plot(const std::string &bytes, const char *input_flag) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/zv_plot3_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    close(fd);
    if (put != (ssize_t)bytes.size()) return -1;
    const std::string cmd =
        std::string("plot -T meta ") + input_flag + " " + path + " >/dev/null 2>/dev/null";
    // system() returns a wait status, not an exit code, hence the decoding below. A shell that
    // cannot find the command exits with 127, which also counts as a failure for the caller.
    const int status = std::system(cmd.c_str());
    unlink(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The 2D integer commands that classic plot readers understand.
void write_classic_subset(FILE *f) {
    const int xs[] = {100, 200, 300}, ys[] = {100, 400, 100};
    plot3_pl_space(f, 0, 0, 1000, 1000);
    plot3_pl_erase(f);
    plot3_pl_linmod(f, "dotdashed");
    plot3_pl_move(f, 10, 10);
    plot3_pl_cont(f, 500, 500);
    plot3_pl_line(f, 0, 1000, 1000, 0);
    plot3_pl_point(f, 250, 750);
    plot3_pl_circle(f, 500, 500, 100);
    // Centre, start and end: both end points lie 100 from (500, 500), so the arc is a consistent
    // quarter circle.
    plot3_pl_arc(f, 500, 500, 600, 500, 500, 600);
    plot3_pl_linmod(f, "solid");
    plot3_pl_list(f, xs, ys, 3);
    plot3_pl_box(f, 50, 50, 950, 950);
    plot3_pl_move(f, 400, 900);
    plot3_pl_label(f, "Zarvik");
}

TEST(Plot3Writer, ClassicSubsetIsReadByGnuPlot) {
    if (!zu_which("plot")) GTEST_SKIP() << "GNU plot is not on the PATH";
    // The flag must match the form written: -l reads binary integers low byte first, -A reads
    // text. Only the exit status is checked, not the picture.
    EXPECT_EQ(run_gnu_plot(written(0, write_classic_subset), "-l"), 0);
    EXPECT_EQ(run_gnu_plot(written(1, write_classic_subset), "-A"), 0);
}

}  // namespace

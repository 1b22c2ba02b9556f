// icv_rot on raw pixel files: quarter turns, mirroring, flipping, arbitrary angles and refusals.
#include "../icv_fixture.h"

namespace {

// Pixels go in and out through files under path(), because icv_rot takes command-line arguments
// and file names, not buffers.
class IcvRot : public TempDirTest {
  protected:
    // Runs icv_rot with `opts`, the output file and the input file holding `input`.
    int run(std::vector<std::string> opts, const std::string &input, std::string *out) {
        write_file(path("in.pix"), input);
        // Element 0 stands for the program name, as in main. The case's options go between it and
        // the file arguments, so the input file stays the last operand.
        std::vector<std::string> args = {"icv_rot"};
        args.insert(args.end(), opts.begin(), opts.end());
        args.insert(args.end(), {"-o", path("out.pix"), path("in.pix")});
        // argv borrows the characters held by args, so args must not change between this loop and
        // the call.
        std::vector<const char *> argv;
        for (const std::string &a : args) argv.push_back(a.c_str());
        const int ret = icv_rot(int(argv.size()), argv.data());
        *out = read_file(path("out.pix"));
        return ret;
    }
};

TEST_F(IcvRot, TurnsMirrorsAndFlipsATwoByThreePicture) {
    struct Case {
        std::vector<std::string> opts;
        const char *out;
    };
    // The input is three lines of two pixels: ab, cd, ef. With -f the output is two lines of
    // three, bdf and ace: the right column comes first, then the left. With -b the columns are
    // read from the last line up, eca and fdb. -i reverses the order of lines, -r reverses the
    // pixels within a line, and both together give a half turn. -r with -f gives ace and bdf, rows
    // and columns exchanged. An angle of 0 or -30 leaves the picture as it was.
    const Case cases[] = {
        {{"-f"}, "bdface"},       {{"-b"}, "ecafdb"},
        {{"-i"}, "efcdab"},       {{"-r"}, "badcfe"},
        {{"-r", "-i"}, "fedcba"}, {{}, "abcdef"},
        {{"-r", "-f"}, "acebdf"}, {{"-a", "0"}, "abcdef"},
        {{"-a", "-30"}, "abcdef"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> opts = {"-w", "2", "-n", "3"};
        opts.insert(opts.end(), c.opts.begin(), c.opts.end());
        std::string out;
        LogCapture log;
        EXPECT_EQ(run(opts, "abcdef", &out), 0) << log.text();
        EXPECT_EQ(out, c.out) << c.opts.size();
    }
}

TEST_F(IcvRot, MultiBytePixelsMoveWhole) {
    // With two bytes per pixel the lines are Aa Bb and Cc Dd. The pair must stay in order while
    // pixels move: -f gives Bb Dd, then Aa Cc. In the second run -s 2 sets width and height
    // together.
    std::string out;
    EXPECT_EQ(run({"-#", "2", "-w", "2", "-n", "2", "-f"}, "AaBbCcDd", &out), 0);
    EXPECT_EQ(out, "BbDdAaCc");
    EXPECT_EQ(run({"-#", "2", "-s", "2", "-r"}, "AaBbCcDd", &out), 0);
    EXPECT_EQ(out, "BbAaDdCc");
}

TEST_F(IcvRot, QuarterTurnByAngleLeavesOutsidePixelsZero) {
    std::string in(16, '\0');
    for (int i = 0; i < 16; i++) in[i] = char('A' + i);
    std::string out;
    ASSERT_EQ(run({"-s", "4", "-a", "90"}, in, &out), 0);
    ASSERT_EQ(out.size(), 16u);
    // Output line j, column k takes input line 4 - k, column j; column 0 falls outside.
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 4; k++) {
            const char want = k == 0 ? '\0' : in[(4 - k) * 4 + j];
            EXPECT_EQ(out[j * 4 + k], want) << j << "," << k;
        }
}

TEST_F(IcvRot, RefusalsLogAndGiveTheirStatus) {
    const std::string usage =
        "Usage: icv_rot [-rifb | -a angle] [-# bytes] [-s squaresize] [-w width] [-n height] "
        "[-o outputfile] inputfile [> outputfile]\n";
    const std::string dims = "ERROR: icv_rot invalid dimensions (must be > 0)\n";
    struct Case {
        std::vector<std::string> opts;
        int status;
        std::string log;
    };
    // Status 1 covers bad sizes and options, -1 a picture too large for a free angle. The last
    // case shows that 281165824 lines of 2 bytes pass the size check, while a width one higher is
    // refused. With 16-byte pixels the same line count makes 4498653184 bytes.
    const Case cases[] = {
        {{"-w", "0"}, 1, dims},
        {{"-n", "-3"}, 1, dims},
        {{"-w", "281165825"}, 1, dims},
        {{"-#", "0"}, 1, dims},
        {{"-#", "-2"}, 1, dims},
        // A batch of 281165824 lines of 16 bytes is beyond the buffer limit.
        {{"-#", "16", "-w", "1", "-n", "281165824"}, 1, dims},
        {{"-h"}, 1, "ERROR: icv_rot encountered unrecognized '-h' option\n" + usage},
        {{"-w", "2", "-n", "281165824", "-a", "10"}, -1,
         "Sorry but I can't do an arbitrary rotate of an image this large\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        LogCapture log;
        EXPECT_EQ(run(c.opts, "abcdef", &out), c.status) << c.log;
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    }
}

TEST_F(IcvRot, MissingInputAndExcessOperands) {
    LogCapture log;
    const std::string missing = path("nothing.pix");
    const char *argv[] = {"icv_rot", "-o", "/dev/null", missing.c_str()};
    EXPECT_EQ(icv_rot(4, argv), 1);
    // rfind with position 0 matches at the start of the log alone, so this is a prefix test and
    // later lines do not matter.
    EXPECT_EQ(log.text().rfind("ERROR: icv_rot cannot open \"" + missing + "\" for reading\n", 0),
              0u);

    write_file(path("in.pix"), "abcdef");
    const std::string in = path("in.pix"), out = path("out.pix");
    // The input file comes before x and y, so the extra operands draw a warning while the flip
    // still runs and returns 0.
    const char *excess[] = {"icv_rot", "-w", "2", "-n", "3", "-i", "-o", out.c_str(),
                            in.c_str(), "x", "y"};
    log.clear();
    EXPECT_EQ(icv_rot(11, excess), 0);
    EXPECT_EQ(log.text(), "WARNING: excess argument(s) ignored\n");
    EXPECT_EQ(read_file(out), "efcdab");
}

TEST_F(IcvRot, TwoOperandsAreTheSizeOfStandardInput) {
    // Byte i holds i % 64, so with a width of 64 all 32 lines read 0 to 63. A wrong width would
    // shift the lines against each other and show in the comparison.
    std::string pic(64 * 32, '\0');
    for (size_t i = 0; i < pic.size(); i++) pic[i] = char(i % 64);
    write_file(path("in.pix"), pic);
    const std::string out = path("out.pix");
    // With no file name left among the operands, icv_rot reads standard input, so stdin has to
    // point at the picture before the call.
    ASSERT_NE(freopen(path("in.pix").c_str(), "rb", stdin), nullptr);
    const char *argv[] = {"icv_rot", "-i", "-o", out.c_str(), "64", "32"};
    EXPECT_EQ(icv_rot(6, argv), 0);
    EXPECT_EQ(read_file(out), pic);  // every line is the same, so the flip keeps the picture
    EXPECT_EQ(read_file(out).size(), 64u * 32u);
}

}  // namespace

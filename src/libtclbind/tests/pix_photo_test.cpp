// The PIX photo format in Tk photo images (under a virtual X server) checked against netpbm's
// tools on Tk's own logo, and the conversion of Tcl lists into arrays.

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <tclbind/tclbind.h>
#include <zu/malloc.h>

#include "tk_session.h"
#include "xvfb.h"

namespace {

using backend_test::TkSession;
using backend_test::Xvfb;

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns what the command prints, appended by count because image data holds zero bytes. The exit
// status is dropped, so callers must judge by the output, which is empty when the command fails to
// start.
std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// One X server serves the whole suite, while each test gets a new Tk session. Where either cannot
// start, the tests are skipped and do not fail.
class PixPhoto : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Xvfb::Options opt;
        opt.glx = false;
        server = new Xvfb(opt);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->ok()) GTEST_SKIP() << server->why();
        tk = std::make_unique<TkSession>(server->name());
        if (!tk->ok()) GTEST_SKIP() << "Tk does not start: " << tk->why();
        // Tk keeps photo formats outside the single interpreter, so one registration serves the
        // later sessions too. It waits until a session has started.
        static bool registered = false;
        if (!registered) Tk_CreatePhotoImageFormat(&tkImgFmtPIX);
        registered = true;
        dir = testing::TempDir() + "pix_" + std::to_string(getpid()) + "_";
    }
    static Xvfb *server;
    std::unique_ptr<TkSession> tk;
    std::string dir;
};

Xvfb *PixPhoto::server = nullptr;

TEST_F(PixPhoto, SmallPhotoWritesBottomRowFirstAndReadsBack) {
    const std::string f = dir + "small.pix";
    // The top row is red and green, the bottom row blue and white.
    tk->eval("image create photo p -width 2 -height 2; p put {{#ff0000 #00ff00} {#0000ff #ffffff}}");
    ASSERT_EQ(tk->eval("p write {" + f + "} -format pix"), "");
    const std::string bytes = slurp(f);
    // Three bytes for each of the 2 x 2 pixels make 12, so there is no room for a header.
    ASSERT_EQ(bytes.size(), 12u);
    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise be taken as empty. The bytes are blue, then white.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x00\x00\xff\xff\xff\xff", 6));  // bottom row
    EXPECT_EQ(bytes.substr(6, 6), std::string("\xff\x00\x00\x00\xff\x00", 6));
    // The file does not record its size, so the format string carries it: w2 for the width and n2
    // for the height.
    tk->eval("image create photo q -file {" + f + "} -format pix-w2-n2");
    EXPECT_EQ(tk->eval("list [q get 0 0] [q get 1 0] [q get 0 1] [q get 1 1]"),
              "{255 0 0} {0 255 0} {0 0 255} {255 255 255}");
    // The size also comes from the file's length when it is square-free; a region above the
    // top reads nothing.
    tk->eval("image create photo r");
    // The picture has rows 0 and 1, so starting at row 2 leaves nothing to copy; this is no error,
    // and r keeps its size of 0 by 0.
    EXPECT_EQ(tk->eval("r read {" + f + "} -format pix-w2-n2 -from 0 2"), "");
    EXPECT_EQ(tk->eval("list [image width r] [image height r]"), "0 0");
    std::remove(f.c_str());
}

TEST_F(PixPhoto, ShortFilesAndUnknownSizesAreRefused) {
    const std::string f = dir + "short.pix";
    {
        std::ofstream o(f, std::ios::binary);
        o << std::string(10, 'a');
    }
    // A 4 x 4 picture needs 4 * 4 * 3 = 48 bytes and the file has 10.
    EXPECT_EQ(tk->eval("image create photo s -file {" + f + "} -format pix-w4-n4"),
              "ERROR: error reading PIX image file \"" + f + "\": not enough data");
    // Without a size, 10 bytes are not even a whole number of 3-byte pixels, so the format does
    // not claim the file and the message is Tk's own.
    EXPECT_EQ(tk->eval("image create photo s2 -file {" + f + "} -format pix"),
              "ERROR: couldn't recognize data in image file \"" + f + "\"");
    // A format without "pix" is not this one.
    EXPECT_EQ(tk->eval("catch {image create photo s3 -file {" + f + "} -format gif}"), "1");
    std::remove(f.c_str());
}

TEST_F(PixPhoto, TkLogoMatchesNetpbm) {
    const std::string logo = "/usr/share/tcltk/tk8.6/images/logo64.gif";
    if (access(logo.c_str(), R_OK) != 0) GTEST_SKIP() << "libtk8.6's logo64.gif is not installed";
    if (access("/usr/bin/giftopnm", X_OK) != 0 || access("/usr/bin/rawtoppm", X_OK) != 0)
        GTEST_SKIP() << "netpbm is not installed";
    const std::string f = dir + "logo.pix", g = dir + "logo2.pix";
    tk->eval("image create photo logo -file " + logo);
    ASSERT_EQ(tk->eval("list [image width logo] [image height logo]"), "43 64");
    ASSERT_EQ(tk->eval("logo write {" + f + "} -format pix"), "");
    // 43 * 64 * 3 = 8256 bytes.
    EXPECT_EQ(slurp(f).size(), 8256u);
    // Rows bottom first: netpbm's rawtoppm reads them top first, so the picture is flipped
    // back (older rawtoppm spelled this "-bt").
    std::string ours = run("rawtoppm -bt 43 64 '" + f + "' 2>/dev/null");
    // Empty output means that the first form was not accepted; this one flips the picture in a
    // separate step.
    if (ours.empty()) ours = run("rawtoppm 43 64 '" + f + "' 2>/dev/null | pamflip -tb 2>/dev/null");
    const std::string theirs = run("giftopnm '" + logo + "' 2>/dev/null");
    // Without this check two failed commands would compare as equal empty strings.
    ASSERT_FALSE(theirs.empty());
    // Compared as a plain condition, so a failure prints the two sizes and not the binary
    // pictures.
    EXPECT_TRUE(ours == theirs) << "rawtoppm gives " << ours.size() << " bytes, giftopnm " << theirs.size();
    // Reading the file and writing it again must give the same bytes.
    tk->eval("image create photo back -file {" + f + "} -format pix-w43-n64");
    ASSERT_EQ(tk->eval("back write {" + g + "} -format pix"), "");
    EXPECT_EQ(slurp(g), slurp(f));
    std::remove(f.c_str());
    std::remove(g.c_str());
}

TEST(TclArrays, ListsFillCallersArraysOrNewOnes) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    int buf[3] = {9, 9, 9};
    // A pointer that is not null means the caller's own array: of the five words only the three
    // that fit are stored, and the return value is 3.
    int *arr = buf;
    int len = 3;
    EXPECT_EQ(tcl_list_to_int_array(interp, "1 2 x 4 5", &arr, &len), 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[2], 0);  // atoi of a word that is not a number
    // A null pointer asks for a new array. All five values are stored, flen receives the count,
    // and the caller frees the array with zu_free.
    fastf_t *f = nullptr;
    int flen = 0;
    EXPECT_EQ(tcl_list_to_fastf_array(interp, "1.5 2 3 4 5", &f, &flen), 5);
    ASSERT_EQ(flen, 5);
    EXPECT_DOUBLE_EQ(f[0], 1.5);
    zu_free(f, "array");
    // Bad and empty lists store nothing.
    int *none = nullptr;
    int nlen = 0;
    // The unclosed brace makes this no valid list; the result is 0 and the pointer stays null.
    EXPECT_EQ(tcl_list_to_int_array(interp, "{a", &none, &nlen), 0);
    EXPECT_EQ(tcl_list_to_int_array(interp, "", &none, &nlen), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(nlen, 0);
    Tcl_Obj *o = Tcl_NewStringObj("7 8", -1);
    // A new object starts with a reference count of 0, so the test holds a reference across the
    // call and drops it afterwards.
    Tcl_IncrRefCount(o);
    // none is still null after the failed calls, so this call allocates the array.
    EXPECT_EQ(tcl_obj_to_int_array(interp, o, &none, &nlen), 2);
    EXPECT_EQ(none[1], 8);
    zu_free(none, "array");
    Tcl_DecrRefCount(o);
    Tcl_DeleteInterp(interp);
}

}  // namespace

// The volume plug-in's "PNG Reader": traced calls, its fixed test object for a PNG image, and
// every other file neither claimed nor read.

#include <gtest/gtest.h>

#include <tracer/prim/ell.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;

namespace {

// The start of a PNG image: signature and image header chunk of a 1 x 1 grey picture.
const std::string kPngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0", 29);

// The reader ignores the picture itself: a PNG leads to a fixed object called "test", so the tests
// need no pixel data and can look for that name in the database.
class VolRead : public ContextTest {};

TEST_F(VolRead, WritesTheTestSphereForAPngImage) {
    Scratch dir;
    const std::string png = dir.write("image.png", kPngStart);
    // The same image is read twice, without arguments and with --colored, and the log line shows
    // which value reached the reader.
    struct Case {
        std::vector<const char *> args;
        const char *coloured;
    } cases[] = {{{}, "image is coloured: False\n"}, {{"--colored", "yes"}, "image is coloured: True\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coloured);
        fresh();
        Log log;
        // The input ends after the header chunk's data and still has to be read with success.
        ASSERT_EQ(run("PNG Reader", png, c.args), 1);
        EXPECT_TRUE(log.has("VOL_PLUGIN: entered create_opts()\n"));
        EXPECT_TRUE(log.has("importing from PNG file '" + png + "'\n"));
        EXPECT_TRUE(log.has(c.coloured)) << log.text();
        // The trace of free_opts after create_opts shows that the options were released once the
        // conversion was over.
        EXPECT_TRUE(log.has("VOL_PLUGIN: entered free_opts()\n"));
        EXPECT_STREQ(ctx_.dbip->dbi_title, "GCV plugin test");
        directory *dp = db_lookup(ctx_.dbip, "test", 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
        const auto *ell = static_cast<rt_ell_internal *>(ip.idb_ptr);
        // The sphere is centred at the origin; a length of 1 along x in A and along z in C stands
        // for its radius.
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(ell->V[k], 0.0);
        EXPECT_DOUBLE_EQ(ell->A[0], 1.0);
        EXPECT_DOUBLE_EQ(ell->C[2], 1.0);
        rt_db_free_internal(&ip);
    }
}

TEST_F(VolRead, OnlyPngImagesAreClaimedAndRead) {
    Scratch dir;
    const std::string real = gcv_test::sample("/usr/share/assimp/models/3DS/test.png");
    const std::string jpeg = gcv_test::sample("/usr/share/assimp/models/3DS/CWALL02.jpg");
    const struct {
        const char *name;
        std::string path;
        // One number serves as the expected answer of data_supported and as the expected result of
        // the run, so claiming and reading must agree for each file.
        int png;
    } cases[] = {
        {"hand-made header", dir.write("a.png", kPngStart), 1},
        {"package image", real, 1},
        {"text named .png", dir.write("t.png", "v 0 0 0\n"), 0},
        {"signature only", dir.write("s.png", kPngStart.substr(0, 8)), 0},
        {"other first chunk", dir.write("c.png", kPngStart.substr(0, 12) + "IDAT" + kPngStart.substr(16)), 0},
        {"JPEG image", jpeg, 0},
        {"missing file", dir.file("none.png"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) continue;  // the sample package is not installed
        fresh();
        Log log;
        EXPECT_EQ(filter("PNG Reader")->data_supported(c.path.c_str()), c.png);
        EXPECT_TRUE(log.has("VOL_PLUGIN: entered png_can_read, data="));
        EXPECT_EQ(run("PNG Reader", c.path), c.png);
        // A refused file must not leave the test object in the database.
        EXPECT_EQ(db_lookup(ctx_.dbip, "test", 0) != nullptr, c.png == 1);
        if (!c.png) {
            EXPECT_TRUE(log.has("'" + c.path + "' is not a PNG image\n")) << log.text();
        }
    }
    EXPECT_EQ(filter("PNG Reader")->data_supported(nullptr), 0);
}

}  // namespace

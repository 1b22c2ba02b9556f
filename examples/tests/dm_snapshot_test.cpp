// Runs the display example on the demonstration's database: a PNG with a yellow wireframe on
// black, off-screen and from a plain X11 window on a virtual X server, and the same objects as
// PostScript and plot3 files.

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "xvfb.h"

namespace {

// Gives each test a folder of its own process and a freshly written demonstration database, then
// lets it run the display example through the shell and inspect the files it leaves. If the
// database cannot be made, the assertion in SetUp keeps the test body from running, while TearDown
// still deletes the folder. Tests judge a run by its status and its output file, since printed
// text is discarded.
class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("dm_snapshot_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        db_ = file("demo.g");
        ASSERT_EQ(run(std::string(RENDER_DEMO_PATH) + " -s 8 -g " + db_ + " -o " + file("demo.png")), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const std::string &name) const { return (dir_ / name).string(); }
    // Returns the raw status of system, not a decoded exit code, so callers may only compare it
    // with 0.
    static int run(const std::string &cmd) { return system((cmd + " > /dev/null 2>&1").c_str()); }
    static std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
    std::string db_;
};

TEST_F(Snapshot, OffScreenWireframeIsAPng) {
    const std::string png = file("wire.png");
    ASSERT_EQ(run(std::string(DM_SNAPSHOT_PATH) + " -s 128 " + db_ + " all " + png), 0);
    // pngcheck is an optional second opinion; without it the file is still decoded by libpng
    // below.
    if (run("command -v pngcheck") == 0) {
        EXPECT_EQ(run("pngcheck -q " + png), 0);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    // Asks libpng to convert to three bytes per pixel. It must come before PNG_IMAGE_SIZE, which
    // computes the buffer's size from this format.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 128u);
    EXPECT_EQ(image.height, 128u);
    size_t yellow = 0, black = 0;
    for (size_t k = 0; k < rgb.size(); k += 3) {
        yellow += rgb[k] == 255 && rgb[k + 1] == 255 && rgb[k + 2] == 0;
        black += rgb[k] == 0 && rgb[k + 1] == 0 && rgb[k + 2] == 0;
    }
    EXPECT_GT(yellow, 200u);
    // Every one of the 16384 pixels must be pure yellow or pure black, so a blended line edge
    // would fail here.
    EXPECT_EQ(yellow + black, 128u * 128u);
    // The corners lie outside the objects' bounds.
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

TEST_F(Snapshot, WindowWireframeIsAPng) {
    backend_test::Xvfb::Options o;
    o.glx = false;
    backend_test::Xvfb server(o);
    if (!server.ok()) GTEST_SKIP() << server.why();
    const std::string png = file("x.png");
    // The DISPLAY prefix holds for this one command and leaves the test's own environment alone.
    ASSERT_EQ(run("DISPLAY=" + server.name() + " " + DM_SNAPSHOT_PATH + " -t X -s 160 " + db_ + " all " + png), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 160u);
    EXPECT_EQ(image.height, 160u);
    size_t yellow = 0;
    for (size_t k = 0; k < rgb.size(); k += 3) yellow += rgb[k] == 255 && rgb[k + 1] == 255 && rgb[k + 2] == 0;
    EXPECT_GT(yellow, 200u);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    // Without a server the example says so.
    EXPECT_NE(run("DISPLAY=:65000 " + std::string(DM_SNAPSHOT_PATH) + " -t X " + db_ + " all " + png), 0);
}

TEST_F(Snapshot, PostScriptAndPlotFiles) {
    const std::string ps = file("wire.ps"), plot = file("wire.plot3");
    ASSERT_EQ(run(std::string(DM_SNAPSHOT_PATH) + " -t ps " + db_ + " all " + ps), 0);
    ASSERT_EQ(run(std::string(DM_SNAPSHOT_PATH) + " -t plot " + db_ + " part.r " + plot), 0);
    const std::string text = read(ps);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("%!PS-Adobe-1.0\n", 0), 0u);
    EXPECT_NE(text.find("newpath"), std::string::npos);
    // The closing line is 11 characters with its newline, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 11), "%end(plot)\n");
    const std::string bytes = read(plot);
    // The opening 'S' record takes 13 bytes: the letter and six two-byte coordinates. The
    // four-byte colour record therefore starts at 13 and the first line at 17.
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(bytes[0], 'S');
    // The explicit length 4 keeps yellow's zero blue byte, which would otherwise end the literal
    // early.
    EXPECT_EQ(bytes.substr(13, 4), std::string("C\xff\xff\x00", 4));  // the colour, then lines
    EXPECT_EQ(bytes[17], 'L');
    EXPECT_NE(run(std::string(DM_SNAPSHOT_PATH) + " -t nosuch " + db_ + " all " + ps), 0);
    EXPECT_NE(run(std::string(DM_SNAPSHOT_PATH) + " " + db_ + " nosuch.r " + file("x.png")), 0);
}

}  // namespace

// Runs the triangle-engine renderer example and checks its pictures: the flat method shows the
// boxes' colours, the normal method their front faces' normal, the corners the background.

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Fills *rgb with packed three-byte pixels, top row first. libpng needs the version before the
// first call and the format before the second, and the buffer size follows from the format. On
// false the outputs may already be partly set.
bool read_png(const std::string &path, int *width, int *height, std::vector<unsigned char> *rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    rgb->resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// The colours are int vectors so that they compare directly with what the at lambda returns, and a
// failure prints them as numbers.
struct Case {
    const char *method;
    std::vector<int> red_box, green_box;
};

TEST(SceneryDemo, MethodsOnTheTwoBoxes) {
    // The flat method tells the boxes apart by colour, while the normal method must give both the
    // same value, as it depends on the way a face points.
    const Case cases[] = {
        {"flat", {254, 0, 0}, {0, 255, 0}},
        {"normal", {127, 0, 127}, {127, 0, 127}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string png = std::string(SCENERY_DEMO_OUT) + "/scenery_" + c.method + ".png";
        const std::string cmd = std::string(SCENERY_DEMO_PATH) + " -m " + c.method + " -o " + png +
                                " > /dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(read_png(png, &w, &h, &rgb));
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        auto at = [&](int x, int y) {
            const unsigned char *p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // Both points lie on the middle row of the 256-pixel picture, one on each side of the
        // centre column.
        EXPECT_EQ(at(90, 128), c.red_box);
        EXPECT_EQ(at(165, 128), c.green_box);
        EXPECT_EQ(at(0, 0), (std::vector<int>{0, 12, 38}));
    }
}

// Runs the demo with the words (shell-quoted by the caller), standard error joined to standard
// output; the exit status goes to *status.
std::string run_demo(const std::string &words, int *status) {
    // With the streams joined, the exact comparisons in the tests also catch a stray warning on
    // standard error.
    const std::string cmd = std::string(SCENERY_DEMO_PATH) + " " + words + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    // Leaves *status untouched, which is why callers start it at -1: a failed popen then cannot
    // pass for success.
    if (!p) return out;
    char buf[512];
    // Reads to the end of the output before pclose waits for the demo, so the demo is not cut off
    // while still writing.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

// Compared character for character, so any change to the demo's help text has to be repeated here.
const char *const kUsage =
    "usage: scenery_demo [-h] [-m method] [-p parameters] [-o file.png]\n"
    "methods (default flat) and their -p parameters:\n"
    "  component  none\n"
    "  cut        \"#(x y z) #(x y z)\": cut origin, then cut direction\n"
    "  depth      none\n"
    "  flat       none\n"
    "  flos       \"#(x y z)\": the viewpoint\n"
    "  grid       none\n"
    "  normal     none\n"
    "  path       samples: paths per pixel\n"
    "  phong      none\n"
    "  spall      \"(x y z) (x y z) angle\": spall origin, direction and cone angle\n"
    "  surfel     any text\n";

TEST(SceneryDemo, HelpPrintsTheUsageInsteadOfRendering) {
    const std::string png = std::string(SCENERY_DEMO_OUT) + "/scenery_help.png";
    // A picture left by an earlier run would make the check for its absence below fail.
    std::remove(png.c_str());
    int status = -1;
    EXPECT_EQ(run_demo("-m flat -o " + png + " -h", &status), kUsage);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::ifstream(png).good());
    // An -m without its value prints the same usage, but with a failing status, unlike -h.
    EXPECT_EQ(run_demo("-m", &status), kUsage);
    EXPECT_NE(status, 0);
}

// A method whose set-up needs parameters fails without them, and renders with them.
TEST(SceneryDemo, MethodsWithParametersNeedThem) {
    // The parameters go through the shell, so those with spaces, parentheses or # carry their own
    // single quotes.
    const struct {
        const char *method;
        const char *params;
    } cases[] = {
        {"cut", "'#(0 -10 0) #(0 1 0)'"},
        {"flos", "'#(0 -10 0)'"},
        {"path", "1"},
        {"spall", "'(0 -10 0) (0 1 0) 10'"},
        {"surfel", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string png = std::string(SCENERY_DEMO_OUT) + "/scenery_" + c.method + ".png";
        std::remove(png.c_str());
        int status = -1;
        const std::string words = std::string("-m ") + c.method + " -o " + png;
        // The run without -p comes first, while no picture exists, so the file found after the
        // second run must be that run's work.
        EXPECT_EQ(run_demo(words, &status),
                  std::string("scenery_demo: the ") + c.method +
                      " method was not set up: it needs -p parameters\n" + kUsage);
        EXPECT_NE(status, 0);
        EXPECT_FALSE(std::ifstream(png).good());
        EXPECT_EQ(run_demo(words + " -p " + c.params, &status),
                  std::string(c.method) + ": " + png + "\n");
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(std::ifstream(png).good());
    }
}

TEST(SceneryDemo, UnknownMethodFails) {
    EXPECT_NE(system((std::string(SCENERY_DEMO_PATH) + " -m nothing -o /dev/null 2>/dev/null").c_str()), 0);
}

}  // namespace

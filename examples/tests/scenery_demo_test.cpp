// Runs the triangle-engine renderer example and checks its pictures: the flat method shows the
// boxes' colours, the normal method their front faces' normal, the corners the background.

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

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

struct Case {
    const char *method;
    std::vector<int> red_box, green_box;
};

TEST(SceneryDemo, MethodsOnTheTwoBoxes) {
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
        EXPECT_EQ(at(90, 128), c.red_box);
        EXPECT_EQ(at(165, 128), c.green_box);
        EXPECT_EQ(at(0, 0), (std::vector<int>{0, 12, 38}));
    }
}

TEST(SceneryDemo, UnknownMethodFails) {
    EXPECT_NE(system((std::string(SCENERY_DEMO_PATH) + " -m nothing -o /dev/null 2>/dev/null").c_str()), 0);
}

}  // namespace

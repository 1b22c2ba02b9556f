// Runs the ray-tracing demonstration small and checks a few pixels of its picture: the
// background in a corner, the top of the mesh cube in the part's colour and the top of the plate
// in the plate's colour.

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Pixels lie row by row from the top, three bytes each without padding. at() checks no bounds, so
// col must stay below width and row below height; at width 96, (30, 43) starts at byte 3 * (43 *
// 96 + 30) = 12474.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int col, int row) const { return &rgb[3 * ((size_t)row * width + col)]; }
};

bool read_png(const std::string &path, Picture *pic) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set between the two read calls: libpng converts the file's pixels to this format,
    // and PNG_IMAGE_SIZE below computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    pic->width = (int)image.width;
    pic->height = (int)image.height;
    pic->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pic->rgb.data(), 0, nullptr) != 0;
}

// The pixel a model point lands on in the demo's view of the model box (0,0,-1)..(21,10,11).
void pixel_of(const double p[3], int size, int *col, int *row) {
    const double lo[3] = {0, 0, -1}, hi[3] = {21, 10, 11};
    double centre[3], radius = 0;
    for (int k = 0; k < 3; k++) {
        centre[k] = 0.5 * (lo[k] + hi[k]);
        // Sums a quarter of each squared side, 110.25 + 25 + 36 = 171.25, whose root, about 13.09,
        // is half the box's diagonal.
        radius += 0.25 * (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    radius = std::sqrt(radius);
    double dir[3] = {0.55, 0.75, -0.45};
    const double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (double &d : dir) d /= dl;
    // The view direction crossed with +z, hence horizontal. A vertical direction would make its
    // length zero and break the division below.
    double right[3] = {dir[1], -dir[0], 0};
    const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1]);
    for (double &r : right) r /= rl;
    const double up[3] = {right[1] * dir[2] - right[2] * dir[1], right[2] * dir[0] - right[0] * dir[2],
                          right[0] * dir[1] - right[1] * dir[0]};
    // Half the picture's width in model units, with a 5 % margin. For (2, 2, 10), u is about -5.08
    // and w about 1.26 against 13.74, giving column 30, row 43; w is subtracted because rows count
    // downwards.
    const double half = radius * 1.05;
    double u = 0, w = 0;
    for (int k = 0; k < 3; k++) {
        u += (p[k] - centre[k]) * right[k];
        w += (p[k] - centre[k]) * up[k];
    }
    *col = (int)std::floor((u / half + 1) / 2 * size);
    *row = (int)std::floor((1 - w / half) / 2 * size);
}

}  // namespace

TEST(RenderDemo, PictureShowsBothRegionsOnTheBackground) {
    char dir_template[] = "/tmp/render_demo_testXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string png = dir + "/picture.png", db = dir + "/demo.g";
    const int size = 96;
    const std::string cmd = std::string(RENDER_DEMO_PATH) + " -s " + std::to_string(size) + " -o " +
                            png + " -g " + db + " > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);

    Picture pic;
    ASSERT_TRUE(read_png(png, &pic));
    ASSERT_EQ(pic.width, size);
    ASSERT_EQ(pic.height, size);

    const unsigned char *corner = pic.at(0, 0);
    EXPECT_EQ(corner[0], 31);
    EXPECT_EQ(corner[1], 31);
    EXPECT_EQ(corner[2], 41);

    int col, row;
    const double cube_top[3] = {2, 2, 10};  // part.r, orange
    pixel_of(cube_top, size, &col, &row);
    const unsigned char *part = pic.at(col, row);
    // Tests only red's lead over blue, so the exact shade may vary.
    EXPECT_GT(part[0], part[2] + 40) << col << "," << row;

    const double plate_top[3] = {20.5, 5, 10};  // plate.r, blue
    pixel_of(plate_top, size, &col, &row);
    const unsigned char *plate = pic.at(col, row);
    EXPECT_GT(plate[2], plate[0] + 40) << col << "," << row;

    // rmdir takes only an empty folder, so both files go first.
    remove(png.c_str());
    remove(db.c_str());
    rmdir(dir.c_str());
}

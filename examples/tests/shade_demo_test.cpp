// Runs the shading demonstration and checks its picture: the sphere's centre carries the ambient,
// diffuse and specular terms of the plastic shader under the fill light, a corner the background.

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../tests/support/scratch_registry.h"

namespace {

// Runs the demo program in a scratch folder, decodes the PNG it writes and compares chosen pixels,
// or whole spheres, with values worked out by hand, in the test or by ImageMagick. Helpers report
// failure by value: false from the reader, an empty string from the runner, so a test asserts on
// these before it indexes any pixel. The reader follows libpng's simplified calls in their needed
// order: the header is opened first, the RGB format is set next, and the buffer size then follows
// from that format, giving tightly packed three-byte pixels from the top row down.
bool read_png(const std::string &path, int *width, int *height, std::vector<unsigned char> *rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    *width = (int)image.width;
    *height = (int)image.height;
    rgb->resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// Gives the path of the written picture, or an empty string when the folder can't be made or the
// demo exits with a nonzero status.
std::string run_demo(const std::string &args) {
    // A writable array, because mkdtemp replaces the six X's in place.
    char dir_template[] = "/tmp/shade_demo_testXXXXXX";
    if (!mkdtemp(dir_template)) return "";
    zarvik_test::ScratchRegistry::get().add(dir_template);
    const std::string png = std::string(dir_template) + "/shade.png";
    const std::string cmd = std::string(SHADE_DEMO_PATH) + " " + args + " -o " + png + " > /dev/null";
    return system(cmd.c_str()) == 0 ? png : "";
}

}  // namespace

TEST(ShadeDemo, PlasticSphereUnderAFillLight) {
    const std::string png = run_demo("-S plastic -s 256");
    ASSERT_FALSE(png.empty());
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(read_png(png, &w, &h, &rgb));
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    // Offset of column i, row j, with row 0 at the top: (128, 128) starts at byte 3 x (128 x 256 +
    // 128) = 98688. The cast comes before the multiplication, so the product is formed in size_t.
    auto at = [&](int i, int j) { return &rgb[3 * ((size_t)j * w + i)]; };
    // (0.4 + 0.156174 + 0.083241, 0.083241, 0.083241) x 255, rounded.
    EXPECT_EQ(at(128, 128)[0], 163);
    // 0.083241 x 255 = 21.2, so green and blue hold the specular term alone; red adds the other
    // two terms, 0.639415 x 255 = 163.05.
    EXPECT_EQ(at(128, 128)[1], 21);
    EXPECT_EQ(at(128, 128)[2], 21);
    for (int k = 0; k < 3; k++) EXPECT_EQ(at(0, 0)[k], 0);
    // Above the sphere's top edge nothing is hit.
    for (int k = 0; k < 3; k++) EXPECT_EQ(at(128, 10)[k], 0);
}

TEST(ShadeDemo, UnknownSceneAndBadSizeFail) {
    EXPECT_NE(system((std::string(SHADE_DEMO_PATH) + " -S nosuch -o /dev/null 2>/dev/null").c_str()), 0);
    EXPECT_NE(system((std::string(SHADE_DEMO_PATH) + " -s 0 -o /dev/null 2>/dev/null").c_str()), 0);
}

TEST(ShadeDemo, FogSlabInFrontOfAFlatBox) {
    const std::string png = run_demo("-S volumes -s 256");
    ASSERT_FALSE(png.empty());
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(read_png(png, &w, &h, &rgb));
    ASSERT_EQ(w, 256);
    auto at = [&](int i, int j) { return &rgb[3 * ((size_t)j * w + i)]; };
    // Through the slab: (g, g (1 - 1/e), g (1 - 1/e)) with g = 128/255.
    EXPECT_EQ(at(40, 128)[0], 128);
    // 128 x (1 - 0.367879) = 80.9, which rounds to 81.
    EXPECT_EQ(at(40, 128)[1], 81);
    EXPECT_EQ(at(40, 128)[2], 81);
    // Beside it the box alone.
    EXPECT_EQ(at(160, 128)[0], 255);
    EXPECT_EQ(at(160, 128)[1], 0);
    EXPECT_EQ(at(160, 128)[2], 0);
    // The file passes pngcheck where it is installed.
    if (system("command -v pngcheck > /dev/null 2>&1") == 0)
        EXPECT_EQ(system(("pngcheck -q " + png + " > /dev/null").c_str()), 0);
}

// Flat, checker and texture spheres: every pixel of each sphere as its shader gives it.
TEST(ShadeDemo, SurfaceSpheres) {
    const char *jpeg = "/usr/share/assimp/models/OBJ/wal67ar_small.jpg";
    if (access(jpeg, R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed (" << jpeg << ")";
    if (system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    char dir_template[] = "/tmp/shade_demo_testXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    zarvik_test::ScratchRegistry::get().add(dir);
    // The rgb: prefix makes convert write bare samples without a header, so a texel's offset
    // follows from its column and row alone.
    ASSERT_EQ(system(("cd " + dir + " && convert " + jpeg + " rgb:wal.pix").c_str()), 0);
    // No -o here: the picture is looked for under the demo's own default name, and both it and
    // wal.pix are relative to the folder, hence the cd.
    ASSERT_EQ(system(("cd " + dir + " && " + SHADE_DEMO_PATH + " -S surfaces -s 256 > /dev/null 2>&1").c_str()), 0);
    const std::string png = dir + "/shade_surfaces.png";
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(read_png(png, &w, &h, &rgb));
    ASSERT_EQ(w, 256);
    std::vector<unsigned char> wal;
    if (FILE *fp = fopen((dir + "/wal.pix").c_str(), "rb")) {
        wal.resize(250 * 250 * 3);
        // Shrinks the buffer to the bytes really read, so a short file fails the size assertion
        // below instead of being compared as zeros.
        wal.resize(fread(wal.data(), 1, wal.size(), fp));
        fclose(fp);
    }
    ASSERT_EQ(wal.size(), 250u * 250u * 3u);

    int flat = 0, checker = 0, texture = 0;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            const unsigned char *px = &rgb[3 * ((size_t)j * w + i)];
            // The pixel's ray, as the demo shoots it, and the sphere it meets.
            const double x = (i - w / 2.0) * 300.0 / w, z = (h / 2.0 - j) * 300.0 / h;
            for (int s = 0; s < 3; s++) {
                // Centres lie at x = -100, 0 and 100, so the discs don't overlap and a pixel
                // passes the radius test for at most one s.
                const double dx = x - (-100 + 100 * s), rr = dx * dx + z * z;
                // The spheres have radius 40; stopping at 39.5 leaves out the silhouette and keeps
                // the square root for y well above zero.
                if (rr > 39.5 * 39.5) continue;
                if (s == 0) {
                    EXPECT_EQ(px[0], 255);
                    EXPECT_EQ(px[1], 128);
                    EXPECT_EQ(px[2], 0);
                    flat++;
                } else if (s == 1) {
                    // Accepts pure black or pure white and nothing between; which square a pixel
                    // falls in is not compared.
                    EXPECT_TRUE((px[0] == 0 && px[1] == 0 && px[2] == 0) || (px[0] == 255 && px[1] == 255 && px[2] == 255))
                        << i << "," << j;
                    checker++;
                } else {
                    // The sphere's texture coordinates at the front hit.
                    const double y = -std::sqrt(40.0 * 40 - rr);
                    double u = std::atan2(y, dx) / (2 * M_PI);
                    // y is negative on the front half, so atan2 is too, and u ends up between 0.5
                    // and 1. A hit at dx = 0, z = 0 gives -0.25, then 0.75; with v = 0.5 this is
                    // cu = 186.75, cv = 124.5, texel (186, 124).
                    if (u < 0) u += 1;
                    const double v = std::atan2(z, std::sqrt(dx * dx + y * y)) / M_PI + 0.5;
                    const double cu = u * 249, cv = v * 249;
                    // Points within a hair of a texel boundary may fall to either side.
                    if (std::fabs(cu - std::round(cu)) < 1e-6 || std::fabs(cv - std::round(cv)) < 1e-6) continue;
                    const size_t off = 3 * ((size_t)cu + 250 * (size_t)cv);
                    EXPECT_EQ(px[0], wal[off]) << i << "," << j;
                    EXPECT_EQ(px[1], wal[off + 1]) << i << "," << j;
                    EXPECT_EQ(px[2], wal[off + 2]) << i << "," << j;
                    texture++;
                }
            }
        }
    }
    // A pixel spans 300 / 256 = 1.17 units, so each disc covers about 3570 pixels. The lower
    // bounds keep the loop from passing with few or no comparisons, and leave room for the skipped
    // texel boundaries.
    EXPECT_GT(flat, 3000);
    EXPECT_GT(checker, 3000);
    EXPECT_GT(texture, 3000);
    if (system("command -v pngcheck > /dev/null 2>&1") == 0)
        EXPECT_EQ(system(("pngcheck -q " + png + " > /dev/null").c_str()), 0);
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

namespace {

// Collects the command's standard output; longer lines arrive in pieces and are joined. A failed
// popen gives an empty string, and the exit status is not reported.
std::string capture(const std::string &cmd) {
    std::string out;
    if (FILE *fp = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof(buf), fp)) out += buf;
        pclose(fp);
    }
    return out;
}

}  // namespace

TEST(ShadeDemo, PhotographProjectedOntoABox) {
    const char *jpeg = "/usr/share/assimp/models/OBJ/wal67ar_small.jpg";
    if (access(jpeg, R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
    if (system("command -v convert > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    char dir_template[] = "/tmp/shade_demo_prjXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    zarvik_test::ScratchRegistry::get().add(dir);
    // The demo makes wal.pix in its working folder.
    const std::string out = capture("cd " + dir + " && " + SHADE_DEMO_PATH +
                                    " -S projection -s 256 -o shade_projection.png");
    EXPECT_NE(out.find("prism tracing 1"), std::string::npos) << out;
    EXPECT_EQ(access((dir + "/wal.pix").c_str(), R_OK), 0);
    const std::string png = dir + "/shade_projection.png";
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(read_png(png, &w, &h, &rgb));
    ASSERT_EQ(w, 256);
    auto at = [&](int i, int j) { return &rgb[3 * ((size_t)j * w + i)]; };
    // Pixel (96, 117) meets (-37.5, 12.890625, 100): texel (77, 140) of the photograph.
    const std::string texel =
        capture(std::string("convert ") + jpeg + " -format '%[pixel:p{77,140}]' info:");
    int r = -1, g = -1, b = -1;
    // Needs all three numbers in the srgb(r,g,b) form; other output stops the test here and is
    // printed.
    ASSERT_EQ(sscanf(texel.c_str(), "srgb(%d,%d,%d)", &r, &g, &b), 3) << texel;
    EXPECT_EQ(at(96, 117)[0], r);
    EXPECT_EQ(at(96, 117)[1], g);
    EXPECT_EQ(at(96, 117)[2], b);
    for (int k = 0; k < 3; k++) EXPECT_EQ(at(0, 0)[k], 0);
    if (system("command -v pngcheck > /dev/null 2>&1") == 0)
        EXPECT_EQ(system(("pngcheck -q " + png + " > /dev/null").c_str()), 0);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

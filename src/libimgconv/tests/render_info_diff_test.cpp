// Scene-data comparison of two renderings and the ray-query scripts for differing pixels.
#include <math.h>
#include <stdio.h>

#include <zu/vls.h>

#include "icv_fixture.h"

namespace {

// Scene data with the identity rotation, the eye at the origin, view size 2 and aspect 1.
icv_render_info *scene(const char *db, const char *objects, double perspective = 0) {
    icv_render_info *r = icv_render_info_create();
    if (db) r->db_filename = zu_strdupm(db, "test scene");
    if (objects) r->objects = zu_strdupm(objects, "test scene");
    for (int i = 0; i < 16; i++) r->viewrotscale[i] = (i % 5 == 0) ? 1.0 : 0.0;
    r->viewsize = 2;
    r->aspect = 1;
    r->perspective = perspective;
    return r;
}

// Attaches r to a new RGB image, through which the tests reach it later. The expected texts below
// rely on the samples starting at zero.
icv_image *picture(icv_render_info *r, size_t w = 2, size_t h = 2) {
    icv_image *img = icv_create(w, h, ICV_COLOR_SPACE_RGB);
    icv_image_set_render_info(img, r);
    return img;
}

// Ties zu_vls_init to zu_vls_free, so a failed assertion that leaves the test early still frees
// the string.
struct Report {
    Report() { zu_vls_init(&vls); }
    ~Report() { zu_vls_free(&vls); }
    std::string text() const { return zu_vls_cstr(&vls); }
    zu_vls vls;
};

// The result is -1 when neither side has scene data, 0 when both agree and 1 on a difference. Data
// on one side alone counts as a difference, not as an error.
TEST(IcvDiffRenderInfo, ReportsStringsAndCamera) {
    ImageHolder plain1(icv_create(1, 1, ICV_COLOR_SPACE_RGB));
    ImageHolder plain2(icv_create(1, 1, ICV_COLOR_SPACE_RGB));
    Report none;
    EXPECT_EQ(icv_diff_render_info(plain1.get(), plain2.get(), &none.vls), -1);
    EXPECT_EQ(icv_diff_render_info(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(none.text(), "");

    ImageHolder a(picture(scene("a.g", "x y")));
    Report one_sided;
    EXPECT_EQ(icv_diff_render_info(a.get(), plain2.get(), &one_sided.vls), 1);
    EXPECT_EQ(one_sided.text(),
              "db_filename: 'a.g' vs (none)\nobjects: 'x y' vs (none)\n"
              "camera: img1 has camera data, img2 does not\n");
    Report other_side;
    // A null image is handled like an image without scene data: the same report with the sides
    // swapped.
    EXPECT_EQ(icv_diff_render_info(nullptr, a.get(), &other_side.vls), 1);
    EXPECT_EQ(other_side.text(),
              "db_filename: (none) vs 'a.g'\nobjects: (none) vs 'x y'\n"
              "camera: img2 has camera data, img1 does not\n");

    ImageHolder b(picture(scene("b.g", "x y")));
    Report names;
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), &names.vls), 1);
    EXPECT_EQ(names.text(),
              "db_filename: 'a.g' vs 'b.g'\nobjects: 'x y' (same)\ncamera: identical\n");
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), nullptr), 1);
}

// Element 1 is off the diagonal and starts at 0, so the value written there is the whole
// difference between the cameras. A change of 1e-16 passes and 1e-14 does not, which puts the
// limit between the two.
TEST(IcvDiffRenderInfo, CameraToleranceIsOneFemtoUnit) {
    ImageHolder a(picture(scene("m.g", "all")));
    ImageHolder b(picture(scene("m.g", "all")));
    b->render_info->viewrotscale[1] = 1e-16;
    Report same;
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), &same.vls), 0);
    EXPECT_EQ(same.text(), "db_filename: 'm.g' (same)\nobjects: 'all' (same)\ncamera: identical\n");

    b->render_info->viewrotscale[1] = 1e-14;
    Report differs;
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), &differs.vls), 1);
    // The camera block prints eye, view size and perspective even when something else differs, so
    // here both sides show equal numbers beneath DIFFERS.
    EXPECT_EQ(differs.text(),
              "db_filename: 'm.g' (same)\nobjects: 'all' (same)\ncamera: DIFFERS\n"
              "  img1 eye_model: (0, 0, 0)\n  img2 eye_model: (0, 0, 0)\n"
              "  img1 viewsize=2  img2 viewsize=2\n  img1 perspective=0  img2 perspective=0\n");
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), nullptr), 1);

    b->render_info->viewrotscale[1] = 0;
    b->render_info->aspect = 1.5;
    EXPECT_EQ(icv_diff_render_info(a.get(), b.get(), nullptr), 1);
}

class IcvDiffVeduShots : public TempDirTest {
  protected:
    // Runs the call with file streams for the images flagged, returning the scripts.
    int shots(const icv_image *a, const icv_image *b, bool s1, bool s2, std::string *t1,
              std::string *t2) {
        FILE *f1 = s1 ? fopen(path("1.vedu").c_str(), "w") : nullptr;
        FILE *f2 = s2 ? fopen(path("2.vedu").c_str(), "w") : nullptr;
        const int ret = icv_diff_vedu_shots(a, b, f1, f2);
        // The streams are closed before the files are read back; text still in their buffers would
        // be missing otherwise.
        if (f1) fclose(f1);
        if (f2) fclose(f2);
        if (t1) *t1 = s1 ? read_file(path("1.vedu")) : "";
        if (t2) *t2 = s2 ? read_file(path("2.vedu")) : "";
        return ret;
    }
};

// The start of a script for the identity camera, which looks along -z. The zeros are negative, and
// printing keeps their sign.
const char kHeader[] =
    "# vedu shotlines for differing pixels\n# database: m.g\n# objects:  all\n#\n"
    "# Usage: vedu -f <this_file> m.g all\n#\ndir -0 -0 -1\n\n";

// Equal pictures give 0, yet both scripts still get their header. View size 2 spans -1 to 1, so in
// a picture 2 wide a pixel measures 1: column 1 starts at x = -1 + 1 = 0 and row 0 at y = -1,
// hence xyz 0 -1 0.
TEST_F(IcvDiffVeduShots, OrthographicRaysStartAtThePixelCorner) {
    ImageHolder a(picture(scene("m.g", "all")));
    ImageHolder b(picture(scene("m.g", "all")));
    std::string t1, t2;
    EXPECT_EQ(shots(a.get(), b.get(), true, true, &t1, &t2), 0);
    EXPECT_EQ(t1, kHeader);
    EXPECT_EQ(t2, kHeader);

    b->data[3] = 1.0;  // pixel (1, 0) red
    EXPECT_EQ(shots(a.get(), b.get(), true, false, &t1, nullptr), 1);
    EXPECT_EQ(t1, std::string(kHeader) +
                      "# pixel col=1 row=0  rgb1=(0,0,0) rgb2=(255,0,0)\nxyz 0 -1 0\ns\n\n");
}

// Without names the database and objects lines are left out and the usage line shows placeholders.
// The ray starts at the eye, and the pixel gets a dir line of its own.
TEST_F(IcvDiffVeduShots, PerspectiveRaysRunFromTheEye) {
    ImageHolder a(picture(scene(nullptr, nullptr, 90)));
    ImageHolder b(picture(scene(nullptr, nullptr, 90)));
    b->data[0] = 1.0;
    std::string t1;
    EXPECT_EQ(shots(a.get(), b.get(), true, false, &t1, nullptr), 1);
    const std::string head =
        "# vedu shotlines for differing pixels\n#\n"
        "# Usage: vedu -f <this_file> model.g [objects...]\n#\ndir -0 -0 -1\n\n"
        "# pixel col=0 row=0  rgb1=(0,0,0) rgb2=(255,0,0)\nxyz 0 0 0\n";
    ASSERT_EQ(t1.substr(0, head.size()), head);
    double d[3];
    // The direction is read back as numbers so that a tolerance can absorb differences in the last
    // digits. The scan starts right after head, so the prefix has to match first.
    ASSERT_EQ(sscanf(t1.c_str() + head.size(), "dir %lf %lf %lf\ns\n", &d[0], &d[1], &d[2]), 3);
    // The direction before scaling is (-0.5, -0.5, -1), with squared length 0.25 + 0.25 + 1 = 1.5.
    const double len = sqrt(1.5);
    EXPECT_NEAR(d[0], -0.5 / len, 1e-15);
    EXPECT_NEAR(d[1], -0.5 / len, 1e-15);
    EXPECT_NEAR(d[2], -1 / len, 1e-15);
    // sscanf returns 3 as soon as the numbers are read, whatever follows, so the closing s line
    // needs its own check.
    EXPECT_EQ(t1.substr(t1.size() - 4), "\ns\n\n");
}

TEST_F(IcvDiffVeduShots, AspectZeroTakesThePicturesRatio) {
    icv_render_info *r = scene("m.g", "all");
    // Aspect 0 is replaced by width over height, 4 / 2 = 2, which halves the vertical extent. The
    // other image has aspect 1, which would give y = -1, so the -0.5 also shows that the first
    // script uses the first image's camera.
    r->aspect = 0;
    ImageHolder a(picture(r, 4, 2));
    ImageHolder b(picture(scene("m.g", "all"), 4, 2));
    b->data[0] = 1.0;
    std::string t1;
    EXPECT_EQ(shots(a.get(), b.get(), true, false, &t1, nullptr), 1);
    // Aspect 2: the corner is (-1, -1/2, 0).
    EXPECT_NE(t1.find("xyz -1 -0.5 0\n"), std::string::npos) << t1;
}

// A line break copied from a name would start a new script line, here one holding just s, the
// command that ends a ray's entry. The names differ but the pixels do not, so the result is 0.
TEST_F(IcvDiffVeduShots, ControlCharactersInSceneTextBecomeQuestionMarks) {
    ImageHolder a(picture(scene("m.g\ns\n", "all\r")));
    ImageHolder b(picture(scene("m.g", "all")));
    std::string t1;
    EXPECT_EQ(shots(a.get(), b.get(), true, false, &t1, nullptr), 0);
    EXPECT_EQ(t1, "# vedu shotlines for differing pixels\n# database: m.g?s?\n# objects:  all?\n#\n"
                  "# Usage: vedu -f <this_file> m.g?s? all?\n#\ndir -0 -0 -1\n\n");
}

// The grey value 1 spreads to (255,255,255). The fourth channel takes no part: pixel 0 has a 1
// there in b and still counts as equal to the grey 0.
TEST_F(IcvDiffVeduShots, OtherChannelCountsAreComparedAsRgb) {
    ImageHolder a(make_image(2, 1, ICV_COLOR_SPACE_GRAY, 1, {0, 1}));
    ImageHolder b(make_image(2, 1, ICV_COLOR_SPACE_RGB, 4, {0, 0, 0, 1, 1, 1, 0, 1}));
    icv_image_set_render_info(a.get(), scene("m.g", "all"));
    std::string t1;
    EXPECT_EQ(shots(a.get(), b.get(), true, false, &t1, nullptr), 1);
    EXPECT_NE(t1.find("# pixel col=1 row=0  rgb1=(255,255,255) rgb2=(255,255,0)\n"),
              std::string::npos)
        << t1;
}

TEST_F(IcvDiffVeduShots, RefusalsDropStreamsOrFail) {
    const std::string dash = "\xe2\x80\x93";
    ImageHolder plain(icv_create(2, 2, ICV_COLOR_SPACE_RGB));
    ImageHolder good(picture(scene("m.g", "all")));
    ImageHolder small(picture(scene("m.g", "all"), 1, 2));
    ImageHolder bad_size(picture(scene("m.g", "all")));
    bad_size->render_info->viewsize = 0;
    ImageHolder singular(picture(scene("m.g", "all")));
    for (double &v : singular->render_info->viewrotscale) v = 0;

    struct Case {
        const char *name;
        const icv_image *a, *b;
        bool s1, s2;
        int ret;
        std::string log;
    };
    // A missing or unusable camera costs the stream of its own image, and the call fails with -1
    // when no stream is left. The singular camera shows both: alone it gives -1, beside a good one
    // 0.
    const Case cases[] = {
        {"no streams", good.get(), good.get(), false, false, -1, ""},
        {"null image", nullptr, good.get(), true, true, -1, ""},
        {"sizes", good.get(), small.get(), true, true, -1,
         "icv_diff_vedu_shots: images must be the same size\n"},
        {"no scene data", plain.get(), good.get(), true, false, -1,
         "icv_diff_vedu_shots: img1 has no render_info " + dash +
             " cannot write img1 vedu script\n"
             "icv_diff_vedu_shots: neither active output has render_info " + dash +
             " cannot compute rays\n"},
        {"second without scene data", good.get(), plain.get(), true, true, 0,
         "icv_diff_vedu_shots: img2 has no render_info " + dash +
             " cannot write img2 vedu script\n"},
        {"view size", bad_size.get(), good.get(), true, false, -1,
         "icv_diff_vedu_shots: img1 render_info has invalid viewsize (0)\n"},
        {"singular", good.get(), singular.get(), false, true, -1,
         "icv_diff_vedu_shots: img2 render_info has a singular camera\n"},
        {"singular dropped, other kept", singular.get(), good.get(), true, true, 0,
         "icv_diff_vedu_shots: img1 render_info has a singular camera\n"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        std::string t1, t2;
        EXPECT_EQ(shots(c.a, c.b, c.s1, c.s2, &t1, &t2), c.ret) << c.name;
        EXPECT_EQ(log.text(), c.log) << c.name;
        // The helper has already created the files, so empty texts mean that nothing, not even the
        // header, was written before the refusal.
        if (c.ret == -1) {
            EXPECT_EQ(t1, "") << c.name;
            EXPECT_EQ(t2, "") << c.name;
        }
    }
}

}  // namespace

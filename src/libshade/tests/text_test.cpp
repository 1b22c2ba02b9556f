// The texture shaders: images from files and binary objects, wrapping and tinting of short
// images, mirroring, footprint averaging, transparency, grey images, bump maps, the checkerboard,
// the test map, the star field and the environment map.

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/str.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const char kWalJpeg[] = "/usr/share/assimp/models/OBJ/wal67ar_small.jpg";
// With these defaults the test ray starts 50 before the origin and runs along +y, so it enters a
// sphere of radius 10 about the origin at (0, -10, 0).
const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

// Returns what the shell command prints. If popen fails the result is an empty string, which
// magick_pixel notices because sscanf then reads no numbers.
std::string run(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    return out;
}

// A file that cannot be opened gives an empty vector, since the iterator of a failed stream equals
// the end iterator; WalTexture::SetUp catches that by checking the size.
std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk before a Scene built next tries to load them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// Runs the test in a scratch folder, which the texture shaders search first.
class InScratch : public ::testing::Test {
  protected:
    void SetUp() override {
        char buf[4096];
        // The old folder is noted before the change of folder; if it cannot be read, "/" gives
        // TearDown somewhere to go.
        old_ = getcwd(buf, sizeof(buf)) ? buf : "/";
        ASSERT_EQ(chdir(dir_.dir().c_str()), 0);
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // scratch folder by the time dir_ goes away. The (void)! drops chdir's result without an
    // unused-result warning.
    void TearDown() override { (void)!chdir(old_.c_str()); }
    ScratchDir dir_;
    std::string old_;
};

// wal67ar_small.jpg of assimp-testmodels (250 x 250) as raw RGB by ImageMagick.
class WalTexture : public InScratch {
  protected:
    void SetUp() override {
        // The base set-up comes first because wal.pix is written and read by a relative name, and
        // so has to land in the scratch folder.
        InScratch::SetUp();
        if (access(kWalJpeg, R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed (" << kWalJpeg << ")";
        if (system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_EQ(system((std::string("convert ") + kWalJpeg + " rgb:wal.pix").c_str()), 0);
        pix_ = read_file("wal.pix");
        // 187500 bytes means one byte a channel, three a pixel and no header. The offsets computed
        // in the tests, such as 3 * 124 for pixel (124, 0), depend on that layout.
        ASSERT_EQ(pix_.size(), 250u * 250u * 3u);
    }
    // The pixel as ImageMagick prints it from the JPEG.
    std::vector<double> magick_pixel(int x, int y) {
        char fmt[256];
        // The doubled %% leaves a single % for convert, which then gets %[fx:...] for each
        // channel. fx works on values from 0 to 1, so 255 times the value, rounded, is the byte.
        snprintf(fmt, sizeof(fmt), "%%[fx:round(255*p{%d,%d}.r)] %%[fx:round(255*p{%d,%d}.g)] %%[fx:round(255*p{%d,%d}.b)]",
                 x, y, x, y, x, y);
        const std::string out = run(std::string("convert ") + kWalJpeg + " -format '" + fmt + "' info:");
        // The start value -1 lies outside the byte range, so a channel that was not read cannot
        // pass for a real colour.
        double r = -1, g = -1, b = -1;
        EXPECT_EQ(sscanf(out.c_str(), "%lf %lf %lf", &r, &g, &b), 3) << out;
        return {r, g, b};
    }
    std::vector<unsigned char> pix_;
};

// The colour a region's render gives at (u, v) with footprint (du, dv), on the hit of the test ray.
struct Shaded {
    double color[3];
    // The normal is copied after the render, so a shader that tilts it, as bump does, shows its
    // effect here.
    double transmit, reflect, normal[3];
};

// Shoots a real ray to get a valid application and partition, then replaces the texture
// coordinates and calls the region's render directly with that region's own data. The region named
// therefore need not be the one the ray hit. The default footprint of 0 samples a single point.
Shaded render_at(Scene &scene, const char *region, double u, double v, double du = 0, double dv = 0,
                 const double *from = kFrom, const double *dir = kAlongY) {
    // Zeroed because the callback does not run when the ray misses; the caller then gets black
    // along with the failed expectation.
    Shaded out{};
    struct region *rp = scene.region(region);
    EXPECT_TRUE(with_partition(scene, from, dir, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_uv[0] = u;
        sw.sw_uv[1] = v;
        sw.sw_uv[2] = du;
        sw.sw_uv[3] = dv;
        EXPECT_EQ(mfuncs_of(rp)->mf_render(ap, pp, &sw, rp->reg_udata), 1);
        for (int k = 0; k < 3; k++) {
            out.color[k] = sw.sw_color[k];
            out.normal[k] = sw.sw_hit.hit_normal[k];
        }
        out.transmit = sw.sw_transmit;
        out.reflect = sw.sw_reflect;
    }));
    return out;
}

void expect_rgb(const Shaded &s, double r, double g, double b) {
    EXPECT_NEAR(s.color[0], r, 1e-12);
    EXPECT_NEAR(s.color[1], g, 1e-12);
    EXPECT_NEAR(s.color[2], b, 1e-12);
}

// The cast is unchecked, so the region must really have kept a texture shader. A set-up result of
// 1 does not prove it: ObjectSourceNeverFallsBackToTheFile gets 1 with the default shader bound.
struct txt_specific *txt_of(struct region *rp) { return static_cast<struct txt_specific *>(rp->reg_udata); }

TEST_F(WalTexture, FileTexelUnderTheHitMatchesImageMagick) {
    // The capture has to exist before the scene, because the shaders are set up, and their
    // messages printed, while the scene is being built.
    CapturedLog log;
    Scene scene({sphere("t", 0, 0, 0, 10, "texture", "file=wal.pix w=250")});
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_TRUE(log.has("Loading texture from a file [wal.pix]...done.\n"));
    struct txt_specific *tp = txt_of(scene.region("t"));
    EXPECT_EQ(tp->tx_w, 250);
    EXPECT_EQ(tp->tx_n, 250);  // the height follows the width
    EXPECT_EQ(tp->tx_datasrc, TXT_SRC_FILE);
    // Data from a file is held through tx_mp and data from a database object through tx_binunifp;
    // the database test below checks the opposite pair.
    EXPECT_NE(tp->tx_mp, nullptr);
    const std::vector<double> px = magick_pixel(124, 62);
    expect_rgb(render_at(scene, "t", 0.5, 0.25), px[0] / 255, px[1] / 255, px[2] / 255);
    EXPECT_FALSE(log.has("WARNING"));
}

TEST_F(WalTexture, ShortFileWrapsAndTintsOnlyWhatLiesPastItsEnd) {
    // 39999 is 3 x 13333, a whole number of pixels, so a wrapped offset still starts on a red
    // byte. Pixel (124, 62) starts at 3 x (62 x 250 + 124) = 46872; modulo 39999 that is 6873, or
    // pixel 2291 = 9 x 250 + 41.
    pix_.resize(39999);
    write_file("short.pix", pix_);
    CapturedLog log;
    Scene scene({sphere("t", 0, 0, 0, 10, "texture", "file=short.pix w=250")});
    EXPECT_TRUE(log.has("\nWARNING: short.pix needs 187500 bytes, file only has 39999\n"));
    // Pixel (124, 62) lies past the end: its offset modulo the length is pixel (41, 9), tinted.
    const std::vector<double> px = magick_pixel(41, 9);
    // The tint is the mean of the pixel and pure red (255, 0, 0): red becomes (r + 255) / 2, while
    // green and blue are halved.
    expect_rgb(render_at(scene, "t", 0.5, 0.25), (px[0] + 255) / 2 / 255, px[1] / 2 / 255, px[2] / 2 / 255);
    // A pixel inside the data is shown as it is.
    expect_rgb(render_at(scene, "t", 0.5, 0.0), pix_[3 * 124] / 255.0, pix_[3 * 124 + 1] / 255.0,
               pix_[3 * 124 + 2] / 255.0);
}

TEST_F(WalTexture, ObjectSourceNeverFallsBackToTheFile) {
    CapturedLog log;
    // wal.pix does exist as a file in the current folder, so a fallback to files would succeed and
    // be noticed; obj= must look in the database alone.
    Scene scene({sphere("t", 0, 0, 0, 10, "texture", "obj=wal.pix")});
    EXPECT_TRUE(log.has("Loading texture from a database object [wal.pix]..."));
    EXPECT_TRUE(log.has("\nERROR: txt_setup() /all/t wal.pix could not be loaded [source was object]\n"));
    EXPECT_STREQ(mfuncs_of(scene.region("t"))->mf_name, "default");
    // The result is still 1 although the texture failed, because the region ends up with a working
    // default shader.
    EXPECT_EQ(scene.result(0), 1);
}

TEST_F(WalTexture, StackOfTextureAndPlastic) {
    Scene scene({sphere("s", 0, 0, 0, 10, "stack", "texture file=wal.pix w=250;plastic")});
    EXPECT_EQ(scene.result(0), 1);
    struct region *rp = scene.region("s");
    auto *sp = static_cast<struct stk_specific *>(rp->reg_udata);
    ASSERT_NE(sp->mfuncs[0], nullptr);
    ASSERT_NE(sp->mfuncs[1], nullptr);
    EXPECT_STREQ(sp->mfuncs[0]->mf_name, "texture");
    EXPECT_STREQ(sp->mfuncs[1]->mf_name, "plastic");
    // Slots are filled from 0 without gaps and a null entry ends the list; udata[i] belongs to
    // mfuncs[i].
    EXPECT_EQ(sp->mfuncs[2], nullptr);
    EXPECT_EQ(static_cast<struct txt_specific *>(sp->udata[0])->tx_w, 250);
    EXPECT_EQ(mfuncs_of(rp)->mf_inputs, 3);
}

// Small images written as files: a 3 x 3 image whose pixel (c, l) is (10 c + l, 100 + l, 200 - c).
class SmallImages : public InScratch {
  protected:
    void SetUp() override {
        InScratch::SetUp();
        std::vector<unsigned char> rgb;
        // Lines are the outer loop, so pixel (c, l) starts at byte 3 x (3 l + c). Its red value 10
        // c + l differs for all nine pixels, which makes a wrong column or line visible.
        for (int l = 0; l < 3; l++)
            for (int c = 0; c < 3; c++) rgb.insert(rgb.end(), {(unsigned char)(10 * c + l), (unsigned char)(100 + l),
                                                               (unsigned char)(200 - c)});
        write_file("img.pix", rgb);
    }
    // Has to stay in step with the formula in SetUp, since the tests take their expected colours
    // from here.
    static std::vector<double> pixel(int c, int l) { return {10.0 * c + l, 100.0 + l, 200.0 - c}; }
};

TEST_F(SmallImages, RepetitionAndMirroring) {
    Scene scene({sphere("plain", 0, 0, 0, 10, "texture", "file=img.pix w=3"),
                 sphere("mirror", 0, 0, 0, 10, "texture", "file=img.pix w=3 m=1"),
                 sphere("twice", 0, 0, 0, 10, "texture", "file=img.pix w=3 uv=2,1")});
    // The expected pixel follows from the repeated coordinate times 2, the size less one. For
    // "mirror" at u = 1.25 the fraction 0.25 becomes 0.75, and 0.75 x 2 = 1.5 is column 1. At u =
    // 1 the mirrored fraction is 1, which gives column 2, where the plain image starts again at 0.
    struct Case {
        const char *region;
        double u, v;
        int col, line;
    } cases[] = {
        {"plain", 1.0, 0.0, 0, 0},   // u = 1 wraps to column 0
        {"mirror", 1.0, 0.0, 2, 0},  // and to the last column when mirrored
        {"plain", 0.75, 0.5, 1, 1},
        {"mirror", 1.25, 0.5, 1, 1},  // odd repetition: 1 - 0.25
        {"twice", 0.25, 1.0, 1, 0},   // u x 2 = 0.5; v = 1 wraps to line 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.region) + " u=" + std::to_string(c.u));
        Scene &s = scene;
        // All three spheres overlap; each is rendered by its own region's record.
        struct region *rp = s.region(c.region);
        ASSERT_TRUE(with_partition(s, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
            struct shadework sw = shading_record(ap, pp);
            sw.sw_uv[0] = c.u;
            sw.sw_uv[1] = c.v;
            EXPECT_EQ(txt_render(ap, pp, &sw, rp->reg_udata), 1);
            const std::vector<double> px = pixel(c.col, c.line);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(sw.sw_color[k], px[k] / 255, 1e-12);
        }));
    }
}

TEST_F(SmallImages, FootprintAveragesTheCoveredPixelsByArea) {
    CapturedLog log;
    Scene scene({sphere("t", 0, 0, 0, 10, "texture", "file=img.pix w=3")});
    // (0.5, 0.5) with half-sizes 1/8 covers [0.75, 1.25] x [0.75, 1.25] of the scaled image:
    // a quarter of each of pixels (0..1, 0..1).
    Shaded s = render_at(scene, "t", 0.5, 0.5, 0.125, 0.125);
    // The four pixels have equal weight here, so the mean is (5.5, 100.5, 199.5): red is (0 + 1 +
    // 10 + 11) / 4.
    std::vector<double> mean(3, 0);
    for (int c = 0; c < 2; c++)
        for (int l = 0; l < 2; l++)
            for (int k = 0; k < 3; k++) mean[k] += pixel(c, l)[k] / 4;
    expect_rgb(s, mean[0] / 255, mean[1] / 255, mean[2] / 255);
    // A footprint wider than 1/8 is limited to it.
    Shaded wide = render_at(scene, "t", 0.5, 0.5, 5, 5);
    expect_rgb(wide, mean[0] / 255, mean[1] / 255, mean[2] / 255);
    // A negative footprint is reported and read as a single point.
    Shaded neg = render_at(scene, "t", 0.5, 0.5, -0.1, 0.125);
    EXPECT_TRUE(log.has("txt_render uv=0.5, 0.5, du dv=-0.1 0.125 seg=t.s\n"));
    expect_rgb(neg, pixel(1, 1)[0] / 255, pixel(1, 1)[1] / 255, pixel(1, 1)[2] / 255);
    // Coordinates that are not numbers read as 0 and never reach outside the image.
    Shaded nan = render_at(scene, "t", NAN, INFINITY, NAN, -INFINITY);
    expect_rgb(nan, pixel(0, 0)[0] / 255, pixel(0, 0)[1] / 255, pixel(0, 0)[2] / 255);
}

TEST_F(SmallImages, TransparentTexelPassesTheRayOn) {
    CapturedLog log;
    // The transparent colour is that of pixel (1, 1): 10 + 1, 100 + 1, 200 - 1. The second sphere
    // lies further along the same ray. call_hit gives up its callback at the first hit, so the ray
    // that goes on from there is shaded as usual and can bring back blue.
    Scene scene({sphere("t", 0, 0, 0, 10, "texture", "file=img.pix w=3 transp=11,101,199"),
                 sphere("back", 0, 30, 0, 5, "flat", "color=0,0,255")});
    struct region *rp = scene.region("t");
    EXPECT_EQ(txt_of(rp)->tx_trans_valid, 1);
    EXPECT_EQ(rp->reg_transmits, 1);
    // Pixel (1, 1) is the transparent colour: the flat sphere behind shows through.
    Shaded s = render_at(scene, "t", 0.5, 0.5);
    EXPECT_TRUE(log.has("leaving txt_render()\n"));
    EXPECT_NEAR(s.color[2], 1, 1e-9);
    EXPECT_NEAR(s.color[0], 0, 1e-9);
    // Any other pixel is opaque.
    Shaded o = render_at(scene, "t", 0.0, 0.0);
    expect_rgb(o, pixel(0, 0)[0] / 255, pixel(0, 0)[1] / 255, pixel(0, 0)[2] / 255);
    EXPECT_EQ(o.transmit, 0);
}

TEST_F(SmallImages, DatabaseObjectComesFirstForTheTextureKeyword) {
    // A database holding a sphere and a binary object named like the file: a 1 x 1 image.
    write_file("obj.raw", {7, 8, 9});
    // The scene is built by hand here because the database needs a binary object next to its
    // regions. The file img.pix from SetUp is still in the folder, so both sources offer the same
    // name.
    struct rt_wdb *wdbp = wdb_fopen("objects.g");
    ASSERT_NE(wdbp, nullptr);
    const double origin[3] = {0, 0, 0};
    mk_id(wdbp, "texture objects");
    ASSERT_EQ(mk_sph(wdbp, "ball.s", origin, 10), 0);
    // The three regions share one solid; they differ just in the shader string that bind gives
    // them later.
    for (const char *name : {"byname", "byobj", "nofile"}) ASSERT_EQ(mk_region1(wdbp, name, "ball.s", nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(rt_mk_binunif(wdbp, "img.pix", "obj.raw", 4, 0), 0);
    // Closed before rt_dirbuild opens the same file, so that the objects written above are
    // complete on disk.
    wdb_close(wdbp);
    struct rt_i *rtip = rt_dirbuild("objects.g", nullptr, 0);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "byname"), 0);
    ASSERT_EQ(rt_gettree(rtip, "byobj"), 0);
    ASSERT_EQ(rt_gettree(rtip, "nofile"), 0);
    // Preparation comes after the last rt_gettree, since it works on the trees loaded so far.
    rt_prep_parallel(rtip, 1);
    // Walks the circular region list until it is back at the head inside rtip. The cast from link
    // to region needs the link to be the first member of struct region. A part of the name is
    // enough, as none of the three names contains another.
    auto region_named = [&](const char *tail) -> struct region * {
        for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw) {
            auto *rp = reinterpret_cast<struct region *>(lp);
            if (std::string(rp->reg_name).find(tail) != std::string::npos) return rp;
        }
        return nullptr;
    };
    CapturedLog log;
    auto bind = [&](const char *region, const char *text) {
        struct region *rp = region_named(region);
        EXPECT_NE(rp, nullptr);
        // -9 is a value that none of the expectations below accepts, so a region that was not
        // found cannot pass for a set-up result.
        if (!rp) return -9;
        rp->reg_mater.ma_shader = zu_strdupm(text, "ma_shader");
        return mlib_setup(registry(), rp, rtip);
    };
    // A 1 x 1 image needs exactly the 3 bytes the object holds.
    EXPECT_EQ(bind("byname", "texture texture=img.pix w=1"), 1);
    EXPECT_TRUE(log.has("Loading texture from auto-determined datasource [img.pix]...done.\n"));
    // With w=2 the height follows, so 2 x 2 x 3 = 12 bytes are wanted and the object is short;
    // set-up still succeeds and just warns.
    EXPECT_EQ(bind("byobj", "texture object=img.pix w=2"), 1);
    EXPECT_TRUE(log.has("\nWARNING: img.pix needs 12 bytes, binary object only has 3\n"));
    EXPECT_EQ(bind("nofile", "texture texture=nosuch.pix"), 1);
    EXPECT_TRUE(log.has("\nERROR: txt_setup() /nofile nosuch.pix could not be loaded [source was auto]\n")) << log.text();
    struct txt_specific *tp = txt_of(region_named("byname"));
    ASSERT_NE(tp, nullptr);
    // These two pointers show which source won: the object is held and no file is mapped.
    EXPECT_NE(tp->tx_binunifp, nullptr);
    EXPECT_EQ(tp->tx_mp, nullptr);

    // The object's pixel, not the file's, under a hit.
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    // Statics, because a_hit is a plain function pointer: a lambda can convert to one only without
    // captures, and it can still reach static variables.
    static struct txt_specific *g_tp;
    static double g_color[3];
    g_tp = tp;
    struct application ap;
    // This application is filled by hand, as there is no Scene to supply one. Clearing it first
    // matters: a non-zero a_zero2, for one, counts as corruption, as the last test shows.
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_onehit = 1;
    ap.a_ray.magic = RT_RAY_MAGIC;
    for (int k = 0; k < 3; k++) {
        ap.a_ray.r_pt[k] = kFrom[k];
        ap.a_ray.r_dir[k] = kAlongY[k];
    }
    ap.a_hit = [](struct application *a, struct partition *head, struct seg *) {
        // The head is the list's anchor and not a hit; the first partition is the one after it.
        struct shadework sw = shading_record(a, head->pt_forw);
        EXPECT_EQ(txt_render(a, head->pt_forw, &sw, g_tp), 1);
        for (int k = 0; k < 3; k++) g_color[k] = sw.sw_color[k];
        return 1;
    };
    ap.a_miss = [](struct application *) { return 0; };
    // rt_shootray passes on the callback's value, so 1 means the hit ran to its end and 0 would
    // mean a miss.
    EXPECT_EQ(rt_shootray(&ap), 1);
    // The image is a single pixel, so the hit's coordinates do not matter. The bytes are 7, 8, 9;
    // the first pixel of the file would give red 0 and blue 200.
    EXPECT_NEAR(g_color[0], 7 / 255.0, 1e-12);
    EXPECT_NEAR(g_color[2], 9 / 255.0, 1e-12);
    // The shaders' data is released while the regions still exist, because the list goes away with
    // rtip.
    for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw) {
        auto *rp = reinterpret_cast<struct region *>(lp);
        if (rp->reg_mfuncs) mlib_free(rp);
    }
    rt_free_rti(rtip);
    // No rt_i is passed, since rtip has been freed by now.
    rt_clean_resource_basic(nullptr, &res);
}

TEST_F(InScratch, SetupFailuresAndDefaults) {
    // Thirty bytes more than a 512 x 512 RGB image takes: 786432 + 30 = 786462, the two figures in
    // the expected warning. No w= is given, so this also tests the default size.
    write_file("big.pix", std::vector<unsigned char>(512 * 512 * 3 + 30, 1));
    CapturedLog log;
    Scene scene({sphere("default", 0, 0, 0, 10, "texture", "file=big.pix"),
                 sphere("empty", 0, 0, 0, 10, "texture", "w=4"),
                 sphere("badkey", 0, 0, 0, 10, "bwtexture", "file=big.pix w=abc")});
    struct txt_specific *tp = txt_of(scene.region("default"));
    EXPECT_EQ(tp->tx_w, 512);
    EXPECT_EQ(tp->tx_n, 512);
    EXPECT_EQ(tp->tx_scale[0], 1.0);
    EXPECT_TRUE(log.has("\nWARNING: Texture file size is larger than specified texture size\n\tInput File: 786462 pixels\n"
                        "\tSpecified Texture Size: 786432 pixels\n...continuing to load using image subsection..."));
    // An empty name and a bad value fail setup; the region falls back to the default shader.
    EXPECT_STREQ(mfuncs_of(scene.region("empty"))->mf_name, "default");
    EXPECT_STREQ(mfuncs_of(scene.region("badkey"))->mf_name, "default");

    // The hook marks transparency only for its own row and keyword.
    struct txt_specific rec{};
    txt_transp_hook(&txt_parse_tab[0], "transp", &rec, "1 2 3", nullptr);
    EXPECT_EQ(rec.tx_trans_valid, 1);
    // Reset by hand, or the 1 from the first call would hide what the second call does.
    rec.tx_trans_valid = 0;
    txt_transp_hook(&txt_parse_tab[1], "file", &rec, "x", nullptr);
    EXPECT_EQ(rec.tx_trans_valid, 0);
    EXPECT_TRUE(log.has("txt_transp_hook name:(file) instead of (transp)"));
}

TEST_F(InScratch, RendersWithoutAnImageShowTheCoordinates) {
    Scene scene({sphere("t", 0, 0, 0, 10, "testmap")});
    // Both tx_mp and tx_binunifp are null here, which is how a render finds that it has no image.
    // It then shows u as red and v as blue.
    struct txt_specific none{};
    // The name has to be initialised even though it stays empty, because txt_render prints it
    // between the brackets of its warning.
    zu_vls_init(&none.tx_name);
    none.tx_scale[0] = none.tx_scale[1] = 1;
    none.tx_w = none.tx_n = 4;
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        for (auto render : {txt_render, bwtxt_render, bmp_render}) {
            // A new capture for each render keeps the warning of txt_render out of the checks of
            // the other two.
            CapturedLog log;
            struct shadework sw = shading_record(ap, pp);
            sw.sw_uv[0] = 0.25;
            sw.sw_uv[1] = 0.75;
            EXPECT_EQ(render(ap, pp, &sw, &none), 1);
            EXPECT_EQ(sw.sw_color[0], 0.25);
            EXPECT_EQ(sw.sw_color[1], 0);
            EXPECT_EQ(sw.sw_color[2], 0.75);
            // Only the colour texture says so.
            EXPECT_EQ(log.has("WARNING: texture [] could not be read\n"), render == txt_render);
        }
    }));
    zu_vls_free(&none.tx_name);
}

TEST_F(InScratch, GreyTexturesAverageTheirBlock) {
    // A 9 x 9 grey image whose byte i is i; and a short one of 10 bytes.
    std::vector<unsigned char> grey;
    for (int i = 0; i < 81; i++) grey.push_back((unsigned char)i);
    write_file("grey.pix", grey);
    write_file("short.pix", std::vector<unsigned char>(grey.begin(), grey.begin() + 10));
    CapturedLog log;
    // Byte 9 l + c belongs to pixel (c, l) and holds that same number. At (0.25, 0.25), 0.25 x 8 =
    // 2, so byte 9 x 2 + 2 = 20. Half-sizes of 0.125 widen this to 1..3 both ways, and (10 + 11 +
    // 19 + 20) / 4 = 15.
    Scene scene({sphere("g", 0, 0, 0, 10, "bwtexture", "file=grey.pix w=9"),
                 sphere("s", 0, 0, 0, 10, "bwtexture", "file=short.pix w=9"),
                 sphere("t", 0, 0, 0, 10, "bwtexture", "file=grey.pix w=9 transp=20,0,0")});
    EXPECT_FALSE(log.has("WARNING: grey.pix"));  // one byte a pixel
    EXPECT_TRUE(log.has("\nWARNING: short.pix needs 81 bytes, file only has 10\n"));
    // Pixel (2, 2) alone.
    expect_rgb(render_at(scene, "g", 0.25, 0.25), 20 / 255.0, 20 / 255.0, 20 / 255.0);
    // A footprint of 2 x 2 pixels from (1, 1): bytes 10, 11, 19 and 20.
    expect_rgb(render_at(scene, "g", 0.25, 0.25, 0.125, 0.125), 15 / 255.0, 15 / 255.0, 15 / 255.0);
    // Past the end of the short image: byte 36 is read at 36 mod 10, untinted.
    expect_rgb(render_at(scene, "s", 0, 0.5), 6 / 255.0, 6 / 255.0, 6 / 255.0);
    // The transparent grey compares with the first channel only.
    EXPECT_EQ(scene.region("t")->reg_transmits, 1);
    Shaded t = render_at(scene, "t", 0.25, 0.25);
    // The transparent case is read from the record's transmit here, whereas the colour texture's
    // test sees it in the colour of the sphere behind.
    EXPECT_EQ(t.transmit, 1);
    EXPECT_EQ(t.reflect, 0);
    Shaded o = render_at(scene, "t", 0, 0);
    EXPECT_EQ(o.transmit, 0);
    EXPECT_EQ(o.color[0], 0);
}

TEST_F(InScratch, BumpTiltsTheNormalByRedAndBlue) {
    // A 2 x 2 image: pixel (0, 0) tilts along u only, pixel (1, 1) along v only.
    write_file("bump.pix", {255, 0, 128, 0, 0, 0, 0, 0, 0, 128, 99, 0});
    // One pixel for an image declared 2 wide, to make the offsets wrap.
    write_file("tiny.pix", {255, 0, 128});
    CapturedLog log;
    Scene scene({sphere("b", 0, 0, 0, 10, "bump", "file=bump.pix w=2"),
                 sphere("s", 0, 0, 0, 10, "bump", "file=tiny.pix w=2")});
    EXPECT_EQ(mfuncs_of(scene.region("b"))->mf_inputs, MFI_UV | MFI_NORMAL);
    // Along +x the hit normal is (-1, 0, 0): u direction (0, 0, 1), v direction (0, 1, 0).
    const double from[3] = {-50, 0, 0}, along_x[3] = {1, 0, 0};
    Shaded s = render_at(scene, "b", 0, 0, 0, 0, from, along_x);
    // A byte b tilts by (b - 128) / 128, so red 255 gives 127/128 and blue 128 gives none. The new
    // normal is (-1, 0, 0) + pu (0, 0, 1), divided by its length.
    const double pu = 127 / 128.0, len = std::sqrt(1 + pu * pu);
    EXPECT_NEAR(s.normal[0], -1 / len, 1e-12);
    EXPECT_NEAR(s.normal[1], 0, 1e-12);
    EXPECT_NEAR(s.normal[2], pu / len, 1e-12);
    Shaded v = render_at(scene, "b", 1, 1, 0, 0, from, along_x);
    // Pixel (1, 1) is (128, 99, 0): red gives 0 and blue gives -1. Green 99 has no effect. Unlike
    // the colour texture, u = v = 1 is the last pixel here and does not wrap to the first.
    const double pv = -1.0;
    EXPECT_NEAR(v.normal[0], -1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(v.normal[1], pv / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(v.normal[2], 0, 1e-12);
    // Pixel (1, 1) of a 3-byte image is read at offset 9 mod 3: pixel (0, 0) again.
    Shaded w = render_at(scene, "s", 1, 1, 0, 0, from, along_x);
    EXPECT_NEAR(w.normal[2], pu / len, 1e-12);
    // Outside [0, 1]: a message and green.
    Shaded bad = render_at(scene, "b", 1.5, 0.5, 0, 0, from, along_x);
    EXPECT_TRUE(log.has("bmp_render:  bad u, v=1.5, 0.5 du, dv=0, 0 seg=")) << log.text();
    expect_rgb(bad, 0, 1, 0);
    // NaN fails the range check like any value outside it, so it ends in green and is not used as
    // an index.
    expect_rgb(render_at(scene, "b", NAN, 0.5, 0, 0, from, along_x), 0, 1, 0);
}

TEST(Checker, ColoursByTheParityOfTheSquares) {
    Scene scene({sphere("c", 0, 0, 0, 10, "checker"), sphere("a", 0, 0, 0, 10, "checker", "a=256,0,0 b=-1,300,7 s=4")});
    auto *cp = static_cast<struct ckr_specific *>(scene.region("a")->reg_udata);
    // 256 keeps 0, -1 keeps 255 and 300 keeps 300 - 256 = 44.
    EXPECT_EQ(cp->ckr_a[0], 0);  // only the low 8 bits count
    EXPECT_EQ(cp->ckr_b[0], 255);
    EXPECT_EQ(cp->ckr_b[1], 44);
    EXPECT_EQ(cp->ckr_scale, 4);
    // A square's number is the coordinate times the scale, cut towards zero; an even sum shows
    // colour a and an odd one colour b. With the default scale 2, (0.49, 0.51) is square (0, 1),
    // black. With s=4, (0.3, 0.1) is square (1, 0), colour b.
    struct Case {
        const char *region;
        double u, v, r, g, b;
    } cases[] = {
        {"c", 0.49, 0.51, 0, 0, 0}, {"c", 0.49, 0.49, 1, 1, 1}, {"c", 0.51, 0.51, 1, 1, 1},
        {"c", 0.99, 0.2, 0, 0, 0},  {"a", 0.1, 0.1, 0, 0, 0},    {"a", 0.3, 0.1, 1, 44 / 255.0, 7 / 255.0},
        {"c", 1.5, -0.2, 0, 0, 0},  // no wrapping: iu = 3, iv = 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.region) + " " + std::to_string(c.u) + "," + std::to_string(c.v));
        expect_rgb(render_at(scene, c.region, c.u, c.v), c.r, c.g, c.b);
    }
    // v = 0.2 lies in square 0, so white means that NaN counts as an even square.
    expect_rgb(render_at(scene, "c", NAN, 0.2), 1, 1, 1);
}

TEST(TestMapAndStars, TestMapShowsUAndV) {
    Scene scene({sphere("t", 0, 0, 0, 10, "testmap")});
    expect_rgb(render_at(scene, "t", 0.3, 0.7), 0.3, 0, 0.7);
}

TEST(TestMapAndStars, AboutTwoInAHundredHitsAreStars) {
    Scene scene({sphere("f", 0, 0, 0, 10, "fakestar")});
    const double rows[8][3] = {{0.825769, 0.415579, 0.125303}, {0.671567, 0.460987, 0.258868},
                               {0.58758, 0.480149, 0.376395},  {0.535104, 0.488881, 0.475879},
                               {0.497639, 0.493881, 0.556825}, {0.474349, 0.494836, 0.62446},
                               {0.456978, 0.495116, 0.678378}, {0.446728, 0.493157, 0.727269}};
    int stars = 0;
    const int n = 16535;
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        for (int i = 0; i < n; i++) {
            // A fresh record starts out white, so black after the render was put there by the
            // shader.
            struct shadework sw = shading_record(ap, pp);
            EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, nullptr), 1);
            // Black means no star at this hit.
            if (sw.sw_color[0] == 0 && sw.sw_color[1] == 0 && sw.sw_color[2] == 0) continue;
            stars++;
            // A star is one of the eight colours, dimmed.
            bool found = false;
            for (const auto &row : rows) {
                // The dimming factor is taken from red, which is non-zero in all eight rows; green
                // and blue must then match the same row with the same factor.
                const double f = sw.sw_color[0] / row[0];
                found = found || (f <= 1 && std::fabs(sw.sw_color[1] - f * row[1]) < 1e-12 &&
                                  std::fabs(sw.sw_color[2] - f * row[2]) < 1e-12);
            }
            EXPECT_TRUE(found) << sw.sw_color[0] << " " << sw.sw_color[1] << " " << sw.sw_color[2];
        }
    }));
    // For 16535 hits the limits are 165 and 496, wide enough for random scatter around two in a
    // hundred.
    EXPECT_GT(stars, n / 100);
    EXPECT_LT(stars, n * 3 / 100);
}

TEST(EnvMap, FirstRegionSetsTheEnvironmentOnly) {
    CapturedLog log;
    Scene scene({sphere("e", 0, 0, 0, 10, "envmap", "plastic sh=8"), sphere("f", 30, 0, 0, 10, "envmap", "flat")});
    // Both set-ups give 0, unlike the 1 of a shader that stays bound to its region: the keyword
    // configures the global env_region instead.
    EXPECT_EQ(scene.result(0), 0);
    EXPECT_EQ(scene.result(1), 0);
    ASSERT_NE(env_region.reg_mfuncs, nullptr);
    EXPECT_STREQ(static_cast<struct mfuncs *>(env_region.reg_mfuncs)->mf_name, "plastic");
    EXPECT_EQ(static_cast<struct phong_specific *>(env_region.reg_udata)->shine, 8);
    EXPECT_STREQ(env_region.reg_name, "/all/e");
    // Pointers are compared here, not text: the environment region holds its own copy of the name
    // and does not depend on the scene's region for it.
    EXPECT_NE(env_region.reg_name, scene.region("e")->reg_name);
    EXPECT_EQ(env_region.reg_treetop, nullptr);
    EXPECT_STREQ(env_region.reg_mater.ma_shader, "plastic sh=8");
    EXPECT_EQ(log.count("envmap_setup:  second environment map ignored\n"), 1u) << log.text();
}

TEST(TextureDeathTest, CorruptApplicationIsFatal) {
    Scene scene({sphere("c", 0, 0, 0, 10, "checker"), sphere("t", 0, 0, 0, 10, "testmap")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // A copy is damaged so that the application of the running ray stays intact. The renders
        // take a non-zero a_zero2 as a sign of corruption.
        struct application bad = *ap;
        bad.a_zero2 = 7;
        for (const char *name : {"c", "t"}) {
            struct region *rp = scene.region(name);
            // EXPECT_DEATH runs the call in a child process, so the loop goes on in this one after
            // each fatal exit.
            EXPECT_DEATH(mfuncs_of(rp)->mf_render(&bad, pp, &sw, rp->reg_udata), "corrupt application struct");
        }
        struct txt_specific none{};
        // The record is empty, yet the message is about the application, so that check comes
        // before the one for a missing image.
        EXPECT_DEATH(txt_render(&bad, pp, &sw, &none), "corrupt application struct");
    }));
}

}  // namespace

// Texture maps: loading texels from a binary object or a file on the search path, and colour
// lookups with repetition, mirroring and footprint averaging.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/texture.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// A texture whose texels are held in a binary object of our own, w x h RGB texels where texel
// (x, y) is (x, y, 100 + x + 10 y) unless given explicitly.
class TextureRig {
  public:
    TextureRig(int w, int h, std::vector<uint8_t> bytes = {}) {
        memset(&tx, 0, sizeof(tx));
        zu_vls_init(&tx.name);
        zu_vls_strcpy(&tx.name, "tex");
        if (bytes.empty()) {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    bytes.insert(bytes.end(), {(uint8_t)x, (uint8_t)y, (uint8_t)(100 + x + 10 * y)});
        }
        bin.magic = RT_BINUNIF_INTERNAL_MAGIC;
        bin.type = 4;
        bin.count = bytes.size();
        data = bytes;
        bin.data = data.data();
        tx.bin_obj = &bin;
        tx.width = w;
        tx.height = h;
        tx.scale[0] = tx.scale[1] = 1.0;
    }
    ~TextureRig() { zu_vls_free(&tx.name); }

    std::vector<double> at(double u, double v, double du = 0, double dv = 0, int *ret = nullptr) {
        uv_coords uv = {u, v, du, dv};
        fastf_t c[3] = {-1, -1, -1};
        const int r = rt_texture_lookup(c, &tx, &uv);
        if (ret) *ret = r;
        return {c[0], c[1], c[2]};
    }

    rt_texture tx;
    rt_binunif_internal bin;
    std::vector<uint8_t> data;
};

std::vector<double> texel(int x, int y) {
    return {(double)x, (double)y, (double)(100 + x + 10 * y)};
}

void expect_color(const std::vector<double> &got, const std::vector<double> &want) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(TextureLookup, RepetitionAndMirroring) {
    struct Case {
        const char *name;
        double u, scale;
        int mirror;
        int want_x;  // of a 3-texel line: u' 0.5 is the middle texel
    } cases[] = {
        {"quarter at scale 2", 0.25, 2, 0, 1},
        {"mirrored odd repetition", 0.75, 2, 1, 1},
        {"plain odd repetition", 0.9, 2, 0, 1},    // u' 0.8 -> 1.6
        {"mirrored 0.9", 0.9, 2, 1, 0},            // u' 0.2 -> 0.4
        {"left of zero repeats", -0.25, 1, 0, 1},  // u' 0.75 -> 1.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextureRig t(3, 1);
        t.tx.scale[0] = c.scale;
        t.tx.mirror = c.mirror;
        int ret = -1;
        expect_color(t.at(c.u, 0, 0, 0, &ret), texel(c.want_x, 0));
        EXPECT_EQ(ret, 0);
    }
}

TEST(TextureLookup, FootprintAveraging) {
    {
        // The worked example: texels (1, 0) and (2, 0), equally.
        TextureRig t(5, 2);
        const std::vector<double> a = texel(1, 0), b = texel(2, 0);
        expect_color(t.at(0.5, 0.5, 0.125, 0.125), {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2,
                                                    (a[2] + b[2]) / 2});
    }
    {
        // A footprint of 0.5 is capped at 0.125: on 9 texels at u 0.5 the window is 3 .. 5.
        TextureRig t(9, 2);
        const std::vector<double> capped = t.at(0.5, 0.5, 0.5, 0.125);
        const std::vector<double> eighth = t.at(0.5, 0.5, 0.125, 0.125);
        expect_color(capped, eighth);
        EXPECT_NEAR(capped[0], 3.5, 1e-9);
    }
    {
        // An image one texel high has no area to weigh: its first texel is read.
        TextureRig t(4, 1);
        expect_color(t.at(0.4, 0.5, 0.125, 0.125), texel(0, 0));
    }
}

TEST(TextureLookup, ShortDataWrapsAndMissingSourceIsBlack) {
    {
        // Six texels' worth of bytes for a 4 x 4 image: reads wrap and warn.
        std::vector<uint8_t> bytes(18);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i + 1);
        TextureRig t(4, 4, bytes);
        LogCapture log;
        const std::vector<double> c = t.at(0.99, 0.99);  // texel (2, 2): offset 30 -> 30 % 18
        expect_color(c, {13, 14, 15});
        EXPECT_NE(log.text().find("color warn set\n"), std::string::npos);
        const std::vector<double> avg = t.at(0.9, 0.9, 0.1, 0.1);
        for (double v : avg) EXPECT_TRUE(v >= 1 && v <= 18);
    }
    {
        TextureRig t(2, 2);
        t.tx.bin_obj = nullptr;
        LogCapture log;
        int ret = 0;
        expect_color(t.at(0.5, 0.5, 0, 0, &ret), {0, 0, 0});
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(log.text(), "WARNING: texture [tex] could not be read\n");
    }
}

TEST(TextureLoad, ObjectFileOrNothing) {
    char tmpl[] = "/tmp/zarvik-tex-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    db_i *dbip = db_open_inmem();
    dbip->i->dbi_dirbuilt = 1;  // empty: nothing to scan before objects are added
    char **fp = static_cast<char **>(zu_calloc(2, sizeof(char *), "dbi_filepath"));
    fp[0] = zu_strdupm(dir.c_str(), "dbi_filepath");
    dbip->dbi_filepath = fp;
    rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);

    const std::vector<uint8_t> pixels = {10, 20, 30, 40, 50, 60};
    const std::string file = dir + "/pix.rgb";
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    ASSERT_EQ(rt_mk_binunif(wdbp, "pixobj", file.c_str(), 4, 0), 0);

    rt_texture tx;
    memset(&tx, 0, sizeof(tx));
    {
        LogCapture log;
        ASSERT_EQ(rt_texture_load(&tx, "pixobj", dbip), 0);
        EXPECT_EQ(log.text(), "Loading texture from auto-determined datasource [pixobj]...done.\n");
    }
    EXPECT_NE(tx.bin_obj, nullptr);
    EXPECT_EQ(tx.mapped_file, nullptr);
    EXPECT_EQ(tx.width, -1);
    EXPECT_EQ(tx.scale[0], 1.0);
    tx.width = 2;
    tx.height = 1;
    uv_coords uv = {0.5, 0, 0, 0};
    fastf_t c[3];
    EXPECT_EQ(rt_texture_lookup(c, &tx, &uv), 0);
    EXPECT_EQ(c[0], 10.0);
    rt_binunif_free(static_cast<rt_binunif_internal *>(tx.bin_obj));

    ASSERT_EQ(rt_texture_load(&tx, "pix.rgb", dbip), 0);
    EXPECT_EQ(tx.bin_obj, nullptr);
    ASSERT_NE(tx.mapped_file, nullptr);
    tx.width = 2;
    tx.height = 1;
    EXPECT_EQ(rt_texture_lookup(c, &tx, &uv), 0);
    EXPECT_EQ(c[2], 30.0);
    zu_close_mapped_file(tx.mapped_file);

    // Both sources hold 6 bytes, two texels; a size set beforehand is checked against them.
    struct Case {
        const char *name;
        const char *source;
        int width, height;
        const char *warning;  // between the loading line and "done."
    } cases[] = {
        {"object of the size", "pixobj", 2, 1, ""},
        {"file of the size", "pix.rgb", 1, 2, ""},
        {"no size set", "pixobj", 0, 5, ""},
        {"object too small", "pixobj", 3, 1,
         "\nWARNING: pixobj needs 9 bytes, binary object only has 6\n"},
        {"file too small", "pix.rgb", 2, 2,
         "\nWARNING: pix.rgb needs 12 bytes, file only has 6\n"},
        {"object too large", "pixobj", 1, 1,
         "\nWARNING: Binary object is larger than specified texture size\n"
         "\tBinary Object: 2 pixels\n\tSpecified Texture Size: 1 pixels\n"
         "...continuing to load using image subsection..."},
        {"file too large", "pix.rgb", 1, 1,
         "\nWARNING: Texture file size is larger than specified texture size\n"
         "\tInput File: 2 pixels\n\tSpecified Texture Size: 1 pixels\n"
         "...continuing to load using image subsection..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tx.width = c.width;
        tx.height = c.height;
        LogCapture log;
        ASSERT_EQ(rt_texture_load(&tx, c.source, dbip), 0);
        EXPECT_EQ(log.text(), std::string("Loading texture from auto-determined datasource [") +
                                  c.source + "]..." + c.warning + "done.\n");
        // A size set beforehand stays; none gives the unset size.
        const bool sized = c.width > 0 && c.height > 0;
        EXPECT_EQ(tx.width, sized ? c.width : -1);
        EXPECT_EQ(tx.height, sized ? c.height : -1);
        if (tx.bin_obj) rt_binunif_free(static_cast<rt_binunif_internal *>(tx.bin_obj));
        if (tx.mapped_file) zu_close_mapped_file(tx.mapped_file);
    }

    EXPECT_EQ(rt_texture_load(&tx, "nowhere.rgb", dbip), -1);
    EXPECT_EQ(rt_texture_load(nullptr, "x", dbip), 0);
    zu_vls_free(&tx.name);
    db_close(dbip);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

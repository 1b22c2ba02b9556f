// The "GDAL Reader": elevation rasters imported as displacement-map terrain, reprojected to the
// UTM zone of their centre.

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <tracer/binunif.h>
#include <tracer/prim/dsp.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::attribute;

namespace {

// r-cran-terra's 95 x 90 WGS 84 elevation raster, unpacked by scripts/install-deps.sh.
const std::string kElev =
    gcv_test::sample("/var/cache/zarvik-samples/r-cran-terra/usr/lib/R/site-library/terra/ex/elev.tif");

// Coordinate system text for the .prj file beside an .asc grid, where GDAL's ASCII grid driver
// looks for it. The flat grid below is written without one.
const char *kWgs84 =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";

// Text of an ASCII grid whose first row is the northernmost, so 9 is the south-west cell.
// grid(9.9, 45.0, 0.05) spans longitude 9.9 to 10.1 and latitude 45 to 45.15, which puts its
// centre at 10.0, 45.075.
std::string grid(double west, double south, double cell) {
    char head[256];
    snprintf(head, sizeof(head), "ncols 4\nnrows 3\nxllcorner %.6f\nyllcorner %.6f\ncellsize %.6f\n", west, south,
             cell);
    return std::string(head) + "1 2 3 4\n5 6 7 8\n9 10 11 12\n";
}

// The samples of a uniform array object, in stored order.
std::vector<unsigned> samples(db_i *dbip, const char *name) {
    // A missing object or a failed read gives an empty vector, so callers check the size before
    // they index. The data is taken as 16-bit unsigned values without a look at the stored type,
    // so the name must be that of a height array.
    std::vector<unsigned> out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    const auto *bip = static_cast<rt_binunif_internal *>(ip.idb_ptr);
    const auto *d = static_cast<const uint16_t *>(bip->data);
    for (uint64_t i = 0; i < bip->count; ++i) out.push_back(d[i]);
    rt_db_free_internal(&ip);
    return out;
}

// A copy of the displacement map's fields that outlives the database record. In stom, which is row
// by row, elements 0, 5 and 10 scale a cell in x, y and height, and 3 and 7 hold the x and y
// origin, in millimetres.
struct Dsp {
    bool found = false;
    unsigned x = 0, y = 0, smooth = 0;
    char cut = 0, src = 0;
    std::string data;
    double stom[16] = {};
};

Dsp dsp(db_i *dbip, const char *name) {
    Dsp out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    const auto *d = static_cast<rt_dsp_internal *>(ip.idb_ptr);
    out.found = true;
    out.x = d->dsp_xcnt;
    out.y = d->dsp_ycnt;
    out.smooth = d->dsp_smooth;
    out.cut = d->dsp_cuttype;
    out.src = d->dsp_datasrc;
    // The name is copied into a string of its own, because the record's text is gone after
    // rt_db_free_internal.
    out.data = zu_vls_addr(&d->dsp_name);
    for (int k = 0; k < 16; ++k) out.stom[k] = d->dsp_stom[k];
    rt_db_free_internal(&ip);
    return out;
}

// Gives a shell command's standard output. A command that cannot start and one that prints nothing
// both give an empty string, and the exit status is dropped; ElevationRaster takes empty text as
// tools not installed.
std::string run_text(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class GdalRead : public ContextTest {};

TEST_F(GdalRead, ElevationRaster) {
    GCV_NEED(kElev);
    EXPECT_EQ(filter("GDAL Reader")->data_supported(kElev.c_str()), 1);
    // The build tree's data folder holds no proj.db: PROJ is left to find its own data.
    const char *proj_lib = getenv("PROJ_LIB");
    // The value is copied before unsetenv, after which the pointer from getenv may no longer be
    // valid. Later proj_lib is only compared with null, to tell an unset variable from an empty
    // one.
    const std::string saved = proj_lib ? proj_lib : "";
    unsetenv("PROJ_LIB");
    Log log;
    ASSERT_EQ(run("GDAL Reader", kElev), 1) << log.text();
    EXPECT_FALSE(log.has("Setting PROJ_LIB"));
    EXPECT_EQ(getenv("PROJ_LIB"), nullptr);
    if (proj_lib) setenv("PROJ_LIB", saved.c_str(), 1);
    // Zones are 6 degrees wide and start at -180: (6.1375 + 180) / 6 is 31.02, so the centre lies
    // just inside zone 32. The northern EPSG code is 32600 + 32.
    for (const char *m : {"lat: 49.816667, long: 6.137500\n", "zone: 32\n", "epsg: 32632\n",
                          "Elevation Minimum/Maximum: 141.000000, 547.000000\n"})
        EXPECT_TRUE(log.has(m)) << m;
    const auto heights = samples(ctx_.dbip, "elev.data");
    ASSERT_EQ(heights.size(), 78u * 111u);
    // The lowest elevation is 141, so a 0 in the south-west corner stands for a cell to which the
    // warp brought no height.
    EXPECT_EQ(heights[0], 0u);
    unsigned top = 0;
    for (unsigned h : heights) top = h > top ? h : top;
    // Heights in metres, not byte-swapped: the raster rises to about 550 m.
    EXPECT_GT(top, 400u);
    // 547 is 0x0223; with its bytes swapped it would read 0x2302, or 8962, far above this limit.
    EXPECT_LT(top, 700u);
    const Dsp d = dsp(ctx_.dbip, "elev.s");
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.x, 78u);
    EXPECT_EQ(d.y, 111u);
    EXPECT_EQ(d.smooth, 1u);
    EXPECT_EQ(d.cut, 'a');
    EXPECT_EQ(d.src, 'o');
    EXPECT_EQ(d.data, "elev.data");
    EXPECT_NEAR(d.stom[0], 772033.024155687, 1e-6);
    EXPECT_NEAR(d.stom[5], 772033.024155687, 1e-6);
    EXPECT_DOUBLE_EQ(d.stom[10], 1000.0);
    const std::string t_srs = attribute(ctx_.dbip, "elev.s", "t_srs");
    EXPECT_EQ(t_srs, "+init=epsg:32632 +zone=32 +proj=utm +no_defs");
    // The lengths are cell count times cell size in metres: 78 x 772.033024 gives 60218.58, and
    // 111 cells of the same size give 85695.67.
    EXPECT_EQ(attribute(ctx_.dbip, "elev.s", "x_length"), "60218.575884 m");
    EXPECT_EQ(attribute(ctx_.dbip, "elev.s", "y_length"), "85695.665681 m");
    EXPECT_NE(attribute(ctx_.dbip, "elev.s", "s_srs"), "");
    EXPECT_EQ(attribute(ctx_.dbip, "elev.s", "x_offset"), "");

    // GDAL's own tools, warping with that text, make the same raster size.
    Scratch s;
    const std::string vrt = s.file("w.vrt");
    // The stored t_srs is handed over as it stands, so this also shows that the attribute is
    // usable outside the reader. The VRT must exist before gdalinfo reads it, hence the &&.
    const std::string info = run_text("gdalwarp -q -of VRT -r cubicspline -t_srs '" + t_srs + "' '" + kElev +
                                      "' '" + vrt + "' 2>/dev/null && gdalinfo '" + vrt + "' 2>/dev/null");
    if (info.empty()) GTEST_SKIP() << "gdalwarp and gdalinfo (gdal-bin) not installed";
    EXPECT_NE(info.find("Size is 78, 111"), std::string::npos) << info;
}

// The raster's centre lies in zone 32, so a result in zone 31 can come only from the option. No
// zone is worked out then, and no "zone: " line is logged.
TEST_F(GdalRead, ZoneOptionAndCentre) {
    GCV_NEED(kElev);
    Log log;
    ASSERT_EQ(run("GDAL Reader", kElev, {"--utm-zone", "31", "--center"}), 1);
    EXPECT_TRUE(log.has("epsg: 32631\n"));
    EXPECT_FALSE(log.has("zone: "));
    EXPECT_EQ(attribute(ctx_.dbip, "elev.s", "t_srs"), "+init=epsg:32631 +zone=31 +proj=utm +no_defs");
    const Dsp d = dsp(ctx_.dbip, "elev.s");
    // Cells times cell size, halved, in millimetres: with --center the map's west edge lies this
    // far left of the origin.
    const double half_w = d.x * d.stom[0] / 2;
    EXPECT_NEAR(d.stom[3], -half_w, 1e-3);
    EXPECT_NE(attribute(ctx_.dbip, "elev.s", "x_offset"), "");
    EXPECT_NE(attribute(ctx_.dbip, "elev.s", "y_offset"), "");
}

// Small geographic grids at longitude 10: zone 32, north and south of the equator.
TEST_F(GdalRead, HemisphereOfGeographicGrids) {
    Scratch s;
    struct Case {
        double south;
        // Longitude 10 gives (10 + 180) / 6 = 31.67, hence zone 32 in both cases. The hemisphere
        // picks the base of the code, 32600 north and 32700 south.
        const char *epsg;
    } cases[] = {{45.0, "epsg: 32632\n"}, {-45.0, "epsg: 32732\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.epsg);
        // Both cases write hills.s and hills.data, so the second must not find the objects of the
        // first.
        fresh();
        const std::string path = s.write("hills.asc", grid(9.9, c.south, 0.05));
        s.write("hills.prj", kWgs84);
        Log log;
        ASSERT_EQ(run("GDAL Reader", path), 1) << log.text();
        EXPECT_TRUE(log.has("zone: 32\n")) << log.text();
        EXPECT_TRUE(log.has(c.epsg)) << log.text();
        EXPECT_TRUE(dsp(ctx_.dbip, "hills.s").found);
        EXPECT_FALSE(samples(ctx_.dbip, "hills.data").empty());
    }
}

// A grid whose centre lies past longitude 180 is taken as it is: its samples run from the
// south-west cell, row by row to the north, and a band without a unit is scaled as metres.
TEST_F(GdalRead, UnprojectedGridKeepsItsSamples) {
    Scratch s;
    // Four columns of 2 from 500 put the centre at x = 504. Lengths are then read as metres: a
    // cell becomes 2000 mm, the west edge 500000 mm, and x_length 4 x 2 = 8 m.
    const std::string path = s.write("flat.asc", grid(500.0, 0.0, 2.0));
    Log log;
    ASSERT_EQ(run("GDAL Reader", path), 1) << log.text();
    EXPECT_FALSE(log.has("epsg: "));
    EXPECT_EQ(samples(ctx_.dbip, "flat.data"), (std::vector<unsigned>{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    const Dsp d = dsp(ctx_.dbip, "flat.s");
    EXPECT_DOUBLE_EQ(d.stom[0], 2000.0);
    EXPECT_DOUBLE_EQ(d.stom[10], 1000.0);
    EXPECT_DOUBLE_EQ(d.stom[3], 500000.0);
    EXPECT_DOUBLE_EQ(d.stom[7], 0.0);
    EXPECT_EQ(attribute(ctx_.dbip, "flat.s", "t_srs"), "");
    EXPECT_EQ(attribute(ctx_.dbip, "flat.s", "x_length"), "8.000000 m");
}

TEST_F(GdalRead, MissingInput) {
    Log log;
    EXPECT_EQ(filter("GDAL Reader")->data_supported("/no/such/file.tif"), 0);
    EXPECT_EQ(filter("GDAL Reader")->data_supported(nullptr), 0);
    EXPECT_EQ(run("GDAL Reader", "/no/such/file.tif"), 0);
    EXPECT_TRUE(log.has("GDAL Reader: error opening input file /no/such/file.tif\n"));
}

// A zone that names no UTM projection cannot be warped to: the read stops with result 0.
TEST_F(GdalRead, ZoneWithoutProjectionStopsTheRead) {
    Scratch s;
    const std::string path = s.write("hills.asc", grid(9.9, 45.0, 0.05));
    s.write("hills.prj", kWgs84);
    Log log;
    EXPECT_EQ(run("GDAL Reader", path, {"--utm-zone", "99"}), 0);
    // The code is a plain sum, 32600 + 99, and is logged before the warp fails, so this line
    // appears even though the read gives 0.
    EXPECT_TRUE(log.has("epsg: 32699\n")) << log.text();
    EXPECT_TRUE(log.has("GDAL Reader: unable to reproject " + path + "\n")) << log.text();
    EXPECT_EQ(db_lookup(ctx_.dbip, "hills.s", 0), nullptr);
}

}  // namespace

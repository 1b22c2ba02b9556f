// Writers that copy their parameters into the record: every field reads back, in millimetres.

#include "dbwrite_fixture.h"

#include <string.h>
#include <unistd.h>

#include <string>

#include <tracer/functab.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/vol.h>
#include <tracer/prim/dsp.h>
#include <zn/vmath.h>
#include <zu/vls.h>

namespace {

using FieldsTest = WriterTest;

// Writes one solid of many kinds with small, distinct parameters and compares the fields after
// reading them back. These constants give the shared vertex, height and axes; a test that sets the
// conversion factor relies on the fixture to put it back to 1. Solids that take data from
// elsewhere are tested with real binary objects or files where reading needs them, and through
// their stored bytes where it does not.
const point_t kV = {1, 2, 3};
const vect_t kH = {0, 0, 4};
const vect_t kX = {1, 0, 0};
const vect_t kY = {0, 1, 0};

TEST_F(FieldsTest, QuadricAndToroidalFieldsScaleByTheFactor) {
    // A factor of 10 makes scaled and unscaled fields easy to tell apart: a length of 0.5 must
    // read back as 5.
    ASSERT_EQ(mk_set_conversion(10.0), 0);
    ASSERT_EQ(mk_rpc(wdbp_, "rpc", kV, kH, kX, 0.5), 0);
    ASSERT_EQ(mk_rhc(wdbp_, "rhc", kV, kH, kX, 0.5, 0.25), 0);
    ASSERT_EQ(mk_epa(wdbp_, "epa", kV, kH, kX, 2, 1), 0);
    ASSERT_EQ(mk_ehy(wdbp_, "ehy", kV, kH, kX, 2, 1, 0.5), 0);
    ASSERT_EQ(mk_particle(wdbp_, "part", kV, kH, 1, 0.5), 0);
    ASSERT_EQ(mk_tor(wdbp_, "tor", kV, kH, 3, 1), 0);
    const vect_t c = {0.5, 0, 0};
    // The last two numbers are the radius of rotation, 3, and the smaller semi-axis, 0.25, which
    // reads back as r_d = 2.5.
    ASSERT_EQ(mk_eto(wdbp_, "eto", kV, kH, c, 3, 0.25), 0);
    const vect_t z = {0, 0, 1};
    ASSERT_EQ(mk_hrt(wdbp_, "hrt", kV, kX, kY, z, 0.5), 0);

    ASSERT_EQ(read("rpc"), ID_RPC);
    EXPECT_VEC(record<rt_rpc_internal>()->V, 10, 20, 30);
    EXPECT_DOUBLE_EQ(record<rt_rpc_internal>()->r, 5);
    ASSERT_EQ(read("rhc"), ID_RHC);
    EXPECT_DOUBLE_EQ(record<rt_rhc_internal>()->c, 2.5);
    ASSERT_EQ(read("epa"), ID_EPA);
    // A is a direction, so it keeps unit length while r_1 goes from 2 to 20.
    EXPECT_VEC(record<rt_epa_internal>()->A, 1, 0, 0);
    EXPECT_DOUBLE_EQ(record<rt_epa_internal>()->r_1, 20);
    ASSERT_EQ(read("ehy"), ID_EHY);
    EXPECT_DOUBLE_EQ(record<rt_ehy_internal>()->c, 5);
    ASSERT_EQ(read("part"), ID_PARTICLE);
    EXPECT_VEC(record<rt_part_internal>()->part_H, 0, 0, 40);
    EXPECT_DOUBLE_EQ(record<rt_part_internal>()->part_hrad, 5);
    ASSERT_EQ(read("tor"), ID_TOR);
    EXPECT_DOUBLE_EQ(record<rt_tor_internal>()->r_a, 30);
    EXPECT_DOUBLE_EQ(record<rt_tor_internal>()->r_h, 10);
    ASSERT_EQ(read("eto"), ID_ETO);
    EXPECT_DOUBLE_EQ(record<rt_eto_internal>()->r_d, 2.5);
    ASSERT_EQ(read("hrt"), ID_HRT);
    // The last parameter of the heart is a plain ratio and must not pick up the factor, unlike the
    // lengths above.
    EXPECT_DOUBLE_EQ(record<rt_hrt_internal>()->d, 0.5);
}

TEST_F(FieldsTest, ArbnCopiesItsPlanesAndRefusesNone) {
    // Each row is an outward normal followed by its distance from the origin; the six together
    // bound a cube from -1 to 1.
    const plane_t eqn[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                            {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    EXPECT_EQ(mk_arbn(wdbp_, "none", 0, eqn), -1);
    EXPECT_FALSE(exists("none"));
    ASSERT_EQ(mk_arbn(wdbp_, "cube", 6, eqn), 0);
    ASSERT_EQ(read("cube"), ID_ARBN);
    const auto *arbn = record<rt_arbn_internal>();
    ASSERT_EQ(arbn->neqn, 6u);
    // The record has its own array, so releasing it does not touch the caller's planes.
    EXPECT_NE(arbn->eqn, eqn);
    EXPECT_DOUBLE_EQ(arbn->eqn[5][2], -1);
}

TEST_F(FieldsTest, MetaballDefaultsMethodAndThreshold) {
    // The fourth number of each point is its field strength, read back below as 2 for the second
    // point.
    const fastf_t p0[5] = {0, 0, 0, 1, 0.5}, p1[5] = {1, 0, 0, 2, 0.5};
    const fastf_t *pts[2] = {p0, p1};
    // A negative method and a zero threshold both ask for defaults, which read back as method 2
    // and threshold 1.0.
    ASSERT_EQ(mk_metaball(wdbp_, "mb", 2, -1, 0.0, pts), 0);
    ASSERT_EQ(read("mb"), ID_METABALL);
    const auto *mb = record<rt_metaball_internal>();
    EXPECT_EQ(mb->method, 2);
    EXPECT_DOUBLE_EQ(mb->threshold, 1.0);
    ASSERT_EQ(zu_list_len(&mb->points), 2);
    const auto *second = reinterpret_cast<const wdb_metaball_pnt *>(mb->points.back);
    EXPECT_VEC(second->position, 1, 0, 0);
    EXPECT_DOUBLE_EQ(second->field_strength, 2);

    // Values in range are kept as given and not replaced by the defaults.
    ASSERT_EQ(mk_metaball(wdbp_, "mb1", 1, 1, 0.25, pts), 0);
    ASSERT_EQ(read("mb1"), ID_METABALL);
    EXPECT_EQ(record<rt_metaball_internal>()->method, 1);
    EXPECT_DOUBLE_EQ(record<rt_metaball_internal>()->threshold, 0.25);
}

TEST_F(FieldsTest, ExtrusionAndDataSourcedSolids) {
    const vect_t h = {0, 0, 2};
    // Only the sketch's name is stored; no object "sk" is written in this test, and the extrusion
    // still reads back.
    ASSERT_EQ(mk_extrusion(wdbp_, "ex", "sk", kV, h, kX, kY, 3), 0);
    ASSERT_EQ(read("ex"), ID_EXTRUDE);
    EXPECT_STREQ(record<rt_extrude_internal>()->sketch_name, "sk");
    EXPECT_VEC(record<rt_extrude_internal>()->H, 0, 0, 2);

    mat_t m;
    MAT_IDN(m);
    // Sets the x translation of the identity matrix, so a matrix that was dropped or transposed
    // shows up in element 3.
    m[3] = 5;
    // The data: 4 x 3 heights and an 8 x 8 bitmap as binary objects, a 2 x 3 x 4 volume file.
    const uint16_t heights[12] = {0};
    // The element count must cover the height grid: 4 x 3 = 12.
    ASSERT_EQ(mk_binunif(wdbp_, "heights", heights, 5, 12), 0);
    const unsigned char bits[64] = {1};
    ASSERT_EQ(mk_binunif(wdbp_, "bits", bits, 3, 64), 0);
    char path[] = "/tmp/zarvik-vol-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // One byte per cell: 2 x 3 x 4 = 24.
    const unsigned char voxels[24] = {0};
    ASSERT_EQ(write(fd, voxels, sizeof voxels), (ssize_t)sizeof voxels);
    close(fd);

    ASSERT_EQ(mk_dsp_obj(wdbp_, "dspo", "heights", 4, 3, m), 0);
    ASSERT_EQ(read("dspo"), ID_DSP);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_dsp_internal>()->dsp_name), "heights");
    // 'o' marks data held in a database object, as opposed to 'f' for a file.
    EXPECT_EQ(record<rt_dsp_internal>()->dsp_datasrc, 'o');
    EXPECT_EQ(record<rt_dsp_internal>()->dsp_xcnt, 4u);
    EXPECT_DOUBLE_EQ(record<rt_dsp_internal>()->dsp_stom[3], 5);

    ASSERT_EQ(mk_ebm_obj(wdbp_, "ebmo", "bits", 8, 8, 1.5, m), 0);
    ASSERT_EQ(read("ebmo"), ID_EBM);
    EXPECT_EQ(record<rt_ebm_internal>()->src, 'o');
    EXPECT_DOUBLE_EQ(record<rt_ebm_internal>()->d, 1.5);

    const vect_t cell = {1, 2, 3};
    // The three counts are the cell grid, 1 and 200 the range of values that counts as solid, and
    // cell the size of one cell.
    ASSERT_EQ(mk_vol(wdbp_, "vol", 'f', path, 2, 3, 4, 1, 200, cell, m), 0);
    ASSERT_EQ(read("vol"), ID_VOL);
    const auto *vol = record<rt_vol_internal>();
    EXPECT_STREQ(vol->file, path);
    EXPECT_EQ(vol->d, 4u);
    EXPECT_EQ(vol->hi, 200u);
    EXPECT_VEC(vol->size, 1, 2, 3);
    // Removed only after the read, since importing the volume loads its data from this path.
    unlink(path);
}

TEST_F(FieldsTest, FileSourcesAreNamedAsFilesAndLongNamesCut) {
    // Read back through the stored bytes: the files named do not exist.
    mat_t m;
    MAT_IDN(m);
    // Longer than the name field can hold, so that the cut is reached.
    const std::string long_name(300, 'n');
    ASSERT_EQ(mk_ebm(wdbp_, "ebm", long_name.c_str(), 8, 8, 1.5, m), 0);
    ASSERT_EQ(mk_dsp(wdbp_, "dsp", "terrain.dat", 4, 3, m), 0);
    struct zu_external ext;
    struct directory *dp = db_lookup(dbip_, "ebm", 0);
    ASSERT_NE(dp, nullptr);
    ASSERT_GE(db_get_external(&ext, dp, dbip_), 0);
    // Copied with an explicit length because the stored bytes may contain zeros; the external
    // buffer can then be freed at once.
    const std::string bytes(reinterpret_cast<const char *>(ext.ext_buf), ext.ext_nbytes);
    zu_free_external(&ext);
    EXPECT_NE(bytes.find(std::string(255, 'n')), std::string::npos);
    // With the check above this fixes the length exactly: a run of 255 letters is there and a run
    // of 256 is not.
    EXPECT_EQ(bytes.find(std::string(256, 'n')), std::string::npos);
    EXPECT_NE(bytes.find("src=\"f\""), std::string::npos) << bytes;
    EXPECT_TRUE(exists("dsp"));
}

}  // namespace

// The mesh writers on imported sample models: every triangle and the volume survive export to
// STL, OBJ, PLY, VRML and GLB and the reading back, measured against the Asset Importer tool's
// own reading of the original; and marching cubes over a small box stays a small mesh.

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::sample;
using gcv_test::Scratch;
using gcv_test::slurp;

namespace {

// Triangle count and signed volume of an STL file, ASCII (any number of solids) or binary.
struct Measure {
    size_t triangles = 0;
    double volume = 0.0;
};

double signed_volume(const double v[3][3]) {
    return (v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
            v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
            v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0])) /
           6.0;
}

Measure measure_stl(const std::string &path) {
    const std::string bytes = slurp(path);
    Measure m;
    uint32_t count = 0;
    if (bytes.size() >= 84) memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() >= 84 && bytes.size() == 84 + 50 * static_cast<size_t>(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            double v[3][3];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) {
                    float f;
                    memcpy(&f, bytes.data() + 84 + 50 * i + 12 + 12 * c + 4 * k, 4);
                    v[c][k] = f;
                }
            m.volume += signed_volume(v);
        }
        m.triangles = count;
        return m;
    }
    std::istringstream in(bytes);
    std::string word;
    double v[3][3];
    int corner = 0;
    while (in >> word) {
        if (word != "vertex") continue;
        in >> v[corner][0] >> v[corner][1] >> v[corner][2];
        if (++corner == 3) {
            m.volume += signed_volume(v);
            ++m.triangles;
            corner = 0;
        }
    }
    return m;
}

struct Sample {
    const char *path;
    const char *reader;
};

struct Format {
    const char *writer;
    const char *extension;
    const char *reader;
};

class MeshExport : public ContextTest {
  protected:
    // The context's database written as one STL file and measured.
    Measure measure(gcv_context *ctx, const std::string &stl) {
        gcv_execute(ctx, filter("STL Writer"), &opts_, 0, nullptr, stl.c_str());
        return measure_stl(stl);
    }
};

}  // namespace

TEST_F(MeshExport, SamplesKeepTheirTrianglesAndVolumeThroughEveryWriter) {
    if (system("command -v assimp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "assimp tool not installed";
    const Sample samples[] = {
        {"/usr/share/assimp/models/3DS/test1.3ds", "Assetimport Reader"},
        {"/usr/share/assimp/models/3DS/fels.3ds", "Assetimport Reader"},
        {"/usr/share/assimp/models/FBX/phong_cube.fbx", "Assetimport Reader"},
        {"/usr/share/assimp/models/FBX/embedded_ascii/box.FBX", "Assetimport Reader"},
        {"/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf", "GLTF Reader"},
        // 842 triangles, slivers among them
        {"/usr/share/openscad/testdata/scad/misc/bad-stl-wing.stl", "STL Reader"},
    };
    const Format formats[] = {
        {"STL Writer", "stl", "STL Reader"},          {"OBJ Writer", "obj", "OBJ Reader"},
        {"PLY Writer", "ply", "PLY Reader"},          {"VRML Writer", "wrl", "VRML Reader"},
        {"Assetimport Writer", "glb", "GLTF Reader"},
    };
    Scratch scratch;
    size_t tried = 0;
    for (const Sample &s : samples) {
        if (sample(s.path).empty()) continue;
        ++tried;
        SCOPED_TRACE(s.path);
        const std::string ref = scratch.file("reference.stl");
        ASSERT_EQ(system(("assimp export '" + std::string(s.path) + "' " + ref + " >/dev/null 2>&1")
                             .c_str()),
                  0);
        const Measure expected = measure_stl(ref);
        ASSERT_GT(expected.triangles, 0u);
        const double tolerance = 1e-4 * fabs(expected.volume);

        fresh();
        ASSERT_EQ(run(s.reader, s.path), 1);
        for (const Format &f : formats) {
            SCOPED_TRACE(f.writer);
            const std::string out = scratch.file(std::string("export.") + f.extension);
            Log log;
            ASSERT_EQ(run(f.writer, out), 1) << log.text();
            gcv_context back;
            gcv_context_init(&back);
            ASSERT_EQ(gcv_execute(&back, filter(f.reader), &opts_, 0, nullptr, out.c_str()), 1);
            const Measure got = measure(&back, scratch.file("back.stl"));
            gcv_context_destroy(&back);
            EXPECT_EQ(got.triangles, expected.triangles) << log.text();
            EXPECT_NEAR(got.volume, expected.volume, tolerance);
        }
    }
    if (!tried) GTEST_SKIP() << "assimp-testmodels not installed";
}

// The writers see a region of BoTs without evaluating it: an open mesh of the samples (a plate)
// goes out once, face for face, and the process never ends in the NMG code.
TEST_F(MeshExport, PlateMeshesOfAnImportAreWrittenOnce) {
    const std::string path = sample("/usr/share/assimp/models/3DS/test1.3ds");
    GCV_NEED(path);
    ASSERT_EQ(run("Assetimport Reader", path), 1);
    Scratch scratch;
    Log log;
    const Measure m = measure(&ctx_, scratch.file("plates.stl"));
    EXPECT_EQ(m.triangles, 108u);
    EXPECT_TRUE(log.has("108 triangles written\n")) << log.text();
    EXPECT_FALSE(log.has("tessellation failure")) << log.text();
}

// Marching cubes over a 1 x 2 x 3 mm box at the default tolerances: the grid is bounded by the
// box's size and the writer finds each vertex by hash, so the export is quick and stays small.
TEST_F(MeshExport, MarchingCubesBoxStaysASmallMesh) {
    const point_t lo = {0, 0, 0}, hi = {1, 2, 3};
    rt_wdb *w = wdb();
    mk_rpp(w, "box.s", lo, hi);
    mk_comb1(w, "box.r", "box.s", 1);
    gcv_opts o = opts_;
    o.tessellation_algorithm = GCV_TESS_MARCHING_CUBES;
    Scratch scratch;
    const std::string out = scratch.file("box.stl");
    ASSERT_EQ(run("Assetimport Writer", out, {}, &o), 1);
    const Measure m = measure_stl(out);
    EXPECT_GT(m.triangles, 1000u);
    EXPECT_LT(m.triangles, 200000u);
    EXPECT_NEAR(fabs(m.volume), 6.0, 0.06);
}

// A glTF mesh in a region with another primitive is tessellated for the evaluation; a fatal
// error inside refuses that region with a message and the export goes on.
TEST_F(MeshExport, FatalTessellationRefusesTheRegionNotTheProcess) {
    const std::string path =
        sample("/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf");
    GCV_NEED(path);
    ASSERT_EQ(run("GLTF Reader", path), 1);
    rt_wdb *w = wdb();
    const point_t c = {0, 0, 0};
    mk_sph(w, "ball.s", c, 0.1);
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("Mesh0", &members, nullptr, WMOP_UNION);
    mk_addmember("ball.s", &members, nullptr, WMOP_UNION);
    mk_comb(w, "mixed.r", &members, 1, nullptr, nullptr, nullptr, 2000, 0, 1, 100, 0, 0, 0);
    Scratch scratch;
    Log log;
    const Measure m = measure(&ctx_, scratch.file("mixed.stl"));
    EXPECT_TRUE(log.has("FAILED in boolean evaluation: /mixed.r\n")) << log.text();
    EXPECT_EQ(m.triangles, 12u);  // the glTF's own region, from its triangles
}

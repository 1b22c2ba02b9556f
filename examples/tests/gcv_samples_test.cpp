// Every sample model that Debian ships with the Asset Importer's test models and OpenSCAD's test
// data, in the mesh formats the converters read, comes in as the Asset Importer's own tool reads
// it (triangles, signed volume, bounding box), and goes out to STL, OBJ, PLY, VRML and GLB and
// back in with its triangles and volume kept.
//
// The independent reading is gcv_samples_oracle.py: the tool exports the model with its node
// placements applied to an STL file, which numpy measures. A model the tool cannot read is
// skipped, as is the whole table when the packages are not installed.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/malloc.h>

#include "../../tests/support/scratch_registry.h"

namespace fs = std::filesystem;

namespace {

const char *const kSampleRoots[] = {"/usr/share/assimp/models", "/usr/share/openscad"};
const char *const kFormats[] = {".stl", ".obj", ".ply", ".off", ".3ds", ".fbx", ".gltf", ".glb", ".wrl"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The tool's reading of a mirrored node's mesh.
const char kMirroredInwards[] =
    "the tool joins the meshes and leaves the mirrored cube facing inwards; assimp's own "
    "pre-transformation that keeps the nodes turns it, as the reader does";

// Models whose reading still differs from the tool's, with what differs. A model mended comes off
// this list, and the test then holds it.
const struct {
    const char *path;
    const char *why;
} kStillDiffering[] = {
    {"assimp/models/FBX/close_to_identity_transforms.fbx", kMirroredInwards},
    {"assimp/models/FBX/cubes_with_mirroring_and_pivot.fbx", kMirroredInwards},
};

bool ends_with(const std::string &path, const char *tail) {
    return path.size() > strlen(tail) && path.compare(path.size() - strlen(tail), std::string::npos, tail) == 0;
}

const char *still_differing(const std::string &path) {
    for (const auto &m : kStillDiffering)
        if (ends_with(path, m.path)) return m.why;
    return nullptr;
}

// Models whose closed meshes all wind inwards: they come in turned to face out, with the
// volume the tool reads turned positive.
const char *const kWoundInwards[] = {"assimp/models/FBX/animation_with_skeleton.fbx"};

bool wound_inwards(const std::string &path) {
    return std::any_of(std::begin(kWoundInwards), std::end(kWoundInwards),
                       [&](const char *tail) { return ends_with(path, tail); });
}

std::string slurp(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    std::string s;
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// glTF files of version 1.0 are refused by the glTF reader: only version 2.0 is read.
bool gltf_version_1(const std::string &path) {
    const std::string ext = lower(fs::path(path).extension().string());
    if (ext != ".gltf" && ext != ".glb") return false;
    const std::string s = slurp(path);
    if (ext == ".glb") return s.size() >= 8 && s.compare(0, 4, "glTF") == 0 && s[4] == 1;
    const size_t asset = s.find("\"asset\"");
    if (asset == std::string::npos) return false;
    const size_t version = s.find("\"version\"", asset);
    if (version == std::string::npos) return false;
    const size_t digit = s.find_first_of("0123456789", version);
    return digit != std::string::npos && s[digit] == '1';
}

std::vector<std::string> sample_models() {
    std::vector<std::string> out;
    for (const char *root : kSampleRoots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string ext = lower(it->path().extension().string());
            if (std::find(std::begin(kFormats), std::end(kFormats), ext) == std::end(kFormats)) continue;
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a reading holds: triangles of non-zero area (and of a height above single-precision
// rounding), signed volume and box.
struct Reading {
    long triangles = 0;
    double volume = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    double size() const { return std::sqrt(std::pow(hi[0] - lo[0], 2) + std::pow(hi[1] - lo[1], 2) + std::pow(hi[2] - lo[2], 2)); }
};

std::string shell(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The Asset Importer tool's reading, or false when the tool cannot read the model.
bool oracle(const std::string &model, Reading *r, std::string *why) {
    int status = 0;
    const std::string out = shell("/usr/bin/python3 " + quoted(GCV_SAMPLES_ORACLE) + " " + quoted(model), &status);
    if (status != 0) {
        *why = out;
        return false;
    }
    std::istringstream in(out);
    in >> r->triangles >> r->volume >> r->lo[0] >> r->lo[1] >> r->lo[2] >> r->hi[0] >> r->hi[1] >> r->hi[2];
    if (!in) {
        *why = "unreadable oracle output: " + out;
        return false;
    }
    return true;
}

struct Collect {
    std::vector<std::array<double, 9>> tris;
};

// Every BoT reached from the top objects, placed by the matrices above it.
union tree *empty_leaf() {
    auto *t = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "empty leaf"));
    t->magic = RT_TREE_MAGIC;
    t->tr_op = OP_NOP;
    return t;
}

union tree *collect_leaf(db_tree_state *, const db_full_path *, rt_db_internal *ip, void *data) {
    if (ip->idb_type != ID_BOT) return empty_leaf();
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    auto *c = static_cast<Collect *>(data);
    for (size_t f = 0; f < bot->num_faces; ++f) {
        std::array<double, 9> t;
        for (int k = 0; k < 3; ++k) {
            int v = bot->faces[3 * f + (bot->orientation == RT_BOT_CW ? 2 - k : k)];
            for (int j = 0; j < 3; ++j) t[3 * k + j] = bot->vertices[3 * v + j];
        }
        c->tris.push_back(t);
    }
    return empty_leaf();
}

union tree *drop_region(db_tree_state *, const db_full_path *, union tree *curtree, void *) {
    if (curtree) db_free_tree(curtree);
    return nullptr;
}

Reading measure(const std::vector<std::array<double, 9>> &tris) {
    Reading r;
    if (!tris.empty())
        for (int j = 0; j < 3; ++j) r.lo[j] = r.hi[j] = tris[0][j];
    for (const auto &t : tris)
        for (int k = 0; k < 9; ++k) {
            r.lo[k % 3] = std::min(r.lo[k % 3], t[k]);
            r.hi[k % 3] = std::max(r.hi[k % 3], t[k]);
        }
    const double size = r.size();
    double reach = size;
    for (int k = 0; k < 3; ++k) reach = std::max({reach, std::fabs(r.lo[k]), std::fabs(r.hi[k])});
    for (const auto &t : tris) {
        const double u[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]};
        const double v[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
        const double w[3] = {t[6] - t[3], t[7] - t[4], t[8] - t[5]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area2 = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double longest = 0;
        for (const double *e : {u, v, w}) longest = std::max(longest, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
        // As in the independent reading: a height within single-precision rounding is none.
        if (area2 > 1e-12 * size * size && area2 > 4 * std::ldexp(1.0, -23) * reach * longest) ++r.triangles;
        // a . (b x c)
        const double *a = &t[0], *b = &t[3], *c = &t[6];
        r.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
    return r;
}

// The database's reading, or false with the reason.
bool read_database(const std::string &path, Reading *r, std::string *why) {
    db_i *dbip = db_open(path.c_str(), "r");
    if (!dbip) {
        *why = "cannot open " + path;
        return false;
    }
    db_dirbuild(dbip);
    directory **tops = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &tops);
    std::vector<const char *> names;
    for (size_t i = 0; i < n; ++i) names.push_back(tops[i]->d_namep);
    Collect c;
    db_tree_state state;
    db_init_db_tree_state(&state, dbip);
    if (!names.empty())
        db_walk_tree(dbip, static_cast<int>(names.size()), names.data(), 1, &state, nullptr, drop_region, collect_leaf, &c);
    db_free_db_tree_state(&state);
    zu_free(tops, "directory pointer array");
    db_close(dbip);
    *r = measure(c.tris);
    return true;
}

// Lengths come into the database in millimetres: PLY files hold metres.
double length_factor(const std::string &model) {
    return lower(fs::path(model).extension().string()) == ".ply" ? 1000.0 : 1.0;
}

std::string test_name(const std::string &path) {
    std::string name;
    for (char c : path.substr(path.find("/share/") + 7)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class SampleModel : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gcv-samples-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        zarvik_test::ScratchRegistry::get().add(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        zarvik_test::ScratchRegistry::get().drop(dir_);
    }
    // Runs the converter; its status, with what it printed in *out.
    int convert(const std::string &in, const std::string &out, std::string *printed) {
        int status = 0;
        *printed = shell(std::string(GCV_CONVERT_PATH) + " " + quoted(in) + " " + quoted(out), &status);
        return status;
    }
    std::string dir_;
};

void expect_close_volume(double got, double want, double scale, const std::string &what) {
    EXPECT_LE(std::fabs(got - want), 1e-4 * std::max(std::fabs(want), scale)) << what << ": volume " << got << ", expected " << want;
}

TEST_P(SampleModel, ComesInAsTheAssetImporterReadsItAndGoesOutAndBack) {
    const std::string model = GetParam();
    if (const char *why = still_differing(model)) GTEST_SKIP() << "still differs from the tool's reading: " << why;
    if (gltf_version_1(model)) GTEST_SKIP() << "glTF 1.0, which the glTF reader refuses";
    Reading want;
    std::string why;
    if (!oracle(model, &want, &why)) GTEST_SKIP() << "the Asset Importer's tool does not read it: " << why;
    if (want.triangles == 0) GTEST_SKIP() << "the Asset Importer's tool finds no triangles in it";
    const double f = length_factor(model);
    want.volume *= f * f * f;
    if (wound_inwards(model)) want.volume = std::fabs(want.volume);
    for (int k = 0; k < 3; ++k) want.lo[k] *= f, want.hi[k] *= f;
    // The volume's tolerance floor: a thousandth of the box's cube, for open meshes of no volume.
    const double floor = 1e-3 * std::pow(want.size(), 3);

    const std::string g = dir_ + "/model.g";
    std::string printed;
    ASSERT_EQ(convert(model, g, &printed), 0) << printed;
    Reading got;
    ASSERT_TRUE(read_database(g, &got, &why)) << why;
    EXPECT_EQ(got.triangles, want.triangles) << printed;
    expect_close_volume(got.volume, want.volume, floor, "import");
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got.lo[k], want.lo[k], 1e-3 * want.size()) << "box low, axis " << k;
        EXPECT_NEAR(got.hi[k], want.hi[k], 1e-3 * want.size()) << "box high, axis " << k;
    }

    for (const char *ext : {".stl", ".obj", ".ply", ".wrl", ".glb"}) {
        SCOPED_TRACE(std::string("through ") + ext);
        const std::string out = dir_ + "/export" + ext;
        const std::string back = dir_ + "/back" + std::string(ext + 1) + ".g";
        ASSERT_EQ(convert(g, out, &printed), 0) << printed;
        ASSERT_EQ(convert(out, back, &printed), 0) << printed;
        Reading again;
        ASSERT_TRUE(read_database(back, &again, &why)) << why;
        EXPECT_EQ(again.triangles, got.triangles);
        expect_close_volume(again.volume, got.volume, floor, std::string("export to ") + ext);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleModel, ::testing::ValuesIn(sample_models()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return test_name(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SampleModel);

}  // namespace

// Tests of building progressive mesh levels: level assignment, the highest cached level, the
// exact stored values, the mesh key, bad faces and failed writes.

#include <gtest/gtest.h>
#include <math.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <zu/hash.h>
#include <zu/parallel.h>
#include <zv/lod.h>

#include <optional>
#include <string>
#include <vector>

#include "lod_test_util.h"

namespace {

using namespace lodtest;

// Copies the bytes instead of casting the pointer, so the buffer needs no particular alignment.
// Bytes left over after the last whole element are dropped, which is why tests compare the raw
// size as well: 136 bytes give 17 counters of 8 bytes, but so would 140.
template <typename T>
std::vector<T> values_of(const Bytes &b) {
    std::vector<T> out(b.size() / sizeof(T));
    if (!out.empty()) memcpy(out.data(), b.data(), out.size() * sizeof(T));
    return out;
}

class LodLevelsTest : public LodCacheTest {
  protected:
    void SetUp() override {
        LodCacheTest::SetUp();
        ctx_ = zv_mesh_lod_context_create(kDbPath);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        zv_mesh_lod_context_destroy(ctx_);
        LodCacheTest::TearDown();
    }

    // Passes the arrays of the mesh straight through. Key 0 asks the library to derive the key
    // from the mesh. The result is the key used, or 0 when nothing was cached.
    uint64_t cache(const Mesh &m, uint64_t key, double ratio, const vect_t *normals = nullptr) {
        return zv_mesh_lod_cache(ctx_, m.pts(), m.point_count(), normals, m.faces.data(),
                                 m.face_count(), key, ratio);
    }

    // The values stored under a mesh key, by suffix; closes the context to read the store.
    std::map<std::string, Bytes> stored(uint64_t key) {
        // A context pointer taken before this call is invalid afterwards, as ctx_ is replaced by a
        // new one. An unknown key gives an empty map.
        zv_mesh_lod_context_destroy(ctx_);
        ctx_ = nullptr;
        std::map<std::string, Bytes> out;
        const std::string prefix = std::to_string(key) + ":";
        for (const auto &[k, v] : read_store(kDbStore))
            if (k.compare(0, prefix.size(), prefix) == 0) out[k.substr(prefix.size())] = v;
        // Reopened so that later calls of cache() and the teardown find a context again.
        ctx_ = zv_mesh_lod_context_create(kDbPath);
        return out;
    }

    zv_mesh_lod_context *ctx_ = nullptr;
};

TEST_F(LodLevelsTest, TetrahedronCachedWhole) {
    const Mesh m = tetrahedron();
    ASSERT_EQ(cache(m, 1001, 1.0), 1001u);
    const auto values = stored(1001);

    const std::vector<std::string> suffixes = {"bb", "sw", "t1", "tc", "th", "v1", "vc"};
    std::vector<std::string> found;
    for (const auto &[k, v] : values) found.push_back(k);
    EXPECT_EQ(found, suffixes);

    EXPECT_EQ(values_of<int32_t>(values.at("th")), std::vector<int32_t>{15});
    EXPECT_EQ(values_of<double>(values.at("sw")), std::vector<double>{1.0});
    // One counter for each level from 0 to 16. All four triangles and all four vertices of the
    // tetrahedron belong to level 1.
    std::vector<uint64_t> counts(17, 0);
    counts[1] = 4;
    ASSERT_EQ(values.at("vc").size(), 136u);
    EXPECT_EQ(values_of<uint64_t>(values.at("vc")), counts);
    ASSERT_EQ(values.at("tc").size(), 136u);
    EXPECT_EQ(values_of<uint64_t>(values.at("tc")), counts);

    // The value holds six doubles, the minimum and maximum corner of the bounding box, in its
    // first 48 bytes, then six floats for the quantisation box in the other 24.
    const Bytes &bb = values.at("bb");
    ASSERT_EQ(bb.size(), 72u);
    EXPECT_EQ(values_of<double>(Bytes(bb.begin(), bb.begin() + 48)),
              (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(values_of<float>(Bytes(bb.begin() + 48, bb.end())),
              (std::vector<float>{0, 0, 0, 2.01f, 2.01f, 2.01f}));

    // Vertices of level 1 and the triangles as indices into them give back the mesh
    const std::vector<double> pts = values_of<double>(values.at("v1"));
    const std::vector<int32_t> tris = values_of<int32_t>(values.at("t1"));
    ASSERT_EQ(values.at("v1").size(), 96u);
    ASSERT_EQ(values.at("t1").size(), 48u);
    // Vertices may be renumbered when they are sorted by level, so the check compares coordinates
    // and not indices. Triangles and their corners must keep their input order here, which also
    // keeps the winding.
    for (size_t t = 0; t < 4; t++) {
        for (int k = 0; k < 3; k++) {
            const int32_t index = tris[3 * t + k];
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 4);
            const int orig = m.faces[3 * t + k];
            for (int axis = 0; axis < 3; axis++)
                EXPECT_EQ(pts[3 * index + axis], m.points[3 * orig + axis]);
        }
    }
}

// All four triangles are in level 1, so the running sum goes from 0 to 4 there. It passes 0.66 of
// the mesh only by completing it, and the cut falls back to level 0, which is empty. The headers
// are still written, with every count at zero.
TEST_F(LodLevelsTest, TetrahedronAtTwoThirdsCachesOnlyHeaders) {
    const Mesh m = tetrahedron();
    ASSERT_EQ(cache(m, 1002, 0.66), 1002u);
    const auto values = stored(1002);
    const std::vector<std::string> suffixes = {"bb", "sw", "tc", "th", "vc"};
    std::vector<std::string> found;
    for (const auto &[k, v] : values) found.push_back(k);
    EXPECT_EQ(found, suffixes);
    EXPECT_EQ(values_of<int32_t>(values.at("th")), std::vector<int32_t>{0});
    EXPECT_EQ(values_of<uint64_t>(values.at("vc")), std::vector<uint64_t>(17, 0));
    EXPECT_EQ(values_of<uint64_t>(values.at("tc")), std::vector<uint64_t>(17, 0));
}

// The highest level is the first whose running sum of triangles passes the ratio's share, or the
// level before it when that sum already completes the mesh. The result does not go below 0. A
// negative ratio, or one close enough to 1, caches everything and gives 15.
TEST_F(LodLevelsTest, HighestCachedLevelFollowsTheRatio) {
    struct Case {
        const char *name;
        std::vector<int> per_level;  // triangles of levels 0, 1, ...
        double ratio;
        int th;
    };
    // In the first row the share of 66 is passed at level 6, where the sum is 100 of 100, so level
    // 5 is the highest. In the second it is passed at level 1 with 8 of 16, which stays. With
    // three triangles all in level 0 the step back would give -1, and 0 is stored. In the row with
    // ratio 0.9 the share of 8.1 is passed at level 8 by the ninth and last triangle, so the
    // answer is 7.
    const Case cases[] = {
        // Running sums 2, 4, 8, 16, 32, 64, 100: 66 first passed where the sum is complete
        {"sum completes the mesh", {2, 2, 4, 8, 16, 32, 36}, 0.66, 5},
        // Running sums 4, 8, 12, 16: R = 5 first passed at level 1 short of the face count
        {"sum short of the mesh", {4, 4, 4, 4}, 0.33, 1},
        {"first level completes", {3}, 0.5, 0},
        {"ratio zero", {1, 1, 1}, 0.0, 0},
        {"ratio just under the cut", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.9, 7},
        {"ratio one", {2, 2}, 1.0, 15},
        {"ratio above the cut", {2, 2}, 0.995, 15},
        {"negative ratio", {2, 2}, -1.0, 15},
    };
    // Each row gets a key of its own, because a key that is already cached keeps its old values.
    uint64_t key = 2000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LevelMesh lm;
        for (size_t level = 0; level < c.per_level.size(); level++)
            lm.add_triangles((int)level, c.per_level[level]);
        ASSERT_EQ(cache(lm.mesh(), ++key, c.ratio), key);
        const auto values = stored(key);
        ASSERT_EQ(values.count("th"), 1u);
        EXPECT_EQ(values_of<int32_t>(values.at("th")), std::vector<int32_t>{c.th});
        // The ratio is stored as it was passed, even when it is negative or above the cut.
        EXPECT_EQ(values_of<double>(values.at("sw")), std::vector<double>{c.ratio});

        // Counts up to the cached level; the anchors of level 15 only when everything is cached
        std::vector<uint64_t> tc(17, 0), vc(17, 0);
        // A triangle of the level mesh shares no corner with another one, hence three vertices for
        // each. Levels above the cached one must count as zero.
        for (size_t level = 0; level < c.per_level.size() && (int)level <= c.th; level++) {
            tc[level] = c.per_level[level];
            vc[level] = 3 * c.per_level[level];
        }
        if (c.th == 15) vc[15] = 2;
        EXPECT_EQ(values_of<uint64_t>(values.at("tc")), tc);
        EXPECT_EQ(values_of<uint64_t>(values.at("vc")), vc);
        for (int level = 0; level <= 16; level++) {
            const std::string t = "t" + std::to_string(level), v = "v" + std::to_string(level);
            // A level with nothing in it has no value at all, not an empty one. With everything
            // cached, level 15 therefore has "v15" for the anchors but no "t15".
            EXPECT_EQ(values.count(t), tc[level] ? 1u : 0u) << t;
            EXPECT_EQ(values.count(v), vc[level] ? 1u : 0u) << v;
            if (tc[level]) {
                // Three 4-byte indices for a triangle, and below three 8-byte coordinates for a
                // vertex.
                EXPECT_EQ(values.at(t).size(), 12 * tc[level]) << t;
            }
            if (vc[level]) {
                EXPECT_EQ(values.at(v).size(), 24 * vc[level]) << v;
            }
        }
    }
}

// A reader that loads levels 0 to n and appends their vertices must be able to draw every triangle
// loaded so far. Indices therefore count through the vertices of all levels up to the triangle's
// own, and may not point past them.
TEST_F(LodLevelsTest, CoarseTrianglesUseOnlyCoarseVertices) {
    LevelMesh lm;
    for (int level = 0; level < 6; level++) lm.add_triangles(level, level + 1);
    ASSERT_EQ(cache(lm.mesh(), 3000, 1.0), 3000u);
    const auto values = stored(3000);
    const std::vector<uint64_t> vc = values_of<uint64_t>(values.at("vc"));
    uint64_t loaded = 0;
    std::vector<double> all_points;
    for (int level = 0; level <= 15; level++) {
        // The level's own vertices are added before its triangles are checked, as they may use
        // them. Level 0 has one triangle and three vertices, so its indices stay below 3; level 1
        // adds six vertices and may go up to 8.
        loaded += vc[level];
        if (vc[level]) {
            const auto pts = values_of<double>(values.at("v" + std::to_string(level)));
            all_points.insert(all_points.end(), pts.begin(), pts.end());
        }
        if (!values.count("t" + std::to_string(level))) continue;
        for (int32_t index : values_of<int32_t>(values.at("t" + std::to_string(level)))) {
            EXPECT_GE(index, 0);
            EXPECT_LT((uint64_t)index, loaded) << "level " << level;
        }
    }
    // Every vertex is stored once, the unused anchors included
    EXPECT_EQ(all_points.size(), lm.mesh().points.size());
}

// Each side of the box moves outwards by 1.01 times its own absolute value, not by a share of the
// extent. For 2 to 10 the low side becomes 2 - 2.02 = -0.02 and the high side 10 + 10.1 = 20.1;
// for -10 to -2 the same amounts apply mirrored. A side at 0 does not move.
TEST_F(LodLevelsTest, QuantisationBoxIsWidenedFromEachSide) {
    struct Case {
        const char *name;
        double lo, hi;
        float qlo, qhi;
    };
    const Case cases[] = {
        {"from zero", 0, 1, 0.0f, 2.01f},
        {"positive", 2, 10, -0.02f, 20.1f},
        {"negative", -10, -2, -20.1f, 0.02f},
    };
    uint64_t key = 4000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        const double lo = c.lo, hi = c.hi;
        m.add_point(lo, lo, lo);
        m.add_point(hi, lo, lo);
        m.add_point(lo, hi, lo);
        m.add_point(lo, lo, hi);
        // The first face lies flat at the low z; the second brings in the high one, so the box
        // spans the full range on each axis.
        m.add_face(0, 1, 2);
        m.add_face(0, 1, 3);
        ASSERT_EQ(cache(m, ++key, 1.0), key);
        const Bytes bb = stored(key).at("bb");
        ASSERT_EQ(bb.size(), 72u);
        EXPECT_EQ(values_of<float>(Bytes(bb.begin() + 48, bb.end())),
                  (std::vector<float>{c.qlo, c.qlo, c.qlo, c.qhi, c.qhi, c.qhi}));
    }
}

// Widening by a multiple of the bound leaves 0 at 0, so the quantisation range of z stays empty.
// The triangle must still get its level from x and y.
TEST_F(LodLevelsTest, FlatMeshThroughZeroIsCached) {
    // Every z is 0: that axis has no extent and a single cell
    Mesh m;
    m.add_point(0, 0, 0);
    m.add_point(1, 0, 0);
    m.add_point(0, 1, 0);
    m.add_face(0, 1, 2);
    ASSERT_EQ(cache(m, 4100, 1.0), 4100u);
    const auto values = stored(4100);
    std::vector<uint64_t> counts(17, 0);
    counts[1] = 1;
    EXPECT_EQ(values_of<uint64_t>(values.at("tc")), counts);
    // The bounding box keeps a sliver of extent on the flat axis
    const Bytes &bb = values.at("bb");
    ASSERT_EQ(bb.size(), 72u);
    EXPECT_EQ(values_of<double>(Bytes(bb.begin(), bb.begin() + 48)),
              (std::vector<double>{0, 0, -SMALL_FASTF, 1, 1, SMALL_FASTF}));
}

// The added corner repeats the position of another corner of its face. No grid, however fine, puts
// the two in different cells, so the triangle is kept in level 15 instead of being dropped.
TEST_F(LodLevelsTest, CoincidentCornersGoToTheLastLevel) {
    Mesh m = tetrahedron();
    const int twin = m.add_point(1, 0, 0);
    m.add_face(0, 1, twin);
    ASSERT_EQ(cache(m, 4200, 1.0), 4200u);
    const auto tc = values_of<uint64_t>(stored(4200).at("tc"));
    EXPECT_EQ(tc[1], 4u);
    EXPECT_EQ(tc[15], 1u);
}

// The key covers the raw bytes of the coordinates, then those of the face indices. Swapping the
// two updates would give another key. The ratio is not part of it, so one mesh has one entry
// whatever ratio it is cached with.
TEST_F(LodLevelsTest, MeshKeyIsTheHashOfPointsThenFaces) {
    const Mesh m = tetrahedron();
    zu_data_hash_state *h = zu_data_hash_create();
    zu_data_hash_update(h, m.points.data(), m.points.size() * sizeof(double));
    zu_data_hash_update(h, m.faces.data(), m.faces.size() * sizeof(int));
    const uint64_t expected = zu_data_hash_val(h);
    zu_data_hash_destroy(h);

    EXPECT_EQ(cache(m, 0, 1.0), expected);
    // Cached already: the same key again, nothing rewritten even for another ratio
    EXPECT_EQ(cache(m, 0, 0.66), expected);
    EXPECT_EQ(values_of<double>(stored(expected).at("sw")), std::vector<double>{1.0});
}

// A caller's key is taken at its word and not checked against the mesh. To replace a mesh under
// its key, it has to be cleared first. Had the second mesh been written, level 2 would count three
// triangles.
TEST_F(LodLevelsTest, ChosenKeyAlreadyCachedIsKeptEvenForAnotherMesh) {
    const Mesh m = tetrahedron();
    ASSERT_EQ(cache(m, 5000, 1.0), 5000u);
    LevelMesh other;
    other.add_triangles(2, 3);
    EXPECT_EQ(cache(other.mesh(), 5000, 1.0), 5000u);
    const auto tc = values_of<uint64_t>(stored(5000).at("tc"));
    EXPECT_EQ(tc[1], 4u);
    EXPECT_EQ(tc[2], 0u);
}

// The four faces of the tetrahedron are 0 to 3, so the added ones are reported as 4 and 5, in
// input order. Skipping them must not fail the call, and counts and bounding box must be those of
// the plain tetrahedron.
TEST_F(LodLevelsTest, BadFacesAreSkipped) {
    Mesh m = tetrahedron();
    m.add_face(0, 1, 4);   // index equal to the point count
    m.add_face(-1, 1, 2);  // negative index
    LogCapture log;
    ASSERT_EQ(cache(m, 6000, 1.0), 6000u);
    EXPECT_EQ(log.text(), "bad face 4 - skipping\nbad face 5 - skipping\n");
    const auto values = stored(6000);
    std::vector<uint64_t> counts(17, 0);
    counts[1] = 4;
    EXPECT_EQ(values_of<uint64_t>(values.at("tc")), counts);
    const Bytes &bb = values.at("bb");
    EXPECT_EQ(values_of<double>(Bytes(bb.begin(), bb.begin() + 48)),
              (std::vector<double>{0, 0, 0, 1, 1, 1}));
}

// Normals come as nine doubles for each input triangle, one vector per corner. Triangles are
// sorted by level when stored, so their normals have to move along. The mesh is built with level 1
// before level 0 to make the stored order differ from the input order.
TEST_F(LodLevelsTest, NormalsFollowTheirTriangles) {
    LevelMesh lm;
    lm.add_triangles(1, 1);
    lm.add_triangles(0, 1);
    // Corner normals numbered by triangle and corner
    std::vector<double> normals;
    for (int t = 0; t < 2; t++)
        for (int corner = 0; corner < 3; corner++)
            normals.insert(normals.end(), {t + 0.0, corner + 0.0, 7.0});
    ASSERT_EQ(cache(lm.mesh(), 6100, 1.0, reinterpret_cast<const vect_t *>(normals.data())), 6100u);
    const auto values = stored(6100);
    // Triangle 1 is the level-0 one, triangle 0 the level-1 one
    const std::vector<double> vn0 = values_of<double>(values.at("vn0"));
    const std::vector<double> vn1 = values_of<double>(values.at("vn1"));
    EXPECT_EQ(vn0, (std::vector<double>{1, 0, 7, 1, 1, 7, 1, 2, 7}));
    EXPECT_EQ(vn1, (std::vector<double>{0, 0, 7, 0, 1, 7, 0, 2, 7}));
    // Level 15 holds just the anchors here. Normals belong to triangles, so a level without
    // triangles has none.
    EXPECT_EQ(values.count("vn15"), 0u);
}

// A null context, point array or face array and a count of zero are each refused with 0, and the
// store must show that no header was written either.
TEST_F(LodLevelsTest, NothingToCache) {
    const Mesh m = tetrahedron();
    EXPECT_EQ(zv_mesh_lod_cache(nullptr, m.pts(), 4, nullptr, m.faces.data(), 4, 0, 1.0), 0u);
    EXPECT_EQ(zv_mesh_lod_cache(ctx_, nullptr, 4, nullptr, m.faces.data(), 4, 0, 1.0), 0u);
    EXPECT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), 4, nullptr, nullptr, 4, 0, 1.0), 0u);
    EXPECT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), 0, nullptr, m.faces.data(), 4, 0, 1.0), 0u);
    EXPECT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), 4, nullptr, m.faces.data(), 0, 0, 1.0), 0u);
    zv_mesh_lod_context_destroy(ctx_);
    ctx_ = nullptr;
    EXPECT_TRUE(read_store(kDbStore).empty());
    ctx_ = zv_mesh_lod_context_create(kDbPath);
}

// Writes past this many bytes of any file fail (instead of raising SIGXFSZ) while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // With the default action the signal would end the process at the first write over the
        // limit; ignored, it lets the write fail with an error the library can handle. It has to
        // be ignored before the limit is lowered and restored only after the limit is raised
        // again.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights. The limit applies to the whole process, so the
        // object should live no longer than the call under test.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_;
    sighandler_t old_handler_;
};

TEST_F(LodLevelsTest, FailedWriteLeavesNothingUnderTheKey) {
    // The headers fit below the limit, the vertices of level 3 do not
    LevelMesh lm;
    // 60000 vertices of 24 bytes make 1440000 bytes, well over the limit of 524288 set below.
    lm.add_triangles(3, 20000);
    {
        FileSizeLimit limit(512 * 1024);
        EXPECT_EQ(cache(lm.mesh(), 7000, 1.0), 0u);
    }
    // Headers written before the failure must not survive it, or the key would look cached and the
    // retry below would return it without writing the mesh.
    EXPECT_EQ(zv_mesh_lod_create(ctx_, 7000), nullptr);
    EXPECT_TRUE(stored(7000).empty());

    // The store still takes the mesh once there is room
    EXPECT_EQ(cache(lm.mesh(), 7000, 1.0), 7000u);
    zv_mesh_lod *lod = zv_mesh_lod_create(ctx_, 7000);
    EXPECT_NE(lod, nullptr);
    zv_mesh_lod_destroy(lod);
}

// Next value in [0, 1) of a fixed integer sequence, the same on every machine.
double next_unit(uint64_t &state) {
    // The unsigned product wraps modulo 2^64, which the language defines. The top 53 bits then fit
    // a double exactly, so scaling by 2^-53 rounds nothing and the largest result is just below 1.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (double)(state >> 11) * 0x1p-53;
}

// A jittered height field of nx x ny quads, some triangles of three scattered points each, and
// the awkward cases: heights of 0 and -0, a point with a NaN coordinate, a point no face uses, a
// triangle with two coincident corners and a face with an index out of range. Each triangle has
// its own numbered corner normals.
struct RoughMesh {
    Mesh mesh;
    std::vector<double> normals;  // 9 per triangle

    // The mesh depends on the number and order of draws from the fixed seed and on the order of
    // the points and faces added. The test below pins hashes of the result, so any change here
    // changes the expected values.
    RoughMesh(int nx, int ny, int scattered) {
        Mesh &m = mesh;
        uint64_t seed = 12345;
        for (int j = 0; j <= ny; j++) {
            for (int i = 0; i <= nx; i++) {
                // The height is drawn even where the next line replaces it, so the zeros do not
                // shift the rest of the sequence.
                double z = 4.0 * next_unit(seed);
                // 0 and -0 compare equal but differ in their bits, so the hashes tell which one
                // was stored. In a 5 x 3 mesh i + 3j reaches only 14 and just point 0 is affected,
                // with a positive zero; with 300 columns, point 97 of the first row gets -0.
                if ((i + 3 * j) % 97 == 0) z = ((i + j) % 2) ? -0.0 : 0.0;
                m.add_point(i + 0.3 * next_unit(seed), 0.5 * j + 0.3 * next_unit(seed), z);
            }
        }
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                // Points are stored row by row with nx + 1 to a row. For nx = 5, i = 0 and j = 1
                // the corners are a = 6, b = 7, c = 12 and d = 13, and the two triangles share the
                // diagonal from a to d.
                const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
                m.add_face(a, b, d);
                m.add_face(a, d, c);
            }
        }
        for (int t = 0; t < scattered; t++) {
            int corner[3];
            for (int k = 0; k < 3; k++)
                corner[k] = m.add_point(nx * next_unit(seed), 0.5 * ny * next_unit(seed),
                                        4.0 * next_unit(seed));
            m.add_face(corner[0], corner[1], corner[2]);
        }
        const int nan_point = m.add_point(NAN, 1.0, 1.0);
        // Its indices are in range, so this face is not reported as bad; it is cached despite the
        // NaN.
        m.add_face(0, 1, nan_point);
        m.add_point(-3.0, 7.0, 2.0);  // used by no face
        m.add_face(2, 2, 3);
        // One past the last index, so this must stay after the last point is added. It must also
        // stay the second last face, as the test expects the warning for face_count() - 2: face 36
        // of 38 in the small mesh.
        m.add_face(1, 2, (int)m.point_count());
        m.add_face(nx + 2, nx + 3, 4);
        // The skipped face gets normals too, so that the position in the array still matches the
        // input face number. Multiples of 0.125 are exact in a double, so the bytes do not depend
        // on rounding.
        for (size_t t = 0; t < m.face_count(); t++)
            for (int k = 0; k < 9; k++) normals.push_back((double)t + 0.125 * k);
    }
};

// Restricts the calling thread, whose CPU set the library counts, to its first CPU while it lives.
class FirstCpuOnly {
  public:
    // Looks for the lowest CPU the thread may already use, since CPU 0 need not be among them.
    // Threads started from this one while the limit holds inherit the single CPU.
    FirstCpuOnly() {
        sched_getaffinity(0, sizeof(old_), &old_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~FirstCpuOnly() { sched_setaffinity(0, sizeof(old_), &old_); }

  private:
    cpu_set_t old_;
};

// The stored values are a file format: every byte of them is pinned here, as sizes and data
// hashes of the values written for meshes large enough to be worked on in many pieces.
TEST_F(LodLevelsTest, StoredBytesStayTheSame) {
    struct Stored {
        const char *suffix;
        size_t size;
        uint64_t hash;
    };
    struct Case {
        const char *name;
        int nx, ny, scattered;
        bool normals;
        uint64_t key;  // 0: the mesh's hash
        double ratio;
        uint64_t expected_key;
        std::vector<Stored> values;  // in suffix order
    };
    // The last two rows use the same mesh, and their shared levels have equal hashes: neither the
    // normals nor the ratio changes the triangles and vertices, the ratio only decides where they
    // stop. Of 123004 faces, 0.66 is about 81182. Levels 1 and 2 hold 2678 + 46613 = 49291
    // triangles, and the 34243 of level 3 bring the sum to 83534, so level 3 is the highest one
    // stored.
    const Case cases[] = {
        {"small",
         5,
         3,
         4,
         true,
         0,
         -1.0,
         2841038146819842941ull,
         {{"bb", 72, 0x0b11cee4aa3bf87full},
          {"sw", 8, 0xa12f6fc677bc860eull},
          {"t1", 48, 0x1f2eb14662b0253bull},
          {"t15", 12, 0xa749b1a77b6b185dull},
          {"t2", 228, 0x956ac26148a91097ull},
          {"t3", 120, 0x3d83407be79ce340ull},
          {"t4", 36, 0xf5ed38b2cfee9cc1ull},
          {"tc", 136, 0xf20fcde4d9437042ull},
          {"th", 4, 0x9e2100ecb779ed7bull},
          {"v1", 168, 0x5ec4eaaae22b6738ull},
          {"v15", 24, 0xec3a15286d60405bull},
          {"v2", 624, 0x6b749a3762929602ull},
          {"v3", 96, 0xb3469d6cabdca35aull},
          {"vc", 136, 0x16f370f0e6056ab4ull},
          {"vn1", 288, 0x215be0474ef35a37ull},
          {"vn15", 72, 0x2de11fea00b15017ull},
          {"vn2", 1368, 0x42fafe81eab1080full},
          {"vn3", 720, 0x157ac5a2d49432f8ull},
          {"vn4", 216, 0xd5aa9f2f2a0347c8ull}}},
        {"large, hashed, with normals",
         300,
         200,
         3000,
         true,
         0,
         1.0,
         1894624559112341323ull,
         {{"bb", 72, 0xd440eaaf3c16c342ull},       {"sw", 8, 0x949522f153a1a395ull},
          {"t1", 32136, 0x0229bea605054271ull},    {"t15", 12, 0x3f5add7652f21d04ull},
          {"t2", 559356, 0x3894e1161fa11491ull},   {"t3", 410916, 0xe616e517a79c0fc8ull},
          {"t4", 238188, 0x041f9f4647b09654ull},   {"t5", 128712, 0xd18ac67045b51537ull},
          {"t6", 63876, 0x817ea09757a19925ull},    {"t7", 31020, 0x88465f9eec53d1deull},
          {"t8", 11148, 0x5ba169bc6ed8c5d4ull},    {"t9", 672, 0xce1d23e839ad55e8ull},
          {"tc", 136, 0xf8a5af02cc703e4full},      {"th", 4, 0x9e2100ecb779ed7bull},
          {"v1", 172344, 0x3e85d2441730df49ull},   {"v15", 24, 0xec3a15286d60405bull},
          {"v2", 1341984, 0x6c533a723018b37aull},  {"v3", 139944, 0x6c9185a286ee1ebaull},
          {"v4", 12360, 0xc2ba910d82450e00ull},    {"v5", 1296, 0xdafae2fd35c5c668ull},
          {"v6", 96, 0xad7113dae01a0a6dull},       {"v7", 24, 0xddaa05f838872609ull},
          {"vc", 136, 0x237c6cd077fa9282ull},      {"vn1", 192816, 0xb7bf96890393b0d3ull},
          {"vn15", 72, 0x07519467976f3c05ull},     {"vn2", 3356136, 0x4592328dc0418478ull},
          {"vn3", 2465496, 0xf05e4ea222fde45cull}, {"vn4", 1429128, 0x7da1af5be7618a0eull},
          {"vn5", 772272, 0xe72863e0a3fd79c5ull},  {"vn6", 383256, 0x434897862cbad36dull},
          {"vn7", 186120, 0x1253eaf67ea97c0eull},  {"vn8", 66888, 0x3179c6c236fd120aull},
          {"vn9", 4032, 0x535833fc05098a36ull}}},
        {"large at two thirds",
         300,
         200,
         3000,
         false,
         9001,
         0.66,
         9001,
         {{"bb", 72, 0xd440eaaf3c16c342ull},
          {"sw", 8, 0x6725ee90893aaf6dull},
          {"t1", 32136, 0x0229bea605054271ull},
          {"t2", 559356, 0x3894e1161fa11491ull},
          {"t3", 410916, 0xe616e517a79c0fc8ull},
          {"tc", 136, 0x343f1f8b878d4bbdull},
          {"th", 4, 0xb96bf0ae1e7fb2bfull},
          {"v1", 172344, 0x3e85d2441730df49ull},
          {"v2", 1341984, 0x6c533a723018b37aull},
          {"v3", 139944, 0x6c9185a286ee1ebaull},
          {"vc", 136, 0x80bb67a1e08fe986ull}}},
    };
    // The same bytes whether the build may use every CPU or just one
    for (const bool one_cpu : {false, true}) {
        SCOPED_TRACE(one_cpu ? "one CPU" : "every CPU");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Lives until the checks are done, as the normals pointer below points into it.
            const RoughMesh r(c.nx, c.ny, c.scattered);
            const vect_t *normals =
                c.normals ? reinterpret_cast<const vect_t *>(r.normals.data()) : nullptr;
            {
                // Filled only in the second pass. The block ends before stored() is called, so the
                // limit covers just the build.
                std::optional<FirstCpuOnly> limit;
                if (one_cpu) {
                    limit.emplace();
                    // Makes sure the restriction reaches the library's own count; otherwise the
                    // second pass would repeat the first.
                    ASSERT_EQ(zu_avail_cpus(), 1);
                }
                LogCapture log;
                ASSERT_EQ(cache(r.mesh, c.key, c.ratio, normals), c.expected_key);
                EXPECT_EQ(log.text(),
                          "bad face " + std::to_string(r.mesh.face_count() - 2) + " - skipping\n");
            }
            const auto values = stored(c.expected_key);
            // Together with the lookups below this rules out extra values, such as normals in the
            // row that passes none.
            ASSERT_EQ(values.size(), c.values.size());
            for (const Stored &want : c.values) {
                SCOPED_TRACE(want.suffix);
                ASSERT_EQ(values.count(want.suffix), 1u);
                const Bytes &got = values.at(want.suffix);
                EXPECT_EQ(got.size(), want.size);
                EXPECT_EQ(zu_data_hash(got.data(), got.size()), want.hash);
            }
            // The second pass uses the same keys. Without clearing, caching would return at once
            // and the bytes of the first pass would be compared again.
            zv_mesh_lod_clear_cache(ctx_, c.expected_key);
        }
    }
}

}  // namespace

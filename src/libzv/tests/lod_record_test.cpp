// Tests of mesh level-of-detail records: loading header values, walking levels up and down,
// full detail through the caller's callbacks, releasing memory, damaged stored values, and the
// choice of level from a view.

#include <gtest/gtest.h>
#include <string.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "lod_test_util.h"
#include "owned_view.h"

namespace {

using namespace lodtest;

// A scene object owned by the test, with one child.
class TestObj {
  public:
    // Zeroing leaves draw_data, the view pointer and the callbacks null until a test sets them. It
    // has to come before the table set-up, which writes into the same structs. The bounds 0 to 100
    // on each axis are what the visibility tests later compare with the view window.
    TestObj() {
        memset(&obj_, 0, sizeof(obj_));
        memset(&child_, 0, sizeof(child_));
        zu_ptbl_init(&obj_.children, 4, "test children");
        zu_ptbl_init(&child_.children, 4, "test children");
        zu_ptbl_ins(&obj_.children, &child_);
        VSETALL(obj_.bmin, 0);
        VSETALL(obj_.bmax, 100);
    }
    ~TestObj() {
        zu_ptbl_free(&obj_.children);
        zu_ptbl_free(&child_.children);
    }
    zv_scene_obj *s() { return &obj_; }
    zv_scene_obj *child() { return &child_; }
    // Cleared between steps so that a later value of 1 proves the next call set it, not an earlier
    // one.
    void clear_stale() { obj_.stale = child_.stale = 0; }

  private:
    zv_scene_obj obj_;
    zv_scene_obj child_;
};

// Holds at most one record in lod_. A test that destroys that record itself must set lod_ to
// nullptr, or TearDown destroys it a second time.
class LodRecordTest : public LodCacheTest {
  protected:
    void SetUp() override {
        LodCacheTest::SetUp();
        ctx_ = zv_mesh_lod_context_create(kDbPath);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        // The record points to its context, so it goes first. A null lod_ is accepted, which
        // covers tests that never attach.
        zv_mesh_lod_destroy(lod_);
        zv_mesh_lod_context_destroy(ctx_);
        LodCacheTest::TearDown();
    }

    // Stores hand-made values in an emptied cache (with no context open on the store) and
    // reopens the context.
    void store(const StoredMesh &m) {
        // A live record would keep pointing to the context destroyed here, so tests that attach
        // and then store again destroy their record first. A failing ASSERT leaves only this
        // helper; the calling test carries on.
        zv_mesh_lod_context_destroy(ctx_);
        fs::remove_all(lod_dir_);
        ASSERT_TRUE(write_store(kDbStore, m.values));
        ctx_ = zv_mesh_lod_context_create(kDbPath);
        ASSERT_NE(ctx_, nullptr);
    }

    // Creates the record of `key` and hands it to the test object.
    void attach(uint64_t key) {
        // The link is made both ways: level calls take the object and find the record through
        // draw_data, while the record knows its object through scene_obj. lod_ is overwritten, so
        // an earlier record must already be gone.
        lod_ = zv_mesh_lod_create(ctx_, key);
        ASSERT_NE(lod_, nullptr);
        obj_.s()->draw_data = lod_;
        lod_->scene_obj = obj_.s();
    }

    // A level of -1 only asks for the current one. A nonzero reset loads the data again even when
    // the level stays the same.
    int level(int l, int reset = 0) { return zv_mesh_lod_level(obj_.s(), l, reset); }

    zv_mesh_lod_context *ctx_ = nullptr;
    zv_mesh_lod *lod_ = nullptr;
    TestObj obj_;
};

using Triangle = std::array<double, 9>;

// The triangles a record shows, as corner coordinates taken from the stored points.
std::vector<Triangle> shown_triangles(const zv_mesh_lod *lod) {
    std::vector<Triangle> out;
    for (int t = 0; t < lod->face_count; t++) {
        Triangle tri;
        for (int k = 0; k < 3; k++) {
            const int index = lod->faces[3 * t + k];
            EXPECT_GE(index, 0);
            EXPECT_LT(index, lod->orig_point_count);
            // The EXPECTs above only report, so this return is what prevents a read outside
            // orig_points. The shortened list then also fails the callers' comparisons.
            if (index < 0 || index >= lod->orig_point_count) return out;
            for (int axis = 0; axis < 3; axis++) tri[3 * k + axis] = lod->orig_points[index][axis];
        }
        out.push_back(tri);
    }
    return out;
}

TEST_F(LodRecordTest, WalkingLevelsShowsTheTrianglesOfLevelsUpToIt) {
    // Levels 0 to 5 hold 1 to 6 triangles
    LevelMesh lm;
    std::vector<std::set<Triangle>> by_level(6);
    for (int l = 0; l < 6; l++) {
        // The face count before adding marks where the triangles of level l begin, so the loop
        // below files just the new ones under that level.
        const size_t before = lm.mesh().face_count();
        lm.add_triangles(l, l + 1);
        const Mesh &m = lm.mesh();
        for (size_t t = before; t < m.face_count(); t++) {
            Triangle tri;
            for (int k = 0; k < 3; k++)
                for (int axis = 0; axis < 3; axis++)
                    tri[3 * k + axis] = m.points[3 * m.faces[3 * t + k] + axis];
            by_level[l].insert(tri);
        }
    }
    const Mesh &m = lm.mesh();
    // 11 is the cache key, which the call returns on success; attach then opens the record by it.
    // Passing nullptr for the normals is why lod_->normals is expected to stay null below.
    ASSERT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), m.point_count(), nullptr, m.faces.data(),
                                m.face_count(), 11, 1.0),
              11u);
    attach(11);
    EXPECT_EQ(lod_->context, ctx_);
    EXPECT_EQ(lod_->face_count, 0);  // filled by the first level call

    // The order mixes single climbs, drops and jumps over several levels, and comes back to levels
    // already shown, so both adding to and cutting back loaded data are covered.
    for (int target : {0, 3, 5, 3, 1, 5, 2, 0}) {
        SCOPED_TRACE("level " + std::to_string(target));
        ASSERT_EQ(level(target), target);
        std::set<Triangle> expected;
        int tris = 0;
        for (int l = 0; l <= target; l++) {
            // Levels are cumulative: level 3 shows 1 + 2 + 3 + 4 = 10 triangles. No points are
            // shared between them, which gives 30 points.
            expected.insert(by_level[l].begin(), by_level[l].end());
            tris += l + 1;
        }
        EXPECT_EQ(lod_->face_count, tris);
        EXPECT_EQ(lod_->orig_point_count, 3 * tris);
        EXPECT_EQ(lod_->point_count, 3 * tris);
        EXPECT_EQ(lod_->normals, nullptr);
        const std::vector<Triangle> shown = shown_triangles(lod_);
        // Comparing sets makes the order of triangles irrelevant but would hide duplicates; the
        // exact face_count check above catches those.
        EXPECT_EQ(std::set<Triangle>(shown.begin(), shown.end()), expected);
    }

    // The last level adds the unused anchor points
    ASSERT_EQ(level(15), 15);
    EXPECT_EQ(lod_->orig_point_count, (int)m.point_count());
    EXPECT_EQ(lod_->face_count, (int)m.face_count());
}

TEST_F(LodRecordTest, PointsSnapToCellCentresOfTheLevel) {
    // Tetrahedron: quantisation box 0 to 2.01, every triangle of level 1
    const Mesh m = tetrahedron();
    ASSERT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), 4, nullptr, m.faces.data(), 4, 12, 1.0), 12u);
    attach(12);
    for (int axis = 0; axis < 3; axis++) {
        // The record's bounds are those of the mesh itself, 0 to 1, not the wider box used for
        // quantisation.
        EXPECT_EQ(lod_->bmin[axis], 0.0);
        EXPECT_EQ(lod_->bmax[axis], 1.0);
    }

    struct Case {
        const char *name;
        int level;
        double one;  // where a coordinate of 1 lands
    };
    // The float literal is deliberate in effect: 2.01f is about 1e-8 below the double 2.01, and
    // that alone would move the expected positions by more than the 1e-9 tolerance used below.
    const double box = 2.01f;
    // A coordinate of 1 quantises to 65535 / 2.01, about 32604.5 units. A cell of level 1 spans
    // 16384 units, so 1 falls between 16384 and 32768, whose centre is 24576.
    const Case cases[] = {
        // Level 1 has four cells a side; 1 lies in the second, centred at 1.5 / 4 of the box
        {"coarse", 1, 24576.0 / 65535.0 * box},
        // Level 15 has one cell per grid unit; 1 lies between units 32604 and 32605
        {"finest", 15, 32604.5 / 65535.0 * box},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(level(c.level), c.level);
        ASSERT_EQ(lod_->point_count, 4);
        for (int p = 0; p < 4; p++) {
            for (int axis = 0; axis < 3; axis++) {
                const double orig = lod_->orig_points[p][axis];
                // orig_points must hold the stored coordinates untouched; snapping shows only in
                // points.
                EXPECT_TRUE(orig == 0.0 || orig == 1.0);
                // 0 lies on a cell boundary and stays
                EXPECT_NEAR(lod_->points[p][axis], orig == 0.0 ? 0.0 : c.one, 1e-9);
            }
        }
    }
}

TEST_F(LodRecordTest, SnappedPointsStayWithinHalfACell) {
    // Points from 0 to 152 along x in a box of 0 to 100: the last ones lie past the grid
    store(StoredMesh::with_levels(15, 16));
    attach(77);
    // The final 15 comes after a drop to 0, so points that were cut away and loaded again are
    // checked for snapping too.
    for (int target : {15, 12, 7, 3, 0, 15}) {
        SCOPED_TRACE("level " + std::to_string(target));
        ASSERT_EQ(level(target), target);
        // A cell is 2^(15 - level) grid units wide out of 65535 across a box of 100. Half a cell
        // is therefore about 0.00076 at level 15 and about 25 at level 0.
        const double half_cell = 0.5 * (double)(1 << (15 - target)) / 65535.0 * 100.0;
        ASSERT_EQ(lod_->point_count, 3 * (target + 1));
        for (int p = 0; p < lod_->point_count; p++) {
            const double x = lod_->orig_points[p][0];
            if (x > 100) continue;
            EXPECT_LE(fabs(lod_->points[p][0] - x), half_cell + 1e-9) << "x " << x;
        }
    }
}

TEST_F(LodRecordTest, FlatAxisThroughZeroStaysUnsnapped) {
    Mesh m;
    m.add_point(0, 0, 0);
    m.add_point(1, 0, 0);
    m.add_point(0, 1, 0);
    m.add_face(0, 1, 2);
    ASSERT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), 3, nullptr, m.faces.data(), 1, 13, 1.0), 13u);
    attach(13);
    ASSERT_EQ(level(1), 1);
    ASSERT_EQ(lod_->point_count, 3);
    for (int p = 0; p < 3; p++) {
        // All z values are 0, so the mesh has no extent on this axis. A NaN from scaling by it
        // would fail here as well, since NaN equals nothing.
        EXPECT_EQ(lod_->points[p][2], 0.0);
        EXPECT_FALSE(std::isnan(lod_->points[p][0]));
    }
}

TEST_F(LodRecordTest, QueriesAndRepeatsChangeNothing) {
    store(StoredMesh::with_levels(15, 4));
    attach(77);
    // The first load counts as a change and marks both the object and its child stale. The flags
    // are then cleared to show that a query and a repeat of the same level leave them alone.
    ASSERT_EQ(level(2), 2);
    EXPECT_EQ(obj_.s()->stale, 1);
    EXPECT_EQ(obj_.child()->stale, 1);
    obj_.clear_stale();

    EXPECT_EQ(level(-1), 2);
    EXPECT_EQ(level(2), 2);
    EXPECT_EQ(obj_.s()->stale, 0);
    EXPECT_EQ(obj_.child()->stale, 0);
    EXPECT_EQ(lod_->face_count, 3);

    ASSERT_EQ(level(1), 1);
    EXPECT_EQ(obj_.s()->stale, 1);
    EXPECT_EQ(obj_.child()->stale, 1);

    // Its draw_data is null, so there is no record to ask and the call answers -1, as it does for
    // a null object.
    TestObj empty;
    EXPECT_EQ(zv_mesh_lod_level(empty.s(), 1, 0), -1);
    EXPECT_EQ(zv_mesh_lod_level(nullptr, 1, 0), -1);
}

// Counts of the detail callbacks and the data they were given.
struct DetailCalls {
    int setup = 0, clear = 0, freed = 0;
    void *last_data = nullptr;
};
// The callbacks are plain functions and cannot capture anything, so their counts live in a global.
// It outlasts a single test, which is why each test that installs callbacks resets it first.
DetailCalls g_calls;
int kFullFaces[3] = {0, 1, 2};

int setup_full(zv_mesh_lod *lod, void *data) {
    g_calls.setup++;
    g_calls.last_data = data;
    // Only the faces are filled in; points and their counts are left as found. The test of
    // entering full detail relies on that to see whether stale point arrays remain.
    lod->face_count = 1;
    lod->faces = kFullFaces;
    return 0;
}
int clear_full(zv_mesh_lod *, void *data) {
    g_calls.clear++;
    g_calls.last_data = data;
    return 0;
}
int free_full(zv_mesh_lod *, void *data) {
    g_calls.freed++;
    g_calls.last_data = data;
    return 0;
}

TEST_F(LodRecordTest, FullDetailAboveTheHighestCachedLevel) {
    g_calls = DetailCalls();
    int data = 0;
    // Levels 0 to 7 are cached, so 5 and 2 below come from the cache while 9 and 12 go to the
    // callbacks.
    store(StoredMesh::with_levels(7, 8));
    attach(77);
    zv_mesh_lod_detail_setup_clbk(lod_, setup_full, &data);
    zv_mesh_lod_detail_clear_clbk(lod_, clear_full);
    zv_mesh_lod_detail_free_clbk(lod_, free_full);

    ASSERT_EQ(level(5), 5);
    EXPECT_EQ(lod_->face_count, 6);

    ASSERT_EQ(level(9), 9);
    EXPECT_EQ(g_calls.setup, 1);
    EXPECT_EQ(g_calls.last_data, &data);
    EXPECT_EQ(lod_->faces, kFullFaces);  // the caller's data stays in place

    obj_.clear_stale();
    // Moving from 9 to 12 stays within full detail: the data is neither cleared nor set up again,
    // yet the level has changed and the object is still marked stale.
    ASSERT_EQ(level(12), 12);
    EXPECT_EQ(g_calls.setup, 1);
    EXPECT_EQ(g_calls.clear, 0);
    EXPECT_EQ(lod_->faces, kFullFaces);
    EXPECT_EQ(obj_.s()->stale, 1);

    // Dropping back into the cached range calls the clear callback once, then levels 0 to 2 are
    // loaded: 3 triangles with 9 points.
    ASSERT_EQ(level(2), 2);
    EXPECT_EQ(g_calls.setup, 1);
    EXPECT_EQ(g_calls.clear, 1);
    EXPECT_EQ(lod_->face_count, 3);
    EXPECT_EQ(lod_->orig_point_count, 9);

    zv_mesh_lod_destroy(lod_);
    lod_ = nullptr;
    EXPECT_EQ(g_calls.freed, 1);
    // Each callback overwrites last_data, so this is the pointer the free callback got. It was
    // handed over only with the setup callback, and all three share it.
    EXPECT_EQ(g_calls.last_data, &data);
}

TEST_F(LodRecordTest, InstallingNothingChangesNothing) {
    g_calls = DetailCalls();
    store(StoredMesh::with_levels(1, 2));
    attach(77);
    zv_mesh_lod_detail_setup_clbk(lod_, setup_full, nullptr);
    // A null callback does not remove the installed one: setup_full still runs once for level 4,
    // which lies above the highest cached level 1. The calls with a null record must return
    // quietly.
    zv_mesh_lod_detail_setup_clbk(lod_, nullptr, nullptr);
    zv_mesh_lod_detail_clear_clbk(lod_, nullptr);
    zv_mesh_lod_detail_free_clbk(lod_, nullptr);
    zv_mesh_lod_detail_setup_clbk(nullptr, setup_full, nullptr);
    zv_mesh_lod_detail_clear_clbk(nullptr, clear_full);
    zv_mesh_lod_detail_free_clbk(nullptr, free_full);
    ASSERT_EQ(level(4), 4);
    EXPECT_EQ(g_calls.setup, 1);
    ASSERT_EQ(level(0), 0);
    // clear_full was offered only together with a null record, so nothing is there to call on the
    // way down.
    EXPECT_EQ(g_calls.clear, 0);
}

TEST_F(LodRecordTest, MemshrinkThenResetReloads) {
    store(StoredMesh::with_levels(15, 6));
    attach(77);
    for (int target : {4, 0}) {
        SCOPED_TRACE("level " + std::to_string(target));
        ASSERT_EQ(level(target), target);
        const int faces = lod_->face_count;
        ASSERT_EQ(faces, target + 1);
        {
            // The inner scope ends the capture before the checks, so the log holds just what
            // memshrink writes.
            LogCapture log;
            zv_mesh_lod_memshrink(obj_.s());
            EXPECT_EQ(log.text(), "memshrink\n");
        }
        EXPECT_EQ(lod_->face_count, 0);
        EXPECT_EQ(lod_->point_count, 0);
        EXPECT_EQ(lod_->orig_point_count, 0);
        EXPECT_EQ(lod_->faces, nullptr);
        EXPECT_EQ(lod_->points, nullptr);
        EXPECT_EQ(lod_->orig_points, nullptr);
        // The arrays are gone but the level number survives. The next call therefore asks for the
        // level the record already has, and passes reset to get its data loaded again.
        EXPECT_EQ(level(-1), target);

        ASSERT_EQ(level(target, 1), target);
        EXPECT_EQ(lod_->face_count, faces);
        EXPECT_EQ(lod_->orig_point_count, 3 * faces);
        EXPECT_EQ(shown_triangles(lod_).size(), (size_t)faces);
    }
    zv_mesh_lod_memshrink(nullptr);
}

TEST_F(LodRecordTest, EnteringFullDetailLeavesNoPointerIntoReleasedArrays) {
    // A setup callback that fills only the faces, and none at all
    g_calls = DetailCalls();
    for (bool with_setup : {true, false}) {
        SCOPED_TRACE(with_setup ? "partial setup" : "no setup");
        // store() destroys the context, so the record of the previous round has to go before it.
        // In the first round lod_ is still null.
        zv_mesh_lod_destroy(lod_);
        lod_ = nullptr;
        store(StoredMesh::with_levels(2, 3));
        attach(77);
        if (with_setup) zv_mesh_lod_detail_setup_clbk(lod_, setup_full, nullptr);
        ASSERT_EQ(level(2), 2);
        ASSERT_NE(lod_->orig_points, nullptr);
        // Level 6 is above the highest cached level 2. The cached arrays are released on entry, so
        // every pointer the callback does not fill must be null and every such count 0.
        ASSERT_EQ(level(6), 6);
        EXPECT_EQ(lod_->points, nullptr);
        EXPECT_EQ(lod_->orig_points, nullptr);
        EXPECT_EQ(lod_->point_count, 0);
        EXPECT_EQ(lod_->orig_point_count, 0);
        EXPECT_EQ(lod_->faces, with_setup ? kFullFaces : nullptr);
    }
}

TEST_F(LodRecordTest, MemshrinkAtFullDetailLeavesTheCallersData) {
    g_calls = DetailCalls();
    store(StoredMesh::with_levels(2, 3));
    attach(77);
    zv_mesh_lod_detail_setup_clbk(lod_, setup_full, nullptr);
    ASSERT_EQ(level(6), 6);
    // At full detail faces points to the static kFullFaces, which the record does not own.
    // Releasing it here would free memory that never came from an allocator.
    zv_mesh_lod_memshrink(obj_.s());
    EXPECT_EQ(lod_->faces, kFullFaces);
    EXPECT_EQ(lod_->face_count, 1);
}

TEST_F(LodRecordTest, HeaderValuesDecideWhetherARecordIsMade) {
    struct Case {
        const char *name;
        const char *suffix;
        Bytes value;  // empty: the value is removed
        const char *message;
    };
    // Levels run from 0 to 15, so 16 is the first value out of range.
    const int32_t th_high = 16, th_negative = -1;
    std::vector<uint64_t> huge(17, 0);
    // Two counts of 2^62 add up to 2^63, which no longer fits a signed 64-bit integer.
    huge[0] = 1ull << 62;
    huge[1] = 1ull << 62;
    std::vector<uint64_t> past_int(17, 0);
    // Each count fits an int by itself; only the total, 2^31, is one more than an int can hold. A
    // check of single values would let it pass.
    past_int[0] = 0x7fffffff;
    past_int[1] = 1;
    // The count tables hold 17 values of 8 bytes, 136 in all, so 128 bytes is one entry short and
    // 144 one too long. A missing "th" fails without a message, unlike a missing "vc".
    const Case cases[] = {
        {"no th", "th", {}, ""},
        {"short th", "th", Bytes(2, 0),
         "Incorrect data size found loading max LoD POP threshold\n"},
        {"th past the last level", "th", bytes_of(&th_high, 1),
         "Incorrect data size found loading max LoD POP threshold\n"},
        {"negative th", "th", bytes_of(&th_negative, 1),
         "Incorrect data size found loading max LoD POP threshold\n"},
        {"short sw", "sw", Bytes(4, 0),
         "Incorrect data size found loading LoD POP switch threshold\n"},
        {"short vc", "vc", Bytes(128, 0),
         "Incorrect data size found loading level vertex counts\n"},
        {"no vc", "vc", {}, "Incorrect data size found loading level vertex counts\n"},
        {"vc overflowing", "vc", bytes_of(huge),
         "Incorrect data size found loading level vertex counts\n"},
        {"tc past int", "tc", bytes_of(past_int),
         "Incorrect data size found loading level triangle counts\n"},
        {"long tc", "tc", Bytes(144, 0),
         "Incorrect data size found loading level triangle counts\n"},
        {"short bb", "bb", Bytes(64, 0), "Incorrect data size found loading cached bounds data\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoredMesh m = StoredMesh::with_levels(3, 4);
        if (c.value.empty())
            m.erase(c.suffix);
        else
            m.set(c.suffix, c.value);
        store(m);
        // Capturing starts after the store is written, so only the output of creating the record
        // is compared.
        LogCapture log;
        EXPECT_EQ(zv_mesh_lod_create(ctx_, m.key), nullptr);
        EXPECT_EQ(log.text(), c.message);
    }

    // Without "sw" the record is made all the same
    StoredMesh m = StoredMesh::with_levels(3, 4);
    // The value is optional but checked when present: the "short sw" case above was refused.
    m.erase("sw");
    store(m);
    zv_mesh_lod *lod = zv_mesh_lod_create(ctx_, m.key);
    EXPECT_NE(lod, nullptr);
    zv_mesh_lod_destroy(lod);

    EXPECT_EQ(zv_mesh_lod_create(nullptr, m.key), nullptr);
    EXPECT_EQ(zv_mesh_lod_create(ctx_, 0), nullptr);
    zv_mesh_lod_destroy(nullptr);
}

TEST_F(LodRecordTest, DamagedLevelValuesStopTheLoad) {
    struct Case {
        const char *name;
        const char *suffix;
        Bytes value;  // empty: the value is removed
        const char *message;
        int faces_at_3;  // triangles shown after asking for level 3
        int points_at_3;
    };
    // Each level brings three points, so level 2 owns 6 to 8, and loading up to level 3 makes 0 to
    // 11 valid.
    const int32_t ahead[3] = {6, 7, 12};  // 12: the first point of level 4, not loaded
    const int32_t negative[3] = {6, -1, 8};
    // Three corners with three components each for the single triangle of level 1: 72 bytes,
    // against the 64 of the wrong-sized case.
    const std::vector<double> normals(9 * 1, 0.5);
    // Points of all wanted levels load before triangles. A short "v2" leaves the 6 points of
    // levels 0 and 1 and no triangle beyond level 0, while a missing "t1" still leaves all 12
    // points. A bad "t2" keeps the triangles of levels 0 and 1. Normals of the wrong size are
    // reported but cost no triangles.
    const Case cases[] = {
        {"points of level 2 short", "v2", Bytes(48, 0),
         "Incorrect data size found loading level 2 point data\n", 1, 6},
        {"triangles of level 1 missing",
         "t1",
         {},
         "Incorrect data size found loading level 1 tri data\n",
         1,
         12},
        {"triangle uses a point not loaded", "t2", bytes_of(ahead, 3),
         "Incorrect data size found loading level 2 tri data\n", 2, 12},
        {"negative triangle index", "t2", bytes_of(negative, 3),
         "Incorrect data size found loading level 2 tri data\n", 2, 12},
        {"normals of the wrong size", "vn1", Bytes(64, 0),
         "Incorrect data size found loading level 1 normal data\n", 4, 12},
        {"normals present", "vn1", bytes_of(normals), "", 4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_mesh_lod_destroy(lod_);
        lod_ = nullptr;
        StoredMesh m = StoredMesh::with_levels(15, 6);
        if (c.value.empty())
            m.erase(c.suffix);
        else
            m.set(c.suffix, c.value);
        store(m);
        attach(m.key);
        LogCapture log;
        // The requested level is returned even when loading stopped early, so the counts below,
        // not the level, tell how much is shown.
        ASSERT_EQ(level(3), 3);
        EXPECT_EQ(log.text(), c.message);
        EXPECT_EQ(lod_->face_count, c.faces_at_3);
        EXPECT_EQ(lod_->orig_point_count, c.points_at_3);
        EXPECT_EQ(lod_->point_count, c.points_at_3);
        EXPECT_EQ(shown_triangles(lod_).size(), (size_t)c.faces_at_3);

        // Cutting back to level 2 never adds what was not loaded
        ASSERT_EQ(level(2), 2);
        // Level 2 holds at most 3 triangles and 9 points, but damage may have left fewer: with the
        // short "v2" the limits are 1 and 6.
        EXPECT_LE(lod_->face_count, std::min(c.faces_at_3, 3));
        EXPECT_LE(lod_->orig_point_count, std::min(c.points_at_3, 9));
        EXPECT_EQ(shown_triangles(lod_).size(), (size_t)lod_->face_count);
    }
}

TEST_F(LodRecordTest, CuttingBackDropsTrianglesPastTheKeptPoints) {
    // The level-0 triangle uses a point of level 3: loading levels 0 to 3 in one go lets it
    // through, cutting back to level 0 must not show it
    StoredMesh m = StoredMesh::with_levels(5, 6);
    // Point 9 is the first point of level 3.
    const int32_t reaching[3] = {0, 1, 9};
    m.set("t0", bytes_of(reaching, 3));
    store(m);
    {
        LogCapture log;
        // Creating the record already reads level 0. Just points 0 to 2 are loaded then, so index
        // 9 is out of range and the message appears.
        attach(m.key);
        EXPECT_EQ(log.text(), "Incorrect data size found loading level 0 tri data\n");
    }
    // Level 7 is above the highest cached level 5, so the cached arrays are released. The step to
    // 3 then has to load levels 0 to 3 together; with 12 points present index 9 is valid and all 4
    // triangles show.
    ASSERT_EQ(level(7), 7);
    ASSERT_EQ(level(3), 3);
    EXPECT_EQ(lod_->face_count, 4);
    EXPECT_EQ(shown_triangles(lod_).size(), 4u);

    // Three points are kept, and the one triangle of level 0 needs point 9, so nothing is left to
    // show.
    ASSERT_EQ(level(0), 0);
    EXPECT_EQ(lod_->point_count, 3);
    EXPECT_EQ(lod_->face_count, 0);
}

TEST_F(LodRecordTest, SceneObjectFreeReleasesTheRecord) {
    g_calls = DetailCalls();
    store(StoredMesh::with_levels(3, 4));
    OwnedView view(false);
    zv_scene_obj *s = zv_obj_get(view.v(), ZV_MESH_LOD);
    ASSERT_NE(s, nullptr);
    // Kept in a local rather than in lod_, because the object's free callback destroys this record
    // and TearDown must not do so again.
    zv_mesh_lod *lod = zv_mesh_lod_create(ctx_, 77);
    ASSERT_NE(lod, nullptr);
    zv_mesh_lod_detail_free_clbk(lod, free_full);
    lod->scene_obj = s;
    s->draw_data = lod;
    s->update_callback = zv_mesh_lod_view;
    s->free_callback = zv_mesh_lod_free;
    ASSERT_EQ(zv_mesh_lod_level(s, 3, 0), 3);

    // Giving the object back runs its free callback, which destroys the record, calls the detail
    // free callback and clears draw_data.
    zv_obj_put(s);
    EXPECT_EQ(g_calls.freed, 1);
    EXPECT_EQ(s->draw_data, nullptr);
    zv_mesh_lod_free(nullptr);
}

// A mesh whose quantisation box diagonal is 100, seen in views of size 1000 unless changed.
class LodViewTest : public LodRecordTest {
  protected:
    void SetUp() override {
        // The base set-up must run first: it opens the context that store() then closes and
        // replaces.
        LodRecordTest::SetUp();
        StoredMesh m = StoredMesh::with_levels(15, 16);
        store(m);
        attach(m.key);
    }

    // Makes the view's oriented box hold everything near the mesh.
    static void see_all(zview *v) {
        // The extents reach 1000 from the origin along each axis, well past the object's bounds of
        // 0 to 100.
        VSETALL(v->gv_obb_center, 0);
        VSET(v->gv_obb_extent1, 1000, 0, 0);
        VSET(v->gv_obb_extent2, 0, 1000, 0);
        VSET(v->gv_obb_extent3, 0, 0, 1000);
    }
};

TEST_F(LodViewTest, LevelFollowsViewSizeAndScale) {
    struct Case {
        const char *name;
        double view_size;
        double lod_scale;
        int level;
    };
    // The threshold is a hundredth of the view size, and the level is the number of halvings that
    // bring the diagonal of 100 below it. Size 10000 gives 100, which the mesh equals but is not
    // below, so one halving is needed. Size 20000 gives 200 and needs none. lod_scale multiplies
    // the result, 4 * 1.5 = 6, and 4 * 10 = 40 is clamped to 15.
    const Case cases[] = {
        // Threshold 10: 100 / 16 is below it, 100 / 8 is not
        {"size 1000", 1000, 1.0, 4},
        {"scaled up", 1000, 1.5, 6},
        {"clamped", 1000, 10.0, 15},
        {"scaled to nothing", 1000, 0.0, 0},
        {"mesh below threshold", 20000, 1.0, 0},
        {"mesh far above threshold", 0.001, 1.0, 15},
        {"just at threshold", 10000, 1.0, 1},
    };
    OwnedView view(false);
    zview *v = view.v();
    see_all(v);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v->gv_size = c.view_size;
        v->gv_settings->lod_scale = c.lod_scale;
        EXPECT_EQ(zv_mesh_lod_view(obj_.s(), v, 0), c.level);
        // The query confirms that the returned level was really set on the record.
        EXPECT_EQ(level(-1), c.level);
    }
}

TEST_F(LodViewTest, VisibilityGatesTheChange) {
    OwnedView view(false);
    zview *v = view.v();
    // 9 differs from the 4 this view would choose, so the result tells whether the level was
    // changed. It is set again before each later step for the same reason.
    ASSERT_EQ(level(9), 9);

    // Outside the oriented box and no perspective: the level stays
    VSET(v->gv_obb_center, 1e6, 1e6, 1e6);
    VSET(v->gv_obb_extent1, 1, 0, 0);
    VSET(v->gv_obb_extent2, 0, 1, 0);
    VSET(v->gv_obb_extent3, 0, 0, 1);
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), v, 0), 9);

    // With a perspective the corners are tried against the window
    v->gv_perspective = 45;
    // Identity matrices leave the corners of the bounds where they are, at 0 and 100, so they can
    // be compared with the window values directly.
    MAT_IDN(v->gv_perspective_mat);
    MAT_IDN(v->gv_model2view);
    v->gv_wmin[0] = v->gv_wmin[1] = -1000;
    v->gv_wmax[0] = v->gv_wmax[1] = 1000;
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), v, 0), 4);

    // A window that only touches the bounds still counts
    ASSERT_EQ(level(9), 9);
    v->gv_wmin[0] = v->gv_wmin[1] = 100;
    v->gv_wmax[0] = v->gv_wmax[1] = 200;
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), v, 0), 4);

    ASSERT_EQ(level(9), 9);
    // Raising the lower x limit half a unit past the corner at 100 is enough to hide the object,
    // although y still touches: the overlap is needed on both axes.
    v->gv_wmin[0] = 100.5;
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), v, 0), 9);

    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), nullptr, 0), -1);
    EXPECT_EQ(zv_mesh_lod_view(nullptr, v, 0), -1);
    TestObj empty;
    EXPECT_EQ(zv_mesh_lod_view(empty.s(), v, 0), -1);
}

TEST_F(LodViewTest, PerspectiveViewsOfTheSetEnlargeTheSize) {
    // The object belongs to a view of a set; another member looks through a perspective that
    // triples distances, so the mesh counts as 300 long
    OwnedView own(true);
    zview *member = own.v();
    zview *w = static_cast<zview *>(calloc(1, sizeof(zview)));
    // The second view has to join the set, since the object knows only member and reaches w
    // through the set they share.
    zv_init(w, own.set());
    zv_set_add_view(own.set(), w);
    see_all(member);
    see_all(w);
    w->gv_perspective = 45;
    MAT_IDN(w->gv_perspective_mat);
    // These are the diagonal entries for x, y and z, so every distance is multiplied by 3.
    w->gv_perspective_mat[0] = w->gv_perspective_mat[5] = w->gv_perspective_mat[10] = 3;
    obj_.s()->view = member;

    // This view has no perspective and is not in the set. Judged by it alone the mesh would get
    // level 4, so a result of 5 must come from w: 300 / 32 is about 9.4, 300 / 16 is 18.75.
    OwnedView looking(false);
    see_all(looking.v());
    // Threshold 10: 300 / 32 is below it, 300 / 16 is not
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), looking.v(), 0), 5);

    // The same perspective on the object's own view when it has no set
    OwnedView alone(false);
    see_all(alone.v());
    alone.v()->gv_perspective = 45;
    MAT_COPY(alone.v()->gv_perspective_mat, w->gv_perspective_mat);
    obj_.s()->view = alone.v();
    // The level is already 5 from the check above; going back to 0 makes the next 5 a fresh
    // result.
    ASSERT_EQ(level(0), 0);
    EXPECT_EQ(zv_mesh_lod_view(obj_.s(), looking.v(), 0), 5);

    // The object belongs to the fixture and outlives the local views, so its pointer is cleared
    // before they go. w leaves the set before it is freed, so the set keeps no pointer to it;
    // zv_free then releases its contents and free the block from calloc.
    obj_.s()->view = nullptr;
    zv_set_rm_view(own.set(), w);
    zv_free(w);
    free(w);
}

}  // namespace

// BoT copies, face removal, and the ray-traced thin-face and CSG-miss checks.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "bot_cube.h"

using namespace bot_test;

namespace {

constexpr double kTinyTol = VUNITIZE_TOL;  // 2^-23, what the mesh tools pass

// A face table holding the given indices; freed with the object.
struct FaceTable {
    zu_ptbl t;
    explicit FaceTable(std::initializer_list<size_t> idx = {}) {
        zu_ptbl_init(&t, 8, "test faces");
        for (size_t i : idx) zu_ptbl_ins(&t, (void *)i);
    }
    ~FaceTable() { zu_ptbl_free(&t); }
    std::vector<size_t> indices() const {
        std::vector<size_t> out;
        for (int64_t i = 0; i < t.count; i++) out.push_back((size_t)ZU_PTBL_GET(&t, i));
        return out;
    }
};

// Each face as its three corner points, so meshes can be compared whatever their vertex order.
std::vector<std::array<double, 9>> face_points(const rt_bot_internal *bot) {
    std::vector<std::array<double, 9>> out;
    for (size_t f = 0; f < bot->num_faces; f++) {
        std::array<double, 9> a;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++)
                a[3 * k + c] = bot->vertices[3 * (size_t)bot->faces[3 * f + k] + c];
        out.push_back(a);
    }
    return out;
}

template <typename T>
void expect_copied(const T *a, const T *b, size_t n, const char *what) {
    SCOPED_TRACE(what);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::equal(a, a + n, b));
}

TEST(BotDup, DeepCopyOfEveryArray) {
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces, RT_BOT_PLATE, RT_BOT_CW);
    bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_HAS_TEXTURE_UVS;
    for (size_t i = 0; i < 12; i++) bot->thickness[i] = 0.5 + (double)i;
    zu_bitv_set(bot->face_mode, 3);
    bot->num_normals = 2;
    bot->normals = static_cast<double *>(zu_malloc(6 * 8, "n"));
    for (int i = 0; i < 6; i++) bot->normals[i] = i;
    bot->num_face_normals = 12;
    bot->face_normals = static_cast<int *>(zu_calloc(36, 4, "fn"));
    bot->face_normals[7] = 1;
    bot->num_uvs = 1;
    bot->uvs = static_cast<double *>(zu_malloc(3 * 8, "uv"));
    bot->uvs[0] = 0.25;
    bot->uvs[1] = 0.75;
    bot->uvs[2] = 0;
    bot->num_face_uvs = 12;
    bot->face_uvs = static_cast<int *>(zu_calloc(36, 4, "fuv"));

    rt_bot_internal *cp = rt_bot_dup(bot);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->magic, RT_BOT_INTERNAL_MAGIC);
    EXPECT_EQ(cp->bot_mode, RT_BOT_PLATE);
    EXPECT_EQ(cp->orientation, RT_BOT_CW);
    EXPECT_EQ(cp->bot_flags, bot->bot_flags);
    ASSERT_EQ(cp->num_faces, 12u);
    ASSERT_EQ(cp->num_vertices, 8u);
    expect_copied(bot->faces, cp->faces, 36, "faces");
    expect_copied(bot->vertices, cp->vertices, 24, "vertices");
    expect_copied(bot->thickness, cp->thickness, 12, "thickness");
    ASSERT_NE(cp->face_mode, nullptr);
    EXPECT_NE(cp->face_mode, bot->face_mode);
    EXPECT_TRUE(zu_bitv_test(cp->face_mode, 3));
    EXPECT_FALSE(zu_bitv_test(cp->face_mode, 2));
    ASSERT_EQ(cp->num_normals, 2u);
    expect_copied(bot->normals, cp->normals, 6, "normals");
    ASSERT_EQ(cp->num_face_normals, 12u);
    expect_copied(bot->face_normals, cp->face_normals, 36, "face normals");
    ASSERT_EQ(cp->num_uvs, 1u);
    expect_copied(bot->uvs, cp->uvs, 3, "uvs");
    ASSERT_EQ(cp->num_face_uvs, 12u);
    expect_copied(bot->face_uvs, cp->face_uvs, 36, "face uvs");
    free_bot(bot);
    free_bot(cp);
}

TEST(BotDup, CountWithoutArrayIsNotCopied) {
    EXPECT_EQ(rt_bot_dup(nullptr), nullptr);
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    bot->num_normals = 5;  // no array behind it
    bot->num_uvs = 2;
    rt_bot_internal *cp = rt_bot_dup(bot);
    EXPECT_EQ(cp->num_normals, 0u);
    EXPECT_EQ(cp->normals, nullptr);
    EXPECT_EQ(cp->num_uvs, 0u);
    EXPECT_EQ(cp->thickness, nullptr);
    EXPECT_EQ(cp->face_mode, nullptr);
    bot->num_normals = 0;
    bot->num_uvs = 0;
    free_bot(bot);
    free_bot(cp);
}

TEST(BotRemoveFaces, KeepsTheOtherFacesAndOnlyTheirVertices) {
    // The cube plus an unused vertex, with plate data and normals that the result must drop.
    std::vector<double> verts = kCubeVerts;
    verts.insert(verts.end(), {50, 50, 50});
    rt_bot_internal *ref = new_bot(verts, kCubeFaces);
    const std::vector<std::array<double, 9>> all = face_points(ref);
    free_bot(ref);
    struct Case {
        const char *name;
        std::vector<size_t> remove;
        size_t vertices;
    };
    const Case cases[] = {
        {"indices the mesh lacks", {100, 12}, 8},
        {"one side of the cube", {0, 1}, 8},
        {"all but three faces", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_bot_internal *bot = new_bot(verts, kCubeFaces, RT_BOT_PLATE, RT_BOT_CW);
        bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS;
        bot->num_normals = 1;
        bot->normals = static_cast<double *>(zu_calloc(3, 8, "n"));
        FaceTable rm;
        for (size_t i : c.remove) zu_ptbl_ins(&rm.t, (void *)i);

        rt_bot_internal *out = rt_bot_remove_faces(&rm.t, bot);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bot_mode, RT_BOT_PLATE);
        EXPECT_EQ(out->orientation, RT_BOT_CW);
        EXPECT_EQ(out->bot_flags, RT_BOT_HAS_SURFACE_NORMALS);
        EXPECT_EQ(out->num_vertices, c.vertices);
        EXPECT_EQ(out->thickness, nullptr);
        EXPECT_EQ(out->face_mode, nullptr);
        EXPECT_EQ(out->num_normals, 0u);
        EXPECT_EQ(out->normals, nullptr);
        std::vector<std::array<double, 9>> expect;
        for (size_t f = 0; f < all.size(); f++)
            if (std::find(c.remove.begin(), c.remove.end(), f) == c.remove.end())
                expect.push_back(all[f]);
        EXPECT_EQ(face_points(out), expect);
        free_bot(bot);
        free_bot(out);
    }
}

TEST(BotRemoveFaces, TwoOrFewerLeftGivesAnEmptyMesh) {
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    for (size_t keep : {2u, 1u, 0u}) {
        SCOPED_TRACE(keep);
        FaceTable rm;
        for (size_t i = keep; i < 12; i++) zu_ptbl_ins(&rm.t, (void *)i);
        rt_bot_internal *out = rt_bot_remove_faces(&rm.t, bot);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->num_faces, 0u);
        EXPECT_EQ(out->faces, nullptr);
        EXPECT_EQ(out->num_vertices, 0u);
        EXPECT_EQ(out->vertices, nullptr);
        EXPECT_EQ(out->magic, RT_BOT_INTERNAL_MAGIC);
        free_bot(out);
    }
    free_bot(bot);
}

TEST(BotRemoveFaces, RefusedInputs) {
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    FaceTable empty;
    FaceTable one({0});
    EXPECT_EQ(rt_bot_remove_faces(nullptr, bot), nullptr);
    EXPECT_EQ(rt_bot_remove_faces(&empty.t, bot), nullptr);
    EXPECT_EQ(rt_bot_remove_faces(&one.t, nullptr), nullptr);
    // A kept face naming a vertex the mesh lacks would be read out of bounds.
    bot->faces[3 * 5 + 2] = 8;
    EXPECT_EQ(rt_bot_remove_faces(&one.t, bot), nullptr);
    free_bot(bot);
}

// The cube and a slab 0.0004 thick (10 x 10 across), both solid BoTs in one database. The slab
// is thinner than the default distance tolerance, within which the ray tracer merges its hits,
// so it is traced with a finer one.
class BotCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.store("cube.s", kCubeVerts, kCubeFaces);
        slab_verts_ = kCubeVerts;
        for (size_t i = 2; i < slab_verts_.size(); i += 3)
            if (slab_verts_[i] > 0) slab_verts_[i] = kSlab;
        db_.store("slab.s", slab_verts_, kCubeFaces);
    }
    static constexpr double kSlab = 0.0004;
    static constexpr double kFineTol = 1e-5;
    BotDb db_;
    std::vector<double> slab_verts_;
};

TEST_F(BotCheck, ClosedCubePassesBothChecks) {
    rt_i *rtip = db_.prepare("cube.s");
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    FaceTable thin, csg;
    EXPECT_EQ(rt_bot_thin_check(&thin.t, bot, rtip, 0, kTinyTol), 0);
    EXPECT_EQ(rt_bot_csg_miss_check(&csg.t, bot, rtip, 0), 0);
    EXPECT_TRUE(thin.indices().empty());
    EXPECT_TRUE(csg.indices().empty());
    free_bot(bot);
}

TEST_F(BotCheck, SlabFacesAreThinAndSlivers) {
    rt_i *rtip = db_.prepare("slab.s", kFineTol);
    rt_bot_internal *bot = new_bot(slab_verts_, kCubeFaces);
    const std::vector<size_t> big_faces = {0, 1, 2, 3};  // z = 0 and z = kSlab
    FaceTable thin, csg;
    EXPECT_EQ(rt_bot_thin_check(&thin.t, bot, rtip, 0, 0.001), 1);
    EXPECT_EQ(thin.indices(), big_faces);
    EXPECT_EQ(rt_bot_csg_miss_check(&csg.t, bot, rtip, 0), 1);
    EXPECT_EQ(csg.indices(), big_faces);
    // Thicker than the limit: nothing is thin.
    FaceTable none;
    EXPECT_EQ(rt_bot_thin_check(&none.t, bot, rtip, 0, 0.0003), 0);
    EXPECT_TRUE(none.indices().empty());
    free_bot(bot);
}

TEST_F(BotCheck, MissedFaceIsThinButNoSliver) {
    // The checked mesh has a face far from anything loaded: its ray misses.
    std::vector<double> verts = kCubeVerts;
    verts.insert(verts.end(), {100, 100, 100, 101, 100, 100, 100, 101, 100});
    std::vector<int> faces = kCubeFaces;
    faces.insert(faces.end(), {8, 9, 10});
    rt_i *rtip = db_.prepare("cube.s");
    rt_bot_internal *bot = new_bot(verts, faces);
    FaceTable thin, csg;
    EXPECT_EQ(rt_bot_thin_check(&thin.t, bot, rtip, 0, kTinyTol), 1);
    EXPECT_EQ(thin.indices(), std::vector<size_t>{12});
    EXPECT_EQ(rt_bot_csg_miss_check(&csg.t, bot, rtip, 0), 0);
    EXPECT_TRUE(csg.indices().empty());
    free_bot(bot);
}

// A face with a corner at no finite place, or so large that its normal overflows, has no
// inward direction, like a face without area: it is reported, and no ray with a point or
// direction that is not a number is shot (in an instance where nothing was prepared, such a ray
// ended the process in the cell walk).
TEST_F(BotCheck, FacesWithoutAFiniteNormalAreMissedNotShot) {
    rt_i *rtip = rt_i_create(db_.dbip());
    rt_prep(rtip);
    std::vector<double> verts = kCubeVerts;
    verts.insert(verts.end(), {0, 0, 0, 1e200, 0, 0, 0, 1e200, 0, 0, 0, 0, 1, 0, 0, 0, NAN, 0});
    std::vector<int> faces = kCubeFaces;
    faces.insert(faces.end(), {8, 9, 10, 11, 12, 13});
    rt_bot_internal *bot = new_bot(verts, faces);
    const int64_t before = rt_uniresource.re_nshootray;
    FaceTable thin;
    EXPECT_EQ(rt_bot_thin_check(&thin.t, bot, rtip, 0, kTinyTol), 1);
    EXPECT_EQ(thin.indices().size(), 14u);  // nothing is loaded: every ray misses
    EXPECT_EQ(rt_uniresource.re_nshootray - before, 12);
    free_bot(bot);
    rt_i_destroy(rtip);
}

// Appends the box lo..hi to a mesh, wound as the cube.
void add_box(std::vector<double> *verts, std::vector<int> *faces, const std::array<double, 3> &lo,
             const std::array<double, 3> &hi) {
    const int base = (int)(verts->size() / 3);
    for (size_t i = 0; i < kCubeVerts.size(); i++)
        verts->push_back(kCubeVerts[i] > 0 ? hi[i % 3] : lo[i % 3]);
    for (int f : kCubeFaces) faces->push_back(base + f);
}

// Rows of boxes in one mesh, the checks' rays running along the row through the boxes beyond
// their own (and along a long bar, inside it far past their start): only the x sides of the one
// box thinner than the limit are thin, wherever it stands in the row, and nothing else is.
TEST_F(BotCheck, ThinFacesAmongBoxesAlongTheirRays) {
    struct Case {
        const char *name;
        int boxes;      // unit cubes 3 apart along x
        int thin_at;    // the box made 0.0004 thick in x, or -1
        double bar;     // length of a bar along x beside the row, or 0
    };
    const Case cases[] = {
        {"slab first", 40, 0, 0.0},
        {"slab in the middle", 40, 21, 0.0},
        {"slab last", 40, 39, 0.0},
        {"no slab, a long bar", 40, -1, 1000.0},
        {"slab in the middle, a long bar", 40, 17, 1000.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> verts;
        std::vector<int> faces;
        std::vector<size_t> want;
        for (int i = 0; i < c.boxes; i++) {
            const double x = 3.0 * i;
            if (i == c.thin_at)
                for (size_t f = 8; f < 12; f++) want.push_back(faces.size() / 3 + f);
            add_box(&verts, &faces, {x, 0, 0}, {x + (i == c.thin_at ? kSlab : 1.0), 1, 1});
        }
        if (c.bar > 0) add_box(&verts, &faces, {-5, 3, 0}, {c.bar - 5, 4, 1});
        BotDb db;
        db.store("row.s", verts, faces);
        rt_i *rtip = db.prepare("row.s", kFineTol);
        rt_bot_internal *bot = new_bot(verts, faces);
        FaceTable thin;
        EXPECT_EQ(rt_bot_thin_check(&thin.t, bot, rtip, 0, 0.001), want.empty() ? 0 : 1);
        EXPECT_EQ(thin.indices(), want);
        free_bot(bot);
    }
}

TEST_F(BotCheck, WithoutTableTheCheckStopsAtTheFirstFace) {
    rt_i *rtip = db_.prepare("slab.s", kFineTol);
    rt_bot_internal *bot = new_bot(slab_verts_, kCubeFaces);
    const int64_t before = rt_uniresource.re_nshootray;
    EXPECT_EQ(rt_bot_thin_check(nullptr, bot, rtip, 0, 0.001), 1);
    EXPECT_EQ(rt_uniresource.re_nshootray - before, 1);
    free_bot(bot);
}

TEST_F(BotCheck, NothingIsShotForOtherModesOrMissingInputs) {
    rt_i *rtip = db_.prepare("slab.s", kFineTol);
    struct Case {
        const char *name;
        int mode;
        bool with_rtip;
        bool with_faces;
    };
    const Case cases[] = {
        {"plate", RT_BOT_PLATE, true, true},
        {"plate without cosine", RT_BOT_PLATE_NOCOS, true, true},
        {"surface", RT_BOT_SURFACE, true, true},
        {"no instance", RT_BOT_SOLID, false, true},
        {"no faces", RT_BOT_SOLID, true, false},
    };
    const int64_t before = rt_uniresource.re_nshootray;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_bot_internal *bot =
            new_bot(slab_verts_, c.with_faces ? kCubeFaces : std::vector<int>{}, c.mode);
        rt_i *r = c.with_rtip ? rtip : nullptr;
        FaceTable out;
        EXPECT_EQ(rt_bot_thin_check(&out.t, bot, r, 0, 0.001), 0);
        EXPECT_EQ(rt_bot_csg_miss_check(&out.t, bot, r, 0), 0);
        EXPECT_TRUE(out.indices().empty());
        free_bot(bot);
    }
    EXPECT_EQ(rt_bot_thin_check(nullptr, nullptr, rtip, 0, 0.001), 0);
    EXPECT_EQ(rt_bot_csg_miss_check(nullptr, nullptr, rtip, 0), 0);
    EXPECT_EQ(rt_uniresource.re_nshootray, before);
}

}  // namespace

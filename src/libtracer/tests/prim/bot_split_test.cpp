// BoT regrouping: splitting into edge-connected parts, axis patches, merging and list release.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <zu/bitv.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <array>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

using Tri = std::array<std::array<double, 3>, 3>;

// A bare BoT record built from vertex and face lists, released on destruction.
struct Mesh {
    rt_bot_internal *bot;

    Mesh(const std::vector<double> &verts, const std::vector<int> &faces,
         int mode = RT_BOT_SOLID, int orient = RT_BOT_CCW) {
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = (unsigned char)orient;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        if (!verts.empty()) {
            bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "test vertices"));
            memcpy(bot->vertices, verts.data(), verts.size() * 8);
        }
        if (!faces.empty()) {
            bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "test faces"));
            memcpy(bot->faces, faces.data(), faces.size() * 4);
        }
        if ((mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) && bot->num_faces) {
            bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "test thickness"));
            bot->face_mode = zu_bitv_new(bot->num_faces);
        }
    }
    ~Mesh() {
        rt_bot_internal_free(bot);
        zu_free(bot, "test bot");
    }
};

// Faces as coordinate triples, so that meshes with renumbered vertices compare equal.
std::vector<Tri> tris(const rt_bot_internal *b) {
    std::vector<Tri> out;
    for (size_t f = 0; f < b->num_faces; f++) {
        Tri t;
        for (int k = 0; k < 3; k++) {
            int v = b->faces[3 * f + k];
            EXPECT_GE(v, 0);
            EXPECT_LT((size_t)v, b->num_vertices);
            for (int c = 0; c < 3; c++) t[k][c] = b->vertices[3 * v + c];
        }
        out.push_back(t);
    }
    return out;
}

// The source faces with the given indices, in that order, as coordinate triples.
std::vector<Tri> pick(const rt_bot_internal *src, const std::vector<int> &which) {
    std::vector<Tri> all = tris(src), out;
    for (int i : which) out.push_back(all[i]);
    return out;
}

std::vector<rt_bot_internal *> bots_of(rt_bot_list *head) {
    std::vector<rt_bot_internal *> out;
    for (zu_list *p = head->l.forw; p != &head->l; p = p->forw)
        out.push_back(reinterpret_cast<rt_bot_list *>(p)->bot);
    return out;
}

// Two disjoint tetrahedra: faces 0-3 on vertices 0-3, faces 4-7 on vertices 4-7.
const std::vector<double> kTwoTetVerts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                          10, 0, 0, 11, 0, 0, 10, 1, 0, 10, 0, 1};
const std::vector<int> kTwoTetFaces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2,
                                       4, 6, 5, 4, 5, 7, 5, 6, 7, 4, 7, 6};

// Unit cube, vertex x + 2y + 4z at (x, y, z); twelve triangles wound outward, two per side in
// the order -Z, +Z, -Y, +Y, -X, +X.
const std::vector<double> kCubeVerts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                        0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
const std::vector<int> kCubeFaces = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};

TEST(BotSplit, TwoTetrahedraGiveTwoPartsHigherFacesSecond) {
    Mesh m(kTwoTetVerts, kTwoTetFaces);
    rt_bot_list *parts = rt_bot_split(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(parts);
    ASSERT_EQ(2u, b.size());
    for (rt_bot_internal *p : b) {
        EXPECT_EQ(4u, p->num_faces);
        EXPECT_EQ(4u, p->num_vertices);
        EXPECT_EQ(RT_BOT_SOLID, p->bot_mode);
        EXPECT_EQ(RT_BOT_CCW, p->orientation);
    }
    // Every face of a tetrahedron touches the others, so the walk reaches them in falling index
    // order from the highest; the part lists them in the reverse of that order.
    EXPECT_EQ(pick(m.bot, {0, 1, 2, 3}), tris(b[0]));
    EXPECT_EQ(pick(m.bot, {4, 5, 6, 7}), tris(b[1]));
    // The source mesh is untouched.
    EXPECT_EQ(std::vector<int>(kTwoTetFaces),
              std::vector<int>(m.bot->faces, m.bot->faces + kTwoTetFaces.size()));
    rt_bot_list_free(parts, 1);
}

TEST(BotSplit, ConnectivityCases) {
    struct Case {
        const char *name;
        std::vector<double> verts;
        std::vector<int> faces;
        size_t parts;
    };
    const Case cases[] = {
        {"closed cube is one part", kCubeVerts, kCubeFaces, 0},
        {"single face", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0},
        {"no faces", {}, {}, 0},
        {"triangles sharing a vertex only",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0},
         {0, 1, 2, 0, 3, 4},
         2},
        {"edge shared in opposite direction", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3}, 0},
        // The first face reaches the third only through the second.
        {"chain through a middle face",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5},
         {0, 1, 2, 5, 6, 7, 1, 3, 2, 3, 4, 1},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m(c.verts, c.faces);
        rt_bot_list *parts = rt_bot_split(m.bot);
        std::vector<rt_bot_internal *> b = bots_of(parts);
        EXPECT_EQ(c.parts, b.size());
        size_t faces = 0;
        for (rt_bot_internal *p : b) faces += p->num_faces;
        if (c.parts) {
            EXPECT_EQ(m.bot->num_faces, faces);
        }
        rt_bot_list_free(parts, 1);
    }
}

TEST(BotSplit, ChainKeepsConnectedFacesTogether) {
    // Faces 0, 2, 3 form a strip; face 1 stands apart.
    Mesh m({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5},
           {0, 1, 2, 5, 6, 7, 1, 3, 2, 3, 4, 1});
    rt_bot_list *parts = rt_bot_split(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(parts);
    ASSERT_EQ(2u, b.size());
    // Seed 3 reaches 2, then 2 reaches 0: listed 0, 2, 3. The lone face is found second and
    // so comes first.
    EXPECT_EQ(pick(m.bot, {1}), tris(b[0]));
    EXPECT_EQ(3u, b[0]->num_vertices);
    EXPECT_EQ(pick(m.bot, {0, 2, 3}), tris(b[1]));
    EXPECT_EQ(5u, b[1]->num_vertices);
    rt_bot_list_free(parts, 1);
}

TEST(BotSplit, PlatePartsKeepThicknessAndFaceMode) {
    Mesh m(kTwoTetVerts, kTwoTetFaces, RT_BOT_PLATE);
    for (size_t i = 0; i < 8; i++) m.bot->thickness[i] = 1.0 + (double)i;
    zu_bitv_set(m.bot->face_mode, 1);
    zu_bitv_set(m.bot->face_mode, 6);
    rt_bot_list *parts = rt_bot_split(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(parts);
    ASSERT_EQ(2u, b.size());
    for (size_t part = 0; part < 2; part++) {
        SCOPED_TRACE(part);
        rt_bot_internal *p = b[part];
        ASSERT_NE(nullptr, p->thickness);
        ASSERT_NE(nullptr, p->face_mode);
        for (size_t j = 0; j < 4; j++) {
            size_t src = 4 * part + j;  // faces keep their order inside a tetrahedron's part
            EXPECT_EQ(1.0 + (double)src, p->thickness[j]);
            EXPECT_EQ(src == 1 || src == 6, zu_bitv_test(p->face_mode, j) != 0);
        }
    }
    rt_bot_list_free(parts, 1);
}

TEST(BotSplit, VertexOutOfRangeGivesEmptyListWithMessage) {
    Mesh m({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 9});
    LogCapture log;
    rt_bot_list *parts = rt_bot_split(m.bot);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&parts->l));
    EXPECT_NE(std::string::npos, log.text().find("rt_bot_split")) << log.text();
    rt_bot_list_free(parts, 1);
}

TEST(BotPatches, OutwardCubeGivesSixPatchesPlusZFirst) {
    Mesh m(kCubeVerts, kCubeFaces);
    rt_bot_list *patches = rt_bot_patches(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(patches);
    ASSERT_EQ(6u, b.size());
    // +Z, -Z, +Y, -Y, +X, -X; inside a patch the higher source face comes first.
    const std::vector<std::vector<int>> expect = {{3, 2}, {1, 0}, {7, 6}, {5, 4}, {11, 10}, {9, 8}};
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(2u, b[i]->num_faces);
        EXPECT_EQ(4u, b[i]->num_vertices);
        EXPECT_EQ(pick(m.bot, expect[i]), tris(b[i]));
    }
    rt_bot_list_free(patches, 1);
}

TEST(BotPatches, TiesGoToTheEarlierDirection) {
    // Face 0 faces (1, 1, 0) / sqrt 2 exactly between +X and +Y; face 1 faces -Z; face 2 is a
    // degenerate (zero-normal) triangle.
    Mesh m({1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 2, 2, 0},
           {0, 1, 2, 3, 1, 0, 3, 4, 5});
    rt_bot_list *patches = rt_bot_patches(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(patches);
    ASSERT_EQ(3u, b.size());
    EXPECT_EQ(pick(m.bot, {1}), tris(b[0]));  // -Z
    EXPECT_EQ(pick(m.bot, {0}), tris(b[1]));  // +X, not +Y
    EXPECT_EQ(pick(m.bot, {2}), tris(b[2]));  // -X for the zero normal
    rt_bot_list_free(patches, 1);
}

TEST(BotPatches, FewerThanTwoFacesGiveEmptyList) {
    Mesh m({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    rt_bot_list *patches = rt_bot_patches(m.bot);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&patches->l));
    rt_bot_list_free(patches, 1);
}

TEST(BotListFree, ClearFlagLeavesTheBotsToTheCaller) {
    Mesh m(kTwoTetVerts, kTwoTetFaces);
    rt_bot_list *parts = rt_bot_split(m.bot);
    std::vector<rt_bot_internal *> b = bots_of(parts);
    ASSERT_EQ(2u, b.size());
    rt_bot_list_free(parts, 0);
    for (rt_bot_internal *p : b) {
        EXPECT_EQ(RT_BOT_INTERNAL_MAGIC, p->magic);
        EXPECT_EQ(4u, p->num_faces);
        EXPECT_EQ(4u, tris(p).size());
        rt_bot_internal_free(p);
        zu_free(p, "test part");
    }
}

TEST(BotMerge, OffsetsFacesByTheVerticesBeforeThem) {
    Mesh a({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 1, 2, 3});
    Mesh b({2, 0, 0, 3, 0, 0, 2, 1, 0, 2, 0, 1, 3, 3, 3}, {0, 1, 4});
    Mesh c({5, 0, 0, 6, 0, 0, 5, 1, 0, 5, 0, 1, 6, 6, 6, 7, 7, 7}, {5, 4, 0, 1, 2, 3});
    const rt_bot_internal *in[] = {a.bot, b.bot, c.bot};
    rt_bot_internal *m = rt_bot_merge(3, in);
    EXPECT_EQ(15u, m->num_vertices);
    ASSERT_EQ(5u, m->num_faces);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 1, 2, 3, 4, 5, 8, 14, 13, 9, 10, 11, 12}),
              std::vector<int>(m->faces, m->faces + 15));
    EXPECT_EQ(3.0, m->vertices[3 * 8 + 0]);  // b's last vertex
    EXPECT_EQ(7.0, m->vertices[3 * 14 + 2]);  // c's last vertex
    EXPECT_EQ(RT_BOT_SOLID, m->bot_mode);
    EXPECT_EQ(RT_BOT_UNORIENTED, m->orientation);
    rt_bot_internal_free(m);
    zu_free(m, "merged");
}

TEST(BotMerge, ModesFlagsAndPlates) {
    LogCapture log;
    Mesh surf({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_SURFACE);
    Mesh solid({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_SOLID, RT_BOT_CW);
    solid.bot->bot_flags = RT_BOT_USE_FLOATS | RT_BOT_USE_NORMALS;
    const rt_bot_internal *in[] = {surf.bot, solid.bot};
    rt_bot_internal *m = rt_bot_merge(2, in);
    EXPECT_EQ(RT_BOT_SURFACE, m->bot_mode);
    EXPECT_EQ(RT_BOT_UNORIENTED, m->orientation);
    EXPECT_EQ(RT_BOT_USE_NORMALS, m->bot_flags);  // the float bit is not carried
    const std::string warn = "rt_bot_merge(): Warning: not all bots share same mode\n";
    EXPECT_EQ(warn, log.text());
    rt_bot_internal_free(m);
    zu_free(m, "merged");

    Mesh p1({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_PLATE);
    Mesh p2({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 1, 0}, RT_BOT_PLATE);
    p1.bot->thickness[0] = 1.5;
    p2.bot->thickness[1] = 4.0;
    zu_bitv_set(p2.bot->face_mode, 1);
    const rt_bot_internal *plates[] = {p1.bot, p2.bot};
    m = rt_bot_merge(2, plates);
    ASSERT_NE(nullptr, m->thickness);
    ASSERT_NE(nullptr, m->face_mode);
    EXPECT_EQ(std::vector<double>({1.5, 0.0, 4.0}),
              std::vector<double>(m->thickness, m->thickness + 3));
    EXPECT_FALSE(zu_bitv_test(m->face_mode, 0));
    EXPECT_FALSE(zu_bitv_test(m->face_mode, 1));
    EXPECT_TRUE(zu_bitv_test(m->face_mode, 2));
    rt_bot_internal_free(m);
    zu_free(m, "merged");
}

TEST(BotMerge, SurfaceNormalFlagAloneIsReportedPerInput) {
    LogCapture log;
    Mesh a({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    Mesh b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    a.bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS;
    const rt_bot_internal *in[] = {a.bot, b.bot};
    rt_bot_internal *m = rt_bot_merge(2, in);
    EXPECT_EQ(RT_BOT_HAS_SURFACE_NORMALS, m->bot_flags);
    EXPECT_EQ(0u, m->num_normals);
    EXPECT_EQ("not yet copying surface normals\nnot yet copying surface normals\n", log.text());
    rt_bot_internal_free(m);
    zu_free(m, "merged");
}

TEST(BotMerge, NothingToMerge) {
    rt_bot_internal *m = rt_bot_merge(0, nullptr);
    EXPECT_EQ(RT_BOT_INTERNAL_MAGIC, m->magic);
    EXPECT_EQ(0, m->bot_mode);
    EXPECT_EQ(0u, m->num_faces);
    EXPECT_EQ(nullptr, m->faces);
    rt_bot_internal_free(m);
    zu_free(m, "merged");
}

TEST(BotSplitDeathTest, BadMagicStops) {
    EXPECT_EXIT(
        {
            rt_bot_internal bogus;
            memset(&bogus, 0, sizeof(bogus));
            bogus.magic = 0x12345678;
            rt_bot_split(&bogus);
        },
        testing::ExitedWithCode(12), "s/b rt_bot_internal\\(x626f7472\\)");
}

}  // namespace

// BoT drawing: wireframe, bounding box for large meshes, filled triangles with corner normals.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <vector>

namespace {

// Owns one mesh record and the wrapper that carries it. The destructor frees the mesh through ip,
// so bot is only a shortcut to the same memory, and copying a Bot would free it twice.
struct Bot {
    rt_db_internal ip;
    rt_bot_internal *bot;

    Bot(const std::vector<double> &verts, const std::vector<int> &faces,
        int orient = RT_BOT_CCW) {
        RT_DB_INTERNAL_INIT(&ip);
        // Zeroed allocation matters: normals, flags and any array skipped below stay null or zero.
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SURFACE;
        bot->orientation = (unsigned char)orient;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        // With no vertices the pointer stays null and the count is 0, which the "no vertices" case
        // relies on. The factor 8 is the size of a double, as 4 below is that of an int.
        if (!verts.empty()) {
            bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "test vertices"));
            memcpy(bot->vertices, verts.data(), verts.size() * 8);
        }
        if (!faces.empty()) {
            bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "test faces"));
            memcpy(bot->faces, faces.data(), faces.size() * 4);
        }
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        // From here the destructor's call on ip releases the record and its arrays, so they must
        // come from the library's allocator.
        ip.idb_ptr = bot;
    }
    ~Bot() { rt_db_free_internal(&ip); }
};

// A vector list head whose chunks are freed with it.
struct VList {
    zu_list head;
    // The head must be initialised before any plot call, because plotting checks it and stops the
    // program on a bad one.
    VList() { ZU_LIST_INIT(&head); }
    ~VList() { zv_vlist_cleanup(&head); }

    struct Cmd {
        int cmd;
        std::array<double, 3> p;
        // Coordinates are compared exactly, without tolerance, so the tests use small whole
        // numbers and axis-aligned normals.
        bool operator==(const Cmd &o) const { return cmd == o.cmd && p == o.p; }
    };
    std::vector<Cmd> cmds() const {
        std::vector<Cmd> out;
        // The list is a ring: the walk ends on returning to the head, which holds no commands
        // itself. Chunks are flattened in order, so callers needn't know where one ends.
        for (const zu_list *l = head.forw; l != &head; l = l->forw) {
            // The cast relies on the list links being the first member of each chunk.
            auto *c = reinterpret_cast<const zv_vlist *>(l);
            for (size_t i = 0; i < c->nused; i++)
                out.push_back({c->cmd[i], {c->pt[i][0], c->pt[i][1], c->pt[i][2]}});
        }
        return out;
    }
    // Reports how many commands each chunk holds, which cmds() hides.
    std::vector<size_t> chunk_sizes() const {
        std::vector<size_t> out;
        for (const zu_list *l = head.forw; l != &head; l = l->forw)
            out.push_back(reinterpret_cast<const zv_vlist *>(l)->nused);
        return out;
    }
};

// n triangles, each on three vertices of its own, spread along x from 0 to n + 1 and y 0..2.
Bot strip(size_t n) {
    std::vector<double> v;
    std::vector<int> f;
    for (size_t i = 0; i < n; i++) {
        double x = (double)i;
        // Triangle i spans x from i to i + 1, y from 0 to 2 and z from -1 to 3. No vertex is
        // shared, so the mesh bounds follow directly from n.
        v.insert(v.end(), {x, 0, -1, x + 1, 0, 0, x, 2, 3});
        f.insert(f.end(), {(int)(3 * i), (int)(3 * i + 1), (int)(3 * i + 2)});
    }
    return Bot(v, f);
}

struct View {
    zview v;
    View(size_t threshold) {
        memset(&v, 0, sizeof(v));
        zv_init(&v, nullptr);
        // The settings pointer is null after the memset and usable only once zv_init has run, so
        // the threshold has to be set last.
        v.gv_settings->bot_threshold = threshold;
    }
    ~View() { zv_free(&v); }
};

TEST(BotPlot, ThresholdChoosesWireframeOrBox) {
    struct Case {
        const char *name;
        size_t faces;
        bool with_view;
        size_t threshold;
        size_t commands;
    };
    // Wireframe takes four commands per face, so 12 faces give 48 and 11 give 44, while the box
    // always takes 16. The box is chosen when the threshold is not zero and the face count reaches
    // it; equality is enough. Without a view there is no threshold, so the wireframe is drawn.
    const Case cases[] = {
        {"no view", 12, false, 0, 48},
        {"threshold 0 is no limit", 12, true, 0, 48},
        {"threshold equal to the face count", 12, true, 12, 16},
        {"threshold above the face count", 11, true, 12, 44},
        {"threshold below the face count", 40, true, 12, 16},
        {"threshold one", 1, true, 1, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b = strip(c.faces);
        View view(c.threshold);
        VList vl;
        // Calling through the table also checks that the mesh type's plot entry is filled in;
        // later tests call rt_bot_plot directly.
        EXPECT_EQ(0, OBJ[ID_BOT].ft_plot(&vl.head, &b.ip, nullptr, nullptr,
                                         c.with_view ? &view.v : nullptr));
        EXPECT_EQ(c.commands, zv_vlist_cmd_cnt(&vl.head));
    }
}

TEST(BotPlot, WireframeClosesEachTriangle) {
    // The second face lists its vertices as 3, 2, 1, so the expected output shows that corners are
    // drawn in index order, not sorted.
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2, 3, 2, 1});
    VList vl;
    rt_bot_plot(&vl.head, &b.ip, nullptr, nullptr, nullptr);
    using C = VList::Cmd;
    // One move and three draws make a triangle, the last draw returning to the first corner.
    const std::vector<C> want = {
        {ZV_VLIST_LINE_MOVE, {0, 0, 0}}, {ZV_VLIST_LINE_DRAW, {1, 0, 0}},
        {ZV_VLIST_LINE_DRAW, {0, 1, 0}}, {ZV_VLIST_LINE_DRAW, {0, 0, 0}},
        {ZV_VLIST_LINE_MOVE, {5, 5, 5}}, {ZV_VLIST_LINE_DRAW, {0, 1, 0}},
        {ZV_VLIST_LINE_DRAW, {1, 0, 0}}, {ZV_VLIST_LINE_DRAW, {5, 5, 5}},
    };
    EXPECT_EQ(want, vl.cmds());
}

TEST(BotPlot, BoxModeDrawsTheMeshBounds) {
    Bot b = strip(3);  // x 0..3, y 0..2, z -1..3
    // Three faces reach a threshold of 2, which selects the box.
    View view(2);
    VList vl;
    rt_bot_plot(&vl.head, &b.ip, nullptr, nullptr, &view.v);
    std::vector<VList::Cmd> got = vl.cmds();
    ASSERT_EQ(16u, got.size());
    const double x0 = 0, y0 = 0, z0 = -1, x1 = 3, y1 = 2, z1 = 3;
    // Each row is one stroke of three edges: along the bottom, up a vertical and back along the
    // top. Four strokes cover the twelve box edges once each, so no stroke needs a closing draw.
    const std::array<std::array<double, 3>, 16> pts = {{
        {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1},
        {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
        {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1},
        {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1},
    }};
    for (size_t i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        // A move starts each group of four points; the other three are draws.
        EXPECT_EQ(i % 4 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW, got[i].cmd);
        EXPECT_EQ(pts[i], got[i].p);
    }
}

TEST(BotPlot, ThirtySixCommandsSpillIntoASecondChunk) {
    Bot b = strip(9);
    VList vl;
    rt_bot_plot(&vl.head, &b.ip, nullptr, nullptr, nullptr);
    // Nine triangles need 36 commands and a chunk takes 35, so the closing draw of the last
    // triangle lands alone in the second chunk. A triangle may therefore be split across chunks.
    EXPECT_EQ(std::vector<size_t>({35, 1}), vl.chunk_sizes());
    // Appending to a list that already holds commands continues its last chunk.
    Bot one = strip(1);
    // Four more commands join the single one in the last chunk, giving 5 rather than a third
    // chunk.
    rt_bot_plot(&vl.head, &one.ip, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<size_t>({35, 5}), vl.chunk_sizes());
}

TEST(BotPlot, InvalidOrMissingGeometryIsNotDrawn) {
    struct Case {
        const char *name;
        std::vector<double> verts;
        std::vector<int> faces;
        size_t commands;  // wireframe commands; the filled form has 5 per drawn face
    };
    const std::vector<double> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Valid indices here are 0 to 2, so -1 and 3 lie just outside at either end. A bad face is
    // skipped whole, at whichever corner the bad index stands, and the other face is still drawn.
    const Case cases[] = {
        {"third index -1", tri, {0, 1, 2, 0, 1, -1}, 4},
        {"third index equal to the vertex count", tri, {0, 1, 3, 0, 1, 2}, 4},
        {"first index out of range", tri, {7, 1, 2, 0, 1, 2}, 4},
        {"no faces", tri, {}, 0},
        {"no vertices", {}, {0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(c.verts, c.faces);
        VList wire, filled;
        // Both calls return 0 even when nothing is drawn, so skipped faces are not reported as
        // errors.
        EXPECT_EQ(0, rt_bot_plot(&wire.head, &b.ip, nullptr, nullptr, nullptr));
        EXPECT_EQ(0, rt_bot_plot_poly(&filled.head, &b.ip, nullptr, nullptr));
        EXPECT_EQ(c.commands, zv_vlist_cmd_cnt(&wire.head));
        // A filled triangle takes a start, a move, two draws and an end. Dividing by 4 first
        // recovers the face count: 4 / 4 * 5 = 5, and 0 stays 0.
        EXPECT_EQ(c.commands / 4 * 5, zv_vlist_cmd_cnt(&filled.head));
    }
}

TEST(BotPlotPoly, WindingDecidesTheDrawingOrder) {
    using C = VList::Cmd;
    struct Case {
        const char *name;
        int orientation;
        std::vector<C> want;
    };
    // The start command carries the unit face normal of the drawing order. Edges (2, 0, 0) and (0,
    // 2, 0) have cross product (0, 0, 4), hence (0, 0, 1); drawing 0, 2, 1 swaps the edges and
    // negates it. The end point equals the first corner, which is also the origin here.
    const Case cases[] = {
        {"counter-clockwise",
         RT_BOT_CCW,
         {{ZV_VLIST_TRI_START, {0, 0, 1}},
          {ZV_VLIST_TRI_MOVE, {0, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {2, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {0, 2, 0}},
          {ZV_VLIST_TRI_END, {0, 0, 0}}}},
        {"clockwise is drawn 0, 2, 1",
         RT_BOT_CW,
         {{ZV_VLIST_TRI_START, {0, 0, -1}},
          {ZV_VLIST_TRI_MOVE, {0, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {0, 2, 0}},
          {ZV_VLIST_TRI_DRAW, {2, 0, 0}},
          {ZV_VLIST_TRI_END, {0, 0, 0}}}},
        {"unoriented as given",
         RT_BOT_UNORIENTED,
         {{ZV_VLIST_TRI_START, {0, 0, 1}},
          {ZV_VLIST_TRI_MOVE, {0, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {2, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {0, 2, 0}},
          {ZV_VLIST_TRI_END, {0, 0, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}, c.orientation);
        VList vl;
        EXPECT_EQ(0, rt_bot_plot_poly(&vl.head, &b.ip, nullptr, nullptr));
        EXPECT_EQ(c.want, vl.cmds());
    }
}

// One clockwise triangle with three corner normals (0, 0, 1), (0, 1, 0), (1, 0, 0) at corners
// a, b, c, through a face-normal table that lists them in reverse.
void add_normals(rt_bot_internal *bot, unsigned char flags, bool face_normals) {
    bot->bot_flags = flags;
    bot->num_normals = 3;
    // The arrays pass to the mesh record and are freed with it, so they are allocated like the
    // ones built in Bot.
    bot->normals = static_cast<double *>(zu_malloc(9 * 8, "test normals"));
    const double n[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(bot->normals, n, sizeof(n));
    // When skipped, the table pointer stays null and its count 0 from the zeroed allocation,
    // leaving normals that no corner refers to.
    if (face_normals) {
        bot->num_face_normals = 1;
        bot->face_normals = static_cast<int *>(zu_malloc(3 * 4, "test face normals"));
        // Corner a takes normal 2, (0, 0, 1), and corner c takes normal 0, (1, 0, 0). The reversal
        // exposes code that indexes the normals by corner and bypasses the table.
        const int fn[3] = {2, 1, 0};
        memcpy(bot->face_normals, fn, sizeof(fn));
    }
}

TEST(BotPlotPoly, CornerNormalsPrecedeTheirCorners) {
    using C = VList::Cmd;
    struct Case {
        const char *name;
        unsigned char flags;
        bool face_normals;
        std::vector<C> want;
    };
    // The fallback output is the plain clockwise triangle; it is expected whenever a flag or the
    // table is missing.
    const std::vector<C> plain = {{ZV_VLIST_TRI_START, {0, 0, -1}},
                                  {ZV_VLIST_TRI_MOVE, {0, 0, 0}},
                                  {ZV_VLIST_TRI_DRAW, {0, 2, 0}},
                                  {ZV_VLIST_TRI_DRAW, {2, 0, 0}},
                                  {ZV_VLIST_TRI_END, {0, 0, 0}}};
    const unsigned char both = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS;
    // Clockwise drawing visits corners a, c, b, and each normal must travel with its corner. The
    // second one sent is therefore c's (1, 0, 0), not b's (0, 1, 0) as counting in drawing order
    // would give.
    const Case cases[] = {
        {"both flags and face normals",
         both,
         true,
         {{ZV_VLIST_TRI_START, {0, 0, -1}},
          {ZV_VLIST_TRI_VERTNORM, {0, 0, 1}},
          {ZV_VLIST_TRI_MOVE, {0, 0, 0}},
          {ZV_VLIST_TRI_VERTNORM, {1, 0, 0}},
          {ZV_VLIST_TRI_DRAW, {0, 2, 0}},
          {ZV_VLIST_TRI_VERTNORM, {0, 1, 0}},
          {ZV_VLIST_TRI_DRAW, {2, 0, 0}},
          {ZV_VLIST_TRI_END, {0, 0, 0}}}},
        {"both flags without face normals", both, false, plain},
        {"surface normals not in use", RT_BOT_HAS_SURFACE_NORMALS, true, plain},
        {"use flag without the normals flag", RT_BOT_USE_NORMALS, true, plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}, RT_BOT_CW);
        add_normals(b.bot, c.flags, c.face_normals);
        VList vl;
        rt_bot_plot_poly(&vl.head, &b.ip, nullptr, nullptr);
        EXPECT_EQ(c.want, vl.cmds());
    }
}

TEST(BotPlot, AdaptiveDrawsNothing) {
    Bot b = strip(2);
    VList vl;
    // The table entry must exist and report success while leaving the list empty.
    EXPECT_EQ(0, OBJ[ID_BOT].ft_adaptive_plot(&vl.head, &b.ip, nullptr, nullptr, 1.0));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vl.head));
}

TEST(BotPlotDeathTest, BadListHeadStops) {
    // The statement runs in a child process, so the exit doesn't end the test run. The list passed
    // in carries a chunk's magic number instead of a head's, and its links are null, so the check
    // has to fire before they are followed.
    EXPECT_EXIT(
        {
            Bot b = strip(1);
            zv_vlist chunk;
            memset(&chunk, 0, sizeof(chunk));
            chunk.l.magic = ZV_VLIST_MAGIC;
            rt_bot_plot(&chunk.l, &b.ip, nullptr, nullptr, nullptr);
        },
        testing::ExitedWithCode(12), "s/b zu_list");
}

}  // namespace

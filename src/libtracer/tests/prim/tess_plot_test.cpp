// Drawing a scene object from its database object by draw mode: the wireframe fallbacks, the
// recycling of the object's old chunks and the refusals.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/tgc.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Every command of a chain, as (code, x, y, z).
struct Cmd {
    int c;
    double x, y, z;
    bool operator==(const Cmd &o) const { return c == o.c && x == o.x && y == o.y && z == o.z; }
};

// Walks the ring from the head's forw until it comes back to the head, so an initialized empty
// chain gives an empty vector. The commands are copied out by value, and the result stays usable
// after the chain is cleaned up.
std::vector<Cmd> commands(const zu_list *h) {
    std::vector<Cmd> out;
    for (const zu_list *l = h->forw; l != h; l = l->forw) {
        // The cast treats the link's address as the chunk's address, which relies on the link
        // being the first member of zv_vlist.
        const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
    }
    return out;
}

// Returns addresses rather than contents, so a test can tell whether the very same chunks were
// kept or moved, and in what order.
std::vector<const zu_list *> links(const zu_list *h) {
    std::vector<const zu_list *> out;
    for (const zu_list *l = h->forw; l != h; l = l->forw) out.push_back(l);
    return out;
}

// A chunk holding one marker command, for telling old chunks from new ones.
zv_vlist *marker_chunk(double tag) {
    // Allocated singly on the heap because the chunk is handed over to a chain, which TearDown
    // cleans up later.
    auto *vp = static_cast<zv_vlist *>(zu_calloc(1, sizeof(zv_vlist), "test chunk"));
    vp->l.magic = ZV_VLIST_MAGIC;
    vp->nused = 1;
    vp->cmd[0] = ZV_VLIST_POINT_DRAW;
    // The tag fills x, y and z: tag 4 reads back as (ZV_VLIST_POINT_DRAW, 4, 4, 4), which stands
    // out in a comparison with a drawn wireframe.
    vp->pt[0][0] = vp->pt[0][1] = vp->pt[0][2] = tag;
    return vp;
}

// A cone record with the given vectors, V at the origin.
rt_tgc_internal *new_tgc(const std::vector<double> &h, const std::vector<double> &a,
                         const std::vector<double> &b, const std::vector<double> &c,
                         const std::vector<double> &d) {
    // The zeroed allocation is what puts V at the origin. Nothing here frees the record: SetUp
    // passes it straight to wdb_export and keeps no pointer to it.
    auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "test tgc"));
    t->magic = RT_TGC_INTERNAL_MAGIC;
    VSET(t->H, h[0], h[1], h[2]);
    VSET(t->A, a[0], a[1], a[2]);
    VSET(t->B, b[0], b[1], b[2]);
    VSET(t->C, c[0], c[1], c[2]);
    VSET(t->D, d[0], d[1], d[2]);
    return t;
}

// An in-memory database holding the unit cube "cube" (an ARB8), a constraint "con" (a type
// with no wireframe), the cylinder "cyl" (radius 1, height 2) and the cone "bad" that cannot be
// tessellated (a point base and a top with a zero axis), and a scene object in mode 3 whose
// chunks return to its own free list.
class TessPlot : public testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        rt_wdb *wdbp = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        ASSERT_NE(wdbp, nullptr);

        auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "cube"));
        arb->magic = RT_ARB_INTERNAL_MAGIC;
        // The four corners at z = 0 come first, then those at z = 1 in the same order, so corner i
        // + 4 lies directly above corner i.
        const double pts[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        memcpy(arb->pt, pts, sizeof(pts));
        ASSERT_EQ(wdb_export(wdbp, "cube", arb, ID_ARB8, 1.0), 0);

        rt_db_internal con;
        RT_DB_INTERNAL_INIT(&con);
        rt_constraint_make(&OBJ[ID_CONSTRAINT], &con, 0.0);
        ASSERT_EQ(wdb_export(wdbp, "con", con.idb_ptr, ID_CONSTRAINT, 1.0), 0);

        ASSERT_EQ(wdb_export(wdbp, "cyl", new_tgc({0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}),
                             ID_TGC, 1.0),
                  0);
        // A, B and C are zero and D is (0, 1, 0). It can still be stored and drawn as a wireframe;
        // it is the tessellator that rejects it.
        ASSERT_EQ(wdb_export(wdbp, "bad", new_tgc({0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}),
                             ID_TGC, 1.0),
                  0);

        // The lookups follow the exports because the names have to be in the directory first. The
        // entries belong to dbip_ and must not be used after db_close.
        cube_ = db_lookup(dbip_, "cube", 0);
        cyl_ = db_lookup(dbip_, "cyl", 0);
        bad_ = db_lookup(dbip_, "bad", 0);
        ASSERT_NE(cyl_, nullptr);
        ASSERT_NE(bad_, nullptr);
        con_ = db_lookup(dbip_, "con", 0);
        ASSERT_NE(cube_, nullptr);
        ASSERT_NE(con_, nullptr);

        // Both heads must be made into empty rings before use: free_ has no initializer, and the
        // one in s_ starts with null links that a walk would follow.
        ZU_LIST_INIT(&free_);
        ZU_LIST_INIT(&s_.vlist);
        // The settings pointer refers to a member of the same object, so a copy of s_ would still
        // point at the settings of the original.
        s_.settings = &s_.local_settings;
        s_.settings->draw_mode = 3;
        s_.vlfree = &free_;
    }
    void TearDown() override {
        // A chunk is on the object's chain or on the free list, and both are cleaned up. A test
        // that clears s_.vlfree leaves free_ as a valid empty ring, so this still works.
        zv_vlist_cleanup(&s_.vlist);
        zv_vlist_cleanup(&free_);
        db_close(dbip_);
    }

    // The cube's wireframe as its row draws it.
    std::vector<Cmd> cube_wireframe() {
        // Reads the stored record and calls the plot function of the ARB8 row directly, without
        // rt_generic_tess_plot, so the expected commands don't depend on the function under test.
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_GE(rt_db_get_internal(&ip, cube_, dbip_, nullptr), 0);
        zu_list h;
        ZU_LIST_INIT(&h);
        OBJ[ID_ARB8].ft_plot(&h, &ip, &ttol_, &tol_, nullptr);
        std::vector<Cmd> out = commands(&h);
        zv_vlist_cleanup(&h);
        rt_db_free_internal(&ip);
        return out;
    }

    int draw(const directory *dp, const zview *view = nullptr) {
        return rt_generic_tess_plot(&s_, dp, dbip_, &ttol_, &tol_, view);
    }

    // The wireframe of a stored object as its row draws it.
    std::vector<Cmd> wireframe_of(const directory *dp) {
        // Takes the plot function from the row that the read record points to, so unlike
        // cube_wireframe it serves any stored type that has one.
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_GE(rt_db_get_internal(&ip, dp, dbip_, nullptr), 0);
        zu_list h;
        ZU_LIST_INIT(&h);
        ip.idb_functab->ft_plot(&h, &ip, &ttol_, &tol_, nullptr);
        std::vector<Cmd> out = commands(&h);
        zv_vlist_cleanup(&h);
        rt_db_free_internal(&ip);
        return out;
    }

    db_i *dbip_ = nullptr;
    directory *cyl_ = nullptr;
    directory *bad_ = nullptr;
    directory *cube_ = nullptr;
    directory *con_ = nullptr;
    zu_list free_;
    // Value-initialized, so stale and type_flags start at 0; tests that expect them untouched
    // depend on it.
    zv_scene_obj s_{};
    // The polygon counts expected for the cylinder depend on these two tolerances.
    zg_tess_tol ttol_ = ZG_TESS_TOL_INIT_ZERO;
    zn_tol tol_ = ZN_TOL_INIT_STD;
};

TEST_F(TessPlot, EveryModeEndsInTheWireframe) {
    // The shaded modes of a type without tessellation ("con") fall back to its wireframe, which
    // for that type is empty; every other mode draws the cube's wireframe.
    struct Case {
        const char *name;
        int mode;
        int mode_after;
        const char *log;
        // Selects con_ instead of cube_, and with it an empty expected drawing.
        bool untessellated;
    };
    const Case cases[] = {
        {"evaluated", 3, 3, "", false},
        {"shaded all", 2, 0, "ERROR: tessellation support not available\n", true},
        {"hidden line", 4, 0, "ERROR: tessellation support not available\n", true},
        {"wireframe", 0, 0, "", false},
        {"shaded meshes", 1, 0, "", false},
        {"unknown", 9, 0, "", false},
        {"negative", -1, 0, "", false},
    };
    // Computed once, from the database alone. It must not be empty, or a draw that produced
    // nothing would pass the comparison.
    const std::vector<Cmd> want = cube_wireframe();
    ASSERT_FALSE(want.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is set again on each pass because draw may rewrite it: 9 and -1 both come back
        // as 0, while 3 stays 3. Clearing stale makes the later check for 1 prove that this very
        // draw set it.
        s_.settings->draw_mode = c.mode;
        s_.stale = 0;
        // Joins whatever the previous pass drew, so both the marker and that older drawing must be
        // gone afterwards.
        zu_list_insert(&s_.vlist, &marker_chunk(4)->l);
        LogCapture log;
        EXPECT_EQ(draw(c.untessellated ? con_ : cube_), 0);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(s_.settings->draw_mode, c.mode_after);
        EXPECT_EQ(s_.stale, 1);
        // The previous drawing is replaced, not added to.
        EXPECT_EQ(commands(&s_.vlist), c.untessellated ? std::vector<Cmd>() : want);
    }
}

TEST_F(TessPlot, ShadedModesDrawTheTessellationAsPolygons) {
    for (int mode : {2, 4}) {
        SCOPED_TRACE(mode);
        s_.settings->draw_mode = mode;
        LogCapture log;
        EXPECT_EQ(draw(cyl_), 0);
        EXPECT_EQ(log.text(), "");
        // The mode is kept when tessellation succeeds; it drops to 0 when the draw falls back to
        // the wireframe.
        EXPECT_EQ(s_.settings->draw_mode, mode);
        // Two octagonal caps and sixteen lateral triangles, each one closed polygon.
        int starts = 0, ends = 0, lines = 0;
        for (const Cmd &c : commands(&s_.vlist)) {
            starts += c.c == ZV_VLIST_POLY_START;
            ends += c.c == ZV_VLIST_POLY_END;
            lines += c.c == ZV_VLIST_LINE_MOVE || c.c == ZV_VLIST_LINE_DRAW;
        }
        // The eight sides of the octagon give two triangles each, so 2 caps + 8 * 2 triangles = 18
        // polygons. The zero line count rules out a wireframe mixed in with them.
        EXPECT_EQ(starts, 18);
        EXPECT_EQ(ends, 18);
        EXPECT_EQ(lines, 0);
    }
}

TEST_F(TessPlot, FailedTessellationFallsBackToTheWireframe) {
    s_.settings->draw_mode = 2;
    LogCapture log;
    EXPECT_EQ(draw(bad_), 0);
    // The first line comes from the cone's tessellator and the second from the fallback. The draw
    // still returns 0, since the wireframe was drawn.
    EXPECT_EQ(log.text(),
              "Illegal TGC a, b, and c or d less than tolerance\nERROR: tessellation failure\n");
    EXPECT_EQ(s_.settings->draw_mode, 0);
    EXPECT_EQ(commands(&s_.vlist), wireframe_of(bad_));
}

TEST_F(TessPlot, PointModeSamplesTheSurface) {
    s_.settings->draw_mode = 5;
    EXPECT_EQ(draw(cube_), 0);
    EXPECT_EQ(s_.settings->draw_mode, 5);
    const std::vector<Cmd> got = commands(&s_.vlist);
    ASSERT_FALSE(got.empty());
    // The sample points themselves are not pinned down: the drawing must have some commands and
    // differ from the wireframe.
    EXPECT_NE(got, cube_wireframe());
}

TEST_F(TessPlot, WireframeSpansTheCube) {
    ASSERT_EQ(draw(cube_), 0);
    // The box starts inside out, so the first point replaces both corners. If nothing were drawn,
    // the corners would stay at 1e9 and -1e9 and fail the checks below.
    point_t bmin = {1e9, 1e9, 1e9}, bmax = {-1e9, -1e9, -1e9};
    size_t len = 0;
    int disp = 0;
    EXPECT_EQ(zv_vlist_bbox(&s_.vlist, bmin, bmax, &len, &disp), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(bmin[i], 0.0);
        EXPECT_DOUBLE_EQ(bmax[i], 1.0);
    }
}

TEST_F(TessPlot, WithAViewTheObjectIsStillDrawnByItsPlainPlot) {
    zview view{};
    ASSERT_EQ(draw(cube_, &view), 0);
    EXPECT_EQ(commands(&s_.vlist), cube_wireframe());
    // The flag bit was clear before the draw, so this shows that passing a view did not mark the
    // object for level of detail drawing.
    EXPECT_EQ(s_.type_flags & ZV_CSG_LOD, 0);
}

TEST_F(TessPlot, OldChunksGoToTheEndOfTheFreeList) {
    // A type without a wireframe draws nothing, so the recycled chunks stay on the free list.
    zv_vlist *spare = marker_chunk(1);
    zv_vlist *old1 = marker_chunk(2);
    zv_vlist *old2 = marker_chunk(3);
    // Inserting at the head appends to the ring, so the object's chain holds old1 and then old2,
    // and that order must survive the move behind spare.
    zu_list_insert(&free_, &spare->l);
    zu_list_insert(&s_.vlist, &old1->l);
    zu_list_insert(&s_.vlist, &old2->l);

    EXPECT_EQ(draw(con_), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s_.vlist));
    EXPECT_EQ(s_.stale, 1);
    const std::vector<const zu_list *> want = {&spare->l, &old1->l, &old2->l};
    EXPECT_EQ(links(&free_), want);
    // The walk above follows forw links alone; this also checks that the head's back link reaches
    // the last chunk and that the ring closes there.
    EXPECT_EQ(free_.back->forw, &free_);
}

TEST_F(TessPlot, OldChunksAreReleasedWhenThereIsNoFreeList) {
    // With nowhere to recycle to, the marker must still leave the chain; tag 7 would show up in
    // the comparison if it stayed.
    s_.vlfree = nullptr;
    zu_list_insert(&s_.vlist, &marker_chunk(7)->l);
    EXPECT_EQ(draw(cube_), 0);
    EXPECT_EQ(commands(&s_.vlist), cube_wireframe());
}

TEST_F(TessPlot, ObjectWithoutSettingsIsDrawnAsAWireframe) {
    s_.settings = nullptr;
    EXPECT_EQ(draw(cube_), 0);
    EXPECT_EQ(commands(&s_.vlist), cube_wireframe());
    EXPECT_EQ(s_.stale, 1);
}

TEST_F(TessPlot, MissingOrUnreadableObjectLeavesTheSceneObjectAlone) {
    // An entry with no stored object behind it.
    directory *ghost = db_diradd5(dbip_, "ghost", RT_DIR_PHONY_ADDR, 1, ID_ARB8, 0, 0, nullptr);
    ASSERT_NE(ghost, nullptr);
    zv_vlist *old = marker_chunk(5);
    // Inserted once for the whole loop: no case may consume it, so each pass also checks that the
    // passes before it left the chain alone.
    zu_list_insert(&s_.vlist, &old->l);
    struct Case {
        const char *name;
        zv_scene_obj *s;
        const directory *dp;
        db_i *dbip;
    };
    const Case cases[] = {
        {"no scene object", nullptr, cube_, dbip_},
        {"no directory entry", &s_, nullptr, dbip_},
        {"no database", &s_, cube_, nullptr},
        {"object not readable", &s_, ghost, dbip_},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Called directly because draw() fixes the scene object and the database. The old chunk
        // still in place and the empty free list show that a refusal comes before any recycling.
        EXPECT_EQ(rt_generic_tess_plot(c.s, c.dp, c.dbip, &ttol_, &tol_, nullptr), 1);
        EXPECT_EQ(links(&s_.vlist), std::vector<const zu_list *>{&old->l});
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&free_));
        EXPECT_EQ(s_.stale, 0);
        EXPECT_EQ(s_.settings->draw_mode, 3);
    }
}

TEST_F(TessPlot, FilledInEveryRowThatDrawsScenes) {
    // Together the two lists name the rows 0 to 46 once each, 37 with the function and 10 without,
    // so a new row or a changed one needs an edit here.
    const int rows[] = {1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 35, 36, 38, 39, 40, 41, 42, 43, 44};
    const int without[] = {0, 8, 30, 31, 32, 33, 34, 37, 45, 46};
    for (int id : rows) {
        SCOPED_TRACE(OBJ[id].ft_name);
        EXPECT_EQ(OBJ[id].ft_tess_plot, &rt_generic_tess_plot);
    }
    for (int id : without) {
        SCOPED_TRACE(OBJ[id].ft_name);
        EXPECT_EQ(OBJ[id].ft_tess_plot, nullptr);
    }
}

using TessPlotDeathTest = TessPlot;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the alias of the
// same fixture.
TEST_F(TessPlotDeathTest, ChainHeadWithABadMagicIsFatal) {
    s_.vlist.magic = 0x12345678;
    // The draw runs in a child process that must exit with code 12, and the pattern is matched
    // against its stderr. The parent's scene object is not touched by it.
    EXPECT_EXIT(draw(cube_), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b zu_list\\(x1016580\\), was .*\\(x12345678\\)");
    // TearDown cleans up the chain through this head in the parent, so its magic has to be valid
    // again by then.
    s_.vlist.magic = ZU_LIST_HEAD_MAGIC;
}

}  // namespace

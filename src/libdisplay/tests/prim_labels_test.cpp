// Key-point labels of primitives read from an in-memory database and drawn on the recording
// display.

#include <display/draw.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdint>

#include "draw_fixture.h"

using draw_test::RecDisplay;

namespace {

class PrimLabels : public testing::Test {
  protected:
    PrimLabels() {
        dbip_ = db_create_inmem();
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
    }
    ~PrimLabels() override { db_close(dbip_); }

    void ell(const char *name, const point_t v, const vect_t a) {
        auto *e = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
        e->magic = RT_ELL_INTERNAL_MAGIC;
        VMOVE(e->V, v);
        VMOVE(e->A, a);
        VSET(e->B, 0, 2, 0);
        VSET(e->C, 0, 0, 3);
        ASSERT_EQ(wdb_export(wdbp_, name, e, ID_ELL, 1.0), 0);
    }
    void arb(const char *name, const double (&pts)[8][3]) {
        auto *a = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
        a->magic = RT_ARB_INTERNAL_MAGIC;
        for (int i = 0; i < 8; i++) VMOVE(a->pt[i], pts[i]);
        ASSERT_EQ(wdb_export(wdbp_, name, a, ID_ARB8, 1.0), 0);
    }
    void comb(const char *name, const char *tree) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
        struct zu_vls msg = ZU_VLS_EMPTY;
        static_cast<rt_comb_internal *>(ip.idb_ptr)->tree = db_tree_parse(&msg, tree);
        zu_vls_free(&msg);
        ASSERT_EQ(wdb_put_internal(wdbp_, name, &ip, 1.0), 0);
    }
    int draw(struct dm *dmp, const char *path) {
        return dm_draw_prim_labels(dmp, wdbp_, path, zn_mat_identity, kColor, nullptr, nullptr);
    }
    // The label texts drawn, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const std::string &c : rec.of("drawString2D"))
            out.push_back(c.substr(13, c.find('|') - 13));
        return out;
    }

    static constexpr int kColor[3] = {0x1ff, 128, 7};
    RecDisplay rec;
    db_i *dbip_;
    rt_wdb *wdbp_;
};

TEST_F(PrimLabels, EllipsoidKeyPointsSnapToDisplayUnits) {
    const point_t origin = {0, 0, 0};
    const vect_t a = {1, 0, 0};
    ell("e", origin, a);
    ASSERT_EQ(draw(rec.dm(), "e"), 0);
    EXPECT_EQ(rec.calls[0], "setFGColor 255 128 7 1 1");
    EXPECT_EQ(rec.of("setFGColor").size(), 1u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"V", "A", "B", "C"}));
    // (2047 + 15) / 2048 and 15 / 2048
    EXPECT_EQ(rec.calls[2], "drawString2D A|1.0068359375 0.00732421875 0 1");
    // B at (0, 2): y = (trunc(4094) + 15) / 2048
    EXPECT_EQ(rec.calls[3], "drawString2D B|0.00732421875 2.00634765625 0 1");
}

TEST_F(PrimLabels, ArbLabelsFollowTheArbType) {
    const double box[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const double tet[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const double wedge[8][3] = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                                {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
    arb("box", box);
    arb("tet", tet);
    arb("wedge", wedge);
    ASSERT_EQ(draw(rec.dm(), "box"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    rec.clear();
    ASSERT_EQ(draw(rec.dm(), "tet"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // "4" stands at the fifth vertex, (0, 0, 1), seen end-on at the origin
    EXPECT_EQ(rec.calls.back(), "drawString2D 4|0.00732421875 0.00732421875 0 1");
    rec.clear();
    ASSERT_EQ(draw(rec.dm(), "wedge"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // "6" stands at the seventh vertex, (0.5, 1, 1)
    EXPECT_EQ(rec.calls.back(), "drawString2D 6|0.5068359375 1.0068359375 0 1");
}

TEST_F(PrimLabels, PathsCombinationsAndHooks) {
    const point_t v = {0.5, 0, 0};
    const vect_t a = {1, 0, 0};
    ell("e", v, a);
    comb("top", "l e");

    // A path through a combination labels its leaf.
    ASSERT_EQ(draw(rec.dm(), "top/e"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"V", "A", "B", "C"}));

    struct Case {
        const char *name;
        const char *path;
        rt_wdb *wdbp;
        int result;
        size_t calls;  // the colour is set for a primitive without labels as well
    } cases[] = {
        {"a combination is no primitive", "top", wdbp_, 0, 1},
        {"a path that does not resolve", "top/nothing", wdbp_, 0, 0},
        {"no writer handle", "e", nullptr, 1, 0},
        {"no path", nullptr, wdbp_, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        EXPECT_EQ(dm_draw_prim_labels(rec.dm(), c.wdbp, c.path, zn_mat_identity, kColor, nullptr,
                                      nullptr),
                  c.result);
        EXPECT_EQ(rec.calls.size(), c.calls);
        EXPECT_TRUE(rec.of("drawString2D").empty());
    }

    // A null display still works the labels out.
    EXPECT_EQ(draw(nullptr, "e"), 0);

    // A hook replaces everything and its result is returned.
    rec.clear();
    struct Seen {
        std::string path;
        void *data;
    } seen{};
    auto hook = [](struct dm *, struct rt_wdb *, const char *name, const fastf_t *,
                   const int *, void *data) {
        static_cast<Seen *>(data)->path = name;
        static_cast<Seen *>(data)->data = data;
        return 42;
    };
    EXPECT_EQ(dm_draw_prim_labels(rec.dm(), wdbp_, "e", zn_mat_identity, kColor, hook, &seen), 42);
    EXPECT_EQ(seen.path, "e");
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(PrimLabels, TorusAndConeLabels) {
    auto *t = static_cast<rt_tor_internal *>(zu_calloc(1, sizeof(rt_tor_internal), "tor"));
    t->magic = RT_TOR_INTERNAL_MAGIC;
    VSET(t->h, 0, 0, 1);
    t->r_a = 0.5;
    t->r_h = 0.125;
    VSET(t->a, 0.5, 0, 0);
    VSET(t->b, 0, 0.5, 0);
    t->r_b = 0.5;
    ASSERT_EQ(wdb_export(wdbp_, "t", t, ID_TOR, 1.0), 0);
    ASSERT_EQ(draw(rec.dm(), "t"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"V", "I", "O", "H"}));

    auto *c = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "tgc"));
    c->magic = RT_TGC_INTERNAL_MAGIC;
    VSET(c->H, 0, 0, 1);
    VSET(c->A, 0.5, 0, 0);
    VSET(c->B, 0, 0.5, 0);
    VSET(c->C, 0.25, 0, 0);
    VSET(c->D, 0, 0.25, 0);
    ASSERT_EQ(wdb_export(wdbp_, "c", c, ID_TGC, 1.0), 0);
    rec.clear();
    ASSERT_EQ(draw(rec.dm(), "c"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"V", "A", "B", "C", "D"}));
    // D = V + H + D = (0, 0.25, 1): y = (trunc(511.75) + 15) / 2048
    EXPECT_EQ(rec.calls.back(), "drawString2D D|0.00732421875 0.2568359375 0 1");
}

TEST_F(PrimLabels, RequestedThroughTheViewOverlays) {
    const point_t origin = {0, 0, 0};
    const vect_t a = {500, 0, 0};
    ell("e", origin, a);
    draw_test::TestView view;
    view->gv_display = rec.dm();
    VSET(view->gv_prim_labels.color, 1, 2, 3);
    struct zu_vls name = ZU_VLS_EMPTY;
    zu_vls_strcpy(&name, "e");
    dm_prim_label_request req = {1, &name};

    dm_draw_viewobjs(wdbp_, view.v(), &req);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"hud_begin", "hud_end"}));  // the flag is off
    rec.clear();
    view->gv_prim_labels.draw = 1;
    dm_draw_viewobjs(wdbp_, view.v(), &req);
    // A of 500 in a view of size 1000 lands on the right edge, drawn through the model-to-view
    // matrix on the heads-up layer.
    EXPECT_EQ(rec.calls[1], "setFGColor 1 2 3 1 1");
    EXPECT_EQ(rec.calls[3], "drawString2D A|1.0068359375 0.00732421875 0 1");
    EXPECT_EQ(rec.calls.back(), "hud_end");
    EXPECT_EQ(texts(), (std::vector<std::string>{"V", "A", "B", "C"}));
    zu_vls_free(&name);
    view->gv_display = nullptr;
}

TEST(DrawLine3D, DrawsNothing) {
    RecDisplay rec;
    const point_t a = {0, 0, 0}, b = {1, 1, 1};
    EXPECT_EQ(draw_Line3D(nullptr, a, b), 1);
    EXPECT_EQ(draw_Line3D(rec.dm(), a, b), 0);
    EXPECT_EQ(draw_Line3D(rec.dm(), a, a), 0);
    EXPECT_TRUE(rec.calls.empty());
}

// The ellipsoid reader of the child of the death test, which spoils the record's magic.
int (*real_ell_import)(struct rt_db_internal *, const struct zu_external *, const mat_t,
                       const struct db_i *);
int spoiled_ell_import(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                       const struct db_i *dbip) {
    const int r = real_ell_import(ip, ep, mat, dbip);
    *static_cast<uint32_t *>(ip->idb_ptr) = 0x12345678u;
    return r;
}

void spoil_ell_reader() {
    auto *row = const_cast<rt_functab *>(&OBJ[ID_ELL]);
    const long page = sysconf(_SC_PAGESIZE);
    auto *start = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(&row->ft_import5) &
                                           ~uintptr_t(page - 1));
    ASSERT_EQ(mprotect(start, size_t(page) * 2, PROT_READ | PROT_WRITE), 0);
    real_ell_import = row->ft_import5;
    row->ft_import5 = spoiled_ell_import;
}

TEST_F(PrimLabels, WrongMagicIsFatal) {
    const point_t origin = {0, 0, 0};
    const vect_t a = {1, 0, 0};
    ell("e", origin, a);
    EXPECT_DEATH(
        {
            spoil_ell_reader();
            draw(rec.dm(), "e");
        },
        "rt_ell_internal");
}

}  // namespace

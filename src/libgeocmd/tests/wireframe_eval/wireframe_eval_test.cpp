// The evaluated wireframe: what survives the booleans of a region is drawn, and nothing else.

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "../../draw/wireframe_eval.h"
#include "drawing_fixture.h"

namespace {

struct DrawnLine {
    point_t a;
    point_t b;
    double length() const { return DIST_PNT_PNT(a, b); }
};

// True when p lies on the segment a-b within 1e-6.
bool on_segment(const DrawnLine &l, const point_t p) {
    vect_t ab, ap;
    VSUB2(ab, l.b, l.a);
    VSUB2(ap, p, l.a);
    const double len_sq = MAGSQ(ab);
    double t = len_sq > 0.0 ? VDOT(ap, ab) / len_sq : 0.0;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    point_t q;
    VJOIN1(q, l.a, t, ab);
    return DIST_PNT_PNT(p, q) < 1e-6;
}

class WireframeEvalTest : public ::testing::Test {
  protected:
    WireframeEvalTest() : ctx_(db_.dbip()) {}

    // Draws path through the evaluated wireframe into a new scene object and returns the
    // drawn lines (every move followed by its draw).
    std::vector<DrawnLine> draw(const std::string &path, int *ret = nullptr) {
        struct zv_scene_obj *s = zv_obj_get(ctx_.get()->ged_current_view, ZV_DB_OBJS);
        const int r = _ged_draw_evaluated(s, db_.dbip(), path.c_str(), &tol_, &ttol_, s->vlfree);
        if (ret) *ret = r;
        std::vector<DrawnLine> out;
        point_t last = {0, 0, 0};
        for (const zu_list *l = s->vlist.forw; l != &s->vlist; l = l->forw) {
            const auto *c = reinterpret_cast<const zv_vlist *>(l);
            for (size_t i = 0; i < c->nused; i++) {
                if (c->cmd[i] == ZV_VLIST_LINE_DRAW) {
                    DrawnLine d;
                    VMOVE(d.a, last);
                    VMOVE(d.b, c->pt[i]);
                    out.push_back(d);
                }
                VMOVE(last, c->pt[i]);
            }
        }
        zv_obj_put(s);
        return out;
    }

    static bool drawn_at(const std::vector<DrawnLine> &lines, double x, double y, double z) {
        const point_t p = {x, y, z};
        for (const DrawnLine &l : lines)
            if (on_segment(l, p)) return true;
        return false;
    }

    static double total_length(const std::vector<DrawnLine> &lines) {
        double sum = 0.0;
        for (const DrawnLine &l : lines) sum += l.length();
        return sum;
    }

    // The edges of the object's own tessellation that are at least the tolerance long.
    std::vector<DrawnLine> tessellation_edges(const std::string &name) {
        std::vector<DrawnLine> out;
        struct rt_db_internal intern;
        EXPECT_GE(rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr), 0);
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        EXPECT_GE(intern.idb_functab->ft_tessellate(&r, m, &intern, &ttol_, &tol_), 0);
        struct zu_ptbl edges;
        nmg_edge_tabulate(&edges, &m->magic, &rt_vlfree);
        for (int64_t k = 0; k < edges.count; k++) {
            auto *e = static_cast<struct edge *>(edges.buffer[k]);
            DrawnLine d;
            VMOVE(d.a, e->eu_p->vu_p->v_p->vg_p->coord);
            VMOVE(d.b, e->eu_p->eumate_p->vu_p->v_p->vg_p->coord);
            if (d.length() >= tol_.dist) out.push_back(d);
        }
        zu_ptbl_free(&edges);
        nmg_km(m);
        rt_db_free_internal(&intern);
        return out;
    }

    // A box from lo to hi per axis.
    void box(const std::string &name, const point_t lo, const point_t hi) {
        ASSERT_EQ(mk_rpp(db_.wdbp(), name.c_str(), lo, hi), 0);
    }
    void cube(const std::string &name, double lo, double hi) { db_.box(name, lo, hi); }

    TestDb db_;
    Context ctx_;
    struct zn_tol tol_ = ZN_TOL_INIT_STD;
    struct zg_tess_tol ttol_ = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

// A region of one primitive: its own leaf owns each of its edges, so every edge of its
// tessellation is drawn whole.
TEST_F(WireframeEvalTest, OnePrimitiveDrawsEveryTessellationEdgeWhole) {
    cube("box", 0.0, 1.0);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "ball", c, 1.0), 0);
    db_.comb("box.r", {{"box"}}, true);
    db_.comb("ball.r", {{"ball"}}, true);
    for (const char *name : {"box", "ball"}) {
        SCOPED_TRACE(name);
        int ret = -2;
        const std::vector<DrawnLine> lines = draw(std::string(name) + ".r", &ret);
        EXPECT_EQ(ret, 0);
        const std::vector<DrawnLine> edges = tessellation_edges(name);
        ASSERT_FALSE(edges.empty());
        ASSERT_EQ(lines.size(), edges.size());
        for (const DrawnLine &e : edges) {
            bool whole = false;
            for (const DrawnLine &l : lines)
                whole = whole || (fabs(l.length() - e.length()) < 1e-9 && on_segment(l, e.a) &&
                                  on_segment(l, e.b));
            EXPECT_TRUE(whole) << "edge from " << e.a[0] << "," << e.a[1] << "," << e.a[2];
        }
    }
    // The box's twelve edges, known without its tessellation.
    EXPECT_NEAR(total_length(draw("box.r")), 12.0, 1e-9);
}

}  // namespace

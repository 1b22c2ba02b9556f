// The evaluated wireframe: what survives the booleans of a region is drawn, and nothing else.

#include "../../draw/wireframe_eval.h"

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/plot.h>
#include <tracer/prim/superell.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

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
    ~WireframeEvalTest() override {
        if (vlfree_) zv_vlist_cleanup(vlfree_);
    }

    // Draws path through the evaluated wireframe into a new scene object and returns the
    // drawn lines (every move followed by its draw).
    std::vector<DrawnLine> draw(const std::string &path, int *ret = nullptr) {
        struct zv_scene_obj *s = zv_obj_get(ctx_.get()->ged_current_view, ZV_DB_OBJS);
        vlfree_ = s->vlfree;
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

    // A region with the given tree (taken over).
    void region_tree(const std::string &name, union tree *tp) {
        db_.comb_tree(name, tp);
        db_.attr(name, "region", "R");
    }

    // A polygon-mesh primitive holding the tessellation of a cube from lo to hi.
    void mesh_box(const std::string &name, double lo, double hi) {
        cube(name + ".src", lo, hi);
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, db_.lookup(name + ".src"), db_.dbip(), nullptr), 0);
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        ASSERT_GE(intern.idb_functab->ft_tessellate(&r, m, &intern, &ttol_, &tol_), 0);
        rt_db_free_internal(&intern);
        ASSERT_EQ(mk_nmg(db_.wdbp(), name.c_str(), m), 0);
    }

    // A superellipsoid with both exponents 1: a sphere that can be shot but not tessellated.
    void untessellated_sphere(const std::string &name, const point_t centre, double radius) {
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        auto *sip = static_cast<struct rt_superell_internal *>(
            zu_calloc(1, sizeof(struct rt_superell_internal), "rt_superell_internal"));
        sip->magic = RT_SUPERELL_INTERNAL_MAGIC;
        VMOVE(sip->V, centre);
        VSET(sip->A, radius, 0, 0);
        VSET(sip->B, 0, radius, 0);
        VSET(sip->C, 0, 0, radius);
        sip->n = sip->e = 1.0;
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_SUPERELL;
        intern.idb_functab = &OBJ[ID_SUPERELL];
        intern.idb_ptr = sip;
        ASSERT_EQ(wdb_put_internal(db_.wdbp(), name.c_str(), &intern, 1.0), 0);
    }

    TestDb db_;
    Context ctx_;
    struct zu_list *vlfree_ = nullptr;  // where the drawn objects' chunks went back to
    struct zn_tol tol_ = ZN_TOL_INIT_STD;
    struct zg_tess_tol ttol_ = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

// A region of one primitive: its own leaf owns each of its edges, so every edge of its
// tessellation is drawn whole.
TEST_F(WireframeEvalTest, OnePrimitiveDrawsEveryTessellationEdgeWhole) {
    cube("box", 0.0, 1.0);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "ball", c, 1.0), 0);
    mesh_box("mesh", 2.0, 3.0);
    db_.comb("box.r", {{"box"}}, true);
    db_.comb("ball.r", {{"ball"}}, true);
    db_.comb("mesh.r", {{"mesh"}}, true);
    for (const char *name : {"box", "ball", "mesh"}) {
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

    // Placed by a member matrix, the same edges are drawn where the matrix puts them.
    mat_t shift;
    MAT_IDN(shift);
    MAT_DELTAS(shift, 10.0, 0.0, 0.0);
    db_.comb("placed", {{"box.r", 'u', shift}});
    const std::vector<DrawnLine> placed = draw("placed");
    EXPECT_NEAR(total_length(placed), 12.0, 1e-9);
    EXPECT_TRUE(drawn_at(placed, 10.5, 1, 1));
    for (const DrawnLine &l : placed) {
        EXPECT_GE(std::min(l.a[X], l.b[X]), 10.0 - 1e-9);
        EXPECT_LE(std::max(l.a[X], l.b[X]), 11.0 + 1e-9);
    }
}

}  // namespace

namespace {

struct Probe {
    double x, y, z;
    bool drawn;
    const char *what;
};

// Two boxes combined by one operator: which stretches of their edges, and of the curves where
// their faces meet, are drawn.
TEST_F(WireframeEvalTest, TwoBoxesDrawOnlyTheEvaluatedSurface) {
    struct Case {
        const char *name;
        int op;  // operator letter of the second member
        point_t lo1, hi1, lo2, hi2;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"union of overlapping boxes",
         'u',
         {0, 0, 0},
         {2, 2, 2},
         {1, 1, 1},
         {3, 3, 3},
         {
             {0.5, 2, 2, true, "first box's edge outside the second"},
             {1.5, 2, 2, false, "first box's edge inside the second"},
             {2, 2, 0.5, true, "first box's edge outside the second"},
             {2, 2, 1.5, false, "first box's edge inside the second"},
             {2.5, 1, 1, true, "second box's edge outside the first"},
             {1.5, 1, 1, false, "second box's edge inside the first"},
             {2, 1, 1.5, true, "faces x=2 and y=1 meet"},
             {1.5, 2, 1, true, "faces y=2 and z=1 meet"},
             {1, 1.5, 2, true, "faces z=2 and x=1 meet"},
         }},
        {"small box subtracted from a large one",
         '-',
         {0, 0, 0},
         {4, 4, 4},
         {1, 1, 3},
         {3, 3, 5},
         {
             {1, 1, 3.5, true, "small box's edge inside the large one"},
             {2, 1, 3, true, "small box's bottom edge inside the large one"},
             {1, 1, 4.5, false, "small box's edge outside the large one"},
             {2, 1, 5, false, "small box's top edge outside the large one"},
             {2, 0, 4, true, "large box's edge"},
             {2, 1, 4, true, "the hole's rim on the top face"},
             {1, 2, 4, true, "the hole's rim on the top face"},
         }},
        {"intersection of overlapping boxes",
         '+',
         {0, 0, 0},
         {2, 2, 2},
         {1, 1, 1},
         {3, 3, 3},
         {
             {1.5, 2, 2, true, "first box's edge inside the second"},
             {0.5, 2, 2, false, "first box's edge outside the second"},
             {1, 1, 1.5, true, "second box's edge inside the first"},
             {1, 1, 2.5, false, "second box's edge outside the first"},
             {2, 1, 1.5, true, "faces x=2 and y=1 meet"},
             {1.5, 2, 1, true, "faces y=2 and z=1 meet"},
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = "a" + std::to_string(n), b = "b" + std::to_string(n);
        const std::string r = "r" + std::to_string(n++);
        box(a, c.lo1, c.hi1);
        box(b, c.lo2, c.hi2);
        db_.comb(r, {{a}, {b, c.op}}, true);
        int ret = -2;
        const std::vector<DrawnLine> lines = draw(r, &ret);
        EXPECT_EQ(ret, 0);
        for (const Probe &p : c.probes)
            EXPECT_EQ(drawn_at(lines, p.x, p.y, p.z), p.drawn)
                << p.what << " at " << p.x << "," << p.y << "," << p.z;
    }
}

// A tree of several operators, ((a - b) - c) u d, where most lines meet only some of the leaves:
// a side without segments passes the other side's stretches through a union and the left side
// of a difference, and takes them away from the right side of a difference.
TEST_F(WireframeEvalTest, LinesMeetingSomeLeavesOfADeeperTree) {
    const point_t a_lo = {0, 0, 0}, a_hi = {4, 4, 4};
    const point_t b_lo = {0.5, 0.5, 3}, b_hi = {1.5, 1.5, 5};
    const point_t c_lo = {2.5, 2.5, 3}, c_hi = {3.5, 3.5, 5};
    const point_t d_lo = {6, 0, 0}, d_hi = {7, 1, 1};
    box("ta", a_lo, a_hi);
    box("tb", b_lo, b_hi);
    box("tc", c_lo, c_hi);
    box("td", d_lo, d_hi);
    db_.comb("tr", {{"ta"}, {"tb", '-'}, {"tc", '-'}, {"td"}}, true);
    int ret = -2;
    const std::vector<DrawnLine> lines = draw("tr", &ret);
    EXPECT_EQ(ret, 0);
    const std::vector<Probe> probes = {
        {0.5, 0.5, 3.5, true, "first hole's edge inside the large box"},
        {0.5, 0.5, 4.5, false, "first hole's edge above the large box"},
        {1, 0.5, 3, true, "first hole's bottom edge"},
        {2.5, 2.5, 3.5, true, "second hole's edge inside the large box"},
        {3.5, 3.5, 4.5, false, "second hole's edge above the large box"},
        {3, 3.5, 5, false, "second hole's top edge"},
        {1, 1.5, 4, true, "first hole's rim on the top face"},
        {3, 2.5, 4, true, "second hole's rim on the top face"},
        {2, 0, 4, true, "large box's edge"},
        {2, 2, 4, false, "large box's top face between the holes"},
        {6.5, 0, 0, true, "separate box's edge"},
        {7, 1, 0.5, true, "separate box's edge"},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(drawn_at(lines, p.x, p.y, p.z), p.drawn)
            << p.what << " at " << p.x << "," << p.y << "," << p.z;
}

// An edge of box a, along x from 0 to 2, held inside two other boxes b and c, each holding part
// of it: where the two together hold all of it under unions alone nothing of it is drawn, where
// they leave a gap the gap is drawn, and under an intersection the held edge is the surface.
TEST_F(WireframeEvalTest, EdgeHeldInsideSeveralBoxesTogether) {
    struct Case {
        const char *name;
        double b_hi, c_lo;  // b holds x up to b_hi, c from c_lo
        int op;             // the operator joining a with (b u c)
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"boxes overlapping along the edge, all unions",
         1.2,
         0.8,
         OP_UNION,
         {
             {0.4, 0, 0, false, "edge inside b"},
             {1.0, 0, 0, false, "edge inside both"},
             {1.8, 0, 0, false, "edge inside c"},
             {-0.5, -1, -1, true, "b's outer edge"},
         }},
        {"boxes leaving a gap along the edge, all unions",
         1.0,
         1.2,
         OP_UNION,
         {
             {0.4, 0, 0, false, "edge inside b"},
             {1.1, 0, 0, true, "edge between b and c"},
             {1.8, 0, 0, false, "edge inside c"},
         }},
        {"boxes overlapping along the edge, intersected with a",
         1.2,
         0.8,
         OP_INTERSECT,
         {
             {0.4, 0, 0, true, "edge inside b"},
             {1.0, 0, 0, true, "edge inside both"},
             {1.8, 0, 0, true, "edge inside c"},
             {-0.5, -1, -1, false, "b's edge outside a"},
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = "ha" + std::to_string(n), b = "hb" + std::to_string(n);
        const std::string cc = "hc" + std::to_string(n), r = "hr" + std::to_string(n++);
        const point_t a_lo = {0, 0, 0}, a_hi = {2, 2, 2};
        const point_t b_lo = {-1, -1, -1}, b_hi = {c.b_hi, 3, 3};
        const point_t c_lo = {c.c_lo, -1, -1}, c_hi = {3, 3, 3};
        box(a, a_lo, a_hi);
        box(b, b_lo, b_hi);
        box(cc, c_lo, c_hi);
        region_tree(r, node(c.op, leaf(a.c_str()), node(OP_UNION, leaf(b.c_str()), leaf(cc.c_str()))));
        int ret = -2;
        const std::vector<DrawnLine> lines = draw(r, &ret);
        EXPECT_EQ(ret, 0);
        for (const Probe &p : c.probes)
            EXPECT_EQ(drawn_at(lines, p.x, p.y, p.z), p.drawn)
                << p.what << " at " << p.x << "," << p.y << "," << p.z;
    }
}

}  // namespace

namespace {

// A node kind that the evaluation does not know draws the region as the plain wireframe of its
// leaves: every edge of both boxes, the stretches inside the other box included.
TEST_F(WireframeEvalTest, UnknownNodeKindDrawsThePlainWireframe) {
    cube("a", 0.0, 2.0);
    cube("b", 1.0, 3.0);
    region_tree("r", node(OP_XOR, leaf("a"), leaf("b")));
    LogCapture log;
    int ret = -2;
    const std::vector<DrawnLine> lines = draw("r", &ret);
    EXPECT_TRUE(log.has("build_etree() Unknown tr_op\n"));
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(drawn_at(lines, 1.5, 2, 2));  // a's edge inside b
    EXPECT_TRUE(drawn_at(lines, 1.5, 1, 1));  // b's edge inside a
    EXPECT_TRUE(drawn_at(lines, 0.5, 2, 2));
    EXPECT_FALSE(drawn_at(lines, 2, 1, 1.5));  // no meeting curve in a plain wireframe
}

// Members that contribute no segments: what remains is drawn as if they were not there.
TEST_F(WireframeEvalTest, MembersWithoutSegmentsLeaveTheRestDrawn) {
    cube("a", 0.0, 2.0);
    db_.comb("alone", {{"a"}}, true);
    region_tree("with_missing", node(OP_UNION, leaf("a"), leaf("ghost")));
    db_.comb("empty", {}, true);
    db_.comb("top", {{"empty"}, {"alone"}});
    const double whole = total_length(draw("alone"));
    ASSERT_NEAR(whole, 24.0, 1e-9);
    for (const char *path : {"with_missing", "top", "/top/alone"}) {
        SCOPED_TRACE(path);
        int ret = -2;
        EXPECT_NEAR(total_length(draw(path, &ret)), whole, 1e-9);
        EXPECT_EQ(ret, 0);
    }
    int ret = -2;
    EXPECT_TRUE(draw("empty", &ret).empty());
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(draw("no_such_object", &ret).empty());
    EXPECT_EQ(ret, -1);
}

// A primitive whose tessellation fails still cuts the other primitives' lines through its own
// ray routine, but gives no lines of its own.
TEST_F(WireframeEvalTest, UntessellatedPrimitiveCutsButDrawsNoLines) {
    cube("a", 0.0, 2.0);
    const point_t corner = {2, 2, 2};
    untessellated_sphere("s", corner, 1.0);
    db_.comb("r", {{"a"}, {"s"}}, true);
    int ret = -2;
    const std::vector<DrawnLine> lines = draw("r", &ret);
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(drawn_at(lines, 0.5, 2, 2));
    EXPECT_FALSE(drawn_at(lines, 1.5, 2, 2));  // inside the sphere
    for (const DrawnLine &l : lines)
        for (const fastf_t *p : {l.a, l.b})
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(p[k], -1e-9);
                EXPECT_LE(p[k], 2.0 + 1e-9);
            }
}

// A sphere cut by a half-space: the half-space stands in as the part of the sphere's box below
// its plane, so the sphere's edges below the plane and the cut curve are drawn, and nothing of
// the box.
TEST_F(WireframeEvalTest, SphereCutByHalfSpace) {
    struct Case {
        const char *name;
        vect_t normal;  // unit
        double d;
    };
    const double h = sqrt(0.5);
    const Case cases[] = {
        {"plane across the box's faces", {0, 0, 1}, 0.5},
        {"plane through the box's corners", {h, h, 0}, 0.0},
    };
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "ball", c, 1.0), 0);
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string half = "half" + std::to_string(n), r = "r" + std::to_string(n++);
        ASSERT_EQ(mk_half(db_.wdbp(), half.c_str(), k.normal, k.d), 0);
        db_.comb(r, {{"ball"}, {half, '+'}}, true);
        int ret = -2;
        const std::vector<DrawnLine> lines = draw(r, &ret);
        EXPECT_EQ(ret, 0);
        ASSERT_FALSE(lines.empty());
        size_t on_plane = 0;
        for (const DrawnLine &l : lines) {
            for (const fastf_t *p : {l.a, l.b}) {
                EXPECT_LE(VDOT(p, k.normal) - k.d, 1e-6);
                EXPECT_LE(MAGNITUDE(p), 1.0 + 1e-6);  // nothing of the box outside the sphere
            }
            if (fabs(VDOT(l.a, k.normal) - k.d) < 1e-6 && fabs(VDOT(l.b, k.normal) - k.d) < 1e-6)
                on_plane++;
        }
        EXPECT_GE(on_plane, 8u);            // the curve where the plane cuts the sphere
        EXPECT_GT(lines.size(), on_plane);  // and the sphere's edges below it
    }
}

}  // namespace

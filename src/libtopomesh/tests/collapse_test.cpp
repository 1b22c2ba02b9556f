// Edge collapse: interior edges of flat meshes go, open borders, creases and corners stay, folds
// and large surface moves are refused, and a model with nothing to collapse is left as it was.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "solid_check.h"

namespace {

using nmgfix::Poly;
using nmgfix::Pt;

struct Mesh {
    std::vector<Pt> pts;
    std::vector<Poly> tris;
    std::map<std::tuple<long, long, long>, int> index;

    int at(fastf_t x, fastf_t y, fastf_t z) {
        const auto key =
            std::make_tuple(std::lround(x * 1e6), std::lround(y * 1e6), std::lround(z * 1e6));
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        pts.push_back({x, y, z});
        index[key] = (int)pts.size() - 1;
        return (int)pts.size() - 1;
    }
    // Two triangles per cell of an n x n grid over the square (o, o + u, o + u + v, o + v), wound
    // counter-clockwise seen along u x v.
    void grid(const Pt &o, const Pt &u, const Pt &v, int n) {
        auto p = [&](int i, int j) {
            const fastf_t s = (fastf_t)i / n, t = (fastf_t)j / n;
            return at(o[0] + s * u[0] + t * v[0], o[1] + s * u[1] + t * v[1],
                      o[2] + s * u[2] + t * v[2]);
        };
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                tris.push_back({p(i, j), p(i + 1, j), p(i + 1, j + 1)});
                tris.push_back({p(i, j), p(i + 1, j + 1), p(i, j + 1)});
            }
        }
    }
};

// The unit cube with every face an n x n grid of outward triangles.
Mesh grid_box(int n) {
    Mesh mesh;
    mesh.grid({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, n);  // -z
    mesh.grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, n);  // +z
    mesh.grid({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, n);  // -y
    mesh.grid({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, n);  // +y
    mesh.grid({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, n);  // -x
    mesh.grid({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, n);  // +x
    return mesh;
}

struct CollapseTest : ::testing::Test {
    zn_tol tol = nmgfix::std_tol();
    struct zu_list vlfree;
    CollapseTest() { ZU_LIST_INIT(&vlfree); }

    std::vector<struct vertex *> vertices(struct model *m) {
        struct zu_ptbl tab;
        nmg_vertex_tabulate(&tab, &m->magic, &vlfree);
        std::vector<struct vertex *> out;
        for (int64_t i = 0; i < tab.count; i++)
            out.push_back((struct vertex *)ZU_PTBL_GET(&tab, i));
        zu_ptbl_free(&tab);
        return out;
    }
    std::vector<struct edge *> edges(struct model *m) {
        struct zu_ptbl tab;
        nmg_edge_tabulate(&tab, &m->magic, &vlfree);
        std::vector<struct edge *> out;
        for (int64_t i = 0; i < tab.count; i++) out.push_back((struct edge *)ZU_PTBL_GET(&tab, i));
        zu_ptbl_free(&tab);
        return out;
    }
    static const fastf_t *pt(const struct vertex *v) { return v->vg_p->coord; }
    static const fastf_t *pt(const struct edge *e, int end) {
        return end ? pt(e->eu_p->eumate_p->vu_p->v_p) : pt(e->eu_p->vu_p->v_p);
    }
    int triangles(const struct shell *s) { return solidcheck::face_count(s); }
    // Largest distance of a vertex of s from the plane stored for an OT_SAME face using it.
    double worst_plane_distance(const struct shell *s) {
        double worst = 0;
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            plane_t pl;
            if (!solidcheck::stored_plane(fu, pl)) return 1e30;
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    const fastf_t *p = pt(eu->vu_p->v_p);
                    worst = std::fmax(
                        worst, std::fabs(p[0] * pl[0] + p[1] * pl[1] + p[2] * pl[2] - pl[3]));
                }
            }
        }
        return worst;
    }
};

TEST_F(CollapseTest, FlatGridLosesInteriorEdgesButKeepsItsBorder) {
    Mesh mesh;
    mesh.grid({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 6);
    nmgfix::FaceSet fs(mesh.pts, mesh.tris);
    const int before = triangles(fs.s);

    const int n = nmg_edge_collapse(fs.m, &tol, &vlfree, 0.0, 5.0);
    EXPECT_GT(n, 0);
    EXPECT_EQ(triangles(fs.s), before - 2 * n);
    nmg_vmodel(fs.m);
    EXPECT_EQ(nmg_check_closed_shell(fs.s, &tol), 1);

    // Every border point is still there, the surface did not leave z = 0 and still covers 16
    int border = 0;
    for (struct vertex *v : vertices(fs.m)) {
        const fastf_t *p = pt(v);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        border += (p[0] == 0 || p[0] == 4 || p[1] == 0 || p[1] == 4);
    }
    EXPECT_EQ(border, 24);
    EXPECT_NEAR(solidcheck::signed_volume(fs.s), 0.0, 1e-9);
    EXPECT_NEAR(nmg_shell_area(fs.s), 16.0, 1e-9);
    EXPECT_LT(worst_plane_distance(fs.s), 1e-9);

    // No triangle left has an angle below the limit that a collapse made
    const fastf_t c_min = std::cos(5.0 * ZN_PI / 180.0);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &fs.s->fu_hd) {
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        const struct edgeuse *e0 = (const struct edgeuse *)lu->down_hd.forw;
        const struct edgeuse *e1 = (const struct edgeuse *)e0->l.forw;
        const struct edgeuse *e2 = (const struct edgeuse *)e1->l.forw;
        const fastf_t *p[3] = {pt(e0->vu_p->v_p), pt(e1->vu_p->v_p), pt(e2->vu_p->v_p)};
        for (int k = 0; k < 3; k++) {
            const fastf_t *a = p[k], *b = p[(k + 1) % 3], *c = p[(k + 2) % 3];
            vect_t u, w;
            VSUB2(u, b, a);
            VSUB2(w, c, a);
            EXPECT_LE(VDOT(u, w) / (MAGNITUDE(u) * MAGNITUDE(w)), c_min + 1e-12);
        }
    }
}

TEST_F(CollapseTest, BoxKeepsRealEdgesAndCornersWhileFacesThinOut) {
    const Mesh mesh = grid_box(4);
    nmgfix::FaceSet fs(mesh.pts, mesh.tris);
    // Only the 12 box edges are creases: their ends share two extreme coordinates
    auto on_box_edge = [](const fastf_t *a, const fastf_t *b) {
        int shared = 0;
        for (int k = 0; k < 3; k++) shared += (a[k] == b[k] && (a[k] == 0 || a[k] == 1));
        return shared >= 2;
    };
    int interior_before = 0;
    for (struct vertex *v : vertices(fs.m)) {
        int extreme = 0;
        for (int k = 0; k < 3; k++) extreme += (pt(v)[k] == 0 || pt(v)[k] == 1);
        interior_before += extreme == 1;
    }
    for (struct edge *e : edges(fs.m)) e->is_real = on_box_edge(pt(e, 0), pt(e, 1));

    // A loose distance limit: only the crease rule keeps the corners and edges
    const int n = nmg_edge_collapse(fs.m, &tol, &vlfree, 0.5, 10.0);
    EXPECT_GT(n, 0);
    nmg_vmodel(fs.m);
    EXPECT_EQ(nmg_check_closed_shell(fs.s, &tol), 0);
    EXPECT_NEAR(solidcheck::signed_volume(fs.s), 1.0, 1e-9);
    EXPECT_LT(worst_plane_distance(fs.s), 1e-9);

    // Corners in place, and the real edges still cover each box edge exactly once
    for (int c = 0; c < 8; c++) {
        const point_t p = {(fastf_t)(c & 1), (fastf_t)((c >> 1) & 1), (fastf_t)((c >> 2) & 1)};
        EXPECT_NE(nmg_find_pnt_in_model(fs.m, p, &tol), nullptr) << "corner " << c;
    }
    fastf_t real_length = 0;
    int real_edges = 0;
    for (struct edge *e : edges(fs.m)) {
        if (!e->is_real) continue;
        real_edges++;
        EXPECT_TRUE(on_box_edge(pt(e, 0), pt(e, 1)));
        vect_t d;
        VSUB2(d, pt(e, 1), pt(e, 0));
        real_length += MAGNITUDE(d);
    }
    EXPECT_NEAR(real_length, 12.0, 1e-9);
    EXPECT_GE(real_edges, 12);

    int interior_after = 0;
    for (struct vertex *v : vertices(fs.m)) {
        int extreme = 0;
        for (int k = 0; k < 3; k++) extreme += (pt(v)[k] == 0 || pt(v)[k] == 1);
        EXPECT_GE(extreme, 1);
        interior_after += extreme == 1;
    }
    EXPECT_LT(interior_after, interior_before);
}

TEST_F(CollapseTest, ModelsWithoutCollapsibleEdgeAreUntouched) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        std::vector<Poly> faces;
    };
    const std::vector<Case> cases = {
        {"quad box",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}}},
        {"tetrahedron",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}},
        {"lone triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"two triangles", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::FaceSet fs(c.pts, c.faces);
        std::vector<std::pair<const struct face_g_plane *, std::vector<fastf_t>>> planes;
        for (struct faceuse *fu : fs.fu) {
            const struct face_g_plane *fg = fu->f_p->g.plane_p;
            planes.push_back({fg, {fg->N[0], fg->N[1], fg->N[2], fg->N[3]}});
        }
        const size_t nverts = vertices(fs.m).size();
        EXPECT_EQ(nmg_edge_collapse(fs.m, &tol, &vlfree, 1.0, 0.0), 0);
        EXPECT_EQ(vertices(fs.m).size(), nverts);
        for (size_t i = 0; i < fs.fu.size(); i++) {
            const struct face_g_plane *fg = fs.fu[i]->f_p->g.plane_p;
            EXPECT_EQ(fg, planes[i].first);
            for (int k = 0; k < 4; k++) EXPECT_EQ(fg->N[k], planes[i].second[k]);
        }
    }
}

// Six flat triangles round the edge P-Q, only that edge collapsible. A vertex b close to P makes
// the fan of P fold over when P moves to Q; Q may still move to P. The mirror image swaps the
// roles.
struct FoldCase {
    const char *name;
    bool mirrored;
};

std::vector<Pt> fold_points(bool mirrored) {
    std::vector<Pt> p = {{0, 0, 0},     {1, 0, 0},    {0.1, 0.2, 0},   {0.3, 1, 0},
                         {1.2, 0.8, 0}, {0.5, -1, 0}, {-0.5, -0.5, 0}, {1.2, -0.8, 0}};
    if (mirrored) {
        for (Pt &q : p) q[0] = 1 - q[0];
    }
    return p;
}

std::vector<Poly> fold_tris(bool mirrored) {
    // P=0 Q=1 b=2 a=3 c=4 B=5 w=6 z=7
    std::vector<Poly> t = {{0, 1, 2}, {1, 0, 5}, {0, 2, 3}, {2, 1, 4}, {5, 0, 6}, {1, 5, 7}};
    if (mirrored) {
        for (Poly &q : t) std::swap(q[1], q[2]);
    }
    return t;
}

TEST_F(CollapseTest, FoldingDirectionIsRefusedTheOtherIsTaken) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        nmgfix::FaceSet fs(fold_points(mirrored), fold_tris(mirrored));
        struct vertex *P = fs.v[0];
        const point_t p_at = {pt(P)[0], pt(P)[1], pt(P)[2]};
        const point_t q_at = {pt(fs.v[1])[0], pt(fs.v[1])[1], pt(fs.v[1])[2]};
        EXPECT_EQ(nmg_edge_collapse(fs.m, &tol, &vlfree, 0.0, 1.0), 1);
        EXPECT_EQ(triangles(fs.s), 4);
        EXPECT_NE(nmg_find_pnt_in_model(fs.m, p_at, &tol), nullptr);
        EXPECT_EQ(nmg_find_pnt_in_model(fs.m, q_at, &tol), nullptr);
        // Every triangle still faces +z
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &fs.s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            plane_t pl;
            const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
            ASSERT_GT(nmg_loop_plane_area(lu, pl), 0.0);
            EXPECT_NEAR(pl[2], 1.0, 1e-9);
        }
        nmg_vmodel(fs.m);
    }
}

TEST_F(CollapseTest, BumpStaysWhenTheLimitIsBelowItsHeight) {
    struct Case {
        const char *name;
        fastf_t height;
        fastf_t tol_coll;
        bool bump_kept;
    };
    for (const Case &c : {Case{"tight", 0.2, 0.05, true}, Case{"loose", 0.2, 1.0, false},
                          Case{"shallow", 0.02, 0.05, false}}) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        mesh.grid({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 4);
        const int top = mesh.at(2, 2, 0);
        mesh.pts[top][2] = c.height;
        nmgfix::FaceSet fs(mesh.pts, mesh.tris);
        // The flat faces share one plane, as after a coplanar merge of geometry
        struct face *flat = nullptr;
        for (struct faceuse *fu : fs.fu) {
            if (std::fabs(fu->f_p->g.plane_p->N[2]) < 1.0 - 1e-12) continue;
            if (!flat)
                flat = fu->f_p;
            else
                nmg_jfg(flat, fu->f_p);
        }
        EXPECT_GT(nmg_edge_collapse(fs.m, &tol, &vlfree, c.tol_coll, 1.0), 0);
        fastf_t highest = 0;
        for (struct vertex *v : vertices(fs.m)) highest = std::fmax(highest, pt(v)[2]);
        EXPECT_EQ(highest == c.height, c.bump_kept);
        // Faces whose vertices moved off the shared plane got planes of their own
        EXPECT_LT(worst_plane_distance(fs.s), 1e-9);
        nmg_vmodel(fs.m);
    }
}

TEST_F(CollapseTest, FacesTiltedByACollapseLeaveTheirSharedPlane) {
    // P raised a little: Q (flat) moves up onto it, tilting the two flat faces of its fan, which
    // share one plane
    std::vector<Pt> pts = fold_points(false);
    pts[0][2] = 0.01;
    nmgfix::FaceSet fs(pts, fold_tris(false));
    nmg_jfg(fs.fu[3]->f_p, fs.fu[5]->f_p);
    ASSERT_EQ(fs.fu[3]->f_p->g.plane_p, fs.fu[5]->f_p->g.plane_p);
    EXPECT_EQ(nmg_edge_collapse(fs.m, &tol, &vlfree, 0.05, 1.0), 1);
    EXPECT_LT(worst_plane_distance(fs.s), 1e-9);
    nmg_vmodel(fs.m);
}

TEST_F(CollapseTest, FaceWithoutSameSideIsReportedAndSkipped) {
    nmgfix::FaceSet fs(fold_points(false), fold_tris(false));
    fs.fu[0]->orientation = OT_UNSPEC;
    fs.fu[0]->fumate_p->orientation = OT_UNSPEC;
    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_edge_collapse(fs.m, &tol, &vlfree, 0.0, 1.0), 0);
    EXPECT_NE(log.text().find("has no OT_SAME use!\n"), std::string::npos) << log.text();
    EXPECT_EQ(triangles(fs.s), 6 - 1);
}

TEST_F(CollapseTest, FaceWithoutSameSideAfterCollapsesIsFatal) {
    // A grid that collapses, and apart from it a lone triangle whose face has lost its sides
    Mesh mesh;
    mesh.grid({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 6);
    mesh.tris.push_back({mesh.at(0, 0, 5), mesh.at(1, 0, 5), mesh.at(0, 1, 5)});
    nmgfix::FaceSet fs(mesh.pts, mesh.tris);
    fs.fu.back()->orientation = OT_UNSPEC;
    fs.fu.back()->fumate_p->orientation = OT_UNSPEC;
    EXPECT_DEATH(nmg_edge_collapse(fs.m, &tol, &vlfree, 0.0, 5.0),
                 "nmg_edge_collapse: Face has no OT_SAME use!");
}

TEST_F(CollapseTest, BadToleranceIsFatal) {
    nmgfix::FaceSet fs(fold_points(false), fold_tris(false));
    zn_tol bad = tol;
    bad.magic = 0;
    EXPECT_DEATH(nmg_edge_collapse(fs.m, &bad, &vlfree, 0.0, 1.0), "zn_tol");
}

TEST_F(CollapseTest, LinesSharedWithOtherEdgesAreNotBent) {
    // Two collinear border edges on one line, then collapse the interior of the grid
    Mesh mesh;
    mesh.grid({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, 6);
    nmgfix::FaceSet fs(mesh.pts, mesh.tris);
    // Every edge of the grid along y = 2 shares one line
    struct edge_g_lseg *line = nullptr;
    for (struct edge *e : edges(fs.m)) {
        if (pt(e, 0)[1] != 2.0 || pt(e, 1)[1] != 2.0) continue;
        if (!line) {
            line = e->eu_p->g.lseg_p;
            continue;
        }
        if (e->eu_p->g.lseg_p != line) nmg_jeg(line, e->eu_p->g.lseg_p);
    }
    ASSERT_NE(line, nullptr);
    EXPECT_GT(nmg_edge_collapse(fs.m, &tol, &vlfree, 0.0, 5.0), 0);
    // Whatever uses a line still lies on it
    for (struct edge *e : edges(fs.m)) {
        const struct edge_g_lseg *eg = e->eu_p->g.lseg_p;
        ASSERT_NE(eg, nullptr);
        for (int end = 0; end < 2; end++) {
            vect_t d, c;
            VSUB2(d, pt(e, end), eg->e_pt);
            VCROSS(c, d, eg->e_dir);
            EXPECT_LT(MAGNITUDE(c) / MAGNITUDE(eg->e_dir), 1e-9);
        }
    }
}

}  // namespace

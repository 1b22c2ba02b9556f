// Wireframes and tessellations of the elliptical paraboloid and hyperboloid. The default solids
// stand on the unit disc at z = 0 with the apex at (0, 0, 1); A is (0, 1, 0) and c is 1.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <zg/tol.h>
#include <zn/vmath.h>

#include <set>
#include <string>
#include <vector>

#include "geom_fixture.h"
#include "plate_quadric_fixture.h"

using namespace geom_fixture;

namespace {

const int kTypes[] = {ID_EPA, ID_EHY};

const char *name_of(int id) { return id == ID_EPA ? "epa" : "ehy"; }

// The body's implicit function at a model point of a default solid (0 on the surface): radius
// squared against the profile's radius squared at that height.
double body(int id, const double *p) {
    const double rr = p[X] * p[X] + p[Y] * p[Y];
    const double z = -p[Z];  // height below the plate, the profile's coordinate
    if (id == ID_EPA) return rr - (1.0 + z);
    const double t = z + 2.0;  // z + h + c
    return rr - (t * t - 1.0) / 3.0;
}

Mesh tessellated(int id, double abs, double norm, int *ret, std::string *log = nullptr,
                 double dist = 0.0005) {
    MadeObject<void> a(id);
    Tessellated t = tessellate_ip(&a.ip, abs, 0, norm, dist);
    *ret = t.ret;
    if (log) *log = t.log;
    return t.mesh;
}

}  // namespace

TEST(PlateQuadricMesh, RingPointsAccumulateTheAngle) {
    fastf_t pts[5][3];
    const point_t centre = {1, 2, 3};
    const vect_t a = {2, 0, 0}, b = {0, 3, 0};
    rt_ell(&pts[0][0], centre, a, b, 4);
    const double want[5][3] = {{3, 2, 3}, {1, 5, 3}, {-1, 2, 3}, {1, -1, 3}, {3, 2, 3}};
    for (int k = 0; k < 5; k++) {
        for (int i = 0; i < 3; i++) EXPECT_NEAR(pts[k][i], want[k][i], 1e-12) << k;
    }
}

TEST(PlateQuadricMesh, CoarseSolidIsOneRingAndAFan) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        int ret = -9;
        Mesh m = tessellated(id, 10.0, 0.0, &ret);
        ASSERT_EQ(ret, 0);
        EXPECT_EQ(m.vertices, 7u);
        EXPECT_EQ(m.face_sizes, faces({{6, 1}, {3, 6}}));
        // The plate's six uses carry no normals; every triangle corner does.
        EXPECT_EQ(m.without_normals, 6);
        EXPECT_EQ(m.normals, 18);

        MadeObject<void> a(id);
        VList vl;
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = 10.0;
        const zn_tol tol = ZN_TOL_INIT_STD;
        ASSERT_EQ(OBJ[id].ft_plot(&vl.head, &a.ip, &ttol, &tol, nullptr), 0);
        // The plate ring (a move and six draws) and six lines from the apex.
        std::vector<Cmd> cmds = commands(&vl.head);
        ASSERT_EQ(cmds.size(), 7u + 12u);
        EXPECT_EQ(cmds[7].c, ZV_VLIST_LINE_MOVE);
        EXPECT_DOUBLE_EQ(cmds[7].z, 1.0);
    }
}

TEST(PlateQuadricMesh, FineMeshesAreClosedAndOnTheSurface) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        MadeObject<void> a(id);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = 0.01;
        ttol.norm = 0.2;
        const zn_tol tol = ZN_TOL_INIT_STD;
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        ASSERT_EQ(OBJ[id].ft_tessellate(&r, m, &a.ip, &ttol, &tol), 0);
        Mesh mesh = survey(r);
        // Closed: V - E + F = 2, every edge shared by two faces.
        size_t corners = 0;
        for (int n : mesh.face_sizes) corners += n;
        ASSERT_EQ(corners % 2, 0u);
        EXPECT_EQ((long)mesh.vertices - (long)corners / 2 + (long)mesh.face_sizes.size(), 2);
        EXPECT_GT(mesh.face_sizes.size(), 50u);

        // Every vertex on the surface or the plate, every normal outwards.
        const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
        int checked = 0;
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            const auto *fu = reinterpret_cast<const faceuse *>(fp);
            const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                const auto *vu = reinterpret_cast<const edgeuse *>(ep)->vu_p;
                const fastf_t *p = vu->v_p->vg_p->coord;
                if (p[Z] > 1e-12 && p[Z] < 1.0 - 1e-12) {
                    EXPECT_NEAR(body(id, p), 0.0, 1e-9);
                }
                if (!vu->a.magic_p || p[Z] > 1.0 - 1e-12) continue;
                // The outward direction: away from the axis and up towards the apex.
                vect_t out;
                VSET(out, p[X], p[Y], 0.0);
                const double sign = fu->orientation == OT_SAME ? 1.0 : -1.0;
                EXPECT_GT(sign * VDOT(vu->a.plane_p->N, out), 0.0);
                EXPECT_GT(sign * vu->a.plane_p->N[Z], 0.0);
                checked++;
            }
        }
        EXPECT_GT(checked, 100);
        nmg_km(m);
    }
}

TEST(PlateQuadricMesh, RefusalsAndFilteredRings) {
    struct Case {
        const char *name;
        int id;
        double c, dist;
        int ret;
        const char *log;
    };
    const Case cases[] = {
        {"epa rings too small", ID_EPA, 1, 1.0, -1, "rt_epa_tess: nell=0 too small\n"},
        {"ehy rings too small", ID_EHY, 1, 1.0, -1,
         "rt_ehy_tess: nell=0 too small (all rings filtered)\n"},
        {"ehy c zero", ID_EHY, 0, 0.0005, -2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MadeObject<void> a(c.id);
        if (c.id == ID_EHY) static_cast<rt_ehy_internal *>(a.ip.idb_ptr)->c = c.c;
        Tessellated t = tessellate_ip(&a.ip, 10.0, 0, 0, c.dist);
        EXPECT_EQ(t.ret, c.ret);
        EXPECT_EQ(t.log, c.log);
        VList vl;
        const zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        const zn_tol tol = ZN_TOL_INIT_STD;
        EXPECT_EQ(OBJ[c.id].ft_plot(&vl.head, &a.ip, &ttol, &tol, nullptr), c.ret == -2 ? -2 : 0);
    }
    // A solid far larger than its tolerances: the profile stops at its budget of ring heights,
    // the drawing is coarser than asked and the mesh is refused rather than filling memory.
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        MadeObject<void> huge(id);
        auto *e = static_cast<rt_epa_internal *>(huge.ip.idb_ptr);  // the two share their layout
        VSET(e->H, 0, 0, -1e12);
        e->r_1 = e->r_2 = 1e12;
        if (id == ID_EHY) static_cast<rt_ehy_internal *>(huge.ip.idb_ptr)->c = 1e12;
        Tessellated t = tessellate_ip(&huge.ip, 5e-4, 0, 0.01, 0.0005);
        EXPECT_EQ(t.ret, -1);
        EXPECT_NE(t.log.find(std::string(id == ID_EPA ? "rt_epa_tess" : "rt_ehy_tess") +
                             ": 3"), std::string::npos) << t.log;
        EXPECT_NE(t.log.find("points in 1"), std::string::npos) << t.log;
        EXPECT_NE(t.log.find("rings are too many to mesh\n"), std::string::npos) << t.log;
        VList vl;
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = 5e-4;
        ttol.norm = 0.01;
        const zn_tol tol = ZN_TOL_INIT_STD;
        EXPECT_EQ(OBJ[id].ft_plot(&vl.head, &huge.ip, &ttol, &tol, nullptr), 0);
    }

    // An invalid paraboloid draws nothing.
    MadeObject<void> bad(ID_EPA);
    static_cast<rt_epa_internal *>(bad.ip.idb_ptr)->r_2 = 0.0;
    VList vl;
    zview v = make_view(10, 100, 100);
    const zn_tol tol = ZN_TOL_INIT_STD;
    EXPECT_EQ(OBJ[ID_EPA].ft_adaptive_plot(&vl.head, &bad.ip, &tol, &v, 1.0), -2);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vl.head));
}

TEST(PlateQuadricMesh, AdaptiveWireframe) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        MadeObject<void> a(id);
        const zn_tol tol = ZN_TOL_INIT_STD;
        // Small on screen: two ellipses of six points and four curves of three.
        VList vl;
        zview far = make_view(1000, 100, 100);
        ASSERT_EQ(OBJ[id].ft_adaptive_plot(&vl.head, &a.ip, &tol, &far, 10.0), 0);
        std::vector<Cmd> cmds = commands(&vl.head);
        ASSERT_EQ(cmds.size(), 2u * 7 + 4u * 3);
        // The curves pass the same heights, and every curve point lies on the body.
        for (int k = 0; k < 3; k++) {
            std::set<double> heights;
            for (int c = 0; c < 4; c++) heights.insert(cmds[14 + 3 * c + k].z);
            EXPECT_EQ(heights.size(), 1u);
        }
        for (size_t i = 14; i < cmds.size(); i++) {
            const double p[3] = {cmds[i].x, cmds[i].y, cmds[i].z};
            EXPECT_NEAR(body(id, p), 0.0, 1e-9) << i;
        }
        // Close up: more ellipses and denser curves.
        VList near_vl;
        zview near_view = make_view(2, 1000, 1000);
        ASSERT_EQ(OBJ[id].ft_adaptive_plot(&near_vl.head, &a.ip, &tol, &near_view, 2.0), 0);
        EXPECT_GT(commands(&near_vl.head).size(), 3 * cmds.size());
    }
}

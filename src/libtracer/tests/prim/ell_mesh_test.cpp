// Ellipsoid wireframes, tessellation and NURBS face.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zg/tol.h>
#include <zn/vmath.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "ell_fixture.h"
#include "mesh_survey.h"

namespace {

// How far a point lies from the surface of the ellipsoid, in the ellipsoid's unit space.
double off_surface(const rt_ell_internal *e, const fastf_t *p) {
    vect_t d;
    VSUB2(d, p, e->V);
    // Each dot product over the squared axis length is the coordinate counted in that semi-axis: 3
    // units along an A of length 3 give 9 / 9 = 1. This holds only while the axes are
    // perpendicular to each other.
    const double x = VDOT(d, e->A) / MAGSQ(e->A), y = VDOT(d, e->B) / MAGSQ(e->B),
                 z = VDOT(d, e->C) / MAGSQ(e->C);
    return fabs(sqrt(x * x + y * y + z * z) - 1.0);
}

// The tessellation of an ellipsoid through its row, and how far its vertices and normals stray.
struct Tessellated : TessRun {
    double worst_off_surface = 0.0;  // of the vertices
    double worst_normal = 0.0;       // angle between a vertexuse normal and the true normal
};

// Deviations are folded in by a callback that gets a faceuse and a vertexuse at a time. Assigning
// through the TessRun cast replaces just the base part of the result, so the maxima gathered
// during the call survive.
Tessellated tessellate(Ell &e, double abs, double rel, double norm) {
    Tessellated out;
    const rt_ell_internal *rec = e.rec();
    static_cast<TessRun &>(out) =
        tessellate_row(&e.ip, abs, rel, norm, [&](const faceuse *fu, const vertexuse *vu) {
            const fastf_t *p = vu->v_p->vg_p->coord;
            out.worst_off_surface = fmax(out.worst_off_surface, off_surface(rec, p));
            // A use without a normal counts for the distance but not for the angle. Had no use a
            // normal, worst_normal would stay 0, so without_normals has to be checked as well.
            if (!vu->a.magic_p) return;
            // The gradient of the ellipsoid's equation, against the use's normal.
            vect_t d, g;
            VSUB2(d, p, rec->V);
            // With x = d.A / |A|^2, the gradient of x^2 is 2x A / |A|^2, hence the squared length
            // twice in each divisor. The common factor 2 is dropped because the sum is made a unit
            // vector.
            VBLEND2(g, VDOT(d, rec->A) / (MAGSQ(rec->A) * MAGSQ(rec->A)), rec->A,
                    VDOT(d, rec->B) / (MAGSQ(rec->B) * MAGSQ(rec->B)), rec->B);
            VJOIN1(g, g, VDOT(d, rec->C) / (MAGSQ(rec->C) * MAGSQ(rec->C)), rec->C);
            VUNITIZE(g);
            if (fu->orientation == OT_OPPOSITE) VREVERSE(g, g);
            const double c = VDOT(g, vu->a.plane_p->N);
            // Rounding can lift the cosine of two equal directions just above 1, where acos gives
            // NaN. fmax ignores a NaN, so without the limit that use would drop out of the maximum
            // unnoticed.
            out.worst_normal = fmax(out.worst_normal, acos(fmin(1.0, c)));
        });
    return out;
}

Ell unit_sphere(int id = ID_ELL) {
    return Ell({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, id);
}

// Wireframes -----------------------------------------------------------------------------------

TEST(EllPlot, ThreeEllipsesOfSeventeenCommands) {
    Ell e({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4});
    VList vl;
    ASSERT_EQ(rt_ell_plot(&vl.head, &e.ip, nullptr, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 51u);
    // Each ellipse: a move to its point 15 (at -22.5 degrees), then 16 draws from its point 0.
    struct Start {
        double move[3], first[3];
    };
    // The factors are the cosine and sine of 22.5 degrees, rounded to five and six decimals. The
    // 1e-12 limit ties the plot to these rounded values: the exact cosine differs by about 5e-7
    // and would fail.
    const Start starts[3] = {
        {{1 + 2 * 0.92388, 2 - 3 * 0.382683, 3}, {3, 2, 3}},  // A, B
        {{1, 2 + 3 * 0.92388, 3 - 4 * 0.382683}, {1, 5, 3}},  // B, C
        {{1 + 2 * 0.92388, 2, 3 - 4 * 0.382683}, {3, 2, 3}},  // A, C
    };
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const Cmd &mv = cmds[17 * k], &first = cmds[17 * k + 1];
        EXPECT_EQ(mv.c, ZV_VLIST_LINE_MOVE);
        EXPECT_NEAR(mv.x, starts[k].move[0], 1e-12);
        EXPECT_NEAR(mv.y, starts[k].move[1], 1e-12);
        EXPECT_NEAR(mv.z, starts[k].move[2], 1e-12);
        EXPECT_NEAR(first.x, starts[k].first[0], 1e-12);
        EXPECT_NEAR(first.y, starts[k].first[1], 1e-12);
        EXPECT_NEAR(first.z, starts[k].first[2], 1e-12);
        for (int i = 1; i <= 16; i++) EXPECT_EQ(cmds[17 * k + i].c, ZV_VLIST_LINE_DRAW);
    }
}

TEST(EllPlot, AdaptiveWireframeFollowsTheViewAndClampsItsSections) {
    // A window of 100 by 100 pixels over 100 units: one unit a pixel. For s = 40 a quarter of
    // the object is 10 units; the chord whose sagitta is one pixel is sqrt(20).
    struct Case {
        const char *name;
        double radius, s, curve_scale;
        size_t commands;  // 0: one point command at V
        int sections;
    };
    const double chord = sqrt(20.0);
    // 62.83 / 4.472 = 14.05 is cut to 14. By the same formula a radius of 1 gives 1.4, thus a
    // single point.
    const int points = (int)(10.0 * 2 * M_PI / chord);  // 14
    // An ellipse takes points + 1 = 15 commands. The sections across A come with two more
    // ellipses, so one section gives 3 * 15 = 45 commands and the limit of 3600 sections gives
    // 3602 * 15 = 54030.
    const Case cases[] = {
        {"sub-pixel object", 1e-3, 1.0, 1.0, 0, 0},
        {"too few points for an ellipse", 1.0, 40.0, 1.0, 0, 0},
        {"one section across A", 10.0, 40.0, 1.0, 3u * (points + 1), 1},
        {"sections clamped", 10.0, 40.0, 1e12, 3602u * (points + 1), 3600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ell e({5, 0, 0}, {c.radius, 0, 0}, {0, c.radius, 0}, {0, 0, c.radius});
        zview v = make_view(100, 100, 100);
        v.gv_local_settings.curve_scale = c.curve_scale;
        VList vl;
        const zn_tol tol = ZN_TOL_INIT_STD;
        ASSERT_EQ(rt_ell_adaptive_plot(&vl.head, &e.ip, &tol, &v, c.s), 0);
        const std::vector<Cmd> cmds = commands(&vl.head);
        if (c.commands == 0) {
            ASSERT_EQ(cmds.size(), 1u);
            EXPECT_EQ(cmds[0].c, ZV_VLIST_POINT_DRAW);
            EXPECT_EQ(cmds[0].x, 5.0);
            continue;
        }
        ASSERT_EQ(cmds.size(), c.commands);
        // The first section of a single one lies across the centre, in the plane of B and C.
        if (c.sections == 1) {
            for (size_t i = 0; i <= (size_t)points; i++) EXPECT_NEAR(cmds[i].x, 5.0, 1e-9);
        }
    }
}

// Tessellation ---------------------------------------------------------------------------------

TEST(EllTess, StripCountFollowsTheTolerances) {
    struct Case {
        const char *name;
        double radius, abs, rel, norm;
        int n;
    };
    // A strip of angle t on radius r strays r * (1 - cos(t / 2)) from the arc. For 0.01 on radius
    // 1, t = 2 * acos(0.99) = 0.283, and a quarter turn of 1.571 / 0.283 = 5.55 rounds up to 6
    // strips. The normal angle is used directly: 1.571 / 0.1 = 15.7 rounds up to 16. On radius 10,
    // an absolute 0.6 by itself would give 3, so the expected 2 shows that the relative value was
    // used.
    const Case cases[] = {
        {"relative 0.5: the minimum", 1, 0, 0.5, 0, 2},
        {"no tolerances: a tenth of the radius", 1, 0, 0, 0, 2},
        {"absolute alone", 1, 0.01, 0, 0, 6},
        {"absolute below the relative fraction wins", 10, 0.3, 0.5, 0, 4},
        {"relative wins over a larger absolute", 10, 0.6, 0.5, 0, 2},
        {"normal angle", 1, 0, 0, 0.1, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ell e({1, -2, 3}, {c.radius, 0, 0}, {0, c.radius, 0}, {0, 0, c.radius});
        const Tessellated t = tessellate(e, c.abs, c.rel, c.norm);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.face_sizes.size(), (size_t)(8 * c.n * c.n));
        EXPECT_EQ(t.mesh.face_sizes.count(3), t.mesh.face_sizes.size());
        // Rings of 4, 8, up to 4n and back down to 4 vertices add up to 4n^2, and the poles add 2.
        // For n = 2 that is 4 + 8 + 4 + 2 = 18.
        EXPECT_EQ(t.mesh.vertices, (size_t)(4 * c.n * c.n + 2));
    }
}

TEST(EllTess, ClosedOutwardShellOnTheSurfaceWithTrueNormals) {
    struct Case {
        const char *name;
        Ell e;
    };
    Case cases[] = {
        {"unit sphere", unit_sphere()},
        {"sphere through the sphere's row", unit_sphere(ID_SPH)},
        {"general ellipsoid, turned and moved",
         Ell({4, -1, 2}, {0, 0, 3}, {0.6, 0.8, 0}, {-1.6, 1.2, 0})},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellated t = tessellate(c.e, 0, 0.05, 0);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.odd_edges, 0);
        EXPECT_EQ(t.mesh.planes_against, 0);
        EXPECT_EQ(t.mesh.without_normals, 0);
        EXPECT_LT(t.worst_off_surface, 1e-12);
        EXPECT_LT(t.worst_normal, 1e-6);
        // Inscribed in the ellipsoid, and close to it at this tolerance.
        vect_t a, b, cc;
        VMOVE(a, c.e.rec()->A);
        VMOVE(b, c.e.rec()->B);
        VMOVE(cc, c.e.rec()->C);
        // For the turned ellipsoid this is 4/3 pi * 3 * 1 * 2 = 25.13, so its mesh volume has to
        // lie between 20.1 and 25.13.
        const double exact = 4.0 / 3.0 * M_PI * MAGNITUDE(a) * MAGNITUDE(b) * MAGNITUDE(cc);
        EXPECT_GT(t.mesh.volume, 0.8 * exact);
        EXPECT_LT(t.mesh.volume, exact);
    }
}

TEST(EllTess, LeftHandedRecordHasItsThirdAxisTurned) {
    Ell e({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, -3});
    const Tessellated t = tessellate(e, 0, 0.1, 0);
    ASSERT_EQ(t.ret, 0) << t.log;
    // A x B points along +z while C was given as -3 along z. The tessellation turns C in the
    // caller's own record; the solid stays the same, because an ellipsoid is symmetric about its
    // centre.
    EXPECT_EQ(e.rec()->C[Z], 3.0);
    EXPECT_GT(t.mesh.volume, 0.0);
    EXPECT_EQ(t.mesh.planes_against, 0);
}

TEST(EllTess, RefusesDegenerateAxes) {
    struct Case {
        const char *name;
        std::vector<double> a, b, c;
        int ret;
        const char *log;
    };
    // A length of 1e-5 already counts as zero. f is the cosine between two axes, so the lean is
    // divided by the axis lengths: 0.002 / (2 * 1.0000005) prints as 0.001000. Length errors
    // return -2, angle errors -3.
    const Case cases[] = {
        {"zero-length B", {1, 0, 0}, {0, 1e-5, 0}, {0, 0, 1}, -2,
         "rt_ell_tess():  zero length A, B, or C vector\n"},
        {"A leans onto B", {2, 0, 0}, {0.001, 1, 0}, {0, 0, 1}, -3,
         "rt_ell_tess():  A not perpendicular to B, f=0.001000\n"},
        {"B leans onto C", {2, 0, 0}, {0, 1, 0.01}, {0, 0, 1}, -3,
         "rt_ell_tess():  B not perpendicular to C, f=0.010000\n"},
        {"A leans onto C", {1, 0, 0.01}, {0, 1, 0}, {0, 0, 1}, -3,
         "rt_ell_tess():  A not perpendicular to C, f=0.010000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ell e({0, 0, 0}, c.a, c.b, c.c);
        const Tessellated t = tessellate(e, 0, 0.1, 0);
        EXPECT_EQ(t.ret, c.ret);
        EXPECT_EQ(t.log, c.log);
        EXPECT_FALSE(t.has_region);
    }
}

// NURBS face -----------------------------------------------------------------------------------

TEST(EllTnurb, OneRationalFaceBetweenThePoles) {
    Ell e({1, 2, 3}, {0, 0, 3}, {2, 0, 0}, {0, -1, 0});  // left-handed: C is turned
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_ell_tnurb(&r, m, &e.ip, &tol), 0);
    EXPECT_EQ(e.rec()->C[Y], 1.0);

    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    const auto *fu = reinterpret_cast<const faceuse *>(s->fu_hd.forw);
    if (fu->orientation != OT_SAME) fu = fu->fumate_p;
    ASSERT_EQ(*fu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
    const face_g_snurb *srf = fu->f_p->g.snurb_p;
    EXPECT_EQ(srf->pt_type, 133);
    // Order 3 means quadratic arcs, and a quarter circle takes three control points, sharing its
    // end points with its neighbours. Four quarters for the full turn need 4 * 2 + 1 = 9 points,
    // two from pole to pole need 5.
    EXPECT_EQ(srf->s_size[0], 9);
    EXPECT_EQ(srf->s_size[1], 5);
    EXPECT_EQ(srf->order[0], 3);
    EXPECT_EQ(srf->order[1], 3);

    // Four edgeuses on two vertices: V - C and V + C.
    const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
    std::vector<const vertex *> loop;
    for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw)
        loop.push_back(reinterpret_cast<const edgeuse *>(ep)->vu_p->v_p);
    ASSERT_EQ(loop.size(), 4u);
    // The same vertex twice in a row means an edge collapsed onto a pole. The loop therefore runs
    // along the south pole, up the seam, along the north pole and back down the seam.
    EXPECT_EQ(loop[0], loop[1]);
    EXPECT_EQ(loop[2], loop[3]);
    const fastf_t *south = loop[0]->vg_p->coord, *north = loop[2]->vg_p->coord;
    EXPECT_NEAR(DIST_PNT_PNT(south, std::vector<double>({1, 1, 3}).data()), 0.0, 1e-12);
    EXPECT_NEAR(DIST_PNT_PNT(north, std::vector<double>({1, 3, 3}).data()), 0.0, 1e-12);

    // The surface lies on the ellipsoid everywhere, its corners at the poles.
    for (double u = 0.0; u <= 1.0; u += 0.125) {
        for (double v = 0.0; v <= 1.0; v += 0.0625) {
            fastf_t h[4];
            nmg_nurb_s_eval(srf, u, v, h);
            point_t p;
            // The evaluated point is homogeneous and has to be divided by its weight h[3].
            VSCALE(p, h, 1.0 / h[3]);
            EXPECT_LT(off_surface(e.rec(), p), 1e-12) << u << ", " << v;
        }
    }
    // The model owns the region, faces and surface, so r, srf and the loop's vertices are invalid
    // after this.
    nmg_km(m);
}

TEST(EllTnurb, RefusesDegenerateAxes) {
    struct Case {
        const char *name;
        std::vector<double> b;
        int ret;
        const char *log;
    };
    const Case cases[] = {
        {"zero-length B", {0, 0, 0}, -2, "rt_ell_tnurb():  zero length A, B, or C vector\n"},
        {"A leans onto B", {0.001, 1, 0}, -3,
         "rt_ell_tnurb():  A not perpendicular to B, f=0.001000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ell e({0, 0, 0}, {2, 0, 0}, c.b, {0, 0, 1});
        const zn_tol tol = ZN_TOL_INIT_STD;
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        LogCapture log;
        EXPECT_EQ(rt_ell_tnurb(&r, m, &e.ip, &tol), c.ret);
        EXPECT_EQ(log.text(), c.log);
        // A refused ellipsoid must not leave a half-built region behind in the caller's model.
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
        nmg_km(m);
    }
}

}  // namespace

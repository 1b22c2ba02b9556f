// The tessellation state: creation, accessors, stored tolerances and the derived working limits.
#include <gtest/gtest.h>
#include <math.h>

#include "cdt/cdt_fixtures.h"

namespace {

using cdt_test::state_with_copy;
using cdt_test::StatePtr;

// A single plane face of 60 x 80: its box diagonal is 100.
std::unique_ptr<ON_Brep> make_diag100() {
    auto brep = std::make_unique<ON_Brep>();
    ON_PlaneSurface plane;
    plane.SetExtents(0, ON_Interval(0.0, 60.0), true);
    plane.SetExtents(1, ON_Interval(0.0, 80.0), true);
    brep->NewFace(plane);
    return brep;
}

zg_tess_tol unset_tol() {
    zg_tess_tol t;
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = t.rel = t.norm = t.absmax = t.absmin = t.relmax = t.relmin = t.lmax = t.lmin = -1.0;
    return t;
}

// A state over a working copy of brep with the given tolerances set (-1: unset), its limits
// derived.
StatePtr derived(const ON_Brep &brep, double abs, double absmin, double rel, double norm) {
    StatePtr s = state_with_copy(brep);
    zg_tess_tol t = unset_tol();
    t.abs = abs;
    t.absmin = absmin;
    t.rel = rel;
    t.norm = norm;
    ON_Brep_CDT_Tol_Set(s.get(), &t);
    return s;
}

TEST(CdtState, FreshStateAndAccessors) {
    auto square = ns_test::make_square();
    StatePtr unnamed(ON_Brep_CDT_Create(square.get(), nullptr));
    EXPECT_STREQ(ON_Brep_CDT_ObjName(unnamed.get()), "(NULL)");
    EXPECT_EQ(ON_Brep_CDT_Status(unnamed.get()), -1);
    EXPECT_EQ(ON_Brep_CDT_Brep(unnamed.get()), nullptr);
    EXPECT_EQ(unnamed->source_brep, square.get());

    zg_tess_tol t = ZG_TESS_TOL_INIT_ZERO;
    ON_Brep_CDT_Tol_Get(&t, unnamed.get());
    for (double v : {t.abs, t.rel, t.norm, t.absmax, t.absmin, t.relmax, t.relmin, t.lmax, t.lmin})
        EXPECT_EQ(v, -1.0);
    EXPECT_EQ(unnamed->len_max, -1.0);
    EXPECT_EQ(unnamed->len_min, -1.0);
    EXPECT_EQ(unnamed->norm_cos, -1.0);

    const char *name = "part.s";
    StatePtr named(ON_Brep_CDT_Create(square.get(), name));
    EXPECT_EQ(ON_Brep_CDT_ObjName(named.get()), name);
}

TEST(CdtState, TolGetAndSetWithNullArguments) {
    // No state: the nine values become -1 and the magic stays
    zg_tess_tol t = ZG_TESS_TOL_INIT_ZERO;
    t.magic = 1234;
    ON_Brep_CDT_Tol_Get(&t, nullptr);
    EXPECT_EQ(t.magic, 1234u);
    EXPECT_EQ(t.abs, -1.0);
    EXPECT_EQ(t.lmin, -1.0);
    ON_Brep_CDT_Tol_Get(nullptr, nullptr);
    ON_Brep_CDT_Tol_Set(nullptr, &t);

    // Before the working copy exists the values are stored but nothing is derived
    auto square = ns_test::make_square();
    StatePtr s(ON_Brep_CDT_Create(square.get(), nullptr));
    zg_tess_tol in = unset_tol();
    in.abs = 0.5;
    in.norm = 0.5;
    ON_Brep_CDT_Tol_Set(s.get(), &in);
    zg_tess_tol out = unset_tol();
    ON_Brep_CDT_Tol_Get(&out, s.get());
    EXPECT_EQ(out.abs, 0.5);
    EXPECT_EQ(out.magic, ZG_TESS_TOL_MAGIC);
    EXPECT_EQ(s->len_max, -1.0);
    EXPECT_EQ(s->norm_cos, -1.0);
}

TEST(CdtState, DerivedLimits) {
    struct Case {
        const char *name;
        double abs, absmin, norm;
        double len_max, len_min, norm_cos, stored_rel;
    };
    const Case cases[] = {
        {"abs alone takes the relative branch", 1.0, -1.0, -1.0, 1.0, 0.01, -1.0, 0.01},
        {"normal angle", 1.0, -1.0, 0.5, 1.0, 0.01, 0.8775825618903728, 0.01},
        {"zero angle is unset", 1.0, -1.0, 0.0, 1.0, 0.01, -1.0, 0.01},
        {"absmin above abs raises len_max", 1.0, 2.0, -1.0, 2.0, 2.0, -1.0, -1.0},
        {"nothing set", -1.0, -1.0, -1.0, 1.0, 0.01, -1.0, 0.01},
    };
    auto brep = make_diag100();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatePtr s = derived(*brep, c.abs, c.absmin, -1, c.norm);
        EXPECT_NEAR(s->len_max, c.len_max, 1e-12);
        EXPECT_NEAR(s->len_min, c.len_min, 1e-12);
        EXPECT_DOUBLE_EQ(s->norm_cos, c.norm_cos);
        zg_tess_tol out = unset_tol();
        ON_Brep_CDT_Tol_Get(&out, s.get());
        EXPECT_EQ(out.rel, c.stored_rel);
    }
}

// The limits the refinement holds the mesh to: the farthest it may stray from the surfaces and
// the largest turn of the normal along one piece. The relative tolerance bounds both (against
// the radius of the B-rep's box and against each curve's own radius); an absolute tolerance
// given alone bounds the distance only, as the primitives' tessellations take it.
TEST(CdtState, DeviationAndTurnLimits) {
    const double rel_turn = 2 * acos(1 - 0.01);
    struct Case {
        const char *name;
        double abs, rel, norm;
        double dist_max, turn;  // -1: none
    };
    const Case cases[] = {
        {"nothing set: the default relative tolerance", -1, -1, -1, 0.5, rel_turn},
        {"absolute alone", 1, -1, -1, 1, -1},
        {"absolute within the relative", 0.2, 0.01, -1, 0.2, rel_turn},
        {"relative within the absolute", 1, 0.001, -1, 0.05, 2 * acos(1 - 0.001)},
        {"normal angle within the relative turn", -1, 0.01, 0.1, 0.5, 0.1},
        {"relative turn within the normal angle", -1, 0.01, 0.5, 0.5, rel_turn},
        {"normal angle alone with an absolute", 1, -1, 0.5, 1, 0.5},
        {"a tiny angle is held at 0.05 degrees", -1, 0.01, 1e-9, 0.5, 0.05 * M_PI / 180},
    };
    auto brep = make_diag100();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatePtr s = derived(*brep, c.abs, -1, c.rel, c.norm);
        EXPECT_NEAR(s->dist_max, c.dist_max, 1e-12);
        if (c.turn < 0)
            EXPECT_EQ(s->turn_cos, -1.0);
        else
            EXPECT_NEAR(s->turn_cos, cos(c.turn), 1e-12);
    }
}

TEST(CdtState, NullTolerancesAfterTessellationDeriveAtOnce) {
    auto brep = make_diag100();
    StatePtr s = state_with_copy(*brep);
    zg_tess_tol t = unset_tol();
    t.absmin = 5.0;
    t.abs = 7.0;
    ON_Brep_CDT_Tol_Set(s.get(), &t);
    EXPECT_EQ(s->len_max, 7.0);
    ON_Brep_CDT_Tol_Set(s.get(), nullptr);
    EXPECT_NEAR(s->len_max, 1.0, 1e-12);
    EXPECT_NEAR(s->len_min, 0.01, 1e-12);
    zg_tess_tol out = unset_tol();
    ON_Brep_CDT_Tol_Get(&out, s.get());
    EXPECT_EQ(out.rel, 0.01);
    EXPECT_EQ(out.abs, -1.0);
}

TEST(CdtState, DestroyReleasesEverythingOwned) {
    // The leak checker of the sanitizer build sees anything left behind
    auto cube = ns_test::make_cube();
    StatePtr s = state_with_copy(*cube);
    std::vector<ON_3dPoint *> pts = cdt_test::build_cube(s.get());
    auto *n = new ON_3dPoint(0, 0, 1);
    add_audited_trim_point(s.get(), n, pts[0], 0, 0, 1, -1, 0.0, 0.0);
    auto *seg = new bedge_seg;
    seg->nurbs_curve = new ON_NurbsCurve();
    auto *seg2 = new bedge_seg;
    seg2->nurbs_curve = seg->nurbs_curve;
    s->edge_segments[0] = {seg, seg2};
    FaceMesh &fm = cdt_face_mesh(s.get(), 0);
    fm.inner_loops[1] = new LoopPolygon;
    fm.inner_loops[1]->add_edge(0, 1);
    EXPECT_EQ(s->owned_points->size(), 8u);
    EXPECT_EQ(s->owned_normals->size(), 1u);
}

}  // namespace

// Geometry and orientation checks: vertices off edge lines and face planes are counted and
// logged, radial parity of faces around an edge, closed-surface walks, and the fatal test that a
// vertex lies in two faces.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

using nmgtest::LogCapture;

namespace {

std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// In a death test's child: reports on stderr whether the fatal message is exactly `expected`
// (which may lack a trailing newline, something stderr alone cannot show).
std::string g_expected_bomb;
int compare_bomb(void *, void *data) {
    std::fputs(
        g_expected_bomb == static_cast<const char *>(data) ? "EXACT-MESSAGE\n" : "OTHER-MESSAGE\n",
        stderr);
    return 0;
}
void expect_bomb_text(const std::string &text) {
    g_expected_bomb = text;
    zu_bomb_add_hook(compare_bomb, nullptr);
}

std::string vls_text(const char *fmt, const void *a, const void *b) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_printf(&v, fmt, a, b);
    std::string out = zu_vls_addr(&v);
    zu_vls_free(&v);
    return out;
}

struct edgeuse *first_eu(struct faceuse *fu) {
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    return (struct edgeuse *)lu->down_hd.forw;
}

// ---- nmg_ck_geometry / nmg_ck_eg_verts ----

TEST(CkGeometry, SoundCubeHasNoFaults) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    LogCapture log;
    EXPECT_EQ(nmg_ck_geometry(box.m, nullptr, &tol), 0);
    EXPECT_EQ(log.text(), "");
    // A check run again and again gives back every table it gathers.
    const uint64_t in_use = zu_n_malloc - zu_n_free;
    for (int i = 0; i < 100; i++) EXPECT_EQ(nmg_ck_geometry(box.m, nullptr, &tol), 0);
    EXPECT_EQ(zu_n_malloc - zu_n_free, in_use);
}

TEST(CkGeometry, VertexMovedOffItsFaceIsCountedAndLogged) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    // Corner (1,1,1) lifted off the top face: it leaves the two top edges through it (as the
    // start of two uses each) and the top plane, but stays on its vertical edge and side planes.
    box.v[6]->vg_p->coord[2] += 0.01;
    LogCapture log;
    EXPECT_EQ(nmg_ck_geometry(box.m, nullptr, &tol), 5);
    EXPECT_EQ(count_of(log.text(), "\tnot on edge geometry: pt=("), 4);
    EXPECT_EQ(count_of(log.text(), "vertex (1 1 1.01) on eu to ("), 4);
}

TEST(CkGeometry, LineDirectionIsMadeUnitBeforeMeasuring) {
    struct Case {
        const char *name;
        fastf_t dir_scale;  // applied to e_dir; 0 gives the zero direction
        int want;
    } cases[] = {
        {"unit direction", 1.0, 0},
        {"direction of length 2", 2.0, 0},
        {"tiny but usable direction", 1e-6, 0},
        {"zero direction: plain distance from e_pt", 0.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::TwoFacesOneEdge t;  // A (0,0,0) - B (1,0,0) shared by both faces
        struct edgeuse *eu = nmgfix::eu_from(t.fu[0], t.v[0]);
        struct edge_g_lseg *eg = eu->g.lseg_p;
        // Line through A along x, direction of the given length.
        for (int k = 0; k < 3; k++) eg->e_pt[k] = 0.0;
        eg->e_dir[0] = c.dir_scale;
        eg->e_dir[1] = eg->e_dir[2] = 0.0;
        const zn_tol tol = nmgfix::std_tol();
        LogCapture log;
        // With no direction, the two uses starting at B (1 from e_pt) are off; those at A are on.
        EXPECT_EQ(nmg_ck_eg_verts(eg, &tol), c.want * 2);
        EXPECT_EQ(count_of(log.text(), "not on edge geometry"), c.want * 2);
    }
}

// ---- nmg_eu_2s_orient_bad ----

TEST(OrientBad, FacesAroundAnEdge) {
    const zn_tol tol = nmgfix::std_tol();
    {
        SCOPED_TRACE("consistent hinge");
        nmgfix::TwoFacesOneEdge t;
        LogCapture log;
        EXPECT_EQ(nmg_eu_2s_orient_bad(t.shared, t.s, nullptr, &tol), 0);
        EXPECT_EQ(log.text(), "");
    }
    {
        SCOPED_TRACE("second face turned over");
        nmgfix::TwoFacesOneEdge t;
        t.fu[1]->orientation = OT_OPPOSITE;
        t.fu[1]->fumate_p->orientation = OT_SAME;
        LogCapture log;
        EXPECT_EQ(nmg_eu_2s_orient_bad(t.shared, t.s, nullptr, &tol), 1);
        EXPECT_NE(log.text().find("bad radial parity eu1="), std::string::npos);
        EXPECT_NE(log.text().find(nmgtest::fmt(
                      "nmg_eu_2s_orient_bad(eu=%p, s1=%p, s2=", (void *)t.shared, (void *)t.s)),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("wire edge: no face of s1");
        nmgfix::ModelHolder h;
        struct edgeuse *w = nmg_me(nullptr, nullptr, h.s);
        {
            LogCapture log;
            EXPECT_EQ(nmg_eu_2s_orient_bad(w, h.s, nullptr, &tol), 0);
            EXPECT_EQ(log.text(), "");
        }
        LogCapture log(NMG_DEBUG_BASIC);
        EXPECT_EQ(nmg_eu_2s_orient_bad(w, h.s, nullptr, &tol), 0);
        EXPECT_NE(log.text().find("ret=0\n"), std::string::npos);
    }
}

TEST(OrientBad, CubeEdgesAreAllSound) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    for (struct faceuse *fu : box.fu) {
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            EXPECT_EQ(nmg_eu_2s_orient_bad(eu, box.s, box.s, &tol), 0);
        }
    }
}

// ---- Closed surfaces and radial checks ----

TEST(ClosedSurf, WalksReturnZeroEvenForAnOpenBox) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    EXPECT_EQ(nmg_ck_closed_surf(box.s, &tol), 0);
    EXPECT_EQ(nmg_ck_closed_region(box.r, &tol), 0);
    (void)nmg_kfu(box.fu[1]);
    EXPECT_EQ(nmg_ck_closed_surf(box.s, &tol), 0);
    EXPECT_EQ(nmg_check_radial(first_eu(box.fu[0]), &tol), 0);
}

TEST(ClosedSurf, EdgeuseWithABadParentIsFatal) {
    EXPECT_EXIT(
        {
            nmgfix::TwoFacesOneEdge t;
            const zn_tol tol = nmgfix::std_tol();
            t.shared->up.magic_p = &t.v[0]->magic;
            (void)nmg_check_radial(t.shared, &tol);
        },
        testing::ExitedWithCode(12), literal("nmg_find_s_of_eu() bad parent for edgeuse\n"));
}

// ---- nmg_ck_v_in_2fus ----

TEST(VIn2Fus, VertexOnTheHingeLiesInBothFaces) {
    nmgfix::TwoFacesOneEdge t;
    const zn_tol tol = nmgfix::std_tol();
    nmg_ck_v_in_2fus(t.v[0], t.fu[0], t.fu[1], &tol);
    nmg_ck_v_in_2fus(t.v[1], t.fu[1]->fumate_p, t.fu[0], &tol);
}

TEST(VIn2Fus, VertexUsedInOneFaceOnlyIsFatal) {
    EXPECT_EXIT(
        {
            nmgfix::TwoFacesOneEdge t;  // C is used only by the first face
            const zn_tol tol = nmgfix::std_tol();
            expect_bomb_text(
                vls_text("nmg_ck_v_in_2fus: vertex %p not used in faceuse %p", t.v[2], t.fu[1]));
            nmg_ck_v_in_2fus(t.v[2], t.fu[0], t.fu[1], &tol);
        },
        testing::ExitedWithCode(12), "EXACT-MESSAGE");
}

TEST(VIn2Fus, VertexOffAPlaneIsFatal) {
    EXPECT_EXIT(
        {
            nmgfix::TwoFacesOneEdge t;
            const zn_tol tol = nmgfix::std_tol();
            // Exactly dist above the first face's plane z = 0: out, the bounds are strict.
            t.v[0]->vg_p->coord[2] = tol.dist;
            nmg_ck_v_in_2fus(t.v[0], t.fu[0], t.fu[1], &tol);
        },
        testing::ExitedWithCode(12),
        "nmg_ck_v_in_2fus: vertex 0x[0-9a-f]+ \\(0 0 0.0005\\) not in plane of faceuse 0x[0-9a-f]+ "
        "\\(off by "
        "0.0005\\)\n");
}

// ---- nmg_ck_vs_in_region ----

TEST(VsInRegion, EachVertexOffAFaceIsLoggedOnce) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    {
        LogCapture log;
        nmg_ck_vs_in_region(box.r, nullptr, &tol);
        EXPECT_EQ(log.text(), "");
    }
    // Corner (1,1,1) lifted half a unit: off the top plane only.
    box.v[6]->vg_p->coord[2] = 1.0 + 0.5;
    LogCapture log;
    nmg_ck_vs_in_region(box.r, nullptr, &tol);
    EXPECT_EQ(count_of(log.text(), "ERROR - nmg_ck_vs_in_region: vertex "), 1);
    EXPECT_EQ(
        count_of(log.text(), nmgtest::fmt("(1 1 1.5) is 0.5 from faceuse %p\n", (void *)box.fu[1])),
        1);
}

TEST(VsInRegion, NurbsFacesArePassedOver) {
    nmgfix::BicubicPatch p;
    const zn_tol tol = nmgfix::std_tol();
    LogCapture log;
    nmg_ck_vs_in_region(p.r, nullptr, &tol);
    EXPECT_EQ(log.text(), "");
}

}  // namespace

// Unions of octagonal tubes that start at one point and cross each other obliquely, as the
// rounded edges of a plate meet at its corners: the result must be one closed shell.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <cmath>
#include <string>
#include <vector>

#include "bool_fixture.h"
#include "nmg_fixtures.h"

namespace {

using booltest::expect_sound_result;
using booltest::result_volume;
using booltest::VlFree;
using nmgfix::Poly;
using nmgfix::Pt;

const zn_tol kTol = nmgfix::std_tol();

// An octagonal tube of radius r from a to b: rings of eight points every pi r^2 / 8 along the
// axis (at least one section), the end caps fanned from a and b.
void tube_lists(const Pt &a, const Pt &b, double r, std::vector<Pt> &pts, std::vector<Poly> &tris) {
    vect_t d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, u, w;
    const double len = MAGNITUDE(d);
    VUNITIZE(d);
    zn_vec_ortho(u, d);
    VUNITIZE(u);
    VCROSS(w, u, d);
    VUNITIZE(w);
    const double s = M_PI * r * r / 8.0;
    const int n = len < 2.0 * s ? 1 : (int)std::min(floor(len / s), 100.0);
    const double step = len / n;
    pts.clear();
    tris.clear();
    for (int j = 0; j <= n; j++)
        for (int k = 0; k < 8; k++) {
            const double th = (22.5 + 45.0 * k) * M_PI / 180.0;
            Pt p;
            for (int c = 0; c < 3; c++)
                p[c] = a[c] + j * step * d[c] + r * (cos(th) * u[c] + sin(th) * w[c]);
            pts.push_back(p);
        }
    pts.push_back(a);
    pts.push_back(b);
    auto R = [](int j, int k) { return 8 * j + k % 8; };
    for (int j = 0; j < n; j++)
        for (int k = 0; k < 8; k++) {
            tris.push_back({R(j, k), R(j + 1, k), R(j, k + 1)});
            tris.push_back({R(j + 1, k), R(j + 1, k + 1), R(j, k + 1)});
        }
    const int start = 8 * n + 8, end = 8 * n + 9;
    for (int k = 0; k < 8; k++) {
        tris.push_back({start, R(0, k), R(0, k + 1)});
        tris.push_back({end, R(n, k + 1), R(n, k)});
    }
}

struct nmgregion *add_tube(struct model *m, const Pt &a, const Pt &b, double r) {
    std::vector<Pt> pts;
    std::vector<Poly> tris;
    tube_lists(a, b, r, pts, tris);
    return booltest::add_mesh_region(m, pts, tris, &kTol);
}

// The volume of one tube of the given length.
double tube_volume(double len, double r) {
    return 2.0 * M_SQRT2 * r * r * len;
}

}  // namespace

// Found converting plates with rounded edges: at 45 degrees a cut line of one tube's face ran
// within tolerance of the other tube's edge next to the edge's end, so that end, off the cut
// edge, was taken as its only break point and the crossing was lost; and breaking edges at
// vertices folded sliver faces into loops that ran there and back, which the edge fuse made into
// edges with four faces of one tube. The tubes are the same solids whichever end each starts at,
// so every arrangement must give one closed shell of the same volume.
TEST(BoolTubes, TubesFromOnePointUniteAtEveryAngle) {
    const double r = 0.25, one = tube_volume(1.0, r);
    const Pt o = {0, 0, 0}, a = {1, 0, 0};
    double narrower = one;  // the union grows as the tubes open up
    for (double deg : {30.0, 45.0, 60.0, 90.0}) {
        const double t = deg * M_PI / 180.0;
        const Pt b = {cos(t), sin(t), 0};
        double first = 0;
        for (int reversed = 0; reversed < 4; reversed++) {
            SCOPED_TRACE(std::to_string((int)deg) + " degrees, reversed " + std::to_string(reversed));
            struct model *m = nmg_mm();
            struct nmgregion *rA = reversed & 1 ? add_tube(m, a, o, r) : add_tube(m, o, a, r);
            struct nmgregion *rB = reversed & 2 ? add_tube(m, b, o, r) : add_tube(m, o, b, r);
            VlFree vlfree;
            struct nmgregion *res = nmg_do_bool(rA, rB, NMG_BOOL_UNION, &vlfree.hd, &kTol);
            expect_sound_result(m, res, &kTol);
            const double vol = result_volume(m, res, &kTol);
            if (reversed == 0) {
                first = vol;
                EXPECT_GT(vol, narrower);
            }
            EXPECT_NEAR(vol, first, 1e-5 * first);  // fusing within tolerance moves it a little
            EXPECT_LT(vol, 2 * one);
            nmg_km(m);
        }
        narrower = first;
    }
}

// Three tubes of a 4 x 4 grid plate with a wave in z (z = 3 sin(0.4 i) cos(0.3 j) at grid point
// (i, j), 10 mm cells, radius 1) that all end at grid point (3, 4): the tube of (3,3)-(3,4) (along
// y) united with that of (3,4)-(4,4) (along x), then the diagonal's tube (2,3)-(3,4) added. Their
// top facets are tilted 1.6 to 4.2 degrees to each other. The first union leaves a triangle about
// 0.003 across in the top facet of the tube along x whose edges all lie on the diagonal's top
// facet within tolerance; only one of them is an edge of the diagonal's tube. The face of the
// diagonal's tube round that edge, 1.6 degrees above the triangle, put it inside, while the top
// facet of the tube along y beyond its other two edges lies outside: the triangle was dropped and
// the faces around it dangled.
TEST(BoolTubes, ThreeTubesAtAWavyGridCornerUnite) {
    auto at = [](int i, int j) { return Pt{10.0 * i, 10.0 * j, 3.0 * sin(0.4 * i) * cos(0.3 * j)}; };
    struct model *m = nmg_mm();
    VlFree vlfree;
    struct nmgregion *diagonal = add_tube(m, at(2, 3), at(3, 4), 1.0);
    struct nmgregion *along_y = add_tube(m, at(3, 3), at(3, 4), 1.0);
    struct nmgregion *along_x = add_tube(m, at(3, 4), at(4, 4), 1.0);
    struct nmgregion *corner = nmg_do_bool(along_y, along_x, NMG_BOOL_UNION, &vlfree.hd, &kTol);
    expect_sound_result(m, corner, &kTol);
    struct nmgregion *res = nmg_do_bool(diagonal, corner, NMG_BOOL_UNION, &vlfree.hd, &kTol);
    expect_sound_result(m, res, &kTol);
    nmg_km(m);
}

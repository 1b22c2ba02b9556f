// Faces glued around one edge that many of them share: the radial ring must follow the faces in
// order of angle, whatever order they were made and glued in.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_radial.h>
#include <zn/vmath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgfix::Build;
using nmgfix::FaceSet;
using nmgfix::Poly;
using nmgfix::Pt;

// n triangles hinged on A (0,0,0) - B (0,0,1), the tip of face k at angle 2πk/n around the hinge.
// Faces are made in the order given. Face k runs A B tip, or B A tip for odd k when `alternate`
// is set (neighbouring faces then run opposite ways along the hinge; all one way they disagree).
struct GluedFan {
    int n;
    std::vector<int> order;  // order[i] = angular index of the i-th face made
    std::unique_ptr<FaceSet> fs;

    GluedFan(int n_, std::vector<int> order_, bool alternate = true)
        : n(n_), order(std::move(order_)) {
        std::vector<Pt> pts = {{0, 0, 0}, {0, 0, 1}};
        for (int k = 0; k < n; k++) {
            const double ang = 2 * M_PI * k / n;
            pts.push_back({std::cos(ang), std::sin(ang), 0.5});
        }
        std::vector<Poly> faces;
        for (int k : order) {
            if (alternate && (k % 2))
                faces.push_back({1, 0, 2 + k});
            else
                faces.push_back({0, 1, 2 + k});
        }
        fs = std::make_unique<FaceSet>(pts, faces, Build::cface_glue);
    }

    // The angular index of the face holding eu.
    int index_of(const struct edgeuse *eu) const {
        const struct faceuse *fu = nmg_find_fu_of_eu(eu);
        if (!fu) return -1;
        for (size_t i = 0; i < fs->fu.size(); i++) {
            if (fs->fu[i]->f_p == fu->f_p) return order[i];
        }
        return -1;
    }

    struct edgeuse *hinge() const {
        struct edgeuse *eu = nmg_find_eu_in_face(fs->v[0], fs->v[1], fs->fu[0], nullptr, 0);
        return eu ? eu : nmg_find_eu_in_face(fs->v[1], fs->v[0], fs->fu[0], nullptr, 0);
    }

    // The faces' angular indices met walking once round the hinge's ring; `twisted` counts the
    // radial neighbours that run the same way along the edge (the two uses facing one gap
    // between neighbouring faces always run opposite ways).
    std::vector<int> ring(int *twisted = nullptr) const {
        std::vector<int> out;
        const struct edgeuse *start = hinge();
        if (!start) return out;
        int tw = 0;
        const struct edgeuse *eu = start;
        do {
            out.push_back(index_of(eu));
            if (eu->radial_p->vu_p->v_p == eu->vu_p->v_p) tw++;
            eu = eu->radial_p->eumate_p;
        } while (eu != start && out.size() <= (size_t)(2 * n));
        if (twisted) *twisted = tw;
        return out;
    }
};

// True when v is 0..n-1 in cyclic order, running either way round.
bool cyclic_order(const std::vector<int> &v, int n) {
    if ((int)v.size() != n) return false;
    if (n < 3) return true;
    const int step = ((v[1] - v[0]) % n + n) % n;
    if (step != 1 && step != n - 1) return false;
    for (int i = 0; i < n; i++) {
        if (((v[(i + 1) % n] - v[i]) % n + n) % n != step) return false;
    }
    return true;
}

std::string show(const std::vector<int> &v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + " ";
    return s;
}

std::vector<int> in_order(int n) {
    std::vector<int> o(n);
    std::iota(o.begin(), o.end(), 0);
    return o;
}

struct FanCase {
    const char *name;
    int n;
    int ordering;  // 0 by angle, 1 reversed, 2 odd ones first, 3 shuffled
    bool alternate;
};

// The faces in the order they are made: by angle, reversed, odd ones first, shuffled.

std::vector<int> make_order(int n, int ordering) {
    std::vector<int> o = in_order(n);
    switch (ordering) {
        case 1:
            std::reverse(o.begin(), o.end());
            break;
        case 2:
            std::stable_partition(o.begin(), o.end(), [](int k) { return k % 2 == 1; });
            break;
        case 3: {
            std::mt19937 rng(12345u + (unsigned)n);
            std::shuffle(o.begin(), o.end(), rng);
            break;
        }
        default:
            break;
    }
    return o;
}

class GlueOrder : public testing::TestWithParam<FanCase> {};

TEST_P(GlueOrder, RingFollowsTheFacesByAngle) {
    const FanCase &c = GetParam();
    GluedFan fan(c.n, make_order(c.n, c.ordering), c.alternate);
    int twisted = -1;
    const std::vector<int> r = fan.ring(&twisted);
    EXPECT_TRUE(cyclic_order(r, c.n)) << "ring " << show(r);
    EXPECT_EQ(twisted, 0);
}

std::string case_name(const testing::TestParamInfo<FanCase> &i) {
    return i.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Fans, GlueOrder,
    testing::Values(FanCase{"glue8", 8, 0, true},
                    FanCase{"glue16", 16, 0, true},
                    FanCase{"glue50", 50, 0, true},
                    FanCase{"glue200", 200, 0, true},
                    FanCase{"glue16reversed", 16, 1, true},
                    FanCase{"glue16oddfirst", 16, 2, true},
                    FanCase{"glue50shuffled", 50, 3, true},
                    FanCase{"glue200shuffled", 200, 3, true},
                    FanCase{"glue16oneway", 16, 0, false},
                    FanCase{"glue50onewayshuffled", 50, 3, false}),
    case_name);

// The case first reported: 200 glued faces pass the face cutter's radial angle check.
TEST(GlueOrderCheck, TwoHundredGluedFacesPassTheRadialAngleCheck) {
    EXPECT_EXIT(
        {
            GluedFan fan(200, in_order(200));
            const zn_tol tol = nmgfix::std_tol();
            plottest::FreeList vl;
            nmg_check_radial_angles("fan", fan.fs->s, vl.get(), &tol);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Same-direction radial neighbours round the ring of eu's edge.
int twisted_pairs(const struct edgeuse *start) {
    int tw = 0;
    const struct edgeuse *eu = start;
    do {
        if (eu->radial_p->vu_p->v_p == eu->vu_p->v_p) tw++;
        eu = eu->radial_p->eumate_p;
    } while (eu != start);
    return tw;
}

// Two faces on edges of one use pair each: the plain join pairs each use with the other face's
// use running the other way, whether or not the faces agree in direction along the edge, so that
// a third face joined by angle lands on the correct side of both.
TEST(GlueOrderCheck, PlainJoinPairsUsesRunningOppositeWays) {
    for (bool agree : {true, false}) {
        SCOPED_TRACE(agree ? "faces agree" : "faces disagree");
        // Hinge A (0,0,0) - B (0,0,1); tips at 0, 240 and 120 degrees
        const zn_tol tol = nmgfix::std_tol();
        nmgfix::ModelHolder h;
        std::vector<struct vertex *> v(5, nullptr);
        struct faceuse *f0 = nmgfix::face_over(h.s, v, {0, 1, 2});
        struct faceuse *f1 = agree ? nmgfix::face_over(h.s, v, {1, 0, 3})
                                   : nmgfix::face_over(h.s, v, {0, 1, 3});
        struct faceuse *f2 = nmgfix::face_over(h.s, v, {0, 1, 4});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 0, 0, 1);
        for (int k = 0; k < 3; k++) {
            const double ang = (k == 0 ? 0 : k == 1 ? 240 : 120) * M_PI / 180;
            nmg_vertex_g(v[2 + k], std::cos(ang), std::sin(ang), 0.5);
        }
        for (struct faceuse *f : {f0, f1, f2}) ASSERT_EQ(nmg_fu_planeeqn(f, &tol), 0);
        struct edgeuse *e0 = nmgfix::eu_from(f0, v[0]);
        struct edgeuse *e1 = nmgfix::eu_from(f1, agree ? v[1] : v[0]);
        struct edgeuse *e2 = nmgfix::eu_from(f2, v[0]);

        nmg_radial_join_eu_NEW(e0, e1, &tol);
        ASSERT_EQ(e0->e_p, e1->e_p);
        EXPECT_EQ(nmg_find_fu_of_eu(e0->radial_p)->f_p, f1->f_p);
        EXPECT_EQ(twisted_pairs(e0), 0);

        nmg_radial_join_eu_NEW(e0, e2, &tol);
        ASSERT_EQ(e0->e_p, e2->e_p);
        EXPECT_EQ(twisted_pairs(e0), 0);
        // Walking from face 0's use along A->B the faces come by increasing angle: 0, 120, 240
        EXPECT_EQ(nmg_find_fu_of_eu(e0->radial_p)->f_p, f2->f_p);
        nmg_vmodel(h.m);
    }
}

}  // namespace

// Booleans of random axis-aligned box pairs whose corners lie on a coarse grid, so that faces
// often coincide or touch, far from the origin: every result is a sound closed shell with the
// volume the boxes' overlap predicts.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_mk.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "bool_fixture.h"
#include "nmg_fixtures.h"

namespace {

using booltest::add;
using booltest::add_box;
using booltest::expect_sound_result;
using booltest::result_volume;
using booltest::VlFree;
using nmgfix::Pt;

const zn_tol kTol = nmgfix::std_tol();

struct BoxPair {
    Pt amin, amax, bmin, bmax;
};

// A random box with corners on the 0.25 grid of [0,2]^3, at least one step thick each way.
void random_box(std::mt19937 &rng, Pt &mn, Pt &mx) {
    std::uniform_int_distribution<int> step(0, 8);
    for (int k = 0; k < 3; k++) {
        int a = step(rng), b = step(rng);
        while (a == b) b = step(rng);
        mn[k] = 0.25 * std::min(a, b);
        mx[k] = 0.25 * std::max(a, b);
    }
}

// The box pair of one seed, both boxes moved by one offset of up to 1000 on each axis.
BoxPair pair_of_seed(uint32_t seed) {
    std::mt19937 rng(seed);
    BoxPair p;
    random_box(rng, p.amin, p.amax);
    random_box(rng, p.bmin, p.bmax);
    std::uniform_real_distribution<double> shift(-1000.0, 1000.0);
    const Pt off = {shift(rng), shift(rng), shift(rng)};
    p.amin = add(p.amin, off);
    p.amax = add(p.amax, off);
    p.bmin = add(p.bmin, off);
    p.bmax = add(p.bmax, off);
    return p;
}

double box_volume(const Pt &mn, const Pt &mx) {
    return (mx[0] - mn[0]) * (mx[1] - mn[1]) * (mx[2] - mn[2]);
}

double overlap_volume(const BoxPair &p) {
    double v = 1.0;
    for (int k = 0; k < 3; k++)
        v *= std::max(0.0, std::min(p.amax[k], p.bmax[k]) - std::max(p.amin[k], p.bmin[k]));
    return v;
}

// Runs one operation on a fresh model holding the pair; returns the result's volume (0 when
// the result is empty) after checking the result's soundness.
double run_op(const BoxPair &p, int op) {
    struct model *m = nmg_mm();
    struct nmgregion *rA = add_box(m, p.amin, p.amax, &kTol);
    struct nmgregion *rB = add_box(m, p.bmin, p.bmax, &kTol);
    VlFree vlfree;
    struct nmgregion *r = nmg_do_bool(rA, rB, op, &vlfree.hd, &kTol);
    EXPECT_EQ(zu_list_len(&m->r_hd), r ? 1 : 0) << "region B must be gone";
    double vol = 0.0;
    if (r) {
        expect_sound_result(m, r, &kTol);
        vol = result_volume(m, r, &kTol);
    }
    nmg_km(m);
    return vol;
}

// All three operations on one pair: known volumes and the identities between them.
void check_pair(uint32_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const BoxPair p = pair_of_seed(seed);
    const double va = box_volume(p.amin, p.amax), vb = box_volume(p.bmin, p.bmax);
    const double vi = overlap_volume(p);
    const double u = run_op(p, NMG_BOOL_UNION);
    const double s = run_op(p, NMG_BOOL_SUBTRACT);
    const double i = run_op(p, NMG_BOOL_INTERSECT);
    const double scale = va + vb;
    EXPECT_NEAR(u, va + vb - vi, 1e-6 * scale) << "union";
    EXPECT_NEAR(s, va - vi, 1e-6 * scale) << "subtract";
    EXPECT_NEAR(i, vi, 1e-6 * scale) << "intersect";
    EXPECT_NEAR(u + i, va + vb, 1e-6 * scale);
    EXPECT_NEAR(s, va - i, 1e-6 * scale);
}

TEST(BoolRandomBoxes, TwoHundredGridPairsFarFromTheOrigin) {
    for (uint32_t seed = 1; seed <= 200; seed++) {
        check_pair(seed);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

// Pipe tessellation: ring sizes from the tolerances, the pieces' triangles and end faces, bends.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zg/tol.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "pipe_fixture.h"
#include "toroidal_fixture.h"

using pipe_fixture::Pipe;
using pipe_fixture::Pt;

namespace {

// Every loop of the region's OT_SAME faces, holes included: closed and consistently wound
// when every directed edge meets its reverse exactly once.
struct Survey {
    std::map<int, int> faces_by_size;  // by the size of the face's first loop
    int holes = 0;
    int unmatched = 0;
    double volume = 0.0;
};

Survey pipe_survey(const nmgregion *r) {
    Survey out;
    std::map<std::pair<const vertex *, const vertex *>, int> directed;
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        bool first = true;
        for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
            const auto *lu = reinterpret_cast<const loopuse *>(lp);
            std::vector<const fastf_t *> pts;
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                if (ep->magic != NMG_EDGEUSE_MAGIC) break;
                const auto *eu = reinterpret_cast<const edgeuse *>(ep);
                directed[{eu->vu_p->v_p, eu->eumate_p->vu_p->v_p}]++;
                pts.push_back(eu->vu_p->v_p->vg_p->coord);
            }
            if (first) out.faces_by_size[(int)pts.size()]++;
            if (!first) out.holes++;
            first = false;
            for (size_t i = 1; i + 1 < pts.size(); i++) {
                vect_t c;
                VCROSS(c, pts[i], pts[i + 1]);
                out.volume += VDOT(pts[0], c) / 6.0;
            }
        }
    }
    for (const auto &e : directed) {
        auto back = directed.find({e.first.second, e.first.first});
        if (e.second != 1 || back == directed.end() || back->second != 1) out.unmatched++;
    }
    return out;
}

struct Result {
    int ret = -9;
    bool region = false;
    Survey mesh;
    std::string log;
};

Result tess(const std::vector<Pt> &pts, double abs, double rel, double norm) {
    Pipe p(pts);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    ttol.rel = rel;
    ttol.norm = norm;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Result out;
    {
        LogCapture log;
        out.ret = rt_pipe_tess(&r, m, &p.ip, &ttol, &tol);
        out.log = log.text();
    }
    out.region = r != nullptr;
    if (r) out.mesh = pipe_survey(r);
    nmg_km(m);
    return out;
}

const std::vector<Pt> kRod = {{0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 1}};
const std::vector<Pt> kTube = {{0, 0, 0, 1, 2, 1}, {0, 0, 10, 1, 2, 1}};

TEST(PipeTess, RingSizeFromTolerances) {
    struct Case {
        const char *what;
        double abs, rel, norm;
        int n;
    };
    const Case cases[] = {
        {"relative 0.1", 0, 0.1, 0, 7},
        {"absolute of half the outer diameter", 1.0, 0, 0, 6},
        {"absolute 0.01", 0.01, 0, 0, 23},
    };
    for (const Case &c : cases) {
        const Result r = tess(kRod, c.abs, c.rel, c.norm);
        ASSERT_EQ(r.ret, 0) << c.what;
        EXPECT_EQ(r.mesh.faces_by_size.at(3), 2 * c.n) << c.what;
        EXPECT_EQ(r.mesh.faces_by_size.at(c.n), 2) << c.what;
        EXPECT_EQ(r.mesh.unmatched, 0) << c.what;
        // The polygon's area times the length, enclosed outwards.
        EXPECT_NEAR(r.mesh.volume, c.n / 2.0 * sin(2 * M_PI / c.n) * 10, 1e-9) << c.what;
    }
}

TEST(PipeTess, NormalToleranceClampedWithWarning) {
    unsetenv("RT_PRIM_MIN_NORM_TOL");
    const Result r = tess(kRod, 0, 0, 0.0001);
    ASSERT_EQ(r.ret, 0);
    EXPECT_NE(r.log.find("Warning: pipe tessellation norm tolerance clamped from 0.0001 rad to "
                         "0.000872665 rad to prevent excessively dense mesh\n"),
              std::string::npos)
        << r.log;
    EXPECT_EQ(r.mesh.faces_by_size.at(3), 7200);
}

TEST(PipeTess, BoreAndBend) {
    Result r = tess(kTube, 1.0, 0, 0);
    ASSERT_EQ(r.ret, 0);
    EXPECT_EQ(r.mesh.faces_by_size.at(3), 24);
    EXPECT_EQ(r.mesh.faces_by_size.at(6), 2);  // annular end faces
    EXPECT_EQ(r.mesh.holes, 2);
    EXPECT_EQ(r.mesh.unmatched, 0);
    const double ring = 3.0 * sin(M_PI / 3);  // hexagon of circumradius 1
    EXPECT_NEAR(r.mesh.volume, (ring - ring / 4) * 10, 1e-9);

    // A quarter bend with a normal tolerance of pi/8: 8-vertex rings, 2 steps round the bend.
    r = tess({{0, 0, 0, 0, 2, 5}, {20, 0, 0, 0, 2, 5}, {20, 20, 0, 0, 2, 5}}, 0, 0, M_PI / 8);
    ASSERT_EQ(r.ret, 0);
    EXPECT_EQ(r.mesh.faces_by_size.at(3), 2 * 16 + 2 * 16);
    EXPECT_EQ(r.mesh.faces_by_size.at(8), 2);
    EXPECT_EQ(r.mesh.unmatched, 0);
    EXPECT_GT(r.mesh.volume, 0.0);
}

// Found by fuzzing: a bend whose tangent length equals both legs starts at the first point and
// ends at the last; the empty straight pieces made degenerate triangles whose killing freed
// vertices that the rings still held.
TEST(PipeTess, BendFillingBothLegs) {
    const Result r = tess(pipe_fixture::bend(10), 0, 0.1, 0);
    ASSERT_EQ(r.ret, 0);
    EXPECT_EQ(r.mesh.unmatched, 0);
    EXPECT_EQ(r.mesh.faces_by_size.at(7), 2);
    EXPECT_EQ(r.log.find("nmg_calc_face_g failed"), std::string::npos) << r.log;
    // A quarter torus of tube radius 1 round a radius of 10: 5 pi^2, less the heptagon's and
    // the two steps' chords.
    EXPECT_GT(r.mesh.volume, 0.75 * 5 * M_PI * M_PI);
    EXPECT_LT(r.mesh.volume, 5 * M_PI * M_PI);
}

// Found by fuzzing: a tube so thin that neighbours on its rings lie within the distance
// tolerance; the edge fusing took the rings' edges for edges of no length and stopped the
// process. Such a radius now counts as absent, and such a pipe gives nothing.
TEST(PipeTess, RingsFinerThanTheTolerance) {
    Result r = tess({{0, 0, 0, 0, 0.00105, 1}, {0, 0, 10, 0, 0.00105, 1}}, 0, 0.1, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_FALSE(r.region);
    // A bore that fine is no bore: the tube is tessellated as a rod.
    r = tess({{0, 0, 0, 0.00105, 2, 1}, {0, 0, 10, 0.00105, 2, 1}}, 0, 0.1, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.mesh.unmatched, 0);
    EXPECT_EQ(r.mesh.holes, 0);
}

// Found by fuzzing: a pipe whose first two points have outer diameters of 1e-38 and whose bend
// fills both legs; the bend merged its ring of no size into one vertex, and the end face made
// on that ring had edges from a vertex to itself.
TEST(PipeTess, BendOfNoSizeBeforeTheEnd) {
    const Result r =
        tess({{0, 0, 0, 0, 1e-38, 10}, {10, 0, 0, 0, 1e-38, 10}, {10, 10, 0, 0, 2, 10}}, 0, 0.1, 0);
    EXPECT_GE(r.ret, -1);
    if (r.region) {
        EXPECT_EQ(r.mesh.unmatched, 0);
    }
}

TEST(PipeTess, NothingForAThinOrShortPipe) {
    Result r = tess({{0, 0, 0, 0, 0.0001, 1}, {0, 0, 10, 0, 0.0001, 1}}, 0, 0.1, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_FALSE(r.region);
    r = tess({{0, 0, 0, 0, 2, 1}}, 0, 0.1, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_FALSE(r.region);
    // Found by fuzzing: no start face (no outer radius there) and the only other point at the
    // start left a shell without faces, on which the bounding stopped the process.
    r = tess({{0, 0, 0, 0, 0, 1}, {0, 0, 1e-9, 0, 2, 1}}, 0, 0.1, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_FALSE(r.region);
    // Found by fuzzing: a point moved to a position with NaN components made triangles whose
    // edges ran from a vertex to itself, and the edge fusing stopped the process; values whose
    // squares overflow led the edge fusing to a null record, and so did a pipe far larger than
    // its tube.
    const std::vector<Pt> bad[] = {
        {{0, 0, 0, 0.5, 1, 1}, {5, NAN, NAN, 0.1, 1, 1}},
        {{0, 0, 0, 0.1, 4, 5}, {20, 0, 0, 0.1, 4, 5}, {20, 20, 0, 9.77e199, 2.03e174, 3.9e59},
         {4.2e175, 5.3e-310, 1.4e-76, -2.4e-185, 3.5e-310, 3.5e-310}},
        // a leg of 3.76e72 from a tube of radius 0.5: the walls' faces met the edge fusing at
        // angles lost in rounding, and it read a null record
        {{0, 0, 0, 0.1, 1, 1}, {7.3e-304, 6e-316, 3.76e72, 0.1, 1, 1}},
    };
    for (const auto &pts : bad) {
        r = tess(pts, 0, 0.1, 0);
        EXPECT_EQ(r.ret, -1);
        EXPECT_FALSE(r.region);
        EXPECT_EQ(r.log, "rt_pipe_tess: pipe point is not finite or out of range\n");
    }
}

}  // namespace

// Conic point lists: parabola and hyperbola refinement, count-driven parabola insertion and the
// curve tolerances taken from tessellation tolerances.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zu/malloc.h>

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// A point list built from (y, z) pairs, freed node by node at the end.
struct PntList {
    // The list owns each node reachable from here, including those that the refinement calls link
    // in later.
    rt_pnt_node *head = nullptr;
    explicit PntList(std::initializer_list<std::pair<double, double>> pts) {
        // Points at the link to fill next, so the first node needs no special case.
        rt_pnt_node **tail = &head;
        for (const auto &yz : pts) {
            // Zeroed memory gives p[0] = 0, which expect_refined checks, and a null next that ends
            // the list.
            auto *n = (rt_pnt_node *)zu_calloc(1, sizeof(rt_pnt_node), "test node");
            n->p[1] = yz.first;
            n->p[2] = yz.second;
            *tail = n;
            tail = &n->next;
        }
    }
    ~PntList() {
        while (head) {
            // Read before the node is freed, as the link goes with it.
            rt_pnt_node *next = head->next;
            zu_free(head, "test node");
            head = next;
        }
    }
    // A snapshot by value: points inserted later do not appear in it, so it is taken again after
    // each call. The copied next pointers still lead into the live list.
    std::vector<rt_pnt_node> nodes() const {
        std::vector<rt_pnt_node> out;
        for (rt_pnt_node *p = head; p; p = p->next) out.push_back(*p);
        return out;
    }
};

// Zero at y = r and y = -r, and -b at the apex y = 0.
double parabola_z(double y, double r, double b) { return b / (r * r) * y * y - b; }

double hyperbola_z(double y, double r, double b, double c) {
    // Chosen so that the curve meets z = 0 at y = r: c * c + u is then (b + c) squared. At y = 0
    // the root is c, which leaves -b.
    double u = b * (b + 2 * c);
    return sqrt(c * c + u / (r * r) * y * y) - b - c;
}

// Largest distance between the curve and the chord from p to q, sampled densely.
template <typename Curve>
double chord_error(const rt_pnt_node &p, const rt_pnt_node &q, Curve z_of) {
    double worst = 0;
    double len = hypot(q.p[1] - p.p[1], q.p[2] - p.p[2]);
    // The ends are left out because they lie on the chord.
    for (int i = 1; i < 200; i++) {
        double y = p.p[1] + (q.p[1] - p.p[1]) * i / 200.0;
        double z = z_of(y);
        // The cross product divided by the chord length is the distance at right angles to the
        // chord, which is less than the vertical gap on a steep chord. The two ends must differ,
        // or len is zero.
        double cross = (q.p[1] - p.p[1]) * (z - p.p[2]) - (q.p[2] - p.p[2]) * (y - p.p[1]);
        worst = fmax(worst, fabs(cross) / len);
    }
    return worst;
}

// Every node lies on the curve, the list rises in y and every chord keeps within dtol.
template <typename Curve>
void expect_refined(const std::vector<rt_pnt_node> &nodes, Curve z_of, double dtol) {
    for (size_t i = 0; i < nodes.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].p[0], 0.0);
        EXPECT_NEAR(nodes[i].p[2], z_of(nodes[i].p[1]), 2e-4);
        if (i > 0) {
            EXPECT_GT(nodes[i].p[1], nodes[i - 1].p[1]);
            // The 0.1 percent of slack keeps rounding from failing a chord that sits right at the
            // tolerance.
            EXPECT_LE(chord_error(nodes[i - 1], nodes[i], z_of), dtol * 1.001);
        }
    }
}

TEST(ParabolaRefine, DistanceToleranceDecidesTheApex) {
    struct Case {
        const char *name;
        double dtol;
        int inserted;
    };
    // The chord lies on z = 0 and the apex 1 below it. A distance equal to dtol is accepted, so
    // 1.0 inserts nothing. With 0.5 the span is split at the apex; each half then strays by 0.25 /
    // sqrt(2), about 0.18, and splitting ends.
    const Case cases[] = {{"dtol at the depth keeps the chord", 1.0, 0},
                          {"half the depth adds the apex alone", 0.5, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PntList list({{-1, 0}, {1, 0}});
        // An angle tolerance of pi never forces a split, so distance alone decides here.
        EXPECT_EQ(rt_mk_parabola(list.head, 1, 1, c.dtol, M_PI, 1e-77), c.inserted);
        std::vector<rt_pnt_node> nodes = list.nodes();
        ASSERT_EQ(nodes.size(), 2u + c.inserted);
        if (c.inserted == 1) {
            EXPECT_EQ(nodes[1].p[1], 0.0);
            EXPECT_EQ(nodes[1].p[2], -1.0);
        }
    }
}

TEST(ParabolaRefine, FineTolerancesKeepEveryChordClose) {
    const double r = 3, b = 5, dtol = 0.01;
    PntList list({{-r, 0}, {r, 0}});
    int n = rt_mk_parabola(list.head, r, b, dtol, 0.2, 5e-4);
    std::vector<rt_pnt_node> nodes = list.nodes();
    // The return value counts inserted points, and the two starting ones are added to it.
    EXPECT_EQ((size_t)n + 2, nodes.size());
    EXPECT_GT(n, 10);
    expect_refined(nodes, [&](double y) { return parabola_z(y, r, b); }, dtol);
    // The angle tolerance holds too: neighbouring chords turn by no more than twice ntol.
    for (size_t i = 2; i < nodes.size(); i++) {
        // Directions of the two chords that meet at node i - 1. Each may be off the curve's
        // direction there by ntol = 0.2 on its own side, so together they may turn by 0.4.
        double a0 = atan2(nodes[i - 1].p[2] - nodes[i - 2].p[2], nodes[i - 1].p[1] - nodes[i - 2].p[1]);
        double a1 = atan2(nodes[i].p[2] - nodes[i - 1].p[2], nodes[i].p[1] - nodes[i - 1].p[1]);
        EXPECT_LE(fabs(a1 - a0), 0.4 + 1e-9);
    }
}

TEST(HyperbolaRefine, ApexComesFirstWithNegativeZero) {
    const double r = 1, b = 1, c = 1;
    PntList list({{-r, 0}, {r, 0}});
    int n = rt_mk_hyperbola(list.head, r, b, c, 0.5, M_PI, 1e-77);
    std::vector<rt_pnt_node> nodes = list.nodes();
    ASSERT_EQ((size_t)n + 2, nodes.size());
    // The apex is 1 below the chord and dtol is 0.5, so at least one split is certain.
    ASSERT_GE(n, 1);
    // The apex is the first point inserted, signed like the span's start.
    size_t apex = 0;
    while (apex < nodes.size() && nodes[apex].p[1] != 0.0) apex++;
    // Minus zero compares equal to zero, so the search above finds the apex whatever its sign;
    // only signbit below tells the two apart.
    ASSERT_LT(apex, nodes.size());
    EXPECT_EQ(nodes[apex].p[2], -b);
    EXPECT_TRUE(signbit(nodes[apex].p[1]));
    for (size_t i = apex + 1; i < nodes.size(); i++) EXPECT_GT(nodes[i].p[1], 0.0);
    expect_refined(nodes, [&](double y) { return hyperbola_z(y, r, b, c); }, 0.5);
}

TEST(HyperbolaRefine, FineDistanceToleranceKeepsEveryChordClose) {
    // With c small beside b the curve bends mostly near the apex: u = 3 * 4 = 12, and away from it
    // the slope nears sqrt(12) / 2, about 1.73. Points are needed at the bend far more than along
    // the arms.
    const double r = 2, b = 3, c = 0.5, dtol = 0.02;
    PntList list({{-r, 0}, {r, 0}});
    int n = rt_mk_hyperbola(list.head, r, b, c, dtol, M_PI, 5e-4);
    std::vector<rt_pnt_node> nodes = list.nodes();
    EXPECT_EQ((size_t)n + 2, nodes.size());
    EXPECT_GT(n, 4);
    expect_refined(nodes, [&](double y) { return hyperbola_z(y, r, b, c); }, dtol);
}

// The older forms are the new ones with no floor tolerance.
TEST(ConicRefine, OldFormsMatchTheTinyFloor) {
    PntList a({{-2, 0}, {2, 0}}), b({{-2, 0}, {2, 0}});
    // Each call needs a list of its own, since refinement changes the list it is given.
    EXPECT_EQ(rt_mk_parabola_old(a.head, 2, 3, 0.01, 0.1), rt_mk_parabola(b.head, 2, 3, 0.01, 0.1, 1e-77));
    PntList c({{-2, 0}, {2, 0}}), d({{-2, 0}, {2, 0}});
    EXPECT_EQ(rt_mk_hyperbola_old(c.head, 2, 3, 1, 0.01, 0.1),
              rt_mk_hyperbola(d.head, 2, 3, 1, 0.01, 0.1, 1e-77));
    // Lists are passed by pointer because a PntList frees its nodes when it is destroyed, and a
    // copy would free them again.
    for (auto [x, y] : {std::pair<PntList *, PntList *>{&a, &b}, {&c, &d}}) {
        std::vector<rt_pnt_node> p = x->nodes(), q = y->nodes();
        ASSERT_EQ(p.size(), q.size());
        // Without this, two lists that both stayed unrefined would pass as equal.
        EXPECT_GT(p.size(), 2u);
        for (size_t i = 0; i < p.size(); i++) {
            // Exact equality is meant: both forms should do the same arithmetic in the same order.
            EXPECT_EQ(p[i].p[1], q[i].p[1]);
            EXPECT_EQ(p[i].p[2], q[i].p[2]);
        }
    }
}

// Only the span that starts at the given node grows; the nodes around it stay as they were.
TEST(ConicRefine, OnlyTheGivenSpanIsRefined) {
    const double r = 1, b = 1;
    PntList list({{-1, 0}, {0, -1}, {1, 0}});
    rt_pnt_node *first = list.head, *apex = first->next, *last = apex->next;
    // The node passed in is the start of the span, not the head of the list, so only the part from
    // the apex to y = 1 may grow.
    int n = rt_mk_parabola(apex, r, b, 0.001, M_PI, 1e-77);
    EXPECT_GT(n, 0);
    EXPECT_EQ(first->next, apex);
    std::vector<rt_pnt_node> nodes = list.nodes();
    ASSERT_EQ(nodes.size(), 3u + n);
    // The pointer taken before the call still works, as insertion links new nodes in and does not
    // move old ones.
    EXPECT_EQ(nodes.back().p[1], last->p[1]);
    EXPECT_EQ(last->next, nullptr);
    // Nodes 0 and 1 are the old start and the apex and the last is the old end; what lies between
    // was inserted and must be strictly inside the span.
    for (size_t i = 2; i + 1 < nodes.size(); i++) {
        EXPECT_GT(nodes[i].p[1], 0.0);
        EXPECT_LT(nodes[i].p[1], 1.0);
    }
}

// A curve far longer than its tolerances stops splitting once a call has inserted its budget of
// points, the list still in order along the curve.
TEST(ConicRefine, HugeCurveStopsAtTheBudget) {
    // At this size the parabola would need tens of millions of chords to keep within 5e-4.
    const double r = 1e12, b = 1e12, c = 1e12;
    PntList hyper({{-r, 0}, {r, 0}}), para({{-r, 0}, {r, 0}});
    const int nh = rt_mk_hyperbola(hyper.head, r, b, c, 5e-4, 0.01, 5e-4);
    const int np = rt_mk_parabola(para.head, r, b, 5e-4, 0.01, 5e-4);
    for (auto [n, list] : {std::pair<int, PntList *>{nh, &hyper}, {np, &para}}) {
        // The budget is 65536 points for a call, and it is used up exactly.
        EXPECT_EQ(n, 1 << 16);
        std::vector<rt_pnt_node> nodes = list->nodes();
        ASSERT_EQ(nodes.size(), (size_t)n + 2);
        // Equal neighbours are allowed here, unlike in expect_refined.
        for (size_t i = 1; i < nodes.size(); i++) EXPECT_LE(nodes[i - 1].p[1], nodes[i].p[1]) << i;
    }
}

TEST(ConicRefine, UnusableInputInsertsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        double r, b, c, dtol;
    };
    const Case cases[] = {
        {"zero half-width", 0, 1, 1, 0.01},  {"negative depth", 1, -1, 1, 0.01},
        {"zero asymptote distance", 1, 1, 0, 0.01}, {"zero distance tolerance", 1, 1, 1, 0},
        {"NaN distance tolerance", 1, 1, 1, nan},   {"infinite half-width", inf, 1, 1, 0.01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PntList p({{-1, 0}, {1, 0}}), h({{-1, 0}, {1, 0}});
        // The parabola takes no c, so the row with c = 0 is sound input for it and would be
        // refined; only the hyperbola is tried there.
        if (c.c > 0) {
            EXPECT_EQ(rt_mk_parabola(p.head, c.r, c.b, c.dtol, 0.1, 1e-77), 0);
        }
        EXPECT_EQ(rt_mk_hyperbola(h.head, c.r, c.b, c.c, c.dtol, 0.1, 1e-77), 0);
        EXPECT_EQ(p.nodes().size(), 2u);
        EXPECT_EQ(h.nodes().size(), 2u);
    }
    // A span whose ends share y has no slope; it is left alone.
    PntList flat({{0.5, 0}, {0.5, 1}});
    EXPECT_EQ(rt_mk_parabola(flat.head, 1, 1, 0.01, 0.1, 1e-77), 0);
    EXPECT_EQ(rt_mk_hyperbola(flat.head, 1, 1, 1, 0.01, 0.1, 1e-77), 0);
    // A null list counts as one with nothing to refine and returns 0.
    EXPECT_EQ(rt_mk_parabola(nullptr, 1, 1, 0.01, 0.1, 1e-77), 0);
    EXPECT_EQ(rt_mk_hyperbola(nullptr, 1, 1, 1, 0.01, 0.1, 1e-77), 0);
}

TEST(ParabolaInsert, TangentPointOfTheWorstChord) {
    const double r = 2, b = 4;
    {
        PntList list({{0, -b}, {r, 0}});
        // A count of zero leaves the list as it was, so the same list serves for the next call.
        EXPECT_EQ(rt_parabola_insert_pnts(list.head, 0, r, b), 0);
        EXPECT_EQ(list.nodes().size(), 2u);
        EXPECT_EQ(rt_parabola_insert_pnts(list.head, 1, r, b), 1);
        std::vector<rt_pnt_node> nodes = list.nodes();
        ASSERT_EQ(nodes.size(), 3u);
        // The chord has slope b / r = 2 and the parabola has slope 2y here, so they are parallel
        // at y = 1, midway along the span. There z = 1 - 4 = -3, which is -3b/4.
        EXPECT_DOUBLE_EQ(nodes[1].p[1], r / 2);
        EXPECT_DOUBLE_EQ(nodes[1].p[2], -3 * b / 4);
    }
    PntList list({{0, -b}, {r, 0}});
    EXPECT_EQ(rt_parabola_insert_pnts(list.head, 6, r, b), 6);
    std::vector<rt_pnt_node> nodes = list.nodes();
    ASSERT_EQ(nodes.size(), 8u);
    // With b as the tolerance the chord check asks little; this call is here for points on the
    // curve and a rising y.
    expect_refined(nodes, [&](double y) { return parabola_z(y, r, b); }, b);
    // Each insertion halves the worst chord, so after six the chords are evenly fine.
    double worst = 0;
    for (size_t i = 1; i < nodes.size(); i++) {
        worst = fmax(worst, chord_error(nodes[i - 1], nodes[i], [&](double y) {
                         return parabola_z(y, r, b);
                     }));
    }
    // In the middle of a chord of width w the vertical gap is (b / (r * r)) * (w / 2) squared,
    // here w * w / 4: 1 for the starting span, 0.0625 at width 0.5. The bound is 0.25.
    EXPECT_LT(worst, b / 16 + 1e-9);

    PntList single({{0, -b}});
    // A single node has no chord to split, so nothing is inserted although three points were asked
    // for.
    EXPECT_EQ(rt_parabola_insert_pnts(single.head, 3, r, b), 0);
    EXPECT_EQ(single.head->next, nullptr);
}

TEST(CurveTolerances, ChoiceAndFloors) {
    struct Case {
        const char *name;
        double abs, rel, norm;
        double dtol, ntol;
        bool warns;
    };
    // r = 10 and b = 20: the relative fallbacks scale by 2 min(r, b) = 20.
    const Case cases[] = {
        {"absolute below the relative fraction", 0.005, 0.01, 0.1, 0.005, 0.1, false},
        {"relative fraction below the absolute", 0.5, 0.01, 0.1, 0.2, 0.1, false},
        {"nothing set", 0, 0, 0, 2.0, M_PI, false},
        {"relative out of range", 0.5, 1.5, 0.1, 0.5, 0.1, false},
        {"relative alone", 0, 0.05, 0.1, 1.0, 0.1, false},
        {"absolute below the floor", 1e-6, 0, 0.1, 5e-4, 0.1, true},
        {"normal below the floor", 0.5, 0, 1e-6, 0.5, 0.0008726646259971648, true},
    };
    const char *old = getenv("RT_PRIM_MIN_ABS_TOL");
    // The expected values depend on the default floor, so a setting from outside stops the test at
    // once. The normal floor is instead cleared below, for the rest of the process.
    ASSERT_EQ(old, nullptr) << "the floors below assume the default";
    unsetenv("RT_PRIM_MIN_NORM_TOL");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A zero tolerance counts as not set. With none set dtol is 2.0, a tenth of the scale 20,
        // and ntol is pi, which sets no limit. When both distances are given the smaller wins:
        // 0.01 * 20 = 0.2 beats 0.5. A relative value of 1.5 is ignored.
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = c.abs;
        ttol.rel = c.rel;
        ttol.norm = c.norm;
        // No expected value is -1, so an output that was not written shows up as a failure.
        double dtol = -1, ntol = -1, mintol = -1;
        // Made anew for each row, so that a warning from one row is not seen in the next.
        LogCapture log;
        rt_curve_tolerances(&ttol, 10, 20, &dtol, &ntol, &mintol);
        EXPECT_DOUBLE_EQ(dtol, c.dtol);
        EXPECT_DOUBLE_EQ(ntol, c.ntol);
        EXPECT_DOUBLE_EQ(mintol, 5e-4);
        // Compares both ways: a warning must appear when a value is raised to its floor and must
        // be absent otherwise.
        EXPECT_EQ(log.text().find("Warning: tessellation") != std::string::npos, c.warns);
    }
}

TEST(CurveTolerancesDeathTest, BadRecordIsFatal) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    // Spoils only the mark that identifies the record; the tolerances themselves remain
    // acceptable.
    ttol.magic = 0;
    double dtol, ntol, mintol;
    // The call runs in a child process, so its exit does not end the test program. Both the exit
    // code 12 and the record's name in the error output must match.
    EXPECT_EXIT(rt_curve_tolerances(&ttol, 1, 1, &dtol, &ntol, &mintol),
                testing::ExitedWithCode(12), "zg_tess_tol");
}

}  // namespace

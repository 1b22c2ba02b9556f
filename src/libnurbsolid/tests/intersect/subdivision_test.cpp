// Curve and surface subdivision nodes and the piece extractors.
#include <gtest/gtest.h>
#include <nurbsolid/intersect.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "intersect/intersect_fixtures.h"

namespace {

using ns_test::line;
using ns_test::patch;

// Swapped arguments give the same piece running the same way as the curve: the order of t0 and t1
// carries no direction.
TEST(SubCurveTest, PieceOfLineIgnoresArgumentOrder) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    std::unique_ptr<ON_Curve> fwd(sub_curve(crv.get(), 0.25, 0.75));
    std::unique_ptr<ON_Curve> rev(sub_curve(crv.get(), 0.75, 0.25));
    for (const ON_Curve *piece : {fwd.get(), rev.get()}) {
        // The piece keeps the parameters of the whole curve and is not rescaled to [0, 1], so a
        // parameter on the piece can be used on the original.
        EXPECT_EQ(piece->Domain(), ON_Interval(0.25, 0.75));
        EXPECT_NEAR(piece->PointAtStart().x, 0.25, 1e-15);
        EXPECT_NEAR(piece->PointAtEnd().x, 0.75, 1e-15);
    }
}

TEST(SubCurveTest, IntervalNearBothEndsIsPlainCopy) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    // Ends within 1e-9 of the domain's ends are taken as those ends. The exact comparison with [0,
    // 1] shows that no sliver is cut off, and the two pieces below show that each end is handled
    // by itself.
    std::unique_ptr<ON_Curve> piece(sub_curve(crv.get(), 1e-9, 1 - 1e-9));
    EXPECT_EQ(piece->Domain(), ON_Interval(0, 1));
    std::unique_ptr<ON_Curve> head(sub_curve(crv.get(), 1e-9, 0.5));
    EXPECT_EQ(head->Domain(), ON_Interval(0, 0.5));
    std::unique_ptr<ON_Curve> tail(sub_curve(crv.get(), 0.5, 1.0));
    EXPECT_EQ(tail->Domain(), ON_Interval(0.5, 1));
}

TEST(SubCurveTest, IntervalOutsideDomainThrows) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    try {
        // The throw comes before the delete can run. If a curve were returned, it would be freed
        // and FAIL would report the missing exception.
        delete sub_curve(crv.get(), -0.1, 0.5);
        FAIL() << "no exception";
    } catch (const InvalidInterval &e) {
        EXPECT_STREQ(e.what(), "sub_curve() interval outside curve domain\n");
    }
    // Half of [0.5, 1.5] lies on the curve, but the interval is refused as a whole and not clipped
    // to [0.5, 1].
    EXPECT_THROW(delete sub_curve(crv.get(), 0.5, 1.5), InvalidInterval);
}

// The loop boolean skips the pieces sub_curve refuses by asking sub_curve_or_null: both must
// refuse the same intervals and cut the same pieces.
TEST(SubCurveTest, OrNullRefusesWhatThrowsAndCutsTheSamePieces) {
    struct Case {
        const char *name;
        double t0, t1;
        bool refused;
    };
    const Case cases[] = {{"before the start", -0.1, 0.5, true},
                          {"past the end", 0.5, 1.5, true},
                          {"no length inside", 0.5, 0.5, true},
                          {"inside", 0.25, 0.75, false},
                          {"from the start", 0.0, 0.3, false},
                          {"to the end", 0.6, 1.0, false}};
    ON_NurbsCurve arc;
    ASSERT_TRUE(ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_PI)).GetNurbForm(arc));
    // The half circle's own domain ends at π, where 1.5 would be a valid parameter. Rescaling to
    // [0, 1] makes "past the end" really lie outside.
    arc.SetDomain(0.0, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ON_Curve> quiet(sub_curve_or_null(&arc, c.t0, c.t1));
        EXPECT_EQ(quiet == nullptr, c.refused);
        if (c.refused) {
            EXPECT_THROW(delete sub_curve(&arc, c.t0, c.t1), InvalidInterval);
            // A refused interval has no piece to compare. The null result and the exception are
            // the whole of the expected behaviour.
            continue;
        }
        std::unique_ptr<ON_Curve> piece(sub_curve(&arc, c.t0, c.t1));
        ASSERT_NE(quiet, nullptr);
        EXPECT_EQ(quiet->Domain(), piece->Domain());
        for (double f : {0.0, 0.5, 1.0}) {
            const double t = piece->Domain().ParameterAt(f);
            // The points are compared for exact equality, not within a tolerance, so both
            // functions have to reach their piece by the same arithmetic.
            EXPECT_EQ(quiet->PointAt(t), piece->PointAt(t));
        }
    }
}

TEST(SubSurfaceTest, MissingIntervalGivesNullCoveringOneGivesDuplicate) {
    auto srf = patch();
    // [2, 3] does not meet the u domain [0, 1], which gives null rather than an exception, unlike
    // sub_curve. Callers have to check the result.
    EXPECT_EQ(sub_surface(srf.get(), 0, 2, 3), nullptr);
    // An interval reaching past both ends is clipped to the domain. The result is a separate
    // surface that the caller owns, even when nothing was cut away.
    std::unique_ptr<ON_Surface> whole(sub_surface(srf.get(), 0, -1, 2));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Domain(0), ON_Interval(0, 1));
    // Direction 1 cuts v only, and the reversed interval 0.75 to 0.25 is put in order first. The u
    // domain stays whole.
    std::unique_ptr<ON_Surface> half(sub_surface(srf.get(), 1, 0.75, 0.25));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->Domain(1), ON_Interval(0.25, 0.75));
    EXPECT_EQ(half->Domain(0), ON_Interval(0, 1));
}

TEST(SubcurveTest, PolylineSplitsAtMiddleVertexSegmentAtMiddleOfDomain) {
    struct Case {
        const char *name;
        int vertices;
        double split_at;
    };
    // Vertex i sits at parameter i. Five vertices give the domain [0, 4] and a split at vertex 2,
    // where x = 4, not at x = 8 halfway to the last vertex. Two vertices have none between them,
    // so the segment is cut at 0.5.
    const Case cases[] = {{"five vertices: third vertex", 5, 2.0}, {"two vertices: middle", 2, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Vertex i at x = i²: the middle of the domain is no vertex's place in space.
        ON_3dPointArray pts;
        // The y values alternate between 0 and 1, so the polyline with five vertices is not
        // straight.
        for (int i = 0; i < c.vertices; ++i) pts.Append(ON_3dPoint(i * i, i % 2, 0));
        ON_PolylineCurve pl(pts);
        std::unique_ptr<Subcurve> root(make_subcurve_root(pl, nullptr));
        ASSERT_EQ(root->Split(), 0);
        EXPECT_DOUBLE_EQ(root->m_kids[0]->m_dom.Max(), c.split_at);
        EXPECT_DOUBLE_EQ(root->m_kids[1]->m_dom.Min(), c.split_at);
        EXPECT_EQ(root->m_kids[0]->m_dom.Min(), 0.0);
    }
}

// Split can be called again on a node that already has children: it reports success and keeps
// them. Pointers to children held elsewhere therefore stay valid when a tree is reused.
TEST(SubcurveTest, SplitOfNodeWithChildrenChangesNothing) {
    auto crv = line({0, 0, 0}, {1, 0, 0});
    std::unique_ptr<Subcurve> root(make_subcurve_root(*crv, nullptr));
    EXPECT_TRUE(root->m_linear);
    ASSERT_EQ(root->Split(), 0);
    Subcurve *left = root->m_kids[0];
    EXPECT_EQ(root->Split(), 0);
    // The pointer is compared, not just the domain, because rebuilt children could have equal
    // domains at a new address.
    EXPECT_EQ(root->m_kids[0], left);
    EXPECT_EQ(left->m_dom, ON_Interval(0, 0.5));
}

TEST(SubcurveTest, RootOverSubdomainAndImpossibleDomain) {
    auto crv = line({0, 0, 0}, {4, 0, 0});
    ON_Interval dom(0.25, 0.5);
    std::unique_ptr<Subcurve> root(make_subcurve_root(*crv, &dom));
    EXPECT_EQ(root->m_dom, dom);
    // The line covers x from 0 to 4 over [0, 1], so the subdomain [0.25, 0.5] spans x from 1 to 2.
    // The box must fit this piece and not the whole line.
    EXPECT_NEAR(root->m_bbox.m_min.x, 1.0, 1e-15);
    EXPECT_NEAR(root->m_bbox.m_max.x, 2.0, 1e-15);
    // This domain overlaps the curve's but starts before it. The root is refused with
    // std::bad_alloc and not clipped to [0, 0.5].
    ON_Interval outside(-1, 0.5);
    EXPECT_THROW(make_subcurve_root(*crv, &outside), std::bad_alloc);
}

TEST(SubsurfaceTest, SplitOfPlaneGivesQuartersWithThickBoxes) {
    // The patch is a temporary that is gone after this statement, while the root is split and read
    // below. The node therefore has to work from its own piece of the surface.
    std::unique_ptr<Subsurface> root(make_subsurface_root(*patch(), nullptr, nullptr));
    EXPECT_TRUE(root->m_planar);
    // A plane at z = 0 has a box of no height. It is widened by 0.001 to either side, 0.002 in
    // all, so that the box has a volume.
    EXPECT_NEAR(root->m_bbox.m_max.z - root->m_bbox.m_min.z, 0.002, 1e-15);
    ASSERT_EQ(root->Split(), 0);
    const ON_Interval lo(0, 0.5), hi(0.5, 1);
    // The children come in the order (low u, low v), (low u, high v), (high u, low v), (high u,
    // high v): v changes fastest. Code that indexes m_kids depends on this order.
    const ON_Interval expect_u[4] = {lo, lo, hi, hi}, expect_v[4] = {lo, hi, lo, hi};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Subsurface *kid = root->m_kids[k];
        EXPECT_EQ(kid->m_udom, expect_u[k]);
        EXPECT_EQ(kid->m_vdom, expect_v[k]);
        EXPECT_NEAR(kid->m_bbox.m_min.z, -0.001, 1e-15);
        EXPECT_NEAR(kid->m_bbox.m_max.z, 0.001, 1e-15);
        EXPECT_NEAR(kid->m_bbox.m_min.x, expect_u[k].Min(), 1e-15);
        EXPECT_NEAR(kid->m_bbox.m_max.y, expect_v[k].Max(), 1e-15);
        EXPECT_TRUE(kid->m_planar);
    }
    Subsurface *first = root->m_kids[0];
    EXPECT_EQ(root->Split(), 0);
    EXPECT_EQ(root->m_kids[0], first);
}

// The quarters a node makes of a NURBS piece are, to the last bit, the pieces that splitting the
// surface in u and then each half in v gives, and so are their boxes: for nets of several spans
// (the cut falling on an interior knot, or inside a span), rational ones, and two levels down.
TEST(SubsurfaceTest, QuartersOfNurbsPiecesAreTheSurfaceSplitsPieces) {
    struct Case {
        const char *name;
        int spans_u, spans_v;
        bool rational;
    };
    // The cut is at the middle of the domain. With 4 and 2 spans the middle is a knot in both
    // directions; with 3 and 5 it falls inside the middle span. The rational case has one of each:
    // 2 spans in u, 3 in v.
    const Case cases[] = {{"one span", 1, 1, false}, {"cut on a knot", 4, 2, false}, {"cut inside a span", 3, 5, false},
                          {"rational", 2, 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A clamped cubic net needs spans + 3 control points in each direction, so one span has 4.
        const int nu = c.spans_u + 3, nv = c.spans_v + 3;
        ON_NurbsSurface srf(3, c.rational, 4, 4, nu, nv);
        srf.MakeClampedUniformKnotVector(0, 1.0 / c.spans_u);
        // The v knots are spaced to end at 0.5 while u ends at 1, so mixing up the two domains
        // would show.
        srf.MakeClampedUniformKnotVector(1, 0.5 / c.spans_v);
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                const double x = double(i) / (nu - 1), y = double(j) / (nv - 1);
                const ON_3dPoint p(x, y, 0.3 * std::sin(3 * x + 1) * std::cos(2 * y));
                if (c.rational) {
                    // The weights cycle through 1, 1.25 and 1.5. Equal weights would leave the
                    // rational arithmetic untested.
                    const double w = 1.0 + 0.25 * ((i + j) % 3);
                    // The 4d control points are homogeneous, so x, y and z are multiplied by the
                    // weight to keep the point in space at p.
                    srf.SetCV(i, j, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
                } else {
                    srf.SetCV(i, j, p);
                }
            }
        std::unique_ptr<Subsurface> root(make_subsurface_root(srf, nullptr, nullptr));
        std::vector<Subsurface *> nodes{root.get()};
        for (int level = 0; level < 2; ++level) {
            std::vector<Subsurface *> next;
            for (Subsurface *node : nodes) {
                ASSERT_EQ(node->Split(), 0);
                // ON_Surface::Split allocates a side only when its pointer comes in as null, so
                // all six start that way.
                ON_Surface *west = nullptr, *east = nullptr, *q[4] = {nullptr, nullptr, nullptr, nullptr};
                ASSERT_TRUE(node->m_srf->Split(0, node->m_srf->Domain(0).Mid(), west, east));
                // The west half gives quarters 0 and 1 and the east half 2 and 3, which matches
                // the order of m_kids. With another order the loop below would compare different
                // quarters.
                ASSERT_TRUE(west->Split(1, node->m_srf->Domain(1).Mid(), q[0], q[1]));
                ASSERT_TRUE(east->Split(1, node->m_vdom.Mid(), q[2], q[3]));
                delete west;
                delete east;
                for (int k = 0; k < 4; ++k) {
                    std::unique_ptr<ON_Surface> own(q[k]);
                    const auto *want = ON_NurbsSurface::Cast(q[k]);
                    const auto *got = ON_NurbsSurface::Cast(node->m_kids[k]->m_srf);
                    ASSERT_TRUE(want && got) << k;
                    ASSERT_EQ(got->m_is_rat, want->m_is_rat);
                    for (int dir = 0; dir < 2; ++dir) {
                        ASSERT_EQ(got->CVCount(dir), want->CVCount(dir)) << k;
                        ASSERT_EQ(got->Order(dir), want->Order(dir)) << k;
                        for (int i = 0; i < want->KnotCount(dir); ++i) EXPECT_EQ(got->Knot(dir)[i], want->Knot(dir)[i]) << k;
                    }
                    // CVSize counts the weight for rational surfaces, so weights are compared as
                    // well, and with exact equality like the knots.
                    for (int i = 0; i < want->CVCount(0); ++i)
                        for (int j = 0; j < want->CVCount(1); ++j)
                            for (int d = 0; d < want->CVSize(); ++d) EXPECT_EQ(got->CV(i, j)[d], want->CV(i, j)[d]) << k;
                    // The node's box is the piece's box after widening. A difference in the last
                    // bit could change which pairs of boxes count as overlapping, so this too is
                    // compared exactly.
                    const ON_BoundingBox box = widen_flat_bbox(q[k]->BoundingBox());
                    EXPECT_EQ(node->m_kids[k]->m_bbox.m_min, box.m_min) << k;
                    EXPECT_EQ(node->m_kids[k]->m_bbox.m_max, box.m_max) << k;
                    // The child's piece must also survive being duplicated and evaluated, which
                    // would fail if it were only usable through its node.
                    std::unique_ptr<ON_Surface> copy(node->m_kids[k]->m_srf->Duplicate());
                    const double u = q[k]->Domain(0).Mid(), v = q[k]->Domain(1).Mid();
                    EXPECT_EQ(copy->PointAt(u, v), q[k]->PointAt(u, v)) << k;
                    // The nodes listed here belong to their parents, and so in the end to root.
                    // The vectors only point at them.
                    next.push_back(node->m_kids[k]);
                }
            }
            nodes.swap(next);
        }
    }
}

// Every node of three levels says it is planar exactly when its piece does: the nodes tell most
// curved pieces from their control points alone, which must never call a plane curved. Planes
// tilted, far from the origin and tiny, a piece bent one way only (whose corners lie in a
// plane), wavy sheets, and sheets bent by a hair either side of the zero tolerance; each also
// rational, with weights from 0.5 to 2, whose points in space are the same (and whose weighted
// points lie in no plane where the plane misses the origin).
TEST(SubsurfaceTest, PlanarFlagOfEveryNodeIsThePiecesOwn) {
    struct Sheet {
        const char *name;
        ON_3dPoint origin;
        double scale, bend, wave;
    };
    const Sheet sheets[] = {
        {"plane", {0, 0, 0}, 1.0, 0.0, 0.0},         {"far plane", {1e6, -3e5, 2e5}, 1.0, 0.0, 0.0},
        {"tiny plane", {0.3, 0.1, 0}, 1e-7, 0.0, 0.0}, {"bent one way", {0, 0, 0}, 1.0, 0.3, 0.0},
        {"wavy", {0, 0, 0}, 1.0, 0.0, 0.2},           {"far wavy", {1e5, 1e5, 0}, 10.0, 0.0, 0.05},
        {"hair below", {0, 0, 0}, 1.0, 1e-11, 0.0},   {"hair above", {0, 0, 0}, 1.0, 1e-8, 0.0},
        {"plane off the origin", {1, 2, 3}, 1.0, 0.0, 0.0},
    };
    // Seven control points per direction make four cubic spans, and the knot spacing of 0.25 below
    // gives the domain [0, 1].
    const int n = 7;
    for (const Sheet &sh : sheets) {
        for (const bool rational : {false, true}) {
            SCOPED_TRACE(std::string(sh.name) + (rational ? ", rational" : ""));
            ON_NurbsSurface srf(3, rational, 4, 4, n, n);
            srf.MakeClampedUniformKnotVector(0, 0.25);
            srf.MakeClampedUniformKnotVector(1, 0.25);
            const ON_3dVector x = ON_3dVector(1, 0.5, 0.2) * sh.scale, y = ON_3dVector(-0.3, 1, 0.4) * sh.scale;
            // x and y are not perpendicular, so the cross product is scaled to unit length and
            // then to the size of the sheet. Bend and wave are thus heights relative to that size.
            const ON_3dVector up = ON_CrossProduct(x, y) / ON_CrossProduct(x, y).Length() * sh.scale;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const double s = double(i) / (n - 1), t = double(j) / (n - 1);
                    // The bend depends on s alone and is equal at s = 0 and s = 1: for 0.3 all
                    // four corners rise by 0.075. They lie in one plane, so a test of the corners
                    // could not see the curvature.
                    const double h = sh.bend * (s - 0.5) * (s - 0.5) + sh.wave * std::sin(3 * s) * std::cos(2 * t);
                    const ON_3dPoint p = sh.origin + x * s + y * t + up * h;
                    // The sine lies between -1 and 1, so the weight lies between 0.5 and 2.
                    const double w = rational ? std::exp2(std::sin(5.0 * i + 3.0 * j)) : 1.0;
                    srf.SetCV(i, j, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
                }
            std::unique_ptr<Subsurface> root(make_subsurface_root(srf, nullptr, nullptr));
            std::vector<Subsurface *> level{root.get()};
            for (int depth = 0; depth < 3; ++depth) {
                std::vector<Subsurface *> next;
                for (Subsurface *node : level) {
                    ASSERT_NE(node->m_srf, nullptr);
                    // The flag is compared with the piece's own answer and not with a fixed value
                    // per sheet, because a slightly bent sheet gets flatter with each split and a
                    // small enough piece of it may count as planar.
                    EXPECT_EQ(node->m_planar, node->m_srf->IsPlanar(nullptr, ON_ZERO_TOLERANCE)) << "depth " << depth;
                    ASSERT_EQ(node->Split(), 0);
                    // The levels checked hold 1, 4 and 16 nodes. The children made at the last
                    // depth are not looked at.
                    next.insert(next.end(), node->m_kids, node->m_kids + 4);
                }
                level.swap(next);
            }
        }
    }
}

TEST(SubsurfaceTest, RootOverGivenDomainsAndOutside) {
    auto srf = patch();
    ON_Interval u(0.5, 1), v(0.25, 0.5);
    std::unique_ptr<Subsurface> root(make_subsurface_root(*srf, &u, &v));
    EXPECT_EQ(root->m_udom, u);
    EXPECT_EQ(root->m_vdom, v);
    EXPECT_NEAR(root->m_bbox.m_min.x, 0.5, 1e-15);
    EXPECT_NEAR(root->m_bbox.m_max.y, 0.5, 1e-15);
    // This interval misses the domain entirely. It is passed once for u and once for v, with null,
    // meaning the whole domain, for the other, so that each direction's check is tested by itself.
    ON_Interval off(2, 3);
    EXPECT_THROW(make_subsurface_root(*srf, &off, nullptr), std::bad_alloc);
    EXPECT_THROW(make_subsurface_root(*srf, nullptr, &off), std::bad_alloc);
}

TEST(WidenFlatBboxTest, OnlyFlatAxesGrow) {
    // The three axes cover the cases: x has length 1 and must stay exactly as it is, y has none,
    // and z has 1e-12, which still counts as flat.
    const ON_BoundingBox box(ON_3dPoint(0, 1, 2), ON_3dPoint(1, 1, 2 + 1e-12));
    const ON_BoundingBox w = widen_flat_bbox(box);
    EXPECT_EQ(w.m_min.x, 0.0);
    EXPECT_EQ(w.m_max.x, 1.0);
    EXPECT_DOUBLE_EQ(w.m_min.y, 0.999);
    EXPECT_DOUBLE_EQ(w.m_max.y, 1.001);
    // The flat z range is widened from its own lower end: 2 - 0.001 = 1.999.
    EXPECT_DOUBLE_EQ(w.m_min.z, 1.999);
}

}  // namespace

// The boolean of two closed B-reps: face counts, flips, enclosed volumes, solidity, lines traced
// through the results, the disjoint short-cut and the failures.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/loop2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "random_shapes.h"

namespace {

using ns_test::enclosed_volume;
using ns_test::validity_text;

// Where the line from p along +x enters and leaves the B-rep: hits of the faces' surfaces that
// lie inside the faces' loops, coinciding hits merged, sorted along the line.
std::vector<double> line_hits(const ON_Brep &brep, const ON_3dPoint &p) {
    const ON_LineCurve line(ON_3dPoint(p.x, p.y, p.z), ON_3dPoint(p.x + 10.0, p.y, p.z));
    std::vector<double> xs;
    for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
        const ON_BrepFace &f = brep.m_F[fi];
        ON_SimpleArray<ON_X_EVENT> ev;
        ON_Intersect(&line, f.SurfaceOf(), ev, 1e-6, 0.0);
        for (int e = 0; e < ev.Count(); ++e) {
            const ON_2dPoint uv(ev[e].m_b[0], ev[e].m_b[1]);
            bool inside = true;
            for (int l = 0; l < f.m_li.Count() && inside; ++l) {
                ON_SimpleArray<ON_Curve *> loop;
                const ON_BrepLoop *bl = brep.Loop(f.m_li[l]);
                for (int k = 0; k < bl->m_ti.Count(); ++k) loop.Append(const_cast<ON_BrepTrim *>(&brep.m_T[bl->m_ti[k]]));
                inside = point_loop_location(uv, loop) == (l == 0 ? 1 : 0);
            }
            if (inside) xs.push_back(ev[e].m_A[0].x);
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end(), [](double a, double b) { return b - a < 1e-6; }), xs.end());
    return xs;
}

double inside_length(const ON_Brep &brep, double y, double z) {
    const std::vector<double> xs = line_hits(brep, ON_3dPoint(-1.0, y, z));
    double len = 0.0;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) len += xs[i + 1] - xs[i];
    return len;
}

std::unique_ptr<ON_Brep> unit_cube() { return ns_test::make_box(0, 1, 0, 1, 0, 1); }
std::unique_ptr<ON_Brep> half_bar() { return ns_test::make_box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75); }

// The loops of a face as lists of its trims.
std::vector<ON_SimpleArray<ON_Curve *>> face_loops(const ON_Brep &brep, const ON_BrepFace &f) {
    std::vector<ON_SimpleArray<ON_Curve *>> loops;
    for (int l = 0; l < f.m_li.Count(); ++l) {
        const ON_BrepLoop *bl = brep.Loop(f.m_li[l]);
        ON_SimpleArray<ON_Curve *> &loop = loops.emplace_back();
        for (int k = 0; k < bl->m_ti.Count(); ++k) loop.Append(const_cast<ON_BrepTrim *>(&brep.m_T[bl->m_ti[k]]));
    }
    return loops;
}

bool in_face(const ON_Brep &brep, const ON_BrepFace &f, const ON_2dPoint &uv) {
    const auto loops = face_loops(brep, f);
    for (size_t l = 0; l < loops.size(); ++l)
        if (point_loop_location(uv, loops[l]) != (l == 0 ? 1 : 0) || is_point_on_loop(uv, loops[l])) return false;
    return true;
}

ON_3dVector facing(const ON_BrepFace &f, const ON_2dPoint &uv) {
    const ON_3dVector n = f.SurfaceOf()->NormalAt(uv.x, uv.y);
    return f.m_bRev ? -n : n;
}

// The facing of the operand face that holds p inside its loops, or zero.
ON_3dVector source_facing(const ON_Brep &src, const ON_3dPoint &p) {
    for (int fi = 0; fi < src.m_F.Count(); ++fi) {
        const ON_BrepFace &f = src.m_F[fi];
        ON_ClassArray<ON_PX_EVENT> ev;
        if (ON_Intersect(p, *f.SurfaceOf(), ev, 1e-6) && ev.Count() > 0 && in_face(src, f, ev[0].m_paramB))
            return facing(f, ev[0].m_paramB);
    }
    return ON_3dVector(0, 0, 0);
}

// The faces of the result that face against the operand face they came from.
int flipped_faces(const ON_Brep &out, const ON_Brep &a, const ON_Brep &b) {
    int n = 0;
    for (int fi = 0; fi < out.m_F.Count(); ++fi) {
        const ON_BrepFace &f = out.m_F[fi];
        ON_BoundingBox box;
        const ON_BrepLoop *outer = out.Loop(f.m_li[0]);
        for (int k = 0; k < outer->m_ti.Count(); ++k) out.m_T[outer->m_ti[k]].GetBoundingBox(box, true);
        for (int k = 0; k < 81; ++k) {
            const ON_2dPoint uv(box.m_min.x + (box.m_max.x - box.m_min.x) * (k / 9 + 0.5) / 9.0,
                                box.m_min.y + (box.m_max.y - box.m_min.y) * (k % 9 + 0.5) / 9.0);
            if (!in_face(out, f, uv)) continue;
            const ON_3dPoint p = f.SurfaceOf()->PointAt(uv.x, uv.y);
            ON_3dVector s = source_facing(a, p);
            if (s.IsZero()) s = source_facing(b, p);
            n += facing(f, uv) * s < 0.0 ? 1 : 0;
            break;
        }
    }
    return n;
}

struct OpCase {
    const char *name;
    bool swap;
    int op, faces, flipped;
    double volume;
};

TEST(OnBoolean, CubeAndBarThroughItsSide) {
    const OpCase cases[] = {
        {"A union B", false, BOOLEAN_UNION, 11, 0, 1.125},
        {"A intersect B", false, BOOLEAN_INTERSECT, 6, 0, 0.125},
        {"A minus B", false, BOOLEAN_DIFF, 11, 5, 0.875},
        {"B minus A", true, BOOLEAN_DIFF, 6, 1, 0.125},
    };
    const auto a = unit_cube(), b = half_bar();
    for (const OpCase &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep out;
        ASSERT_EQ(ON_Boolean(&out, c.swap ? b.get() : a.get(), c.swap ? a.get() : b.get(), c.op), 0);
        EXPECT_EQ(out.m_F.Count(), c.faces);
        EXPECT_EQ(flipped_faces(out, *a, *b), c.flipped);
        EXPECT_EQ(validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_NEAR(enclosed_volume(out), c.volume, 1e-9);
    }
}

// A cylinder of radius 0.5 standing through a 4 x 4 x 1 plate, half a unit out of each side.
TEST(OnBoolean, PlateAndRodThroughIt) {
    const auto plate = ns_test::make_box(0, 4, 0, 4, 0, 1);
    const auto rod = ns_test::make_capped_cylinder(2, 2, 0.5, -0.5, 1.5);
    const double disc = ON_PI * 0.25;
    struct Case {
        const char *name;
        int op;
        double volume;
    };
    const Case cases[] = {
        {"union", BOOLEAN_UNION, 16.0 + disc},
        {"intersection", BOOLEAN_INTERSECT, disc},
        {"difference", BOOLEAN_DIFF, 16.0 - disc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep out;
        ASSERT_EQ(ON_Boolean(&out, plate.get(), rod.get(), c.op), 0);
        EXPECT_EQ(validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        // The intersection curves lie within a few 1e-4 of the circles.
        EXPECT_NEAR(enclosed_volume(out), c.volume, 1e-5);
    }
}

TEST(OnBoolean, LinesThroughTheResults) {
    const auto a = unit_cube(), b = half_bar();
    ON_Brep uni, diff;
    ASSERT_EQ(ON_Boolean(&uni, a.get(), b.get(), BOOLEAN_UNION), 0);
    ASSERT_EQ(ON_Boolean(&diff, a.get(), b.get(), BOOLEAN_DIFF), 0);
    struct Case {
        const char *name;
        const ON_Brep *brep;
        double y, z;
        std::vector<double> hits;
    };
    const Case cases[] = {
        {"union, through the bar", &uni, 0.5, 0.5, {0.0, 1.5}},
        {"union, beside the bar", &uni, 0.1, 0.5, {0.0, 1.0}},
        {"difference, into the pocket", &diff, 0.5, 0.5, {0.0, 0.5}},
        {"difference, beside the pocket", &diff, 0.5, 0.9, {0.0, 1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> xs = line_hits(*c.brep, ON_3dPoint(-1.0, c.y, c.z));
        ASSERT_EQ(xs.size(), c.hits.size());
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.hits[i], 1e-9);
    }
}

// Lines through the centres of a 100 x 100 grid over the cube's side measure the volume.
TEST(OnBoolean, GridOfLinesMeasuresTheVolume) {
    const auto a = unit_cube(), b = half_bar();
    struct Case {
        const char *name;
        int op;
        double total;
    };
    const Case cases[] = {{"union", BOOLEAN_UNION, 1.125e4}, {"difference", BOOLEAN_DIFF, 0.875e4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep out;
        ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), c.op), 0);
        double total = 0.0;
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) total += inside_length(out, (i + 0.5) / 100.0, (j + 0.5) / 100.0);
        EXPECT_NEAR(total, c.total, 1e-6);
    }
}

TEST(OnBoolean, DisjointOperandsTakeTheShortCut) {
    const auto a = unit_cube(), b = ns_test::make_box(11, 12, 0, 1, 0, 1);
    struct Case {
        const char *name;
        int op, faces;
    };
    const Case cases[] = {{"union", BOOLEAN_UNION, 12}, {"difference", BOOLEAN_DIFF, 6}, {"intersection", BOOLEAN_INTERSECT, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep out;
        ns_test::LogCapture log;
        EXPECT_EQ(ON_Boolean(&out, a.get(), b.get(), c.op), 0);
        EXPECT_EQ(out.m_F.Count(), c.faces);
        EXPECT_EQ(log.text(), "");
    }
    // A second call appends again.
    ON_Brep out;
    ON_Boolean(&out, a.get(), b.get(), BOOLEAN_UNION);
    ON_Boolean(&out, a.get(), b.get(), BOOLEAN_UNION);
    EXPECT_EQ(out.m_F.Count(), 24);
}

// Operands whose bounding boxes meet but whose solids touch only along part of an edge or at a
// corner: the union keeps every piece of both, and comes back as the two solids, each closed
// (sewn into one shell, four faces met at the shared edge and two turned against each other).
// The difference is A as it was.
TEST(OnBoolean, BoxesTouchingEdgeToEdgeUniteAsTwoSolids) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> a, b;
    };
    const Case cases[] = {
        {"along part of an edge", ns_test::make_box(1.25, 2, 0.25, 1, 1.75, 3.25), ns_test::make_box(2, 3, 0.75, 2.75, 0.25, 1.75)},
        {"at a corner", ns_test::make_box(0, 1, 0, 1, 0, 1), ns_test::make_box(1, 2, 1, 2, 1, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double va = enclosed_volume(*c.a), vb = enclosed_volume(*c.b);
        for (const int op : {BOOLEAN_UNION, BOOLEAN_DIFF}) {
            SCOPED_TRACE(op == BOOLEAN_UNION ? "union" : "difference");
            ON_Brep out;
            ns_test::LogCapture log;
            ASSERT_EQ(ON_Boolean(&out, c.a.get(), c.b.get(), op), 0) << log.text();
            EXPECT_EQ(validity_text(out), "");
            EXPECT_TRUE(out.IsSolid());
            EXPECT_EQ(ns_test::unmated_edges(out), 0);
            EXPECT_EQ(out.m_F.Count(), op == BOOLEAN_UNION ? 12 : 6);
            const double want = op == BOOLEAN_UNION ? va + vb : va;
            EXPECT_NEAR(enclosed_volume(out), want, 1e-9 * want);
        }
    }
}

// The output of a refused call is exactly what it was.
void expect_refused(const ON_Brep *a, const ON_Brep *b, int op, const std::string &message) {
    ON_Brep out;
    ns_test::add_plane_face(out, 0, 1, 0, 1, 7, true);
    ns_test::LogCapture log;
    EXPECT_EQ(ON_Boolean(&out, a, b, op), -1);
    // Stages may log what they absorbed before the reason of the failure.
    const std::string &text = log.text();
    ASSERT_GE(text.size(), message.size());
    EXPECT_EQ(text.substr(text.size() - message.size()), message);
    EXPECT_EQ(out.m_F.Count(), 1);
    EXPECT_EQ(out.m_E.Count(), 4);
    EXPECT_EQ(out.m_S.Count(), 1);
}

// A valid closed solid facing outward, every edge on two faces, of the given volume.
void expect_closed_solid(const ON_Brep &out, double volume) {
    EXPECT_EQ(validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(out.SolidOrientation(), 1);
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    EXPECT_NEAR(enclosed_volume(out), volume, 1e-6 * volume);
}

TEST(OnBoolean, FailuresReturnMinusOneAndLeaveTheOutput) {
    const auto cube = unit_cube(), far = ns_test::make_box(11, 12, 0, 1, 0, 1);
    {
        SCOPED_TRACE("unknown operation, disjoint");
        expect_refused(cube.get(), far.get(), 7, "Error - unknown boolean operation\n");
    }
    {
        SCOPED_TRACE("unknown operation, equal cubes");
        expect_refused(cube.get(), cube.get(), 7, "Error - unknown boolean operation\n");
    }
    {
        SCOPED_TRACE("null operand");
        ON_Brep out;
        ns_test::LogCapture log;
        EXPECT_EQ(ON_Boolean(&out, cube.get(), nullptr, BOOLEAN_UNION), -1);
        EXPECT_EQ(ON_Boolean(nullptr, cube.get(), cube.get(), BOOLEAN_UNION), -1);
        EXPECT_EQ(out.m_F.Count(), 0);
    }
    {
        SCOPED_TRACE("a face without a loop");
        auto loopless = half_bar();
        ns_test::add_plane_face(*loopless, 0.5, 1.5, 0.25, 0.75, 0.5, false);
        expect_refused(cube.get(), loopless.get(), BOOLEAN_UNION, "ON_Boolean() Error: TrimmedFace generation failed.\n");
    }
}

// Faces on one cylinder: each is cut along the other's edges and the shared piece is kept once,
// as faces on one plane are. Among them the slow units of the boolean's fuzz target (identical
// and nested coaxial cylinders), which subdivided the whole overlap for half a minute when the
// surfaces were intersected; cylinders stacked on one axis meet along a circle only.
TEST(OnBoolean, FacesOnOneCylinderAreCutAlongEachOther) {
    struct Case {
        const char *name;
        double r, z0, z1, w0, w1;
        int op;
        double volume;
    };
    const Case cases[] = {
        {"overlapping heights", 0.5, 0, 1, 0.5, 1.5, BOOLEAN_UNION, ON_PI * 0.25 * 1.5},
        {"one bottom, one inside the other", 0.5625, -2, -1.5, -2, -1.875, BOOLEAN_INTERSECT,
         ON_PI * 0.5625 * 0.5625 * 0.125},
        {"one inside the other's height", 0.5, 0, 1, 0.25, 0.75, BOOLEAN_DIFF, ON_PI * 0.25 * 0.5},
        {"the same cylinder", 0.5, 0, 1, 0, 1, BOOLEAN_UNION, ON_PI * 0.25},
        {"stacked", 0.5, 0, 1, 1, 2, BOOLEAN_UNION, ON_PI * 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = ns_test::make_capped_cylinder(0, 0, c.r, c.z0, c.z1);
        const auto b = ns_test::make_capped_cylinder(0, 0, c.r, c.w0, c.w1);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), c.op), 0) << log.text();
        expect_closed_solid(out, c.volume);
    }
}

// A capped cylinder against copies of itself within the tolerance (the same, moved by 1e-7,
// its radius larger by 1e-9): each cap meets the other's side along its own rim, which bounds
// both faces and cuts neither. The union and the intersection are the cylinder, the
// differences are empty. These were fuzz slow units: the rims, traced by the surface
// intersection along both faces' boundaries, took seconds and were then dropped.
TEST(OnBoolean, CylinderAndACopyWithinTheToleranceGiveTheCylinder) {
    const auto a = ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1);
    ASSERT_TRUE(a);
    const double volume = ON_PI * 0.25;
    for (const auto &[dx, r] : {std::pair{0.0, 0.5}, std::pair{1e-7, 0.5}, std::pair{0.0, 0.5 + 1e-9}}) {
        const auto b = ns_test::make_capped_cylinder(dx, 0, r, 0, 1);
        ASSERT_TRUE(b);
        for (const auto &[x, y, op] : {std::tuple{a.get(), b.get(), BOOLEAN_UNION},
                                       std::tuple{a.get(), b.get(), BOOLEAN_INTERSECT},
                                       std::tuple{b.get(), a.get(), BOOLEAN_UNION},
                                       std::tuple{a.get(), b.get(), BOOLEAN_DIFF},
                                       std::tuple{b.get(), a.get(), BOOLEAN_DIFF}}) {
            SCOPED_TRACE(testing::Message() << "moved " << dx << ", radius " << r << ", op " << op
                                            << (x == a.get() ? "" : ", swapped"));
            ON_Brep out;
            ns_test::LogCapture log;
            ASSERT_EQ(ON_Boolean(&out, x, y, op), 0) << log.text();
            if (op == BOOLEAN_DIFF) {
                EXPECT_EQ(out.m_F.Count(), 0);
                continue;
            }
            expect_closed_solid(out, volume);
            EXPECT_EQ(out.m_F.Count(), 3);
        }
    }
}

// Coaxial capped cylinders of one height whose radii differ by 1e-3, ten times the tolerance:
// the sides meet nowhere, each of the wider one's caps is cut along the narrower one's rim into
// a disc and a ring 1e-3 wide, and the ring is located by a point between the circles. The
// sides were intersected as surfaces and the boolean refused; with the sides apart, the rings
// held no point of the grids tried and were dropped, and the union came back closed but
// without them.
TEST(OnBoolean, CoaxialCylindersOfRadiiAMillimetreApart) {
    const auto narrow = ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1);
    const auto wide = ns_test::make_capped_cylinder(0, 0, 0.501, 0, 1);
    ASSERT_TRUE(narrow && wide);
    const double vn = ON_PI * 0.25, vw = ON_PI * 0.501 * 0.501;
    for (const auto &[x, y, op, volume] : {std::tuple{narrow.get(), wide.get(), BOOLEAN_UNION, vw},
                                           std::tuple{narrow.get(), wide.get(), BOOLEAN_INTERSECT, vn},
                                           std::tuple{wide.get(), narrow.get(), BOOLEAN_DIFF, vw - vn},
                                           std::tuple{narrow.get(), wide.get(), BOOLEAN_DIFF, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "op " << op << (x == narrow.get() ? "" : ", wide first"));
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, x, y, op), 0) << log.text();
        if (volume == 0.0) {
            EXPECT_EQ(out.m_F.Count(), 0);
            continue;
        }
        expect_closed_solid(out, volume);
    }
}

// An operand whose faces all point inward bounds the same solid: a plate minus such a rod is
// the plate with a bore facing the axis, not a bore turned into the plate's material.
TEST(OnBoolean, OperandFacingInwardIsTheSolidItBounds) {
    const auto plate = ns_test::make_box(0, 4, 0, 4, 0, 1);
    auto rod = ns_test::make_capped_cylinder(2, 2, 0.5, -0.5, 1.5);
    rod->Flip();
    ASSERT_EQ(rod->SolidOrientation(), -1);
    for (const int op : {BOOLEAN_DIFF, BOOLEAN_UNION}) {
        SCOPED_TRACE(op);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, plate.get(), rod.get(), op), 0) << log.text();
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        const double want = op == BOOLEAN_DIFF ? 16 - ON_PI * 0.25 : 16 + ON_PI * 0.25;
        EXPECT_NEAR(enclosed_volume(out), want, 1e-5 * want);
    }
}

// A slow unit of the fuzz target: two cylinders whose sides touch along a line inside each other
// and whose tops lie on one plane. The boolean answers, with a closed solid or with -1, the
// reason and the output as it was.
TEST(OnBoolean, CylindersTouchingInsideEachOtherGetAnAnswer) {
    const auto a = ns_test::make_capped_cylinder(-2, 1.125, 1.0625, 0, 1.25);
    const auto b = ns_test::make_capped_cylinder(-1.125, 1.125, 1.9375, 1.125, 1.25);
    ON_Brep out;
    ns_test::LogCapture log;
    const int rc = ON_Boolean(&out, a.get(), b.get(), BOOLEAN_UNION);
    if (rc == 0) {
        EXPECT_EQ(validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_NE(log.text().find("ON_Boolean() Error: "), std::string::npos);
        EXPECT_EQ(out.m_F.Count(), 0);
    }
}

// A stage that gives up with its own message: the refusal still says it is the boolean's, so
// that callers (and the random test) can tell a refusal from a stray log line.
TEST(OnBoolean, AFailingStageReleasesEverythingAndLeavesTheOutput) {
    const auto a = unit_cube(), b = half_bar();
    for (const char *stage : {"intersect", "split", "classify", "write"}) {
        SCOPED_TRACE(stage);
        static std::string failing;
        failing = stage;
        set_boolean_stage_hook([](const char *s) {
            if (failing == s) throw std::runtime_error("stage failed\n");
        });
        expect_refused(a.get(), b.get(), BOOLEAN_DIFF, "ON_Boolean() Error: stage failed\n");
        set_boolean_stage_hook(nullptr);
    }
}

// B's top lies in A's top plane; B's top face may run its surface the other way round. The
// union keeps A's top in two pieces (the square under B's top and the frame round it).
std::unique_ptr<ON_Brep> box_on_the_top(bool reversed_top) {
    auto b = ns_test::make_box(0.25, 0.75, 0.25, 0.75, 0.5, 1.0);
    if (!reversed_top) return b;
    for (int fi = 0; fi < b->m_F.Count(); ++fi) {
        ON_BrepFace &f = b->m_F[fi];
        const ON_Interval u = f.Domain(0), v = f.Domain(1);
        ON_3dVector n = f.NormalAt(u.Mid(), v.Mid());
        if ((f.m_bRev ? -n : n).z < 0.99) continue;
        // The same face on a plane facing down, reversed: its surface's x axis runs the other way.
        ON_PlaneSurface *s = ON_PlaneSurface::Cast(b->m_S[f.m_si]);
        ON_Plane flipped = s->m_plane;
        flipped.Flip();
        s->m_plane = flipped;
        ON_Xform swap(1.0);
        swap.m_xform[0][0] = swap.m_xform[1][1] = 0.0;
        swap.m_xform[0][1] = swap.m_xform[1][0] = 1.0;
        const ON_Interval ext0 = s->Extents(0), ext1 = s->Extents(1);
        s->SetExtents(0, ext1, true);
        s->SetExtents(1, ext0, true);
        for (int l = 0; l < f.m_li.Count(); ++l) {
            ON_BrepLoop &loop = b->m_L[f.m_li[l]];
            for (int k = 0; k < loop.m_ti.Count(); ++k) b->m_C2[b->m_T[loop.m_ti[k]].m_c2i]->Transform(swap);
            // Swapping u and v turned the loop round.
            b->FlipLoop(loop);
        }
        b->FlipFace(f);
    }
    return b;
}

TEST(OnBoolean, CoincidentFacesFacingAlikeAreWrittenOnce) {
    const auto a = unit_cube();
    struct Case {
        const char *name;
        bool reversed_top;
        int op, faces;
        double volume;
    };
    const Case cases[] = {
        {"union", false, BOOLEAN_UNION, 7, 1.0},
        {"intersection", false, BOOLEAN_INTERSECT, 6, 0.125},
        {"union, B's top reversed", true, BOOLEAN_UNION, 7, 1.0},
        {"intersection, B's top reversed", true, BOOLEAN_INTERSECT, 6, 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = box_on_the_top(c.reversed_top);
        ASSERT_EQ(validity_text(*b), "");
        ASSERT_EQ(b->SolidOrientation(), 1);
        ON_Brep out;
        ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), c.op), 0);
        EXPECT_EQ(out.m_F.Count(), c.faces);
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(validity_text(out), "");
        EXPECT_NEAR(enclosed_volume(out), c.volume, 1e-9);
    }
}

}  // namespace

namespace {

// Two capped cylinders side by side on one base plane whose union kept cutting edges near the
// same vertices in the sewing (a fuzz input that ran for minutes, then was refused by the bound
// on the sewing's passes): the circles of the caps, met as overlaps that ended short of the arcs
// left in the loops, left stray corners near the vertices. The union is the closed solid of the
// two discs' union times the height.
TEST(OnBoolean, SideBySideCylindersOnOneBasePlaneUnite) {
    const auto a = ns_test::make_capped_cylinder(1.875, -1.625, 1.9375, 1, 3);
    const auto b = ns_test::make_capped_cylinder(-1, -0.625, 1.5625, 1, 3);
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), BOOLEAN_UNION), 0) << log.text();
    // Area of the union of two discs of radii r1, r2 at distance d.
    const double r1 = 1.9375, r2 = 1.5625, d = std::hypot(2.875, 1.0);
    const double lens = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
                        r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
                        0.5 * std::sqrt((-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
    const double area = M_PI * (r1 * r1 + r2 * r2) - lens;
    expect_closed_solid(out, 2 * area);
}

// A box whose corner pokes a millimetre (ten tolerances) out of a cylinder's section, across the
// cap or with a face on the cap's plane: the sliver between the corner and the rim is a piece of
// its own, found inside by a point within it, and every face is cut along the rim and the box's
// sides (the corner at each quarter; all four took turns to fail). Last, a box's face all but
// tangent to a thinner cylinder, its corner just out of the cap: the arcs of the rim the face
// cuts off share a stretch a few hundredths long, met as one overlap (it was hundreds of points,
// and the result was refused or had 450 edges).
TEST(OnBoolean, BoxCornerPokingJustOutOfACylinderIsCutThere) {
    const double c = 1.001 / std::sqrt(2.0);
    const ns_random::Shape cyl{true, 0, 0, 0, 0, 0, 1, 1}, thin{true, 0, 0, 0, 0, 0, 1, 0.25};
    const struct {
        const char *name;
        ns_random::Shape cyl, box;
    } cases[] = {
        {"across the cap", cyl, {false, -c, 0.3, -c, 0.3, 0.5, 1.5, 0}},
        {"on the cap's plane", cyl, {false, -c, 0.3, -c, 0.3, 0.5, 1, 0}},
        {"on the base's plane", cyl, {false, -0.3, c, -0.3, c, 0, 0.5, 0}},
        {"on the cap's plane, another quarter", cyl, {false, -0.3, c, -c, 0.3, 0.5, 1, 0}},
        {"a face all but tangent", thin, {false, -0.075, 0.248664, -0.075, 0.0438462, -0.5, 0.5, 0}},
    };
    const struct {
        int op;
        bool box_first;
    } ops[] = {{BOOLEAN_UNION, true}, {BOOLEAN_INTERSECT, true}, {BOOLEAN_DIFF, true}, {BOOLEAN_DIFF, false}};
    for (const auto &k : cases) {
        for (const auto &o : ops) {
            const ns_random::Shape &a = o.box_first ? k.box : k.cyl, &b = o.box_first ? k.cyl : k.box;
            SCOPED_TRACE(std::string(k.name) + ": " + ns_random::case_text(a, b, o.op));
            const auto ba = a.brep(), bb = b.brep();
            ON_Brep out;
            ns_test::LogCapture log;
            ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), o.op), 0) << log.text();
            const double want =
                o.op == BOOLEAN_INTERSECT ? ns_random::common_volume(a, b) : ns_random::boolean_volume(a, b, o.op);
            EXPECT_EQ(validity_text(out), "");
            EXPECT_TRUE(out.IsSolid());
            EXPECT_EQ(out.SolidOrientation(), 1);
            EXPECT_EQ(ns_test::unmated_edges(out), 0);
            EXPECT_NEAR(enclosed_volume(out), want, 1e-6 * want);
        }
    }
}

}  // namespace

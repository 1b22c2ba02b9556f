// The 2D curves along which the faces of two B-reps cut each other.
#include <nurbsolid/face_curves.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "ns_test_solids_more.h"

namespace {

// The surface intersections log what they absorb; the tests keep it out of the output.
struct PairOutput {
    ns_test::LogCapture quiet;
    ON_ClassArray<ON_SimpleArray<SSICurve>> curves;
    ON_SimpleArray<Subsurface *> trees_a, trees_b;
    ~PairOutput() {
        for (int i = 0; i < curves.Count(); i++)
            for (int k = 0; k < curves[i].Count(); k++) delete curves[i][k].m_uv_curve;
        for (int i = 0; i < trees_a.Count(); i++) delete trees_a[i];
        for (int i = 0; i < trees_b.Count(); i++) delete trees_b[i];
    }
};

// The index of the face whose box is flat in axis k at value c.
int face_at(const ON_Brep &brep, int k, double c) {
    for (int fi = 0; fi < brep.m_F.Count(); fi++) {
        const ON_BoundingBox box = brep.m_F[fi].BoundingBox();
        if (std::fabs(box.m_min[k] - c) < 1e-9 && std::fabs(box.m_max[k] - c) < 1e-9) return fi;
    }
    return -1;
}

TEST(FacePairTest, BoxPokingThroughACubeFace) {
    auto a = ns_test::make_box(0, 1, 0, 1, 0, 1);
    auto b = ns_test::make_box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75);
    ASSERT_TRUE(a && b);
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, *b, BOOLEAN_UNION);
    const int na = a->m_F.Count();
    ASSERT_EQ(out.curves.Count(), na + b->m_F.Count());
    EXPECT_EQ(out.trees_a.Count(), a->m_S.Count());
    EXPECT_EQ(out.trees_b.Count(), b->m_S.Count());

    const int a_x1 = face_at(*a, 0, 1.0);
    ASSERT_GE(a_x1, 0);
    const std::vector<int> b_sides = {face_at(*b, 1, 0.25), face_at(*b, 1, 0.75), face_at(*b, 2, 0.25),
                                      face_at(*b, 2, 0.75)};
    for (int fi = 0; fi < out.curves.Count(); fi++) {
        bool side = false;
        for (int j : b_sides) side = side || fi == na + j;
        const int want = fi == a_x1 ? 4 : side ? 1 : 0;
        EXPECT_EQ(out.curves[fi].Count(), want) << "entry " << fi;
    }

    // A's face x = 1 gets the square y, z in [0.25, 0.75], mapped into its (u, v).
    const ON_Surface *srf = a->m_F[a_x1].SurfaceOf();
    ON_BoundingBox uv_box, xyz_box;
    for (int k = 0; k < out.curves[a_x1].Count(); k++) {
        const ON_Curve *c = out.curves[a_x1][k].m_uv_curve;
        uv_box.Union(c->BoundingBox());
        for (double t : {0.0, 0.5, 1.0}) {
            const ON_3dPoint uv = c->PointAt(c->Domain().ParameterAt(t));
            xyz_box.Set(srf->PointAt(uv.x, uv.y), true);
        }
    }
    EXPECT_NEAR(xyz_box.m_min.x, 1.0, 1e-6);
    EXPECT_NEAR(xyz_box.m_max.x, 1.0, 1e-6);
    for (int k : {1, 2}) {
        EXPECT_NEAR(xyz_box.m_min[k], 0.25, 1e-6);
        EXPECT_NEAR(xyz_box.m_max[k], 0.75, 1e-6);
    }
    // Each side face of B gets the unit-long stretch where A's face x = 1 crosses it.
    for (int j : b_sides) {
        ASSERT_EQ(out.curves[na + j].Count(), 1);
        const ON_Curve *c = out.curves[na + j][0].m_uv_curve;
        const ON_Surface *sb = b->m_F[j].SurfaceOf();
        const ON_3dPoint s = c->PointAtStart(), e = c->PointAtEnd();
        EXPECT_NEAR(sb->PointAt(s.x, s.y).x, 1.0, 1e-6);
        EXPECT_NEAR(sb->PointAt(s.x, s.y).DistanceTo(sb->PointAt(e.x, e.y)), 0.5, 1e-6);
    }
}

TEST(FacePairTest, FarApartBRepsMeetNowhere) {
    auto a = ns_test::make_box(0, 1, 0, 1, 0, 1);
    auto b = ns_test::make_box(10.5, 11.5, 0, 1, 0, 1);
    {
        PairOutput out;
        face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, *b, BOOLEAN_DIFF);
        ASSERT_EQ(out.curves.Count(), 12);
        for (int i = 0; i < out.curves.Count(); i++) EXPECT_EQ(out.curves[i].Count(), 0);
    }
    PairOutput out;
    try {
        face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, *b, 5);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidBooleanOperation &e) {
        EXPECT_STREQ(e.what(), "Error - unknown boolean operation\n");
    }
    EXPECT_EQ(out.trees_a.Count(), 0);
}

TEST(FacePairTest, EmptyBRepGivesNothing) {
    auto a = ns_test::make_box(0, 1, 0, 1, 0, 1);
    ON_Brep empty;
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, empty, BOOLEAN_UNION);
    EXPECT_EQ(out.curves.Count(), 0);
    EXPECT_EQ(out.trees_a.Count(), 0);
}

TEST(FacePairTest, FacesOnOneSurfaceAreNotIntersected) {
    // B is one face on a copy of the surface of A's top: that pair is skipped, while A's side
    // faces still meet B's face along its edges.
    auto a = ns_test::make_box(0, 1, 0, 1, 0, 1);
    const int top_a = face_at(*a, 2, 1.0);
    ASSERT_GE(top_a, 0);
    ON_Brep b;
    ASSERT_NE(b.NewFace(*a->m_F[top_a].SurfaceOf()), nullptr);
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, b, BOOLEAN_UNION);
    ASSERT_EQ(out.curves.Count(), a->m_F.Count() + 1);
    EXPECT_EQ(out.curves[top_a].Count(), 0);
    EXPECT_GT(out.curves[a->m_F.Count()].Count(), 0);
}

TEST(FacePairTest, CylinderThroughAPlate) {
    // A plate crossed by a cylinder: the plate's caps get circles, the cylinder's side gets two
    // circles, and a bad face index is reported.
    auto plate = ns_test::make_box(0, 4, 0, 4, 0, 1);
    auto cyl = ns_test::make_capped_cylinder(2, 2, 1, -1, 2);
    ASSERT_TRUE(plate && cyl);
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *plate, *cyl, BOOLEAN_DIFF);
    const int na = plate->m_F.Count();
    for (int cap : {face_at(*plate, 2, 0.0), face_at(*plate, 2, 1.0)}) {
        ASSERT_GE(cap, 0);
        ASSERT_GT(out.curves[cap].Count(), 0);
        double length = 0.0;
        for (int k = 0; k < out.curves[cap].Count(); k++) {
            const ON_Curve *c = out.curves[cap][k].m_uv_curve;
            const ON_Surface *s = plate->m_F[cap].SurfaceOf();
            ON_3dPoint prev;
            for (int n = 0; n <= 64; n++) {
                const ON_3dPoint uv = c->PointAt(c->Domain().ParameterAt(n / 64.0));
                const ON_3dPoint p = s->PointAt(uv.x, uv.y);
                EXPECT_NEAR(p.DistanceTo(ON_3dPoint(2, 2, p.z)), 1.0, 1e-3);
                if (n) length += p.DistanceTo(prev);
                prev = p;
            }
        }
        EXPECT_NEAR(length, 2 * ON_PI, 1e-2);
    }
    int side_pieces = 0;
    for (int j = 0; j < cyl->m_F.Count(); j++) {
        const ON_Surface *s = cyl->m_F[j].SurfaceOf();
        if (s->IsClosed(0) || s->IsClosed(1)) side_pieces += out.curves[na + j].Count();
    }
    EXPECT_GE(side_pieces, 2);

    ON_SSX_EVENT ev;
    ON_SimpleArray<ON_Curve *> pa, pb;
    ns_test::LogCapture log;
    get_subcurves_inside_faces(pa, pb, *plate, *cyl, 17, 0, ev);
    get_subcurves_inside_faces(pa, pb, *plate, *cyl, 0, -1, ev);
    EXPECT_EQ(log.text(),
              "get_subcurves_inside_faces(): invalid face_i1 (17).\nget_subcurves_inside_faces(): invalid face_i2 (-1).\n");
    EXPECT_EQ(pa.Count() + pb.Count(), 0);
}

// The index of the face on a surface closed in one direction (a cylinder's side), or -1.
int side_face(const ON_Brep &brep) {
    for (int fi = 0; fi < brep.m_F.Count(); fi++) {
        const ON_Surface *s = brep.m_F[fi].SurfaceOf();
        if (s && (s->IsClosed(0) || s->IsClosed(1))) return fi;
    }
    return -1;
}

// Capped cylinders on one axis and radius: a cap meets the other's side along the cap's own
// rim, at the side's end or across it. Where the rim bounds both faces neither receives a
// curve; where it crosses the side, the side receives the exact circle, a line of one height
// in its (u, v), and the cap nothing. The same holds for a copy moved by 1e-7 and one whose
// radius is larger by 1e-9, within the tolerance of the first.
TEST(FacePairTest, CapRimsOnTheOtherCylindersSideAreSettledFromTheLoops) {
    const auto a = ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1);
    ASSERT_TRUE(a);
    const int na = a->m_F.Count();
    for (const auto &[dx, r] : {std::pair{0.0, 0.5}, std::pair{1e-7, 0.5}, std::pair{0.0, 0.5 + 1e-9}}) {
        SCOPED_TRACE(testing::Message() << "moved " << dx << ", radius " << r);
        const auto b = ns_test::make_capped_cylinder(dx, 0, r, 0, 1);
        ASSERT_TRUE(b);
        PairOutput out;
        face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, *b, BOOLEAN_UNION);
        ASSERT_EQ(out.curves.Count(), na + b->m_F.Count());
        for (int fi = 0; fi < out.curves.Count(); fi++) EXPECT_EQ(out.curves[fi].Count(), 0) << "entry " << fi;
    }

    const auto b = ns_test::make_capped_cylinder(0, 0, 0.5, 0.25, 0.75);
    ASSERT_TRUE(b);
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *a, *b, BOOLEAN_UNION);
    for (const double z : {0.25, 0.75}) EXPECT_EQ(out.curves[na + face_at(*b, 2, z)].Count(), 0) << z;
    const int side = side_face(*a);
    ASSERT_GE(side, 0);
    const ON_Surface *s = a->m_F[side].SurfaceOf();
    bool at[2] = {false, false};
    for (int k = 0; k < out.curves[side].Count(); k++) {
        const ON_Curve *c = out.curves[side][k].m_uv_curve;
        const ON_3dPoint p0 = c->PointAtStart();
        const ON_3dPoint z0 = s->PointAt(p0.x, p0.y);
        for (int n = 1; n <= 16; n++) {
            const ON_3dPoint uv = c->PointAt(c->Domain().ParameterAt(n / 16.0));
            const ON_3dPoint q = s->PointAt(uv.x, uv.y);
            EXPECT_NEAR(q.z, z0.z, 1e-12);
            EXPECT_NEAR(std::hypot(q.x, q.y), 0.5, 1e-12);
        }
        for (int h = 0; h < 2; h++) at[h] = at[h] || std::fabs(z0.z - (h ? 0.75 : 0.25)) < 1e-12;
    }
    EXPECT_TRUE(at[0] && at[1]);
}

// A cylinder's side passing just inside a box's corner: the box's top meets it along an arc of
// 0.06, which the surface intersection traces there and back, its (u, v) curve on the side a
// point. The side receives the arc, once and along its length, so that it joins the two lines
// where the box's sides cross it.
TEST(FacePairTest, ShortArcNearABoxCornerReachesTheCylinder) {
    auto box = ns_test::make_box(1.25, 1.75, 1.25, 1.75, 1, 2);
    auto cyl = ns_test::make_capped_cylinder(2, 1.25, 0.875, 1.5, 3.25);
    ASSERT_TRUE(box && cyl);
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *box, *cyl, BOOLEAN_UNION);
    const int na = box->m_F.Count();
    int side = -1;
    for (int j = 0; j < cyl->m_F.Count(); j++)
        if (cyl->m_F[j].SurfaceOf()->IsClosed(0) || cyl->m_F[j].SurfaceOf()->IsClosed(1)) side = j;
    ASSERT_GE(side, 0);
    const ON_Surface *s = cyl->m_F[side].SurfaceOf();
    int arcs = 0;
    for (int k = 0; k < out.curves[na + side].Count(); k++) {
        const ON_Curve *c = out.curves[na + side][k].m_uv_curve;
        const ON_3dPoint a = s->PointAt(c->PointAtStart().x, c->PointAtStart().y);
        const ON_3dPoint b = s->PointAt(c->PointAtEnd().x, c->PointAtEnd().y);
        if (std::fabs(a.z - 2) > 1e-6 || std::fabs(b.z - 2) > 1e-6) continue;
        ++arcs;
        // From where the side x = 1.25 crosses the cylinder to where the side y = 1.75 does.
        const double y = 1.25 + std::sqrt(0.875 * 0.875 - 0.75 * 0.75), x = 2 - std::sqrt(0.875 * 0.875 - 0.5 * 0.5);
        const ON_3dPoint p(1.25, y, 2), q(x, 1.75, 2);
        EXPECT_LT(std::min(a.DistanceTo(p) + b.DistanceTo(q), a.DistanceTo(q) + b.DistanceTo(p)), 2e-4);
    }
    EXPECT_EQ(arcs, 1);
}

// A cone cut by a box one of whose sides runs through its axis: the side meets the cone's
// surface along a meridian, to which the fitted curve runs within the tolerance and which the
// cone receives as a line of its (u, v). Every curve the cone receives lies on a face of the box
// as closely as its exact crossing does, the meridian too: read from the fitted points, its u
// would stray by the tolerance over the cone's radius.
TEST(FacePairTest, MeridianWhereABoxSideRunsThroughAConesAxisIsExact) {
    auto cone = ns_test::make_cone(0.68105188010380879, 1.3433622953721254);
    auto box = ns_test::make_box(0, 3, 0, 6, 0, 2.8643148571223973);
    ASSERT_TRUE(cone && box);
    ON_Xform place(1.0);
    const double m[3][4] = {{-0.95835860112144988, 0.28556749054564617, 0, -0.85670247163693847},
                            {-0.28556749054564617, -0.95835860112144988, 0, 2.8750758033643495},
                            {0, 0, 1, 0.1356851428776028}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) place[i][k] = m[i][k];
    ASSERT_TRUE(box->Transform(place));
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *cone, *box, BOOLEAN_INTERSECT);
    std::vector<ON_Plane> planes;
    for (int fi = 0; fi < box->m_F.Count(); ++fi) {
        ON_Plane pl;
        ASSERT_TRUE(box->m_F[fi].SurfaceOf()->IsPlanar(&pl, 1e-12));
        planes.push_back(pl);
    }
    int lines = 0;
    for (int fi = 0; fi < cone->m_F.Count(); ++fi) {
        const ON_Surface *s = cone->m_F[fi].SurfaceOf();
        if (!s->IsClosed(0)) continue;
        for (int k = 0; k < out.curves[fi].Count(); ++k) {
            const ON_Curve *c = out.curves[fi][k].m_uv_curve;
            lines += ON_LineCurve::Cast(c) != nullptr;
            for (int n = 0; n <= 16; ++n) {
                const ON_3dPoint uv = c->PointAt(c->Domain().ParameterAt(n / 16.0));
                const ON_3dPoint p = s->PointAt(uv.x, uv.y);
                double nearest = 1e300;
                for (const ON_Plane &pl : planes) nearest = std::min(nearest, std::fabs(pl.DistanceTo(p)));
                EXPECT_LT(nearest, 2e-9) << "curve " << k << " at " << n << "/16";
            }
        }
    }
    EXPECT_GE(lines, 1);
}

// A sphere and a box whose side passes a hair off the line through its poles: the side's circle
// swings round each pole within a few steps of the fitted curve, crossing the sphere's seam just
// beside it. Every curve the sphere receives lies on the side as closely as the exact crossing
// does, and each ends on the seam: fitted, the points settled by each pole came out of order, and
// an end stopped short of the seam by a fraction of a degree.
struct PoleSide {
    const char *name;
    double radius;      // the sphere's
    double width;       // the box [0, width] x [0, 6] x [0, 6], its side x = 0 the one by the poles
    double place[3][4];  // the box's rigid motion, by rows
};

void PrintTo(const PoleSide &c, std::ostream *os) { *os << c.name; }

class FacePairPoleSide : public ::testing::TestWithParam<PoleSide> {};

TEST_P(FacePairPoleSide, SphereCurvesLieOnTheSideAndEndOnTheSeam) {
    const PoleSide &c = GetParam();
    const ON_Arc half(ON_3dPoint(0, 0, -c.radius), ON_3dPoint(c.radius, 0, 0), ON_3dPoint(0, 0, c.radius));
    auto sphere = ns_test::revolve(ON_ArcCurve(half), false);
    auto box = ns_test::make_box(0, c.width, 0, 6, 0, 6);
    ASSERT_TRUE(sphere && box);
    ON_Xform place(1.0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) place[i][k] = c.place[i][k];
    ASSERT_TRUE(box->Transform(place));
    const ON_Plane side(place * ON_3dPoint(0, 0, 0), place * ON_3dVector(1, 0, 0));
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *sphere, *box, BOOLEAN_DIFF);
    const ON_Surface *s = sphere->m_F[0].SurfaceOf();
    const ON_Interval du = s->Domain(0);
    ASSERT_EQ(out.curves[0].Count(), 2);
    for (int k = 0; k < out.curves[0].Count(); ++k) {
        const ON_Curve *uvc = out.curves[0][k].m_uv_curve;
        for (int i = 0; i <= 256; ++i) {
            const ON_3dPoint uv = uvc->PointAt(uvc->Domain().ParameterAt(i / 256.0));
            EXPECT_LT(std::fabs(side.DistanceTo(s->PointAt(uv.x, uv.y))), 2e-9) << "curve " << k << " at " << i << "/256";
        }
        for (const ON_3dPoint &end : {uvc->PointAtStart(), uvc->PointAtEnd()})
            EXPECT_LT(std::min(std::fabs(end.x - du[0]), std::fabs(end.x - du[1])), 1e-9 * du.Length()) << "curve " << k;
    }
}

const PoleSide kPoleSides[] = {
    {"side_swinging_round_the_poles", 0.97321693454197333, 2.9993195646654516,
     {{0.35276469576466729, -0.93571206544645014, 0, 2.80737622990313},
      {0.93571206544645014, 0.35276469576466729, 0, -1.0576573957417086},
      {0, 0, 1, -3}}},
    {"side_crossing_the_seam_a_hair_from_the_poles", 0.51158066408633196, 2.9999377500599476,
     {{0.50852414666462653, -0.86104772937335672, 0, 2.5831748437177153},
      {0.86104772937335672, 0.50852414666462653, 0, -1.5255188398243438},
      {0, 0, 1, -3}}},
};

INSTANTIATE_TEST_SUITE_P(Table, FacePairPoleSide, ::testing::ValuesIn(kPoleSides),
                         [](const ::testing::TestParamInfo<PoleSide> &info) { return std::string(info.param.name); });

// A cylinder leaning through a box's top and bottom, whole or ending between them: every curve a
// face receives lies on the other operand's surface, to the rounding, in a few spans. The box's
// faces receive ellipses (or the arcs of them on the cylinder), the cylinder's face the curves
// across its (u, v) where the planes cross it, ending on its rim where the cylinder ends between
// the planes.
struct LeaningCylinder {
    const char *name;
    double tilt, z0, z1;  // the cylinder's lean from the vertical, and its ends along its axis
};

void PrintTo(const LeaningCylinder &c, std::ostream *os) { *os << c.name; }

class FacePairLeaningCylinder : public ::testing::TestWithParam<LeaningCylinder> {};

TEST_P(FacePairLeaningCylinder, CurvesLieOnBothSurfaces) {
    const LeaningCylinder &c = GetParam();
    const double r = 0.3;
    const ON_3dPoint centre(1.5, 1.5, 0.5);
    const ON_Xform place = ON_Xform::RotationTransformation(c.tilt, ON_3dVector(1, 0.3, 0), centre) *
                           ON_Xform::TranslationTransformation(ON_3dVector(centre));
    auto box = ns_test::make_box(0, 3, 0, 3, 0, 1);
    auto cyl = ns_test::make_capped_cylinder(0, 0, r, c.z0, c.z1);
    ASSERT_TRUE(box && cyl && cyl->Transform(place));
    ON_3dPoint axis_from(0, 0, 0);
    ON_3dVector axis(0, 0, 1);
    axis_from.Transform(place);
    axis.Transform(place);
    // Where a point lies off the cylinder's side or caps, and off the box's planes.
    const auto off_cylinder = [&](const ON_3dPoint &p) {
        const double along = (p - axis_from) * axis, out = (p - axis_from - along * axis).Length();
        const double side = along > c.z0 - 1e-9 && along < c.z1 + 1e-9 ? std::fabs(out - r) : HUGE_VAL;
        const double cap = out < r + 1e-9 ? std::min(std::fabs(along - c.z0), std::fabs(along - c.z1)) : HUGE_VAL;
        return std::min(side, cap);
    };
    const auto off_box = [](const ON_3dPoint &p) {
        return std::min({std::fabs(p.x), std::fabs(p.x - 3), std::fabs(p.y), std::fabs(p.y - 3), std::fabs(p.z),
                         std::fabs(p.z - 1)});
    };
    PairOutput out;
    face_pair_subcurves(out.curves, out.trees_a, out.trees_b, *box, *cyl, BOOLEAN_DIFF);
    const int na = box->m_F.Count();
    int received = 0;
    for (int fi = 0; fi < out.curves.Count(); ++fi) {
        const bool on_box = fi < na;
        const ON_Surface *s = (on_box ? box->m_F[fi] : cyl->m_F[fi - na]).SurfaceOf();
        for (int k = 0; k < out.curves[fi].Count(); ++k) {
            const ON_Curve *uvc = out.curves[fi][k].m_uv_curve;
            ++received;
            EXPECT_LE(uvc->SpanCount(), 8) << "face " << fi << " curve " << k;
            for (int i = 0; i <= 64; ++i) {
                const ON_3dPoint uv = uvc->PointAt(uvc->Domain().ParameterAt(i / 64.0));
                const ON_3dPoint p = s->PointAt(uv.x, uv.y);
                EXPECT_LT(on_box ? off_cylinder(p) : off_box(p), 1e-9) << "face " << fi << " curve " << k << " at " << i;
            }
        }
    }
    EXPECT_GE(received, 2);
}

const LeaningCylinder kLeaningCylinders[] = {
    {"through_both", 0.4, -0.8, 0.8},
    {"steeply_through_both", 1.0, -1.2, 1.2},
    {"ending_across_the_top", 0.4, -0.8, 0.55},
    {"ending_below_the_top", 0.4, -0.8, 0.3},
};

INSTANTIATE_TEST_SUITE_P(Table, FacePairLeaningCylinder, ::testing::ValuesIn(kLeaningCylinders),
                         [](const ::testing::TestParamInfo<LeaningCylinder> &info) { return std::string(info.param.name); });

}  // namespace

// Ray patterns: rings about a centre ray, grids and fans added to ray lists, the flat arrays of
// rt_pattern by type, and the refusal of steps that would never end a walk.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/bundle.h>
#include <tracer/pattern.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Bounds the error of coordinates that went through sines, sums or square roots. Values expected
// to arrive unchanged, such as a copied direction, are compared with EXPECT_EQ instead.
constexpr double kTol = 1e-9;

// A ray list head that frees its elements.
class RayList {
  public:
    RayList() {
        // Zeroing leaves null links, which the walks below can't follow. ZU_LIST_INIT then closes
        // the list on itself, so an unused list counts as empty and the destructor stops at once.
        memset(&head_, 0, sizeof(head_));
        ZU_LIST_INIT(&head_.l);
    }
    ~RayList() {
        // Takes the element after the head, unlinks it and then frees it. Unlinking has to come
        // first, because the next pass reads head_.l.forw again. The freed link pointer stands for
        // the whole element, which needs l to be the first member of struct xrays; rays() relies
        // on the same layout in its cast.
        while (!ZU_LIST_IS_EMPTY(&head_.l)) {
            struct zu_list *lp = head_.l.forw;
            zu_list_dequeue(lp);
            zu_free(lp, "ray list");
        }
    }
    // The elements link back to the address of head_, so a filled RayList has to stay where it is.
    // A copy would hold links into the other object's list and free the same elements again.
    struct xrays *head() {
        return &head_;
    }
    // The rays in list order (from the head).
    std::vector<struct xray> rays() const {
        std::vector<struct xray> out;
        // The list is circular and the head carries no ray, so the walk starts behind the head and
        // ends on coming back to it.
        for (const struct zu_list *lp = head_.l.forw; lp != &head_.l; lp = lp->forw)
            out.push_back(reinterpret_cast<const struct xrays *>(lp)->ray);
        return out;
    }

  private:
    struct xrays head_;
};

// Fields other than start and direction stay zero, the magic number and index included. The
// direction is stored as given, so callers pass unit vectors.
struct xray centre_ray(std::array<double, 3> pt, std::array<double, 3> dir) {
    struct xray r;
    memset(&r, 0, sizeof(r));
    VMOVE(r.r_pt, pt.data());
    VMOVE(r.r_dir, dir.data());
    return r;
}

using Pt2 = std::pair<double, double>;

// Rounded (x, y) of each ray's start, for comparing lattices.
std::set<Pt2> starts_xy(const std::vector<struct xray> &rays) {
    // A set drops the order and merges equal points, so a test that needs the number of rays must
    // check the maker's return value as well.
    std::set<Pt2> out;
    // Rounding to six decimals makes sums of steps match plain literals. For example -1 + 0.8 +
    // 0.8 may end in a stray last digit, but is stored as the same double as 0.6. The z coordinate
    // is ignored.
    for (const auto &r : rays)
        out.insert({round(r.r_pt[0] * 1e6) / 1e6, round(r.r_pt[1] * 1e6) / 1e6});
    return out;
}

TEST(RayBundleMaker, OneRingOfFourTurnedByAQuarter) {
    struct xray rp[5];
    memset(rp, 0, sizeof(rp));
    VSET(rp[0].r_pt, 1, 2, 3);
    VSET(rp[0].r_dir, 0, 0, 1);
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    // The array is caller-owned and must hold the centre ray plus rays per ring times rings: 1 + 4
    // * 1 = 5. Entry 0 is input as well as output: the caller supplies its start and direction,
    // and the maker adds the magic number.
    ASSERT_EQ(rt_raybundle_maker(rp, 1.0, a, b, 4, 1), 5);
    EXPECT_EQ(rp[0].magic, RT_RAY_MAGIC);
    // Starts at 90, 180, 270 and 360 degrees about the centre.
    const double want[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 1; i <= 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rp[i].magic, RT_RAY_MAGIC);
        // The index equals the array position, counting the centre ray as 0.
        EXPECT_EQ(rp[i].index, i);
        EXPECT_NEAR(rp[i].r_pt[0], 1 + want[i - 1][0], kTol);
        EXPECT_NEAR(rp[i].r_pt[1], 2 + want[i - 1][1], kTol);
        EXPECT_NEAR(rp[i].r_pt[2], 3, kTol);
        EXPECT_EQ(rp[i].r_dir[2], 1.0);
    }
}

TEST(RayBundleMaker, OuterRingsAreWiderAndTurnedFurther) {
    // One centre ray and two rings of three. The zeroed start of rp[0] puts the centre at the
    // origin, so the expected points below need no offset.
    struct xray rp[1 + 2 * 3];
    memset(rp, 0, sizeof(rp));
    VSET(rp[0].r_dir, 0, 0, 1);
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    ASSERT_EQ(rt_raybundle_maker(rp, 4.0, a, b, 3, 2), 7);
    const double delta = 2 * M_PI / 3;
    for (int ring = 1; ring <= 2; ring++) {
        for (int j = 0; j < 3; j++) {
            // Rings are stored one after another from the inside out: ring 1 fills entries 1 to 3
            // and ring 2 entries 4 to 6.
            const struct xray &r = rp[1 + (ring - 1) * 3 + j];
            // With three rays per ring delta is 120 degrees. Ring 1 of 2 has radius 2 and starts
            // at 60 degrees, ring 2 has radius 4 and starts at 120 degrees.
            const double theta = delta * ring / 2 + j * delta;
            EXPECT_NEAR(r.r_pt[0], 4.0 * ring / 2 * cos(theta), kTol);
            EXPECT_NEAR(r.r_pt[1], 4.0 * ring / 2 * sin(theta), kTol);
        }
    }
    // Without rings or rays per ring only the centre ray remains.
    EXPECT_EQ(rt_raybundle_maker(rp, 1.0, a, b, 0, 2), 1);
    // The last two arguments are rays per ring and then rings, so this call has no rings and the
    // one before it had no rays per ring.
    EXPECT_EQ(rt_raybundle_maker(rp, 1.0, a, b, 3, 0), 1);
}

TEST(RayLists, CircularGridKeepsLatticePointsStrictlyInside) {
    RayList list;
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    const double up[3] = {0, 1, 0};
    // With radius 1 and spacing 0.5 the point (0.5, 0.5) lies 0.707 from the centre and stays,
    // while (1, 0) lies exactly on the circle and is left out. That leaves the 3 by 3 block of
    // points.
    ASSERT_EQ(rt_gen_circular_grid(list.head(), &c, 1.0, up, 0.5), 9);
    const auto rays = list.rays();
    std::set<Pt2> want;
    for (double x : {-0.5, 0.0, 0.5})
        for (double y : {-0.5, 0.0, 0.5}) want.insert({x, y});
    EXPECT_EQ(starts_xy(rays), want);
    // The newest ray sits next to the head; indices follow the order of generation.
    for (size_t i = 0; i < rays.size(); i++) {
        // New rays go in at the head, so list order is the reverse of generation: of nine rays the
        // first in the list has index 8 and the last index 0.
        EXPECT_EQ(rays[i].index, (int)(rays.size() - 1 - i));
        EXPECT_EQ(rays[i].magic, RT_RAY_MAGIC);
        EXPECT_EQ(rays[i].r_dir[2], 1.0);
    }
}

TEST(RayLists, MakersReturnOnlyWhatTheyAdded) {
    RayList list;
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    ASSERT_EQ(rt_gen_rect(list.head(), &c, a, b, 1.0, 1.0), 9);
    // The second call appends to a list that already holds nine rays. It must report its own nine
    // and not the total of 18, which is checked next.
    EXPECT_EQ(rt_gen_rect(list.head(), &c, a, b, 1.0, 1.0), 9);
    EXPECT_EQ(list.rays().size(), 18u);
}

TEST(RayLists, RectangleStartsAtItsCorner) {
    RayList list;
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    // The half-edges have lengths 1 and 2. Along a the walk gives -1, -0.2 and 0.6, as 1.4 would
    // lie past the edge; along b a step of 4 gives -2 and 2. Together that makes six rays.
    const double a[3] = {1, 0, 0}, b[3] = {0, 2, 0};
    // 0.8 does not divide 1: the grid is not centred.
    ASSERT_EQ(rt_gen_rect(list.head(), &c, a, b, 0.8, 4.0), 3 * 2);
    const auto got = starts_xy(list.rays());
    EXPECT_TRUE(got.count({-1.0, -2.0}));
    EXPECT_TRUE(got.count({-0.2, 2.0}));
    EXPECT_TRUE(got.count({0.6, 2.0}));
}

TEST(RayLists, EllipticalGridRefusesSkewAxes) {
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    // The two bad axes break different rules. b_skew has a dot product of 0.1 with a, so the axes
    // aren't perpendicular. a_tilted is still perpendicular to b but leans 0.1 along the ray
    // direction, out of the grid plane.
    const double a[3] = {1, 0, 0}, b_skew[3] = {0.1, 1, 0}, a_tilted[3] = {1, 0, 0.1};
    const double b[3] = {0, 1, 0};
    // The death test runs its statement in a child process, so the list is built inside the
    // statement and the abort leaves this process untouched.
    EXPECT_DEATH(
        {
            RayList list;
            rt_gen_elliptical_grid(list.head(), &c, a, b_skew, 0.5);
        },
        "ZU_ASSERT FAILED");
    EXPECT_DEATH(
        {
            RayList list;
            rt_gen_elliptical_grid(list.head(), &c, a_tilted, b, 0.5);
        },
        "ZU_ASSERT FAILED");
}

TEST(RayLists, NoListHeadStops) {
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    // The pattern is a regular expression, hence the escaped parentheses and star. The assertion
    // tests the address of the list member, which is null for a null head because that member
    // comes first.
    EXPECT_DEATH(rt_gen_rect(nullptr, &c, a, b, 1.0, 1.0),
                 "ZU_ASSERT\\(\\(void \\*\\)\\(&rays->l\\) != \\(void \\*\\)NULL\\) failure");
}

TEST(RayLists, EllipticalGridIsAlignedOnTheCentre) {
    RayList list;
    const struct xray c = centre_ray({5, 5, 0}, {0, 0, 1});
    const double a[3] = {2, 0, 0}, b[3] = {0, 1, 0};
    // The lattice runs through the centre in steps of 0.75, kept strictly inside the ellipse.
    const int n = rt_gen_elliptical_grid(list.head(), &c, a, b, 0.75);
    std::set<Pt2> want;
    // The middle row keeps all five points, since 1.5 * 1.5 / 4 = 0.5625 is below 1. The rows at y
    // = -0.75 and 0.75 keep three each, as x = 1.5 gives 1.125. That makes 11 rays. Multiples of
    // 0.75 are exact in binary, so these loops reach their end values without drift.
    for (double y = -0.75; y <= 0.75; y += 0.75)
        for (double x = -1.5; x <= 1.5; x += 0.75)
            if (y * y + x * x / 4 < 1) want.insert({5 + x, 5 + y});
    EXPECT_EQ(n, (int)want.size());
    EXPECT_EQ(starts_xy(list.rays()), want);
}

TEST(RayLists, ConeOfThreePerRadiusLeavesOutTheCorners) {
    RayList list;
    const struct xray c = centre_ray({1, 1, 1}, {0, 0, 1});
    const double up[3] = {0, 1, 0};
    // The maker writes to standard output. The capture is closed before the first assertion that
    // can leave the test, so later output isn't swallowed.
    testing::internal::CaptureStdout();
    const int n = rt_gen_conic(list.head(), &c, M_PI / 4, up, 3);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, 5);
    EXPECT_NE(printed.find("y:-1.000000\n"), std::string::npos);
    // The minus signs before the zeros belong to the expected text: scaling the up vector (0, 1,
    // 0) by -1 turns its zeros into negative zeros.
    EXPECT_NE(printed.find("y_partofit: -0.000000,-1.000000,-0.000000\n"), std::string::npos);

    // Directions are scaled by 1000 and rounded to integers, so they can be kept in a set and
    // compared without a tolerance.
    std::set<std::array<long, 3>> dirs;
    for (const auto &r : list.rays()) {
        EXPECT_NEAR(MAGNITUDE(r.r_dir), 1.0, kTol);
        EXPECT_EQ(r.r_pt[0], 1.0);
        dirs.insert(
            {lround(r.r_dir[0] * 1000), lround(r.r_dir[1] * 1000), lround(r.r_dir[2] * 1000)});
    }
    // An edge ray leans 45 degrees, so two of its components are 1 / sqrt(2), or 707 after
    // scaling. The corners of the 3 by 3 grid would lean further than the half-angle, which leaves
    // the centre and four edge rays.
    const long h = lround(1000 / sqrt(2.0));
    const std::set<std::array<long, 3>> want = {
        {0, 0, 1000}, {h, 0, h}, {-h, 0, h}, {0, h, h}, {0, -h, h}};
    EXPECT_EQ(dirs, want);
    // A negative half-angle makes nothing.
    EXPECT_EQ(rt_gen_conic(list.head(), &c, -0.1, up, 3), 0);
}

TEST(RayLists, FrustumEdgesMakeTheHalfAngles) {
    RayList list;
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    // The axis lengths 2 and 3 differ from each other and from the tangents of the half-angles, so
    // the check below would notice if they changed the spread.
    const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0};
    const double ha = 0.3, hb = 0.2;
    ASSERT_EQ(rt_gen_frustum(list.head(), &c, a, b, ha, hb, 3, 3), 9);
    double max_a = 0, max_b = 0;
    for (const auto &r : list.rays()) {
        EXPECT_NEAR(MAGNITUDE(r.r_dir), 1.0, kTol);
        // The exact zero picks rays on one axis of the fan. This needs an odd count: with three
        // rays from edge to edge the middle one falls on the axis. atan2 uses the ratio of side to
        // forward part, so normalising the direction doesn't change the angle.
        if (r.r_dir[1] == 0) max_a = std::max(max_a, atan2(fabs(r.r_dir[0]), r.r_dir[2]));
        if (r.r_dir[0] == 0) max_b = std::max(max_b, atan2(fabs(r.r_dir[1]), r.r_dir[2]));
    }
    EXPECT_NEAR(max_a, ha, 1e-12);
    EXPECT_NEAR(max_b, hb, 1e-12);
}

// Steps that could never end a walk add nothing.
TEST(RayLists, UnusableStepsAddNoRay) {
    const struct xray c = centre_ray({0, 0, 0}, {0, 0, 1});
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, up[3] = {0, 1, 0};
    // "absorbed" is positive and finite, yet adding 1e-300 to -1 gives -1 again, so a walk in such
    // steps would stay on its first point. A plain check for step > 0 wouldn't catch it.
    struct Case {
        const char *name;
        double step;
    } cases[] = {{"zero", 0.0},
                 {"negative", -0.5},
                 {"nan", NAN},
                 {"infinite", INFINITY},
                 {"absorbed", 1e-300}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        RayList list;
        // The bad step is tried in one position at a time beside a good step of 1, so neither
        // argument can hide behind the other.
        EXPECT_EQ(rt_gen_rect(list.head(), &c, a, b, cs.step, 1.0), 0);
        EXPECT_EQ(rt_gen_rect(list.head(), &c, a, b, 1.0, cs.step), 0);
        EXPECT_EQ(rt_gen_circular_grid(list.head(), &c, 1.0, up, cs.step), 0);
        EXPECT_TRUE(list.rays().empty());
    }
    // The frustum takes its count as a double and the cone as an int, so a row carries both. Where
    // no int matches, as for NaN, the cone gets another count it must refuse. "flat fan" has good
    // counts and fails by its half-angle alone.
    struct CountCase {
        const char *name;
        double count;    // of the frustum
        int cone_count;  // of the cone
        double half_angle;
    } counts[] = {{"one", 1, 1, 0.3},
                  {"zero", 0, 0, 0.3},
                  {"below two", 1.5, -3, 0.3},
                  {"nan", NAN, 1, 0.3},
                  {"flat fan", 3, 3, 0.0}};
    for (const CountCase &cs : counts) {
        SCOPED_TRACE(cs.name);
        RayList list;
        // The second half-angle and count stay valid in every row, so a refusal comes from the
        // first pair.
        EXPECT_EQ(rt_gen_frustum(list.head(), &c, a, b, cs.half_angle, 0.3, cs.count, 3), 0);
        EXPECT_EQ(rt_gen_conic(list.head(), &c, cs.half_angle, up, cs.cone_count), 0);
        EXPECT_TRUE(list.rays().empty());
    }
}

// An rt_pattern request over caller-owned vectors and parameters; frees the result.
class Pattern {
  public:
    // The arguments are moved into the members, so the body must read vecs_ and params_, not the
    // emptied parameters.
    Pattern(std::vector<std::array<double, 3>> vecs, std::vector<double> params)
        : vecs_(std::move(vecs)), params_(std::move(params)) {
        // Zeroing sets pd.rays to null. The destructor relies on that when no pattern was made,
        // and so do the tests that expect a refused request to leave it null.
        memset(&pd, 0, sizeof(pd));
        VSET(pd.center, 0, 0, 0);
        VSET(pd.dir, 0, 0, 1);
        pd.vec_count = vecs_.size();
        // Each std::array holds three doubles in a row, so the buffer can be read as an array of
        // vect_t. pd points into the members' storage, so the vectors mustn't be resized and the
        // object mustn't be copied.
        pd.vecs = reinterpret_cast<vect_t *>(vecs_.data());
        pd.param_count = params_.size();
        pd.params = params_.data();
    }
    ~Pattern() {
        if (pd.rays) zu_free(pd.rays, "rays");
    }
    // Takes an int so that tests can pass a value outside the enumeration. The tests call it once
    // per object, as the destructor frees a single result.
    int run(int type) { return rt_pattern(&pd, (rt_pattern_t)type); }
    // A ray takes six numbers in the flat array: the start in 0 to 2 and the direction in 3 to 5.
    // Ray 14 therefore begins at number 84.
    const fastf_t *ray(size_t i) const { return pd.rays + 6 * i; }
    struct rt_pattern_data pd;

  private:
    std::vector<std::array<double, 3>> vecs_;
    std::vector<double> params_;
};

TEST(RtPattern, OrthogonalGridFromTheCorner) {
    Pattern p({{2, 0, 0}, {0, 1, 0}}, {1.0, 1.0});
    // A centre off the origin shows that it is added to the grid: along x the starts run from 10 -
    // 2 = 8 to 10 + 2 = 12, five in steps of 1, and along y three from -1 to 1.
    VSET(p.pd.center, 10, 0, 0);
    ASSERT_EQ(p.run(RT_PATTERN_GRID_ORTHO), 5 * 3);
    EXPECT_EQ(p.pd.ray_count, 15u);
    EXPECT_NEAR(p.ray(0)[0], 8, kTol);
    EXPECT_NEAR(p.ray(0)[1], -1, kTol);
    EXPECT_NEAR(p.ray(14)[0], 12, kTol);
    EXPECT_NEAR(p.ray(14)[1], 1, kTol);
    for (size_t i = 0; i < 15; i++) EXPECT_EQ(p.ray(i)[5], 1.0);
}

TEST(RtPattern, BadRequestsAreRefused) {
    // Each row spoils one part of a request that would otherwise be complete, so the name says why
    // it fails. The huge ring count asks for 1e12 * 1e12 = 1e24 rays, more than a 64-bit size can
    // count.
    struct Case {
        const char *name;
        int type;
        std::vector<std::array<double, 3>> vecs;
        std::vector<double> params;
    } cases[] = {
        {"grid: zero spacing", RT_PATTERN_GRID_ORTHO, {{1, 0, 0}, {0, 1, 0}}, {0.0, 1.0}},
        {"grid: negative spacing", RT_PATTERN_GRID_ORTHO, {{1, 0, 0}, {0, 1, 0}}, {-0.5, 1.0}},
        {"grid: nan spacing", RT_PATTERN_GRID_ORTHO, {{1, 0, 0}, {0, 1, 0}}, {NAN, 1.0}},
        {"grid: zero-length vector", RT_PATTERN_GRID_ORTHO, {{0, 0, 0}, {0, 1, 0}}, {1.0, 1.0}},
        {"grid: one vector", RT_PATTERN_GRID_ORTHO, {{1, 0, 0}}, {1.0, 1.0}},
        {"grid: one parameter", RT_PATTERN_GRID_ORTHO, {{1, 0, 0}, {0, 1, 0}}, {1.0}},
        {"fan: count one", RT_PATTERN_GRID_PERSP, {{1, 0, 0}, {0, 1, 0}}, {0.3, 0.3, 1, 3}},
        {"fan: count zero", RT_PATTERN_GRID_PERSP, {{1, 0, 0}, {0, 1, 0}}, {0.3, 0.3, 3, 0}},
        {"fan: zero half-angle", RT_PATTERN_GRID_PERSP, {{1, 0, 0}, {0, 1, 0}}, {0, 0.3, 3, 3}},
        {"fan: three parameters", RT_PATTERN_GRID_PERSP, {{1, 0, 0}, {0, 1, 0}}, {0.3, 0.3, 3}},
        {"rings: three parameters", RT_PATTERN_RINGS, {}, {1, 4, 1}},
        {"rings: nan count", RT_PATTERN_RINGS, {}, {1, NAN, 1, 0.1}},
        {"rings: huge count", RT_PATTERN_RINGS, {}, {1, 1e12, 1e12, 0.1}},
        {"sobol: no parameter", RT_PATTERN_SPHERE_SOBOL, {}, {}},
        {"sobol: zero rays", RT_PATTERN_SPHERE_SOBOL, {}, {0}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pattern p(c.vecs, c.params);
        EXPECT_EQ(p.run(c.type), -1);
        // A refusal must leave the pointer null, or the destructor of Pattern would free something
        // that was never handed out.
        EXPECT_EQ(p.pd.rays, nullptr);
    }
    EXPECT_EQ(rt_pattern(nullptr, RT_PATTERN_RINGS), -1);
}

TEST(RtPattern, UnknownTypeIsLogged) {
    Pattern p({}, {1});
    LogCapture log;
    // The code under test must see the type as 7, and the log has to be captured before this call
    // for the message to be found.
    EXPECT_EQ(p.run(7), -1);
    EXPECT_EQ(log.text(), "Error - unknown pattern type 7\n");
}

TEST(RtPattern, PerspectiveFanOfUnitDirections) {
    Pattern p({{1, 0, 0}, {0, 1, 0}}, {0.4, 0.2, 5, 3});
    ASSERT_EQ(p.run(RT_PATTERN_GRID_PERSP), 15);
    for (size_t i = 0; i < 15; i++) {
        EXPECT_EQ(p.ray(i)[0], 0.0);
        // Adding 3 to the ray pointer steps over the start and leaves the direction.
        EXPECT_NEAR(MAGNITUDE(p.ray(i) + 3), 1.0, kTol);
    }
    // First ray: the corner -tan(0.4), -tan(0.2); the middle one: the centre direction.
    EXPECT_NEAR(atan2(-p.ray(0)[3], p.ray(0)[5]), 0.4, 1e-12);
    EXPECT_NEAR(atan2(-p.ray(0)[4], p.ray(0)[5]), 0.2, 1e-12);
    // Ray 7 is the middle of the 15, whichever of the two axes runs fastest: 1 * 5 + 2 and 2 * 3 +
    // 1 both give 7.
    EXPECT_NEAR(p.ray(7)[5], 1.0, kTol);

    // Half-angles so negative that the fan turns inside out make an empty pattern.
    Pattern empty({{1, 0, 0}, {0, 1, 0}}, {-0.4, 0.2, 5, 3});
    // An empty pattern is a success with 0 rays, unlike the zero half-angle, which is refused with
    // -1.
    EXPECT_EQ(empty.run(RT_PATTERN_GRID_PERSP), 0);
}

TEST(RtPattern, RingsCountAndRadii) {
    Pattern p({}, {2.0, 6, 2, M_PI / 3});
    // Pointing the ray along x puts the rings in the yz plane, so the radius is the hypotenuse of
    // y and z, and x stays 0.
    VSET(p.pd.dir, 1, 0, 0);
    ASSERT_EQ(p.run(RT_PATTERN_RINGS), 12);
    for (size_t i = 0; i < 12; i++) {
        // Two rings share the radius of 2 evenly: the first six rays lie at 1 and the next six at
        // 2. Unlike rt_raybundle_maker, this pattern has no centre ray, so the total is 12 and not
        // 13.
        const double r = i < 6 ? 1.0 : 2.0;
        EXPECT_NEAR(hypot(p.ray(i)[1], p.ray(i)[2]), r, kTol);
        EXPECT_NEAR(p.ray(i)[0], 0.0, kTol);
        EXPECT_EQ(p.ray(i)[3], 1.0);
    }
    Pattern none({}, {2.0, 6, 0, M_PI / 3});
    // No rings is a valid request for nothing: the result is 0 and not -1.
    EXPECT_EQ(none.run(RT_PATTERN_RINGS), 0);
    EXPECT_EQ(none.pd.ray_count, 0u);
}

TEST(RtPattern, QuasiRandomDirectionsAreUnitAndRepeatable) {
    Pattern p({}, {64, 3});
    VSET(p.pd.center, 1, 2, 3);
    ASSERT_EQ(p.run(RT_PATTERN_SPHERE_SOBOL), 64);
    // Same parameters but the default centre, so the comparison below covers directions alone and
    // demands exact equality.
    Pattern q({}, {64, 3});
    ASSERT_EQ(q.run(RT_PATTERN_SPHERE_SOBOL), 64);
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < 64; i++) {
        EXPECT_EQ(p.ray(i)[0], 1.0);
        EXPECT_EQ(p.ray(i)[2], 3.0);
        EXPECT_NEAR(MAGNITUDE(p.ray(i) + 3), 1.0, kTol);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(p.ray(i)[3 + k], q.ray(i)[3 + k]);
            sum[k] += p.ray(i)[3 + k];
        }
    }
    // Spread over the sphere: the mean direction is short.
    EXPECT_LT(MAGNITUDE(sum) / 64, 0.2);
}

}  // namespace

// Random booleans of boxes, cylinders, spheres, cones and tori against OCCT's booleans of the same
// operands, in five classes: general position (every operand turned any way: skew cylinders,
// tilted boxes), a face a little off a seam, a face a little off a pole, a face through the poles
// or the axis of a solid of revolution, and coaxial, coplanar or tangent operands. Each operand is
// first checked as a valid closed solid of its analytic volume. OCCT's result is trusted where it
// is valid and closed and its volumes keep vol(A ∪ B) + vol(A ∩ B) = vol(A) + vol(B); ours then
// agrees when it is a valid closed solid facing outward (or empty where OCCT's is, or where OCCT's
// lies within the boolean's tolerance of one point) whose volume is OCCT's. Where the two volumes differ, the volume by lines across the operands themselves
// (line_volume.h) decides which side is off. A result of ours that fails its
// closed-solid check is never a success. The figures by class are printed at the end.
// NS_BOOLEAN_RANDOM_SEED sets the seed; NS_BOOLEAN_RANDOM_CASE, where set, picks the one case of
// that index in each class to judge (to run a seed case by case, each in its own process).
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "curved_shapes.h"
#include "line_volume.h"
#include "ns_log_capture.h"

namespace {

using ns_curved::cap;
using ns_curved::rows;
using ns_curved::Solid;

struct Case {
    std::string name;  // "<class> <index>"
    Solid a, b;
    int op;
};

const char *op_text(int op) {
    return op == BOOLEAN_UNION ? "union" : op == BOOLEAN_INTERSECT ? "intersection" : "difference";
}

std::string case_text(const Case &c) {
    return c.name + ": " + c.a.text() + " " + op_text(c.op) + " " + c.b.text();
}

double uniform(std::mt19937 &rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
int pick(std::mt19937 &rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
// A distance drawn evenly on a log scale between lo and hi.
double log_uniform(std::mt19937 &rng, double lo, double hi) {
    return std::exp(uniform(rng, std::log(lo), std::log(hi)));
}
int random_op(std::mt19937 &rng) {
    static const int ops[] = {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF};
    return ops[pick(rng, 3)];
}
ON_Xform turn_about_z(double angle) { return ON_Xform::RotationTransformation(angle, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)); }

// A solid of revolution about the z axis with its middle near the origin, of a size near 1.
Solid random_revolved(std::mt19937 &rng, int kind) {
    switch (kind) {
        case Solid::Sphere: return ns_curved::sphere(uniform(rng, 0.4, 1.0));
        case Solid::Cylinder: {
            const double h = uniform(rng, 0.8, 1.8);
            return ns_curved::cylinder(uniform(rng, 0.25, 0.7), -h * uniform(rng, 0.3, 0.7), h * uniform(rng, 0.3, 0.7));
        }
        case Solid::Cone: return ns_curved::cone(uniform(rng, 0.3, 0.8), uniform(rng, 0.6, 1.5));
        default: return ns_curved::torus(uniform(rng, 0.5, 0.9), uniform(rng, 0.1, 0.35));
    }
}

// Half-spaces, slabs and corners as boxes far larger than the solids.
constexpr double kFar = 3.0;

// Any two operands, each turned any way about its middle and moved a little off the origin.
Case general_case(std::mt19937 &rng) {
    auto operand = [&] {
        const int kind = pick(rng, 5);
        Solid s;
        ON_3dPoint middle(0, 0, 0);
        if (kind == Solid::Box) {
            s = ns_curved::box(0, uniform(rng, 0.5, 1.5), 0, uniform(rng, 0.5, 1.5), 0, uniform(rng, 0.5, 1.5));
            middle = ON_3dPoint(s.p0 / 2, s.p1 / 2, s.p2 / 2);
        } else {
            s = random_revolved(rng, kind);
            if (kind == Solid::Cone) middle = ON_3dPoint(0, 0, s.p1 / 3);
        }
        const ON_Xform to_middle = ON_Xform::TranslationTransformation(-middle.x, -middle.y, -middle.z);
        const ON_Xform away = ON_Xform::TranslationTransformation(uniform(rng, -0.3, 0.3), uniform(rng, -0.3, 0.3),
                                                                  uniform(rng, -0.3, 0.3));
        return ns_curved::moved(s, away * ns_curved::random_rotation(rng) * to_middle);
    };
    const Solid a = operand(), b = operand();
    return {"", a, b, random_op(rng)};
}

// A solid of revolution and the half-space y >= d or y <= -d (its seam is the meridian on y = 0,
// x > 0), sometimes bounded by x >= x0 too, with |d| from 6.6e-5 to 8.5e-4; for a sphere or a
// torus sometimes the half-space z >= d instead (the torus's tube has its seam on z = 0).
Case seam_case(std::mt19937 &rng) {
    static const int kinds[] = {Solid::Sphere, Solid::Cylinder, Solid::Cone, Solid::Torus};
    const Solid body = random_revolved(rng, kinds[pick(rng, 4)]);
    const double d = log_uniform(rng, 6.6e-5, 8.5e-4);
    const double x0 = pick(rng, 2) ? -kFar : uniform(rng, -0.3, 0.3);
    Solid cutter;
    if ((body.kind == Solid::Sphere || body.kind == Solid::Torus) && pick(rng, 3) == 0)
        cutter = ns_curved::box(-kFar, kFar, -kFar, kFar, d, kFar);
    else if (pick(rng, 2))
        cutter = ns_curved::box(x0, kFar, d, kFar, -kFar, kFar);
    else
        cutter = ns_curved::box(x0, kFar, -kFar, -d, -kFar, kFar);
    return {"", body, cutter, random_op(rng)};
}

// A sphere or a cone and a half-space whose plane passes a little below a pole (or the apex), by
// 1.87e-5 to 1e-3 of the radius, or a little off the axis through the poles, turned about it.
Case pole_case(std::mt19937 &rng) {
    const Solid body = random_revolved(rng, pick(rng, 2) ? Solid::Sphere : Solid::Cone);
    const double r = body.p0, d = log_uniform(rng, 1.87e-5, 1e-3) * r;
    const double top = body.kind == Solid::Sphere ? r : body.p1;
    Solid cutter;
    switch (pick(rng, body.kind == Solid::Sphere ? 3 : 2)) {
        case 0: cutter = ns_curved::box(-kFar, kFar, -kFar, kFar, top - d, kFar); break;
        case 1:
            cutter = ns_curved::moved(ns_curved::box(d, kFar, -kFar, kFar, -kFar, kFar),
                                      turn_about_z(uniform(rng, 0, 2 * ON_PI)));
            break;
        default: cutter = ns_curved::box(-kFar, kFar, -kFar, kFar, -kFar, -r + d); break;
    }
    return {"", body, cutter, random_op(rng)};
}

// A solid of revolution and a box with a face on a plane through its axis (through a sphere's or
// a cone's poles, across a torus's tube twice), at a quarter turn (one of them on the seam) or any
// angle, ending inside the solid or beyond it; or a box with a face on z = 0 through the middle of
// a sphere or a torus.
Case axis_case(std::mt19937 &rng) {
    static const int kinds[] = {Solid::Sphere, Solid::Cylinder, Solid::Cone, Solid::Torus};
    const Solid body = random_revolved(rng, kinds[pick(rng, 4)]);
    const double z0 = pick(rng, 2) ? -kFar : uniform(rng, -0.2, 0.3);
    if ((body.kind == Solid::Sphere || body.kind == Solid::Torus) && pick(rng, 4) == 0)
        return {"", body, ns_curved::box(-kFar, uniform(rng, 0.1, 0.5), -kFar, kFar, 0, kFar), random_op(rng)};
    const double angle = pick(rng, 2) ? pick(rng, 4) * ON_PI / 2 : uniform(rng, 0, 2 * ON_PI);
    const Solid cutter = ns_curved::moved(ns_curved::box(0, kFar, -kFar, kFar, z0, kFar), turn_about_z(angle));
    return {"", body, cutter, random_op(rng)};
}

// Coaxial solids of revolution (cylinders, a cylinder through a sphere, a cone or a torus),
// boxes sharing part of a face's plane, and solids touching a box or each other at a point or
// along a line.
Case coaxial_case(std::mt19937 &rng, int k) {
    const int op = random_op(rng);
    switch (k % 6) {
        case 0: {
            // Coaxial cylinders, sometimes of one radius, sometimes ending on one plane.
            const Solid a = random_revolved(rng, Solid::Cylinder);
            const double z0 = a.place[2][3], z1 = z0 + a.p1;
            const double r = pick(rng, 3) == 0 ? a.p0 : uniform(rng, 0.2, 0.8);
            const double b0 = pick(rng, 2) ? z0 : uniform(rng, z0 - 0.3, z1 - 0.1);
            const double b1 = pick(rng, 2) ? z1 : uniform(rng, b0 + 0.1, z1 + 0.3);
            return {"", a, ns_curved::cylinder(r, b0, b1), op};
        }
        case 1: {
            // A cylinder along the axis through a sphere's poles, narrower or wider than it.
            const Solid a = random_revolved(rng, Solid::Sphere);
            const double r = a.p0 * (pick(rng, 2) ? uniform(rng, 0.2, 0.9) : uniform(rng, 1.05, 1.3));
            return {"", a, ns_curved::cylinder(r, uniform(rng, -1.2, 0.0), uniform(rng, 0.05, 1.2)), op};
        }
        case 2: {
            // A cylinder along a cone's axis, from its base's plane or from below it.
            const Solid a = random_revolved(rng, Solid::Cone);
            const double z0 = pick(rng, 2) ? 0.0 : -uniform(rng, 0.1, 0.5);
            return {"", a, ns_curved::cylinder(a.p0 * uniform(rng, 0.2, 0.9), z0, a.p1 * uniform(rng, 0.3, 1.4)), op};
        }
        case 3: {
            // A cylinder about a torus's axis, through the tube.
            const Solid a = random_revolved(rng, Solid::Torus);
            const double r = a.p0 + a.p1 * uniform(rng, -0.8, 0.8);
            return {"", a, ns_curved::cylinder(r, -uniform(rng, 0.05, 1.0), uniform(rng, 0.05, 1.0)), op};
        }
        case 4: {
            // Boxes sharing the plane of a face, overlapping across it or in part.
            const double x1 = uniform(rng, 0.5, 1.2), y1 = uniform(rng, 0.5, 1.2), z1 = uniform(rng, 0.5, 1.2);
            const Solid a = ns_curved::box(0, x1, 0, y1, 0, z1);
            const double bx0 = uniform(rng, -0.5, x1 - 0.1), by0 = uniform(rng, -0.5, y1 - 0.1);
            const double bz0 = pick(rng, 2) ? 0.0 : uniform(rng, -0.5, z1 - 0.1);
            const double bz1 = pick(rng, 2) ? z1 : uniform(rng, bz0 + 0.1, z1 + 0.5);
            return {"", a, ns_curved::box(bx0, bx0 + uniform(rng, 0.3, 1.0), by0, by0 + uniform(rng, 0.3, 1.0), bz0, bz1), op};
        }
        default: {
            // A sphere on a box, a cylinder lying along a box's face, or two spheres, touching.
            Solid s = random_revolved(rng, pick(rng, 2) ? Solid::Sphere : Solid::Cylinder);
            const double r = s.p0;
            if (s.kind == Solid::Sphere && pick(rng, 2)) {
                const double r2 = uniform(rng, 0.3, 0.8);
                return {"", s, ns_curved::moved(ns_curved::sphere(r2), ON_Xform::TranslationTransformation(0, 0, r + r2)),
                        op};
            }
            if (s.kind == Solid::Cylinder)
                s = ns_curved::moved(s, ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0)));
            const double w = uniform(rng, 0.4, 1.0);
            return {"", s, ns_curved::box(-w, w, -w, w, r, r + uniform(rng, 0.3, 1.0)), op};
        }
    }
}

struct Class {
    const char *name;
    int cases;
    std::function<Case(std::mt19937 &, int)> make;
};

std::vector<Class> classes() {
    return {
        {"general position", 126, [](std::mt19937 &rng, int) { return general_case(rng); }},
        {"a face near a seam", 24, [](std::mt19937 &rng, int) { return seam_case(rng); }},
        {"a face near a pole", 24, [](std::mt19937 &rng, int) { return pole_case(rng); }},
        {"through the poles or the axis", 54, [](std::mt19937 &rng, int) { return axis_case(rng); }},
        {"coaxial, coplanar, tangent", 72,
         [](std::mt19937 &rng, int k) { return coaxial_case(rng, k); }},
    };
}

// The index of the one case of a class to judge, or -1 for all of them.
int only_case() {
    const char *s = std::getenv("NS_BOOLEAN_RANDOM_CASE");
    return s ? std::atoi(s) : -1;
}

unsigned long run_seed() {
    const char *s = std::getenv("NS_BOOLEAN_RANDOM_SEED");
    return s ? std::strtoul(s, nullptr, 10) : 20261230ul;
}

#if defined(__SANITIZE_ADDRESS__)
#define NS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NS_UNDER_ASAN 1
#endif
#endif

// Under the address sanitizer every case runs many times slower (tens of seconds for one in
// general position): a class's run then judges about kSanitizerCases of its cases, spread evenly
// over the class (the same cases, with the same names), so that it ends within the test
// runner's limit; the plain build judges them all.
#ifdef NS_UNDER_ASAN
constexpr int kSanitizerCases = 8;
#else
constexpr int kSanitizerCases = 0;
#endif

// The step between the cases of a class of n that a run judges.
size_t judged_every(int n) {
    return kSanitizerCases > 0 && n > kSanitizerCases ? static_cast<size_t>(n / kSanitizerCases) : 1;
}

// The cases of class k, drawn from the class's own generator.
std::vector<Case> class_cases(int k) {
    const Class cls = classes()[static_cast<size_t>(k)];
    std::mt19937 rng(static_cast<unsigned>(run_seed() * 7919 + static_cast<unsigned long>(k)));
    std::vector<Case> out;
    for (int i = 0; i < cls.cases; ++i) {
        Case c = cls.make(rng, i);
        c.name = std::string(cls.name) + " " + std::to_string(i);
        out.push_back(c);
    }
    return out;
}

// Every case of every class.
std::vector<Case> all_cases() {
    std::vector<Case> out;
    for (size_t k = 0; k < classes().size(); ++k)
        for (const Case &c : class_cases(static_cast<int>(k))) out.push_back(c);
    return out;
}

// Our volumes against OCCT's, both by one integral (Gauss over every span of the faces' trims and
// surfaces), ours on our faces, OCCT's on its own exact surfaces: what is left is how closely
// either side's intersection curves follow the exact ones.
constexpr double kRel = 1e-7;
// Our volumes against analytic ones.
constexpr double kExact = 1e-9;
// OCCT's volumes keep the identities between its booleans to within this, relative to the
// operands' volumes: its intersection curves are fitted too.
constexpr double kOracleRel = 1e-7;
// Where ours and OCCT's differ, the volume by lines across the operands themselves (no B-rep,
// exact along each line) referees, its two directions' spread taken against both sides: the
// case fails in OCCT when ours is that volume to within kRel less the spread and OCCT's is not
// to within kRel more the spread, so that ours is the exact volume to within kRel and OCCT's is
// not, wherever the spread bounds the lines' own error. OCCT's own fitted edges miss its faces
// by up to 2e-3 where cones cross at a shallow angle, and its volumes are off by up to 4e-4
// there; the referee holds ours to the exact volume instead.
// The boolean's tolerance: points closer than this are one point to it.
constexpr double kBooleanTol = 1e-4;

enum Outcome { Agree, Refused, Wrong, OracleFails };

struct Verdict {
    Outcome outcome;
    std::string why;
};

// The boolean's own reason, without the lines of the stages beneath it.
std::string reason(const std::string &said) {
    const size_t at = said.find("ON_Boolean() Error: ");
    return at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
}

Verdict judge(const Case &c) {
    const double va = c.a.volume(), vb = c.b.volume();
    const ns_test::OcctSolid oa = c.a.occt(), ob = c.b.occt();
    // OCCT's three booleans of the operands, and the identities between them: union and
    // intersection together hold both operands once, the difference is the first operand less
    // the intersection. Each holds wherever OCCT's booleans in it are sound, whatever the
    // boolean judged: a part of a crossing OCCT leaves out of its intersection and its difference
    // alike keeps the second and breaks the first. At least one must hold.
    const auto sane = [](const ns_test::OcctResult &r) { return r.done && r.valid && (r.solids == 0 || r.closed); };
    std::map<int, ns_test::OcctResult> occt;
    for (int op : {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF}) occt[op] = ns_test::occt_boolean(oa, ob, op);
    const ns_test::OcctResult &res = occt[c.op], &u = occt[BOOLEAN_UNION], &i = occt[BOOLEAN_INTERSECT],
                              &d = occt[BOOLEAN_DIFF];
    double off = 0.0;
    int held = 0;
    if (sane(u) && sane(i)) off = std::max(off, std::fabs(u.trims_volume + i.trims_volume - va - vb)), ++held;
    if (sane(d) && sane(i)) off = std::max(off, std::fabs(d.trims_volume - (va - i.trims_volume))), ++held;
    if (!sane(res) || held == 0 || !(off <= kOracleRel * (va + vb))) {
        std::string text;
        for (const auto &[op, r] : occt) text += std::string(text.empty() ? "" : "; ") + op_text(op) + " " + r.text();
        char s[80];
        std::snprintf(s, sizeof s, "; the identities are off by up to %.3g", off / (va + vb));
        return {OracleFails, text + s};
    }

    const auto ba = c.a.brep(), bb = c.b.brep();
    if (!ba || !bb) return {Refused, "an operand could not be built"};
    ON_Brep out;
    ns_test::LogCapture log;
    if (ON_Boolean(&out, ba.get(), bb.get(), c.op) != 0) return {Refused, reason(log.text())};
    if (res.solids == 0) {
        if (out.m_F.Count() == 0) return {Agree, ""};
        return {Wrong, "OCCT's result is empty, ours has " + std::to_string(out.m_F.Count()) + " faces"};
    }
    // A result that lies within the boolean's tolerance of one point (a cone's tip cut off less
    // than the tolerance below its apex) is nothing at that tolerance.
    if (out.m_F.Count() == 0)
        return res.extent <= 2 * kBooleanTol ? Verdict{Agree, ""} : Verdict{Wrong, "ours is empty, " + res.text()};
    const std::string invalid = ns_test::validity_text(out);
    if (!invalid.empty() || !out.IsSolid() || out.SolidOrientation() != 1 || ns_test::unmated_edges(out) != 0)
        return {Wrong, "not a closed solid facing outward (" + std::to_string(ns_test::unmated_edges(out)) +
                           " unmated edges) returned as success: " + invalid.substr(0, 200)};
    const double ours = ns_test::enclosed_volume(out);
    if (!(std::fabs(ours - res.trims_volume) <= kRel * res.trims_volume)) {
        char s[480];
        const int n = std::snprintf(s, sizeof s, "volume %.12g, OCCT's %.12g (relative %.3g; by GProp %.12g; OCCT's edges miss its faces by up to %.2g)",
                                    ours, res.trims_volume, ours / res.trims_volume - 1, res.volume, res.edge_gap);
        // Either side's curves may be the ones off: the volume by lines, from the operands alone,
        // decides.
        const ns_test::LineVolume lines = ns_test::line_volume(c.a, c.b, c.op, 1e-12, false);
        const double by_lines = lines.volume;
        std::snprintf(s + n, sizeof s - static_cast<size_t>(n),
                      "; by lines %.12g (within %.2g%s): ours off by %.3g, OCCT's by %.3g", by_lines, lines.spread(),
                      lines.unresolved ? ", unresolved" : "", ours / by_lines - 1, res.trims_volume / by_lines - 1);
        if (std::fabs(ours - by_lines) <= (kRel - lines.spread()) * by_lines &&
            !(std::fabs(res.trims_volume - by_lines) <= (kRel + lines.spread()) * by_lines))
            return {OracleFails, std::string("OCCT's volume is not the boolean's: ") + s};
        return {Wrong, s};
    }
    return {Agree, ""};
}

// The operands of every case are valid closed solids of their analytic volumes, ours and OCCT's.
TEST(BooleanRandomCurvedOperands, AreTheSolidsTheySayTheyAre) {
    for (const Case &c : all_cases()) {
        SCOPED_TRACE(case_text(c));
        for (const Solid *s : {&c.a, &c.b}) {
            const auto b = s->brep();
            ASSERT_TRUE(b);
            EXPECT_EQ(ns_test::validity_text(*b), "");
            EXPECT_NEAR(ns_test::enclosed_volume(*b), s->volume(), 1e-9 * s->volume());
            if (!ns_test::occt_available()) continue;
            const ns_test::OcctResult r = ns_test::occt_measure(s->occt());
            EXPECT_TRUE(r.closed) << r.text();
            EXPECT_NEAR(r.volume, s->volume(), 1e-9 * s->volume()) << r.text();
            EXPECT_NEAR(r.trims_volume, s->volume(), 1e-9 * s->volume()) << r.text();
        }
    }
}

// Cases of the default seed our boolean does not yet build as OCCT does, by class: each is
// printed with what goes wrong and counted, not failed. A known case that comes right is
// printed too, to be taken off.
const std::map<std::string, std::set<int>> kKnown = {
    {"general position",
     {110}},
    {"a face near a seam",
     {}},
    {"a face near a pole",
     {}},
    {"through the poles or the axis",
     {}},
    {"coaxial, coplanar, tangent",
     {}},
};

bool known(const Case &c) {
    if (run_seed() != 20261230ul) return false;
    const size_t at = c.name.find_last_of(' ');
    const auto it = kKnown.find(c.name.substr(0, at));
    return it != kKnown.end() && it->second.count(std::atoi(c.name.c_str() + at + 1)) > 0;
}

class BooleanRandomCurved : public ::testing::TestWithParam<int> {};

// One class of cases: every case our boolean does not build as OCCT does fails, unless it is
// known; the figures of the class are printed at the end.
TEST_P(BooleanRandomCurved, ResultsAgreeWithOcctsBooleansOfTheSameOperands) {
    if (!ns_test::occt_available())
        GTEST_SKIP() << "built without OCCT (libocct-modeling-algorithms-dev): nothing to compare the results with";
    const Class cls = classes()[static_cast<size_t>(GetParam())];
    int tally[4] = {0, 0, 0, 0};
    const std::vector<Case> cases = class_cases(GetParam());
    int judged = 0;
    const size_t step = judged_every(cls.cases);
    for (size_t k = 0; k < cases.size(); k += step) {
        const Case &c = cases[k];
        if (only_case() >= 0 && static_cast<int>(k) != only_case()) continue;
        ++judged;
        const Verdict v = judge(c);
        ++tally[v.outcome];
        if (v.outcome == Agree) {
            if (known(c)) std::printf("known, but agrees now: %s\n", c.name.c_str());
            continue;
        }
        const char *what = v.outcome == Refused ? "refused" : v.outcome == Wrong ? "wrong" : "OCCT fails";
        std::printf("%s, %s\n  %s\n", what, case_text(c).c_str(), v.why.c_str());
        if (v.outcome != OracleFails && !known(c))
            ADD_FAILURE() << what << ", " << case_text(c) << "\n  " << v.why;
    }
    std::printf("%s: %d cases, %d agree, %d refused, %d wrong, %d fail in OCCT\n", cls.name, judged, tally[Agree],
                tally[Refused], tally[Wrong], tally[OracleFails]);
}

std::string class_test_name(const ::testing::TestParamInfo<int> &info) {
    static const char *const names[] = {"GeneralPosition", "FaceNearSeam", "FaceNearPole", "ThroughPolesOrAxis",
                                        "CoaxialCoplanarTangent"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Classes, BooleanRandomCurved, ::testing::Range(0, static_cast<int>(classes().size())),
                         class_test_name);

// Cases that were refused, came out empty or of the wrong volume, each with its volume where the
// geometry gives it.
struct Example {
    const char *name;
    Solid a, b;
    int op;
    double volume;  // the analytic volume, or 0 where only OCCT and our own three booleans tell
    bool known;     // not yet built right: what comes out is printed, not failed
};

// The ring left of a sphere of radius r by a coaxial hole of radius a right through it.
double ring(double r, double a) {
    const double h = 2 * std::sqrt(r * r - a * a);
    return ON_PI * h * h * h / 6;
}

// The area of the part of a disc of radius r about the origin below the line y = d.
double disc_below(double r, double d) { return ON_PI * r * r / 2 + d * std::sqrt(r * r - d * d) + r * r * std::asin(d / r); }
// The area of the corner x >= x0, y <= -d (d > 0) of that disc.
double disc_corner(double r, double x0, double d) {
    const auto under = [r](double x) { return (x * std::sqrt(r * r - x * x) + r * r * std::asin(x / r)) / 2; };
    const double xm = std::sqrt(r * r - d * d);
    return under(xm) - under(x0) - d * (xm - x0);
}
// The volume of the part x >= x0, y <= -d of the cone of base radius r and height h: its slices
// are corners of discs, from the base up to where the corner's apex leaves the slice, integrated
// over ρ = √(x0² + d²) + τ², in which they are smooth.
double cone_corner(double r, double h, double x0, double d) {
    const double least = std::hypot(x0, d);
    return h / r * ns_test::integrate(0.0, std::sqrt(r - least), 16, [&](double t) {
        return disc_corner(least + t * t, x0, d) * 2 * t;
    });
}
// The volume of the part x >= x0, y <= -d of the torus about the z axis (tube radius b round a
// circle of radius a), where x = x0 cuts both the tube's outer and inner discs of every slice:
// the slices are annuli, integrated over the angle up the tube.
double torus_corner(double a, double b, double x0, double d) {
    return ns_test::integrate(-ON_PI / 2, ON_PI / 2, 16, [&](double t) {
        const double s = b * std::cos(t);
        return (disc_corner(a + s, x0, d) - disc_corner(a - s, x0, d)) * s;
    });
}

// The cylinders, their radii and heights, of the cases cut just past their seams.
constexpr double kR17 = 0.5238747376407169, kZ17 = -0.48879825040235125, kH17 = 1.2236237882225816;
constexpr double kD17 = 9.3714638134832347e-05;
constexpr double kR18 = 0.55049233469228942, kZ18 = -0.35304670763783713, kH18 = 0.72495342055894652;
constexpr double kD18 = 3 - 2.9999279823112981;
constexpr double kR23 = 0.38939178369702854, kZ23 = -0.47500372408202207, kH23 = 0.92005904489946078;
constexpr double kD23 = 9.728535774562528e-05;
constexpr double kR16 = 0.68405159160419104, kZ16 = -0.4554930911544785, kH16 = 0.94908480719836286;
constexpr double kX16 = 0.046168089308759153, kD16 = 3 - 2.999924650079588;

// The cones of the cases cut just below their apex, by a plane 3.95e-4 under it (the circle there
// 2.2e-4 across, about twice the boolean's tolerance) or 1.8e-4 (the circle 9.4e-5 across).
constexpr double kR7 = 0.40882598171057166, kH7 = 1.4485744456883336, kZ7 = 1.4481794056925259;
constexpr double kR9 = 0.30928101236099453, kH9 = 1.1763294905528969, kZ9 = 1.1761504122511202;
// And by 7e-5, the circle 6.6e-5 across.
constexpr double kR3 = 0.53780683302090615, kH3 = 1.1427273550897608, kZ3 = 1.1426572277988354;
// The cone's volume above the plane z across it.
double cone_tip(double r, double h, double z) {
    const double d = h - z, rho = r * d / h;
    return ON_PI * rho * rho * d / 3;
}
double cone_volume(double r, double h) { return ON_PI * r * r * h / 3; }
// The cone's volume beyond a plane parallel to its axis at the distance d from it (d < r): its
// slices are segments of discs, ρ² acos(d/ρ) − d √(ρ² − d²), integrated over ρ from d to r.
double cone_beyond(double r, double h, double d) {
    const double s = std::sqrt(r * r - d * d);
    return h / r * (r * r * r * std::acos(d / r) / 3 - 2 * d * r * s / 3 + d * d * d * std::log((r + s) / d) / 3);
}

// The cone whose hyperbola passes its apex within the tolerance, and the turned half-space.
constexpr double kR11 = 0.54409811108195982, kH11 = 0.84555132520731047, kW11 = 2.9999890143006804;
const double kTurn11[3][4] = {{0.21223689986534797, -0.9772182449870378, 0, 2.9316570665318795},
                              {0.9772182449870378, 0.21223689986534797, 0, -0.63669996417023489},
                              {0, 0, 1, -3}};

// The parts of a sphere of radius r about the origin inside and outside a box [0, w] x [0, 6] x
// [0, 6] moved so that its side x = 0 passes 3 - w from the sphere's middle.
double sphere_within_side(double r, double w) { return cap(r, r - (3 - w)); }
double sphere_beside_side(double r, double w) { return 4 * ON_PI * r * r * r / 3 - sphere_within_side(r, w); }

const Example kExamples[] = {
    {"cylinders a quarter of a right angle apart, united", ns_curved::cylinder(0.396, -0.799, 0.583),
     ns_curved::moved(ns_curved::cylinder(0.344, -0.889, 0.864),
                      ON_Xform::RotationTransformation(ON_PI / 4, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0))),
     BOOLEAN_UNION, 0.0, false},
    // The circle where they cross passes the sphere's seam closer than the tolerance of the
    // face's loops: the strip between is a piece of the face.
    {"sphere less the half-space just past its seam", ns_curved::sphere(0.919),
     ns_curved::box(-kFar, kFar, 6.65e-5, kFar, -kFar, kFar), BOOLEAN_DIFF,
     4 * ON_PI * 0.919 * 0.919 * 0.919 / 3 - cap(0.919, 0.919 - 6.65e-5), false},
    // The plane meets the side in a line just past the seam: the strip of side between them
    // ends in edges shorter than the tolerance, which the caps have too.
    {"cylinder less the half-space just past its seam", ns_curved::cylinder(kR17, kZ17, kZ17 + kH17),
     ns_curved::box(-kFar, kFar, kD17, kFar, -kFar, kFar), BOOLEAN_DIFF, kH17 * disc_below(kR17, kD17), false},
    // The line where the plane crosses each cap ends 7.2e-5 short of the point where the cap's
    // circle starts, on the seam: the cap is cut where the line ends, not at that point.
    {"cylinder and the half-space just short of its seam, intersected", ns_curved::cylinder(kR18, kZ18, kZ18 + kH18),
     ns_curved::box(-kFar, kFar, -kFar, -kD18, -kFar, kFar), BOOLEAN_INTERSECT, kH18 * disc_below(kR18, -kD18), false},
    // The plane's line beside the seam lies within the tolerance of it in space, though not in
    // the side's (u, v): its ends are found on the seam's near side, and both lines are exact.
    {"cylinder and the half-space just past its seam, intersected",
     ns_curved::moved(ns_curved::cylinder(kR23, 0, kH23), ON_Xform::TranslationTransformation(0, 0, kZ23)),
     ns_curved::box(-kFar, kFar, kD23, kFar, -kFar, kFar), BOOLEAN_INTERSECT, kH23 * disc_below(kR23, -kD23), false},
    {"cylinder less a corner just past its seam", ns_curved::cylinder(kR16, kZ16, kZ16 + kH16),
     ns_curved::box(kX16, kFar, -kFar, -kD16, -kFar, kFar), BOOLEAN_DIFF,
     kH16 * (ON_PI * kR16 * kR16 - disc_corner(kR16, kX16, kD16)), false},
    // The fit puts the curve where the box's side meets the cone on the cone's seam, within the
    // tolerance of the crossing: it is carried onto the crossing, its ends on the box's edges.
    {"cone and a corner just past its seam, intersected", ns_curved::cone(0.43881410509100949, 1.0311827229040094),
     ns_curved::box(0.12187551079715486, kFar, -kFar, -kFar + 2.999931911424599, -kFar, kFar), BOOLEAN_INTERSECT, 0.0,
     false},
    // The plane y = d meets the cone in a hyperbola running beside the seam, within the
    // tolerance of it from the base up: the strip between them is cut from the side.
    {"cone and a corner a hair past its seam, intersected", ns_curved::cone(0.74520059177955411, 0.86845368027082248),
     ns_curved::box(0.29095397561026176, kFar, 6.603127776756045e-05, kFar, -kFar, kFar), BOOLEAN_INTERSECT,
     cone_corner(0.74520059177955411, 0.86845368027082248, 0.29095397561026176, 6.603127776756045e-05), false},
    // The box's side x = x0 meets the cone in a hyperbola that its other side ends within the
    // tolerance of the cone's seam; the fitted curves in the faces' (u, v) crowd their points
    // unlike the 3D curve, and each point of the crossing is started from the right one of them.
    {"cone and a corner just past its seam, the crossing ending at the seam, intersected",
     ns_curved::cone(0.55716008808020678, 1.2596955570501951),
     ns_curved::box(0.068522234941496063, kFar, -kFar, -kFar + 2.9999303693470782, -kFar, kFar), BOOLEAN_INTERSECT,
     cone_corner(0.55716008808020678, 1.2596955570501951, 0.068522234941496063, kFar - 2.9999303693470782), false},
    // The plane meets the tube in a circle closer to its seam than the tolerance: the strip of
    // tube kept between them has the seam and the circle for sides, each sewn to its own copy
    // on the next face, nearest first. (The corner y >= d is the mirror image of y <= -d.)
    {"torus and a corner just past its seam, united", ns_curved::torus(0.60091034252110709, 0.19472116041070225),
     ns_curved::box(-0.28044784286320257, kFar, 9.6162861503317705e-05, kFar, -kFar, kFar), BOOLEAN_UNION,
     (kFar + 0.28044784286320257) * (kFar - 9.6162861503317705e-05) * 2 * kFar +
         2 * ON_PI * ON_PI * 0.60091034252110709 * 0.19472116041070225 * 0.19472116041070225 -
         torus_corner(0.60091034252110709, 0.19472116041070225, -0.28044784286320257, 9.6162861503317705e-05),
     false},
    // The strip of tube between the seam and the section, 8.1e-5 across, is a piece of the
    // result however thin.
    {"torus and a corner a hair past its seam, united", ns_curved::torus(0.73852572388786641, 0.18105289283653853),
     ns_curved::box(-0.032087285203153182, kFar, 8.1321954502181453e-05, kFar, -kFar, kFar), BOOLEAN_UNION,
     (kFar + 0.032087285203153182) * (kFar - 8.1321954502181453e-05) * 2 * kFar +
         2 * ON_PI * ON_PI * 0.73852572388786641 * 0.18105289283653853 * 0.18105289283653853 -
         torus_corner(0.73852572388786641, 0.18105289283653853, -0.032087285203153182, 8.1321954502181453e-05),
     false},
    // Closer to the seam than the tolerance all round the tube, the section runs across the
    // seam the other way round the tube: it cuts the tube where it lies, not along the seam.
    {"torus and a corner just past its seam, the section within the tolerance of the seam, intersected",
     ns_curved::torus(0.5114450412627235, 0.28515870900583878),
     ns_curved::box(0.029674240803466256, kFar, 7.5402532557287163e-05, kFar, -kFar, kFar), BOOLEAN_INTERSECT,
     torus_corner(0.5114450412627235, 0.28515870900583878, 0.029674240803466256, 7.5402532557287163e-05), false},
    // The curve where they cross runs across the seams of both, its pieces ending a little
    // short of the cone's.
    {"sphere and a tilted cone across both seams, intersected",
     ns_curved::moved(ns_curved::sphere(0.62546734545051919),
                      rows({{0.44279633463149892, -0.8505133326598695, -0.28382825265415668, -0.13044057392085798},
                            {0.31944326379918814, 0.44542525307844216, -0.83639245879750024, 0.018496219097770716},
                            {0.83778720881273427, 0.27968449168269571, 0.46892342430503531, 0.0069976312739969959}})),
     ns_curved::moved(ns_curved::cone(0.53459999661488289, 1.0260242873205501),
                      rows({{0.034771032544229086, 0.99349173591646156, -0.10846725755500586, -0.11294312802228697},
                            {0.71789871323118659, 0.050676618882506519, 0.69430059616829065, -0.29506802524105324},
                            {0.69527865840741498, -0.10201005325129975, -0.71146436045585038, 0.35535402985848696}})),
     BOOLEAN_INTERSECT, 0.0, false},
    // The fitted curve where their sides cross stops a little short of the first one's seam.
    {"skew cylinders, the curve where they cross stopping short of a seam, one less the other",
     ns_curved::moved(ns_curved::cylinder(0.56735682763575634, 0, 1.829442354697393),
                      rows({{-0.95614946766558528, -0.25706175573892598, -0.14034760140180197, -0.047729498293156147},
                            {0.23489042280323824, -0.95929125753912103, 0.15680169796379265, 0.030527092919677312},
                            {-0.17494194682275116, 0.1169595526044506, 0.97760716972433892, -0.97279502619354474}})),
     ns_curved::moved(ns_curved::cylinder(0.36786620112141144, 0, 1.6173946715676217),
                      rows({{-0.079966899237101652, -0.19117784227479404, 0.97829255729028075, -0.83788627792179282},
                            {0.50202934694821755, -0.85559865479864539, -0.12616448275760742, 0.16270601884686253},
                            {0.86114564960240569, 0.48104259118076276, 0.16439645872386721, -0.014550515438232214}})),
     BOOLEAN_DIFF, 0.0, false},
    // Two spheres meeting at one point, a pole of both: the point cuts neither.
    {"sphere less a sphere touching it from outside at its pole", ns_curved::sphere(0.79150816843065064),
     ns_curved::moved(ns_curved::sphere(0.34622300433467512),
                      ON_Xform::TranslationTransformation(0, 0, 0.79150816843065064 + 0.34622300433467512)),
     BOOLEAN_DIFF, 4 * ON_PI * 0.79150816843065064 * 0.79150816843065064 * 0.79150816843065064 / 3, false},
    {"sphere less a sphere inside it touching it at its pole", ns_curved::sphere(0.79150816843065064),
     ns_curved::moved(ns_curved::sphere(0.34622300433467512),
                      ON_Xform::TranslationTransformation(0, 0, 0.79150816843065064 - 0.34622300433467512)),
     BOOLEAN_DIFF,
     4 * ON_PI * (0.79150816843065064 * 0.79150816843065064 * 0.79150816843065064 -
                  0.34622300433467512 * 0.34622300433467512 * 0.34622300433467512) / 3,
     false},
    // Their sides cross in a curve that dips 5e-3 below the second one's base between two points
    // of its rim, 0.15 apart, where the sides meet at a shallow angle: the intersection's points
    // along the rim there lie within the tolerance of both sides, and were linked into a loop
    // across the stretch below the base.
    {"cones whose sides cross in a loop dipping just below one's base, one less the other",
     ns_curved::moved(ns_curved::cone(0.72864991199608631, 0.7300103966628555),
                      rows({{0.92553166270267384, 0.30751021098441156, 0.22097196988565473, -0.14794331744829572},
                            {-0.12238903691450216, -0.30930285067437202, 0.94305496669486222, -0.38873726314348889},
                            {0.35834629198299883, -0.89987177792451623, -0.24863370309957089, 0.13560683407962623}})),
     ns_curved::moved(ns_curved::cone(0.7399191974206728, 1.2205708783508271),
                      rows({{0.75444706875737211, 0.61734227980996415, 0.22293077401391886, -0.071351025959232803},
                            {0.50758595372572102, -0.3334199147230501, -0.79447319655632453, 0.41847622646000993},
                            {-0.41613233474912675, 0.71254450389088686, -0.56490194720068954, -0.0054822796762511172}})),
     BOOLEAN_DIFF, 0.0, false},
    // Sewn, the short edges where the curves end beside the seam pair up running the same way on
    // both faces: stray ends, dropped, not a stretch the faces share.
    {"cone and the half-space just short of its seam, united", ns_curved::cone(0.30586867680255336, 0.8614482984321874),
     ns_curved::box(-kFar, kFar, -kFar, -kFar + 2.9999104368506537, -kFar, kFar), BOOLEAN_UNION, 0.0, false},
    {"sphere and the half-space just below its pole", ns_curved::sphere(0.837),
     ns_curved::box(-kFar, kFar, -kFar, kFar, 0.837 - 1.87e-5, kFar), BOOLEAN_INTERSECT, cap(0.837, 1.87e-5), false},
    // The sphere and the cylinder meet in two circles the fit gives exactly in both faces'
    // (u, v), about a 3D curve that strays from them.
    {"sphere less a coaxial cylinder ending short of its poles", ns_curved::sphere(0.76814609809649992),
     ns_curved::cylinder(0.3372792902425592, -0.70717717199061791, 0.7133978268107604), BOOLEAN_DIFF,
     ring(0.76814609809649992, 0.3372792902425592) + cap(0.76814609809649992, 0.76814609809649992 - 0.7133978268107604) +
         cap(0.76814609809649992, 0.76814609809649992 - 0.70717717199061791),
     false},
    // A plane through the poles meets the sphere and the cone in meridians the fit cannot refine
    // through the poles.
    {"sphere less the half-space through its poles, turned", ns_curved::sphere(0.80361775687847081),
     ns_curved::moved(ns_curved::box(0, kFar, -kFar, kFar, -kFar, kFar), turn_about_z(-1.9212958181036053)),
     BOOLEAN_DIFF, 2 * ON_PI * 0.80361775687847081 * 0.80361775687847081 * 0.80361775687847081 / 3, false},
    // A plane a hair off the line through the poles: its circle swings round each pole within a
    // few steps of the fitted curve and crosses the seam just beside it.
    {"sphere united with the half-space a hair off its poles", ns_curved::sphere(0.97321693454197333),
     ns_curved::moved(ns_curved::box(0, 2.9993195646654516, 0, 6, 0, 6),
                      rows({{0.35276469576466729, -0.93571206544645014, 0, 2.80737622990313},
                            {0.93571206544645014, 0.35276469576466729, 0, -1.0576573957417086},
                            {0, 0, 1, -3}})),
     BOOLEAN_UNION,
     2.9993195646654516 * 36 + 4 * ON_PI * 0.97321693454197333 * 0.97321693454197333 * 0.97321693454197333 / 3 -
         cap(0.97321693454197333, 0.97321693454197333 - 6.804353345487568e-4),
     false},
    {"sphere less the half-space a hair off its poles", ns_curved::sphere(0.51158066408633196),
     ns_curved::moved(ns_curved::box(0, 2.9999377500599476, 0, 6, 0, 6),
                      rows({{0.50852414666462653, -0.86104772937335672, 0, 2.5831748437177153},
                            {0.86104772937335672, 0.50852414666462653, 0, -1.5255188398243438},
                            {0, 0, 1, -3}})),
     BOOLEAN_DIFF,
     4 * ON_PI * 0.51158066408633196 * 0.51158066408633196 * 0.51158066408633196 / 3 -
         cap(0.51158066408633196, 0.51158066408633196 - 6.224994005266105e-5),
     false},
    // The surfaces lie within the tolerance of each other all round the poles, where the fit adds
    // a stub from a pole to the circle besides the circle itself.
    {"sphere less the half-space a hair off its poles, a stub at a pole", ns_curved::sphere(0.78500579743139165),
     ns_curved::moved(ns_curved::box(0, 2.9999342302849876, 0, 6, 0, 6),
                      rows({{-0.98422679814357283, 0.17691130494134849, 0, -0.53079864714006686},
                            {-0.17691130494134849, -0.98422679814357283, 0, 2.9526687590246099},
                            {0, 0, 1, -3}})),
     BOOLEAN_DIFF,
     4 * ON_PI * 0.78500579743139165 * 0.78500579743139165 * 0.78500579743139165 / 3 -
         cap(0.78500579743139165, 0.78500579743139165 - 6.576971501237594e-5),
     false},
    // Its hyperbola turns back a hair below the apex, within the tolerance of the side of the
    // cone's (u, v) that the apex collapses to a point.
    {"cone united with the half-space a hair off its axis", ns_curved::cone(0.49313156887997656, 0.87779970310578959),
     ns_curved::moved(ns_curved::box(0, 2.9999624183378031, 0, 6, 0, 6),
                      rows({{-0.13265125650275367, 0.99116277379058215, 0, -2.9734933066264584},
                            {-0.99116277379058215, -0.13265125650275367, 0, 0.39791651996371435},
                            {0, 0, 1, -3}})),
     BOOLEAN_UNION, 0.0, false},
    // A corner of the box pokes into the sphere beside its pole: the curve the box's faces cut
    // from the sphere passes within 1.2e-3 of the pole in v.
    {"sphere and a box whose corner pokes it near its pole, united",
     ns_curved::moved(ns_curved::sphere(0.58112445549116043),
                      rows({{-0.87677054914566277, 0.30878619443040423, -0.36867938683902735, -0.20268207657003542},
                            {0.48069524228588156, 0.53986271034138866, -0.69099952100313888, 0.058242416171735201},
                            {-0.014334859417872908, -0.78307045667170871, -0.62176777955554385, -0.068694150607939763}})),
     ns_curved::moved(ns_curved::box(0, 0.73825186128857523, 0, 0.82275249774227655, 0, 1.2947872941676106),
                      rows({{0.13794059617973786, 0.33454228146334164, 0.93223057975957879, -0.93159619359441614},
                            {-0.50746657627857783, -0.78442449124696134, 0.356589247583327, 0.3869804616490724},
                            {0.85055867868459056, -0.52226399401571544, 0.061565044214033193, -0.28031591181538273}})),
     BOOLEAN_UNION, 0.0, false},
    // Its hyperbola passes the apex within the tolerance: the fit adds a stub along the cone from
    // the apex beside the crossing, whose 3D curve runs on past the apex.
    {"cone united with the half-space within the tolerance of its axis", ns_curved::cone(kR11, kH11),
     ns_curved::moved(ns_curved::box(0, kW11, 0, 6, 0, 6), rows(kTurn11)), BOOLEAN_UNION,
     36 * kW11 + cone_volume(kR11, kH11) - cone_beyond(kR11, kH11, kFar - kW11), false},
    {"cone and the half-space within the tolerance of its axis, intersected", ns_curved::cone(kR11, kH11),
     ns_curved::moved(ns_curved::box(0, kW11, 0, 6, 0, 6), rows(kTurn11)), BOOLEAN_INTERSECT,
     cone_beyond(kR11, kH11, kFar - kW11), false},
    {"cone less the half-space within the tolerance of its axis", ns_curved::cone(kR11, kH11),
     ns_curved::moved(ns_curved::box(0, kW11, 0, 6, 0, 6), rows(kTurn11)), BOOLEAN_DIFF,
     cone_volume(kR11, kH11) - cone_beyond(kR11, kH11, kFar - kW11), false},
    {"cone less the half-space a hair off its axis", ns_curved::cone(0.41824365593398294, 1.2324723522041414),
     ns_curved::moved(ns_curved::box(0, 2.9999376709660237, 0, 6, 0, 6),
                      rows({{0.12222166129892002, 0.99250282896792397, 0, -2.9775008689456919},
                            {-0.99250282896792397, 0.12222166129892002, 0, -0.36672684563930846},
                            {0, 0, 1, -3}})),
     BOOLEAN_DIFF, 0.0, false},
    {"cone less the half-space just below its apex", ns_curved::cone(kR7, kH7),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ7, kFar), BOOLEAN_DIFF, cone_volume(kR7, kH7) - cone_tip(kR7, kH7, kZ7),
     false},
    // The circle lies more than the tolerance from the apex, though less than it across: the
    // cone's side is cut along it and the disc under the tip out of the plane's face.
    {"cone less the half-space a little below its apex", ns_curved::cone(kR9, kH9),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ9, kFar), BOOLEAN_DIFF, cone_volume(kR9, kH9) - cone_tip(kR9, kH9, kZ9),
     false},
    {"cone and the half-space a little below its apex, intersected", ns_curved::cone(kR9, kH9),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ9, kFar), BOOLEAN_INTERSECT, cone_tip(kR9, kH9, kZ9), false},
    {"cone and the half-space a little below its apex, united", ns_curved::cone(kR9, kH9),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ9, kFar), BOOLEAN_UNION,
     cone_volume(kR9, kH9) - cone_tip(kR9, kH9, kZ9) + 4 * kFar * kFar * (kFar - kZ9), false},
    {"cone and the half-space just below its apex, intersected", ns_curved::cone(kR7, kH7),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ7, kFar), BOOLEAN_INTERSECT, cone_tip(kR7, kH7, kZ7), false},
    {"cone less the half-space a hair below its apex", ns_curved::cone(kR3, kH3),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ3, kFar), BOOLEAN_DIFF, cone_volume(kR3, kH3) - cone_tip(kR3, kH3, kZ3),
     false},
    {"cone and the half-space a hair below its apex, united", ns_curved::cone(kR3, kH3),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ3, kFar), BOOLEAN_UNION,
     cone_volume(kR3, kH3) - cone_tip(kR3, kH3, kZ3) + 4 * kFar * kFar * (kFar - kZ3), false},
    {"cone and the half-space just below its apex, united", ns_curved::cone(kR7, kH7),
     ns_curved::box(-kFar, kFar, -kFar, kFar, kZ7, kFar), BOOLEAN_UNION,
     cone_volume(kR7, kH7) - cone_tip(kR7, kH7, kZ7) + 4 * kFar * kFar * (kFar - kZ7), false},
    {"cone less the half-space through its axis, turned", ns_curved::cone(0.63795234333909911, 1.4128346271381869),
     ns_curved::moved(ns_curved::box(0, kFar, -kFar, kFar, -kFar, kFar), turn_about_z(2.5072900133428067)),
     BOOLEAN_DIFF, ON_PI * 0.63795234333909911 * 0.63795234333909911 * 1.4128346271381869 / 6, false},
    // A plane passing both poles within the tolerance, clear of the seam or crossing it by a pole:
    // the circle where it crosses the sphere swings round each pole within a hair's breadth, the
    // pole lies on it at the tolerance.
    {"sphere and the half-space within the tolerance of its poles, intersected", ns_curved::sphere(0.7721947656170669),
     ns_curved::moved(ns_curved::box(0, 2.9999805502940715, 0, 6, 0, 6),
                      rows({{-0.8493333881079299, -0.5278567948270673, 0, 1.583553865196568},
                            {0.5278567948270673, -0.8493333881079299, 0, 2.5480104309832217},
                            {0, 0, 1, -3}})),
     BOOLEAN_INTERSECT, sphere_within_side(0.7721947656170669, 2.9999805502940715), false},
    {"sphere and the half-space within the tolerance of its poles, intersected, wider",
     ns_curved::sphere(0.9870795541256876),
     ns_curved::moved(ns_curved::box(0, 2.9999741893077059, 0, 6, 0, 6),
                      rows({{-0.8545165762646926, 0.5194241242846426, 0, -1.5582944285183382},
                            {-0.5194241242846426, -0.8545165762646926, 0, 2.5635363220978356},
                            {0, 0, 1, -3}})),
     BOOLEAN_INTERSECT, sphere_within_side(0.9870795541256876, 2.9999741893077059), false},
    {"sphere and the half-space within the tolerance of its poles, united", ns_curved::sphere(0.41133172782978139),
     ns_curved::moved(ns_curved::box(0, 2.9999877376511783, 0, 6, 0, 6),
                      rows({{-0.5924587738971857, 0.8056007703771412, 0, -2.4168095760675716},
                            {-0.8056007703771412, -0.5924587738971857, 0, 1.7773664431338998},
                            {0, 0, 0.9999999999999999, -2.9999999999999996}})),
     BOOLEAN_UNION, 36 * 2.9999877376511783 + sphere_beside_side(0.41133172782978139, 2.9999877376511783), false},
    {"sphere and the half-space within the tolerance of its poles, united, turned",
     ns_curved::sphere(0.67848233480038322),
     ns_curved::moved(ns_curved::box(0, 2.9999814318761402, 0, 6, 0, 6),
                      rows({{-0.9599502748776841, 0.2801704298498659, 0, -0.8405291140252008},
                            {-0.2801704298498659, -0.9599502748776841, 0, 2.879845622393809},
                            {0, 0, 1, -3}})),
     BOOLEAN_UNION, 36 * 2.9999814318761402 + sphere_beside_side(0.67848233480038322, 2.9999814318761402), false},
    {"sphere less the half-space within the tolerance of its poles", ns_curved::sphere(0.7764594919934531),
     ns_curved::moved(ns_curved::box(0, 2.9999641772473686, 0, 6, 0, 6),
                      rows({{-0.006897164322119302, -0.9999762142792766, 0, 2.9999283957624185},
                            {0.9999762142792766, -0.006897164322119302, 0, 0.02072731486691945},
                            {0, 0, 1, -3}})),
     BOOLEAN_DIFF, sphere_beside_side(0.7764594919934531, 2.9999641772473686), false},
    // The side y = -d of the corner runs along the seam within the tolerance, and passes both
    // poles as closely.
    {"sphere and a corner whose side runs along its seam, intersected", ns_curved::sphere(0.44674274459834296),
     ns_curved::moved(ns_curved::box(0, 3.1172743863088765, 0, 2.9999162278919402, 0, 6),
                      rows({{1, 0, 0, -0.11727438630887671}, {0, 1, 0, -3}, {0, 0, 1, -3}})),
     BOOLEAN_INTERSECT, 0.0, false},
    // The side y = d of the corner passes 7.4e-4 from both poles, beyond the tolerance.
    {"sphere and a corner whose side passes just off its poles, united", ns_curved::sphere(0.88371219286591907),
     ns_curved::moved(ns_curved::box(0, 3.1652045662021333, 0, 2.999255465493349, 0, 6),
                      rows({{1, 0, 0, -0.16520456620213328}, {0, 1, 0, 0.00074453450665089987}, {0, 0, 1, -3}})),
     BOOLEAN_UNION, 0.0, false},
};

void PrintTo(const Example &e, std::ostream *os) { *os << e.name; }

class CurvedExamples : public ::testing::TestWithParam<Example> {};

// Our result is a valid closed solid facing outward of the analytic volume (or of OCCT's, where
// OCCT is there); where the geometry gives no volume, our three booleans keep
// vol(A ∪ B) + vol(A ∩ B) = vol(A) + vol(B) and vol(A − B) = vol(A) − vol(A ∩ B).
TEST_P(CurvedExamples, ResultIsTheClosedSolidOfTheRightVolume) {
    const Example &e = GetParam();
    const auto a = e.a.brep(), b = e.b.brep();
    ASSERT_TRUE(a && b);
    // The checks of one boolean, failed or, for a known case, printed.
    std::string faults;
    auto expect = [&](bool ok, const std::string &what) {
        if (ok) return;
        if (!e.known) ADD_FAILURE() << what;
        faults += "  " + what + "\n";
    };
    auto run = [&](int op) {
        ON_Brep out;
        ns_test::LogCapture log;
        const std::string name = op_text(op);
        const int rc = ON_Boolean(&out, a.get(), b.get(), op);
        expect(rc == 0, name + " refused: " + reason(log.text()));
        expect(ns_test::validity_text(out).empty() && out.IsSolid() && out.SolidOrientation() == 1 &&
                   ns_test::unmated_edges(out) == 0,
               name + " is not a closed solid facing outward");
        return ns_test::enclosed_volume(out);
    };
    auto near = [&](double got, double want, double tol, const char *what) {
        char s[200];
        std::snprintf(s, sizeof s, "%s: %.12g, want %.12g", what, got, want);
        expect(std::fabs(got - want) <= tol, s);
    };
    const double ours = run(e.op);
    // The analytic volume to 1e-9 of itself, or of a millionth of the operands' for a result far
    // smaller than they are (a cone's tip 4e-4 high), whose faces' integrals cancel to a rounding
    // of theirs.
    const double va = e.a.volume(), vb = e.b.volume();
    if (e.volume > 0) near(ours, e.volume, kExact * std::max(e.volume, 1e-6 * (va + vb)), "volume");
    if (ns_test::occt_available()) {
        const ns_test::OcctResult r = ns_test::occt_boolean(e.a.occt(), e.b.occt(), e.op);
        EXPECT_TRUE(r.closed) << r.text();
        near(ours, r.trims_volume, kRel * r.trims_volume, "volume against OCCT's");
    }
    if (e.volume == 0) {
        const double vi = run(BOOLEAN_INTERSECT), vu = e.op == BOOLEAN_UNION ? ours : run(BOOLEAN_UNION);
        near(vu + vi, va + vb, kRel * (va + vb), "union and intersection together");
        near(run(BOOLEAN_DIFF), va - vi, kRel * va, "difference");
    }
    if (e.known && !faults.empty()) std::printf("known, %s:\n%s", e.name, faults.c_str());
    if (e.known && faults.empty()) std::printf("known, but right now: %s\n", e.name);
}

INSTANTIATE_TEST_SUITE_P(Table, CurvedExamples, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example> &info) {
                             std::string s = info.param.name;
                             for (char &c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

}  // namespace

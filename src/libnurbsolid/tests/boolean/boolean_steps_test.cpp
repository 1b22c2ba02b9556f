// Parts built by one boolean after another, each step's first operand the result of the step
// before: drilled plates, coaxial shafts with chamfers, brackets, and identities between the
// booleans of curved solids. Every step must give a valid closed solid facing outward, and the
// last its analytic volume or the one inclusion and exclusion give from our own booleans.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "curved_shapes.h"
#include "ns_log_capture.h"

namespace {

using ns_curved::Solid;

constexpr double kRel = 1e-9;

struct Step {
    int op;
    Solid tool;
    // Steps that make the tool of the tool solid first (a chamfer tool: a ring less a cone).
    std::vector<std::pair<int, Solid>> tool_steps = {};
};

// The boolean's own reason, without the lines of the stages beneath it.
std::string refusal(const std::string &said) {
    const size_t at = said.find("ON_Boolean() Error: ");
    return at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
}

// The result of the steps applied one after another to `first`, or null (with why) when a step
// is refused or gives anything but a valid closed solid facing outward.
// *refused tells a refusal from a result that is no closed solid.
std::unique_ptr<ON_Brep> run_steps(const Solid &first, const std::vector<Step> &steps, std::string &why,
                                   bool *refused = nullptr) {
    std::unique_ptr<ON_Brep> part = first.brep();
    for (size_t k = 0; part && k < steps.size(); ++k) {
        std::vector<Step> made;
        for (const auto &[op, s] : steps[k].tool_steps) made.push_back({op, s});
        const std::unique_ptr<ON_Brep> tool =
            made.empty() ? steps[k].tool.brep() : run_steps(steps[k].tool, made, why, refused);
        if (!tool) {
            why = "the tool of step " + std::to_string(k + 1) + ": " + why;
            return nullptr;
        }
        auto out = std::make_unique<ON_Brep>();
        ns_test::LogCapture log;
        if (ON_Boolean(out.get(), part.get(), tool.get(), steps[k].op) != 0) {
            why = "step " + std::to_string(k + 1) + " refused: " + refusal(log.text());
            if (refused) *refused = true;
            return nullptr;
        }
        if (out->m_F.Count() > 0 && (!ns_test::validity_text(*out).empty() || !out->IsSolid() ||
                                     out->SolidOrientation() != 1 || ns_test::unmated_edges(*out) != 0)) {
            why = "step " + std::to_string(k + 1) + " is not a closed solid facing outward";
            if (refused) *refused = false;
            return nullptr;
        }
        part = std::move(out);
    }
    return part;
}

// The volume the steps give, or NaN (the reason in a failure) when they give no solid.
double steps_volume(const Solid &first, const std::vector<Step> &steps) {
    std::string why;
    const auto part = run_steps(first, steps, why);
    if (!part) {
        ADD_FAILURE() << why;
        return std::nan("");
    }
    return ns_test::enclosed_volume(*part);
}

// A cylinder of radius r along z from z0 to z1 about (x, y).
Solid cylinder_at(double x, double y, double r, double z0, double z1) {
    return ns_curved::moved(ns_curved::cylinder(r, z0, z1), ON_Xform::TranslationTransformation(x, y, 0));
}

// A cone with its apex down at (x, y, apex) opening upward at 45° to a base of radius r.
Solid countersink_at(double x, double y, double apex, double r) {
    const ON_Xform down = ON_Xform::RotationTransformation(ON_PI, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    return ns_curved::moved(ns_curved::cone(r, r), ON_Xform::TranslationTransformation(x, y, apex + r) * down);
}

// The volume a 45° countersink with its apex at `apex` cuts from a plate with its top at `top`,
// beyond a coaxial hole of radius `hole` it widens.
double countersink_cut(double apex, double top, double hole) {
    const double rt = top - apex;
    return ON_PI * ((rt * rt * rt - hole * hole * hole) / 3 - hole * hole * (rt - hole));
}

struct Chain {
    const char *name;
    Solid first;
    std::vector<Step> steps;
    double volume;
};

// Plate, holes and countersinks: a hole through the plate, a blind hole from its top, a 45°
// countersink widening the through hole at the top, its base above the top face or on it.
std::vector<Chain> drilled_plates() {
    const double x1 = 2.0287624, y1 = 2.51601557, t = 0.716008807;
    const double r1 = 0.0668168496, r2 = 0.110308148, blind = 0.549828895;
    const Solid plate = ns_curved::box(0, x1, 0, y1, 0, t);
    const Solid through = cylinder_at(0.9416382458, 1.298053547, r1, -0.2, t + 0.2);
    const Solid blind_hole = cylinder_at(0.427249547, 0.7478348579, r2, blind, t + 0.2);
    const double two_holes = x1 * y1 * t - ON_PI * r1 * r1 * t - ON_PI * r2 * r2 * (t - blind);

    const double X = 3.9984132, Y = 1.87999773, T = 0.773205886, cx = 1.892604007, cy = 0.4601584726;
    const double rh = 0.101247534, rc = 0.217444033;
    const Solid plate2 = ns_curved::box(0, X, 0, Y, 0, T);
    const Solid hole = cylinder_at(cx, cy, rh, -0.2, T + 0.2);
    const double drilled = X * Y * T - ON_PI * rh * rh * T;
    // Base 0.05 above the top face, and base on the top face.
    const double above = T + 0.05 - rc, on = T - rc;
    const Solid sink_above = countersink_at(cx, cy, above, rc), sink_on = countersink_at(cx, cy, on, rc);
    return {
        {"through hole, then blind hole", plate, {{BOOLEAN_DIFF, through}, {BOOLEAN_DIFF, blind_hole}}, two_holes},
        {"blind hole, then through hole", plate, {{BOOLEAN_DIFF, blind_hole}, {BOOLEAN_DIFF, through}}, two_holes},
        {"hole, then countersink above the top", plate2, {{BOOLEAN_DIFF, hole}, {BOOLEAN_DIFF, sink_above}},
         drilled - countersink_cut(above, T, rh)},
        {"countersink above the top, then hole", plate2, {{BOOLEAN_DIFF, sink_above}, {BOOLEAN_DIFF, hole}},
         drilled - countersink_cut(above, T, rh)},
        {"hole, then countersink on the top", plate2, {{BOOLEAN_DIFF, hole}, {BOOLEAN_DIFF, sink_on}},
         drilled - countersink_cut(on, T, rh)},
    };
}

// Coaxial cylinders united in turn, one sharing the first one's bottom plane; a stepped shaft
// less a chamfer tool (a ring less a 45° cone) at its foot; a plain cylinder less the same tool.
std::vector<Chain> turned_parts() {
    const double r0 = 0.54958035, r1 = 0.792327682, r2 = 0.635740941;
    const double z0 = 0.496573237, z1 = 0.96104102, z2 = 1.89494424, zc = 0.582733828;
    const double collars = ON_PI * (r0 * r0 * (z1 - z0) + r1 * r1 * (z2 - z1) + (r2 * r2 - r0 * r0) * (zc - z0));
    const ON_Xform turn = ON_Xform::TranslationTransformation(0.31, -0.12, 0.27) *
                          ON_Xform::RotationTransformation(0.83, ON_3dVector(0.48, -0.64, 0.6), ON_3dPoint(0, 0, 0));
    const Solid c0 = ns_curved::cylinder(r0, z0, z1), c1 = ns_curved::cylinder(r1, z1, z2),
                c2 = ns_curved::cylinder(r2, z0, zc);

    const double s0 = 0.933920389, s1 = 0.718874318, s2 = 0.360205665;
    const double h0 = 0.773038874, h1 = 1.29382409, h2 = 2.43291092, c = 0.162270901;
    const double shaft = ON_PI * (s0 * s0 * h0 + s1 * s1 * (h1 - h0) + s2 * s2 * (h2 - h1));
    const double chamfer = ON_PI * (s0 * s0 * c - (s0 * s0 * s0 - (s0 - c) * (s0 - c) * (s0 - c)) / 3);
    // The cone's side meets radius s0 at z = c; its base, of the ring's outer radius, lies 0.2
    // above the ring's top.
    const double R = s0 + 0.2;
    const Solid ring = ns_curved::cylinder(R, -0.2, c);
    const Solid cone = countersink_at(0, 0, c - s0, R);
    const Solid shaft0 = ns_curved::cylinder(s0, 0, h0);
    const std::vector<Step> shaft_steps = {{BOOLEAN_UNION, ns_curved::cylinder(s1, h0, h1)},
                                           {BOOLEAN_UNION, ns_curved::cylinder(s2, h1, h2)}};
    auto with_tool = [&](std::vector<Step> s) {
        s.push_back({BOOLEAN_DIFF, ring, {{BOOLEAN_DIFF, cone}}});
        return s;
    };
    return {
        {"three coaxial cylinders, the last on the first one's bottom plane", c0,
         {{BOOLEAN_UNION, c1}, {BOOLEAN_UNION, c2}}, collars},
        {"the same, turned", ns_curved::moved(c0, turn), {{BOOLEAN_UNION, ns_curved::moved(c1, turn)},
         {BOOLEAN_UNION, ns_curved::moved(c2, turn)}}, collars},
        {"stepped shaft", shaft0, shaft_steps, shaft},
        {"stepped shaft less a chamfer tool", shaft0, with_tool(shaft_steps), shaft - chamfer},
        {"cylinder less a chamfer tool", shaft0, with_tool({}), ON_PI * s0 * s0 * h0 - chamfer},
        {"cylinder and a chamfer tool's cone, intersected", shaft0, {{BOOLEAN_INTERSECT, cone}},
         ON_PI * (s0 * s0 * s0 - (s0 - c) * (s0 - c) * (s0 - c)) / 3 + ON_PI * s0 * s0 * 0.2},
    };
}

void PrintTo(const Chain &c, std::ostream *os) { *os << c.name; }

class BooleanSteps : public ::testing::TestWithParam<Chain> {};

TEST_P(BooleanSteps, EveryStepIsClosedAndTheLastHasTheVolume) {
    const Chain &c = GetParam();
    const double got = steps_volume(c.first, c.steps);
    EXPECT_NEAR(got, c.volume, kRel * c.volume);
}

std::string chain_name(const ::testing::TestParamInfo<Chain> &info) {
    std::string s = info.param.name;
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(DrilledPlates, BooleanSteps, ::testing::ValuesIn(drilled_plates()), chain_name);
INSTANTIATE_TEST_SUITE_P(TurnedParts, BooleanSteps, ::testing::ValuesIn(turned_parts()), chain_name);

}  // namespace

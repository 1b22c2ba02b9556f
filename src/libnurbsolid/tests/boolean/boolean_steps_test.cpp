// Parts built by one boolean after another, each step's first operand the result of the step
// before: drilled plates, coaxial shafts with chamfers, brackets, and identities between the
// booleans of curved solids. Every step must give a valid closed solid facing outward, and the
// last its analytic volume or the one inclusion and exclusion give from our own booleans.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <random>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "curved_shapes.h"
#include "line_volume.h"
#include "ns_log_capture.h"
#include "random_chains.h"

namespace {

using ns_curved::Solid;
using namespace ns_chains;

constexpr double kRel = 1e-9;


// The boolean's own reason, without the lines of the stages beneath it.
std::string refusal(const std::string &said) {
    const size_t at = said.find("ON_Boolean() Error: ");
    return at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
}

// The result of the steps applied one after another to `first`, or null (with why) when a step
// is refused or gives anything but a valid closed solid facing outward.
// *refused tells a refusal from a result that is no closed solid; *volumes, where given, takes
// each step's volume.
std::unique_ptr<ON_Brep> run_steps(const Solid &first, const std::vector<Step> &steps, std::string &why,
                                   bool *refused = nullptr, std::vector<double> *volumes = nullptr) {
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
        if (volumes) volumes->push_back(ns_test::enclosed_volume(*part));
    }
    return part;
}

// The volume the steps give, or NaN (with why) when they give no solid.
double steps_volume(const Solid &first, const std::vector<Step> &steps, std::string &why) {
    const auto part = run_steps(first, steps, why);
    return part ? ns_test::enclosed_volume(*part) : std::nan("");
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

// The area of the strip |y| <= a of a disc of radius r.
double disc_strip(double r, double a) { return 2 * (a * std::sqrt(r * r - a * a) + r * r * std::asin(a / r)); }

// The area two discs of radii r1 and r2 whose centres lie d apart have in common, for
// |r1 - r2| < d < r1 + r2: the two circular segments beyond their common chord.
double disc_lens(double r1, double r2, double d) {
    const double a = (d * d + r1 * r1 - r2 * r2) / (2 * d);  // from the first centre to the chord
    const auto segment = [](double r, double c) { return r * r * std::acos(c / r) - c * std::sqrt(r * r - c * c); };
    return segment(r1, a) + segment(r2, d - a);
}

// Plate, holes and countersinks: a hole through the plate, a blind hole from its top, a 45°
// countersink widening the through hole at the top, its base above the top face or on it, or
// widening a counterbore; a slot from the plate's side into a hole.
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
    // A slot from the plate's side into a hole through it, from its top or through the plate:
    // the slot's sides cross the top face from its edge into the hole.
    const double px = 2, py = 1.5, pt = 0.6, hr = 0.25, hx = 0.8, hy = 0.7, w = 0.15;
    const Solid plate3 = ns_curved::box(0, px, 0, py, 0, pt);
    const Solid hole3 = cylinder_at(hx, hy, hr, -0.2, pt + 0.4);
    auto slot = [&](double z0) {
        return std::pair{ns_curved::box(-1, hx, hy - w, hy + w, z0, pt + 0.4),
                         px * py * pt - ON_PI * hr * hr * pt - (hx * 2 * w - disc_strip(hr, w) / 2) * (pt - std::max(z0, 0.0))};
    };
    const auto [slot_top, slotted_top] = slot(0.3);
    const auto [slot_through, slotted_through] = slot(-0.2);
    // A hole, a counterbore on it, then a countersink with its base on the top face, of sizes
    // at which the cone's apex lies on its axis to the last digit.
    const double P = 2.6738552932520738, Q = 2.9756808609653378, H = 0.56906406269965126;
    const double bx = 0.99026986175219456, by = 2.351193697552775, br = 0.077937573444258654;
    const double cr = 0.1178841513234213, cz = 0.31659096686421084, sr = 0.16764105928123452;
    const double bored = P * Q * H - ON_PI * br * br * H - ON_PI * (cr * cr - br * br) * (H - cz);
    // A bore through a plate and a hole of its radius from the plate's side through its middle
    // height, the axes crossing: what the two share is the solid common to two crossing cylinders.
    const double rb = 0.3;
    const Solid plate4 = ns_curved::box(0, 2, 0, 2, 0, 1);
    const Solid bore = cylinder_at(1, 1, rb, -0.2, 1.2);
    const ON_Xform along_x = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
    const Solid side_hole = ns_curved::moved(ns_curved::cylinder(rb, -0.2, 2.2), ON_Xform::TranslationTransformation(0, 1, 0.5) * along_x);
    const double side_drilled = 4 - ON_PI * rb * rb * (1 + 2) + 16 * rb * rb * rb / 3;
    // Two through holes overlapping by 5.6e-4, their walls crossing 4.2e-5 beside the second's
    // seam: the strip of its wall between the crossing and the seam is kept, however thin.
    const double hx1 = 2.0755331803414068, hy1 = 2.1804561919005865, ht = 0.66212261447407739;
    const double ra = 0.10554286593671924, rs = 0.070182153894463944;
    const ON_2dPoint ca(1.5194871955810094, 0.88074406312553788), cs(1.3451604218170019, 0.86358369118099909);
    const Solid hole_a = cylinder_at(ca.x, ca.y, ra, -0.2, ht + 0.2), hole_s = cylinder_at(cs.x, cs.y, rs, -0.2, ht + 0.2);
    const double lens = disc_lens(ra, rs, ca.DistanceTo(cs)), holes_h = ht + 0.4;
    const double overlapping = hx1 * hy1 * ht - (ON_PI * (ra * ra + rs * rs) - lens) * ht;
    return {
        {"two holes overlapping by 5.6e-4, crossing beside the second's seam", ns_curved::box(0, hx1, 0, hy1, 0, ht),
         {{BOOLEAN_DIFF, hole_a}, {BOOLEAN_DIFF, hole_s}}, overlapping},
        {"cylinders of two holes crossing beside one's seam, one less the other", hole_a, {{BOOLEAN_DIFF, hole_s}},
         (ON_PI * ra * ra - lens) * holes_h},
        {"cylinders of two holes crossing beside one's seam, united", hole_a, {{BOOLEAN_UNION, hole_s}},
         (ON_PI * (ra * ra + rs * rs) - lens) * holes_h},
        {"cylinders of two holes crossing beside one's seam, intersected", hole_a, {{BOOLEAN_INTERSECT, hole_s}},
         lens * holes_h},
        {"hole, counterbore, then countersink on the top", ns_curved::box(0, P, 0, Q, 0, H),
         {{BOOLEAN_DIFF, cylinder_at(bx, by, br, -0.2, H + 0.2)},
          {BOOLEAN_DIFF, cylinder_at(bx, by, cr, cz, H + 0.2)},
          {BOOLEAN_DIFF, countersink_at(bx, by, H - sr, sr)}},
         bored - countersink_cut(H - sr, H, cr)},
        {"hole, then a slot from the side into it", plate3, {{BOOLEAN_DIFF, hole3}, {BOOLEAN_DIFF, slot_top}}, slotted_top},
        {"hole, then a slot through the plate into it", plate3, {{BOOLEAN_DIFF, hole3}, {BOOLEAN_DIFF, slot_through}},
         slotted_through},
        {"bore, then a hole of its size drilled from the side across it", plate4,
         {{BOOLEAN_DIFF, bore}, {BOOLEAN_DIFF, side_hole}}, side_drilled},
        {"hole from the side, then a bore of its size across it", plate4,
         {{BOOLEAN_DIFF, side_hole}, {BOOLEAN_DIFF, bore}}, side_drilled},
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
    // A torus whose tube's centre runs round a cylinder's rim: a rounded end, a round groove
    // at the edge; the cylinder holds a quarter of the tube's section, turned about the axis.
    const double rr = 0.61803398874989, rm = 0.1318, rh = 0.7734;
    const Solid rim_shaft = ns_curved::cylinder(rr, 0, rh);
    const Solid rim_torus = ns_curved::moved(ns_curved::torus(rr, rm), ON_Xform::TranslationTransformation(0, 0, rh));
    const double rim_cylinder = ON_PI * rr * rr * rh, rim_tube = 2 * ON_PI * ON_PI * rr * rm * rm;
    const double rim_quarter = 2 * ON_PI * (rr - 4 * rm / (3 * ON_PI)) * ON_PI * rm * rm / 4;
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
        {"cylinder with a torus about its top rim, united", rim_shaft, {{BOOLEAN_UNION, rim_torus}},
         rim_cylinder + rim_tube - rim_quarter},
        {"cylinder less a torus about its top rim", rim_shaft, {{BOOLEAN_DIFF, rim_torus}}, rim_cylinder - rim_quarter},
        {"cylinder and a torus about its top rim, intersected", rim_shaft, {{BOOLEAN_INTERSECT, rim_torus}}, rim_quarter},
        {"cylinder less a torus about its bottom rim, turned", ns_curved::moved(rim_shaft, turn),
         {{BOOLEAN_DIFF, ns_curved::moved(ns_curved::torus(rr, rm), turn)}}, rim_cylinder - rim_quarter},
    };
}

// A torus less a sphere, then united with, intersected with and less a second sphere crossing
// the first: by inclusion and exclusion on our own results, the union and the difference hold
// what the intersection says the two share, no more.
TEST(BooleanStepsIdentities, TorusLessSphereThenASecondSphere) {
    const Solid torus = ns_curved::torus(1.0, 0.3);
    const Solid s1 = ns_curved::moved(ns_curved::sphere(0.45), ON_Xform::TranslationTransformation(-0.3, 0.9, 0.25));
    const Solid s2 = ns_curved::moved(ns_curved::sphere(0.4), ON_Xform::TranslationTransformation(-0.6, 0.7, 0.0));
    std::string why;
    const double base = steps_volume(torus, {{BOOLEAN_DIFF, s1}}, why);
    const double u = steps_volume(torus, {{BOOLEAN_DIFF, s1}, {BOOLEAN_UNION, s2}}, why);
    const double x = steps_volume(torus, {{BOOLEAN_DIFF, s1}, {BOOLEAN_INTERSECT, s2}}, why);
    const double d = steps_volume(torus, {{BOOLEAN_DIFF, s1}, {BOOLEAN_DIFF, s2}}, why);
    ASSERT_TRUE(why.empty()) << why;
    const double v2 = s2.volume();
    EXPECT_NEAR(u + x, base + v2, kRel * (base + v2));
    EXPECT_NEAR(d + x, base, kRel * base);
}

// Two overlapping holes through a plate, then a countersink on the second that cuts into the
// first: the countersink's cone is left a band about its seam, which the first hole's wall
// crosses on either side of the seam. The plate less the countersink and the plate within it
// make up the drilled plate.
TEST(BooleanStepsIdentities, CountersinkCrossingAnOverlappingHole) {
    const double x = 0.82446774151535274, y = 1.7370443103997437, t = 0.67604018146391587;
    const Solid plate = ns_curved::box(0, 1.6742702639199523, 0, 2.8789246038895273, 0, t);
    const std::vector<Step> holes = {{BOOLEAN_DIFF, cylinder_at(0.73926440242186375, 1.8252180398171829, 0.12503850214073498, -0.2, t + 0.2)},
                                     {BOOLEAN_DIFF, cylinder_at(x, y, 0.10396067567870224, -0.2, t + 0.2)}};
    const Solid sink = countersink_at(x, y, t + 0.05 - 0.18003329607951937, 0.18003329607951937);
    auto with = [&](int op) {
        std::vector<Step> s = holes;
        s.push_back({op, sink});
        return s;
    };
    std::string why;
    const double base = steps_volume(plate, holes, why);
    const double d = steps_volume(plate, with(BOOLEAN_DIFF), why);
    const double within = steps_volume(plate, with(BOOLEAN_INTERSECT), why);
    ASSERT_TRUE(why.empty()) << why;
    EXPECT_NEAR(d + within, base, kRel * base);
}

// A shaft with two overlapping round grooves and a ring groove below them, the second round
// groove cut last or first: the tori's tubes run about the shaft's side, which each crosses
// square in two exact circles, and the volume is one whichever way round.
TEST(BooleanStepsIdentities, RoundGroovesCutInEitherOrder) {
    const double r = 0.77432010283287167;
    const Solid shaft = ns_curved::cylinder(r, 0, 0.56169528376161348);
    const auto groove = [&](double minor, double z) {
        return Step{BOOLEAN_DIFF, ns_curved::moved(ns_curved::torus(r, minor), ON_Xform::TranslationTransformation(0, 0, z))};
    };
    const Step first = groove(0.14184416879947404, 0.43580533963412721), second = groove(0.099326550537713484, 0.38775184556272924);
    const auto raised = [](double radius, double z, double h) {
        return ns_curved::moved(ns_curved::cylinder(radius, 0, h), ON_Xform::TranslationTransformation(0, 0, z));
    };
    const Step ring{BOOLEAN_DIFF, raised(r + 0.3, 0.13256862609430894, 0.13121558271139191),
                    {{BOOLEAN_DIFF, raised(0.57088105316499249, 0.032568626094308939, 0.3312155827113919)}}};
    std::string why;
    const double last = steps_volume(shaft, {first, ring, second}, why);
    const double at_first = steps_volume(shaft, {second, first, ring}, why);
    ASSERT_TRUE(why.empty()) << why;
    EXPECT_NEAR(last, at_first, kRel * at_first);
}

// Operands placed by the rows of a rigid motion, as the random pairs print them.
Solid placed(Solid s, const double (&m)[3][4]) {
    ON_Xform x(1.0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) x[i][k] = m[i][k];
    return ns_curved::moved(s, x);
}

// (A − B) ∪ (A ∩ B) = A and, with through_union, (A ∪ B) − B = A − B = A less A ∩ B, by the
// volumes of valid closed solids.
void expect_cut_again_identities(const Solid &a, const Solid &b, bool through_union) {
    std::string why;
    const double va = a.volume();
    const double back = steps_volume(a, {{BOOLEAN_DIFF, b}, {BOOLEAN_UNION, a, {{BOOLEAN_INTERSECT, b}}}}, why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_NEAR(back, va, kRel * va);
    if (!through_union) return;
    const double d = steps_volume(a, {{BOOLEAN_DIFF, b}}, why);
    const double x = steps_volume(a, {{BOOLEAN_INTERSECT, b}}, why);
    const double ub = steps_volume(a, {{BOOLEAN_UNION, b}, {BOOLEAN_DIFF, b}}, why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_NEAR(d + x, va, kRel * va);
    EXPECT_NEAR(ub, d, kRel * va);
}

// Two booleans' results cut again along the faces they share a surface with: (A − B) ∪ (A ∩ B)
// meets A's pieces inside B on the surfaces of A's pieces outside it, each copy shrunk to its own
// faces, and (A ∪ B) − B meets B's pieces outside A on B's own surfaces. Faces on pieces of one
// surface take each other's edges, and both identities hold.
TEST(BooleanStepsIdentities, PiecesOfOneSurfaceCutAgain) {
    struct Pair {
        const char *name;
        Solid a, b;
        bool through_union;  // (A ∪ B) − B as well
    };
    const Pair pairs[] = {
        {"cone and sphere",
         placed(ns_curved::cone(0.53074428815222952, 1.403590146768231),
                {{-0.67370254660582729, 0.61820928412288234, -0.40489771513444844, 0.25591952665748952},
                 {0.63883114386207884, 0.76262737947379611, 0.1014605820444503, -0.33861163690548474},
                 {0.37150995724030261, -0.19030701800302618, -0.90871535178520269, 0.77163883042302817}}),
         placed(ns_curved::sphere(0.915980419328144),
                {{-0.031955614945667676, 0.81001415525648879, -0.58553898841798824, -0.13731608110518906},
                 {0.84556239718143544, 0.33427338503186899, 0.41627579383399177, -0.26805816586774511},
                 {0.53291938522278226, -0.48180740171094577, -0.69559942244823536, -0.25953536968686741}}),
         false},
        {"cone and cylinder",
         placed(ns_curved::cone(0.6815615670743056, 1.0588237979796182),
                {{-0.40940629671291218, -0.03907580920079512, 0.91151498361086847, -0.63869152618963754},
                 {-0.86469634137654483, -0.30205501324399608, -0.40132655803495859, 0.45713932324438011},
                 {0.2910098304556677, -0.95248929133585136, 0.089874515123538723, 0.10532541774231004}}),
         placed(ns_curved::cylinder(0.64563286460346236, 0, 1.5997608406954518),
                {{0.54856002317370556, -0.30084557592232053, -0.78011142820986212, 0.90398678031044954},
                 {0.41231926881999148, -0.71434822244610441, 0.56541970044192702, -0.82925041402866939},
                 {-0.72737522746888439, -0.63182161765490275, -0.2678184495671101, -0.15048481278642425}}),
         true},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.name);
        expect_cut_again_identities(p.a, p.b, p.through_union);
    }
}

// Two operands of a case, and what they show.
struct SolidPair {
    const char *name;
    Solid a, b;
};

// A torus crossing a cone's base rim, the cone less it and within it united again: the cone's
// side comes shrunk to either side of the crossing in the two results, the pieces' domains
// abutting along it without overlapping, and the base disc outside the torus stands against the
// band of the side inside it, each bounded by its own stretch of the rim.
TEST(BooleanStepsIdentities, ConeCutAgainAlongItsBaseRim) {
    const SolidPair pairs[] = {
        {"cone and a torus over its base rim",
         placed(ns_curved::cone(0.39919596289999382, 0.81192540109556044),
                {{-0.092487559344687442, 0.98479073358492131, -0.14708250205831902, -0.22462040309128728},
                 {0.84486761825509094, -0.00055416663082841211, -0.53497514009841174, 0.45918863052604597},
                 {-0.52692006888183029, -0.17374378821879582, -0.83196654804442072, -0.086551964887731037}}),
         placed(ns_curved::torus(0.52274309844905353, 0.26831801019812018),
                {{-0.40567695793971503, 0.10010745475674537, 0.90851786074843077, -0.33701419079707079},
                 {0.73001640667338075, 0.63360903197384333, 0.25615550079757105, 0.39430982942735537},
                 {-0.55000204707297606, 0.76714932842523909, -0.33012066901701376, -0.13920026124991186}})},
        {"cone and a thin torus over its base rim",
         placed(ns_curved::cone(0.42677846938036501, 0.61957267402181204),
                {{0.00063530341518136524, -0.9226143995513798, -0.38572304329663448, 0.068248524462476673},
                 {0.82296591232449123, 0.21960802022557491, -0.52392692677941377, 0.10893857801419765},
                 {0.5680904008531461, -0.31710406366530569, 0.75941971877576464, -0.51487991627055496}}),
         placed(ns_curved::torus(0.76910357747303137, 0.16963113741425856),
                {{-0.39634084968238659, -0.3665174612799354, 0.84177127620865921, 0.012497375913834041},
                 {0.82386664755543348, 0.26263124936037618, 0.50226345069612532, -0.13644392720195803},
                 {-0.40516376678920218, 0.89257480215179663, 0.19787001957059058, -0.11590227439137574}})},
    };
    for (const SolidPair &p : pairs) {
        SCOPED_TRACE(p.name);
        expect_cut_again_identities(p.a, p.b, false);
    }
}

// A cylinder less a box whose side passes 3.5e-4 from the middle of the cylinder's cap, united
// with the cylinder within the box: the cap's piece outside the box is located from its middle
// by a ray leaving it at under a degree to the box's side, which it crosses, and the piece stays.
TEST(BooleanStepsIdentities, CapPieceBesideACutLocatedByAShallowRay) {
    const Solid cylinder = placed(ns_curved::cylinder(0.45700926040767031, 0, 1.3818535895433204),
                                  {{-0.065696860244853328, 0.2773394143798889, 0.95852322443714844, -0.4893099850772562},
                                   {0.94030569656036844, -0.30426001131944425, 0.15248292536546998, -0.25206303186786494},
                                   {0.33392981234098906, 0.91132249766112494, -0.24079490378037471, 0.12972393348147659}});
    const Solid box = placed(ns_curved::box(0, 1.1500972969726395, 0, 0.69295382445010645, 0, 1.0324740656719507),
                             {{-0.13486689872030633, 0.75498122273674073, 0.64172756910117434, -0.52929077753126186},
                              {0.12474086133453016, -0.62955535003209206, 0.76687663855374355, -0.42062528873795818},
                              {0.98298048665428039, 0.18347592365459153, -0.0092708303839723616, -0.34160559152372549}});
    expect_cut_again_identities(cylinder, box, false);
}

// The three booleans of A and B, each a valid closed solid: the union and the intersection hold
// both operands once, the difference and the intersection make up A.
void expect_booleans_add_up(const Solid &a, const Solid &b) {
    std::string why;
    const double u = steps_volume(a, {{BOOLEAN_UNION, b}}, why);
    const double x = steps_volume(a, {{BOOLEAN_INTERSECT, b}}, why);
    const double d = steps_volume(a, {{BOOLEAN_DIFF, b}}, why);
    ASSERT_TRUE(why.empty()) << why;
    const double va = a.volume(), vb = b.volume();
    EXPECT_NEAR(u + x, va + vb, kRel * (va + vb));
    EXPECT_NEAR(d + x, va, kRel * va);
}

// A cone and a box whose edge passes 0.035 of the cone's height below its apex, where the
// circle round the cone is 0.019 across: the curves the box's two faces cut from the cone's side
// end 2.3e-5 apart in space but 5.6e-4 apart in u, and must still join into one cut. The
// difference and the intersection make up the cone, and the union holds both operands once.
TEST(BooleanStepsIdentities, BoxEdgeThroughAConeNearItsApex) {
    const Solid cone = placed(ns_curved::cone(0.56004599114314479, 0.96552292549038676),
                              {{0.58820913687242293, 0.52613688725619456, 0.61415794969059978, -0.43492164981341541},
                               {0.27444885754925752, -0.84423081358039243, 0.46038262129591201, -0.020245952944960677},
                               {0.76071534484963976, -0.10224631665615239, -0.64098194579921097, 0.3260497050850486}});
    const Solid box = placed(ns_curved::box(0, 1.4368479218629588, 0, 0.79445623576108315, 0, 1.2187348808401763),
                             {{-0.49508041413248072, -0.8563930172935037, 0.14658234366164474, 0.41915359059033419},
                              {0.10299368114329627, -0.22536538920061178, -0.96881512322785834, 0.34994775445362253},
                              {0.86272109350992743, -0.46454433726113376, 0.19977705957303871, -0.72503231218039388}});
    expect_booleans_add_up(cone, box);
}

// A torus and a cone through a cylinder's rim where the rim almost runs along the side of the
// cap plane's domain: the curve on the cap is clipped to that side 1.2e-4 to 2.4e-4 past the rim,
// within the tolerance outside it, and must end at the rim, where the curve on the cylinder's
// side ends. Past it, the torus's booleans were refused and the cone's union and difference came
// out 2e-8 too small.
TEST(BooleanStepsIdentities, CapCurveClippedJustPastTheRim) {
    const SolidPair pairs[] = {
        {"torus",
         placed(ns_curved::torus(0.70327315050239314, 0.27455707980338095),
                {{-0.53237392161879393, -0.38928136036945621, 0.75169011570535627, 0.18218596933043274},
                 {-0.62374815462416189, 0.78072810830448436, -0.037441427673822303, 0.20135895503184353},
                 {-0.57229035216678159, -0.48879816220215788, -0.6584528148961124, -0.33274398332004157}}),
         placed(ns_curved::cylinder(0.30430194152832668, 0, 1.3856172598624683),
                {{-0.58072856083716129, 0.7998179920258035, 0.15180750396410325, 0.13218009775374398},
                 {0.35092229237430056, 0.077676774675484728, 0.93317729472527344, -0.89956490536477107},
                 {0.73458007279177218, 0.59519534466242741, -0.32578308481167162, 0.14086196914011176}})},
        {"cone",
         placed(ns_curved::cone(0.61372737068143246, 0.71634622688984073),
                {{0.76001069893295081, 0.090036055989465111, -0.64364372608556475, 0.20366856991178872},
                 {-0.059351746065048436, 0.9958343030771406, 0.069220019170002964, -0.13549203506839599},
                 {0.64719479891797471, -0.014406576162554179, 0.76218852183485086, -0.47490534589516453}}),
         placed(ns_curved::cylinder(0.25336964256263184, 0, 0.8395393663864773),
                {{-0.37415436891232368, 0.27148815101534957, 0.88673710426602081, -0.69528388482369219},
                 {0.7971732242433458, -0.3944088229414886, 0.45711763358612467, -0.58413291328949091},
                 {0.47383895869091391, 0.87791563617706281, -0.068853300447645704, -0.32616908386133181}})},
    };
    for (const SolidPair &p : pairs) {
        SCOPED_TRACE(p.name);
        expect_booleans_add_up(p.a, p.b);
    }
}

// A box corner poking 0.009 out of a torus: the union keeps three small triangles of the box's
// faces, 0.016 across, their domains shrunk to them, each crossing of the torus running from
// corner to corner of its domain. Less the torus again, the fit of each crossing strays by up to
// 1e-4 near its ends, where the crossing through the fit's points lies past the domain's side;
// those points go, the crossing is refined through the rest and meets the torus's own trims.
TEST(BooleanStepsIdentities, UnionLessTheToolAcrossCornerTrianglesOfABox) {
    const Solid box = placed(ns_curved::box(0, 1.4147641853399753, 0, 1.4692185975448608, 0, 0.88176544429851067),
                             {{0.010931340768827402, 0.74331117496758214, 0.66885648905973005, -0.50314301654491389},
                              {-0.84522137039267664, 0.36428433954940909, -0.39102142523214362, 0.14386524960429387},
                              {-0.53430453939726352, -0.56105740983197405, 0.6322446061866519, 0.42224571900076047}});
    const Solid torus = placed(ns_curved::torus(0.68040780019724212, 0.3193744410164151),
                               {{0.14675305518605586, -0.988782625506061, 0.027793169860584055, -0.061124839789506558},
                                {-0.3698102157553067, -0.028783207957221446, 0.92866136522561604, 0.39022610579440686},
                                {-0.91744424632594002, -0.14656209072277948, -0.36988593977927309, -0.294350141019324}});
    expect_cut_again_identities(box, torus, true);
}

// A torus cutting a box's corner off, the box less it and within it united again: the torus's
// seam cuts the pieces of its side in the two results into slivers 0.0165 across beside a box's
// face. A point inside the sliver lies within the tolerance of that face's plane too, and the
// sliver faces the way its twin on the torus does, not the way the box's face does.
TEST(BooleanStepsIdentities, SliverBesideAFaceFacesTheWayItsTwinDoes) {
    const Solid box = placed(ns_curved::box(0, 0.99687204718229938, 0, 1.2933010279195123, 0, 0.5552165849032803),
                             {{-0.23284839136195301, 0.8341263967536231, 0.50001478066049976, -0.75708989627035561},
                              {-0.44454465340715676, 0.36599653942384525, -0.81757359562114051, 0.52834060002616445},
                              {-0.86496339677888168, -0.412649593927568, 0.28558472449371608, 0.32853045536815695}});
    const Solid torus = placed(ns_curved::torus(0.63670545913631671, 0.18350680044091605),
                               {{-0.12646975287679751, 0.86736392902400106, -0.4813369051250167, -0.34099621104399969},
                                {0.99191041779112255, 0.11591544946555032, -0.05174293819102202, 0.30688566979998544},
                                {0.010914425533312316, -0.48398700726697919, -0.87500711546365739, 0.061649772498062028}});
    expect_cut_again_identities(box, torus, false);
}

// A solid made by one step, and a third solid: the union holds the whole of the third beyond
// what the difference leaves of the first, and the intersection what the difference leaves out.
void expect_third_adds_up(const Solid &first, const Step &step, const Solid &third) {
    std::string why;
    const double p = steps_volume(first, {step}, why);
    const double u = steps_volume(first, {step, {BOOLEAN_UNION, third}}, why);
    const double x = steps_volume(first, {step, {BOOLEAN_INTERSECT, third}}, why);
    const double d = steps_volume(first, {step, {BOOLEAN_DIFF, third}}, why);
    ASSERT_TRUE(why.empty()) << why;
    const double v = third.volume();
    EXPECT_NEAR(u - d, v, kRel * v);
    EXPECT_NEAR(x + d, p, kRel * p);
}

// A cylinder less a torus, then a second cylinder across the first one's rim: its side cuts the
// first one's cap along a curve that leaves the rim at 3.4° and ends on it at a shallow angle,
// leaving a sliver 1.2e-3 wide between them with a sharp corner there. The loop boolean of the
// sliver with the piece of the cap it lies in found no region, and the sliver was lost. Where the
// curve leaves the rim it stays within the tolerance of it for 1.5e-3: taken as a stretch the
// curve and the rim share, the piece within the second cylinder followed the rim there, the
// sliver the curve, and the intersection held the sliver's end twice (4.9e-9 too large).
TEST(BooleanStepsIdentities, SliverOfACapBesideACylinderCrossingItsRim) {
    const Solid cylinder = placed(ns_curved::cylinder(0.51365640732369955, 0, 1.6068886515770129),
                                  {{0.18680402258307183, -0.59773320623833937, 0.77962764914208749, -0.97178230016484179},
                                   {0.79227014245518124, 0.56090099336693511, 0.24020428183950474, -0.28396437757280268},
                                   {-0.58087199839623005, 0.57280458255850242, 0.57834473428842581, -0.26348056055533409}});
    const Solid torus = placed(ns_curved::torus(0.61233732644479033, 0.32101869659343379),
                               {{0.6252979609503736, 0.35343427836147084, -0.69576337278590006, -0.0020547410152385037},
                                {0.47665181680914587, 0.53296037428176379, 0.69911106769810383, -0.18706191052905835},
                                {0.61790412327791233, -0.76878960081712133, 0.16479394440211037, -0.077375697949454036}});
    const Solid across = placed(ns_curved::cylinder(0.59871492628051337, 0, 1.0038663142524202),
                                {{0.46495727895941297, 0.88503885173420704, 0.022824540820236563, 0.27692664390421567},
                                 {0.87310568838698976, -0.46265321852126617, 0.15374802859937159, 0.18038117584220947},
                                 {0.14663282595973837, -0.051558028597968195, -0.98784643747808842, 0.7544017967120612}});
    expect_third_adds_up(cylinder, {BOOLEAN_DIFF, torus}, across);
}

// A result's trims are pieces of fitted curves that sewing leaves meeting within its tolerance,
// not end to start: a hole cut by a cone in another cone's side closes to 1e-9. The next boolean
// takes the result's loops as they are, and its point tests refuse a loop with a gap, dropping
// the face or missing it on a ray: (A ∪ B) − B came out open.
TEST(BooleanStepsIdentities, ResultsTrimsJoinedForTheNextStep) {
    const SolidPair pairs[] = {
        {"sphere and cone",
         placed(ns_curved::sphere(0.98667230065467704),
                {{-0.73460305495524336, -0.15444989145704571, 0.66068417771226373, -0.31324663365690991},
                 {-0.41906188497980934, -0.66253781244123355, -0.62083072060164179, 0.20450894873650716},
                 {0.53361548722614149, -0.73293170085246795, 0.42197823839377802, -0.35343294773131284}}),
         placed(ns_curved::cone(0.79914376640881901, 1.3420845649715196),
                {{0.9288185756103905, 0.077709853920005414, -0.36229439990816414, -0.12015151330922552},
                 {-0.29046326784358706, 0.75977601566188913, -0.58169708273169918, 0.56833991285515573},
                 {0.23005900033406643, 0.64552427113833311, 0.72826593476326618, -0.54489588889520935}})},
        {"cone and cone",
         placed(ns_curved::cone(0.44798084108850922, 1.1326196049000541),
                {{-0.31540229085251625, 0.82179659118808035, 0.47452266293258966, 0.1266311045027502},
                 {-0.8526848532986856, -0.025970483085111296, -0.52177971881180385, -0.0014826680229087785},
                 {-0.41647321147942279, -0.56918880586320153, 0.70892465565815865, -0.41828180672096565}}),
         placed(ns_curved::cone(0.75679740780177451, 0.88253781066737758),
                {{-0.79714595882316708, -0.60201107255833997, -0.046270820708632032, 0.12026740593264348},
                 {-0.34890976572186527, 0.52183510395493005, -0.77842796690783178, 0.45964450309312005},
                 {0.49276799380216069, -0.604376366842305, -0.62602628657803883, 0.25499506931654814}})},
    };
    for (const SolidPair &p : pairs) {
        SCOPED_TRACE(p.name);
        std::string why;
        const double va = p.a.volume();
        const double d = steps_volume(p.a, {{BOOLEAN_DIFF, p.b}}, why);
        const double ub = steps_volume(p.a, {{BOOLEAN_UNION, p.b}, {BOOLEAN_DIFF, p.b}}, why);
        const double back = steps_volume(p.a, {{BOOLEAN_DIFF, p.b}, {BOOLEAN_UNION, p.a, {{BOOLEAN_INTERSECT, p.b}}}}, why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_NEAR(ub, d, kRel * va);
        EXPECT_NEAR(back, va, kRel * va);
    }
}

// The most spans of any trim curve of the B-rep.
int most_trim_spans(const ON_Brep &b) {
    int most = 0;
    for (int i = 0; i < b.m_C2.Count(); ++i)
        if (b.m_C2[i]) most = std::max(most, b.m_C2[i]->SpanCount());
    return most;
}

// A box united with a tilted cylinder and less it again: the second step cuts the cylinder's
// side along the edges the first left on its copy in the union, and hands on trims no heavier
// than those, of the volume the box less the cylinder has.
TEST(BooleanStepsTrims, NoHeavierAfterASecondStep) {
    const Solid tilted = ns_curved::moved(ns_curved::cylinder(0.3, -0.8, 0.8),
                                          ON_Xform::RotationTransformation(0.4, ON_3dVector(1, 0.3, 0), ON_3dPoint(0.5, 0.5, 0.5)) *
                                              ON_Xform::TranslationTransformation(0.5, 0.5, 0.5));
    const Solid box = ns_curved::box(0, 1, 0, 1, 0, 1);
    std::string why;
    const auto once = run_steps(box, {{BOOLEAN_UNION, tilted}}, why);
    const auto twice = run_steps(box, {{BOOLEAN_UNION, tilted}, {BOOLEAN_DIFF, tilted}}, why);
    const auto less = run_steps(box, {{BOOLEAN_DIFF, tilted}}, why);
    ASSERT_TRUE(once && twice && less) << why;
    EXPECT_LE(most_trim_spans(*twice), most_trim_spans(*once));
    const double v = ns_test::enclosed_volume(*less);
    EXPECT_NEAR(ns_test::enclosed_volume(*twice), v, kRel * v);
}

// A cylinder leaning through a slab (its top and bottom cut it in whole ellipses, its ends beyond
// both): what lies within the slab is π r² / cos(lean) by Cavalieri, whatever the lean, so the
// slab less it, with it, and within it, and the slab with it and then less it, have exact volumes.
TEST(BooleanStepsLeaning, CylinderThroughASlabHasItsExactVolumes) {
    const double r = 0.3, half = 1.5;
    for (const double lean : {0.4, 0.9}) {
        const ON_3dPoint centre(1.5, 1.5, 0.5);
        const Solid leaning = ns_curved::moved(ns_curved::cylinder(r, -half, half),
                                               ON_Xform::RotationTransformation(lean, ON_3dVector(1, 0.3, 0), centre) *
                                                   ON_Xform::TranslationTransformation(ON_3dVector(centre)));
        const Solid slab = ns_curved::box(0, 3, 0, 3, 0, 1);
        const double inside = ON_PI * r * r / std::cos(lean), whole = ON_PI * r * r * 2 * half, box = 9.0;
        const struct {
            const char *name;
            std::vector<Step> steps;
            double volume;
        } cases[] = {
            {"less", {{BOOLEAN_DIFF, leaning}}, box - inside},
            {"with", {{BOOLEAN_UNION, leaning}}, box + whole - inside},
            {"within", {{BOOLEAN_INTERSECT, leaning}}, inside},
            {"with, then less", {{BOOLEAN_UNION, leaning}, {BOOLEAN_DIFF, leaning}}, box - inside},
        };
        for (const auto &c : cases) {
            std::string why;
            const auto part = run_steps(slab, c.steps, why);
            ASSERT_TRUE(part) << c.name << " at lean " << lean << ": " << why;
            EXPECT_NEAR(ns_test::enclosed_volume(*part), c.volume, kRel * c.volume) << c.name << " at lean " << lean;
        }
    }
}

// A result comes out marked with the way it faces where one of its faces shows it (a face on a
// side of its box); the mark must be what integrating its faces finds, on a copy whose mark two
// turns clear, for results with such a face and without one, and whole solids and shells within.
TEST(BooleanStepsOrientation, MarkedResultsFaceTheWayTheirFacesIntegrateTo) {
    const Solid slab = ns_curved::box(0, 3, 0, 3, 0, 1), post = ns_curved::cylinder(0.5, -0.5, 1.5);
    const Solid ball = ns_curved::moved(ns_curved::sphere(0.8), ON_Xform::TranslationTransformation(1.5, 1.5, 0.5));
    const Solid cutter = ns_curved::moved(ns_curved::cylinder(0.4, -2, 2), ON_Xform::TranslationTransformation(1.5, 1.5, 0));
    const struct {
        const char *name;
        Solid first;
        std::vector<Step> steps;
    } cases[] = {
        {"slab less a post", slab, {{BOOLEAN_DIFF, post}}},
        {"slab with a post, then less a ball", slab, {{BOOLEAN_UNION, post}, {BOOLEAN_DIFF, ball}}},
        {"ball less a cylinder", ball, {{BOOLEAN_DIFF, cutter}}},
        {"ball within a cylinder", ball, {{BOOLEAN_INTERSECT, cutter}}},
        {"slab less a ball inside it", ns_curved::box(0, 3, 0, 3, -1, 2), {{BOOLEAN_DIFF, ball}}},
    };
    for (const auto &c : cases) {
        std::string why;
        const auto part = run_steps(c.first, c.steps, why);
        ASSERT_TRUE(part) << c.name << ": " << why;
        const int marked = part->SolidOrientation();
        ON_Brep copy(*part);
        copy.Flip();
        copy.Flip();
        EXPECT_EQ(copy.SolidOrientation(), marked) << c.name;
        EXPECT_EQ(marked, 1) << c.name;
    }
}

// The way a solid faces comes from the sign of its volume; curved results whose trims are
// intersection curves of hundreds of spans, and thin ones whose volume is small beside their
// box, face outward, and inward once flipped.
TEST(BooleanStepsOrientation, ThinAndCurvedResultsFaceOutwardAndInwardFlipped) {
    const Solid ball = ns_curved::sphere(0.8), ring = ns_curved::torus(0.7, 0.25);
    const Solid knob = ns_curved::moved(ns_curved::sphere(0.4), ON_Xform::TranslationTransformation(0.7, 0, 0.1));
    const auto slab = [](double t, double z = 0.3) { return ns_curved::box(-1, 1, -1, 1, z - t / 2, z + t / 2); };
    const struct {
        const char *name;
        Solid first;
        std::vector<Step> steps;
    } cases[] = {
        {"ball within a slab 1e-2 thick", ball, {{BOOLEAN_INTERSECT, slab(1e-2)}}},
        {"ball within a slab 1e-3 thick", ball, {{BOOLEAN_INTERSECT, slab(1e-3)}}},
        {"ring less a knob", ring, {{BOOLEAN_DIFF, knob}}},
        {"ring within a knob", ring, {{BOOLEAN_INTERSECT, knob}}},
        {"ring within a knob, within a slab", ring, {{BOOLEAN_INTERSECT, knob}, {BOOLEAN_INTERSECT, slab(2e-3, 0.1)}}},
    };
    for (const auto &c : cases) {
        std::string why;
        const auto part = run_steps(c.first, c.steps, why);
        ASSERT_TRUE(part) << c.name << ": " << why;
        ASSERT_GT(part->m_F.Count(), 0) << c.name;
        // Two turns clear what the copy remembers and leave its faces as they were.
        ON_Brep fresh(*part), flipped(*part);
        fresh.Flip();
        fresh.Flip();
        EXPECT_EQ(fresh.SolidOrientation(), 1) << c.name;
        flipped.Flip();
        EXPECT_EQ(flipped.SolidOrientation(), -1) << c.name;
    }
}

void PrintTo(const Chain &c, std::ostream *os) { *os << c.name; }

// The cap of height h cut from a sphere of radius r.
double sphere_cap(double r, double h) { return ON_PI * h * h * (3 * r - h) / 3; }

// Upright prisms: a convex polygon in xy between two heights, the boxes of a bracket turned
// about z. The volume of their union comes by inclusion and exclusion over the prisms, each
// intersection of polygons clipped exactly.
struct Prism {
    std::vector<ON_2dPoint> base;  // counter-clockwise
    double z0, z1;
};

// The box [0, p0] × [0, p1] × [0, p2] of `s` (a box turned about z and moved) as a prism.
Prism prism_of(const Solid &s) {
    Prism p{{}, s.place[2][3], s.place[2][3] + s.p2};
    for (const auto &[x, y] : {std::pair{0.0, 0.0}, {s.p0, 0.0}, {s.p0, s.p1}, {0.0, s.p1}})
        p.base.emplace_back(s.place[0][0] * x + s.place[0][1] * y + s.place[0][3], s.place[1][0] * x + s.place[1][1] * y + s.place[1][3]);
    return p;
}

// The part of the convex polygon `a` inside the convex polygon `b`.
std::vector<ON_2dPoint> clip(std::vector<ON_2dPoint> a, const std::vector<ON_2dPoint> &b) {
    for (size_t k = 0; k < b.size() && !a.empty(); ++k) {
        const ON_2dPoint p = b[k], q = b[(k + 1) % b.size()];
        auto side = [&](const ON_2dPoint &x) { return (q.x - p.x) * (x.y - p.y) - (q.y - p.y) * (x.x - p.x); };
        std::vector<ON_2dPoint> out;
        for (size_t i = 0; i < a.size(); ++i) {
            const ON_2dPoint u = a[i], v = a[(i + 1) % a.size()];
            const double su = side(u), sv = side(v);
            if (su >= 0) out.push_back(u);
            if ((su >= 0) != (sv >= 0)) out.push_back(u + (v - u) * (su / (su - sv)));
        }
        a = out;
    }
    return a;
}

double area(const std::vector<ON_2dPoint> &a) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += a[i].x * a[(i + 1) % a.size()].y - a[(i + 1) % a.size()].x * a[i].y;
    return 0.5 * sum;
}

double union_volume(const std::vector<Prism> &prisms) {
    double v = 0.0;
    for (unsigned set = 1; set < (1u << prisms.size()); ++set) {
        std::vector<ON_2dPoint> base;
        double z0 = -HUGE_VAL, z1 = HUGE_VAL;
        int n = 0;
        for (size_t k = 0; k < prisms.size(); ++k) {
            if (!(set >> k & 1)) continue;
            base = n++ == 0 ? prisms[k].base : clip(base, prisms[k].base);
            z0 = std::max(z0, prisms[k].z0);
            z1 = std::min(z1, prisms[k].z1);
        }
        if (z1 > z0) v += (n % 2 ? 1 : -1) * area(base) * (z1 - z0);
    }
    return v;
}

// A rib: the box [0, w] × [0, l] × [0.1, h] turned by `angle` about the vertical through
// (0.5, 0.5), as the random brackets stand them.
Solid rib_at(double w, double l, double h, double angle) {
    return ns_curved::moved(ns_curved::box(0, w, 0, l, 0.1, h), turn_about_z(angle, 0.5, 0.5));
}

// Brackets of boxes less holes, ribs on one foot, a cylinder crossed by two bars, a sphere
// within a cylinder less a half-space, and crossing cylinders of one radius (a side-drilled hole).
std::vector<Chain> brackets() {
    const Solid base = ns_curved::box(0, 3, 0, 2, 0, 0.5), rib = ns_curved::box(0, 0.5, 0, 2, 0.5, 2.5);
    const ON_Xform along_x = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
    const Solid rib_hole = ns_curved::moved(ns_curved::cylinder(0.2, -0.2, 0.7), ON_Xform::TranslationTransformation(0, 1, 1.5) * along_x);
    const double l_bracket = 3 * 2 * 0.5 + 0.5 * 2 * 2;
    const double r = 0.5;
    const Solid post = ns_curved::cylinder(r, 0, 1), bar1 = ns_curved::box(-1, 1, -0.2, 0.2, 0.2, 0.6),
                bar2 = ns_curved::box(-0.2, 0.2, -1, 1, 0.3, 0.8);
    const double crossed = ON_PI * r * r + 2 * 0.4 * 0.4 + 2 * 0.4 * 0.5 - disc_strip(r, 0.2) * 0.4 - disc_strip(r, 0.2) * 0.5;
    const double R = 1.0, a = 0.6, belt = std::sqrt(R * R - a * a);
    const double in_cylinder = 4 * ON_PI * R * R * R / 3 - ON_PI * std::pow(2 * belt, 3) / 6;
    const double above = ON_PI * a * a * (belt - 0.3) + sphere_cap(R, R - belt);
    const double q = 0.37;
    const Solid drill = ns_curved::moved(ns_curved::cylinder(q, -1, 1), along_x);
    // A drill at 0.87 rad to the z axis crossing it at z = 0, its middle 0.1 beyond the crossing;
    // both turned off the coordinate axes and seams.
    const Solid slanted = ns_curved::moved(ns_curved::cylinder(q, -1.1, 0.9),
                                           ON_Xform::RotationTransformation(0.87, ON_3dVector(0.6, 0.8, 0), ON_3dPoint(0, 0, 0)));
    const ON_Xform turn = ON_Xform::TranslationTransformation(0.21, -0.13, 0.4) *
                          ON_Xform::RotationTransformation(1.1, ON_3dVector(0.3, -0.5, 0.81), ON_3dPoint(0, 0, 0));
    // A plate and two ribs standing in it from one height, out over its side, the second rib
    // wider and longer than the first, taller or lower, or with a side just beside the first's:
    // on the second's foot the first's foot ends on the plate's side, and the plate's side meets
    // the second across the first's notch.
    const Solid plate = ns_curved::box(0, 3, 0, 1, 0, 0.5), inner = ns_curved::box(0.5, 1, 0.5, 1.5, 0.1, 1);
    auto two_ribs = [&](double x0, double top) {
        // The plate and the first rib, and what the second, lower than the first, adds beyond them.
        const double w = 1.2 - x0, h = top - 0.1;
        const double v = 1.5 + 0.5 * 1 * 0.9 - 0.5 * 0.5 * 0.4 + w * 1.4 * h - 0.5 * 1 * h - (w * 0.6 - 0.5 * 0.5) * std::min(h, 0.4);
        return std::pair{std::vector<Step>{{BOOLEAN_UNION, inner}, {BOOLEAN_UNION, ns_curved::box(x0, 1.2, 0.4, 1.8, 0.1, top)}}, v};
    };
    const auto [taller, taller_v] = two_ribs(0.3, 0.8);
    const auto [lower, lower_v] = two_ribs(0.3, 0.4);
    const auto [beside, beside_v] = two_ribs(0.498, 0.8);
    // Ribs on a plate whose sides cross the plate's sides, or each other's, at shallow angles:
    // a rib 0.0073 rad off the plate's sides; two ribs 0.0186 rad apart whose sides cross where
    // they leave the plate's side; two ribs crossing, one's corner on the other's foot.
    const Solid plate_a = ns_curved::box(0, 1.9190056906141515, 0, 1.0420701518346664, 0, 0.22231546064697472);
    const Solid rib_a = rib_at(0.2652222228258696, 0.96439777131509774, 0.94216741674295192,
                               std::atan2(0.0073283352473118785, 0.99997314739072019));
    const Solid plate_b = ns_curved::box(0, 2.4614541566136952, 0, 1.1355405475139233, 0, 0.35518176454661932);
    const Solid rib_b1 = rib_at(0.35112063739199806, 1.1274574305583263, 0.64577385900925091,
                                std::atan2(0.058938112258260338, 0.99826163851138383));
    const Solid rib_b2 = rib_at(0.29981681674391192, 1.0736192697151008, 1.0052275662993862,
                                std::atan2(0.040336178793927237, 0.99918616517659231));
    const Solid plate_c = ns_curved::box(0, 2.3749495468347552, 0, 1.0832269476879808, 0, 0.40334729038542927);
    const Solid rib_c1 = rib_at(0.29307882303355304, 1.3284630337411092, 0.56141229203821776,
                                std::atan2(-0.33720020300147652, 0.94143296261378218));
    const Solid rib_c2 = rib_at(0.44918612851388889, 1.4309147378412788, 1.4608050964067848,
                                std::atan2(0.39093713230683591, 0.92041738281266039));
    // Two ribs from one height whose feet run out over the plate's side 0.0134 rad apart, the
    // second's corner 8.6e-4 beyond the side: the second's side crosses the plate's side and the
    // first's foot 9.85e-5 apart, 4.6e-4 short of where the first's foot leaves the plate.
    const Solid plate_d = ns_curved::box(0, 1.7890426497439509, 0, 1.5577566183194516, 0, 0.20900892474085841);
    const Solid rib_d1 = rib_at(0.49736746475891602, 1.219880823591051, 1.3388476119151659,
                                std::atan2(0.21689779634724207, 0.97619431771533594));
    const Solid rib_d2 = rib_at(0.43796299358481339, 0.95177596013630428, 0.74860345182609425,
                                std::atan2(0.23000618248385107, 0.97318916764378616));
    // A rib 0.0386 rad off the plate's sides whose corner stands 8.3e-5 beyond the plate's side:
    // its end face keeps a strip that narrow beside its corner edge, below the plate's top.
    const Solid plate_e = ns_curved::box(0, 2.9874329095885548, 0, 1.1614788765898676, 0, 0.24855252630260566);
    const Solid rib_e = rib_at(0.48819182822459062, 0.90775782925882331, 0.1 + 0.56138090039343369,
                               std::atan2(0.038583352916410546, 0.99925538521327351));
    // Two ribs turned 0.0039 and -0.0092 rad, whose sides cross 8.8e-6 beyond the plate's side,
    // each leaving it 3.3e-3 from the other: their feet share a triangle that thin there.
    const Solid plate_f = ns_curved::box(0, 2.6067326941083073, 0, 1.4513496089469267, 0, 0.30197710491913282);
    const Solid rib_f1 = rib_at(0.34838021106288619, 1.2034259323392369, 0.1 + 0.89052698198359548,
                                std::atan2(0.003854907736997894, 0.99999256981556583));
    const Solid rib_f2 = rib_at(0.48393940303427446, 1.2793794858749457, 0.1 + 1.1149429784612952,
                                std::atan2(-0.0092112034029549362, 0.99995757596603541));
    // Two ribs 0.25 rad apart whose feet overlap beyond the plate's back side, the first's side
    // crossing the plate's side and the second's end there.
    const Solid plate_g = ns_curved::box(0, 2.1161190981926099, 0, 1.1124756828773317, 0, 0.2817682190298561);
    const Solid rib_g1 = rib_at(0.41358456903174934, 1.3656808058107863, 0.1 + 1.3756952601610188,
                                std::atan2(0.055819524931769636, 0.99844087488263));
    const Solid rib_g2 = rib_at(0.45634930525028033, 1.2376867334327251, 0.1 + 0.57969055242091116,
                                std::atan2(-0.30585575717831676, 0.95207786225753543));
    // A rib 0.49 rad off the plate's sides whose corner edge stands 5.5e-5 inside the plate's
    // side: the plate's top crosses the rib's end face from that side to the corner edge along a
    // line shorter than the tolerance.
    const Solid plate_h = ns_curved::box(0, 1.8477980254292401, 0, 1.5926769041468154, 0, 0.28780610202872442);
    const Solid rib_h = rib_at(0.20128399809557285, 1.4803682463801739, 0.1 + 1.2426221911288482,
                               std::atan2(-0.47376000923176326, 0.88065399201543371));
    // A rib 0.0138 rad off the plate's side, whose far corner stands 8.5e-6 inside it, leaving
    // the plate within the foot of a first rib: beyond where its side leaves the plate, the
    // plate's side runs on just outside its foot, 6.2e-4 to that corner.
    const Solid plate_i = ns_curved::box(0, 2.9672697134284092, 0, 1.3352632304386414, 0, 0.45475462550004725);
    const Solid rib_i1 = rib_at(0.40048733449525642, 0.81490325148886089, 0.1 + 0.89082242390354172,
                                std::atan2(0.55581646286897823, 0.83130503403011924));
    const Solid rib_i2 = rib_at(0.49715536458239129, 1.3030716206768163, 0.1 + 0.55147666468101875,
                                std::atan2(0.013841503631786824, 0.99990420179995809));
    // Two ribs from one foot, the second's corner edge 4e-5 outside the first's side: the first's
    // side crosses the second's 6.1e-5 short of that edge, whose strip the second's top and foot
    // cut again.
    const Solid rib_j1 = rib_at(0.34763127077614042, 1.2663126483707692, 0.1 + 1.3312048884103977,
                                std::atan2(0.5061623173786598, 0.86243823458023061));
    const Solid rib_j2 = rib_at(0.41278209596379223, 0.84212394817409397, 0.1 + 1.2747036008545265,
                                std::atan2(-0.18476445445934692, 0.98278283276028988));
    return {
        {"two ribs, the second's corner edge 4e-5 outside the first's side", rib_j1, {{BOOLEAN_UNION, rib_j2}},
         union_volume({prism_of(rib_j1), prism_of(rib_j2)})},
        {"plate and a rib whose corner edge stands 5.5e-5 inside the plate's side", plate_h, {{BOOLEAN_UNION, rib_h}},
         union_volume({prism_of(plate_h), prism_of(rib_h)})},
        {"plate and two ribs, the second's corner 8.5e-6 inside the plate's side", plate_i,
         {{BOOLEAN_UNION, rib_i1}, {BOOLEAN_UNION, rib_i2}},
         union_volume({prism_of(plate_i), prism_of(rib_i1), prism_of(rib_i2)})},
        {"plate and two ribs whose feet overlap beyond the plate's back side", plate_g,
         {{BOOLEAN_UNION, rib_g1}, {BOOLEAN_UNION, rib_g2}},
         union_volume({prism_of(plate_g), prism_of(rib_g1), prism_of(rib_g2)})},
        {"plate and two ribs whose sides cross 8.8e-6 beyond the plate's side", plate_f,
         {{BOOLEAN_UNION, rib_f1}, {BOOLEAN_UNION, rib_f2}},
         union_volume({prism_of(plate_f), prism_of(rib_f1), prism_of(rib_f2)})},
        {"plate and a rib whose corner stands 8.3e-5 beyond the plate's side", plate_e, {{BOOLEAN_UNION, rib_e}},
         union_volume({prism_of(plate_e), prism_of(rib_e)})},
        {"plate and a rib 0.0073 rad off its sides", plate_a, {{BOOLEAN_UNION, rib_a}},
         union_volume({prism_of(plate_a), prism_of(rib_a)})},
        {"plate and two ribs 0.0186 rad apart", plate_b, {{BOOLEAN_UNION, rib_b1}, {BOOLEAN_UNION, rib_b2}},
         union_volume({prism_of(plate_b), prism_of(rib_b1), prism_of(rib_b2)})},
        {"plate and two crossing ribs", plate_c, {{BOOLEAN_UNION, rib_c1}, {BOOLEAN_UNION, rib_c2}},
         union_volume({prism_of(plate_c), prism_of(rib_c1), prism_of(rib_c2)})},
        {"plate and two ribs from one height, the second's corner just beyond the plate's side", plate_d,
         {{BOOLEAN_UNION, rib_d1}, {BOOLEAN_UNION, rib_d2}}, union_volume({prism_of(plate_d), prism_of(rib_d1), prism_of(rib_d2)})},
        {"plate and two ribs on one foot, the second taller", plate, taller, taller_v},
        {"plate and two ribs on one foot, the second lower", plate, lower, lower_v},
        {"plate and two ribs on one foot, a side of one just beside the other's", plate, beside, beside_v},
        {"L-bracket less a hole through its base", base,
         {{BOOLEAN_UNION, rib}, {BOOLEAN_DIFF, cylinder_at(2, 1, 0.3, -0.2, 0.7)}}, l_bracket - ON_PI * 0.09 * 0.5},
        {"L-bracket less a hole through its rib", base, {{BOOLEAN_UNION, rib}, {BOOLEAN_DIFF, rib_hole}},
         l_bracket - ON_PI * 0.04 * 0.5},
        {"cylinder and two crossing bars, united", post, {{BOOLEAN_UNION, bar1}, {BOOLEAN_UNION, bar2}}, crossed},
        {"sphere within a cylinder less a half-space", ns_curved::sphere(R),
         {{BOOLEAN_INTERSECT, ns_curved::cylinder(a, -2, 2)}, {BOOLEAN_DIFF, ns_curved::box(-3, 3, -3, 3, 0.3, 3)}},
         in_cylinder - above},
        {"crossing cylinders of one radius, intersected", ns_curved::cylinder(q, -1, 1), {{BOOLEAN_INTERSECT, drill}},
         16 * q * q * q / 3},
        {"crossing cylinders of one radius, united", ns_curved::cylinder(q, -1, 1), {{BOOLEAN_UNION, drill}},
         2 * ON_PI * q * q * 2 - 16 * q * q * q / 3},
        {"crossing cylinders of one radius, one less the other", ns_curved::cylinder(q, -1, 1), {{BOOLEAN_DIFF, drill}},
         ON_PI * q * q * 2 - 16 * q * q * q / 3},
        {"cylinders of one radius crossing at 50 degrees off their middles, turned", ns_curved::moved(ns_curved::cylinder(q, -1, 1.1), turn),
         {{BOOLEAN_INTERSECT, ns_curved::moved(slanted, turn)}}, 16 * q * q * q / (3 * std::sin(0.87))},
        {"cylinders of one radius crossing at 50 degrees, one less the other, turned", ns_curved::moved(ns_curved::cylinder(q, -1, 1.1), turn),
         {{BOOLEAN_DIFF, ns_curved::moved(slanted, turn)}}, ON_PI * q * q * 2.1 - 16 * q * q * q / (3 * std::sin(0.87))},
    };
}

class BooleanSteps : public ::testing::TestWithParam<Chain> {};

TEST_P(BooleanSteps, EveryStepIsClosedAndTheLastHasTheVolume) {
    const Chain &c = GetParam();
    std::string why;
    const double got = steps_volume(c.first, c.steps, why);
    EXPECT_TRUE(why.empty()) << why;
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
INSTANTIATE_TEST_SUITE_P(Brackets, BooleanSteps, ::testing::ValuesIn(brackets()), chain_name);

// ---- Random chains against OCCT's chains of the same steps


int env_int(const char *name, int fallback) {
    const char *s = std::getenv(name);
    return s ? std::atoi(s) : fallback;
}

// The seeds run: NS_BOOLEAN_CHAIN_SEEDS of them from NS_BOOLEAN_CHAIN_SEED on.
std::vector<unsigned> chain_seeds() {
    const int n = std::max(1, env_int("NS_BOOLEAN_CHAIN_SEEDS", 1));
    const unsigned first = static_cast<unsigned>(env_int("NS_BOOLEAN_CHAIN_SEED", 20261231));
    std::vector<unsigned> out;
    for (int k = 0; k < n; ++k) out.push_back(first + 977u * static_cast<unsigned>(k));
    return out;
}

std::string chain_text(const RandomChain &c) {
    static const char *const ops[] = {"union", "intersection", "difference"};
    std::string s = c.first.text();
    for (const Step &st : c.steps) {
        s += "\n    " + std::string(ops[st.op]) + " " + st.tool.text();
        for (const auto &[op, t] : st.tool_steps) s += " (" + std::string(ops[op]) + " " + t.text() + ")";
    }
    return s;
}

// OCCT's chain of the same steps, or an empty result where OCCT fails a step; `volumes` takes
// each step's volume (0 for an empty result).
ns_test::OcctResult occt_chain(const RandomChain &c, std::vector<double> &volumes) {
    ns_test::OcctSolid part = c.first.occt();
    ns_test::OcctResult r;
    for (const Step &st : c.steps) {
        ns_test::OcctSolid tool = st.tool.occt();
        for (const auto &[op, t] : st.tool_steps) {
            ns_test::OcctSolid next;
            if (!ns_test::occt_boolean(tool, t.occt(), op, &next).closed) return {};
            tool = next;
        }
        ns_test::OcctSolid next;
        r = ns_test::occt_boolean(part, tool, st.op, &next);
        if (!r.done || !r.valid || (r.solids > 0 && !r.closed)) return {};
        volumes.push_back(r.solids > 0 ? r.trims_volume : 0.0);
        part = next;
    }
    return r;
}

// Where our chain's volume and OCCT's differ, the volume by lines across the chain's solids (no
// B-rep) referees a chain of primitives. A volume is within 1e-7 of the lines when it is so less
// their doubt, the spread of their two directions with what their unresolved parts may be off by,
// and beyond it when it is not so with the doubt added; lines that run out of their budget
// settle nothing. Ours stands when it is within at the end, whatever OCCT's is; OCCT's chain is
// then the one off where it is beyond, at the end or at the first step where the two chains part
// (its later steps build on a wrong solid). The lines take that step first, over fewer solids:
// where ours is beyond there, the chain is ours to mend and the end is not looked at. What the
// lines found ("" for a chain they cannot take), and whether ours stands.
struct Referee {
    std::string said;
    bool ours_stands = false;
};

enum class ByLines { Within, Beyond, Unsure };

ByLines by_lines(const ns_test::LineVolume &lines, double v) {
    if (lines.exhausted) return ByLines::Unsure;
    const double bar = 1e-7 * std::max(lines.volume, 1e-3), doubt = std::fabs(lines.first - lines.second) + lines.residual;
    const double off = std::fabs(v - lines.volume);
    return off <= bar - doubt ? ByLines::Within : off > bar + doubt ? ByLines::Beyond : ByLines::Unsure;
}

std::string lines_text(const ns_test::LineVolume &lines, double ours, double occt) {
    char s[240];
    if (lines.exhausted) {
        std::snprintf(s, sizeof s, "the lines ran out after %ld", lines.lines);
        return s;
    }
    std::snprintf(s, sizeof s, "by lines %.12g (within %.2g, %d unresolved to %.2g, %ld lines): ours off by %.3g, OCCT's by %.3g",
                  lines.volume, lines.spread(), lines.unresolved, lines.residual / lines.volume, lines.lines,
                  ours / lines.volume - 1, occt / lines.volume - 1);
    return s;
}

// What the lines may cost for one chain, at the step where the chains part and at the end
// together: a few minutes' work. A line costs one for each solid of the chain it crosses, four
// for a torus (whose quartic takes about as long as four other solids).
constexpr double kRefereeWork = 3e9;

long referee_lines(const RandomChain &c) {
    double cost = c.first.kind == Solid::Torus ? 4 : 1;
    for (const Step &st : c.steps) cost += st.tool.kind == Solid::Torus ? 4 : 1;
    return static_cast<long>(kRefereeWork / cost);
}

// `ours` and `occt`: each step's volume in the two chains.
Referee referee_chain(const RandomChain &c, const std::vector<double> &ours, const std::vector<double> &occt) {
    std::vector<std::pair<int, Solid>> steps;
    for (const Step &st : c.steps) {
        if (!st.tool_steps.empty()) return {};
        steps.push_back({st.op, st.tool});
    }
    size_t parted = 0;
    while (parted + 1 < steps.size() && std::fabs(ours[parted] - occt[parted]) <= 1e-7 * std::max(occt[parted], 1e-3)) ++parted;
    Referee r;
    std::string said;
    bool occt_off = false;
    long left = referee_lines(c);
    if (parted + 1 < steps.size()) {
        const std::vector<std::pair<int, Solid>> upto(steps.begin(), steps.begin() + static_cast<long>(parted + 1));
        const ns_test::LineVolume there = ns_test::line_volume(c.first, upto, 1e-10, false, left);
        left = std::max(left - there.lines, 1L);
        said = "at step " + std::to_string(parted + 1) + ", where the chains part, " + lines_text(there, ours[parted], occt[parted]);
        if (by_lines(there, ours[parted]) == ByLines::Beyond) {
            r.said = "ours off " + said;
            return r;
        }
        occt_off = by_lines(there, occt[parted]) == ByLines::Beyond;
        said += "; at the end, ";
    }
    const ns_test::LineVolume whole = ns_test::line_volume(c.first, steps, 1e-10, false, left);
    const ByLines end = by_lines(whole, ours.back());
    r.ours_stands = end == ByLines::Within;
    occt_off = occt_off || by_lines(whole, occt.back()) == ByLines::Beyond;
    said += lines_text(whole, ours.back(), occt.back());
    r.said = (r.ours_stands ? (occt_off ? "OCCT off " : "ours within the lines ") : end == ByLines::Beyond ? "ours off " : "undecided ") + said;
    return r;
}

class BooleanChainsRandom : public ::testing::TestWithParam<int> {};

// Chains of each class, every step's result a valid closed solid and the last one of OCCT's
// volume: refused and wrong together at most 1% of the chains OCCT finishes, on every seed run.
// NS_BOOLEAN_CHAIN_CHAINS chains per class and seed (3 by default).
TEST_P(BooleanChainsRandom, ChainsAgreeWithOcctsChainsOfTheSameSteps) {
    if (!ns_test::occt_available())
        GTEST_SKIP() << "built without OCCT (libocct-modeling-algorithms-dev): nothing to compare the chains with";
    const ChainClass cls = chain_classes()[static_cast<size_t>(GetParam())];
    const int chains = std::max(1, env_int("NS_BOOLEAN_CHAIN_CHAINS", 3));
    // NS_BOOLEAN_CHAIN_ONLY=i runs chain i of each seed alone.
    const int only = env_int("NS_BOOLEAN_CHAIN_ONLY", -1);
    for (const unsigned seed : chain_seeds()) {
        std::mt19937 rng = chain_rng(seed, GetParam());
        int judged = 0, refused = 0, wrong = 0;
        for (int i = 0; i < chains; ++i) {
            const RandomChain c = draw_chain(cls, rng);
            if (only >= 0 && i != only) continue;
            std::vector<double> occt_volumes, volumes;
            const ns_test::OcctResult occt = occt_chain(c, occt_volumes);
            if (!occt.done) continue;
            ++judged;
            std::string why;
            bool was_refused = false;
            const auto ours = run_steps(c.first, c.steps, why, &was_refused, &volumes);
            if (ours && occt.solids > 0) {
                const double v = ns_test::enclosed_volume(*ours);
                if (!(std::fabs(v - occt.trims_volume) <= 1e-7 * std::max(occt.trims_volume, 1e-3))) {
                    char s[160];
                    std::snprintf(s, sizeof s, "volume %.12g, OCCT's %.12g", v, occt.trims_volume);
                    why = s;
                }
            } else if (ours && ours->m_F.Count() > 0) {
                why = "OCCT's result is empty, ours is not";
            }
            if (!why.empty() && ours) {
                const Referee referee = referee_chain(c, volumes, occt_volumes);
                if (referee.ours_stands) {
                    std::printf("%s, seed %u chain %d: %s; %s\n", cls.name, seed, i, why.c_str(), referee.said.c_str());
                    continue;
                }
                if (!referee.said.empty()) why += "; " + referee.said;
            }
            if (why.empty()) continue;
            ++(ours || !was_refused ? wrong : refused);
            std::printf("%s, seed %u chain %d: %s\n  %s\n", cls.name, seed, i, why.c_str(), chain_text(c).c_str());
        }
        std::printf("%s, seed %u: %d chains judged, %d refused, %d wrong\n", cls.name, seed, judged, refused, wrong);
        EXPECT_LE(100 * (refused + wrong), judged) << cls.name << ", seed " << seed;
    }
}

std::string chain_class_name(const ::testing::TestParamInfo<int> &info) {
    static const char *const names[] = {"DrilledPlates", "TurnedParts", "Brackets", "RandomChains"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Classes, BooleanChainsRandom, ::testing::Range(0, static_cast<int>(chain_classes().size())),
                         chain_class_name);

// Identities between the booleans of random curved operands, by our own volumes: union and
// intersection hold both operands once, (A ∪ B) − B = A − B, (A − B) ∪ (A ∩ B) = A, A ∩ A = A.
// The quick default takes one pair of boxes and cylinders; with NS_BOOLEAN_CHAIN_CHAINS set,
// that many pairs of every kind, and (A ∪ B) − B too.
TEST(BooleanChainIdentities, HoldWithinARoundingOfTheVolumes) {
    const bool all_kinds = std::getenv("NS_BOOLEAN_CHAIN_CHAINS") != nullptr;
    const int pairs = std::max(1, env_int("NS_BOOLEAN_CHAIN_CHAINS", 1));
    // NS_BOOLEAN_CHAIN_ONLY=i runs pair i of each seed alone.
    const int only = env_int("NS_BOOLEAN_CHAIN_ONLY", -1);
    for (const unsigned seed : chain_seeds()) {
        std::mt19937 rng(seed * 31u + 7u);
        int judged = 0, failed = 0;
        for (int i = 0; i < pairs; ++i) {
            const Solid a = random_primitive(rng, all_kinds ? 5 : 2), b = random_primitive(rng, all_kinds ? 5 : 2);
            if (only >= 0 && i != only) continue;
            SCOPED_TRACE(a.text() + " and " + b.text());
            std::string why;
            auto vol = [&](const Solid &first, const std::vector<Step> &steps) {
                std::string w;
                const auto r = run_steps(first, steps, w);
                if (!r) why = w;
                return r ? ns_test::enclosed_volume(*r) : std::nan("");
            };
            const double va = a.volume(), vb = b.volume();
            const double u = vol(a, {{BOOLEAN_UNION, b}}), x = vol(a, {{BOOLEAN_INTERSECT, b}}), d = vol(a, {{BOOLEAN_DIFF, b}});
            // (A ∪ B) − B, whose second step cuts along the first one's curves again, takes the
            // longest: it runs in the opt-in target.
            const double ub = all_kinds ? vol(a, {{BOOLEAN_UNION, b}, {BOOLEAN_DIFF, b}}) : d;
            const double aa = vol(a, {{BOOLEAN_INTERSECT, a}});
            const double back = vol(a, {{BOOLEAN_DIFF, b}, {BOOLEAN_UNION, a, {{BOOLEAN_INTERSECT, b}}}});
            ++judged;
            const double tol = 1e-9 * (va + vb);
            const bool ok = std::fabs(u + x - va - vb) <= tol && std::fabs(d + x - va) <= tol && std::fabs(ub - d) <= tol &&
                            std::fabs(aa - va) <= 1e-9 * va && std::fabs(back - va) <= 1e-9 * va;
            if (ok) continue;
            ++failed;
            std::printf("identities, seed %u pair %d: %s; union %.12g, intersection %.12g, difference %.12g, "
                        "(A u B) - B %.12g, A n A %.12g, (A - B) u (A n B) %.12g, A %.12g, B %.12g\n  A: %s\n  B: %s\n",
                        seed, i, why.c_str(), u, x, d, ub, aa, back, va, vb, a.text().c_str(), b.text().c_str());
        }
        std::printf("identities, seed %u: %d pairs, %d fail\n", seed, judged, failed);
        EXPECT_LE(100 * failed, judged) << "seed " << seed;
    }
}

}  // namespace


namespace {

// A primitive of the random chains placed by the rows of its rigid motion.
Solid placed(Solid::Kind kind, double p0, double p1, double p2, const std::array<double, 12> &rows) {
    ON_Xform m(1.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = rows[static_cast<size_t>(4 * r + c)];
    return {kind, p0, p1, p2, m};
}

// A 45° cone of base radius r turned over, its base on z = top about (x, y), as the random
// drilled plates place their countersinks.
Solid countersink_down(double x, double y, double top, double r) {
    return placed(Solid::Cone, r, r, 0, {1, 0, 0, x, 0, -1, -1.2246467991473532e-16, y, 0, 1.2246467991473532e-16, -1, top});
}

struct LaterStep {
    const char *name;
    Solid first;
    std::vector<Step> before;  // the steps that make the part
    int op;                    // of the last step, which once left the result open
    Solid tool;
};

// Random chains reduced to the step that went wrong: a closed crossing whose curve on one
// surface runs seam to seam, refined with an end slipping across the seam; a result whose loops
// gap where a short edge went, which the next step could not locate points in; a crossing
// ending on an earlier result's edge, whose face loop, cut there, met the piece of itself it
// keeps as points instead of along the stretch they share; short stretches of one loop within
// the tolerance of each other, whose ends became one vertex, joined as one edge run there and
// back; a sphere through a plate and a rib on it, whose crossing on the sphere closes across a
// gap of 2.5e-10, and a second rib joined to what is left; a plate and a rib whose end face keeps
// a strip 8.3e-5 wide beside its corner edge, cut again by a hole; a countersink through a
// plate's side and over a hole's rim, whose crossings on the top face meet at the rim 3.6e-10
// apart; a blind hole closing a counterbore and two overlapping holes into a ring on the top
// face, whose merged holes enclose a piece of the face between them; a countersink widening a
// counterbore, and a wider one over it, whose base disc the first one's band meets along its rim
// alone; a counterbore through a plate's side whose floor cuts a cross hole, the crossing of its
// wall with the cross hole ending 9e-5 short of the cross hole's rim at the side; a cone passing
// 1e-4 inside the corner where a cylinder's cap meets a sphere and another cylinder, whose
// crossing with the cap runs 1.2e-4 from that corner, inside the cap; a rib across a plate's
// corner and a second rib whose side crosses the plate's side at a small angle within the first
// rib's foot, the feet sharing a sliver beyond the plate; two ribs across a plate's corner whose
// sides cross at a small angle within the plate, the crossing on the plate's top running on beside
// the first rib's side to the plate's edge; a countersink on one of two holes whose walls cross
// 4.2e-5 beside the other's seam, cutting the strip of that wall between the crossing and the seam;
// a plate and a rib beyond its side less a sphere through both, and a second rib whose foot spans
// the sphere's hollow, where the plate's side ends on the circle the sphere leaves on that foot
// and the first rib's end meets the plate's side: on that foot each of the two crossings ends on
// the other; a plate with a hole and a rib whose corner edge stands 9.1e-5 beyond the plate's side
// and whose side crosses the hole, the rib's side cut beside that edge and then along the hole; a
// plate and a rib beyond its side less a hole, or a sphere, through both, and a second rib over
// the hollow, whose foot the plate's side crosses up to the circle the hole or the sphere leaves
// on the first rib's foot; a cross hole under two coaxial counterbores whose side dips into the
// deeper one's wall 3.3e-4 below its floor, whose fitted crossing with the wall has a tangent
// across the crossing at the wall's top and was left unrefined there, ending 3.3e-5 short of the
// floor on the cross hole; a cylinder less two cylinders, with a box whose side the
// edge where the first two meet crosses twice, 0.032 apart, running within 4e-5 of it between, the
// side's crossing with the first cylinder coming within the tolerance of that edge 3.2e-3 before
// it passes it.
std::vector<LaterStep> later_steps() {
    return {
        {"sphere, within a cylinder, with a cone",
         placed(Solid::Sphere, 0.55448911644646015, 0, 0,
                {-0.10223735764591413, 0.44541943595190936, -0.88946559729866137, -0.25130280867406929,
                 0.92705344912944587, -0.28157518404188986, -0.24756275606192057, 0.079886031694032855,
                 -0.36072070242610077, -0.84989231188901748, -0.38414012161340505, 0.14820093691634761}),
         {{BOOLEAN_INTERSECT,
           placed(Solid::Cylinder, 0.51439660553270117, 1.7108048012518036, 0,
                  {0.12202347364109201, -0.95355957300805916, -0.27538048697256978, 0.28345262401717264,
                   0.053562600737003696, 0.28337609447689505, -0.9575118990807947, 0.91182600802897285,
                   0.99108088453105081, 0.10208883290404386, 0.085653666082895485, 0.13247787477432743})}},
         BOOLEAN_UNION,
         placed(Solid::Cone, 0.4820544193159525, 1.0366756233189902, 0,
                {0.19304753521362206, 0.80074673974991406, -0.56704259798345735, 0.27802750152566114,
                 -0.80625995375054094, 0.45880847996953888, 0.37341620972611383, 0.20172567363172103,
                 0.55917576496672428, 0.38509665992828951, 0.73418187554989001, -0.37277521149957771})},
        {"sphere less a box, within two cylinders",
         placed(Solid::Sphere, 0.43080267873511147, 0, 0,
                {-0.21473868331751178, 0.97605741504951282, 0.034629761967486419, 0.35329624636595891,
                 -0.94462921959904678, -0.19855534782788276, -0.26124971067667191, -0.20548232331524455,
                 -0.24811879285285443, -0.088812703910036775, 0.96464986822029397, -0.20739344535460436}),
         {{BOOLEAN_DIFF,
           placed(Solid::Box, 1.3827046965110283, 1.4986119390181303, 0.55471124732047072,
                  {0.79313794389717118, 0.38748939157482548, 0.46987676402173717, -1.007409069285679,
                   0.41971835361353688, 0.21129403370141031, -0.88271815148558563, -0.0089795666521113315,
                   -0.44132607626392273, 0.89733316150644893, 0.0049489059731793184, -0.56248545959775931})},
          {BOOLEAN_INTERSECT,
           placed(Solid::Cylinder, 0.67201497908360341, 1.2025432581434727, 0,
                  {0.40834163192402251, -0.41874736549574521, 0.81111513087107356, -0.61338632189117392,
                   0.89852229343107326, 0.027681961584666182, -0.43805410306284032, 0.51364767979754655,
                   0.16098074370865151, 0.90768075494261635, 0.38755754058179748, -0.18107679174047092})}},
         BOOLEAN_INTERSECT,
         placed(Solid::Cylinder, 0.37715632539723898, 1.4329945174752705, 0,
                {-0.9030118056303269, -0.42604911332542289, -0.055243388082897762, -0.091599098888624414,
                 0.33743312998018943, -0.62377498866267511, -0.70501322420976753, 0.51906090777337532,
                 0.26591081528217175, -0.65527621393844315, 0.70703926465400091, -0.35099064320761797})},
        {"sphere less a box, with a cylinder, within a torus, within a sphere",
         placed(Solid::Sphere, 0.88517136081789027, 0, 0,
                {-0.4071152746033968, -0.8321666862554371, 0.37650466062353855, -0.28903019534330188,
                 0.28848137789357858, -0.50826247983893036, -0.81144793190728104, 0.21226451832802218,
                 0.86662312904354422, -0.22173826434475841, 0.44698601133833105, 0.29237959394219781}),
         {{BOOLEAN_DIFF,
           placed(Solid::Box, 0.92978040697654663, 0.91300476822817156, 0.66789187791199833,
                  {0.12376382625265314, 0.87002874639649619, -0.47721326024644817, -0.40553031959960167,
                   0.98874593129740185, -0.067389885515672932, 0.13356678731263191, -0.53335931155890504,
                   0.084047597551247383, -0.48837340608792945, -0.86857781319346272, 0.71590681144858048})},
          {BOOLEAN_UNION,
           placed(Solid::Cylinder, 0.47425103883913616, 1.7797607864709093, 0,
                  {-0.36348523178321823, 0.61150690785817163, -0.70280707731015168, 0.22739431380872616,
                   0.69432872696487813, -0.32515411538769046, -0.64201434575699312, 0.29580180430739605,
                   -0.62111682088543663, -0.72134187656629623, -0.30639809386643124, 0.041585553972775802})},
          {BOOLEAN_INTERSECT,
           placed(Solid::Torus, 0.51153466501737088, 0.22914229602942163, 0,
                  {-0.60835470539169068, 0.69941621485515582, -0.37512865902977366, 0.26144838655436864,
                   0.77862567606043676, 0.61753026431083102, -0.1113482341109326, 0.24323307547024708,
                   0.15377453952854955, -0.35982402790514395, -0.9202608651544959, 0.30534872771804966})}},
         BOOLEAN_INTERSECT,
         placed(Solid::Sphere, 0.43624977354186256, 0, 0,
                {-0.95554820267105978, -0.075739201235702477, -0.28494070570609153, 0.11525647800658745,
                 0.19165027288457531, 0.57485039832464446, -0.79549807821846152, 0.21912952214790382,
                 0.22404866720285466, -0.81474572287442881, -0.53478182633897475, 0.3920349396361259})},
        {"cone with a cylinder and a sphere, with a torus",
         placed(Solid::Cone, 0.76987637760804839, 0.97525002916969505, 0,
                {-0.6789760187904601, 0.68789697200220623, -0.25649429197869622, 0.16523698681267712,
                 -0.72128861122055177, -0.69017088279824157, 0.058368586251712262, -0.039794548522595619,
                 -0.13687331818504422, 0.2246372819629277, 0.9647817298857414, -0.41788322284575424}),
         {{BOOLEAN_UNION,
           placed(Solid::Cylinder, 0.44341928260493585, 1.7995542535240627, 0,
                  {-0.099094479271502056, 0.99002450511818174, -0.10015869130239874, -0.053619813068906882,
                   -0.53562571364148037, -0.13789738310034938, -0.83312028340458166, 0.59189107855197864,
                   -0.83862111770689685, -0.028910050148259037, 0.54394745144771139, -0.37977309328660036})},
          {BOOLEAN_UNION,
           placed(Solid::Sphere, 0.78120723110262602, 0, 0,
                  {0.96438262764737992, -0.12084568642010711, 0.23529230239340185, -0.32477823106882464,
                   -0.26434425282533458, -0.47190836193420527, 0.84108537850493548, -0.0970079970203791,
                   0.0093948650948534329, -0.87332629527011729, -0.48704508877476771, -0.18584110362850131})}},
         BOOLEAN_UNION,
         placed(Solid::Torus, 0.68534658924533298, 0.24641683644506565, 0,
                {-0.59304169441385901, 0.79665749718058076, 0.11678347859484284, 0.013362045448178983,
                 0.62111159198002264, 0.54493328159557053, -0.56326557583215076, 0.24122251777640169,
                 -0.51236894811725364, -0.26150439918948892, -0.81798136299659285, 0.09148113672479613})},
        {"plate with a rib, less a sphere, with a second rib",
         ns_curved::box(0, 2.2791993742912156, 0, 1.6686007616982146, 0, 0.30035316123988787),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.25839524240202888, 0.93137941626082787, 1.1096148698794375,
                  {0.83862518387378282, -0.5447089139831145, 0, 0.35304186505466584, 0.5447089139831145,
                   0.83862518387378282, 0, -0.19166704892844866, 0, 0, 1, 0.10000000000000001})},
          {BOOLEAN_DIFF, placed(Solid::Sphere, 0.64075558220226425, 0, 0,
                                {1, 0, 0, 0.63978656416812185, 0, 1, 0, 0.68769722636851394, 0, 0, 1,
                                 0.1564984189943662})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.38950538646068833, 1.111549295474366, 1.0072905696363486,
                {0.99649394661655377, -0.083664893214327948, 0, 0.043585473298887067, 0.083664893214327948,
                 0.99649394661655377, 0, -0.040079419915440839, 0, 0, 1, 0.10000000000000001})},
        {"plate with a rib whose corner stands 8.3e-5 beyond the plate's side, less a hole through the rib's end",
         ns_curved::box(0, 2.9874329095885548, 0, 1.1614788765898676, 0, 0.24855252630260566),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.48819182822459062, 0.90775782925882331, 0.56138090039343369,
                  {0.99925538521327351, -0.038583352916410546, 0, 0.019663983851568534, 0.038583352916410546,
                   0.99925538521327351, 0, -0.01891936906484204, 0, 0, 1, 0.10000000000000001})}},
         BOOLEAN_DIFF,
         placed(Solid::Cylinder, 0.08718884874179858, 3.5, 0,
                {1, 0, 0, 0.4676459594515342, 0, 1, 0, 0.68716578613897028, 0, 0, 1, -0.5})},
        {"plate with a hole, countersunk across its side",
         ns_curved::box(0, 2.622769872756002, 0, 2.1660404639796171, 0, 0.65252289335710012),
         {{BOOLEAN_DIFF, placed(Solid::Cylinder, 0.13828147075233993, 1.0525228933571, 0,
                                {1, 0, 0, 0.1621300880819482, 0, 1, 0, 0.53867757403724836, 0, 0, 1, -0.2})}},
         BOOLEAN_DIFF,
         placed(Solid::Cone, 0.1447268161039979, 0.1447268161039979, 0,
                {1, 0, 0, 0.098894237156992831, 0, -1, -1.2246467991473532e-16, 0.39657767268035576, 0,
                 1.2246467991473532e-16, -1, 0.65252289335710012})},
        {"plate with a counterbore and two overlapping holes, a blind hole closing the ring",
         ns_curved::box(0, 1.5174653648957901, 0, 1.5936690186722582, 0, 0.4450141841865306),
         {{BOOLEAN_DIFF, cylinder_at(0.45423127363189214, 0.59528711634105946, 0.17181954092308091,
                                     0.31659360442753248, 0.64501418418653067)},
          {BOOLEAN_DIFF, cylinder_at(0.77167714566737056, 0.88067572469829325, 0.1491692263210444, -0.2,
                                     0.64501418418653063)},
          {BOOLEAN_DIFF, cylinder_at(0.76238234091632784, 0.67424408339495234, 0.15003096435744218, -0.2,
                                     0.64501418418653063)}},
         BOOLEAN_DIFF,
         cylinder_at(0.51431006958479253, 0.83207315986234742, 0.11858155801506524, 0.2220463904749109,
                     0.64501418418653063)},
        {"plate with a counterbore, countersunk, countersunk wider",
         ns_curved::box(0, 2.7993147303592512, 0, 2.8762446970264905, 0, 0.40161736482573968),
         {{BOOLEAN_DIFF, placed(Solid::Cylinder, 0.14396015162587961, 0.32172613166841274, 0,
                                {1, 0, 0, 0.5784252216284248, 0, 1, 0, 1.651565947234682, 0, 0, 1, 0.27989123315732695})},
          {BOOLEAN_DIFF, countersink_down(0.5784252216284248, 1.651565947234682, 0.40161736482573968, 0.15533136240388967)}},
         BOOLEAN_DIFF, countersink_down(0.5784252216284248, 1.651565947234682, 0.40161736482573968, 0.16198637322676754)},
        {"plate with a cross hole, counterbored across its side",
         ns_curved::box(0, 3.764447051731024, 0, 2.2253169684303895, 0, 0.66824788409786229),
         {{BOOLEAN_DIFF, placed(Solid::Cylinder, 0.13658805479520261, 4.1644470517310239, 0,
                                {6.123233995736766e-17, 0, 1, -0.2, 0, 1, 0, 1.2362855245580819, -1, 0,
                                 6.123233995736766e-17, 0.33412394204893114})}},
         BOOLEAN_DIFF,
         placed(Solid::Cylinder, 0.26865094077093526, 0.44649744335533292, 0,
                {1, 0, 0, 0.22659807205862365, 0, 1, 0, 1.1908855319865017, 0, 0, 1, 0.42175044074252932})},
        {"sphere with two cylinders and a box, within a cone passing 1e-4 inside a corner",
         placed(Solid::Sphere, 0.6374502423001126, 0, 0,
                {-0.55521993896148958, 0.10901331023758629, -0.82452830004229904, -0.17736829137565141,
                 -0.42015046083077101, 0.81881216208459695, 0.39117800741611042, -0.035591113923359396,
                 0.71777740953814539, 0.5636157746314342, -0.40881884612052555, -0.39132195990393592}),
         {{BOOLEAN_UNION,
           placed(Solid::Cylinder, 0.32442930686934562, 1.0068711383624986, 0,
                  {0.30952630908145817, -0.29967782663495124, 0.90243374505265583, -0.18185853299271953,
                   -0.77120818412489445, -0.63429865263032381, 0.053880942921767205, -0.28444399536883624,
                   0.55626558470319964, -0.7126418592074899, -0.42744611330564197, 0.27731304753973474})},
          {BOOLEAN_UNION,
           placed(Solid::Cylinder, 0.39051685759187305, 1.2566823502415281, 0,
                  {0.05557064742554263, -0.32778829343022914, 0.94311544247499424, -0.85299448288117308,
                   -0.87005877172552526, -0.47927184524310595, -0.11530928887448266, 0.24553085750905634,
                   0.48980571340907864, -0.81415805163823485, -0.31182852670090533, 0.22665159062116536})},
          {BOOLEAN_UNION,
           placed(Solid::Box, 1.3234329832904657, 0.85193712478001649, 0.60537484457349044,
                  {-0.047278188703110624, 0.61242740204179225, 0.78911181089963023, -0.85835390556562252,
                   0.30079830346873404, -0.74459586147983137, 0.59590048137036988, 0.33567875202849617,
                   0.95251517232182925, 0.26553658937225222, -0.14901397988533649, -0.72992734438018458})}},
         BOOLEAN_INTERSECT,
         placed(Solid::Cone, 0.7541410013048212, 1.2092907471151406, 0,
                {0.49694923164282789, 0.50467621115962213, 0.70593440421838871, -0.45959948096154174,
                 0.045735751538617919, 0.79713223187164384, -0.60207013374068785, 0.30930243610369756,
                 -0.86657354113820062, 0.33148473087142394, 0.37305250434529835, -0.27871876765967329})},
        {"plate with a rib across its corner and a second rib whose side crosses the plate's side at 0.0013 rad "
         "under the first one's foot",
         ns_curved::box(0, 2.5762126713095181, 0, 1.0207137921648197, 0, 0.3681365028178164),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.34422074144344528, 0.84302737533020056, 1.3667389366964331,
                  {0.86646403553272566, -0.4992394967631702, 0, 0.3163877306152223, 0.4992394967631702,
                   0.86646403553272566, 0, -0.18285176614794796, 0, 0, 1, 0.10000000000000001})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.43653724285841133, 0.80336461460131858, 0.44536575469280859,
                {0.99999918717671299, 0.0012750082012918851, 0, -0.00063709768900244157, -0.0012750082012918851,
                 0.99999918717671299, 0, 0.00063791051228945239, 0, 0, 1, 0.10000000000000001})},
        {"plate and a rib beyond its side less a sphere through both, and a second rib over the sphere's hollow",
         ns_curved::box(0, 1.73159323719944, 0, 1.5258007088738501, 0, 0.39409230424493502),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.26571482323666334, 0.969400948421965, 0.43639647348235178,
                  {0.8723946194521135, -0.48880223807896195, 0, 0.30820380931342423, 0.48880223807896195,
                   0.8723946194521135, 0, -0.18059842876553778, 0, 0, 1, 0.10000000000000001})},
          {BOOLEAN_DIFF, placed(Solid::Sphere, 0.49675586296400254, 0, 0,
                                {1, 0, 0, 0.2020268576115864, 0, 1, 0, 0.14703583279826449, 0, 0, 1, 0.45626594953017829})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.30434487763641743, 1.4432290426445258, 1.2083867889813789,
                {0.85460859165938419, -0.51927271742501924, 0, 0.33233206288281752, 0.51927271742501924,
                 0.85460859165938419, 0, -0.18694065454220166, 0, 0, 1, 0.10000000000000001})},
        {"plate with a hole and a rib whose corner edge stands 9.1e-5 beyond the plate's side, its side across the hole",
         ns_curved::box(0, 2.2563236927732122, 0, 1.7057250580201511, 0, 0.20612150959272207),
         {{BOOLEAN_DIFF, placed(Solid::Cylinder, 0.05552699357881366, 3.5, 0,
                                {1, 0, 0, 0.51706873827559297, 0, 1, 0, 0.46040382965379345, 0, 0, 1, -0.5})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.46194216245003489, 0.85769089344840155, 1.1461637791646568,
                {0.98884591245524922, -0.14894214118423812, 0, 0.080048114364494438, 0.14894214118423812,
                 0.98884591245524922, 0, -0.068894026819743659, 0, 0, 1, 0.10000000000000001})},
        {"plate and a rib beyond its side less a hole through both, and a second rib over the hole",
         ns_curved::box(0, 2.7178642301155573, 0, 1.6427927883207276, 0, 0.35025345488993248),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.45041095304026013, 1.3552819725974961, 0.50930912956690799,
                  {0.98825123989903596, -0.15283810662926353, 0, 0.082293433365113799, 0.15283810662926353,
                   0.98825123989903596, 0, -0.070544673264149704, 0, 0, 1, 0.10000000000000001})},
          {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.28988781817921921, 4, 0,
                                {1, 0, 0, 0.10874196677325966, 0, 1, 0, 0.95984115022831284, 0, 0, 1, -1})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.34464216819735488, 1.0404928100530408, 0.58499434644848625,
                {0.90589774365750142, -0.4234964911734781, 0, 0.25879937375798834, 0.4234964911734781,
                 0.90589774365750142, 0, -0.16469711741548976, 0, 0, 1, 0.10000000000000001})},
        {"plate and a rib beyond its side less a sphere through both, and a second rib over the hollow, across the first",
         ns_curved::box(0, 2.2348016384639129, 0, 1.0995573090536059, 0, 0.2024169509641823),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.20100670438818258, 1.0736510882940411, 0.72836101925616303,
                  {0.85286599894601767, 0.52212985725948624, 0, -0.18749792810275201, -0.52212985725948624,
                   0.85286599894601767, 0, 0.33463192915673429, 0, 0, 1, 0.10000000000000001})},
          {BOOLEAN_DIFF, placed(Solid::Sphere, 0.69123840895677291, 0, 0,
                                {1, 0, 0, 1.0419622979949166, 0, 1, 0, 1.0895948919621563, 0, 0, 1, 0.032295810749736344})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.33161944565441892, 1.3769419299475514, 0.87965286216399674,
                {0.98537953950609058, 0.17037359866706123, 0, -0.07787656908657592, -0.17037359866706123,
                 0.98537953950609058, 0, 0.092497029580485335, 0, 0, 1, 0.10000000000000001})},
        {"plate with a rib across its corner and a second rib whose side crosses the first one's at 0.0012 rad "
         "within the plate",
         ns_curved::box(0, 2.1536620899612839, 0, 1.4202672018823788, 0, 0.45663199278589528),
         {{BOOLEAN_UNION,
           placed(Solid::Box, 0.25031069030685055, 1.2348931441290416, 1.0275765581669751,
                  {0.97679717754672923, -0.21416646314664584, 0, 0.11868464279995827, 0.21416646314664584,
                   0.97679717754672923, 0, -0.095481820346687507, 0, 0, 1, 0.10000000000000001})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.23481702005145327, 1.3764487655314652, 1.3068361840630636,
                {0.97706968117200255, -0.21291979272590267, 0, 0.11792505577695006, 0.21291979272590267,
                 0.97706968117200255, 0, -0.094994736948952552, 0, 0, 1, 0.10000000000000001})},
        {"plate with two holes overlapping by 5.6e-4, their walls crossing 4.2e-5 beside the second's seam, "
         "countersunk on the first",
         ns_curved::box(0, 2.0755331803414068, 0, 2.1804561919005865, 0, 0.66212261447407739),
         {{BOOLEAN_DIFF, cylinder_at(1.5194871955810094, 0.88074406312553788, 0.10554286593671924, -0.2,
                                     0.86212261447407739)},
          {BOOLEAN_DIFF, cylinder_at(1.3451604218170019, 0.86358369118099909, 0.070182153894463944, -0.2,
                                     0.86212261447407739)}},
         BOOLEAN_DIFF, countersink_down(1.5194871955810094, 0.88074406312553788, 0.66212261447407739, 0.18735841549064816)},
        {"plate with two coaxial counterbores, a cross hole dipping into the deeper one's wall below its floor",
         ns_curved::box(0, 1.7949000541750484, 0, 2.3593702888702035, 0, 0.52647568345685491),
         {{BOOLEAN_DIFF, cylinder_at(0.18229426471226512, 1.004585989796055, 0.28609333862076453,
                                     0.30312799711203076, 0.72647568345685487)},
          {BOOLEAN_DIFF, cylinder_at(0.18229426471226512, 1.004585989796055, 0.23185303526327419,
                                     0.26357472157604345, 0.72647568345685487)}},
         BOOLEAN_DIFF,
         placed(Solid::Cylinder, 0.051126227807166032, 2.1949000541750485, 0,
                {6.123233995736766e-17, 0, 1, -0.2, 0, 1, 0, 1.2764291363126707, -1, 0, 6.123233995736766e-17,
                 0.26323784172842746})},
        {"cylinder less two cylinders, with a box whose side the edge of the first two crosses twice",
         placed(Solid::Cylinder, 0.41786246779597946, 1.1885650084814545, 0,
                {0.64923577276492472, 0.63855153939988663, -0.41321283001906683, -0.10800820856789978,
                 -0.51081142859566198, 0.76859133562220627, 0.385148079603848, -0.5572364528481315,
                 0.5635287000485335, -0.038978075074434987, 0.82517641379592388, -0.58897253737393052}),
         {{BOOLEAN_DIFF,
           placed(Solid::Cylinder, 0.64588895279185876, 0.89302825801393826, 0,
                  {-0.12300793425631529, -0.84303269066876874, 0.52360761126416966, -0.049752858656062687,
                   -0.93741487802882639, 0.27189638120633974, 0.21754471801700276, -0.26899449975716999,
                   -0.32576432364547608, -0.46407783867652269, -0.82371679908153661, 0.60272483873694016})},
          {BOOLEAN_DIFF,
           placed(Solid::Cylinder, 0.55124468678227134, 1.7660383928733792, 0,
                  {-0.18078922968691336, -0.38414971962189792, -0.90539728702025024, 0.41638210205637161,
                   0.98318660396371826, -0.09462392874555281, -0.15617430612955197, 0.49989810950257385,
                   -0.025677932461609043, -0.91840911636545375, 0.39479784543652641, 0.017194939048192914})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 1.0781581075191666, 1.3636721946618442, 0.86337956862675891,
                {0.040464549380965775, -0.81277867751233868, 0.58116558881672387, 0.51828262295545857,
                 -0.8208019463689713, 0.30463895478367076, 0.48319692886567595, -0.057669065952416498,
                 -0.56977783835483098, -0.49657419245225226, -0.65480324244011623, 1.1827678056268485})},
    };
}

// The last step of each case on the part the steps before it build, and the step's counterpart
// (the part less the tool, or for a difference the part within it): both closed solids, and the
// step's volume the one inclusion and exclusion give from the counterpart's, the part's and the
// tool's volumes.
void expect_later_steps_add_up(const std::vector<LaterStep> &cases) {
    auto volume = [](const ON_Brep &a, const ON_Brep &b, int op, std::string &why) {
        ON_Brep out;
        ns_test::LogCapture log;
        if (ON_Boolean(&out, &a, &b, op) != 0 || !ns_test::validity_text(out).empty() || !out.IsSolid() ||
            ns_test::unmated_edges(out) != 0) {
            why = refusal(log.text());
            return std::nan("");
        }
        return ns_test::enclosed_volume(out);
    };
    for (const LaterStep &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto part = run_steps(c.first, c.before, why);
        ASSERT_TRUE(part) << why;
        const auto tool = c.tool.brep();
        const double vp = ns_test::enclosed_volume(*part), vt = c.tool.volume();
        const double step = volume(*part, *tool, c.op, why);
        const double other = volume(*part, *tool, c.op == BOOLEAN_DIFF ? BOOLEAN_INTERSECT : BOOLEAN_DIFF, why);
        ASSERT_FALSE(std::isnan(step) || std::isnan(other)) << why;
        // A union holds the tool and what the part has beyond it; an intersection is the part
        // less what lies beyond the tool, and a difference the part less what lies within it.
        const double tol = kRel * (vp + vt);
        EXPECT_NEAR(step, c.op == BOOLEAN_UNION ? vt + other : vp - other, tol);
    }
}

}  // namespace

// One case a test: each takes seconds.
class BooleanStepsLater : public ::testing::TestWithParam<int> {};

TEST_P(BooleanStepsLater, StepsOfRandomChainsCloseAndAddUp) {
    expect_later_steps_add_up({later_steps()[static_cast<size_t>(GetParam())]});
}

INSTANTIATE_TEST_SUITE_P(RandomChains, BooleanStepsLater, ::testing::Range(0, static_cast<int>(later_steps().size())));

// A cylinder with a torus, then a sphere whose crossing with the torus ends on the first
// result's edge: the torus face, cut there, ran through short edges of that edge twice, in
// place, and so closed the shell only in appearance, a piece too large, or was refused. Each of
// the second step's booleans is a closed solid and adds up with the intersection.
TEST(BooleanStepsIdentities, CrossingEndingOnAnEarlierEdgeCutsTheFaceOnce) {
    const Solid cylinder = placed(Solid::Cylinder, 0.68721719112473445, 0.84127830469073006, 0,
                                  {0.67101082633295162, -0.56071353245059485, 0.48512349507186847, -0.16626200744850975,
                                   0.048652032816165147, -0.61958486446449768, -0.78342043337493106, 0.64330876849989005,
                                   0.73984961353428058, 0.5492858365671609, -0.38846829870645827, 0.29458148638313614});
    const Solid torus = placed(Solid::Torus, 0.81617234957679385, 0.34543543078008315, 0,
                               {0.82849034273717681, -0.53517633745828541, -0.16489402601662337, -0.025874024770213333,
                                0.52826961728047284, 0.84460678389714816, -0.087009149250287049, -0.22525502126062755,
                                0.1858358508188829, -0.015022264131997476, 0.9824659628357465, 0.035176285936521168});
    const Solid sphere = placed(Solid::Sphere, 0.94412737382326872, 0, 0,
                                {0.30560118214871612, 0.54972979605921291, 0.77743492897734101, -0.21098873358250125,
                                 0.91891559303275394, 0.043589796530921321, -0.39203834317532582, -0.22089738392824232,
                                 -0.24940338881131718, 0.83420445992759396, -0.49183418820405489, -0.16450360656237112});
    std::string why;
    const auto part = run_steps(cylinder, {{BOOLEAN_UNION, torus}}, why);
    ASSERT_TRUE(part) << why;
    const auto tool = sphere.brep();
    const double vp = ns_test::enclosed_volume(*part), vs = sphere.volume();
    auto volume = [&](int op) {
        ON_Brep out;
        ns_test::LogCapture log;
        if (ON_Boolean(&out, part.get(), tool.get(), op) != 0 || out.m_F.Count() == 0 || !out.IsSolid() ||
            ns_test::unmated_edges(out) != 0)
            return std::nan("");
        return ns_test::enclosed_volume(out);
    };
    const double x = volume(BOOLEAN_INTERSECT), u = volume(BOOLEAN_UNION), d = volume(BOOLEAN_DIFF);
    ASSERT_FALSE(std::isnan(x) || std::isnan(u) || std::isnan(d));
    const double tol = kRel * (vp + vs);
    EXPECT_NEAR(u + x, vp + vs, tol);
    EXPECT_NEAR(d + x, vp, tol);
}

// A box less a cylinder, then with a sphere that the box's face and the cylinder's cap, meeting
// in an edge just inside the sphere, cut off a sliver of, 3e-4 wide: every point of the sliver
// lies within the tolerance of both faces, on their inner side, and the sliver was left out,
// the two faces closing on each other across it (1.4e-6 short in both the intersection and the
// difference, which still added up). Each is the closed solid of the volume the lines across the
// three solids give.
TEST(BooleanStepsIdentities, SliverOfASphereByAnEdgeOfTwoFacesInsideItIsKept) {
    const Solid box = placed(Solid::Box, 1.3326338579772739, 0.8621646675544874, 1.2881155639212816,
                             {0.86468175958905036, -0.45818989480527006, -0.20588218702043998, -0.4367360059785737,
                              -0.27312187938912202, -0.084858152783864771, -0.95822937384796558, 0.56643285751038119,
                              0.42158023392106242, 0.88479439092053813, -0.19851698205094825, -0.35507810873157752});
    const Solid cylinder = placed(Solid::Cylinder, 0.27723289714396437, 1.2479242600884985, 0,
                                  {0.90020864742273854, 0.4052408544763102, -0.15938707905170246, -0.035782350644681077,
                                   0.24015685555764277, -0.76734099304557013, -0.5945691592409621, 0.22872873457712889,
                                   -0.3632479536542349, 0.49695839891800708, -0.78808836681609673, 0.63975476525383346});
    const Solid sphere = placed(Solid::Sphere, 0.42936789748446824, 0, 0,
                                {0.32931506536880895, -0.93902385186672721, -0.098923168906538878, -0.086805061347256629,
                                 -0.91165946161335232, -0.34348462660519186, 0.22559994977114733, 0.33796806043926875,
                                 -0.24582232154950787, 0.015890780700336574, -0.96918464149858652, 0.17472716408341349});
    // By lines across the three solids, to 1e-12 (their two directions within 2e-13 of each other).
    const struct {
        int op;
        double volume;
    } cases[] = {{BOOLEAN_INTERSECT, 0.11386546095865296}, {BOOLEAN_DIFF, 1.0916945772907405}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op == BOOLEAN_INTERSECT ? "intersection" : "difference");
        std::string why;
        const double got = steps_volume(box, {{BOOLEAN_DIFF, cylinder}, {c.op, sphere}}, why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_NEAR(got, c.volume, kRel * c.volume);
    }
}

// A chain whose last step unites a part with a torus that overlaps a third of it: OCCT's chain
// finds them apart (two solids, the volumes added). The union is what inclusion and exclusion
// give from the overlap, and (with the heavier runs) the volume the lines across the chain's
// primitives give.
TEST(BooleanStepsIdentities, ChainOfPrimitivesHasTheVolumeByLines) {
    const Solid first = placed(Solid::Torus, 0.63011788526635204, 0.17977514900704594, 0,
                               {-0.69977625773089525, -0.60862549775275965, -0.37401629991398666, -0.1077168364748427,
                                -0.034783212141910769, 0.55197550428677489, -0.8331345454489637, 0.24545063650527288,
                                0.71351476317539109, -0.56999828609616554, -0.40742930255223331, -0.11817776038083155});
    const std::vector<std::pair<int, Solid>> steps = {
        {BOOLEAN_DIFF, placed(Solid::Cone, 0.5570614013530002, 0.91545172948816322, 0,
                              {-0.5772185963782599, -0.54542352213496659, -0.60772680827572434, 0.28203626744633936,
                               -0.78477738844730571, 0.16481669748271555, 0.59746121783151551, -0.51868993303532063,
                               -0.22570587625699545, 0.82179598303519263, -0.52317131007948348, 0.048096049017352011})},
        {BOOLEAN_INTERSECT, placed(Solid::Cylinder, 0.69995257939952382, 1.5488674433481568, 0,
                                   {-0.60309848231182217, 0.7974789817900686, -0.017305901775178267, -0.18939335757199918,
                                    -0.1175351886680216, -0.11030372221817086, -0.9869237905175805, 0.62151693915731321,
                                    -0.78895988494849933, -0.59317818778836773, 0.16025585004660114, -0.0178471104210568})},
        {BOOLEAN_INTERSECT, placed(Solid::Cylinder, 0.52037708808741123, 1.6867311077536222, 0,
                                   {0.77271813005910273, 0.078017125953974142, -0.62993652024298874, 0.9225628283510432,
                                    -0.22809370048985922, -0.89200051024987848, -0.39026702846999345, 0.59334685062661974,
                                    -0.59235120939760555, 0.44525096043898432, -0.67146975133162612, 0.41789524992846816})},
        {BOOLEAN_UNION, placed(Solid::Torus, 0.87499687997566422, 0.25430911044631666, 0,
                               {0.93717654008827578, -0.16161540938930929, 0.3091611103552554, -0.32886669372297633,
                                0.26109758293528834, 0.91268932778311251, -0.31436641540749927, -0.071399371626560459,
                                -0.23136158906248605, 0.37533804816290089, 0.89754841914391736, 0.36094298715683715})},
    };
    std::vector<Step> before;
    for (size_t k = 0; k + 1 < steps.size(); ++k) before.push_back({steps[k].first, steps[k].second});
    std::string why;
    const auto part = run_steps(first, before, why);
    ASSERT_TRUE(part) << why;
    const Solid &torus = steps.back().second;
    const auto tool = torus.brep();
    ON_Brep united, common;
    ASSERT_EQ(ON_Boolean(&united, part.get(), tool.get(), BOOLEAN_UNION), 0);
    ASSERT_EQ(ON_Boolean(&common, part.get(), tool.get(), BOOLEAN_INTERSECT), 0);
    const double vp = ns_test::enclosed_volume(*part), vu = ns_test::enclosed_volume(united);
    // A third of the part lies in the torus.
    const double overlap = ns_test::enclosed_volume(common);
    EXPECT_GT(overlap, 0.3 * vp);
    EXPECT_NEAR(vu, vp + torus.volume() - overlap, kRel * vu);
    // The lines take a minute: with the heavier runs only.
    if (std::getenv("NS_BOOLEAN_CHAIN_CHAINS") == nullptr) return;
    const ns_test::LineVolume lines = ns_test::line_volume(first, steps, 1e-10, false);
    ASSERT_EQ(lines.unresolved, 0);
    ASSERT_LE(lines.spread(), 1e-10);
    EXPECT_NEAR(vu, lines.volume, kRel * lines.volume);
}

namespace {

// Random pairs whose second step meets a face of one result on the rim of a face of the other,
// along the crossing of the first step: a cone's side left as a band a hundredth of its height
// wide standing on the cone's base plane (its rim circle exact, as a cylinder's is), and a
// plane's face smaller than the patches of the round surface it crosses (a box's face inside a
// cone, a cylinder's cap within a sphere at 9°), whose patches stop splitting at half the size
// of the round surface's last ones. And a box and a cylinder whose union keeps a piece of the
// cylinder with a trim along its domain's side, past it by a rounding: the cylinder's face takes
// that trim as it is, exact, where a curve pulled back from its edge bounds a volume 5e-9 off.
struct CutAgainPair {
    const char *name;
    Solid a, b;
    bool through_union;  // (A ∪ B) − B = A − B as well
};

std::vector<CutAgainPair> cut_again_pairs() {
    return {
        {"cone and torus: a band of the cone on its base",
         placed(Solid::Cone, 0.59642685938979723, 1.2068324482176997, 0,
                {0.0067384404230291794, -0.91715106751303865, 0.39848276346707756, -0.39972563832037555,
                 0.99967524599117363, -0.003615247069793659, -0.025225632620628324, 0.03761213715243597,
                 0.024576329529688634, 0.39852333601474071, 0.9168288579001701, -0.13513750815146813}),
         placed(Solid::Torus, 0.50019348795824814, 0.21100579749572032, 0,
                {-0.8753148593808997, 0.47093812729399376, -0.10973229792463796, 0.2294477452288356,
                 0.1939680633292373, 0.13408370279076254, -0.97180139486122541, -0.16772072893944073,
                 -0.44294501617616194, -0.87191676260222484, -0.20871241395268036, -0.10070997494148137}),
         false},
        {"box and cone: a band of the cone on its base",
         placed(Solid::Box, 0.57068160671463108, 1.4736856718992568, 0.77939523176790015,
                {0.051229269271013567, 0.65297052572150283, -0.75564876398293823, -0.46137403867349513,
                 -0.27407840865454369, 0.73678307274964894, 0.6180871537404562, -0.8749289004998646,
                 0.96034191196643659, 0.17544285750229233, 0.2167099810162868, -0.17792227846539316}),
         placed(Solid::Cone, 0.48057666891961337, 1.2746114515453115, 0,
                {0.05366090368533516, 0.50507659563946594, -0.86140474804410083, 0.1197981778647306,
                 0.97813788864648454, 0.14698190107064402, 0.14711421260998897, -0.30652532530219467,
                 0.2009148531340349, -0.85046690311552231, -0.4861473732267021, 0.14520344869137553}),
         true},
        {"cone and box: a small face of the box inside the cone",
         placed(Solid::Cone, 0.45584880269430228, 1.4217391501028411, 0,
                {-0.18123527552250684, -0.2237272247304522, -0.95765333175460243, 0.64549741961802876,
                 -0.46306683973094459, -0.83965979240421751, 0.28379664367518803, 0.12366118119818797,
                 -0.86759603321354384, 0.49489146480224905, 0.048575314903844036, -0.34190873309468028}),
         placed(Solid::Box, 0.92130261309435535, 1.1320056078719354, 0.80189160001227311,
                {0.83764945891803166, 0.54257218641941229, 0.06291904718276789, -0.53652756015535075,
                 0.19753956870515413, -0.40831971673446987, 0.89120880141618009, 0.12886263682281662,
                 0.5092361954634711, -0.73409156884542748, -0.4492082654848959, 0.47086866097643815}),
         false},
        {"cylinder and sphere: a small piece of the cap within the sphere",
         placed(Solid::Cylinder, 0.39556492832732282, 1.5940880831308681, 0,
                {-0.2755736459792002, -0.43022989411628432, -0.85962864299092634, 0.62905630965430404,
                 0.17317987663086062, -0.90184212253800489, 0.39584026620123725, -0.46457107886015564,
                 -0.94555163580412183, -0.03978723695907066, 0.32303108179138473, -0.15485277897910904}),
         placed(Solid::Sphere, 0.67217733521284539, 0, 0,
                {0.99974108041380916, 0.021775001224031601, 0.0066046540199231688, -0.24752668190471783,
                 0.022441984153228595, -0.99150579773724945, -0.12811171063054838, -0.29032834685084352,
                 0.0037589200970094831, 0.12822676154029838, -0.99173775169879996, 0.17715900321735689}),
         false},
        {"box and cylinder: a trim past the side of its domain",
         placed(Solid::Box, 1.3910600752421152, 1.2708954852441332, 0.6595104012847639,
                {0.96609425812737293, -0.16766504792695847, -0.19634234417713251, -0.15088097194575034,
                 0.23455103936712773, 0.25205539186155801, 0.93885775779151781, -0.90531326530480616,
                 -0.1079244844561276, -0.95307738989924995, 0.28283527806430353, 0.84785351340829718}),
         placed(Solid::Cylinder, 0.57061834592283167, 1.5001145831424703, 0,
                {-0.27523157764624395, -0.44302632245825141, -0.85321466013862979, 0.5864210644973793,
                 0.74468382665213761, -0.6595399094936325, 0.10224043284269008, -0.36777719400636522,
                 -0.60802432269530893, -0.60723536243720933, 0.51144074692642749, -0.65055169169634242}),
         true},
        {"cone and cylinder: a band of the cone by its base rim just under the cylinder's cap",
         placed(Solid::Cone, 0.76592842859914723, 0.9297577523265721, 0,
                {-0.92431295606241237, 0.0029360463890392204, -0.38162408059079073, 0.2959872844794435,
                 -0.0088360196076472733, 0.99953770396813224, 0.029091289136228542, -0.1557822238682709,
                 0.38153307066708936, 0.030261493316024339, -0.92385970688715835, 0.24341951151384722}),
         placed(Solid::Cylinder, 0.30626086815485742, 1.2478120055243016, 0,
                {-0.56282650349797625, 0.71269804679114945, 0.41867388390049287, 0.1218427867458497,
                 0.33551971212300158, -0.26592557650555326, 0.90372015056492327, -0.63069713000812944,
                 0.75541568009748183, 0.64911099348283252, -0.089454281074687891, 0.043093970186173169}),
         true},
        {"cylinder and sphere: thin bands of each meeting along their common rim",
         placed(Solid::Cylinder, 0.64444911713617725, 1.1101614630953269, 0,
                {0.79657586481125764, 0.34966971032355965, 0.49315107754362131, -0.17920696110450557,
                 0.059361389519322377, -0.85704765740395916, 0.51180615312120026, -0.020647185929603684,
                 0.60161708505870426, -0.37841829583230258, -0.70346035875864676, 0.49584583637029461}),
         placed(Solid::Sphere, 0.90470839411378834, 0, 0,
                {-0.63709150017588057, 0.66747098033511854, 0.38548269846274752, 0.016046635690563638,
                 0.25595998403235032, -0.28853029442300704, 0.92262384305540879, 0.034757627150305725,
                 0.72704807748718014, 0.68646395361347889, 0.012974336651508045, 0.10031941594638671}),
         true},
        {"torus and torus: two branches of the crossing passing close by each other",
         placed(Solid::Torus, 0.76500136426902809, 0.14279011892504845, 0,
                {-0.64678948652330703, -0.19862940897955025, -0.73634891051141738, 0.25657868310795651,
                 -0.26089936094189403, -0.84961561403143371, 0.4583501192910297, -0.16443448564475369,
                 -0.71665534504601869, 0.48856899848683027, 0.49770016087454449, -0.10887592213581954}),
         placed(Solid::Torus, 0.69315296113602565, 0.24925811204395643, 0,
                {0.0067537086146629566, -0.35498858590409849, 0.93484623938793099, 0.10487319690228536,
                 0.36081215628798097, -0.87102542834381147, -0.33336060213123198, -0.057107518216463926,
                 0.93261405484517856, 0.33955530780167242, 0.12220154519868276, 0.1727981245258382}),
         true},
        {"cone and cone: all but touching over a thin band, their intersection 1.6e-7 of volume",
         placed(Solid::Cone, 0.41438488359480941, 1.2248139017493691, 0,
                {0.3279480657910967, 0.83169941191611907, -0.44802472516844433, 0.019642166196389144,
                 -0.42389787259367762, 0.55338165454449473, 0.71699326218880999, -0.66583327332811026,
                 0.84425153820080934, -0.045219825651798218, 0.53403605460079961, -0.0013051364047632352}),
         placed(Solid::Cone, 0.38790403151976793, 1.1985894540074136, 0,
                {-0.31716909046067077, 0.46444330840961812, -0.8268592270331625, 0.61658035126611199,
                 0.68892340889370962, -0.48635410552166181, -0.53744229524712195, 0.53451446055281404,
                 -0.65175785743987857, -0.74010276132152908, -0.165709377977308, 0.35928465200244808}),
         true},
    };
}

class BooleanStepsCutAgain : public ::testing::TestWithParam<int> {};

TEST_P(BooleanStepsCutAgain, IdentitiesHold) {
    const CutAgainPair p = cut_again_pairs()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(p.name);
    expect_cut_again_identities(p.a, p.b, p.through_union);
}

std::string cut_again_name(const ::testing::TestParamInfo<int> &info) {
    static const char *const names[] = {"ConeBandOnItsBaseAndTorus", "BoxAndConeBandOnItsBase", "ConeAndSmallBoxFace",
                                        "CylinderCapWithinSphere", "BoxAndCylinderTrimPastItsDomain",
                                        "ConeBandJustUnderACylinderCap",
                                        "CylinderAndSphereBandsOnTheirRim", "ToriWhoseBranchesPassCloseBy",
                                        "ConesAllButTouchingOverABand"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Pairs, BooleanStepsCutAgain, ::testing::Range(0, static_cast<int>(cut_again_pairs().size())),
                         cut_again_name);

}  // namespace
// ---- Features within the tolerance of each other, and crossings the fit links wrong

namespace {

// The area common to two discs of radii a and b whose centres lie d apart.
double lens_area(double a, double b, double d) {
    if (d >= a + b) return 0.0;
    if (d <= std::fabs(a - b)) return ON_PI * std::min(a, b) * std::min(a, b);
    const double ka = std::acos((d * d + a * a - b * b) / (2 * d * a)),
                 kb = std::acos((d * d + b * b - a * a) / (2 * d * b));
    return a * a * ka + b * b * kb -
           0.5 * std::sqrt((-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b));
}

// The integral of f over [a, b], split at the points given: on each piece y = lo + (hi − lo)(1 −
// cos θ) / 2 takes the square-root ends of circles' chords away, and Simpson's rule on θ does the
// rest.
double integral(const std::function<double(double)> &f, double a, double b,
                std::vector<double> at = {}) {
    at.push_back(a);
    at.push_back(b);
    std::sort(at.begin(), at.end());
    double sum = 0.0;
    constexpr int n = 2000;
    for (size_t k = 0; k + 1 < at.size(); ++k) {
        const double lo = std::max(a, at[k]), hi = std::min(b, at[k + 1]);
        if (!(hi > lo)) continue;
        auto g = [&](double th) {
            return f(lo + (hi - lo) * (1 - std::cos(th)) / 2) * (hi - lo) / 2 * std::sin(th);
        };
        double s = g(0) + g(ON_PI);
        for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * g(ON_PI * i / n);
        sum += s * ON_PI / (3 * n);
    }
    return sum;
}

// Half the chord of a circle of radius r at distance x from its centre, 0 beyond it.
double half_chord(double r, double x) {
    return std::sqrt(std::max(0.0, r * r - x * x));
}

// A hole through a plate of thickness t and length x1 along x, about the line y, z = t / 2.
Solid cross_hole(double y, double r, double t, double x1) {
    const ON_Xform along_x =
        ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
    return ns_curved::moved(ns_curved::cylinder(r, -0.2, x1 + 0.2),
                            ON_Xform::TranslationTransformation(0, y, t / 2) * along_x);
}

}  // namespace

// A hole whose side passes 8.8e-5 beyond the seam line along the bottom of a cross hole: the
// crossing runs just across the seam and meets it at a shallow angle, and both sides of the
// seam must be cut at the same two points. The crossing there is fitted, and the volume is held
// to the bar the random chains are judged by.
TEST(BooleanStepsNearTolerance, HoleJustAcrossACrossHolesSeam) {
    const double X = 3.8116510644158086, Y = 1.9311511164656001, t = 0.6122848373997356;
    const double y0 = 1.5834994617459024, r = 0.19601321930259694;
    const double cx = 0.30221226059866169, cy = 1.664160843125476, a = 0.080748159148137891;
    const Solid plate = ns_curved::box(0, X, 0, Y, 0, t);
    const Step cross{BOOLEAN_DIFF, cross_hole(y0, r, t, X)}, hole{BOOLEAN_DIFF, cylinder_at(cx, cy, a, -0.2, t + 0.2)};
    const double shared = integral([&](double y) { return 4 * half_chord(a, y - cy) * half_chord(r, y - y0); },
                                   cy - a, cy + a, {y0});
    const double volume = X * Y * t - ON_PI * r * r * X - ON_PI * a * a * t + shared;
    std::string why;
    const double got = steps_volume(plate, {cross, hole}, why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_NEAR(got, volume, 1e-7 * volume);
}

// A through hole whose rim passes 6.6e-5 outside a counterbore's, within the tolerance: the
// strip between the rims is cut from the top face and located inside the hole, and the hole's
// wall runs up to the top along it, so that the faces meet edge to edge. Either order.
TEST(BooleanStepsNearTolerance, HoleRimJustOutsideACounterbore) {
    const double X = 2.3997506983005987, Y = 2.109455233952346, t = 0.63276471510276044;
    const double bx = 0.52671334403758863, by = 0.95579681727840038, R = 0.29611709773637213,
                 z0 = 0.36214692035817975;
    const double hx = 0.52647166145239477, hy = 0.81914608785932763, r = 0.15953256374158481;
    const Solid plate = ns_curved::box(0, X, 0, Y, 0, t);
    const Step bore{BOOLEAN_DIFF, cylinder_at(bx, by, R, z0, t + 0.2)},
        hole{BOOLEAN_DIFF, cylinder_at(hx, hy, r, -0.2, t + 0.2)};
    ASSERT_GT(std::hypot(hx - bx, hy - by) + r - R, 6e-5);
    const double want = X * Y * t - ON_PI * R * R * (t - z0) - ON_PI * r * r * t +
                        lens_area(R, r, std::hypot(hx - bx, hy - by)) * (t - z0);
    for (const bool bore_first : {true, false}) {
        SCOPED_TRACE(bore_first ? "counterbore first" : "hole first");
        std::string why;
        const double got = steps_volume(
            plate, bore_first ? std::vector<Step>{bore, hole} : std::vector<Step>{hole, bore}, why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_NEAR(got, want, kRel * want);
    }
}

// A vertical hole biting into holes across the plate, over the seam along their bottoms: the
// fit links the points of the crossing beyond the seam into one polyline closed across the
// bite, along the seam and off the vertical hole, which is opened there so that the crossing is
// refined and the faces close. One cross hole, and a second overlapping it.
TEST(BooleanStepsNearTolerance, VerticalHoleBitingIntoCrossHolesAcrossTheirSeam) {
    const double X = 2.9832319219733714, Y = 2.2005916587290377, t = 0.63800387661721014;
    const double y2 = 0.77417710943111429, r2 = 0.14132081703117427, y6 = 0.59798878159302804,
                 r6 = 0.1608456515547266;
    const double cx = 2.074296546629272, cy = 0.78137821274925079, r7 = 0.18855054866270776;
    const Solid plate = ns_curved::box(0, X, 0, Y, 0, t);
    const Step wide{BOOLEAN_DIFF, cross_hole(y6, r6, t, X)},
        narrow{BOOLEAN_DIFF, cross_hole(y2, r2, t, X)};
    const Step vertical{BOOLEAN_DIFF, cylinder_at(cx, cy, r7, -0.2, t + 0.2)};
    // What the vertical hole shares with the cross holes: at each y, its chord across x times
    // the longer of their chords across z (both about z = t / 2).
    const auto shared = [&](bool both) {
        return integral(
            [&](double y) {
                return 4 * half_chord(r7, y - cy) *
                       std::max(half_chord(r6, y - y6), both ? half_chord(r2, y - y2) : 0.0);
            },
            cy - r7, cy + r7,
            {y6 - r6, y6 + r6, y2 - r2, y2 + r2,
             (r2 * r2 - r6 * r6 + y6 * y6 - y2 * y2) / (2 * (y6 - y2))});
    };
    const double one = X * Y * t - ON_PI * r6 * r6 * X - ON_PI * r7 * r7 * t + shared(false);
    const double two =
        one - (ON_PI * r2 * r2 - lens_area(r2, r6, y2 - y6)) * X - shared(false) + shared(true);
    const struct {
        const char *name;
        std::vector<Step> steps;
        double volume;
    } cases[] = {{"one cross hole", {wide, vertical}, one},
                 {"two overlapping cross holes", {narrow, wide, vertical}, two}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const double got = steps_volume(plate, c.steps, why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_NEAR(got, c.volume, kRel * c.volume);
    }
}

// A sphere cutting a box's side and both its top and bottom: the fit finds the points of the
// circle on the side too far apart, up a side 0.22 high, for its links, and returns the arc as
// two pieces 0.014 apart, ending inside both faces; they are one crossing.
TEST(BooleanStepsNearTolerance, SphereThroughABoxSideWhoseArcTheFitBreaks) {
    const double X = 1.5215733711159398, Y = 1.9169645038670389, T = 0.2202049536114471,
                 R = 0.39201482299432372;
    const ON_3dPoint c(1.4221754842393792, 1.0973862154575871, 0.17089538887102962);
    const Solid ball =
        ns_curved::moved(ns_curved::sphere(R), ON_Xform::TranslationTransformation(ON_3dVector(c)));
    // The sphere's slices z = c.z + h within the box: discs cut by the side x = X.
    const double a = X - c.x, turn = std::sqrt(R * R - a * a);
    const auto slice = [&](double h) {
        const double rr = R * R - h * h;
        if (rr <= a * a) return ON_PI * std::max(rr, 0.0);
        const double rho = std::sqrt(rr);
        return rr * (ON_PI - std::acos(a / rho)) + a * std::sqrt(rr - a * a);
    };
    const double want = X * Y * T - integral(slice, -c.z, T - c.z, {-turn, turn});
    std::string why;
    const double got = steps_volume(ns_curved::box(0, X, 0, Y, 0, T), {{BOOLEAN_DIFF, ball}}, why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_NEAR(got, want, kRel * want);
}

// ---- A countersink's rim against the plate

// A plate drilled, countersunk and counterbored where the holes overlap, then countersunk again
// on its top face: the counterbores' floors and the last countersink cut the cones' pieces left
// by earlier steps along the rims of wide bands, which the surface intersection settles.
TEST(BooleanStepsCountersinks, OverlappingHolesCountersunkAndCounterboredClose) {
    const Solid plate =
        ns_curved::box(0, 1.6742702639199523, 0, 2.8789246038895273, 0, 0.67604018146391587);
    const std::vector<std::pair<int, Solid>> steps = {
        {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.12503850214073498, 1.0760401814639158, 0,
                              {1, 0, 0, 0.73926440242186375, 0, 1, 0, 1.8252180398171829, 0, 0, 1,
                               -0.20000000000000001})},
        {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.10396067567870224, 1.0760401814639158, 0,
                              {1, 0, 0, 0.82446774151535274, 0, 1, 0, 1.7370443103997437, 0, 0, 1,
                               -0.20000000000000001})},
        {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.087245588849917843, 1.0760401814639158, 0,
                              {1, 0, 0, 0.53162674539493937, 0, 1, 0, 1.0145333629298505, 0, 0, 1,
                               -0.20000000000000001})},
        {BOOLEAN_DIFF,
         placed(Solid::Cone, 0.16866528544301632, 0.16866528544301632, 0,
                {1, 0, 0, 0.53162674539493937, 0, -1, -1.2246467991473532e-16, 1.0145333629298505,
                 0, 1.2246467991473532e-16, -1, 0.72604018146391591})},
        {BOOLEAN_DIFF,
         placed(Solid::Cone, 0.18003329607951937, 0.18003329607951937, 0,
                {1, 0, 0, 0.82446774151535274, 0, -1, -1.2246467991473532e-16, 1.7370443103997437,
                 0, 1.2246467991473532e-16, -1, 0.72604018146391591})},
        {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.18095176145951261, 0.30013926026020521, 0,
                              {1, 0, 0, 0.82446774151535274, 0, 1, 0, 1.7370443103997437, 0, 0, 1,
                               0.57590092120371061})},
        {BOOLEAN_DIFF, placed(Solid::Cylinder, 0.1028149541598922, 0.65078795576145443, 0,
                              {1, 0, 0, 0.86295491622406661, 0, 1, 0, 1.3491095777567594, 0, 0, 1,
                               0.22525222570246142})},
        {BOOLEAN_DIFF,
         placed(Solid::Cone, 0.21979294519395778, 0.21979294519395778, 0,
                {1, 0, 0, 0.82446774151535274, 0, -1, -1.2246467991473532e-16, 1.7370443103997437,
                 0, 1.2246467991473532e-16, -1, 0.67604018146391587})},
    };
    std::vector<Step> plain;
    for (const auto &[op, tool] : steps) plain.push_back({op, tool});
    std::string why;
    const double got = steps_volume(plate, plain, why);
    ASSERT_TRUE(why.empty()) << why;
    const double whole = 1.6742702639199523 * 2.8789246038895273 * 0.67604018146391587;
    EXPECT_GT(got, 0.9 * whole);
    EXPECT_LT(got, whole);
    // The lines take a while: with the heavier runs only.
    if (std::getenv("NS_BOOLEAN_CHAIN_CHAINS") == nullptr) return;
    const ns_test::LineVolume lines = ns_test::line_volume(plate, steps, 1e-10, false);
    ASSERT_EQ(lines.unresolved, 0);
    ASSERT_LE(lines.spread(), 1e-9);
    EXPECT_NEAR(got, lines.volume, kRel * lines.volume);
}

namespace {

// Random chains reduced to the step that went wrong: a crossing curve of a cylinder with a box's
// side (a flat patch swept from a line, no plane surface) running on beyond the side's extent,
// whose stretch over the cylinder's face the side took no piece of, so the side stayed uncut
// while the cylinder's face was cut along it.
std::vector<LaterStep> later_steps_across_flat_sides() {
    return {
        {"cone less a cylinder, with a box whose corner pokes through the hole's wall",
         placed(Solid::Cone, 0.54036361538715649, 0.83222163648881398, 0,
                {0.76041739518223328, 0.03584380633060455, 0.64844475990789019, 0.11481608119655337,
                 -0.49079295745999107, 0.68560985172749433, 0.53764431004324653, -0.43957872249845331,
                 -0.42530889716997766, -0.72708620724226181, 0.53894154527751903, -0.16586030866725252}),
         {{BOOLEAN_DIFF,
           placed(Solid::Cylinder, 0.59203907078817675, 1.3238047299822171, 0,
                  {-0.63556545125174546, 0.18713371235733459, 0.7490243860346123, -0.66051787900782066,
                   0.57188072827758107, 0.76587800863420985, 0.29391037497033135, -0.38158898894062532,
                   -0.51866076562611629, 0.61515189147873028, -0.5937837658695897, 0.1463178851710962})}},
         BOOLEAN_UNION,
         placed(Solid::Box, 0.61731660759626883, 1.1428070041549638, 1.1240195581564369,
                {0.50843154234059329, -0.80037239383427305, -0.31764980393691544, 0.14973718186342577,
                 -0.7020838064442676, -0.59888816591912764, 0.38524186357501655, 0.13834028897418021,
                 -0.4985736610390622, 0.027147668592694796, -0.86642213072386798, 0.31372110283667298})},
        {"cylinder less a box and a cone, less a box across the cone's cut",
         placed(Solid::Cylinder, 0.41096106997674969, 1.049630087702859, 0,
                {0.23359480020247525, 0.96640847189102819, 0.10718271677660357, 0.17386393189585025,
                 -0.59078038898107876, 0.22861709263220509, -0.77376531128744908, 0.56487786710742716,
                 -0.77227715317347756, 0.11742610618446703, 0.62433893701468224, -0.47169143203654318}),
         {{BOOLEAN_DIFF,
           placed(Solid::Box, 1.2956975344119368, 1.1211079205006402, 1.3895511447853104,
                  {0.59450279007507056, -0.072513036568214784, -0.80081726512395646, 0.39408084333005988,
                   -0.36548527879647796, 0.8627333534342746, -0.34944480516257759, -0.36636609319768787,
                   0.71623106856378227, 0.5004328330552541, 0.48639493832098502, -0.87240363560508416})},
          {BOOLEAN_DIFF,
           placed(Solid::Cone, 0.64680624799413655, 1.3693694139798649, 0,
                  {-0.96437291443789297, -0.23714062408723091, -0.11725700962451621, 0.056384039731315512,
                   -0.2482674167013198, 0.96435610190180365, 0.091545609011089504, -0.21687084623849634,
                   0.091368329868825343, 0.11739520063561661, -0.98887319468408363, 0.13159865734170284})}},
         BOOLEAN_DIFF,
         placed(Solid::Box, 0.67635957609133368, 1.0325101752002708, 0.76397007433964192,
                {0.54780484540374375, -0.45422180583294247, 0.7025613157995827, -0.26231927918653763,
                 0.83294775241377661, 0.21767212432675986, -0.50874049184226855, -0.033468936401882254,
                 0.078153010825035896, 0.86388737541240646, 0.49758487668140161, -1.0277869265603701})},
    };
}

}  // namespace

TEST(BooleanStepsIdentities, StretchesBeyondAFlatSideCutIt) {
    expect_later_steps_add_up(later_steps_across_flat_sides());
}

namespace {

// Crossings found as curves meeting end to end across a surface's seams (a cylinder passing a
// torus's seam twice and its other seam once): one of them, running round the long way, has
// its ends near each other and was closed on itself by a chord, so that the other surface's
// face was cut along the chord and the torus's face was not.
std::vector<LaterStep> later_steps_across_seams() {
    return {
        {"torus less a cylinder crossing the torus's seams",
         placed(Solid::Torus, 0.58165108976913471, 0.12725559152961705, 0,
                {-0.58223965422251589, 0.26490081445487174, 0.76865111952822318, -0.39338094553969338,
                 0.48978776834683074, -0.64032802310804904, 0.5916823174646757, -0.3325295928344485,
                 0.64892597962223431, 0.72097682440123112, 0.24307918801830808, -0.15226605416925604}),
         {},
         BOOLEAN_DIFF,
         placed(Solid::Cylinder, 0.53193144407600279, 0.95038636309628632, 0,
                {-0.72427158368143219, -0.29553198038054523, -0.62296992033640219, -0.090230636966403821,
                 -0.66100855607105991, 0.040495760083540722, 0.74928484718170352, -0.19398406847137206,
                 -0.19620999432353758, 0.95447417041406069, -0.22467909591225443, -0.14724322092708134})},
        {"sphere and two tori, with a cone",
         placed(Solid::Sphere, 0.55103292231861567, 0, 0,
                {0.59058010295567853, 0.79487273987451434, -0.1392568468594732, -0.36160548738254739,
                 0.41723054379866342, -0.4484762712339303, -0.79043513804839283, -0.10719273371766852,
                 -0.69074873529694703, 0.40871305526554058, -0.59650634794709068, 0.13556483956451038}),
         {{BOOLEAN_UNION,
           placed(Solid::Torus, 0.88417178021518006, 0.32196065892667958, 0,
                  {0.57289476379466753, 0.32481526794521953, 0.75252018665702758, 0.36650492200912088,
                   0.60016775440654191, -0.79152672613462416, -0.11525670646523328, -0.020623112553792899,
                   0.55820270170186481, 0.51766831419769099, -0.64840516676570359, -0.029676433041644024})},
          {BOOLEAN_UNION,
           placed(Solid::Torus, 0.50000825121666959, 0.12391007607202104, 0,
                  {0.36994464737567045, -0.76386766377748105, 0.5288167453033461, -0.39813187518398463,
                   0.45230304567894014, 0.64527181597244732, 0.61566731144439912, -0.35800644787851138,
                   -0.81151889241572528, 0.01142259807370255, 0.58421452524359685, -0.26668999628166767})}},
         BOOLEAN_UNION,
         placed(Solid::Cone, 0.3371258459672869, 1.3076571409176825, 0,
                {-0.77154063992275379, -0.59064492011120229, 0.23635485883395538, 0.18353897656236762,
                 -0.3690425502055249, 0.1129055527335574, -0.92252909563857788, 0.65103616297484868,
                 0.51820134801579798, -0.79899368865389753, -0.3050843299906576, 0.22299737140331669})},
    };
}

}  // namespace

TEST(BooleanStepsIdentities, CrossingsMeetingEndToEndAcrossSeamsStayOpen) {
    expect_later_steps_add_up(later_steps_across_seams());
}

namespace {

// Two tori whose crossing runs along one's seam within the tolerance over a stretch, dipping
// 9e-5 across it: the piece of the face beyond the chain that leaves the seam, found from the
// loop whose bridge ends where the chain starts, was judged at the bridge's end alone (on the
// other loop) and lost, and every crossing cut from that piece after it with it; the sliver the
// dip leaves between the seam's two sides, thinner than the tolerance in space, closed the shell
// along an edge twice.
std::vector<LaterStep> later_steps_along_a_seam() {
    return {
        {"torus within a torus whose crossing runs along its seam",
         placed(Solid::Torus, 0.83842857226871681, 0.12737337241890245, 0,
                {0.56087993140713532, -0.82328887493568537, 0.08723033275105857, 0.18423940082864354,
                 -0.512517951532108, -0.26253883709425718, 0.81755654750881102, 0.19136773468499602,
                 -0.65018386007502427, -0.50325817174123311, -0.56920309264234747, 0.21756518294444838}),
         {},
         BOOLEAN_INTERSECT,
         placed(Solid::Torus, 0.63767763148987733, 0.15215946442961004, 0,
                {-0.82249874988321903, -0.397024058631475, -0.40726858865904764, -0.058421333731197067,
                 0.37992130225608683, 0.14936727748073153, -0.91287963089885682, -0.19186575342320458,
                 0.42326777639288887, -0.90557236777950834, 0.027983498380905414, -0.26635138886940191})},
    };
}

}  // namespace

TEST(BooleanStepsIdentities, CrossingsAlongASeamCutTheFace) { expect_later_steps_add_up(later_steps_along_a_seam()); }

namespace {

// A face whose loop, a fitted crossing of hundreds of spans, runs fast along a side of its
// domain, cut by two chains: points on that stretch of the loop were not found on it, and the
// loop of the piece the first cut leaves, cut into curves where the face's loop is one, shared
// stretches with the second cut's loop that did not match end to end, so the piece stayed whole.
std::vector<LaterStep> later_steps_along_a_fast_loop() {
    return {
        {"two spheres united, less a box whose edge runs through the smaller one's face",
         placed(Solid::Sphere, 0.44946625241645199, 0, 0,
                {-0.35255680093359154, 0.4197129729317356, -0.83638790191410362, 0.088817684219218429,
                 0.93570943679760143, 0.14635423096324485, -0.3209802002726535, -0.12066268351123827,
                 -0.012310645937058717, -0.89577980521552358, -0.44432756899009895, -0.2351223316753876}),
         {{BOOLEAN_UNION,
           placed(Solid::Sphere, 0.74455903509932708, 0, 0,
                  {0.44721970689205004, -0.15006685780929926, 0.88174512868211108, -0.25154994925363383,
                   0.41409850752707578, -0.83906564516133675, -0.3528332030490301, -0.036328932630145916,
                   0.79279061537787976, 0.52292330345590199, -0.31310423004413312, 0.15658308886025574})}},
         BOOLEAN_DIFF,
         placed(Solid::Box, 0.85179832588849325, 1.2145590022246866, 1.3247595664793126,
                {-0.91597071962580734, 0.30277415691935194, 0.26329726677266729, 0.1658548070868622,
                 -0.045874310474980945, -0.73092018430340189, 0.680919401850415, 0.28256371712444256,
                 0.39861408458134862, 0.6116236539569555, 0.68339104288373287, -0.65995919386550983})},
    };
}

}  // namespace

TEST(BooleanStepsIdentities, PiecesCutAgainAlongAFastLoopClose) {
    expect_later_steps_add_up(later_steps_along_a_fast_loop());
}

namespace {

// The chain's last volume within 1e-7 of OCCT's chain of the same steps.
void expect_occt_volume(const RandomChain &c) {
    std::string why;
    const double ours = steps_volume(c.first, c.steps, why);
    ASSERT_FALSE(std::isnan(ours)) << why;
    std::vector<double> occt_steps;
    const ns_test::OcctResult occt = occt_chain(c, occt_steps);
    ASSERT_TRUE(occt.done && occt.solids > 0);
    EXPECT_NEAR(ours, occt.trims_volume, 1e-7 * occt.trims_volume);
}

}  // namespace

// A cone with a box and a cone, and a box whose crossing with a face of that part ends on the
// box's edge 4e-4 past the face's edge, within the tolerance of it: the box's face must be cut
// to its edge there, or its edge is drawn aslant to the crossing's end, and the union, the
// intersection and the difference all miss the same 7.3e-7 of volume, which inclusion and
// exclusion cannot see.
TEST(BooleanStepsAgainstOcct, CrossingPastAFacesEdgeCutsTheOtherFaceToItsOwnEdge) {
    if (!ns_test::occt_available()) GTEST_SKIP() << "built without OCCT: nothing to compare the volumes with";
    const Solid first = placed(Solid::Cone, 0.43915883471480538, 1.4799416500509401, 0,
                               {-0.62891727693191557, -0.67006797376447913, 0.39429933973024756, -0.24682308185479587,
                                -0.77259532622573401, 0.48191944395788422, -0.41334018850031401, 0.43888599418552693,
                                0.086945504028071552, -0.56459061280762446, -0.82077884917851973, 0.42442266116149091});
    const std::vector<Step> before = {
        {BOOLEAN_UNION,
         placed(Solid::Box, 0.68893160564355038, 0.53216682212979638, 0.50810883565703135,
                {-0.87977074321180271, 0.43345448306977802, -0.19524510363966566, 0.06171776597411352,
                 -0.47514514072322794, -0.7883244135293781, 0.39087301554426318, 0.45107499935596002,
                 0.015509179077441815, 0.43664840563120505, 0.89949854653805328, -0.60975992567583237})},
        {BOOLEAN_UNION,
         placed(Solid::Cone, 0.76153056556890331, 1.1908960929936194, 0,
                {0.52769931893807986, 0.0091316609264553428, -0.84938215283876239, 0.60846757771902393,
                 0.81016810170195463, -0.30590817361138978, 0.50004783401430208, -0.34032281041406542,
                 -0.25526667580578905, -0.95201722783070897, -0.16882571527049461, -0.11544107875142842})}};
    const Solid box = placed(Solid::Box, 0.78822786180665139, 0.66454109166143349, 1.2246752411601876,
                             {0.77057080159997149, -0.53090673700386681, -0.35264525564011812, -0.23679629531069193,
                              0.45440730306541222, 0.84560371551333668, -0.28012204345759478, -0.028529537403752525,
                              0.44691681848236137, 0.055609288018701922, 0.89284543144021133, -0.55625363723866705});
    for (const int op : {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF}) {
        SCOPED_TRACE(op);
        RandomChain c{first, before};
        c.steps.push_back({op, box});
        expect_occt_volume(c);
    }
}

// A torus within a sphere, then within a torus whose crossing with the first torus runs along the
// sphere's trim within the tolerance: the trim, a fitted curve of many short spans, met a piece
// of itself as points at the joints of its spans rather than as one overlap, the loops cut there
// took each for a crossing, and the second step was refused with edges joining one face only.
// The chain closes at each step and has OCCT's volume, as the chains against OCCT judge it.
TEST(BooleanStepsAgainstOcct, IntersectionAlongAFittedTrimCloses) {
    if (!ns_test::occt_available()) GTEST_SKIP() << "built without OCCT: nothing to compare the volume with";
    const RandomChain c{
        placed(Solid::Torus, 0.76371540915673486, 0.27763150117105684, 0,
               {-0.19579572854147487, 0.90444264564491339, -0.37900861919452811, 0.37945806735936038,
                0.96157190271962423, 0.25292361485049442, 0.1068134867473217, 0.19952054948379139,
                0.19246690257048005, -0.3435304146502729, -0.91920799910854623, 0.23031441770234329}),
        {{BOOLEAN_INTERSECT,
          placed(Solid::Sphere, 0.95223175458423903, 0, 0,
                 {-0.019650552473058358, 0.60185558533838779, 0.79836314430495237, 0.02479933449738897,
                  -0.71915571125758215, 0.54622552802802571, -0.42947961010518948, -0.19029466866989711,
                  -0.69457103218684879, -0.5825869264989485, 0.42209424814773788, 0.28566623844822603})},
         {BOOLEAN_INTERSECT,
          placed(Solid::Torus, 0.65231209205394791, 0.19248348943163091, 0,
                 {-0.13089312224921201, -0.88265115278084505, 0.4514354140322826, 0.3395804410690072,
                  -0.64451465862880297, 0.42175703845940604, 0.6377474855478058, 0.11693442852598268,
                  -0.7533046165798073, -0.20747998217803235, -0.62408670201739835, -0.13558903113567672})}}};
    expect_occt_volume(c);
}


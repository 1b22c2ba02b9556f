// Single booleans of two primitives in the configurations users meet and booleans find hard: two
// boxes whose faces meet at 9.3e-4 rad (tilted on a face, turned about a side), a through hole
// tangent to a side of a plate or a hair inside or beyond it, a thin box cut by a sphere in
// general position, two tori crossing, a sphere all but touching a torus, a box whose face a
// line from it leaves nicking a torus's tube, and a torus crossing a cylinder's side at under a
// degree. Every result is a valid closed solid facing outward whose volume is the one the
// operands' volumes and the volume they share give, within 1e-9 of it; that shared volume is
// analytic, or where there is none the one lines across the operands give (line_volume.h), or
// where those do not settle it the one of the intersection.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "curved_shapes.h"
#include "line_volume.h"
#include "ns_log_capture.h"

namespace {

using ns_curved::Solid;

constexpr double kRel = 1e-9;
// The angle at which the boxes' faces meet.
constexpr double kTilt = 9.3e-4;

struct Case {
    std::string name;
    Solid a, b;
    // The volume A and B share, or kByParts where the lines across them do not settle it: then
    // the union and the difference must hold what the intersection holds, no more.
    double shared;
};

const double kByParts = std::nan("");

// One rigid motion off every axis, applied to both operands of a case.
ON_Xform turn() {
    return ON_Xform::TranslationTransformation(0.21, -0.13, 0.4) *
           ON_Xform::RotationTransformation(1.1, ON_3dVector(0.3, -0.5, 0.81), ON_3dPoint(0, 0, 0));
}

Case turned(Case c) {
    c.name += ", turned";
    c.a = ns_curved::moved(c.a, turn());
    c.b = ns_curved::moved(c.b, turn());
    return c;
}

// A box turned by `angle` about the line parallel to x through (0, y, z).
Solid tilted_about_x(const Solid &box, double angle, double y, double z) {
    return ns_curved::moved(box, ON_Xform::RotationTransformation(angle, ON_3dVector(1, 0, 0), ON_3dPoint(0, y, z)));
}

// A box turned by `angle` about the vertical through (x, y).
Solid turned_about_z(const Solid &box, double angle, double x, double y) {
    return ns_curved::moved(box, ON_Xform::RotationTransformation(angle, ON_3dVector(0, 0, 1), ON_3dPoint(x, y, 0)));
}

// The unit cube, and a block resting on its top face or sunk into it, turned by kTilt about a
// line across that face: the block's face and the cube's meet along it at kTilt. The blocks reach
// far beyond the cube in y, so that only their faces near the cube's top bound what they share.
// A plate and a rib standing in it, the rib's side turned by kTilt about a vertical on the
// plate's side or through its corner.
std::vector<Case> tilted_boxes() {
    const Solid cube = ns_curved::box(0, 1, 0, 1, 0, 1);
    const double t = std::tan(kTilt);
    const Solid plate = ns_curved::box(0, 3, 0, 1, 0, 0.5);
    const Case across{"block on the top, tilted across its middle", cube,
                      tilted_about_x(ns_curved::box(0.25, 0.75, -1, 2, 1, 2), kTilt, 0.5, 1), 0.5 * t * 0.125};
    const Case rib{"rib crossing the plate's side", plate,
                   turned_about_z(ns_curved::box(0, 0.5, -1, 2, 0.1, 1.5), kTilt, 0, 0.5),
                   0.4 * (0.5 / std::cos(kTilt) - 0.125 * t)};
    return {
        across,
        turned(across),
        // The block's bottom runs down from the cube's top edge and leaves through its side.
        {"block on the top, tilted down from its edge", cube,
         tilted_about_x(ns_curved::box(0.25, 0.75, -1, 2, 1, 2), -kTilt, 0, 1), 0.5 * t / 2},
        // The block's sides lie on the cube's.
        {"block as wide as the top, tilted across its middle", cube,
         tilted_about_x(ns_curved::box(0, 1, -1, 2, 1, 2), kTilt, 0.5, 1), t * 0.125},
        {"block sunk into the top, tilted across its middle", cube,
         tilted_about_x(ns_curved::box(0.25, 0.75, -1, 2, -0.5, 1), kTilt, 0.5, 1), 0.5 * (1 - 0.125 * t)},
        rib,
        turned(rib),
        // The rib's corner edge stands on the plate's, both its sides at kTilt to the plate's.
        {"rib turned about the plate's corner", plate, turned_about_z(ns_curved::box(0, 0.5, 0, 2, 0.1, 1.5), -kTilt, 0, 0),
         0.4 * 0.5 / std::cos(kTilt)},
    };
}

// The area of the disc of radius r beyond a chord `depth` in from its rim.
double disc_segment(double r, double depth) {
    return r * r * std::acos((r - depth) / r) - (r - depth) * std::sqrt(depth * (2 * r - depth));
}

// A plate and a through hole whose wall is `gap` inside the plate's side x = 0 (beyond it where
// negative, tangent to it at 0).
std::vector<Case> holes_near_a_side() {
    const double r = 0.2, t = 0.5;
    std::vector<Case> out;
    for (const double gap : {0.0, 1e-5, 1e-4, 1e-3, -1e-5, -1e-4, -1e-3}) {
        const Solid hole =
            ns_curved::moved(ns_curved::cylinder(r, -0.2, t + 0.2), ON_Xform::TranslationTransformation(r + gap, 0.5, 0));
        const double within = ON_PI * r * r - (gap < 0 ? disc_segment(r, -gap) : 0.0);
        char name[80];
        std::snprintf(name, sizeof name, "hole %s the side by %g", gap < 0 ? "beyond" : "inside", std::fabs(gap));
        out.push_back({gap == 0 ? std::string("hole tangent to the side") : std::string(name),
                       ns_curved::box(0, 2, 0, 1, 0, t), hole, within * t});
    }
    out.push_back(turned(out[2]));
    out.push_back(turned(out[5]));
    return out;
}

// A thin box and a sphere in general position; two tori crossing side by side, one through the
// other's hole, one standing across the other's tube, one tilted about the other's axis. What a
// pair shares has no closed form: it is the volume by lines across the operands (line_volume.h,
// to 1e-13, its two directions within 1e-11 of each other), which BooleanNamedCasesLines checks
// again where asked to; the lines do not settle the tori crossing through a hole or standing
// upright to 1e-9 (1e-6 apart in minutes), which are judged by their parts. A sphere whose radius
// is 8.1e-4 short of a saddle of its centre's distance from a torus crosses the torus in two
// curves that pass close by each other there: linked across, they left the faces cut along an
// unrefined curve (a volume 7.9e-7 off in a chain) or along one ending inside a face.
const double kSaddleTorusAt[3][4] = {{0.15200870351942519, 0.98801319116601483, -0.026894016737764981, 0.15076114929623619},
                                     {-0.70490248588280702, 0.089297440317029464, -0.70366075103636794, -0.1642528883879206},
                                     {-0.69282453727519089, 0.12592021773636763, 0.71002694266812394, 0.12562783265821964}};
const double kSaddleSphereAt[3][4] = {{0.95582356161182425, -0.18341302292190459, 0.22969758834244691, -0.05929081622148924},
                                      {-0.12737318879841536, 0.44581920729920144, 0.88601428045965203, 0.0063710444309977854},
                                      {-0.26491015428444892, -0.87613063947436554, 0.40276260095896299, 0.2062858574400489}};
// A sphere less a cylinder whose bottom cap's rim leaves the sphere 1e-4 short of the side of the
// cap's square domain, where the rim all but touches that side: the sphere's crossing with the
// cap's plane runs on past the rim to the side, and the sphere took that hair of it too, so that
// its curve ended 1.1e-4 from where the cylinder's side meets the rim ("5 edges join only one
// face").
const double kRimSphereAt[3][4] = {{0.7355256595324956, 0.62154408042490716, 0.2696014841540082, -0.067617150372772161},
                                   {0.61810779844572517, -0.45270091955760972, -0.64265436039310675, -0.11999760905202628},
                                   {-0.2773891736709746, 0.63933155210770809, -0.71715438561699019, 0.25731306613515303}};
const double kRimCylinderAt[3][4] = {{-0.094329237849828829, -0.89428062183384804, -0.43745189941196605, 0.64717492808692845},
                                     {-0.73667976071752828, -0.23285913506087308, 0.634885464763423, -0.11252618188515617},
                                     {-0.66963043914971188, 0.38215022259730325, -0.63683300977021906, 0.10974688498464663}};
// A box whose face's middle the lines from it to locate it leave just nicking a torus's tube,
// 3e-6 deep between crossings 3e-3 apart: one crossing found of the two, the face outside the
// torus was taken as inside it.
const double kNickedBoxAt[3][4] = {{-0.52016196561790151, -0.56264421890334759, 0.64254417160158162, 0.4908591468983054},
                                   {-0.71754588321269641, -0.12013285460155787, -0.68607288441519998, 1.1333875945233087},
                                   {0.46320560770464819, -0.81792394522958101, -0.34123450120268428, 0.26353525923133891}};
const double kNickingTorusAt[3][4] = {{0.070127260375564271, 0.90230259547485137, 0.42536125064651187, 0.21192762554041955},
                                      {-0.13204428066599383, 0.43105531279608666, -0.89261168783165079, -0.36648015705031017},
                                      {-0.98876006963045304, 0.0064298918820360762, 0.14937262531925743, -0.38350464303247933}};
std::vector<Case> curved() {
    const Solid ball = ns_curved::moved(ns_curved::sphere(1.67674962), ON_Xform::TranslationTransformation(1.097, 0.935, 0.908));
    const ON_Xform upright = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    const Solid ring = ns_curved::torus(1, 0.3);
    auto placed = [&](const Solid &s, double angle, const ON_3dVector &axis, const ON_3dVector &to) {
        return ns_curved::moved(s, ON_Xform::TranslationTransformation(to) *
                                       ON_Xform::RotationTransformation(angle, axis, ON_3dPoint(0, 0, 0)));
    };
    return {
        {"thin box and a sphere", ns_curved::box(0, 2.4729782, 0, 1.98498014, 0, 0.268825875), ball, 1.2891397101380884},
        {"tori side by side, tubes crossing", ring, placed(ring, 0.4, ON_3dVector(0.2, 1, 0), ON_3dVector(1.2, 0.3, 0.1)),
         0.12941957863683282},
        {"torus through another's hole, tubes crossing", ring,
         placed(ns_curved::torus(0.45, 0.2), ON_PI / 2 + 0.15, ON_3dVector(1, 0.1, 0), ON_3dVector(0.95, 0.1, 0.05)),
         kByParts},
        {"upright torus across another's tube", ring,
         placed(ns_curved::moved(ns_curved::torus(0.8, 0.25), upright), 0.2, ON_3dVector(0, 0, 1), ON_3dVector(0.25, 0.1, 0.2)),
         kByParts},
        {"tilted torus about another's axis", ring,
         placed(ns_curved::torus(1.2, 0.3), 0.3, ON_3dVector(1, 0, 0), ON_3dVector(0.05, -0.04, 0.02)), 0.76864759710127617},
        {"sphere all but touching a torus at a saddle",
         ns_curved::moved(ns_curved::torus(0.55269481772274742, 0.1902889547434346), ns_curved::rows(kSaddleTorusAt)),
         ns_curved::moved(ns_curved::sphere(0.64010071460688667), ns_curved::rows(kSaddleSphereAt)), 0.20128044701331133},
        {"sphere and a cylinder whose cap's rim leaves it by the side of the cap's domain",
         ns_curved::moved(ns_curved::sphere(0.84114211338740352), ns_curved::rows(kRimSphereAt)),
         ns_curved::moved(ns_curved::cylinder(0.42895949368002712, 0, 1.5222848332196501), ns_curved::rows(kRimCylinderAt)),
         0.28044865760021698},
        {"box whose face a locating line leaves nicking a torus",
         ns_curved::moved(ns_curved::box(0, 1.0596397332791219, 0, 1.3246760143341338, 0, 1.1176367675315619), ns_curved::rows(kNickedBoxAt)),
         ns_curved::moved(ns_curved::torus(0.75659542861615003, 0.33778140789092936), ns_curved::rows(kNickingTorusAt)), 0.195966083795814},
    };
}

std::vector<Case> all_cases() {
    std::vector<Case> out;
    for (auto *group : {tilted_boxes, holes_near_a_side, curved})
        for (Case &c : group()) out.push_back(c);
    return out;
}

// The boolean's own reason, without the lines of the stages beneath it.
std::string refusal(const std::string &said) {
    const size_t at = said.find("ON_Boolean() Error: ");
    return at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
}

const char *op_name(int op) {
    return op == BOOLEAN_UNION ? "union" : op == BOOLEAN_INTERSECT ? "intersection" : "difference";
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class BooleanNamedCases : public ::testing::TestWithParam<Case> {};

// The intersection, union and difference of the case's operands, each a valid closed solid
// facing outward of the volume the operands and the volume they share give.
void expect_closed_solids_of_their_volumes(const Case &c) {
    const auto a = c.a.brep(), b = c.b.brep();
    ASSERT_TRUE(a && b);
    const double va = c.a.volume(), vb = c.b.volume();
    // The intersection first: where the shared volume is not known, the union and the difference
    // hold what it holds, no more.
    double vab = c.shared;
    for (const int op : {BOOLEAN_INTERSECT, BOOLEAN_UNION, BOOLEAN_DIFF}) {
        SCOPED_TRACE(op_name(op));
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), op), 0) << refusal(log.text());
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        const double v = ns_test::enclosed_volume(out);
        if (std::isnan(vab)) {
            ASSERT_GT(v, 0.0);
            vab = v;
            continue;
        }
        const double want = op == BOOLEAN_UNION ? va + vb - vab : op == BOOLEAN_INTERSECT ? vab : va - vab;
        EXPECT_NEAR(v, want, kRel * want);
    }
}

TEST_P(BooleanNamedCases, EveryBooleanIsTheClosedSolidOfItsVolume) { expect_closed_solids_of_their_volumes(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    std::string s = info.param.name;
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Table, BooleanNamedCases, ::testing::ValuesIn(all_cases()), case_name);

// A torus whose crossing with a cylinder's side runs in two branches that pass 0.018 apart,
// where the surfaces meet at under a degree (their normals' cross product 0.017): the branches
// were left as fitted, the faces cut along their polylines had edges straying from their trims
// by up to 1e-2, and the intersection came out 3.4e-6 short.
const double kLinkTorusAt[3][4] = {{-0.88974282062191712, 0.011050120449717316, -0.45632839928038815, -0.38499874492214753},
                                   {-0.36495390108862696, 0.58323285822172055, 0.72570523159938349, 0.19024382188143008},
                                   {0.27416484682020648, 0.81222984919822361, -0.51489446378795289, -0.3795069533666553}};
const double kLinkCylinderAt[3][4] = {{0.63973596214212458, -0.053708659209795506, 0.76671590479653939, -0.34810442283296655},
                                      {0.24539979825508584, -0.93106928897455332, -0.26997947726592636, 0.32922003621276086},
                                      {0.72836586806250969, 0.36086750900338166, -0.58245841326848491, 0.54803233312180355}};
// The shared volume is the one the lines across the operands give along one of their two
// directions (0.19262683083449561 to 1e-13, 0.19262683083565013 to 1e-11); along the other they
// graze the surfaces where these meet at under a degree and stop, after 5e8 lines, with parts
// unresolved (1.7e-7 off, within their own doubt of 1.6e-6).
TEST(BooleanNamedCasesShallow, TorusCrossingACylinderAtUnderADegree) {
    expect_closed_solids_of_their_volumes(
        {"torus crossing a cylinder's side at under a degree where two branches pass close",
         ns_curved::moved(ns_curved::torus(0.59629091367549891, 0.23062415243767123), ns_curved::rows(kLinkTorusAt)),
         ns_curved::moved(ns_curved::cylinder(0.68569065343084246, 0, 1.2900496615122932), ns_curved::rows(kLinkCylinderAt)),
         0.19262683083449561});
}

// The shared volumes of the curved cases are those the lines across their operands give. The
// lines take minutes: with NS_BOOLEAN_LINES set only.
TEST(BooleanNamedCasesLines, SharedVolumesAreTheLinesOnes) {
    if (std::getenv("NS_BOOLEAN_LINES") == nullptr) GTEST_SKIP() << "the lines take minutes: set NS_BOOLEAN_LINES to run them";
    for (const Case &c : curved()) {
        if (std::isnan(c.shared)) continue;
        SCOPED_TRACE(c.name);
        const ns_test::LineVolume lines = ns_test::line_volume(c.a, c.b, BOOLEAN_INTERSECT, 1e-13, true);
        EXPECT_EQ(lines.unresolved, 0);
        EXPECT_LE(lines.spread(), 1e-11);
        EXPECT_NEAR(lines.volume, c.shared, 1e-12 * std::max(c.a.volume(), c.b.volume()));
    }
}

}  // namespace

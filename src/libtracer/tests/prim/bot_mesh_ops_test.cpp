// BoT mesh operations over the mesh kit and the mesh-boolean layer: decimation through the kit,
// plate-mode meshes to volumes, repair and the ray-traced lint.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/bot.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../../prim/bot/bot_mesh_ops_private.h"
#include "../../prim/mesh_bool/mesh_bool_private.h"
#include "bot_cube.h"

using namespace bot_test;
using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;

namespace {

constexpr double kTiny = 1.1920928955078125e-07;  // 2^-23

// Signed volume enclosed by the faces, counter-clockwise outward positive.
double signed_volume(const rt_bot_internal *bot) {
    double v = 0;
    for (size_t i = 0; i < bot->num_faces; i++) {
        const double *a = &bot->vertices[3 * bot->faces[3 * i]];
        const double *b = &bot->vertices[3 * bot->faces[3 * i + 1]];
        const double *c = &bot->vertices[3 * bot->faces[3 * i + 2]];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// Closed and consistently oriented by the geometry library's own check.
bool is_closed(const rt_bot_internal *bot) {
    return zg_trimesh_solid2((int)bot->num_vertices, (int)bot->num_faces, bot->vertices, bot->faces,
                             nullptr) == 0;
}

// The unit icosphere, each triangle split into four `sub` times (20 * 4^sub faces), scaled.
rt_bot_internal *icosphere(int sub, double radius) {
    const double t = (1.0 + sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                            {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                            {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    auto unit = [](std::array<double, 3> &q) {
        const double l = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (double &c : q) c /= l;
    };
    for (auto &q : p) unit(q);
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int s = 0; s < sub; s++) {
        std::map<std::pair<int, int>, int> mid;
        auto m = [&](int a, int b) {
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            std::array<double, 3> q;
            for (int k = 0; k < 3; k++) q[k] = p[a][k] + p[b][k];
            unit(q);
            p.push_back(q);
            return mid[key] = (int)p.size() - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto &t3 : f) {
            const int ab = m(t3[0], t3[1]), bc = m(t3[1], t3[2]), ca = m(t3[2], t3[0]);
            next.push_back({t3[0], ab, ca});
            next.push_back({t3[1], bc, ab});
            next.push_back({t3[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f = std::move(next);
    }
    std::vector<double> verts;
    for (const auto &q : p)
        for (double c : q) verts.push_back(radius * c);
    std::vector<int> faces;
    for (const auto &t3 : f) faces.insert(faces.end(), t3.begin(), t3.end());
    return new_bot(verts, faces);
}

// Faces as sorted triples of corner positions, so that meshes compare whatever their order.
std::vector<std::array<double, 9>> face_set(const rt_bot_internal *bot) {
    std::vector<std::array<double, 9>> out;
    for (size_t i = 0; i < bot->num_faces; i++) {
        std::array<double, 9> a;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) a[3 * k + c] = bot->vertices[3 * bot->faces[3 * i + k] + c];
        out.push_back(a);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A plate BoT with every face of the given thickness.
rt_bot_internal *plate(const std::vector<double> &verts, const std::vector<int> &faces,
                       double thickness, int orient = RT_BOT_CCW) {
    rt_bot_internal *bot = new_bot(verts, faces, RT_BOT_PLATE, orient);
    for (size_t i = 0; i < bot->num_faces; i++) bot->thickness[i] = thickness;
    return bot;
}

const std::vector<double> kTriangle = {0, 0, 0, 10, 0, 0, 0, 10, 0};

}  // namespace

// ---- Decimation through the kit ----

TEST(BotDecimateGct, NegativeFeatureSizeLeavesTheMeshAlone) {
    rt_bot_internal *bot = icosphere(1, 5.0);
    const auto before = faces_of(bot);
    LogCapture log;
    EXPECT_EQ(rt_bot_decimate_gct(bot, -1.0), 0u);
    EXPECT_EQ(log.text(), "invalid feature_size");
    EXPECT_EQ(faces_of(bot), before);
    free_bot(bot);
}

TEST(BotDecimateGct, StrengthZeroOnlyReordersTheFaces) {
    rt_bot_internal *bot = icosphere(3, 10.0);
    ASSERT_EQ(bot->num_faces, 1280u);
    const auto before = face_set(bot);
    const double vol = signed_volume(bot);
    const auto order = faces_of(bot);
    EXPECT_EQ(rt_bot_decimate_gct(bot, 0.0), 0u);
    EXPECT_EQ(bot->num_faces, 1280u);
    EXPECT_EQ(face_set(bot), before);
    EXPECT_NE(faces_of(bot), order);
    EXPECT_GT(signed_volume(bot) * vol, 0.0);
    EXPECT_NEAR(signed_volume(bot), vol, 1e-9 * fabs(vol));
    free_bot(bot);
}

TEST(BotDecimateGct, FeatureSizeRemovesEdgesAndKeepsASolid) {
    rt_bot_internal *bot = icosphere(4, 10.0);
    const size_t edges_before = 3 * bot->num_faces / 2;
    const double vol = signed_volume(bot);
    const size_t removed = rt_bot_decimate_gct(bot, 0.5);
    EXPECT_GT(removed, 0u);
    EXPECT_LT(bot->num_faces, 5120u);
    EXPECT_EQ(removed, edges_before - 3 * bot->num_faces / 2);
    EXPECT_TRUE(is_closed(bot));
    EXPECT_NEAR(signed_volume(bot), vol, 0.05 * vol);
    free_bot(bot);
}

// ---- Plate-mode meshes to volumes ----

TEST(BotPlateToVol, OneTriangleIsItsPrism) {
    rt_bot_internal *bot = plate(kTriangle, {0, 1, 2}, 2.0);
    rt_bot_internal *out = nullptr;
    LogCapture log;
    ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 0, 0, 0.0, 0.0), 0);
    EXPECT_EQ(log.text(),
              "Processing 3 vertices... \nProcessing 3 vertices... done.\n"
              "Processing 3 edges... \nProcessing 3 edges... done.\n"
              "Processing 1 faces...\nProcessing 1 faces... done.\n"
              "Extrusion has 6 vertices and 8 faces\n");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(out->orientation, RT_BOT_CCW);
    EXPECT_EQ(out->bot_flags, 0);
    EXPECT_EQ(out->thickness, nullptr);
    ASSERT_EQ(out->num_vertices, 6u);
    EXPECT_TRUE(is_closed(out));
    EXPECT_GT(signed_volume(out), 100.0);

    // Each corner lies 1 + 2^-23 farther from the centroid than its prism corner p +- (0,0,1).
    const double c[3] = {10.0 / 3, 10.0 / 3, 0};
    for (size_t v = 0; v < 6; v++) {
        const double *q = &out->vertices[3 * v];
        double best = 1e30;
        for (int i = 0; i < 3; i++)
            for (double dz : {-1.0, 1.0}) {
                const double p[3] = {kTriangle[3 * i], kTriangle[3 * i + 1], dz};
                const double dp = sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + p[2] * p[2]);
                const double dq = sqrt((q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) + q[2] * q[2]);
                const double along = sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
                if (fabs(along - (1 + kTiny)) < 1e-9) best = std::min(best, fabs(dq - dp - (1 + kTiny)));
            }
        EXPECT_LT(best, 1e-9) << "vertex " << v;
    }
    free_bot(out);
    free_bot(bot);
}

TEST(BotPlateToVol, TubeSectionsFollowTheEdgeLength) {
    struct Case {
        const char *name;
        double length, r;
        size_t sections;
    };
    const double r_eq = sqrt(4.0 / M_PI);  // pi r^2 / 8 = 0.5 = L / 2 for L = 1
    const Case cases[] = {
        {"ten", 10.0, 1.0, 25}, {"long", 1000.0, 1.0, 100}, {"short", 0.5, 1.0, 1}, {"equal", 1.0, r_eq, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t a = {1, 2, 3}, b = {1, 2, 3 + c.length};
        const auto m = bot_edge_tube(a, b, c.r);
        EXPECT_EQ(m.NumVert(), 8 * c.sections + 10);
        EXPECT_EQ(m.NumTri(), 16 * c.sections + 16);
        EXPECT_EQ(zarvik::mesh_bool::Manifold(m).Status(), zarvik::mesh_bool::Error::NoError);
        EXPECT_GT(zarvik::mesh_bool::Manifold(m).Volume(), 0.0);
    }
}

// The facets of tubes along a flat plate lie in exactly the planes of the plate's other tubes:
// facets a rounding apart cross at lines the booleans can place only within rounding, and the
// union of a 10 x 10 flat grid plate's pieces came out with coplanar triangles overlapping.
TEST(BotPlateToVol, TubesAlongAFlatPlateShareTheirFacetPlanesExactly) {
    const point_t o = {0, 0, 0}, x = {10, 0, 0}, y = {0, 10, 0}, xy = {10, 10, 0};
    std::set<double> heights;
    for (const fastf_t *end : {x, y, xy}) {
        const auto m = bot_edge_tube(o, end, 1.0, 1);
        for (size_t v = 0; v < 16; v++) heights.insert(m.vertProperties[3 * v + 2]);
    }
    EXPECT_EQ(heights.size(), 4u);
    for (double z : heights) EXPECT_EQ(heights.count(-z), 1u) << z;
}

// The same for tubes that rise and fall in the plane x = 0 as those of a wavy plate's grid
// column do (z = 3 sin(0.4 i) cos(0.3 j) at grid point (i, j), 10 mm apart): a frame vector
// along the x axis came out of unitizing an ulp short of it, so the facets facing along x of
// each tube lay in a plane of its own, within rounding of the others'.
TEST(BotPlateToVol, TubesInOneGridPlaneShareTheirFacetPlanesExactly) {
    point_t pts[5];
    for (int j = 0; j < 5; j++) pts[j][0] = 0.0, pts[j][1] = 10.0 * j, pts[j][2] = 3.0 * sin(0.4) * cos(0.3 * j);
    std::set<double> xs;
    for (int j = 0; j < 4; j++) {
        const auto m = bot_edge_tube(pts[j], pts[j + 1], 1.0, 1);
        for (size_t v = 0; v < 16; v++) xs.insert(m.vertProperties[3 * v]);
    }
    EXPECT_EQ(xs.size(), 4u);
    for (double x : xs) EXPECT_EQ(xs.count(-x), 1u) << x;
}

// Two tubes along one line meet in one ring: the last ring of the first lies about the edge's
// end itself, where the second's first ring is, not about its rounded place along the axis.
TEST(BotPlateToVol, TubesAlongOneLineMeetInOneRing) {
    const point_t a = {0, 0, 0}, b = {7, 3, 1}, c = {14, 6, 2};
    const auto first = bot_edge_tube(a, b, 0.5, 1), second = bot_edge_tube(b, c, 0.5, 1);
    for (size_t k = 0; k < 24; k++) EXPECT_EQ(first.vertProperties[24 + k], second.vertProperties[k]) << k;
}

TEST(BotPlateToVol, RefusalsAndNothingToExtrude) {
    rt_bot_internal *nocos = plate(kTriangle, {0, 1, 2}, 2.0);
    nocos->bot_mode = RT_BOT_PLATE_NOCOS;
    rt_bot_internal *surface = new_bot(kTriangle, {0, 1, 2}, RT_BOT_SURFACE);
    rt_bot_internal *thin = plate(kTriangle, {0, 1, 2}, 0.0);
    rt_bot_internal *out = reinterpret_cast<rt_bot_internal *>(&out);
    EXPECT_EQ(rt_bot_plate_to_vol(&out, nocos, 1, 1, 0, 0), 1);
    EXPECT_EQ(rt_bot_plate_to_vol(nullptr, thin, 1, 1, 0, 0), 1);
    EXPECT_EQ(rt_bot_plate_to_vol(&out, nullptr, 1, 1, 0, 0), 1);
    EXPECT_EQ(rt_bot_plate_to_vol(&out, surface, 1, 1, 0, 0), 1);
    EXPECT_EQ(out, reinterpret_cast<rt_bot_internal *>(&out));
    EXPECT_EQ(rt_bot_plate_to_vol(&out, thin, 1, 1, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
    thin->thickness[0] = NAN;  // a thickness that is no number counts as 0
    out = reinterpret_cast<rt_bot_internal *>(&out);
    EXPECT_EQ(rt_bot_plate_to_vol(&out, thin, 1, 1, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
    // A vertex that is no number or a face naming a vertex the mesh lacks: refused, nothing made
    // (the exact tests beneath had no answer and ended the process).
    for (double bad : {(double)NAN, (double)INFINITY}) {
        rt_bot_internal *odd = plate(kTriangle, {0, 1, 2}, 2.0);
        odd->vertices[4] = bad;
        out = reinterpret_cast<rt_bot_internal *>(&out);
        EXPECT_EQ(rt_bot_plate_to_vol(&out, odd, 1, 1, 0, 0), 1);
        EXPECT_EQ(out, reinterpret_cast<rt_bot_internal *>(&out));
        free_bot(odd);
    }
    rt_bot_internal *missing = plate(kTriangle, {0, 1, 2}, 2.0);
    missing->faces[2] = 7;
    EXPECT_EQ(rt_bot_plate_to_vol(&out, missing, 1, 1, 0, 0), 1);
    missing->faces[2] = 2;
    free_bot(missing);
    free_bot(nocos);
    free_bot(surface);
    free_bot(thin);
}

rt_bot_internal *grid_plate();

// Volume of the solid made of a plate, 0 when none is made.
double plate_volume(const std::vector<double> &verts, const std::vector<int> &faces, int round,
                    int orient = RT_BOT_CCW, double thickness = 2.0) {
    rt_bot_internal *bot = plate(verts, faces, thickness, orient);
    rt_bot_internal *out = nullptr;
    EXPECT_EQ(rt_bot_plate_to_vol(&out, bot, round, 1, 0, 0), 0);
    double vol = 0;
    if (out) {
        EXPECT_TRUE(is_closed(out));
        EXPECT_EQ(out->orientation, RT_BOT_CCW);
        EXPECT_EQ(out->bot_mode, RT_BOT_SOLID);
        vol = signed_volume(out);
        free_bot(out);
    }
    free_bot(bot);
    return vol;
}

TEST(BotPlateToVol, RoundedAndSharedEdgesMakeOneClosedSolid) {
    // Prisms grow by about 1 mm at each corner; a tube of radius 1 holds less than pi * L.
    const double prism = plate_volume(kTriangle, {0, 1, 2}, 0);
    ASSERT_GT(prism, 100.0);

    SCOPED_TRACE("rounded triangle: prism, three tubes and three spheres");
    const double rounded = plate_volume(kTriangle, {0, 1, 2}, 1);
    EXPECT_GT(rounded, prism + 1.0);
    EXPECT_LT(rounded, prism + M_PI * (20.0 + sqrt(200.0)) + 3 * 4.2);

    SCOPED_TRACE("two triangles sharing an edge, square boundary");
    const std::vector<double> square = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    const double two = plate_volume(square, {0, 1, 2, 0, 2, 3}, 0);
    EXPECT_GT(two, prism + 1.0);
    EXPECT_LT(two, 2 * prism + M_PI * sqrt(200.0));

    SCOPED_TRACE("the winding does not change the slab");
    EXPECT_NEAR(plate_volume(square, {0, 2, 1, 0, 3, 2}, 0, RT_BOT_CW), two, 1e-6 * two);
}

// Found converting plates with rounded edges: where the tubes of two edges meet at a corner at
// 45 degrees the union stopped on dangling faces, and the tubes' union read back as triangles
// held needles that could not be made into faces again. A unit square of two triangles has such
// corners at the ends of its diagonal. Its prisms, each grown by about 1 mm at its corners, hold
// the tubes and spheres of radius 0.25, so rounding changes nothing.
TEST(BotPlateToVol, RoundedEdgesMeetingObliquelyMakeOneClosedSolid) {
    const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<int> halves = {0, 1, 2, 0, 2, 3};
    const double sharp = plate_volume(square, halves, 0, RT_BOT_CCW, 0.5);
    EXPECT_GT(sharp, 0.5);
    EXPECT_NEAR(plate_volume(square, halves, 1, RT_BOT_CCW, 0.5), sharp, 1e-6 * sharp);
}

// Found converting a 4 x 4 grid of such squares: where a corner's sphere meets the side of the
// tube that ends at its centre, the piece of a sphere facet outside the tube has a run of corners
// along one straight line. Read back as triangles, that run gave a triangle of no area which
// rounding turned over onto its neighbour, and the union was found to cross itself. A sphere at
// either end of one tube shows it; both unions are the same solid mirrored.
TEST(BotPlateToVol, SphereAtATubesEndMakesOneClosedSolid) {
    const point_t a = {0, 0, 0}, b = {1, 0, 0};
    double volume[2];
    for (int end = 0; end < 2; end++) {
        SCOPED_TRACE(end ? "sphere at the tube's end" : "sphere at the tube's start");
        Manifold acc = Manifold::Sphere(0.25, 8).Translate({(double)end, 0, 0});
        acc += Manifold(bot_edge_tube(a, b, 0.25));
        ASSERT_EQ(acc.Status(), Error::NoError);
        volume[end] = acc.Volume();
    }
    EXPECT_NEAR(volume[1], volume[0], 1e-6 * volume[0]);
}

// Converting a 4 x 4 grid of 10 mm cells with a wave in z (z = 3 sin(0.4 i) cos(0.3 j) at grid
// point (i, j), thickness 2, round edges) stopped in the edges stage on dangling faces. The
// smallest union found that shows it: the tube of the edge (2,2)-(3,2) added to the evaluated
// union of the tubes of (2,2)-(3,3), (3,2)-(3,3), (4,2)-(4,3) and (0,3)-(0,4), all of radius 1.
// Read back as triangles, that union holds one facet of the tube of (3,2)-(3,3) as a fan of long
// slivers where the diagonal's tube crosses it. After the boolean those slivers are loops of one
// face, and the clean-up that drops loops lying inside others tested a corner of one sliver,
// about 0.002 mm off the tip of its neighbour, against that neighbour: the two long edges there
// are almost equally near, and the tie went to the farther one, on whose inner side the corner
// lies. The sliver was dropped and the faces around it were left dangling. Which loops meet in
// that test follows the order of the faces the read-back union hands the boolean: without either
// of the last two tubes, whose boxes meet no other, the failure does not show.
TEST(BotPlateToVol, WavyGridTubesAtACornerMakeOneClosedSolid) {
    auto at = [](int i, int j) {
        return std::array<double, 3>{10.0 * i, 10.0 * j, 3.0 * sin(0.4 * i) * cos(0.3 * j)};
    };
    auto tube = [&](std::array<int, 4> e) {
        const auto a = at(e[0], e[1]), b = at(e[2], e[3]);
        return Manifold(bot_edge_tube(a.data(), b.data(), 1.0));
    };
    Manifold others;
    for (const auto &e : std::vector<std::array<int, 4>>{{2, 2, 3, 3}, {3, 2, 3, 3}, {4, 2, 4, 3}, {0, 3, 0, 4}})
        others += tube(e);
    ASSERT_EQ(others.Status(), Error::NoError);
    Manifold acc = tube({2, 2, 3, 2});
    acc += others;
    Error status = Error::NoError;
    EXPECT_NO_THROW(status = acc.Status());
    EXPECT_EQ(status, Error::NoError);
}

// Found converting the 12 x 12 flat grid plate: the union of the two prisms of the cell at
// (60, 10) crosses an edge of the first prism of the cell at (50, 20) up and to the left with
// the two faces that meet along that edge, where the prisms' symmetry puts the crossings an ulp
// apart. In the face cut there, each of those crossings blocked every ear at the other, and
// the ear clipping that was left made a triangle over the place where the third prism pokes
// through: the union crossed itself. United in any order the three make one valid solid of one
// volume.
TEST(BotPlateToVol, PrismsOfNeighbouringCellsUniteInAnyOrder) {
    const point_t p[] = {{60, 10, 0}, {70, 10, 0}, {70, 20, 0}, {60, 20, 0}, {50, 20, 0}, {60, 30, 0}};
    const Manifold prisms[3] = {Manifold(bot_face_prism(p[0], p[1], p[2], 1.0)),
                                Manifold(bot_face_prism(p[0], p[2], p[3], 1.0)),
                                Manifold(bot_face_prism(p[4], p[3], p[5], 1.0))};
    const int orders[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    double volume = 0;
    for (const auto &o : orders) {
        SCOPED_TRACE(testing::Message() << "(" << o[0] << " + " << o[1] << ") + " << o[2]);
        const Manifold two = prisms[o[0]].Boolean(prisms[o[1]], zarvik::mesh_bool::OpType::Add);
        ASSERT_EQ(two.Status(), Error::NoError);
        const Manifold three = two.Boolean(prisms[o[2]], zarvik::mesh_bool::OpType::Add);
        ASSERT_EQ(three.Status(), Error::NoError);
        EXPECT_EQ(Manifold(three.GetMeshGL64()).Status(), Error::NoError);
        if (volume == 0) volume = three.Volume();
        EXPECT_NEAR(three.Volume(), volume, 1e-9 * volume);
    }
    EXPECT_GT(volume, prisms[0].Volume());
}

TEST(BotPlateToVol, RoundedGridPlateMakesOneClosedSolid) {
    rt_bot_internal *bot = grid_plate();
    std::vector<double> verts(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    std::vector<int> faces(bot->faces, bot->faces + 3 * bot->num_faces);
    free_bot(bot);
    EXPECT_GT(plate_volume(verts, faces, 1, RT_BOT_CCW, 0.5), 16 * 0.5);
}

// Found by fuzzing: faces that name one corner twice give their edge two uses, and so a tube,
// without rounding; a plate 1/32 thick gives tubes of radius 1/64 and a hundred sections. Two
// such tubes along one line, one within the other or both the same, took the union seconds to
// weld; as one octagonal prism each pair encloses what the longer tube does. The faces
// themselves have no prism.
TEST(BotPlateToVol, ThinTubesAlongOneLineUniteAsTheLongerTube) {
    const double r = 1.0 / 64, octagon = 2.0 * sqrt(2.0) * r * r;
    struct {
        const char *name;
        std::vector<double> verts;
        double length;
    } cases[] = {
        {"one within the other", {0, 0, 0, 10, 0, 10, 15, 0, 15}, 15 * sqrt(2.0)},
        {"the same twice", {0, 0, 0, 10, 0, 10, 10, 0, 10}, 10 * sqrt(2.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_NEAR(plate_volume(c.verts, {1, 0, 1, 2, 0, 2}, 0, RT_BOT_CCW, 2 * r), octagon * c.length,
                    1e-3 * octagon * c.length);
    }
}

TEST(BotPlateToVol, UniformPlateIsSimplifiedWhenTheAreaHolds) {
    // A square fanned about its centre, the centre split in two 0.0014 apart with two slivers
    // between: simplification joins the two and drops the slivers (6 -> 4 faces).
    const std::vector<double> verts = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 5, 0, 5.001, 5.001, 0};
    const std::vector<int> faces = {0, 1, 4, 1, 2, 5, 2, 3, 5, 3, 0, 4, 1, 5, 4, 4, 5, 3};
    rt_bot_internal *bot = plate(verts, faces, 0.5);
    rt_bot_internal *out = nullptr;
    LogCapture log;
    ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 0, 0, 1.0, 0.2), 0);
    EXPECT_NE(log.text().find("face cnt: 6 -> 4:  \xce\x94: -33.3333%\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Processing 4 faces...\n"), std::string::npos);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(is_closed(out));
    free_bot(out);

    // Too little area allowed to change: the plate stays as it is.
    log.clear();
    ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 0, 1, 1e-6, 0.2), 0);
    EXPECT_EQ(log.text().find("face cnt"), std::string::npos);
    free_bot(out);
    free_bot(bot);
}

// A 4 x 4 grid of unit cells, two triangles each, 0.5 thick.
rt_bot_internal *grid_plate() {
    std::vector<double> verts;
    for (int y = 0; y <= 4; y++)
        for (int x = 0; x <= 4; x++) verts.insert(verts.end(), {(double)x, (double)y, 0.0});
    std::vector<int> faces;
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const int a = 5 * y + x;
            faces.insert(faces.end(), {a, a + 1, a + 6, a, a + 6, a + 5});
        }
    }
    return plate(verts, faces, 0.5);
}

// Converts the plate (rounded edges) three times into one closed solid of one volume; each
// conversion holds nothing of the heap but its output's record (its arrays come from calloc).
// Frees the plate.
void expect_conversions_keep_to_their_heap(rt_bot_internal *bot) {
    LogCapture log;
    double volume = 0;
    for (int i = 0; i < 3; i++) {
        rt_bot_internal *out = nullptr;
        const uint64_t before = zu_n_malloc - zu_n_free;
        ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 1, 1, 0, 0.2), 0) << log.text();
        EXPECT_EQ(zu_n_malloc - zu_n_free, before + 1);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(is_closed(out));
        if (i == 0) volume = signed_volume(out);
        EXPECT_GT(volume, 0.0);
        EXPECT_EQ(signed_volume(out), volume);
        free_bot(out);
    }
    free_bot(bot);
}

// Found by the BoT mesh operations fuzz target under the leak checker, when the union stopped on
// dangling faces and the jump out of it skipped freeing its working lists. The diagonal's tube
// starts at the centre of the corner's sphere, where every ray a point classifier fires meets the
// sphere, a subdivided octahedron about that point, at an edge or a corner; the exact booleans
// decide it and the plate converts.
TEST(BotPlateToVolRegression, TubeStartingAtASpheresCentreConverts) {
    rt_bot_internal *bot = plate({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 3, 0, 3, 2}, 0.5);
    expect_conversions_keep_to_their_heap(bot);
}

// Found by the same target: two thin triangles with rounded edges whose union, read back as
// triangles, has two holes for the triangulator to join.
TEST(BotPlateToVolRegression, ThinTrianglesWhoseHolesStoppedTheTriangulatorConvert) {
    rt_bot_internal *bot =
        plate({7.5, 25, 11, -1, -5.5, 25, 2, 0.5, 1.5, 1, 8, -1.5}, {0, 1, 2, 3, 2, 0}, 0.125);
    expect_conversions_keep_to_their_heap(bot);
}

// ---- Repair and lint ----

TEST(BotRepair, MergesDuplicatedVerticesOrLeavesAGoodMeshAlone) {
    rt_bot_repair_settings set = {0, 5, 0, 0, 0, 0};
    rt_bot_internal *out = reinterpret_cast<rt_bot_internal *>(&out);

    rt_bot_internal *good = new_bot(kCubeVerts, kCubeFaces);
    EXPECT_EQ(rt_bot_repair(&out, good, &set), 1);
    EXPECT_EQ(out, nullptr);

    // The same cube as 36 unshared vertices, once as given and once wound inward and marked so.
    struct Case {
        const char *name;
        std::vector<int> faces;
        int orient;
    };
    const Case cases[] = {{"outward", kCubeFaces, RT_BOT_CCW},
                          {"inward, clockwise", reversed_winding(kCubeFaces), RT_BOT_CW}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> verts;
        std::vector<int> faces;
        for (size_t i = 0; i < c.faces.size(); i++) {
            for (int k = 0; k < 3; k++) verts.push_back(kCubeVerts[3 * c.faces[i] + k] + 0.1);
            faces.push_back((int)i);
        }
        rt_bot_internal *soup = new_bot(verts, faces, RT_BOT_SOLID, c.orient);
        const auto before = faces_of(soup);
        set.volume = -7;
        ASSERT_EQ(rt_bot_repair(&out, soup, &set), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(faces_of(soup), before);  // the input is not changed
        EXPECT_EQ(out->num_vertices, 8u);
        EXPECT_EQ(out->num_faces, 12u);
        EXPECT_EQ(out->bot_mode, RT_BOT_SOLID);
        EXPECT_EQ(out->orientation, RT_BOT_CCW);
        for (size_t v = 0; v < 24; v++) EXPECT_EQ(out->vertices[v], (double)(float)out->vertices[v]);
        EXPECT_EQ(out->vertices[0], (double)0.1f);
        EXPECT_NEAR(signed_volume(out), 1000.0, 1e-3);
        EXPECT_EQ(set.volume, -7);  // only hole filling measures
        free_bot(out);
        free_bot(soup);
    }
    free_bot(good);
}

TEST(BotRepair, HolesAreFilledWithinTheLimit) {
    // The cube without its two +z triangles: a 100 mm^2 hole, 20 % of the remaining 500 mm^2.
    std::vector<int> open(kCubeFaces.begin(), kCubeFaces.end());
    open.erase(open.begin() + 6, open.begin() + 12);
    rt_bot_internal *bot = new_bot(kCubeVerts, open);
    rt_bot_internal *out = nullptr;

    rt_bot_repair_settings tight = {0, 5, 1, 0, 7, 0};
    EXPECT_EQ(rt_bot_repair(&out, bot, &tight), -1);
    EXPECT_EQ(tight.not_manifold, 1);
    EXPECT_EQ(out, nullptr);

    rt_bot_repair_settings loose = {0, 25, 1, 0, 7, 0};
    ASSERT_EQ(rt_bot_repair(&out, bot, &loose), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(loose.volume, 1000.0, 1e-3);
    EXPECT_EQ(loose.not_manifold, 0);
    EXPECT_EQ(loose.lint_result, 0);
    EXPECT_EQ(out->num_faces, 12u);
    EXPECT_TRUE(is_closed(out));
    free_bot(out);
    free_bot(bot);
}

TEST(BotRepair, BadArguments) {
    rt_bot_repair_settings set = {0, 5, 0, 0, 0, 0};
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    rt_bot_internal *out = reinterpret_cast<rt_bot_internal *>(&out);
    EXPECT_EQ(rt_bot_repair(nullptr, bot, &set), -1);
    EXPECT_EQ(rt_bot_repair(&out, nullptr, &set), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_bot_repair(&out, bot, nullptr), -1);
    bot->faces[7] = 99;  // a corner that does not exist
    EXPECT_EQ(rt_bot_repair(&out, bot, &set), -1);
    EXPECT_EQ(out, nullptr);
    free_bot(bot);
}

TEST(BotRepairLint, HitsEveryFaceOfASolidAndRefusesNone) {
    rt_bot_internal *cube = new_bot(kCubeVerts, kCubeFaces);
    EXPECT_EQ(rt_bot_repair_lint(cube), 0);
    rt_bot_internal *empty = new_bot(kCubeVerts, {});
    EXPECT_EQ(rt_bot_repair_lint(empty), -1);
    EXPECT_EQ(rt_bot_repair_lint(nullptr), -1);
    // Wound inward but marked counter-clockwise: every ray starts inside and leaves unhit.
    rt_bot_internal *inward = new_bot(kCubeVerts, reversed_winding(kCubeFaces));
    LogCapture log;
    EXPECT_EQ(rt_bot_repair_lint(inward), 1);
    EXPECT_NE(log.text().find("rt_bot_repair lint: unexpected miss\n"), std::string::npos);
    free_bot(cube);
    free_bot(empty);
    free_bot(inward);
}

TEST(BotFromMeshgl, CountsAndModes) {
    zarvik::mesh_bool::MeshGL m;
    m.vertProperties = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    m.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    rt_bot_internal *bot = rt_bot_from_meshgl(m);
    EXPECT_EQ(bot->num_vertices, 4u);
    EXPECT_EQ(bot->num_faces, 4u);
    EXPECT_EQ(bot->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(bot->orientation, RT_BOT_CCW);
    EXPECT_EQ(faces_of(bot), std::vector<int>({0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
    free_bot(bot);
}

// Converting the 4 x 4 wavy grid plate (10 mm cells, z = 3 sin(0.4 i) cos(0.3 j) at grid point
// (i, j), thickness 2, round edges), the tubes of radius 1 of the three edges that leave grid point
// (3, 1) along +x, +y and the diagonal, united in the conversion's order (the first with the union
// of the other two): a vertex cut into the diagonal's end cap just inside its rim was split into
// the rim and so joined the facet beyond it, 0.00052 from that facet's plane. The classifier
// logged it, and the union read back was no closed solid. Every order gives one closed solid of
// one volume.
TEST(BotPlateToVol, TubesLeavingOneWavyGridPointMakeOneClosedSolidInEveryOrder) {
    auto tube = [](int i0, int j0, int i1, int j1) {
        auto at = [](int i, int j) {
            return std::array<double, 3>{10.0 * i, 10.0 * j, 3.0 * sin(0.4 * i) * cos(0.3 * j)};
        };
        const auto a = at(i0, j0), b = at(i1, j1);
        return Manifold(bot_edge_tube(a.data(), b.data(), 1.0));
    };
    const Manifold tubes[3] = {tube(3, 1, 4, 1), tube(3, 1, 3, 2), tube(3, 1, 4, 2)};
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    double largest = 0, sum = 0;
    for (const Manifold &t : tubes) {
        largest = std::max(largest, t.Volume());
        sum += t.Volume();
    }
    double first = 0;
    for (const auto &o : orders) {
        SCOPED_TRACE(testing::Message() << "order " << o[0] << o[1] << o[2]);
        LogCapture log;
        Manifold acc;
        for (int k : o) acc += tubes[k];
        Error status = Error::NoError;
        ASSERT_NO_THROW(status = acc.Status());
        EXPECT_EQ(status, Error::NoError);
        EXPECT_EQ(log.text().find("not on face"), std::string::npos) << log.text();
        const double volume = acc.Volume();
        EXPECT_GT(volume, largest);
        EXPECT_LT(volume, sum);
        if (first == 0) first = volume;
        EXPECT_NEAR(volume, first, 1e-4 * first);
    }
}

namespace {

// The tube (r = 1) of the wavy grid edge {i0, j0, i1, j1}: grid points 10 mm apart, at
// z = 3 sin(0.4 i) cos(0.3 j).
Manifold wavy_grid_tube(const std::array<int, 4> &e) {
    auto at = [](int i, int j) {
        return std::array<double, 3>{10.0 * i, 10.0 * j, 3.0 * sin(0.4 * i) * cos(0.3 * j)};
    };
    const auto a = at(e[0], e[1]), b = at(e[2], e[3]);
    return Manifold(bot_edge_tube(a.data(), b.data(), 1.0));
}

// Unites the tubes of the wavy grid edges in their order and expects one solid, larger than the
// largest tube and smaller than all of them together.
void expect_wavy_grid_tubes_unite(const std::vector<std::array<int, 4>> &edges) {
    LogCapture log;
    Manifold acc;
    double largest = 0, sum = 0;
    for (const auto &e : edges) {
        const Manifold tube = wavy_grid_tube(e);
        largest = std::max(largest, tube.Volume());
        sum += tube.Volume();
        acc += tube;
    }
    Error status = Error::NoError;
    ASSERT_NO_THROW(status = acc.Status()) << log.text();
    EXPECT_EQ(status, Error::NoError);
    EXPECT_GT(acc.Volume(), largest);
    EXPECT_LT(acc.Volume(), sum);
}

}  // namespace

// Fourteen tubes of the 4 x 4 wavy grid plate's edges, in the order the conversion unites them
// (the edges sorted by their vertex numbers, from (0,2)-(0,3) to (0,3)-(0,4)); the balanced
// tree's last union is of the first seven with the last seven. At grid point (2, 2) the start
// cap of the tube along x, (2,2)-(3,2), stands as a wedge of wall up to 0.015 high over the top
// facet of the tube along y, where the two top facets cross; the start cap of the diagonal
// (2,2)-(3,3) cuts that wall 0.012 from the wedge's tip. The cut across the wall, 0.000515 long,
// runs almost straight up through the tolerance of the plane of the x tube's top facet, and that
// facet holds it too. The facet's normal crossed with so short a run across it pointed out of
// the facet, so the facet was placed about the cut on the wrong side of the wall, its outer side
// against the wall's inner side: the first seven tubes' shell then counted as touching its own
// inside, rays through it counted none of its faces, and at grid point (0, 3), 20 mm away, the
// half of the start cap of the tube of (0,3)-(1,3) that lies inside the tube of (0,2)-(0,3) was
// classified outside and kept, its edges dangling. Read back, the wall's tip and the facet's
// corner over it are one triangle facing both ways, which goes.
TEST(BotPlateToVol, FourteenTubesOfAWavyGridUnite) {
    expect_wavy_grid_tubes_unite({{0, 2, 0, 3}, {0, 2, 1, 3}, {1, 2, 2, 2}, {1, 2, 1, 3}, {1, 2, 2, 3},
                                  {2, 2, 3, 2}, {2, 2, 2, 3}, {2, 2, 3, 3}, {3, 2, 4, 2}, {3, 2, 3, 3},
                                  {3, 2, 4, 3}, {4, 2, 4, 3}, {0, 3, 1, 3}, {0, 3, 0, 4}});
}

namespace {

// The tubes (r = 1) of flat grid edges {i0, j0, i1, j1} (grid points 10 mm apart in z = 0), to
// be united in their order.
Manifold flat_grid_tubes(const std::vector<std::array<int, 4>> &edges) {
    Manifold acc;
    for (const auto &e : edges) {
        const double p[3] = {10.0 * e[0], 10.0 * e[1], 0.0}, q[3] = {10.0 * e[2], 10.0 * e[3], 0.0};
        acc += Manifold(bot_edge_tube(p, q, 1.0));
    }
    return acc;
}

// The status of the union of a and b, each evaluated (and read back) before they meet; what the
// booleans logged goes to log_text.
Error union_of_evaluated(Manifold a, const Manifold &b, std::string &log_text) {
    LogCapture log;
    Error status = Error::NoError;
    try {
        EXPECT_EQ(a.Status(), Error::NoError);
        EXPECT_EQ(b.Status(), Error::NoError);
        a += b;
        status = a.Status();
    } catch (const std::exception &ex) {
        ADD_FAILURE() << ex.what();
    }
    log_text = log.text();
    return status;
}

}  // namespace

// From the 10 x 10 flat grid plate's tubes, in the conversion's order: three tubes at grid
// points (9,6) and (10,6) against twelve tubes of rows 7 to 9, some of them 30 mm away; every
// tube is needed. Read back as triangles, the three tubes' top faces (z = 0.92388) are fans of
// long needles. Cut by the other tubes, one needle's loop kept a lobe of no width near the corner
// (100, 69.6173) of the end cap of the tube of (9,7)-(10,7), and the classifier took that corner,
// 0.02 mm beside the lobe, for a point inside the needle: it was joined into it, the three
// tubes' shell folded, every face of it counted as touching its inside, rays passed through them
// all, and that tube's other end cap, at x = 90 inside them, was classified outside and kept.
// The union stopped with faces dangling.
TEST(BotPlateToVol, FlatGridTubesOfTwoRowsUnite) {
    std::string log_text;
    EXPECT_EQ(union_of_evaluated(
                  flat_grid_tubes({{9, 6, 9, 7}, {9, 6, 10, 7}, {10, 6, 10, 7}}),
                  flat_grid_tubes({{8, 7, 9, 8}, {9, 7, 10, 7}, {9, 7, 9, 8}, {5, 8, 5, 9},
                                   {5, 8, 6, 9}, {6, 8, 6, 9}, {6, 8, 7, 9}, {8, 8, 9, 9},
                                   {9, 8, 10, 8}, {9, 8, 9, 9}, {9, 8, 10, 9}, {10, 8, 10, 9}}),
                  log_text),
              Error::NoError)
        << log_text;
}

// From the 16 x 16 flat grid plate's tubes: the diagonal (4,3)-(5,4) and the tube of
// (5,3)-(6,3) against the sixteen tubes of the row of cells from (1,4) to (7,5). All the tubes'
// bottom facets lie in one plane, and there the diagonal's end lies over the tube along y = 40.
// The union's face around it also holds a loop of its own at the diagonal's start, so it goes to
// the planar triangulator; its outer loop runs from a corner of the diagonal's end straight down
// the diagonal's side, through the points where the row's edges cross it. Cutting those flat
// corners one after the other left a fan of empty triangles about that corner, which the
// read-back could not flip away: the union came back with triangles of no area.
TEST(BotPlateToVol, FlatGridDiagonalMeetingARowOfTubesUnites) {
    std::string log_text;
    EXPECT_EQ(union_of_evaluated(
                  flat_grid_tubes({{4, 3, 5, 4}, {5, 3, 6, 3}}),
                  flat_grid_tubes({{1, 4, 2, 5}, {2, 4, 3, 4}, {2, 4, 2, 5}, {2, 4, 3, 5},
                                   {3, 4, 4, 4}, {3, 4, 3, 5}, {3, 4, 4, 5}, {4, 4, 5, 4},
                                   {4, 4, 4, 5}, {4, 4, 5, 5}, {5, 4, 6, 4}, {5, 4, 5, 5},
                                   {5, 4, 6, 5}, {6, 4, 7, 4}, {6, 4, 6, 5}, {6, 4, 7, 5}}),
                  log_text),
              Error::NoError)
        << log_text;
}

// From the 16 x 16 flat grid plate: the union of 48 of its tubes (row 0, the last tubes of row 3
// and the tubes along x of row 4, up to 160 mm away) with the prism of the first face, the
// triangle (0,0), (10,0), (10,10) of thickness 2. Read back, the tubes' union has the bottom of
// row 0 as a fan of long slivers from (10,-0.38) to the far tubes; the prism's side at x = 10.7
// crosses two edges of one sliver within tolerance of each other, and both are broken at one
// vertex, leaving the sliver a zero-width spike of two edges. A vertex of the side 0.5 mm from
// the sliver was taken for one inside it, by the nearer of the spike's two runs, and the side
// was cut between it and the spike, past the vertices between them: the side kept a loop both
// inside and outside the tubes, and the union stopped. A far tube less changes the fan.
TEST(BotPlateToVol, FlatGridTubesAndTheFirstPrismUnite) {
    std::vector<std::array<int, 4>> edges = {{0, 0, 0, 1}, {1, 0, 2, 0}, {1, 0, 1, 1}, {1, 0, 2, 1},
                                             {2, 0, 3, 0}, {3, 0, 4, 0}, {3, 0, 4, 1}, {4, 0, 5, 0},
                                             {5, 0, 6, 0}, {5, 0, 6, 1}, {6, 0, 7, 0}, {6, 0, 6, 1}};
    for (int i = 7; i <= 9; i++)
        edges.insert(edges.end(), {{i, 0, i + 1, 0}, {i, 0, i, 1}, {i, 0, i + 1, 1}});
    for (int i = 11; i <= 12; i++)
        edges.insert(edges.end(), {{i, 0, i + 1, 0}, {i, 0, i, 1}, {i, 0, i + 1, 1}});
    edges.insert(edges.end(), {{13, 0, 14, 0}, {15, 3, 16, 3}, {15, 3, 15, 4}, {15, 3, 16, 4},
                               {16, 3, 16, 4}});
    for (int i = 0; i <= 15; i++) edges.push_back({i, 4, i + 1, 4});
    const double p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, p2[3] = {10, 10, 0};
    const Manifold tubes = flat_grid_tubes(edges), prism(bot_face_prism(p0, p1, p2, 1.0));
    // Each is evaluated, and read back, before they meet.
    const double tubes_volume = tubes.Volume(), prism_volume = prism.Volume();
    LogCapture log;
    Manifold both = tubes;
    both += prism;
    Error status = Error::NoError;
    ASSERT_NO_THROW(status = both.Status()) << log.text();
    EXPECT_EQ(status, Error::NoError) << log.text();
    // The prism sticks out of the tubes, and they overlap it.
    const double volume = both.Volume();
    EXPECT_GT(volume, tubes_volume + 0.5 * prism_volume);
    EXPECT_LT(volume, tubes_volume + prism_volume);
}

// The plate the leak checker first stopped the triangulator with: cutting flat corners of a loop
// left a remainder running clockwise. Now it converts into one closed solid a little larger than
// its two prisms (about 20 and 6 mm^3).
TEST(BotPlateToVol, ThinTrianglesWhoseFlatCornersOnceStoppedTheTriangulatorConvert) {
    rt_bot_internal *bot =
        plate({6.5, 24, 11, 0, -4, 24, 0, 0, 0, 0, 10, 0}, {0, 1, 2, 3, 2, 0}, 0.0625);
    bot->thickness[1] = 0.09375;
    LogCapture log;
    rt_bot_internal *out = nullptr;
    ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 1, 1, 0, 0.2), 0) << log.text();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(is_closed(out));
    const double volume = signed_volume(out);
    EXPECT_GT(volume, 26.0);
    EXPECT_LT(volume, 40.0);
    free_bot(out);
    free_bot(bot);
}

// The three tubes that leave grid point (3, 0) of the 4 x 4 wavy grid plate backwards along x,
// forwards along x and along the diagonal, from the plate's tubes stage. With the first united
// with the union of the other two, cracking them broke a short edge of the bottom facet of the
// tube along +x, next to that facet's side edge at x = 30.04-30.06, at a vertex of the first
// tube's end within tolerance of the edge: the edge's own corners lie 0.0001 and 0.0002 off the
// facet's plane, and the vertex 0.00053. The facet kept a sliver loop it could not be flat with,
// the read-back left the face out, and the union was no closed solid.
TEST(BotPlateToVol, WavyGridTubesMeetingAtTheEdgeMakeOneClosedSolidInEveryOrder) {
    const Manifold tubes[3] = {wavy_grid_tube({2, 0, 3, 0}), wavy_grid_tube({3, 0, 4, 0}),
                               wavy_grid_tube({3, 0, 4, 1})};
    double largest = 0, sum = 0;
    for (const Manifold &t : tubes) {
        largest = std::max(largest, t.Volume());
        sum += t.Volume();
    }
    const int orders[][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}};
    double first = 0;
    for (const auto &o : orders) {
        SCOPED_TRACE(testing::Message() << "order " << o[0] << o[1] << o[2]);
        LogCapture log;
        Manifold acc;
        for (int k : o) acc += tubes[k];
        Error status = Error::NoError;
        ASSERT_NO_THROW(status = acc.Status()) << log.text();
        EXPECT_EQ(status, Error::NoError) << log.text();
        EXPECT_EQ(log.text().find("not flat"), std::string::npos) << log.text();
        const double volume = acc.Volume();
        EXPECT_GT(volume, largest);
        EXPECT_LT(volume, sum);
        if (first == 0) first = volume;
        EXPECT_NEAR(volume, first, 1e-4 * first);
    }
}

// Read back as triangles, a union can hold a triangle twice, facing both ways, where a face's
// corner runs within tolerance over a sliver of its neighbour: the cube (closed) with such a
// pair hinged on its edge 0-1 is no closed solid until the pair goes. Triangles over one set of
// corners facing one way only are left for the status to refuse.
TEST(MeshBoolReadBack, TrianglesOverTheSameCornersFacingBothWaysGoInPairs) {
    struct Case {
        const char *name;
        std::vector<uint32_t> extra;  // triangles over the cube's corners 0, 1 and the point 8
        size_t triangles;             // left after the clean-up
        Error status;
    };
    const Case cases[] = {
        {"a pair, one of them rotated", {0, 1, 8, 8, 1, 0}, 12, Error::NoError},
        {"two one way, one the other", {0, 1, 8, 1, 8, 0, 0, 8, 1}, 13, Error::NotManifold},
        {"twice one way", {0, 1, 8, 0, 1, 8}, 14, Error::NotManifold},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zarvik::mesh_bool::Solid s;
        s.pos = kCubeVerts;
        s.pos.insert(s.pos.end(), {5, -3, -4});
        s.tri.assign(kCubeFaces.begin(), kCubeFaces.end());
        s.tri.insert(s.tri.end(), c.extra.begin(), c.extra.end());
        for (int k = 0; k < 3; k++) s.lo[k] = -4, s.hi[k] = 10;
        zarvik::mesh_bool::flip_degenerate(s);
        EXPECT_EQ(s.num_tri(), c.triangles);
        zarvik::mesh_bool::MeshGL64 mesh;
        mesh.numProp = 3;
        mesh.vertProperties = s.pos;
        mesh.triVerts.assign(s.tri.begin(), s.tri.end());
        const Manifold back(mesh);
        EXPECT_EQ(back.Status(), c.status);
        if (c.status == Error::NoError) EXPECT_NEAR(back.Volume(), 1000.0, 1e-9);
    }
}

// Seven tubes of the 8 x 8 wavy grid plate's edges, in the order the conversion unites them. The
// union tree puts the far tube (8,6)-(8,7) side by side with the union of the next two, and the
// joined shell then meets the union of the last four. Joining the shells used to make one face of
// the faces of that union lying on one plane geometry; where tubes meet at (1,7) two of them, thin
// slivers about 0.4 degrees off a face of the other operand, shared an edge that runs within
// tolerance over that face. With both uses of the edge in one face, the boolean left the edge out
// of the other operand's face, and its faces there came out dangling.
TEST(BotPlateToVol, SevenTubesOfAnEightByEightWavyGridUnite) {
    expect_wavy_grid_tubes_unite({{8, 6, 8, 7}, {0, 7, 1, 7}, {0, 7, 0, 8}, {0, 7, 1, 8}, {1, 7, 2, 7},
                                  {1, 7, 1, 8}, {1, 7, 2, 8}});
}

// Grid plates of 10 mm cells, two triangles each, 2 thick, with rounded edges: flat, and wavy
// (z = 3 sin(0.4 i) cos(0.3 j) at grid point (i, j)), whose tubes' facets meet at small angles.
// Each converts into one valid closed solid that holds every prism's slab and no more than all
// the pieces. The default run takes grids of 4 cells a side; MESH_BOOL_PLATE_GRIDS names others
// (up to 64), as "8,16".
TEST(BotPlateToVol, FlatAndWavyGridPlatesWithRoundedEdgesConvert) {
    std::vector<int> sizes = {4};
    if (const char *env = getenv("MESH_BOOL_PLATE_GRIDS")) {
        sizes.clear();
        for (const char *p = env; *p;) {
            char *end = nullptr;
            const long n = strtol(p, &end, 10);
            if (end == p) break;
            if (n > 0 && n <= 64) sizes.push_back((int)n);
            p = *end ? end + 1 : end;
        }
    }
    for (int n : sizes)
        for (bool wavy : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " x " << n << (wavy ? " wavy" : " flat"));
            std::vector<double> verts;
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++)
                    verts.insert(verts.end(), {10.0 * i, 10.0 * j, wavy ? 3.0 * sin(0.4 * i) * cos(0.3 * j) : 0.0});
            std::vector<int> faces;
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                    faces.insert(faces.end(), {a, b, d, a, d, c});
                }
            rt_bot_internal *bot = plate(verts, faces, 2.0);
            rt_bot_internal *out = nullptr;
            LogCapture log;
            ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 1, 1, 0, 0), 0) << log.text();
            ASSERT_NE(out, nullptr);
            zarvik::mesh_bool::MeshGL64 mesh;
            mesh.vertProperties.assign(out->vertices, out->vertices + 3 * out->num_vertices);
            mesh.triVerts.assign(out->faces, out->faces + 3 * out->num_faces);
            const Manifold solid(mesh);
            EXPECT_EQ(solid.Status(), Error::NoError);
            EXPECT_TRUE(is_closed(out));
            // The slabs cover 100 n^2 mm^2 at least 2 thick; each cell's two prisms, tubes and
            // spheres hold less than 500 mm^3.
            const double volume = solid.Volume();
            EXPECT_GT(volume, 200.0 * n * n);
            EXPECT_LT(volume, 500.0 * n * n + 1000.0 * n);
            free_bot(out);
            free_bot(bot);
        }
}

// Found converting the 10 x 10 wavy grid plate; its 4 x 4 cells from grid point (5, 6) show it.
// The facets of the tubes of one section that the union takes first run the whole length of
// their edges; cut near their ends by the tubes that meet there they became fans of slivers 10
// mm long, and a diagonal's tube crossing such a fan nearly along it left the union crossing
// itself. The conversion then unites the edges and faces again with the tubes in their sections.
TEST(BotPlateToVol, WavyGridPieceWhoseOneSectionTubesFoldConverts) {
    std::vector<double> verts;
    for (int j = 6; j <= 10; j++)
        for (int i = 5; i <= 9; i++) verts.insert(verts.end(), {10.0 * i, 10.0 * j, 3.0 * sin(0.4 * i) * cos(0.3 * j)});
    std::vector<int> faces;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            const int a = j * 5 + i, b = a + 1, c = a + 5, d = c + 1;
            faces.insert(faces.end(), {a, b, d, a, d, c});
        }
    rt_bot_internal *bot = plate(verts, faces, 2.0);
    rt_bot_internal *out = nullptr;
    LogCapture log;
    ASSERT_EQ(rt_bot_plate_to_vol(&out, bot, 1, 0, 0, 0), 0) << log.text();
    ASSERT_NE(out, nullptr);
    // The stages are logged once, whether or not they were taken again.
    const std::string text = log.text();
    ASSERT_NE(text.find("Processing 56 edges... \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Processing 56 edges... \n"), text.rfind("Processing 56 edges... \n")) << text;
    zarvik::mesh_bool::MeshGL64 mesh;
    mesh.vertProperties.assign(out->vertices, out->vertices + 3 * out->num_vertices);
    mesh.triVerts.assign(out->faces, out->faces + 3 * out->num_faces);
    const Manifold solid(mesh);
    EXPECT_EQ(solid.Status(), Error::NoError);
    EXPECT_TRUE(is_closed(out));
    EXPECT_GT(solid.Volume(), 200.0 * 16);
    EXPECT_LT(solid.Volume(), 500.0 * 16 + 4000.0);
    free_bot(out);
    free_bot(bot);
}

// Two thin tubes of one radius along one line from one point, one within the other up to the
// rounding of their rings: their union was no 2-manifold, and one difference left a closed piece
// of four triangles and no volume that the status passed. Every boolean, either way round, is a
// valid solid of the volume the shorter tube's lying within the longer one gives.
TEST(MeshBoolBoolean, ThinCoaxialTubesOfOneRadius) {
    using zarvik::mesh_bool::OpType;
    const double r = 1.0 / 64;
    const point_t o = {0, 0, 0}, p = {10, 0, 10}, q = {15, 0, 15};
    for (size_t sections : {1, 100}) {
        SCOPED_TRACE(testing::Message() << sections << " sections");
        const Manifold a(bot_edge_tube(o, p, r, sections)), b(bot_edge_tube(o, q, r, sections));
        const double va = a.Volume(), vb = b.Volume();
        struct Case {
            const char *name;
            const Manifold &x, &y;
            OpType op;
            double volume;
        } cases[] = {
            {"short + long", a, b, OpType::Add, vb},      {"long + short", b, a, OpType::Add, vb},
            {"short - long", a, b, OpType::Subtract, 0},  {"long - short", b, a, OpType::Subtract, vb - va},
            {"short ^ long", a, b, OpType::Intersect, va}, {"long ^ short", b, a, OpType::Intersect, va},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const Manifold m = c.x.Boolean(c.y, c.op);
            ASSERT_EQ(m.Status(), Error::NoError);
            EXPECT_NEAR(m.Volume(), c.volume, 1e-9 * vb);
            EXPECT_EQ(Manifold(m.GetMeshGL64()).Status(), Error::NoError);
        }
    }
}

// Tessellation of the mesh-like primitives: BoT triangles per mode and winding, ARS bands between
// curves (and the ARS traced through its BoT), ARBN faces per plane with the volume and area of
// their mesh.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"
#include "tess_survey.h"

namespace {

// Builds small BoT, ARS and ARBN records by hand, tessellates them and compares the surveyed mesh
// with counts, volumes and areas known from geometry. The wrappers Bot, Ars and Arbn keep the
// arrays and point the library record at them, so a wrapper has to outlive the calls that read its
// ip. Most tests go through tessellate(), which calls the primitive's own slot in a fresh model
// and surveys the region before the model is destroyed. Refused input is recognised by a return of
// -1, a region that was not made and the captured log. The ARS is also prepared and shot, and the
// ARBN's volume and area slots are checked against the same figures as its mesh.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// When no region was made, s keeps its defaults, so a face count of 0 alone does not tell an empty
// region from a refusal; ret and made do that.
struct Tessellated {
    int ret = 0;
    bool made = false;
    TessSurvey s;
};

// The region lives inside the model, so the survey has to be taken before nmg_km() frees it. The
// model is freed on failure as well, whether or not r was set.
Tessellated tessellate(rt_db_internal *ip) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Tessellated out;
    out.ret = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &kTol);
    out.made = r != nullptr;
    if (r) out.s = survey_region(r);
    nmg_km(m);
    return out;
}

// A BoT record over the caller's arrays, wrapped in an object record.
struct Bot {
    // The record points into v and f, so these must not grow or be reassigned after construction,
    // and a copied Bot would still point at the arrays of its source.
    std::vector<double> v;
    std::vector<int> f;
    rt_bot_internal bot;
    rt_db_internal ip;
    Bot(std::vector<double> verts, std::vector<int> faces, int mode, int orient)
        : v(std::move(verts)), f(std::move(faces)) {
        // What is not set below stays zero or null, so a plain Bot has no flags and no normals;
        // the plate mode test adds them afterwards.
        memset(&bot, 0, sizeof(bot));
        bot.magic = RT_BOT_INTERNAL_MAGIC;
        bot.bot_mode = (unsigned char)mode;
        bot.orientation = (unsigned char)orient;
        bot.num_vertices = v.size() / 3;
        bot.vertices = v.data();
        bot.num_faces = f.size() / 3;
        bot.faces = f.data();
        wrap_record(&ip, ID_BOT, &bot);
    }
};

// The origin and one point a unit along each axis, which gives a volume of 1/6. Face 0 2 1 lies in
// z = 0 and its cross product (0, 1, 0) x (1, 0, 0) is (0, 0, -1), away from vertex 3.
const std::vector<double> kTetVerts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
// Counter-clockwise seen from outside.
const std::vector<int> kTetCcw = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};

// Swapping the first and third index of a triple turns its winding round: 0 2 1 becomes 1 2 0, the
// same cycle as 0 1 2. The length must be a multiple of 3, or f[i + 2] runs past the end.
std::vector<int> reversed_faces(std::vector<int> f) {
    for (size_t i = 0; i < f.size(); i += 3) std::swap(f[i], f[i + 2]);
    return f;
}

}  // namespace

TEST(BotTess, FacesPerModeAndWinding) {
    std::vector<int> mixed = kTetCcw;
    std::swap(mixed[0], mixed[2]);  // one face wound the other way
    // In the last row one of five faces survives. Face 0 0 1 repeats a vertex, 0 1 2 lies along
    // the x axis, and 7 and -1 are outside the indices 0 to 3, which leaves 0 1 3.
    struct Case {
        const char *name;
        std::vector<double> v;
        std::vector<int> f;
        int mode, orient;
        size_t faces;
        double volume;  // of the OT_SAME loops; a surface's two sides cancel
    } cases[] = {
        {"surface triangle: one face per side", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
         RT_BOT_SURFACE, RT_BOT_UNORIENTED, 2, 0.0},
        {"solid triangle: one face", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_SOLID,
         RT_BOT_CCW, 1, 0.0},
        {"ccw tetrahedron", kTetVerts, kTetCcw, RT_BOT_SOLID, RT_BOT_CCW, 4, 1.0 / 6.0},
        {"cw tetrahedron", kTetVerts, reversed_faces(kTetCcw), RT_BOT_SOLID, RT_BOT_CW, 4,
         1.0 / 6.0},
        {"unoriented tetrahedron is turned outward", kTetVerts, mixed, RT_BOT_SOLID,
         RT_BOT_UNORIENTED, 4, 1.0 / 6.0},
        {"repeated, collinear and out-of-range faces are skipped",
         {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0},
         {0, 0, 1, 0, 1, 2, 0, 1, 7, 0, 1, 3, -1, 1, 3},
         RT_BOT_SOLID, RT_BOT_CCW, 1, 0.0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(c.v, c.f, c.mode, c.orient);
        Tessellated t = tessellate(&b.ip);
        ASSERT_EQ(t.ret, 0);
        EXPECT_EQ(t.s.faces(), c.faces);
        EXPECT_NEAR(t.s.volume, c.volume, 1e-12);
        // A flat triangle encloses nothing, so it has no outside that its faces could be turned
        // to.
        if (c.volume > 0) {
            EXPECT_TRUE(t.s.outward);
        }
    }
}

TEST(BotTess, PlateModeIsReportedNotTessellated) {
    Bot b(kTetVerts, kTetCcw, RT_BOT_PLATE, RT_BOT_CCW);
    LogCapture log;
    Tessellated t = tessellate(&b.ip);
    EXPECT_EQ(t.ret, -1);
    EXPECT_FALSE(t.made);
    // The centre is the mean of the four vertices, (0 + 1 + 0 + 0) / 4 = 0.25 on each axis.
    EXPECT_NE(log.text().find("center pt = (0.250000 0.250000 0.250000)\n"), std::string::npos);
    EXPECT_NE(log.text().find("Vertex #0 appears in 3 faces\n"), std::string::npos);
    EXPECT_NE(log.text().find("Vertex #3 appears in 3 faces\n"), std::string::npos);

    // With surface normals each vertex lists the planes of the faces that use it.
    std::vector<double> normals = {0, 0, 1};
    // Four faces of three corners give 12 entries, all of them index 0, the single normal (0, 0,
    // 1).
    std::vector<int> face_normals(12, 0);
    b.bot.bot_flags = RT_BOT_HAS_SURFACE_NORMALS;
    b.bot.num_normals = 1;
    b.bot.normals = normals.data();
    b.bot.num_face_normals = 4;
    b.bot.face_normals = face_normals.data();
    LogCapture with_normals;
    EXPECT_EQ(tessellate(&b.ip).ret, -1);
    const std::string text = with_normals.text();
    // Vertex 3 is the last one, so the text from its heading to the end is its entry alone. It
    // belongs to faces 1, 2 and 3 but not to the base, face 0. If the heading were absent,
    // substr() would throw and the test would fail.
    const std::string apex = text.substr(text.find("Vertex #3 appears in 3 faces\n"));
    EXPECT_EQ(apex, "Vertex #3 appears in 3 faces\n"
                    "\tplane #1 = (0.000000 0.000000 1.000000 0.000000)\n"
                    "\tplane #2 = (0.000000 0.000000 1.000000 0.000000)\n"
                    "\tplane #3 = (0.000000 0.000000 1.000000 0.000000)\n");
}

namespace {

// An ARS record over curves of equal length (the closing point is added here).
struct Ars {
    std::vector<std::vector<double>> c;
    std::vector<fastf_t *> ptrs;
    rt_ars_internal ars;
    rt_db_internal ip;
    explicit Ars(std::vector<std::vector<double>> curves) : c(std::move(curves)) {
        for (auto &k : c) {
            // Appending leaves the front of the vector as it was, so k[0], k[1] and k[2] are still
            // the first point during all three calls.
            k.push_back(k[0]);
            k.push_back(k[1]);
            k.push_back(k[2]);
            // The pointer is taken after the closing point is in place, because push_back() may
            // move the storage.
            ptrs.push_back(k.data());
        }
        memset(&ars, 0, sizeof(ars));
        ars.magic = RT_ARS_INTERNAL_MAGIC;
        ars.ncurves = c.size();
        // The count leaves out the closing point and is read from the first curve alone, hence the
        // need for equal lengths. An octahedron curve has 5 points given and 6 stored, so 18 / 3 -
        // 1 = 5.
        ars.pts_per_curve = c.empty() ? 0 : c[0].size() / 3 - 1;
        ars.curves = ptrs.data();
        wrap_record(&ip, ID_ARS, &ars);
    }
};

// The octahedron: apexes (0, 0, -1) and (0, 0, 1) around the ring (+-1, 0, 0), (0, +-1, 0);
// each curve ends on its first point.
Ars octahedron() {
    // Returning the temporary directly builds the Ars in the caller's variable, so the member
    // addresses given to wrap_record() stay good. Going through a named local could leave them
    // pointing at a dead object.
    return Ars({{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1},
                {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0},
                {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}});
}

}  // namespace

TEST(ArsTess, OctahedronMakesEightOutwardTriangles) {
    Ars a = octahedron();
    LogCapture log;
    Tessellated t = tessellate(&a.ip);
    ASSERT_EQ(t.ret, 0);
    // The three curves store 18 points, but the apex copies and the closing points fuse, leaving
    // two apexes and four ring points.
    EXPECT_EQ(t.s.vertices, 6u);
    EXPECT_EQ(t.s.face_sizes, (std::multiset<int>{3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_TRUE(t.s.outward);
    // Two pyramids, each with a base of area 2 and height 1, give 2 * 2 / 3 = 4/3.
    EXPECT_NEAR(t.s.volume, 4.0 / 3.0, 1e-12);
}

TEST(ArsTess, RefusedAndDegenerateCurves) {
    {
        SCOPED_TRACE("a curve that runs back over its last segment");
        // Each curve runs from x = 0 to x = 2 and then back to x = 1 on the same line, before it
        // turns off to (0, 1).
        Ars a({{0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 2, 0, 1, 1, 0, 1, 0, 1, 1}});
        LogCapture log;
        Tessellated t = tessellate(&a.ip);
        EXPECT_EQ(t.ret, -1);
        EXPECT_FALSE(t.made);
        // rfind() with position 0 can match only at the start, so this tests that the log begins
        // with the message.
        EXPECT_EQ(log.text().rfind("ARS curve backtracks on itself!!!\n", 0), 0u);
        EXPECT_NE(log.text().find("ARS tessellation skipped"), std::string::npos);
    }
    {
        SCOPED_TRACE("two identical curves: only degenerate faces, all killed");
        // Points with the same index coincide on the two curves, so a triangle between them has
        // only two distinct corners. Losing all the faces still counts as success.
        Ars a({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}});
        LogCapture log;
        Tessellated t = tessellate(&a.ip);
        EXPECT_EQ(t.ret, 0);
        EXPECT_EQ(t.s.faces(), 0u);
    }
    {
        SCOPED_TRACE("one curve: an empty shell");
        // Faces are made between neighbouring curves, and a single curve has no neighbour.
        Ars a({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}});
        Tessellated t = tessellate(&a.ip);
        EXPECT_EQ(t.ret, 0);
        EXPECT_EQ(t.s.faces(), 0u);
    }
}

TEST(ArsPrep, OctahedronTracesThroughItsMesh) {
    Ars a = octahedron();
    ShotRig rig;
    HandSolid sol(ID_ARS, "oct", &rig.rti);
    ASSERT_EQ(sol.prep(&a.ip), 0);
    const point_t from = {0.1, 0.1, -5};
    const vect_t up = {0, 0, 1};
    std::vector<ShotSeg> segs = rig.shoot(&sol.st, from, up);
    ASSERT_EQ(segs.size(), 1u);
    // The surface is |x| + |y| + |z| = 1, so at x = y = 0.1 the ray meets it at z = -0.8 and z =
    // 0.8, which is 4.2 and 5.8 from z = -5.
    EXPECT_NEAR(segs[0].in, 4.2, 1e-9);
    EXPECT_NEAR(segs[0].out, 5.8, 1e-9);

    // A backtracking ARS cannot be prepared.
    Ars bad({{0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 2, 0, 1, 1, 0, 1, 0, 1, 1}});
    HandSolid bad_sol(ID_ARS, "bad", &rig.rti);
    LogCapture log;
    EXPECT_EQ(bad_sol.prep(&bad.ip), -1);
    EXPECT_NE(log.text().find("Failed to tessellate ARS (bad)\n"), std::string::npos);
}

namespace {

// Takes planes as an outward normal of any nonzero length and a distance, and divides both by that
// length so that the plane itself stays put. {1, 0, 1, 1} becomes about (0.707, 0, 0.707, 0.707).
struct Arbn {
    std::vector<plane_t> eqn;
    rt_arbn_internal arbn;
    rt_db_internal ip;
    explicit Arbn(const std::vector<std::vector<double>> &planes) : eqn(planes.size()) {
        for (size_t i = 0; i < planes.size(); i++) {
            vect_t n = {planes[i][0], planes[i][1], planes[i][2]};
            const double len = MAGNITUDE(n);
            for (int k = 0; k < 3; k++) eqn[i][k] = n[k] / len;
            eqn[i][3] = planes[i][3] / len;
        }
        arbn.magic = RT_ARBN_INTERNAL_MAGIC;
        arbn.neqn = eqn.size();
        arbn.eqn = eqn.data();
        wrap_record(&ip, ID_ARBN, &arbn);
    }
};

// A point p is inside where N . p <= d, so the lower sides carry the negated coordinate: with x0 =
// 2 and s = 1 the x planes say x <= 3 and -x <= -2.
std::vector<std::vector<double>> box_planes(double x0, double y0, double z0, double s) {
    return {{1, 0, 0, x0 + s}, {-1, 0, 0, -x0}, {0, 1, 0, y0 + s},
            {0, -1, 0, -y0},   {0, 0, 1, z0 + s}, {0, 0, -1, -z0}};
}

}  // namespace

TEST(ArbnTess, FacesVolumeAndArea) {
    // A square pyramid: base 2 x 2 at z = 0, apex (0, 0, 1) where four planes meet.
    const std::vector<std::vector<double>> pyramid = {
        {0, 0, -1, 0}, {1, 0, 1, 1}, {-1, 0, 1, 1}, {0, 1, 1, 1}, {0, -1, 1, 1}};
    // The unit cube turned 30 degrees about z and moved off the origin.
    const double c = cos(M_PI / 6), s = sin(M_PI / 6);
    std::vector<std::vector<double>> turned;
    // Turning about the origin keeps a plane's distance, and moving by (3, 2, 1) adds the turned
    // normal's dot product with that shift. For the side x = 1 the distance becomes 1 + 3 * 0.866
    // + 2 * 0.5, about 4.598.
    for (const auto &p : box_planes(0, 0, 0, 1)) {
        const double nx = c * p[0] - s * p[1], ny = s * p[0] + c * p[1];
        turned.push_back({nx, ny, p[2], p[3] + 3 * nx + 2 * ny + 1 * p[2]});
    }
    // The four side planes taken three at a time give four candidates for the pyramid's apex,
    // which must merge to leave 5 vertices. Its area is the base, 4, plus four triangles of base 2
    // and slant height sqrt(2).
    struct Case {
        const char *name;
        std::vector<std::vector<double>> planes;
        size_t vertices;
        std::multiset<int> faces;
        double volume, area;
    } cases[] = {
        {"cube", box_planes(0, 0, 0, 1), 8, {4, 4, 4, 4, 4, 4}, 1.0, 6.0},
        {"cube elsewhere and turned", turned, 8, {4, 4, 4, 4, 4, 4}, 1.0, 6.0},
        {"pyramid: the apex's four candidates merge", pyramid, 5, {3, 3, 3, 3, 4}, 4.0 / 3.0,
         4.0 + 4.0 * sqrt(2.0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Arbn a(k.planes);
        Tessellated t = tessellate(&a.ip);
        ASSERT_EQ(t.ret, 0);
        EXPECT_EQ(t.s.vertices, k.vertices);
        EXPECT_EQ(t.s.face_sizes, k.faces);
        EXPECT_TRUE(t.s.outward);
        EXPECT_NEAR(t.s.volume, k.volume, 1e-9);
        // Starting at -1 keeps a slot that writes nothing from passing.
        fastf_t vol = -1, area = -1;
        OBJ[ID_ARBN].ft_volume(&vol, &a.ip);
        OBJ[ID_ARBN].ft_surf_area(&area, &a.ip);
        EXPECT_NEAR(vol, k.volume, 1e-9);
        EXPECT_NEAR(area, k.area, 1e-9);
    }
}

TEST(ArbnTess, TooFewPlanesAndTooManyEdges) {
    {
        SCOPED_TRACE("two planes: a region without faces, volume 0, area untouched");
        Arbn a({{1, 0, 0, 1}, {-1, 0, 0, 0}});
        Tessellated t = tessellate(&a.ip);
        EXPECT_EQ(t.ret, 0);
        EXPECT_TRUE(t.made);
        EXPECT_EQ(t.s.faces(), 0u);
        fastf_t vol = -1, area = -1;
        rt_arbn_volume(&vol, &a.ip);
        rt_arbn_surf_area(&area, &a.ip);
        EXPECT_EQ(vol, 0.0);
        EXPECT_EQ(area, -1.0);
    }
    {
        // Without its top the box is unbounded: the side faces' edges do not close into loops.
        SCOPED_TRACE("a pyramid without merging: its apex's four points give a side too many edges");
        Arbn a({{0, 0, -1, 0}, {1, 0, 1, 1}, {-1, 0, 1, 1}, {0, 1, 1, 1}, {0, -1, 1, 1}});
        // A squared distance of 0 stops the apex candidates from merging. tessellate() passes
        // kTol, so rt_arbn_tess() is called here directly with this tolerance.
        zn_tol exact = {ZN_TOL_MAGIC, 1e-9, 0.0, 0.0, 1.0};
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        LogCapture log;
        Tessellated t;
        t.ret = rt_arbn_tess(&r, m, &a.ip, nullptr, &exact);
        t.made = r != nullptr;
        nmg_km(m);
        EXPECT_EQ(t.ret, -1);
        EXPECT_FALSE(t.made);
        EXPECT_EQ(log.text(), "Too many edges found for one face\n");
    }
}

TEST(PolyTess, NotANumberCoordinatesMakeNoFaces) {
    {
        SCOPED_TRACE("a BoT skips the faces that touch such a vertex");
        std::vector<double> v = kTetVerts;
        // Index 9 is the x of vertex 3. Only face 0 2 1 does without that vertex, hence the one
        // face expected.
        v[9] = NAN;
        Bot b(v, kTetCcw, RT_BOT_SOLID, RT_BOT_CCW);
        Tessellated t = tessellate(&b.ip);
        EXPECT_EQ(t.ret, 0);
        EXPECT_EQ(t.s.faces(), 1u);
    }
    {
        SCOPED_TRACE("an ARS is refused");
        Ars a = octahedron();
        // The record's curve pointers lead into c, so this write reaches the record: it is the y
        // of the ring's second point.
        a.c[1][4] = NAN;
        LogCapture log;
        EXPECT_EQ(tessellate(&a.ip).ret, -1);
        EXPECT_EQ(log.text(), "rt_ars_tess(): ARS points are not all finite numbers\n");
    }
    {
        SCOPED_TRACE("an ARBN is refused");
        Arbn a(box_planes(0, 0, 0, 1));
        // This makes the distance of the plane with normal (0, 1, 0) infinite and leaves the
        // normal itself finite.
        a.eqn[2][3] = INFINITY;
        LogCapture log;
        Tessellated t = tessellate(&a.ip);
        EXPECT_EQ(t.ret, -1);
        EXPECT_FALSE(t.made);
        EXPECT_EQ(log.text(), "rt_arbn_tess: planes are not all finite numbers\n");
    }
}

TEST(BotTess, CrashFarOutFaceIsSkipped) {
    // Read from a damaged file: the one face in range had a corner so far out that its plane
    // could not be computed; killing it emptied the shell, whose box then ended the process.
    // Such a face is now skipped before it is made.
    Bot b({0, 0, 0, 1, 0, 0, 0, 3.1126135687998532e-322, -3.1050361846014179e+231}, {0, 1, 2, 0, 0, 2},
          RT_BOT_SOLID, RT_BOT_CCW);
    // The square of a length near 3.1e231 overflows a double, so the first face's normal has no
    // finite length. The second face, 0 0 2, repeats a vertex, and the result is an empty shell
    // reported as success.
    Tessellated t = tessellate(&b.ip);
    EXPECT_EQ(t.ret, 0);
    EXPECT_EQ(t.s.faces(), 0u);
}

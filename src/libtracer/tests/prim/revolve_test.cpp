// The revolution: its stored body and description, ray intersection of swept lines and arcs,
// caps and end faces, the wireframe, the tessellation slot and the B-rep.

#include <gtest/gtest.h>
#include <math.h>
#include <brepkit/brepkit.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <zg/tol.h>
#include <zu/external.h>
#include <zu/vls.h>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"
#include "swept_fixture.h"

using namespace swept_test;

namespace {

rt_revolve_internal *rec(const Object &o) { return static_cast<rt_revolve_internal *>(o.ip.idb_ptr); }

// Exports with a scale of 10, checks the bytes, imports them again and then feeds the importer
// bodies that are cut short or damaged.
TEST(RevolveStorage, BodyLayoutAndDescription) {
    Sketch s;
    s.square();
    Revolution r(&s, M_PI / 2);
    zu_vls_strcpy(&r.rec()->sk_name, "s1");
    VSET(r.rec()->V, 1, 2, 3);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_revolve_export5(&ext, &r.ip, 10.0, nullptr), 0);
    // Ten doubles of 8 bytes make 80, and the name "s1" with its NUL adds 3.
    ASSERT_EQ(ext.ext_nbytes, 83u);
    double vals[10];
    // The doubles are stored in network byte order and have to be converted before they can be
    // compared.
    zu_cv_ntohd(vals, ext.ext_buf, 10);
    // Center, axis and start vector are lengths and come out ten times larger; the angle in
    // radians is not scaled.
    const double want[10] = {10, 20, 30, 0, 0, 10, 10, 0, 0, 1.5707963267948966};
    for (int i = 0; i < 10; i++) EXPECT_EQ(vals[i], want[i]) << i;
    EXPECT_STREQ(reinterpret_cast<const char *>(ext.ext_buf + 80), "s1");

    Object back;
    // Without a database the sketch cannot be looked up, yet the import succeeds and leaves the
    // pointer null.
    ASSERT_EQ(rt_revolve_import5(&back.ip, &ext, nullptr, nullptr), 0);
    EXPECT_EQ(rec(back)->sketch, nullptr);
    EXPECT_DOUBLE_EQ(rec(back)->V[2], 30.0);
    zu_vls str;
    zu_vls_init(&str);
    // The factor 0.1 undoes the export's scale, so 30 prints as 3 again. The angle is printed in
    // degrees.
    rt_revolve_describe(&str, &back.ip, 1, 0.1);
    EXPECT_STREQ(zu_vls_addr(&str),
                 "truncated general revolve (REVOLVE)\n\tV (1, 2, 3)\n\tAxis (0, 0, 1)\n"
                 "\tR (1, 0, 0)\n\tAngle=90\n\tsketch name: s1");
    zu_vls_free(&str);

    // Bodies that end before the name does are refused.
    struct Case {
        const char *name;
        // 80 bytes hold the numbers but no byte of a name; the shortest body that can be read has
        // 81, with an empty name's NUL. The second case keeps the full length and loses only the
        // terminator.
        size_t len;
        bool clobber_nul;
    } cases[] = {{"shorter than 81 bytes", 80, false}, {"name without its NUL", 83, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b(ext.ext_buf, ext.ext_buf + c.len);
        if (c.clobber_nul) b.back() = 'x';
        // Borrows the vector's bytes, so it must not be passed to zu_free_external; the vector
        // frees them.
        zu_external e2 = {ZU_EXTERNAL_MAGIC, b.size(), b.data()};
        Object o;
        LogCapture log;
        EXPECT_EQ(rt_revolve_import5(&o.ip, &e2, nullptr, nullptr), -1);
        EXPECT_EQ(o.ip.idb_ptr, nullptr);
    }
    zu_free_external(&ext);
}

// The body carries only the sketch's name, so the importer has to fetch the sketch from the
// database and hang it on the new record.
TEST(RevolveStorage, SketchIsReadAndOwned) {
    ScratchDb db;
    ASSERT_NE(db.dbip, nullptr);
    Sketch stored;
    stored.square();
    db.store("sk", &stored.ip);
    Revolution r(nullptr, M_PI);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_revolve_export5(&ext, &r.ip, 1.0, nullptr), 0);
    {
        Object o;
        ASSERT_EQ(rt_revolve_import5(&o.ip, &ext, nullptr, db.dbip), 0);
        ASSERT_NE(rec(o)->sketch, nullptr);
        EXPECT_EQ(rec(o)->sketch->curve.count, 4u);
        // The prepared solid keeps working after the object record is gone.
        ShotRig rig;
        HandSolid solid(ID_REVOLVE, "rev", &rig.rti);
        ASSERT_EQ(solid.prep(&o.ip), 0);
        // Freed between preparation and shot on purpose: the solid may not point into the record
        // or its sketch. The ray stands at 45 degrees, inside the half turn, and must still find
        // one segment.
        rt_db_free_internal(&o.ip);
        const point_t pt = {0.5, 0.5, -1};
        const vect_t up = {0, 0, 1};
        EXPECT_EQ(rig.shoot(&solid.st, pt, up).size(), 1u);
    }
    zu_vls_strcpy(&r.rec()->sk_name, "missing");
    // The old body is released before the same structure receives the next export.
    zu_free_external(&ext);
    ASSERT_EQ(rt_revolve_export5(&ext, &r.ip, 1.0, nullptr), 0);
    Object o;
    LogCapture log;
    // A sketch that is not found is logged and does not fail the import. The null pointer it
    // leaves is refused later, at preparation.
    ASSERT_EQ(rt_revolve_import5(&o.ip, &ext, nullptr, db.dbip), 0);
    EXPECT_EQ(rec(o)->sketch, nullptr);
    EXPECT_NE(log.text().find("ERROR: Cannot find sketch (missing) for extrusion\n"),
              std::string::npos);
    zu_free_external(&ext);
}

struct Profile {
    const char *name;
    Sketch sketch;
};

// Sketch points are read as radius and height, so a line parallel to the axis sweeps a cylinder
// wall and one across it a flat ring.
TEST(RevolveShot, SweptLinesArcsAndCaps) {
    Sketch rect, tri, wall, bulge;
    rect.vertex(1, 0).vertex(2, 0).vertex(2, 1).vertex(1, 1);
    rect.line(0, 1).line(1, 2).line(2, 3).line(3, 0);
    // Sweeps to a cone of base radius 1 with its apex at height 1; its last line lies on the axis.
    tri.vertex(0, 0).vertex(1, 0).vertex(0, 1).line(0, 1).line(1, 2).line(2, 0);
    // An open profile: nothing joins its ends to the axis, so the solid is closed by caps at
    // heights 0 and 1.
    wall.vertex(1, 0).vertex(1, 1).line(0, 1);
    // A semicircle of radius 1 about (2, 0), bulging away from the axis, closed by its diameter.
    bulge.vertex(2, -1).vertex(2, 1).arc(0, 1, 1, 1, 0).line(1, 0);
    // The tilted ray crosses the axis at height 0.5 after a distance of 10, so a wall of radius r
    // is met at 10 plus or minus r / cos(tilt). At radius 2 it has climbed only about 0.175, so it
    // stays between the heights 0 and 1 and meets walls alone.
    const double tilt = 5.0 * M_PI / 180.0;
    struct Case {
        const char *name;
        const Sketch *sketch;
        double ang;
        point_t pt;
        vect_t dir;
        // Entry and exit distance of each segment along the ray. For the cone, the ray at radius
        // 0.5 enters the base after 1 and meets the slope, where radius plus height is 1, after
        // 1.5.
        std::vector<std::pair<double, double>> want;
        // Surface numbers of entry and exit, one pair per segment in the order of the distances.
        // The table expects -5 for both caps, -1 for the start face and 1 for the outer wall,
        // which is the line at index 1 of the sketch.
        std::vector<std::pair<int, int>> surfs;  // checked when given
    } cases[] = {
        {"tilted ray through a tube",
         &rect,
         2 * M_PI,
         {-10 * cos(tilt), 0, 0.5 - 10 * sin(tilt)},
         {cos(tilt), 0, sin(tilt)},
         {{10 - 2 / cos(tilt), 10 - 1 / cos(tilt)}, {10 + 1 / cos(tilt), 10 + 2 / cos(tilt)}},
         {}},
        {"cone along its axis", &tri, 2 * M_PI, {0.5, 0, -1}, {0, 0, 1}, {{1, 1.5}}, {}},
        {"caps of an open wall", &wall, 2 * M_PI, {0.5, 0, -1}, {0, 0, 1}, {{1, 2}}, {{-5, -5}}},
        {"ring of half discs", &bulge, 2 * M_PI, {-10, 0, 0}, {1, 0, 0}, {{7, 8}, {12, 13}}, {}},
        // Enters the quarter tube through its start face, leaves at its outer wall.
        {"quarter tube, start face", &rect, M_PI / 2, {1.5, -1, 0.5}, {0, 1, 0},
         {{1.0, 1.0 + sqrt(4.0 - 2.25)}}, {{-1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Revolution r(c.sketch, c.ang);
        ShotRig rig;
        HandSolid solid(ID_REVOLVE, "rev", &rig.rti);
        ASSERT_EQ(solid.prep(&r.ip), 0);
        LogCapture log;
        auto segs = rig.shoot(&solid.st, c.pt, c.dir);
        // The captured log is shown when the number of segments is wrong.
        ASSERT_EQ(segs.size(), c.want.size()) << log.text();
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.want[i].first, 1e-4);
            EXPECT_NEAR(segs[i].out, c.want[i].second, 1e-4);
            if (!c.surfs.empty()) {
                EXPECT_EQ(segs[i].in_surf, c.surfs[i].first);
                EXPECT_EQ(segs[i].out_surf, c.surfs[i].second);
            }
        }
    }
}

// Ring i lies between radii 2i + 1 and 2i + 2, so gaps of 1 keep neighbours from merging into one
// segment. The ray starts at 100, outside the largest radius of 80.
TEST(RevolveShot, RaysOfManyHitsAreTraced) {
    // Forty rings: a ray across the axis crosses 160 walls.
    Sketch rings;
    for (int i = 0; i < 40; i++) {
        const double lo = 2 * i + 1, hi = 2 * i + 2;
        rings.vertex(lo, 0).vertex(hi, 0).vertex(hi, 1).vertex(lo, 1);
        // Each ring adds four vertices, so its own begin at index 4i, and its four lines close on
        // the first of them.
        rings.line(4 * i, 4 * i + 1).line(4 * i + 1, 4 * i + 2).line(4 * i + 2, 4 * i + 3);
        rings.line(4 * i + 3, 4 * i);
    }
    Revolution r(&rings, 2 * M_PI);
    ShotRig rig;
    HandSolid solid(ID_REVOLVE, "rev", &rig.rti);
    ASSERT_EQ(solid.prep(&r.ip), 0);
    const point_t pt = {-100, 0, 0.5};
    const vect_t dir = {1, 0, 0};
    int ret = 0;
    auto segs = rig.shoot(&solid.st, pt, dir, &ret);
    // The return value counts hits, two for each segment.
    EXPECT_EQ(ret, 160);
    ASSERT_EQ(segs.size(), 80u);
    for (int i = 0; i < 40; i++) {
        // The ray meets the outermost ring first and the innermost last, then passes them in
        // reverse. Ring 0 is thus segment 39, entered at 98, and segment 40, left at 102; ring 39
        // is the first and the last segment.
        EXPECT_NEAR(segs[(size_t)(39 - i)].in, 100 - (2 * i + 2), 1e-9);
        EXPECT_NEAR(segs[(size_t)(40 + i)].out, 100 + (2 * i + 2), 1e-9);
    }
}

TEST(RevolveDeath, MakeChecksItsRow) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The row passed in must be the one that the record's type selects in the table, and the torus
    // row is not. The brackets are escaped because the message is matched as a pattern.
    EXPECT_EXIT(rt_revolve_make(&OBJ[ID_TOR], &ip, 0.0), testing::ExitedWithCode(12),
                "&OBJ\\[intern->idb_type\\] == ftp");
}

// Calls the shot directly, because the normal is computed afterwards from the segment's hit and
// the same ray.
TEST(RevolveShot, NormalsOfWallsAndCaps) {
    Sketch wall;
    wall.vertex(1, 0).vertex(1, 1).line(0, 1);
    Revolution r(&wall, 2 * M_PI);
    ShotRig rig;
    HandSolid solid(ID_REVOLVE, "rev", &rig.rti);
    ASSERT_EQ(solid.prep(&r.ip), 0);
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        vect_t normal;
    } cases[] = {
        {"wall from outside", {-5, 0, 0.5}, {1, 0, 0}, {-1, 0, 0}},
        {"cap from below", {0.5, 0, -1}, {0, 0, 1}, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xray *rp = rig.ray(c.pt, c.dir);
        seg head;
        memset(&head, 0, sizeof(head));
        // The shot appends its segments to this list, so the head must be a valid empty list
        // first.
        ZU_LIST_INIT(&head.l);
        ASSERT_GT(rt_revolve_shot(&solid.st, rp, &rig.ap, &head), 0);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        rt_revolve_norm(&sp->seg_in, &solid.st, rp);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(sp->seg_in.hit_normal[i], c.normal[i], 1e-9);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *s2 = reinterpret_cast<seg *>(head.l.forw);
            // A segment is taken off the list before it goes back to the rig's resource; the loop
            // ends when the list is empty.
            zu_list_dequeue(&s2->l);
            RT_FREE_SEG(s2, &rig.res);
        }
    }
}

TEST(RevolveShot, PreparationRefusesUnusableSketches) {
    Sketch bad_index, empty;
    // Two vertices have the indices 0 and 1, so 2 is the first index out of range.
    bad_index.vertex(1, 0).vertex(1, 1).line(0, 2);
    struct Case {
        const char *name;
        const Sketch *sketch;
        int plot;  // an empty sketch draws nothing and succeeds
    } cases[] = {{"line index equal to the vertex count", &bad_index, -1},
                 {"no sketch", nullptr, -1},
                 {"no vertices", &empty, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Revolution r(c.sketch, M_PI);
        ShotRig rig;
        HandSolid solid(ID_REVOLVE, "rev", &rig.rti);
        LogCapture log;
        EXPECT_EQ(solid.prep(&r.ip), -1);
        point_t lo, hi;
        // The bounding box must refuse the same sketches as the preparation, while the plot
        // differs for the sketch without vertices.
        EXPECT_EQ(rt_revolve_bbox(&r.ip, &lo, &hi, nullptr), -1);
        sketch_test::VList vl;
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        EXPECT_EQ(rt_revolve_plot(&vl.head, &r.ip, &ttol, nullptr, nullptr), c.plot);
    }
}

TEST(RevolvePlot, VertexArcsFollowTheSweep) {
    Sketch wall;
    wall.vertex(1, 0).vertex(1, 1).line(0, 1);
    struct Case {
        const char *name;
        double ang;
        // One point more than there are steps of 22.5 degrees: a quarter takes 4 steps and 5
        // points, a full turn 16 steps and 17 points, the last one back at the start.
        size_t arc_points;  // points of each vertex arc
        double last_angle;  // angle of its last point
    } cases[] = {
        {"quarter", M_PI / 2, 5, M_PI / 2},
        {"full", 2 * M_PI, 17, 0.0},
        {"mirrored quarter", -M_PI / 2, 5, -M_PI / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Revolution r(&wall, c.ang);
        sketch_test::VList vl;
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ASSERT_EQ(rt_revolve_plot(&vl.head, &r.ip, &ttol, nullptr, nullptr), 0);
        auto cmds = vl.cmds();
        // The profile has two vertices, and each draws an arc of its own.
        ASSERT_GE(cmds.size(), 2 * c.arc_points);
        // The first vertex's arc: a move at 0 degrees and draws every 22.5 degrees.
        EXPECT_EQ(cmds[0].cmd, ZV_VLIST_LINE_MOVE);
        for (size_t k = 1; k + 1 < c.arc_points; k++) {
            double want = (c.ang < 0 ? -1.0 : 1.0) * (double)k * M_PI / 8;
            // Sine and cosine bring the wanted angle into the range of atan2: 202.5 degrees on the
            // full turn compares as -157.5. The arc's last point is left to the check after the
            // loop.
            EXPECT_NEAR(atan2(cmds[k].p[1], cmds[k].p[0]), atan2(sin(want), cos(want)), 1e-12);
            EXPECT_EQ(cmds[k].cmd, ZV_VLIST_LINE_DRAW);
        }
        const auto &last = cmds[c.arc_points - 1].p;
        EXPECT_NEAR(atan2(last[1], last[0]), c.last_angle, 1e-12);
        EXPECT_EQ(cmds[c.arc_points].cmd, ZV_VLIST_LINE_MOVE);
    }
    // No angle, no arcs: the drawing holds only the end profile.
    Revolution flat(&wall, 0.0);
    sketch_test::VList vl;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ASSERT_EQ(rt_revolve_plot(&vl.head, &flat.ip, &ttol, nullptr, nullptr), 0);
    // Every point has y = 0, so all that is drawn lies in the plane where the sweep starts.
    for (const auto &cmd : vl.cmds()) EXPECT_NEAR(cmd.p[1], 0.0, 1e-12);
}

TEST(RevolveTessAndBrep, FacesPerLoopAndCaps) {
    Sketch rect;
    rect.vertex(1, 0).vertex(2, 0).vertex(2, 1).vertex(1, 1);
    rect.line(0, 1).line(1, 2).line(2, 3).line(3, 0);
    {
        Revolution r(&rect, 2 * M_PI);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        zn_tol tol = ZN_TOL_INIT_STD;
        model *m = nmg_mm();
        nmgregion *reg = nullptr;
        LogCapture log;
        // The slot reports failure and says so in the log; the model stays with the test, which
        // frees it.
        EXPECT_EQ(rt_revolve_tess(&reg, m, &r.ip, &ttol, &tol), -1);
        EXPECT_EQ(log.text(), "Sorry, tessellation of revolve primitives is not yet implemented.\n");
        nmg_km(m);
    }
    struct Case {
        const char *name;
        double ang;
        int faces;
    } cases[] = {{"full", 2 * M_PI, 1}, {"half", M_PI, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Revolution r(&rect, c.ang);
        ON_Brep *b = ON_Brep::New();
        rt_revolve_brep(&b, &r.ip, nullptr);
        EXPECT_EQ(b->m_F.Count(), c.faces);
        // The solid lies where the shot puts it: radii 1 to 2 about +z, heights 0 to 1.
        ON_BoundingBox box = b->BoundingBox();
        EXPECT_NEAR(box.m_max.x, 2.0, 1e-6);
        EXPECT_NEAR(box.m_min.z, 0.0, 1e-6);
        EXPECT_NEAR(box.m_max.z, 1.0, 1e-6);
        delete b;
    }
    // Without a sketch the conversion has to return and leave the caller's B-rep empty. The caller
    // makes and deletes the B-rep in either case.
    Revolution none(nullptr, M_PI);
    ON_Brep *b = ON_Brep::New();
    rt_revolve_brep(&b, &none.ip, nullptr);
    EXPECT_EQ(b->m_F.Count(), 0);
    delete b;
}

}  // namespace

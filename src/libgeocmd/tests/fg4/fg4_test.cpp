// importFg4Section: GRID, CTRI and CQUAD cards of one FASTGEN4 section into a BoT.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include <geocmd/fg4.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zg/trimesh.h>
#include <zu/bitv.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::LogCapture;
using geocmd_test::result_of;
using geocmd_test::run;

/// One card: the name in columns 0-7, then the fields, 8 columns each.
std::string card(const char *name, std::initializer_list<std::string> fields) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%-8s", name);
    std::string out = buf;
    for (const std::string &f : fields) {
        // The format pads to eight columns but does not cut, so a field longer than eight
        // characters pushes the later fields out of their columns.
        std::snprintf(buf, sizeof buf, "%-8s", f.c_str());
        out += buf;
    }
    return out + "\n";
}
// The tests below rely on mode 1 giving a plate-mode BoT and mode 2 a solid one.
std::string section(int group, int comp, int mode) {
    return card("SECTION", {std::to_string(group), std::to_string(comp), std::to_string(mode)});
}
// The second field stays blank. std::to_string writes six decimals, so 1 becomes "1.000000" and
// fills its eight columns exactly; a coordinate of 10 or more, or a negative one, would not fit.
std::string grid(int id, double x, double y, double z) {
    return card("GRID", {std::to_string(id), "", std::to_string(x), std::to_string(y), std::to_string(z)});
}
// The blank after the third corner stands where a CQUAD has its fourth, so thickness and position
// fall in the same columns on both cards.
std::string tri(int el, int a, int b, int c, double thick = 0, int pos = 0) {
    return card("CTRI", {std::to_string(el), "", std::to_string(a), std::to_string(b), std::to_string(c),
                         "", std::to_string(thick), std::to_string(pos)});
}
std::string quad(int el, int a, int b, int c, int d, double thick = 0, int pos = 0) {
    return card("CQUAD", {std::to_string(el), "", std::to_string(a), std::to_string(b), std::to_string(c),
                          std::to_string(d), std::to_string(thick), std::to_string(pos)});
}
// The origin and the unit points on x, y and z, under four consecutive ids. With first = 101 the
// faces must refer to 101 through 104.
std::string tetra_grids(int first) {
    return grid(first, 0, 0, 0) + grid(first + 1, 1, 0, 0) + grid(first + 2, 0, 1, 0) +
           grid(first + 3, 0, 0, 1);
}

class Fg4Test : public geocmd_test::GedWithDb {
protected:
    // Loads the object into in_ and returns a pointer into it, so the result is valid until
    // TearDown. Call it once per test: a second load would overwrite in_ without freeing the
    // first. A missing object or another type gives null.
    rt_bot_internal *bot(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp || rt_db_get_internal(&in_, dp, gedp_->dbip, nullptr) != ID_BOT) return nullptr;
        held_ = true;
        return static_cast<rt_bot_internal *>(in_.idb_ptr);
    }
    // The internal form is released while the base fixture's database is still open. held_ guards
    // in_, which has no contents until bot() succeeds.
    void TearDown() override {
        if (held_) rt_db_free_internal(&in_);
        GedWithDb::TearDown();
    }
    int import(const char *name, const std::string &text) {
        return run(gedp_, {"importFg4Section", name, text.c_str()});
    }
    rt_db_internal in_;
    bool held_ = false;
};

TEST_F(Fg4Test, VolumeTetrahedronIsClosed) {
    // Every face is wound so that its normal points outward: 1, 3, 2 lies in the plane z = 0 and
    // faces down. Each edge is therefore run once in either direction, which the solidity check
    // below depends on.
    const std::string text = section(1, 2, 2) + tetra_grids(1) + tri(1, 1, 3, 2) + tri(2, 1, 2, 4) +
                             tri(3, 1, 4, 3) + tri(4, 2, 3, 4);
    ASSERT_EQ(import("t", text), GED_OK);
    rt_bot_internal *b = bot("t");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(b->orientation, RT_BOT_UNORIENTED);
    ASSERT_EQ(b->num_vertices, 4u);
    ASSERT_EQ(b->num_faces, 4u);
    EXPECT_EQ(b->thickness, nullptr);
    EXPECT_EQ(zg_trimesh_solid2(4, 4, b->vertices, b->faces, nullptr), 0);
    fastf_t vol = 0;
    rt_bot_volume(&vol, &in_);
    // Coordinates are read as inches and stored in millimetres, so the unit tetrahedron's 1/6
    // becomes 25.4 cubed over 6, about 2731.18.
    EXPECT_NEAR(vol, 25.4 * 25.4 * 25.4 / 6, 0.01);
}

TEST_F(Fg4Test, PlateFacesAndPositions) {
    const std::string text = section(1, 2, 1) + tetra_grids(1) + tri(1, 1, 2, 3, 0.5, 0) + tri(2, 1, 2, 4, 0.25, 1) +
                             tri(3, 1, 3, 4, 0.25, 7);
    LogCapture log;
    ASSERT_EQ(import("p", text), GED_OK);
    rt_bot_internal *b = bot("p");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bot_mode, RT_BOT_PLATE);
    // Three cards went in; the one with position 7 is dropped and the import still succeeds.
    ASSERT_EQ(b->num_faces, 2u);
    ASSERT_NE(b->face_mode, nullptr);
    EXPECT_TRUE(zu_bitv_test(b->face_mode, 0));   // position 0 counts as 2
    EXPECT_FALSE(zu_bitv_test(b->face_mode, 1));
    // The thickness is converted as well: 0.5 x 25.4 = 12.7.
    EXPECT_NEAR(b->thickness[0], 12.7, 1e-9);
    EXPECT_NE(log.text().find("Add_bot_face: illegal position parameter (7), must be one or two"),
              std::string::npos);
}

TEST_F(Fg4Test, GridRangeQuadsAndDuplicates) {
    LogCapture log;
    // The quad yields two triangles and card 2 a third. Card 3 repeats card 2 and card 4 uses grid
    // 101 twice, so five triangles come down to three faces.
    const std::string text = section(3, 1200, 2) + tetra_grids(101) + quad(1, 101, 102, 103, 104) +
                             tri(2, 101, 102, 104) + tri(3, 101, 102, 104) + tri(4, 101, 101, 103);
    ASSERT_EQ(import("q", text), GED_OK);
    rt_bot_internal *b = bot("q");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->num_vertices, 4u);
    ASSERT_EQ(b->num_faces, 3u);
    // Faces hold indices into the vertex array, not grid ids: 101 through 104 have become 0
    // through 3.
    for (size_t i = 0; i < 3 * b->num_faces; ++i) {
        EXPECT_GE(b->faces[i], 0);
        EXPECT_LE(b->faces[i], 3);
    }
    // The quad's two triangles share its first and third corners.
    EXPECT_EQ(b->faces[0], 0);
    // Grid 101 is index 0 and 103 is index 2. The first triangle ends on 2 and the second starts
    // 0, 2, so the diagonal runs between those corners.
    EXPECT_EQ(b->faces[2], 2);
    EXPECT_EQ(b->faces[3], 0);
    EXPECT_EQ(b->faces[4], 2);
    const std::string &t = log.text();
    EXPECT_NE(t.find("Illegal component id number 1200, changed to 999\n"), std::string::npos);
    // The messages after the correction name component 999, the number in use from then on.
    EXPECT_NE(t.find("WARNING: 1 duplicate faces eliminated from group 3 component 999\n"), std::string::npos);
    EXPECT_NE(t.find("Add_bot_face: ignoring degenerate triangle in group 3 component 999\n"), std::string::npos);
}

TEST_F(Fg4Test, LargeGridIdsGrowTheTable) {
    ASSERT_EQ(import("big", section(1, 1, 7) + tetra_grids(300) + tri(1, 300, 301, 302)), GED_OK);
    rt_bot_internal *b = bot("big");
    ASSERT_NE(b, nullptr);
    // Grid 303 is in no face, so it gets no vertex.
    ASSERT_EQ(b->num_vertices, 3u);
    // Entry 3 is the x of the second vertex, grid 301, one inch from the origin.
    EXPECT_NEAR(b->vertices[3], 25.4, 1e-9);
}

TEST_F(Fg4Test, RefusedSectionsWriteNothing) {
    struct Case {
        std::string text;
        const char *log;
    };
    // The id 10000001 has eight digits and just fills its field, so it is read whole and refused
    // for its size. The cases with a bad corner lose their one face and end with nothing to write.
    const Case cases[] = {
        {section(1, 1, 2) + grid(0, 0, 0, 0) + tri(1, 1, 2, 3), "BAD GRID ID NUMBER\n"},
        {section(1, 1, 2) + grid(10000001, 0, 0, 0), "ERROR: grid id number = 10000001\n"},
        {section(1, 1, 2) + tetra_grids(1), "importFg4Section: no faces in section\n"},
        {section(1, 1, 2) + grid(1, 0, 0, 0) + grid(2, 1, 0, 0) + tri(1, 1, 2, 9),
         "Add_bot_face: grid 9 has no GRID card, face skipped\n"},
        {section(1, 1, 2) + tetra_grids(1) + tri(1, 0, 2, 3), "Add_bot_face: grid 0 has no GRID card, face skipped\n"},
        {"no line end", "importFg4Section: no faces in section\n"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(import("x", c.text), GED_ERROR) << c.log;
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        // A refused section must leave no object, which also lets the next case use the name
        // again.
        EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
    }
    // Short cards read their missing fields as empty.
    ASSERT_EQ(import("s", section(1, 1, 2) + "GRID    1               1.0\nGRID    2\nGRID    3       \n" + tri(1, 1, 2, 3)), GED_OK);
    // The bare command is a request for help, while a missing section argument is an error.
    EXPECT_EQ(run(gedp_, {"importFg4Section"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), "Usage: importFg4Section obj section");
    EXPECT_EQ(run(gedp_, {"importFg4Section", "a"}), GED_ERROR);
    LogCapture log;
    const char *two[] = {"importFg4Section", "a"};
    // Called directly instead of through run, the function reports a short argument list with 1
    // and writes the reason to the log.
    EXPECT_EQ(wdb_importFg4Section_cmd(nullptr, 2, two), 1);
    EXPECT_EQ(log.text(), "ERROR: expecting three arguments\n");
}

}  // namespace

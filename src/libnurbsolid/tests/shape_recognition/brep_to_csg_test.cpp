// The B-rep to CSG conversion on whole test solids: islands, pieces, ids, links and notes.
#include "../../shape_recognition/sr_internal.h"
#include "ns_log_capture.h"
#include "ns_test_solids_more.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace ns_test;

// The conversion's table with its notes, released at the end of the test.
struct Conversion {
    zu_vls msgs;
    zu_ptbl *table = nullptr;
    // With with_msgs false the conversion gets a null message string, and notes() then returns the
    // empty text set up here.
    explicit Conversion(const ON_Brep *brep, bool with_msgs = true) {
        // The string must be set up before the conversion can append to it, and also for the
        // destructor, which frees it whether or not notes were asked for.
        zu_vls_init(&msgs);
        table = brep_to_csg(with_msgs ? &msgs : nullptr, brep);
    }
    ~Conversion() {
        // The destructor also runs for refused solids, so brep_to_csg_free gets a null table
        // there. It releases the islands too, so pointers from island() end with this object.
        brep_to_csg_free(table);
        zu_vls_free(&msgs);
    }
    std::string notes() const { return zu_vls_addr(&msgs); }
    // The table stores untyped pointers, hence the cast. Check that the table is not null and that
    // i is below its count before calling.
    subbrep_island_data *island(int i) const { return static_cast<subbrep_island_data *>(ZU_PTBL_GET(table, i)); }
};

std::string key_of(const subbrep_island_data *island) { return zu_vls_addr(island->key); }

ON_3dVector vec(const double v[3]) { return ON_3dVector(v[0], v[1], v[2]); }

TEST(BrepToCsg, Box) {
    auto box = make_box(-1, 1, -1, 1, -1, 1);
    ASSERT_TRUE(box);
    // The capture has to exist before the conversion starts, or messages logged during it would be
    // missed.
    LogCapture log;
    Conversion c(box.get());
    ASSERT_NE(c.table, nullptr) << c.notes();
    ASSERT_EQ(c.table->count, 1);
    subbrep_island_data *is = c.island(0);
    EXPECT_EQ(is->type, SR_ARBN);
    // The key lists the face indices of the island, so this one covers all six faces of the box.
    EXPECT_EQ(key_of(is), "0,1,2,3,4,5");
    // fil holds the faces of other islands on which this one sits. The box stands alone, so the
    // count is 0 and the array is null, not an empty allocation.
    EXPECT_EQ(is->fil_cnt, 0);
    EXPECT_EQ(is->fil, nullptr);
    EXPECT_EQ(is->children->count, 0);
    csg_object_params *p = is->nucleus->params;
    EXPECT_EQ(p->csg_type, SR_ARBN);
    EXPECT_EQ(is->nucleus->type, SR_ARBN);
    // The sign and the operator go together: 1 with 'u' for added material, -1 with '-' for a
    // cavity, as the hole and the pocket show below.
    EXPECT_EQ(p->negative, 1);
    EXPECT_EQ(p->bool_op, 'u');
    // Pieces and islands draw their ids from one sequence, pieces first: the nucleus gets 0 and
    // the island that holds it gets 1.
    EXPECT_EQ(p->csg_id, 0);
    EXPECT_EQ(is->id, 1);
    ASSERT_EQ(p->plane_cnt, 6u);
    // Face by face: the outward normal of each face and d = 1.
    for (int f = 0; f < 6; ++f) {
        const ON_BrepFace &face = box->m_F[f];
        ON_3dVector n = face.NormalAt(face.Domain(0).Mid(), face.Domain(1).Mid());
        // The normal comes from the underlying surface. On a reversed face it points into the
        // solid and has to be turned to compare with the outward plane normal.
        if (face.m_bRev) n.Reverse();
        EXPECT_NEAR(p->planes[f][0], n.x, 1e-9) << f;
        EXPECT_NEAR(p->planes[f][1], n.y, 1e-9) << f;
        EXPECT_NEAR(p->planes[f][2], n.z, 1e-9) << f;
        // The box runs from -1 to 1 on each axis, so every outward plane lies exactly one unit
        // from the origin.
        EXPECT_NEAR(p->planes[f][3], 1.0, 1e-9) << f;
    }
    EXPECT_EQ(c.notes(), "");
    EXPECT_EQ(log.text(), "");
    // The island's own B-rep is built even when the island is recognised as a primitive.
    ASSERT_TRUE(is->local_brep);
    EXPECT_EQ(is->local_brep->m_F.Count(), 6);
    EXPECT_TRUE(is->local_brep->IsSolid());
}

TEST(BrepToCsg, PlateWithThroughHole) {
    auto plate = make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 0.5);
    ASSERT_TRUE(plate);
    LogCapture log;
    Conversion c(plate.get());
    ASSERT_NE(c.table, nullptr) << c.notes();
    ASSERT_EQ(c.table->count, 2);
    subbrep_island_data *body = c.island(0), *hole = c.island(1);
    EXPECT_EQ(body->nucleus->params->csg_type, SR_ARBN);
    EXPECT_EQ(body->nucleus->params->csg_id, 0);
    // The hole: carried by the two caps, a cavity rcc.
    ASSERT_EQ(hole->fil_cnt, 2);
    std::set<int> fil(hole->fil, hole->fil + 2);
    // A sense of -1 marks a cavity: the island's faces look towards its axis, and it has to be
    // taken away from the body.
    EXPECT_EQ(island_sense(hole), -1);
    EXPECT_EQ(hole->type, SR_RCC);
    csg_object_params *p = hole->nucleus->params;
    EXPECT_EQ(p->csg_type, SR_RCC);
    EXPECT_NEAR(p->radius, 0.5, 1e-6);
    EXPECT_NEAR(vec(p->hv).Length(), 1.0, 1e-6);
    // The axis may run up or down, so only the size of its z component is fixed. Its length of 1
    // is the thickness of the plate.
    EXPECT_NEAR(std::fabs(p->hv[2]), 1.0, 1e-6);
    EXPECT_NEAR(p->origin[0], 2.0, 1e-6);
    EXPECT_NEAR(p->origin[1], 2.0, 1e-6);
    EXPECT_EQ(p->negative, -1);
    EXPECT_EQ(p->bool_op, '-');
    // The sequence gives 0 to the body's nucleus and 3 to the hole's rcc; 1 and 2 are used up in
    // between. A hole thus costs three ids, which IdLimit below relies on. The islands follow with
    // 4 and 5.
    EXPECT_EQ(p->csg_id, 3);
    EXPECT_EQ(hole->nucleus->id, 3);
    EXPECT_EQ(hole->children->count, 0);
    EXPECT_EQ(body->id, 4);
    EXPECT_EQ(hole->id, 5);
    ASSERT_EQ(body->subtractions->count, 1);
    // The list holds the same pointer as the table and not a copy, so identity is compared. It is
    // a link between islands and gives no ownership.
    EXPECT_EQ(ZU_PTBL_GET(body->subtractions, 0), hole);
    EXPECT_EQ(hole->subtractions->count, 0);
    // Every vertex of the hole is inside the shoal, so the caps contribute no polygon.
    EXPECT_GT(hole->ignore_verts_cnt, 0);
    EXPECT_EQ(log.text(), "");
}

TEST(BrepToCsg, CappedCylinderAndCone) {
    {
        auto cyl = make_capped_cylinder(0, 0, 1, 0, 2);
        ASSERT_TRUE(cyl);
        Conversion c(cyl.get());
        ASSERT_NE(c.table, nullptr) << c.notes();
        ASSERT_EQ(c.table->count, 1);
        subbrep_island_data *is = c.island(0);
        EXPECT_EQ(is->type, SR_RCC);
        csg_object_params *p = is->nucleus->params;
        EXPECT_EQ(p->csg_type, SR_RCC);
        // Both caps are square to the axis and bound the rcc by themselves, so no cutting piece is
        // needed. The half-cylinder in ShoalFit is the opposite case.
        EXPECT_EQ(is->nucleus->sub_params->count, 0);
        EXPECT_NEAR(p->radius, 1.0, 1e-6);
        EXPECT_NEAR(std::fabs(p->hv[2]), 2.0, 1e-6);
        // The origin may be either end of the axis: z = 0 and z = 2 both lie 1 away from z = 1.
        EXPECT_NEAR(std::fabs(p->origin[2] - 1.0), 1.0, 1e-6);
        EXPECT_EQ(p->negative, 1);
        EXPECT_EQ(p->bool_op, 'u');
    }
    {
        auto cone = make_cone(1, 2);
        ASSERT_TRUE(cone);
        Conversion c(cone.get());
        ASSERT_NE(c.table, nullptr) << c.notes();
        ASSERT_EQ(c.table->count, 1);
        subbrep_island_data *is = c.island(0);
        EXPECT_EQ(is->type, SR_TRC);
        csg_object_params *p = is->nucleus->params;
        EXPECT_EQ(p->csg_type, SR_TRC);
        EXPECT_EQ(is->nucleus->sub_params->count, 0);
        // Unlike the cylinder, the cone has a fixed direction: the origin is the centre of the
        // base and the axis points to the tip at z = 2.
        EXPECT_NEAR(vec(p->origin).Length(), 0.0, 1e-6);
        EXPECT_NEAR(p->hv[2], 2.0, 1e-6);
        EXPECT_NEAR(p->height, 2.0, 1e-6);
        EXPECT_NEAR(p->radius, 1.0, 1e-6);
        // The tip is not given radius zero but a fixed small value, and since that is assigned and
        // not computed, it is compared exactly.
        EXPECT_EQ(p->r2, 1e-6);
        EXPECT_EQ(p->bool_op, 'u');
    }
}

TEST(BrepToCsg, BossStandingOnPlate) {
    auto plate = make_boss_plate();
    ASSERT_TRUE(plate);
    ASSERT_TRUE(plate->IsValid());
    Conversion c(plate.get());
    ASSERT_NE(c.table, nullptr) << c.notes();
    ASSERT_EQ(c.table->count, 2);
    subbrep_island_data *body = c.island(0), *boss = c.island(1);
    ASSERT_EQ(boss->fil_cnt, 1);
    EXPECT_EQ(boss->fil[0], 5);  // the plate's top
    // A sense of 1 means the boss adds material. It rests on one plate face, while the through
    // hole touches two.
    EXPECT_EQ(island_sense(boss), 1);
    csg_object_params *p = boss->nucleus->params;
    EXPECT_EQ(p->csg_type, SR_RCC);
    // Taking the lower and upper end of the axis makes the check independent of which end is the
    // origin. The boss must span z from 1 to 2.
    EXPECT_NEAR(std::min(p->origin[2], p->origin[2] + p->hv[2]), 1.0, 1e-6);
    EXPECT_NEAR(std::max(p->origin[2], p->origin[2] + p->hv[2]), 2.0, 1e-6);
    EXPECT_EQ(p->bool_op, 'u');
    EXPECT_EQ(body->subtractions->count, 0);
    EXPECT_EQ(boss->subtractions->count, 0);
    // The boss's own B-rep: its side and top and the disc of the plate's top, turned over.
    ON_Brep *lb = boss->local_brep;
    ASSERT_TRUE(lb);
    EXPECT_EQ(lb->m_F.Count(), 3);
    EXPECT_TRUE(lb->IsSolid());
    bool disc_down = false;
    for (const ON_BrepFace &f : lb->m_F) {
        ON_Plane pl;
        // The curved side is skipped; the plane tests below concern just the top and the disc.
        if (!f.SurfaceOf()->IsPlanar(&pl, 1e-9)) continue;
        ON_3dVector n = pl.Normal();
        if (f.m_bRev) n.Reverse();
        // On the plate the plane z = 1 faces up, but as the bottom of the boss it has to face down
        // to close the solid. The flag starts as false, so a missing disc fails the test as well.
        if (std::fabs(pl.Origin().z - 1.0) < 1e-9) disc_down = n.z < -0.99;
    }
    EXPECT_TRUE(disc_down);
}

TEST(BrepToCsg, PocketIsAnInsideOutArbn) {
    auto plate = make_pocket_plate();
    ASSERT_TRUE(plate);
    ASSERT_TRUE(plate->IsValid());
    ASSERT_TRUE(plate->IsSolid());
    LogCapture log;
    Conversion c(plate.get());
    ASSERT_NE(c.table, nullptr) << c.notes();
    ASSERT_EQ(c.table->count, 2);
    subbrep_island_data *body = c.island(0), *pocket = c.island(1);
    EXPECT_EQ(island_sense(pocket), -1);
    EXPECT_EQ(pocket->type, SR_ARBN);
    const csg_object_params *p = pocket->nucleus->params;
    EXPECT_EQ(p->negative, -1);
    EXPECT_EQ(p->bool_op, '-');
    ASSERT_EQ(p->plane_cnt, 6u);
    // The planes bound the pocket's box from outside: its centre is inside, points beyond are not.
    auto inside = [&](const ON_3dPoint &x) {
        // A point is inside when n·x stays at or below d for all planes, with 1e-9 of slack. The
        // plate's own face normals point into the pocket, so they must have been turned over for
        // the pocket's centre to pass.
        for (uint64_t i = 0; i < p->plane_cnt; ++i)
            if (p->planes[i][0] * x.x + p->planes[i][1] * x.y + p->planes[i][2] * x.z > p->planes[i][3] + 1e-9)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(ON_3dPoint(2, 1.5, 0.75)));
    EXPECT_FALSE(inside(ON_3dPoint(2, 1.5, 0.25)));
    EXPECT_FALSE(inside(ON_3dPoint(3.5, 1.5, 0.75)));
    // Six rectangles of two triangles each: the arbn keeps its triangle mesh beside the planes.
    EXPECT_EQ(p->face_cnt, 12);
    ASSERT_EQ(body->subtractions->count, 1);
    EXPECT_EQ(ZU_PTBL_GET(body->subtractions, 0), pocket);
    EXPECT_EQ(log.text(), "");
}

TEST(BrepToCsg, HoleInBossIsSubtractedFromTheBossOnly) {
    auto plate = make_drilled_boss_plate();
    ASSERT_TRUE(plate);
    ASSERT_TRUE(plate->IsValid());
    Conversion c(plate.get());
    ASSERT_NE(c.table, nullptr) << c.notes();
    ASSERT_EQ(c.table->count, 3);
    subbrep_island_data *body = c.island(0), *boss = c.island(1), *hole = c.island(2);
    EXPECT_EQ(boss->nucleus->params->bool_op, 'u');
    EXPECT_EQ(hole->nucleus->params->bool_op, '-');
    EXPECT_EQ(hole->nucleus->params->csg_type, SR_RCC);
    // The boss and the hole share space, so the hole is listed there. The decision is made for
    // each pair of islands and not by position in the table.
    ASSERT_EQ(boss->subtractions->count, 1);
    EXPECT_EQ(ZU_PTBL_GET(boss->subtractions, 0), hole);
    // The hole's box (z from 1.5 to 2) misses the plate's (z up to 1).
    EXPECT_EQ(body->subtractions->count, 0);
    // Island ids follow every piece id, in table order.
    EXPECT_EQ(body->id + 1, boss->id);
    EXPECT_EQ(boss->id + 1, hole->id);
    // The two checks above order the islands among themselves; this one puts the first of them
    // after the piece of the last island.
    EXPECT_GT(body->id, hole->nucleus->id);
}

TEST(BrepToCsg, NotesOfRefusedSolids) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
        const char *notes;
    };
    // The whole text is compared, spaces and line ends included. The open box stops at its unmated
    // edge without the closing line. The empty B-rep has no islands and gives that line alone. The
    // other two first name the island that fell back to a B-rep.
    Case cases[] = {
        {"open box", make_open_box(5), "Found unmated trim curve - B-Rep is probably not a solid, skip.\n"},
        {"no loops", std::make_unique<ON_Brep>(), "  Note - no successful simplifications\n"},
        {"ring torus", make_torus(2, 0.5),
         "Note - split of 0 unsuccessful, making brep\n  Note - no successful simplifications\n"},
        {"free-form box", make_freeform_box(0),
         "Note - general surface present in island 0,1,2,3,4,5 - representing as B-Rep\n"
         "  Note - no successful simplifications\n"},
    };
    for (Case &k : cases) {
        ASSERT_TRUE(k.brep) << k.name;
        Conversion c(k.brep.get());
        EXPECT_EQ(c.table, nullptr) << k.name;
        EXPECT_EQ(c.notes(), k.notes) << k.name;
    }
}

TEST(BrepToCsg, FreeFormIslandBesideBox) {
    auto brep = make_freeform_box(0);
    auto box = make_box(5, 6, 0, 1, 0, 1);
    // The appended faces come after the first six, so the free-form island keeps key 0 to 5 and
    // the first place in the table.
    brep->Append(*box);
    for (bool with_msgs : {true, false}) {
        Conversion c(brep.get(), with_msgs);
        // A free-form island alone gives no table, as the case above shows, but one recognised
        // island beside it is enough to keep both.
        ASSERT_NE(c.table, nullptr);
        ASSERT_EQ(c.table->count, 2);
        EXPECT_EQ(c.island(0)->type, SR_BREP);
        // An island left as a B-rep has its operator in a field of its own and not in the
        // parameters of a nucleus.
        EXPECT_EQ(c.island(0)->local_brep_bool_op, 'u');
        EXPECT_EQ(key_of(c.island(0)), "0,1,2,3,4,5");
        EXPECT_EQ(c.island(1)->type, SR_ARBN);
        EXPECT_EQ(c.notes(), with_msgs ? "Note - general surface present in island 0,1,2,3,4,5 - representing as B-Rep\n"
                                       : "");
    }
}

TEST(BrepToCsg, IdLimit) {
    {
        // At three ids a hole and one for the body, 499 holes use 1 + 3 * 499 = 1498 ids and stay
        // within 1500. The ids of the 500 islands are given out later and do not count towards the
        // limit.
        auto plate = make_many_holed_plate(100, 499);
        ASSERT_TRUE(plate);
        Conversion c(plate.get());
        ASSERT_NE(c.table, nullptr) << c.notes();
        EXPECT_EQ(c.table->count, 500);
        EXPECT_EQ(c.island(0)->subtractions->count, 499);
    }
    {
        // One hole more makes 1 + 3 * 500 = 1501 ids, and the whole conversion is refused: there
        // is no partial table.
        auto plate = make_many_holed_plate(100, 500);
        ASSERT_TRUE(plate);
        Conversion c(plate.get());
        EXPECT_EQ(c.table, nullptr);
        EXPECT_EQ(c.notes(),
                  "Error - brep converted to more than 1500 implicits - not currently a good CSG candidate\n");
    }
}

}  // namespace

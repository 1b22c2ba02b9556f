// The B-rep object: archive round trips, transformation and mirroring, text get and adjust,
// description, plate mode, selections, booleans and validity.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "brep_fixture.h"

using brep_test::BrepObject;

namespace {

// Ties the string to a scope, so it is freed even when an ASSERT leaves the test early.
struct Vls {
    Vls() { zu_vls_init(&v); }
    ~Vls() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_addr(&v); }
    zu_vls v;
};

// Exports `obj` and imports the body under `mat` into `out`; the import's result.
int round_trip(rt_db_internal *obj, rt_db_internal *out, const fastf_t *mat) {
    zu_external ext;
    ext.ext_magic = ZU_EXTERNAL_MAGIC;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_EQ(rt_brep_export5(&ext, obj, 1.0, nullptr), 0);
    // This overwrites whatever out held, so a caller that reuses an internal must free it first.
    RT_DB_INTERNAL_INIT(out);
    const int ret = rt_brep_import5(out, &ext, mat, nullptr);
    // Freed before the caller looks at the result, so the imported object has to stand on its own
    // without the archive bytes.
    zu_free_external(&ext);
    return ret;
}

void free_internal(rt_db_internal *ip) {
    // A refused import leaves idb_ptr null, and then there is no record to free.
    if (ip->idb_ptr) ip->idb_functab->ft_ifree(ip);
}

const ON_Brep *brep_of(const rt_db_internal *ip) {
    return static_cast<const rt_brep_internal *>(ip->idb_ptr)->brep;
}

}  // namespace

// A matrix that mirrors turns a solid inside out: the normals of its faces would point inwards.
// The import makes up for this by reversing the faces, which shows as m_bRev set on all six, while
// the identity leaves them unset.
TEST(BrepObject, CubeRoundTripsUnderTheIdentityAndAMirroringMatrix) {
    BrepObject cube(brep_test::cube());
    rt_db_internal back;
    ASSERT_EQ(round_trip(&cube.ip, &back, zn_mat_identity), 0);
    EXPECT_EQ(back.idb_type, ID_BREP);
    EXPECT_EQ(back.idb_functab, &OBJ[ID_BREP]);
    const ON_Brep *b = brep_of(&back);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 6);
    EXPECT_EQ(b->m_E.Count(), 12);
    // Twelve edges, each shared by two faces, give 24 trims; the six loops are one outer boundary
    // per face.
    EXPECT_EQ(b->m_T.Count(), 24);
    EXPECT_EQ(b->m_L.Count(), 6);
    EXPECT_TRUE(b->IsValid(nullptr));
    EXPECT_TRUE(b->IsSolid());
    for (int f = 0; f < 6; ++f) EXPECT_FALSE(b->m_F[f].m_bRev);
    free_internal(&back);

    mat_t flip;
    MAT_COPY(flip, zn_mat_identity);
    // Element 0 scales x, so -1 takes the cube's range [0, 1] to [-1, 0].
    flip[0] = -1.0;
    ASSERT_EQ(round_trip(&cube.ip, &back, flip), 0);
    b = brep_of(&back);
    const ON_BoundingBox box = b->BoundingBox();
    EXPECT_NEAR(box.m_min.x, -1.0, 1e-12);
    EXPECT_NEAR(box.m_max.x, 0.0, 1e-12);
    for (int f = 0; f < 6; ++f) EXPECT_TRUE(b->m_F[f].m_bRev) << f;
    free_internal(&back);

    // No matrix leaves the B-rep as stored.
    ASSERT_EQ(round_trip(&cube.ip, &back, nullptr), 0);
    EXPECT_NEAR(brep_of(&back)->BoundingBox().m_max.x, 1.0, 1e-12);
    free_internal(&back);
}

TEST(BrepObject, ImportRefusesBodiesWithoutABrep) {
    const char junk[] = "not an archive at all";
    const unsigned char empty_archive_free[1] = {0};
    struct Case {
        const char *name;
        const unsigned char *bytes;
        size_t n;
    } cases[] = {
        {"junk", reinterpret_cast<const unsigned char *>(junk), sizeof(junk)},
        {"empty", empty_archive_free, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_external ext;
        ext.ext_magic = ZU_EXTERNAL_MAGIC;
        ext.ext_nbytes = c.n;
        // The external borrows the test's own storage, which is why zu_free_external is not called
        // on it. The cast just meets the field's type.
        ext.ext_buf = const_cast<uint8_t *>(c.bytes);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        // Whatever the archive reader prints about these bodies is caught and dropped. Capture and
        // release must pair up within a round, as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(rt_brep_import5(&ip, &ext, nullptr, nullptr), -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }
    // An export of another type is refused without touching the external.
    rt_db_internal other;
    RT_DB_INTERNAL_INIT(&other);
    // The internal has a type but no record, so the type must be checked before idb_ptr is
    // followed.
    other.idb_type = ID_ELL;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 7, nullptr};
    EXPECT_EQ(rt_brep_export5(&ext, &other, 1.0, nullptr), -1);
    EXPECT_EQ(ext.ext_nbytes, 7u);
}

// The text from rt_brep_get is fed to rt_brep_adjust on a different object. Starting from an open
// patch makes sure that the six faces found afterwards came from the text.
TEST(BrepObject, GetAndAdjustCarryTheArchiveAsBase64Text) {
    BrepObject cube(brep_test::cube());
    Vls out;
    // A request for a single named attribute is refused and writes nothing.
    EXPECT_EQ(rt_brep_get(&out.v, &cube.ip, "brep"), -1);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(rt_brep_get(&out.v, &cube.ip, nullptr), 0);
    const std::string text = out.str();
    // rfind with position 0 tests for a prefix: it can match at the start of the string or not at
    // all.
    ASSERT_EQ(text.rfind("brep \"", 0), 0u);
    ASSERT_EQ(text.back(), '"');
    // Takes off the six characters up to and including the opening quote, and the closing quote: a
    // text of 107 characters leaves 100.
    const std::string b64 = text.substr(6, text.size() - 7);

    BrepObject target(brep_test::patch());
    Vls log;
    const char *argv[] = {b64.c_str()};
    ASSERT_EQ(rt_brep_adjust(&log.v, &target.ip, 1, argv), 0);
    // Kept to compare addresses below: an unchanged pointer means that the B-rep was not replaced.
    const ON_Brep *b = target.brep();
    EXPECT_EQ(b->m_F.Count(), 6);
    EXPECT_EQ(b->m_E.Count(), 12);
    EXPECT_EQ(b->m_T.Count(), 24);
    const ON_BoundingBox box = b->BoundingBox();
    EXPECT_NEAR(box.m_max.z, 1.0, 1e-12);

    // Other argument counts change nothing.
    EXPECT_EQ(rt_brep_adjust(&log.v, &target.ip, 2, argv), 0);
    EXPECT_EQ(rt_brep_adjust(&log.v, &target.ip, 0, argv), 0);
    EXPECT_EQ(target.brep(), b);

    // Text without a B-rep keeps the one there is.
    Vls bad;
    const char *junk[] = {"bm90IGFuIGFyY2hpdmU="};
    EXPECT_EQ(rt_brep_adjust(&bad.v, &target.ip, 1, junk), 1);
    EXPECT_NE(bad.str().find("ERROR: no B-rep in the text\n"), std::string::npos);
    EXPECT_EQ(target.brep(), b);
}

TEST(BrepObject, DescribeGivesTheDumpOnlyAboveVerbosity99) {
    BrepObject cube(brep_test::cube());
    Vls brief, full;
    EXPECT_EQ(rt_brep_describe(&brief.v, &cube.ip, 1, 1.0), 0);
    // The whole text is compared, so the short form may hold nothing beyond the title and the
    // hint.
    EXPECT_EQ(brief.str(), "Boundary Representation (BREP) object\n    use -v (verbose) for all data\n");
    EXPECT_EQ(rt_brep_describe(&full.v, &cube.ip, 100, 1.0), 0);
    EXPECT_EQ(full.str().rfind("Boundary Representation (BREP) object\n", 0), 0u);
    EXPECT_EQ(full.str().find("use -v"), std::string::npos);
    EXPECT_GT(full.str().size(), brief.str().size());
}

// rt_brep_mat moves an object in place and refuses to take its points from another one. Mirroring
// must reverse the faces, as the mirroring import does, to keep their normals outward.
TEST(BrepObject, MatRefusesAnotherSourceAndMirrorReflectsWithOutwardFaces) {
    BrepObject a(brep_test::cube()), b(brep_test::cube());
    {
        LogCapture log;
        mat_t m;
        MAT_COPY(m, zn_mat_identity);
        // Element 3 is the x translation. Had the refused call applied it, the box would start at
        // 5 and not at 0.
        m[3] = 5.0;
        EXPECT_EQ(rt_brep_mat(&a.ip, m, &b.ip), 1);
        EXPECT_NE(log.text().find("alignment of points between multiple breps is unsupported"), std::string::npos);
        EXPECT_NEAR(a.brep()->BoundingBox().m_min.x, 0.0, 1e-12);
    }
    // A plane is its unit normal followed by its distance from the origin, here x = 0.
    const plane_t plane = {1, 0, 0, 0};
    EXPECT_EQ(rt_brep_mirror(&a.ip, plane), 0);
    const ON_BoundingBox box = a.brep()->BoundingBox();
    EXPECT_NEAR(box.m_min.x, -1.0, 1e-12);
    EXPECT_NEAR(box.m_max.x, 0.0, 1e-12);
    for (int f = 0; f < 6; ++f) EXPECT_TRUE(a.brep()->m_F[f].m_bRev);
    // A plane away from the origin: x = 2 takes [0, 1] to [3, 4].
    const plane_t off = {1, 0, 0, 2};
    // Reflection in x = 2 maps x to 4 - x, so 0 goes to 4 and 1 to 3, and the ends of the range
    // trade places.
    EXPECT_EQ(rt_brep_mirror(&b.ip, off), 0);
    EXPECT_NEAR(b.brep()->BoundingBox().m_min.x, 3.0, 1e-12);
    EXPECT_NEAR(b.brep()->BoundingBox().m_max.x, 4.0, 1e-12);

    point_t lo, hi;
    EXPECT_EQ(rt_brep_bbox(&b.ip, &lo, &hi, nullptr), 0);
    EXPECT_NEAR(lo[X], 3.0, 1e-12);
    EXPECT_NEAR(hi[Z], 1.0, 1e-12);
}

// Plate mode ---------------------------------------------------------------------------------------

TEST(BrepPlateMode, AttributesGiveThicknessAndNoCosineFlag) {
    // The sign of a thickness is dropped. Text after the number and a value too large for a double
    // both give 0, as does a missing attribute. The flag is set by "1", but not by "yes" or "1.0".
    struct Case {
        const char *thickness, *nocos;
        double want_t;
        int want_nocos;
    } cases[] = {
        {"-3.5", nullptr, 3.5, 0}, {"2.5mm", "yes", 0.0, 0}, {"1e999", "1.0", 0.0, 0},
        {"2", "1", 2.0, 1},        {nullptr, nullptr, 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thickness ? c.thickness : "(none)");
        BrepObject obj(brep_test::patch());
        if (c.thickness) zu_avs_add(&obj.ip.idb_attrs, "_plate_mode_thickness", c.thickness);
        if (c.nocos) zu_avs_add(&obj.ip.idb_attrs, "_plate_mode_nocos", c.nocos);
        // Neither start value is a possible expectation, so both outputs must be written even when
        // the attributes are missing.
        double t = -1;
        int nocos = -1;
        rt_brep_plate_mode_getvals(&t, &nocos, &obj.ip);
        EXPECT_EQ(t, c.want_t);
        EXPECT_EQ(nocos, c.want_nocos);
    }
}

// The closed cube is a solid and the open patch a plate. The ellipsoid internal has no record at
// all, so it has to be turned away by its type alone.
TEST(BrepPlateMode, OnlyOpenValidBrepsArePlates) {
    BrepObject cube(brep_test::cube()), patch(brep_test::patch());
    EXPECT_EQ(rt_brep_plate_mode(&cube.ip), 0);
    EXPECT_EQ(rt_brep_plate_mode(&patch.ip), 1);
    rt_db_internal ell;
    RT_DB_INTERNAL_INIT(&ell);
    ell.idb_type = ID_ELL;
    EXPECT_EQ(rt_brep_plate_mode(&ell), 0);
}

// Selections -----------------------------------------------------------------------------------------

TEST(BrepSelections, EquallyNearVerticesComeNearestToTheStartFirst) {
    BrepObject patch(brep_test::patch());
    // Along the x axis: control vertices (0,0,0) and (1,0,0) lie on the line.
    rt_selection_query q = {{-1, 0, 0}, {1, 0, 0}};
    rt_selection_set *set = rt_brep_find_selections(&patch.ip, &q);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->selections.count, 2);
    // Two layers to unwrap: the table holds generic selections, and the obj of each points to the
    // B-rep's own record of control vertices.
    const auto *first = static_cast<rt_brep_selection *>(
        static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, 0))->obj);
    const auto *second = static_cast<rt_brep_selection *>(
        static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, 1))->obj);
    ASSERT_EQ(first->count, 1u);
    EXPECT_EQ(first->cvs[0].face, 0);
    EXPECT_EQ(first->cvs[0].i, 0);
    EXPECT_EQ(first->cvs[0].j, 0);
    EXPECT_EQ(second->cvs[0].i, 1);
    EXPECT_EQ(second->cvs[0].j, 0);

    // Moving the first selection's vertex; type 0 does nothing.
    const rt_selection *sel = static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, 0));
    // The delta is not zero on purpose: if this operation moved anything, the vertex would end at
    // z = 3 after the next step and not at 2.
    rt_selection_operation nop = {RT_SELECTION_NOP, {1, 1, 1}};
    EXPECT_EQ(rt_brep_process_selection(&patch.ip, nullptr, sel, &nop), 0);
    rt_selection_operation move = {RT_SELECTION_TRANSLATION, {0, 0, 2}};
    EXPECT_EQ(rt_brep_process_selection(&patch.ip, nullptr, sel, &move), 0);
    const ON_NurbsSurface *ns = ON_NurbsSurface::Cast(patch.brep()->m_S[0]);
    EXPECT_NEAR(ns->CV(0, 0)[2], 2.0, 1e-12);
    // 7 stands for a type that the function does not handle.
    rt_selection_operation other = {7, {0, 0, 0}};
    EXPECT_EQ(rt_brep_process_selection(&patch.ip, nullptr, sel, &other), -1);

    // Freed from the inside out: the selections by the set's own function, then the table that
    // lists them, then the set.
    for (int64_t k = 0; k < set->selections.count; ++k)
        set->free_selection(static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, k)));
    zu_ptbl_free(&set->selections);
    zu_free(set, "rt_selection_set");
}

TEST(BrepSelections, BadFaceIndexAndTakenBrepAreRefused) {
    BrepObject patch(brep_test::patch());
    // The selection is put together on the stack around a single index, so nothing here is to be
    // freed.
    rt_brep_cv_index cv = {-1, 0, 0};
    rt_brep_selection obj = {1, &cv};
    rt_selection sel = {&obj};
    rt_selection_operation move = {RT_SELECTION_TRANSLATION, {0, 0, 1}};
    LogCapture log;
    EXPECT_EQ(rt_brep_process_selection(&patch.ip, nullptr, &sel, &move), -1);
    // An exact comparison, so this line must be all that is logged.
    EXPECT_EQ(log.text(), "-1 is not a valid face index\n");

    // Once preparation has taken the B-rep there is nothing to pick.
    ON_Brep *taken = patch.rec()->brep;
    patch.rec()->brep = nullptr;
    rt_selection_query q = {{-1, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(rt_brep_find_selections(&patch.ip, &q), nullptr);
    patch.rec()->brep = taken;
}

// Validity ----------------------------------------------------------------------------------------------

TEST(BrepValid, ReportsValidityAndRefusesOtherObjects) {
    BrepObject cube(brep_test::cube());
    Vls msg;
    // The result is 1 for valid and 0 for not, unlike the calls in this file that return 0 on
    // success.
    EXPECT_EQ(rt_brep_valid(&msg.v, &cube.ip, 0), 1);
    EXPECT_EQ(msg.str(), "\nbrep is valid\n");
    Vls skipped;
    EXPECT_EQ(rt_brep_valid(&skipped.v, &cube.ip, 2), 1);
    EXPECT_EQ(skipped.str(), "\nbrep is valid\n");
    rt_db_internal ell;
    RT_DB_INTERNAL_INIT(&ell);
    ell.idb_type = ID_ELL;
    Vls other;
    // The type is set but there is no record, so the answer must come from the type check.
    EXPECT_EQ(rt_brep_valid(&other.v, &ell, 0), 0);
    EXPECT_EQ(other.str(), "Object is not a brep.\n");
    // The message string is optional: null gives the verdict alone.
    EXPECT_EQ(rt_brep_valid(nullptr, &cube.ip, 1), 1);
}

// B-rep preparation and ray intersection: solids, shared edges, plates, the preparation-cache
// record, booleans traced afterwards, and the wireframes.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/list.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "brep_fixture.h"
#include "mesh_survey.h"
#include "shot_fixture.h"

using brep_test::BrepObject;

namespace {

// Values copied out of the library's segment, so a result stays usable after shoot has returned
// the segment to the resource.
struct Hit {
    double dist;
    vect_t normal;
};

struct Seg {
    Hit in, out;
};

// The segments of one ray, with their normals.
std::vector<Seg> shoot(ShotRig &rig, soltab *stp, const point_t pt, const vect_t dir, int *ret = nullptr) {
    // The head is a whole seg but serves just as a list anchor. It must be initialised as an empty
    // circular list before the shot, which links its segments into it.
    seg head;
    memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
    // Going through st_meth exercises the function the object table holds for this solid's type,
    // so the helper would serve any prepared type.
    const int r = stp->st_meth->ft_shot(stp, rig.ray(pt, dir), &rig.ap, &head);
    if (ret) *ret = r;
    std::vector<Seg> out;
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        // The cast takes the address of the list link for that of the segment, which holds as long
        // as the link is the first member of seg.
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        Seg s;
        s.in.dist = sp->seg_in.hit_dist;
        VMOVE(s.in.normal, sp->seg_in.hit_normal);
        s.out.dist = sp->seg_out.hit_dist;
        VMOVE(s.out.normal, sp->seg_out.hit_normal);
        out.push_back(s);
        // Unlink first, then free: the loop reads head.l.forw again on the next turn, and a freed
        // segment left in the list would be visited a second time.
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &rig.res);
    }
    return out;
}

void expect_vec(const vect_t v, double x, double y, double z) {
    EXPECT_NEAR(v[X], x, 1e-6);
    EXPECT_NEAR(v[Y], y, 1e-6);
    EXPECT_NEAR(v[Z], z, 1e-6);
}

}  // namespace

// The cube spans 0 to 1 on the axes. A ray from x = -1 along +x meets x = 0 at distance 1 and x =
// 1 at distance 2, and both normals must point out of the solid, so the entry normal runs against
// the ray.
TEST(BrepShot, RayThroughTheCubeGivesOneSegmentWithOutwardNormals) {
    ShotRig rig;
    BrepObject cube(brep_test::cube());
    HandSolid solid(ID_BREP, "cube", &rig.rti);
    ASSERT_EQ(solid.prep(&cube.ip), 0);
    EXPECT_EQ(cube.rec()->brep, nullptr);  // taken over by the prepared record
    // Inequalities, because a bounding box may be larger than the solid but must not cut into it.
    EXPECT_LE(solid.st.st_min[X], 0.0);
    EXPECT_GE(solid.st.st_max[X], 1.0);

    const point_t pt = {-1, 0.5, 0.5};
    const vect_t dir = {1, 0, 0};
    int ret = 0;
    auto segs = shoot(rig, &solid.st, pt, dir, &ret);
    // The shot returns the number of hits, two for one segment.
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in.dist, 1.0, 1e-6);
    EXPECT_NEAR(segs[0].out.dist, 2.0, 1e-6);
    expect_vec(segs[0].in.normal, -1, 0, 0);
    expect_vec(segs[0].out.normal, 1, 0, 0);

    // Through the vertical edge at the origin and out through the opposite one.
    const point_t diag = {-1, -1, 0.5};
    // The direction has length sqrt(2), yet the expected distances are sqrt(2) and 2 sqrt(2), not
    // 1 and 2, so distances count along a unit direction. Both crossings lie on an edge shared by
    // two faces and must still pair up into a single segment.
    const vect_t ddir = {1, 1, 0};
    segs = shoot(rig, &solid.st, diag, ddir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in.dist, M_SQRT2, 1e-5);
    EXPECT_NEAR(segs[0].out.dist, 2 * M_SQRT2, 1e-5);

    // A miss.
    const point_t away = {-1, 5, 0.5};
    EXPECT_TRUE(shoot(rig, &solid.st, away, dir).empty());

    // uv gives the surface's own parameters.
    const point_t up = {0.25, 0.75, -1};
    const vect_t zdir = {0, 0, 1};
    // Shot by hand instead of through shoot, because rt_brep_uv needs a live hit and shoot has
    // already released its segments when it returns.
    seg head;
    memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(rt_brep_shot(&solid.st, rig.ray(up, zdir), &rig.ap, &head), 2);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    // The -7 values are markers: uv_du must still hold its marker after the call, which shows that
    // rt_brep_uv leaves that field alone.
    uv_coords uv = {0, 0, -7, -7};
    rt_brep_uv(&rig.ap, &solid.st, &sp->seg_in, &uv);
    EXPECT_GE(uv.uv_u, 0.0);
    EXPECT_LE(uv.uv_u, 1.0);
    EXPECT_EQ(uv.uv_du, -7);
    EXPECT_NEAR(uv.uv_u + uv.uv_v, 1.0, 1e-6);  // (0.25, 0.75) on the bottom face, in some order
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        auto *s = reinterpret_cast<seg *>(head.l.forw);
        zu_list_dequeue(&s->l);
        RT_FREE_SEG(s, &rig.res);
    }
}

// An open patch encloses nothing, so one hit makes a whole segment centred on the surface. With
// thickness 2 and a ray at 45 degrees, the no-cosine flag gives length 2 along the ray; without it
// the length is 2 / cos 45 = 2.83, the path through a slab 2 thick.
TEST(BrepShot, PlateSegmentsHaveTheThicknessAlongTheRayOrAcrossThePlate) {
    struct Case {
        const char *name;
        const char *nocos;
        double length;
    } cases[] = {{"no cosine", "1", 2.0}, {"cosine", nullptr, 2.0 * M_SQRT2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rig, patch and solid are built anew in each round, since preparation takes the B-rep out
        // of the internal.
        ShotRig rig;
        BrepObject patch(brep_test::patch());
        // The thickness travels as an attribute of the internal, so it has to be in place before
        // prep.
        zu_avs_add(&patch.ip.idb_attrs, "_plate_mode_thickness", "2");
        if (c.nocos) zu_avs_add(&patch.ip.idb_attrs, "_plate_mode_nocos", c.nocos);
        HandSolid solid(ID_BREP, "patch", &rig.rti);
        ASSERT_EQ(solid.prep(&patch.ip), 0);
        // At 45 degrees onto (0.5, 0.5, 0), sqrt(2) from the start.
        const point_t pt = {-0.5, 0.5, 1};
        const vect_t dir = {1, 0, -1};
        int ret = 0;
        auto segs = shoot(rig, &solid.st, pt, dir, &ret);
        EXPECT_EQ(ret, 1);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].out.dist - segs[0].in.dist, c.length, 1e-6);
        // The middle of the segment is the true hit at 1.414. Without the cosine the segment runs
        // from 0.414 to 2.414, with it from 0 to 2.828.
        EXPECT_NEAR(0.5 * (segs[0].out.dist + segs[0].in.dist), M_SQRT2, 1e-6);
        // The entry normal faces the oncoming ray and the exit normal is its opposite, although
        // the patch has a single surface.
        expect_vec(segs[0].in.normal, 0, 0, 1);
        expect_vec(segs[0].out.normal, 0, 0, -1);

        // A ray in the plane of the patch grazes it.
        const point_t flat = {-1, 0.5, 0};
        // Here the cosine between ray and normal is zero, so thickness / cosine has no value; the
        // expected answer is a miss in both modes.
        const vect_t xdir = {1, 0, 0};
        EXPECT_TRUE(shoot(rig, &solid.st, flat, xdir).empty());
    }
}

TEST(BrepShot, PreparationRefusesAMissingOrEmptyBrep) {
    ShotRig rig;
    // One capture covers both refusals. The two searched texts differ, so the second check cannot
    // be met by the first message.
    LogCapture log;
    BrepObject empty(new ON_Brep());
    HandSolid a(ID_BREP, "empty", &rig.rti);
    EXPECT_EQ(a.prep(&empty.ip), -1);
    EXPECT_NE(log.text().find("Empty Brep"), std::string::npos);

    BrepObject none(new ON_Brep());
    // Deleted by hand before the pointer is cleared, as nothing else refers to this B-rep
    // afterwards.
    delete none.rec()->brep;
    none.rec()->brep = nullptr;
    HandSolid b(ID_BREP, "none", &rig.rti);
    EXPECT_EQ(b.prep(&none.ip), -1);
    EXPECT_NE(log.text().find("NULL Brep"), std::string::npos);
}

// rt_brep_prep_serialize works in both directions, and the record decides which: an empty one is
// filled from the prepared solid, a filled one is read back into an unprepared solid. The restored
// solid must then trace like the fresh one.
TEST(BrepShot, CacheRecordRestoresTheTreesOfAFreshPreparation) {
    ShotRig rig;
    BrepObject cube(brep_test::cube());
    HandSolid fresh(ID_BREP, "cube", &rig.rti);
    ASSERT_EQ(fresh.prep(&cube.ip), 0);
    zu_external rec = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // When writing, version is an output; 9 is there to be overwritten by 0.
    size_t version = 9;
    ASSERT_EQ(rt_brep_prep_serialize(&fresh.st, &cube.ip, &rec, &version), 0);
    EXPECT_EQ(version, 0u);
    ASSERT_GT(rec.ext_nbytes, 4u);

    // A ray through face centres, a slanted one and one through two edges. The slanted ray enters
    // y = 0 at z = 0.7 and leaves y = 1 at z = 0.8.
    const point_t pts[] = {{-1, 0.5, 0.5}, {0.3, -1, 0.6}, {-1, -1, 0.5}};
    const vect_t dirs[] = {{1, 0, 0}, {0, 1, 0.1}, {1, 1, 0}};

    // Another version is refused and leaves no record.
    BrepObject again(brep_test::cube());
    HandSolid restored(ID_BREP, "cube", &rig.rti);
    // When reading, version is an input that says which layout the record has.
    version = 1;
    EXPECT_EQ(rt_brep_prep_serialize(&restored.st, &again.ip, &rec, &version), 1);
    EXPECT_EQ(restored.st.st_specific, nullptr);
    version = 0;
    ASSERT_EQ(rt_brep_prep_serialize(&restored.st, &again.ip, &rec, &version), 0);
    EXPECT_EQ(again.rec()->brep, nullptr);
    // The internal has no B-rep any more, so this succeeds on the strength of the restored record;
    // an unprepared solid would be refused here with "NULL Brep".
    ASSERT_EQ(restored.prep(&again.ip), 0);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto want = shoot(rig, &fresh.st, pts[k], dirs[k]);
        const auto got = shoot(rig, &restored.st, pts[k], dirs[k]);
        ASSERT_EQ(got.size(), want.size());
        // Two misses would agree as well, so an empty result is ruled out.
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].in.dist, want[i].in.dist, 1e-9);
            EXPECT_NEAR(got[i].out.dist, want[i].out.dist, 1e-9);
        }
    }

    // One byte short: refused, the B-rep stays with the internal and a fresh preparation follows.
    BrepObject third(brep_test::cube());
    HandSolid cut(ID_BREP, "cube", &rig.rti);
    // A shallow copy: both externals point to the same buffer and differ in the byte count alone.
    // Hence one zu_free_external at the end, on rec.
    zu_external shorter = rec;
    shorter.ext_nbytes -= 1;
    // version is still 0 here, so the refusal comes from the length.
    EXPECT_EQ(rt_brep_prep_serialize(&cut.st, &third.ip, &shorter, &version), 1);
    EXPECT_EQ(cut.st.st_specific, nullptr);
    EXPECT_NE(third.rec()->brep, nullptr);
    ASSERT_EQ(cut.prep(&third.ip), 0);
    EXPECT_EQ(shoot(rig, &cut.st, pts[0], dirs[0]).size(), 1u);
    zu_free_external(&rec);
}

TEST(BrepBoolean, UnionAndDifferenceOfTwoBoxesTraceAsSolids) {
    BrepObject cube(brep_test::cube());
    BrepObject bar(brep_test::box(ON_3dPoint(0.5, 0.25, 0.25), ON_3dPoint(1.5, 0.75, 0.75)));
    rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    // An arbitrary marker that shows a refused operator leaves the output untouched.
    out.idb_type = 12345;
    EXPECT_EQ(rt_brep_boolean(&out, &cube.ip, &bar.ip, 'x'), -1);
    EXPECT_EQ(out.idb_type, 12345);

    struct Case {
        char op;
        // The bar covers x from 0.5 to 1.5 on the ray's line, the cube 0 to 1. From x = -1 the
        // union runs from 1 to 2.5, in one piece because the walls inside it are gone; the
        // difference ends where the bar begins, at 1.5.
        double in, out;
    } cases[] = {{'u', 1.0, 2.5}, {'-', 1.0, 1.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        rt_db_internal result;
        RT_DB_INTERNAL_INIT(&result);
        // Both operators use the same two operands, so a boolean must leave its inputs intact.
        ASSERT_EQ(rt_brep_boolean(&result, &cube.ip, &bar.ip, c.op), 0);
        EXPECT_EQ(result.idb_type, ID_BREP);
        // The result is closed and so must not count as a plate.
        EXPECT_EQ(rt_brep_plate_mode(&result), 0);
        ShotRig rig;
        HandSolid solid(ID_BREP, "result", &rig.rti);
        ASSERT_EQ(solid.prep(&result), 0);
        const point_t pt = {-1, 0.5, 0.5};
        const vect_t dir = {1, 0, 0};
        const auto segs = shoot(rig, &solid.st, pt, dir);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in.dist, c.in, 1e-5);
        EXPECT_NEAR(segs[0].out.dist, c.out, 1e-5);
        result.idb_functab->ft_ifree(&result);
    }
}

// Wireframes -----------------------------------------------------------------------------------------

namespace {

int count(const std::vector<Cmd> &cmds, int c) {
    int n = 0;
    for (const Cmd &k : cmds) n += k.c == c;
    return n;
}

}  // namespace

TEST(BrepPlot, CubeDrawsItsTwelveEdges) {
    BrepObject cube(brep_test::cube());
    // The numbers belong together: 2.5e-7 is the square of 0.0005, and 0.999999 is 1 - 1e-6.
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    VList fixed, adaptive;
    EXPECT_EQ(rt_brep_plot(&fixed.head, &cube.ip, nullptr, &tol, nullptr), 0);
    const auto f = commands(&fixed.head);
    // A polyline begins with one move, so counting moves counts polylines.
    EXPECT_EQ(count(f, ZV_VLIST_LINE_MOVE), 12);
    const zview view = make_view(10.0, 512, 512);
    EXPECT_EQ(rt_brep_adaptive_plot(&adaptive.head, &cube.ip, &tol, &view, 0.0), 0);
    const auto a = commands(&adaptive.head);
    EXPECT_EQ(count(a, ZV_VLIST_LINE_MOVE), 12);
    // Straight edges need no subdivision: one move and one draw apiece.
    EXPECT_EQ(count(a, ZV_VLIST_LINE_DRAW), 12);
}

// The shaded drawing of the display commands: every face of the cube comes out as triangles
// (plot type 0 of the per-face plot; -1 would draw nothing at all).
TEST(BrepPlot, ShadedCubeDrawsTrianglesOnEveryFace) {
    BrepObject cube(brep_test::cube());
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    const zg_tess_tol ttol = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0, 0.0};
    struct directory dp = {};
    dp.d_namep = const_cast<char *>("cube.brep");
    VList shaded;
    EXPECT_EQ(rt_brep_plot_poly(&shaded.head, &dp, &cube.ip, &ttol, &tol, nullptr), 0);
    const auto cmds = commands(&shaded.head);
    const int triangles = count(cmds, ZV_VLIST_TRI_START) + count(cmds, ZV_VLIST_POLY_START);
    // Six faces with at least two triangles each.
    EXPECT_GE(triangles, 12);
    // A move would mean wireframe lines mixed in with the shading.
    EXPECT_EQ(count(cmds, ZV_VLIST_LINE_MOVE), 0);

    EXPECT_EQ(rt_brep_plot_poly(nullptr, &dp, &cube.ip, &ttol, &tol, nullptr), -1);
}

TEST(BrepPlot, CylinderAddsItsSeamOutlineAndEndsInAViewWithoutPixels) {
    BrepObject cyl(brep_test::cylinder());
    ASSERT_NE(cyl.brep(), nullptr);
    // Taken from the B-rep itself, so the expectation does not depend on how the fixture splits
    // the cylinder.
    const int edges = cyl.brep()->m_E.Count();
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    VList fixed;
    EXPECT_EQ(rt_brep_plot(&fixed.head, &cyl.ip, nullptr, &tol, nullptr), 0);
    // Each edge one polyline; the depth-0 tree's two sides 100 steps of one move and one draw.
    EXPECT_EQ(count(commands(&fixed.head), ZV_VLIST_LINE_MOVE), edges + 200);

    // The first view is zero pixels wide. It must neither fail nor lose polylines, so it is held
    // to the same counts as the ordinary view.
    for (const zview &view : {make_view(10.0, 0, 512), make_view(10.0, 512, 512)}) {
        VList adaptive;
        EXPECT_EQ(rt_brep_adaptive_plot(&adaptive.head, &cyl.ip, &tol, &view, 0.0), 0);
        const auto a = commands(&adaptive.head);
        EXPECT_EQ(count(a, ZV_VLIST_LINE_MOVE), edges + 200);
        // Strictly more draws than polylines shows that curved edges are divided.
        EXPECT_GT(count(a, ZV_VLIST_LINE_DRAW), edges + 200);
    }
}

TEST(BrepTess, CubeBecomesAClosedRegionAndMissingArgumentsAreRefused) {
    BrepObject cube(brep_test::cube());
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    // The tolerances are missing, so the call must fail before it makes a region; r staying null
    // proves it.
    EXPECT_EQ(rt_brep_tess(&r, m, &cube.ip, nullptr, &tol), -1);
    EXPECT_EQ(r, nullptr);
    zg_tess_tol ttol;
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.abs = 0.1;
    ASSERT_EQ(rt_brep_tess(&r, m, &cube.ip, &ttol, &tol), 0);
    ASSERT_NE(r, nullptr);
    const Mesh mesh = survey(r);
    // No odd edges means the mesh is closed. Flat faces lose nothing to faceting, so the volume is
    // 1 within rounding.
    EXPECT_EQ(mesh.odd_edges, 0);
    EXPECT_NEAR(mesh.volume, 1.0, 1e-6);
    // Killing the model also releases the region, so r and its contents are gone after this.
    nmg_km(m);
}

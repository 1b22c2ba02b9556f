// ARBN preparation and ray queries, and the slots built on its vertex search: bounding box,
// wireframe and key point.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"

namespace {

using Plane = std::vector<double>;

// An object record holding an ARBN of the given planes.
class Arbn {
  public:
    // Builds the record by hand instead of importing it, so a test can pass plane sets that
    // storage would refuse, such as none at all. Both blocks come from zu_calloc because the
    // record is later released through rt_db_free_internal.
    explicit Arbn(const std::vector<Plane> &planes) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARBN;
        ip.idb_functab = &OBJ[ID_ARBN];
        auto *aip = (rt_arbn_internal *)zu_calloc(1, sizeof(rt_arbn_internal), "test arbn");
        aip->magic = RT_ARBN_INTERNAL_MAGIC;
        aip->neqn = planes.size();
        // With no planes, eqn keeps the null that zu_calloc left there and neqn is 0.
        if (!planes.empty()) {
            aip->eqn = (plane_t *)zu_calloc(planes.size(), sizeof(plane_t), "test eqn");
            for (size_t i = 0; i < planes.size(); i++)
                for (int k = 0; k < 4; k++) aip->eqn[i][k] = planes[i][k];
        }
        ip.idb_ptr = aip;
    }
    // Frees whatever the record still holds. After a successful prep idb_ptr is null and the solid
    // has the planes; after a refused one they are still here.
    ~Arbn() { rt_db_free_internal(&ip); }
    rt_arbn_internal *rec() const { return static_cast<rt_arbn_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// The unit cube [0,1]^3 as six outward planes: x = 1, x = 0, y = 1, y = 0, z = 1, z = 0.
const std::vector<Plane> kCube = {{1, 0, 0, 1},  {-1, 0, 0, 0}, {0, 1, 0, 1},
                                  {0, -1, 0, 0}, {0, 0, 1, 1},  {0, 0, -1, 0}};

// The same cube with normals of other lengths.
const std::vector<Plane> kCubeScaled = {{2, 0, 0, 2},  {-3, 0, 0, 0}, {0, .5, 0, .5},
                                        {0, -1, 0, 0}, {0, 0, 4, 4},  {0, 0, -2, 0}};

// A solid prepared from planes through the ARBN row.
class PreparedArbn {
  public:
    // Only binds the pieces; a test must call prep() itself and check its result. The default name
    // shows up in the expected messages as "arbn(box)".
    PreparedArbn(const std::vector<Plane> &planes, const char *name = "box")
        : obj(planes), solid(ID_ARBN, name, &rig.rti) {}
    int prep() { return solid.prep(&obj.ip); }
    // Reads the planes from the solid's side, so it gives null after a refused prep.
    const rt_arbn_internal *rec() const {
        return static_cast<const rt_arbn_internal *>(solid.st.st_specific);
    }
    // Members are built in this order and destroyed in reverse. The solid is given the address of
    // rig.rti, so rig has to come first and outlive it.
    ShotRig rig;
    Arbn obj;
    HandSolid solid;
};

// Both cubes must end as the same unit planes. Prep divides the whole equation by the length of
// its normal, distance included: (0, 0, 4, 4) becomes (0, 0, 1, 1) and (0, .5, 0, .5) becomes (0,
// 1, 0, 1).
TEST(ArbnPrep, CubeTakesOverTheRecordWithItsBoxAndRadii) {
    for (const auto *planes : {&kCube, &kCubeScaled}) {
        PreparedArbn a(*planes);
        // Taken before prep, which clears idb_ptr; it is needed later to show that the same block
        // moved over rather than a copy.
        rt_arbn_internal *rec = a.obj.rec();
        LogCapture log;
        ASSERT_EQ(a.prep(), 0);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(a.obj.ip.idb_ptr, nullptr);  // the solid owns the record now
        EXPECT_EQ(a.rec(), rec);
        for (size_t i = 0; i < rec->neqn; i++) {
            EXPECT_NEAR(MAGNITUDE(rec->eqn[i]), 1.0, 1e-12);
            for (int k = 0; k < 4; k++) EXPECT_NEAR(rec->eqn[i][k], kCube[i][k], 1e-12);
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(a.solid.st.st_min[k], 0.0, 1e-12);
            EXPECT_NEAR(a.solid.st.st_max[k], 1.0, 1e-12);
            EXPECT_NEAR(a.solid.st.st_center[k], 0.5, 1e-12);
        }
        // The first radius is half the box's longest side, 1 / 2. The second is half its diagonal,
        // sqrt(3) / 2 or about 0.866, which reaches the corners from the centre.
        EXPECT_NEAR(a.solid.st.st_aradius, 0.5, 1e-12);
        EXPECT_NEAR(a.solid.st.st_bradius, sqrt(3.0) / 2.0, 1e-12);
    }
}

// Three outcomes are told apart: 0 for a usable solid, 1 for a normal of zero length, and -1 when
// a plane carries no vertex or there are no planes. A single unused face is enough to refuse the
// solid, even if the others already close it.
TEST(ArbnPrep, RefusesPlanesThatBoundNothingOrHaveNoNormal) {
    const double s3 = 1.0 / sqrt(3.0);
    // The corner x, y, z >= 0 cut off by x + y + z <= 1; the last plane is that inequality divided
    // by sqrt(3) to give a unit normal.
    const std::vector<Plane> tetra = {
        {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {s3, s3, s3, s3}};
    std::vector<Plane> tetra_plus = tetra;
    // The largest x in the tetrahedron is 1, so no vertex lies on x = 5 and face 4 is reported.
    tetra_plus.push_back({1, 0, 0, 5});  // x <= 5 cuts nothing off
    std::vector<Plane> zero = kCube;
    zero[3] = {0, 0, 0, 1};
    struct Case {
        const char *name;
        std::vector<Plane> planes;
        int want;
        const char *log;
    };
    const Case cases[] = {
        {"tetrahedron", tetra, 0, ""},
        {"tetrahedron and a plane that cuts nothing", tetra_plus, -1,
         "arbn(box) face 4 unused, solid is not convex\n"},
        {"a plane without a normal", zero, 1, "arbn has zero length normal vector\n"},
        {"two planes",
         {{1, 0, 0, 1}, {0, 1, 0, 1}},
         -1,
         "arbn(box) face 0 unused, solid is not convex\n"},
        {"one plane", {{1, 0, 0, 1}}, -1, "arbn(box) face 0 unused, solid is not convex\n"},
        {"no plane", {}, -1, "arbn(box) has no planes\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedArbn a(c.planes);
        LogCapture log;
        EXPECT_EQ(a.prep(), c.want);
        EXPECT_EQ(log.text(), c.log);
        // A refused record stays with the object record, which releases it.
        if (c.want != 0) {
            // Holds for the empty record too: the rt_arbn_internal block exists even when it has
            // no planes, so the pointer is not null.
            EXPECT_NE(a.obj.ip.idb_ptr, nullptr);
            EXPECT_EQ(a.solid.st.st_specific, nullptr);
        }
    }
}

// A ray enters at the farthest plane it crosses inward and leaves at the nearest it crosses
// outward. Starting at y = .5 and going along -y, it entered at y = 1, distance -.5, and leaves at
// y = 0, distance .5, so a segment may begin behind the start point.
TEST(ArbnShot, SegmentsAndTheirPlanes) {
    struct Case {
        const char *name;
        double pt[3], dir[3];
        bool hit;
        double in, out;
        int in_surf, out_surf;
    };
    // The diagonal ray runs from (-1, -1) to the edge at (0, 0), a length of sqrt(2), though its
    // direction is written as (1, 1, 0). Planes 1 and 3 tie on entry and give 3; planes 0 and 2
    // tie on exit and give 2.
    const double r2 = sqrt(2.0);
    const Case cases[] = {
        {"through the middle along +x", {-1, .5, .5}, {1, 0, 0}, true, 1, 2, 1, 0},
        {"down through the top", {.5, .5, 3}, {0, 0, -1}, true, 2, 3, 4, 5},
        {"starting inside", {.5, .5, .5}, {0, -1, 0}, true, -.5, .5, 2, 3},
        // Planes at the same distance: the higher-numbered one is the surface.
        {"through two edges", {-1, -1, .5}, {1, 1, 0}, true, r2, 2 * r2, 3, 2},
        // In a face's plane the ray is inside on one side only, as an ARB8's or a half-space's:
        // where the normal's largest component is positive (y = 1), not at y = 0.
        {"in the plane y = 1", {-1, 1, .5}, {1, 0, 0}, true, 1, 2, 1, 0},
        {"in the plane y = 0", {-1, 0, .5}, {1, 0, 0}, false, 0, 0, 0, 0},
        {"parallel to y = 0 and outside it", {-1, -0.1, .5}, {1, 0, 0}, false, 0, 0, 0, 0},
        {"past a corner", {-1, .5, .5}, {1, 0, 3}, false, 0, 0, 0, 0},
        {"touching one corner", {-1, 1, -1}, {1, -1, 1}, false, 0, 0, 0, 0},
    };
    // The scaled cube is shot, so correct distances also depend on prep having normalised the
    // planes.
    PreparedArbn a(kCubeScaled);
    ASSERT_EQ(a.prep(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that neither outcome expects, so a return code that was never stored
        // cannot pass for a miss.
        int ret = -1;
        LogCapture log;
        std::vector<ShotSeg> segs = a.rig.shoot(&a.solid.st, c.pt, c.dir, &ret);
        EXPECT_EQ(log.text(), "");
        // A miss covers the ray that only touches a corner: from (-1, 1, -1) along (1, -1, 1) it
        // meets x = 0, y = 0 and z = 0 at the same point, which leaves a segment of no length.
        if (!c.hit) {
            EXPECT_EQ(ret, 0);
            EXPECT_TRUE(segs.empty());
            continue;
        }
        // The return value is 2 for a single segment, so it is not the number of entries in segs.
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-12);
        EXPECT_NEAR(segs[0].out, c.out, 1e-12);
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
    }
}

// The hit is filled in by hand to match the entry of the ray from (-1, .5, .5) along +x: distance
// 1 on surface 1, the plane x = 0. The calls are chained, since the curvature check uses the
// normal that rt_obj_norm stores in the hit.
TEST(ArbnShot, NormalCurvatureAndTextureAtAHit) {
    PreparedArbn a(kCubeScaled);
    ASSERT_EQ(a.prep(), 0);
    const point_t pt = {-1, .5, .5};
    const vect_t dir = {1, 0, 0};
    xray *rp = a.rig.ray(pt, dir);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_dist = 1.0;
    h.hit_surfno = 1;
    ASSERT_EQ(rt_obj_norm(&h, &a.solid.st, rp), 0);
    EXPECT_NEAR(h.hit_point[0], 0.0, 1e-12);
    EXPECT_NEAR(h.hit_point[1], 0.5, 1e-12);
    EXPECT_NEAR(h.hit_normal[0], -1.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(h.hit_normal), 1.0, 1e-12);

    curvature cv;
    ASSERT_EQ(rt_obj_curve(&cv, &h, &a.solid.st), 0);
    // A flat face has no curvature, so both values are exactly zero and the direction need only be
    // a unit vector lying in the face.
    EXPECT_NEAR(VDOT(cv.pdir, h.hit_normal), 0.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(cv.pdir), 1.0, 1e-12);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);

    // Starts at ones so that the zeros expected below prove that the fields were written.
    uv_coords uv = {1, 1, 1, 1};
    ASSERT_EQ(rt_obj_uv(&a.rig.ap, &a.solid.st, &h, &uv), 0);
    EXPECT_EQ(uv.uv_u, 0.0);
    EXPECT_EQ(uv.uv_v, 0.0);
    EXPECT_EQ(uv.uv_du, 0.0);
    EXPECT_EQ(uv.uv_dv, 0.0);

    // Surface 6 is one past the last plane of the cube, and -1 checks the other end. The message
    // prints the number as size_t, so -1 appears as a huge positive value.
    for (int bad : {6, -1}) {
        LogCapture log;
        h.hit_surfno = bad;
        rt_arbn_norm(&h, &a.solid.st, rp);
        EXPECT_EQ(log.text(),
                  "rt_arbn_norm(): hit_surfno=" + std::to_string((size_t)(long)bad) + "?\n");
        // The hit still held the normal (-1, 0, 0) from the good call, so a bad surface number has
        // to clear it, not leave it in place.
        EXPECT_TRUE(VZERO(h.hit_normal));
    }
}

// The normals are already of unit length, so prep leaves the numbers as typed and the text can be
// compared exactly.
TEST(ArbnShot, PrintListsThePlanes) {
    PreparedArbn a({{1, 0, 0, 1},
                    {-1, 0, 0, 0},
                    {0, 1, 0, 1.5},
                    {0, -1, 0, 0},
                    {0, 0, 1, 1},
                    {0, 0, -1, 0.25}});
    ASSERT_EQ(a.prep(), 0);
    LogCapture log;
    ASSERT_EQ(rt_obj_print(&a.solid.st), 0);
    EXPECT_EQ(log.text(),
              "arbn bounded by 6 planes\n"
              "\t0: (1, 0, 0) 1\n\t1: (-1, 0, 0) 0\n\t2: (0, 1, 0) 1.5\n"
              "\t3: (0, -1, 0) 0\n\t4: (0, 0, 1) 1\n\t5: (0, 0, -1) 0.25\n");
    ASSERT_EQ(rt_obj_free(&a.solid.st), 0);
    EXPECT_EQ(a.solid.st.st_specific, nullptr);
}

// The box comes straight from an object record, without prep or a solid. In the moved box, -x <= 1
// gives the low x of -1 and -y <= -1 gives the low y of 1.
TEST(ArbnBounds, BoxOfTheVertices) {
    struct Case {
        const char *name;
        std::vector<Plane> planes;
        int want;
        double lo[3], hi[3];
    };
    const Case cases[] = {
        {"unit cube", kCube, 0, {0, 0, 0}, {1, 1, 1}},
        {"the cube with unnormalised planes", kCubeScaled, 0, {0, 0, 0}, {1, 1, 1}},
        {"box moved",
         {{1, 0, 0, 3}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, -1}, {0, 0, 1, 0}, {0, 0, -1, 5}},
         0,
         {-1, 1, -5},
         {3, 2, 0}},
        {"two planes bound no vertex", {{1, 0, 0, 1}, {0, 1, 0, 1}}, -1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Arbn obj(c.planes);
        point_t lo, hi;
        EXPECT_EQ(rt_arbn_bbox(&obj.ip, &lo, &hi, nullptr), c.want);
        // On failure the corners are not looked at, because lo and hi start uninitialised here.
        if (c.want != 0) continue;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], c.lo[k], 1e-12);
            EXPECT_NEAR(hi[k], c.hi[k], 1e-12);
        }
    }
}

// A cube has 12 edges, and each must be drawn once even though two faces share it. That makes 12
// moves and 12 draws, or 24 points.
TEST(ArbnPlot, CubeGivesTwelveEdges) {
    for (const auto *planes : {&kCube, &kCubeScaled}) {
        Arbn obj(*planes);
        zu_list head;
        ZU_LIST_INIT(&head);
        const zn_tol tol = ZN_TOL_INIT_STD;
        LogCapture log;
        ASSERT_EQ(rt_obj_plot(&head, &obj.ip, nullptr, &tol), 0);
        EXPECT_EQ(log.text(), "");
        int moves = 0, draws = 0;
        std::vector<std::vector<double>> ends;
        for (zu_list *l = head.forw; l != &head; l = l->forw) {
            // The list links the point blocks by the zu_list at their start, which is what this
            // cast relies on. The head is a bare zu_list, so the walk has to stop before reaching
            // it.
            auto *vp = reinterpret_cast<zv_vlist *>(l);
            for (size_t k = 0; k < vp->nused; k++) {
                moves += vp->cmd[k] == ZV_VLIST_LINE_MOVE;
                draws += vp->cmd[k] == ZV_VLIST_LINE_DRAW;
                ends.push_back({vp->pt[k][0], vp->pt[k][1], vp->pt[k][2]});
            }
        }
        EXPECT_EQ(moves, 12);
        EXPECT_EQ(draws, 12);
        // Every end is a corner, and each edge (move then draw) has length 1.
        for (size_t i = 0; i < ends.size(); i++)
            for (double v : ends[i]) EXPECT_TRUE(v == 0.0 || v == 1.0);
        // Points are taken in pairs. As the coordinates are 0 or 1, a sum of 1 means that exactly
        // one of them differs; a diagonal across a face would give 2.
        for (size_t i = 0; i + 1 < ends.size(); i += 2) {
            double d = 0;
            for (int k = 0; k < 3; k++) d += fabs(ends[i][k] - ends[i + 1][k]);
            EXPECT_EQ(d, 1.0);
        }
        zv_vlist_cleanup(&head);
    }
}

// The name only labels the result and does not select a vertex: "V7" returns the same corner as
// "V", here moved from (1, 1, 1) to (11, 21, 31), and a null name comes back as "V".
TEST(ArbnKeypoint, FirstVertexUnderTheMatrix) {
    Arbn obj(kCube);
    const zn_tol tol = ZN_TOL_INIT_STD;
    point_t pt;
    const mat_t ident = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The translation sits in elements 3, 7 and 11, the last column of a matrix stored by rows.
    const mat_t shift = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    EXPECT_STREQ(rt_arbn_keypoint(&pt, nullptr, ident, &obj.ip, &tol), "V");
    EXPECT_NEAR(pt[0], 1.0, 1e-12);  // planes x = 1, y = 1, z = 1 meet first
    EXPECT_NEAR(pt[1], 1.0, 1e-12);
    EXPECT_NEAR(pt[2], 1.0, 1e-12);
    EXPECT_STREQ(rt_arbn_keypoint(&pt, "V7", shift, &obj.ip, &tol), "V7");
    EXPECT_NEAR(pt[0], 11.0, 1e-12);
    EXPECT_NEAR(pt[1], 21.0, 1e-12);
    EXPECT_NEAR(pt[2], 31.0, 1e-12);
    Arbn scaled(kCubeScaled);  // stored normals of any length give the same vertex
    EXPECT_STREQ(rt_arbn_keypoint(&pt, "V", ident, &scaled.ip, &tol), "V");
    EXPECT_NEAR(pt[0], 1.0, 1e-12);
    EXPECT_NEAR(pt[1], 1.0, 1e-12);
    EXPECT_NEAR(pt[2], 1.0, 1e-12);
    // A missing point or a missing record gives a null name, the only failure a caller can detect
    // here.
    EXPECT_EQ(rt_arbn_keypoint(nullptr, "V", ident, &obj.ip, &tol), nullptr);
    EXPECT_EQ(rt_arbn_keypoint(&pt, "V", ident, nullptr, &tol), nullptr);

    // Without planes there is no vertex, yet the call still succeeds and names the point. It held
    // (1, 1, 1) before, so the zeros were written by this call.
    Arbn none({});
    EXPECT_STREQ(rt_arbn_keypoint(&pt, nullptr, ident, &none.ip, &tol), "V");
    EXPECT_TRUE(VZERO(pt));
}

}  // namespace

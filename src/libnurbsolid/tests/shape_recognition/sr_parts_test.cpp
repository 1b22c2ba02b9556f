// The parts of shape recognition one by one: records and keys, surface codes, corner counts,
// the straight-edge plane, polygon triangulation, prism nuclei, cut shoals and island B-reps.
#include "../../shape_recognition/sr_internal.h"
#include "ns_log_capture.h"
#include "ns_test_solids_more.h"

#include <gtest/gtest.h>

#include <zu/malloc.h>

#include <cmath>
#include <string>

namespace {

using namespace ns_test;

std::string text(const zu_vls &v) { return zu_vls_addr(&v); }

TEST(SetKey, AppendsCommaSeparatedValues) {
    zu_vls key;
    zu_vls_init(&key);
    const int32_t v[] = {3, 7, 12};
    set_key(&key, 3, v);
    EXPECT_EQ(text(key), "3,7,12");
    // Commas go only between the values of one call. A second call on a filled key runs 12 and 3
    // together as 123, so a key has to be emptied before it is set again.
    set_key(&key, 3, v);
    EXPECT_EQ(text(key), "3,7,123,7,12");
    // A count of zero appends nothing and leaves the text as it was.
    set_key(&key, 0, v);
    EXPECT_EQ(text(key), "3,7,123,7,12");
    zu_vls_trunc(&key, 0);
    const int32_t neg[] = {-4};
    set_key(&key, 1, neg);
    EXPECT_EQ(text(key), "-4");
    zu_vls_free(&key);
}

TEST(ShapeRecords, InitialStateAndRelease) {
    auto box = make_box(0, 1, 0, 1, 0, 1);
    // Both islands point at the same box and neither owns it: the unique_ptr deletes it after both
    // have been released.
    subbrep_island_data *a = subbrep_island_init(box.get());
    subbrep_island_data *b = subbrep_island_init(box.get());
    EXPECT_EQ(a->type, SR_BREP);
    EXPECT_EQ(a->brep, box.get());
    EXPECT_TRUE(a->bbox->IsEmpty());
    // The bounds start inverted, so the first point added by minimum and maximum replaces both of
    // them.
    EXPECT_EQ(a->bbox->m_min.x, DBL_MAX);
    EXPECT_EQ(a->bbox->m_max.x, -DBL_MAX);
    ASSERT_TRUE(a->nucleus);
    // The nucleus points back to its island and its parameters point back to the nucleus. These
    // links are set at creation and own nothing.
    EXPECT_EQ(a->nucleus->island, a);
    csg_object_params *p = a->nucleus->params;
    EXPECT_EQ(p->shoal, a->nucleus);
    // -1 stands for no id yet, because 0 is a real id, the one the first piece of a conversion
    // gets.
    EXPECT_EQ(p->csg_id, -1);
    EXPECT_EQ(p->csg_type, 0);
    EXPECT_EQ(p->bool_op, 0);
    EXPECT_EQ(a->nucleus->sub_params->count, 0);
    EXPECT_EQ(a->children->count, 0);
    EXPECT_EQ(text(*a->key), "");

    // A shoal with a sub-piece and loops, released by its owner.
    subbrep_shoal_data *s = subbrep_shoal_init(a);
    csg_object_params *sub;
    ZU_GET(sub, csg_object_params);
    csg_object_params_init(sub, s);
    sub->plane_cnt = 2;
    sub->planes = static_cast<double(*)[4]>(zu_calloc(2, sizeof(double[4]), "planes"));
    // From here the shoal owns sub with its planes, and after the insertion below the island owns
    // the shoal. The test frees none of them itself; subbrep_island_free(a) has to reach them all.
    zu_ptbl_ins(s->sub_params, sub);
    s->loops = sr_int_array({1, 2}, &s->loops_cnt, "shoal loops");
    zu_ptbl_ins(a->children, s);

    // The island that lists another under subtractions leaves it alone.
    zu_ptbl_ins_unique(a->subtractions, b);
    // The second insertion finds b already listed and changes nothing, so a cavity cannot be
    // subtracted twice.
    zu_ptbl_ins_unique(a->subtractions, b);
    EXPECT_EQ(a->subtractions->count, 1);
    subbrep_island_free(a);
    // b must still be readable after a is gone. If the release followed the subtractions, the call
    // on the next line would free b a second time.
    EXPECT_EQ(b->brep, box.get());
    subbrep_island_free(b);

    subbrep_shoal_data *empty = subbrep_shoal_init(nullptr);
    // This releases what the record holds and clears its pointers, but keeps the record itself,
    // which is why ZU_PUT is still needed below.
    shoal_contents_free(empty);
    EXPECT_EQ(empty->params, nullptr);
    EXPECT_EQ(empty->sub_params, nullptr);
    ZU_PUT(empty, subbrep_shoal_data);
    shoal_contents_free(nullptr);
}

TEST(ShapeRecords, EmptySetsAreNullArrays) {
    int32_t cnt = 7;
    // The old count of 7 must be overwritten with 0, so that a null array and its count agree.
    EXPECT_EQ(sr_int_array({}, &cnt, "none"), nullptr);
    EXPECT_EQ(cnt, 0);
}

TEST(SurfaceType, AnalyticKinds) {
    auto cyl = make_capped_cylinder(0, 0, 1, 0, 2);
    auto cone = make_cone(1, 2);
    auto torus = make_torus(2, 0.5);
    auto freeform = make_freeform_box(0);
    ON_Sphere sphere(ON_3dPoint(1, 2, 3), 2);
    ON_NurbsSurface sphere_srf;
    // The sphere is handed over as a general NURBS surface, so its code has to come from its
    // geometry and not from the class of the object.
    ASSERT_TRUE(sphere.GetNurbForm(sphere_srf));
    struct Case {
        const char *name;
        // These pointers are borrowed from the solids above, which must stay alive until the loop
        // has run.
        const ON_Surface *surface;
        int code;
    } cases[] = {
        {"plane", cyl->m_F[0].SurfaceOf(), SR_SURF_PLANE},
        {"cylinder", cyl->m_F[1].SurfaceOf(), SR_SURF_CYLINDER},
        {"cone", cone->m_F[0].SurfaceOf(), SR_SURF_CONE},
        {"sphere", &sphere_srf, SR_SURF_SPHERE},
        {"torus", torus->m_F[0].SurfaceOf(), SR_SURF_TORUS},
        {"free-form", freeform->m_F[freeform->m_F.Count() - 1].SurfaceOf(), SR_SURF_GENERAL},
    };
    for (const Case &c : cases) EXPECT_EQ(sr_surface_type(*c.surface), c.code) << c.name;
}

ON_SimpleArray<ON_Plane> box_planes() {
    ON_SimpleArray<ON_Plane> planes;
    const ON_3dVector n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each plane passes through the tip of its unit normal, so the six enclose the cube from -1 to
    // 1 with normals outward. Opposite planes are neighbours in the list, so indices 0, 2 and 4
    // are mutually perpendicular.
    for (const ON_3dVector &v : n) planes.Append(ON_Plane(ON_3dPoint(v), v));
    return planes;
}

TEST(PlaneCornerUsage, CountsCornersOfEachPlane) {
    ON_SimpleArray<ON_Plane> planes = box_planes();
    int counts[6] = {0};
    plane_corner_usage(planes, counts);
    // The cube has 8 corners with 3 planes through each: 24 uses over 6 planes make 4.
    for (int c : counts) EXPECT_EQ(c, 4);

    // Three planes meet in one corner; a fourth parallel to one of them cuts it off.
    ON_SimpleArray<ON_Plane> three;
    for (int i : {0, 2, 4}) three.Append(planes[i]);
    int c3[3] = {0};
    plane_corner_usage(three, c3);
    for (int c : c3) EXPECT_EQ(c, 1);
    // The three planes meet at (1, 1, 1). The new one keeps x >= 1.5 and so rejects that corner,
    // while its own corner (1.5, 1, 1) is rejected by x <= 1. No corner survives, and the counts
    // are all zero.
    three.Append(ON_Plane(ON_3dPoint(1.5, 0, 0), ON_3dVector(-1, 0, 0)));
    int c4[4] = {0};
    plane_corner_usage(three, c4);
    for (int c : c4) EXPECT_EQ(c, 0);
}

TEST(LinearEdgePlane, TwoStraightEdges) {
    auto box = make_box(0, 1, 0, 1, 0, 1);
    // Two vertical edges of the box: a plane through three of their four corners.
    std::set<int> vertical;
    for (const ON_BrepEdge &e : box->m_E) {
        const ON_3dVector d = box->m_V[e.m_vi[1]].point - box->m_V[e.m_vi[0]].point;
        // In a unit box an edge changes z by either 0 or 1, so 0.5 separates the vertical ones
        // without depending on rounding.
        if (std::fabs(d.z) > 0.5) vertical.insert(e.m_edge_index);
    }
    ASSERT_EQ(vertical.size(), 4u);
    ON_SimpleArray<ON_Plane> planes;
    // The codes differ by cause: -1 when the edges span no plane, as with an empty set, and -2
    // when there are edges but not exactly two, as with one or four below.
    EXPECT_EQ(linear_edge_plane(*box, {}, planes), -1);
    EXPECT_EQ(linear_edge_plane(*box, {*vertical.begin()}, planes), -2);
    EXPECT_EQ(linear_edge_plane(*box, vertical, planes), -2);
    const int a = *vertical.begin(), b = *std::next(vertical.begin());
    EXPECT_EQ(linear_edge_plane(*box, {a, b}, planes), 0);
    ASSERT_EQ(planes.Count(), 1);
    // Three corners fix the plane, and the fourth has to lie on it too. It does, because two
    // vertical edges are parallel.
    for (int e : {a, b})
        for (int vi : box->m_E[e].m_vi) EXPECT_NEAR(planes[0].DistanceTo(box->m_V[vi].point), 0.0, 1e-12);
    // Two edges joining the same two vertices give no plane.
    std::set<int> same{a};
    ON_Brep twin(*box);
    // The copy keeps the indices of the box, so a is valid in it as well. The added edge reuses
    // the vertices and the 3D curve of a and lands at the end of the array, where the next line
    // picks up its index.
    twin.NewEdge(twin.m_V[box->m_E[a].m_vi[0]], twin.m_V[box->m_E[a].m_vi[1]], twin.m_E[a].m_c3i);
    same.insert(twin.m_E.Count() - 1);
    EXPECT_EQ(linear_edge_plane(twin, same, planes), -1);
}

TEST(PolygonTriangulate, DirectionsAndIds) {
    ON_SimpleArray<ON_2dPoint> ccw;
    for (const ON_2dPoint &p : {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0, 1)}) ccw.Append(p);
    // The triangles are written in these ids and not in positions: the point at position i appears
    // as ids[i]. Ids starting at 10 tell the two apart.
    const int ids[4] = {10, 11, 12, 13};
    int *faces = nullptr;
    bool flag = false;
    // The result is the number of triangles, two for a square, with three ids for each in faces.
    // The caller owns that array and releases it with zu_free.
    ASSERT_EQ(polygon_triangulate(ccw, ids, &faces, 1, &flag), 2);
    EXPECT_FALSE(flag);
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(faces[i], 10);
        EXPECT_LE(faces[i], 13);
    }
    zu_free(faces, "faces");

    // Clockwise against a counter-clockwise loop: flagged, and the triangles turn counter-clockwise.
    ON_SimpleArray<ON_2dPoint> cw;
    for (int i = 3; i >= 0; --i) cw.Append(ccw[i]);
    ASSERT_EQ(polygon_triangulate(cw, ids, &faces, 1, &flag), 2);
    EXPECT_TRUE(flag);
    // ids run 10..13 over cw points; point of id 13 - k is ccw[k].
    auto pt = [&](int id) { return ccw[13 - id]; };
    for (int t = 0; t < 2; ++t) {
        const ON_2dPoint a = pt(faces[3 * t]), b = pt(faces[3 * t + 1]), c = pt(faces[3 * t + 2]);
        // This is twice the signed area of the triangle, positive when its corners run
        // counter-clockwise.
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0);
    }
    zu_free(faces, "faces");

    ON_SimpleArray<ON_2dPoint> line;
    for (const ON_2dPoint &p : {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(2, 0)}) line.Append(p);
    // Points on one line enclose nothing: the count is 0 and faces is set to null, replacing the
    // pointer freed above, so there is nothing to release. The flag pointer may be null.
    EXPECT_EQ(polygon_triangulate(line, ids, &faces, 0, nullptr), 0);
    EXPECT_EQ(faces, nullptr);
}

// A conversion of one solid, released with the test.
struct Converted {
    zu_ptbl *table;
    // No message string is passed, so a refused solid shows only as a null table, which each test
    // checks before using an island.
    explicit Converted(const ON_Brep *b) : table(brep_to_csg(nullptr, b)) {}
    ~Converted() { brep_to_csg_free(table); }
    subbrep_island_data *island(int i) const { return static_cast<subbrep_island_data *>(ZU_PTBL_GET(table, i)); }
};

TEST(IslandNucleus, PrismsStayBotsUnlessConvex) {
    struct Case {
        const char *name;
        std::vector<ON_2dPoint> corners;
        int type;
        // For a convex prism this is one plane for each side plus two for the caps, 3 + 2 = 5 for
        // the triangle. A piece kept as a mesh has none.
        uint64_t planes;
    };
    std::vector<ON_2dPoint> fifteen;
    // Thirteen corners around the unit circle, one every 2 * ON_PI / 13, make a prism of 13 + 2 =
    // 15 faces. It is convex but still stays a mesh, so being convex is not enough on its own.
    for (int i = 0; i < 13; ++i) fifteen.emplace_back(std::cos(2 * ON_PI * i / 13), std::sin(2 * ON_PI * i / 13));
    Case cases[] = {
        {"triangle", {{0, 0}, {2, 0}, {0, 1}}, SR_ARBN, 5},
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, SR_BOT, 0},
        {"13-gon", fifteen, SR_BOT, 0},
    };
    for (const Case &c : cases) {
        auto prism = make_prism(c.corners, 1);
        ASSERT_TRUE(prism) << c.name;
        Converted conv(prism.get());
        ASSERT_NE(conv.table, nullptr) << c.name;
        ASSERT_EQ(conv.table->count, 1) << c.name;
        const csg_object_params *p = conv.island(0)->nucleus->params;
        EXPECT_EQ(p->csg_type, c.type) << c.name;
        EXPECT_EQ(conv.island(0)->type, c.type) << c.name;
        EXPECT_EQ(p->plane_cnt, c.planes) << c.name;
        EXPECT_EQ(p->bool_op, 'u') << c.name;
        // The mesh is closed: every directed edge has its reverse.
        std::multiset<std::pair<int, int>> edges;
        // The edges are stored with their direction, and the remainder leads from the third corner
        // back to the first.
        for (int t = 0; t < p->face_cnt; ++t)
            for (int k = 0; k < 3; ++k) edges.insert({p->faces[3 * t + k], p->faces[3 * t + (k + 1) % 3]});
        // Exactly one reverse for each edge means that two triangles meet there and are wound
        // alike. An open border would give 0 and a doubled triangle 2.
        for (const auto &[a, b] : edges) EXPECT_EQ(edges.count({b, a}), 1u) << c.name;
        // Caps and sides share their vertices, one below and one above each corner, so the
        // triangle has 6 and the L has 12.
        EXPECT_EQ(p->vert_cnt, static_cast<int>(2 * c.corners.size())) << c.name;
    }
}

TEST(ShoalFit, HalfCylinderIsCutAlongItsFlatSide) {
    auto half = make_half_cylinder(1, 2);
    ASSERT_TRUE(half);
    ns_test::LogCapture log;
    subbrep_island_data *island = subbrep_island_init(half.get());
    // The test runs the stages by hand, so it supplies what they share: the id counter and the
    // surface type of each face. Both stay with the test, and the type array is released at the
    // end, after the island.
    int32_t counter = 0;
    int32_t *types = sr_surface_types(*half);
    island->obj_cnt = &counter;
    island->face_surface_types = types;
    std::set<int> unassigned;
    // All loops start out free for the island to claim. Discovery has to come before the shoals,
    // which are made from the faces and loops it finds.
    for (int i = 0; i < half->m_L.Count(); ++i) unassigned.insert(i);
    ASSERT_TRUE(island_discover(island, unassigned));
    ASSERT_TRUE(island_shoals(nullptr, island));
    ASSERT_EQ(island->children->count, 1);
    auto *shoal = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, 0));
    const csg_object_params *p = shoal->params;
    EXPECT_EQ(p->csg_type, SR_RCC);
    // The flat side runs along the axis, so the rcc alone would be a full cylinder. The cut plane
    // records which half of it is solid.
    EXPECT_EQ(p->have_cut_plane, 1);
    // The cut plane is the plane y = 0, its normal towards the half-cylinder.
    EXPECT_NEAR(p->cut_plane_origin[1], 0.0, 1e-9);
    EXPECT_NEAR(p->cut_plane_normal[1], 1.0, 1e-9);
    EXPECT_NEAR(p->radius, 1.0, 1e-6);
    // The box planes and the cut plane make an arbn that is intersected with the rcc.
    ASSERT_EQ(shoal->sub_params->count, 1);
    // With a second piece under it the shoal is a combination, and its type no longer matches that
    // of its own parameters, which remain an rcc.
    EXPECT_EQ(shoal->type, SR_COMB);
    auto *arbn = static_cast<csg_object_params *>(ZU_PTBL_GET(shoal->sub_params, 0));
    EXPECT_EQ(arbn->csg_type, SR_ARBN);
    EXPECT_EQ(arbn->bool_op, '+');
    EXPECT_EQ(arbn->plane_cnt, 6u);
    // Two ids for the shoal, one for the rcc, one for the arbn.
    EXPECT_EQ(counter, 4);
    subbrep_island_free(island);
    zu_free(types, "surface type array");
}

TEST(IslandBrep, BuiltOnceWithEdgeToleranceZero) {
    auto plate = make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 0.5);
    Converted conv(plate.get());
    ASSERT_NE(conv.table, nullptr);
    subbrep_island_data *hole = conv.island(1);
    ON_Brep *first = hole->local_brep;
    ASSERT_TRUE(first);
    // The conversion has already built this B-rep. A second call must keep it, since a rebuild
    // would leave earlier pointers such as first dangling.
    island_brep_build(hole);
    EXPECT_EQ(hole->local_brep, first);
    // The hole's wall and the two discs of the caps, each with one counter-clockwise outer loop.
    EXPECT_EQ(first->m_F.Count(), 3);
    for (const ON_BrepFace &f : first->m_F) {
        ASSERT_EQ(f.m_li.Count(), 1);
        EXPECT_EQ(first->m_L[f.m_li[0]].m_type, ON_BrepLoop::outer);
        // In the plate the circles on the caps are inner loops around a gap. Here they bound the
        // discs themselves, so they must be outer loops that run counter-clockwise, which is
        // direction 1.
        EXPECT_EQ(first->LoopDirection(first->m_L[f.m_li[0]]), 1);
    }
    for (const ON_BrepEdge &e : first->m_E) EXPECT_EQ(e.m_tolerance, 0.0);
    EXPECT_TRUE(first->IsSolid());
}

TEST(IslandLinks, BoxesCoverTheIslands) {
    auto plate = make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 0.5);
    Converted conv(plate.get());
    ASSERT_NE(conv.table, nullptr);
    const ON_BoundingBox &body = *conv.island(0)->bbox, &hole = *conv.island(1)->bbox;
    EXPECT_NEAR(body.m_min.x, 0, 1e-6);
    EXPECT_NEAR(body.m_max.x, 4, 1e-6);
    EXPECT_NEAR(body.m_max.z, 1, 1e-6);
    // The hole is centred at (2, 2) with radius 0.5, so its box runs from 1.5 to 2.5 in x and y.
    // Boxes like these decide which islands a cavity is subtracted from.
    EXPECT_NEAR(hole.m_min.x, 1.5, 1e-6);
    EXPECT_NEAR(hole.m_max.y, 2.5, 1e-6);
}

}  // namespace

// Pushing an NMG region's triangles: only same-side faceuses are taken, coordinates are scaled,
// and a loop that is not a triangle ends the process.

#define LOAD_G_INTERNALS_ONLY 1
#include "../load_g.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>

namespace {

// Stands in for the loader's own set-up: load_g.cpp is compiled into this test, and
// load_g_push_region works on the globals load_tie and load_tribuf, which are filled here by hand.
// Both are shared by the whole process, so only one fixture may be alive at a time.
struct PushFixture {
    PushFixture() {
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = reinterpret_cast<shell *>(r->s_hd.forw);
        tie_init_double(&tie, 16, TIE_KDTREE_MIDPOINT);
        load_tie = &tie;
        load_tribuf = static_cast<double **>(zu_malloc(3 * sizeof(double *), "tri"));
        for (int k = 0; k < 3; ++k)
            load_tribuf[k] = static_cast<double *>(zu_malloc(3 * sizeof(double), "vert"));
    }
    ~PushFixture() {
        for (int k = 0; k < 3; ++k) zu_free(load_tribuf[k], "vert");
        zu_free(load_tribuf, "tri");
        load_tribuf = nullptr;
        tie_free_double(&tie);
        nmg_km(m);
    }
    // The vertex pointers start null, so nmg_cface creates the vertices and writes them back into
    // verts; coordinates can be attached only after that call. The corners run counter-clockwise
    // seen from +z, in agreement with the +z plane normal.
    void face(const std::vector<std::array<double, 3>> &corners) {
        std::vector<vertex *> verts(corners.size(), nullptr);
        faceuse *fu = nmg_cface(s, verts.data(), static_cast<int>(verts.size()));
        for (size_t k = 0; k < corners.size(); ++k) nmg_vertex_gv(verts[k], corners[k].data());
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
    }

    model *m;
    nmgregion *r;
    shell *s;
    tie_instance_s tie{};
    meslo_mesh_s mesh{};
};

TEST(LoadGPush, SameSideTrianglesAreScaledAndPointAtTheMesh) {
    PushFixture f;
    f.face({{{1000, 2000, -500}}, {{3000, 2000, -500}}, {{1000, 4000, -500}}});
    load_g_push_region(&f.mesh, f.r);
    // One triangle from the same-side faceuse alone; an unprepared triangle keeps its vertices
    // in p0, normal and (plane_d, edge_u).
    ASSERT_EQ(f.tie.tri_count, 1u);
    const tie_triangle_s &t = f.tie.tri_list[0];
    // The expected numbers are the corners divided by 1000, so (1000, 2000, -500) arrives as (1.0,
    // 2.0, -0.5).
    EXPECT_EQ(t.user, &f.mesh);
    std::vector<std::array<double, 3>> got = {{t.p0[0], t.p0[1], t.p0[2]},
                                              {t.normal[0], t.normal[1], t.normal[2]},
                                              {t.plane_d, t.edge_u[0], t.edge_u[1]}};
    // Sorting makes the check independent of which vertex the loop starts at; it also means that
    // the winding is not compared.
    std::sort(got.begin(), got.end());
    const std::vector<std::array<double, 3>> want = {{1.0, 2.0, -0.5}, {1.0, 4.0, -0.5}, {3.0, 2.0, -0.5}};
    for (size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-12) << i << k;
}

TEST(LoadGPushDeath, ALoopOfFourVerticesEndsTheProcess) {
    PushFixture f;
    f.face({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
    EXPECT_EXIT(load_g_push_region(&f.mesh, f.r), testing::ExitedWithCode(1),
                "LU is not a triangle");
}

}  // namespace

// Mesh decimation by feature size.
#include <gtest/gtest.h>
#include <math.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "trimesh_test_fixtures.h"

namespace {

// Runs zg_trimesh_decimate on tiny meshes and checks the faces kept, the messages and the
// refusals. The decimate() helper fills the settings, makes the call and copies all results into a
// Decimated value, so the tests have nothing to free. It also checks on each failure that the
// outputs were left alone, which the refusal table relies on.
struct Decimated {
    int result;
    std::vector<int> faces;
    std::string msgs;
    fastf_t feature_size;
};

Decimated decimate(const TestMesh &m, int method, fastf_t feature_size) {
    zg_decimate_settings s = {};
    s.method = method;
    s.feature_size = feature_size;
    zu_vls_init(&s.msgs);
    int *of = nullptr;
    int nf = -1;
    Decimated d;
    d.result =
        zg_trimesh_decimate(&of, &nf, m.faces.data(), m.num_faces(), m.points(), m.num_pts(), &s);
    if (d.result == 0) {
        d.faces.assign(of, of + 3 * nf);
        zu_free(of, "ofaces");
    } else {
        EXPECT_EQ(of, nullptr);
        EXPECT_EQ(nf, -1);
    }
    // The text must be copied before zu_vls_free releases it.
    d.msgs = zu_vls_cstr(&s.msgs);
    // Read back from the settings because the call stores a derived size there.
    d.feature_size = s.feature_size;
    zu_vls_free(&s.msgs);
    return d;
}

}  // namespace

TEST(TrimeshDecimate, MergesVerticesSharingACell) {
    // A strip of three triangles; vertex 4 sits 0.001 from vertex 1.
    TestMesh strip{{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1.001, 0, 0}, {0, 1, 2, 1, 3, 2, 1, 4, 3}};
    Decimated same = decimate(strip, 0, 1.0);  // grid 0.1: 1.0 and 1.001 share a cell
    ASSERT_EQ(same.result, 0);
    // Vertex 4 is replaced by vertex 1, so face 1, 4, 3 becomes 1, 1, 3 and is dropped.
    EXPECT_EQ(same.faces, (std::vector<int>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(same.msgs, "redirected 1 pnts to 1 new targets\nremoved 1 faces\n");

    // Straddling a cell boundary (0.95 against 0.951 with grid 0.1 puts them at 9.5 and 9.51).
    TestMesh straddle = strip;
    // Entries 3 and 12 are the x of vertices 1 and 4. On a grid of 0.1 they lie at 9.49 and 9.51,
    // which round to cells 9 and 10, so the vertices stay apart although they are only 0.002 from
    // each other.
    straddle.pts[3] = 0.949;
    straddle.pts[12] = 0.951;
    Decimated apart = decimate(straddle, 0, 1.0);
    ASSERT_EQ(apart.result, 0);
    EXPECT_EQ(apart.faces, straddle.faces);
    EXPECT_EQ(apart.msgs, "");
}

TEST(TrimeshDecimate, FeatureSizeAndRefusals) {
    // Derived feature size: 0.01 of the box diagonal (10).
    TestMesh m{{0, 0, 0, 6, 0, 0, 0, 8, 0}, {0, 1, 2}};
    // A size of 0 asks for a derived one: the sides 6 and 8 give a diagonal of 10.
    Decimated d = decimate(m, 0, 0.0);
    EXPECT_EQ(d.result, 0);
    EXPECT_DOUBLE_EQ(d.feature_size, 0.1);
    EXPECT_EQ(d.faces, m.faces);

    struct Case {
        const char *name;
        TestMesh m;
        int method;
        fastf_t feature_size;
    };
    // In the range guard, 1e15 on a grid of 1e-4 would need cell number 1e19, more than a signed
    // 64-bit integer holds.
    const Case cases[] = {
        {"method 1", m, 1, 0.5},
        {"everything collapses", m, 0, 1000.0},
        {"range guard", TestMesh{{1e15, 0, 0, 1e15, 1, 0, 1e15, 0, 1}, {0, 1, 2}}, 0, 1e-3},
        {"all vertices at one point", TestMesh{{2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 2}}, 0, 0.0},
        {"index past the points", TestMesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}}, 0, 1.0},
        {"a NaN coordinate", TestMesh{{0, 0, 0, NAN, 0, 0, 0, 1, 0}, {0, 1, 2}}, 0, 0.5},
        {"an infinite coordinate", TestMesh{{0, 0, 0, 1, 0, 0, 0, INFINITY, 0}, {0, 1, 2}}, 0, 0.5},
        {"a derived feature size too small for a grid",
         TestMesh{{0, 0, 0, 1e-310, 0, 0, 0, 1e-310, 0}, {0, 1, 2}}, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decimated r = decimate(c.m, c.method, c.feature_size);
        EXPECT_EQ(r.result, 1);
        if (c.method != 0) {
            EXPECT_EQ(r.feature_size, c.feature_size);
        }
    }
}

// Vertex tree: merging, growth, cuts, normals, cleaning and fatal misuse.
#include <gtest/gtest.h>
#include <zg/vert_tree.h>

// The second point merges when its squared distance to the compared vertex is at most the
// tolerance. 0.5 squared is exactly 0.25 and yields index 0, while 0.5000001 squared is slightly
// more and yields 1. With -1.0 even a zero distance is too large, so an identical point gets its
// own index.
TEST(VertTree, MergesWithinDistanceOfComparedVertex) {
    struct Case {
        const char *name;
        fastf_t second_x;  // second point (second_x, 0, 0) after (0, 0, 0)
        fastf_t merge_dist_sq;
        long want_index;
    };
    const Case cases[] = {
        {"same point", 0.0, 0.0, 0},
        {"exactly at the merge distance", 0.5, 0.25, 0},
        {"just beyond the merge distance", 0.5000001, 0.25, 1},
        {"zero tolerance, different point", 1e-12, 0.0, 1},
        {"negative tolerance merges nothing", 0.0, -1.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zg_vert_tree *t = zg_vert_tree_create();
        EXPECT_EQ(t->vert_capacity, 512u);
        EXPECT_EQ(zg_vert_tree_add(t, 0, 0, 0, c.merge_dist_sq), 0);
        EXPECT_EQ(zg_vert_tree_add(t, c.second_x, 0, 0, c.merge_dist_sq), c.want_index);
        EXPECT_EQ(t->vert_count, (size_t)c.want_index + 1);
        // A merge keeps the coordinates stored first: in the 0.5 case the x of vertex 0 is still
        // 0.0.
        EXPECT_EQ(t->the_array[3 * c.want_index], c.want_index ? c.second_x : 0.0);
        zg_vert_tree_destroy(t);
    }
}

TEST(VertTree, GrowsBy512AndKeepsOrder) {
    zg_vert_tree *t = zg_vert_tree_create();
    // 513 points are one more than the initial capacity of 512, so the last add forces the array
    // to grow. Since z equals i, points lie at least 1 apart and the 1e-6 tolerance cannot merge
    // them.
    for (long i = 0; i < 513; i++) {
        // A scattered sequence of distinct points.
        fastf_t x = (fastf_t)((i * 7919) % 1013), y = (fastf_t)(i % 17), z = (fastf_t)i;
        ASSERT_EQ(zg_vert_tree_add(t, x, y, z, 1e-6), i);
    }
    EXPECT_EQ(t->vert_count, 513u);
    EXPECT_EQ(t->vert_capacity, 1024u);
    // Vertex 512 is the first one past the old capacity; its z sits at 3 * 512 + 2.
    EXPECT_EQ(t->the_array[3 * 512 + 2], 512.0);
    // Every stored point is found again.
    for (long i = 0; i < 513; i++) {
        fastf_t x = (fastf_t)((i * 7919) % 1013), y = (fastf_t)(i % 17), z = (fastf_t)i;
        ASSERT_EQ(zg_vert_tree_add(t, x, y, z, 1e-6), i);
    }
    EXPECT_EQ(t->vert_count, 513u);

    // After cleaning, indices start again at 0 and the array stays.
    zg_vert_tree_clean(t);
    EXPECT_EQ(t->root, nullptr);
    EXPECT_EQ(t->vert_count, 0u);
    EXPECT_EQ(t->vert_capacity, 1024u);
    EXPECT_EQ(zg_vert_tree_add(t, 5, 5, 5, 0.0), 0);
    zg_vert_tree_destroy(t);
    // Destroying a null tree must be accepted, unlike adding to or cleaning one.
    zg_vert_tree_destroy(nullptr);
}

TEST(VertTree, CutSeparatesNearbyPoints) {
    // The cut between 0 and 2 on x lies at 1; points at 0.99 and 1.01 land on different sides.
    zg_vert_tree *t = zg_vert_tree_create();
    EXPECT_EQ(zg_vert_tree_add(t, 0, 0, 0, 0.01), 0);
    EXPECT_EQ(zg_vert_tree_add(t, 2, 0, 0, 0.01), 1);
    EXPECT_EQ(zg_vert_tree_add(t, 0.99, 0, 0, 0.01), 2);
    // 1.01 is only 0.02 from vertex 2, and 0.0004 is below the tolerance of 0.01. It still gets a
    // new index, because the search stays on its own side of the cut and never compares the two.
    EXPECT_EQ(zg_vert_tree_add(t, 1.01, 0, 0, 0.01), 3);
    EXPECT_EQ(zg_vert_tree_add(t, 0.995, 0, 0, 0.01), 2);
    zg_vert_tree_destroy(t);
}

TEST(VertTree, NormalsMustAgreeToMerge) {
    zg_vert_tree *t = zg_vert_tree_create_w_norms();
    EXPECT_EQ(t->tree_type, 2u);
    EXPECT_EQ(zg_vert_tree_add_w_norm(t, 1, 2, 3, 0, 0, 1, 1e-6), 0);
    EXPECT_EQ(zg_vert_tree_add_w_norm(t, 1, 2, 3, 0, 0.005, 1, 1e-6), 0);  // normal within 0.01
    EXPECT_EQ(zg_vert_tree_add_w_norm(t, 1, 2, 3, 0, 0.02, 1, 1e-6), 1);   // normal differs
    // A vertex with a normal takes six values, so 6 + 4 is the ny of vertex 1.
    EXPECT_EQ(t->the_array[6 + 4], 0.02);
    // The split was on ny (cut 0.01): a point with ny 0.015 goes to the new vertex.
    EXPECT_EQ(zg_vert_tree_add_w_norm(t, 1, 2, 3, 0, 0.015, 1, 1e-6), 1);
    EXPECT_EQ(zg_vert_tree_add_w_norm(t, 1, 2, 3, 0, 0.004, 1, 1e-6), 0);
    EXPECT_EQ(t->vert_count, 2u);
    zg_vert_tree_destroy(t);
}

TEST(VertTree, SortedInputMakesDeepTreeThatStillReleases) {
    zg_vert_tree *t = zg_vert_tree_create();
    // Rising x puts each new point beyond all earlier cuts, so the tree degenerates into a long
    // chain that the clean below must release.
    for (long i = 0; i < 3000; i++) ASSERT_EQ(zg_vert_tree_add(t, (fastf_t)i, 0, 0, 0.0), i);
    zg_vert_tree_clean(t);
    EXPECT_EQ(t->vert_count, 0u);
    zg_vert_tree_destroy(t);
}

TEST(VertTreeDeathTest, MisuseIsFatal) {
    // The threadsafe style runs each death statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zg_vert_tree *t = zg_vert_tree_create_w_norms();
            zg_vert_tree_add(t, 0, 0, 0, 0);
        },
        testing::ExitedWithCode(12), "called for a tree containing vertices and normals");
    EXPECT_EXIT(
        {
            zg_vert_tree *t = zg_vert_tree_create();
            zg_vert_tree_add_w_norm(t, 0, 0, 0, 0, 0, 1, 0);
        },
        testing::ExitedWithCode(12), "called for a tree containing just vertices");
    EXPECT_EXIT(zg_vert_tree_add(nullptr, 0, 0, 0, 0), testing::ExitedWithCode(12),
                "NULL vert_tree pointer");
    EXPECT_EXIT(zg_vert_tree_clean(nullptr), testing::ExitedWithCode(12), "vert_tree");
}

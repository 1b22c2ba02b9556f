// Labels for the points of a vector list and for faces, and the library free list of chunks.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zv/font.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

namespace {

// Labels are drawn into a colour-keyed block by the library calls, and the strokes are compared
// with ones drawn directly by zv_vlist_3string at the expected points. Both sides are flattened
// into command and coordinate pairs, so the comparison covers stroke order and position but not
// how strokes are split into chunks. The lists draw their chunks from the shared rt_vlfree, which
// the last test fills and empties on purpose.
std::vector<std::pair<int, std::vector<double>>> commands(const zu_list *head) {
    std::vector<std::pair<int, std::vector<double>>> out;
    for (const zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(lp);
        // Only the first nused slots of a chunk hold commands.
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->cmd[i], {vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]}});
    }
    return out;
}

TEST(LabelVerts, LabelsEachPointInLocalUnitsInWhite) {
    zv_vlblock *vbp = rt_vlblock_init();
    zu_list src;
    ZU_LIST_INIT(&src);
    point_t a = {25.4, 0, 0}, b = {0, 50.8, -25.4};
    zv_vlist_append(&rt_vlfree, &src, a, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(&rt_vlfree, &src, b, ZV_VLIST_POLY_DRAW);
    mat_t rot;
    MAT_IDN(rot);

    // The last argument scales the printed numbers, not the positions: 25.4 prints as 1, 50.8 as 2
    // and -25.4 as -1, while each label stays at its unscaled point.
    rt_label_vlist_verts(vbp, &src, rot, 2.0, 1.0 / 25.4);

    // The same strokes as the label texts drawn by hand at the points themselves.
    zu_list want;
    ZU_LIST_INIT(&want);
    zv_vlist_3string(&want, &rt_vlfree, " 1, 0, 0", a, rot, 2.0);
    zv_vlist_3string(&want, &rt_vlfree, " 0, 2, -1", b, rot, 2.0);
    auto got = commands(zv_vlblock_find(vbp, 255, 255, 255));
    auto expected = commands(&want);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(commands(zv_vlblock_find(vbp, 255, 255, 0)).empty());

    zv_vlist_cleanup(&want);
    zv_vlist_cleanup(&src);
    zv_vlblock_free(vbp);
    rt_vlist_cleanup();
}

// A face record as a caller chains it: index and bounding box.
struct face face_at(int64_t index, point_t lo, point_t hi) {
    // The record comes back by value with null links, so it must be chained only once it sits in
    // its final place, because the list stores addresses.
    struct face f = {};
    f.l.magic = NMG_FACE_MAGIC;
    VMOVE(f.min_pt, lo);
    VMOVE(f.max_pt, hi);
    f.index = index;
    return f;
}

TEST(LabelFaces, LabelsEachFaceAtTheCentreOfItsBox) {
    zv_vlblock *vbp = rt_vlblock_init();
    point_t lo1 = {0, 0, 0}, hi1 = {10, 10, 0}, lo2 = {0, 0, 0}, hi2 = {0, 4, 6};
    struct face faces[2] = {face_at(3, lo1, hi1), face_at(12, lo2, hi2)};
    zu_list head;
    ZU_LIST_INIT(&head);
    // Iterating by reference links the array elements themselves; a copy would leave the list
    // pointing at a dead loop variable. Appending at head.back keeps face 3 before face 12, the
    // order of the expected strokes.
    for (struct face &f : faces) zu_list_append(head.back, &f.l);
    mat_t rot;
    MAT_IDN(rot);
    rot[0] = 0;  // a turned label differs from an upright one
    rot[1] = -1;
    rot[4] = 1;
    rot[5] = 0;

    rt_label_vlist_faces(vbp, &head, rot, 1.5);

    zu_list want;
    ZU_LIST_INIT(&want);
    // Midpoints of the two boxes: (0,0,0) to (10,10,0) gives (5,5,0), and (0,0,0) to (0,4,6) gives
    // (0,2,3).
    point_t c1 = {5, 5, 0}, c2 = {0, 2, 3};
    zv_vlist_3string(&want, &rt_vlfree, " 3", c1, rot, 1.5);
    zv_vlist_3string(&want, &rt_vlfree, " 12", c2, rot, 1.5);
    auto expected = commands(&want);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(commands(zv_vlblock_find(vbp, 255, 255, 255)), expected);
    // the caller's chain is left as it was
    EXPECT_EQ(head.forw, &faces[0].l);
    EXPECT_EQ(faces[1].l.forw, &head);

    zv_vlist_cleanup(&want);
    zv_vlblock_free(vbp);
    rt_vlist_cleanup();
}

TEST(LabelFacesDeathTest, ARecordThatIsNoFaceIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    point_t p = {0, 0, 0};
    struct face f = face_at(1, p, p);
    // Everything but the magic is valid, so the magic is what the call must stop on.
    f.l.magic = 0x1234;
    zu_list head;
    ZU_LIST_INIT(&head);
    zu_list_append(head.back, &f.l);
    mat_t rot;
    MAT_IDN(rot);
    zv_vlblock *vbp = rt_vlblock_init();
    EXPECT_DEATH(rt_label_vlist_faces(vbp, &head, rot, 1.0), "face");
    // Emptying the list removes the bad face, which leaves the null block as the only cause of the
    // second death.
    ZU_LIST_INIT(&head);
    EXPECT_DEATH(rt_label_vlist_faces(nullptr, &head, rot, 1.0), "zv_vlblock");
    zv_vlblock_free(vbp);
}

TEST(VlistCalls, CopyAndCleanupUseTheLibraryFreeList) {
    zu_list src, dst;
    ZU_LIST_INIT(&src);
    ZU_LIST_INIT(&dst);
    point_t p = {1, 2, 3};
    for (int i = 0; i < 40; i++) zv_vlist_append(&rt_vlfree, &src, p, ZV_VLIST_LINE_DRAW);
    rt_vlist_copy(&dst, &src);
    EXPECT_EQ(zv_vlist_cmd_cnt(&dst), 40u);
    // Return the chunks to the free list, then release them all.
    while (!ZU_LIST_IS_EMPTY(&dst)) {
        zu_list *lp = dst.forw;
        // A chunk has one pair of links, so it must leave dst before it can join the free list.
        zu_list_dequeue(lp);
        zu_list_insert(&rt_vlfree, lp);
    }
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(&rt_vlfree));
    rt_vlist_cleanup();
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rt_vlfree));
    zv_vlist_cleanup(&src);
}

}  // namespace

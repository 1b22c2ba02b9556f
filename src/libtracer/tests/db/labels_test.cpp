// Labels for the points of a vector list and the library free list of chunks.

#include <gtest/gtest.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zv/font.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, std::vector<double>>> commands(const zu_list *head) {
    std::vector<std::pair<int, std::vector<double>>> out;
    for (const zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        const zv_vlist *vp = reinterpret_cast<const zv_vlist *>(lp);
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
        zu_list_dequeue(lp);
        zu_list_insert(&rt_vlfree, lp);
    }
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(&rt_vlfree));
    rt_vlist_cleanup();
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rt_vlfree));
    zv_vlist_cleanup(&src);
}

}  // namespace

// Dispatchers on prepared solids, rays and hits: argument, id and slot checks; and the segment
// storage of a resource that the shot slots draw from.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

// The id is stored unchecked, which lets the tests build solids for rows with empty slots or for
// ids outside the table.
soltab make_soltab(int id) {
    soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = id;
    return st;
}

xray make_ray() {
    xray r;
    memset(&r, 0, sizeof(r));
    r.magic = RT_RAY_MAGIC;
    return r;
}

hit make_hit() {
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    return h;
}

}  // namespace

TEST(RayDispatch, MissingArgumentsBadIdsAndEmptySlots) {
    soltab st = make_soltab(ID_NULL);
    xray ray = make_ray();
    hit h = make_hit();
    curvature cv{};
    uv_coords uv{};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);

    // Missing required pointers.
    EXPECT_EQ(rt_obj_prep(nullptr, &ip, nullptr), -1);
    EXPECT_EQ(rt_obj_shot(&st, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(rt_obj_norm(nullptr, &st, &ray), -1);
    EXPECT_EQ(rt_obj_curve(nullptr, &h, &st), -1);
    // The missing uv result is what fails here. The null application is not, since the same call
    // with a uv result gets as far as -4 below.
    EXPECT_EQ(rt_obj_uv(nullptr, &st, &h, nullptr), -1);
    EXPECT_EQ(rt_obj_print(nullptr), -1);
    EXPECT_EQ(rt_obj_free(nullptr), -1);

    // The null row offers no ray slot.
    ip.idb_type = ID_NULL;
    EXPECT_EQ(rt_obj_prep(&st, &ip, nullptr), -4);
    EXPECT_EQ(rt_obj_shot(&st, &ray, nullptr, nullptr), -4);
    EXPECT_EQ(rt_obj_norm(&h, &st, &ray), -4);
    EXPECT_EQ(rt_obj_curve(&cv, &h, &st), -4);
    EXPECT_EQ(rt_obj_uv(nullptr, &st, &h, &uv), -4);
    EXPECT_EQ(rt_obj_print(&st), -4);
    EXPECT_EQ(rt_obj_free(&st), -4);

    // Ids outside the table.
    for (int id : {-1, ID_MAXIMUM + 1}) {
        // Just the solid's id changes, and prep moves from -4 to -2 although ip still names the
        // null row. So prep takes its id from the solid, and the range check comes before the slot
        // lookup.
        st.st_id = id;
        EXPECT_EQ(rt_obj_prep(&st, &ip, nullptr), -2) << id;
        EXPECT_EQ(rt_obj_shot(&st, &ray, nullptr, nullptr), -2) << id;
        EXPECT_EQ(rt_obj_free(&st), -2) << id;
    }
}

TEST(RayDispatch, VectorShotIgnoresEmptyRequests) {
    soltab st = make_soltab(ID_NULL);
    soltab *sts[1] = {&st};
    xray ray = make_ray();
    xray *rays[1] = {&ray};
    EXPECT_EQ(rt_obj_vshot(nullptr, rays, nullptr, 1, nullptr), 0);
    EXPECT_EQ(rt_obj_vshot(sts, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(rt_obj_vshot(sts, rays, nullptr, 0, nullptr), 0);
    soltab *none[1] = {nullptr};
    // A null first solid counts as an empty request and gives 0. With a real solid in its place
    // the same call reaches the empty slot and gives -4.
    EXPECT_EQ(rt_obj_vshot(none, rays, nullptr, 1, nullptr), 0);
    EXPECT_EQ(rt_obj_vshot(sts, rays, nullptr, 1, nullptr), -4);
}

TEST(RayDispatchDeathTest, BadMagicsAreFatal) {
    soltab st = make_soltab(ID_NULL);
    xray ray = make_ray();
    ray.magic = 0;
    // The statement runs in a child process, so the test goes on after it. The solid is still
    // intact here, which leaves the ray as the one cause of the message.
    EXPECT_DEATH(rt_obj_shot(&st, &ray, nullptr, nullptr), "struct xray");
    st.l.magic = 0;
    EXPECT_DEATH(rt_obj_print(&st), "struct soltab");
    soltab ok = make_soltab(ID_NULL);
    // The valid first entry gets past the early return for a null first solid. The null second
    // entry is then fatal, and this check comes before the slot lookup, which would have returned
    // -4.
    soltab *sts[2] = {&ok, nullptr};
    xray good = make_ray();
    xray *rays[2] = {&good, &good};
    EXPECT_DEATH(rt_obj_vshot(sts, rays, nullptr, 2, nullptr), "struct soltab");
}

TEST(SegmentStorage, BlocksRefillTheFreeListAndSegmentsReturn) {
    resource res;
    memset(&res, 0, sizeof(res));
    res.magic = RESOURCE_MAGIC;
    seg *first = nullptr;
    // The resource is zeroed and its list was never set up, so the first request has to prepare
    // the list and cut a block by itself.
    RT_GET_SEG(first, &res);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->l.magic, RT_SEG_MAGIC);
    EXPECT_EQ(res.re_seg_blocks.count, 1);
    EXPECT_GT(res.re_seglen, 1);
    EXPECT_EQ(res.re_segget, 1);

    // Draining the list makes the next request cut a second block.
    const int64_t per_block = res.re_seglen;
    // Counting starts at 1 because first already holds one segment: a block of 10 would need nine
    // more requests to run dry.
    for (int64_t i = 1; i < per_block; ++i) {
        seg *s = nullptr;
        RT_GET_SEG(s, &res);
        EXPECT_EQ(s->l.magic, RT_SEG_MAGIC);
    }
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&res.re_seg));
    seg *extra = nullptr;
    RT_GET_SEG(extra, &res);
    EXPECT_EQ(res.re_seg_blocks.count, 2);
    // This field counts the segments cut so far, not the free ones, so a second block of equal
    // size doubles it.
    EXPECT_EQ(res.re_seglen, 2 * per_block);

    RT_FREE_SEG(extra, &res);
    EXPECT_EQ(res.re_segfree, 1);
    // A returned segment joins the tail of the free list.
    EXPECT_EQ(res.re_seg.back, &extra->l);

    // Segments live inside the blocks, so freeing the blocks also releases those still handed out.
    // The table goes last because it holds the block addresses.
    for (int64_t i = 0; i < res.re_seg_blocks.count; ++i) zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "block");
    zu_ptbl_free(&res.re_seg_blocks);
}

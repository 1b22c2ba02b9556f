// A fatal error trapped inside a fuse: what the fuse and its walks had taken is handed back.
#include <gtest/gtest.h>
#include <malloc.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <zu/list.h>

namespace {

// Two triangles sharing a corner's place in separate vertices; a use of each of those two
// vertices is spoilt, so that joining them fails inside the fuse (while its work arrays and the
// mark store of its walk are held). Returns whether the fuse ran through.
bool fuse_that_fails() {
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    vertex *a[3] = {nullptr, nullptr, nullptr}, *b[3] = {nullptr, nullptr, nullptr};
    nmg_cface(s, a, 3);
    nmg_cface(s, b, 3);
    const point_t pa[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, pb[3] = {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (int k = 0; k < 3; ++k) {
        nmg_vertex_gv(a[k], pa[k]);
        nmg_vertex_gv(b[k], pb[k]);
    }
    vertexuse *spoilt[2] = {reinterpret_cast<vertexuse *>(a[0]->vu_hd.forw),
                            reinterpret_cast<vertexuse *>(b[0]->vu_hd.forw)};
    for (vertexuse *vu : spoilt) vu->l.magic = 0;
    zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    const zn_tol tol = ZN_TOL_INIT_STD;
    const bool ran = nmg_recovering([&] { nmg_vertex_fuse(&m->magic, &vlfree, &tol); });
    for (vertexuse *vu : spoilt) vu->l.magic = NMG_VERTEXUSE_MAGIC;
    nmg_km(m);
    return ran;
}

}  // namespace

TEST(FuseRecover, TrappedFailureHandsBackWhatTheFuseTook) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fuse_that_fails());
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 300; ++i) fuse_that_fails();
    const size_t after = mallinfo2().uordblks;
    testing::internal::GetCapturedStderr();
    // Each failure stranded work arrays and a mark store before: about a kilobyte a run.
    EXPECT_LT(after, before + 4096) << "the heap grew by " << after - before << " bytes";
}

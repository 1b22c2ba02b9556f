// A fatal error trapped inside a fuse: what the fuse and its walks had taken is handed back.
#include <gtest/gtest.h>
#include <malloc.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/parallel.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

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

// An exception passing through the recovery point disarms it again: a fatal error after it must
// come back to the caller's own point, not into the frame the exception left.
TEST(FuseRecover, ExceptionThroughTheRecoveryPointRestoresTheCallersPoint) {
    const int id = zu_parallel_id();
    const int was_valid = zu_setjmp_valid[id];
    jmp_buf saved;
    memcpy(saved, zu_jmpbuf[id], sizeof(jmp_buf));
    EXPECT_THROW(nmg_recovering([] { throw std::runtime_error("out of the work"); }), std::runtime_error);
    EXPECT_EQ(zu_setjmp_valid[id], was_valid);
    EXPECT_EQ(memcmp(saved, zu_jmpbuf[id], sizeof(jmp_buf)), 0);

    testing::internal::CaptureStderr();
    volatile bool came_back = false;
    zu_setjmp_valid[id] = 1;
    if (setjmp(zu_jmpbuf[id]) == 0) {
        EXPECT_THROW(nmg_recovering([] { throw std::runtime_error("out of the work"); }), std::runtime_error);
        zu_bomb("fatal after the exception");
    } else {
        came_back = true;
    }
    testing::internal::GetCapturedStderr();
    zu_setjmp_valid[id] = was_valid;
    memcpy(zu_jmpbuf[id], saved, sizeof(jmp_buf));
    EXPECT_TRUE(came_back);
}

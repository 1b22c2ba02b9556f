// Rays fired into NMG models: face, edge and vertex records, transition codes, the ordered hit
// list, record checks and printing, and the thread's spare records.
#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_rt.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;

// One ray fired through nmg_isect_ray_model at a model; the records go back to the thread's
// spares and the tables are freed on destruction.
struct Shot {
    // Holds pointers to `ray`, `tol` and the two tables of this same object, so they must live as
    // long as `rd` is used.
    struct ray_data rd = {};
    struct xray ray = {};
    zn_tol tol = nmgfix::std_tol();
    char *manifolds = nullptr;
    struct zu_list vlfree;

    // `tweak` may change the manifold table before the ray is fired.
    Shot(struct model *m, const point_t start, const vect_t dir,
         const std::function<void(char *)> &tweak = {}) {
        ZU_LIST_INIT(&vlfree);
        ray.magic = RT_RAY_MAGIC;
        VMOVE(ray.r_pt, start);
        VMOVE(ray.r_dir, dir);
        VUNITIZE(ray.r_dir);
        // The table is looked up by the index of a use, and the tweak runs after it is filled, so
        // that its entries override the computed ones before the ray reads them.
        manifolds = nmg_manifolds(m);
        if (tweak) tweak(manifolds);
        rd.magic = NMG_RAY_DATA_MAGIC;
        rd.model = m;
        rd.manifolds = manifolds;
        // Components of 1e-39 or less count as zero and get an infinite inverse. For the direction
        // (0, 1, 1) the unit vector is (0, 0.7071, 0.7071) and the inverse is (INFINITY, 1.4142,
        // 1.4142).
        for (int k = 0; k < 3; k++)
            rd.invdir[k] = fabs(ray.r_dir[k]) > 1e-39 ? 1.0 / ray.r_dir[k] : INFINITY;
        rd.ray = &ray;
        rd.tol = &tol;
        // One slot for each index below `maxindex`, all null at first. A slot still null after the
        // ray means that item got no record; the tests use this to tell "not examined" from
        // "missed".
        rd.hitmiss = static_cast<struct nmg_hitmiss **>(
            zu_calloc((size_t)m->maxindex, sizeof(struct nmg_hitmiss *), "test hit table"));
        // Both heads must be set up before the ray is fired, because records are linked into them
        // during the call.
        ZU_LIST_INIT(&rd.hit_list);
        ZU_LIST_INIT(&rd.miss_list);
        nmg_isect_ray_model(&rd, &vlfree);
    }
    // Gives back just the records found on the two lists. One that sits in a slot but on neither
    // list is not reached here; FaceOutsideAnyVolumeIsUndeterminedAndOnNoList counts on that.
    ~Shot() {
        for (struct zu_list *hd : {&rd.hit_list, &rd.miss_list}) {
            while (!ZU_LIST_IS_EMPTY(hd)) {
                struct zu_list *lp = hd->forw;
                // The record has to leave its ring before it joins the other one, as it has a
                // single link for both.
                zu_list_dequeue(lp);
                zu_list_insert(&re_nmgfree, lp);
            }
        }
        // Frees the array of pointers, not the records the slots point to.
        zu_free(rd.hitmiss, "test hit table");
        zu_free(manifolds, "test manifolds");
        zv_vlist_cleanup(&vlfree);
    }
    // A copy would point into the first object's `ray` and `tol`, and both destructors would free
    // the same tables.
    Shot(const Shot &) = delete;
    Shot &operator=(const Shot &) = delete;

    // Returns the records in list order. The pointers are good only while the shot lives, since
    // its destructor hands the records back for reuse.
    std::vector<struct nmg_hitmiss *> list(struct zu_list *hd) {
        std::vector<struct nmg_hitmiss *> out;
        struct nmg_hitmiss *hm;
        ZU_LIST_FOR(hm, nmg_hitmiss, hd) out.push_back(hm);
        return out;
    }
    std::vector<struct nmg_hitmiss *> hits() { return list(&rd.hit_list); }
    std::vector<struct nmg_hitmiss *> misses() { return list(&rd.miss_list); }
    // Takes the index of a face, edge or vertex, and does not check it: it must be from 0 to
    // `maxindex` - 1. Null means the item has no record.
    struct nmg_hitmiss *slot(int64_t index) {
        return rd.hitmiss[index];
    }
    // Compares addresses, not contents. It is needed beside `slot` because a record can be in the
    // table without being on a list.
    bool on_list(struct zu_list *hd, const struct nmg_hitmiss *want) {
        for (auto *hm : list(hd))
            if (hm == want) return true;
        return false;
    }
};

// Goes through the uses of `a` and looks at the far end of each edgeuse, which is the vertex of
// its mate. The first edge that ends at `b` is returned, or null if there is none, so callers that
// use the result unchecked must name two joined corners.
const struct edge *edge_between(const struct vertex *a, const struct vertex *b) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &a->vu_hd) {
        // A vertexuse may belong to something other than an edgeuse, so the parent's magic is read
        // before `eu_p` is trusted to be the right member.
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (eu->eumate_p->vu_p->v_p == b) return eu->e_p;
    }
    return nullptr;
}

// Prepares the thread's spare list (it starts zero-filled).
void init_spares() {
    // A null `forw` marks a list this thread has not used yet. Setting up a list that already
    // holds records would lose them.
    if (!re_nmgfree.forw) ZU_LIST_INIT(&re_nmgfree);
}

TEST(NmgRayModel, ThroughTwoFaceInteriors) {
    nmgfix::Box box;
    // The ray starts one unit before the face at x = 0 and leaves at x = 1, hence the distances 1
    // and 2.
    const point_t start = {-1, 0.3, 0.6};
    const vect_t dir = {1, 0, 0};
    Shot shot(box.m, start, dir);
    auto hits = shot.hits();
    ASSERT_EQ(hits.size(), 2u);

    // Entering through -x: OUT_IN with the outward normal; leaving through +x: IN_OUT with the
    // negated outward normal.
    EXPECT_EQ(hits[0]->in_out, OUT_IN);
    EXPECT_DOUBLE_EQ(hits[0]->hit.hit_dist, 1.0);
    EXPECT_EQ(hits[0]->hit.hit_private, (void *)box.fu[4]->f_p);
    EXPECT_EQ(hits[0]->hit.hit_surfno, (int)box.fu[4]->f_p->index);
    EXPECT_EQ(hits[0]->hit.hit_magic, RT_HIT_MAGIC);
    EXPECT_DOUBLE_EQ(hits[0]->in_normal[0], -1.0);
    EXPECT_EQ(hits[1]->in_out, IN_OUT);
    EXPECT_DOUBLE_EQ(hits[1]->hit.hit_dist, 2.0);
    EXPECT_DOUBLE_EQ(hits[1]->out_normal[0], -1.0);
    EXPECT_EQ(hits[1]->hit.hit_private, (void *)box.fu[5]->f_p);

    // Faces parallel to the ray are misses and their loops are not examined: the edge from
    // v0 to v1 (shared by -z and -y only) has no record.
    for (int i : {0, 1, 2, 3}) {
        ASSERT_NE(shot.slot(box.fu[i]->f_p->index), nullptr);
        EXPECT_EQ(shot.slot(box.fu[i]->f_p->index)->l.magic, HITMISS_MISS);
    }
    EXPECT_EQ(shot.slot(edge_between(box.v[0], box.v[1])->index), nullptr);
    // The edges of the -x face were examined and missed.
    const struct edge *e04 = edge_between(box.v[0], box.v[4]);
    ASSERT_NE(shot.slot(e04->index), nullptr);
    EXPECT_EQ(shot.slot(e04->index)->l.magic, HITMISS_MISS);
    // Records on the miss list may be misses or sub-hits, but must not be in the hit state.
    for (auto *hm : shot.misses()) EXPECT_NE(hm->l.magic, HITMISS_HIT);
}

TEST(NmgRayModel, RayMissingTheModelLeavesBothListsEmpty) {
    nmgfix::Box box;
    const point_t start = {5, 5, 5};
    const vect_t dir = {1, 0, 0};
    // The ray is fired inside the constructor of `Shot`, so the capture has to exist before the
    // shot does.
    LogCapture log(NMG_DEBUG_RT_ISECT);
    Shot shot(box.m, start, dir);
    EXPECT_TRUE(shot.hits().empty());
    // Even the miss list is empty: a ray that misses the whole model leaves no record for single
    // faces.
    EXPECT_TRUE(shot.misses().empty());
    EXPECT_NE(log.text().find("ray missed NMG\n"), std::string::npos);
    EXPECT_NE(log.text().find("isect_ray_nmg: Pnt(5 5 5) Dir(1 0 0)\n"), std::string::npos);
}

TEST(NmgRayModel, EnteringThroughTheMiddleOfAnEdge) {
    nmgfix::Box box;
    // The ray runs along y = z with x fixed at 0.5. It meets the edge at y = z = 0 after sqrt(2),
    // about 1.414, and the opposite edge at y = z = 1 after about 2.828.
    const point_t start = {0.5, -1, -1};
    const vect_t dir = {0, 1, 1};
    Shot shot(box.m, start, dir);
    const struct edge *e01 = edge_between(box.v[0], box.v[1]);
    const struct edge *e67 = edge_between(box.v[6], box.v[7]);
    ASSERT_NE(e01, nullptr);
    ASSERT_NE(e67, nullptr);

    struct nmg_hitmiss *in = shot.slot(e01->index);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->l.magic, HITMISS_HIT);
    EXPECT_EQ(in->in_out, OUT_IN);
    EXPECT_TRUE(shot.on_list(&shot.rd.hit_list, in));
    EXPECT_NEAR(in->hit.hit_dist, sqrt(2.0), 1e-12);
    // The record carries the inbound edgeuse of that edge.
    EXPECT_EQ(static_cast<const struct edgeuse *>(in->hit.hit_private)->e_p, e01);

    // Both end vertices are misses on the miss list.
    for (const struct vertex *v : {box.v[0], box.v[1]}) {
        struct nmg_hitmiss *vh = shot.slot(v->index);
        ASSERT_NE(vh, nullptr);
        EXPECT_EQ(vh->l.magic, HITMISS_MISS);
        EXPECT_DOUBLE_EQ(vh->in_plane_dist, -1.0);
        EXPECT_TRUE(shot.on_list(&shot.rd.miss_list, vh));
    }
    // The two faces at the edge are sub-hits: the point belongs to the edge.
    for (int i : {0, 2}) {
        struct nmg_hitmiss *fh = shot.slot(box.fu[i]->f_p->index);
        ASSERT_NE(fh, nullptr);
        EXPECT_EQ(fh->l.magic, HITMISS_SUB);
    }

    // Leaving through the opposite edge.
    struct nmg_hitmiss *out = shot.slot(e67->index);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->in_out, IN_OUT);
    // Two hits in all: each edge counts once, although two faces meet there. Were the faces listed
    // as hits as well, one crossing would show up several times.
    auto hits = shot.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], in);
    EXPECT_EQ(hits[1], out);
}

TEST(NmgRayModel, GrazingAnEdgeIsOutOut) {
    nmgfix::Box box;
    // After one step of (0, 1, -1) the ray is at (0.5, 0, 0), on the edge. Before that y is
    // negative and afterwards z is, so it is outside the box on both sides of the touch.
    const point_t start = {0.5, -1, 1};
    const vect_t dir = {0, 1, -1};
    Shot shot(box.m, start, dir);
    struct nmg_hitmiss *hm = shot.slot(edge_between(box.v[0], box.v[1])->index);
    ASSERT_NE(hm, nullptr);
    EXPECT_EQ(hm->in_out, OUT_OUT);
}

TEST(NmgRayModel, ThroughCubeCornersAlongTheDiagonal) {
    nmgfix::Box box;
    // The corner at the origin is sqrt(3), about 1.732, away and the far corner twice that.
    // Several edges and faces meet at each corner, yet the list holds one record for each, that of
    // the vertex.
    const point_t start = {-1, -1, -1};
    const vect_t dir = {1, 1, 1};
    Shot shot(box.m, start, dir);
    struct nmg_hitmiss *in = shot.slot(box.v[0]->index);
    struct nmg_hitmiss *out = shot.slot(box.v[6]->index);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->in_out, OUT_IN);
    EXPECT_EQ(out->in_out, IN_OUT);
    EXPECT_NEAR(in->hit.hit_dist, sqrt(3.0), 1e-12);
    auto hits = shot.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], in);
    EXPECT_EQ(hits[1], out);
}

TEST(NmgRayModel, AlongAWireEdgeBothEndsArePaired) {
    nmgfix::ModelHolder h;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    // The order matters: the edge's line is made from the vertex coordinates, and the region's
    // bounds are computed once the geometry is there.
    nmg_vertex_g(eu->vu_p->v_p, 0, 0, 1);
    nmg_vertex_g(eu->eumate_p->vu_p->v_p, 0, 0, 3);
    nmg_edge_g(eu);
    const zn_tol tol = nmgfix::std_tol();
    nmg_region_a(h.r, &tol);

    const point_t start = {0, 0, 0};
    const vect_t dir = {0, 0, 1};
    Shot shot(h.m, start, dir);
    struct nmg_hitmiss *a = shot.slot(eu->vu_p->v_p->index);
    struct nmg_hitmiss *b = shot.slot(eu->eumate_p->vu_p->v_p->index);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->l.magic, HITMISS_HIT);
    EXPECT_EQ(b->l.magic, HITMISS_HIT);
    EXPECT_EQ(a->seg_mark, SEG_START);
    EXPECT_EQ(b->seg_mark, SEG_STOP);
    // The partners point at each other, so either end of the segment along the ray leads to the
    // other.
    EXPECT_EQ(a->partner, b);
    EXPECT_EQ(b->partner, a);
    // No face at the vertices: nothing said about inside and outside.
    EXPECT_EQ(a->in_out, ANY_ANY);
    // The normal at the start is turned against the ray, which runs along +z.
    EXPECT_DOUBLE_EQ(a->hit.hit_normal[2], -1.0);
    EXPECT_DOUBLE_EQ(a->hit.hit_dist, 1.0);
    EXPECT_DOUBLE_EQ(b->hit.hit_dist, 3.0);

    // A slot holds one pointer for each index, so several records for one edge can be counted only
    // by going through the miss list.
    int edge_subs = 0;
    for (auto *hm : shot.misses())
        if (hm->hit.hit_private == (void *)eu->e_p && hm->l.magic == HITMISS_SUB) edge_subs++;
    EXPECT_EQ(edge_subs, 3);
}

TEST(NmgRayModel, FaceOutsideAnyVolumeIsUndeterminedAndOnNoList) {
    nmgfix::ModelHolder h;
    // The vertices start as null and `face_over` fills them in, so coordinates can be set only
    // afterwards. Then come the plane, the edge lines and the region's bounds, which build on
    // them.
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    nmgfix::lines_for_all_edges(h.s);
    const zn_tol tol = nmgfix::std_tol();
    nmg_region_a(h.r, &tol);

    const point_t start = {0.2, 0.2, -1};
    const vect_t dir = {0, 0, 1};
    init_spares();
    {
        // The face as one whose surface is not known to bound a volume.
        Shot shot(h.m, start, dir, [&](char *tbl) {
            tbl[fu->index] = NMG_MF_2MANIFOLD;
            tbl[fu->fumate_p->index] = NMG_MF_2MANIFOLD;
        });
        struct nmg_hitmiss *fh = shot.slot(fu->f_p->index);
        ASSERT_NE(fh, nullptr);
        EXPECT_EQ(fh->in_out, ANY_ANY);
        EXPECT_FALSE(shot.on_list(&shot.rd.hit_list, fh));
        EXPECT_FALSE(shot.on_list(&shot.rd.miss_list, fh));
        // The ray runs along the face's normal: it comes in through the mate.
        ASSERT_EQ(fu->orientation, OT_SAME);
        EXPECT_EQ(fh->in_use, (void *)fu->fumate_p);
        EXPECT_EQ(fh->out_use, (void *)fu);
        EXPECT_DOUBLE_EQ(fh->in_normal[2], -1.0);
    }
    // Taken after the first shot is gone, so the records from its two lists are already counted.
    const int spares_after_first = zu_list_len(&re_nmgfree);
    // The undetermined record returns to the spares when the thread's next ray starts; a ray
    // that meets nothing takes none.
    const point_t far_start = {50, 50, 50};
    { Shot miss(h.m, far_start, dir); }
    // The one extra spare is the face's record, which was on no list and so was out of reach of
    // the first shot's destructor.
    EXPECT_EQ(zu_list_len(&re_nmgfree), spares_after_first + 1);
}

TEST(NmgRaySpares, TakenRecordsAreZeroFilled) {
    nmgfix::Box box;
    init_spares();
    // A used record full of stale values.
    auto *stale =
        static_cast<struct nmg_hitmiss *>(zu_calloc(1, sizeof(struct nmg_hitmiss), "stale"));
    stale->l.magic = HITMISS_HIT;
    stale->hit.hit_private = stale;
    stale->seg_mark = SEG_STOP;
    stale->partner = stale;
    stale->in_out = IN_IN;
    stale->in_plane_dist = 42.0;
    zu_list_append(&re_nmgfree, &stale->l);

    const point_t start = {-1, 0.3, 0.6};
    const vect_t dir = {1, 0, 0};
    Shot shot(box.m, start, dir);
    bool found = false;
    // A ray through two face interiors pairs no records, so a partner or SEG_STOP seen here could
    // only be left over from earlier use.
    for (const auto &list : {shot.hits(), shot.misses()}) {
        for (struct nmg_hitmiss *hm : list) {
            EXPECT_NE(hm->seg_mark, SEG_STOP);
            EXPECT_EQ(hm->partner, nullptr);
            if (hm == stale) found = true;
        }
    }
    // Without this the checks above would also pass if the stale record had never been taken.
    EXPECT_TRUE(found);
}

TEST(NmgRaySpares, EachThreadHasItsOwnList) {
    init_spares();
    // Empties this thread's list first, so that a record found there at the end could only have
    // come from the other thread.
    nmg_rt_free_spares();
    // The length is read inside the thread, where `re_nmgfree` names that thread's own list, and
    // is checked after the join. The -1 makes the test fail if it was never read.
    int in_thread = -1;
    std::thread t([&] {
        nmgfix::Box box;
        const point_t start = {-1, 0.3, 0.6};
        const vect_t dir = {1, 0, 0};
        { Shot shot(box.m, start, dir); }
        in_thread = zu_list_len(&re_nmgfree);
        // What is left here is freed when the thread ends.
    });
    t.join();
    EXPECT_GT(in_thread, 0);
    EXPECT_EQ(zu_list_len(&re_nmgfree), 0);
}

TEST(NmgRayModel, BicubicPatchHitOnTheSurface) {
    nmgfix::BicubicPatch patch;
    const zn_tol tol = nmgfix::std_tol();
    nmg_region_a(patch.r, &tol);
    // At (0.5, 0.5) the patch lies at z = (3/4)^2: the inner control points weigh 3/4 each way.
    const point_t start = {0.5, 0.5, -1};
    const vect_t dir = {0, 0, 1};
    Shot shot(patch.m, start, dir);
    auto hits = shot.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0]->hit.hit_dist, 1.5625, 1e-5);
    EXPECT_EQ(hits[0]->hit.hit_private, (void *)patch.fu->f_p);
    // Either direction is accepted, since the test does not fix which way the patch faces.
    EXPECT_TRUE(hits[0]->in_out == OUT_IN || hits[0]->in_out == IN_OUT);
    // The loops of a surface face are not examined.
    EXPECT_EQ(shot.slot(patch.v[0]->index), nullptr);

    const point_t aside = {3, 3, -1};
    Shot miss(patch.m, aside, dir);
    EXPECT_TRUE(miss.hits().empty());
}

// Runs the test body in a fresh temporary directory, so that debug plot files land there.
class InTempDir {
  public:
    // `mkdtemp` writes the final name into `tmpl`, so it must be a writable array, and `getcwd`
    // with a null buffer allocates the string that the destructor frees. The working directory
    // belongs to the whole process, so no other thread should depend on it meanwhile.
    InTempDir() {
        char tmpl[] = "/tmp/nmg_rt_XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(dir_.c_str()), 0);
    }
    // Goes back to the old directory before removing this one. Names starting with a dot are
    // skipped, which leaves out "." and "..". `rmdir` needs an empty directory, so anything
    // `unlink` cannot remove, such as a subdirectory, would keep it in place.
    ~InTempDir() {
        EXPECT_EQ(chdir(old_), 0);
        free(old_);
        if (DIR *d = opendir(dir_.c_str())) {
            while (struct dirent *e = readdir(d))
                if (e->d_name[0] != '.') unlink((dir_ + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    InTempDir(const InTempDir &) = delete;
    InTempDir &operator=(const InTempDir &) = delete;
    // Names of the files made so far that start with `prefix`.
    int count(const std::string &prefix) const {
        int n = 0;
        if (DIR *d = opendir(dir_.c_str())) {
            while (struct dirent *e = readdir(d))
                if (std::string(e->d_name).rfind(prefix, 0) == 0) n++;
            closedir(d);
        }
        return n;
    }

  private:
    std::string dir_;
    char *old_ = nullptr;
};

TEST(NmgRayModel, TracedShotsLogEveryStepAndPlotHits) {
    // Declared first so that it is destroyed last, after the shots that write the plot files.
    InTempDir tmp;
    nmgfix::Box box;
    LogCapture log(NMG_DEBUG_RT_ISECT);
    const point_t corner = {-1, -1, -1};
    const vect_t diagonal = {1, 1, 1};
    { Shot shot(box.m, corner, diagonal); }
    const point_t below = {0.5, -1, -1};
    const vect_t slant = {0, 1, 1};
    { Shot shot(box.m, below, slant); }
    // Both shots share one capture. The corner and the edge ray together have to produce the
    // messages, so each is searched for in the whole text and not in a fixed order.
    const std::string &t = log.text();
    EXPECT_NE(t.find("nmg_isect_ray_shell(done)"), std::string::npos);
    EXPECT_NE(t.find("vertex_neighborhood\n"), std::string::npos);
    EXPECT_NE(t.find("myhit->in_out: 0x41/OUT_IN\n"), std::string::npos);
    EXPECT_NE(t.find("hit_ins()\n  inserting:"), std::string::npos);
    EXPECT_GT(tmp.count("vert"), 0);
    EXPECT_GT(tmp.count("ray"), 0);
}

// The ray is fired once normally, then again over a copy of its data with empty lists and the same
// table, where the -x face's slot now holds a record in no known state. It all runs in the death
// test's child process, so the altered table does not reach the parent. `hit_private` is set so
// that a null one cannot be what ends the run.
TEST(NmgRayModelDeathTest, UnknownFaceRecordStateEndsInDiagnostics) {
    nmgfix::Box box;
    const point_t start = {-1, 0.3, 0.6};
    const vect_t dir = {1, 0, 0};
    EXPECT_DEATH(
        {
            LogCapture log;  // keeps the re-run's logging out of the test output
            struct nmg_hitmiss bogus = {};
            bogus.l.magic = 0x0badf00du;
            bogus.hit.hit_private = &bogus;
            Shot shot(box.m, start, dir, [&](char *) {});
            (void)shot;
            struct ray_data rd = shot.rd;
            ZU_LIST_INIT(&rd.hit_list);
            ZU_LIST_INIT(&rd.miss_list);
            rd.hitmiss[box.fu[4]->f_p->index] = &bogus;
            nmg_isect_ray_model(&rd, nullptr);
        },
        "End of diagnostics");
}

// A record with the given distance and state for a hand-made hit list.
struct nmg_hitmiss *make_record(double dist, void *priv) {
    auto *hm = static_cast<struct nmg_hitmiss *>(zu_calloc(1, sizeof(struct nmg_hitmiss), "rec"));
    hm->hit.hit_dist = dist;
    hm->hit.hit_private = priv;
    hm->l.magic = HITMISS_MISS;
    return hm;
}

TEST(NmgRayHitList, InsertionKeepsDistanceOrderAndTies) {
    nmgfix::Box box;
    struct ray_data rd = {};
    rd.magic = NMG_RAY_DATA_MAGIC;
    ZU_LIST_INIT(&rd.hit_list);
    ZU_LIST_INIT(&rd.miss_list);
    void *priv = box.v[0];
    // Inserted as 2, 1, 2, 3. `b` goes in front of `a`, `c` ties with `a` and must land behind it,
    // and `d` goes last, giving b, a, c, d.
    struct nmg_hitmiss *a = make_record(2.0, priv), *b = make_record(1.0, priv),
                       *c = make_record(2.0, priv), *d = make_record(3.0, priv);
    for (auto *hm : {a, b, c, d}) hit_ins(&rd, hm);
    std::vector<struct nmg_hitmiss *> order;
    struct nmg_hitmiss *hm;
    ZU_LIST_FOR(hm, nmg_hitmiss, &rd.hit_list) order.push_back(hm);
    EXPECT_EQ(order, (std::vector<struct nmg_hitmiss *>{b, a, c, d}));
    EXPECT_EQ(c->l.magic, HITMISS_HIT);
    EXPECT_EQ(c->hit.hit_magic, RT_HIT_MAGIC);
    // These records were made by hand, so they are freed and not given to the spares. The link is
    // the first field, so its address is also that of the allocation.
    while (!ZU_LIST_IS_EMPTY(&rd.hit_list)) {
        struct zu_list *lp = rd.hit_list.forw;
        zu_list_dequeue(lp);
        zu_free(lp, "rec");
    }
}

TEST(NmgRayHitList, PrintsRecordsAndMarks) {
    nmgfix::Box box;
    struct nmg_hitmiss *hm = make_record(1.5, box.v[0]);
    hm->l.magic = HITMISS_HIT;
    hm->in_out = OUT_IN;
    hm->seg_mark = SEG_START;
    struct zu_list hd;
    ZU_LIST_INIT(&hd);
    zu_list_insert(&hd, &hm->l);
    LogCapture log;
    nmg_rt_print_hitlist(&hd);
    const std::string &t = log.text();
    // Searching at position 0 only makes this a test that the text starts this way. The point
    // prints as zeros because the record was zero-filled.
    EXPECT_EQ(
        t.rfind("nmg/ray hit list:\n   dist:         1.5 pt=(0.000000 0.000000 0.000000) ", 0), 0u);
    EXPECT_NE(t.find("\tstate:OUT_IN SEG_START"), std::string::npos);
    zu_list_dequeue(&hm->l);
    zu_free(hm, "rec");
}

TEST(NmgRayHitListDeathTest, BadRecordsStopTheProcess) {
    struct Case {
        const char *name;
        uint32_t magic;
        bool with_private;
        const char *message;
    };
    // The first row is what a zero-filled record looks like, so one whose state was never set is
    // caught. The last message gives the magic in decimal and hex: 0x12345678 is 305419896.
    const Case cases[] = {
        {"miss-list magic", 0, true, "struct hitmiss has NMG_MISS_LIST magic #"},
        {"magic one", 1, true, "struct hitmiss has NMG_MISS_LIST magic #"},
        {"null private", HITMISS_SUB, false, "NULL hit_private in hitmiss struct"},
        {"foreign magic", 0x12345678u, true,
         "bad struct hitmiss magic: 305419896:\\(0x12345678\\)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct nmg_hitmiss hm = {};
        hm.l.magic = c.magic;
        // A record with a private pointer points at itself, as the check needs something other
        // than null there.
        hm.hit.hit_private = c.with_private ? &hm : nullptr;
        // The place passed in must come out at the front of the message. The call is made twice
        // because each expectation runs its own child and matches one pattern, first the reason
        // and then the closing line.
        EXPECT_DEATH(nmg_ck_hitmiss(&hm, "here", 7), std::string("here:7: ") + c.message);
        EXPECT_DEATH(nmg_ck_hitmiss(&hm, "here", 7), "NMG_CK_HITMISS: going down in flames");
    }
}

TEST(NmgRayModelDeathTest, WrongRayDataMagicIsFatal) {
    // All pointers and list heads are null too, so the magic has to be checked before they are
    // used.
    struct ray_data rd = {};
    EXPECT_DEATH(nmg_isect_ray_model(&rd, nullptr), "ray data");
}

}  // namespace

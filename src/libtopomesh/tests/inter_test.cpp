// Face intersection state: the 2D frame and its vertex cache, the vertexuse lists with their
// duals and distances, breaking vertices and edges in the plane, and the line of intersection
// against edges and vertices.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_mk.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;

// Builds small planar models with one face in each of two shells, runs one intersection step on
// them and checks how topology, lists and distances changed. FacePair creates the model and the
// intersection record, tests pick edgeuses by the labels of their ends, and the results are read
// from the faces, from the tables l1 and l2, and from the distance arrays indexed like those
// tables. The calls change the model they work on, so each table-driven case builds its own
// FacePair. Fatal stops run in a child process, apart from one test that catches the stop with
// setjmp to look at what it left behind.
struct Pt {
    char label;
    fastf_t x, y, z;
};

// One face in each of two shells of one model, vertices shared between them by label, both faces
// in the plane `plane` (their OT_SAME uses facing along its normal), with lines on every edge
// and face boxes; and an intersection state for the pair.
struct FacePair {
    // Declared first, so it is destroyed after the other members and after the destructor body.
    // The shells, faceuses and vertexuses referred to below belong to its model.
    nmgfix::ModelHolder mh;
    struct shell *s1 = nullptr;
    struct shell *s2 = nullptr;
    struct faceuse *fu1 = nullptr;
    struct faceuse *fu2 = nullptr;
    // Both faces are made through this one map, so a label used in both strings stands for one
    // vertex: "ABC" with "BAG" shares A and B. Tests for duals and shared vertices depend on this
    // sharing by pointer, not on equal coordinates.
    nmgtest::VertexMap v;
    struct zu_ptbl l1 {};
    struct zu_ptbl l2 {};
    // Value-initialised, so vert2d and twod start as null. Tests that expect no 2D cache to have
    // been built, and the destructor's cleanup of a record that was not prepared, start from that
    // state.
    struct nmg_inter_struct is {};

    FacePair(const std::string &face1, const std::string &face2, const std::vector<Pt> &pts,
             const plane_t plane = nullptr) {
        const zn_tol tol = nmgfix::std_tol();
        s1 = mh.s;
        s2 = nmg_msv(mh.r);
        fu1 = nmgtest::face_of(s1, face1, v);
        fu2 = nmgtest::face_of(s2, face2, v);
        // Points are set once both faces exist, because a label in pts may belong to either face.
        // The planes, boxes and edge lines below come afterwards since boxes and lines are
        // computed from these coordinates.
        for (const Pt &p : pts) nmg_vertex_g(v.at(p.label), p.x, p.y, p.z);
        const plane_t z_up = {0, 0, 1, 0};
        nmg_face_g(fu1, plane ? plane : z_up);
        nmg_face_g(fu2, plane ? plane : z_up);
        // The 2D frame puts the centre of the face's box at its origin, so the boxes have to be
        // there before a prep. A test that moves a vertex later keeps the box computed here.
        nmg_face_bb(fu1->f_p, &tol);
        nmg_face_bb(fu2->f_p, &tol);
        nmgfix::lines_for_all_edges(s1);
        nmgfix::lines_for_all_edges(s2);

        zu_ptbl_init(&l1, 64, "l1");
        zu_ptbl_init(&l2, 64, "l2");
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.tol = tol;
        is.l1 = &l1;
        is.l2 = &l2;
        is.s1 = s1;
        is.s2 = s2;
        is.fu1 = fu1;
        is.fu2 = fu2;
        is.mag_len = 32;
        // Entry i of mag1 belongs to entry i of l1, and mag2 goes with l2 in the same way. One
        // mag_len describes both arrays, so they must be allocated, and later grown, to the same
        // length.
        is.mag1 = unknown_dists(is.mag_len);
        is.mag2 = unknown_dists(is.mag_len);
    }
    ~FacePair() {
        // Runs in the destructor body, while the model is still alive. The arrays are freed
        // through the pointers in the record because enlisting can replace the ones allocated by
        // the constructor.
        nmg_isect2d_cleanup(&is);
        zu_ptbl_free(&l1);
        zu_ptbl_free(&l2);
        if (is.mag1) zu_free(is.mag1, "mag1");
        if (is.mag2) zu_free(is.mag2, "mag2");
    }
    // A copy would hold l1 and l2 pointers into the original object, and both destructors would
    // free the same distance arrays.
    FacePair(const FacePair &) = delete;
    FacePair &operator=(const FacePair &) = delete;

    static fastf_t *unknown_dists(size_t n) {
        fastf_t *d = static_cast<fastf_t *>(zu_malloc(n * sizeof(fastf_t), "mag"));
        // MAX_FASTF marks a distance as unknown. Enlisting a use with that value leaves a distance
        // stored earlier as it is, so a fresh array must hold it instead of zero, which is a real
        // distance.
        for (size_t i = 0; i < n; i++) d[i] = MAX_FASTF;
        return d;
    }

    struct vertex *V(char c) {
        return v.at(c);
    }

    // The edgeuse of fu running from vertex a to vertex b, or NULL.
    static struct edgeuse *eu_between(struct faceuse *fu, struct vertex *a, struct vertex *b) {
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // A loop can consist of a lone vertexuse instead of edgeuses. Its down_hd must not be
            // walked as an edgeuse list, so the kind of child is tested first.
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                // An edgeuse stores just its start; its end is the start of its mate. Direction
                // therefore counts: for the loop A-B-C, a search from A to B succeeds and one from
                // B to A gives null, since the reverse edgeuse lies in the opposite faceuse.
                if (eu->vu_p->v_p == a && eu->eumate_p->vu_p->v_p == b) return eu;
            }
        }
        return nullptr;
    }
    struct edgeuse *eu1(char a, char b) {
        return eu_between(fu1, V(a), V(b));
    }
    struct edgeuse *eu2(char a, char b) {
        return eu_between(fu2, V(a), V(b));
    }

    // The use of vertex vx in fu, or NULL.
    static struct vertexuse *use_in(struct vertex *vx, struct faceuse *fu) {
        struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &vx->vu_hd) {
            // A shared vertex has uses in both faces and on both sides of each, so the comparison
            // is with the faceuse and not the face. With several uses in fu, as at the end of a
            // crack, the first in the vertex's list is returned.
            if (nmg_find_fu_of_vu(vu) == fu) return vu;
        }
        return nullptr;
    }

    bool listed(const struct zu_ptbl &t, const struct vertexuse *vu) const {
        return zu_ptbl_locate(&t, vu) >= 0;
    }

    // Sets pt/dir of the line and their 2D images in fu's frame.
    void set_line(struct faceuse *fu, const point_t pt, const vect_t dir) {
        VMOVE(is.pt, pt);
        VMOVE(is.dir, dir);
        // The prep has to come before the two projections because it fills is.proj. The point is
        // mapped with the translation and the direction without it; shifting the direction by the
        // frame's origin would turn the line.
        nmg_isect2d_prep(&is, &fu->l.magic);
        MAT4X3PNT(is.pt2d, is.proj, is.pt);
        MAT4X3VEC(is.dir2d, is.proj, is.dir);
    }
};

int edge_count(const struct faceuse *fu) {
    int n = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        // Counts edgeuses, so an edge walked in both directions by one loop counts twice: the loop
        // "abcdedf" gives 7. Loops made of a single vertex add nothing, which lets tests tell a
        // new self-loop from a split edge.
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC) n += zu_list_len(&lu->down_hd);
    }
    return n;
}

int edgeuse_uses(const struct vertex *vx) {
    int n = 0;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &vx->vu_hd) {
        // The parent of a vertexuse may be a shell, a loopuse or an edgeuse, and the magic number
        // at its start tells which. Uses are counted over the whole model, so both sides of a face
        // contribute.
        if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC) n++;
    }
    return n;
}

int count_lines(const std::string &text, const std::string &needle) {
    int n = 0;
    // Counts occurrences and not lines: two hits on one line count as two. The search resumes one
    // character further on, so overlapping hits would be counted too.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

// ---- 2D frame and vertex cache ----

// A square tilted 45 degrees about x, in the plane -y + z = 0.
const std::vector<Pt> kTilted = {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 2, 2, 2}, {'D', 0, 2, 2},
                                 {'E', 5, 0, 0}, {'F', 6, 0, 0}, {'G', 6, 1, 1}};
// The unit normal of the plane y = z. The points of kTilted have equal y and z, for example C =
// (2,2,2), which gives -0.7071 x 2 + 0.7071 x 2 = 0, so both faces lie exactly in it.
const plane_t kTiltedPlane = {0, -M_SQRT1_2, M_SQRT1_2, 0};

TEST(Inter2dCache, ProjectionKeepsDistancesAndComputesEachVertexOnce) {
    FacePair fp("ABCD", "EFG", kTilted, kTiltedPlane);
    LogCapture log(NMG_DEBUG_POLYSECT);

    point_t a1, a2, c1;
    nmg_get_2d_vertex(a1, fp.V('A'), &fp.is, &fp.fu1->l.magic);
    nmg_get_2d_vertex(a2, fp.V('A'), &fp.is, &fp.fu1->l.magic);
    nmg_get_2d_vertex(c1, fp.V('C'), &fp.is, &fp.fu1->l.magic);

    // Compared exactly and not within a margin, because the second request for A must return the
    // stored coordinates and not a new computation.
    EXPECT_EQ(a1[0], a2[0]);
    EXPECT_EQ(a1[1], a2[1]);
    EXPECT_EQ(a1[2], 0.0);
    // The projection is a rigid motion of the face's plane onto z = 0
    EXPECT_NEAR(std::hypot(c1[0] - a1[0], c1[1] - a1[1]), std::sqrt(12.0), 1e-12);
    // Three requests were made, but A was asked for twice. One log entry for A and one for C shows
    // that the repeated request was answered from the cache.
    EXPECT_EQ(count_lines(log.text(), "2d #"), 2);
    EXPECT_NE(log.text().find("nmg_isect2d_prep(f="), std::string::npos);
    EXPECT_NE(log.text().find("N 0x + -0.707107y + 0.707107z = 0"), std::string::npos);
    EXPECT_EQ(fp.is.twod, &fp.fu1->f_p->l.magic);
}

TEST(Inter2dCache, FaceBoxCentreMapsToOrigin) {
    const plane_t z3 = {0, 0, 1, 3};
    FacePair fp("ABCD", "EFG",
                {{'A', 10, 20, 3},
                 {'B', 14, 20, 3},
                 {'C', 14, 24, 3},
                 {'D', 10, 24, 3},
                 {'E', 0, 0, 3},
                 {'F', 1, 0, 3},
                 {'G', 1, 1, 3}},
                z3);
    point_t a, c;
    nmg_get_2d_vertex(a, fp.V('A'), &fp.is, &fp.fu1->l.magic);
    nmg_get_2d_vertex(c, fp.V('C'), &fp.is, &fp.fu1->l.magic);
    // The box centre is (12, 22, 3), halfway between A and C, so their images must be opposite
    // each other about the origin and add up to zero. Testing the sum leaves the frame free to be
    // turned within the plane.
    EXPECT_NEAR(a[0] + c[0], 0.0, 1e-12);
    EXPECT_NEAR(a[1] + c[1], 0.0, 1e-12);
}

TEST(Inter2dCache, VertexMadeAfterThePrepGrowsTheCache) {
    FacePair fp("ABCD", "EFG", kTilted, kTiltedPlane);
    point_t before, after;
    nmg_get_2d_vertex(before, fp.V('C'), &fp.is, &fp.fu1->l.magic);
    const size_t first_size = fp.is.maxindex;
    // The prep leaves room for twice the current maxindex, so some vertices can be added before
    // the cache has to grow.
    EXPECT_EQ(first_size, 2 * static_cast<size_t>(fp.mh.m->maxindex));

    // Make wire edges until a vertex's index lies past the cache
    struct vertex *late = nullptr;
    while (!late) {
        struct edgeuse *eu = nmg_me(nullptr, nullptr, fp.s1);
        struct vertex *vx = eu->vu_p->v_p;
        // New wire edges add structures to the model and so push the indices up. The loop stops at
        // the first start vertex whose index has no slot in the cache, which is what forces the
        // growth below.
        if (static_cast<size_t>(vx->index) >= first_size) late = vx;
    }
    nmg_vertex_g(late, 1, 1, 1);  // in the tilted plane

    LogCapture log(NMG_DEBUG_POLYSECT);
    point_t p;
    nmg_get_2d_vertex(p, late, &fp.is, &fp.fu1->l.magic);
    // The new size comes from the model's present maxindex, which the wire edges have raised, and
    // not from the old cache size. The factor is 4 here and 2 at the first prep.
    EXPECT_EQ(fp.is.maxindex, 4 * static_cast<size_t>(fp.mh.m->maxindex));
    EXPECT_NE(log.text().find("extending vert2d array"), std::string::npos);
    // (1, 1, 1) is the middle of A-C
    point_t a;
    nmg_get_2d_vertex(a, fp.V('A'), &fp.is, &fp.fu1->l.magic);
    nmg_get_2d_vertex(after, fp.V('C'), &fp.is, &fp.fu1->l.magic);
    // Growing must not disturb coordinates already handed out: C has to come back bit for bit,
    // otherwise points taken before and after the growth would belong to slightly different
    // frames.
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NEAR(p[0], (a[0] + after[0]) / 2, 1e-12);
    EXPECT_NEAR(p[1], (a[1] + after[1]) / 2, 1e-12);
}

TEST(Inter2dCache, EdgeFrameRunsAlongTheLine) {
    FacePair fp("ABCD", "EFG", kTilted, kTiltedPlane);
    struct edgeuse *eu = fp.eu2('E', 'F');
    ASSERT_NE(eu, nullptr);
    LogCapture log;
    nmg_isect2d_prep(&fp.is, &eu->l.magic);
    EXPECT_NE(log.text().find("2d prep for edgeuse\n"), std::string::npos);
    // The cache is tied to the edge and not to the edgeuse passed in, just as it is tied to the
    // face for a faceuse. Either side of the same element therefore refers to the same
    // association.
    EXPECT_EQ(fp.is.twod, &eu->e_p->magic);
}

struct FatalCase {
    const char *name;
    // A plain function pointer, so the lambdas in the tables capture nothing and get what they
    // need from the FacePair built for the case.
    void (*run)(FacePair &fp);
    const char *message;
};

TEST(Inter2dCacheDeathTest, InconsistentUsesStop) {
    const FatalCase cases[] = {
        {"other face than the cache's",
         [](FacePair &fp) {
             point_t p;
             nmg_isect2d_prep(&fp.is, &fp.fu1->l.magic);
             nmg_get_2d_vertex(p, fp.V('E'), &fp.is, &fp.fu2->l.magic);
         },
         "2d association mismatch"},
        {"use of another kind", [](FacePair &fp) { nmg_isect2d_prep(&fp.is, &fp.s1->l.magic); },
         "bad assoc_use magic"},
        {"vertex without a point",
         [](FacePair &fp) {
             point_t p;
             // A wire edge made with null vertices gets new ones without a point. The start vertex
             // of such an edge also serves elsewhere in these tests as a vertex that has no use in
             // the face under test.
             struct vertex *bare = nmg_me(nullptr, nullptr, fp.s1)->vu_p->v_p;
             nmg_get_2d_vertex(p, bare, &fp.is, &fp.fu1->l.magic);
         },
         "vertex with no geometry"},
        {"vertex far off the face's plane",
         [](FacePair &fp) {
             point_t p;
             // Height 1 is far beyond the 10 tolerances that are still accepted. Compare the test
             // below, where 0.002 is 4 tolerances of 0.0005 and leads to a log message instead of
             // a stop.
             nmg_vertex_g(fp.V('E'), 5, 0, 1);
             nmg_get_2d_vertex(p, fp.V('E'), &fp.is, &fp.fu2->l.magic);
         },
         "3D->2D point projection error"},
        {"vertex index past the model",
         [](FacePair &fp) {
             point_t p;
             // The index is written directly to get a value beyond what the model has given out.
             // It also exceeds the 2 x maxindex slots of a new cache, yet unlike the late vertex
             // of the growth test it must end in a stop.
             fp.V('A')->index = 3 * fp.mh.m->maxindex;
             nmg_get_2d_vertex(p, fp.V('A'), &fp.is, &fp.fu1->l.magic);
         },
         "array overrun"},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, which is why the FacePair is built inside it and
        // the damage done by a case does not reach the next one. The child must exit with status
        // 12 and print a text that matches the message.
        EXPECT_EXIT(
            {
                FacePair fp("ABC", "EFG",
                            {{'A', 0, 0, 0},
                             {'B', 1, 0, 0},
                             {'C', 0, 1, 0},
                             {'E', 5, 0, 0},
                             {'F', 6, 0, 0},
                             {'G', 6, 1, 0}});
                c.run(fp);
            },
            testing::ExitedWithCode(12), c.message);
    }
}

TEST(Inter2dCache, SlightlyOffPlaneVertexIsLoggedButKept) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 1, 0, 0},
                 {'C', 0, 1, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    nmg_vertex_g(fp.V('C'), 0, 1, 0.002);  // 4 tolerances off, inside 10
    LogCapture log;
    point_t p;
    nmg_get_2d_vertex(p, fp.V('C'), &fp.is, &fp.fu1->l.magic);
    EXPECT_NE(log.text().find("nmg_get_2d_vertex ERROR #"), std::string::npos);
    // The height left over after projection is dropped and set to exactly zero, so later 2D work
    // sees a flat point even though C itself is 0.002 off the plane.
    EXPECT_EQ(p[2], 0.0);
}

// ---- Cleanup and the cache left behind by a caught fatal stop ----

// Builds a cache on a record in this frame and stops fatally before its cleanup.
void prep_then_stop(struct faceuse *fu, struct faceuse *other, struct vertex *vx) {
    struct nmg_inter_struct is;
    // The record lives on the stack, so it must be cleared before the prep; a leftover value in
    // vert2d would look like a cache that is already there.
    std::memset(&is, 0, sizeof is);
    is.magic = NMG_INTER_STRUCT_MAGIC;
    is.tol = nmgfix::std_tol();
    // The cache made here outlives the record. The fatal stop jumps out of this function, the
    // record is gone with its frame, and the array can then be released just through
    // nmg_isect2d_final_cleanup, which takes no record.
    nmg_isect2d_prep(&is, &fu->l.magic);
    point_t p;
    nmg_get_2d_vertex(p, vx, &is, &other->l.magic);  // mismatch: zu_bomb
}

std::string bomb_message;

int note_bomb(void *, void *data) {
    // The message is copied into a string because the hook runs before control returns to the
    // test, which reads it later. A null message becomes an empty string and so fails the text
    // check instead of crashing.
    bomb_message = data ? static_cast<const char *>(data) : "";
    return 0;
}

TEST(Inter2dCleanup, FinalCleanupFreesACacheLeftByAFatalStopOnce) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 1, 0, 0},
                 {'C', 0, 1, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    // A cache left by an earlier test in this process would be released during the counting below
    // and upset it, so it is cleared first.
    nmg_isect2d_final_cleanup();  // nothing from earlier tests

    // The present hooks are put aside so that note_bomb alone hears of the stop, and are put back
    // afterwards for the tests that follow.
    zu_hook_list saved = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&saved);
    zu_bomb_delete_all_hooks();
    bomb_message.clear();
    zu_bomb_add_hook(note_bomb, nullptr);
    volatile bool stopped = false;
    {
        LogCapture log;
        testing::internal::CaptureStderr();
        const int w = zu_parallel_id();
        // With this flag set a fatal stop jumps back to the buffer of this worker instead of
        // ending the process with status 12. It must be cleared again below, since the buffer is
        // useless once this function has returned.
        zu_setjmp_valid[w] = 1;
        if (setjmp(zu_jmpbuf[w]) == 0) {
            prep_then_stop(fp.fu1, fp.fu2, fp.V('E'));
        } else {
            stopped = true;
        }
        zu_setjmp_valid[w] = 0;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(bomb_message.find("2d association mismatch"), std::string::npos);
    // The hooks are restored before the ASSERT below, because a failing ASSERT returns at once and
    // would leave note_bomb installed for later tests.
    zu_bomb_restore_hooks(&saved);
    zu_hook_delete_all(&saved);
    ASSERT_TRUE(stopped);

    const uint64_t frees = zu_n_free;
    nmg_isect2d_final_cleanup();
    // One free is the abandoned vertex array. The second call must free nothing, which shows that
    // the pointer was forgotten and the array is not released twice.
    EXPECT_EQ(zu_n_free, frees + 1);
    nmg_isect2d_final_cleanup();
    EXPECT_EQ(zu_n_free, frees + 1);
}

TEST(Inter2dCleanup, CleanupLeavesNothingForTheFinalCleanup) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 1, 0, 0},
                 {'C', 0, 1, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    nmg_isect2d_final_cleanup();
    uint64_t frees = zu_n_free;
    nmg_isect2d_final_cleanup();  // never intersected: nothing to do
    EXPECT_EQ(zu_n_free, frees);

    nmg_isect2d_prep(&fp.is, &fp.fu1->l.magic);
    // A second prep for another face replaces the cache
    nmg_isect2d_prep(&fp.is, &fp.fu2->l.magic);
    // The record now belongs to the face of fu2. The count checked at the end would rise if the
    // cache of the first face, or the one cleaned up below, were still waiting for the final
    // cleanup.
    EXPECT_EQ(fp.is.twod, &fp.fu2->f_p->l.magic);
    nmg_isect2d_cleanup(&fp.is);
    EXPECT_EQ(fp.is.vert2d, nullptr);
    EXPECT_EQ(fp.is.twod, nullptr);
    frees = zu_n_free;
    nmg_isect2d_final_cleanup();
    EXPECT_EQ(zu_n_free, frees);
}

// ---- Vertexuse lists ----

TEST(InterEnlist, OneEntryPerUseAndKnownDistancesOverwrite) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 1, 0, 0},
                 {'C', 0, 1, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    struct vertexuse *vu = fp.eu1('A', 'B')->vu_p;
    struct {
        fastf_t dist;
        fastf_t stored;
    } steps[] = {{MAX_FASTF, MAX_FASTF}, {2.5, 2.5}, {MAX_FASTF, 2.5}, {3.0, 3.0}};
    for (const auto &s : steps) {
        nmg_enlist_one_vu(&fp.is, vu, s.dist);
        ASSERT_EQ(fp.l1.count, 1);
        EXPECT_EQ(fp.is.mag1[0], s.stored);
    }
    // Enlisting one use touches the list of the shell that holds it and adds no dual to the other;
    // nmg_enlist_vu is the call that fills both.
    EXPECT_EQ(fp.l2.count, 0);

    struct vertexuse *vu2 = fp.eu2('E', 'F')->vu_p;
    nmg_enlist_one_vu(&fp.is, vu2, 7.0);
    ASSERT_EQ(fp.l2.count, 1);
    EXPECT_EQ(fp.is.mag2[0], 7.0);
}

TEST(InterEnlist, DistanceArraysGrowWithTheLists) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 1, 0, 0},
                 {'C', 0, 1, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    zu_free(fp.is.mag1, "mag1");
    zu_free(fp.is.mag2, "mag2");
    fp.is.mag1 = fp.is.mag2 = nullptr;
    // Starting at length 0 makes the first entry trigger the growth. The length goes to 2 with the
    // first entry and to 4 with the second, although index 1 would still fit in 2 slots: it stays
    // ahead of the number of entries.
    fp.is.mag_len = 0;

    LogCapture log;
    nmg_enlist_one_vu(&fp.is, fp.eu1('A', 'B')->vu_p, 1.0);
    EXPECT_NE(log.text().find("Array for distances to vertexuses is too small (0)"),
              std::string::npos);
    EXPECT_EQ(fp.is.mag_len, 2u);
    EXPECT_EQ(fp.is.mag1[0], 1.0);
    EXPECT_EQ(fp.is.mag1[1], MAX_FASTF);
    // mag2 grows along with mag1 even though l2 has no entry, because both share mag_len. The new
    // slots are filled with the unknown mark; uninitialised values would pass for distances.
    EXPECT_EQ(fp.is.mag2[0], MAX_FASTF);

    nmg_enlist_one_vu(&fp.is, fp.eu1('B', 'C')->vu_p, 2.0);
    EXPECT_EQ(fp.is.mag_len, 4u);
    EXPECT_EQ(fp.is.mag1[1], 2.0);
    EXPECT_EQ(fp.is.mag1[3], MAX_FASTF);
    EXPECT_EQ(fp.is.mag2[3], MAX_FASTF);
}

TEST(InterEnlist, DualIsFoundOrMadeInTheOtherFace) {
    // A-B of face 1 and A-B of face 2 share the vertices A and B
    FacePair fp("ABC", "BAG", {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 1, 0}, {'G', 1, -1, 0}});
    struct vertexuse *vu_a = fp.eu1('A', 'B')->vu_p;
    struct vertexuse *dual = nmg_enlist_vu(&fp.is, vu_a, nullptr, 4.0);
    // The loop of face 2 is B-A-G, so its use of A belongs to the edgeuse from A to G. The shared
    // edge runs from B to A there and starts with the use of B.
    EXPECT_EQ(dual, fp.eu2('A', 'G')->vu_p);
    EXPECT_TRUE(fp.listed(fp.l1, vu_a));
    EXPECT_TRUE(fp.listed(fp.l2, dual));
    EXPECT_EQ(fp.is.mag1[zu_ptbl_locate(&fp.l1, vu_a)], 4.0);
    EXPECT_EQ(fp.is.mag2[zu_ptbl_locate(&fp.l2, dual)], 4.0);

    // C of face 1 is on nothing of face 2: a self-loop there
    struct vertexuse *vu_c = fp.eu1('C', 'A')->vu_p;
    struct vertexuse *made = nmg_enlist_vu(&fp.is, vu_c, nullptr, MAX_FASTF);
    EXPECT_EQ(nmg_find_fu_of_vu(made), fp.fu2);
    // No dual was passed and face 2 has no use of C, so one is made as a loop of a single vertex.
    // OT_BOOLPLACE marks such a loop as placed by the intersection and not as a boundary of the
    // face.
    EXPECT_EQ(*made->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_EQ(made->up.lu_p->orientation, OT_BOOLPLACE);
}

TEST(InterEnlist, WireWorkFindsTheVertexInTheOtherShell) {
    FacePair fp("ABC", "BAG", {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 1, 0}, {'G', 1, -1, 0}});
    // Without a second faceuse the dual is looked for in the whole of shell 2. It may then be a
    // use on either side of face 2, so the checks below ask for the shell and the vertex and not
    // for a particular use.
    fp.is.fu2 = nullptr;
    LogCapture log;
    struct vertexuse *vu_a = fp.eu1('A', 'B')->vu_p;
    struct vertexuse *dual = nmg_enlist_vu(&fp.is, vu_a, nullptr, MAX_FASTF);
    EXPECT_EQ(nmg_find_s_of_vu(dual), fp.s2);
    EXPECT_EQ(dual->v_p, fp.V('A'));
    EXPECT_NE(log.text().find("QUESTION: What do I search for wire intersections?"),
              std::string::npos);
}

TEST(InterEnlistDeathTest, InconsistentUsesStop) {
    const FatalCase cases[] = {
        {"dual is the use itself",
         [](FacePair &fp) {
             struct vertexuse *vu = fp.eu1('A', 'B')->vu_p;
             nmg_enlist_vu(&fp.is, vu, vu, MAX_FASTF);
         },
         "vu == dualvu"},
        {"use in neither shell",
         [](FacePair &fp) {
             // A new shell holds a lone vertexuse, which gives a valid use that lies in neither s1
             // nor s2.
             struct shell *s3 = nmg_msv(fp.mh.r);
             nmg_enlist_vu(&fp.is, s3->vu_p, nullptr, MAX_FASTF);
         },
         "vu is not in s1 or s2"},
        {"one use in neither shell",
         [](FacePair &fp) {
             struct shell *s3 = nmg_msv(fp.mh.r);
             nmg_enlist_one_vu(&fp.is, s3->vu_p, MAX_FASTF);
         },
         "nmg_enlist_one_vu: vu is not in s1 or s2"},
        {"use outside fu1",
         [](FacePair &fp) {
             // The record now names the opposite side of face 1, while eu1 still searches the
             // original side. The use is in the right shell and face but in the wrong faceuse,
             // which is enough to stop.
             fp.is.fu1 = fp.fu1->fumate_p;
             nmg_enlist_vu(&fp.is, fp.eu1('A', 'B')->vu_p, nullptr, MAX_FASTF);
         },
         "vu/fu1 mismatch"},
        {"dual of another vertex",
         [](FacePair &fp) {
             // The loop B-A-G starts its edgeuse B-A at B, so the dual offered for A is a use of
             // B.
             nmg_enlist_vu(&fp.is, fp.eu1('A', 'B')->vu_p, fp.eu2('B', 'A')->vu_p, MAX_FASTF);
         },
         "dual vu has different vertex"},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                FacePair fp("ABC", "BAG",
                            {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 1, 0}, {'G', 1, -1, 0}});
                c.run(fp);
            },
            testing::ExitedWithCode(12), c.message);
    }
}

// ---- Dual vertexuses ----

TEST(InterDualVu, VertexInsideTwoEdgesSplitsBoth) {
    // Face 1 has a crack 3-4-3 running down from the top edge; P lies inside both crack edges
    FacePair fp("abcdedf", "EFG",
                {{'a', 0, 0, 0},
                 {'b', 4, 0, 0},
                 {'c', 4, 4, 0},
                 {'d', 2, 4, 0},
                 {'e', 2, 1, 0},
                 {'f', 0, 4, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    struct vertex *p = nmg_me(nullptr, nullptr, fp.s2)->vu_p->v_p;
    nmg_vertex_g(p, 2, 2, 0);
    const int edges = edge_count(fp.fu1);

    struct vertexuse *vu = nmg_make_dualvu(p, fp.fu1, &fp.is.tol);
    // The face starts with 7 edgeuses. P = (2,2) lies on the way down from d = (2,4) to e = (2,1)
    // and on the way back, and each of the two gets cut, which gives 9. Stopping at the first hit
    // would leave the crack with one side split.
    EXPECT_EQ(edge_count(fp.fu1), edges + 2);
    ASSERT_EQ(*vu->up.magic_p, NMG_EDGEUSE_MAGIC);
    // The second split is of e-d, whose new piece runs from P to d
    EXPECT_EQ(vu->up.eu_p->eumate_p->vu_p->v_p, fp.V('d'));
    EXPECT_EQ(nmg_find_fu_of_vu(vu), fp.fu1);
    EXPECT_EQ(fp.eu1('d', 'e'), nullptr);  // d-e is now d-P and P-e
}

TEST(InterDualVu, ExistingUseIsReturnedAndLoneVertexGetsASelfLoop) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 2, 0, 0},
                 {'C', 0, 2, 0},
                 {'E', 5, 0, 0},
                 {'F', 6, 0, 0},
                 {'G', 6, 1, 0}});
    // B already has a use in the loop A-B-C, the one that starts B-C, and this must be returned
    // without changing the face.
    EXPECT_EQ(nmg_make_dualvu(fp.V('B'), fp.fu1, &fp.is.tol), fp.eu1('B', 'C')->vu_p);

    struct vertex *q = nmg_me(nullptr, nullptr, fp.s2)->vu_p->v_p;
    nmg_vertex_g(q, 0.5, 0.5, 0);
    const int loops = zu_list_len(&fp.fu1->lu_hd);
    LogCapture log(NMG_DEBUG_POLYSECT);
    struct vertexuse *vu = nmg_make_dualvu(q, fp.fu1, &fp.is.tol);
    EXPECT_EQ(zu_list_len(&fp.fu1->lu_hd), loops + 1);
    ASSERT_EQ(*vu->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_EQ(vu->up.lu_p->up.fu_p, fp.fu1);
    // The new self-loop must have loop geometry as well as topology. The point (0.5, 0.5) is
    // inside the triangle, away from its vertices and edges, so nothing else could take it.
    EXPECT_NE(vu->up.lu_p->l_p->lg_p, nullptr);
    EXPECT_NE(log.text().find("nmg_make_dualvu is making a self_loop"), std::string::npos);
}

// ---- Breaking in the plane ----

const std::vector<Pt> kTriangles = {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 2, 0},
                                    {'E', 5, 0, 0}, {'F', 6, 0, 0}, {'G', 6, 1, 0}};

TEST(InterBreakEu, VertexInsideBreaksAndVertexAtAnEndMerges) {
    struct Case {
        const char *name;
        fastf_t x;
        bool breaks;
    } cases[] = {{"inside", 1.0, true}, {"within tolerance of the start", 0.0002, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FacePair fp("ABC", "EFG", kTriangles);
        struct vertex *w = nmg_me(nullptr, nullptr, fp.s2)->vu_p->v_p;
        nmg_vertex_g(w, c.x, 0, 0);
        struct edgeuse *eu = fp.eu1('A', 'B');
        struct edgeuse *new_eu = nmg_break_eu_on_v(eu, w, fp.fu1, &fp.is);
        // A null result does not mean that nothing happened. On a break the given edgeuse keeps
        // its start and is shortened to A-w, and the new one runs from w to B. On a merge there is
        // no new edgeuse, but the start of the given one has become w.
        if (c.breaks) {
            ASSERT_NE(new_eu, nullptr);
            EXPECT_EQ(new_eu->vu_p->v_p, w);
            EXPECT_EQ(eu->eumate_p->vu_p->v_p, w);
            EXPECT_EQ(edge_count(fp.fu1), 4);
        } else {
            EXPECT_EQ(new_eu, nullptr);
            EXPECT_EQ(eu->vu_p->v_p, w);  // A was merged into w
            EXPECT_EQ(edge_count(fp.fu1), 3);
        }
    }
}

TEST(InterBreakEg, EveryEdgeOnTheLineBreaksAtAVertexInside) {
    struct Case {
        const char *name;
        fastf_t x;
        int edges;
        bool merged_with_a;
    } cases[] = {{"inside", 1.0, 4, false},
                 {"at the start", 0.0001, 3, true},
                 {"beyond the end", 3.0, 3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FacePair fp("ABC", "EFG", kTriangles);
        struct vertex *w = nmg_me(nullptr, nullptr, fp.s2)->vu_p->v_p;
        nmg_vertex_g(w, c.x, 0, 0);
        struct edgeuse *eu = fp.eu1('A', 'B');
        // The call is given a line and not an edge, so lying on the line is not enough. (3,0,0) is
        // on the line of A-B but past B at x = 2 and changes nothing; x = 1 splits the edge, and x
        // = 0.0001 is within tolerance of A and merges with it.
        nmg_break_eg_on_v(eu->g.lseg_p, w, &fp.is.tol);
        EXPECT_EQ(edge_count(fp.fu1), c.edges);
        EXPECT_EQ(eu->vu_p->v_p == w, c.merged_with_a);
        if (c.edges == 4) {
            EXPECT_EQ(eu->eumate_p->vu_p->v_p, w);
        }
    }
}

TEST(InterVertFace, VertexOnAnEdgeBreaksItAndListsBothUses) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 2, 0, 0},
                 {'C', 0, 2, 0},
                 {'E', 1, 0, 0},
                 {'F', 1, -1, 0},
                 {'G', 2, -1, 0}});
    struct vertexuse *vu_e = fp.eu2('E', 'F')->vu_p;
    nmg_isect_vert2p_face2p(&fp.is, vu_e, fp.fu1);
    struct edgeuse *piece = fp.eu1('E', 'B');
    ASSERT_NE(piece, nullptr);
    EXPECT_NE(fp.eu1('A', 'E'), nullptr);
    // Both sides are recorded: the use passed in goes to the list of its own shell, and the use of
    // E that the break created in face 1, at the start of E-B, goes to the other.
    EXPECT_TRUE(fp.listed(fp.l2, vu_e));
    EXPECT_TRUE(fp.listed(fp.l1, piece->vu_p));
}

TEST(InterVertFace, VertexMergedIntoALoopVertexIsListedWithoutASelfLoop) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 2, 0, 0},
                 {'C', 0, 2, 0},
                 {'E', 9, 9, 0},
                 {'F', 1, -1, 0},
                 {'G', 2, -1, 0}});
    // E within tolerance of the start of the loop's first edgeuse: the merge happens while that
    // edgeuse is tested, after its start was passed over
    struct loopuse *lu = reinterpret_cast<struct loopuse *>(fp.fu1->lu_hd.forw);
    struct edgeuse *first = reinterpret_cast<struct edgeuse *>(lu->down_hd.forw);
    const fastf_t *at = first->vu_p->v_p->vg_p->coord;
    // E is placed relative to whichever vertex starts the loop, so the test does not depend on how
    // the loop was built. The coordinates are read before the call, because the merge replaces
    // that vertex by E.
    nmg_vertex_g(fp.V('E'), at[0] + 0.0002, at[1], 0);
    struct vertexuse *vu_e = fp.eu2('E', 'F')->vu_p;

    nmg_isect_vert2p_face2p(&fp.is, vu_e, fp.fu1);
    // Still one loop: the merge itself gave face 1 a use of E. Treating E as unmatched would add a
    // self-loop at a corner that the boundary already passes through.
    EXPECT_EQ(zu_list_len(&fp.fu1->lu_hd), 1);
    EXPECT_EQ(first->vu_p->v_p, vu_e->v_p);
    EXPECT_TRUE(fp.listed(fp.l1, first->vu_p));
    EXPECT_TRUE(fp.listed(fp.l2, vu_e));
}

TEST(InterVertFace, VertexOnNothingGetsAVertexLoop) {
    FacePair fp("ABC", "EFG",
                {{'A', 0, 0, 0},
                 {'B', 2, 0, 0},
                 {'C', 0, 2, 0},
                 {'E', 0.5, 0.5, 0},
                 {'F', 1, -1, 0},
                 {'G', 2, -1, 0}});
    struct vertexuse *vu_e = fp.eu2('E', 'F')->vu_p;
    nmg_isect_vert2p_face2p(&fp.is, vu_e, fp.fu1);
    ASSERT_EQ(zu_list_len(&fp.fu1->lu_hd), 2);
    struct vertexuse *dual = FacePair::use_in(vu_e->v_p, fp.fu1);
    ASSERT_NE(dual, nullptr);
    // E = (0.5, 0.5) is inside the triangle and on none of its edges, so there is nothing to break
    // or merge. The face gets a loop of one vertex, and this new use is what l1 receives.
    EXPECT_EQ(*dual->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_TRUE(fp.listed(fp.l1, dual));
}

// Edge 1 from A to C and edge 2 from B to D along one line (A, B, C, D in that order).
const std::vector<Pt> kOverlap = {{'A', 0, 0, 0}, {'C', 2, 0, 0}, {'E', 1, -1, 0},
                                  {'B', 1, 0, 0}, {'D', 3, 0, 0}, {'F', 2, 1, 0}};

TEST(InterColinear, OverlappingEdgesAreCutAtEachOthersEndsAndJoined) {
    FacePair fp("ACE", "BDF", kOverlap);
    struct edgeuse *eu1 = fp.eu1('A', 'C');
    struct edgeuse *eu2 = fp.eu2('B', 'D');
    struct zu_ptbl t1, t2;
    zu_ptbl_init(&t1, 8, "t1");
    zu_ptbl_init(&t2, 8, "t2");
    EXPECT_EQ(nmg_isect_2colinear_edge2p(eu1, eu2, fp.fu2, &fp.is, &t1, &t2), 4);
    // The tables are released before the ASSERT lines, which leave the function when they fail.
    zu_ptbl_free(&t1);
    zu_ptbl_free(&t2);

    struct edgeuse *bc1 = fp.eu1('B', 'C');
    struct edgeuse *bc2 = fp.eu2('B', 'C');
    ASSERT_NE(bc1, nullptr);
    ASSERT_NE(bc2, nullptr);
    EXPECT_NE(fp.eu1('A', 'B'), nullptr);
    EXPECT_NE(fp.eu2('C', 'D'), nullptr);
    // The cuts leave A-B and B-C in face 1 and B-C and C-D in face 2. The stretch from x = 1 to x
    // = 2 must end up as one edge used by both faces, not as two edges that merely coincide.
    EXPECT_EQ(bc1->e_p, bc2->e_p);
    // B and C are listed in both shells
    EXPECT_TRUE(fp.listed(fp.l1, bc1->vu_p));
    EXPECT_TRUE(fp.listed(fp.l2, bc2->vu_p));
}

TEST(InterEdgeEdge, ResultsAndWhereTheGivenEdgesEnd) {
    struct Case {
        const char *name;
        const char *face1, *face2;
        std::vector<Pt> pts;
        char e1a, e1b, e2a, e2b;
        // Bits that tell which of the two edges was cut, or that they meet at a common vertex. A
        // cut edgeuse keeps its start and now ends at the cut, which is why the end points below
        // show where it happened.
        int ret;
        fastf_t end1[2], end2[2];  // where eu1 and eu2 end afterwards
    };
    // P-Q from (0,0) to (2,2) and S-T from (0,2) to (2,0) meet at (1,1), which lies inside both.
    // With Q at (1,1) just edge 2 is cut. With Q at (0.5, 0.5) edge 1 stops short, but its line
    // still crosses edge 2 and cuts it at (1,1), while edge 1 keeps its end.
    const Case cases[] = {
        {"interiors cross",
         "PQR",
         "STU",
         {{'P', 0, 0, 0},
          {'Q', 2, 2, 0},
          {'R', -1, 2, 0},
          {'S', 0, 2, 0},
          {'T', 2, 0, 0},
          {'U', 3, 3, 0}},
         'P',
         'Q',
         'S',
         'T',
         SPLIT1 | SPLIT2,
         {1, 1},
         {1, 1}},
        {"end of edge 1 inside edge 2",
         "PQR",
         "STU",
         {{'P', 0, 0, 0},
          {'Q', 1, 1, 0},
          {'R', -1, 1, 0},
          {'S', 0, 2, 0},
          {'T', 2, 0, 0},
          {'U', 3, 3, 0}},
         'P',
         'Q',
         'S',
         'T',
         SPLIT2,
         {1, 1},
         {1, 1}},
        {"end of edge 2 inside edge 1",
         "PQR",
         "STU",
         {{'P', 0, 0, 0},
          {'Q', 2, 2, 0},
          {'R', -1, 2, 0},
          {'S', 1, 1, 0},
          {'T', 2, 0, 0},
          {'U', 3, 0, 0}},
         'P',
         'Q',
         'S',
         'T',
         SPLIT1,
         {1, 1},
         {2, 0}},
        {"edge 1's line crosses edge 2",
         "PQR",
         "STU",
         {{'P', 0, 0, 0},
          {'Q', 0.5, 0.5, 0},
          {'R', -1, 2, 0},
          {'S', 0, 2, 0},
          {'T', 2, 0, 0},
          {'U', 3, 3, 0}},
         'P',
         'Q',
         'S',
         'T',
         SPLIT2,
         {0.5, 0.5},
         {1, 1}},
        {"parallel apart",
         "PQR",
         "STU",
         {{'P', 0, 0, 0},
          {'Q', 1, 0, 0},
          {'R', 0, -1, 0},
          {'S', 0, 2, 0},
          {'T', 2, 2, 0},
          {'U', 2, 3, 0}},
         'P',
         'Q',
         'S',
         'T',
         0,
         {1, 0},
         {2, 2}},
        {"one shared vertex",
         "PQR",
         "PTU",
         {{'P', 0, 0, 0}, {'Q', 2, 2, 0}, {'R', -1, 2, 0}, {'T', 2, -1, 0}, {'U', 3, 0, 0}},
         'P',
         'Q',
         'P',
         'T',
         SHARED_V,
         {2, 2},
         {2, -1}},
        {"collinear overlap",
         "ACE",
         "BDF",
         kOverlap,
         'A',
         'C',
         'B',
         'D',
         SPLIT1 | SPLIT2,
         {1, 0},
         {2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FacePair fp(c.face1, c.face2, c.pts);
        struct edgeuse *eu1 = fp.eu1(c.e1a, c.e1b);
        struct edgeuse *eu2 = fp.eu2(c.e2a, c.e2b);
        ASSERT_NE(eu1, nullptr);
        ASSERT_NE(eu2, nullptr);
        EXPECT_EQ(nmg_isect_edge2p_edge2p(&fp.is, eu1, eu2, fp.fu1, fp.fu2), c.ret);
        const fastf_t *p1 = eu1->eumate_p->vu_p->v_p->vg_p->coord;
        const fastf_t *p2 = eu2->eumate_p->vu_p->v_p->vg_p->coord;
        EXPECT_NEAR(p1[0], c.end1[0], 1e-9);
        EXPECT_NEAR(p1[1], c.end1[1], 1e-9);
        EXPECT_NEAR(p2[0], c.end2[0], 1e-9);
        EXPECT_NEAR(p2[1], c.end2[1], 1e-9);
    }
}

TEST(InterEdgeEdge, CrossingMakesOneVertexOfFourEdgeuses) {
    FacePair fp("PQR", "STU",
                {{'P', 0, 0, 0},
                 {'Q', 2, 2, 0},
                 {'R', -1, 2, 0},
                 {'S', 0, 2, 0},
                 {'T', 2, 0, 0},
                 {'U', 3, 3, 0}});
    struct edgeuse *eu1 = fp.eu1('P', 'Q');
    struct edgeuse *eu2 = fp.eu2('S', 'T');
    LogCapture log(NMG_DEBUG_POLYSECT);
    ASSERT_EQ(nmg_isect_edge2p_edge2p(&fp.is, eu1, eu2, fp.fu1, fp.fu2), 6);
    struct vertex *x = eu1->eumate_p->vu_p->v_p;
    EXPECT_EQ(eu2->eumate_p->vu_p->v_p, x);
    // Splitting an edge gives the new vertex one edgeuse start on each side of its face, so two
    // edges give 2 + 2 = 4. A count of 2 would mean that each edge had got a separate vertex at
    // (1,1).
    EXPECT_EQ(edgeuse_uses(x), 4);
    EXPECT_NE(log.text().find("END, ret=6 SPLIT1|SPLIT2\n"), std::string::npos);
}

TEST(InterEdgeEdge, EdgesSharingBothEndsJoinWithoutA2dFrame) {
    FacePair fp("ABC", "BAG", {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 1, 0}, {'G', 1, -1, 0}});
    struct edgeuse *eu1 = fp.eu1('A', 'B');
    struct edgeuse *eu2 = fp.eu2('B', 'A');
    EXPECT_EQ(nmg_isect_edge2p_edge2p(&fp.is, eu1, eu2, fp.fu1, fp.fu2), SHARED_V);
    EXPECT_EQ(eu1->e_p, eu2->e_p);
    // A common edge is recognised from its vertices alone, so no projection is built. The edges
    // run in opposite directions, A-B and B-A, and are still joined into one.
    EXPECT_EQ(fp.is.vert2d, nullptr);
    EXPECT_TRUE(fp.listed(fp.l1, eu1->vu_p));
    EXPECT_TRUE(fp.listed(fp.l2, eu2->vu_p));
}

TEST(InterEdgeEdge, NothingHappeningIsLoggedAsNone) {
    FacePair fp("PQR", "STU",
                {{'P', 0, 0, 0},
                 {'Q', 1, 0, 0},
                 {'R', 0, -1, 0},
                 {'S', 0, 2, 0},
                 {'T', 2, 2, 0},
                 {'U', 2, 3, 0}});
    LogCapture log(NMG_DEBUG_POLYSECT);
    EXPECT_EQ(nmg_isect_edge2p_edge2p(&fp.is, fp.eu1('P', 'Q'), fp.eu2('S', 'T'), fp.fu1, fp.fu2),
              0);
    EXPECT_NE(log.text().find("END, ret=0 NONE\n"), std::string::npos);
}

// ---- The line of intersection against edges and vertices ----

TEST(InterNiceRay, LineIsClippedToTheOtherFacesBox) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        // 1 means that the line misses the face's box, and then the record's point and direction
        // must stay as they were. 0 means that they were replaced by the entry point into the box
        // and a unit direction.
        int ret;
        point_t nice_pt;
        vect_t nice_dir;
    } cases[] = {
        {"misses the box", {0, 5, 0}, {1, 0, 0}, 1, {}, {}},
        {"parallel to a slab, outside it", {0, 0.5, 1}, {1, 0, 0}, 1, {}, {}},
        {"inside the flat z slab", {0, 0.5, 0}, {2, 0, 0}, 0, {5, 0.5, 0}, {1, 0, 0}},
        {"entering from the far side", {10, 0.5, 0}, {-1, 0, 0}, 0, {6, 0.5, 0}, {-1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FacePair fp("ABC", "EFG", kTriangles);
        struct edge_g_lseg eg {};
        eg.l.magic = NMG_EDGE_G_LSEG_MAGIC;
        // The line is made by hand and no edge uses it, so its list of uses has to be initialised
        // as an empty list.
        ZU_LIST_INIT(&eg.eu_hd2);
        VMOVE(eg.e_pt, c.pt);
        VMOVE(eg.e_dir, c.dir);
        fp.is.on_eg = &eg;
        // Recognisable values that a case with a miss must leave in place. For a hit, the box of
        // E-F-G spans x from 5 to 6: starting at x = 0 along +x the ray enters at 5, and from x =
        // 10 along -x it enters at 6. The direction (2,0,0) is shortened to (1,0,0).
        VSET(fp.is.pt, 42, 42, 42);
        VSET(fp.is.dir, 7, 7, 7);
        EXPECT_EQ(nmg_isect_construct_nice_ray(&fp.is, fp.fu2), c.ret);
        const point_t untouched_pt = {42, 42, 42};
        const vect_t untouched_dir = {7, 7, 7};
        const fastf_t *want_pt = c.ret ? untouched_pt : c.nice_pt;
        const fastf_t *want_dir = c.ret ? untouched_dir : c.nice_dir;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(fp.is.pt[i], want_pt[i], 1e-12);
            EXPECT_NEAR(fp.is.dir[i], want_dir[i], 1e-12);
        }
    }
}

TEST(InterLineEdge, LineAgainstOneEdge) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int ret;
        int edges;           // of fu1 afterwards
        const char *listed;  // vertices whose fu1 uses are on l1
        fastf_t hit_x;       // where a new vertex lies on A-B
    } cases[] = {
        {"edge on the line", {-1, 0, 0}, {1, 0, 0}, 0, 3, "AB", 0},
        {"crosses the interior", {1, -1, 0}, {0, 1, 0}, 1, 4, "", 1.0},
        {"through the start", {-1, 1, 0}, {M_SQRT1_2, -M_SQRT1_2, 0}, 0, 3, "A", 0},
        {"misses", {-1, 5, 0}, {1, 0, 0}, 0, 3, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FacePair fp("ABC", "EFG", kTriangles);
        struct edgeuse *eu = fp.eu1('A', 'B');
        // The line is projected into the frame of fu1, the face whose edge is tested next. The
        // result 1 goes with a newly broken edge; a line that runs along the edge or through its
        // end lists existing vertices and returns 0.
        fp.set_line(fp.fu1, c.pt, c.dir);
        EXPECT_EQ(nmg_isect_line2_edge2p(&fp.is, &fp.l1, eu, fp.fu1, fp.fu2), c.ret);
        EXPECT_EQ(edge_count(fp.fu1), c.edges);
        for (const char *l = c.listed; *l; l++)
            EXPECT_TRUE(fp.listed(fp.l1, FacePair::use_in(fp.V(*l), fp.fu1))) << *l;
        if (c.ret == 1) {
            struct vertex *hit = eu->eumate_p->vu_p->v_p;
            // The line x = 1 starts at (1,-1) and meets A-B at (1,0). The edgeuse passed in was
            // shortened to end there, so the new vertex is reached through its mate.
            EXPECT_NEAR(hit->vg_p->coord[0], c.hit_x, 1e-12);
            EXPECT_NEAR(hit->vg_p->coord[1], 0.0, 1e-12);
            EXPECT_TRUE(fp.listed(fp.l1, FacePair::use_in(hit, fp.fu1)));
        } else if (!*c.listed) {
            EXPECT_EQ(fp.l1.count, 0);
        }
    }
}

TEST(InterLineVertex, OnlyAVertexOnTheLineIsListed) {
    FacePair fp("ABC", "EFG", kTriangles);
    const point_t pt = {0, 0, 0};
    const vect_t dir = {0, 1, 0};
    fp.set_line(fp.fu1, pt, dir);
    struct vertexuse *on = fp.eu1('C', 'A')->vu_p;
    struct vertexuse *off = fp.eu1('B', 'C')->vu_p;
    // The vertex off the line is tried first, while the list is still empty, so a wrong entry
    // can't hide behind a correct one. The line is x = 0: B is 2 away from it and C = (0,2) lies
    // on it.
    nmg_isect_line2_vertex2(&fp.is, off, fp.fu1);
    EXPECT_EQ(fp.l1.count, 0);
    nmg_isect_line2_vertex2(&fp.is, on, fp.fu1);
    EXPECT_TRUE(fp.listed(fp.l1, on));
}

TEST(InterTwoTables, SharedVertexIsListed) {
    FacePair fp("ABC", "BAG", {{'A', 0, 0, 0}, {'B', 2, 0, 0}, {'C', 0, 1, 0}, {'G', 1, -1, 0}});
    struct zu_ptbl t1, t2, empty;
    zu_ptbl_init(&t1, 4, "t1");
    zu_ptbl_init(&t2, 4, "t2");
    zu_ptbl_init(&empty, 4, "empty");

    // Two edges of one shell: the use from table 1 is listed with no dual of table 2
    zu_ptbl_ins(&t1, fp.eu1('C', 'A'));
    zu_ptbl_ins(&t2, fp.eu1('B', 'C'));
    // C-A starts at C and B-C ends there, so the common vertex is found although the two edgeuses
    // do not start at the same one.
    EXPECT_EQ(nmg_isect_two_ptbls(&fp.is, &t1, &t2), 1);
    EXPECT_TRUE(fp.listed(fp.l1, fp.eu1('C', 'A')->vu_p));

    // Edges of the two shells meeting at A: the use of table 2 is the dual
    zu_ptbl_reset(&t1);
    zu_ptbl_reset(&t2);
    zu_ptbl_ins(&t1, fp.eu1('A', 'B'));
    zu_ptbl_ins(&t2, fp.eu2('A', 'G'));
    // The tables were emptied first, or the pair from face 1 would be found again. A-B and A-G
    // both start at A, one in each shell, so each list receives the use from its own shell.
    EXPECT_EQ(nmg_isect_two_ptbls(&fp.is, &t1, &t2), 1);
    EXPECT_TRUE(fp.listed(fp.l1, fp.eu1('A', 'B')->vu_p));
    EXPECT_TRUE(fp.listed(fp.l2, fp.eu2('A', 'G')->vu_p));

    EXPECT_EQ(nmg_isect_two_ptbls(&fp.is, &empty, &t2), 0);
    LogCapture log;
    // A missing table is reported in the log and gives 0, like an empty one. It is not treated as
    // a fatal stop, so the caller goes on.
    EXPECT_EQ(nmg_isect_two_ptbls(&fp.is, &t1, nullptr), 0);
    EXPECT_NE(log.text().find("NMG: encountered null 'eu2' pointer at inter.c line"),
              std::string::npos);

    zu_ptbl_free(&t1);
    zu_ptbl_free(&t2);
    zu_ptbl_free(&empty);
}

}  // namespace

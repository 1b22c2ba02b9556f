// Manifold classification by face painting: closed shells, lone and dangling faces, wires.
#include <gtest/gtest.h>
#include <pthread.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_mk.h>
#include <zu/malloc.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

// Indices of everything under a faceuse: the faceuse, its face, loopuses, loops, edgeuses,
// edges, vertexuses and vertices.
std::vector<int64_t> under_fu(const struct faceuse *fu, bool with_fu = true) {
    // Walks one side of the face only. Loopuses, edgeuses and vertexuses of the mate are not
    // collected, while the face, loops, edges and vertices belong to both sides. Pass with_fu as
    // false when the faceuse itself is expected to carry different flags from what lies below it.
    std::vector<int64_t> out;
    if (with_fu) out.push_back(fu->index);
    out.push_back(fu->f_p->index);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        out.push_back(lu->index);
        out.push_back(lu->l_p->index);
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            out.push_back(eu->index);
            out.push_back(eu->e_p->index);
            out.push_back(eu->vu_p->index);
            out.push_back(eu->vu_p->v_p->index);
        }
    }
    return out;
}

// Takes ownership of the table returned by the classifier and frees it at the end of the scope.
// Entries are read as unsigned char so that a flag in the top bit would not come out negative.
struct Table {
    char *t;
    explicit Table(char *p) : t(p) {}
    ~Table() { zu_free(t, "manifold table"); }
    int operator[](int64_t i) const { return (unsigned char)t[i]; }
};

TEST(NmgManifolds, ClosedBoxIsThreeManifold) {
    nmgfix::Box box;
    Table tbl(nmg_manifolds(box.m));
    int checked = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &box.s->fu_hd) {
        for (int64_t i : under_fu(fu)) {
            EXPECT_EQ(tbl[i], NMG_MF_3MANIFOLD) << "index " << i;
            checked++;
        }
    }
    // Guards against the loops above passing because they visited nothing. A faceuse with one
    // four-edged loop gives 2 + 2 + 4 * 4 = 20 indices.
    EXPECT_GT(checked, 100);
    // The shell and region entries stay 0 for a closed box, unlike those of a wire model, where
    // the flag is set on both.
    EXPECT_EQ(tbl[box.s->index], 0);
    EXPECT_EQ(tbl[box.r->index], 0);
}

TEST(NmgManifolds, LoneTriangleIsDanglingOnBothSides) {
    nmgtest::Model md;
    struct faceuse *fu = md.face("abc");
    EXPECT_EQ(nmg_dangling_face(fu, nullptr), 1);
    Table tbl(nmg_shell_manifolds(md.s, nullptr));
    // Only the two faceuses carry both flags; the face, loop, edges and vertices below them are
    // expected to have the 3-manifold flag alone.
    EXPECT_EQ(tbl[fu->index], NMG_MF_2MANIFOLD | NMG_MF_3MANIFOLD);
    EXPECT_EQ(tbl[fu->fumate_p->index], NMG_MF_2MANIFOLD | NMG_MF_3MANIFOLD);
    for (int64_t i : under_fu(fu, false)) EXPECT_EQ(tbl[i], NMG_MF_3MANIFOLD) << "index " << i;
}

TEST(NmgManifolds, FinOnABoxIsPassedOver) {
    nmgfix::Box box;
    // A triangle on the box's edge v0-v1, sticking out below it.
    struct faceuse *fin = nmgfix::face_over(box.s, box.v, {1, 0, 8});
    nmg_vertex_g(box.v[8], 0.5, -1, -1);
    fin->orientation = OT_SAME;
    fin->fumate_p->orientation = OT_OPPOSITE;
    // The fin goes radially next to the outside of the -z face, between it and the -y face.
    struct edgeuse *outside = nmgfix::eu_from(box.fu[0], box.v[1]);
    // The fin's loop 1, 0, 8 runs from v0's neighbour v1 to v0. This confirms that the box edgeuse
    // runs the same way, so that nmg_je below is given two uses of the same edge.
    ASSERT_EQ(outside->eumate_p->vu_p->v_p, box.v[0]);
    nmg_je(outside, nmgfix::eu_from(fin, box.v[1]));
    // The fin's edges v0-v8 and v8-v1 have no other face on them. The box face is not dangling,
    // although the fin now shares one of its edges.
    EXPECT_EQ(nmg_dangling_face(fin, nullptr), 1);
    EXPECT_EQ(nmg_dangling_face(box.fu[0], nullptr), 0);

    Table tbl(nmg_shell_manifolds(box.s, nullptr));
    EXPECT_TRUE(tbl[fin->index] & NMG_MF_2MANIFOLD);
    EXPECT_TRUE(tbl[fin->fumate_p->index] & NMG_MF_2MANIFOLD);
    for (const struct faceuse *fu : box.fu) {
        EXPECT_EQ(tbl[fu->index], NMG_MF_3MANIFOLD);
        EXPECT_EQ(tbl[fu->fumate_p->index], NMG_MF_3MANIFOLD);
        EXPECT_EQ(tbl[fu->f_p->index] & NMG_MF_2MANIFOLD, 0);
    }
}

TEST(NmgManifolds, FacesSharingOneEdgeAreBothDangling) {
    // Each of the two triangles has edges no other face shares.
    nmgfix::TwoFacesOneEdge two;
    Table tbl(nmg_shell_manifolds(two.s, nullptr));
    for (struct faceuse *fu : two.fu) {
        EXPECT_TRUE(tbl[fu->index] & NMG_MF_2MANIFOLD);
        EXPECT_TRUE(tbl[fu->fumate_p->index] & NMG_MF_2MANIFOLD);
    }
}

TEST(NmgManifolds, WiresAndPoints) {
    // The untouched model's shell holds a lone vertexuse, which is the point case. nmg_me with two
    // null vertices then gives the second model a single wire edge with new end vertices.
    nmgtest::Model point;
    Table tp(nmg_shell_manifolds(point.s, nullptr));
    EXPECT_EQ(tp[point.s->index], NMG_MF_POINT);
    EXPECT_EQ(tp[point.s->vu_p->index], NMG_MF_POINT);
    EXPECT_EQ(tp[point.s->vu_p->v_p->index], NMG_MF_POINT);

    nmgtest::Model wire;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, wire.s);
    Table tw(nmg_manifolds(wire.m));
    EXPECT_EQ(tw[wire.s->index], NMG_MF_WIRE);
    EXPECT_EQ(tw[wire.r->index], NMG_MF_WIRE);
    for (struct edgeuse *e : {eu, eu->eumate_p}) {
        EXPECT_EQ(tw[e->index], NMG_MF_WIRE);
        EXPECT_EQ(tw[e->e_p->index], NMG_MF_WIRE);
        EXPECT_EQ(tw[e->vu_p->index], NMG_MF_WIRE);
        EXPECT_EQ(tw[e->vu_p->v_p->index], NMG_MF_WIRE);
    }
}

// A closed "pillow": a strip of n quads on top and one face of 2n + 2 edges below, consistently
// oriented, every edge shared by exactly two faces.
struct Pillow : nmgfix::ModelHolder {
    std::vector<struct vertex *> v;  // a_i = v[2i], b_i = v[2i + 1]
    std::vector<struct faceuse *> fus;
    explicit Pillow(int n) {
        v.assign(2 * n + 2, nullptr);
        // Quad i runs a_i, a_i+1, b_i+1, b_i. For n = 1 that is 0, 2, 3, 1 and the bottom is 0, 1,
        // 3, 2, so each shared edge is run in opposite directions by its two faces.
        for (int i = 0; i < n; i++)
            fus.push_back(nmgfix::face_over(s, v, {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1}));
        std::vector<int> bottom;
        for (int i = 0; i <= n; i++) bottom.push_back(2 * i + 1);
        for (int i = n; i >= 1; i--) bottom.push_back(2 * i);
        bottom.insert(bottom.begin(), 0);
        fus.push_back(bottom_face(bottom));
        // The faces share vertices, but each was built from its own edges, so matching edges must
        // still be joined. Sorting the two vertex pointers gives both directions the same key.
        // Only one faceuse per face is walked, so an edge collects two uses: 4n + (2n + 2) uses
        // make 3n + 1 edges.
        std::map<std::pair<struct vertex *, struct vertex *>, std::vector<struct edgeuse *>> uses;
        for (struct faceuse *fu : fus) {
            fu->orientation = OT_SAME;
            fu->fumate_p->orientation = OT_OPPOSITE;
            struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
                uses[std::minmax(a, b)].push_back(eu);
            }
        }
        for (auto &kv : uses) {
            if (kv.second.size() == 2) nmg_je(kv.second[0], kv.second[1]);
        }
    }
    struct faceuse *bottom_face(const std::vector<int> &idx) {
        // nmgfix::face_over takes an initializer list; build the same loop by hand.
        const size_t n = idx.size();
        // Counts from n - 1 down to 0 without wrapping the unsigned index; (k + 1) % n closes the
        // loop. The quads must come first so that v already holds their vertices to reuse.
        for (size_t k = n; k-- > 0;) {
            struct edgeuse *eu = nmg_me(v[idx[k]], v[idx[(k + 1) % n]], s);
            v[idx[k]] = eu->vu_p->v_p;
            v[idx[(k + 1) % n]] = eu->eumate_p->vu_p->v_p;
        }
        // nmg_ml is given only the shell, so no other wire edges may be lying loose in it at this
        // point.
        return nmg_mf(nmg_ml(s));
    }
};

// Carries the shell into the thread and the table back out. tbl may be read only after
// pthread_join, which is what makes the thread's write visible.
struct PaintJob {
    struct shell *s;
    char *tbl = nullptr;
};

void *paint_on_small_stack(void *arg) {
    PaintJob *job = static_cast<PaintJob *>(arg);
    job->tbl = nmg_shell_manifolds(job->s, nullptr);
    return nullptr;
}

TEST(NmgManifolds, LargeConnectedShellPaintsOnASmallStack) {
    Pillow p(3000);
    // A thread stack far smaller than one frame per face of the connected set.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The pillow has 3000 quads and one bottom face, so 262144 bytes leave about 87 per face.
    // Painting that recursed from face to face would run out of stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    PaintJob job{p.s};
    pthread_t th;
    ASSERT_EQ(pthread_create(&th, &attr, paint_on_small_stack, &job), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    Table tbl(job.tbl);
    for (const struct faceuse *fu : p.fus) {
        // ASSERT stops at the first wrong entry; the bottom face alone has 6002 edges and could
        // flood the output.
        for (int64_t i : under_fu(fu)) ASSERT_EQ(tbl[i], NMG_MF_3MANIFOLD) << "index " << i;
    }
}

TEST(NmgManifolds, DebugLogsThePasses) {
    nmgtest::Model md;
    md.face("abc");
    // Must exist before the call, since it both switches the debug flag on and collects the text.
    // The search below checks that each message is present, not their order.
    nmgtest::LogCapture log(NMG_DEBUG_MANIF);
    Table tbl(nmg_shell_manifolds(md.s, nullptr));
    const std::string &t = log.text();
    for (const char *line :
         {"starting manifold classification on shell faces\n", "found dangling face\n",
          "starting to paint non-dangling faces\n", "painting done, looking at colors\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
}

TEST(NmgManifoldsDeathTest, BrokenFaceListEnds) {
    nmgtest::Model md;
    struct faceuse *fu = md.face("abc");
    // The back link is broken inside the statement, which runs in the child process. The parent's
    // list stays whole, so md can still be torn down normally.
    EXPECT_DEATH(
        {
            fu->l.forw->back = fu->l.forw;
            nmg_shell_manifolds(md.s, nullptr);
        },
        "linked list integrity check failed");
}

}  // namespace

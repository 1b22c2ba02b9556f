// Crossing face pairs, a vertex or an edge against a face, and wire edges against a shell: both
// sides end up sharing vertices and edges where they meet.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_cross.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::Pt;
using nmgtest::LogCapture;

// Escapes regex metacharacters so a fixed message can be handed to EXPECT_EXIT, which takes a
// pattern. "plane() hit" becomes "plane\(\) hit"; unescaped, the empty parentheses would be a
// group and the real ones in the log would not match. A newline passes through unchanged.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A model with the holder's region and shell (s, "shell 1") and a second region with shell s2.
struct TwoShells : nmgfix::ModelHolder {
    // Null when the fixture is built with `second` false; otherwise it belongs to the model, so
    // the fixture never frees it.
    struct shell *s2 = nullptr;
    zn_tol tol = nmgfix::std_tol();
    struct zu_list vlfree;
    // Without `second` there is no second shell (tests add their own region).
    explicit TwoShells(bool second = true) {
        // Must come before the early return, because the destructor cleans this list up whether or
        // not a second shell was made.
        ZU_LIST_INIT(&vlfree);
        if (!second) return;
        struct nmgregion *r2 = nmg_mrsv(m);
        s2 = (struct shell *)r2->s_hd.forw;
    }
    // The derived destructor body runs before the ModelHolder base is destroyed, so the vlist
    // storage goes first.
    ~TwoShells() { zv_vlist_cleanup(&vlfree); }

    // A face through the points in shell sh (its OT_SAME use); the vertices go to verts.
    struct faceuse *face(struct shell *sh, const std::vector<Pt> &pts,
                         std::vector<struct vertex *> *verts = nullptr) {
        // A shell still holding its lone vertexuse loses it here, so the shell ends up with faces
        // alone. Tests that need that vertexuse in t.s must build their face in s2.
        if (sh->vu_p) (void)nmg_kvu(sh->vu_p);
        // Null entries make nmg_cface create new vertices and write them back into vs; the loop
        // below then gives them their coordinates.
        std::vector<struct vertex *> vs(pts.size(), nullptr);
        struct faceuse *fu = nmg_cface(sh, vs.data(), (int)vs.size());
        for (size_t i = 0; i < pts.size(); i++)
            nmg_vertex_g(vs[i], pts[i][0], pts[i][1], pts[i][2]);
        // Needs the coordinates set above, so it cannot move before the loop. A failure is
        // reported against the test but does not stop it.
        EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        nmgfix::lines_for_all_edges(sh);
        // Refreshes the bounding boxes of the region after the new geometry; without this they
        // would not cover the face.
        nmg_region_a(sh->r_p, &tol);
        if (verts) *verts = vs;
        // nmg_cface may hand back either use of the face. The edge/face routine exits with code 12
        // on a faceuse that is not OT_SAME, as the death test shows, so callers get the OT_SAME
        // one.
        return fu->orientation == OT_SAME ? fu : fu->fumate_p;
    }

    // A wire edge from a to b in shell sh, with a line.
    struct edgeuse *wire(struct shell *sh, Pt a, Pt b) {
        // Two null vertices ask for new ones: the edgeuse starts at a, its mate starts at b. The
        // direction matters to callers, which check which end of the returned edgeuse moved.
        struct edgeuse *eu = nmg_me(nullptr, nullptr, sh);
        nmg_vertex_g(eu->vu_p->v_p, a[0], a[1], a[2]);
        nmg_vertex_g(eu->eumate_p->vu_p->v_p, b[0], b[1], b[2]);
        // The line is derived from both end points, so the two vertex coordinates have to be set
        // first.
        nmg_edge_g(eu);
        nmg_region_a(sh->r_p, &tol);
        return eu;
    }

    // Searches the whole model, not one shell, and accepts a vertex within tolerance of p. Null
    // means no vertex is there, which tests use to show that nothing was cut.
    struct vertex *at(Pt p) {
        point_t q = {p[0], p[1], p[2]};
        return nmg_find_pnt_in_model(m, q, &tol);
    }
};

// An intersection state over two shells with its own vertexuse lists.
struct State {
    struct nmg_inter_struct is;
    struct zu_ptbl l1, l2;
    State(struct shell *s1, struct shell *s2, const zn_tol &tol) {
        // Clearing everything first leaves fu1, fu2, mag1 and mag2 null. Tests then set just the
        // faces they need, and the destructor can tell whether the mag arrays were allocated.
        std::memset(&is, 0, sizeof is);
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.tol = tol;
        zu_ptbl_init(&l1, 64, "l1");
        zu_ptbl_init(&l2, 64, "l2");
        // The record points at tables inside this object, so the State must outlive each call that
        // uses the record.
        is.l1 = &l1;
        is.l2 = &l2;
        is.s1 = s1;
        is.s2 = s2;
    }
    ~State() {
        // Freed through the members rather than is.l1 and is.l2, because nmg_isect_two_face3p
        // leaves is.l1 null in the record.
        zu_ptbl_free(&l1);
        zu_ptbl_free(&l2);
        if (is.mag1) zu_free(is.mag1, "mag1");
        if (is.mag2) zu_free(is.mag2, "mag2");
        nmg_isect2d_cleanup(&is);
    }
    // Sets the line of intersection as a point and a direction. The callers here pass unit
    // directions.
    void line(Pt p, Pt d) {
        VSET(is.pt, p[0], p[1], p[2]);
        VSET(is.dir, d[0], d[1], d[2]);
    }
    // True when one of the list's entries is a use of v.
    static bool lists(const struct zu_ptbl &l, const struct vertex *v) {
        // Entries are vertexuses, so the match is on the vertex behind them: a use of v in another
        // face or in a wire counts too.
        for (int64_t i = 0; i < l.count; i++)
            if (((struct vertexuse *)ZU_PTBL_GET(&l, i))->v_p == v) return true;
        return false;
    }
};

// Counts loops of this one faceuse. An untouched face gives 1; a cut into two parts, or an extra
// loop for a new vertex off the boundary, gives 2.
int loop_count(const struct faceuse *fu) {
    return zu_list_len(&fu->lu_hd);
}

// The faces of every use around e.
std::set<const struct face *> faces_around(const struct edge *e) {
    std::set<const struct face *> out;
    const struct edgeuse *first = e->eu_p, *eu = first;
    do {
        // Wire edgeuses have no faceuse and are skipped. The mate belongs to the other use of the
        // same face, so looking at one edgeuse of each pair misses no face.
        const struct faceuse *fu = nmg_find_fu_of_eu(eu);
        if (fu) out.insert(fu->f_p);
        // Crossing to the mate and then to its radial moves on to the next pair around the edge;
        // the ring is closed, so the walk comes back to first.
        eu = eu->eumate_p->radial_p;
    } while (eu != first);
    return out;
}

// The number of distinct edges of the shell's wire edges.
int wire_edge_count(const struct shell *s) {
    std::set<const struct edge *> edges;
    const struct edgeuse *eu;
    // An edgeuse and its mate both sit in this list, so counting entries would give 2 for one wire
    // edge. The set of edge pointers counts it once.
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) edges.insert(eu->e_p);
    return (int)edges.size();
}

// Accepts either direction, since an edgeuse and its mate run opposite ways along one edge.
bool same_vertices(const struct edgeuse *eu, const struct vertex *a, const struct vertex *b) {
    const struct vertex *p = eu->vu_p->v_p, *q = eu->eumate_p->vu_p->v_p;
    return (p == a && q == b) || (p == b && q == a);
}

// The start vertex of the edgeuse after eu in its loop.
const struct vertex *next_start(const struct edgeuse *eu) {
    const struct zu_list *n = eu->l.forw;
    // The list is circular through its head. After the last edgeuse, forw is the head itself,
    // which is not an edgeuse, so one more step reaches the first.
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return ((const struct edgeuse *)n)->vu_p->v_p;
}

// Counter-clockwise seen from +z, in the plane z = 0. Tests depend on the order: entry 0 is the
// corner at the origin and entries 0 and 1 bound the edge along y = 0.
const std::vector<Pt> kUnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// ---- Crossing faces ----

TEST(CrossFaces, CrossingSquaresAreCutAlongTheCommonSegmentAndShareTheEdge) {
    TwoShells t;
    struct faceuse *fa = t.face(t.s, kUnitSquare);
    struct faceuse *fb =
        t.face(t.s2, {{0.5, 0, -0.5}, {0.5, 1, -0.5}, {0.5, 1, 0.5}, {0.5, 0, 0.5}});
    State st(t.s, t.s2, t.tol);
    // The caller supplies the line common to both planes: z = 0 and x = 0.5 meet in a line along
    // y, which crosses both squares from y = 0 to y = 1.
    st.line({0.5, 0, 0}, {0, 1, 0});

    nmg_isect_two_face3p(&st.is, fa, fb, &t.vlfree);

    struct vertex *va = t.at({0.5, 0, 0}), *vb = t.at({0.5, 1, 0});
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    EXPECT_NE(nmg_find_v_in_face(va, fa), nullptr);
    EXPECT_NE(nmg_find_v_in_face(va, fb), nullptr);
    EXPECT_NE(nmg_find_v_in_face(vb, fa), nullptr);
    EXPECT_NE(nmg_find_v_in_face(vb, fb), nullptr);

    // One edge from va to vb carries both faces
    struct edgeuse *cut = nmg_findeu(va, vb, t.s, nullptr, 0);
    ASSERT_NE(cut, nullptr);
    // The edge was looked up in the first shell, yet its ring must include the face of the second.
    // Coincident but separate edges would fail here.
    const auto faces = faces_around(cut->e_p);
    EXPECT_TRUE(faces.count(fa->f_p));
    EXPECT_TRUE(faces.count(fb->f_p));
    // Each face was cut in two along the segment
    EXPECT_EQ(loop_count(fa), 2);
    EXPECT_EQ(loop_count(fb), 2);
    // The record keeps nothing of the call's own tables
    EXPECT_EQ(st.is.l1, nullptr);
    EXPECT_EQ(st.is.mag1, nullptr);
}

TEST(CrossFaces, FacesWhoseLineMissesOneOfThemAreLeftAlone) {
    TwoShells t;
    struct faceuse *fa = t.face(t.s, kUnitSquare);
    // In x = 2: the line x = 2, z = 0 misses the unit square
    struct faceuse *fb = t.face(t.s2, {{2, 0, -0.5}, {2, 1, -0.5}, {2, 1, 0.5}, {2, 0, 0.5}});
    State st(t.s, t.s2, t.tol);
    st.line({2, 0, 0}, {0, 1, 0});

    nmg_isect_two_face3p(&st.is, fa, fb, &t.vlfree);

    EXPECT_EQ(loop_count(fa), 1);
    EXPECT_EQ(loop_count(fb), 1);
    // fb has corners at z = -0.5 and 0.5 and none at z = 0, so a null result also shows that its
    // side edge was not broken where the line crosses it.
    EXPECT_EQ(t.at({2, 0, 0}), nullptr);
}

// ---- An edge against a face ----

TEST(EdgeAgainstFace, EdgePiercingAFaceIsBrokenThereWithAUseInTheFace) {
    struct Case {
        const char *name;
        Pt from, to, hit;
        bool reuses_corner;  // the face already has a vertex at the hit point
    };
    const Case cases[] = {
        {"interior point", {0.25, 0.5, -1}, {0.25, 0.5, 1}, {0.25, 0.5, 0}, false},
        {"at a corner of the face", {0, 0, -1}, {0, 0, 1}, {0, 0, 0}, true},
        {"outside the face", {2, 2, -1}, {2, 2, 1}, {2, 2, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoShells t;
        struct faceuse *fs = t.face(t.s2, kUnitSquare);
        std::vector<struct vertex *> tv;
        // The third point shares x with the edge, so the triangle stands upright in the plane x =
        // from[0]. Its y of 3 keeps it clear of the square.
        struct faceuse *ft = t.face(t.s, {c.from, c.to, {c.from[0], 3, 0}}, &tv);
        struct edgeuse *eu1 = nmgfix::eu_from(ft, tv[0]);
        // The loop of the OT_SAME use may run from tv[1] to tv[0]. In that case the use starting
        // at tv[1] is found and its mate taken, so eu1 runs from c.from to c.to either way.
        if (!eu1 || eu1->eumate_p->vu_p->v_p != tv[1]) eu1 = nmgfix::eu_from(ft, tv[1])->eumate_p;
        ASSERT_NE(eu1, nullptr);
        // Looked up before the intersection, while the square's own corner is the one vertex at
        // the origin; afterwards it could not prove that the corner was reused.
        struct vertex *corner = t.at({0, 0, 0});

        State st(t.s, t.s2, t.tol);
        // Taken from eu1 rather than ft, because the mate chosen above belongs to the other use of
        // the triangle.
        st.is.fu1 = nmg_find_fu_of_eu(eu1);
        st.is.fu2 = fs;
        st.line(c.from, {0, 0, 1});
        EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree), 0);

        struct vertex *v = t.at(c.hit);
        ASSERT_NE(v, nullptr);
        // The edge now ends at the hit and goes on from there
        EXPECT_EQ(eu1->eumate_p->vu_p->v_p, v);
        EXPECT_EQ(next_start(eu1), v);
        EXPECT_NE(nmg_find_v_in_face(v, fs), nullptr);
        EXPECT_EQ(v == corner, c.reuses_corner);
        // At the corner the square's loop already has the vertex, so no loop is added. The other
        // hits add one, even (2, 2, 0), which lies in the plane though outside the square.
        EXPECT_EQ(loop_count(fs), c.reuses_corner ? 1 : 2);
        EXPECT_TRUE(State::lists(st.l1, v));
        EXPECT_TRUE(State::lists(st.l2, v));
    }
}

TEST(EdgeAgainstFace, CrossingWithinToleranceOfAnEndListsThatEndWithoutBreaking) {
    struct Case {
        const char *name;
        Pt from, to;
        bool at_start;
    };
    // The tolerance is 0.0005. The first two edges stop 0.0004 and 0.0005 above the plane without
    // reaching it, and the third overshoots it by 0.0004, so in all three an end counts as the
    // hit.
    const Case cases[] = {
        {"near the start", {0.5, 0.5, 0.0004}, {0.5, 0.5, 1}, true},
        {"one tolerance before the start", {0.5, 0.5, 0.0005}, {0.5, 0.5, 1}, true},
        {"near the end", {0.5, 0.5, 1}, {0.5, 0.5, -0.0004}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoShells t;
        struct faceuse *fs = t.face(t.s2, kUnitSquare);
        struct edgeuse *eu1 = t.wire(t.s, c.from, c.to);
        // Remembered before the call, so the check below is that this very vertex gained a use in
        // the face, not a new one close by.
        struct vertex *end = c.at_start ? eu1->vu_p->v_p : eu1->eumate_p->vu_p->v_p;
        State st(t.s, t.s2, t.tol);
        st.is.fu2 = fs;
        // The direction follows the edge: up for edges starting near the plane, down for the one
        // ending there.
        st.line(c.from, {0, 0, c.at_start ? 1.0 : -1.0});
        EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree), 0);
        EXPECT_EQ(wire_edge_count(t.s), 1);
        EXPECT_NE(nmg_find_v_in_face(end, fs), nullptr);
        EXPECT_TRUE(State::lists(st.l1, end));
    }
}

TEST(EdgeAgainstFace, EdgeStoppingShortOfThePlaneChangesNothing) {
    TwoShells t;
    struct faceuse *fs = t.face(t.s2, kUnitSquare);
    struct edgeuse *eu1 = t.wire(t.s, {0.5, 0.5, 0.5}, {0.5, 0.5, 2});
    State st(t.s, t.s2, t.tol);
    st.is.fu2 = fs;
    st.line({0.5, 0.5, 0.5}, {0, 0, 1});
    EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree), 0);
    EXPECT_EQ(wire_edge_count(t.s), 1);
    EXPECT_EQ(loop_count(fs), 1);
    EXPECT_EQ(st.l1.count, 0);
}

TEST(EdgeAgainstFace, EdgeAcrossTheStateLineResetsTheLineToTheEdge) {
    TwoShells t;
    struct faceuse *fs = t.face(t.s2, kUnitSquare);
    struct edgeuse *eu1 = t.wire(t.s, {0.5, 0.5, -1}, {0.5, 0.5, 1});
    State st(t.s, t.s2, t.tol);
    st.is.fu2 = fs;
    st.line({7, 7, 7}, {1, 0, 0});
    (void)nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree);
    // The line given passes through (7, 7, 7) along x and does not contain the edge. Afterwards it
    // starts at the edge's start, with direction (0, 0, 2) scaled to unit length, (0, 0, 1).
    EXPECT_DOUBLE_EQ(st.is.pt[0], 0.5);
    EXPECT_DOUBLE_EQ(st.is.pt[2], -1.0);
    EXPECT_DOUBLE_EQ(st.is.dir[2], 1.0);
    EXPECT_NE(t.at({0.5, 0.5, 0}), nullptr);
}

TEST(EdgeAgainstFace, WireEdgeOnAnEdgeOfTheFaceIsJoinedWithIt) {
    TwoShells t;
    std::vector<struct vertex *> sv;
    struct faceuse *fs = t.face(t.s2, kUnitSquare, &sv);
    if (t.s->vu_p) (void)nmg_kvu(t.s->vu_p);
    // Built on the square's own vertices but as a separate edge, so the two edges have the same
    // ends without yet being one.
    struct edgeuse *eu1 = nmg_me(sv[0], sv[1], t.s);
    nmg_edge_g(eu1);
    State st(t.s, t.s2, t.tol);
    st.is.fu2 = fs;
    st.line({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree), 0);
    // A wire edge has no face of its own, so finding the square here means the two edges were
    // fused.
    EXPECT_TRUE(faces_around(eu1->e_p).count(fs->f_p));
    EXPECT_EQ(loop_count(fs), 1);
}

TEST(EdgeAgainstFace, InPlaneWireEdgesInsideTheFaceAndOfZeroLengthAreNotCut) {
    TwoShells t;
    struct faceuse *fs = t.face(t.s2, kUnitSquare);
    State st(t.s, t.s2, t.tol);
    st.is.fu2 = fs;
    {
        // Lying in the face with no face of its own: nothing to cut, and no crash
        struct edgeuse *eu1 = t.wire(t.s, {0.25, 0.5, 0}, {0.75, 0.5, 0});
        st.line({0.25, 0.5, 0}, {1, 0, 0});
        EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu1, fs, &t.vlfree), 0);
        EXPECT_EQ(loop_count(fs), 1);
    }
    {
        struct edgeuse *eu0 = nmg_me(nullptr, nullptr, t.s);
        nmg_vertex_g(eu0->vu_p->v_p, 0.5, 0.25, 0);
        struct vertex *v = eu0->vu_p->v_p;
        // Joining both ends into one vertex makes the edge zero-length in topology, not merely in
        // coordinates. Only v was given a position, so v is the one to keep.
        nmg_jv(v, eu0->eumate_p->vu_p->v_p);
        LogCapture log;
        EXPECT_EQ(nmg_isect_wireedge3p_face3p(&st.is, eu0, fs, &t.vlfree), 0);
        EXPECT_NE(
            log.text().find(nmgtest::fmt(
                "nmg_isect_edge2p_face2p(eu1=%p) skipping 0-len edge (topology)\n", (void *)eu0)),
            std::string::npos);
    }
}

// Runs the edge/face routine on an edge piercing the unit square, against the square's
// OT_OPPOSITE use when `opposite`, else breaks the edge at its own start.
void pierce_badly(bool opposite) {
    TwoShells t;
    struct faceuse *fs = t.face(t.s2, kUnitSquare);
    struct edgeuse *eu1 = t.wire(t.s, {0.5, 0.5, -1}, {0.5, 0.5, 1});
    State st(t.s, t.s2, t.tol);
    if (opposite) {
        (void)nmg_isect_wireedge3p_face3p(&st.is, eu1, fs->fumate_p, &t.vlfree);
    } else {
        // This is the edge's start point; breaking there would leave a first piece of no length.
        const point_t at_start = {0.5, 0.5, -1};
        (void)nmg_break_3edge_at_plane(at_start, fs, &st.is, eu1, &t.vlfree);
    }
}

TEST(EdgeAgainstFaceDeath, FaultsAreFatal) {
    // The fixture is built inside the statement, so the child process makes its own model and the
    // exit does not touch the parent. Both the status and the logged text must match.
    EXPECT_EXIT(pierce_badly(true), testing::ExitedWithCode(12),
                literal("nmg_isect_wireedge3p_face3p() fu2 not OT_SAME\n"));
    EXPECT_EXIT(pierce_badly(false), testing::ExitedWithCode(12),
                literal("nmg_break_3edge_at_plane() hit_pt equal to v1\n"));
}

// ---- A vertex against a face ----

TEST(VertexAgainstFace, LoneVertexOnAFaceGetsAUseInIt) {
    struct Case {
        const char *name;
        Pt p;
        bool gets_use;
        int loops;  // of the face afterwards
    };
    // On the edge, the vertex goes into the square's existing loop, so the count stays 1; inside,
    // it needs a second loop. The height 0.0001 is below the 0.0005 tolerance, 0.1 is far above
    // it.
    const Case cases[] = {
        {"inside the face", {0.5, 0.5, 0}, true, 2},
        {"on an edge of the face", {0.5, 0, 0}, true, 1},
        {"within tolerance of the plane", {0.5, 0.5, 0.0001}, true, 2},
        {"off the plane", {0.5, 0.5, 0.1}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoShells t;
        struct faceuse *fs = t.face(t.s2, kUnitSquare);
        // Nothing has been built in t.s, so it still holds the lone vertexuse it was made with.
        struct vertexuse *vu = t.s->vu_p;
        ASSERT_NE(vu, nullptr);
        nmg_vertex_g(vu->v_p, c.p[0], c.p[1], c.p[2]);
        State st(t.s, t.s2, t.tol);

        nmg_isect_3vertex_3face(&st.is, vu, fs);

        EXPECT_EQ(nmg_find_v_in_face(vu->v_p, fs) != nullptr, c.gets_use);
        EXPECT_EQ(loop_count(fs), c.loops);
        EXPECT_EQ(State::lists(st.l1, vu->v_p), c.gets_use);
    }
}

TEST(VertexAgainstFace, VertexAlreadyInTheFaceIsOnlyListed) {
    TwoShells t;
    std::vector<struct vertex *> sv;
    struct faceuse *fs = t.face(t.s2, kUnitSquare, &sv);
    struct edgeuse *eu = t.wire(t.s, {0, 0, -1}, {0, 0, -2});
    // sv[0] survives the join, so eu->vu_p now refers to the corner and the wire reaches the face
    // without any new vertex.
    nmg_jv(sv[0], eu->vu_p->v_p);  // the wire now starts at the square's corner
    State st(t.s, t.s2, t.tol);
    nmg_isect_3vertex_3face(&st.is, eu->vu_p, fs);
    EXPECT_EQ(st.l1.count, 1);
    // The lists run in parallel: entry 0 of l1 is the use passed in, entry 0 of l2 the face's use
    // of the same vertex.
    EXPECT_EQ(ZU_PTBL_GET(&st.l1, 0), (void *)eu->vu_p);
    EXPECT_EQ(ZU_PTBL_GET(&st.l2, 0), (void *)nmg_find_v_in_face(sv[0], fs));
    EXPECT_EQ(loop_count(fs), 1);
}

// ---- Wire edges against a shell ----

TEST(WireAgainstShell, WireEdgeCrossingABoxFaceIsSplitAtTheFace) {
    TwoShells t(false);
    const point_t mn = {0, 0, 0}, mx = {1, 1, 1};
    struct faceuse *box_fu[6];
    struct shell *box = nmgfix::add_box_region(t.m, mn, mx, nullptr, box_fu);
    // Broken, a wire edgeuse is left running from the break to its far end: here the part
    // inside the box.
    struct edgeuse *eu1 = t.wire(t.s, {0.5, 0.5, 2}, {0.5, 0.5, 0.5});
    State st(t.s, box, t.tol);

    nmg_isect_edge3p_shell(&st.is, eu1, box, &t.vlfree);

    struct vertex *v = t.at({0.5, 0.5, 1});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(eu1->vu_p->v_p, v);
    EXPECT_NE(nmg_find_v_in_face(v, box_fu[1]), nullptr);  // the +z face
    // The wire from z = 2 to z = 0.5 is cut by the top face at z = 1, giving pieces 2 to 1 and 1
    // to 0.5.
    EXPECT_EQ(wire_edge_count(t.s), 2);
    // The piece inside the box has a wire copy in the box's shell sharing its edge
    ASSERT_EQ(zu_list_len(&box->lu_hd), 2);  // the copy's loopuse and its mate
    const struct loopuse *wlu = (const struct loopuse *)box->lu_hd.forw;
    const struct edgeuse *weu;
    ZU_LIST_FOR(weu, edgeuse, &wlu->down_hd) {
        EXPECT_EQ(weu->e_p, eu1->e_p);
        EXPECT_TRUE(same_vertices(weu, v, eu1->eumate_p->vu_p->v_p));
    }
    EXPECT_EQ(st.is.fu2, nullptr);
}

TEST(WireAgainstShell, WireEdgeOutsideGetsNothingAndACounterpartIsOnlyJoined) {
    {
        TwoShells t(false);
        const point_t mn = {0, 0, 0}, mx = {1, 1, 1};
        struct shell *box = nmgfix::add_box_region(t.m, mn, mx);
        struct edgeuse *eu1 = t.wire(t.s, {0.5, 0.5, 2}, {0.5, 0.5, 3});
        State st(t.s, box, t.tol);
        nmg_isect_edge3p_shell(&st.is, eu1, box, &t.vlfree);
        EXPECT_EQ(zu_list_len(&box->lu_hd), 0);
        EXPECT_EQ(wire_edge_count(t.s), 1);
    }
    {
        TwoShells t(false);
        const point_t mn = {0, 0, 0}, mx = {1, 1, 1};
        std::vector<struct vertex *> bv;
        struct shell *box = nmgfix::add_box_region(t.m, mn, mx, &bv);
        if (t.s->vu_p) (void)nmg_kvu(t.s->vu_p);
        struct edgeuse *eu1 = nmg_me(bv[0], bv[1], t.s);
        State st(t.s, box, t.tol);
        // Turned on so that a visit to a face would log the routine's name; without the debug flag
        // its absence from the log would prove little.
        LogCapture log(NMG_DEBUG_POLYSECT);
        nmg_isect_edge3p_shell(&st.is, eu1, box, &t.vlfree);
        EXPECT_EQ(nmg_find_matching_eu_in_s(eu1, box)->e_p, eu1->e_p);
        // No face was visited
        EXPECT_EQ(log.text().find("nmg_isect_wireedge3p_face3p"), std::string::npos);
        EXPECT_EQ(zu_list_len(&box->lu_hd), 0);
    }
}

TEST(WireAgainstShell, WireEdgesMeetingWireEdges) {
    struct Case {
        const char *name;
        Pt a1, b1, a2, b2;
        int edges1, edges2;      // wire edges of each shell afterwards
        std::vector<Pt> shared;  // points where the two now share a vertex
        bool shared_piece;       // a piece of each lies on one edge
    };
    // Counts follow from the breaks. In the overlapping case 0..2 breaks at 1 and 1..3 breaks at
    // 2, so both have two edges and share 1..2. In the reversed case 0..3 breaks at 1 and 2 into
    // three, while the inner edge stays whole. The skew edges pass one unit apart in z.
    const Case cases[] = {
        {"crossing at interior points",
         {0, 0, 0},
         {2, 0, 0},
         {1, -1, 0},
         {1, 1, 0},
         2,
         2,
         {{1, 0, 0}},
         false},
        {"touching end to end",
         {0, 0, 0},
         {1, 0, 0},
         {1, 0, 0},
         {2, 0, 0},
         1,
         1,
         {{1, 0, 0}},
         false},
        {"end inside the other",
         {0, 0, 0},
         {1, 0, 0},
         {1, -1, 0},
         {1, 1, 0},
         1,
         2,
         {{1, 0, 0}},
         false},
        {"other's end inside",
         {1, -1, 0},
         {1, 1, 0},
         {0, 0, 0},
         {1, 0, 0},
         2,
         1,
         {{1, 0, 0}},
         false},
        {"collinear overlapping",
         {0, 0, 0},
         {2, 0, 0},
         {1, 0, 0},
         {3, 0, 0},
         2,
         2,
         {{1, 0, 0}, {2, 0, 0}},
         true},
        {"collinear, reversed and inside",
         {0, 0, 0},
         {3, 0, 0},
         {2, 0, 0},
         {1, 0, 0},
         3,
         1,
         {{1, 0, 0}, {2, 0, 0}},
         true},
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 1, 1, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoShells t;
        struct edgeuse *eu1 = t.wire(t.s, c.a1, c.b1);
        struct edgeuse *eu2 = t.wire(t.s2, c.a2, c.b2);
        State st(t.s, t.s2, t.tol);
        // The case name selects this branch, so a renamed or added collinear case needs the word
        // in its name for the log message to be checked.
        if (std::string(c.name).find("collinear") != std::string::npos) {
            LogCapture log;
            nmg_isect_edge3p_edge3p(&st.is, eu1, eu2);
            EXPECT_NE(log.text().find("nmg_isect_edge3p_edge3p() collinear case.  Untested "
                                      "waters.\n"),
                      std::string::npos);
        } else {
            nmg_isect_edge3p_edge3p(&st.is, eu1, eu2);
        }
        EXPECT_EQ(wire_edge_count(t.s), c.edges1);
        EXPECT_EQ(wire_edge_count(t.s2), c.edges2);
        for (const Pt &p : c.shared) {
            struct vertex *v = t.at(p);
            ASSERT_NE(v, nullptr);
            EXPECT_NE(nmg_find_v_in_shell(v, t.s, 1), nullptr);
            EXPECT_NE(nmg_find_v_in_shell(v, t.s2, 1), nullptr);
        }
        if (c.shared_piece) {
            // Both collinear cases overlap from x = 1 to x = 2, which is why the points are fixed.
            // A new case with shared_piece set must overlap there as well.
            struct edgeuse *p1 = nmg_findeu(t.at({1, 0, 0}), t.at({2, 0, 0}), t.s, nullptr, 0);
            struct edgeuse *p2 = nmg_findeu(t.at({1, 0, 0}), t.at({2, 0, 0}), t.s2, nullptr, 0);
            ASSERT_NE(p1, nullptr);
            ASSERT_NE(p2, nullptr);
            EXPECT_EQ(p1->e_p, p2->e_p);
        }
    }
}

TEST(WireAgainstShell, CrossingWireEdgesMeetAtAPointOnTheSecondEdge) {
    TwoShells t;
    struct edgeuse *eu1 = t.wire(t.s, {0, 0, 0}, {2, 0, 0});
    // eu2 passes 0.0001 above eu1's line, within tolerance
    struct edgeuse *eu2 = t.wire(t.s2, {1, -1, 0.0001}, {1, 1, 0.0001});
    State st(t.s, t.s2, t.tol);
    nmg_isect_edge3p_edge3p(&st.is, eu1, eu2);
    EXPECT_EQ(wire_edge_count(t.s), 2);
    EXPECT_EQ(wire_edge_count(t.s2), 2);
    struct vertex *v = t.at({1, 0, 0.0001});
    ASSERT_NE(v, nullptr);
    // The lookup above is tolerant and would also accept a vertex at z = 0. This tight bound tells
    // the two apart and pins the meeting point to the second edge.
    EXPECT_NEAR(v->vg_p->coord[2], 0.0001, 1e-12);
    EXPECT_NE(nmg_find_v_in_shell(v, t.s, 1), nullptr);
    EXPECT_NE(nmg_find_v_in_shell(v, t.s2, 1), nullptr);
}

TEST(WireAgainstShell, VertexAgainstAWireEdge) {
    struct Case {
        const char *name;
        Pt p;
        int edges;  // afterwards
        int end;    // -1 none, 0 joined with the start, 1 with the far end, 2 splits
    };
    // The edge runs from x = 0 to x = 2. The point at 0.5 splits it in two; the one at 3 is on its
    // line but past the end, so being collinear is not enough.
    const Case cases[] = {
        {"at the far end", {2, 0, 0}, 1, 1},
        {"at the start", {0, 0, 0}, 1, 0},
        {"inside", {0.5, 0, 0}, 2, 2},
        {"off the edge", {0.5, 1, 0}, 1, -1},
        {"on the line beyond the end", {3, 0, 0}, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoShells t;
        // The wire goes into s2, so the lone vertexuse of t.s remains valid through the call.
        struct vertexuse *vu = t.s->vu_p;
        nmg_vertex_g(vu->v_p, c.p[0], c.p[1], c.p[2]);
        struct edgeuse *eu2 = t.wire(t.s2, {0, 0, 0}, {2, 0, 0});
        State st(t.s, t.s2, t.tol);

        nmg_isect_vertex3_edge3p(&st.is, vu, eu2);

        EXPECT_EQ(wire_edge_count(t.s2), c.edges);
        switch (c.end) {
            case 0:
                // Comparing pointers shows the two vertices became one, where equal coordinates
                // would not.
                EXPECT_EQ(eu2->vu_p->v_p, vu->v_p);
                break;
            case 1:
                EXPECT_EQ(eu2->eumate_p->vu_p->v_p, vu->v_p);
                break;
            case 2:
                EXPECT_NE(nmg_find_v_in_shell(vu->v_p, t.s2, 1), nullptr);
                break;
            default:
                EXPECT_EQ(st.l1.count, 0);
        }
        // When nothing was hit the lists are empty and have no entry 0 to read.
        if (c.end >= 0) {
            EXPECT_EQ(ZU_PTBL_GET(&st.l1, 0), (void *)vu);
            EXPECT_EQ(((struct vertexuse *)ZU_PTBL_GET(&st.l2, 0))->v_p, vu->v_p);
        }
    }
}

}  // namespace

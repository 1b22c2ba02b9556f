// Closing open shells, copying shells with their translation table, and connecting an open
// shell with its offset copy.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_split.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <set>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "solid_check.h"

using nmgfix::FaceSet;
using nmgfix::Poly;
using nmgfix::Pt;
using solidcheck::face_count;
using solidcheck::planes_follow_loops;
using solidcheck::signed_volume;

namespace {

// Builds small shells from vertex and face lists, runs the routines that close, duplicate and
// connect them, and checks the results by topology (border edges, face counts) and by geometry
// (signed volume, stored planes against loop winding). Duplicating yields a table, indexed by
// record index, that leads from a shell's records to their copies and back. Connecting takes such
// a table to find which border vertices belong together, so a table must exist before two open
// shells can be joined. The helpers supply the list head the library calls take, the border count
// and a cube with chosen faces left out.
struct VlFree {
    struct zu_list l;
    // The head has to be a valid empty list before its address goes to a library call, so it is
    // initialised on construction.
    VlFree() { ZU_LIST_INIT(&l); }
};

// Number of edges used by a single face of s.
int border_edges(const struct shell *s) {
    int n = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // A face has two uses, and only the OT_SAME one is walked; taking its mate as well would
        // count a border edge twice.
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // A loop may consist of a single vertex, in which case down_hd does not lead to
            // edgeuses and must not be walked as such.
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu;
            // Going radially from an edgeuse reaches the next face round the edge. When that step
            // lands on the edgeuse's own mate, no other face uses the edge, and the comparison
            // adds 1.
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) n += eu->radial_p == eu->eumate_p;
        }
    }
    return n;
}

// Walks the region's shell list. The count shows that a duplicate was added (2) or that a
// connected source shell is gone (1).
int shell_count(const struct nmgregion *r) {
    return zu_list_len(&r->s_hd);
}

// The unit cube's lists (ListBox order) without the faces named.
FaceSet open_box(std::initializer_list<int> drop) {
    std::vector<Pt> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The order gives the numbers passed in drop: 0 is z = 0, 1 is z = 1, 2 is y = 0, 3 is y = 1,
    // 4 is x = 0 and 5 is x = 1. Each loop is wound to face outward, which the volume checks
    // depend on.
    std::vector<Poly> all = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    std::vector<Poly> faces;
    for (int i = 0; i < 6; i++) {
        bool skip = false;
        // The matches accumulate, so the order of drop does not matter and an empty list keeps all
        // six faces.
        for (int d : drop) skip |= d == i;
        if (!skip) faces.push_back(all[i]);
    }
    return FaceSet(pts, faces);
}

}  // namespace

// ---- Chains of border edgeuses ----

TEST(CloseShellChain, FollowsEdgeusesEndToStart) {
    nmgfix::ModelHolder h;
    struct vertex *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // Wire edges a->b, c->d, b->c, d->a and a lone self-loop edge on d.
    struct edgeuse *ab = nmg_me(nullptr, nullptr, h.s);
    // An edgeuse starts at its own vertex and ends at its mate's, so ab runs a to b. The chain
    // order expected below rests on these directions.
    a = ab->vu_p->v_p;
    b = ab->eumate_p->vu_p->v_p;
    struct edgeuse *cd = nmg_me(nullptr, nullptr, h.s);
    c = cd->vu_p->v_p;
    d = cd->eumate_p->vu_p->v_p;
    // Passing existing vertices ties the new edge to the earlier ones; two null pointers would
    // have made a separate edge with vertices of its own.
    struct edgeuse *bc = nmg_me(b, c, h.s);
    struct edgeuse *da = nmg_me(d, a, h.s);
    struct edgeuse *dd = nmg_me(d, d, h.s);

    struct Case {
        const char *name;
        std::vector<struct edgeuse *> tbl;
        // Position in tbl of the edgeuse the chain begins with.
        size_t start;
        // Table positions in chain order, not edgeuses. For {ab, cd, bc, da} from 0: ab ends at b,
        // where slot 2 (bc) starts; that ends at c, where slot 1 (cd) starts; that ends at d,
        // where slot 3 (da) starts, giving 0, 2, 1, 3.
        std::vector<long> want;
    } cases[] = {
        {"closed square out of table order", {ab, cd, bc, da}, 0, {0, 2, 1, 3}},
        {"closed from the middle", {ab, cd, bc, da}, 1, {1, 3, 0, 2}},
        {"open chain stops where nothing continues", {ab, bc, cd}, 0, {0, 1, 2}},
        {"open chain from its last edge", {ab, bc, cd}, 2, {2}},
        {"an edge from a vertex to itself", {dd, ab}, 0, {0}},
    };
    for (const Case &c_ : cases) {
        SCOPED_TRACE(c_.name);
        struct zu_ptbl tbl;
        zu_ptbl_init(&tbl, 8, "chain test");
        for (struct edgeuse *eu : c_.tbl) zu_ptbl_ins(&tbl, eu);
        // The fill value 99 is neither a valid slot nor -1, so an entry the call failed to write
        // shows up in the checks below.
        std::vector<long> chain(c_.tbl.size(), 99);
        size_t len = 0;
        nmg_close_shell_chain(&tbl, c_.start, chain.data(), c_.tbl.size(), &len);
        ASSERT_EQ(len, c_.want.size());
        for (size_t k = 0; k < len; k++) EXPECT_EQ(chain[k], c_.want[k]) << "slot " << k;
        // Slots past the chain must hold -1. Starting {ab, bc, cd} at slot 2 finds nothing that
        // begins at d, so the array ends as 2, -1, -1.
        for (size_t k = len; k < chain.size(); k++) EXPECT_EQ(chain[k], -1) << "slot " << k;
        zu_ptbl_free(&tbl);
    }
}

// ---- Closing ----

TEST(CloseShell, BoxMissingOneFaceGetsOneSquare) {
    FaceSet box = open_box({1});
    // Guards the setup: removing the top leaves its four edges with one face each. Without them
    // the test would not exercise closing at all.
    ASSERT_EQ(border_edges(box.s), 4);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    nmg_close_shell(box.s, &vl.l, &tol);

    EXPECT_EQ(face_count(box.s), 6);
    EXPECT_EQ(border_edges(box.s), 0);
    EXPECT_EQ(nmg_check_closed_shell(box.s, &tol), 0);
    EXPECT_NEAR(signed_volume(box.s), 1.0, 1e-9);
    EXPECT_TRUE(planes_follow_loops(box.s));

    // The cap lies at z = 1 and faces up.
    const struct faceuse *cap = (const struct faceuse *)box.s->fu_hd.forw;
    // The first entry in the shell's list is taken to be the new face, but it may be either of its
    // two uses. The plane is read from the OT_SAME one, since the other use faces the opposite
    // way.
    if (cap->orientation != OT_SAME) cap = cap->fumate_p;
    plane_t pl;
    ASSERT_TRUE(solidcheck::stored_plane(cap, pl));
    EXPECT_NEAR(pl[Z], 1.0, 1e-9);
    // The fourth plane value is the distance along the normal, so with normal +z a value of 1 puts
    // the cap at z = 1.
    EXPECT_NEAR(pl[W], 1.0, 1e-9);
    // Four edgeuses mean the hole was filled by one square and not by a pair of triangles.
    EXPECT_EQ(zu_list_len(&((const struct loopuse *)cap->lu_hd.forw)->down_hd), 4);
}

// Runs holes of different shape through the same checks. The volume is compared as well as the
// topology because a shell can have no border left and still have a cap that bulges or faces
// inward.
TEST(CloseShell, HolesCloseWithOutwardFaces) {
    struct Case {
        const char *name;
        FaceSet fs;
        double volume;
        int faces_after;  // 0: not checked
    };
    // The tetrahedron has base area 1/2 and height 1, hence volume 1/6. Dropping box faces 1 and 5
    // also removes the edge they share, so the hole has 4 + 4 - 2 = 6 edges; its cap may be
    // divided in more than one way, so only the volume is fixed there. Dropping 2 and 3 gives two
    // holes and 4 + 2 = 6 faces.
    Case cases[] = {
        {"tetrahedron missing its base: one triangle",
         FaceSet({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}}),
         1.0 / 6.0, 4},
        {"box missing two adjacent faces: a bent hole of six edges", open_box({1, 5}), 1.0, 0},
        {"box missing two opposite faces: two square holes", open_box({2, 3}), 1.0, 6},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        nmgtest::LogCapture log;
        nmg_close_shell(c.fs.s, &vl.l, &tol);
        EXPECT_EQ(border_edges(c.fs.s), 0);
        EXPECT_EQ(nmg_check_closed_shell(c.fs.s, &tol), 0);
        EXPECT_TRUE(planes_follow_loops(c.fs.s));
        EXPECT_NEAR(signed_volume(c.fs.s), c.volume, 1e-9);
        if (c.faces_after > 0) {
            EXPECT_EQ(face_count(c.fs.s), c.faces_after);
        }
        // The log is captured anew in each case, so a message found here belongs to the case named
        // in the trace.
        EXPECT_EQ(log.text().find("Failed planeeq"), std::string::npos);
    }
}

TEST(CloseShell, NonPlanarHoleIsCutIntoTriangles) {
    // A crown: an apex over a ring of six points alternating between two heights, open below.
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    for (int k = 0; k < 6; k++) {
        const double a = k * M_PI / 3.0;
        // Odd ring points are raised by 0.3, so the border zigzags and no single plane can hold
        // it.
        pts.push_back({std::cos(a), std::sin(a), (k % 2) ? 0.3 : 0.0});
    }
    pts.push_back({0, 0, 2});
    // The apex is point 6. Each side runs counter-clockwise seen from above, which makes it face
    // outward, and the modulo joins the last side to the first: k = 5 gives {6, 5, 0}.
    for (int k = 0; k < 6; k++) faces.push_back({6, k, (k + 1) % 6});
    FaceSet fs(pts, faces);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    nmg_close_shell(fs.s, &vl.l, &tol);

    // No four ring vertices are coplanar, so the cap is four triangles.
    int new_faces = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &fs.s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        bool is_new = true;
        // A face is new if its use matches none of those the fixture recorded before closing. One
        // match clears the flag for good.
        for (struct faceuse *old : fs.fu) is_new &= old != fu;
        if (!is_new) continue;
        new_faces++;
        EXPECT_EQ(zu_list_len(&((const struct loopuse *)fu->lu_hd.forw)->down_hd), 3);
    }
    EXPECT_EQ(new_faces, 4);
    EXPECT_EQ(border_edges(fs.s), 0);
    EXPECT_TRUE(planes_follow_loops(fs.s));
    // Only the sign is checked, because the exact volume depends on which diagonals the cap was
    // cut along.
    EXPECT_GT(signed_volume(fs.s), 0.0);
}

TEST(CloseShell, ClosedShellIsLeftAlone) {
    nmgfix::ListBox box;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    // Records are numbered from this counter, so an unchanged value shows that the call made no
    // new ones, which a face count alone could not tell.
    const int64_t maxindex = box.m->maxindex;
    nmg_close_shell(box.s, &vl.l, &tol);
    EXPECT_EQ(face_count(box.s), 6);
    EXPECT_EQ(box.m->maxindex, maxindex);
}

TEST(CloseShell, TwoOpenBoxesBothClose) {
    // Two separate open boxes in one shell: each hole gets its own cap.
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    for (int b = 0; b < 2; b++) {
        // The second box is shifted by 3 in x and its vertex numbers by 8, so the boxes share no
        // vertex: its bottom face becomes {8, 11, 10, 9}. No border chain can then pass from one
        // hole to the other.
        const double x0 = b * 3.0;
        const int o = b * 8;
        std::vector<Pt> p = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0},
                             {x0, 0, 1}, {x0 + 1, 0, 1}, {x0 + 1, 1, 1}, {x0, 1, 1}};
        pts.insert(pts.end(), p.begin(), p.end());
        std::vector<Poly> f = {{o + 0, o + 3, o + 2, o + 1},
                               {o + 0, o + 1, o + 5, o + 4},
                               {o + 3, o + 7, o + 6, o + 2},
                               {o + 0, o + 4, o + 7, o + 3},
                               {o + 1, o + 2, o + 6, o + 5}};
        faces.insert(faces.end(), f.begin(), f.end());
    }
    FaceSet fs(pts, faces);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    nmg_close_shell(fs.s, &vl.l, &tol);
    // Five faces and one cap for each box.
    EXPECT_EQ(face_count(fs.s), 12);
    EXPECT_EQ(border_edges(fs.s), 0);
    EXPECT_NEAR(signed_volume(fs.s), 2.0, 1e-9);
    EXPECT_TRUE(planes_follow_loops(fs.s));
}

namespace {

// Two flat faces whose four vertices each lie on one line: no plane can be made from either
// boundary, and another chain remains in the table.
void close_collinear_faces() {
    FaceSet fs(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {3, 5, 0}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}});
    // Collinear points give no plane from which a side could be derived, so the orientation is set
    // directly. Both uses are set together to keep the pair opposite.
    for (struct faceuse *fu : fs.fu) {
        fu->orientation = OT_SAME;
        fu->fumate_p->orientation = OT_OPPOSITE;
    }
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    nmg_close_shell(fs.s, &vl.l, &tol);
}

}  // namespace

// EXPECT_DEATH runs the call in a child process, so the abort and the half-closed shell never
// reach the other tests.
TEST(CloseShellDeathTest, HoleWithoutAnyPlaneIsFatal) {
    EXPECT_DEATH(close_collinear_faces(), "nmg_close_shell: cannot make any planes from loop\n");
}

// ---- Duplicating ----

TEST(DupShell, BoxCopyIsSeparateAndMappedBothWays) {
    nmgfix::ListBox box;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    void **tbl = nullptr;
    const int64_t maxindex = box.m->maxindex;
    struct shell *ns = nmg_dup_shell(box.s, &tbl, &vl.l, &tol);
    ASSERT_NE(ns, nullptr);
    ASSERT_NE(tbl, nullptr);

    EXPECT_EQ(ns->r_p, box.r);
    EXPECT_EQ(shell_count(box.r), 2);
    EXPECT_EQ(face_count(ns), 6);
    EXPECT_EQ(nmg_check_closed_shell(ns, &tol), 0);
    EXPECT_NEAR(signed_volume(ns), 1.0, 1e-9);
    EXPECT_TRUE(planes_follow_loops(ns));
    // The table is read below at the indexes of new records too, so the copy's index has to stay
    // within a fixed multiple of the count taken before the call.
    EXPECT_LE(ns->index, 3 * maxindex);

    // No vertex is shared with the original.
    const auto old_v = solidcheck::face_vertices(box.s);
    for (const struct vertex *v : solidcheck::face_vertices(ns)) EXPECT_EQ(old_v.count(v), 0u);

    // One table serves both directions, as old and new records have different indexes in the same
    // model.
    EXPECT_EQ(tbl[box.s->index], ns);
    EXPECT_EQ(tbl[ns->index], box.s);
    for (struct faceuse *fu : box.fu) {
        struct faceuse *nfu = (struct faceuse *)tbl[fu->index];
        ASSERT_NE(nfu, nullptr);
        EXPECT_EQ(nfu->s_p, ns);
        EXPECT_EQ(tbl[nfu->index], fu);
        EXPECT_EQ(tbl[fu->f_p->index], nfu->f_p);
        EXPECT_EQ(tbl[nfu->f_p->index], fu->f_p);
        EXPECT_EQ(tbl[fu->fumate_p->index], nfu->fumate_p);
        EXPECT_EQ(nfu->orientation, fu->orientation);
        // The plane record has its own entry, separate from that of the face using it.
        EXPECT_EQ(tbl[fu->f_p->g.plane_p->index], nfu->f_p->g.plane_p);
        plane_t a, b;
        ASSERT_TRUE(solidcheck::stored_plane(fu, a));
        ASSERT_TRUE(solidcheck::stored_plane(nfu, b));
        // Planes are allowed a rounding difference, while the vertex coordinates below must match
        // exactly.
        for (int k = 0; k < 4; k++) EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    for (struct vertex *v : box.v) {
        struct vertex *nv = (struct vertex *)tbl[v->index];
        ASSERT_NE(nv, nullptr);
        EXPECT_EQ(tbl[nv->index], v);
        for (int k = 0; k < 3; k++) EXPECT_EQ(nv->vg_p->coord[k], v->vg_p->coord[k]);
    }
    // The table belongs to the caller and has to be freed separately from the model.
    zu_free(tbl, "nmg_dup_shell trans_tbl");
}

// Covers what a shell can hold besides plain faces: a second loop in a face, wire edges and loops,
// and a single vertex. Each block builds its own model and frees its own table.
TEST(DupShell, HolesWiresAndLoneVertices) {
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    {
        SCOPED_TRACE("face with a hole");
        nmgfix::SquareWithHole sq;
        void **tbl = nullptr;
        struct shell *ns = nmg_dup_shell(sq.s, &tbl, &vl.l, &tol);
        struct faceuse *nfu = (struct faceuse *)tbl[sq.fu->index];
        ASSERT_NE(nfu, nullptr);
        EXPECT_EQ(nfu->s_p, ns);
        ASSERT_EQ(zu_list_len(&nfu->lu_hd), 2);
        struct loopuse *nhole = (struct loopuse *)tbl[sq.hole->index];
        ASSERT_NE(nhole, nullptr);
        EXPECT_EQ(nhole->up.fu_p, nfu);
        // The orientation is what marks the loop as a hole; a copy with OT_SAME would count as
        // added area.
        EXPECT_EQ(nhole->orientation, OT_OPPOSITE);
        // The face does not enclose a solid, so the copy is compared with the original's value and
        // not with a known volume.
        EXPECT_NEAR(signed_volume(ns), signed_volume(sq.s), 1e-12);
        zu_free(tbl, "nmg_dup_shell trans_tbl");
    }
    {
        SCOPED_TRACE("wire edge and wire loop");
        nmgfix::ModelHolder h;
        struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
        nmg_vertex_g(eu->vu_p->v_p, 0, 0, 0);
        nmg_vertex_g(eu->eumate_p->vu_p->v_p, 1, 0, 0);
        std::vector<struct vertex *> lv;
        nmgfix::wire_loop(h.s, lv, {0, 1, 2});
        nmg_vertex_g(lv[0], 5, 0, 0);
        nmg_vertex_g(lv[1], 6, 0, 0);
        nmg_vertex_g(lv[2], 5, 1, 0);
        void **tbl = nullptr;
        struct shell *ns = nmg_dup_shell(h.s, &tbl, &vl.l, &tol);
        EXPECT_EQ(zu_list_len(&ns->eu_hd), 2);  // one edge: its two uses
        EXPECT_EQ(zu_list_len(&ns->lu_hd), 2);  // one loop: its two uses
        // A shell that holds wires has no vertex of its own, in contrast to the lone vertex case
        // below.
        EXPECT_EQ(ns->vu_p, nullptr);
        struct edgeuse *neu = (struct edgeuse *)tbl[eu->index];
        ASSERT_NE(neu, nullptr);
        EXPECT_EQ(tbl[neu->index], eu);
        // The table keeps direction: the copied use starts at the copy of x = 0, so its mate must
        // sit at x = 1. Swapped ends would give 0 here.
        EXPECT_EQ(neu->eumate_p->vu_p->v_p->vg_p->coord[X], 1.0);
        zu_free(tbl, "nmg_dup_shell trans_tbl");
    }
    {
        SCOPED_TRACE("lone vertex");
        nmgfix::ModelHolder h;
        // A freshly made shell holds just one vertex, so the test only has to give it coordinates.
        nmg_vertex_g(h.s->vu_p->v_p, 2, 3, 4);
        void **tbl = nullptr;
        struct shell *ns = nmg_dup_shell(h.s, &tbl, &vl.l, &tol);
        ASSERT_NE(ns->vu_p, nullptr);
        ASSERT_NE(ns->vu_p->v_p->vg_p, nullptr);
        EXPECT_EQ(ns->vu_p->v_p->vg_p->coord[Y], 3.0);
        EXPECT_EQ(tbl[h.s->vu_p->v_p->index], ns->vu_p->v_p);
        zu_free(tbl, "nmg_dup_shell trans_tbl");
    }
}

// ---- Connecting open shells ----

namespace {

// The unit square in z = 0 (normal +z) as dst, and its copy moved to z = -1 and turned over as
// src; tbl maps dst's records to src's. With split, src's copy of edge v0-v1 is split at its
// midpoint.
struct PatchAndCopy {
    // Members are built in declaration order, so the square, the tolerance and the list head are
    // ready when the constructor body duplicates the shell.
    FaceSet fs{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}};
    zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    void **tbl = nullptr;
    struct shell *src = nullptr;
    explicit PatchAndCopy(bool split = false) {
        src = nmg_dup_shell(fs.s, &tbl, &vl.l, &tol);
        struct faceuse *sfu = (struct faceuse *)tbl[fs.fu[0]->index];
        const vect_t down = {0, 0, -1};
        // The copy starts on top of the original. Moving it by -1 in z gives the joined solid its
        // height and its volume of 1.
        nmg_translate_face(sfu, down, &vl.l);
        if (split) {
            struct vertex *a = (struct vertex *)tbl[fs.v[0]->index];
            struct vertex *b = (struct vertex *)tbl[fs.v[1]->index];
            struct edgeuse *eu = nmg_findeu(a, b, src, nullptr, 0);
            // The new use starts at the inserted vertex, which has no coordinates until the next
            // line. That vertex gets no entry in tbl either, so connecting has to find it by
            // walking the copy's border.
            struct edgeuse *ne = nmg_esplit(nullptr, eu, 1);
            nmg_vertex_g(ne->vu_p->v_p, 0.5, 0, -1);
        }
        // After the move the copy still faces +z, into the space between the squares. Turned over
        // it faces -z, so both ends of the solid point outward.
        nmg_invert_shell(src);
    }
    // Only the table is released here, since the duplicate shell lives in the model that fs holds.
    ~PatchAndCopy() { zu_free(tbl, "nmg_dup_shell trans_tbl"); }
};

}  // namespace

// The plain pair gives 2 squares and 4 x 2 triangles, 10 faces. With the split, one strip runs
// between an edge of 2 vertices and a path of 3 and needs 3 triangles: 2 + 3 x 2 + 3 = 11.
TEST(OpenShellsConnect, SquareAndOffsetCopyBecomeOneClosedShell) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "copy's edge split" : "plain copy");
        PatchAndCopy p(split);
        ASSERT_EQ(nmg_open_shells_connect(p.fs.s, p.src, p.tbl, &p.vl.l, &p.tol), 0);
        // The source shell is merged into the destination, so p.src must not be used after the
        // call.
        EXPECT_EQ(shell_count(p.fs.r), 1);
        EXPECT_EQ(border_edges(p.fs.s), 0);
        EXPECT_EQ(nmg_check_closed_shell(p.fs.s, &p.tol), 0);
        EXPECT_NEAR(signed_volume(p.fs.s), 1.0, 1e-9);
        EXPECT_TRUE(planes_follow_loops(p.fs.s));
        // Two triangles per border edge, one more where the copy's edge is split.
        EXPECT_EQ(face_count(p.fs.s), split ? 11 : 10);
    }
}

TEST(OpenShellsConnect, PathsAvoidTheNeighbouringBorders) {
    PatchAndCopy p;
    // The debug flag makes the library log the steps counted below; they describe the search
    // itself, which the finished shell does not show.
    nmgtest::LogCapture log(NMG_DEBUG_BASIC);
    ASSERT_EQ(nmg_open_shells_connect(p.fs.s, p.src, p.tbl, &p.vl.l, &p.tol), 0);
    auto count = [&](const std::string &what) {
        size_t n = 0;
        // The search resumes one character past the start of the last match, so it moves on and
        // ends once nothing more is found.
        for (size_t at = 0; (at = log.text().find(what, at)) != std::string::npos; at++) n++;
        return n;
    };
    // At each corner the other border edge's far end is one vertex to avoid; every copy's edge
    // is found directly, and each edge gets two triangles.
    EXPECT_EQ(count("\t2 vertices to avoid\n"), 4u);
    EXPECT_EQ(count("\t\tfound goal!!\n"), 4u);
    EXPECT_EQ(count("make face:\n"), 8u);
    EXPECT_EQ(count("unable to make connecting face"), 0u);
}

TEST(OpenShellsConnect, CollinearPathVerticesShareOneFace) {
    // The copy of edge A-B runs p0 p1 p2 with A, p0 and p1 on one line: the strip's first face
    // takes all four.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    struct shell *src = nmg_msv(fs.r);
    // Null entries ask for new vertices, which the call stores back into sv. They have no
    // coordinates yet, so the plane can only be worked out after the loop below.
    std::vector<struct vertex *> sv(5, nullptr);  // p0 p1 p2 r q
    struct faceuse *sfu = nmg_cface(src, sv.data(), 5);
    const Pt spts[5] = {{0, 0, -1}, {0, 0, -2}, {0, 1, -2}, {0, 1.5, -1.5}, {0, 1, -1}};
    for (int i = 0; i < 5; i++) nmg_vertex_g(sv[i], spts[i][0], spts[i][1], spts[i][2]);
    ASSERT_EQ(nmg_fu_planeeqn(sfu, &tol), 0);
    // This table is made by hand and holds only vertices. It is sized after both shells exist, so
    // every vertex index of the square fits.
    std::vector<void *> tbl((size_t)fs.m->maxindex, nullptr);
    tbl[fs.v[0]->index] = sv[0];
    // B goes to p2, not to the next vertex p1. p1 has no entry and is met only on the way along
    // the border from p0 to p2.
    tbl[fs.v[1]->index] = sv[2];
    tbl[fs.v[2]->index] = sv[3];
    tbl[fs.v[3]->index] = sv[4];

    ASSERT_EQ(nmg_open_shells_connect(fs.s, src, tbl.data(), &vl.l, &tol), 0);
    EXPECT_EQ(border_edges(fs.s), 0);
    const std::set<const struct vertex *> want = {fs.v[0], sv[0], sv[1], sv[2]};
    int matches = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &fs.s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        std::set<const struct vertex *> got;
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) got.insert(eu->vu_p->v_p);
        // The set ignores order and repeats, so the length check is needed to rule out a loop that
        // visits one of the four vertices twice.
        matches += got == want && zu_list_len(&lu->down_hd) == 4;
    }
    // A strip cut wholly into triangles would give no match, because its loops have three
    // vertices.
    EXPECT_EQ(matches, 1);
}

// Two closed shells are simply merged, but one closed and one open cannot be joined along a border
// and are refused. No table is needed in either situation, so null is passed.
TEST(OpenShellsConnect, ClosedShells) {
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    {
        SCOPED_TRACE("both closed: merged");
        nmgfix::ListBox box;
        const point_t mn = {3, 0, 0}, mx = {4, 1, 1};
        struct shell *other = nmgfix::add_box_region(box.m, mn, mx);
        EXPECT_EQ(nmg_open_shells_connect(box.s, other, nullptr, &vl.l, &tol), 0);
        EXPECT_EQ(face_count(box.s), 12);
        EXPECT_NEAR(signed_volume(box.s), 2.0, 1e-9);
    }
    struct Case {
        const char *name;
        // Selects which argument gets the closed box; the open one takes the other place.
        bool dst_closed;
        const char *msg;
    } cases[] = {
        {"destination closed", true, "nmg_open_shells_connect: destination shell is closed!\n"},
        {"source closed", false, "nmg_open_shells_connect: source shell is closed!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet open = open_box({1});
        const point_t mn = {3, 0, 0}, mx = {4, 1, 1};
        struct shell *closed = nmgfix::add_box_region(open.m, mn, mx);
        struct shell *dst = c.dst_closed ? closed : open.s;
        struct shell *src = c.dst_closed ? open.s : closed;
        nmgtest::LogCapture log;
        // Taken after both shells are built, so the comparison below shows whether the refused
        // call created any record.
        const int64_t maxindex = open.m->maxindex;
        EXPECT_EQ(nmg_open_shells_connect(dst, src, nullptr, &vl.l, &tol), 1);
        // The whole log is compared, so a second message would fail the test too.
        EXPECT_EQ(log.text(), c.msg);
        EXPECT_EQ(open.m->maxindex, maxindex);
        EXPECT_EQ(face_count(open.s), 5);
        EXPECT_EQ(face_count(closed), 6);
    }
}

TEST(OpenShellsConnect, NoPathLeavesTheEdgeOpen) {
    // The copy table sends the square's corners to two separate triangles: edges v1-v2 and v3-v0
    // find their copies' border edge, v0-v1 and v2-v3 find no path.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    // A second shell holding two disjoint triangles, each with two of the copies.
    struct shell *src = nmg_msv(fs.r);
    std::vector<struct vertex *> sv(6, nullptr);
    // These lists hold addresses inside sv, so the new vertices land there directly. sv must not
    // be resized while they are in use.
    std::vector<struct vertex **> t1 = {&sv[0], &sv[1], &sv[2]}, t2 = {&sv[3], &sv[4], &sv[5]};
    struct faceuse *f1 = nmg_cmface(src, t1.data(), 3);
    struct faceuse *f2 = nmg_cmface(src, t2.data(), 3);
    const Pt spts[6] = {{0, 0, -1}, {0, 1, -1}, {0.5, 0.5, -2},
                        {1, 0, -1}, {1, 1, -1}, {0.5, 0.5, -3}};
    for (int i = 0; i < 6; i++) nmg_vertex_g(sv[i], spts[i][0], spts[i][1], spts[i][2]);
    ASSERT_EQ(nmg_fu_planeeqn(f1, &tol), 0);
    ASSERT_EQ(nmg_fu_planeeqn(f2, &tol), 0);
    std::vector<void *> tbl((size_t)fs.m->maxindex, nullptr);
    tbl[fs.v[0]->index] = sv[0];
    tbl[fs.v[3]->index] = sv[1];
    tbl[fs.v[1]->index] = sv[3];
    tbl[fs.v[2]->index] = sv[4];

    nmgtest::LogCapture log;
    // A missing path is logged and skipped; the call still merges the shells and returns 0, so the
    // return value does not prove that the result is closed.
    EXPECT_EQ(nmg_open_shells_connect(fs.s, src, tbl.data(), &vl.l, &tol), 0);
    size_t misses = 0;
    for (size_t at = 0;
         (at = log.text().find("unable to make connecting face", at)) != std::string::npos; at++)
        misses++;
    EXPECT_EQ(misses, 2u);
    EXPECT_EQ(shell_count(fs.r), 1);
    EXPECT_GT(border_edges(fs.s), 0);
}

TEST(FollowFreeEdges, FindsAndRefusesPaths) {
    // A 3 x 1 strip of unit squares: its border runs 0 1 2 3 7 6 5 4 around.
    FaceSet fs(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
        {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}});
    struct edgeuse *start = nmg_findeu(fs.v[0], fs.v[1], fs.s, nullptr, 1);
    ASSERT_NE(start, nullptr);
    // The walk depends on direction: the use must leave vertex 0 towards 1, while its mate would
    // leave vertex 1.
    ASSERT_EQ(start->vu_p->v_p, fs.v[0]);

    struct Case {
        const char *name;
        int goal;
        std::vector<int> bad;
        // 1 when the goal was reached, -1 when the walk was stopped by a vertex in bad.
        int found;
        // Leaves out the starting vertex and includes the goal. For goal 6 it is 1, 2, 3, 7, 6:
        // edge 2-6 would be shorter, but two squares use it, so it is no border. With 7 in bad the
        // path comes back empty.
        std::vector<int> path;
    } cases[] = {
        {"straight along the border", 3, {}, 1, {1, 2, 3}},
        {"round the corner", 6, {}, 1, {1, 2, 3, 7, 6}},
        {"a bad vertex blocks the way", 6, {7}, -1, {}},
        {"the goal next door", 2, {}, 1, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_ptbl bad, path;
        zu_ptbl_init(&bad, 8, "bad");
        zu_ptbl_init(&path, 8, "path");
        for (int b : c.bad) zu_ptbl_ins(&bad, fs.v[b]);
        // Preset to 0, which no case expects, so a call that never sets the result is noticed.
        int found = 0;
        nmg_follow_free_edges_to_vertex(fs.v[0], fs.v[c.goal], &bad, fs.s, start, &path, &found);
        EXPECT_EQ(found, c.found);
        ASSERT_EQ((size_t)path.count, c.path.size());
        for (size_t k = 0; k < c.path.size(); k++)
            EXPECT_EQ(ZU_PTBL_GET(&path, k), fs.v[c.path[k]]) << "entry " << k;
        zu_ptbl_free(&bad);
        zu_ptbl_free(&path);
    }
}

TEST(GlueFaceInShell, JoinsOnlyBorderEdgesOfTheShell) {
    // Two triangles on edge a-b made without sharing it, and a third on a-b in another shell.
    nmgfix::ModelHolder h;
    const zn_tol tol = nmgfix::std_tol();
    std::vector<struct vertex *> t1(3, nullptr);
    struct faceuse *fu1 = nmg_cface(h.s, t1.data(), 3);
    struct vertex *a = t1[0], *b = t1[1];
    // Vertices a and b are reused but no edge is, so every face gets its own edge between them. t2
    // runs b to a, against t1, as neighbouring faces with the same upward side do.
    std::vector<struct vertex *> t2 = {b, a, nullptr}, t3 = {a, b, nullptr};
    struct faceuse *fu2 = nmg_cface(h.s, t2.data(), 3);
    // This triangle shares a and b as well, so matching by vertices alone would also find it; only
    // its shell sets it apart.
    struct shell *other = nmg_msv(h.r);
    struct faceuse *fu3 = nmg_cface(other, t3.data(), 3);
    nmg_vertex_g(a, 0, 0, 0);
    nmg_vertex_g(b, 1, 0, 0);
    nmg_vertex_g(t1[2], 0.5, 1, 0);
    nmg_vertex_g(t2[2], 0.5, -1, 0);
    nmg_vertex_g(t3[2], 0.5, 0, 1);
    for (struct faceuse *fu : {fu1, fu2, fu3}) ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);

    nmg_glue_face_in_shell(fu2, h.s, &tol);
    struct edgeuse *e1 = nmgfix::eu_from(fu1, a);
    struct edgeuse *e2 = nmgfix::eu_from(fu2, b);
    struct edgeuse *e3 = nmgfix::eu_from(fu3, a);
    // Joining leaves both faces on one edge record instead of two lying on top of each other.
    EXPECT_EQ(e1->e_p, e2->e_p);
    EXPECT_NE(e1->e_p, e3->e_p);
    // The use's radial neighbour is still its own mate, so the triangle in the other shell remains
    // alone on its edge.
    EXPECT_EQ(e3->radial_p, e3->eumate_p);
    // The other two edges of each face stay borders.
    EXPECT_EQ(border_edges(h.s), 4);
}

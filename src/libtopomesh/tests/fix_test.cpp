// Shell decomposition, top faces, outer and void shells, normal propagation and normal repair;
// moving shells between regions, regions into models, face normals against loops, mirroring.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "solid_check.h"

using nmgfix::FaceSet;
using nmgfix::Poly;
using nmgfix::Pt;
using nmgtest::LogCapture;
using solidcheck::signed_volume;

namespace {

// An empty list head to pass as &vl.l to the library calls that take one. The constructor
// initialises it because the calls expect a valid list, not raw memory.
struct VlFree {
    struct zu_list l;
    VlFree() { ZU_LIST_INIT(&l); }
};

// EXPECT_EXIT reads its expected message as a regular expression, so characters with a special
// meaning get a backslash here. "decomposed?)" becomes "decomposed\?\)"; unescaped, the question
// mark would make the d optional and the brackets would form a group.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Appends the faces of a box (ListBox's order, outward unless `inward`) over new points.
void add_box(std::vector<Pt> &pts, std::vector<Poly> &faces, Pt mn, Pt mx, bool inward = false) {
    // Face indices count from the points already in the list, so a second box put in the same
    // lists uses points 8 to 15 and shares none with the first.
    const int base = (int)pts.size();
    for (int i = 0; i < 8; i++) {
        // i % 4 walks round the rectangle as (min,min), (max,min), (max,max), (min,max), first at
        // the lower z and then at the upper. Corner 6 has 6 % 4 = 2 and i >= 4, so it is the max
        // corner in x, y and z.
        const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
        pts.push_back({hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]});
    }
    // The order is -z, +z, -y, +y, -x, +x, and the tests pick faces by these positions. Each list
    // runs counterclockwise seen from outside, which makes the normal point outward by the
    // right-hand rule.
    const Poly box[6] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                         {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const Poly &f : box) {
        Poly g;
        for (int i : f) g.push_back(base + i);
        // Reading the corners backwards turns the normal round: {0, 3, 2, 1} becomes {1, 2, 3, 0}.
        if (inward) g = Poly(g.rbegin(), g.rend());
        faces.push_back(g);
    }
}

// A shell of boxes (one FaceSet), each given as min, max and whether it faces inward.
struct BoxSpec {
    Pt mn, mx;
    bool inward;
};
// Box b of the specs owns faces b * 6 to b * 6 + 5 of the result, an order that callers rely on to
// tell the boxes apart. The boxes lie in one shell but share no vertices, and the rebound at the
// end gives them the bounds that later checks read.
std::unique_ptr<FaceSet> boxes(const std::vector<BoxSpec> &specs) {
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    for (const BoxSpec &b : specs) add_box(pts, faces, b.mn, b.mx, b.inward);
    auto fs = std::make_unique<FaceSet>(pts, faces);
    const zn_tol tol = nmgfix::std_tol();
    nmg_rebound(fs->m, &tol);
    return fs;
}

// A prism over the L-shaped hexagon (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), from z = 0 to 1.
void l_prism_lists(std::vector<Pt> &pts, std::vector<Poly> &faces) {
    const fastf_t xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (int z = 0; z < 2; z++)
        for (const auto &p : xy) pts.push_back({p[0], p[1], (fastf_t)z});
    // The lower hexagon is listed backwards so that it faces down, while the upper one over points
    // 6 to 11 keeps the counterclockwise order and faces up.
    faces.push_back({5, 4, 3, 2, 1, 0});
    faces.push_back({6, 7, 8, 9, 10, 11});
    // The modulo closes the ring of side faces: i = 5 gives {5, 0, 6, 11}, the side between the
    // last corner and the first.
    for (int i = 0; i < 6; i++) faces.push_back({i, (i + 1) % 6, (i + 1) % 6 + 6, i + 6});
}

// The OT_SAME use of fu's face.
const struct faceuse *same_of(const struct faceuse *fu) {
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

// Volume enclosed by the OT_SAME uses of the faces fus[from .. to).
double faces_volume(const std::vector<struct faceuse *> &fus, size_t from, size_t to) {
    double vol = 0.0;
    for (size_t k = from; k < to; k++) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &same_of(fus[k])->lu_hd) {
            const struct edgeuse *first = (const struct edgeuse *)lu->down_hd.forw;
            const fastf_t *a = solidcheck::pt_of(first);
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const struct zu_list *nx = eu->l.forw;
                // The list is circular through its head, which is not an edgeuse. Stepping over
                // the head pairs the last corner with the first and closes the loop.
                if (nx == &lu->down_hd) nx = nx->forw;
                const fastf_t *b = solidcheck::pt_of(eu);
                const fastf_t *c = solidcheck::pt_of((const struct edgeuse *)nx);
                // One sixth of the triple product a . (b x c). The triangles at both ends of the
                // fan have two equal corners and add 0, so they need no special case.
                vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0])) /
                       6.0;
            }
        }
    }
    return vol;
}

// True when around every edge of s's faces each use faces (radial_p) a use that runs the other
// way in a faceuse of the same orientation, and the pairing is symmetric.
bool rings_consistent(const struct shell *s) {
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // A loop may consist of a single vertex; it then has no edgeuses to walk.
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const struct edgeuse *r = eu->radial_p;
                if (r->radial_p != eu) return false;
                // An edge with no other face on it has its own mate as radial, so there is no
                // neighbour to compare with.
                if (r == eu->eumate_p) continue;
                // The mate starts where eu ends. A radial that starts there too runs against eu
                // along the same edge, as two neighbouring faces with matching orientation must.
                if (r->vu_p->v_p != eu->eumate_p->vu_p->v_p) return false;
                // A wire edge belongs to no faceuse and gives null here, which counts as
                // inconsistent just as a neighbour with the other label does.
                const struct faceuse *rfu = nmg_find_fu_of_eu(r);
                if (!rfu || rfu->orientation != fu->orientation) return false;
            }
        }
    }
    return true;
}

int shell_count(const struct nmgregion *r) {
    return zu_list_len(&r->s_hd);
}

// Compared before and after a repair to show that edges were neither split nor joined. The
// tabulate call sets up the table, and it is freed here once the count is read.
int edge_count(const struct shell *s) {
    VlFree vl;
    struct zu_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, &vl.l);
    const int n = (int)t.count;
    zu_ptbl_free(&t);
    return n;
}

// The orientation of every faceuse of the model's shells, by faceuse.
std::map<const struct faceuse *, int> orientations(const struct nmgregion *r) {
    std::map<const struct faceuse *, int> out;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) out[fu] = fu->orientation;
    }
    return out;
}

}  // namespace

// ---- Shell decomposition ----

TEST(DecomposeShell, SplitsIntoSolids) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        std::vector<Poly> faces;
        // Expected both as the return value and as the number of shells in the region afterwards,
        // so the input shell counts as one piece.
        int pieces;
        // A multiset, because the order of the shells in the region is not fixed by the test and
        // equal sizes such as {6, 6} must both be kept.
        std::multiset<int> faces_per_shell;
    };
    std::vector<Case> cases;
    {
        Case c{"one cube", {}, {}, 1, {6}};
        add_box(c.pts, c.faces, {0, 0, 0}, {1, 1, 1});
        cases.push_back(c);
    }
    {
        Case c{"two disjoint cubes", {}, {}, 2, {6, 6}};
        add_box(c.pts, c.faces, {0, 0, 0}, {1, 1, 1});
        add_box(c.pts, c.faces, {3, 0, 0}, {4, 1, 1});
        cases.push_back(c);
    }
    {
        // A fin on the cube's edge x = 1, z = 0: three faces meet there.
        Case c{"cube with a fin", {}, {}, 2, {6, 1}};
        add_box(c.pts, c.faces, {0, 0, 0}, {1, 1, 1});
        c.pts.push_back({2, 0, 0});
        c.pts.push_back({2, 1, 0});
        // Points 1 and 2 are the cube's own corners (1,0,0) and (1,1,0). Reusing them, not adding
        // equal points, is what makes the fin share the cube's edge.
        c.faces.push_back({1, 8, 9, 2});
        cases.push_back(c);
    }
    {
        // Two fins on that edge: the second joins the first fin's shell, where it is the only
        // face of that shell at the edge.
        Case c{"cube with two fins on one edge", {}, {}, 2, {6, 2}};
        add_box(c.pts, c.faces, {0, 0, 0}, {1, 1, 1});
        c.pts.push_back({2, 0, 0});
        c.pts.push_back({2, 1, 0});
        c.pts.push_back({1, 0, -1});
        c.pts.push_back({1, 1, -1});
        c.faces.push_back({1, 8, 9, 2});
        // This fin hangs down from the same two corners to z = -1, which brings the number of
        // faces at the edge to four.
        c.faces.push_back({1, 2, 11, 10});
        cases.push_back(c);
    }
    {
        // A second cube sharing the cube's edge from (1,1,0) to (1,1,1): four faces meet there.
        Case c{"cubes touching along an edge", {}, {}, 2, {6, 6}};
        add_box(c.pts, c.faces, {0, 0, 0}, {1, 1, 1});
        // Gives the point number for each corner of the second box. Corners 0 and 4 map to 2 and
        // 6, the first cube's (1,1,0) and (1,1,1), and the other six to the extra points 8 to 13.
        // add_box would not do, since it makes new points for the shared corners.
        const int map[8] = {2, 8, 9, 10, 6, 11, 12, 13};
        const Pt extra[6] = {{2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}};
        for (const Pt &p : extra) c.pts.push_back(p);
        const Poly box[6] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
        for (const Poly &f : box) {
            Poly g;
            for (int i : f) g.push_back(map[i]);
            c.faces.push_back(g);
        }
        cases.push_back(c);
    }
    // A lone triangle encloses nothing, yet it still counts as one piece and stays where it is.
    cases.push_back(Case{"one open face", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}, 1, {1}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet fs(c.pts, c.faces);
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        nmg_rebound(fs.m, &tol);
        // Taken from the head of the shell's list, since that is the face the input shell must
        // keep. It need not be the first one in fs.fu.
        struct faceuse *first = (struct faceuse *)fs.s->fu_hd.forw;
        const struct face *first_face = first->f_p;
        const size_t faces_before = fs.fu.size();

        // The call returns the number of shells it ends up with, so an input that needs no
        // splitting gives 1 and not 0.
        EXPECT_EQ(nmg_decompose_shell(fs.s, &vl.l, &tol), c.pieces);
        EXPECT_EQ(shell_count(fs.r), c.pieces);

        // The first face stays in the input shell; every face lies in exactly one shell, and
        // every shell's faces are closed over by the shell's own uses.
        EXPECT_EQ(first_face->fu_p->s_p, fs.s);
        size_t faces_after = 0;
        std::multiset<int> per_shell;
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &fs.r->s_hd) {
            EXPECT_EQ(s->r_p, fs.r);
            per_shell.insert(solidcheck::face_count(s));
            faces_after += (size_t)solidcheck::face_count(s);
            EXPECT_TRUE(s->sa_p != nullptr);
        }
        // Together with the sizes below, this shows that no face was dropped or duplicated while
        // faces moved between shells.
        EXPECT_EQ(faces_after, faces_before);
        EXPECT_EQ(per_shell, c.faces_per_shell);
        nmg_vmodel(fs.m);
    }
}

TEST(DecomposeShell, CubeOfTheFirstFaceStays) {
    auto fsp = boxes({{{0, 0, 0}, {1, 1, 1}, false}, {{3, 0, 0}, {4, 1, 1}, false}});
    FaceSet &fs = *fsp;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    const struct faceuse *first = (const struct faceuse *)fs.s->fu_hd.forw;
    // 2 means not found and is caught by the assertion below. The faces are compared, not the
    // faceuses, because the list head may be the mate of the use kept in fs.fu. k / 6 gives the
    // cube, so face 7 belongs to cube 1.
    size_t first_cube = 2;
    for (size_t k = 0; k < 12; k++)
        if (fs.fu[k]->f_p == first->f_p) first_cube = k / 6;
    ASSERT_LT(first_cube, 2u);

    ASSERT_EQ(nmg_decompose_shell(fs.s, &vl.l, &tol), 2);
    const struct shell *other = nullptr;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &fs.r->s_hd) {
        if (s != fs.s) other = s;
    }
    ASSERT_NE(other, nullptr);
    for (size_t k = 0; k < 12; k++) EXPECT_EQ(fs.fu[k]->s_p, k / 6 == first_cube ? fs.s : other);
    EXPECT_NEAR(signed_volume(fs.s), 1.0, 1e-9);
    EXPECT_NEAR(signed_volume(other), 1.0, 1e-9);
    // vu_p is for a shell that holds a lone vertex; a shell with faces must not keep one.
    EXPECT_EQ(other->vu_p, nullptr);
    // Each shell's box covers its own cube only.
    const fastf_t other_min = first_cube == 0 ? 3.0 : 0.0;
    EXPECT_NEAR(other->sa_p->min_pt[0], other_min, 1e-3);
    // The cubes begin at x = 0 and x = 3, so if the other shell has 3 the input shell must have 3
    // - 3 = 0, and the other way round.
    EXPECT_NEAR(fs.s->sa_p->min_pt[0], 3.0 - other_min, 1e-3);
}

TEST(DecomposeShell, LogsStartAndEndUnderBasic) {
    auto fsp = boxes({{{0, 0, 0}, {1, 1, 1}, false}, {{3, 0, 0}, {4, 1, 1}, false}});
    FaceSet &fs = *fsp;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    // Created after the model is built, so that only messages of the call under test are captured.
    // The checks look for parts of the text, which leaves room for other lines logged under the
    // same debug flag.
    LogCapture log(NMG_DEBUG_BASIC);
    ASSERT_EQ(nmg_decompose_shell(fs.s, &vl.l, &tol), 2);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_decompose_shell(s = %p) START\n", (void *)fs.s)),
              std::string::npos);
    EXPECT_NE(log.text().find("nmg_decompose_shell END (2 shells)\n"), std::string::npos);
}

// ---- Top face, outer and void shells ----

TEST(TopFace, CubeTopFacesPerDirection) {
    nmgfix::Box box;
    // The flags are looked up by face index, so the array needs maxindex entries. A zero leaves a
    // face in the running and a 1 takes it out.
    std::vector<int64_t> flags((size_t)box.m->maxindex, 0);
    // Face order -z, +z, -y, +y, -x, +x: the top face in X, Y, Z is +x, +y, +z.
    const int top_of[3] = {5, 3, 1};
    for (int dir = 0; dir < 3; dir++) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(nmg_find_top_face_in_dir(box.s, dir, flags.data()), box.fu[top_of[dir]]->f_p);
    }
    // Starts at a value that is no direction, so the check below proves that the call wrote 0 for
    // X.
    int dir = -1;
    EXPECT_EQ(nmg_find_top_face(box.s, &dir, flags.data()), box.fu[5]->f_p);
    EXPECT_EQ(dir, 0);

    // Flagging the +x face leaves the next best face at the top vertex's edge.
    flags[(size_t)box.fu[5]->f_p->index] = 1;
    const struct face *f = nmg_find_top_face_in_dir(box.s, 0, flags.data());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, box.fu[5]->f_p);
}

TEST(TopFace, RidgeTakesTheShallowerFace) {
    // A roof: the ridge at x = 3, z = 1; the face towards x = 0 falls less steeply.
    FaceSet fs({{0, 0, 0}, {4, 0, 0}, {3, 0, 1}, {0, 1, 0}, {4, 1, 0}, {3, 1, 1}},
               {{0, 1, 2}, {3, 5, 4}, {0, 3, 4, 1}, {0, 2, 5, 3}, {1, 4, 5, 2}});
    std::vector<int64_t> flags((size_t)fs.m->maxindex, 0);
    // Both sloping faces contain the ridge, so height alone does not decide. Face 3 rises 1 over a
    // run of 3 and face 4 falls 1 over a run of 1, so the normal of face 3 lies closer to z and it
    // is the top face.
    EXPECT_EQ(nmg_find_top_face_in_dir(fs.s, 2, flags.data()), fs.fu[3]->f_p);
    EXPECT_EQ(nmg_shell_is_void(fs.s), 0);
}

TEST(TopFace, RefusalsAreLogged) {
    nmgfix::Box box;
    std::vector<int64_t> flags((size_t)box.m->maxindex, 0);
    {
        // 3 is the first value past X, Y and Z (0 to 2). The whole log is compared, so the refusal
        // must consist of this one message.
        LogCapture log;
        EXPECT_EQ(nmg_find_top_face_in_dir(box.s, 3, flags.data()), nullptr);
        EXPECT_EQ(log.text(), "nmg_find_top_face_in_dir: illegal direction: 3\n");
    }
    // With all six faces flagged no direction has a candidate left, so the search has to fail in
    // each and report -32000 through dir. dir begins as 0, a valid direction, to make that
    // overwrite visible.
    for (int i = 0; i < 6; i++) flags[(size_t)box.fu[i]->f_p->index] = 1;
    LogCapture log;
    int dir = 0;
    EXPECT_EQ(nmg_find_top_face(box.s, &dir, flags.data()), nullptr);
    EXPECT_EQ(dir, -32000);
    EXPECT_NE(log.text().find("Find_top_face_in_dir: Could not find extreme vertex"),
              std::string::npos);
    EXPECT_NE(log.text().find("Nmg_find_top_face: Cannot find a top face\n"), std::string::npos);
}

TEST(ShellIsVoid, OutwardCubeIsSolidReversedIsVoid) {
    nmgfix::Box box;
    EXPECT_EQ(nmg_shell_is_void(box.s), 0);
    // Turns the whole shell inside out, so the same geometry must now be read as the wall of a
    // cavity.
    nmg_invert_shell(box.s);
    EXPECT_EQ(nmg_shell_is_void(box.s), 1);
}

TEST(OuterAndVoidShells, VoidsGoWithTheOuterShellsHoldingThem) {
    struct Case {
        const char *name;
        std::vector<BoxSpec> boxes;
        // Per outer shell (by its box's min x), the min x of the voids it holds.
        std::map<long, std::set<long>> expected;
    };
    // In the last case the reversed box spans x = 3 to 5 while the outer one ends at 4. It is not
    // contained, so it is neither counted as an outer shell nor listed as a void.
    const std::vector<Case> cases = {
        {"box with a void",
         {{{0, 0, 0}, {4, 4, 4}, false}, {{1, 1, 1}, {2, 2, 2}, true}},
         {{0, {1}}}},
        {"void in the first of two boxes",
         {{{0, 0, 0}, {4, 4, 4}, false},
          {{10, 0, 0}, {14, 4, 4}, false},
          {{1, 1, 1}, {2, 2, 2}, true}},
         {{0, {1}}, {10, {}}}},
        {"reversed box sticking out",
         {{{0, 0, 0}, {4, 4, 4}, false}, {{3, 1, 1}, {5, 2, 2}, true}},
         {{0, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto fsp = boxes(c.boxes);
        FaceSet &fs = *fsp;
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        // Set by the call to an array of n tables that the caller must release. In each table
        // entry 0 is the outer shell and the entries after it are its voids. The region goes in
        // with a single shell, so the separate shells seen here are made by the call.
        struct zu_ptbl **shells = nullptr;
        const int n = nmg_find_outer_and_void_shells(fs.r, &shells, &vl.l, &tol);
        ASSERT_EQ(n, (int)c.expected.size());
        std::map<long, std::set<long>> got;
        for (int i = 0; i < n; i++) {
            const struct shell *outer = (const struct shell *)ZU_PTBL_GET(shells[i], 0);
            std::set<long> voids;
            for (int64_t k = 1; k < shells[i]->count; k++)
                voids.insert(std::lround(
                    ((const struct shell *)ZU_PTBL_GET(shells[i], k))->sa_p->min_pt[0]));
            // Rounding gives whole map keys even when a shell's bounds lie slightly off the box's
            // corners.
            got[std::lround(outer->sa_p->min_pt[0])] = voids;
            // Released from the inside out: the table's storage, then the table itself, and the
            // array that points to the tables after the loop.
            zu_ptbl_free(shells[i]);
            zu_free(shells[i], "(*shells)[i]");
        }
        zu_free(shells, "nmg_find_outer_and_void_shells: shells");
        EXPECT_EQ(got, c.expected);
    }
}

// ---- Normal propagation ----

TEST(ReverseRadials, SwapsEachEdgeuseWithItsMate) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *eu = nmgfix::eu_from(box.fu[0], box.v[0]);
    ASSERT_NE(eu, nullptr);
    // The two neighbours across this edge before the call, p facing eu and q facing its mate.
    // Afterwards eu must face q and the mate p, with the back pointers changed to match.
    struct edgeuse *p = eu->radial_p, *q = eu->eumate_p->radial_p;
    nmg_reverse_radials(box.fu[0], &tol);
    EXPECT_EQ(eu->radial_p, q);
    EXPECT_EQ(q->radial_p, eu);
    EXPECT_EQ(eu->eumate_p->radial_p, p);
    EXPECT_EQ(p->radial_p, eu->eumate_p);
    EXPECT_EQ(box.fu[0]->orientation, OT_SAME);
    // The swap undoes itself, so a second call must bring back the first state.
    nmg_reverse_radials(box.fu[0], &tol);
    EXPECT_EQ(eu->radial_p, p);
    EXPECT_TRUE(rings_consistent(box.s));

    // Turning the face and its radials together keeps the rings consistent with the labels.
    nmg_reverse_face_and_radials(box.fu[0], &tol);
    EXPECT_EQ(box.fu[0]->orientation, OT_OPPOSITE);
    // The radials were back in their first state before this call, so finding q here shows that
    // they were swapped along with the label.
    EXPECT_EQ(eu->radial_p, q);
}

TEST(FixDecomposedShellNormals, TurnsCubeFacesOutward) {
    struct Case {
        const char *name;
        // Positions in box.fu of the faces to turn over, in the box face order; 5 is the +x face.
        std::vector<int> reversed;
    };
    const Case cases[] = {
        {"all outward", {}},
        {"one face reversed", {3}},
        {"top face reversed", {5}},
        {"all reversed", {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ListBox box;
        const zn_tol tol = nmgfix::std_tol();
        for (int k : c.reversed) nmg_reverse_face(box.fu[(size_t)k]);
        nmg_fix_decomposed_shell_normals(box.s, &tol);
        // The sign matters: with all faces reversed the shell agrees with itself but encloses -1,
        // so consistency between neighbours alone would not pass.
        EXPECT_NEAR(signed_volume(box.s), 1.0, 1e-9);
        // Turning a face over swaps the labels of its two uses, so OT_SAME here means that the
        // reversed faces were turned back and the rest left as they were.
        for (int k = 0; k < 6; k++) EXPECT_EQ(box.fu[(size_t)k]->orientation, OT_SAME);
        EXPECT_EQ(nmg_bad_face_normals(box.s, &tol), 0);
        EXPECT_TRUE(rings_consistent(box.s));
    }
}

// Orientation spreads from face to face over shared edges. The cubes share none, so starting from
// one never reaches the other, and the missed faces end the program. EXPECT_EXIT runs the block in
// a process of its own, so the test run goes on.
TEST(FixDecomposedShellNormals, TwoUnjoinedCubesAreFatal) {
    EXPECT_EXIT(
        {
            auto fsp = boxes({{{0, 0, 0}, {1, 1, 1}, false}, {{3, 0, 0}, {4, 1, 1}, false}});
            FaceSet &fs = *fsp;
            const zn_tol tol = nmgfix::std_tol();
            nmg_fix_decomposed_shell_normals(fs.s, &tol);
        },
        testing::ExitedWithCode(12),
        literal("nmg_fix_decomposed_shell_normals: missed faces in shell (was it decomposed?)\n"));
}

TEST(PropagateNormals, NonOrientedFaceIsLoggedAndLeft) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    std::vector<int64_t> flags((size_t)box.m->maxindex, 0);
    // Both uses are changed, otherwise the mate could still serve as the OT_SAME side from which
    // propagation starts.
    box.fu[0]->orientation = OT_UNSPEC;
    box.fu[0]->fumate_p->orientation = OT_UNSPEC;
    LogCapture log;
    nmg_propagate_normals(box.fu[0], flags.data(), &tol);
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_propagate_normals: Could not find OT_SAME orientation "
                                       "of faceuse %p\n",
                                       (void *)box.fu[0]));
    // Put the labels back so that the box is a well-formed model again when it goes out of scope.
    box.fu[0]->orientation = OT_SAME;
    box.fu[0]->fumate_p->orientation = OT_OPPOSITE;
}

// ---- Normal repair ----

TEST(FixNormals, NestedBoxesAlternateOutwardAndInward) {
    struct Case {
        const char *name;
        std::vector<BoxSpec> boxes;
        // The expected sign follows from the nesting depth, not from the inward flag of the input.
        // In the three-box case each box is built facing the wrong way and has to be turned.
        std::vector<double> signs;  // per box: +1 outward, -1 facing its cavity
    };
    const std::vector<Case> cases = {
        {"hollow box", {{{0, 0, 0}, {6, 6, 6}, false}, {{2, 2, 2}, {4, 4, 4}, false}}, {1, -1}},
        {"three nested boxes",
         {{{0, 0, 0}, {6, 6, 6}, true},
          {{1, 1, 1}, {5, 5, 5}, false},
          {{2, 2, 2}, {4, 4, 4}, true}},
         {1, -1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto fsp = boxes(c.boxes);
        FaceSet &fs = *fsp;
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        // Some faces carry the wrong orientation besides the boxes built facing inward.
        for (size_t k = 1; k < fs.fu.size(); k += 4) nmg_reverse_face(fs.fu[k]);
        const int edges_before = edge_count(fs.s);
        nmg_fix_normals(fs.s, &vl.l, &tol);
        for (size_t b = 0; b < c.boxes.size(); b++) {
            SCOPED_TRACE(b);
            const Pt &mn = c.boxes[b].mn, &mx = c.boxes[b].mx;
            const double vol = (mx[0] - mn[0]) * (mx[1] - mn[1]) * (mx[2] - mn[2]);
            // Measured box by box, because a sum over the shell could hide two errors that cancel.
            // The hollow box must give 216 for the outside and -8 for the cavity.
            EXPECT_NEAR(faces_volume(fs.fu, b * 6, b * 6 + 6), c.signs[b] * vol, 1e-9);
        }
        // The input keeps its topology and gets no extra shells or regions.
        EXPECT_EQ(shell_count(fs.r), 1);
        EXPECT_EQ(zu_list_len(&fs.m->r_hd), 1);
        EXPECT_EQ(edge_count(fs.s), edges_before);
        EXPECT_EQ(nmg_bad_face_normals(fs.s, &tol), 0);
        EXPECT_TRUE(rings_consistent(fs.s));
        nmg_vmodel(fs.m);
    }
}

TEST(FixNormals, BoxesTouchingAlongAnEdgeKeepTheirTopology) {
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    add_box(pts, faces, {0, 0, 0}, {1, 1, 1});
    // As in the decomposition test, corners 0 and 4 of the second cube are points 2 and 6 of the
    // first, so four faces meet at one edge.
    const int map[8] = {2, 8, 9, 10, 6, 11, 12, 13};
    const Pt extra[6] = {{2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}};
    for (const Pt &p : extra) pts.push_back(p);
    const Poly box[6] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                         {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const Poly &f : box) {
        Poly g;
        for (int i : f) g.push_back(map[i]);
        faces.push_back(g);
    }
    FaceSet fs(pts, faces);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    nmg_rebound(fs.m, &tol);
    // Face 1 is the first cube's top, away from the shared edge. Face 8 is the second cube's -y
    // side, which contains that edge, so the repair also has to sort out the ring of four faces.
    nmg_reverse_face(fs.fu[1]);
    nmg_reverse_face(fs.fu[8]);
    const int edges_before = edge_count(fs.s);

    nmg_fix_normals(fs.s, &vl.l, &tol);
    EXPECT_NEAR(faces_volume(fs.fu, 0, 6), 1.0, 1e-9);
    EXPECT_NEAR(faces_volume(fs.fu, 6, 12), 1.0, 1e-9);
    EXPECT_TRUE(rings_consistent(fs.s));
    // Two cubes with one edge in common have 12 + 12 - 1 = 23 edges. Giving each cube its own copy
    // of that edge would raise the count to 24.
    EXPECT_EQ(edge_count(fs.s), edges_before);
    EXPECT_EQ(shell_count(fs.r), 1);
    nmg_vmodel(fs.m);
}

TEST(FixNormals, FaceWithTwoOuterLoopsIsSplitInTheCopyOnly) {
    // Two unit boxes side by side whose tops are one face with two outer loops.
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    add_box(pts, faces, {0, 0, 0}, {1, 1, 1});
    add_box(pts, faces, {2, 0, 0}, {3, 1, 1});
    // Face 7 is the second box's top. Its corners are saved before it is erased, since they become
    // the second loop below. From here on the later faces of that box stand one place lower.
    const Poly b_top = faces[7];
    faces.erase(faces.begin() + 7);
    FaceSet fs(pts, faces);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    std::vector<struct vertex *> top_verts;
    for (int i : b_top) top_verts.push_back(fs.v[(size_t)i]);
    // Both tops lie in z = 1, so one plane fits both loops. Returning the same faceuse shows that
    // the loop was added to the existing face.
    ASSERT_EQ(nmg_add_loop_to_face(fs.s, fs.fu[1], top_verts.data(), 4, OT_SAME), fs.fu[1]);
    // The new loop's edges must be joined to the second box's sides before the shell is closed,
    // and the bounds are renewed after that because the top face now reaches over both boxes.
    nmg_gluefaces(fs.fu.data(), (int)fs.fu.size(), &vl.l, &tol);
    nmg_rebound(fs.m, &tol);
    // Makes sure the solid is closed and outward before faces are turned over; a bad setup would
    // otherwise look like a failed repair.
    ASSERT_NEAR(signed_volume(fs.s), 2.0, 1e-9);
    // Face 4 is the first box's -x side. Face 8 is the second box's +y side, the former face 9
    // moved down by the erase.
    nmg_reverse_face(fs.fu[4]);
    nmg_reverse_face(fs.fu[8]);
    const int faces_before = solidcheck::face_count(fs.s);

    LogCapture log;
    nmg_fix_normals(fs.s, &vl.l, &tol);
    // The message shows that the repair met a face the input does not have, the one split off for
    // the second loop. The face count below shows that the split did not reach the input.
    EXPECT_NE(log.text().find("does not have correspondence in original shell\n"),
              std::string::npos);
    EXPECT_NEAR(signed_volume(fs.s), 2.0, 1e-9);
    EXPECT_EQ(solidcheck::face_count(fs.s), faces_before);
    EXPECT_EQ(nmg_bad_face_normals(fs.s, &tol), 0);
    EXPECT_TRUE(rings_consistent(fs.s));
    EXPECT_EQ(zu_list_len(&fs.m->r_hd), 1);
}

TEST(FixNormals, RandomlyReversedClosedShellsComeOutOutward) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        std::vector<Poly> faces;
    };
    std::vector<Case> cases;
    {
        Case c{"box", {}, {}};
        add_box(c.pts, c.faces, {-1, 0, 2}, {3, 1, 5});
        cases.push_back(c);
    }
    {
        Case c{"L prism", {}, {}};
        // The only shape here with a reentrant corner, at (1,1), where pointing away from the
        // middle is not enough to call a face outward.
        l_prism_lists(c.pts, c.faces);
        cases.push_back(c);
    }
    for (int sub = 0; sub <= 2; sub++) {
        Case c{sub == 0 ? "icosahedron" : sub == 1 ? "icosphere 1" : "icosphere 2", {}, {}};
        nmgfix::icosphere_lists(sub, c.pts, c.faces);
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        // mt19937 gives the same sequence for a seed on each platform, so a failure named by shape
        // and seed can be repeated.
        for (unsigned seed = 1; seed <= 4; seed++) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            FaceSet fs(c.pts, c.faces);
            const zn_tol tol = nmgfix::std_tol();
            VlFree vl;
            nmg_rebound(fs.m, &tol);
            // Taken before faces are turned over, so it serves as the expected result for shapes
            // whose volume is not written down. It must be positive, or getting it back would not
            // prove that the faces point outward.
            const double vol = signed_volume(fs.s);
            ASSERT_GT(vol, 0.0);
            std::mt19937 rng(seed);
            for (struct faceuse *fu : fs.fu)
                if (rng() % 2) nmg_reverse_face(fu);

            nmg_fix_normals(fs.s, &vl.l, &tol);
            // The tolerance grows with the volume but does not vanish for small ones: for the box
            // of 4 * 1 * 3 = 12 it is 1.3e-8.
            EXPECT_NEAR(signed_volume(fs.s), vol, 1e-9 * (1 + vol));
            EXPECT_EQ(nmg_bad_face_normals(fs.s, &tol), 0);
            EXPECT_TRUE(rings_consistent(fs.s));
            nmg_s_radial_check(fs.s, &vl.l, &tol);
        }
    }
}

TEST(FixNormals, RefusesFacesWithoutPlanes) {
    {
        nmgfix::BicubicPatch bp;
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        const auto before = orientations(bp.r);
        // Together with the region count below, an unchanged maxindex shows that the refusal comes
        // before new items are added to the model.
        const int64_t maxindex = bp.m->maxindex;
        LogCapture log;
        nmg_fix_normals(bp.s, &vl.l, &tol);
        EXPECT_EQ(log.text(), nmgtest::fmt("nmg_fix_normals: non-planar face found (%p)\n",
                                           (void *)bp.fu->f_p) +
                                  "\tcannot fix normals\n");
        EXPECT_EQ(orientations(bp.r), before);
        EXPECT_EQ(bp.m->maxindex, maxindex);
        EXPECT_EQ(zu_list_len(&bp.m->r_hd), 1);
    }
    {
        // This face has been given no plane at all, unlike the patch above, whose surface is there
        // but is not planar. The two refusals have different messages.
        nmgtest::Model m;
        struct faceuse *fu = m.face("abc");
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        LogCapture log;
        nmg_fix_normals(m.s, &vl.l, &tol);
        EXPECT_EQ(log.text(),
                  nmgtest::fmt("nmg_fix_normals failed, found a face with no geometry (%p)\n",
                               (void *)fu->f_p));
    }
}

// ---- Moving shells and regions ----

TEST(MoveShellToRegion, MovesAndReportsTheEmptiedRegion) {
    nmgfix::Box box;
    // The new region brings a shell of its own, which is why r2 has two shells after the move and
    // is not empty after the move back.
    struct nmgregion *r2 = nmg_mrsv(box.m);
    {
        LogCapture log;
        // 0 means that the source region still has shells. Moving a shell to its own region
        // changes nothing, so it returns 0 too and differs only in the message.
        EXPECT_EQ(nmg_mv_shell_to_region(box.s, box.r), 0);
        EXPECT_EQ(log.text(),
                  "nmg_mv_shell_to_region: Attempt to move shell to region it is already in\n");
    }
    // 1 tells the caller that box.r has lost its last shell. The region itself is not removed, as
    // the count of two regions below confirms.
    EXPECT_EQ(nmg_mv_shell_to_region(box.s, r2), 1);
    EXPECT_EQ(box.s->r_p, r2);
    EXPECT_EQ((struct shell *)r2->s_hd.forw, box.s);  // at the head
    EXPECT_EQ(shell_count(r2), 2);
    EXPECT_EQ(shell_count(box.r), 0);
    EXPECT_EQ(zu_list_len(&box.m->r_hd), 2);

    // Moving one of two shells back leaves r2 with one.
    EXPECT_EQ(nmg_mv_shell_to_region(box.s, box.r), 0);
    nmg_vmodel(box.m);
}

TEST(MoveShellToRegion, AcrossModelsIsFatal) {
    EXPECT_EXIT(
        {
            nmgfix::Box a;
            nmgfix::Box b;
            (void)nmg_mv_shell_to_region(a.s, b.r);
        },
        testing::ExitedWithCode(12),
        literal("nmg_mv_shell_to_region: Cannot move shell to a different model\n"));
}

TEST(ModelFromRegion, TakesTheRegionWithItsIndices) {
    // Each pass builds fresh models, since the call takes the region out of the first one for
    // good.
    for (int reindex = 0; reindex <= 1; reindex++) {
        SCOPED_TRACE(reindex);
        nmgfix::Box box;
        VlFree vl;
        const point_t mn = {5, 5, 5}, mx = {6, 6, 6};
        // The second box has vertices of its own. That is what allows its region to leave, because
        // a vertex shared with the first box would make the call refuse.
        struct shell *s2 = nmgfix::add_box_region(box.m, mn, mx);
        struct nmgregion *r2 = s2->r_p;
        const int64_t f_index = box.fu[0]->f_p->index;

        struct model *m2 = nmg_mk_model_from_region(r2, reindex, &vl.l);
        ASSERT_NE(m2, nullptr);
        // The region itself moves and is not copied, so r2 and s2 remain usable but now belong to
        // m2.
        EXPECT_EQ(r2->m_p, m2);
        EXPECT_EQ(zu_list_len(&m2->r_hd), 1);
        EXPECT_EQ(zu_list_len(&box.m->r_hd), 1);
        EXPECT_EQ(box.fu[0]->f_p->index, f_index);
        // maxindex has to be one more than the highest index in use, since arrays sized by it are
        // looked up by index.
        EXPECT_EQ(m2->maxindex, nmg_find_max_index(m2) + 1);
        if (reindex) {
            // Reindexing starts the numbers afresh in the new model, where its only region gets 1.
            // Without it no particular index is expected.
            EXPECT_EQ(r2->index, 1);
        }
        EXPECT_NEAR(signed_volume(s2), 1.0, 1e-9);
        nmg_vmodel(m2);
        nmg_vmodel(box.m);
        // m2 is separate from the fixture's model, so the test has to free it, and only after the
        // last look at s2.
        nmg_km(m2);
    }
}

TEST(ModelFromRegion, SharedVertexRefuses) {
    nmgfix::Box box;
    VlFree vl;
    struct nmgregion *r2 = nmg_mrsv(box.m);
    struct shell *s2 = (struct shell *)r2->s_hd.forw;
    // The wire edge starts at a corner of the box, so that vertex now has uses in both regions. It
    // cannot belong to two models at once, so the region cannot be taken away.
    struct edgeuse *wire = nmg_me(box.v[6], nullptr, s2);
    ASSERT_NE(wire, nullptr);
    LogCapture log;
    EXPECT_EQ(nmg_mk_model_from_region(r2, 0, &vl.l), nullptr);
    EXPECT_NE(log.text().find("has use in another region\n"), std::string::npos);
    // A refusal must leave the region where it was, not half moved.
    EXPECT_EQ(r2->m_p, box.m);
    EXPECT_EQ(zu_list_len(&box.m->r_hd), 2);
}

// ---- Face normals against loops, mirroring ----

TEST(BadFaceNormals, FlippedPlaneIsFound) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    EXPECT_EQ(nmg_bad_face_normals(box.s, &tol), 0);
    // Changes the side the plane faces and leaves the loops alone, so just this one face disagrees
    // with its loops.
    box.fu[2]->f_p->flip = 1;
    EXPECT_EQ(nmg_bad_face_normals(box.s, &tol), 1);
    // Turning the face over (loops stay) keeps plane and loops in agreement.
    box.fu[2]->f_p->flip = 0;
    nmg_reverse_face(box.fu[2]);
    EXPECT_EQ(nmg_bad_face_normals(box.s, &tol), 0);
}

TEST(MirrorModel, MirrorsOnceAndRestoresTwice) {
    // The box lies away from the origin and spans y = 2 to 4, so its mirror image is in a
    // different place and a call that did nothing would be noticed.
    nmgfix::ListBox box(nmgfix::Build::cmface, {1, 2, 3}, {2, 4, 5});
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    struct Snapshot {
        std::vector<Pt> coords;
        std::vector<std::array<fastf_t, 4>> planes;
        std::map<const struct faceuse *, int> orient;
    };
    // Copies the values out, because mirroring changes the same vertices and planes in place and
    // pointers would show only the latest state.
    auto snap = [&] {
        Snapshot s;
        for (struct vertex *v : box.v)
            s.coords.push_back({v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2]});
        for (struct faceuse *fu : box.fu) {
            const fastf_t *N = fu->f_p->g.plane_p->N;
            s.planes.push_back({N[0], N[1], N[2], N[3]});
        }
        s.orient = orientations(box.r);
        return s;
    };
    const Snapshot before = snap();

    nmg_mirror_model(box.m, &vl.l);
    const Snapshot once = snap();
    for (size_t i = 0; i < box.v.size(); i++) {
        // Compared exactly, with no tolerance, since changing the sign of a floating-point number
        // does not round it.
        EXPECT_EQ(once.coords[i][1], -before.coords[i][1]);
        EXPECT_EQ(once.coords[i][0], before.coords[i][0]);
    }
    for (size_t i = 0; i < box.fu.size(); i++) {
        EXPECT_EQ(once.planes[i][1], -before.planes[i][1]);
        // The distance stays the same because the normal and the points change sign in y together.
        // For y = 4 with normal (0, 1, 0) the distance is 4, and for y = -4 with normal (0, -1, 0)
        // it is 4 again.
        EXPECT_EQ(once.planes[i][3], before.planes[i][3]);
    }
    // The mirrored box still encloses its volume with outward faces that follow their loops.
    EXPECT_NEAR(signed_volume(box.s), 2.0 * 2.0 * 1.0, 1e-9);
    // A reflection on its own reverses the sense in which the loops run and would make the volume
    // negative. The +4 above and this 0 show that the faces were adjusted along with the points.
    EXPECT_EQ(nmg_bad_face_normals(box.s, &tol), 0);

    nmg_mirror_model(box.m, &vl.l);
    const Snapshot twice = snap();
    // Exact again: two sign changes restore each value bit for bit.
    EXPECT_EQ(twice.coords, before.coords);
    EXPECT_EQ(twice.planes, before.planes);
    EXPECT_EQ(twice.orient, before.orient);
}

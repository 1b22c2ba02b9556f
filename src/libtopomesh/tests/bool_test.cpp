// The Boolean driver end to end: known volumes of box and sphere Booleans, disjoint shells,
// open shells, coincident faces, and the driver's own steps (opposed loops, dangling faces,
// shared elements, wire clean-up).
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bool_fixture.h"
#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using booltest::add;
using booltest::add_box;
using booltest::count_regions;
using booltest::expect_sound_result;
using booltest::result_volume;
using booltest::VlFree;
using nmgfix::Poly;
using nmgfix::Pt;
using nmgtest::LogCapture;

// Runs nmg_do_bool on pairs of solids with known volumes and checks the region it returns, then
// calls some of the driver's own steps directly. Most tests put solid A and solid B into two
// regions of one model, run one operation, check that the result is sound and measure its volume;
// a null result stands for an empty one. The operation changes the model in place, so whatever a
// test needs from the operands is recorded before the run. Refusals end the process and are tested
// in a child process by exit status and message. The last tests look at the log text and plot
// files of the debug bits.
const zn_tol kTol = nmgfix::std_tol();

// Puts a backslash before each regex metacharacter, because EXPECT_EXIT reads its message as a
// pattern: "nmg_bool()" becomes "nmg_bool\(\)", where plain parentheses would form an empty group.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

const char *op_name(int op) {
    switch (op) {
        case NMG_BOOL_SUBTRACT:
            return "subtract";
        case NMG_BOOL_UNION:
            return "union";
        case NMG_BOOL_INTERSECT:
            return "intersect";
    }
    return "?";
}

// Needs a region with at least one shell: in an empty list forw leads back to the list head, and
// the cast would make a false shell of it.
struct shell *first_shell(const struct nmgregion *r) {
    return (struct shell *)r->s_hd.forw;
}

// One model holding solid A in region rA and solid B in region rB.
struct Pair {
    // Made with the Pair and killed in its destructor, along with the regions in it, so a result
    // must not be used once its Pair is gone. The destructor body runs before the members are
    // destroyed, so the model goes first and vlfree after it.
    struct model *m = nmg_mm();
    struct nmgregion *rA = nullptr;
    struct nmgregion *rB = nullptr;
    VlFree vlfree;
    ~Pair() { nmg_km(m); }
    Pair() = default;
    // A copy would hold the same model pointer, and the model would be killed twice.
    Pair(const Pair &) = delete;
    Pair &operator=(const Pair &) = delete;

    void boxes(const Pt &amin, const Pt &amax, const Pt &bmin, const Pt &bmax) {
        rA = add_box(m, amin, amax, &kTol);
        rB = add_box(m, bmin, bmax, &kTol);
    }
    // Meant to be called once per Pair, since region B is used up by the operation and rB is not
    // reset.
    struct nmgregion *run(int op) {
        return nmg_do_bool(rA, rB, op, &vlfree.hd, &kTol);
    }
};

// ---- Known volumes of box Booleans ----

struct BoxPair {
    const char *name;
    Pt amin, amax, bmin, bmax;
    // An expected volume of exactly 0 means that the operation must return null rather than a
    // region.
    double v_union, v_subtract, v_intersect;
};

// The bar has volume 2 and shares [1,2] x [0.5,1.5] x [0.5,1.5], volume 1, with A's 8: union 8 + 2
// - 1 = 9, subtract 8 - 1 = 7. The corner boxes give 8 + 8 - 1 = 15. The last pair only touches,
// so its union is 1 + 0.25 and its intersection is empty.
const BoxPair kBoxPairs[] = {
    {"bar_through_face", {0, 0, 0}, {2, 2, 2}, {1, 0.5, 0.5}, {3, 1.5, 1.5}, 9, 7, 1},
    {"corner_overlap", {0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {3, 3, 3}, 15, 7, 1},
    {"touching_at_x1", {0, 0, 0}, {1, 1, 1}, {1, 0.25, 0.25}, {2, 0.75, 0.75}, 1.25, 1, 0},
};

// Moving both boxes by the same offset must not change any volume, so one table of expected values
// serves both places.
const Pt kOffsets[] = {{0, 0, 0}, {1000, -700, 350}};

double expected(const BoxPair &c, int op) {
    return op == NMG_BOOL_UNION      ? c.v_union
           : op == NMG_BOOL_SUBTRACT ? c.v_subtract
                                     : c.v_intersect;
}

TEST(BoolBoxes, KnownVolumesAtTheOriginAndFarAway) {
    for (const BoxPair &c : kBoxPairs) {
        for (const Pt &off : kOffsets) {
            for (int op : {NMG_BOOL_UNION, NMG_BOOL_SUBTRACT, NMG_BOOL_INTERSECT}) {
                SCOPED_TRACE(std::string(c.name) + " " + op_name(op) +
                             (off[0] ? " far" : " origin"));
                Pair p;
                p.boxes(add(c.amin, off), add(c.amax, off), add(c.bmin, off), add(c.bmax, off));
                struct nmgregion *r = p.run(op);
                EXPECT_EQ(count_regions(p.m), r ? 1 : 0) << "region B must be gone";
                const double want = expected(c, op);
                // The exact comparison is sound because want is copied from the table and not
                // computed.
                if (want == 0.0) {
                    EXPECT_EQ(r, nullptr);
                    continue;
                }
                expect_sound_result(p.m, r, &kTol);
                // The tolerance grows with the volume, for example 1.5e-8 for the union of 15.
                EXPECT_NEAR(result_volume(p.m, r, &kTol), want, want * 1e-9);
            }
        }
    }
}

// ---- Two overlapping icospheres ----

struct SphereLists {
    // B's points are A's moved one by one in the same order, so the index triples in tris fit both
    // lists.
    std::vector<Pt> a_pts, b_pts;
    std::vector<Poly> tris;
    double one_volume = 0;  // of one faceted sphere
    double one_volume_rel_err = 0;
};

// The lists and the reference volume are built on the first call and kept for later ones.
const SphereLists &spheres() {
    static SphereLists s = [] {
        SphereLists out;
        nmgfix::icosphere_lists(4, out.a_pts, out.tris);
        // B is turned by 0.3 radians about z and then moved by (0.6, 0.64, 0.48). The squares 0.36
        // + 0.4096 + 0.2304 add up to 1, so the centres are exactly one radius apart.
        const double ang = 0.3, co = cos(ang), si = sin(ang);
        for (const Pt &p : out.a_pts)
            out.b_pts.push_back(
                {co * p[0] - si * p[1] + 0.6, si * p[0] + co * p[1] + 0.64, p[2] + 0.48});
        // The volume error of one faceted sphere bounds how close the Booleans can come.
        struct model *m = nmg_mm();
        struct nmgregion *r = booltest::add_mesh_region(m, out.a_pts, out.tris, &kTol);
        const double v = result_volume(m, r, &kTol);
        nmg_km(m);
        out.one_volume = v;
        out.one_volume_rel_err = fabs(v - 4.0 * M_PI / 3.0) / (4.0 * M_PI / 3.0);
        return out;
    }();
    return s;
}

TEST(BoolSpheres, OverlappingIcospheresMatchTheLens) {
    const SphereLists &s = spheres();
    ASSERT_EQ(s.tris.size(), 5120u);
    // The allowance below is a multiple of this error, so with an error of zero nothing but an
    // exact match would pass.
    ASSERT_GT(s.one_volume_rel_err, 0.0);
    // Two unit spheres at distance 1 share a lens of volume 5π/12. The union is then 8π/3 - 5π/12
    // = 9π/4 and the difference 4π/3 - 5π/12 = 11π/12.
    struct Case {
        int op;
        double want;
    } cases[] = {{NMG_BOOL_INTERSECT, 5 * M_PI / 12},
                 {NMG_BOOL_UNION, 9 * M_PI / 4},
                 {NMG_BOOL_SUBTRACT, 11 * M_PI / 12}};
    // Indexed by the operation code, so the three codes must stay below 5.
    double got[5] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(op_name(c.op));
        Pair p;
        p.rA = booltest::add_mesh_region(p.m, s.a_pts, s.tris, &kTol);
        p.rB = booltest::add_mesh_region(p.m, s.b_pts, s.tris, &kTol);
        struct nmgregion *r = p.run(c.op);
        expect_sound_result(p.m, r, &kTol);
        // The ASSERT in expect_sound_result returns from that helper only, so a null result has to
        // be caught here as well.
        if (!r) continue;
        got[c.op] = result_volume(p.m, r, &kTol);
        EXPECT_NEAR(got[c.op], c.want, 3 * s.one_volume_rel_err * c.want);
    }
    // Both spheres have the same faceted volume, vol(A) = vol(B).
    const double va = s.one_volume;
    // These sums compare faceted volumes with each other, not with true spheres. The faceting
    // error drops out, and the bound can be much tighter than the one above.
    EXPECT_NEAR(got[NMG_BOOL_UNION] + got[NMG_BOOL_INTERSECT], 2 * va, 2 * va * 1e-6);
    EXPECT_NEAR(got[NMG_BOOL_SUBTRACT], va - got[NMG_BOOL_INTERSECT], va * 1e-6);
}

// ---- Disjoint shells ----

class BoolDisjoint : public ::testing::Test {
  protected:
    // B starts at x = 3 and A ends at x = 1, so the boxes are apart. GoogleTest makes a new
    // fixture for each test, hence a new model too.
    Pair p;
    void SetUp() override { p.boxes({0, 0, 0}, {1, 1, 1}, {3, 0, 0}, {4, 1, 1}); }
};

TEST_F(BoolDisjoint, SubtractReturnsAUnchanged) {
    struct shell *sA = first_shell(p.rA);
    const int faces_before = zu_list_len(&sA->fu_hd);
    struct nmgregion *r = p.run(NMG_BOOL_SUBTRACT);
    ASSERT_EQ(r, p.rA);
    // The same shell with the same number of faceuses shows that A was handed back and not
    // rebuilt.
    EXPECT_EQ(first_shell(r), sA);
    EXPECT_EQ(zu_list_len(&sA->fu_hd), faces_before);
    EXPECT_EQ(count_regions(p.m), 1);
    expect_sound_result(p.m, r, &kTol);
    EXPECT_NEAR(result_volume(p.m, r, &kTol), 1.0, 1e-12);
}

TEST_F(BoolDisjoint, UnionTakesBsFacesAndTheEnclosingBoxButNotItsWires) {
    // A wire edge in shell B, which must not be carried over.
    struct edgeuse *wire = nmg_me(nullptr, nullptr, first_shell(p.rB));
    // Both ends lie inside B's box, so the wire does not widen the bounds expected below.
    nmg_vertex_g(wire->vu_p->v_p, 3.5, 0.5, 0.5);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 3.6, 0.5, 0.5);
    point_t mn, mx;
    // The bounds are read before the run, because region B is gone after it.
    const struct shell_a *a = first_shell(p.rA)->sa_p, *b = first_shell(p.rB)->sa_p;
    for (int k = 0; k < 3; k++) {
        mn[k] = fmin(a->min_pt[k], b->min_pt[k]);
        mx[k] = fmax(a->max_pt[k], b->max_pt[k]);
    }
    struct nmgregion *r = p.run(NMG_BOOL_UNION);
    ASSERT_EQ(r, p.rA);
    EXPECT_EQ(count_regions(p.m), 1);
    ASSERT_EQ(zu_list_len(&r->s_hd), 1);
    struct shell *s = first_shell(r);
    EXPECT_EQ(zu_list_len(&s->fu_hd), 24);  // both boxes' faceuse pairs
    struct faceuse *fu;
    // Faces taken over from B must also have their back pointer set to A's shell; being in its
    // list is not enough.
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) EXPECT_EQ(fu->s_p, s);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->eu_hd));
    for (int k = 0; k < 3; k++) {
        // Each bound is one of the two input values, picked and not calculated, so it must match
        // exactly.
        EXPECT_EQ(s->sa_p->min_pt[k], mn[k]);
        EXPECT_EQ(s->sa_p->max_pt[k], mx[k]);
    }
    nmg_vmodel(p.m);
    EXPECT_NEAR(result_volume(p.m, r, &kTol), 2.0, 1e-12);
}

TEST_F(BoolDisjoint, IntersectKillsRegionA) {
    EXPECT_EQ(p.run(NMG_BOOL_INTERSECT), nullptr);
    EXPECT_EQ(count_regions(p.m), 0);
}

TEST_F(BoolDisjoint, IntersectKeepsRegionAWhenItHoldsAnotherShell) {
    // A second shell in region A, after shell A.
    struct shell *sA = first_shell(p.rA);
    struct shell *other = nmg_msv(p.rA);
    // Moves the new shell to the end of the list, which leaves sA the region's first shell, the
    // one the test expects to be used up.
    zu_list_dequeue(&other->l);
    zu_list_insert(&p.rA->s_hd, &other->l);
    ASSERT_NE(other, sA);
    struct nmgregion *r = p.run(NMG_BOOL_INTERSECT);
    ASSERT_EQ(r, p.rA);
    ASSERT_EQ(zu_list_len(&r->s_hd), 1);
    EXPECT_EQ(first_shell(r), other);
    EXPECT_EQ(count_regions(p.m), 1);
    nmg_vmodel(p.m);
}

TEST(BoolRefusals, UnknownOperationIsFatalBeforeAnythingChanges) {
    // B begins at x = 0.5 or at x = 3.0, so the bad code is tried both on boxes that overlap and
    // on boxes that are apart.
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "disjoint");
        EXPECT_EXIT(
            {
                Pair p;
                p.boxes({0, 0, 0}, {1, 1, 1}, {overlapping ? 0.5 : 3.0, 0, 0}, {4, 1, 1});
                (void)p.run(3);
            },
            testing::ExitedWithCode(12), literal("nmg_bool(): unknown operation\n"));
    }
}

TEST(BoolRefusals, RegionsOfDifferentModelsAreFatal) {
    auto run = [] {
        Pair p;
        Pair q;
        // Each region is built in the model of its own Pair, so the two shells passed on belong to
        // different models.
        p.rA = add_box(p.m, {0, 0, 0}, {1, 1, 1}, &kTol);
        q.rA = add_box(q.m, {0, 0, 0}, {1, 1, 1}, &kTol);
        (void)nmg_do_bool(p.rA, q.rA, NMG_BOOL_UNION, &p.vlfree.hd, &kTol);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(12),
                literal("nmg_bool(): internal error, both shells are not in the same nmg model\n"));
}

// Two vertices of one region within tolerance stop the Boolean before anything changes, naming
// the first vertex (in vertex table order) that has a later match and the first of its matches.
TEST(BoolRefusals, CoincidentVerticesAreFatalNamingTheFirstPair) {
    // Vertex `moved` gets the coordinates of `onto` plus `by`. The moves are applied in order, and
    // a later one sees the positions left by those before it.
    struct Move {
        int moved, onto;  // table positions: vertex `moved` goes next to vertex `onto`
        Pt by;
    };
    // In the second case the moves make the pairs 5-6 and 1-3, listed with the later pair first;
    // the scan meets 1-3 first. In the third, vertices 7 and 4 both land next to 2, and the scan
    // meets 2-4 before 2-7.
    struct Case {
        const char *name;
        std::vector<Move> moves;
    } cases[] = {
        {"one pair", {{6, 7, {0.0003, 0, 0}}}},
        {"the earlier of two pairs", {{6, 5, {0, 0.0002, 0}}, {3, 1, {0, 0, -0.0004}}}},
        {"the first of two matches", {{7, 2, {0.0001, 0, 0}}, {4, 2, {0, -0.0003, 0}}}},
    };
    // Builds the two boxes, moves A's vertices and returns the printed points of the pair that a
    // scan of all pairs in table order meets first.
    auto prepare = [](Pair &p, const Case &c) {
        p.boxes({0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {2, 2, 2});
        struct zu_ptbl tab;
        nmg_vertex_tabulate(&tab, &p.rA->l.magic, &p.vlfree.hd);
        // Hands out the stored coordinates themselves, so writing through the result moves the
        // vertex.
        auto coord = [&](int64_t i) {
            return ((struct vertex *)ZU_PTBL_GET(&tab, i))->vg_p->coord;
        };
        for (const Move &mv : c.moves)
            for (int k = 0; k < 3; k++) coord(mv.moved)[k] = coord(mv.onto)[k] + mv.by[k];
        std::vector<std::string> pair;
        // Once a pair is recorded both loop conditions fail, so the vector holds either nothing or
        // the two points of the first match.
        for (int64_t i = 0; i < tab.count && pair.empty(); i++) {
            for (int64_t j = i + 1; j < tab.count && pair.empty(); j++) {
                if (DIST_PNT_PNT_SQ(coord(i), coord(j)) > kTol.dist_sq) continue;
                for (int64_t at : {i, j}) {
                    char buf[128];
                    // Six decimals keep the two points apart in the text, since the smallest move
                    // is 0.0001.
                    snprintf(buf, sizeof buf, "%f %f %f", coord(at)[0], coord(at)[1], coord(at)[2]);
                    pair.push_back(buf);
                }
            }
        }
        zu_ptbl_free(&tab);
        return pair;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pair;
        {
            // This Pair serves only to work out the expected text and is gone before the death
            // test. The child builds its own in the same way and must arrive at the same table
            // order.
            Pair q;
            pair = prepare(q, c);
        }
        ASSERT_EQ(pair.size(), 2u);
        auto run = [&] {
            Pair p;
            (void)prepare(p, c);
            (void)p.run(NMG_BOOL_UNION);
        };
        // The two points must appear in this order, the lower table position first. The pattern [^
        // ]+ lets the word after VERTEX_G be anything without a space.
        EXPECT_EXIT(run(), testing::ExitedWithCode(12),
                    literal("2 verts are the same, within tolerance\n") + ".*VERTEX_G [^ ]+ " +
                        literal(pair[0] + " = XYZ coord\n") + ".*VERTEX_G [^ ]+ " +
                        literal(pair[1] + " = XYZ coord\n") + ".*" +
                        literal("nmg_region_v_unique()\n"));
    }
}

// ---- Open shells and shared faces ----

TEST(BoolOpen, OpenShellAIsReportedAndTheBooleanCompletes) {
    Pair p;
    p.boxes({0, 0, 0}, {2, 2, 2}, {1, 0.5, 0.5}, {3, 1.5, 1.5});
    // Take away A's -x face (at x = 0), far from B.
    struct shell *sA = first_shell(p.rA);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sA->fu_hd) {
        // The outward normal of the face at x = 0 is (-1,0,0). Only the OT_SAME use is considered,
        // so one match stands for the face.
        if (fu->orientation == OT_SAME && fu->f_p->g.plane_p->N[X] < -0.5) break;
    }
    // If the loop runs to its end, fu is the list head in disguise, and nmg_kfu must not be given
    // that.
    ASSERT_NE((void *)fu, (void *)&sA->fu_hd);
    nmg_kfu(fu);
    LogCapture log;
    struct nmgregion *r = p.run(NMG_BOOL_INTERSECT);
    EXPECT_NE(log.text().find("nmg_bool: sA is unclosed, barging ahead\n"), std::string::npos);
    EXPECT_EQ(log.text().find("sB is unclosed"), std::string::npos);
    expect_sound_result(p.m, r, &kTol);
    // The overlap spans x from 1 to 2, so the hole at x = 0 does not touch it and the result is
    // still closed, with volume 1.
    EXPECT_NEAR(result_volume(p.m, r, &kTol), 1.0, 1e-9);
}

TEST(BoolShared, BoxesSharingAFaceUniteIntoOneClosedShell) {
    Pair p;
    // The boxes meet in the whole square x = 1. For one closed shell of volume 2, neither copy of
    // that square may be left inside.
    p.boxes({0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 1, 1});
    struct nmgregion *r = p.run(NMG_BOOL_UNION);
    expect_sound_result(p.m, r, &kTol);
    EXPECT_NEAR(result_volume(p.m, r, &kTol), 2.0, 1e-9);
    EXPECT_EQ(count_regions(p.m), 1);
}

// Faces of A and of B that lie in one plane: A = [0,2]^3, B a 2 x 1 x 1 bar either resting on
// A's bottom plane inside and beyond A (faces the same way) or hanging below it (opposite ways).
// What is left of each original face in the plane z = 0 tells which copy survived.
struct CoincidentCase {
    const char *name;
    Pt bmin, bmax;
    int op;
    double a_area, b_area;  // area left in z = 0 of A's bottom face and of B's face in z = 0
    // Zero means that a null result is expected; the areas are not looked at then.
    double volume;
    bool merged;  // the surviving copies end up in one face: only their sum is known
};

// A's bottom has area 4, B's face in the plane has area 2, and they overlap in 1. In same_union
// one copy of the overlap goes, leaving 4 + 2 - 1 = 5, entered as 4 and 1. In opposite_union both
// copies go, leaving 3 and 1, and the volumes simply add up to 8 + 2 = 10.
const CoincidentCase kCoincident[] = {
    // Same way: both bottoms face -z over [1,2] x [0.5,1.5].
    {"same_union", {1, 0.5, 0}, {3, 1.5, 1}, NMG_BOOL_UNION, 4, 1, 9, true},
    {"same_intersect", {1, 0.5, 0}, {3, 1.5, 1}, NMG_BOOL_INTERSECT, 1, 0, 1, false},
    {"same_subtract", {1, 0.5, 0}, {3, 1.5, 1}, NMG_BOOL_SUBTRACT, 3, 0, 7, false},
    // Opposite ways: A's bottom faces -z, B's top faces +z.
    {"opposite_union", {1, 0.5, -1}, {3, 1.5, 0}, NMG_BOOL_UNION, 3, 1, 10, false},
    {"opposite_subtract", {1, 0.5, -1}, {3, 1.5, 0}, NMG_BOOL_SUBTRACT, 4, 0, 8, false},
    {"opposite_intersect", {1, 0.5, -1}, {3, 1.5, 0}, NMG_BOOL_INTERSECT, 0, 0, 0, false},
};

// Area in z = 0 of the faces in `faces` that survive in shell s.
double area_in_z0(const struct shell *s, const std::set<const struct face *> &faces) {
    double area = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // Taking only the OT_SAME use keeps a face from being counted twice. Faces are known by
        // address, so an area is credited to the operand whose face record survived.
        if (fu->orientation != OT_SAME || !faces.count(fu->f_p)) continue;
        bool in_plane = true;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu;
            // A single vertex off the plane rules the face out, which drops side faces that merely
            // have an edge in z = 0.
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) in_plane &= fabs(booltest::pt_of(eu)[Z]) < 1e-9;
        }
        if (in_plane) area += nmg_faceuse_area(fu);
    }
    return area;
}

// Both uses of a face lead to the same face record, and the set keeps it once.
std::set<const struct face *> faces_of(const struct nmgregion *r) {
    std::set<const struct face *> out;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &first_shell(r)->fu_hd) out.insert(fu->f_p);
    return out;
}

TEST(BoolShared, CoincidentFacesKeepTheCopyTheOperationCallsFor) {
    for (const CoincidentCase &c : kCoincident) {
        SCOPED_TRACE(c.name);
        Pair p;
        p.boxes({0, 0, 0}, {2, 2, 2}, c.bmin, c.bmax);
        // Must be collected before the run, while region B still exists and no face has been cut.
        const auto a_faces = faces_of(p.rA), b_faces = faces_of(p.rB);
        struct nmgregion *r = p.run(c.op);
        if (c.volume == 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        expect_sound_result(p.m, r, &kTol);
        if (!r) continue;
        EXPECT_NEAR(result_volume(p.m, r, &kTol), c.volume, 1e-9);
        const double a_area = area_in_z0(first_shell(r), a_faces);
        const double b_area = area_in_z0(first_shell(r), b_faces);
        // When the copies are merged, either face record may carry the joint face, so only the
        // total of 5 can be checked.
        if (c.merged) {
            EXPECT_NEAR(a_area + b_area, c.a_area + c.b_area, 1e-9);
        } else {
            EXPECT_NEAR(a_area, c.a_area, 1e-9);
            EXPECT_NEAR(b_area, c.b_area, 1e-9);
        }
    }
}

// ---- Opposed loops ----

// Two squares over the same four vertices of shell s, one wound each way, and a third square
// sharing only one vertex with them.
struct OpposedSquares : nmgfix::ModelHolder {
    // Slots 0 to 3 are shared by the two stacked squares, and slot 0 also by the third one.
    std::vector<struct vertex *> v = std::vector<struct vertex *>(7, nullptr);
    struct faceuse *up = nullptr, *down = nullptr, *other = nullptr;
    OpposedSquares() {
        up = nmgfix::face_over(s, v, {0, 1, 2, 3});
        // Read backwards this is 2, 3, 0, 1, which is the cycle of the first square begun at
        // another corner. A match must therefore not depend on where a loop starts.
        down = nmgfix::face_over(s, v, {1, 0, 3, 2});
        other = nmgfix::face_over(s, v, {0, 4, 5, 6});
    }
};

// Counts a face once by its OT_SAME use; faces not yet oriented do not count, so make_same has to
// come first.
int same_faces(const struct shell *s) {
    int n = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) n += fu->orientation == OT_SAME;
    return n;
}

void make_same(struct faceuse *fu) {
    // Faces made from wire loops are unoriented; the opposed-loop test looks at OT_SAME faces.
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
}

TEST(OpposedLoops, BackToBackLoopsAreKilledWithTheirFaces) {
    OpposedSquares t;
    for (struct faceuse *fu : {t.up, t.down, t.other}) make_same(fu);
    nmg_kill_opposed_loops(t.s);
    ASSERT_EQ(same_faces(t.s), 1);
    // Compares face records, because the first faceuse in the list may be either of the two uses.
    EXPECT_EQ(((struct faceuse *)t.s->fu_hd.forw)->f_p, t.other->f_p);
    nmg_vshell(&t.r->s_hd, t.r);
}

TEST(OpposedLoops, LoopsWoundTheSameWayStay) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    make_same(nmgfix::face_over(h.s, v, {0, 1, 2, 3}));
    // The same cycle as the first face, only begun at vertex 2, so this is a doubled face and not
    // an opposed one.
    make_same(nmgfix::face_over(h.s, v, {2, 3, 0, 1}));
    nmg_kill_opposed_loops(h.s);
    EXPECT_EQ(same_faces(h.s), 2);
}

TEST(OpposedLoops, ALongerLoopMatchingOnlyInPartStays) {
    // Triangle 0 1 2 and quad 0 2 1 3: walking the triangle backwards matches the quad's first
    // three vertices, yet the faces are not copies of each other.
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    make_same(nmgfix::face_over(h.s, v, {0, 1, 2}));
    make_same(nmgfix::face_over(h.s, v, {0, 2, 1, 3}));
    nmg_kill_opposed_loops(h.s);
    EXPECT_EQ(same_faces(h.s), 2);
}

TEST(OpposedLoops, AShellLeftEmptyEndsTheScan) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    make_same(nmgfix::face_over(h.s, v, {0, 1, 2}));
    // This is the first triangle reversed, so both faces are killed and the list runs empty while
    // it is being scanned; the scan must stop there and not step on from a dead face.
    make_same(nmgfix::face_over(h.s, v, {2, 1, 0}));
    nmg_kill_opposed_loops(h.s);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->fu_hd));
}

// ---- Dangling faces, shared elements, wires ----

TEST(DanglingFaces, CountedPerOpenFaceOfARegionOrModel) {
    Pair p;
    p.boxes({0, 0, 0}, {1, 1, 1}, {3, 0, 0}, {4, 1, 1});
    EXPECT_EQ(nmg_count_dangling_faces(&p.rA->l.magic, &p.vlfree.hd), 0);
    // Without its top face, the four side faces of B each have an edge no other face shares.
    struct shell *sB = first_shell(p.rB);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sB->fu_hd) {
        if (fu->orientation == OT_SAME && fu->f_p->g.plane_p->N[Z] > 0.5) break;
    }
    nmg_kfu(fu);
    // The result counts faces, not edges or faceuses: the bottom still has a neighbour along each
    // of its four edges and is not included.
    EXPECT_EQ(nmg_count_dangling_faces(&p.rB->l.magic, &p.vlfree.hd), 4);
    EXPECT_EQ(nmg_count_dangling_faces(&p.rA->l.magic, &p.vlfree.hd), 0);
    // The argument points to a magic number that tells a region from a model; for the model the
    // counts add up, 0 for A and 4 for B.
    EXPECT_EQ(nmg_count_dangling_faces(&p.m->magic, &p.vlfree.hd), 4);
}

TEST(SharedEdgesVerts, VerticesAndEdgesOfTheCommonFaceAreMarkedOnShared) {
    // The marks are the same whether each shared record is reported or not.
    for (const uint32_t debug : {0u, (uint32_t)NMG_DEBUG_CLASSIFY}) {
        SCOPED_TRACE(debug);
        Pair p;
        p.boxes({0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 1, 1});
        // The boxes are built with vertices of their own. Only after fusing do they use the same
        // vertex and edge records at x = 1, which is what the marking looks for.
        nmg_model_fuse(p.m, &p.vlfree.hd, &kTol);
        // Has to follow the fuse and come before the lists are made, since maxindex sets their
        // length and the index values select the bytes checked below.
        nmg_m_reindex(p.m, 0);
        std::vector<std::vector<char>> bytes(8, std::vector<char>(p.m->maxindex, 0));
        char *lists[8];
        for (int i = 0; i < 8; i++) lists[i] = bytes[i].data();
        LogCapture log(debug);
        nmg_classify_shared_edges_verts(first_shell(p.rA), first_shell(p.rB), lists, &p.vlfree.hd);

        struct zu_ptbl verts, edges;
        nmg_vertex_tabulate(&verts, &first_shell(p.rA)->l.magic, &p.vlfree.hd);
        nmg_edge_tabulate(&edges, &first_shell(p.rA)->l.magic, &p.vlfree.hd);
        int shared_v = 0, shared_e = 0;
        for (int64_t i = 0; i < verts.count; i++) {
            auto *v = (struct vertex *)ZU_PTBL_GET(&verts, i);
            // Box corners are stored as given, so the exact comparison with 1.0 picks out the
            // common face.
            const bool on_x1 = v->vg_p->coord[X] == 1.0;
            shared_v += on_x1;
            EXPECT_EQ(lists[NMG_CLASS_AonBshared][v->index], on_x1);
            EXPECT_EQ(lists[NMG_CLASS_BonAshared][v->index], on_x1);
        }
        for (int64_t i = 0; i < edges.count; i++) {
            auto *e = (struct edge *)ZU_PTBL_GET(&edges, i);
            const struct edgeuse *eu = e->eu_p;
            // An edge of A lies in the common face only if both its ends do; an edge along x has
            // just one end there.
            const bool on_x1 =
                booltest::pt_of(eu)[X] == 1.0 && booltest::pt_of(eu->eumate_p)[X] == 1.0;
            shared_e += on_x1;
            EXPECT_EQ(lists[NMG_CLASS_AonBshared][e->index], on_x1);
        }
        EXPECT_EQ(shared_v, 4);
        EXPECT_EQ(shared_e, 4);
        // Lists for other relations must stay all zero: sharing is to be recorded as shared and as
        // nothing else.
        for (int c : {NMG_CLASS_AinB, NMG_CLASS_AonBanti, NMG_CLASS_AoutB, NMG_CLASS_BinA})
            for (char b : bytes[c]) EXPECT_EQ(b, 0);
        zu_ptbl_free(&verts);
        zu_ptbl_free(&edges);

        int v_lines = 0, e_lines = 0;
        for (const std::string &l : log.lines()) {
            v_lines += l.find("nmg_classify_shared_edges_verts: v=") == 0;
            e_lines += l.find("nmg_classify_shared_edges_verts: e=") == 0;
        }
        // One line is logged per shared record, four vertices and four edges, and none with the
        // bit off.
        EXPECT_EQ(v_lines, debug ? 4 : 0);
        EXPECT_EQ(e_lines, debug ? 4 : 0);
    }
}

TEST(WireCleanup, WireLoopsAndEdgesGoTheLoneVertexStays) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    nmgfix::wire_loop(h.s, v, {0, 1, 2});
    nmg_me(nullptr, nullptr, h.s);
    // This edge hangs on a vertex of the wire loop, so loop and edge removal meet at a shared
    // vertex.
    nmg_me(v[0], nullptr, h.s);
    struct faceuse *fu = nullptr;
    {
        // The face gets vertices of its own, so nothing about it may change when the wires go.
        std::vector<struct vertex *> fv(3, nullptr);
        fu = nmgfix::face_over(h.s, fv, {0, 1, 2});
    }
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&h.s->lu_hd));
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&h.s->eu_hd));
    const struct vertexuse *lone = h.s->vu_p;
    nmg_kill_wire_loops_and_edges(h.s);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->lu_hd));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->eu_hd));
    EXPECT_EQ(h.s->vu_p, lone);
    // One face is left, as two faceuses.
    EXPECT_EQ(zu_list_len(&h.s->fu_hd), 2);
    EXPECT_EQ(fu->s_p, h.s);
    nmg_vshell(&h.r->s_hd, h.r);
}

// ---- Debug output ----

class BoolDebug : public plottest::PlotDirTest {};

TEST_F(BoolDebug, BoolBitTracesTheStepsAndPlotemWritesThePlots) {
    struct Case {
        const char *name;
        uint32_t bits;
        bool plots;
    } cases[] = {{"bool", NMG_DEBUG_BOOL, false},
                 {"bool_plotem", NMG_DEBUG_BOOL | NMG_DEBUG_PLOTEM, true}};
    // The case without plots has to come first. Both run in the same test, and plot files written
    // by the other would still be found by the check that there are none.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        p.boxes({0, 0, 0}, {2, 2, 2}, {1, 0.5, 0.5}, {3, 1.5, 1.5});
        struct nmgregion *r;
        {
            // The inner block ends the capture right after the steps are looked up, so the checks
            // that follow run outside it.
            LogCapture log(c.bits);
            r = p.run(NMG_BOOL_UNION);
            for (const char *step :
                 {"Just After Crackshells:\nShell A:\n", "check 2\n",
                  "Just before nmg_evaluate_boolean:\nShell A:\n",
                  "Just after nmg_evaluate_boolean:\nShell A:\n", "Shell B:\nFreed.",
                  "Just after nmg_simplify_shell:\nShell A:\n", "Returning from NMG_BOOL\n"})
                EXPECT_NE(log.text().find(step), std::string::npos) << step;
        }
        expect_sound_result(p.m, r, &kTol);
        const auto f = files();
        for (const char *name : {"shellA.plot3", "shellB.plot3", "Cracked_Shells.plot3"}) {
            const bool present = std::find(f.begin(), f.end(), name) != f.end();
            // Checks both ways: the files must exist with the plot bit and must be absent without
            // it.
            EXPECT_EQ(present, c.plots) << name;
            if (present) {
                EXPECT_TRUE(valid_plot(name)) << name;
            }
        }
    }
}

TEST_F(BoolDebug, OpenEdgesArePlottedOnlyWhereThereAreSome) {
    Pair p;
    p.boxes({0, 0, 0}, {1, 1, 1}, {3, 0, 0}, {4, 1, 1});
    // A is a complete box with no open edge, so not even an empty file may appear.
    nmg_plot_open_edges(&p.rA->l.magic, &p.vlfree.hd);
    EXPECT_TRUE(files().empty());
    struct shell *sB = first_shell(p.rB);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sB->fu_hd) {
        if (fu->orientation == OT_SAME && fu->f_p->g.plane_p->N[Z] > 0.5) break;
    }
    // Taking the top off B leaves four open edges, which must all go into a single file.
    nmg_kfu(fu);
    nmg_plot_open_edges(&p.rB->l.magic, &p.vlfree.hd);
    const auto f = files();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].rfind("open_edges.", 0), 0u);
    EXPECT_EQ(f[0].substr(f[0].size() - 3), ".pl");
    EXPECT_TRUE(valid_plot(f[0]));
}

}  // namespace

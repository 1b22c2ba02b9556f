// The planar triangulation method: the sorted 2D vertex table, bridge tests and the choice of
// uses to join at, hole joining, ear clipping with its corner and ear tests, jaunt removal,
// whole faces triangulated with their area kept, and the numbering of the debug plots.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../tri/tri_private.h"
#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgfix::FaceSet;
using nmgfix::Poly;
using nmgfix::Pt;
using nmgtest::LogCapture;

namespace {

// Puts a backslash before each regex metacharacter, because EXPECT_EXIT reads its last argument as
// a pattern: "bridge (1)" becomes "bridge \(1\)". Without it the parentheses in a message such as
// "join_mapped_loops(): bombing" would form a group and not match themselves.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A table that frees itself.
struct Table {
    // The list is made with the object and freed in the destructor, so a failing ASSERT that
    // leaves the test early still releases it. Copying is deleted because two owners would free
    // one list twice.
    struct zu_list *t = nmg_tri_tbl2d_new();
    ~Table() { nmg_tri_tbl2d_free(t); }
    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    // Takes a snapshot in list order, which is the sort order the tests compare. Records whose
    // vu_p has been cleared are included, so a caller must allow for a null vu_p after jaunts have
    // been removed.
    std::vector<struct pt2d *> records() const {
        std::vector<struct pt2d *> out;
        struct pt2d *p;
        ZU_LIST_FOR(p, pt2d, t) out.push_back(p);
        return out;
    }
};

// Flattens every loop of fu (its faces lie in z = const, so the frame is the identity).
void flatten_face(struct faceuse *fu, struct zu_list *tbl) {
    mat_t idn;
    MAT_IDN(idn);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        // A loop made of a single vertex has a vertexuse, not edgeuses, on its down_hd, so that
        // entry has to be cast and mapped directly. Walking it as edgeuses would read the wrong
        // struct.
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            nmg_tri_flatten_vu((struct vertexuse *)lu->down_hd.forw, tbl, idn, fu);
            continue;
        }
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) nmg_tri_flatten_vu(eu->vu_p, tbl, idn, fu);
    }
}

// The child's type is not checked here, so the loop must be known to consist of edges.
struct edgeuse *first_eu(const struct loopuse *lu) {
    return (struct edgeuse *)lu->down_hd.forw;
}

struct loopuse *first_lu(const struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}

// The use of v in fu's edge loops (the first one met), or NULL.
struct vertexuse *use_in(const struct faceuse *fu, const struct vertex *v) {
    struct vertexuse *vu;
    // Walks the uses of v across the whole model and filters by owner and faceuse. When a loop
    // passes v twice, the ring order decides which use comes back, so tests that depend on one
    // particular use go through the edgeuse instead.
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC && nmg_find_fu_of_vu(vu) == fu) return vu;
    }
    return nullptr;
}

// True when some loop of fu has an edge between va and vb.
bool has_edge(const struct faceuse *fu, const struct vertex *va, const struct vertex *vb) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            // An edgeuse holds just its start vertex; the far end is the start of its mate. Both
            // orders are compared because the loop may run along the edge either way.
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            if ((a == va && b == vb) || (a == vb && b == va)) return true;
        }
    }
    return false;
}

// Signed area (about +z) of a loop from its vertex points.
double loop_area(const struct loopuse *lu) {
    double twice = 0.0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
        const fastf_t *q = eu->eumate_p->vu_p->v_p->vg_p->coord;
        // Shoelace sum of cross products, counter-clockwise positive. For (0,0), (2,0), (1,2) the
        // terms are 0, 2*2 - 1*0 = 4 and 0, giving area 2. A stretch walked out and back cancels
        // to 0. Each vertex must have its point set, as vg_p is read unchecked.
        twice += p[X] * q[Y] - q[X] * p[Y];
    }
    return twice / 2.0;
}

// Loop shape of a face: how many loops, how many are triangles, the sum of their areas.
struct Shape {
    int loops = 0, triangles = 0, same = 0;
    double area = 0.0;
    // Starts far above any area used here so that the first edge loop replaces it; it keeps this
    // value if the face has no edge loop.
    double min_area = 1e300;
};
Shape shape_of(const struct faceuse *fu) {
    Shape s;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        // Vertex loops are counted here but skipped below, so loops equal to triangles also proves
        // that no stray vertex loop was left behind.
        s.loops++;
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        // Judged by edge count alone: a flat or reversed three-edge loop still counts, which is
        // why the tests look at min_area as well.
        if (zu_list_len(&lu->down_hd) == 3) s.triangles++;
        if (lu->orientation == OT_SAME) s.same++;
        const double a = loop_area(lu);
        s.area += a;
        s.min_area = std::min(s.min_area, a);
    }
    return s;
}

// Every edge-loop vertexuse of fu has a record (the debug check, run with triangulation logs).
void expect_complete(const struct zu_list *tbl, const struct faceuse *fu) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        // The lookup goes from use to record, so leftover records with a cleared vu_p do no harm;
        // what fails is a live use without a record, such as one made by a cut or join and not
        // mapped.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) EXPECT_NE(find_pt2d(tbl, eu->vu_p), nullptr);
    }
}

const vect_t kUp = {0.0, 0.0, 1.0};

// ---- The table ----

TEST(PlanarTbl2d, RowsWithinTheRowToleranceGoLeftToRightAndANewRecordGoesFirst) {
    // A pentagon whose corners 3 and 4 differ in y by less than 1e-10 and lie more than that
    // below corner 2, and a triangle of its own with a corner exactly at corner 2.
    FaceSet f({{0, 0, 0},
               {4, 0, 0},
               {4, 2 + 2e-10, 0},
               {2, 2 + 3e-11, 0},
               {0, 2 - 3e-11, 0},
               {4, 2 + 2e-10, 0},
               {6, 0, 0},
               {6, 4, 0}},
              {{0, 1, 2, 3, 4}, {5, 6, 7}});
    Table tb;
    flatten_face(f.fu[0], tb.t);
    mat_t idn;
    MAT_IDN(idn);
    nmg_tri_flatten_vu(use_in(f.fu[1], f.v[5]), tb.t, idn, f.fu[1]);
    nmg_tri_flatten_vu(use_in(f.fu[0], f.v[2]), tb.t, idn, f.fu[0]);  // mapped already: no-op

    std::vector<struct vertex *> order;
    for (struct pt2d *p : tb.records()) order.push_back(p->vu_p->v_p);
    // Corners 3 and 4 differ by 6e-11 in y, so they form one row and x decides: 4 at x = 0
    // precedes 3 at x = 2 although 3 is slightly higher. Corner 2 is 1.7e-10 above corner 3 and
    // gets its own, earlier row. Vertex 5 lies exactly on corner 2 and was added later, yet comes
    // before it.
    const std::vector<struct vertex *> want = {f.v[5], f.v[2], f.v[4], f.v[3], f.v[0], f.v[1]};
    EXPECT_EQ(order, want);
}

TEST(PlanarTbl2d, FlatteningAppliesTheMatrixWithTheHomogeneousDivide) {
    FaceSet f({{1, 2, 3}, {5, 2, 3}, {1, 6, 3}}, {{0, 1, 2}});
    mat_t m;
    MAT_IDN(m);
    m[3] = 10.0;  // x translation
    m[15] = 2.0;  // w
    Table tb;
    nmg_tri_flatten_vu(use_in(f.fu[0], f.v[0]), tb.t, m, f.fu[0]);
    const struct pt2d *p = find_pt2d(tb.t, use_in(f.fu[0], f.v[0]));
    ASSERT_NE(p, nullptr);
    // The point (1,2,3) becomes (1 + 10, 2, 3) and is then divided by w = 2, giving 5.5, 1 and
    // 1.5. Skipping the divide would give 11, 2 and 3.
    EXPECT_DOUBLE_EQ(p->coord[X], 5.5);
    EXPECT_DOUBLE_EQ(p->coord[Y], 1.0);
    EXPECT_DOUBLE_EQ(p->coord[Z], 1.5);
}

TEST(PlanarTbl2d, AVertexUsedTwiceGetsTwoAdjacentRecordsAtOnePosition) {
    nmgfix::ListFigureEight f;  // loop A B C A D E
    Table tb;
    nmg_tri_flatten_vu(first_eu(first_lu(f.fu[0]))->vu_p, tb.t, zn_mat_identity, f.fu[0]);
    std::vector<struct pt2d *> recs = tb.records();
    ASSERT_EQ(recs.size(), 2u);  // both uses of A from one call
    EXPECT_EQ(recs[0]->vu_p->v_p, f.v[0]);
    EXPECT_EQ(recs[1]->vu_p->v_p, f.v[0]);
    EXPECT_NE(recs[0]->vu_p, recs[1]->vu_p);

    // Mapping the whole loop meets both uses of A again. Six records for six uses shows that the
    // ones already present were not added twice.
    flatten_face(f.fu[0], tb.t);
    recs = tb.records();
    ASSERT_EQ(recs.size(), 6u);
    // Finds the first record of A; its twin has to be the very next one, with nothing sorted in
    // between.
    size_t k = 0;
    while (k < recs.size() && recs[k]->vu_p->v_p != f.v[0]) k++;
    ASSERT_LT(k + 1, recs.size());
    EXPECT_EQ(recs[k + 1]->vu_p->v_p, f.v[0]);
    // Exact comparison is intended: both records come from one point through one matrix, so the
    // coordinates must be identical and not merely close.
    EXPECT_EQ(recs[k]->coord[X], recs[k + 1]->coord[X]);
    EXPECT_EQ(recs[k]->coord[Y], recs[k + 1]->coord[Y]);
}

TEST(PlanarTbl2d, AdjacentRecordsFollowTheLoopAndWrapAround) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    Table tb;
    flatten_face(f.fu[0], tb.t);
    struct loopuse *lu = first_lu(f.fu[0]);
    struct edgeuse *e0 = first_eu(lu);
    struct edgeuse *elast = (struct edgeuse *)lu->down_hd.back;
    // The first and last edgeuses are the interesting ones, since stepping past either end has to
    // skip the list head and continue at the other end of the loop.
    struct pt2d *p0 = find_pt2d(tb.t, e0->vu_p);
    struct pt2d *plast = find_pt2d(tb.t, elast->vu_p);
    struct pt2d *p1 = find_pt2d(tb.t, ((struct edgeuse *)e0->l.forw)->vu_p);
    EXPECT_EQ(nmg_tri_adjacent_pt2d(tb.t, p0, 1), p1);
    EXPECT_EQ(nmg_tri_adjacent_pt2d(tb.t, p1, -1), p0);
    EXPECT_EQ(nmg_tri_adjacent_pt2d(tb.t, p0, -1), plast);
    // A direction of 0 steps forward just like 1; a negative one steps back.
    EXPECT_EQ(nmg_tri_adjacent_pt2d(tb.t, plast, 0), p0);
}

TEST(PlanarTbl2d, AdjacentOfAVertexLoopIsItselfAndAnUnmappedNeighbourIsFatal) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    struct loopuse *vlu = nmg_mlv(&f.fu[0]->l.magic, nullptr, OT_SAME);
    // nmg_mlv was given no vertex and so made a new one, which needs a point before flatten_face
    // can map it.
    nmg_vertex_g(((struct vertexuse *)vlu->down_hd.forw)->v_p, 0.5, 0.2, 0.0);
    Table tb;
    flatten_face(f.fu[0], tb.t);
    struct pt2d *lone = find_pt2d(tb.t, (struct vertexuse *)vlu->down_hd.forw);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(nmg_tri_adjacent_pt2d(tb.t, lone, 1), lone);

    // Here the table holds just the record of the corner at (0,0). Its neighbour exists in the
    // loop but has no record, and the call ends the process rather than returning null. The death
    // test runs in a child process, so this test itself carries on.
    EXPECT_EXIT(
        {
            Table part;
            nmg_tri_flatten_vu(first_eu(first_lu(f.fu[0]))->vu_p, part.t, zn_mat_identity, f.fu[0]);
            (void)nmg_tri_adjacent_pt2d(part.t, part.records()[0], 1);
        },
        testing::ExitedWithCode(12), "can't find next of 0 0\n(.|\n)*goodbye");
}

TEST(PlanarTbl2d, NewVertexuseTakesThePositionOfAMappedUseOfItsVertex) {
    FaceSet f({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
    Table tb;
    struct vertexuse *vu0 = use_in(f.fu[0], f.v[0]);
    nmg_tri_flatten_vu(vu0, tb.t, zn_mat_identity, f.fu[0]);
    // The mate faceuse's use of the same vertex stands in for a use made by a cut.
    struct vertexuse *mate_vu = use_in(f.fu[0]->fumate_p, f.v[0]);
    // The position is taken from a record of the same vertex, without a matrix. The new record
    // goes directly behind the one it was copied from, whereas a record added by flattening goes
    // in front of others at its position.
    map_new_vertexuse(tb.t, mate_vu);
    const std::vector<struct pt2d *> recs = tb.records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->vu_p, vu0);
    EXPECT_EQ(recs[1]->vu_p, mate_vu);

    {
        // Mapping a use a second time is harmless: it is reported in the log, read here with the
        // triangulation bit on, and the table stays at two records.
        LogCapture log(NMG_DEBUG_TRI);
        map_new_vertexuse(tb.t, mate_vu);
        EXPECT_NE(log.text().find("map_new_vertexuse() vertexuse already mapped!"),
                  std::string::npos);
    }
    EXPECT_EQ(tb.records().size(), 2u);
    // Corner 2 has no mapped use to copy a position from, so this call is fatal.
    EXPECT_EXIT(map_new_vertexuse(tb.t, use_in(f.fu[0], f.v[2])), testing::ExitedWithCode(12),
                literal("Couldn't find mapped vertexuse of vertex!\n"));
}

TEST(PlanarTbl2d, ValidationOnlyRunsWithTriangulationLogsAndStopsOnAMissingRecord) {
    FaceSet f({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {{0, 1, 2}});
    Table tb;
    nmg_tri_flatten_vu(use_in(f.fu[0], f.v[0]), tb.t, zn_mat_identity, f.fu[0]);
    validate_tbl2d("quiet", tb.t, f.fu[0]);  // not checked without the debug bit
    // The debug bit is set inside the statement, so it changes in the child process alone and the
    // tests that follow still run without it. One of three uses is mapped, leaving two missing.
    EXPECT_EXIT(
        {
            nmg_debug |= NMG_DEBUG_TRI;
            validate_tbl2d("my step", tb.t, f.fu[0]);
        },
        testing::ExitedWithCode(12),
        "validate_tbl2d\\(\\): 2: fu = (.|\n)*validate_tbl2d\\(\\): my step\n(.|\n)*missing "
        "entries in tbl2d table");
    // Adds the two missing uses. The last call has no return value to test; coming back from it
    // instead of exiting is the success.
    flatten_face(f.fu[0], tb.t);
    LogCapture log(NMG_DEBUG_TRI);
    validate_tbl2d("complete", tb.t, f.fu[0]);
}

// ---- Bridges and the uses to join at ----

TEST(PlanarBridge, CandidatesThroughVerticesOrIntoEdgesFailAndEndTouchesPass) {
    nmgfix::ListSquareWithHole f;  // outer 0 (0,0) 1 (4,0) 2 (4,4) 3 (0,4), hole 4 (1,1) .. 7 (1,3)
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        int a, b;
        // 1 means the segment may serve as a bridge, 0 that something blocks it. The segment from
        // 0 to 6 runs along y = x and meets the hole corner (1,1) on its way, while 1 to 4 is at y
        // = 1/3 when x = 3 and so passes below the hole's bottom edge at y = 1.
        int want;
    } cases[] = {
        {"corner to corner, touching only at the ends", 0, 4, 1},
        {"from the hole side", 4, 0, 1},
        {"under the hole", 1, 4, 1},
        {"through the hole corner (1,1)", 0, 6, 0},
        {"through the hole corner (3,1)", 1, 7, 0},
        {"through the hole corner (1,3)", 3, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            nmg_isect_lseg3_eu(use_in(f.fu[0], f.v[c.a]), use_in(f.fu[0], f.v[c.b]), f.fu[0], &tol),
            c.want);
    }
}

TEST(PlanarBridge, ACandidateEndingInsideAnEdgeFails) {
    // A triangle with a hole whose corner 3 sits in the middle of the bottom edge 0-1
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {2, 4, 0}, {2, 0, 0}, {3, 1, 0}, {3.5, 0.5, 0}}, {{0, 1, 2}},
              nmgfix::Build::cmface, {{0, {3, 4, 5}}});
    const zn_tol tol = nmgfix::std_tol();
    // The candidate ends at (2,0), which is its own end but an inner point of edge 0-1. Touching
    // is allowed at a shared vertex, not part way along an edge.
    EXPECT_EQ(nmg_isect_lseg3_eu(use_in(f.fu[0], f.v[2]), use_in(f.fu[0], f.v[3]), f.fu[0], &tol),
              0);
    // Ends at the hole corner (3,1) and touches the hole edges there at their own ends, so it
    // passes.
    EXPECT_EQ(nmg_isect_lseg3_eu(use_in(f.fu[0], f.v[2]), use_in(f.fu[0], f.v[4]), f.fu[0], &tol),
              1);
    // From (0,0) to (3.5,0.5) crosses the hole edge 3-4 away from its ends
    EXPECT_EQ(nmg_isect_lseg3_eu(use_in(f.fu[0], f.v[0]), use_in(f.fu[0], f.v[5]), f.fu[0], &tol),
              0);
}

TEST(PlanarPickEu, AnEdgeUsedOnceInTheFaceIsPickedWhateverTheDirection) {
    FaceSet f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    struct edgeuse *eu = first_eu(first_lu(f.fu[0]));
    // With one use of the edge in the face there is nothing to choose between, so neither the
    // direction, even one along the normal, nor the last argument may change the result.
    const vect_t dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    for (const auto &d : dirs) {
        EXPECT_EQ(pick_eu(eu, f.fu[0], d, 0), eu);
        EXPECT_EQ(pick_eu(eu, f.fu[0], d, 1), eu);
    }
    // Starting from the same edgeuse but asking for the mate faceuse gives the mate edgeuse, as
    // that is the use lying in the requested face.
    EXPECT_EQ(pick_eu(eu, f.fu[0]->fumate_p, dirs[0], 1), eu->eumate_p);
}

TEST(PlanarFirstLast, AVertexUsedTwiceGivesTheUseFacingAgainstAndAlongTheDirection) {
    nmgfix::ListFigureEight f;  // A B C A D E: A->B goes +x, A->D goes -x
    struct vertexuse *first = nullptr, *last = nullptr;
    const vect_t dir = {1, 0, 0};
    nmg_tri_find_first_last_vu(f.v[0], &first, &last, dir, f.fu[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // The use is identified by where its edge leads: up.eu_p is the edge leaving A, and the mate
    // starts at its far end.
    EXPECT_EQ(first->up.eu_p->eumate_p->vu_p->v_p, f.v[3]);  // A->D
    EXPECT_EQ(last->up.eu_p->eumate_p->vu_p->v_p, f.v[1]);   // A->B
    const vect_t back = {-3, 0, 0};                          // made unit inside
    // Reversing the direction must swap the two answers. The length of 3 shows that the vector
    // need not be unit length.
    nmg_tri_find_first_last_vu(f.v[0], &first, &last, back, f.fu[0]);
    EXPECT_EQ(first->up.eu_p->eumate_p->vu_p->v_p, f.v[1]);
    EXPECT_EQ(last->up.eu_p->eumate_p->vu_p->v_p, f.v[3]);
}

// ---- Joining holes ----

TEST(PlanarRmHoles, ASquareHoleIsBridgedAndTheTableStaysComplete) {
    nmgfix::ListSquareWithHole f;
    const zn_tol tol = nmgfix::std_tol();
    Table tb;
    flatten_face(f.fu[0], tb.t);
    // Needs a record for each corner of the outer loop and the hole, so the face is flattened
    // first; the bridge is chosen among mapped uses.
    nmg_triangulate_rm_holes(f.fu[0], tb.t, &tol);
    ASSERT_EQ(zu_list_len(&f.fu[0]->lu_hd), 1);
    struct loopuse *lu = first_lu(f.fu[0]);
    EXPECT_EQ(lu->orientation, OT_SAME);
    EXPECT_EQ(zu_list_len(&lu->down_hd), 10);  // 4 + 4 + the two uses of the bridge
    // The bridge is walked once in each direction and its two cross products cancel, so the joined
    // loop measures 16 - 4 = 12.
    EXPECT_NEAR(loop_area(lu), 12.0, 1e-9);
    // The bridge brings new uses of its two end vertices, and those must have been mapped during
    // the join or the later ear clipping could not find them.
    expect_complete(tb.t, f.fu[0]);
    nmg_vmodel(f.m);
}

TEST(PlanarRmHoles, AHoleSharingAVertexIsJoinedThereWithoutABridge) {
    FaceSet f({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 2, 0}, {2, 1, 0}}, {{0, 1, 2, 3}},
              nmgfix::Build::cmface, {{0, {0, 4, 5}}});
    const zn_tol tol = nmgfix::std_tol();
    Table tb;
    flatten_face(f.fu[0], tb.t);
    nmg_triangulate_rm_holes(f.fu[0], tb.t, &tol);
    ASSERT_EQ(zu_list_len(&f.fu[0]->lu_hd), 1);
    // 4 outer edges and 3 hole edges with nothing added: the loops are merged at vertex 0, which
    // the joined loop then passes twice. A bridge would have made this 9.
    EXPECT_EQ(zu_list_len(&first_lu(f.fu[0])->down_hd), 7);
    EXPECT_NEAR(loop_area(first_lu(f.fu[0])), 16.0 - 1.5, 1e-9);
    expect_complete(tb.t, f.fu[0]);
}

TEST(PlanarRmHoles, AHoleThatCanBeBridgedToNothingStops) {
    EXPECT_EXIT(
        {
            // A face whose only loop is a hole: no outer loop to bridge to
            FaceSet f({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
            nmg_set_lu_orientation(first_lu(f.fu[0]), 1);
            const zn_tol tol = nmgfix::std_tol();
            Table tb;
            flatten_face(f.fu[0], tb.t);
            nmg_triangulate_rm_holes(f.fu[0], tb.t, &tol);
        },
        testing::ExitedWithCode(12), literal("nmg_triangulate_rm_holes(): cannot bridge hole\n"));
}

TEST(PlanarJoinMapped, ImpossibleJoinsAreFatal) {
    struct Case {
        const char *name;
        // These flags choose the second record: p1 itself, corner 2 of the same outer loop, or
        // corner 4 of the hole. same_record is tested first, so same_loop has no effect beside it.
        // both_holes turns the first loop into a hole too, leaving no outer loop in the pair.
        bool same_record;
        bool same_loop;
        bool both_holes;
        const char *msg;
    } cases[] = {
        {"record to itself", true, true, false, "join_mapped_loops(): bombing\n"},
        {"loop to itself", false, true, false, "join_mapped_loops(): bombing\n"},
        {"two holes", false, false, true,
         "join_mapped_loops(): both loopuse can not have orientation OT_OPPOSITE (1)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                nmgfix::ListSquareWithHole f;
                const zn_tol tol = nmgfix::std_tol();
                if (c.both_holes) nmg_set_lu_orientation(first_lu(f.fu[0]), 1);
                Table tb;
                flatten_face(f.fu[0], tb.t);
                struct pt2d *p1 = find_pt2d(tb.t, use_in(f.fu[0], f.v[0]));
                struct pt2d *p2 = c.same_record ? p1
                                  : c.same_loop ? find_pt2d(tb.t, use_in(f.fu[0], f.v[2]))
                                                : find_pt2d(tb.t, use_in(f.fu[0], f.v[4]));
                join_mapped_loops(tb.t, p1, p2, &tol);
            },
            testing::ExitedWithCode(12), literal(c.msg));
    }
}

// ---- Ear clipping ----

TEST(PlanarConvex, CornersTurningLeftGoingStraightOrTurningBackAreConvex) {
    const zn_tol tol = nmgfix::std_tol();
    // Just the coordinates are filled in and the rest stays zero, so these records belong to no
    // table and have no vertexuse; the convexity test is exercised on positions alone.
    auto rec = [](double x, double y) {
        struct pt2d p = {};
        p.coord[X] = x;
        p.coord[Y] = y;
        return p;
    };
    struct Case {
        const char *name;
        // The cross product of the edges into and out of (1,0) gives the turn: next (1,1) gives +1
        // and is convex, next (1,-1) gives -1 and is not. For (2,0) and (0.5,0) it is 0, so
        // straight on and turning back both count as convex, which is why ear clipping needs
        // further tests for flat corners.
        double nx, ny;  // next, after prev (0,0) and current (1,0)
        int want;
    } cases[] = {
        {"left turn", 1, 1, 1},      {"sharp left", 0, 0.1, 1}, {"right turn", 1, -1, 0},
        {"sharp right", 0, -0.1, 0}, {"straight on", 2, 0, 1},  {"turn back", 0.5, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const struct pt2d prev = rec(0, 0), cur = rec(1, 0), next = rec(c.nx, c.ny);
        EXPECT_EQ(nmg_tri_is_convex(&prev, &cur, &next, &tol), c.want);
    }
}

struct EarCase {
    const char *name;
    std::vector<Pt> pts;
    Poly loop;
    int cut_a, cut_b;    // the diagonal that must be made
    // A quadrilateral has two diagonals, so this pair is the other one and would appear if the
    // wrong corner were clipped.
    int none_a, none_b;  // one that must not
};

TEST(PlanarEarClip, QuadrilateralsAreCutAtTheRightCorner) {
    const EarCase cases[] = {
        // top vertex 3; the corner after it is 0, so the cut runs 3-1
        {"convex quad", {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}}, {0, 1, 2, 3}, 3, 1, 0, 2},
        // top 0 (0,3); the ear at 1 holds vertex 3, the reflex corner 3 is never cut: 1-3
        {"arrow head", {{0, 3, 0}, {2, 0, 0}, {4, 3, 0}, {2, 2, 0}}, {0, 1, 2, 3}, 1, 3, 0, 2},
        // vertex 3 lies on the diagonal 0-2 of the ear at 1, so that ear waits: 1-3
        {"vertex on the diagonal",
         {{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {2, 2, 0}},
         {0, 1, 2, 3},
         1,
         3,
         0,
         2},
    };
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    for (const EarCase &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet f(c.pts, {c.loop});
        // Measured before clipping, because afterwards the first loop is one of the pieces.
        const double area = loop_area(first_lu(f.fu[0]));
        Table tb;
        flatten_face(f.fu[0], tb.t);
        nmg_tri_clip_ears(f.fu[0], tb.t, vl.get(), &tol);
        const Shape s = shape_of(f.fu[0]);
        EXPECT_EQ(s.loops, 2);
        EXPECT_EQ(s.triangles, 2);
        EXPECT_NEAR(s.area, area, 1e-12);
        // The sum alone cannot reveal a bad cut. Cutting the arrow head along 0-2 would give
        // pieces of 6 and -2, still 4 in total, and in the last case that cut would leave the flat
        // triangle 0 2 3 with area 0.
        EXPECT_GT(s.min_area, 0.0);
        EXPECT_TRUE(has_edge(f.fu[0], f.v[c.cut_a], f.v[c.cut_b]));
        EXPECT_FALSE(has_edge(f.fu[0], f.v[c.none_a], f.v[c.none_b]));
        expect_complete(tb.t, f.fu[0]);
        nmg_vmodel(f.m);
    }
}

TEST(PlanarEarClip, AClockwiseLoopIsNotCut) {
    // Flipping the face reverses the normal the loop is judged about and leaves the points alone.
    // The square then measures as clockwise, and clipping stops the process instead of cutting
    // outside the loop.
    EXPECT_EXIT(
        {
            FaceSet f({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
            f.fu[0]->f_p->flip = 1;  // the loop now runs clockwise about the faceuse normal
            const zn_tol tol = nmgfix::std_tol();
            plottest::FreeList vl;
            Table tb;
            flatten_face(f.fu[0], tb.t);
            nmg_tri_clip_ears(f.fu[0], tb.t, vl.get(), &tol);
        },
        testing::ExitedWithCode(12), "ccw_result = -1\n(.|\n)*attempted to cut problem loopuse\n");
}

TEST(PlanarEarClip, ARemainderWithoutAreaLosesItsJaunt) {
    // Triangle 0 1 3 with a spike 1 -> 2 -> 1: cutting the ear at 0 leaves 1 2 1 3, no area
    FaceSet f({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}}, {{0, 1, 2, 1, 3}});
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    Table tb;
    flatten_face(f.fu[0], tb.t);
    nmg_tri_clip_ears(f.fu[0], tb.t, vl.get(), &tol);
    const Shape s = shape_of(f.fu[0]);
    // Five corners are cut once into 0 1 3 and 1 2 1 3. The second has no area, so it is not cut
    // further but loses an out-and-back pair, going from four edges to two. That leftover adds 0
    // to the area and is not counted as a triangle.
    EXPECT_EQ(s.loops, 2);
    EXPECT_EQ(s.triangles, 1);
    EXPECT_NEAR(s.area, 2.0, 1e-12);
    EXPECT_TRUE(has_edge(f.fu[0], f.v[1], f.v[3]));  // the cut
    // Of 1 2 1 3 either spike may go; a two-edge loop is left and its records are cleared
    std::vector<int> sizes;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &f.fu[0]->lu_hd) sizes.push_back(zu_list_len(&lu->down_hd));
    // Sorted because the order of the loops in the face is not part of what is tested.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{2, 3}));
    int cleared = 0;
    // A removed use leaves its record in the list with vu_p set to null, so code that walks the
    // table must test for that. One jaunt is two edgeuses and therefore two records.
    for (struct pt2d *p : tb.records()) cleared += p->vu_p == nullptr;
    EXPECT_EQ(cleared, 2);
    nmg_vmodel(f.m);

    // The whole method then drops the two-edge leftover
    FaceSet g({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}}, {{0, 1, 2, 1, 3}});
    // Run on a fresh face, since the first one has already been clipped. The complete method does
    // its own flattening and takes no table.
    EXPECT_EQ(nmg_tri_planar_fu(g.fu[0], kUp, vl.get(), &tol), 0);
    EXPECT_EQ(shape_of(g.fu[0]).loops, 1);
    EXPECT_EQ(shape_of(g.fu[0]).triangles, 1);
}

// A corner on a straight run of edges counts as convex, but its ear has no area. Here the walk
// starts at the reflex corner 4 after the top corner 3 and meets the run from 4 to 7 (to 0 on
// the diagonal) at once: cutting the flat corners of the run there would leave a fan of empty
// triangles about corner 4. Every triangle must keep an area.
TEST(PlanarEarClip, CornersAlongAStraightRunWaitForRealEars) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
    };
    const Case cases[] = {
        {"run along x",
         {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {4, 6, 0}, {3, 3, 0}, {2, 3, 0}, {1, 3, 0}, {0, 3, 0}}},
        {"diagonal run",
         {{0, 0, 0}, {8, 0, 0}, {8, 7, 0}, {5, 7, 0}, {4, 4, 0}, {3, 3, 0}, {2, 2, 0}, {1, 1, 0}}},
    };
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Poly loop;
        for (int i = 0; i < (int)c.pts.size(); i++) loop.push_back(i);
        FaceSet f(c.pts, {loop});
        const double area = loop_area(first_lu(f.fu[0]));
        Table tb;
        flatten_face(f.fu[0], tb.t);
        nmg_tri_clip_ears(f.fu[0], tb.t, vl.get(), &tol);
        const Shape s = shape_of(f.fu[0]);
        // A loop of n corners without holes gives n - 2 triangles, here 6 from 8. The count would
        // be met by a fan of flat triangles too, so the area checks below carry the weight.
        EXPECT_EQ(s.triangles, (int)c.pts.size() - 2);
        EXPECT_NEAR(s.area, area, 1e-12);
        // In the first shape corners 4, 5 and 6 all have y = 3, so the ear at 5 would have area 0
        // while the total stayed right. The limit is 0.1 and not 0 so that a flat triangle with a
        // tiny positive area from rounding also fails.
        EXPECT_GT(s.min_area, 0.1);
        expect_complete(tb.t, f.fu[0]);
        nmg_vmodel(f.m);
    }
}

TEST(PlanarKillAccordions, AJauntIsRemovedAndItsRecordsCleared) {
    // 0 1 2 1 3: out from 1 to 2 and straight back
    FaceSet f({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}}, {{0, 1, 2, 1, 3}});
    Table tb;
    flatten_face(f.fu[0], tb.t);
    // Five records for four vertices: vertex 1 is passed twice and has one record per use.
    ASSERT_EQ(tb.records().size(), 5u);
    struct loopuse *lu = first_lu(f.fu[0]);
    {
        // The message is looked for with the cut-loop debug bit set; the braces end the capture
        // before the remaining checks.
        LogCapture log(NMG_DEBUG_CUTLOOP);
        nmg_tri_kill_accordions(lu, tb.t);
        EXPECT_NE(log.text().find("killing jaunt in accordion"), std::string::npos);
    }
    // The edges 1-2 and 2-1 go together, leaving 5 - 2 = 3, the triangle 0 1 3.
    EXPECT_EQ(zu_list_len(&lu->down_hd), 3);
    EXPECT_FALSE(has_edge(f.fu[0], f.v[1], f.v[2]));
    {
        // Prints the corner numbers of each remaining loop to stderr as a help when the test
        // fails; nothing is checked in this block. The inner lu hides the outer one, which still
        // names the treated loop.
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &f.fu[0]->lu_hd) {
            fprintf(stderr, "loop:");
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                for (int k = 0; k < 4; k++)
                    if (eu->vu_p->v_p == f.v[k]) fprintf(stderr, " %d", k);
            }
            fprintf(stderr, "\n");
        }
    }
    int cleared = 0;
    for (struct pt2d *p : tb.records()) cleared += p->vu_p == nullptr;
    EXPECT_EQ(cleared, 2);
    expect_complete(tb.t, f.fu[0]);
    nmg_vmodel(f.m);
}

// ---- Whole faces ----

TEST(PlanarMethod, FacesBecomeCounterClockwiseTrianglesCoveringTheSameArea) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        Poly outer;
        // Holes are listed clockwise, against the outer loop: 4, 7, 6, 5 goes up the left side of
        // the square hole first.
        std::vector<Poly> holes;
        // Corners plus two per hole, minus 2, because each bridge makes the loop pass its two ends
        // once more. The square with a hole has 4 + 4 + 2 = 10 corners after joining and gives 8
        // triangles.
        int triangles;
        double area;
    } cases[] = {
        {"convex pentagon",
         {{0, 0, 0}, {2, 0, 0}, {3, 1.5, 0}, {1, 3, 0}, {-1, 1.5, 0}},
         {0, 1, 2, 3, 4},
         {},
         3,
         7.5},
        {"L shape",
         {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
         {0, 1, 2, 3, 4, 5},
         {},
         4,
         5.0},
        {"comb",
         {{0, 0, 0},
          {5, 0, 0},
          {5, 3, 0},
          {4, 3, 0},
          {4, 1, 0},
          {3, 1, 0},
          {3, 3, 0},
          {2, 3, 0},
          {2, 1, 0},
          {1, 1, 0},
          {1, 3, 0},
          {0, 3, 0}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {},
         10,
         11.0},
        {"square with a square hole",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
         {0, 1, 2, 3},
         {{4, 7, 6, 5}},
         8,
         12.0},
        {"two holes",
         {{0, 0, 0},
          {6, 0, 0},
          {6, 3, 0},
          {0, 3, 0},
          {1, 1, 0},
          {2, 1, 0},
          {2, 2, 0},
          {1, 2, 0},
          {4, 1, 0},
          {5, 1, 0},
          {5, 2, 0},
          {4, 2, 0}},
         {0, 1, 2, 3},
         {{4, 7, 6, 5}, {8, 11, 10, 9}},
         14,
         16.0},
    };
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, Poly>> holes;
        for (const Poly &h : c.holes) holes.push_back({0, h});
        FaceSet f(c.pts, {c.outer}, nmgfix::Build::cmface, holes);
        ASSERT_EQ(f.planes_ok, 1);
        EXPECT_EQ(nmg_tri_planar_fu(f.fu[0], kUp, vl.get(), &tol), 0);
        const Shape s = shape_of(f.fu[0]);
        // Equal counts of loops and triangles mean that no hole, sliver of two edges or uncut
        // remainder is left in the face.
        EXPECT_EQ(s.loops, c.triangles);
        EXPECT_EQ(s.triangles, c.triangles);
        EXPECT_EQ(s.same, c.triangles);
        EXPECT_NEAR(s.area, c.area, 1e-9);
        EXPECT_GT(s.min_area, 0.0);
        nmg_vmodel(f.m);
    }
}

TEST(PlanarMethod, AStarWithTwoHolesKeepsItsArea) {
    // 24 corners alternating between radius 10 and an uneven inner radius, two unit holes
    std::vector<Pt> pts;
    Poly outer;
    for (int i = 0; i < 24; i++) {
        // Odd corners lie at radius 10, even ones between 4 and 8, so the outline alternates
        // between tips and notches. The holes reach about 2.06 from the centre and therefore stay
        // clear of it.
        const double r = (i % 2) ? 10.0 : 6.0 + 2.0 * std::sin(i * 1.7), a = M_PI * i / 12;
        pts.push_back({r * std::cos(a), r * std::sin(a), 0.0});
        outer.push_back(i);
    }
    double area = 0.0;
    // The sum runs over all points in pts, so it has to be done before the hole corners are
    // appended below.
    for (size_t i = 0; i < pts.size(); i++) {
        const Pt &p = pts[i], &q = pts[(i + 1) % pts.size()];
        area += (p[0] * q[1] - q[0] * p[1]) / 2.0;
    }
    std::vector<std::pair<int, Poly>> holes;
    for (double cx : {-1.5, 1.5}) {
        // Index of the hole's first corner, taken before the four pushes. The corners are then
        // added clockwise, starting at the lower left.
        const int b = (int)pts.size();
        pts.push_back({cx - 0.5, -0.5, 0});
        pts.push_back({cx - 0.5, 0.5, 0});
        pts.push_back({cx + 0.5, 0.5, 0});
        pts.push_back({cx + 0.5, -0.5, 0});
        holes.push_back({0, {b, b + 1, b + 2, b + 3}});
        area -= 1.0;
    }
    FaceSet f(pts, {outer}, nmgfix::Build::cmface, holes);
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    EXPECT_EQ(nmg_tri_planar_fu(f.fu[0], kUp, vl.get(), &tol), 0);
    const Shape s = shape_of(f.fu[0]);
    // 24 outer and 8 hole corners, two more for each of the two bridges, minus 2: 34 triangles.
    EXPECT_EQ(s.triangles, 24 + 8 + 2 * 2 - 2);
    EXPECT_EQ(s.loops, s.triangles);
    EXPECT_NEAR(s.area, area, 1e-9);
    EXPECT_GT(s.min_area, 0.0);
    nmg_vmodel(f.m);
}

TEST(PlanarMethod, EveryFaceOfABoxIsCutInTwoAboutItsOwnNormal) {
    nmgfix::ListBox box;
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vl;
    for (struct faceuse *fu : box.fu) {
        plane_t N;
        // Copies the plane before the face is cut, so the pieces are compared with the normal that
        // was handed to the method.
        HMOVE(N, fu->f_p->g.plane_p->N);
        EXPECT_EQ(nmg_tri_planar_fu(fu, N, vl.get(), &tol), 0);
        int triangles = 0;
        double area = 0.0;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            EXPECT_EQ(zu_list_len(&lu->down_hd), 3);
            EXPECT_EQ(lu->orientation, OT_SAME);
            plane_t pl;
            // loop_area measures about +z and would give 0 for the upright sides of the box, so
            // the area and normal come from the loop's own plane here.
            area += nmg_loop_plane_area(lu, pl);
            // A triangle wound the wrong way would have the opposite normal and a dot product near
            // -1; 0.99 leaves room for rounding.
            EXPECT_GT(VDOT(pl, N), 0.99);  // counter-clockwise about the face's normal
            triangles++;
        }
        EXPECT_EQ(triangles, 2);
        EXPECT_NEAR(area, 1.0, 1e-9);
    }
    nmg_vmodel(box.m);
}

// ---- Debug plots ----

class PlanarPlotDir : public plottest::PlotDirTest {};

TEST_F(PlanarPlotDir, EachCutIsPlottedUnderANumberThatNeverRestarts) {
    // The plot number lives as long as the process, so tests that ran earlier could have raised
    // it; a fresh process makes the names start at tri00. The function returns an empty string for
    // success and otherwise the reason for the failure.
    in_fresh_process([this]() -> std::string {
        const zn_tol tol = nmgfix::std_tol();
        plottest::FreeList vl;
        LogCapture log(NMG_DEBUG_TRI);
        // Each quadrilateral needs a single cut and so yields one plot. The second face continues
        // with 01, where a count kept per face would overwrite tri00.plot3 and leave one file.
        for (int k = 0; k < 2; k++) {
            FaceSet f({{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}}, {{0, 1, 2, 3}});
            if (nmg_tri_planar_fu(f.fu[0], kUp, vl.get(), &tol) != 0) return "not triangulated";
        }
        const std::vector<std::string> want = {"tri00.plot3", "tri01.plot3"};
        if (files() != want) {
            std::string got;
            for (const std::string &n : files()) got += n + " ";
            return "files: " + got;
        }
        for (const std::string &n : want)
            if (!valid_plot(n)) return n + " is not a valid plot";
        if (log.text().find("\tplotting tri01.plot3\n") == std::string::npos)
            return "plot not logged";
        return "";
    });
}

}  // namespace

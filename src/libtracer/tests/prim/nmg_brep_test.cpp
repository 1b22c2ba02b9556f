// NMG models as B-reps, the B-rep slots of the polyhedral and volume primitives built on them,
// mirroring NMG models, and the hit-state machine that turns NMG hit lists into segments.

#include <brepkit/brep.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>
#include <topomesh/nmg_rt.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zu/malloc.h>

#include <map>
#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "bot_cube.h"
#include "grid_fixture.h"
#include "nmg_fixture.h"
#include "tess_survey.h"

namespace {

// The third value is the square of the second and the fifth is one minus the fourth, so change
// each pair together.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// The order faces, edges, vertices matters: counts() and the expected values in the case table
// fill this struct by position, so {6, 12, 8} reads as six faces, twelve edges and eight vertices.
struct BrepCounts {
    int faces, edges, vertices;
};

BrepCounts counts(const ON_Brep *b) {
    return {b->m_F.Count(), b->m_E.Count(), b->m_V.Count()};
}

// The B-rep of ip through its row's slot, owned by the caller.
ON_Brep *brep_of(rt_db_internal *ip) {
    ON_Brep *b = ON_Brep::New();
    // The slot gets the address of b, and whatever b points to afterwards is returned. The slot's
    // result is not looked at here, so a failed conversion shows up to the tests only through the
    // contents of the B-rep.
    ip->idb_functab->ft_brep(&b, ip, &kTol);
    return b;
}

TEST(NmgBrep, CubeSharesEveryEdgeBetweenTwoTrims) {
    NmgObject obj;
    obj.build(kCubeV, cube_faces());
    ON_Brep *b = brep_of(&obj.ip);
    const BrepCounts c = counts(b);
    EXPECT_EQ(c.faces, 6);
    // Six squares have 6 * 4 = 24 sides, and a closed cube shares each edge between two of them,
    // which leaves 12.
    EXPECT_EQ(c.edges, 12);
    EXPECT_EQ(c.vertices, 8);
    for (int e = 0; e < b->m_E.Count(); e++) {
        const ON_BrepEdge &edge = b->m_E[e];
        // This has to stop the test rather than just record a failure, because the next lines
        // index both trims.
        ASSERT_EQ(edge.m_ti.Count(), 2) << e;
        const bool r0 = b->m_T[edge.m_ti[0]].m_bRev3d, r1 = b->m_T[edge.m_ti[1]].m_bRev3d;
        // Neighbouring faces of a consistently oriented solid run along their common edge in
        // opposite directions, so exactly one of the two trims must be reversed against the edge's
        // 3D curve.
        EXPECT_NE(r0, r1) << e;
    }
    // Every face's surface faces the way the cube's face does: outwards.
    for (int f = 0; f < b->m_F.Count(); f++) {
        const ON_Surface *s = b->m_S[b->m_F[f].m_si];
        ON_3dPoint p;
        ON_3dVector du, dv;
        // The cross product of the two derivatives is the surface normal. Any point of the face's
        // plane would serve: on x = 1 the vector from the cube's centre always has x component
        // 0.5, so its dot product with an outward normal is positive wherever the parameters land.
        ASSERT_TRUE(s->Ev1Der(0.5, 0.5, p, du, dv));
        const ON_3dVector n = ON_CrossProduct(du, dv);
        const ON_3dVector out(p.x - 0.5, p.y - 0.5, p.z - 0.5);
        EXPECT_GT(n * out, 0.0) << f;
    }
    EXPECT_TRUE(b->IsValid());
    delete b;
}

// The counts fit a block with a square hole right through it: 6 + 4 faces, 8 + 8 vertices and 12 +
// 12 edges. With the two inner loops, 16 - 24 + 10 - 2 = 0, which is Euler's formula for a solid
// with one tunnel.
TEST(NmgBrep, HoledFaceGetsAnOuterAndAnInnerLoop) {
    NmgObject obj;
    obj.build(kHoledBlockV, holed_block_faces());
    ON_Brep *b = brep_of(&obj.ip);
    EXPECT_EQ(b->m_F.Count(), 10);
    std::map<int, int> loops_per_face;
    int inner = 0;
    for (int l = 0; l < b->m_L.Count(); l++) {
        loops_per_face[b->m_L[l].m_fi]++;
        if (b->m_L[l].m_type == ON_BrepLoop::inner) inner++;
    }
    EXPECT_EQ(inner, 2);
    int two = 0;
    // Adds one for each face that has exactly two loops. Together with the two inner loops counted
    // above, this shows that the holes lie on two different faces and not both on one.
    for (const auto &[f, n] : loops_per_face) two += n == 2;
    EXPECT_EQ(two, 2);
    EXPECT_EQ(b->m_V.Count(), 16);
    EXPECT_EQ(b->m_E.Count(), 24);
    delete b;
}

TEST(PrimBrep, PolyhedralAndVolumePrimitivesConvertThroughTheirTessellation) {
    // The unit cube as an ARB8, an ARBN and a BoT.
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    const double pts[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++) VMOVE(arb.pt[i], pts[i]);
    rt_db_internal arb_ip;
    wrap_record(&arb_ip, ID_ARB8, &arb);

    // Each row is an outward normal and its distance, bounding the half-space N . p <= d. {1, 0,
    // 0, 1} gives x <= 1 and {-1, 0, 0, 0} gives -x <= 0, that is x >= 0.
    plane_t eqn[6] = {{1, 0, 0, 1}, {-1, 0, 0, 0}, {0, 1, 0, 1},
                      {0, -1, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}};
    rt_arbn_internal arbn = {RT_ARBN_INTERNAL_MAGIC, 6, eqn};
    rt_db_internal arbn_ip;
    wrap_record(&arbn_ip, ID_ARBN, &arbn);

    rt_bot_internal *bot = bot_test::new_bot(bot_test::kCubeVerts, bot_test::kCubeFaces);
    rt_db_internal bot_ip;
    wrap_record(&bot_ip, ID_BOT, bot);

    // The BoT row differs because its triangles are not merged back into squares: 12 triangles
    // have 36 sides, shared in pairs, which makes 18 edges, and 8 - 18 + 12 = 2 as for any closed
    // surface without tunnels.
    struct Case {
        const char *name;
        rt_db_internal *ip;
        BrepCounts want;
    } cases[] = {
        {"arb8", &arb_ip, {6, 12, 8}},
        {"arbn", &arbn_ip, {6, 12, 8}},
        {"bot", &bot_ip, {12, 18, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_Brep *b = brep_of(c.ip);
        const BrepCounts got = counts(b);
        EXPECT_EQ(got.faces, c.want.faces);
        EXPECT_EQ(got.edges, c.want.edges);
        EXPECT_EQ(got.vertices, c.want.vertices);
        delete b;
    }
    // The ARB8 and ARBN records live on the stack and need no release; only the BoT was allocated.
    // The two records imported below are released through rt_db_free_internal() instead.
    bot_test::free_bot(bot);

    DspDb db;
    // One cell with a nonzero value, extruded by d=1 under an identity matrix, is a single box,
    // hence the counts of a cube below.
    db.write_bytes("cell", Bytes{1});
    rt_db_internal ebm;
    ASSERT_EQ(import_body(ID_EBM, &ebm,
                          text_body("file=\"cell\" src=\"f\" w=1 n=1 d=1 "
                                    "mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"),
                          db.dbip),
              0);
    // The voxel's value 1 equals lo=1, so this also checks that the lower end of the range counts
    // as solid.
    db.write_bytes("voxel", Bytes{1});
    rt_db_internal vol;
    ASSERT_EQ(import_body(ID_VOL, &vol,
                          text_body("file=\"" + db.path("voxel") +
                                    "\" src=\"f\" w=1 n=1 d=1 lo=1 hi=255 size=1,1,1 "
                                    "mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"),
                          db.dbip),
              0);
    for (rt_db_internal *ip : {&ebm, &vol}) {
        SCOPED_TRACE(ip->idb_functab->ft_label);
        ON_Brep *b = brep_of(ip);
        const BrepCounts got = counts(b);
        EXPECT_EQ(got.faces, 6);
        EXPECT_EQ(got.edges, 12);
        EXPECT_EQ(got.vertices, 8);
        delete b;
        rt_db_free_internal(ip);
    }
}

TEST(PrimBrep, ATessellationThatFailsConvertsNothing) {
    // An ARS whose curve backtracks on itself is refused by its tessellation.
    std::vector<std::vector<double>> c = {{0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
                                          {0, 0, 1, 2, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1}};
    fastf_t *curves[2] = {c[0].data(), c[1].data()};
    // The record says 4 points per curve while each array holds 5, the last repeating the first to
    // close the curve. The backtrack is in the x values: 0, then 2, then back to 1 along the same
    // line.
    rt_ars_internal ars = {RT_ARS_INTERNAL_MAGIC, 2, 4, curves};
    rt_db_internal ip;
    wrap_record(&ip, ID_ARS, &ars);
    LogCapture log;
    ON_Brep *b = brep_of(&ip);
    // The B-rep made by brep_of() comes back empty, not null, so it can be inspected and must
    // still be deleted.
    EXPECT_EQ(b->m_F.Count(), 0);
    EXPECT_EQ(b->m_V.Count(), 0);
    delete b;
}

// Found by the NMG adjust fuzz target: a corner 6.7e41 out of the others' plane passes the
// determinant test of the face's best-fit plane, yet inverting its moments fails; mirroring used
// to end the process there and now answers that it cannot recompute the faces.
TEST(NmgMirror, AFaceWhosePlaneCannotBeFittedFailsTheMirror) {
    NmgObject obj;
    const std::string v =
        "{0\xe5\xe5\xe5\xdf\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5 2 0} {3 0 /} {3 3 0} {2 3 0} "
        "{* 1 0666666666666666666666666666666666666666666} {2 0 0} {2 2 4} {2$$$$ \x0d\x32 0}";
    const std::string f = "{0 3 2 1} {4 \xc6\xc6\xc6\xc6\xc6\x35 6 7}";
    ASSERT_EQ(obj.adjust({"V", v, "F", f}), 0);
    LogCapture log;
    const plane_t plane = {0, 0.6, 0.8, 1.5};
    // The code 3 for faces that cannot be computed is distinct from the 1 that a non-planar face
    // gives in ANonPlanarFaceIsRefused.
    EXPECT_EQ(rt_nmg_mirror(&obj.ip, plane), 3);
    EXPECT_NE(log.text().find("nmg_calc_face_plane: Cannot calculate plane for fu"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("ERROR: Unable to calculate NMG faces for mirroring\n"),
              std::string::npos);
}

TEST(NmgMirror, AcrossXZeroNegatesXAndKeepsTheOutsideOut) {
    NmgObject obj;
    obj.build(kCubeV, cube_faces());
    const plane_t plane = {1, 0, 0, 0};
    ASSERT_EQ(rt_nmg_mirror(&obj.ip, plane), 0);
    point_t lo, hi;
    OBJ[ID_NMG].ft_bbox(&obj.ip, &lo, &hi, &kTol);
    EXPECT_NEAR(lo[X], -1.0, 1e-3);
    EXPECT_NEAR(hi[X], 0.0, 1e-3);
    // Every face's normal, flip applied, still points away from the mirrored cube's centre.
    const point_t centre = {-0.5, 0.5, 0.5};
    auto *r = reinterpret_cast<nmgregion *>(obj.m()->r_hd.forw);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    faceuse *fu;
    int faces = 0;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // Each face is listed through two faceuses, one per side, that share the same face. Taking
        // only the OT_SAME one counts it once.
        if (fu->orientation != OT_SAME) continue;
        faces++;
        const fastf_t *N = fu->f_p->g.plane_p->N;
        // The stored plane may point against the face, which flip records. For the face on x = 0
        // with outward normal (1, 0, 0) and distance 0, the centre gives -0.5 - 0 = -0.5, negative
        // as required.
        const double sign = fu->f_p->flip ? -1.0 : 1.0;
        EXPECT_LT(sign * (VDOT(N, centre) - N[W]), 0.0);
    }
    EXPECT_EQ(faces, 6);
    double vol = 0;
    OBJ[ID_NMG].ft_volume(&vol, &obj.ip);
    EXPECT_NEAR(vol, 1.0, 1e-9);

    // Through rt_mirror, across the plane x = 2: the cube lands on [3, 4].
    db_i *dbip = db_open_inmem();
    const point_t mp = {2, 0, 0};
    vect_t md = {1, 0, 0};
    // The same pointer coming back means the record was mirrored in place, so obj still owns it.
    ASSERT_EQ(rt_mirror(dbip, &obj.ip, mp, md), &obj.ip);
    // The cube already lies on [-1, 0] from the first mirroring. Reflection across x = 2 maps x to
    // 4 - x, so 0 goes to 4 and -1 goes to 5.
    OBJ[ID_NMG].ft_bbox(&obj.ip, &lo, &hi, &kTol);
    EXPECT_NEAR(lo[X], 4.0, 1e-3);
    EXPECT_NEAR(hi[X], 5.0, 1e-3);
    db_close(dbip);
}

TEST(NmgMirror, ANonPlanarFaceIsRefused) {
    NmgObject obj;
    obj.build(kCubeV, cube_faces());
    auto *r = reinterpret_cast<nmgregion *>(obj.m()->r_hd.forw);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    auto *fu = reinterpret_cast<faceuse *>(s->fu_hd.forw);
    // Only the magic number behind this pointer is replaced, and nothing follows it in memory that
    // could be read as a plane. The real pointer must go back before obj is destroyed, so the
    // checks in between are EXPECTs, which do not leave the test early.
    uint32_t *saved = fu->f_p->g.magic_p;
    uint32_t fake = NMG_FACE_G_SNURB_MAGIC;
    fu->f_p->g.magic_p = &fake;
    LogCapture log;
    const plane_t plane = {1, 0, 0, 0};
    EXPECT_EQ(rt_nmg_mirror(&obj.ip, plane), 1);
    EXPECT_EQ(log.text(), "Sorry, can only mirror NMG solids with planar faces\n");
    fu->f_p->g.magic_p = saved;
}

// ---- The hit-state machine on hand-made hit lists ----

// A ray data record over the cube's model with a hit list of the given transitions at the
// given distances; every record names the cube's first faceuse unless told otherwise.
struct HandHits {
    NmgObject obj;
    xray ray;
    application ap;
    resource res;
    rt_i rti;
    seg head;
    ray_data rd;
    // The OT_SAME faceuses in the order the shell lists them. Tests pick faces by index, such as 4
    // for x = 0 and 5 for x = 1, so they depend on the order of cube_faces().
    faceuse *fus[6];

    HandHits() {
        obj.build(kCubeV, cube_faces());
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        ray.r_dir[X] = 1.0;
        memset(&rti, 0, sizeof(rti));
        rti.magic = RTI_MAGIC;
        rti.rti_tol = kTol;
        memset(&res, 0, sizeof(res));
        res.magic = RESOURCE_MAGIC;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
        memset(&head, 0, sizeof(head));
        // Zeroing is not enough for a list head: an empty list is one whose head links to itself,
        // and the destructor walks this one even if no segment was made.
        ZU_LIST_INIT(&head.l);
        memset(&rd, 0, sizeof(rd));
        rd.magic = NMG_RAY_DATA_MAGIC;
        rd.model = obj.m();
        rd.ray = &ray;
        rd.application = &ap;
        rd.segments = &head;
        rd.tol = &kTol;
        ZU_LIST_INIT(&rd.hit_list);
        ZU_LIST_INIT(&rd.miss_list);
        auto *r = reinterpret_cast<nmgregion *>(obj.m()->r_hd.forw);
        auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
        int i = 0;
        faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
            if (fu->orientation == OT_SAME && i < 6) fus[i++] = fu;
    }
    ~HandHits() {
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &res);
        }
        // Segments live inside these blocks, so they are handed back to the resource before the
        // blocks are freed. If no segment was ever taken, the count is still zero from the
        // constructor and the table's magic is unset, which is why the line below tests it.
        for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
            zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
        if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&res.re_seg_blocks);
        nmg_rt_free_spares();
    }

    // Hits must be added in the order the ray meets them, since nothing here sorts them. OUT_IN
    // enters the solid and IN_OUT leaves it.
    void add(int code, double dist, faceuse *in_use, faceuse *out_use) {
        // Allocated singly because the record passes to nmg_ray_segs(), which empties the hit
        // list; the destructor frees no hits.
        auto *hm = static_cast<nmg_hitmiss *>(zu_calloc(1, sizeof(nmg_hitmiss), "struct nmg_hitmiss"));
        hm->l.magic = HITMISS_HIT;
        hm->hit.hit_magic = RT_HIT_MAGIC;
        hm->hit.hit_dist = dist;
        hm->hit.hit_private = &in_use->l.magic;
        hm->in_out = code;
        hm->in_use = in_use;
        hm->out_use = out_use;
        // The ray runs along +x, so it enters against a normal of -x and leaves along +x. These
        // values are the same for every hit, whichever face it names.
        hm->in_normal[X] = -1.0;
        hm->out_normal[X] = 1.0;
        zu_list_insert(&rd.hit_list, &hm->l);
    }
    size_t segments() const {
        size_t n = 0;
        const seg *sp;
        ZU_LIST_FOR(sp, seg, &head.l) n++;
        return n;
    }
};

TEST(NmgRaySegs, InThenOutIsOneSegment) {
    HandHits h;
    h.add(OUT_IN, 1.0, h.fus[4], h.fus[4]);
    h.add(IN_OUT, 2.0, h.fus[5], h.fus[5]);
    EXPECT_EQ(nmg_ray_segs(&h.rd, &rt_vlfree), 1);
    ASSERT_EQ(h.segments(), 1u);
    auto *sp = reinterpret_cast<seg *>(h.head.l.forw);
    EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
    EXPECT_EQ(sp->seg_in.hit_dist, 1.0);
    EXPECT_EQ(sp->seg_out.hit_dist, 2.0);
    // The segment takes its entry normal from the first hit's in_normal and its exit normal from
    // the second hit's out_normal.
    EXPECT_EQ(sp->seg_in.hit_normal[X], -1.0);
    EXPECT_EQ(sp->seg_out.hit_normal[X], 1.0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.rd.hit_list));
}

TEST(NmgRaySegs, AListStartingInsideFailsWithoutSegments) {
    HandHits h;
    // The ray starts outside, so an exit at 0.5 has no entry to match. The sound pair from 1.0 to
    // 2.0 after it is not kept either.
    h.add(IN_OUT, 0.5, h.fus[0], h.fus[0]);
    h.add(OUT_IN, 1.0, h.fus[4], h.fus[4]);
    h.add(IN_OUT, 2.0, h.fus[5], h.fus[5]);
    LogCapture log;
    EXPECT_EQ(nmg_ray_segs(&h.rd, &rt_vlfree), 0);
    EXPECT_EQ(h.segments(), 0u);
    EXPECT_NE(log.text().find("This better be a 2-manifold face\n"), std::string::npos);
    EXPECT_NE(log.text().find("State transition error: exit without entry.\n"), std::string::npos);
    // Every segment the ray took went back to the resource.
    EXPECT_EQ(h.res.re_segget, h.res.re_segfree);
}

TEST(NmgRaySegs, AnAbandonedRayHandsItsSegmentsBack) {
    HandHits h;
    // A closed segment, then a hit that ends the list inside: the ray is abandoned.
    h.add(OUT_IN, 1.0, h.fus[4], h.fus[4]);
    h.add(IN_OUT, 2.0, h.fus[5], h.fus[5]);
    // This entry at 3.0 opens a second segment that never closes, and the finished one from 1.0 to
    // 2.0 is dropped with it.
    h.add(OUT_IN, 3.0, h.fus[4], h.fus[4]);
    LogCapture log;
    EXPECT_EQ(nmg_ray_segs(&h.rd, &rt_vlfree), 0);
    EXPECT_EQ(h.segments(), 0u);
    EXPECT_NE(log.text().find("Input ended at non-terminal FSM state\n"), std::string::npos);
    EXPECT_EQ(h.res.re_segget, h.res.re_segfree);
}

TEST(NmgRaySegs, NeighboursSharingAnEdgeAreMadeOnSurface) {
    HandHits h;
    // Faces 2 (y = 0) and 4 (x = 0) share an edge; the pair OUT_IN, OUT_IN disagrees.
    h.add(OUT_IN, 1.0, h.fus[2], h.fus[2]);
    // After the first entry the ray is inside, so a second entry at the same distance contradicts
    // it. The shared edge is what lets the conflict be settled without the log line checked below.
    h.add(OUT_IN, 1.0, h.fus[4], h.fus[4]);
    h.add(IN_OUT, 2.0, h.fus[5], h.fus[5]);
    LogCapture log;
    EXPECT_EQ(nmg_ray_segs(&h.rd, &rt_vlfree), 1);
    EXPECT_EQ(log.text().find("Unable to fix state transition"), std::string::npos) << log.text();
}

TEST(NmgRaySegs, AnUnresolvedTransitionIsLoggedAndTheRayGoesOn) {
    // A writable array, because mkdtemp() replaces the X characters in place. The test works in
    // this scratch directory since the overlay named in the log may be written to the current one.
    char dir[] = "/tmp/nmg_segs_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    {
        HandHits h;
        // Faces 4 (x = 0) and 5 (x = 1) share nothing.
        h.add(OUT_IN, 1.0, h.fus[4], h.fus[4]);
        h.add(OUT_IN, 1.5, h.fus[5], h.fus[5]);
        h.add(IN_OUT, 2.0, h.fus[5], h.fus[5]);
        LogCapture log;
        EXPECT_EQ(nmg_ray_segs(&h.rd, &rt_vlfree), 1);
        EXPECT_NE(log.text().find("Unable to fix state transition--->\n"), std::string::npos);
        EXPECT_NE(log.text().find("overlay nmg_ray"), std::string::npos);
    }
    // Go back first, so that the directory being removed is no longer the current one.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}

}  // namespace

// Killing NMG topology: "parent now empty" results, radial relinking, shared geometry release,
// log lines and the fatal structural faults.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <zu/hook.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nmg_fixture.h"

namespace {

// Captures the log with the making/killing log lines turned on.
struct BasicLog : nmgtest::LogCapture {
    BasicLog() : LogCapture(NMG_DEBUG_BASIC) {}
};

using nmgtest::fmt;

// Counts the links between the head and itself, leaving out the head, so an empty ring whose head
// points to itself gives 0. The ring must be closed, or the walk does not end.
size_t ring_len(const zu_list *hd) {
    size_t n = 0;
    for (const zu_list *p = hd->forw; p != hd; p = p->forw) ++n;
    return n;
}

// The cast works because the list link is the first member of a shell. The region must hold at
// least one shell, since on an empty list this would hand back the list head itself dressed up as
// a shell.
struct shell *first_shell(struct nmgregion *r) {
    return (struct shell *)r->s_hd.forw;
}

// A shell of one region holding only its lone vertexuse, plus helpers to build faces in it.
class KillShell : public ::testing::Test {
  protected:
    void SetUp() override {
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = first_shell(r);
    }
    // Kills whatever the test left over, so a test may have killed the shell or the region
    // already, but it must leave the model itself alive and its lists walkable.
    void TearDown() override { nmg_km(m); }

    // A face of one zero-length edge on the shell's lone vertexuse.
    struct faceuse *one_edge_face() {
        // Needs s->vu_p, so it works once per fresh shell.
        return nmg_mf(nmg_ml_on_lone());
    }
    struct loopuse *nmg_ml_on_lone() {
        // Turns the lone vertexuse into a wire edge that starts and ends on the same vertex.
        // nmg_ml then has a closed ring of one edge to make the loop from.
        nmg_meonvu(s->vu_p);
        return nmg_ml(s);
    }
    // A triangular face on three new vertices of the shell.
    struct faceuse *triangle_face() {
        // The three edges run head to tail: v3 to v1, the new vertex to v3, and v1 to the new
        // vertex. Passing the existing vertices closes the ring, where NULL would make a separate
        // vertex. nmg_ml takes the edges out of the shell's wires, so the helper can be called
        // again for a second face.
        struct edgeuse *e = nmg_me(NULL, NULL, s);
        struct vertex *v1 = e->eumate_p->vu_p->v_p, *v3 = e->vu_p->v_p;
        e = nmg_me(NULL, v3, s);
        nmg_me(v1, e->vu_p->v_p, s);
        return nmg_mf(nmg_ml(s));
    }

    // The model owns the region and the shell; r and s are shortcuts into it and dangle once a
    // test kills them.
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    struct shell *s = nullptr;
};

TEST(NmgKill, NullArgumentsGiveTheirFixedResults) {
    struct Case {
        const char *name;
        int got;
        int want;
    };
    // The kills run while this table is being filled, before the loop below sets any trace, so the
    // loop compares results that are already stored.
    const Case cases[] = {
        {"nmg_kvu", nmg_kvu(nullptr), 1}, {"nmg_kfu", nmg_kfu(nullptr), 1},
        {"nmg_klu", nmg_klu(nullptr), 1}, {"nmg_keu", nmg_keu(nullptr), 0},
        {"nmg_ks", nmg_ks(nullptr), 0},   {"nmg_kr", nmg_kr(nullptr), 0},
        {"nmg_keg", nmg_keg(nullptr), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    // Gives no result to compare; returning at all is what is tested.
    nmg_km(nullptr);
}

// Takes the tree down from the edge to the region. A result of 1 means the parent is now empty but
// still allocated, which is why lu, fu, s and r can be read and then killed by the next step.
TEST_F(KillShell, KillingUpwardReportsEachEmptiedParent) {
    struct faceuse *fu = one_edge_face();
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    EXPECT_EQ(nmg_keu(eu), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&lu->down_hd));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&lu->lumate_p->down_hd));
    EXPECT_EQ(nmg_klu(lu), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&fu->fumate_p->lu_hd));
    EXPECT_EQ(nmg_kfu(fu), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->fu_hd));
    EXPECT_EQ(nmg_ks(s), 1);
    EXPECT_EQ(nmg_kr(r), 1);
    // Killing the last region brings the index count back to 1. While another region remains the
    // count is left as it was, as the next test shows.
    EXPECT_EQ(m->maxindex, 1);
}

TEST_F(KillShell, ResultsStayZeroWhileTheParentHoldsMore) {
    struct faceuse *tri = triangle_face();
    struct loopuse *outer = (struct loopuse *)tri->lu_hd.forw;
    // With NULL for the vertex, the new loop gets a vertex of its own and shares nothing with the
    // triangle.
    struct loopuse *hole = nmg_mlv(&tri->l.magic, NULL, OT_OPPOSITE);
    struct edgeuse *wire = nmg_me(NULL, NULL, s);

    EXPECT_EQ(nmg_klu(hole), 0);  // the outer loop is left in the faceuse
    EXPECT_EQ(ring_len(&tri->lu_hd), 1u);
    // The kill does not mend the loop: the triangle is left with two edgeuses on each side and no
    // longer closes.
    EXPECT_EQ(nmg_keu((struct edgeuse *)outer->down_hd.forw), 0);  // two edges left
    EXPECT_EQ(ring_len(&outer->down_hd), 2u);
    EXPECT_EQ(ring_len(&outer->lumate_p->down_hd), 2u);
    // Either mate may be handed in, since the pair goes together. The same holds for the wire edge
    // killed next.
    EXPECT_EQ(nmg_kfu(tri->fumate_p), 0);  // the wire edge is left in the shell
    EXPECT_EQ(nmg_keu(wire->eumate_p), 1);
    EXPECT_EQ(nmg_shell_is_empty(s), 1);

    struct shell *second = nmg_msv(r);
    // What counts is whether the region still has a shell, not what the shell holds: s was emptied
    // above and still makes the result 0.
    EXPECT_EQ(nmg_ks(second), 0);  // s is left in the region
    struct nmgregion *r2 = nmg_mrsv(m);
    int64_t maxindex = m->maxindex;
    EXPECT_EQ(nmg_kr(r2), 0);
    EXPECT_EQ(m->maxindex, maxindex);
}

TEST_F(KillShell, VertexuseKillsKeepSharedVerticesAndFreeLastOnes) {
    struct vertexuse *lone = s->vu_p;
    struct vertex *v = lone->v_p;
    struct vertex_g *vg;
    NMG_GETSTRUCT(vg, vertex_g);
    // The structures are built by hand here, so their magic numbers must be set before a kill
    // looks at them.
    vg->magic = NMG_VERTEX_G_MAGIC;
    v->vg_p = vg;
    struct loopuse *lu = nmg_mlv(&s->l.magic, NULL, OT_SAME);  // second use of v in the mate
    struct vertexuse *vu1 = (struct vertexuse *)lu->down_hd.forw;
    struct vertexuse *vu2 = (struct vertexuse *)lu->lumate_p->down_hd.forw;
    // One attribute of each kind, plane and cnurb, so that the two vertexuse kills below each
    // release a different one.
    NMG_GETSTRUCT(vu1->a.plane_p, vertexuse_a_plane);
    vu1->a.plane_p->magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
    NMG_GETSTRUCT(vu2->a.cnurb_p, vertexuse_a_cnurb);
    vu2->a.cnurb_p->magic = NMG_VERTEXUSE_A_CNURB_MAGIC;

    EXPECT_EQ(nmg_kvu(vu1), 1);  // loopuse parent
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&lu->down_hd));
    // Reading v is valid here because the mate's vertexuse still holds it; its use list has gone
    // from two entries to one.
    EXPECT_EQ(v->magic, NMG_VERTEX_MAGIC);
    EXPECT_EQ(v->vg_p, vg);
    EXPECT_EQ(ring_len(&v->vu_hd), 1u);
    // The last use takes the vertex and its point with it (checked by the leak checker).
    EXPECT_EQ(nmg_kvu(vu2), 1);
    EXPECT_EQ(nmg_klu(lu), 1);  // both loopuses now empty; the shell is left empty
}

TEST_F(KillShell, LoneVertexuseResultTellsWhetherTheShellIsEmpty) {
    struct Case {
        const char *name;
        bool with_wire_edge;
        int want;
    };
    // Each round gets a shell of its own in the same region, so the fixture's shell does not
    // influence the result.
    for (const Case &c : {Case{"nothing else", false, 1}, Case{"beside a wire edge", true, 0}}) {
        SCOPED_TRACE(c.name);
        struct shell *sh = nmg_msv(r);
        if (c.with_wire_edge) {
            nmg_me(NULL, NULL, sh);  // consumes the lone vertexuse; give the shell a new one
            sh->vu_p = nmg_mvvu(&sh->l.magic, m);
        }
        EXPECT_EQ(nmg_kvu(sh->vu_p), c.want);
        // The shell's pointer is cleared along with the vertexuse, so it does not dangle when
        // TearDown walks this shell.
        EXPECT_EQ(sh->vu_p, nullptr);
    }
}

// Three edgeuse pairs of wire edges between the same two vertices, made into uses of one edge.
class SharedEdge : public KillShell {
  protected:
    void SetUp() override {
        KillShell::SetUp();
        // The edge of the first pair is the one that stays; b and c are moved over to it.
        a = nmg_me(NULL, NULL, s);
        struct vertex *v1 = a->vu_p->v_p, *v2 = a->eumate_p->vu_p->v_p;
        b = nmg_me(v1, v2, s);
        c = nmg_me(v1, v2, s);
        e = a->e_p;
        for (struct edgeuse *eu : {b, c}) {
            // The edge must be freed before e_p is overwritten, because that pointer is the last
            // way to reach it. Both mates then get the shared edge, as a pair has to agree on its
            // edge.
            zu_free(eu->e_p, "NMG_FREESTRUCT");
            eu->e_p = e;
            eu->eumate_p->e_p = e;
        }
        // Around the edge: a -> a' -(radial)- b -> b' -(radial)- c -> c' -(radial)- a.
        link(a->eumate_p, b);
        link(b->eumate_p, c);
        link(c->eumate_p, a);
    }
    // Radial pointers come in twos: if x names y, y has to name x.
    static void link(struct edgeuse *x, struct edgeuse *y) {
        x->radial_p = y;
        y->radial_p = x;
    }
    // One edgeuse of each pair, the other being reached by eumate_p. A pointer is stale once its
    // pair has been killed.
    struct edgeuse *a = nullptr, *b = nullptr, *c = nullptr;
    struct edge *e = nullptr;
};

TEST_F(SharedEdge, KillingOnePairClosesTheRadialRingOverIt) {
    // Points the edge at an edgeuse that is about to be freed, so the kill has to move eu_p to a
    // survivor.
    e->eu_p = b->eumate_p;
    EXPECT_EQ(nmg_keu(b), 0);
    // With b and its mate gone, their outer neighbours, a's mate and c, must name each other. The
    // link between c's mate and a was not next to the gap and stays.
    EXPECT_EQ(a->eumate_p->radial_p, c);
    EXPECT_EQ(c->radial_p, a->eumate_p);
    EXPECT_EQ(c->eumate_p->radial_p, a);
    EXPECT_EQ(e->eu_p, a->eumate_p);
    EXPECT_EQ(a->e_p, e);
    // Wire edges are listed by edgeuse, mates included: six before the kill, four after.
    EXPECT_EQ(ring_len(&s->eu_hd), 4u);

    EXPECT_EQ(nmg_keu(c->eumate_p), 0);
    // The last remaining pair closes the ring on itself, each mate being the other's radial
    // neighbour.
    EXPECT_EQ(a->radial_p, a->eumate_p);
    EXPECT_EQ(a->eumate_p->radial_p, a);
    EXPECT_EQ(nmg_keu(a), 1);
}

TEST_F(SharedEdge, LineGeometryGoesWithItsLastUser) {
    struct edge_g_lseg *lseg;
    NMG_GETSTRUCT(lseg, edge_g_lseg);
    zu_list_init_magic(&lseg->l, NMG_EDGE_G_LSEG_MAGIC);
    ZU_LIST_INIT(&lseg->eu_hd2);
    // The line is shared by four edgeuses, two from each of a and b, chained through l2. The pair
    // c has no geometry.
    for (struct edgeuse *eu : {a, a->eumate_p, b, b->eumate_p}) {
        zu_list_insert(&lseg->eu_hd2, &eu->l2);
        eu->g.lseg_p = lseg;
    }
    EXPECT_EQ(nmg_keu(a), 0);
    // Killing a takes both of its mates off the ring, from four users to two, and the line must
    // survive for b.
    EXPECT_EQ(ring_len(&lseg->eu_hd2), 2u);
    EXPECT_EQ(b->g.lseg_p, lseg);
    EXPECT_EQ(lseg->l.magic, NMG_EDGE_G_LSEG_MAGIC);

    // Taken off the ring one user at a time: shared until the last one leaves.
    zu_list_dequeue(&b->l2);
    // The user has to be off the ring before this call, so that what remains on it are the others.
    // Here b's mate remains, so the line is kept, yet b's own pointer is still cleared.
    EXPECT_EQ(nmg_keg(b), 0);
    EXPECT_EQ(b->g.magic_p, nullptr);
    zu_list_dequeue(&b->eumate_p->l2);
    EXPECT_EQ(nmg_keg(b->eumate_p), 1);
    EXPECT_EQ(nmg_keg(b), 1);  // no geometry any more
}

TEST_F(KillShell, CurveGeometryReleasesItsArraysWhenOrdered) {
    struct Case {
        const char *name;
        int order;
    };
    nmg_me(NULL, NULL, s);  // keeps the shell from becoming empty
    // Order 0 stands for a curve without arrays. Order 4 with 4 control points has 8 knots, order
    // plus points, and 12 coordinates, three for each point.
    for (const Case &c : {Case{"piecewise linear", 0}, Case{"cubic", 4}}) {
        SCOPED_TRACE(c.name);
        struct edgeuse *eu = nmg_me(NULL, NULL, s);
        struct edge_g_cnurb *cn;
        NMG_GETSTRUCT(cn, edge_g_cnurb);
        zu_list_init_magic(&cn->l, NMG_EDGE_G_CNURB_MAGIC);
        ZU_LIST_INIT(&cn->eu_hd2);
        cn->order = c.order;
        if (c.order) {
            cn->k.magic = NMG_KNOT_VECTOR_MAGIC;
            cn->k.k_size = 8;
            cn->k.knots = (fastf_t *)zu_calloc(8, sizeof(fastf_t), "knots");
            cn->c_size = 4;
            cn->ctl_points = (fastf_t *)zu_calloc(12, sizeof(fastf_t), "ctl");
        }
        // Both mates use the curve, so it must outlast the first of them and be released with the
        // second.
        for (struct edgeuse *u : {eu, eu->eumate_p}) {
            zu_list_insert(&cn->eu_hd2, &u->l2);
            u->g.cnurb_p = cn;
        }
        // The 0 comes from the wire edge made before the loop. No assertion sees the arrays, so a
        // lost one shows up just under a leak checker.
        EXPECT_EQ(nmg_keu(eu), 0);
    }
}

TEST_F(KillShell, SharedPlaneStaysWithTheRemainingFace) {
    struct faceuse *f1 = triangle_face();
    struct faceuse *f2 = triangle_face();
    struct face_g_plane *pl;
    NMG_GETSTRUCT(pl, face_g_plane);
    pl->magic = NMG_FACE_G_PLANE_MAGIC;
    ZU_LIST_INIT(&pl->f_hd);
    // Geometry belongs to the face, not to the faceuse, so a face has one entry on the ring,
    // through its own list link.
    for (struct faceuse *fu : {f1, f2}) {
        zu_list_insert(&pl->f_hd, &fu->f_p->l);
        fu->f_p->g.plane_p = pl;
    }
    struct face *kept = f2->f_p;
    EXPECT_EQ(nmg_kfu(f1), 0);
    EXPECT_EQ(kept->g.plane_p, pl);
    // Checks the link itself as well as the length: the ring now holds the remaining face and not
    // the freed one.
    EXPECT_EQ(pl->f_hd.forw, &kept->l);
    EXPECT_EQ(ring_len(&pl->f_hd), 1u);
    EXPECT_EQ(nmg_kfu(f2), 1);  // the plane goes with its last face
}

TEST_F(KillShell, SurfaceGeometryReleasesKnotsAndControlPoints) {
    struct faceuse *fu = triangle_face();
    struct face_g_snurb *sn;
    NMG_GETSTRUCT(sn, face_g_snurb);
    zu_list_init_magic(&sn->l, NMG_FACE_G_SNURB_MAGIC);
    // The surface hangs on no list of its own; it is reached through the face that uses it.
    sn->l.forw = sn->l.back = nullptr;
    ZU_LIST_INIT(&sn->f_hd);
    // The two knot vectors and the control points are three separate allocations, and all of them
    // belong to the surface.
    sn->u.knots = (fastf_t *)zu_calloc(4, sizeof(fastf_t), "u");
    sn->v.knots = (fastf_t *)zu_calloc(4, sizeof(fastf_t), "v");
    sn->ctl_points = (fastf_t *)zu_calloc(12, sizeof(fastf_t), "ctl");
    zu_list_insert(&sn->f_hd, &fu->f_p->l);
    fu->f_p->g.snurb_p = sn;
    EXPECT_EQ(nmg_kfu(fu), 1);
}

TEST(NmgKill, ModelKillFreesItsManifoldTableAndLogsEachKill) {
    // Builds its own model instead of using the fixture, whose TearDown would kill the model a
    // second time.
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = first_shell(r);
    struct vertexuse *vu = s->vu_p;
    // One byte for each index handed out so far. The model owns the table from here on.
    m->manifolds = (char *)zu_calloc((size_t)m->maxindex, 1, "manifolds");
    // Capturing starts after the model is built, so the lines logged while making it stay out of
    // the exact comparison below.
    BasicLog log;
    nmg_km(m);
    EXPECT_EQ(log.text(), fmt("nmg_kvu(vu=%p) ret=1\n", (void *)vu) +
                              fmt("nmg_ks(s=%p)\n", (void *)s) + fmt("nmg_kr(r=%p)\n", (void *)r) +
                              fmt("nmg_km(m=%p)\n", (void *)m));
}

TEST_F(KillShell, UseKillsLogTheirPairAndResult) {
    struct faceuse *fu = one_edge_face();
    // The mates are noted before the kill, since afterwards fu, lu and eu can no longer be read
    // and just their addresses are printed.
    struct faceuse *fu2 = fu->fumate_p;
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct loopuse *lu2 = lu->lumate_p;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    struct edgeuse *eu2 = eu->eumate_p;
    struct vertexuse *vu = eu->vu_p, *vu2 = eu2->vu_p;
    BasicLog log;
    nmg_kfu(fu);
    // Lines come out from the bottom up, each kill logging after its children: both vertexuses,
    // then the edgeuse pair, the loopuse pair and the faceuse pair.
    EXPECT_EQ(log.text(), fmt("nmg_kvu(vu=%p) ret=1\n", (void *)vu) +
                              fmt("nmg_kvu(vu=%p) ret=1\n", (void *)vu2) +
                              fmt("nmg_keu(eu1=%p) eu2=%p ret=1\n", (void *)eu, (void *)eu2) +
                              fmt("nmg_klu(lu1=%p) lu2=%p ret=1\n", (void *)lu, (void *)lu2) +
                              fmt("nmg_kfu(fu1=%p) fu2=%p ret=1\n", (void *)fu, (void *)fu2));
}

TEST(NmgKillDeath, StructuralFaultsEndTheProcess) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; each one builds
        // its own model and damages it.
        void (*run)();
        const char *message;
    };
    const Case cases[] = {
        {"loop kill handed a faceuse",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = first_shell(nmg_mrsv(m));
             struct faceuse *fu = nmg_mf(nmg_ml(s));
             nmg_klu((struct loopuse *)fu);
         },
         "ERROR: bad pointer 0x[0-9a-f]+: s/b loopuse\\(x78787878\\), was faceuse\\(x56565656\\), "
         "file .*, line [0-9]+\n"},
        {"faceuse mates on different faces",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = first_shell(nmg_mrsv(m));
             struct faceuse *f1 = nmg_mf(nmg_ml(s));
             struct shell *s2 = nmg_msv((struct nmgregion *)m->r_hd.forw);
             struct faceuse *f2 = nmg_mf(nmg_ml(s2));
             // One mate alone is moved to the other face, so the pair disagrees.
             f1->fumate_p->f_p = f2->f_p;
             nmg_kfu(f1);
         },
         "nmg_kfu\\(\\) faceuse mates do not share face!\n"},
        {"edgeuse pair in unrelated loopuses",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = first_shell(nmg_mrsv(m));
             nmg_meonvu(s->vu_p);
             struct loopuse *lu = nmg_ml(s);
             struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
             struct shell *s2 = nmg_msv((struct nmgregion *)m->r_hd.forw);
             nmg_meonvu(s2->vu_p);
             struct loopuse *other = nmg_ml(s2);
             // The new parent is a real loopuse, so its magic is right and just the relation
             // between the two parents is wrong.
             eu->eumate_p->up.lu_p = other;
             nmg_keu(eu);
         },
         "nmg_keu\\(\\) lu1=0x[0-9a-f]+, mate=0x[0-9a-f]+\n(.|\n)*"
         "nmg_keu\\(\\) edgeuse mates don't belong to loopuse mates\n"},
        {"wire edgeuse pair split over two shells",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = first_shell(nmg_mrsv(m));
             struct edgeuse *eu = nmg_me(NULL, NULL, s);
             eu->eumate_p->up.s_p = nmg_msv((struct nmgregion *)m->r_hd.forw);
             nmg_keu(eu);
         },
         "nmg_keu\\(\\) edgeuses don't share parent shell\n"},
        {"vertexuse under a region",
         [] {
             struct model *m = nmg_mm();
             struct nmgregion *r = nmg_mrsv(m);
             struct vertexuse *vu = first_shell(r)->vu_p;
             // A region is a valid structure but cannot be the parent of a vertexuse.
             vu->up.magic_p = &r->l.magic;
             nmg_kvu(vu);
         },
         "nmg_kvu\\(\\) killing vertexuse of unknown parent\\?\n"},
        {"loopuse child of an unknown kind",
         [] {
             struct model *m = nmg_mm();
             struct nmgregion *r = nmg_mrsv(m);
             struct shell *s = first_shell(r);
             struct loopuse *lu = nmg_mlv(&s->l.magic, NULL, OT_SAME);
             // The first child of both mates becomes the region's link, whose magic is neither
             // that of an edgeuse nor of a vertexuse.
             lu->down_hd.forw = &r->l;
             lu->lumate_p->down_hd.forw = &r->l;
             nmg_klu(lu);
         },
         "nmg_klu\\(0x[0-9a-f]+\\) magic=region\n(.|\n)*"
         "nmg_klu: unknown type for loopuse child\n"},
        {"face geometry of an unknown kind",
         [] {
             struct model *m = nmg_mm();
             struct nmgregion *r = nmg_mrsv(m);
             struct faceuse *fu = nmg_mf(nmg_ml(first_shell(r)));
             fu->f_p->g.magic_p = &r->l.magic;
             nmg_kfu(fu);
         },
         "nmg_kfg\\(\\) bad magic\n"},
        {"vertexuse attribute of an unknown kind",
         [] {
             struct model *m = nmg_mm();
             struct nmgregion *r = nmg_mrsv(m);
             struct vertexuse *vu = first_shell(r)->vu_p;
             vu->a.magic_p = &r->l.magic;
             nmg_kvu(vu);
         },
         "s/b vertexuse_a_plane\\|vertexuse_a_cnurb\\(x69676874\\), was region\\(x23232323\\)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case runs in a child process, so the damaged model vanishes with it. The child must
        // exit normally with status 12 and its error output must match the pattern.
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(12), c.message);
    }
}

}  // namespace

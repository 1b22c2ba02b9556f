// Tests of model cloning: a copy keeps every index and shares records exactly as the source does,
// and shares no memory with it.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

// Index of the record a pointer leads to, -100 for NULL.
int64_t idx(const void *p) {
    // Indexes of a well-formed model run from 0 up, so a link that is NULL in one model and set in
    // the other compares unequal instead of passing by chance.
    return p ? nmg_index_of_struct(static_cast<const uint32_t *>(p)) : -100;
}

// Kills a cloned model on destruction.
struct Clone {
    // Owns m. A copied Clone would hold the same pointer and both destructors would kill one
    // model, so pass it by reference. The source stays with the caller, and the clone goes first
    // when it is declared after the source.
    struct model *m;
    explicit Clone(const struct model *src) : m(nmg_clone_model(src)) {}
    ~Clone() { nmg_km(m); }
};

// Checks that copy and src hold records of the same kinds under the same indexes, that no record
// is shared between them, and that every link of a copied record leads to the record with the
// index the source's link leads to.
void expect_same_structure(const struct model *src, const struct model *copy) {
    // A failed ASSERT leaves only this helper, and the calling test runs on. Equal maxindex has to
    // be settled first, because the loop below indexes both tables with the source's bound.
    ASSERT_EQ(copy->index, src->index);
    ASSERT_EQ(copy->maxindex, src->maxindex);
    struct nmg_kind_counts cs, cc;
    // Each table is indexed by record index and holds a pointer to the record there, or NULL where
    // the number is not in use. The caller frees it.
    uint32_t **ts = nmg_m_struct_count(&cs, src);
    uint32_t **tc = nmg_m_struct_count(&cc, copy);
    // Comparing the structs as bytes takes in every counter at once, so a kind added to
    // nmg_kind_counts needs no change here.
    EXPECT_EQ(0, std::memcmp(&cs, &cc, sizeof cs));
    for (int64_t i = 0; i <= src->maxindex; i++) {
        SCOPED_TRACE(i);
        // A gap in the source's numbering must be a gap in the copy too; a record there would mean
        // that something was renumbered or made twice.
        if (!ts[i]) {
            EXPECT_EQ(tc[i], nullptr);
            continue;
        }
        ASSERT_NE(tc[i], nullptr);
        ASSERT_NE(tc[i], ts[i]);
        // The first word of a record is its magic, so this compares kinds. It also guards the
        // switch, which casts both pointers to the type chosen from the source's magic alone.
        ASSERT_EQ(*tc[i], *ts[i]);
        const void *s = ts[i], *c = tc[i];
        // Links are compared by index because the addresses must differ. Kinds with no case here,
        // such as edges and loops, are checked for kind and separate address only.
        switch (*ts[i]) {
            case NMG_FACEUSE_MAGIC: {
                auto a = (const struct faceuse *)s, b = (const struct faceuse *)c;
                EXPECT_EQ(idx(b->fumate_p), idx(a->fumate_p));
                EXPECT_EQ(idx(b->f_p), idx(a->f_p));
                EXPECT_EQ(idx(b->s_p), idx(a->s_p));
                EXPECT_EQ(b->orientation, a->orientation);
                break;
            }
            case NMG_FACE_MAGIC: {
                auto a = (const struct face *)s, b = (const struct face *)c;
                // g is a union over the geometry kinds. Reading it through magic_p works for a
                // plane, a spline surface or no geometry at all.
                EXPECT_EQ(idx(b->g.magic_p), idx(a->g.magic_p));
                EXPECT_EQ(b->flip, a->flip);
                break;
            }
            case NMG_LOOPUSE_MAGIC: {
                auto a = (const struct loopuse *)s, b = (const struct loopuse *)c;
                EXPECT_EQ(idx(b->lumate_p), idx(a->lumate_p));
                EXPECT_EQ(idx(b->l_p), idx(a->l_p));
                EXPECT_EQ(idx(b->up.magic_p), idx(a->up.magic_p));
                break;
            }
            case NMG_EDGEUSE_MAGIC: {
                auto a = (const struct edgeuse *)s, b = (const struct edgeuse *)c;
                EXPECT_EQ(idx(b->eumate_p), idx(a->eumate_p));
                EXPECT_EQ(idx(b->radial_p), idx(a->radial_p));
                EXPECT_EQ(idx(b->e_p), idx(a->e_p));
                EXPECT_EQ(idx(b->vu_p), idx(a->vu_p));
                EXPECT_EQ(idx(b->up.magic_p), idx(a->up.magic_p));
                EXPECT_EQ(idx(b->g.magic_p), idx(a->g.magic_p));
                EXPECT_EQ(b->orientation, a->orientation);
                break;
            }
            case NMG_VERTEXUSE_MAGIC: {
                auto a = (const struct vertexuse *)s, b = (const struct vertexuse *)c;
                EXPECT_EQ(idx(b->v_p), idx(a->v_p));
                EXPECT_EQ(idx(b->up.magic_p), idx(a->up.magic_p));
                EXPECT_EQ(idx(b->a.magic_p), idx(a->a.magic_p));
                break;
            }
            case NMG_VERTEX_MAGIC: {
                auto a = (const struct vertex *)s, b = (const struct vertex *)c;
                // Only the number of uses is compared here. Which uses belong to the vertex
                // follows from the v_p check made for each vertexuse.
                EXPECT_EQ(zu_list_len(&b->vu_hd), zu_list_len(&a->vu_hd));
                EXPECT_EQ(idx(b->vg_p), idx(a->vg_p));
                break;
            }
            case NMG_VERTEX_G_MAGIC: {
                auto a = (const struct vertex_g *)s, b = (const struct vertex_g *)c;
                // Exact comparison is intended: a copied coordinate has been through no
                // arithmetic, so no tolerance is needed.
                for (int k = 0; k < 3; k++) EXPECT_EQ(b->coord[k], a->coord[k]);
                break;
            }
            default:
                break;
        }
    }
    zu_free(ts, "test");
    zu_free(tc, "test");
}

TEST(CloneModel, ModelWithoutRegionsKeepsIndexAndMaxindex) {
    struct model *m = nmg_mm();
    // Set by hand to values that do not follow from the single record present, so a clone that
    // numbered its records afresh would be noticed.
    m->index = 2;
    m->maxindex = 9;
    struct model *c = nmg_clone_model(m);
    EXPECT_NE(c, m);
    EXPECT_EQ(c->magic, NMG_MODEL_MAGIC);
    EXPECT_EQ(c->index, 2);
    EXPECT_EQ(c->maxindex, 9);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&c->r_hd));
    EXPECT_EQ(c->manifolds, nullptr);
    nmg_km(c);
    nmg_km(m);
}

TEST(CloneModel, LoneVertexuseOfShellIsOnItsVertex) {
    nmgtest::Model src;
    const point_t pt = {1, 2, 3};
    // Gives the vertex a coordinate record, so that the comparison below has a vertex_g to follow
    // as well.
    nmg_vertex_gv(src.s->vu_p->v_p, pt);
    Clone c(src.m);
    expect_same_structure(src.m, c.m);
    // The cast from list link to record relies on the link being the first member of the struct.
    // The same idiom is used throughout these tests.
    auto *r = (struct nmgregion *)c.m->r_hd.forw;
    auto *s = (struct shell *)r->s_hd.forw;
    ASSERT_NE(s->vu_p, nullptr);
    EXPECT_NE(s->vu_p, src.s->vu_p);
    EXPECT_EQ(s->vu_p->up.s_p, s);
    EXPECT_EQ(s->r_p, r);
    EXPECT_EQ(r->m_p, c.m);
    // With one use, the vertex's ring is head, use, head. Both directions must reach the copied
    // use; a head copied byte for byte would still point into the source.
    EXPECT_EQ(s->vu_p->v_p->vu_hd.forw, &s->vu_p->l);
    EXPECT_EQ(s->vu_p->v_p->vu_hd.back, &s->vu_p->l);
}

// A cube of six faceuse pairs in one shell.
TEST(CloneModel, CubeKeepsIndexesAndSharing) {
    nmgfix::Box box;
    Clone c(box.m);
    expect_same_structure(box.m, c.m);
    nmg_vmodel(c.m);

    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, c.m);
    // A cube has 6 faces, 12 edges and 8 vertices, and each face has two faceuses, one per side,
    // which gives 12.
    EXPECT_EQ(cnt.faceuse, 12);
    EXPECT_EQ(cnt.face, 6);
    EXPECT_EQ(cnt.edge, 12);
    EXPECT_EQ(cnt.vertex, 8);
    for (int64_t i = 0; i <= c.m->maxindex; i++) {
        if (!t[i]) continue;
        if (*t[i] == NMG_FACEUSE_MAGIC) {
            auto fu = (struct faceuse *)t[i];
            EXPECT_EQ(fu->f_p, fu->fumate_p->f_p);
            EXPECT_EQ(fu->fumate_p->fumate_p, fu);
        } else if (*t[i] == NMG_EDGE_MAGIC) {
            auto e = (struct edge *)t[i];
            int uses = 0;
            for (int64_t j = 0; j <= c.m->maxindex; j++)
                if (t[j] && *t[j] == NMG_EDGEUSE_MAGIC && ((struct edgeuse *)t[j])->e_p == e)
                    uses++;
            // Two faces meet at each cube edge, and each brings one edgeuse for each of its two
            // faceuses: 2 x 2 = 4.
            EXPECT_EQ(uses, 4) << "edge " << i;
            // Walking radial then mate comes back to the start after the two faces.
            struct edgeuse *eu = e->eu_p, *p = eu;
            int steps = 0;
            // The cap of 10 ends the walk when wrong links never lead back to eu. The step count
            // then fails the check below instead of the test hanging.
            do {
                p = p->radial_p->eumate_p;
                steps++;
            } while (p != eu && steps < 10);
            EXPECT_EQ(steps, 2) << "edge " << i;
        }
    }
    zu_free(t, "test");

    // A face copy is made while its first-reached faceuse copies that faceuse's mate, so it names
    // the mate.
    auto *s = (struct shell *)((struct nmgregion *)c.m->r_hd.forw)->s_hd.forw;
    // Both faceuses of a face are on fu_hd, so only the first one met is tested. The second is the
    // one fu_p names, and its own mate is the first, so the check would fail for it.
    std::vector<const struct face *> seen;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (std::find(seen.begin(), seen.end(), fu->f_p) != seen.end()) continue;
        seen.push_back(fu->f_p);
        EXPECT_EQ(fu->f_p->fu_p, fu->fumate_p) << "faceuse " << fu->index;
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(CloneModel, RingsKeepTheSourceOrder) {
    nmgfix::Box box;
    Clone c(box.m);
    auto *s = (struct shell *)((struct nmgregion *)c.m->r_hd.forw)->s_hd.forw;
    // a steps through the source's ring by hand while the macro walks the copy's. The assert in
    // the loop catches a copy with too many faceuses, the check after it one with too few.
    struct faceuse *a = (struct faceuse *)box.s->fu_hd.forw;
    struct faceuse *b;
    ZU_LIST_FOR(b, faceuse, &s->fu_hd) {
        ASSERT_NE((void *)a, (void *)&box.s->fu_hd);
        EXPECT_EQ(b->index, a->index);
        // Only the first loopuse of each faceuse is followed. Starting both walks at the head of
        // down_hd makes a rotated ring fail as well as a reversed one.
        struct edgeuse *ea = (struct edgeuse *)((struct loopuse *)a->lu_hd.forw)->down_hd.forw;
        struct edgeuse *eb;
        ZU_LIST_FOR(eb, edgeuse, &((struct loopuse *)b->lu_hd.forw)->down_hd) {
            EXPECT_EQ(eb->index, ea->index);
            ea = (struct edgeuse *)ea->l.forw;
        }
        a = (struct faceuse *)a->l.forw;
    }
    EXPECT_EQ((void *)a, (void *)&box.s->fu_hd);
}

TEST(CloneModel, SharedPlaneIsCopiedOnce) {
    nmgfix::TwoFacesOneEdge src;
    nmg_jfg(src.fu[0]->f_p, src.fu[1]->f_p);
    // Precondition of the test: unless the join left both faces on one plane record, there would
    // be no sharing for the clone to keep.
    ASSERT_EQ(src.fu[0]->f_p->g.plane_p, src.fu[1]->f_p->g.plane_p);
    Clone c(src.m);
    expect_same_structure(src.m, c.m);
    auto *s = (struct shell *)((struct nmgregion *)c.m->r_hd.forw)->s_hd.forw;
    struct face_g_plane *pl = nullptr;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (!pl) pl = fu->f_p->g.plane_p;
        EXPECT_EQ(fu->f_p->g.plane_p, pl);
    }
    ASSERT_NE(pl, nullptr);
    EXPECT_NE(pl, src.fu[0]->f_p->g.plane_p);
    // f_hd lists faces, not faceuses, so two faces on the plane give 2 although the loop above
    // passes both sides of each.
    EXPECT_EQ(zu_list_len(&pl->f_hd), 2);
    for (int k = 0; k < 4; k++) EXPECT_EQ(pl->N[k], src.fu[0]->f_p->g.plane_p->N[k]);
    nmg_vmodel(c.m);
}

TEST(CloneModel, NurbsFaceGetsArraysOfItsOwn) {
    nmgfix::BicubicPatch src;
    Clone c(src.m);
    expect_same_structure(src.m, c.m);
    nmg_vmodel(c.m);

    const struct face_g_snurb *a = src.fu->f_p->g.snurb_p;
    auto *s = (struct shell *)((struct nmgregion *)c.m->r_hd.forw)->s_hd.forw;
    struct faceuse *cfu = (struct faceuse *)s->fu_hd.forw;
    // The first faceuse on the list may be either side of the face. Indexes survive cloning, so
    // they tell which one matches src.fu; the edgeuse comparisons below need the same side.
    if (cfu->index != src.fu->index) cfu = cfu->fumate_p;
    struct face_g_snurb *b = cfu->f_p->g.snurb_p;
    ASSERT_EQ(b->l.magic, NMG_FACE_G_SNURB_MAGIC);
    ASSERT_NE(b, a);
    EXPECT_EQ(b->order[0], a->order[0]);
    EXPECT_EQ(b->order[1], a->order[1]);
    EXPECT_EQ(b->s_size[0], a->s_size[0]);
    EXPECT_EQ(b->s_size[1], a->s_size[1]);
    EXPECT_EQ(b->pt_type, a->pt_type);
    EXPECT_EQ(b->dir, a->dir);
    EXPECT_EQ(b->u.magic, NMG_KNOT_VECTOR_MAGIC);
    // Asserted rather than expected, because the loops below read the copy's arrays up to the
    // source's sizes.
    ASSERT_EQ(b->u.k_size, a->u.k_size);
    ASSERT_EQ(b->v.k_size, a->v.k_size);
    EXPECT_NE(b->u.knots, a->u.knots);
    EXPECT_NE(b->v.knots, a->v.knots);
    EXPECT_NE(b->ctl_points, a->ctl_points);
    for (int k = 0; k < a->u.k_size; k++) EXPECT_EQ(b->u.knots[k], a->u.knots[k]);
    for (int k = 0; k < a->v.k_size; k++) EXPECT_EQ(b->v.knots[k], a->v.knots[k]);
    // Number of stored values: rows times columns times the coordinates per control point, which
    // is packed into pt_type.
    const int n = a->s_size[0] * a->s_size[1] * RT_NURB_EXTRACT_COORDS(a->pt_type);
    for (int k = 0; k < n; k++) EXPECT_EQ(b->ctl_points[k], a->ctl_points[k]) << k;

    // Different start addresses alone do not prove separate storage. Writing to the copy's last
    // control value and first knot and rereading the source's shows that no write carries over.
    const fastf_t old_pt = a->ctl_points[n - 1], old_knot = a->u.knots[0];
    b->ctl_points[n - 1] += 5;
    b->u.knots[0] -= 1;
    EXPECT_EQ(a->ctl_points[n - 1], old_pt);
    EXPECT_EQ(a->u.knots[0], old_knot);

    // The trim curves and the parameter attributes of the vertexuses are copies too.
    struct edgeuse *eb = (struct edgeuse *)((struct loopuse *)cfu->lu_hd.forw)->down_hd.forw;
    struct edgeuse *ea = (struct edgeuse *)((struct loopuse *)src.fu->lu_hd.forw)->down_hd.forw;
    // g is a union here too, so the magic is checked before any cnurb field is read.
    ASSERT_EQ(eb->g.cnurb_p->l.magic, NMG_EDGE_G_CNURB_MAGIC);
    EXPECT_NE(eb->g.cnurb_p, ea->g.cnurb_p);
    EXPECT_EQ(eb->g.cnurb_p->order, ea->g.cnurb_p->order);
    EXPECT_EQ(zu_list_len(&eb->g.cnurb_p->eu_hd2), zu_list_len(&ea->g.cnurb_p->eu_hd2));
    ASSERT_NE(eb->vu_p->a.magic_p, nullptr);
    ASSERT_EQ(*eb->vu_p->a.magic_p, NMG_VERTEXUSE_A_CNURB_MAGIC);
    EXPECT_NE(eb->vu_p->a.cnurb_p, ea->vu_p->a.cnurb_p);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(eb->vu_p->a.cnurb_p->param[k], ea->vu_p->a.cnurb_p->param[k]);
}

TEST(CloneModel, FaceWithoutGeometryStaysAlone) {
    nmgtest::Model src;
    struct faceuse *fu = src.face("ABC");
    ASSERT_EQ(fu->f_p->g.magic_p, nullptr);
    Clone c(src.m);
    expect_same_structure(src.m, c.m);
    auto *s = (struct shell *)((struct nmgregion *)c.m->r_hd.forw)->s_hd.forw;
    struct face *f = ((struct faceuse *)s->fu_hd.forw)->f_p;
    EXPECT_EQ(f->g.magic_p, nullptr);
    EXPECT_EQ(f->l.magic, NMG_FACE_MAGIC);
    // A face without geometry is on no geometry's f_hd list, so its link must close on itself.
    // Link values taken over from the source would tie the two models together.
    EXPECT_EQ(f->l.forw, &f->l);
    EXPECT_EQ(f->l.back, &f->l);
}

TEST(CloneModel, VertexLoopInFaceKeepsItsForm) {
    nmgfix::Box box;
    struct loopuse *vl = nmg_mlv(&box.fu[0]->l.magic, box.v[0], OT_OPPOSITE);
    ASSERT_NE(vl, nullptr);
    Clone c(box.m);
    expect_same_structure(box.m, c.m);
    nmg_vmodel(c.m);

    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, c.m);
    // The copy has the same indexes, so the source loopuse's number finds its counterpart in the
    // clone's table.
    auto *lu = (struct loopuse *)t[vl->index];
    ASSERT_EQ(lu->l.magic, NMG_LOOPUSE_MAGIC);
    ASSERT_NE(lu->down_hd.forw, nullptr);
    EXPECT_EQ(lu->down_hd.forw->magic, NMG_VERTEXUSE_MAGIC);
    // For a loop of a single vertex, down_hd is not a ring: forw leads straight to the vertexuse
    // and back is NULL. Code that walks it as a list of edgeuses must look at the magic first.
    EXPECT_EQ(lu->down_hd.back, nullptr);
    auto *vu = (struct vertexuse *)lu->down_hd.forw;
    EXPECT_EQ(vu->up.lu_p, lu);
    EXPECT_EQ((void *)vu->v_p, (void *)t[box.v[0]->index]);
    zu_free(t, "test");
}

TEST(CloneModelDeath, BadModelPointerIsFatal) {
    // Everything but the magic is zero, so the call has to stop on the magic before it uses any
    // other model field.
    struct vertex v {};
    v.magic = NMG_VERTEX_MAGIC;
    EXPECT_EXIT(nmg_clone_model((const struct model *)&v), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b model\\(x12121212\\), was vertex\\(x123123\\)");
}

// An index at or past maxindex would fall outside the copy table.
TEST(CloneModelDeath, IndexOutsideTheModelIsFatal) {
    struct Case {
        const char *name;
        int64_t shell_index;
        const char *message;
    };
    // The fixture's maxindex is 5, asserted below, so valid indexes are 0 to 4. The cases lie on
    // either side of that range.
    const Case cases[] = {
        {"past maxindex", 9, "nmg_clone_model: index 9 outside 0\\.\\.4\n"},
        {"negative", -1, "nmg_clone_model: index -1 outside 0\\.\\.4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgtest::Model src;
        ASSERT_EQ(src.m->maxindex, 5);
        const int64_t saved = src.s->index;
        src.s->index = c.shell_index;
        // The clone runs in a child process, so its exit leaves this one going. The pattern allows
        // other output between the two messages.
        EXPECT_EXIT(nmg_clone_model(src.m), testing::ExitedWithCode(12),
                    std::string(c.message) + "(.|\n)*nmg_clone_model: record index out of range\n");
        // The parent's model still carries the bad index after the child has exited, so it is put
        // back before src is destroyed.
        src.s->index = saved;
    }
}

}  // namespace

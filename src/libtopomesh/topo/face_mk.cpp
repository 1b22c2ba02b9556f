// Building polygonal faces: faces from vertex lists (with and without edge sharing), extra loops,
// the face plane from three of its vertices, gluing faces built apart, and copies of faces and
// loops through a table that maps old records to new ones by index.
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nurb.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

bool cmface_debug() {
    return (nmg_debug & NMG_DEBUG_CMFACE) != 0;
}

struct edgeuse *first_eu(struct loopuse *lu) {
    return (struct edgeuse *)lu->down_hd.forw;
}

struct edgeuse *last_eu(struct loopuse *lu) {
    return (struct edgeuse *)lu->down_hd.back;
}

// The edgeuse after eu in its loop, the list head skipped.
struct edgeuse *next_eu(struct edgeuse *eu) {
    struct zu_list *n = eu->l.forw;
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return (struct edgeuse *)n;
}

// The point of the vertex at eu's start; its records are checked.
fastf_t *start_point(const struct edgeuse *eu) {
    NMG_CK_VERTEXUSE(eu->vu_p);
    struct vertex *v = eu->vu_p->v_p;
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// A new loop through verts[0..n-1] (each NULL entry filled with the vertex made for it, or all new
// when verts is NULL) whose vertex loop lu already stands on verts[n-1]: the loop's vertexuse
// becomes a zero-length edge, then its first edgeuse is split backwards so that the loop runs
// verts[n-1], verts[0], ..., verts[n-2].
void grow_loop(struct loopuse *lu, struct vertex **verts, int n) {
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    NMG_CK_VERTEXUSE(vu);
    struct edgeuse *eu = nmg_meonvu(vu);
    if (verts && !verts[n - 1]) verts[n - 1] = eu->vu_p->v_p;
    for (int i = n - 2; i >= 0; i--) {
        struct vertex *v = verts ? verts[i] : nullptr;
        struct edgeuse *e = nmg_eusplit(v, first_eu(lu), 0);
        if (verts && !verts[i]) verts[i] = e->vu_p->v_p;
    }
}

// Gives lu and its mate the orientations of src and its mate, and stops the process when the
// loop maker did not give the loop the orientation asked for.
void check_new_loop_orientation(const struct loopuse *new_lu, const struct loopuse *lu) {
    if (new_lu->orientation == lu->orientation) return;
    zu_log("%s %d: I asked for a %s loop not a %s loop.\n", __FILE__, __LINE__,
           nmg_orientation(lu->orientation), nmg_orientation(new_lu->orientation));
    zu_bomb("bombing\n");
}

// An edge gets a line only between two distinct vertices at distinct points; a zero-length edge
// or a vertex without a point would have no line to give.
bool can_have_line(const struct edgeuse *eu) {
    const struct vertex *a = eu->vu_p->v_p;
    const struct vertex *b = eu->eumate_p->vu_p->v_p;
    if (a == b || !a->vg_p || !b->vg_p) return false;
    // The line maker refuses ends closer than this on every axis; such an edge is as good as
    // zero length.
    const fastf_t *p = a->vg_p->coord, *q = b->vg_p->coord;
    return std::fabs(p[0] - q[0]) >= 1e-77 || std::fabs(p[1] - q[1]) >= 1e-77 ||
           std::fabs(p[2] - q[2]) >= 1e-77;
}

}  // namespace

struct faceuse *nmg_cmface(struct shell *s, struct vertex **verts[], int n) {
    NMG_CK_SHELL(s);
    if (n < 1) {
        zu_log("nmg_cmface(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        zu_bomb("nmg_cmface() trying to make bogus face\n");
    }
    if (!verts) {
        zu_log("nmg_cmface(s=%p, verts=%p, n=%d.) null pointer to array start\n", (void *)s,
               (void *)verts, n);
        zu_bomb("nmg_cmface\n");
    }
    for (int i = 0; i < n; i++) {
        if (!verts[i]) {
            zu_log("nmg_cmface(s=%p, verts=%p, n=%d.) verts[%d]=NULL\n", (void *)s, (void *)verts,
                   n, i);
            zu_bomb("nmg_cmface\n");
        }
        if (*verts[i]) NMG_CK_VERTEX(*verts[i]);
    }

    struct loopuse *lu = nmg_mlv(&s->l.magic, *verts[0], OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    NMG_CK_VERTEXUSE(vu);
    struct edgeuse *euold = nmg_meonvu(vu);
    if (!*verts[0]) *verts[0] = euold->vu_p->v_p;

    // The first edgeuse always starts at verts[0]; each split inserts verts[i] after it, so the
    // loop grows backwards from its end.
    for (int i = n - 1; i > 0; i--) {
        const int j = (i + 1) % n;
        euold = first_eu(lu);
        NMG_CK_EDGEUSE(euold);
        if (cmface_debug()) zu_log("nmg_cmface() euold: %8p\n", (void *)euold);

        if (*verts[i]) {
            struct edgeuse *eur = nmg_findeu(*verts[j], *verts[i], s, euold, 1);
            struct edgeuse *e = nmg_eusplit(*verts[i], euold, 0);
            if (eur) {
                nmg_je(eur, e);
                if (cmface_debug())
                    zu_log("nmg_cmface() found another edgeuse (%8p) between %8p and %8p\n",
                           (void *)eur, (void *)*verts[j], (void *)*verts[i]);
            } else if (cmface_debug()) {
                zu_log("nmg_cmface() didn't find edge from verts[%d]%8p to verts[%d]%8p\n", i + 1,
                       (void *)*verts[j], i, (void *)*verts[i]);
            }
        } else {
            struct edgeuse *e = nmg_eusplit(nullptr, euold, 0);
            *verts[i] = e->vu_p->v_p;
            if (cmface_debug())
                zu_log("nmg_cmface() *verts[%d] was null, is now %8p\n", i, (void *)*verts[i]);
        }
    }

    if (n > 1) {
        struct edgeuse *eur = nmg_findeu(*verts[0], *verts[1], s, euold, 1);
        if (eur) {
            nmg_je(eur, euold);
        } else if (cmface_debug()) {
            zu_log("nmg_cmface() didn't find edge from verts[%d]%8p to verts[%d]%8p\n", 0,
                   (void *)*verts[0], 1, (void *)*verts[1]);
        }
    }

    if (basic_debug()) {
        struct edgeuse *eu = first_eu(lu);
        if (eu->vu_p->v_p != *verts[0]) {
            zu_log("ERROR nmg_cmface() lu first vert s/b %p, was %p\n", (void *)*verts[0],
                   (void *)eu->vu_p->v_p);
            for (int k = 0; k < n; k++) {
                zu_log("  *verts[%2d]=%p, eu->vu_p->v_p=%p\n", k, (void *)*verts[k],
                       (void *)eu->vu_p->v_p);
                eu = next_eu(eu);
            }
            zu_bomb("nmg_cmface() bogus eu ordering\n");
        }
        zu_log("nmg_cmface(s=%p, verts[]=%p, n=%d) fu=%p\n", (void *)s, (void *)verts, n,
               (void *)fu);
    }
    return fu;
}

struct faceuse *nmg_cface(struct shell *s, struct vertex **verts, int n) {
    NMG_CK_SHELL(s);
    if (n < 1) {
        zu_log("nmg_cface(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        zu_bomb("nmg_cface() trying to make bogus face\n");
    }
    if (verts) {
        for (int i = 0; i < n; i++) {
            if (verts[i]) NMG_CK_VERTEX(verts[i]);
        }
    }
    struct loopuse *lu = nmg_mlv(&s->l.magic, verts ? verts[n - 1] : nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    grow_loop(lu, verts, n);

    if (basic_debug())
        zu_log("nmg_cface(s=%p, verts[]=%p, n=%d) fu=%p\n", (void *)s, (void *)verts, n,
               (void *)fu);
    return fu;
}

struct faceuse *nmg_add_loop_to_face(struct shell *s, struct faceuse *fu, struct vertex **verts,
                                     int n, int orientation) {
    NMG_CK_SHELL(s);
    if (n < 1) {
        zu_log("nmg_add_loop_to_face(s=%p, verts=%p, n=%d.)\n", (void *)s, (void *)verts, n);
        zu_bomb("nmg_add_loop_to_face: request to make 0 faces\n");
    }
    struct vertex *last = verts ? verts[n - 1] : nullptr;
    struct loopuse *lu;
    if (fu) {
        NMG_CK_FACEUSE(fu);
        lu = nmg_mlv(&fu->l.magic, last, orientation);
    } else {
        lu = nmg_mlv(&s->l.magic, last, orientation);
        fu = nmg_mf(lu);
        // Making the face marks its first loop OT_SAME; the caller asked for `orientation`.
        lu->orientation = orientation;
        lu->lumate_p->orientation = orientation;
    }
    grow_loop(lu, verts, n);

    if (basic_debug())
        zu_log("nmg_add_loop_to_face(s=%p, fu=%p, verts[]=%p, n=%d, %s) fu=%p\n", (void *)s,
               (void *)fu, (void *)verts, n, nmg_orientation(orientation), (void *)fu);
    return fu;
}

int nmg_fu_planeeqn(struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    NMG_CK_LOOPUSE(lu);
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) {
        zu_log("nmg_fu_planeeqn(): First loopuse does not contain edges\n");
        return -1;
    }

    struct edgeuse *eu = first_eu(lu);
    NMG_CK_EDGEUSE(eu);
    struct vertex *a = eu->vu_p->v_p;
    fastf_t *pa = start_point(eu);

    // Second vertex: the first one away from a
    struct edgeuse *eu_b = eu;
    for (;;) {
        eu_b = next_eu(eu_b);
        if (eu_b == eu) {
            zu_log("nmg_fu_planeeqn(): First loopuse contains only one edgeuse\n");
            return -1;
        }
        NMG_CK_EDGEUSE(eu_b);
        if (eu_b->vu_p->v_p == a) continue;
        if (zg_pnt3_pnt3_equal(pa, start_point(eu_b), tol)) continue;
        break;
    }
    struct vertex *b = eu_b->vu_p->v_p;
    fastf_t *pb = start_point(eu_b);

    // Third vertex: away from both and off the line through them
    struct edgeuse *eu_c = eu_b;
    for (;;) {
        eu_c = next_eu(eu_c);
        if (eu_c == eu) {
            zu_log("nmg_fu_planeeqn(): Cannot find three distinct vertices\n");
            return -1;
        }
        NMG_CK_EDGEUSE(eu_c);
        if (eu_c->vu_p->v_p == b) continue;
        fastf_t *pc = start_point(eu_c);
        if (zg_pnt3_pnt3_equal(pa, pc, tol) || zg_pnt3_pnt3_equal(pb, pc, tol)) continue;
        if (zg_3pnts_collinear(pa, pb, pc, tol)) continue;
        break;
    }
    fastf_t *pc = start_point(eu_c);

    plane_t plane;
    if (zg_make_plane_3pnts(plane, pa, pb, pc, tol) != 0) {
        zu_log(
            "nmg_fu_planeeqn(): zg_make_plane_3pnts failed on (%g, %g, %g) (%g, %g, %g) (%g, %g, "
            "%g)\n",
            pa[0], pa[1], pa[2], pb[0], pb[1], pb[2], pc[0], pc[1], pc[2]);
        std::fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "plane", plane[0], plane[1], plane[2],
                     plane[3]);
        return -1;
    }
    if (std::fabs(plane[0]) < 1e-77 && std::fabs(plane[1]) < 1e-77 && std::fabs(plane[2]) < 1e-77) {
        zu_log("nmg_fu_planeeqn():  Bad plane equation from zg_make_plane_3pnts\n");
        std::fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "plane", plane[0], plane[1], plane[2],
                     plane[3]);
        return -1;
    }

    nmg_face_g(fu, plane);

    // The plane stays attached even when some vertex of the face lies off it.
    if (nmg_ck_fu_verts(fu, fu->f_p, tol)) {
        zu_log("nmg_fu_planeeqn(fu=%p) ERROR, verts are not within tol of face\n", (void *)fu);
        return -1;
    }
    if (basic_debug()) zu_log("nmg_fu_planeeqn(fu=%p, tol=%p)\n", (void *)fu, (const void *)tol);
    return 0;
}

struct faceuse *nmg_dup_face(struct faceuse *fu, struct shell *s) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_SHELL(s);

    struct model *m_new = nmg_find_model(&s->l.magic);
    struct model *m_old = nmg_find_model(&fu->l.magic);
    int64_t tbl_size = m_new->maxindex;
    if (m_old != m_new) tbl_size += m_old->maxindex;
    void **trans_tbl =
        (void **)zu_calloc((size_t)tbl_size * 2, sizeof(void *), "nmg_dup_face trans_tbl");

    struct faceuse *new_fu = nullptr;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (basic_debug())
            zu_log("nmg_dup_face() duping %s loop...", nmg_orientation(lu->orientation));
        struct loopuse *new_lu;
        if (new_fu) {
            new_lu = nmg_dup_loop(lu, &new_fu->l.magic, trans_tbl);
        } else {
            // The face is made over the first loop that copies; a loop that yields no copy
            // cannot carry it.
            new_lu = nmg_dup_loop(lu, &s->l.magic, trans_tbl);
            if (new_lu) {
                new_fu = nmg_mf(new_lu);
                if (lu->orientation != OT_SAME) {
                    new_lu->orientation = lu->orientation;
                    new_lu->lumate_p->orientation = lu->lumate_p->orientation;
                }
            }
        }
        if (basic_debug() && new_lu)
            zu_log(".  Duped %s loop\n", nmg_orientation(new_lu->orientation));
    }

    if (!new_fu) {
        zu_log("NMG: encountered null 'new_fu' pointer at mod line %d\n", __LINE__);
        zu_free(trans_tbl, "nmg_dup_face trans_tbl");
        return nullptr;
    }

    struct face *f = fu->f_p;
    if (f->g.magic_p) {
        NMG_CK_FACE_G_EITHER(f->g.magic_p);
        if (*f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
            const struct face_g_snurb *sn = f->g.snurb_p;
            nmg_face_g_snurb(new_fu, sn->order[0], sn->order[1], sn->u.k_size, sn->v.k_size,
                             nullptr, nullptr, sn->s_size[0], sn->s_size[1], sn->pt_type, nullptr);
            struct face_g_snurb *nsn = new_fu->f_p->g.snurb_p;
            if (sn->u.k_size > 0)
                std::memcpy(nsn->u.knots, sn->u.knots, (size_t)sn->u.k_size * sizeof(fastf_t));
            if (sn->v.k_size > 0)
                std::memcpy(nsn->v.knots, sn->v.knots, (size_t)sn->v.k_size * sizeof(fastf_t));
            const size_t n_pts = (size_t)sn->s_size[0] * (size_t)sn->s_size[1] *
                                 (size_t)RT_NURB_EXTRACT_COORDS(sn->pt_type);
            if (n_pts > 0 && nsn->ctl_points && sn->ctl_points)
                std::memcpy(nsn->ctl_points, sn->ctl_points, n_pts * sizeof(fastf_t));
        } else {
            // The copy must see the plane its source sees from the same side: the outward
            // plane of the face goes to whichever new faceuse will be OT_SAME.
            plane_t outward;
            for (int k = 0; k < 4; k++)
                outward[k] = f->flip ? -f->g.plane_p->N[k] : f->g.plane_p->N[k];
            nmg_face_g(fu->orientation == OT_SAME ? new_fu : new_fu->fumate_p, outward);
        }
    }
    new_fu->orientation = fu->orientation;
    new_fu->fumate_p->orientation = fu->fumate_p->orientation;

    zu_free(trans_tbl, "nmg_dup_face trans_tbl");
    if (basic_debug())
        zu_log("nmg_dup_face(fu=%p, s=%p) new_fu=%p\n", (void *)fu, (void *)s, (void *)new_fu);
    return new_fu;
}

struct loopuse *nmg_dup_loop(struct loopuse *lu, uint32_t *parent, void **trans_tbl) {
    NMG_CK_LOOPUSE(lu);

    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        NMG_CK_VERTEXUSE(vu);
        struct vertex *old_v = vu->v_p;
        NMG_CK_VERTEX(old_v);
        struct vertex *new_v = trans_tbl ? (struct vertex *)trans_tbl[old_v->index] : nullptr;
        struct loopuse *new_lu = nmg_mlv(parent, new_v, lu->orientation);
        check_new_loop_orientation(new_lu, lu);
        if (new_v) {
            zu_log("nmg_dup_loop() existing vertex in new model\n");
            return nullptr;
        }
        zu_log("nmg_dup_loop() new vertex in new model\n");
        new_v = ((struct vertexuse *)new_lu->down_hd.forw)->v_p;
        if (trans_tbl) trans_tbl[old_v->index] = new_v;
        if (old_v->vg_p) {
            NMG_CK_VERTEX_G(old_v->vg_p);
            nmg_vertex_gv(new_v, old_v->vg_p->coord);
        }
        if (basic_debug())
            zu_log("nmg_dup_loop(lu=%p, parent=%p, trans_tbl=%p) new_lu=%p\n", (void *)lu,
                   (void *)parent, (void *)trans_tbl, (void *)new_lu);
        return new_lu;
    }

    if (ZU_LIST_IS_EMPTY(&lu->down_hd)) {
        zu_log("NMG: encountered null 'new_eu' pointer at mod line %d\n", __LINE__);
        return nullptr;
    }

    struct loopuse *new_lu = nullptr;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        NMG_CK_VERTEXUSE(eu->vu_p);
        struct vertex *old_v = eu->vu_p->v_p;
        NMG_CK_VERTEX(old_v);
        struct vertex *nv = trans_tbl ? (struct vertex *)trans_tbl[old_v->index] : nullptr;
        struct edgeuse *new_eu;
        if (!new_lu) {
            new_lu = nmg_mlv(parent, nv, lu->orientation);
            check_new_loop_orientation(new_lu, lu);
            struct vertexuse *vu = (struct vertexuse *)new_lu->down_hd.forw;
            NMG_CK_VERTEXUSE(vu);
            if (!nv) {
                nv = vu->v_p;
                if (trans_tbl) trans_tbl[old_v->index] = nv;
            }
            new_eu = nmg_meonvu(vu);
        } else {
            new_eu = nmg_eusplit(nv, last_eu(new_lu), 0);
            if (!nv) {
                nv = new_eu->vu_p->v_p;
                if (trans_tbl) trans_tbl[old_v->index] = nv;
            }
        }
        if (old_v->vg_p) {
            NMG_CK_VERTEX_G(old_v->vg_p);
            nmg_vertex_gv(nv, old_v->vg_p->coord);
        }
        if (trans_tbl) {
            if (!trans_tbl[eu->e_p->index]) trans_tbl[eu->e_p->index] = new_eu;
            trans_tbl[eu->index] = new_eu;
        }
    }

    // Lines for the new edges; a zero-length edge or one without end points has no line.
    ZU_LIST_FOR(eu, edgeuse, &new_lu->down_hd) {
        if (!eu->g.magic_p && can_have_line(eu)) nmg_edge_g(eu);
    }

    if (basic_debug())
        zu_log("nmg_dup_loop(lu=%p(%s), parent=%p, trans_tbl=%p) new_lu=%p(%s)\n", (void *)lu,
               nmg_orientation(lu->orientation), (void *)parent, (void *)trans_tbl, (void *)new_lu,
               nmg_orientation(new_lu->orientation));
    return new_lu;
}

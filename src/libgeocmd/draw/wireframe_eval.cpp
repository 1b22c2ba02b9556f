// The wireframe with evaluated booleans.
//
// Every primitive of a region is tessellated only to obtain candidate lines: the edges of its
// polygon model and the curves where its faces cross the faces of another primitive. Each
// candidate line is shot through every primitive's own ray routine; the one-dimensional segments
// found along it are classified (on the surface, inside, or on a crossing curve) and combined
// through the region's boolean tree. What the tree leaves on the surface is drawn.

#include "wireframe_eval.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/half.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "wireframe_eval_private.h"

namespace wire_eval {

// Prepares the leaf's solid as the triangle mesh of the first shell of its model; false when
// there is no such mesh or it cannot be prepared.
bool prep_as_mesh(struct soltab *stp, struct model *m, wire_state *st) {
    if (!m || ZU_LIST_IS_EMPTY(&m->r_hd)) return false;
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    if (ZU_LIST_IS_EMPTY(&r->s_hd)) return false;
    auto *sh = reinterpret_cast<struct shell *>(r->s_hd.forw);
    struct rt_bot_internal *bot = nmg_bot(sh, st->vlfree, st->tol);
    if (!bot) return false;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    stp->st_id = ID_BOT;
    stp->st_meth = &OBJ[ID_BOT];
    const bool prepared = rt_obj_prep(stp, &intern, st->rtip) == 0;
    rt_db_free_internal(&intern);
    return prepared;
}

// ---- The evaluation tree ----

E_tree *new_node(int op) {
    auto *tp = static_cast<E_tree *>(zu_calloc(1, sizeof(E_tree), "E_tree"));
    tp->magic = E_TREE_MAGIC;
    tp->op = op;
    return tp;
}

E_tree *e_build_etree(union tree *tp, wire_state *st);

// Releases a leaf's solid and model, and the internal form that owns a borrowed model.
void release_leaf_parts(E_tree *leaf) {
    if (struct soltab *stp = leaf->l.solid) {
        if (stp->st_specific && stp->st_meth && stp->st_meth->ft_free) stp->st_meth->ft_free(stp);
        if (stp->st_matp) zu_free(stp->st_matp, "st_matp");
        if (stp->st_piece_rpps) zu_free(stp->st_piece_rpps, "st_piece_rpps[]");
        stp->l.magic = 0;
        zu_free(stp, "struct soltab");
        leaf->l.solid = nullptr;
    }
    if (leaf->l.model && !leaf->l.borrowed_model) nmg_km(leaf->l.model);
    leaf->l.model = nullptr;
    if (leaf->l.owner_form) {
        rt_db_free_internal(leaf->l.owner_form);
        zu_free(leaf->l.owner_form, "rt_db_internal");
        leaf->l.owner_form = nullptr;
    }
}

E_tree *e_add_leaf_solid(struct directory *dp, const fastf_t *mat, wire_state *st, int op) {
    E_tree *leaf = new_node(op);
    ZU_LIST_INIT(&leaf->l.segments);

    auto *intern = static_cast<struct rt_db_internal *>(
        zu_malloc(sizeof(struct rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(intern);
    if (rt_db_get_internal(intern, dp, st->dbip, mat) < 0 || !intern->idb_functab) {
        // Unreadable: a leaf whose segment list stays empty.
        if (st->msgs) zu_vls_printf(st->msgs, "Failed to get internal form of %s\n", dp->d_namep);
        if (intern->idb_ptr) rt_db_free_internal(intern);
        zu_free(intern, "rt_db_internal");
        return leaf;
    }

    switch (intern->idb_type) {
        case ID_HALF: {
            auto *hip = static_cast<const struct rt_half_internal *>(intern->idb_ptr);
            RT_HALF_CK_MAGIC(hip);
            leaf->l.is_half = 1;
            VMOVE(leaf->l.half_plane, hip->N);
            leaf->l.half_plane[W] = hip->d;
            st->nhalfspaces++;
            break;
        }
        case ID_NMG:
            leaf->l.model = static_cast<struct model *>(intern->idb_ptr);
            leaf->l.borrowed_model = 1;
            break;
        case ID_COMBINATION: {
            zu_free(leaf, "E_tree");
            auto *comb = static_cast<struct rt_comb_internal *>(intern->idb_ptr);
            E_tree *sub = comb->tree ? e_build_etree(comb->tree, st) : new_node(OP_NOP);
            rt_db_free_internal(intern);
            zu_free(intern, "rt_db_internal");
            return sub;
        }
        default: {
            struct model *m = nmg_mm();
            struct nmgregion *r = nullptr;
            if (!intern->idb_functab->ft_tessellate ||
                intern->idb_functab->ft_tessellate(&r, m, intern, st->ttol, st->tol) < 0) {
                nmg_km(m);
                m = nullptr;
            }
            leaf->l.model = m;
            break;
        }
    }

    auto *stp = static_cast<struct soltab *>(zu_calloc(1, sizeof(struct soltab), "struct soltab"));
    stp->l.magic = RT_SOLTAB_MAGIC;
    stp->l2.magic = RT_SOLTAB2_MAGIC;
    stp->st_dp = dp;
    stp->st_rtip = st->rtip;
    stp->st_uses = 1;
    if (mat) {
        stp->st_matp = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "st_matp"));
        MAT_COPY(stp->st_matp, mat);
    }
    stp->st_id = intern->idb_type;
    stp->st_meth = intern->idb_functab;
    VSETALL(stp->st_min, INFINITY);
    VSETALL(stp->st_max, -INFINITY);
    leaf->l.solid = stp;
    bool prepared;
    if (st->mesh_solids && leaf->l.model && prep_as_mesh(stp, leaf->l.model, st)) {
        prepared = true;
    } else {
        stp->st_id = intern->idb_type;
        stp->st_meth = intern->idb_functab;
        prepared = rt_obj_prep(stp, intern, st->rtip) == 0;
    }
    if (!prepared && st->msgs) zu_vls_printf(st->msgs, "Prep failure for solid '%s'\n", dp->d_namep);

    if (leaf->l.borrowed_model)
        leaf->l.owner_form = intern;
    else {
        rt_db_free_internal(intern);
        zu_free(intern, "rt_db_internal");
    }
    if (!prepared) {
        // A solid that could not be prepared neither owns nor cuts any stretch: the leaf stays
        // out of the leaf table and counts as an empty leaf.
        release_leaf_parts(leaf);
        return leaf;
    }
    zu_ptbl_ins(&st->leaf_list, leaf);
    return leaf;
}

E_tree *e_build_etree(union tree *tp, wire_state *st) {
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_SOLID: {
            struct soltab *stp = tp->tr_a.tu_stp;
            ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            return e_add_leaf_solid((struct directory *)stp->st_dp, stp->st_matp, st, OP_SOLID);
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            E_tree *n = new_node(tp->tr_op);
            n->n.left = e_build_etree(tp->tr_b.tb_left, st);
            n->n.right = e_build_etree(tp->tr_b.tb_right, st);
            return n;
        }
        case OP_NOP:
            return new_node(OP_NOP);
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(st->dbip, tp->tr_l.tl_name, 1);
            // A member that is not found is an empty node, so that the evaluation never meets
            // a missing subtree.
            if (!dp) return new_node(OP_NOP);
            return e_add_leaf_solid(dp, tp->tr_l.tl_mat, st, OP_DB_LEAF);
        }
        default:
            // Other node kinds are not evaluated: the region is drawn as the plain wireframe of
            // its leaves instead.
            if (st->msgs)
                zu_vls_printf(st->msgs, "e_build_etree() Unknown tr_op\n");
            else
                zu_log("build_etree() Unknown tr_op\n");
            st->unknown_op = true;
            return nullptr;
    }
}

void e_free_etree(E_tree *tp, wire_state *st) {
    if (!tp) return;
    ZU_CK_MAGIC(tp, E_TREE_MAGIC, "E_tree");
    if (is_leaf(tp)) {
        free_segs(st, &tp->l.segments);
        if (tp->l.edges.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&tp->l.edges);
        release_leaf_parts(tp);
    } else if (tp->op != OP_NOP) {
        e_free_etree(tp->n.left, st);
        e_free_etree(tp->n.right, st);
    }
    tp->magic = 0;
    zu_free(tp, "E_tree");
}

// Gives every node the range of leaf-table indices below it, and every leaf whether another
// leaf holds the same object in the same place.
void index_leaves(E_tree *tp, wire_state *st) {
    if (!tp) return;
    tp->first_leaf = tp->end_leaf = 0;
    if (is_leaf(tp)) {
        auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
        for (int64_t k = 0; k < st->leaf_list.count; k++) {
            if (leaves[k] != tp) continue;
            tp->first_leaf = k;
            tp->end_leaf = k + 1;
        }
        return;
    }
    if (tp->op != OP_UNION && tp->op != OP_INTERSECT && tp->op != OP_SUBTRACT) return;
    index_leaves(tp->n.left, st);
    index_leaves(tp->n.right, st);
    bool any = false;
    for (const E_tree *c : {tp->n.left, tp->n.right}) {
        if (!c || c->first_leaf == c->end_leaf) continue;
        tp->first_leaf = any ? std::min(tp->first_leaf, c->first_leaf) : c->first_leaf;
        tp->end_leaf = any ? std::max(tp->end_leaf, c->end_leaf) : c->end_leaf;
        any = true;
    }
}

// Marks the leaves that every operator above is a union.
void mark_under_unions(E_tree *tp, bool unions) {
    if (!tp) return;
    if (is_leaf(tp)) {
        tp->l.under_unions = unions;
        return;
    }
    if (tp->op != OP_UNION && tp->op != OP_INTERSECT && tp->op != OP_SUBTRACT) return;
    mark_under_unions(tp->n.left, unions && tp->op == OP_UNION);
    mark_under_unions(tp->n.right, unions && tp->op == OP_UNION);
}

// Adds the inside stretch [in, out] of a leaf under unions alone to the current line's, and tells
// whether they now cover the line from 0 to len, each overlapping the next. The union of the
// region then holds the whole line inside, and no part of it is drawn.
bool covers_line(wire_state *st, double in, double out, double len) {
    if (st->ninside == st->inside_room) {
        st->inside_room = 2 * st->inside_room + 8;
        st->inside = static_cast<double *>(
            zu_realloc(st->inside, 2 * sizeof(double) * (size_t)st->inside_room, "inside stretches"));
    }
    double *iv = st->inside;
    long k = st->ninside++;
    for (; k > 0 && iv[2 * (k - 1)] > in; k--) {
        iv[2 * k] = iv[2 * (k - 1)];
        iv[2 * k + 1] = iv[2 * (k - 1) + 1];
    }
    iv[2 * k] = in;
    iv[2 * k + 1] = out;
    if (iv[0] > 0.0) return false;
    double reach = iv[1];
    for (long i = 1; i < st->ninside && reach < len; i++) {
        if (iv[2 * i] >= reach) return false;
        reach = std::max(reach, iv[2 * i + 1]);
    }
    return reach >= len;
}

bool same_object(const struct soltab *a, const struct soltab *b, const struct zn_tol *tol);

void find_twins(wire_state *st) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const int64_t n = st->leaf_list.count;
    for (int64_t i = 0; i < n; i++) leaves[i]->l.has_twin = 0;
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = i + 1; j < n; j++) {
            if (!same_object(leaves[i]->l.solid, leaves[j]->l.solid, st->tol)) continue;
            leaves[i]->l.has_twin = 1;
            leaves[j]->l.has_twin = 1;
        }
    }
}

// ---- Classifying one line ----

// The ray's inverse direction; tiny components of the direction are set to zero.
void set_inverse(struct xray *ray, vect_t inv) {
    for (int k = 0; k < 3; k++) {
        if (fabs(ray->r_dir[k]) > kTinyComponent) {
            inv[k] = 1.0 / ray->r_dir[k];
        } else {
            ray->r_dir[k] = 0.0;
            inv[k] = INFINITY;
        }
    }
}

// True when a ray from pt along dir meets the solid's surface within the tolerance of pt.
bool on_surface_along(wire_state *st, struct soltab *stp, const point_t pt, const vect_t dir) {
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    VMOVE(ray.r_pt, pt);
    VMOVE(ray.r_dir, dir);
    for (int k = 0; k < 3; k++)
        if (fabs(ray.r_dir[k]) <= kTinyComponent) ray.r_dir[k] = 0.0;
    set_inverse(&ray, st->ap.a_inv_dir);
    struct seg head;
    ZU_LIST_INIT(&head.l);
    const double tol = st->tol->dist;
    bool found = false;
    if (stp->st_meth->ft_shot(stp, &ray, &st->ap, &head) > 0) {
        struct seg *s;
        ZU_LIST_FOR(s, seg, &head.l) {
            const double in = entry_of(s), out = exit_of(s);
            if ((in > -tol && in < tol) || (out > -tol && out < tol)) found = true;
        }
    }
    free_segs(st, &head.l);
    return found;
}

bool same_object(const struct soltab *a, const struct soltab *b, const struct zn_tol *tol) {
    if (a->st_dp != b->st_dp) return false;
    const fastf_t *ma = a->st_matp ? a->st_matp : zn_mat_identity;
    const fastf_t *mb = b->st_matp ? b->st_matp : zn_mat_identity;
    return zn_mat_is_equal(ma, mb, tol) != 0;
}

void e_shoot_edge(const point_t start, const vect_t dir, struct zu_list *vlfree, struct zu_list *out,
                long owner1, long owner2, E_tree *root, int owner_class, double len,
                wire_state *st) {
    if (st->line_sink) {
        st->line_sink(start, dir, len, st->line_data);
        return;
    }
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    VMOVE(ray.r_pt, start);
    VMOVE(ray.r_dir, dir);
    vect_t inv;
    set_inverse(&ray, inv);
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const long nleaves = (long)st->leaf_list.count;
    struct soltab *own1 = leaves[owner1]->l.solid;
    struct soltab *own2 = owner2 >= 0 ? leaves[owner2]->l.solid : nullptr;
    // Only an owner that shares its object with another leaf makes that leaf an owner too
    const bool twin1 = leaves[owner1]->l.has_twin;
    const bool twin2 = owner2 >= 0 && leaves[owner2]->l.has_twin;

    // The leaves' lists are empty here: every evaluation takes all the segments of the leaves
    // it was given.
    st->nhit_leaves = 0;
    st->ninside = 0;
    bool covered = false;
    long nnear = 0;
    st->box_groups->visit(&ray, inv, len, st->tol->dist, [st, &nnear](long k) {
        st->near[k] = 1;
        st->near_list[nnear++] = k;
    });
    // The leaves to visit, in leaf-table order: those near the line and the owners; every leaf
    // when an owner's object is also held by others, which are owners too wherever they lie.
    long *visit = st->near_list;
    long nvisit = nnear;
    if (twin1 || twin2) {
        visit = st->visit_list;
        nvisit = nleaves;
        for (long k = 0; k < nleaves; k++) visit[k] = k;
    } else {
        for (long k : {owner1, owner2}) {
            if (k < 0 || st->near[k]) continue;
            st->near[k] = 1;
            visit[nvisit++] = k;
        }
        std::sort(visit, visit + nvisit);
    }
    for (long i = 0; i < nvisit; i++) {
        const long k = visit[i];
        const leaf_box &box = st->boxes[k];
        if (box.skip) continue;
        const bool owner = k == owner1 || k == owner2 ||
                           (twin1 && same_object(leaves[k]->l.solid, own1, st->tol)) ||
                           (twin2 && same_object(leaves[k]->l.solid, own2, st->tol));
        E_tree *leaf;
        if (owner) {
            leaf = leaves[k];
            zu_list_insert(&leaf->l.segments, &new_seg(st, 0.0, len, owner_class)->l);
            st->hit_leaves[st->nhit_leaves++] = k;
            continue;
        }
        if (!box.shootable || !st->near[k] || !rt_in_rpp(&ray, inv, box.lo, box.hi)) continue;
        // Every segment of a solid lies within its box: where the box lies wholly before the
        // line's start or beyond its end (by more than the tolerance, for rounding), each
        // segment the shot would give is one that is dropped below.
        if (ray.r_max < -st->tol->dist || ray.r_min > len + st->tol->dist) continue;
        leaf = leaves[k];
        struct soltab *stp = leaf->l.solid;
        VMOVE(st->ap.a_inv_dir, inv);
        struct seg head;
        ZU_LIST_INIT(&head.l);
        if (stp->st_meth->ft_shot(stp, &ray, &st->ap, &head) <= 0) {
            free_segs(st, &head.l);
            continue;
        }
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *s = (struct seg *)head.l.forw;
            ZU_CK_MAGIC(&s->l, RT_SEG_MAGIC, "struct seg");
            if (entry_of(s) >= len || exit_of(s) <= 0.0) {
                drop_seg(st, s);
                continue;
            }
            zu_list_dequeue(&s->l);
            if (s->seg_in.hit_dist < 0.0) s->seg_in.hit_dist = 0.0;
            if (s->seg_out.hit_dist > len) s->seg_out.hit_dist = len;

            // On the surface when a short ray across the line from the stretch's middle finds
            // the surface right there.
            point_t mid;
            VJOIN1(mid, start, 0.5 * (entry_of(s) + exit_of(s)), ray.r_dir);
            vect_t across1, across2;
            zn_vec_ortho(across1, ray.r_dir);
            for (int c = 0; c < 3; c++)
                if (fabs(across1[c]) <= kTinyComponent) across1[c] = 0.0;
            int cls = CLASS_INSIDE;
            if (on_surface_along(st, stp, mid, across1)) {
                cls = CLASS_SURFACE;
            } else {
                VCROSS(across2, ray.r_dir, across1);
                if (on_surface_along(st, stp, mid, across2)) cls = CLASS_SURFACE;
            }
            set_class(s, cls);
            zu_list_insert(&leaf->l.segments, &s->l);
            if (cls == CLASS_INSIDE && leaf->l.under_unions &&
                covers_line(st, entry_of(s), exit_of(s), len))
                covered = true;
        }
        if (!ZU_LIST_IS_EMPTY(&leaf->l.segments)) st->hit_leaves[st->nhit_leaves++] = k;
        if (covered) break;
    }
    for (long i = 0; i < nvisit; i++) st->near[visit[i]] = 0;
    if (covered) {
        for (long i = 0; i < st->nhit_leaves; i++) free_segs(st, &leaves[st->hit_leaves[i]]->l.segments);
        return;
    }

    struct zu_list *result = e_eval_etree(root, st);
    if (!result) return;
    struct seg *s;
    ZU_LIST_FOR(s, seg, result) {
        if (seg_class(s) != CLASS_SURFACE) continue;
        point_t a, b;
        VJOIN1(a, start, entry_of(s), ray.r_dir);
        VJOIN1(b, start, exit_of(s), ray.r_dir);
        zv_vlist_append(vlfree, out, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vlfree, out, b, ZV_VLIST_LINE_DRAW);
        st->nsegs++;
    }
    drop_list(st, result);
}

// ---- Candidate lines ----

const fastf_t *vertex_point(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

const fastf_t *eu_start(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    return vertex_point(eu->vu_p->v_p);
}

const fastf_t *eu_end(const struct edgeuse *eu) {
    return eu_start(eu->eumate_p);
}

// The first shell of the model's first region, or null when the tessellation left none.
struct shell *first_shell(struct model *m) {
    if (!m || ZU_LIST_IS_EMPTY(&m->r_hd)) return nullptr;
    auto *r = (struct nmgregion *)m->r_hd.forw;
    if (ZU_LIST_IS_EMPTY(&r->s_hd)) return nullptr;
    return (struct shell *)r->s_hd.forw;
}

void draw_primitive_edges(wire_state *st, E_tree *root) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        // Without a model the table stays unfilled (and empty).
        if (leaf->l.model) nmg_edge_tabulate(&leaf->l.edges, &leaf->l.model->magic, st->vlfree);
    }
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        for (int64_t e = 0; e < leaf->l.edges.count; e++) {
            auto *edge = static_cast<struct edge *>(leaf->l.edges.buffer[e]);
            NMG_CK_EDGE(edge);
            const fastf_t *p1 = eu_start(edge->eu_p);
            const fastf_t *p2 = eu_end(edge->eu_p);
            vect_t v;
            VSUB2(v, p2, p1);
            const double len = MAGNITUDE(v);
            if (len < st->tol->dist) continue;
            VSCALE(v, v, 1.0 / len);
            e_shoot_edge(p1, v, st->vlfree, &st->sop->vlist, (long)k, -1, root, CLASS_SURFACE, len,
                       st);
        }
    }
}

// A growable array of points and their distances along a crossing line.
struct hit_array {
    point_t *pts = nullptr;
    double *dist = nullptr;
    size_t n = 0;
    size_t room = 0;
    const char *label;

    explicit hit_array(const char *l) : label(l) {}
    ~hit_array() {
        if (pts) zu_free(pts, label);
        if (dist) zu_free(dist, label);
    }
    void add(const point_t p) {
        if (n == room) {
            room += kHitsStep;
            pts = static_cast<point_t *>(zu_realloc(pts, room * sizeof(point_t), label));
            dist = static_cast<double *>(zu_realloc(dist, room * sizeof(double), label));
        }
        VMOVE(pts[n], p);
        dist[n] = 0.0;
        n++;
    }
    // Exchange sort by distance.
    void sort() {
        for (size_t i = 0; i + 1 < n; i++)
            for (size_t j = i + 1; j < n; j++)
                if (dist[j] < dist[i]) {
                    const double d = dist[i];
                    dist[i] = dist[j];
                    dist[j] = d;
                    point_t p;
                    VMOVE(p, pts[i]);
                    VMOVE(pts[i], pts[j]);
                    VMOVE(pts[j], p);
                }
    }
};

// Where the line of eu, start + t (end - start), meets the plane: t and the point; false when
// the line is parallel to the plane or lies in it.
bool edge_meets_plane(const struct edgeuse *eu, const plane_t pl, const struct zn_tol *tol,
                      fastf_t *t, point_t at) {
    const fastf_t *a = eu_start(eu);
    vect_t d;
    VSUB2(d, eu_end(eu), a);
    if (zg_isect_line3_plane(t, a, d, pl, tol) <= 0) return false;
    VJOIN1(at, a, *t, d);
    return true;
}

// The points where the edges of fu's loops cross the plane.
void edge_plane_hits(const struct faceuse *fu, const plane_t pl, const struct zn_tol *tol,
                     hit_array *hits) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            fastf_t t;
            point_t p;
            if (!edge_meets_plane(eu, pl, tol, &t, p)) continue;
            if (t < -tol->dist || t > 1.0 + tol->dist) continue;
            hits->add(p);
        }
    }
}

// The outward plane of a face.
void face_plane(const struct faceuse *fu, plane_t pl) {
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    HMOVE(pl, f->g.plane_p->N);
    if (f->flip)
        for (int k = 0; k < 4; k++) pl[k] = -pl[k];
}

bool extents_overlap(const struct face *a, const struct face *b, double slack) {
    for (int k = 0; k < 3; k++) {
        if (a->min_pt[k] > b->max_pt[k] + slack) return false;
        if (b->min_pt[k] > a->max_pt[k] + slack) return false;
    }
    return true;
}

// Consecutive pairs of sorted hits as crossing segments, except pairs less than tol apart.
void pairs_to_segments(wire_state *st, const hit_array &h, struct zu_list *out) {
    for (size_t i = 0; i + 1 < h.n; i += 2) {
        if (DIST_PNT_PNT(h.pts[i], h.pts[i + 1]) < st->tol->dist) continue;
        struct seg *s = new_seg(st, h.dist[i], h.dist[i + 1], CLASS_CROSSING);
        VMOVE(s->seg_in.hit_point, h.pts[i]);
        VMOVE(s->seg_out.hit_point, h.pts[i + 1]);
        zu_list_insert(out, &s->l);
    }
}

void draw_face_pair(wire_state *st, E_tree *root, long i, long j, struct faceuse *f1,
                    struct faceuse *f2, const plane_t pl1, const plane_t pl2) {
    hit_array hits1("hits1"), hits2("hits2");
    edge_plane_hits(f1, pl2, st->tol, &hits1);
    edge_plane_hits(f2, pl1, st->tol, &hits2);
    if (hits1.n < 2 || hits2.n < 2) return;

    // Distances along the crossing line from the first hit, and the line's direction.
    point_t base;
    VMOVE(base, hits1.pts[0]);
    vect_t first_dir;
    VSUB2(first_dir, hits1.pts[1], base);
    hits1.dist[0] = 0.0;
    hits1.dist[1] = MAGNITUDE(first_dir);
    for (size_t k = 2; k < hits1.n; k++) {
        vect_t d;
        VSUB2(d, hits1.pts[k], base);
        hits1.dist[k] = MAGNITUDE(d);
        if (VDOT(d, first_dir) < 0.0) hits1.dist[k] = -hits1.dist[k];
    }
    size_t lo = 0, hi = 0;
    for (size_t k = 1; k < hits1.n; k++) {
        if (hits1.dist[k] < hits1.dist[lo]) lo = k;
        if (hits1.dist[k] > hits1.dist[hi]) hi = k;
    }
    vect_t dir;
    VSUB2(dir, hits1.pts[hi], hits1.pts[lo]);
    const double len_sq = MAGSQ(dir);
    if (fabs(len_sq - 1.0) > 1.1920928955078125e-7) {
        const double len = sqrt(len_sq);
        if (len < 2.220446049250313e-16)
            VSETALL(dir, 0.0);
        else
            VSCALE(dir, dir, 1.0 / len);
    }
    hits1.sort();
    for (size_t k = 0; k < hits2.n; k++) {
        vect_t d;
        VSUB2(d, hits2.pts[k], base);
        hits2.dist[k] = MAGNITUDE(d);
        if (VDOT(d, dir) < 0.0) hits2.dist[k] = -hits2.dist[k];
    }
    hits2.sort();

    struct zu_list *list1 = new_head(st);
    struct zu_list *list2 = new_head(st);
    pairs_to_segments(st, hits1, list1);
    pairs_to_segments(st, hits2, list2);
    struct zu_list *both = e_eval_op(list1, OP_INTERSECT, list2, st);
    struct seg *s;
    ZU_LIST_FOR(s, seg, both) {
        point_t start;
        VJOIN1(start, base, entry_of(s), dir);
        e_shoot_edge(start, dir, st->vlfree, &st->sop->vlist, i, j, root, CLASS_CROSSING,
                   exit_of(s) - entry_of(s), st);
    }
    drop_list(st, both);
}

void draw_crossing_lines(wire_state *st, E_tree *root) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const long n = (long)st->leaf_list.count;
    const double slack = st->tol->dist;
    // Per leaf, the box holding the extents of the faces that take part: where two leaves'
    // boxes lie apart by more than the slack, so does every pair of their faces.
    struct face_box {
        point_t lo, hi;
        bool any;
    };
    std::vector<face_box> boxes((size_t)n);
    for (long i = 0; i < n; i++) {
        face_box &b = boxes[(size_t)i];
        b.any = false;
        struct shell *sh = first_shell(leaves[i]->l.model);
        if (!sh) continue;
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &sh->fu_hd) {
            NMG_CK_FACEUSE(fu);
            if (fu->orientation != OT_SAME) continue;
            const struct face *f = fu->f_p;
            if (!b.any) {
                VMOVE(b.lo, f->min_pt);
                VMOVE(b.hi, f->max_pt);
                b.any = true;
            } else {
                VMIN(b.lo, f->min_pt);
                VMAX(b.hi, f->max_pt);
            }
        }
    }
    auto apart = [slack](const face_box &a, const face_box &b) {
        for (int k = 0; k < 3; k++)
            if (a.lo[k] > b.hi[k] + slack || b.lo[k] > a.hi[k] + slack) return true;
        return false;
    };
    for (long i = 0; i < n; i++) {
        struct shell *s1 = first_shell(leaves[i]->l.model);
        if (!s1 || !boxes[(size_t)i].any) continue;
        for (long j = i + 1; j < n; j++) {
            struct shell *s2 = first_shell(leaves[j]->l.model);
            if (!s2 || !boxes[(size_t)j].any || apart(boxes[(size_t)i], boxes[(size_t)j])) continue;
            struct faceuse *f1;
            ZU_LIST_FOR(f1, faceuse, &s1->fu_hd) {
                NMG_CK_FACEUSE(f1);
                if (f1->orientation != OT_SAME) continue;
                plane_t pl1;
                face_plane(f1, pl1);
                struct faceuse *f2;
                ZU_LIST_FOR(f2, faceuse, &s2->fu_hd) {
                    NMG_CK_FACEUSE(f2);
                    if (f2->orientation != OT_SAME) continue;
                    if (!extents_overlap(f1->f_p, f2->f_p, slack)) continue;
                    plane_t pl2;
                    face_plane(f2, pl2);
                    if (zg_coplanar(pl1, pl2, st->tol) != 0) continue;
                    draw_face_pair(st, root, i, j, f1, f2, pl1, pl2);
                }
            }
        }
    }
}

// ---- Plain wireframe of a region whose tree is not evaluated ----

void plot_object(wire_state *st, struct directory *dp, const fastf_t *mat);

void plot_leaves(wire_state *st, union tree *tp) {
    if (!tp) return;
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_SOLID:
            plot_object(st, (struct directory *)tp->tr_a.tu_stp->st_dp, tp->tr_a.tu_stp->st_matp);
            return;
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(st->dbip, tp->tr_l.tl_name, 0);
            if (dp) plot_object(st, dp, tp->tr_l.tl_mat);
            return;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            plot_leaves(st, tp->tr_b.tb_left);
            plot_leaves(st, tp->tr_b.tb_right);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            plot_leaves(st, tp->tr_b.tb_left);
            return;
        default:
            return;
    }
}

void plot_object(wire_state *st, struct directory *dp, const fastf_t *mat) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, st->dbip, mat) < 0) return;
    if (intern.idb_type == ID_COMBINATION) {
        plot_leaves(st, static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree);
    } else if (intern.idb_functab && intern.idb_functab->ft_plot) {
        const bool was_empty = ZU_LIST_IS_EMPTY(&st->sop->vlist);
        intern.idb_functab->ft_plot(&st->sop->vlist, &intern, st->ttol, st->tol, st->sop->view);
        if (was_empty && !ZU_LIST_IS_EMPTY(&st->sop->vlist)) st->nsegs++;
    }
    rt_db_free_internal(&intern);
}

// ---- One region ----

// The region's lines: every edge of every leaf, then every crossing of two leaves' faces.
void Eplot(E_tree *root, wire_state *st) {
    draw_primitive_edges(st, root);
    draw_crossing_lines(st, root);
}

void draw_region(wire_state *st, struct region *regp) {
    st->nhalfspaces = 0;
    st->unknown_op = false;
    // An empty tree draws nothing.
    if (!regp->reg_treetop) return;
    E_tree *root = e_build_etree(regp->reg_treetop, st);
    if (st->unknown_op) {
        e_free_etree(root, st);
        zu_ptbl_reset(&st->leaf_list);
        // The E command skips such a region.
        if (!st->msgs) plot_leaves(st, regp->reg_treetop);
        return;
    }
    if (st->nhalfspaces > 0) {
        if (st->leaf_list.count > 0)
            e_fix_half_spaces(st);
        else if (st->msgs)
            zu_vls_printf(st->msgs, "A 'half' solid is the only solid in a region (ignored)\n");
    }
    index_leaves(root, st);
    mark_under_unions(root, true);
    find_twins(st);
    st->hit_leaves = static_cast<long *>(
        zu_malloc(sizeof(long) * (size_t)(st->leaf_list.count + 1), "hit leaves"));
    st->boxes = static_cast<leaf_box *>(
        zu_malloc(sizeof(leaf_box) * (size_t)(st->leaf_list.count + 1), "leaf boxes"));
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        const E_tree *leaf = static_cast<const E_tree *>(st->leaf_list.buffer[k]);
        const struct soltab *stp = leaf->l.solid;
        leaf_box &b = st->boxes[k];
        VMOVE(b.lo, stp->st_min);
        VMOVE(b.hi, stp->st_max);
        b.skip = leaf->l.dead != 0;
        b.shootable = stp->st_meth && stp->st_meth->ft_shot;
    }
    const size_t nboxes = (size_t)st->leaf_list.count + 1;
    st->near = static_cast<unsigned char *>(zu_calloc(nboxes, 1, "leaves near the line"));
    st->near_list =
        static_cast<long *>(zu_malloc(sizeof(long) * (nboxes + 2), "leaves near the line"));
    st->visit_list = static_cast<long *>(zu_malloc(sizeof(long) * nboxes, "leaves to visit"));
    st->inside_room = (long)nboxes;
    st->inside = static_cast<double *>(zu_malloc(2 * sizeof(double) * nboxes, "inside stretches"));
    st->box_groups = new box_tree;
    st->box_groups->build(st->boxes, (long)st->leaf_list.count);
    Eplot(root, st);
    delete st->box_groups;
    st->box_groups = nullptr;
    zu_free(st->inside, "inside stretches");
    st->inside = nullptr;
    zu_free(st->visit_list, "leaves to visit");
    st->visit_list = nullptr;
    zu_free(st->near_list, "leaves near the line");
    st->near_list = nullptr;
    zu_free(st->near, "leaves near the line");
    st->near = nullptr;
    zu_free(st->boxes, "leaf boxes");
    st->boxes = nullptr;
    zu_free(st->hit_leaves, "hit leaves");
    st->hit_leaves = nullptr;
    e_free_etree(root, st);
    zu_ptbl_reset(&st->leaf_list);
}

// Evaluates the regions below path into s's chains; with emit, each region's chain is handed
// over (with the count of its stretches) as soon as it is drawn. The stretch count, or -1 when
// the trees cannot be loaded.
long evaluate_regions(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                      const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                      struct zu_list *vlfree, struct zu_vls *msgs, int mesh_solids,
                      ged_eval_region_cb emit, void *data, ged_eval_line_cb line_sink = nullptr,
                      void *line_data = nullptr) {
    wire_state st;
    memset(&st, 0, sizeof(st));
    st.dbip = dbip;
    st.path = path;
    st.tol = tol;
    st.ttol = ttol;
    st.vlfree = vlfree;
    st.sop = s;
    st.msgs = msgs;
    st.mesh_solids = mesh_solids;
    ZU_LIST_INIT(&st.spare_heads);
    st.line_sink = line_sink;
    st.line_data = line_data;

    if (rt_uniresource.magic != RESOURCE_MAGIC) rt_init_resource(&rt_uniresource, 0, nullptr);
    if (!rt_uniresource.re_seg.forw) ZU_LIST_INIT(&rt_uniresource.re_seg);
    st.ap.a_magic = RT_APPLICATION_MAGIC;
    st.ap.a_resource = &rt_uniresource;
    st.ap.a_purpose = "evaluated wireframe";

    st.rtip = rt_i_create(dbip);
    if (!st.rtip) return -1;
    st.rtip->rti_use_air = 1;
    st.rtip->rti_tol = *tol;
    st.ap.a_rt_i = st.rtip;
    zu_ptbl_init(&st.leaf_list, 8, "leaf_list");

    const char *argv[1] = {path};
    if (rt_gettrees(st.rtip, 1, argv, 1) != 0) {
        zu_ptbl_free(&st.leaf_list);
        rt_i_destroy(st.rtip);
        return -1;
    }
    struct region *regp;
    long total = 0;
    ZU_LIST_FOR(regp, region, &st.rtip->rti_regions) {
        st.nsegs = 0;
        draw_region(&st, regp);
        total += st.nsegs;
        if (emit) emit(regp, &s->vlist, st.nsegs, data);
    }

    free_spare_heads(&st);
    zu_ptbl_free(&st.leaf_list);
    rt_i_destroy(st.rtip);
    return total;
}

}  // namespace wire_eval


int _ged_draw_evaluated(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                        const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                        struct zu_list *vlfree) {
    if (!s || !dbip || !path || !tol || !ttol || !vlfree) return -1;
    const long n = wire_eval::evaluate_regions(s, dbip, path, tol, ttol, vlfree, nullptr, 0, nullptr, nullptr);
    s->vlist_len = zv_vlist_cmd_cnt(&s->vlist);
    return n > 0 ? 0 : -1;
}

int _ged_evaluated_regions(struct db_i *dbip, const char *path, const struct zn_tol *tol,
                           const struct zg_tess_tol *ttol, struct zu_list *vlfree,
                           int mesh_solids, struct zu_vls *msgs, ged_eval_region_cb emit,
                           void *data) {
    if (!dbip || !path || !tol || !ttol || !vlfree || !msgs) return -1;
    struct zv_scene_obj scratch;
    memset(&scratch, 0, sizeof(scratch));
    ZU_LIST_INIT(&scratch.vlist);
    const long n = wire_eval::evaluate_regions(&scratch, dbip, path, tol, ttol, vlfree, msgs, mesh_solids,
                                    emit, data);
    return n < 0 ? -1 : 0;
}

int _ged_evaluated_lines(struct db_i *dbip, const char *path, const struct zn_tol *tol,
                         const struct zg_tess_tol *ttol, struct zu_list *vlfree,
                         ged_eval_line_cb sink, void *data) {
    if (!dbip || !path || !tol || !ttol || !vlfree || !sink) return -1;
    struct zv_scene_obj scratch;
    memset(&scratch, 0, sizeof(scratch));
    ZU_LIST_INIT(&scratch.vlist);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    const long n = wire_eval::evaluate_regions(&scratch, dbip, path, tol, ttol, vlfree, &msgs, 0, nullptr,
                                    nullptr, sink, data);
    zu_vls_free(&msgs);
    return n < 0 ? -1 : 0;
}

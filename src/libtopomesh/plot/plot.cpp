// Coloured vlist blocks and plot3 files of NMG structures, every edgeuse drawn as an arrow
// pushed into its face and linked to its radial neighbour and to the next edgeuse of its loop.
#include <math.h>
#include <topomesh/nmg_plot.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include "plot/plot_util.h"

using nmgplot::fu_of;
using nmgplot::lu_of;
using nmgplot::seen;

namespace {

// Components are plain ints rather than bytes, so adding or subtracting an offset can leave the
// range 0 to 255 until a caller masks the result.
struct Rgb {
    int r, g, b;
};

const Rgb kWhite = {255, 255, 255};
const Rgb kFaceColour = {80, 100, 170};

// Colour of the arrow of an edgeuse in a loopuse of orientation lu_orient inside a faceuse of
// orientation fu_orient.
Rgb arrow_colour(int fu_orient, int lu_orient) {
    // Each faceuse side has a third colour for loopuses that are neither same nor opposite, which
    // makes them stand out in the plot. A faceuse with any other orientation gives white, whatever
    // its loop.
    if (fu_orient == OT_SAME) {
        if (lu_orient == OT_SAME) return {75, 250, 75};
        if (lu_orient == OT_OPPOSITE) return {250, 250, 75};
        return {250, 50, 250};
    }
    if (fu_orient == OT_OPPOSITE) {
        if (lu_orient == OT_SAME) return {100, 100, 250};
        if (lu_orient == OT_OPPOSITE) return {200, 100, 250};
        return {125, 0, 125};
    }
    return kWhite;
}

// For callers that need coordinates: the vertex must have geometry. Drawing functions that
// tolerate bare vertices test vg_p themselves instead of coming here.
const fastf_t *vertex_point(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

const fastf_t *start_point(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEXUSE(eu->vu_p);
    return vertex_point(eu->vu_p->v_p);
}

// An edgeuse stores just its starting vertex; the far end is where its mate, running the other
// way, starts.
const fastf_t *end_point(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu->eumate_p);
    return start_point(eu->eumate_p);
}

// The two end vertices of an edge, through the edgeuse it was made with.
void edge_vertices(const struct edge *e, const struct vertex **a, const struct vertex **b) {
    // The vertices may lack geometry, so callers have to test vg_p on both before using
    // coordinates.
    const struct edgeuse *eu = e->eu_p;
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    *a = eu->vu_p->v_p;
    *b = eu->eumate_p->vu_p->v_p;
    NMG_CK_VERTEX(*a);
    NMG_CK_VERTEX(*b);
}

// Appends a line from a to b to the chain.
void vl_line(struct zu_list *vh, struct zu_list *vlfree, const point_t a, const point_t b) {
    zv_vlist_append(vlfree, vh, a, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(vlfree, vh, b, ZV_VLIST_LINE_DRAW);
}

// Runs fn on a temporary block of 32 colour slots, then writes the block to fp and frees it.
template <typename Fn>
void through_block(FILE *fp, struct zu_list *vlfree, Fn fn) {
    // The block lives just for this call, so fn must not keep a pointer to it or to its chains. It
    // is written even when fn added nothing.
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    fn(vbp);
    zv_plot_vlblock(fp, vbp);
    zv_vlblock_free(vbp);
}

}  // namespace

/* ---- Arrow geometry ---- */

void nmg_offset_eu_vert(point_t ptr, const struct edgeuse *eu, const vect_t N, int tip) {
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = lu_of(eu);
    if (!lu) zu_bomb("nmg_offset_eu_vert: edgeuse is not in a loop\n");
    NMG_CK_LOOPUSE(lu);
    const struct edgeuse *prev = nmgplot::prev_eu(eu, &lu->down_hd);
    NMG_CK_EDGEUSE(prev);

    const fastf_t *a = start_point(eu);
    const fastf_t *b = end_point(eu);
    const fastf_t *c = start_point(prev);

    // Directions of the outgoing edge and of the edge coming into this corner.
    vect_t e_dir, p_dir;
    VSUB2(e_dir, b, a);
    VUNITIZE(e_dir);
    VSUB2(p_dir, a, c);
    VUNITIZE(p_dir);

    // Left vectors of both edges point into the face; their sum bisects the corner.
    vect_t le, lp, w;
    // With N along +z, an edge leaving the origin along +x gives le = (0,1,0), and one arriving
    // from (0,1,0) gives lp = (1,0,0). Their sum points along (1,1,0), into the corner of a
    // counter-clockwise square.
    VCROSS(le, N, e_dir);
    VCROSS(lp, N, p_dir);
    VADD2(w, le, lp);
    // When the loop turns straight back on itself the two left vectors cancel, and normalising
    // their sum would divide by almost zero. For a base, eu is the arrow's own edge, so le is its
    // side. For a tip, eu is the following edge and the arrow's own edge is the incoming one, so
    // lp is. Both ends thus stay on the same side.
    if (MAGSQ(w) > VDIVIDE_TOL) {
        VUNITIZE(w);
    } else if (tip) {
        VMOVE(w, lp);  // the edges double back: keep to the incoming edge's side
    } else {
        VMOVE(w, le);
    }

    const double d = nmg_eue_dist;
    // Since w has unit length, the shift is 1.3 d within the face and 0.8 d above it. In the
    // square corner above, the point ends up at about (0.92 d, 0.92 d, 0.8 d). Lifting along N
    // keeps the arrows of the two sides of a face apart.
    for (int i = 0; i < 3; i++) ptr[i] = a[i] + 1.3 * d * w[i] + 0.8 * d * N[i];
}

// Gives both ends of the arrow that stands for an edgeuse; the radial and next points below are
// built from it, so the links meet the arrows they refer to. Handles wire edges, wire loops and
// loops in planar faces, and bombs on any other parent.
void nmg_eu_coords(const struct edgeuse *eu, point_t base, point_t tip) {
    NMG_CK_EDGEUSE(eu);
    const uint32_t up = *eu->up.magic_p;
    const struct loopuse *lu = up == NMG_LOOPUSE_MAGIC ? eu->up.lu_p : nullptr;
    // The zero stands in for a parent type when there is no loopuse, so that the tests below do
    // not follow a null pointer.
    const uint32_t lu_up = lu ? *lu->up.magic_p : 0;

    if (up == NMG_SHELL_MAGIC || (lu && lu_up == NMG_SHELL_MAGIC)) {
        // A wire edge or wire loop: the arrow runs along the edge itself.
        VMOVE(base, start_point(eu));
        const fastf_t *end = end_point(eu);
        // The tip stops 60% of the way along: an edge from x = 0 to x = 10 gets an arrow from 0 to
        // 6. Its mate starts at 10 and stops at 4.
        VBLEND2(tip, 0.4, base, 0.6, end);
        return;
    }
    if (!lu || lu_up != NMG_FACEUSE_MAGIC)
        zu_bomb("nmg_eu_coords: bad edgeuse up. What's going on?\n");

    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const struct face_g_plane *fg = f->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);

    // The faceuse's own plane: the geometry's normal, negated for exactly one of "not OT_SAME"
    // and "flipped".
    vect_t N;
    VMOVE(N, fg->N);
    // With an opposite faceuse on a flipped face both tests are true, so they are not unequal and
    // N stays as stored. If just one holds, N is reversed.
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) VREVERSE(N, N);

    nmg_offset_eu_vert(base, eu, N, 0);
    point_t q;
    // The far corner is the start of the next edgeuse in the loop, so the same routine serves for
    // both ends; the flag 1 tells it that the arrow's own edge is the incoming one there.
    nmg_offset_eu_vert(q, nmgplot::next_eu(eu, &lu->down_hd), N, 1);
    VBLEND2(tip, 0.4, base, 0.6, q);
}

// The point lies a fifth of the way back from the tip. With the base at 0 and the tip at 6 that is
// 4.8, so a link from a radial neighbour meets the shaft and not the arrow's end.
void nmg_eu_radial_point(const struct edgeuse *eu, point_t pt) {
    point_t base, tip;
    nmg_eu_coords(eu, base, tip);
    VBLEND2(pt, 0.8, tip, 0.2, base);
}

void nmg_eu_next_point(const struct edgeuse *eu, point_t pt) {
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = lu_of(eu);
    if (!lu) zu_bomb("nmg_eu_next_point: edgeuse is not in a loop\n");
    NMG_CK_LOOPUSE(lu);
    point_t tip;
    // The base of the following arrow goes straight into pt and its tip is discarded. Stepping
    // past the last edgeuse wraps round to the first, so the links close the loop.
    nmg_eu_coords(nmgplot::next_eu(eu, &lu->down_hd), pt, tip);
}

/* ---- Vlist blocks ---- */

void nmg_vlblock_v(struct zv_vlblock *vbp, const struct vertex *v, long *tab,
                   struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_VERTEX(v);
    // The vertex is marked before its geometry is looked at, so one without coordinates is passed
    // over quietly, here and on later visits with the same table.
    if (seen(tab, v->index)) return;
    if (!v->vg_p) return;
    NMG_CK_VERTEX_G(v->vg_p);
    struct zu_list *vh = zv_vlblock_find(vbp, kWhite.r, kWhite.g, kWhite.b);
    vl_line(vh, vlfree, v->vg_p->coord, v->vg_p->coord);
}

void nmg_vlblock_e(struct zv_vlblock *vbp, const struct edge *e, long *tab, int red, int green,
                   int blue, struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_EDGE(e);
    if (seen(tab, e->index)) return;
    const struct vertex *va, *vb;
    edge_vertices(e, &va, &vb);
    // An edge with a bare end cannot be drawn, but both vertices are still handled below, so the
    // end that does have coordinates gets its dot.
    if (va->vg_p && vb->vg_p) {
        NMG_CK_VERTEX_G(va->vg_p);
        NMG_CK_VERTEX_G(vb->vg_p);
        const fastf_t *a = va->vg_p->coord;
        vect_t d;
        VSUB2(d, vb->vg_p->coord, a);
        point_t from, to;
        // Draws from 90% back to 10% of the edge, leaving a gap at each vertex: from 9 to 1 for an
        // edge from 0 to 10.
        VJOIN1(from, a, 0.9, d);
        VJOIN1(to, a, 0.1, d);
        vl_line(zv_vlblock_find(vbp, red, green, blue), vlfree, from, to);
    }
    nmg_vlblock_v(vbp, va, tab, vlfree);
    nmg_vlblock_v(vbp, vb, tab, vlfree);
}

void nmg_vlblock_eu(struct zv_vlblock *vbp, const struct edgeuse *eu, long *tab, int red, int green,
                    int blue, int fancy, struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE(eu->e_p);
    // Edgeuse and edge have separate entries in the table. The second edgeuse of an edge therefore
    // passes this test and gets its own arrow, while the edge line below is skipped.
    if (seen(tab, eu->index)) return;
    nmg_vlblock_e(vbp, eu->e_p, tab, red, green, blue, vlfree);
    if (!fancy) return;

    const struct faceuse *fu = fu_of(eu);
    if (!fu) return;
    NMG_CK_FACEUSE(fu);
    // For these two orientations fancy works as a bit mask: 1 gives arrows on same faceuses, 2 on
    // opposite ones, 3 on both. A faceuse of another orientation gets them for any nonzero value.
    if (fu->orientation == OT_SAME && !(fancy & 1)) return;
    if (fu->orientation == OT_OPPOSITE && !(fancy & 2)) return;
    const Rgb c = arrow_colour(fu->orientation, eu->up.lu_p->orientation);

    point_t base, tip, radial_tick, next_base;
    nmg_eu_coords(eu, base, tip);
    NMG_CK_EDGEUSE(eu->radial_p);
    nmg_eu_radial_point(eu->radial_p, radial_tick);
    nmg_eu_next_point(eu, next_base);

    vl_line(zv_vlblock_find(vbp, c.r, c.g, c.b), vlfree, base, tip);
    vl_line(zv_vlblock_find(vbp, c.r, c.g - 20, c.b), vlfree, tip, radial_tick);
    // The link to the next arrow takes the arrow's colour at half strength, in whole numbers: (75,
    // 250, 75) becomes (37, 125, 37).
    vl_line(zv_vlblock_find(vbp, c.r / 2, c.g / 2, c.b / 2), vlfree, tip, next_base);
}

void nmg_vlblock_lu(struct zv_vlblock *vbp, const struct loopuse *lu, long *tab, int red, int green,
                    int blue, int fancy, struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_LOOPUSE(lu);
    if (seen(tab, lu->index)) return;

    // The type of the first child decides what kind of loop this is. A loop around a single vertex
    // becomes a dot, unless its orientation is OT_BOOLPLACE, which is left out of the picture.
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        if (lu->orientation == OT_BOOLPLACE) return;
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
        NMG_CK_VERTEXUSE(vu);
        nmg_vlblock_v(vbp, vu->v_p, tab, vlfree);
        return;
    }
    if (child != NMG_EDGEUSE_MAGIC) return;  // an empty loop
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        nmg_vlblock_eu(vbp, eu, tab, red, green, blue, fancy, vlfree);
    }
}

// Has no colour parameters: edges reached through a face get kFaceColour, which tells them from
// the red and yellow wire parts of the shell.
void nmg_vlblock_fu(struct zv_vlblock *vbp, const struct faceuse *fu, long *tab, int fancy,
                    struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_FACEUSE(fu);
    if (seen(tab, fu->index)) return;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        nmg_vlblock_lu(vbp, lu, tab, kFaceColour.r, kFaceColour.g, kFaceColour.b, fancy, vlfree);
    }
}

void nmg_vlblock_s(struct zv_vlblock *vbp, const struct shell *s, int fancy,
                   struct zu_list *vlfree) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_SHELL(s);
    NMG_CK_REGION(s->r_p);
    const struct model *m = s->r_p->m_p;
    NMG_CK_MODEL(m);
    // Indices are shared by the whole model, so the table is sized for the model even though one
    // shell is drawn. As it is new for each shell, marks from one shell do not hide parts of
    // another.
    long *tab = nmgplot::new_tab(m, "nmg_vlblock_s tab[]");

    const struct faceuse *fu;
    // The order settles the colours: an edge used by both a face and a wire loop is marked here
    // first and keeps the face colour.
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        nmg_vlblock_fu(vbp, fu, tab, fancy, vlfree);
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        if (fancy)
            nmg_vlblock_lu(vbp, lu, tab, 255, 0, 0, fancy, vlfree);
        else
            nmg_vlblock_lu(vbp, lu, tab, 200, 0, 0, 0, vlfree);
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        nmg_vlblock_eu(vbp, eu, tab, 200, 200, 0, fancy, vlfree);
    }
    if (s->vu_p) {
        NMG_CK_VERTEXUSE(s->vu_p);
        nmg_vlblock_v(vbp, s->vu_p->v_p, tab, vlfree);
    }
    zu_free(tab, "nmg_vlblock_s tab[]");
}

void nmg_vlblock_r(struct zv_vlblock *vbp, const struct nmgregion *r, int fancy,
                   struct zu_list *vlfree) {
    NMG_CK_REGION(r);
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        nmg_vlblock_s(vbp, s, fancy, vlfree);
    }
}

void nmg_vlblock_m(struct zv_vlblock *vbp, const struct model *m, int fancy,
                   struct zu_list *vlfree) {
    NMG_CK_MODEL(m);
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        nmg_vlblock_r(vbp, r, fancy, vlfree);
    }
}

/* ---- Plot files ---- */

void nmg_pl_v(FILE *fp, const struct vertex *v, long *tab) {
    NMG_CK_VERTEX(v);
    if (seen(tab, v->index)) return;
    if (!v->vg_p) return;
    NMG_CK_VERTEX_G(v->vg_p);
    const fastf_t *p = v->vg_p->coord;
    plot3_pl_color(fp, 255, 255, 255);
    // The pen is moved to the vertex before the label is written, because a label is placed at the
    // current position. The point itself is drawn either way.
    if (nmg_debug & NMG_DEBUG_LABEL_PTS) {
        char label[128];
        snprintf(label, sizeof label, "%g %g %g", p[0], p[1], p[2]);
        plot3_pdv_3move(fp, p);
        plot3_pl_label(fp, label);
    }
    plot3_pdv_3point(fp, p);
}

void nmg_pl_e(FILE *fp, const struct edge *e, long *tab, int red, int green, int blue) {
    NMG_CK_EDGE(e);
    if (seen(tab, e->index)) return;
    const struct vertex *va, *vb;
    edge_vertices(e, &va, &vb);
    if (va->vg_p && vb->vg_p) {
        NMG_CK_VERTEX_G(va->vg_p);
        NMG_CK_VERTEX_G(vb->vg_p);
        const fastf_t *a = va->vg_p->coord;
        vect_t d;
        VSUB2(d, vb->vg_p->coord, a);
        point_t from, to;
        // The gap is smaller than in nmg_vlblock_e: an edge from 0 to 10 is drawn from 0.5 to 9.5.
        VJOIN1(from, a, 0.05, d);
        VJOIN1(to, a, 0.95, d);
        plot3_pl_color(fp, red & 255, green & 255, blue & 255);
        plot3_pdv_3line(fp, from, to);
    }
    nmg_pl_v(fp, va, tab);
    nmg_pl_v(fp, vb, tab);
}

// Writes directly to the file, without a block, and has no fancy switch: an edgeuse in a face gets
// its arrow and both links the first time it is met in the table.
void nmg_pl_eu(FILE *fp, const struct edgeuse *eu, long *tab, int red, int green, int blue) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE(eu->e_p);
    if (seen(tab, eu->index)) return;
    nmg_pl_e(fp, eu->e_p, tab, red, green, blue);

    const struct faceuse *fu = fu_of(eu);
    if (!fu) return;
    NMG_CK_FACEUSE(fu);

    point_t base, tip, radial_tick, next_base;
    nmg_eu_coords(eu, base, tip);
    NMG_CK_EDGEUSE(eu->radial_p);
    nmg_eu_radial_point(eu->radial_p, radial_tick);
    nmg_eu_next_point(eu, next_base);

    Rgb c = kWhite;
    if (fu->orientation == OT_SAME)
        c = {red + 50, green, blue};
    else if (fu->orientation == OT_OPPOSITE)
        c = {red - 50, green, blue};

    // Components wrap to 8 bits, as the binary form stores them.
    plot3_pl_color(fp, c.r & 255, c.g & 255, c.b & 255);
    plot3_pdv_3line(fp, base, tip);
    plot3_pl_color(fp, c.r & 255, (c.g - 20) & 255, c.b & 255);
    plot3_pdv_3line(fp, tip, radial_tick);
    plot3_pl_color(fp, 0, 100, 0);
    plot3_pdv_3line(fp, tip, next_base);
}

void nmg_pl_lu(FILE *fp, const struct loopuse *lu, long *tab, int red, int green, int blue,
               struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    // The table check is left to nmg_vlblock_lu. Testing the loopuse here as well would mark it
    // first, and the call would then draw nothing. The final 0 turns arrows off.
    through_block(fp, vlfree, [&](struct zv_vlblock *vbp) {
        nmg_vlblock_lu(vbp, lu, tab, red, green, blue, 0, vlfree);
    });
}

void nmg_pl_fu(FILE *fp, const struct faceuse *fu, long *tab, int red, int green, int blue,
               struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);
    // Needs its own check because it goes straight to the loops, bypassing nmg_vlblock_fu, so that
    // the caller's colour is used in place of the fixed face colour. A faceuse already marked
    // writes nothing to the file.
    if (seen(tab, fu->index)) return;
    through_block(fp, vlfree, [&](struct zv_vlblock *vbp) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // With fancy = 1 the edges of an opposite faceuse are drawn without arrows.
            nmg_vlblock_lu(vbp, lu, tab, red, green, blue, 1, vlfree);
        }
    });
}

// Takes no table from the caller, as nmg_vlblock_s makes its own; plotting the same shell twice
// therefore draws it in full both times.
void nmg_pl_shell(FILE *fp, const struct shell *s, int fancy, struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    through_block(fp, vlfree,
                  [&](struct zv_vlblock *vbp) { nmg_vlblock_s(vbp, s, fancy, vlfree); });
}

void nmg_pl_s(FILE *fp, const struct shell *s, struct zu_list *vlfree) {
    nmg_pl_shell(fp, s, 0, vlfree);
}

void nmg_pl_r(FILE *fp, const struct nmgregion *r, struct zu_list *vlfree) {
    NMG_CK_REGION(r);
    // All shells of the region are gathered in one block, so lines of equal colour share a chain,
    // and the file is written once at the end.
    through_block(fp, vlfree, [&](struct zv_vlblock *vbp) { nmg_vlblock_r(vbp, r, 0, vlfree); });
}

void nmg_pl_m(FILE *fp, const struct model *m, struct zu_list *vlfree) {
    NMG_CK_MODEL(m);
    through_block(fp, vlfree, [&](struct zv_vlblock *vbp) { nmg_vlblock_m(vbp, m, 0, vlfree); });
}

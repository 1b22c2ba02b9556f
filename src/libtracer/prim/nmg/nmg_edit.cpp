// The NMG editor: an edgeuse picked with the mouse and stepped along its loop or around its
// edge, moved through a point, split and deleted; the one wire loop of a model extruded into a
// solid by a point or a direction and distance; vertices and faces picked by index and moved.

#include <math.h>
#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_vsolve.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/nmg_edit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cmath>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Selecting a mode, from the menu or by nmg_ed, goes through nmg_mode, which steps the picked edge
// or prepares the loop at once and leaves other work to rt_edit_nmg_edit, which dispatches on
// edflag. Mouse input is turned into a stored point or an edge pick, and typed input arrives in
// e_para. The edit state carries the picks between calls: they point into the edited model and
// must be dropped when their target is released, whereas the prepared loop copy lives in its own
// model, owned by the state. A pick has to come before a move, split or delete, and preparation
// before an extrusion.
model *model_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *m = static_cast<model *>(s->internal.idb_ptr);
    NMG_CK_MODEL(m);
    return m;
}

// The result is null while no state has been created, so the entry points test it before use.
rt_nmg_edit *state_of(rt_edit *s) {
    return static_cast<rt_nmg_edit *>(s->prim_state);
}

zu_list *vlfree(rt_edit *s) {
    return static_cast<zu_list *>(s->vlist_free);
}

// NMG lists are circular and their head carries this magic in place of a structure's own, which is
// how a walk without a pointer to the head recognises it.
bool is_head(const zu_list *l) {
    return l->magic == ZU_LIST_HEAD_MAGIC;
}

edgeuse *eu_of(zu_list *l) {
    auto *eu = reinterpret_cast<edgeuse *>(l);
    NMG_CK_EDGEUSE(eu);
    return eu;
}

// The next or previous edgeuse of eu's list, the head skipped.
edgeuse *step_eu(edgeuse *eu, bool forward) {
    zu_list *l = forward ? eu->l.forw : eu->l.back;
    // In a list with one edgeuse both links lead to the head and from there back to eu, so the
    // step returns eu itself. edge_delete uses that to recognise a loop with a single edge.
    if (is_head(l)) l = forward ? l->forw : l->back;
    return eu_of(l);
}

// Null means that no coordinates can be reached, and callers test for it, since a vertex may exist
// before it has geometry.
const fastf_t *vu_coord(const vertexuse *vu) {
    if (!vu || !vu->v_p || !vu->v_p->vg_p) return nullptr;
    return vu->v_p->vg_p->coord;
}

const fastf_t *eu_start(const edgeuse *eu) {
    return vu_coord(eu->vu_p);
}

// The mate runs the same edge the other way, so its start is this edgeuse's end.
const fastf_t *eu_end(const edgeuse *eu) {
    return vu_coord(eu->eumate_p->vu_p);
}

// The parent is a union whose pointed-to structure begins with its magic number, so the magic has
// to be read before choosing the lu_p member.
bool in_loop(const edgeuse *eu) {
    return *eu->up.magic_p == NMG_LOOPUSE_MAGIC;
}

// A loop is a wire loop when its own parent is the shell and not a faceuse. The in_loop test must
// come first, as up.lu_p is valid only for a loopuse parent.
bool in_wire_loop(const edgeuse *eu) {
    return in_loop(eu) && *eu->up.lu_p->up.magic_p == NMG_SHELL_MAGIC;
}

void report_selected(rt_edit *s, const edgeuse *eu) {
    static const point_t zero = {0.0, 0.0, 0.0};
    const fastf_t *a = eu_start(eu);
    const fastf_t *b = eu_end(eu);
    if (!a) a = zero;
    if (!b) b = zero;
    zu_vls_printf(s->msgs, "edgeuse selected = %p (%g %g %g) <-> (%g %g %g)\n",
                  static_cast<const void *>(eu), a[0], a[1], a[2], b[0], b[1], b[2]);
}

// The viewing direction in model space (view2model applied to +z, divided by its last element).
void view_dir(rt_edit *s, vect_t d) {
    // With no view attached, +z serves as the viewing direction, so typed edits still have
    // something to project along.
    if (!s->edit_view) {
        VSET(d, 0.0, 0.0, 1.0);
        return;
    }
    const fastf_t *m = s->edit_view->gv_view2model;
    const vect_t z = {0.0, 0.0, 1.0};
    MAT4X3VEC(d, m, z);
    if (m[15] != 0.0) VSCALE(d, d, 1.0 / m[15]);
}

// The typed or picked position (e_para already in millimetres). 1 taken, 0 nothing to do,
// -1 wrong count (the caller reports).
int position(rt_edit *s, point_t pos) {
    // A mouse point wins over typed values and is used as it is, because it is already in the
    // primitive's own coordinates. Typed values pass through path_inv only when they were given in
    // model coordinates. On 0 or -1 pos is left unset.
    if (s->e_mvalid) {
        VMOVE(pos, s->e_mpoint);
        return 1;
    }
    if (s->e_inpara == 0) return 0;
    if (s->e_inpara != 3) return -1;
    if (s->model_coords) {
        MAT4X3PNT(pos, s->path_inv, s->e_para);
    } else {
        VMOVE(pos, s->e_para);
    }
    return 1;
}

// Moves `pos` along the viewing direction onto the plane of eu's wire loop; false (reported)
// when that cannot be done.
bool project_to_loop(rt_edit *s, edgeuse *eu, point_t pos, const char *fail) {
    if (!in_wire_loop(eu)) return true;
    plane_t pl;
    // The negated comparison also covers an error result and a NaN. A loop without area has no
    // plane to project onto, so pos stays as given and the edit goes on.
    if (!(nmg_loop_plane_area(eu->up.lu_p, pl) > 0.0)) return true;
    vect_t d;
    view_dir(s, d);
    fastf_t t = 0.0;
    // Moving along the viewing direction keeps the point where the user sees it. With pos
    // (3,4,10), direction (0,0,1) and the plane z = 0, t is -10 and pos becomes (3,4,0). A result
    // of 0 or less means there is no single crossing point.
    if (zg_isect_line3_plane(&t, pos, d, pl, s->tolerance) <= 0) {
        report(s, fail);
        return false;
    }
    VJOIN1(pos, pos, t, d);
    return true;
}

// Rebuilds the edge's line from its two current ends; the direction keeps the edge's length and is
// not normalised. Edges without a straight-line geometry, or with an end that has no coordinates,
// are left alone.
void set_line(edgeuse *eu) {
    if (!eu->g.magic_p || *eu->g.magic_p != NMG_EDGE_G_LSEG_MAGIC) return;
    const fastf_t *a = eu_start(eu);
    const fastf_t *b = eu_end(eu);
    if (!a || !b) return;
    VMOVE(eu->g.lseg_p->e_pt, a);
    VSUB2(eu->g.lseg_p->e_dir, b, a);
}

bool finite_point(const point_t p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// True when `p` lies within the distance tolerance of either end of eu: a split there would
// leave an edge of no length, which has no line.
bool near_an_end(const edgeuse *eu, const point_t p, const zn_tol *tol) {
    // Squared distances are compared, which avoids a square root. With a tolerance of 0.005 the
    // limit is 0.000025, and a point 0.003 from an end gives 0.000009 and is refused. Without a
    // tolerance only exact coincidence counts.
    const fastf_t limit = tol ? tol->dist_sq : 0.0;
    const fastf_t *ends[2] = {eu_start(eu), eu_end(eu)};
    for (const fastf_t *end : ends) {
        if (!end) continue;
        vect_t d;
        VSUB2(d, p, end);
        if (MAGSQ(d) <= limit) return true;
    }
    return false;
}

int edge_move(rt_edit *s, rt_nmg_edit *st) {
    // position expects millimetres, so the typed values are converted before it reads them.
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (!st->es_eu) return report(s, "No edge selected!\n");
    point_t pos;
    const int got = position(s, pos);
    if (got == 0) return 0;
    if (got < 0) return report(s, "x y z coordinates required for edge move\n");
    // Only an edge that belongs to no face is projected, so that a flat wire loop stays flat.
    // project_to_loop has already reported its failure, hence the plain return.
    if (!nmg_find_fu_of_eu(st->es_eu) && in_loop(st->es_eu) &&
        !project_to_loop(s, st->es_eu, pos, "Edge Move: Cannot place new point in plane of loop\n"))
        return 0;
    if (nmg_move_edge_thru_pnt(st->es_eu, pos, s->tolerance) < 0)
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Unable to hit", pos[0], pos[1], pos[2]);
    return 0;
}

int edge_split(rt_edit *s, rt_nmg_edit *st) {
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (!st->es_eu) return report(s, "No edge selected!\n");
    // The model is looked up through the parent before the split, because it is needed for the new
    // bounds afterwards.
    model *m = nmg_find_model(st->es_eu->up.magic_p);
    point_t pos;
    const int got = position(s, pos);
    if (got == 0) return 0;
    if (got < 0) return report(s, "x y z coordinates required for edge split\n");
    if (in_loop(st->es_eu)) {
        // Splitting is limited to wire edges and wire loops. Leaving the mode here means that
        // further points do not run into the same refusal again.
        if (!in_wire_loop(st->es_eu)) {
            zu_vls_strcat(s->msgs, "Currently, we can only split wire edges or edges in wire loops\n");
            s->edflag = 0;
            s->edmode = -1;
            return report(s, "");
        }
        if (!project_to_loop(s, st->es_eu, pos, "Edge Split: Cannot place new point in plane of loop\n"))
            return 0;
    }
    // This has to precede the distance test: a NaN coordinate makes that comparison false and
    // would pass for a point far from both ends.
    if (!finite_point(pos))
        return report(s, "Edge Split: Cannot place new point at a position that is not finite\n");
    if (near_an_end(st->es_eu, pos, s->tolerance))
        return report(s, "Edge Split: Cannot place new point on an end of the edge\n");
    edgeuse *old = st->es_eu;
    // The returned edgeuse starts at the new vertex, so giving that vertex the coordinates places
    // the split. It also becomes the picked edge, ready for a further split.
    edgeuse *eu = nmg_esplit(nullptr, old, 0);
    st->es_eu = eu;
    nmg_vertex_gv(eu->vu_p->v_p, pos);
    // The split leaves one piece without a line: it gets one here, from ends that are now known
    // to differ, rather than from the box computation.
    edgeuse *pieces[2] = {old, eu};
    for (edgeuse *piece : pieces)
        if (!piece->g.magic_p) nmg_edge_g(piece);
    // The new point need not lie on the old line, so the line of eu is taken again from its actual
    // ends. The bounds follow last, since they depend on the finished geometry.
    set_line(eu);
    nmg_rebound(m, s->tolerance);
    return 0;
}

int edge_delete(rt_edit *s, rt_nmg_edit *st) {
    edgeuse *eu = st->es_eu;
    if (!eu) return report(s, "No edge selected!\n");
    // The model must be found now, because eu can no longer lead to it once it has been killed.
    model *m = nmg_find_model(eu->up.magic_p);
    // Killing the edge or moving a vertexuse may release the picked vertex: it is dropped.
    if (*eu->up.magic_p == NMG_SHELL_MAGIC) {
        st->es_v = nullptr;
        nmg_keu(eu);
        st->es_eu = nullptr;
        nmg_rebound(m, s->tolerance);
        return 0;
    }
    if (!in_wire_loop(eu)) {
        zu_vls_strcat(s->msgs, "Currently, we can only kill wire edges or edges in wire loops\n");
        rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
        s->edflag = 0;
        s->edmode = -1;
        return 0;
    }
    // Both neighbours are taken while eu is still linked; after nmg_keu its links may not be read.
    edgeuse *prev = step_eu(eu, false);
    edgeuse *next = step_eu(eu, true);
    // This is the loop's single edge. If its ends differ, the mate's vertexuse is moved onto eu's
    // vertex and the edge closes on itself. A second delete then finds both ends equal and is
    // refused, so the loop is not emptied.
    if (prev == eu) {
        if (eu->vu_p->v_p == eu->eumate_p->vu_p->v_p)
            return report(s, "Cannot delete last edge running to/from same vertex\n");
        st->es_v = nullptr;
        nmg_movevu(eu->eumate_p->vu_p, eu->vu_p->v_p);
        return 0;
    }
    st->es_v = nullptr;
    // Closes the gap before the edge goes. In the loop A-B-C-D, deleting A-B moves the start of
    // B-C to A, which leaves A-C-D.
    nmg_movevu(next->vu_p, eu->vu_p->v_p);
    // nmg_keu returns nonzero when it leaves the parent empty. That is not expected here, as prev
    // is a different edgeuse of the same loop, so it is treated as fatal.
    if (nmg_keu(eu)) zu_exit(1, "rt_edit_process(s): killed edge and emptied loop!\n");
    st->es_eu = prev;
    nmg_rebound(m, s->tolerance);
    // The following edge now starts at another vertex, so its stored line has to be computed
    // again.
    set_line(next);
    return 0;
}

// Walks every shell of every region; `f` returns true to stop.
template <typename F>
bool each_shell(model *m, F f) {
    // The forward links are read after f returns, so f must not release the shell or region it is
    // working on.
    for (zu_list *rl = m->r_hd.forw; rl != &m->r_hd; rl = rl->forw) {
        auto *r = reinterpret_cast<nmgregion *>(rl);
        NMG_CK_REGION(r);
        for (zu_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
            auto *sh = reinterpret_cast<shell *>(sl);
            NMG_CK_SHELL(sh);
            if (f(sh)) return true;
        }
    }
    return false;
}

// Walks the OT_SAME faceuses of every shell of every region; `f` returns true to stop.
template <typename F>
bool each_same_fu(model *m, F f) {
    return each_shell(m, [&](shell *sh) {
        for (zu_list *fl = sh->fu_hd.forw; fl != &sh->fu_hd; fl = fl->forw) {
            auto *fu = reinterpret_cast<faceuse *>(fl);
            NMG_CK_FACEUSE(fu);
            // The orientation is tested before f is called, so a counter inside f advances once
            // per face and not once per side.
            if (fu->orientation == OT_SAME && f(fu)) return true;
        }
        return false;
    });
}

// Each edgeuse of each edge loop of `fu`.
template <typename F>
bool each_loop_eu(faceuse *fu, F f) {
    for (zu_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
        auto *lu = reinterpret_cast<loopuse *>(ll);
        NMG_CK_LOOPUSE(lu);
        // A loop that consists of one vertexuse has no edgeuse list, and reading its child as an
        // edgeuse would fail the magic check.
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        for (zu_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw)
            if (f(eu_of(el))) return true;
    }
    return false;
}

int vertex_pick(rt_edit *s, rt_nmg_edit *st) {
    model *m = model_of(s);
    if (s->e_inpara <= 0) return refuse(s, "ERROR: vertex index required\n");
    // The index counts edgeuses from 0, not distinct vertices, so a vertex appears once for each
    // edge leaving it in a face. A cube has 6 faces with 4 edgeuses, which gives indices 0 to 23
    // for its 8 vertices. A negative index matches nothing and ends in the range message.
    const int want = rt_edit_para_to_int(s->e_para[0]);
    int i = 0;
    const bool found = each_same_fu(m, [&](faceuse *fu) {
        return each_loop_eu(fu, [&](edgeuse *eu) {
            if (i++ != want) return false;
            st->es_v = eu->vu_p->v_p;
            return true;
        });
    });
    // The typed index is used up whether or not it was found, so a following move does not take it
    // for a coordinate.
    s->e_inpara = 0;
    if (found) return 0;
    zu_vls_printf(s->msgs, "ERROR: vertex index %d out of range (found %d vertex-use entries)\n",
                  want, i);
    return 1;
}

int vertex_move(rt_edit *s, rt_nmg_edit *st) {
    if (!st->es_v) {
        zu_vls_strcat(s->msgs, "ERROR: no vertex selected (use ECMD_NMG_VPICK first)\n");
        return 1;
    }
    point_t pos;
    if (s->e_mvalid) {
        VMOVE(pos, s->e_mpoint);
    } else {
        if (s->e_inpara == 0) return 0;
        if (s->e_inpara != 3) {
            zu_vls_strcat(s->msgs, "X Y Z coordinates required for vertex move\n");
            return 1;
        }
        // The conversion is applied to typed values alone, since the mouse point is already in
        // stored units. It sits after the count check, so a wrong count leaves e_para unchanged.
        VSCALE(s->e_para, s->e_para, s->local2base);
        if (s->model_coords) {
            MAT4X3PNT(pos, s->path_inv, s->e_para);
        } else {
            VMOVE(pos, s->e_para);
        }
    }
    // The vertex is shared by the edges and faces around it, so setting its coordinates once moves
    // it for all of them.
    nmg_vertex_gv(st->es_v, pos);
    s->e_inpara = 0;
    return 0;
}

int face_pick(rt_edit *s, rt_nmg_edit *st) {
    model *m = model_of(s);
    if (s->e_inpara <= 0) return refuse(s, "ERROR: face index required\n");
    // The index counts OT_SAME faceuses from 0 over all shells of all regions in list order; a
    // single cube offers 0 to 5.
    const int want = rt_edit_para_to_int(s->e_para[0]);
    int i = 0;
    const bool found = each_same_fu(m, [&](faceuse *fu) {
        if (i++ != want) return false;
        st->es_fu = fu;
        return true;
    });
    s->e_inpara = 0;
    if (found) return 0;
    zu_vls_printf(s->msgs, "ERROR: face index %d out of range (found %d OT_SAME faceuses)\n", want,
                  i);
    return 1;
}

int face_move(rt_edit *s, rt_nmg_edit *st) {
    if (!st->es_fu) {
        zu_vls_strcat(s->msgs, "ERROR: no face selected (use ECMD_NMG_FPICK first)\n");
        return 1;
    }
    if (s->e_inpara != 3) {
        zu_vls_strcat(s->msgs, "ERROR: X Y Z coordinates required for face move\n");
        return 1;
    }
    vect_t off;
    // The three values are an offset and not a target position, so they are converted to base
    // units but not sent through path_inv, which would add a translation.
    VSCALE(off, s->e_para, s->local2base);
    each_loop_eu(st->es_fu, [&](edgeuse *eu) {
        vertex *v = eu->vu_p->v_p;
        NMG_CK_VERTEX(v);
        if (v->vg_p) {
            point_t p;
            VADD2(p, v->vg_p->coord, off);
            nmg_vertex_gv(v, p);
        }
        return false;
    });
    s->e_inpara = 0;
    return 0;
}

// True when the loop moved by `v` keeps its shape: `v` is finite and adding it to the loop's
// points loses no more than the tolerance of any edge. A longer vector would leave the extruded
// face without a plane, which the face extrusion cannot survive.
bool extrusion_keeps_loop(loopuse *lu, const vect_t v, const zn_tol *tol) {
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return false;
    // With no loop, or with a loop of a single vertex, there is no edge to lose precision. The
    // caller deals with a missing copy later.
    if (!lu || NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return true;
    for (zu_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw) {
        const edgeuse *eu = eu_of(l);
        const fastf_t *a = eu_start(eu);
        const fastf_t *b = eu_end(eu);
        if (!a || !b) continue;
        point_t ma, mb;
        VADD2(ma, a, v);
        VADD2(mb, b, v);
        vect_t before, after;
        VSUB2(before, b, a);
        VSUB2(after, mb, ma);
        vect_t diff;
        // In exact arithmetic the difference is zero; what remains is rounding. Doubles near 1e17
        // are 16 apart, so an edge from 0 to 1 along the axis of such a vector collapses to length
        // 0, the difference is 1 and the extrusion is refused. The negated comparison below also
        // refuses a NaN.
        VSUB2(diff, after, before);
        if (!(MAGNITUDE(diff) <= (tol ? tol->dist : 0.0))) return false;
    }
    return true;
}

// The smallest part of the extrusion vector along the face's normal that the face extrusion
// takes as not parallel to the face.
constexpr fastf_t kLeastNormalPart = 1.0e-4;

// The loop extrusion; `typed_in_base` when e_para already holds millimetres.
void loop_extrude(rt_edit *s, rt_nmg_edit *st, bool typed_in_base) {
    // extrude_dir passes a point already in millimetres, and a second conversion would scale it
    // twice.
    if (!typed_in_base) VSCALE(s->e_para, s->e_para, s->local2base);
    point_t pos;
    if (s->e_mvalid) {
        VMOVE(pos, s->e_mpoint);
    } else if (s->e_inpara == 0) {
        return;
    } else if (s->e_inpara == 1) {
        // A single value is a distance along the loop's normal. From the keypoint (1,2,0) with
        // normal +z, 5 mm gives the target (1,2,5).
        VJOIN1(pos, st->lu_keypoint, s->e_para[0], st->lu_plane);
    } else if (s->e_inpara == 3) {
        if (s->model_coords) {
            MAT4X3PNT(pos, s->path_inv, s->e_para);
        } else {
            VMOVE(pos, s->e_para);
        }
    } else {
        report(s, "x y z coordinates required for loop extrusion\n");
        return;
    }
    vect_t v;
    // The extrusion vector leads from the loop's first vertex to the target, so that vertex ends
    // up on the chosen point.
    VSUB2(v, pos, st->lu_keypoint);
    if (!extrusion_keeps_loop(st->lu_copy, v, s->tolerance)) {
        report(s, "Cannot extrude by a vector that the loop's coordinates cannot hold\n");
        return;
    }
    fastf_t t = 0.0;
    // Only the return code matters here: 0 or less says that the line along v does not cross the
    // loop's plane at one point.
    if (zg_isect_line3_plane(&t, pos, v, st->lu_plane, s->tolerance) <= 0) {
        report(s, "Cannot extrude parallel to plane of loop\n");
        return;
    }
    // Without a successful preparation, or after a reset has cleared the receiving shell, there is
    // nothing to extrude and the model stays as it is.
    if (!st->lu_copy || !st->es_s) return;
    // The copy made below has the prepared loop's points, so its plane is known now: an
    // extrusion that the face extrusion would take as parallel is refused before anything
    // changes.
    plane_t n;
    if (nmg_loop_plane_area(st->lu_copy, n) < 0.0) {
        report(s, "loop to be extruded as no area!\n");
        return;
    }
    // v is not normalised, so the limit applies to the height above the loop in millimetres. With
    // n = +z, v = (10, 0, 0.00005) has a height of 0.00005 and is refused.
    if (!(std::fabs(VDOT(v, n)) >= kLeastNormalPart)) {
        report(s, "Cannot extrude parallel to plane of loop\n");
        return;
    }
    // A receiving shell that already has faces is replaced by an empty one in the same region, so
    // a repeated extrusion replaces the earlier solid. The region is read first because the shell
    // is gone after nmg_ks.
    if (!ZU_LIST_IS_EMPTY(&st->es_s->fu_hd)) {
        nmgregion *r = st->es_s->r_p;
        // The picks may lie in the shell that goes: they are dropped with it.
        st->es_eu = nullptr;
        st->es_v = nullptr;
        st->es_fu = nullptr;
        nmg_ks(st->es_s);
        st->es_s = nmg_msv(r);
    }
    // The prepared loop is duplicated and not consumed, which lets the next point or distance
    // start again from the same outline.
    loopuse *copy = nmg_dup_loop(st->lu_copy, &st->es_s->l.magic, nullptr);
    faceuse *fu;
    // The base face has to look away from the extrusion. With n = +z and v = (0,0,5) the product
    // is 5, so the face is made from the mate loopuse and gets the reversed plane, distance
    // included. Otherwise n already points against v.
    if (VDOT(v, n) > 0.0) {
        fu = nmg_mf(copy->lumate_p);
        plane_t neg;
        for (int k = 0; k < 4; k++) neg[k] = -n[k];
        nmg_face_g(fu, neg);
    } else {
        fu = nmg_mf(copy);
        nmg_face_g(fu, n);
    }
    nmg_extrude_face(fu, v, vlfree(s), s->tolerance);
    // The order matters: the normals are settled once the side faces exist, the bounds are
    // computed from the finished solid, and the geometry check comes after both.
    nmg_fix_normals(fu->s_p, vlfree(s), s->tolerance);
    model *m = nmg_find_model(&fu->l.magic);
    nmg_rebound(m, s->tolerance);
    nmg_ck_geometry(m, vlfree(s), s->tolerance);
    st->es_eu = nullptr;
    rt_edit_impl::fire(s, RT_EDIT_KEY_REDRAW);
    int redraw = 1;
    rt_edit_impl::fire(s, 60, &redraw);
}

int extrude_dir(rt_edit *s, rt_nmg_edit *st) {
    if (s->e_inpara < 4) {
        zu_vls_strcat(s->msgs,
                      "ERROR: ECMD_NMG_LEXTRU_DIR: need direction (3 components) and distance "
                      "(e_inpara=4)\n");
        return 0;
    }
    vect_t d;
    VMOVE(d, s->e_para);
    const fastf_t len = MAGNITUDE(d);
    // Written as a negation so that a NaN length is refused along with a direction too short to
    // normalise.
    if (!(len >= SQRT_SMALL_FASTF)) {
        zu_vls_strcat(s->msgs, "ERROR: ECMD_NMG_LEXTRU_DIR: zero-length direction vector\n");
        return 0;
    }
    VSCALE(d, d, 1.0 / len);
    // Turns direction and distance into a target point written over e_para[0..2]; e_para[3] is
    // read but not overwritten. With local2base 25.4, direction (0,0,2) and distance 3, the length
    // 2 is divided out and the point lies 76.2 mm above the keypoint. The count then becomes 3, so
    // loop_extrude reads it as a position.
    VJOIN1(s->e_para, st->lu_keypoint, s->e_para[3] * s->local2base, d);
    s->e_inpara = 3;
    loop_extrude(s, st, true);
    return 0;
}

// The wire loop to extrude: prepared into the state, or a message in msgs.
void prepare_loop(rt_edit *s, rt_nmg_edit *st) {
    model *m = model_of(s);
    loopuse *cand = nullptr;
    int count = 0;
    each_shell(m, [&](shell *sh) {
        for (zu_list *ll = sh->lu_hd.forw; ll != &sh->lu_hd; ll = ll->forw) {
            auto *lu = reinterpret_cast<loopuse *>(ll);
            NMG_CK_LOOPUSE(lu);
            // A loop and its mate both stand in the shell's list but must count as one loop. A
            // single loop gives 1, since its mate is passed over; a second loop adds both of its
            // uses, giving 3, and the test for 2 or more catches it.
            if (!cand) {
                cand = lu;
                count = 1;
            } else if (lu != cand->lumate_p) {
                count++;
            }
        }
        return false;
    });
    if (!cand) {
        zu_vls_strcat(s->msgs, "No sketch (wire loop) to extrude\n");
        return;
    }
    if (count >= 2) {
        zu_vls_strcat(s->msgs, "Too many wire loops!  Don't know which to extrude!\n");
        return;
    }
    if (*cand->up.magic_p != NMG_SHELL_MAGIC) zu_exit(1, "Cannot find wire loop!\n");
    // Writes the plane into the state, where loop_extrude uses its normal for typed distances and
    // for the parallel test.
    if (nmg_loop_plane_area(cand, st->lu_plane) < 0.0) {
        zu_vls_strcat(s->msgs, "Cannot extrude loop with no area\n");
        return;
    }
    if (NMG_LU_CHILD_MAGIC(cand) == NMG_EDGEUSE_MAGIC) {
        for (zu_list *l1 = cand->down_hd.forw; l1 != &cand->down_hd; l1 = l1->forw) {
            edgeuse *e1 = eu_of(l1);
            edgeuse *e1_next = step_eu(e1, true);
            edgeuse *e1_prev = step_eu(e1, false);
            // Starting after l1 tests a pair once, and neighbours are skipped because they
            // legitimately meet at a shared vertex. For a square that leaves just the two pairs of
            // opposite edges.
            for (zu_list *l2 = l1->forw; l2 != &cand->down_hd; l2 = l2->forw) {
                edgeuse *e2 = eu_of(l2);
                if (e2 == e1_next || e2 == e1_prev) continue;
                const fastf_t *p1 = eu_start(e1);
                const fastf_t *q1 = eu_end(e1);
                const fastf_t *p2 = eu_start(e2);
                const fastf_t *q2 = eu_end(e2);
                if (!p1 || !q1 || !p2 || !q2) continue;
                vect_t d1, d2;
                VSUB2(d1, q1, p1);
                VSUB2(d2, q2, p2);
                fastf_t dist[2] = {0.0, 0.0};
                // A negative result means the segments do not meet, 0 that they are collinear and
                // overlap, and a positive one that they cross. d1 keeps the edge's full length, so
                // dist[0] is a fraction of the edge and p1 + dist[0] * d1 is the crossing point.
                const int hit = zg_isect_lseg3_lseg3(dist, p1, d1, p2, d2, s->tolerance);
                if (hit < 0) continue;
                zu_vls_strcat(s->msgs, "Loop crosses itself, cannot extrude\n");
                zu_vls_printf(s->msgs, "edge1: pt=(%g %g %g), dir=(%g %g %g)\n", p1[0], p1[1],
                              p1[2], d1[0], d1[1], d1[2]);
                zu_vls_printf(s->msgs, "edge2: pt=(%g %g %g), dir=(%g %g %g)\n", p2[0], p2[1],
                              p2[2], d2[0], d2[1], d2[2]);
                if (hit > 0) {
                    point_t at;
                    VJOIN1(at, p1, dist[0], d1);
                    zu_vls_printf(s->msgs, "edges intersect at (%g %g %g)\n", at[0], at[1], at[2]);
                } else {
                    zu_vls_strcat(s->msgs, "edges are collinear and overlap\n");
                }
                // The earlier loop copy has not been released at this point, so a refused sketch
                // leaves it in place.
                return;
            }
        }
    }
    // Each preparation releases the model of the previous copy before it makes a new one.
    if (st->lu_copy) {
        nmg_km(nmg_find_model(&st->lu_copy->l.magic));
        st->lu_copy = nullptr;
    }
    // The copy gets a model of its own, so that killing shells in the edited model during an
    // extrusion cannot take it along.
    model *copy_model = nmg_mm();
    nmgregion *r = nmg_mrsv(copy_model);
    shell *sh = reinterpret_cast<shell *>(r->s_hd.forw);
    st->lu_copy = nmg_dup_loop(cand, &sh->l.magic, nullptr);
    if (!st->lu_copy) {
        zu_vls_strcat(s->msgs, "Failed to make copy of loop\n");
        nmg_km(copy_model);
        return;
    }
    // The first child is an edgeuse or, for a loop of one vertex, the vertexuse itself, so the
    // child's magic decides how the list entry is read. Its point becomes the origin that
    // extrusion vectors are measured from.
    const vertexuse *first_vu = NMG_LU_CHILD_MAGIC(cand) == NMG_EDGEUSE_MAGIC
                                    ? eu_of(cand->down_hd.forw)->vu_p
                                    : reinterpret_cast<vertexuse *>(cand->down_hd.forw);
    if (const fastf_t *c = vu_coord(first_vu)) VMOVE(st->lu_keypoint, c);
    shell *cs = cand->up.s_p;
    // The sketch's own shell receives the solid when it has no faces. Otherwise a new shell is
    // added to the first region, because loop_extrude kills a receiving shell that has faces, and
    // existing geometry would go with it.
    if (ZU_LIST_IS_EMPTY(&cs->fu_hd)) {
        st->es_s = cs;
    } else {
        st->es_s = nmg_msv(reinterpret_cast<nmgregion *>(m->r_hd.forw));
    }
}

void nmg_mode(rt_edit *s, int code) {
    select_generic(s, code);
    rt_nmg_edit *st = state_of(s);
    switch (code) {
        case ECMD_NMG_EPICK: case ECMD_NMG_VPICK: case ECMD_NMG_FPICK:
            s->edmode = 5;
            return;
        case ECMD_NMG_EMOVE: case ECMD_NMG_ESPLIT: case ECMD_NMG_VMOVE: case ECMD_NMG_FMOVE:
            s->edmode = 1;
            return;
        // Nothing is deleted here; edge_delete runs when the edit is next processed with this flag
        // set.
        case ECMD_NMG_EDELETE:
            return;
        case ECMD_NMG_EDEBUG: {
            if (!st || !st->es_eu) {
                zu_vls_strcat(s->msgs, "nmg_ed: no edge selected yet\n");
                return;
            }
            nmg_pr_fu_around_eu(st->es_eu, s->tolerance);
            rt_edit_clbk f = nullptr;
            void *data = nullptr;
            // The callback is optional: f stays null when none is registered for this command.
            rt_edit_map_clbk_get(&f, &data, s->callbacks, ECMD_NMG_EDEBUG, 0);
            if (f) f(0, nullptr, data, s);
            // The edgeuse list can be verified against its loopuse only when the parent is a loop,
            // since a loose wire edge has no lu_p.
            if (in_loop(st->es_eu)) nmg_veu(&st->es_eu->up.lu_p->down_hd, st->es_eu->up.magic_p);
            int redraw = 1;
            rt_edit_impl::fire(s, 60, &redraw);
            return;
        }
        case ECMD_NMG_ENEXT: case ECMD_NMG_EPREV: case ECMD_NMG_ERADIAL: {
            if (!st || !st->es_eu) {
                if (code == ECMD_NMG_ENEXT)
                    zu_vls_strcat(s->msgs, "nmg_ed: no edge selected yet\n");
                else
                    zu_log("nmg_ed: no edge selected yet\n");
                return;
            }
            // The pick is checked before its links are followed. The radial step goes through the
            // mate to the use on the next face around the edge, so repeating it travels around the
            // edge. For a wire edge the two uses are each other's radial, and the pick stays where
            // it is.
            NMG_CK_EDGEUSE(st->es_eu);
            if (code == ECMD_NMG_ERADIAL)
                st->es_eu = st->es_eu->eumate_p->radial_p;
            else
                st->es_eu = step_eu(st->es_eu, code == ECMD_NMG_ENEXT);
            report_selected(s, st->es_eu);
            rt_edit_process(s);
            return;
        }
        // The loop is prepared once, when the mode is chosen; later points and distances reuse it.
        // If preparation fails, the reason is in msgs and an earlier preparation may still be in
        // the state.
        case ECMD_NMG_LEXTRU: case ECMD_NMG_LEXTRU_DIR:
            s->edmode = 1;
            if (st) prepare_loop(s, st);
            return;
        default:
            zu_vls_strcat(s->msgs, "nmg_ed: undefined menu event?\n");
            return;
    }
}

// A menu choice is processed at once, so Delete Edge takes effect without further input. nmg_ed
// sets the mode and leaves processing to its caller.
void nmg_menu_mode(rt_edit *s, int code) {
    nmg_mode(s, code);
    rt_edit_process(s);
}

// The first row is the title, and the row with an empty label and no function ends the table.
edit_menu_row nmg_menu[] = {
    {"NMG MENU", nullptr, 0},
    {"Pick Edge", nmg_menu_mode, ECMD_NMG_EPICK},
    {"Move Edge", nmg_menu_mode, ECMD_NMG_EMOVE},
    {"Split Edge", nmg_menu_mode, ECMD_NMG_ESPLIT},
    {"Delete Edge", nmg_menu_mode, ECMD_NMG_EDELETE},
    {"Next EU", nmg_menu_mode, ECMD_NMG_ENEXT},
    {"Prev EU", nmg_menu_mode, ECMD_NMG_EPREV},
    {"Radial EU", nmg_menu_mode, ECMD_NMG_ERADIAL},
    {"Extrude Loop", nmg_menu_mode, ECMD_NMG_LEXTRU},
    {"Extrude Loop (dir+dist)", nmg_menu_mode, ECMD_NMG_LEXTRU_DIR},
    {"Eebug Edge", nmg_menu_mode, ECMD_NMG_EDEBUG},
    {"Pick Vertex", nmg_menu_mode, ECMD_NMG_VPICK},
    {"Move Vertex", nmg_menu_mode, ECMD_NMG_VMOVE},
    {"Pick Face", nmg_menu_mode, ECMD_NMG_FPICK},
    {"Move Face", nmg_menu_mode, ECMD_NMG_FMOVE},
    {"", nullptr, 0},
};

constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
constexpr rt_edit_param_desc kIndex[] = {
    param("index", "Index", RT_EDIT_PARAM_INTEGER, 0, 0, kNL, "count")};
constexpr rt_edit_param_desc kPoint[] = {
    param("point", "Point", RT_EDIT_PARAM_POINT, 0, kNL, kNL, "length")};
constexpr rt_edit_param_desc kDist[] = {
    param("distance", "Distance", RT_EDIT_PARAM_SCALAR, 0, kNL, kNL, "length")};
// The third-from-last number is the position in e_para: the direction fills 0 to 2 and the
// distance sits at 3, which is where extrude_dir reads it. Moving one means changing the other.
constexpr rt_edit_param_desc kDirDist[] = {
    param("direction", "Direction", RT_EDIT_PARAM_VECTOR, 0, kNL, kNL, "none"),
    param("distance", "Distance", RT_EDIT_PARAM_SCALAR, 3, kNL, kNL, "length")};
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_NMG_EPICK, "Pick Edge", "selection", 1, kIndex, 1, 10, nullptr},
    {ECMD_NMG_EMOVE, "Move Edge", "movement", 1, kPoint, 1, 20, nullptr},
    {ECMD_NMG_ESPLIT, "Split Edge", "topology", 0, nullptr, 0, 30, nullptr},
    {ECMD_NMG_EDELETE, "Delete Edge", "topology", 0, nullptr, 0, 40, nullptr},
    {ECMD_NMG_ENEXT, "Next EU", "selection", 0, nullptr, 0, 50, nullptr},
    {ECMD_NMG_EPREV, "Prev EU", "selection", 0, nullptr, 0, 60, nullptr},
    {ECMD_NMG_ERADIAL, "Radial EU", "selection", 0, nullptr, 0, 70, nullptr},
    {ECMD_NMG_LEXTRU, "Extrude Loop", "topology", 1, kDist, 1, 80, nullptr},
    {ECMD_NMG_LEXTRU_DIR, "Extrude Loop (dir+dist)", "topology", 2, kDirDist, 1, 90, nullptr},
    {ECMD_NMG_EDEBUG, "Debug Edge", "debug", 0, nullptr, 0, 100, nullptr},
    {ECMD_NMG_VPICK, "Pick Vertex", "selection", 1, kIndex, 1, 110, nullptr},
    {ECMD_NMG_VMOVE, "Move Vertex", "movement", 1, kPoint, 1, 120, nullptr},
    {ECMD_NMG_FPICK, "Pick Face", "selection", 1, kIndex, 1, 130, nullptr},
    {ECMD_NMG_FMOVE, "Move Face", "movement", 1, kPoint, 1, 140, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"nmg", "NMG", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

void *rt_edit_nmg_prim_edit_create(struct rt_edit *) {
    // Zeroed memory is relied on: null picks and a null lu_copy mean that nothing is selected or
    // prepared.
    return zu_calloc(1, sizeof(rt_nmg_edit), "rt_nmg_edit");
}

void rt_edit_nmg_prim_edit_destroy(void *state) {
    if (!state) return;
    auto *st = static_cast<rt_nmg_edit *>(state);
    st->es_eu = nullptr;
    // The loop copy's model is the one thing the state owns. The picks belong to the edited model
    // and are not released here.
    if (st->lu_copy) nmg_km(nmg_find_model(&st->lu_copy->l.magic));
    zu_free(st, "rt_nmg_edit");
}

void rt_edit_nmg_prim_edit_reset(struct rt_edit *s) {
    if (!s || !s->prim_state) return;
    rt_nmg_edit *st = state_of(s);
    st->es_eu = nullptr;
    // Clearing es_s keeps loop_extrude from writing into an old shell until a loop is prepared
    // again, while the prepared copy itself is kept for prepare_loop or the destroy function to
    // release.
    st->es_s = nullptr;
    st->es_v = nullptr;
    st->es_fu = nullptr;
}

void nmg_ed(struct rt_edit *s, int mode) {
    if (!s) return;
    nmg_mode(s, mode);
}

struct edit_menu_row *rt_edit_nmg_menu_item(const struct zn_tol *) {
    return nmg_menu;
}

const struct rt_edit_prim_desc *rt_edit_nmg_edit_desc(void) {
    return &kDesc;
}

const char *rt_edit_nmg_keypoint(point_t *pt, const char *, const mat_t mat, struct rt_edit *s,
                                 const struct zn_tol *) {
    if (!s || !pt || !mat || s->internal.idb_minor_type != ID_NMG) return nullptr;
    rt_nmg_edit *st = state_of(s);
    point_t at = {0.0, 0.0, 0.0};
    const char *name = "(origin)";
    const fastf_t *c = nullptr;
    // The start of the picked edge comes first. Without one, or when it has no coordinates, the
    // first shell of the first region is searched: its first face's first loop, then a wire loop,
    // then a wire edge, then the shell's lone vertex. If none gives a point, the origin is used.
    if (st && st->es_eu && (c = eu_start(st->es_eu))) {
        VMOVE(at, c);
    } else {
        model *m = model_of(s);
        const vertexuse *vu = nullptr;
        if (!ZU_LIST_IS_EMPTY(&m->r_hd)) {
            auto *r = reinterpret_cast<nmgregion *>(m->r_hd.forw);
            if (!ZU_LIST_IS_EMPTY(&r->s_hd)) {
                auto *sh = reinterpret_cast<shell *>(r->s_hd.forw);
                const loopuse *lu = nullptr;
                if (!ZU_LIST_IS_EMPTY(&sh->fu_hd)) {
                    auto *fu = reinterpret_cast<faceuse *>(sh->fu_hd.forw);
                    if (!ZU_LIST_IS_EMPTY(&fu->lu_hd)) lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
                } else if (!ZU_LIST_IS_EMPTY(&sh->lu_hd)) {
                    lu = reinterpret_cast<loopuse *>(sh->lu_hd.forw);
                }
                if (lu) {
                    if (NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC)
                        vu = reinterpret_cast<edgeuse *>(lu->down_hd.forw)->vu_p;
                    else
                        vu = reinterpret_cast<vertexuse *>(lu->down_hd.forw);
                } else if (ZU_LIST_IS_EMPTY(&sh->fu_hd) && !ZU_LIST_IS_EMPTY(&sh->eu_hd)) {
                    vu = reinterpret_cast<edgeuse *>(sh->eu_hd.forw)->vu_p;
                } else if (ZU_LIST_IS_EMPTY(&sh->fu_hd)) {
                    vu = sh->vu_p;
                }
            }
        }
        if ((c = vu_coord(vu))) {
            VMOVE(at, c);
            name = "V";
        }
    }
    // The point is found in the primitive's own coordinates and transformed once here, whichever
    // branch supplied it.
    MAT4X3PNT(*pt, mat, at);
    return name;
}

void rt_edit_nmg_labels(int *num_lines, point_t *, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *) {
    if (num_lines) *num_lines = 0;
    if (!pl || max_pl < 1 || !s) return;
    int n = 0;
    rt_nmg_edit *st = state_of(s);
    // Two entries are needed, one for the label at the edge's middle and one for the empty string
    // that ends the list. With room for one entry only the terminator is written.
    if (st && st->es_eu && max_pl >= 2) {
        const fastf_t *a = eu_start(st->es_eu);
        const fastf_t *b = eu_end(st->es_eu);
        if (a && b) {
            point_t mid;
            VADD2(mid, a, b);
            VSCALE(mid, mid, 0.5);
            MAT4X3PNT(pl[0].pt, xform, mid);
            snprintf(pl[0].str, sizeof(pl[0].str), " eu");
            n = 1;
        }
    }
    pl[n].str[0] = '\0';
}

int rt_edit_nmg_edit(struct rt_edit *s) {
    if (!s) return 1;
    rt_nmg_edit *st = state_of(s);
    // The comparison covers a range of generic flags, so it depends on the numeric order of those
    // constants.
    if (s->edflag >= RT_EDIT_PRIM_TRANSLATE && s->edflag <= RT_EDIT_PRIM_ROTATE) {
        // The generic edits rebuild the model through its matrix slot: every pick into the old
        // model (edge, vertex, face and the shell that receives an extrusion) goes with it. The
        // prepared loop lives in a model of its own and stays.
        if (st) {
            st->es_eu = nullptr;
            st->es_s = nullptr;
            st->es_v = nullptr;
            st->es_fu = nullptr;
        }
        bool handled;
        return generic_prim_edit(s, &handled);
    }
    if (!st) return rt_edit_generic_edit(s);
    switch (s->edflag) {
        case ECMD_NMG_EPICK: return 0;
        case ECMD_NMG_EMOVE: return edge_move(s, st);
        case ECMD_NMG_ESPLIT: return edge_split(s, st);
        case ECMD_NMG_EDELETE: return edge_delete(s, st);
        // loop_extrude reports its own failures and returns nothing, so the edit counts as done
        // either way.
        case ECMD_NMG_LEXTRU: loop_extrude(s, st, false); return 0;
        case ECMD_NMG_LEXTRU_DIR: return extrude_dir(s, st);
        case ECMD_NMG_VPICK: return vertex_pick(s, st);
        case ECMD_NMG_VMOVE: return vertex_move(s, st);
        case ECMD_NMG_FPICK: return face_pick(s, st);
        case ECMD_NMG_FMOVE: return face_move(s, st);
        default: return rt_edit_generic_edit(s);
    }
}

int rt_edit_nmg_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case ECMD_NMG_EMOVE: case ECMD_NMG_ESPLIT: case ECMD_NMG_LEXTRU: case ECMD_NMG_VMOVE:
        case ECMD_NMG_FMOVE: case ECMD_NMG_LEXTRU_DIR: {
            point_t stored, view_pt;
            // The mouse position is only stored here. Setting e_mvalid makes the next processing
            // of the edit prefer it over typed values, and if the conversion fails the earlier
            // point is left alone.
            if (!mouse_to_stored(s, mousevec, stored, view_pt)) return 1;
            VMOVE(s->e_mpoint, stored);
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE: case ECMD_NMG_EDEBUG: case ECMD_NMG_ENEXT: case ECMD_NMG_EPREV:
        case ECMD_NMG_ERADIAL: case ECMD_NMG_EDELETE:
            return mouse_scale(s, mousevec);
        case ECMD_NMG_EPICK: {
            if (!s->edit_view) return 1;
            rt_nmg_edit *st = state_of(s);
            model *m = model_of(s);
            point_t axes_view, pt2;
            MAT4X3PNT(axes_view, s->edit_view->gv_model2view, s->axes_pos);
            // The mouse gives x and y in view space; the depth is borrowed from the edit axes, so
            // the point lies at their distance from the viewer.
            VSET(pt2, mousevec[0], mousevec[1], axes_view[2]);
            // A tolerance with zero distance is built for the search in place of the editor's own,
            // which is a length in model space while the search compares points in view space.
            zn_tol tol = {};
            tol.magic = ZN_TOL_MAGIC;
            tol.dist = 0.0;
            tol.dist_sq = 0.0;
            tol.perp = 0.0;
            tol.para = 1.0;
            edge *e = nmg_find_e_nearest_pt2(&m->magic, pt2, s->edit_view->gv_model2view,
                                             vlfree(s), &tol);
            // An edge has several uses; the pick takes the one the edge itself points to, and
            // Next, Prev and Radial move on from there.
            if (e && st) {
                st->es_eu = e->eu_p;
                report_selected(s, st->es_eu);
            } else {
                zu_vls_strcat(s->msgs, "ECMD_NMG_EPICK: unable to find an edge\n");
            }
            // The callback is fired whether or not an edge was found, and a miss leaves the
            // earlier pick in place with a message in msgs.
            rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
            return 0;
        }
        case RT_EDIT_PRIM_TRANSLATE:
            return mouse_translate(s, mousevec);
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

}  // extern "C"

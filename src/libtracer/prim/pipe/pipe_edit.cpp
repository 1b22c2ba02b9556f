// The pipe editor: one selected point, picked by a position or stepped along the chain, moved,
// points inserted before, after or between, deleted, and the diameters and bend radii of one
// point or of the whole pipe set through the pipe's constraint projection.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pipe_edit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// The snap policy: violations are repaired where possible, else the pipe is restored.
constexpr int kSnapPolicy = 2;

// Shared entry to the pipe record: the magic of the internal and then of the record is checked
// before the pointer is handed out, so the other functions here can use the result without a test
// of their own.
rt_pipe_internal *pipe_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *p = static_cast<rt_pipe_internal *>(s->internal.idb_ptr);
    RT_PIPE_CK_MAGIC(p);
    return p;
}

// May be null when no state was created, which is why selected() and select() both test it.
rt_pipe_edit *state_of(rt_edit *s) {
    return static_cast<rt_pipe_edit *>(s->prim_state);
}

// The selection is a bare pointer into the pipe's own point list. Code that frees a point must
// move or clear the selection first or straight after, as delete_point does, or the magic check
// here would read freed memory.
wdb_pipe_pnt *selected(rt_edit *s) {
    rt_pipe_edit *st = state_of(s);
    if (!st || !st->es_pipe_pnt) return nullptr;
    WDB_PIPESEG_CK(st->es_pipe_pnt);
    return st->es_pipe_pnt;
}

// Does nothing without an edit state. The point is not checked, so p must be null or linked into
// this pipe's list.
void select(rt_edit *s, wdb_pipe_pnt *p) {
    if (rt_pipe_edit *st = state_of(s)) st->es_pipe_pnt = p;
}

// Works because the list links `l` are the first member of a point, so a link's address is the
// point's address. Never pass the list head: it is not a point, so callers compare with
// &pip->points first.
wdb_pipe_pnt *pnt(zu_list *l) {
    return reinterpret_cast<wdb_pipe_pnt *>(l);
}

bool empty(const rt_pipe_internal *p) {
    return ZU_LIST_IS_EMPTY(&p->points);
}

// Null for an empty pipe. Without that test the head's forw link, which leads back to the head
// itself, would be taken for a point.
wdb_pipe_pnt *first_pnt(rt_pipe_internal *p) {
    return empty(p) ? nullptr : pnt(p->points.forw);
}

wdb_pipe_pnt *last_pnt(rt_pipe_internal *p) {
    return empty(p) ? nullptr : pnt(p->points.back);
}

// The view's viewing direction in model space; model z without a view.
void view_dir(rt_edit *s, vect_t dir) {
    if (!s->edit_view) {
        VSET(dir, 0.0, 0.0, 1.0);
        return;
    }
    // Only the direction of the viewing axis is wanted, so view z is transformed as a vector and
    // takes no part of the matrix's translation.
    const fastf_t *m = s->edit_view->gv_view2model;
    const vect_t z = {0.0, 0.0, 1.0};
    MAT4X3VEC(dir, m, z);
    if (m[15] != 0.0) VSCALE(dir, dir, 1.0 / m[15]);
}

// The position of Select, Split, Append, Prepend and Move; false when the command stops (with
// its message and key 20 when the count of values is wrong).
bool position(rt_edit *s, point_t pos, const char *missing) {
    // The typed values are turned into base units in place, even when a mouse point is used below.
    // A second call for the same input would scale them again, so each command calls this once.
    VSCALE(s->e_para, s->e_para, s->local2base);
    // A point picked with the mouse wins over typed values. It is taken as it is, since
    // rt_edit_pipe_edit_xy has already put it in the pipe's stored coordinates.
    if (s->e_mvalid) {
        VMOVE(pos, s->e_mpoint);
        return true;
    }
    // With neither a mouse point nor typed values the command just waits: no message, and the pipe
    // is left as it was.
    if (s->e_inpara == 0) return false;
    if (s->e_inpara != 3) {
        report(s, missing);
        return false;
    }
    // Values typed in model coordinates go back through path_inv to the coordinates the points are
    // stored in. Otherwise they are taken as stored coordinates already.
    if (s->model_coords) {
        MAT4X3PNT(pos, s->path_inv, s->e_para);
    } else {
        VMOVE(pos, s->e_para);
    }
    return true;
}

// The memory is zeroed and the magic set here, so the point passes WDB_PIPESEG_CK once linked. It
// belongs to the caller until it is put into a list.
wdb_pipe_pnt *new_pnt(const point_t pos, fastf_t id, fastf_t od, fastf_t bend) {
    auto *p = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "wdb_pipe_pnt"));
    p->l.magic = WDB_PIPESEG_MAGIC;
    VMOVE(p->coord, pos);
    p->id = id;
    p->od = od;
    p->bend_radius = bend;
    return p;
}

// An added point starts with the diameters and bend radius of its neighbour, so only its position
// is new.
wdb_pipe_pnt *copy_sizes(const wdb_pipe_pnt *from, const point_t pos) {
    return new_pnt(pos, from->id, from->od, from->bend_radius);
}

// Checks the pipe with the new point linked in; a bad pipe loses the point again. True when
// the point stays.
bool keep_checked(rt_pipe_internal *pip, wdb_pipe_pnt *p) {
    // The check walks the whole list, so the point has to be linked before it can be judged
    // together with its neighbours.
    if (rt_pipe_check_violations(nullptr, &pip->points, 1) == 0) return true;
    // Unlinked before it is freed, so the list never holds a dead point. After a false result the
    // caller's pointer is dead too and must not be selected.
    zu_list_dequeue(&p->l);
    zu_free(p, "wdb_pipe_pnt");
    return false;
}

// Hands `req` to the constraint projection with the snap policy; a refusal's message goes to
// msgs. The projection's result.
int project(rt_edit *s, const rt_pipe_edit_request &req) {
    // The result owns a message string, so init and free have to enclose each use. The message is
    // copied to msgs before the free.
    rt_constraint_edit_result result;
    rt_constraint_edit_result_init(&result);
    const rt_constraint_edit_policy policy = {kSnapPolicy, 0};
    const int ret = rt_pipe_project_apply(&result, &s->internal, &req, &policy);
    if (ret && zu_vls_strlen(&result.message))
        zu_vls_printf(s->msgs, "%s\n", zu_vls_cstr(&result.message));
    rt_constraint_edit_result_free(&result);
    return ret;
}

int select_point(rt_edit *s, rt_pipe_internal *pip) {
    point_t pos;
    // When no position is given the earlier selection stays as it was.
    if (!position(s, pos, "x y z coordinates required for segment selection\n")) return 0;
    if (empty(pip)) {
        select(s, nullptr);
        return report(s, "No PIPE segment selected\n");
    }
    vect_t dir;
    view_dir(s, dir);
    wdb_pipe_pnt *best = nullptr;
    // Larger than any distance expected, so the first point measured becomes the best one so far.
    fastf_t best_d = 1e73;
    for (zu_list *l = pip->points.forw; l != &pip->points; l = l->forw) {
        wdb_pipe_pnt *p = pnt(l);
        WDB_PIPESEG_CK(p);
        // The distance is measured to the line through the position along the viewing direction,
        // not to the position itself. A point far behind the cursor in depth can thus be picked,
        // because only its offset across the view counts.
        const fastf_t d = zg_dist_line3_pnt3(pos, dir, p->coord);
        // Strictly less, so on a tie the earlier point wins: with distances 3, 1 and 1 the second
        // point is picked.
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    select(s, best);
    if (best) rt_pipe_pnt_print(best, s->base2local);
    return 0;
}

// Moves the selection one link along the chain. The list is a ring through its head, so reaching
// the head means the end was passed; the selection then stays put rather than wrapping round.
int step(rt_edit *s, rt_pipe_internal *pip, bool forward) {
    wdb_pipe_pnt *sel = selected(s);
    if (!sel) return report(s, "No Pipe Segment selected\n", 1);
    zu_list *to = forward ? sel->l.forw : sel->l.back;
    if (to == &pip->points)
        return report(s, forward ? "Current segment is the last\n" : "Current segment is the first\n",
                      1);
    select(s, pnt(to));
    return 0;
}

// The point is not written here. The request names it by its index in the list and the projection
// decides on the new place; a refusal shows up in msgs, while the return value is 0 either way.
int move_point(rt_edit *s, rt_pipe_internal *pip) {
    wdb_pipe_pnt *sel = selected(s);
    if (!sel) return report(s, "No pipe segment selected\n");
    point_t pos;
    if (!position(s, pos, "x y z coordinates required for segment movement\n")) return 0;
    rt_pipe_edit_request req = {};
    req.kind = 0;
    req.index = rt_pipe_get_i_seg(pip, sel);
    VMOVE(req.pos, pos);
    project(s, req);
    return 0;
}

// Append (after the selection or at the end) and Prepend (before it or at the front).
int insert_point(rt_edit *s, rt_pipe_internal *pip, bool append) {
    point_t pos;
    if (!position(s, pos, append ? "x y z coordinates required for 'append segment'\n"
                                 : "x y z coordinates required for 'prepend segment'\n"))
        return 0;
    // There is no neighbour to copy sizes from, so the first point gets fixed ones: no bore, outer
    // diameter 30 and bend radius 40. One point alone is not put through the violation check.
    if (empty(pip)) {
        wdb_pipe_pnt *p = new_pnt(pos, 0.0, 30.0, 40.0);
        zu_list_insert(&pip->points, &p->l);
        // Append selects its new point, so a run of appends follows on from one another. Prepend
        // leaves the selection alone.
        if (append) select(s, p);
        return 0;
    }
    wdb_pipe_pnt *sel = selected(s);
    // Without a selection the new point goes to the matching end of the pipe: after the last point
    // for append, before the first for prepend. Neither lookup can be null, as the empty pipe was
    // handled above.
    wdb_pipe_pnt *from = sel ? sel : (append ? last_pnt(pip) : first_pnt(pip));
    wdb_pipe_pnt *p = copy_sizes(from, pos);
    if (append) {
        zu_list_append(&from->l, &p->l);
    } else {
        zu_list_insert(&from->l, &p->l);
    }
    // The check must come first in this condition: when it fails the point has been freed, and the
    // short circuit keeps it from being selected.
    if (keep_checked(pip, p) && append) select(s, p);
    return 0;
}

int split_segment(rt_edit *s, rt_pipe_internal *pip) {
    wdb_pipe_pnt *sel = selected(s);
    if (!sel) return report(s, "No pipe segment selected\n");
    point_t pos;
    if (!position(s, pos, "x y z coordinates required for segment split\n")) return 0;
    // A split needs a following point to average with. After the last point comes the list head,
    // which is not a point.
    if (sel->l.forw == &pip->points) {
        zu_log("pipe_split_pnt: cannot split after the last point\n");
        return 0;
    }
    const wdb_pipe_pnt *next = pnt(sel->l.forw);
    // The sizes are halfway between the two neighbours: outer diameters 20 and 30 give 25. The
    // position is used as given and need not lie on the segment.
    wdb_pipe_pnt *p = new_pnt(pos, 0.5 * (sel->id + next->id), 0.5 * (sel->od + next->od),
                              0.5 * (sel->bend_radius + next->bend_radius));
    zu_list_append(&sel->l, &p->l);
    // The result is not needed, since a refused point is already gone and the selection stays on
    // the point before the split.
    keep_checked(pip, p);
    return 0;
}

int delete_point(rt_edit *s, rt_pipe_internal *pip) {
    wdb_pipe_pnt *sel = selected(s);
    if (!sel) return report(s, "No pipe segment selected\n");
    // When both neighbours are the list head, this is the only point, and a pipe must keep one.
    if (sel->l.forw == &pip->points && sel->l.back == &pip->points) {
        zu_vls_strcat(s->msgs, "Cannot delete last point in pipe\n");
        return 0;
    }
    // The neighbours are noted before the point is unlinked: prev is where it goes back if the
    // deletion is refused, and one of the two becomes the new selection.
    zu_list *prev = sel->l.back;
    zu_list *next = sel->l.forw;
    zu_list_dequeue(&sel->l);
    if (rt_pipe_check_violations(nullptr, &pip->points, 1) != 0) {
        zu_vls_strcat(s->msgs, "Cannot delete this point, it will result in an illegal pipe\n");
        // Puts the point back exactly where it was. When prev is the list head this makes it the
        // first point again. It is still selected, as the selection was not touched.
        zu_list_append(prev, &sel->l);
        return 0;
    }
    zu_free(sel, "wdb_pipe_pnt");
    // The selection moves to the previous point, or to the next when the first was deleted. In a
    // pipe A B C, deleting B selects A and deleting A selects B. One of the two is a real point,
    // since the only-point case has returned.
    select(s, pnt(prev != &pip->points ? prev : next));
    return 0;
}

// The size kinds: 0 outer diameter, 1 inner diameter, 2 bend radius.
int size_kind(int code) {
    switch (code) {
        case ECMD_PIPE_SET_POINT_OD: case ECMD_PIPE_SET_OD: return 0;
        case ECMD_PIPE_SET_POINT_ID: case ECMD_PIPE_SET_ID: return 1;
        default: return 2;
    }
}

fastf_t size_of(const wdb_pipe_pnt *p, int kind) {
    return kind == 0 ? p->od : (kind == 1 ? p->id : p->bend_radius);
}

int set_size(rt_edit *s, rt_pipe_internal *pip) {
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    // Only a freshly typed value is in local units, so only then is it converted.
    if (s->e_inpara == 1) VSCALE(s->e_para, s->e_para, s->local2base);
    const int kind = size_kind(s->edflag);
    // The typed value is checked whatever the count of values.
    if (kind == 1) {
        // Zero is allowed for the inner diameter alone, where it means a pipe without a bore.
        if (s->e_para[0] < 0.0) return refuse(s, "ERROR: SCALE FACTOR < 0\n");
    } else if (!(s->e_para[0] > 0.0)) {
        // Written as a negated test so that a value that is not a number is refused too.
        return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
    }
    const bool one_point = s->edflag == ECMD_PIPE_SET_POINT_OD ||
                           s->edflag == ECMD_PIPE_SET_POINT_ID ||
                           s->edflag == ECMD_PIPE_SET_POINT_BEND;
    wdb_pipe_pnt *sel = selected(s);
    if (one_point && !sel) {
        zu_vls_strcat(s->msgs, "pscale: no pipe segment selected for scaling\n");
        return 1;
    }
    // Without a typed value the factor already in es_scale is used. A typed value is an absolute
    // size and is turned into a factor below.
    fastf_t f = s->es_scale;
    if (s->e_inpara == 1) {
        fastf_t ref = 0.0;
        if (one_point) {
            ref = size_of(sel, kind);
        } else {
            // The whole pipe is scaled by one factor, so one size has to serve as reference: the
            // first one above zero. Points of size zero before it are passed over, as they cannot
            // be divided by.
            for (zu_list *l = pip->points.forw; l != &pip->points; l = l->forw) {
                const fastf_t v = size_of(pnt(l), kind);
                if (v > 0.0) {
                    ref = v;
                    break;
                }
            }
        }
        if (ref > 0.0) {
            // path_mat[15] brings the typed size to stored size. With an entry of 1, a typed 30
            // and a reference of 20 the factor is 1.5.
            f = s->e_para[0] * s->path_mat[15] / ref;
        } else {
            if (s->edflag == ECMD_PIPE_SET_OD) {
                zu_vls_strcat(s->msgs, "Entire pipe solid has zero OD!\n");
                return 1;
            }
            f = -(s->e_para[0] * s->path_mat[15]);
        }
        s->es_scale = f;
    }
    rt_pipe_edit_request req = {};
    if (one_point) {
        // One point's request carries the resulting size, not the factor: an outer diameter of 20
        // with factor 1.5 asks for 30. The kinds are 4, 5 and 6 for outer diameter, inner diameter
        // and bend radius.
        req.kind = 4 + kind;
        req.index = rt_pipe_get_i_seg(pip, sel);
        req.value = size_of(sel, kind) * f;
    } else {
        // The whole pipe's request carries the factor itself, with -1 in place of a point index.
        // The kinds run from 7 to 9 in the same order as above.
        req.kind = 7 + kind;
        req.index = -1;
        req.value = f;
    }
    return project(s, req);
}

// Dispatches on edflag. The position commands answer 0 even when their change is refused, whereas
// the size commands pass on the projection's result.
int pipe_edit(rt_edit *s) {
    rt_pipe_internal *pip = pipe_of(s);
    switch (s->edflag) {
        case ECMD_PIPE_SELECT_POINT: return select_point(s, pip);
        case ECMD_PIPE_NEXT_POINT: return step(s, pip, true);
        case ECMD_PIPE_PREV_POINT: return step(s, pip, false);
        case ECMD_PIPE_MOVE_POINT: return move_point(s, pip);
        case ECMD_PIPE_APPEND_POINT: return insert_point(s, pip, true);
        case ECMD_PIPE_PREPEND_POINT: return insert_point(s, pip, false);
        case ECMD_PIPE_SPLIT_SEGMENT: return split_segment(s, pip);
        case ECMD_PIPE_DELETE_POINT: return delete_point(s, pip);
        case ECMD_PIPE_SET_POINT_OD: case ECMD_PIPE_SET_POINT_ID: case ECMD_PIPE_SET_POINT_BEND:
        case ECMD_PIPE_SET_OD: case ECMD_PIPE_SET_ID: case ECMD_PIPE_SET_BEND:
            return set_size(s, pip);
        default:
            return rt_edit_generic_edit(s);
    }
}

void pipe_mode(rt_edit *s, int code) {
    // Runs first, so that the edmode and edflag values set in the cases below are the ones that
    // last.
    select_generic(s, code);
    const char *none = "No Pipe Segment selected\n";
    switch (code) {
        case ECMD_PIPE_SELECT_POINT:
            s->edmode = 5;
            break;
        case ECMD_PIPE_APPEND_POINT:
        case ECMD_PIPE_PREPEND_POINT:
            s->edmode = 1;
            break;
        case ECMD_PIPE_MOVE_POINT:
            // Moving needs a selected point, so without one the mode is dropped at once and
            // fire_selected is not reached.
            if (!selected(s)) {
                zu_vls_strcat(s->msgs, none);
                s->edflag = 0;
                s->edmode = -1;
                return;
            }
            s->edmode = 1;
            break;
        case ECMD_PIPE_DELETE_POINT:
            // Deleting needs no position or value, so it is carried out at once instead of waiting
            // for input.
            rt_edit_process(s);
            break;
        case ECMD_PIPE_NEXT_POINT:
        case ECMD_PIPE_PREV_POINT: {
            wdb_pipe_pnt *sel = selected(s);
            if (!sel) {
                zu_vls_strcat(s->msgs, none);
                return;
            }
            const bool fwd = code == ECMD_PIPE_NEXT_POINT;
            zu_list *to = fwd ? sel->l.forw : sel->l.back;
            if (to == &pipe_of(s)->points) {
                zu_vls_strcat(s->msgs,
                              fwd ? "Current segment is the last\n" : "Current segment is the first\n");
                return;
            }
            select(s, pnt(to));
            rt_pipe_pnt_print(pnt(to), s->base2local);
            // The step has already been made here. If edflag still held the Next or Previous code,
            // a run of rt_edit_pipe_edit would step a second time.
            s->edflag = 0;
            s->edmode = -1;
            rt_edit_process(s);
            break;
        }
        case ECMD_PIPE_SET_POINT_OD:
        case ECMD_PIPE_SET_POINT_ID:
        case ECMD_PIPE_SET_POINT_BEND:
            if (!selected(s)) {
                zu_vls_strcat(s->msgs, none);
                s->edflag = 0;
                s->edmode = -1;
                return;
            }
            s->edmode = 2;
            break;
        // Unlike the single-point sizes above, these work on all points and so need no selection.
        case ECMD_PIPE_SET_OD:
        case ECMD_PIPE_SET_ID:
        case ECMD_PIPE_SET_BEND:
            s->edmode = 2;
            break;
        default:
            break;
    }
    fire_selected(s);
}

// The first row is the title and the last one closes the table; neither has a callback. The other
// rows share pipe_mode and differ by the code it is passed.
edit_menu_row pipe_menu[] = {
    {"PIPE MENU", nullptr, 0},
    {"Select Point", pipe_mode, ECMD_PIPE_SELECT_POINT},
    {"Next Point", pipe_mode, ECMD_PIPE_NEXT_POINT},
    {"Previous Point", pipe_mode, ECMD_PIPE_PREV_POINT},
    {"Move Point", pipe_mode, ECMD_PIPE_MOVE_POINT},
    {"Delete Point", pipe_mode, ECMD_PIPE_DELETE_POINT},
    {"Append Point", pipe_mode, ECMD_PIPE_APPEND_POINT},
    {"Prepend Point", pipe_mode, ECMD_PIPE_PREPEND_POINT},
    {"Set Point OD", pipe_mode, ECMD_PIPE_SET_POINT_OD},
    {"Set Point ID", pipe_mode, ECMD_PIPE_SET_POINT_ID},
    {"Set Point Bend", pipe_mode, ECMD_PIPE_SET_POINT_BEND},
    {"Set Pipe OD", pipe_mode, ECMD_PIPE_SET_OD},
    {"Set Pipe ID", pipe_mode, ECMD_PIPE_SET_ID},
    {"Set Pipe Bend", pipe_mode, ECMD_PIPE_SET_BEND},
    {"", nullptr, 0},
};

constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
// The argument tables of the commands below. A position has no limits, while the sizes have a
// lower limit of 0 and no upper one. set_size does its own check, which accepts zero only for the
// inner diameter.
constexpr rt_edit_param_desc kPt[] = {param("pt", "Point X Y Z", RT_EDIT_PARAM_POINT, 0, kNL, kNL,
                                            "length")};
constexpr rt_edit_param_desc kOd[] = {param("od", "Outer Diameter", RT_EDIT_PARAM_SCALAR, 0, 0,
                                            kNL, "length")};
constexpr rt_edit_param_desc kId[] = {param("id", "Inner Diameter", RT_EDIT_PARAM_SCALAR, 0, 0,
                                            kNL, "length")};
constexpr rt_edit_param_desc kBend[] = {param("bend_radius", "Bend Radius", RT_EDIT_PARAM_SCALAR,
                                              0, 0, kNL, "length")};
// The count in front of each argument table must match that table's length; commands without
// arguments have 0 and a null table.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_PIPE_SELECT_POINT, "Select Point", "select", 1, kPt, 1, 5, nullptr},
    {ECMD_PIPE_NEXT_POINT, "Next Point", "select", 0, nullptr, 0, 6, nullptr},
    {ECMD_PIPE_PREV_POINT, "Previous Point", "select", 0, nullptr, 0, 7, nullptr},
    {ECMD_PIPE_MOVE_POINT, "Move Point", "point", 1, kPt, 1, 8, nullptr},
    {ECMD_PIPE_DELETE_POINT, "Delete Point", "point", 0, nullptr, 0, 9, nullptr},
    {ECMD_PIPE_APPEND_POINT, "Append Point", "point", 1, kPt, 1, 10, nullptr},
    {ECMD_PIPE_PREPEND_POINT, "Prepend Point", "point", 1, kPt, 1, 11, nullptr},
    {ECMD_PIPE_SPLIT_SEGMENT, "Split Segment", "point", 1, kPt, 1, 12, nullptr},
    {ECMD_PIPE_SET_POINT_OD, "Set Point OD", "point", 1, kOd, 1, 20, nullptr},
    {ECMD_PIPE_SET_POINT_ID, "Set Point ID", "point", 1, kId, 1, 30, nullptr},
    {ECMD_PIPE_SET_POINT_BEND, "Set Point Bend", "point", 1, kBend, 1, 40, nullptr},
    {ECMD_PIPE_SET_OD, "Set Pipe OD", "pipe", 1, kOd, 1, 50, nullptr},
    {ECMD_PIPE_SET_ID, "Set Pipe ID", "pipe", 1, kId, 1, 60, nullptr},
    {ECMD_PIPE_SET_BEND, "Set Pipe Bend", "pipe", 1, kBend, 1, 70, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"pipe", "Pipe", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

// The state starts zeroed, so no point is selected.
void *rt_edit_pipe_prim_edit_create(struct rt_edit *) {
    return zu_calloc(1, sizeof(rt_pipe_edit), "rt_pipe_edit");
}

// Frees only the state. The selected point belongs to the pipe and is left alone.
void rt_edit_pipe_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "rt_pipe_edit");
}

void rt_edit_pipe_prim_edit_reset(struct rt_edit *s) {
    if (s) select(s, nullptr);
}

void rt_edit_pipe_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    pipe_mode(s, mode);
}

struct edit_menu_row *rt_edit_pipe_menu_item(const struct zn_tol *) {
    return pipe_menu;
}

const struct rt_edit_prim_desc *rt_edit_pipe_edit_desc(void) {
    return &kDesc;
}

// The keypoint is the selected point, else the first one. It is written to pt after going through
// mat; the return value is only its label, or null for missing arguments.
const char *rt_edit_pipe_keypoint(point_t *pt, const char *, const mat_t mat, struct rt_edit *s,
                                  const struct zn_tol *) {
    if (!s || !pt || !mat) return nullptr;
    rt_pipe_internal *pip = pipe_of(s);
    wdb_pipe_pnt *p = selected(s);
    if (!p) p = first_pnt(pip);
    // A pipe without points has the origin, through the matrix, as its keypoint.
    point_t at = {0.0, 0.0, 0.0};
    if (p) VMOVE(at, p->coord);
    MAT4X3PNT(*pt, mat, at);
    return "V";
}

void rt_edit_pipe_labels(int *num_lines, point_t *, struct rt_point_labels *pl, int max_pl,
                         const mat_t xform, struct rt_edit *s, const struct zn_tol *) {
    if (num_lines) *num_lines = 0;
    if (!pl || max_pl < 1 || !s) return;
    int n = 0;
    wdb_pipe_pnt *p = selected(s);
    // Two entries are needed, one for the label and one for the empty string that ends the list.
    // With room for one, only the end mark is written.
    if (p && max_pl >= 2) {
        MAT4X3PNT(pl[0].pt, xform, p->coord);
        pl[0].str[0] = 'p';
        pl[0].str[1] = 't';
        pl[0].str[2] = '\0';
        n = 1;
    }
    pl[n].str[0] = '\0';
}

int rt_edit_pipe_edit(struct rt_edit *s) {
    if (!s) return 1;
    // A range test, so it relies on the generic commands having neighbouring codes from translate
    // to rotate.
    if (s->edflag >= RT_EDIT_PRIM_TRANSLATE && s->edflag <= RT_EDIT_PRIM_ROTATE) {
        // A generic edit acts on the pipe as a whole, so the point selection is dropped before it
        // runs.
        select(s, nullptr);
        bool handled;
        return generic_prim_edit(s, &handled);
    }
    return pipe_edit(s);
}

int rt_edit_pipe_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case ECMD_PIPE_SELECT_POINT: case ECMD_PIPE_SPLIT_SEGMENT: case ECMD_PIPE_APPEND_POINT:
        case ECMD_PIPE_PREPEND_POINT: case ECMD_PIPE_MOVE_POINT: {
            point_t stored, view_pt;
            // A failed conversion leaves the stored mouse point and its flag untouched.
            if (!mouse_to_stored(s, mousevec, stored, view_pt)) return 1;
            VMOVE(s->e_mpoint, stored);
            // Set after the point is stored. This flag is what makes position() use the mouse
            // point ahead of typed values when the edit is run next.
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE: case ECMD_PIPE_DELETE_POINT: case ECMD_PIPE_NEXT_POINT:
        case ECMD_PIPE_PREV_POINT: case ECMD_PIPE_SET_POINT_OD: case ECMD_PIPE_SET_POINT_ID:
        case ECMD_PIPE_SET_POINT_BEND: case ECMD_PIPE_SET_OD: case ECMD_PIPE_SET_ID:
        case ECMD_PIPE_SET_BEND:
            return mouse_scale(s, mousevec);
        case RT_EDIT_PRIM_TRANSLATE:
            return mouse_translate(s, mousevec);
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

}  // extern "C"

// Editing of the metaball control point by control point: threshold and method, picking and
// stepping the selected point, moving, adding and deleting points, their field strength and
// blobbiness, the menu, the mouse edits and the parameter text.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/metaball_edit.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>

#include "edit/edit_private.h"

using namespace rt_edit_impl;

namespace {

// Applies edit commands to the metaball held in the edit context, most of them to one selected
// control point. A menu choice or the mode slot goes through select_mode, which records the
// command in edflag; typed numbers arrive in e_para with their count in e_inpara, and mouse picks
// in e_mpoint. rt_edit_metaball_edit then dispatches on edflag to the helper that changes the
// record. The selection lives in the context's own state, apart from the record, so code that
// needs it must fetch it through selected(). The parameter text is a second way in and replaces
// all points at once.
rt_metaball_internal *metaball_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *mb = static_cast<rt_metaball_internal *>(ip->idb_ptr);
    RT_METABALL_CK_MAGIC(mb);
    return mb;
}

// May be null when the context has no metaball state; selected and set_selected both allow for
// that.
rt_metaball_edit *state_of(rt_edit *s) {
    return static_cast<rt_metaball_edit *>(s->prim_state);
}

// The selected control point. Reading parameter text frees every point while a context may still
// hold one of them, so the selection is looked up in the point list before every use; one not
// found counts as no point selected (and is dropped).
wdb_metaball_pnt *selected(rt_edit *s, rt_metaball_internal *mb) {
    rt_metaball_edit *st = state_of(s);
    if (!st || !st->es_metaball_pnt) return nullptr;
    for (zu_list *l = mb->points.forw; l != &mb->points; l = l->forw) {
        // Only addresses are compared here. The remembered point may already be freed, so its
        // contents must not be read until it has been found on the list.
        if (l == &st->es_metaball_pnt->l) {
            ZU_CK_MAGIC(st->es_metaball_pnt, WDB_METABALLPT_MAGIC, "wdb_metaball_pnt");
            return st->es_metaball_pnt;
        }
    }
    st->es_metaball_pnt = nullptr;
    return nullptr;
}

// Passing null drops the selection. The pointer is only borrowed: the record's list owns the
// point.
void set_selected(rt_edit *s, wdb_metaball_pnt *p) {
    if (state_of(s)) state_of(s)->es_metaball_pnt = p;
}

// The point is not linked yet; the caller chooses where it goes, which differs between add_point
// and the parameter reader.
wdb_metaball_pnt *new_point(const point_t pos, fastf_t strength, fastf_t blobbiness) {
    auto *p = static_cast<wdb_metaball_pnt *>(
        zu_calloc(1, sizeof(wdb_metaball_pnt), "wdb_metaball_pnt"));
    p->l.magic = WDB_METABALLPT_MAGIC;
    p->field_strength = strength;
    p->blobbiness = blobbiness;
    VMOVE(p->position, pos);
    return p;
}

void free_points(rt_metaball_internal *mb) {
    while (!ZU_LIST_IS_EMPTY(&mb->points)) {
        // The link is freed as if it were the point, which works because l sits at the start of
        // wdb_metaball_pnt. The casts from zu_list in the rest of the code rely on the same
        // layout.
        zu_list *l = mb->points.forw;
        zu_list_dequeue(l);
        zu_free(l, "wdb_metaball_pnt");
    }
}

// Besides reporting, it discards the typed values by clearing e_inpara, so a refused number is not
// picked up by the next run. Returns 1 so callers can return its result directly.
int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

// The view's z axis in model space.
void view_direction(vect_t dir, const zview *v) {
    const vect_t z = {0.0, 0.0, 1.0};
    // Transformed as a vector, so the view's translation does not enter into the direction.
    MAT4X3VEC(dir, v->gv_view2model, z);
}

int select_point(rt_edit *s, rt_metaball_internal *mb) {
    point_t pick;
    // A mouse pick wins over typed coordinates and is used as it stands, without unit conversion.
    // With neither a pick nor typed numbers there is nothing to do, which is no error.
    if (s->e_mvalid) {
        VMOVE(pick, s->e_mpoint);
    } else if (s->e_inpara == 0) {
        return 0;
    } else if (s->e_inpara != 3) {
        zu_vls_strcat(s->msgs, "x y z coordinates required for control point selection\n");
        fire(s, RT_EDIT_KEY_REFUSED);
        return 0;
    } else {
        // Converts in place, so e_para holds base units from here on. In an inch database, with a
        // factor of 25.4, typed 1 2 3 becomes 25.4 50.8 76.2.
        VSCALE(s->e_para, s->e_para, s->local2base);
        VMOVE(pick, s->e_para);
    }
    // The line of sight is the view's: without a view nothing can be picked.
    if (!s->edit_view) return 1;
    vect_t dir;
    view_direction(dir, s->edit_view);
    wdb_metaball_pnt *best = nullptr;
    // Larger than any distance expected in a model, so the first point normally replaces it. The
    // strict comparison below lets the earlier point in the list win a tie.
    fastf_t best_d = 1e73;
    for (zu_list *l = mb->points.forw; l != &mb->points; l = l->forw) {
        auto *p = reinterpret_cast<wdb_metaball_pnt *>(l);
        // Distance is measured to the whole line through the pick along the view direction, so
        // depth does not count: a point far behind the pick but on the line beats a nearer one off
        // to the side.
        const fastf_t d = zg_dist_line3_pnt3(pick, dir, p->position);
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    // Also stores a null result, so a pick that finds nothing clears the previous selection.
    set_selected(s, best);
    if (!best) {
        zu_vls_strcat(s->msgs, "No METABALL control point selected\n");
        fire(s, RT_EDIT_KEY_REFUSED);
        return 0;
    }
    rt_metaball_pnt_print(best, s->base2local);
    return 0;
}

int move_point(rt_edit *s, rt_metaball_internal *mb) {
    wdb_metaball_pnt *p = selected(s, mb);
    if (!p) {
        zu_log("Must select a point to move");
        return 0;
    }
    if (s->e_inpara != 3) {
        zu_log("Must provide dx dy dz");
        return 0;
    }
    VSCALE(s->e_para, s->e_para, s->local2base);
    // The typed values are an offset, not a target: 1 0 0 moves the point from x = 5 to x = 6 in a
    // millimetre database, and running it again moves it to 7.
    VADD2(p->position, p->position, s->e_para);
    return 0;
}

// Threshold, method, strength and blobbiness have no unit: the typed value is taken as it is in
// every database unit (only a millimetre database would give the same result if it were
// converted).
int set_value(rt_edit *s, rt_metaball_internal *mb) {
    const bool given = s->e_inpara == 1;
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    // NaN is no factor either.
    if (given && !(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
    const fastf_t v = s->e_para[0];
    // The context's scale multiplies the typed factor in the two scale commands only; a scale that
    // is zero or negligible counts as 1. With typed 2 and es_scale 1.5, a strength of 4 becomes 4
    // * 3 = 12.
    const fastf_t m = (s->es_scale > SMALL_FASTF) ? s->es_scale : 1.0;
    wdb_metaball_pnt *p = selected(s, mb);
    switch (s->edflag) {
        case ECMD_METABALL_SCALE_BLOBBINESS:
            if (v < 0.0) return refuse(s, "ERROR: SCALE FACTOR < 0\n");
            // Unlike refuse, this exit leaves e_inpara standing, so the typed factor is still
            // there afterwards.
            if (!given || !p) {
                zu_vls_strcat(s->msgs, "pscale: no metaball point selected for scaling blobbiness\n");
                return 1;
            }
            p->blobbiness *= v * m;
            return 0;
        case ECMD_METABALL_SET_BLOBBINESS:
            if (!given || !p) {
                zu_vls_strcat(s->msgs, "no metaball point selected for setting blobbiness\n");
                return 1;
            }
            if (v < 0.0) return refuse(s, "ERROR: blobbiness value must be >= 0\n");
            // Assigned outright: neither the old blobbiness nor the context's scale enters into
            // it.
            p->blobbiness = v;
            return 0;
        case ECMD_METABALL_SET_THRESHOLD:
            if (v < 0.0) return refuse(s, "ERROR: SCALE FACTOR < 0\n");
            // Threshold and method belong to the whole metaball, so these two cases need no
            // selected point.
            mb->threshold = v;
            return 0;
        case ECMD_METABALL_SET_METHOD:
            if (v < 0.0) return refuse(s, "ERROR: SCALE FACTOR < 0\n");
            mb->method = rt_edit_para_to_int(v);
            return 0;
        default:  // ECMD_METABALL_SCALE_STRENGTH
            // Written as a negation so that NaN, which fails every comparison, is refused as well.
            if (!(v > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            if (!given || !p) {
                zu_vls_strcat(s->msgs, "pscale: no metaball point selected for scaling strength\n");
                return 1;
            }
            p->field_strength *= v * m;
            return 0;
    }
}

int delete_point(rt_edit *s, rt_metaball_internal *mb) {
    wdb_metaball_pnt *p = selected(s, mb);
    if (!p) {
        zu_log("No point selected");
        return 0;
    }
    // The neighbour must be chosen while the point is still linked. The previous point is
    // preferred, then the next: from A B C, deleting B selects A and deleting A selects B. The
    // list is circular, so reaching &mb->points means there is no neighbour on that side.
    zu_list *next = nullptr;
    if (p->l.back != &mb->points)
        next = p->l.back;
    else if (p->l.forw != &mb->points)
        next = p->l.forw;
    // The selection moves before the memory is released, so the context never holds the freed
    // point. For the last remaining point this stores null.
    set_selected(s, reinterpret_cast<wdb_metaball_pnt *>(next));
    zu_list_dequeue(&p->l);
    zu_free(p, "wdb_metaball_pnt");
    if (!next) zu_log("WARNING: Last point of this metaball has been deleted.");
    return 0;
}

int add_point(rt_edit *s, rt_metaball_internal *mb) {
    if (s->e_inpara != 3) {
        zu_log("Must provide x y z");
        return 0;
    }
    VSCALE(s->e_para, s->e_para, s->local2base);
    // A new point starts with strength 1 and blobbiness 0, whereas a point line in the parameter
    // text that leaves these out gets 1 for both.
    wdb_metaball_pnt *p = new_point(s->e_para, 1.0, 0.0);
    // Right after the first point (the head when the list is empty).
    zu_list_append(mb->points.forw, &p->l);
    // The new point becomes the selected one, so a following move, scale or delete acts on it.
    set_selected(s, p);
    return 0;
}

// Declared ahead because the menu table needs its address, while its definition depends on
// select_mode further down.
void metaball_ed(rt_edit *s, int code);

// Each command row pairs its text with the handler and the code the handler receives. The first
// row is only a title and the empty row closes the table, so new commands go between them.
edit_menu_row metaball_menu[] = {
    {"METABALL MENU", nullptr, 0},
    {"Set Threshold", metaball_ed, ECMD_METABALL_SET_THRESHOLD},
    {"Set Render Method", metaball_ed, ECMD_METABALL_SET_METHOD},
    {"Select Point", metaball_ed, ECMD_METABALL_SELECT_POINT},
    {"Next Point", metaball_ed, ECMD_METABALL_NEXT_POINT},
    {"Previous Point", metaball_ed, ECMD_METABALL_PREV_POINT},
    {"Move Point", metaball_ed, ECMD_METABALL_MOVE_POINT},
    {"Scale Point Field Strength", metaball_ed, ECMD_METABALL_SCALE_STRENGTH},
    {"Scale Point Blobbiness", metaball_ed, ECMD_METABALL_SCALE_BLOBBINESS},
    {"Set Point Blobbiness", metaball_ed, ECMD_METABALL_SET_BLOBBINESS},
    {"Delete Point", metaball_ed, ECMD_METABALL_DELETE_POINT},
    {"Add Point", metaball_ed, ECMD_METABALL_ADD_POINT},
    {"", nullptr, 0},
};

// The mode selection shared by the menu handler and the mode slot; `process` runs the commands
// that the menu runs at once. False when the selection ended without key 30.
bool select_mode(rt_edit *s, int code, bool process) {
    // Set before any case runs, because processing the context dispatches on edflag. The mode
    // computed here is a default that several cases below replace.
    s->edflag = code;
    s->edmode = generic_edmode(code);
    rt_metaball_internal *mb = metaball_of(&s->internal);
    wdb_metaball_pnt *p = selected(s, mb);
    switch (code) {
        case ECMD_METABALL_SCALE_BLOBBINESS:
        case ECMD_METABALL_SET_THRESHOLD:
        case ECMD_METABALL_SET_METHOD:
            s->edmode = 2;
            break;
        case ECMD_METABALL_SET_BLOBBINESS:
        case ECMD_METABALL_SCALE_STRENGTH:
            s->edmode = 2;
            // Checked on entry, so the user hears about a missing selection before typing a value.
            // edflag 0 with edmode -1 leaves no command active.
            if (!p) {
                zu_vls_strcat(s->msgs, "No Metaball Point selected\n");
                s->edflag = 0;
                s->edmode = -1;
                return false;
            }
            break;
        case ECMD_METABALL_NEXT_POINT:
        case ECMD_METABALL_PREV_POINT: {
            if (!p) {
                zu_vls_strcat(s->msgs, "No Metaball Point selected\n");
                return false;
            }
            const bool next = code == ECMD_METABALL_NEXT_POINT;
            zu_list *n = next ? p->l.forw : p->l.back;
            // Stepping does not wrap round: meeting the list head means the current point is the
            // first or last one, and the selection stays where it is.
            if (n == &mb->points) {
                zu_vls_strcat(s->msgs, next ? "Current point is the last\n"
                                            : "Current point is the first\n");
                return false;
            }
            auto *np = reinterpret_cast<wdb_metaball_pnt *>(n);
            set_selected(s, np);
            rt_metaball_pnt_print(np, s->base2local);
            // The step is complete once the selection has moved, so the command is cleared before
            // processing; rt_edit_metaball_edit then finds edflag 0 and changes nothing.
            s->edflag = 0;
            s->edmode = -1;
            if (process) rt_edit_process(s);
            break;
        }
        case ECMD_METABALL_SELECT_POINT:
            s->edmode = 5;
            break;
        case ECMD_METABALL_MOVE_POINT:
            if (!p) {
                zu_vls_strcat(s->msgs, "No Metaball Point selected\n");
                s->edflag = 0;
                s->edmode = -1;
                return false;
            }
            if (process) rt_edit_process(s);
            break;
        case ECMD_METABALL_DELETE_POINT:
            // No selection test is needed here, since delete_point looks the point up itself and
            // logs when there is none.
            if (process) rt_edit_process(s);
            break;
        default:
            break;
    }
    return true;
}

void metaball_ed(rt_edit *s, int code) {
    if (!s) return;
    if (!select_mode(s, code, true)) return;
    int selected_cmd = 1;
    fire(s, RT_EDIT_KEY_STATE, &selected_cmd);
}

// One line of `text` from `pos`; false when none is left. `term` ends lines, `step` skips it.
bool next_line(const std::string &text, size_t &pos, std::string &line, const std::string &term) {
    // For "a\nb" with term "\n", pos goes 0, 2, 3 and then the call returns false. A terminator at
    // the very end does not produce an extra empty line, but an empty line in the middle is
    // returned as such.
    if (pos >= text.size()) return false;
    const size_t end = text.find(term, pos);
    line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = (end == std::string::npos) ? text.size() : end + term.size();
    return true;
}

// The part of a line after its last ':' (the whole line without one).
const char *after_colon(const std::string &line) {
    // The pointer leads into the line's own buffer, so it is good only until that string is
    // changed. "method: 2" yields " 2", whose leading blank sscanf skips.
    const size_t colon = line.rfind(':');
    return line.c_str() + (colon == std::string::npos ? 0 : colon + 1);
}

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;

// Fills in a scalar parameter without a unit, in keeping with set_value, which takes these numbers
// unconverted.
#define MB_SCALAR(n, l, lo, hi) {n, l, RT_EDIT_PARAM_SCALAR, 0, lo, hi, nullptr, 0, nullptr, nullptr, nullptr}
const rt_edit_param_desc kThreshold[] = {MB_SCALAR("threshold", "Threshold", 0.0, kNoLimit)};
const rt_edit_param_desc kMethod[] = {MB_SCALAR("method", "Render Method", 0.0, 2.0)};
const rt_edit_param_desc kStrength[] = {MB_SCALAR("field_strength", "Field Strength", 0.0, kNoLimit)};
const rt_edit_param_desc kBlob[] = {MB_SCALAR("blobbiness", "Blobbiness", 0.0, kNoLimit)};
#undef MB_SCALAR
// Marked as a length, unlike the scalars above: select_point, move_point and add_point all
// multiply what is typed by local2base.
const rt_edit_param_desc kPt[] = {{"pt", "Point X Y Z", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                   "length", 0, nullptr, nullptr, nullptr}};

// Ties each command code to the parameters it expects. The count must agree with the array next to
// it; next, previous and delete take none, since they work on the current selection alone.
const rt_edit_cmd_desc kMetaballCmds[] = {
    {ECMD_METABALL_SET_THRESHOLD, "Set Threshold", "metaball", 1, kThreshold, 1, 10, nullptr},
    {ECMD_METABALL_SET_METHOD, "Set Render Method", "metaball", 1, kMethod, 1, 20, nullptr},
    {ECMD_METABALL_SELECT_POINT, "Select Point", "select", 1, kPt, 1, 30, nullptr},
    {ECMD_METABALL_NEXT_POINT, "Next Point", "select", 0, nullptr, 0, 31, nullptr},
    {ECMD_METABALL_PREV_POINT, "Previous Point", "select", 0, nullptr, 0, 32, nullptr},
    {ECMD_METABALL_MOVE_POINT, "Move Point", "point", 1, kPt, 1, 40, nullptr},
    {ECMD_METABALL_ADD_POINT, "Add Point", "point", 1, kPt, 1, 50, nullptr},
    {ECMD_METABALL_DELETE_POINT, "Delete Point", "point", 0, nullptr, 0, 60, nullptr},
    {ECMD_METABALL_SCALE_STRENGTH, "Scale Point Field Strength", "point", 1, kStrength, 1, 70,
     nullptr},
    {ECMD_METABALL_SCALE_BLOBBINESS, "Scale Point Blobbiness", "point", 1, kBlob, 1, 80, nullptr},
    {ECMD_METABALL_SET_BLOBBINESS, "Set Point Blobbiness", "point", 1, kBlob, 1, 90, nullptr},
};
// The number of commands is derived from the array, so a row added above is counted without a
// change here.
const rt_edit_prim_desc kMetaballDesc = {
    "metaball", "Metaball", static_cast<int>(sizeof(kMetaballCmds) / sizeof(kMetaballCmds[0])),
    kMetaballCmds};

}  // namespace

extern "C" {

void rt_edit_metaball_labels(int *, point_t *, struct rt_point_labels *pl, int max_pl,
                             const mat_t xform, struct rt_edit *s, const struct zn_tol *) {
    if (!s || !pl || max_pl < 1) return;
    wdb_metaball_pnt *p = selected(s, metaball_of(&s->internal));
    if (!p) {
        // An empty string marks the end of the labels, so without a selection the list is empty
        // from its first entry.
        pl[0].str[0] = '\0';
        return;
    }
    MAT4X3PNT(pl[0].pt, xform ? xform : zn_mat_identity, p->position);
    strncpy(pl[0].str, "pt", sizeof(pl[0].str));
    // The end mark is written only if the array has room for it; with max_pl 1 the single entry
    // holds the label itself.
    if (max_pl > 1) pl[1].str[0] = '\0';
}

const char *rt_edit_metaball_keypoint(point_t *pt, const char *, const mat_t mat,
                                      struct rt_edit *s, const struct zn_tol *) {
    // One name buffer for the whole process: the name stays valid until the next request.
    static char name[1024];
    name[0] = '\0';
    if (!s || !pt) return name;
    wdb_metaball_pnt *p = selected(s, metaball_of(&s->internal));
    // Without a selected point the keypoint is the model origin, which still goes through the
    // matrix like any other position.
    point_t at = {0.0, 0.0, 0.0};
    if (p) {
        // The name carries the point's strength, so a strength of 1 reads "V 1.000000".
        snprintf(name, sizeof(name), "V %f", p->field_strength);
        VMOVE(at, p->position);
    } else {
        snprintf(name, sizeof(name), "no point selected");
    }
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, at);
    return name;
}

void rt_edit_metaball_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                                   const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    rt_metaball_internal *mb = metaball_of(ip);
    // The reader takes method and threshold from the first and second lines by position, not by
    // their labels, so this order must not change.
    zu_vls_printf(p, "method: %d\n", mb->method);
    zu_vls_printf(p, "threshold: %.9f\n", mb->threshold);
    int i = 0;
    for (zu_list *l = mb->points.forw; l != &mb->points; l = l->forw, i++) {
        auto *pt = reinterpret_cast<const wdb_metaball_pnt *>(l);
        // Only the coordinates are converted to local units; the reader converts just these back
        // and takes strength and blobbiness as written. Nine decimals are kept, so a difference
        // below that is lost on the way through the text.
        zu_vls_printf(p, "point[%d]: %.9f %.9f %.9f field_strength=%.9f blobbiness=%.9f\n", i,
                      pt->position[0] * base2local, pt->position[1] * base2local,
                      pt->position[2] * base2local, pt->field_strength, pt->blobbiness);
    }
}

int rt_edit_metaball_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                                 fastf_t local2base) {
    if (!fc) return 1;
    rt_metaball_internal *mb = metaball_of(ip);
    const std::string text(fc);
    const char *first_cr = strchr(fc, '\r');
    // The first carriage return decides for the whole text: followed by a line feed, lines end in
    // both characters, otherwise in the line feed alone.
    const std::string term = (first_cr && first_cr[1] == '\n') ? "\r\n" : "\n";

    size_t pos = 0;
    std::string line;
    next_line(text, pos, line, term);
    int method = 0;
    // An unreadable number gives method 0 instead of an error, and so does an empty text. The
    // value is stored at once, so it stays even when the missing second line below makes the call
    // fail.
    mb->method = (sscanf(after_colon(line), "%d", &method) == 1) ? method : 0;
    if (!next_line(text, pos, line, term)) return 1;
    double threshold = 0.0;
    mb->threshold = (sscanf(after_colon(line), "%lf", &threshold) == 1) ? threshold : 0.0;

    // The new points are made before the old ones are freed, so that none of them takes the
    // place of a point a context may still have selected.
    zu_list fresh;
    ZU_LIST_INIT(&fresh);
    while (next_line(text, pos, line, term)) {
        // An empty line ends the list of points, while a line that does not start with "point[" is
        // merely skipped.
        if (line.empty()) break;
        if (line.compare(0, 6, "point[") != 0) continue;
        const size_t bracket = line.find(']');
        // The colon is looked for after the closing bracket only. If either is missing, reading
        // stops there and the points gathered so far are still used.
        const size_t colon = (bracket == std::string::npos) ? bracket : line.find(':', bracket);
        if (colon == std::string::npos) break;
        // Strength and blobbiness may be left out and then stay 1. sscanf stops at the first
        // mismatch, so "1 2 3 blobbiness=2" converts three numbers, and the blobbiness given
        // without a strength before it is not read.
        double v[5] = {0.0, 0.0, 0.0, 1.0, 1.0};
        const int n = sscanf(line.c_str() + colon + 1,
                             " %lf %lf %lf field_strength=%lf blobbiness=%lf", &v[0], &v[1], &v[2],
                             &v[3], &v[4]);
        if (n < 3) {
            zu_log("rt_edit_metaball_read_params: malformed point line, skipping\n");
            continue;
        }
        point_t at;
        VSET(at, v[0] * local2base, v[1] * local2base, v[2] * local2base);
        zu_list_insert(&fresh, &new_point(at, v[3], v[4])->l);
    }
    free_points(mb);
    // fresh is a local head, so the first and last new points must be linked to the record's own
    // head before it goes out of scope. If no point was read, the record keeps the empty list left
    // by free_points.
    if (!ZU_LIST_IS_EMPTY(&fresh)) {
        mb->points.forw = fresh.forw;
        mb->points.back = fresh.back;
        fresh.forw->back = &mb->points;
        fresh.back->forw = &mb->points;
    }
    return 0;
}

int rt_edit_metaball_edit(struct rt_edit *s) {
    if (!s) return 1;
    rt_metaball_internal *mb = metaball_of(&s->internal);
    // Edits of the whole primitive go to the generic code, and the point selection is dropped
    // first. The test relies on the generic codes lying in one unbroken range from translate to
    // rotate.
    if (s->edflag >= RT_EDIT_PRIM_TRANSLATE && s->edflag <= RT_EDIT_PRIM_ROTATE) {
        set_selected(s, nullptr);
        int ret;
        prim_generic_edit(s, &ret);
        return ret;
    }
    switch (s->edflag) {
        case ECMD_METABALL_SELECT_POINT:
            return select_point(s, mb);
        case ECMD_METABALL_MOVE_POINT:
            return move_point(s, mb);
        case ECMD_METABALL_SCALE_STRENGTH:
        case ECMD_METABALL_SCALE_BLOBBINESS:
        case ECMD_METABALL_SET_BLOBBINESS:
        case ECMD_METABALL_SET_THRESHOLD:
        case ECMD_METABALL_SET_METHOD:
            return set_value(s, mb);
        case ECMD_METABALL_DELETE_POINT:
            return delete_point(s, mb);
        case ECMD_METABALL_ADD_POINT:
            return add_point(s, mb);
        case 0:
            // A step to the next or previous point leaves no command selected and processes
            // the context: there is nothing to do, and nothing to refuse.
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_metaball_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            return prim_mouse_translate(s, mousevec);
        case ECMD_METABALL_SELECT_POINT:
        case ECMD_METABALL_MOVE_POINT:
        case ECMD_METABALL_ADD_POINT: {
            point_t view_pt;
            if (!prim_mouse_point(s, mousevec, view_pt, s->e_mpoint)) return 1;
            // Raised only after e_mpoint has been filled, since select_point takes this flag as
            // proof that the pick is usable. Nothing is edited here; the point is merely stored
            // for the edit step.
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE:
        case ECMD_METABALL_SET_THRESHOLD:
        case ECMD_METABALL_SET_METHOD:
        case ECMD_METABALL_SCALE_STRENGTH:
        case ECMD_METABALL_DELETE_POINT:
        case 36090:
        case ECMD_METABALL_SCALE_BLOBBINESS:
        case ECMD_METABALL_SET_BLOBBINESS:
        case ECMD_METABALL_NEXT_POINT:
        case ECMD_METABALL_PREV_POINT:
            return prim_mouse_scale(s, mousevec);
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

void *rt_edit_metaball_prim_edit_create(struct rt_edit *) {
    // Zeroed memory means a new context starts with no point selected.
    return zu_calloc(1, sizeof(rt_metaball_edit), "struct rt_metaball_edit");
}

void rt_edit_metaball_prim_edit_destroy(void *state) {
    // Frees the state alone; the selected point it refers to belongs to the metaball record.
    if (state) zu_free(state, "struct rt_metaball_edit");
}

void rt_edit_metaball_prim_edit_reset(struct rt_edit *s) {
    if (s) set_selected(s, nullptr);
}

void rt_edit_metaball_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    // Passes false, so move and delete are only armed here, where the menu handler would run them
    // at once. A step to the next or previous point still takes place, because select_mode changes
    // the selection itself.
    if (!select_mode(s, mode, false)) return;
    int selected_cmd = 1;
    fire(s, RT_EDIT_KEY_STATE, &selected_cmd);
}

struct edit_menu_row *rt_edit_metaball_menu_item(const struct zn_tol *) {
    // The table is static and shared by all contexts, so the caller must not free it.
    return metaball_menu;
}

const struct rt_edit_prim_desc *rt_edit_metaball_edit_desc(void) {
    return &kMetaballDesc;
}

int rt_edit_metaball_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    // The result is the number of values written: -1 for missing arguments, 0 when there is
    // nothing to report, otherwise 1 or 3. vals must therefore have room for three.
    if (!s || !vals) return -1;
    rt_metaball_internal *mb = metaball_of(&s->internal);
    const wdb_metaball_pnt *p = selected(s, mb);
    switch (cmd_id) {
        case ECMD_METABALL_SCALE_BLOBBINESS:
        case ECMD_METABALL_SET_BLOBBINESS:
            if (!p) return 0;
            vals[0] = p->blobbiness;
            return 1;
        case ECMD_METABALL_SET_THRESHOLD:
            vals[0] = mb->threshold;
            return 1;
        case ECMD_METABALL_SET_METHOD:
            vals[0] = mb->method;
            return 1;
        case ECMD_METABALL_SELECT_POINT:
        case ECMD_METABALL_MOVE_POINT:
        case ECMD_METABALL_ADD_POINT:
            if (!p) return 0;
            // Converts to local units, the reverse of what add_point does with typed coordinates:
            // x = 50.8 mm is reported as 2 in an inch database.
            VSCALE(vals, p->position, s->base2local);
            return 3;
        case ECMD_METABALL_SCALE_STRENGTH:
            if (!p) return 0;
            vals[0] = p->field_strength;
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"

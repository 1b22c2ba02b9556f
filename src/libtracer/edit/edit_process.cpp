// Edit processing: running the selected command through the object's row, keypoints, knob
// commands and the knob rotation, translation and scale, grid snapping, checkpoint and revert.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "edit/edit_private.h"

namespace rt_edit_impl {

const rt_edit_functab *row_of(const rt_edit *s) {
    const int t = s->internal.idb_minor_type;
    // The upper bound is inclusive, so ID_MAXIMUM itself has a row. Callers must test for null
    // before they use a slot.
    if (t < 0 || t > ID_MAXIMUM) return nullptr;
    return &EDOBJ[t];
}

void fire(rt_edit *s, int key, void *extra) {
    rt_edit_clbk f = nullptr;
    void *data = nullptr;
    // Both outputs start as null, so a lookup that finds nothing leaves f null and the call below
    // is skipped.
    rt_edit_map_clbk_get(&f, &data, s->callbacks, key, 0);
    if (f) (*f)(0, nullptr, data, extra);
}

void flush_msgs(rt_edit *s) {
    // Without this test every edit that reports nothing would still trigger the message callback
    // with empty text.
    if (zu_vls_strlen(s->msgs) == 0) return;
    fire(s, RT_EDIT_KEY_MESSAGE);
    zu_vls_trunc(s->msgs, 0);
}

void show(rt_edit *s, const char *text) {
    struct zu_vls saved = ZU_VLS_EMPTY;
    // The callback gets no text argument and reads msgs itself, so the pending text has to be
    // moved aside while `text` takes its place.
    zu_vls_vlscatzap(&saved, s->msgs);
    zu_vls_strcpy(s->msgs, text);
    fire(s, RT_EDIT_KEY_MESSAGE);
    // Emptying comes first because the next call appends; otherwise the shown text would remain in
    // front of the restored text and be delivered twice.
    zu_vls_trunc(s->msgs, 0);
    zu_vls_vlscatzap(s->msgs, &saved);
    zu_vls_free(&saved);
}

void apply_mat(rt_edit *s, const mat_t mat) {
    rt_db_internal *ip = &s->internal;
    if (!ip->idb_functab || !ip->idb_functab->ft_mat) return;
    // Source and destination are the same internal, so the record is transformed in place and no
    // untransformed copy remains.
    ip->idb_functab->ft_mat(ip, mat, ip);
}

void process_as(rt_edit *s, int flag) {
    const int save_edflag = s->edflag;
    const int save_edmode = s->edmode;
    s->edflag = flag;
    s->edmode = flag;
    rt_edit_process(s);
    // Only the two selectors are put back. Other effects of the processing stay, such as the
    // raised update_count and the cleared e_inpara.
    s->edflag = save_edflag;
    s->edmode = save_edmode;
}

int generic_edmode(int flag) {
    // Code 4 lies inside the table but has no class: 3 gives 3, 4 gives -1 and 5 gives 5. The
    // range test below keeps codes such as 14 from indexing past the end.
    static const int kModes[14] = {-1, 1, 2, 3, -1, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    return (flag >= 1 && flag <= 13) ? kModes[flag] : -1;
}

}  // namespace rt_edit_impl

using namespace rt_edit_impl;

namespace {

// The knobs' rotation group of a coordinate character: model, object or view.
struct RotGroup {
    fastf_t *rate;
    int *tag;
    char *origin;
    fastf_t *abs;
    fastf_t *last;
};

// Recomputes the keypoint for a knob translation, writing any message to the log.
void knob_keypoint(rt_edit *s) {
    const rt_edit_functab *row = row_of(s);
    if (row && row->ft_edit_keypoint) {
        // Emptying msgs first ensures that only text from this keypoint call reaches the log.
        zu_vls_trunc(s->msgs, 0);
        s->keypoint_name = row->ft_edit_keypoint(&s->keypoint_pos, s->keypoint_name, s->path_mat,
                                                 s, s->tolerance);
        if (zu_vls_strlen(s->msgs)) zu_log("%s", zu_vls_cstr(s->msgs));
        zu_vls_trunc(s->msgs, 0);
        return;
    }
    zu_log("rt_edit_knobs_tra: unrecognized solid type (setting keypoint to origin)\n");
    VSETALL(s->keypoint_pos, 0.0);
    s->keypoint_name = "(origin)";
}

// The rotation point of an object edit or generic rotation for `about`; the keypoint `kp` for
// anything but 'e', 'm' and 'v'.
void rotation_point(point_t out, const zview *v, char about, const point_t kp) {
    // These are view coordinates: the eye sits at depth 1 on the view axis and the centre at the
    // origin. gv_view2model turns them into model points.
    static const point_t kEye = {0.0, 0.0, 1.0};
    static const point_t kCentre = {0.0, 0.0, 0.0};
    switch (about) {
        case 'e':
            MAT4X3PNT(out, v->gv_view2model, kEye);
            break;
        case 'm':
            VSETALL(out, 0.0);
            break;
        case 'v':
            MAT4X3PNT(out, v->gv_view2model, kCentre);
            break;
        default:
            VMOVE(out, kp);
            break;
    }
}

}  // namespace

namespace rt_edit_impl {

// Exposed to the generic rotation, which shares the rotation point rule.
void edit_rotation_point(point_t out, const zview *v, char about, const point_t kp) {
    rotation_point(out, v, about, kp);
}

}  // namespace rt_edit_impl

extern "C" {

void rt_get_solid_keypoint(struct rt_edit *s, point_t *pt, const char **strp, const mat_t mat) {
    // pt is not tested, so callers must pass a valid point. strp is also an input, since the
    // present name is given to the row as a hint.
    if (!s || !strp) return;
    RT_CK_DB_INTERNAL(&s->internal);
    const rt_edit_functab *row = row_of(s);
    if (row && row->ft_edit_keypoint) {
        zu_vls_trunc(s->msgs, 0);
        *strp = row->ft_edit_keypoint(pt, *strp, mat, s, s->tolerance);
        flush_msgs(s);
        return;
    }
    // Using show keeps any text pending in msgs, whereas the branch above discards it before
    // asking the row.
    show(s, "get_solid_keypoint: unrecognized solid type (setting keypoint to origin)\n");
    VSETALL(*pt, 0.0);
    *strp = "(origin)";
}

void rt_edit_process(struct rt_edit *s) {
    if (!s) return;
    // The count goes up in advance and is taken back below when edflag is 0, so an idle pass
    // leaves it unchanged.
    s->update_count++;
    const rt_edit_functab *row = row_of(s);
    if (row && row->ft_edit) {
        zu_vls_trunc(s->msgs, 0);
        if (row->ft_edit(s)) {
            flush_msgs(s);
            return;
        }
        flush_msgs(s);
        if (s->edflag == 0) s->update_count--;
    } else if (s->edflag) {
        struct zu_vls m = ZU_VLS_EMPTY;
        zu_vls_sprintf(&m, "rt_edit_process:  unknown edflag = %d.\n", s->edflag);
        show(s, zu_vls_cstr(&m));
        zu_vls_free(&m);
        // A refused flag does not end the function: the keypoint, state and redraw steps still
        // run.
        fire(s, RT_EDIT_KEY_REFUSED);
    } else {
        s->update_count--;
    }

    if (!s->keypoint_locked)
        rt_get_solid_keypoint(s, &s->keypoint_pos, &s->keypoint_name, s->path_mat);

    int state = 0;
    fire(s, RT_EDIT_KEY_STATE, &state);
    fire(s, RT_EDIT_KEY_REDRAW);
    // With a count of 0, an idle pass goes 0, 1, 0 and the view callback stays silent; a pass with
    // flag 2 ends at 1 and fires it.
    if (s->update_count) fire(s, RT_EDIT_KEY_VIEW);
    // Typed values serve one pass only, so the next edit does not apply them again.
    s->e_inpara = 0;
    s->e_mvalid = 0;
}

int rt_edit_knob_cmd_process(struct rt_edit *s, vect_t *rvec, int *do_rot, vect_t *tvec,
                             int *do_tran, int *do_sca, struct zview *v, const char *cmd,
                             fastf_t f, char origin, int incr_flag, int tag) {
    if (!s || !cmd) return 1;
    const size_t len = strlen(cmd);
    // A command is a single letter for a rate, or 'a' and a letter for an absolute value.
    if (len < 1 || len > 2) return 1;
    const char last = cmd[len - 1];
    int axis;
    switch (last) {
        case 'S': case 'X': case 'x': axis = 0; break;
        case 'Y': case 'y': axis = 1; break;
        case 'Z': case 'z': axis = 2; break;
        default:
            // The test uses character order: 'T' passes it and is refused by the switches below,
            // while 'A' fails here.
            if (last < 'S' || last > 'z') return 1;
            axis = 0;  // letters between 'S' and 'z' that name no axis
            break;
    }
    zv_knobs *k = &s->knobs;
    auto assign = [incr_flag](fastf_t &dst, fastf_t val) {
        if (incr_flag)
            dst += val;
        else
            dst = val;
    };

    if (len == 1) {
        switch (cmd[0]) {
            case 'x': case 'y': case 'z': {
                // The view is read for its coordinate setting.
                if (!v) return 1;
                if (v->gv_coord == 'm') {
                    k->rate_rot_model_origin = origin;
                    k->rate_rot_model_flag = tag;
                    assign(k->rate_rot_model[axis], f);
                } else if (v->gv_coord == 'o') {
                    k->rate_rot_object_origin = origin;
                    k->rate_rot_object_flag = tag;
                    assign(k->rate_rot_object[axis], f);
                } else {
                    k->rate_rot_view_origin = origin;
                    k->rate_rot_view_flag = tag;
                    assign(k->rate_rot_view[axis], f);
                }
                return 0;
            }
            case 'X': case 'Y': case 'Z':
                if (!v) return 1;
                // Rate translations have no object group, so 'o' shares the model rates. Other
                // settings use the view rates, whereas the absolute commands refuse unknown
                // letters.
                if (v->gv_coord == 'm' || v->gv_coord == 'o') {
                    k->rate_tran_model_flag = tag;
                    assign(k->rate_tran_model[axis], f);
                } else {
                    k->rate_tran_view_flag = tag;
                    assign(k->rate_tran_view[axis], f);
                }
                return 0;
            case 'S':
                assign(k->rate_scale, f);
                return 0;
            default:
                return 1;
        }
    }

    if (cmd[0] != 'a') return 1;
    switch (cmd[1]) {
        case 'X': case 'Y': case 'Z': {
            if (!v || !rvec || !tvec || !do_tran) return 1;
            fastf_t *abs, *last_v;
            if (v->gv_coord == 'm' || v->gv_coord == 'o') {
                abs = k->abs_tran_model;
                last_v = k->abs_tran_model_last;
            } else if (v->gv_coord == 'v') {
                abs = k->abs_tran_view;
                last_v = k->abs_tran_view_last;
            } else {
                return 1;
            }
            // The knob holds the distance as a fraction of the view scale. For f 5, local2base 10
            // and scale 100 it stores 0.5.
            const fastf_t stored = f * v->gv_local2base / v->gv_scale;
            if (incr_flag) {
                abs[axis] += stored;
                (*tvec)[axis] = f;
            } else {
                // tvec gets only the remaining step, in local units. If the last value was 0.5 at
                // scale 100 and base2local 0.1, that is 5 already done, so f 8 gives 3.
                abs[axis] = stored;
                (*tvec)[axis] = f - last_v[axis] * v->gv_scale * v->gv_base2local;
            }
            last_v[axis] = abs[axis];
            *do_tran = 1;
            return 0;
        }
        case 'x': case 'y': case 'z': {
            if (!v || !rvec || !do_rot) return 1;
            fastf_t *abs, *last_v;
            if (v->gv_coord == 'm') {
                abs = k->abs_rot_model;
                last_v = k->abs_rot_model_last;
            } else if (v->gv_coord == 'o') {
                abs = k->abs_rot_object;
                last_v = k->abs_rot_object_last;
            } else if (v->gv_coord == 'v') {
                abs = k->abs_rot_view;
                last_v = k->abs_rot_view_last;
            } else {
                return 1;
            }
            if (incr_flag) {
                abs[axis] += f;
                (*rvec)[axis] = f;
            } else {
                abs[axis] = f;
                (*rvec)[axis] = f - last_v[axis];
            }
            // One turn is added or removed, so values up to 540 either way land within 180.
            // Increasing 170 by 20 stores -170, while rvec keeps the true step of 20.
            if (abs[axis] < -180.0)
                abs[axis] += 360.0;
            else if (abs[axis] > 180.0)
                abs[axis] -= 360.0;
            last_v[axis] = abs[axis];
            *do_rot = 1;
            return 0;
        }
        case 'S':
            if (!do_sca) return 1;
            // The scale knob is set outright even when incr_flag is on; rt_knob_edit_sca turns it
            // into a factor.
            k->abs_scale = f;
            *do_sca = 1;
            return 0;
        default:
            return 1;
    }
}

void rt_knob_edit_rot(struct rt_edit *s, char coords, char rotate_about, int matrix_edit,
                      const mat_t mat) {
    if (!s || !s->edit_view) return;
    zview *v = s->edit_view;
    s->update_count = 1;

    // Bring the rotation to model axes.
    mat_t r, tmp, inv;
    // Changing axes wraps the turn between a rotation and its inverse: gv_rotation leads from
    // model to view axes, prim_rot from object to model axes.
    if (coords == 'v') {
        if (!zn_mat_inverse(inv, v->gv_rotation)) MAT_IDN(inv);
        zn_mat_mul(tmp, inv, mat);
        zn_mat_mul(r, tmp, v->gv_rotation);
    } else if (coords == 'o') {
        if (!zn_mat_inverse(inv, s->prim_rot)) MAT_IDN(inv);
        zn_mat_mul(tmp, s->prim_rot, mat);
        zn_mat_mul(r, tmp, inv);
    } else {
        MAT_COPY(r, mat);
    }

    if (matrix_edit) {
        zn_mat_mul2(r, s->prim_rot);
        point_t kp, pt;
        // The stored keypoint predates the object edit, so object_mat carries it to where the
        // object now stands.
        MAT4X3PNT(kp, s->object_mat, s->keypoint_pos);
        rotation_point(pt, v, rotate_about, kp);
        mat_t about;
        zn_mat_xform_about_pnt(about, r, pt);
        zn_mat_mul2(about, s->object_mat);
        // object_view_mat is derived from object_mat and must be rebuilt after each change, or the
        // display would lag behind the edit.
        zn_mat_mul(s->object_view_mat, v->gv_model2view, s->object_mat);
        return;
    }

    MAT_COPY(s->rot_step, r);
    zn_mat_mul2(s->rot_step, s->prim_rot);
    s->e_inpara = 0;
    const char save_about = v->gv_rotate_about;
    // The generic rotation takes its centre from the view, so the requested letter is set there
    // for one pass and the user's choice returns afterwards.
    v->gv_rotate_about = rotate_about;
    process_as(s, RT_EDIT_PRIM_ROTATE);
    v->gv_rotate_about = save_about;
}

void rt_knob_edit_tran(struct rt_edit *s, char coords, int matrix_edit, const vect_t tvec) {
    if (!s) return;
    zview *v = s->edit_view;
    // Translations in view or object terms, and every object edit, read the view.
    if (!v && (coords == 'v' || matrix_edit)) return;

    vect_t d, scaled;
    VSCALE(scaled, tvec, s->local2base);
    if (coords == 'm') {
        VMOVE(d, scaled);
    } else if (coords == 'o') {
        MAT4X3PNT(d, s->prim_rot, scaled);
    } else {
        vect_t view_pt, centre;
        VSCALE(view_pt, scaled, 1.0 / v->gv_scale);
        // The matrix maps a point, so the result includes the view centre. Adding the deltas of
        // gv_center, which hold the centre negated, leaves the pure displacement.
        MAT4X3PNT(d, v->gv_view2model, view_pt);
        MAT_DELTAS_GET(centre, v->gv_center);
        VADD2(d, d, centre);
    }

    if (matrix_edit) {
        mat_t xlate;
        MAT_IDN(xlate);
        MAT_DELTAS_VEC(xlate, d);
        zn_mat_mul2(xlate, s->object_mat);
        zn_mat_mul(s->object_view_mat, v->gv_model2view, s->object_mat);
        return;
    }

    // A locked keypoint would keep its old place after the move, so the lock is released before
    // the keypoint is recomputed.
    s->keypoint_locked = 0;
    knob_keypoint(s);
    // The translation reads e_para in local units: the target goes in local units so that it
    // lands at axes_pos + d whatever the database's units.
    point_t target;
    VADD2(target, s->axes_pos, d);
    // For axes at x 100, a step of 50 and base2local 0.1, e_para gets 15.
    VSCALE(s->e_para, target, s->base2local);
    s->e_inpara = 3;
    process_as(s, RT_EDIT_PRIM_TRANSLATE);
}

void rt_knob_edit_sca(struct rt_edit *s, int matrix_edit) {
    if (!s) return;
    fastf_t &k = s->knobs.abs_scale;
    fastf_t f;
    if (fabs(k) < SMALL_FASTF) {
        f = 1.0;
    } else if (k > 0.0) {
        // Positive knob values stretch faster than negative ones shrink: 0.5 gives 2.5, 1 gives 4
        // and -0.5 gives 0.5.
        f = 1.0 + 3.0 * k;
    } else {
        // The limit is written back to the knob through the reference and keeps f above zero,
        // since f becomes a divisor at the next scaling.
        if (k - 1e-10 < -1.0) k = -0.9999999999;
        f = 1.0 + k;
    }

    if (matrix_edit) {
        if (!s->edit_view) return;
        mat_t scale;
        MAT_IDN(scale);
        switch (s->edflag) {
            case RT_EDIT_PRIM_SCALE:
                // Element 15 divides the whole point, hence the inverted ratio: going from 2 to 4
                // gives 0.5, which doubles the size. The single axes below use new over old.
                scale[15] = s->object_scale_all / f;
                s->object_scale_all = f;
                break;
            case RT_EDIT_OBJ_SCALE_X:
                scale[0] = f / s->object_scale_x;
                s->object_scale_x = f;
                break;
            case RT_EDIT_OBJ_SCALE_Y:
                scale[5] = f / s->object_scale_y;
                s->object_scale_y = f;
                break;
            case RT_EDIT_OBJ_SCALE_Z:
                scale[10] = f / s->object_scale_z;
                s->object_scale_z = f;
                break;
            default:
                zu_log("Incorrect edit flag for matrix scale:  %d\n", s->edflag);
                return;
        }
        point_t kp;
        MAT4X3PNT(kp, s->object_mat, s->keypoint_pos);
        mat_t about;
        zn_mat_xform_about_pnt(about, scale, kp);
        zn_mat_mul2(about, s->object_mat);
        zn_mat_mul(s->object_view_mat, s->edit_view->gv_model2view, s->object_mat);
        return;
    }

    // The knob is absolute but the edit is relative: going from 2 to 3 scales by 1.5, and
    // prim_scale remembers 3 for next time.
    s->es_scale = f / s->prim_scale;
    s->prim_scale = f;
    process_as(s, RT_EDIT_PRIM_SCALE);
}

void rt_edit_snap_point(fastf_t *pt, const struct rt_edit *s) {
    // Written as a negated comparison, the test also turns away a NaN spacing.
    if (!s || !pt || !s->snap || !(s->snap_spacing > 0.0)) return;
    const fastf_t sp = s->snap_spacing;
    const fastf_t inv = 1.0 / sp;
    // Halves round upwards: with spacing 5, 12.5 becomes 15 and -12.5 becomes -10. The third
    // coordinate is left alone.
    pt[0] = sp * floor(pt[0] * inv + 0.5);
    pt[1] = sp * floor(pt[1] * inv + 0.5);
}

int rt_edit_checkpoint(struct rt_edit *s) {
    if (!s) return 1;
    RT_CK_DB_INTERNAL(&s->internal);
    // The earlier checkpoint is released before the export, so a failed export leaves none to
    // revert to.
    zu_free_external(&s->checkpoint);
    s->checkpoint.ext_magic = ZU_EXTERNAL_MAGIC;
    s->checkpoint.ext_nbytes = 0;
    const int t = s->internal.idb_minor_type;
    const rt_functab *ft = (t >= 0 && t <= ID_MAXIMUM) ? &OBJ[t] : nullptr;
    // Starting at -1 sends an object without a record or an exporter down the failure path.
    int rc = -1;
    if (ft && s->internal.idb_ptr) {
        if (ft->ft_export5)
            rc = ft->ft_export5(&s->checkpoint, &s->internal, 1.0, s->database);
        else if (ft->ft_export4)
            rc = ft->ft_export4(&s->checkpoint, &s->internal, 1.0, s->database);
    }
    if (rc < 0) {
        zu_free_external(&s->checkpoint);
        s->checkpoint.ext_nbytes = 0;
        zu_vls_strcat(s->msgs, "rt_edit_checkpoint: export failed\n");
        return 1;
    }
    return 0;
}

int rt_edit_revert(struct rt_edit *s) {
    if (!s) return 1;
    if (!s->checkpoint.ext_buf) {
        zu_vls_strcat(s->msgs, "rt_edit_revert: no checkpoint saved\n");
        return 1;
    }
    ZU_CK_MAGIC(&s->checkpoint, ZU_EXTERNAL_MAGIC, "zu_external");
    // The type is saved first because freeing and initialising the internal would lose it, and it
    // selects the importer below.
    const int t = s->internal.idb_minor_type;
    rt_db_free_internal(&s->internal);
    RT_DB_INTERNAL_INIT(&s->internal);
    s->internal.idb_minor_type = t;
    const rt_functab *ft = (t >= 0 && t <= ID_MAXIMUM) ? &OBJ[t] : nullptr;
    int rc = -1;
    if (ft) {
        if (ft->ft_import5)
            rc = ft->ft_import5(&s->internal, &s->checkpoint, zn_mat_identity, s->database);
        else if (ft->ft_import4)
            rc = ft->ft_import4(&s->internal, &s->checkpoint, zn_mat_identity, s->database);
    }
    if (rc < 0) {
        // Nothing of a partial import stays behind: the internal is empty but for its type.
        rt_db_free_internal(&s->internal);
        RT_DB_INTERNAL_INIT(&s->internal);
        s->internal.idb_minor_type = t;
        zu_vls_strcat(s->msgs, "rt_edit_revert: import failed\n");
        return 1;
    }
    // An importer may report a type other than the one being edited. Type and function table are
    // set back together so that OBJ and EDOBJ lookups agree.
    if (s->internal.idb_minor_type != t) {
        s->internal.idb_minor_type = t;
        s->internal.idb_functab = &OBJ[t];
    }
    // The editor's selections pointed into the record just freed.
    const rt_edit_functab *row = row_of(s);
    // This runs last, when the new record is in place. The checkpoint is kept, so the same state
    // can be restored again.
    if (row && row->ft_prim_edit_reset) row->ft_prim_edit_reset(s);
    return 0;
}

}  // extern "C"

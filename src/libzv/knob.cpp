// Knob commands of a view: rate and absolute rotation, translation and scale.
#include <math.h>
#include <stddef.h>
#include <string.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zv/knob.h>
#include <zv/view.h>

namespace {

// Smallest view scale the scale knob may reach.
constexpr fastf_t kMinScale = 5e-5;

// Magnitudes below SMALL_FASTF count as zero, so rounding residue left in a knob does not keep it
// active. A NaN also counts as zero, because the comparison is false for it.
bool nonzero(fastf_t x) {
    return fabs(x) >= SMALL_FASTF;
}

bool vnonzero(const vect_t a) {
    return nonzero(a[0]) || nonzero(a[1]) || nonzero(a[2]);
}

// Absolute translation in view terms: the knob origin seen in view coordinates.
void abs_tran_view_from_view(zview *v) {
    // The _last copy is the base from which the next absolute command measures its change, so it
    // has to follow every re-derivation.
    zv_knobs *k = &v->gv_knobs;
    MAT4X3PNT(k->abs_tran_view, v->gv_model2view, v->gv_model_origin);
    VMOVE(k->abs_tran_view_last, k->abs_tran_view);
}

// Absolute translation in model terms: (centre translation + knob origin) / scale.
void abs_tran_model_from_view(zview *v) {
    // The result is divided by gv_scale, so the scale must not be zero and the value goes stale
    // whenever the scale or the centre changes.
    zv_knobs *k = &v->gv_knobs;
    vect_t delta;
    MAT_DELTAS_GET(delta, v->gv_center);
    VADD2(k->abs_tran_model, delta, v->gv_model_origin);
    VSCALE(k->abs_tran_model, k->abs_tran_model, 1.0 / v->gv_scale);
    VMOVE(k->abs_tran_model_last, k->abs_tran_model);
}

// Brings an absolute rotation into -180..180 with one turn either way.
fastf_t wrap_degrees(fastf_t a) {
    // 190 becomes -170, while exactly 180 and -180 stay as they are. Since only one turn is
    // applied, the result is in range for inputs from -540 to 540.
    if (a < -180.0) return a + 360.0;
    if (a > 180.0) return a - 360.0;
    return a;
}

// Axis of a knob letter, or -1.
int knob_axis(char c) {
    // S has no axis; it shares index 0 only so that it passes the validity test, and its handlers
    // ignore the index.
    switch (c) {
        case 'x':
        case 'X':
        case 'S':
            return 0;
        case 'y':
        case 'Y':
            return 1;
        case 'z':
        case 'Z':
            return 2;
        default:
            return -1;
    }
}

void set_or_add(fastf_t *dst, fastf_t f, int incremental) {
    if (incremental)
        *dst += f;
    else
        *dst = f;
}

// Applies the scale knob's absolute value to the view.
void apply_abs_scale(zview *v) {
    // Positive knob values shrink the view linearly and negative ones enlarge it nine times as
    // fast: 0.5 gives half of gv_i_scale, -1 gives ten times it. A value of 1 or more would give
    // zero or less and ends at kMinScale.
    if (!nonzero(v->gv_a_scale))
        v->gv_scale = v->gv_i_scale;
    else if (v->gv_a_scale > 0.0)
        v->gv_scale = v->gv_i_scale * (1.0 - v->gv_a_scale);
    else
        v->gv_scale = v->gv_i_scale * (1.0 - 9.0 * v->gv_a_scale);
    if (v->gv_scale < kMinScale) v->gv_scale = kMinScale;
    v->gv_size = 2.0 * v->gv_scale;
    v->gv_isize = 1.0 / v->gv_size;
    zv_update(v);
    // Absolute translations are relative to the scale, so they are re-derived under the new one.
    // An untouched view translation, exactly zero on all axes, skips this and both sets keep their
    // values.
    const fastf_t *atv = v->gv_knobs.abs_tran_view;
    if (atv[0] != 0.0 || atv[1] != 0.0 || atv[2] != 0.0) {
        abs_tran_view_from_view(v);
        abs_tran_model_from_view(v);
    }
}

}  // namespace

ZU_EXTERN_C_BEGIN

void zv_knobs_reset(zv_knobs *k, int category) {
    if (!k) return;
    // A category other than the three tested here changes nothing. The rate branch leaves the
    // rotation origin characters alone.
    if (category == ZV_KNOBS_ALL || category == ZV_KNOBS_RATE) {
        VSETALL(k->rate_rot_model, 0.0);
        VSETALL(k->rate_rot_object, 0.0);
        VSETALL(k->rate_rot_view, 0.0);
        k->rate_scale = 0.0;
        VSETALL(k->rate_tran_model, 0.0);
        VSETALL(k->rate_tran_view, 0.0);
        // The object-rotation flag is the caller's; the five kept by zv_update_rate_flags clear
        k->rate_rot_model_flag = 0;
        k->rate_rot_view_flag = 0;
        k->rate_scale_flag = 0;
        k->rate_tran_model_flag = 0;
        k->rate_tran_view_flag = 0;
    }
    if (category == ZV_KNOBS_ALL || category == ZV_KNOBS_ABS) {
        // Clears everything from abs_rot_model to the end of the struct, so this depends on the
        // declaration order in zv_knobs: a field added after abs_rot_model is wiped too, and an
        // absolute field placed before it would survive.
        size_t start = offsetof(zv_knobs, abs_rot_model);
        memset(reinterpret_cast<char *>(k) + start, 0, sizeof(zv_knobs) - start);
    }
}

// Fields are fed one at a time with their own sizes, which keeps struct padding out of the hash.
// Changing the order or leaving out a field changes the result.
uint64_t zv_knobs_hash(const zv_knobs *k, zu_data_hash_state *state) {
    if (!k) return 0;
    zu_data_hash_state *s = state ? state : zu_data_hash_create();
    zu_data_hash_update(s, k->rate_rot_model, sizeof(vect_t));
    zu_data_hash_update(s, &k->rate_rot_model_flag, sizeof(int));
    zu_data_hash_update(s, &k->rate_rot_model_origin, sizeof(char));
    zu_data_hash_update(s, k->rate_rot_object, sizeof(vect_t));
    zu_data_hash_update(s, &k->rate_rot_object_flag, sizeof(int));
    zu_data_hash_update(s, &k->rate_rot_object_origin, sizeof(char));
    zu_data_hash_update(s, k->rate_rot_view, sizeof(vect_t));
    zu_data_hash_update(s, &k->rate_rot_view_flag, sizeof(int));
    zu_data_hash_update(s, &k->rate_rot_view_origin, sizeof(char));
    zu_data_hash_update(s, &k->rate_scale, sizeof(fastf_t));
    zu_data_hash_update(s, &k->rate_scale_flag, sizeof(int));
    zu_data_hash_update(s, k->rate_tran_model, sizeof(vect_t));
    zu_data_hash_update(s, &k->rate_tran_model_flag, sizeof(int));
    zu_data_hash_update(s, k->rate_tran_view, sizeof(vect_t));
    zu_data_hash_update(s, &k->rate_tran_view_flag, sizeof(int));
    zu_data_hash_update(s, k->abs_rot_model, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_rot_model_last, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_rot_object, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_rot_object_last, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_rot_view, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_rot_view_last, sizeof(vect_t));
    zu_data_hash_update(s, &k->abs_scale, sizeof(fastf_t));
    zu_data_hash_update(s, k->abs_tran_model, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_tran_model_last, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_tran_view, sizeof(vect_t));
    zu_data_hash_update(s, k->abs_tran_view_last, sizeof(vect_t));
    // A state passed in stays the caller's to finish and destroy, so 0 here means the data was
    // added, not that the hash is 0.
    if (state) return 0;
    uint64_t h = zu_data_hash_val(s);
    zu_data_hash_destroy(s);
    return h;
}

// zv_knobs_cmd_process stores rates without touching these flags, so they lag behind until this
// runs.
void zv_update_rate_flags(zview *v) {
    if (!v) return;
    zv_knobs *k = &v->gv_knobs;
    k->rate_rot_model_flag = vnonzero(k->rate_rot_model) ? 1 : 0;
    k->rate_tran_model_flag = vnonzero(k->rate_tran_model) ? 1 : 0;
    k->rate_rot_view_flag = vnonzero(k->rate_rot_view) ? 1 : 0;
    k->rate_tran_view_flag = vnonzero(k->rate_tran_view) ? 1 : 0;
    k->rate_scale_flag = nonzero(k->rate_scale) ? 1 : 0;
}

// One letter sets a rate and a leading 'a' selects the absolute knob, as in "x" and "ax". Returns
// 0 when handled, or 1 with nothing changed. Only the addressed component of rvec or tvec is
// written and the do flags are only ever raised, so the caller must initialise all of them. The
// view is not turned or moved here; zv_knobs_rot and zv_knobs_tran take the resulting vectors.
int zv_knobs_cmd_process(vect_t rvec, int *do_rot, vect_t tvec, int *do_tran, zview *v,
                         const char *cmd, char origin, int model, fastf_t f, int incremental) {
    if (!rvec || !do_rot || !tvec || !do_tran || !v || !cmd) return 1;
    size_t len = strlen(cmd);
    if (len != 1 && len != 2) return 1;
    if (len == 2 && cmd[0] != 'a') return 1;
    char letter = cmd[len - 1];
    int axis = knob_axis(letter);
    if (axis < 0) return 1;
    zv_knobs *k = &v->gv_knobs;

    if (len == 1) {
        switch (letter) {
            case 'x':
            case 'y':
            case 'z':
                if (model) {
                    set_or_add(&k->rate_rot_model[axis], f, incremental);
                    k->rate_rot_model_origin = origin;
                } else {
                    set_or_add(&k->rate_rot_view[axis], f, incremental);
                    k->rate_rot_view_origin = origin;
                }
                return 0;
            case 'X':
            case 'Y':
            case 'Z':
                set_or_add(model ? &k->rate_tran_model[axis] : &k->rate_tran_view[axis], f,
                           incremental);
                return 0;
            default:  // 'S'
                set_or_add(&k->rate_scale, f, incremental);
                return 0;
        }
    }

    switch (letter) {
        case 'x':
        case 'y':
        case 'z': {
            fastf_t *abs = model ? k->abs_rot_model : k->abs_rot_view;
            fastf_t *last = model ? k->abs_rot_model_last : k->abs_rot_view_last;
            // rvec receives the turn still to be made, not the new angle. With last at 30, an
            // absolute 50 yields 20.
            if (incremental) {
                abs[axis] += f;
                rvec[axis] = f;
            } else {
                rvec[axis] = f - last[axis];
                abs[axis] = f;
            }
            // Wrapping comes after rvec is set, so it alters only the stored angle: 170 plus 20 is
            // kept as -170 while the turn stays 20.
            abs[axis] = wrap_degrees(abs[axis]);
            last[axis] = abs[axis];
            *do_rot = 1;
            return 0;
        }
        case 'X':
        case 'Y':
        case 'Z': {
            fastf_t *abs = model ? k->abs_tran_model : k->abs_tran_view;
            fastf_t *last = model ? k->abs_tran_model_last : k->abs_tran_view_last;
            // The knob stores translation as a fraction of the view scale, whereas f and tvec are
            // in local units.
            fastf_t d = f * v->gv_local2base / v->gv_scale;
            if (incremental) {
                abs[axis] += d;
                last[axis] = abs[axis];
                tvec[axis] = f;
            } else {
                // Must precede the next line, which overwrites last. With gv_local2base 10,
                // gv_base2local 0.1, gv_scale 100 and last 0.5, an f of 8 gives a move of 8 - 5 =
                // 3 and stores 0.8.
                tvec[axis] = f - last[axis] * v->gv_scale * v->gv_base2local;
                abs[axis] = last[axis] = d;
            }
            *do_tran = 1;
            return 0;
        }
        default:  // 'S'
            // Unlike the other absolute knobs, scale takes effect at once and raises no flag. It
            // works on the view's gv_a_scale, not on the abs_scale field of the knobs.
            set_or_add(&v->gv_a_scale, f, incremental);
            apply_abs_scale(v);
            return 0;
    }
}

void zv_knobs_rot(zview *v, const vect_t rvec, char origin, char coords, const mat_t obj_mat,
                  const point_t keypoint) {
    if (!v || !rvec) return;

    mat_t rot;
    zn_mat_angles(rot, rvec[0], rvec[1], rvec[2]);

    // The rotation in view terms
    mat_t newrot, tmp, inv;
    // obj_mat carries the turn from object into model axes, and the rotation matrix then carries
    // it into view axes. With a null obj_mat, 'o' falls through to the plain view-axis case.
    if (coords == 'o' && obj_mat) {
        mat_t obj_inv, in_obj;
        zn_mat_inv(obj_inv, obj_mat);
        zn_mat_mul3(in_obj, obj_mat, rot, obj_inv);
        zn_mat_inv(inv, v->gv_rotation);
        zn_mat_mul3(newrot, v->gv_rotation, in_obj, inv);
    } else if (coords == 'm') {
        // Conjugating by the view rotation makes the later product newrot * gv_rotation reduce to
        // gv_rotation * rot, which is a turn about model axes.
        zn_mat_inv(inv, v->gv_rotation);
        zn_mat_mul3(newrot, v->gv_rotation, rot, inv);
    } else {
        MAT_COPY(newrot, rot);
    }

    // The pivot in view coordinates; without one the view turns about its centre
    point_t pivot;
    bool have_pivot = true;
    const point_t zero = {0.0, 0.0, 0.0};
    // A missing keypoint falls back to the model origin, making 'k' act like 'm'.
    switch (origin) {
        case 'e':
            VSET(pivot, 0.0, 0.0, 1.0);
            break;
        case 'k':
            MAT4X3PNT(pivot, v->gv_model2view, keypoint ? keypoint : zero);
            break;
        case 'm':
            MAT4X3PNT(pivot, v->gv_model2view, zero);
            break;
        default:
            have_pivot = false;
            break;
    }

    if (have_pivot) {
        // Finds the point that the turn about the pivot brings to the view centre, and makes it
        // the new centre. gv_view2model must still describe the view before the turn, so this
        // comes ahead of the rotation update. gv_center holds the negated centre point, hence the
        // minus signs.
        mat_t about, about_inv;
        zn_mat_xform_about_pnt(about, newrot, pivot);
        zn_mat_inv(about_inv, about);
        point_t new_view_center, new_model_center;
        MAT4X3PNT(new_view_center, about_inv, zero);
        MAT4X3PNT(new_model_center, v->gv_view2model, new_view_center);
        MAT_DELTAS(v->gv_center, -new_model_center[0], -new_model_center[1], -new_model_center[2]);
    }

    zn_mat_mul(tmp, newrot, v->gv_rotation);
    MAT_COPY(v->gv_rotation, tmp);
    zv_update(v);

    abs_tran_view_from_view(v);
    abs_tran_model_from_view(v);
}

void zv_knobs_tran(zview *v, const vect_t tvec, int model) {
    if (!v || !tvec) return;

    if (!model && v->gv_coord != 'o') {
        // View terms: the centre moves by the view-space delta
        vect_t vdelta;
        VSCALE(vdelta, tvec, v->gv_local2base / v->gv_scale);
        point_t p;
        MAT4X3PNT(p, v->gv_view2model, vdelta);
        vect_t c;
        MAT_DELTAS_GET(c, v->gv_center);
        // p is the model point of the shifted view centre, that is -c plus the offset, because
        // gv_center stores the centre negated. Adding 2c leaves c plus the offset: with c = -10
        // and an offset of 3, p is 13 and the result is -7.
        MAT_DELTAS(v->gv_center, 2.0 * c[0] + p[0], 2.0 * c[1] + p[1], 2.0 * c[2] + p[2]);
        zv_update(v);
        // Only the model-side values are re-derived; the view-side ones keep what
        // zv_knobs_cmd_process stored. The model branch below does the reverse.
        abs_tran_model_from_view(v);
        return;
    }

    // Model terms; object coordinates move nothing
    vect_t delta = {0.0, 0.0, 0.0};
    // With model zero the delta stays zero, yet the update and the re-derivation below still run.
    if (model) VSCALE(delta, tvec, v->gv_local2base);
    v->gv_center[3] += delta[0];
    v->gv_center[7] += delta[1];
    v->gv_center[11] += delta[2];
    zv_update(v);
    abs_tran_view_from_view(v);
}

ZU_EXTERN_C_END

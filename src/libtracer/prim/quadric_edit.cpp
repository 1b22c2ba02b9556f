// The shared mechanisms of the quadric and simple-parameter editors.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <string>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

namespace quadric_edit {

// Carries out typed or mouse-driven changes to one vector or value of the solid, and moves
// parameter fields to and from text. State travels in the rt_edit: e_inpara counts typed numbers,
// e_para holds them, es_scale holds a pending factor. one_number_prelude has to run before the
// setters, which neither check the sign nor convert units themselves. A setter then asks
// nothing_pending, refuse_zero and length_factor in that order, so a refusal returns 1 with the
// target untouched.
void select_mode(rt_edit *s, int code, const CodeMode *modes, int n, bool fire_state) {
    s->edflag = code;
    s->edmode = rt_edit_impl::generic_edmode(code);
    for (int i = 0; i < n; i++)
        if (modes[i].code == code) s->edmode = modes[i].edmode;
    if (fire_state) {
        int one = 1;
        rt_edit_impl::fire(s, RT_EDIT_KEY_STATE, &one);
    }
}

// Returns 1 so that callers can return the call itself. Clearing e_inpara drops the typed numbers,
// so a later pass does not take them up again.
int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

int one_number_prelude(rt_edit *s) {
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    if (s->e_inpara == 1) {
        // NaN and infinite numbers would leave the solid unusable: they count as bad factors.
        if (!(s->e_para[0] > 0.0) || !isfinite(s->e_para[0]))
            return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
        // Converts in place, so running the prelude twice on the same input would convert twice.
        // With local2base 25.4 a typed 2 becomes 50.8.
        VSCALE(s->e_para, s->e_para, s->local2base);
    }
    return 0;
}

fastf_t length_factor(rt_edit *s, fastf_t current) {
    // Divides by current, so refuse_zero must have passed first. A typed 10 on a length of 4 with
    // path_mat[15] = 1 gives 2.5, and 4 * 2.5 is the wanted 10.
    if (s->e_inpara == 1) s->es_scale = s->e_para[0] * s->path_mat[15] / current;
    return s->es_scale;
}

int refuse_zero(rt_edit *s, fastf_t current) {
    // The negated comparison also refuses a NaN. A pending mouse factor needs no test, because it
    // only multiplies and never divides by current.
    if (s->e_inpara == 1 && !(fabs(current) >= SMALL_FASTF))
        return refuse(s, "ERROR: zero-length vector cannot be scaled\n");
    return 0;
}

bool nothing_pending(const rt_edit *s) {
    return s->e_inpara == 0 && !(s->es_scale > 0.0);
}

int set_vector_length(rt_edit *s, fastf_t *v) {
    if (nothing_pending(s)) return 0;
    if (refuse_zero(s, MAGNITUDE(v))) return 1;
    // One factor for all three components keeps the direction: (3, 4, 0) with a typed 10 gets
    // factor 2 and becomes (6, 8, 0).
    const fastf_t f = length_factor(s, MAGNITUDE(v));
    VSCALE(v, v, f);
    return 0;
}

int set_value(rt_edit *s, fastf_t *x) {
    if (nothing_pending(s)) return 0;
    if (refuse_zero(s, *x)) return 1;
    *x *= length_factor(s, *x);
    return 0;
}

int rotation_matrix(rt_edit *s, mat_t m) {
    if (s->e_inpara == 3) {
        rt_edit_impl::absolute_rotation(s);
    } else if (s->e_inpara != 0) {
        return refuse(s, "ERROR: three arguments needed\n");
    }
    // In model coordinates the vector is taken out through path_mat, turned about the keypoint and
    // brought back through path_inv. The products must keep this order, since the rightmost matrix
    // acts first.
    if (s->model_coords) {
        mat_t about, tmp;
        zn_mat_xform_about_pnt(about, s->rot_step, s->keypoint_pos);
        zn_mat_mul(tmp, about, s->path_mat);
        zn_mat_mul(m, s->path_inv, tmp);
    } else {
        MAT_COPY(m, s->rot_step);
    }
    return 0;
}

void rotate_vec(vect_t v, const mat_t m) {
    // The result goes to a temporary because each output component needs all three old ones.
    vect_t out;
    MAT4X3VEC(out, m, v);
    VMOVE(v, out);
}

int mouse_scale(rt_edit *s, const vect_t mouse) {
    const int saved = s->edflag;
    // The generic handler chooses its action by edflag, so the scale code is lent to it for the
    // call and the editor's own code put back afterwards.
    s->edflag = RT_EDIT_PRIM_SCALE;
    rt_edit_generic_xy(s, mouse);
    s->edflag = saved;
    return 0;
}

bool torus_radius(rt_edit *s, fastf_t current, fastf_t *out) {
    if (nothing_pending(s)) return false;
    fastf_t v;
    if (s->e_inpara == 1) {
        s->e_para[0] *= s->path_mat[15];
        v = s->e_para[0];
    } else {
        v = current * s->es_scale;
    }
    // Also catches zero and negative products, so the caller always gets a positive radius or a
    // NaN.
    if (v < SQRT_SMALL_FASTF) v = 4.0e-39;
    *out = v;
    return true;
}

int set_semi_axis(rt_edit *s, fastf_t *x, fastf_t other, bool major) {
    if (nothing_pending(s)) return 0;
    if (refuse_zero(s, *x)) return 1;
    const fastf_t v = *x * length_factor(s, *x);
    // Equal lengths are allowed. With major set, other = 3 and a typed 2, the axis keeps its old
    // value, yet the return is still 0 and es_scale has already been changed.
    if (major ? v >= other : v <= other) {
        *x = v;
    } else {
        zu_log("pscale:  semi-minor axis cannot be longer than semi-major axis!");
    }
    return 0;
}

bool one_of(int code, const int *codes, int n) {
    for (int i = 0; i < n; i++)
        if (codes[i] == code) return true;
    return false;
}

void write_fields(zu_vls *out, const Field *fields, int n, fastf_t base2local) {
    for (int i = 0; i < n; i++) {
        const Field &f = fields[i];
        const fastf_t k = (f.conv == Conv::Length || f.conv == Conv::Normal) ? base2local : 1.0;
        if (f.conv == Conv::Exponents)
            zu_vls_printf(out, "%s: <%.9f, %.9f>\n", f.label, f.v[0], *f.second);
        else if (f.n == 3)
            zu_vls_printf(out, "%s: %.9f %.9f %.9f\n", f.label, f.v[0] * k, f.v[1] * k, f.v[2] * k);
        else
            zu_vls_printf(out, "%s: %.9f\n", f.label, f.v[0] * k);
    }
}

namespace {

// Stores the numbers of one line (after its last colon) into the field.
void read_line(const std::string &line, const Field &f, fastf_t local2base) {
    // The last colon counts, so a label may contain colons itself; a line without one is read from
    // its start.
    const size_t colon = line.rfind(':');
    const char *nums = line.c_str() + (colon == std::string::npos ? 0 : colon + 1);
    if (f.conv == Conv::Exponents) {
        // The written form "<n, e>" or the two numbers alone; anything else keeps them.
        double a, b;
        if (sscanf(nums, " <%lf ,%lf >", &a, &b) == 2 || sscanf(nums, "%lf %lf", &a, &b) == 2) {
            f.v[0] = a;
            *f.second = b;
        }
        return;
    }
    double vals[3] = {0.0, 0.0, 0.0};
    const int got = (f.n == 3) ? sscanf(nums, "%lf %lf %lf", &vals[0], &vals[1], &vals[2])
                               : sscanf(nums, "%lf", &vals[0]);
    if (got <= 0) return;
    const fastf_t k = (f.conv == Conv::Length) ? local2base : 1.0;
    // A short line changes only the components it gives: "1 2" for a three-number field leaves the
    // third as it was.
    for (int i = 0; i < got && i < f.n; i++) f.v[i] = vals[i] * k;
    if (f.conv == Conv::UnitAxis || f.conv == Conv::Normal) VUNITIZE(f.v);
}

}  // namespace

// Lines are matched to fields by position; labels are not compared, and a blank line uses up a
// field.
int read_fields(const char *text, const Field *fields, int n, fastf_t local2base) {
    if (!text) return 1;
    // Lines end at carriage returns when the first one is followed by a line feed.
    const std::string copy(text);
    const char *first_cr = strchr(text, '\r');
    const bool crlf = first_cr && first_cr[1] == '\n';
    const char term = crlf ? '\r' : '\n';
    const size_t step = crlf ? 2 : 1;
    size_t pos = 0;
    for (int i = 0; i < n; i++) {
        if (pos >= copy.size()) return 1;
        const size_t end = copy.find(term, pos);
        read_line(copy.substr(pos, end == std::string::npos ? std::string::npos : end - pos),
                  fields[i], local2base);
        // The last field's line may lack a terminator; a missing one earlier means that the text
        // ended too soon.
        if (end == std::string::npos) return (i == n - 1) ? 0 : 1;
        pos = end + step;
    }
    return 0;
}

}  // namespace quadric_edit

// The position, size and projection commands: center, eye, eye_pos, tra, slew, zoom, sca,
// size, isize, perspective and pmat, and the shared movers.

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <string>

#include <geocmd/view_args.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/persp.h>
#include <zn/vmath.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// The translation part of gv_center holds the negated model-space centre: a view centred on (5, 0,
// 0) stores (-5, 0, 0). Reading it therefore flips the signs, and set_centre flips them back when
// writing.
void centre_of(const struct zview *v, point_t c) {
    MAT_DELTAS_GET(c, v->gv_center);
    // Adding zero turns a negated zero into a plain one.
    VSET(c, -c[0] + 0.0, -c[1] + 0.0, -c[2] + 0.0);
}

// Changes just the translation part of gv_center. Matrices derived from it, such as gv_view2model,
// need a zv_update before they follow, so each caller here calls that next.
void set_centre(struct zview *v, const point_t c) {
    MAT_DELTAS(v->gv_center, -c[0], -c[1], -c[2]);
}

// Text made up of blanks alone comes back empty, which split_centre_word then rejects. The casts
// matter because isspace is undefined for negative char values.
std::string trimmed(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b])) b++;
    while (e > b && isspace((unsigned char)s[e - 1])) e--;
    return s.substr(b, e - b);
}

// "x,y,z" or "x:y:z"; a missing separator lets the remaining text serve for each coordinate.
bool split_centre_word(const char *word, point_t out) {
    // "1,2,3" gives 1, 2, 3. "1,2" finds no separator on the second pass, so 2 fills both y and z,
    // and a lone "5" gives 5, 5, 5.
    std::string rest = word;
    std::string parts[3];
    for (int k = 0; k < 3; k++) {
        // The third piece is never searched for a separator, so for "1,2,3,4" it is "3,4" as a
        // whole and goes to the number parser like that.
        const size_t sep = k < 2 ? rest.find_first_of(",:") : std::string::npos;
        if (sep == std::string::npos) {
            for (int j = k; j < 3; j++) parts[j] = rest;
            break;
        }
        parts[k] = rest.substr(0, sep);
        rest = rest.substr(sep + 1);
    }
    for (int k = 0; k < 3; k++) {
        const std::string p = trimmed(parts[k]);
        const char *av[2] = {p.c_str(), nullptr};
        fastf_t f = 0;
        // An empty piece, as in "1,,3", fails the whole word. Earlier coordinates may already be
        // in out by then, so out counts only when the result is true.
        if (p.empty() || zu_opt_fastf_t(nullptr, 1, av, &f) != 1) return false;
        out[k] = f;
    }
    return true;
}

// Keeps scale, size and inverse size in step: a scale of 50 gives size 100 and inverse size 0.01.
// The callers pass positive floors, which keep the division below away from zero. The view update
// comes last so that it sees all three new values.
void set_scale(struct zview *v, fastf_t scale, fastf_t floor) {
    if (scale < floor) scale = floor;
    v->gv_scale = scale;
    v->gv_size = 2.0 * scale;
    v->gv_isize = 1.0 / v->gv_size;
    zv_update(v);
}

}  // namespace

int _ged_do_tra(struct ged *gedp, char coord, vect_t tvec,
                int (*func)(struct ged *, char, vect_t)) {
    // A caller's own mover takes over completely; the view is neither read nor changed here in
    // that case.
    if (func) return func(gedp, coord, tvec);
    struct zview *v = gedp->ged_current_view;
    const double f = _ged_base2local(gedp);
    point_t c;
    centre_of(v, c);
    if (coord == 'm') {
        VJOIN1(c, c, f, tvec);
    } else {
        // The view-axis step taken back to model space.
        vect_t w;
        // View coordinates run from -1 to 1 across the view size, hence the factor 2 over the
        // size. With size 100 and f 1, a step of 10 along x becomes -0.2 in view space, which is
        // -10 in the model.
        VSCALE(w, tvec, -2.0 * f * v->gv_isize);
        point_t wm;
        MAT4X3PNT(wm, v->gv_view2model, w);
        vect_t delta;
        // The transformed point includes the centre itself, so subtracting c leaves the bare
        // offset. That offset carries the minus sign from above, and subtracting it in turn moves
        // the centre by the positive step.
        VSUB2(delta, wm, c);
        VSUB2(c, c, delta);
    }
    set_centre(v, c);
    zv_update(v);
    return GED_OK;
}

// The given view-space point becomes the new centre: (0, 0, 0) leaves the view where it is, and
// (1, 0, 0) brings the point at the right edge to the middle.
int _ged_do_slew(struct ged *gedp, vect_t svec) {
    struct zview *v = gedp->ged_current_view;
    point_t c;
    MAT4X3PNT(c, v->gv_view2model, svec);
    set_centre(v, c);
    zv_update(v);
    return GED_OK;
}

int ged_center_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-v] | [x y z]";
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    point_t c;
    centre_of(v, c);
    // Converted to local units before the branches, since both the plain and the "-v" output print
    // it.
    VSCALE(c, c, _ged_base2local(gedp));
    if (argc == 1) {
        _ged_view_write_vect(gedp, c);
        return GED_OK;
    }
    point_t p;
    if (argc == 2 && strcmp(argv[1], "-v") == 0) {
        zu_vls_printf(gedp->ged_result, "%.17f %.17f %.17f", c[0], c[1], c[2]);
        return GED_OK;
    } else if (argc == 2) {
        // The vector decoder goes first; the separator form is tried when it does not find exactly
        // three numbers. That fallback is also what accepts a single number for all three
        // coordinates.
        if (zn_decode_vect(p, argv[1]) != 3 && !split_centre_word(argv[1], p))
            return _ged_view_usage(gedp, 2, argv, usage);
    } else if (argc == 4) {
        static const char axes[3] = {'X', 'Y', 'Z'};
        for (int k = 0; k < 3; k++) {
            if (!_ged_view_read_double(argv[k + 1], &p[k])) {
                zu_vls_printf(gedp->ged_result, "ged_center: bad %c value - %s\n", axes[k],
                              argv[k + 1]);
                return GED_ERROR;
            }
        }
    } else {
        return _ged_view_usage(gedp, 2, argv, usage);
    }
    // Input is in local units while the view stores base units, so this must come before
    // set_centre.
    VSCALE(p, p, _ged_local2base(gedp));
    set_centre(v, p);
    zv_update(v);
    return GED_OK;
}

int ged_eye_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        // The eye sits at z = 1 in view space, one gv_scale from the centre.
        const point_t ev = {0.0, 0.0, 1.0};
        point_t e;
        MAT4X3PNT(e, v->gv_view2model, ev);
        VSCALE(e, e, _ged_base2local(gedp));
        _ged_view_write_vect(gedp, e);
        return GED_OK;
    }
    point_t e;
    const int r = _ged_view_read_point(gedp, argc - 1, argv + 1, "ged_eye: bad %c value %s\n", e);
    if (r > 0) return GED_ERROR;
    if (r < 0) return _ged_view_usage(gedp, 2, argv, "x y z");
    VSCALE(e, e, _ged_local2base(gedp));
    // Placing the eye takes two moves. The centre first goes to the eye point, and the update
    // makes gv_view2model match; only then does view point (0, 0, -1) lie one scale in front of
    // the eye. Unrotated at scale 50, eye (0, 0, 100) puts the centre at z 100 and then at z 50,
    // so the eye ends up at 100.
    set_centre(v, e);
    zv_update(v);
    const point_t behind = {0.0, 0.0, -1.0};
    point_t c;
    MAT4X3PNT(c, v->gv_view2model, behind);
    set_centre(v, c);
    zv_update(v);
    return GED_OK;
}

int ged_eye_pos_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        point_t e;
        VSCALE(e, v->gv_eye_pos, _ged_base2local(gedp));
        _ged_view_write_vect(gedp, e);
        return GED_OK;
    }
    point_t e;
    const int r = _ged_view_read_point(gedp, argc - 1, argv + 1, "ged_eye: bad %c value %s\n", e);
    if (r > 0) return GED_ERROR;
    if (r < 0) return _ged_view_usage(gedp, 2, argv, "x y z");
    VSCALE(v->gv_eye_pos, e, _ged_base2local(gedp));
    // The perspective matrix depends on the eye position, so it is rebuilt before the view update.
    rulo_persp_mat(v->gv_perspective_mat, v->gv_eye_pos);
    zv_update(v);
    return GED_OK;
}

int ged_tra_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    // The view's own coordinate setting is the default; ged_tra_args receives its address and can
    // replace it.
    char coord = gedp->ged_current_view->gv_coord;
    vect_t t;
    const int ret = ged_tra_args(gedp, argc, argv, &coord, t);
    if (ret != GED_OK) return ret;
    return _ged_do_tra(gedp, coord, t, nullptr);
}

int ged_slew_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "x y [z]";
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);
    // Starting from zero lets "slew x y" leave z at 0.
    vect_t p = {0, 0, 0};
    if (argc == 2) {
        const int n = zn_decode_vect(p, argv[1]);
        if (n == 2) p[2] = 0;
        if (n != 2 && n != 3) return _ged_view_usage(gedp, 2, argv, usage);
        return _ged_do_slew(gedp, p);
    }
    if (argc > 4) return _ged_view_usage(gedp, 2, argv, usage);
    static const char axes[3] = {'X', 'Y', 'Z'};
    for (int k = 1; k < argc; k++) {
        if (!_ged_view_read_double(argv[k], &p[k - 1])) {
            zu_vls_printf(gedp->ged_result, "slew: bad %c value %s\n", axes[k - 1], argv[k]);
            return GED_ERROR;
        }
    }
    return _ged_do_slew(gedp, p);
}

int ged_zoom_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s scale_factor", argv[0]);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    double f = 0;
    // Rejects zero and negative factors as well as unreadable ones, which keeps the division below
    // valid.
    if (!_ged_view_read_double(argv[1], &f) || f < SMALL_FASTF) {
        zu_vls_printf(gedp->ged_result, "ERROR: bad scale factor [%s]", argv[1]);
        return GED_ERROR;
    }
    struct zview *v = gedp->ged_current_view;
    // Divides, so a factor of 2 takes scale 50 to 25 and shows half the extent; ged_scale_core
    // multiplies and goes the other way.
    set_scale(v, v->gv_scale / f, 5e-5);
    return GED_OK;
}

int ged_scale_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    fastf_t sf1 = 0, sf2 = 0, sf3 = 0;
    const int ret = ged_scale_args(gedp, argc, argv, &sf1, &sf2, &sf3);
    if (ret != GED_OK) return ret;
    // Three separate factors get through the argument parser and are refused here, before the view
    // changes.
    if (argc == 4) {
        zu_vls_printf(gedp->ged_result, "Can not scale xyz independently on a view.");
        return GED_ERROR;
    }
    // A zero, negative or tiny factor leaves the view untouched and still reports success.
    if (sf1 <= SMALL_FASTF) return GED_OK;
    struct zview *v = gedp->ged_current_view;
    set_scale(v, v->gv_scale * sf1, 1e-4);
    return GED_OK;
}

int ged_size_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%g", v->gv_size * _ged_base2local(gedp));
        return GED_OK;
    }
    if (argc != 2) return _ged_view_usage(gedp, 2, argv, "[s]");
    double s = 0;
    if (!_ged_view_read_double(argv[1], &s) || s <= 0 || fabs(s) < SMALL_FASTF) {
        zu_vls_printf(gedp->ged_result, "bad size - %s", argv[1]);
        return GED_ERROR;
    }
    // The scale is half the size, so size 200 in base units gives scale 100. The floor is halved
    // likewise, for a smallest size of 1e-4.
    set_scale(v, s * _ged_local2base(gedp) / 2.0, 1e-4 / 2.0);
    return GED_OK;
}

int ged_isize_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    // The inverse size can be read but not set here; it changes through set_scale.
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%g",
                  gedp->ged_current_view->gv_isize * _ged_base2local(gedp));
    return GED_OK;
}

int ged_perspective_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%g", v->gv_perspective);
        return GED_OK;
    }
    if (argc != 2) return _ged_view_usage(gedp, 2, argv, "[angle]");
    double a = 0;
    if (!_ged_view_read_double(argv[1], &a)) {
        zu_vls_printf(gedp->ged_result, "bad perspective angle - %s", argv[1]);
        return GED_ERROR;
    }
    // The angle is stored even when it is zero or negative. Such a value selects the identity
    // matrix below, which turns perspective off.
    v->gv_perspective = a;
    if (a > SMALL_FASTF)
        persp_mat(v->gv_perspective_mat, a, 1.0, (double)0.01f, 1.0e10, 1.0);
    else
        MAT_IDN(v->gv_perspective_mat);
    zv_update(v);
    return GED_OK;
}

int ged_pmat_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    // Passes the view's own matrix rather than a copy, so anything the helper writes lands
    // directly in the view.
    return _ged_view_matrix_cmd(gedp, argc, argv, gedp->ged_current_view->gv_perspective_mat);
}

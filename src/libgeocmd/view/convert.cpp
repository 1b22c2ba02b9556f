// Coordinate conversions between model, view and grid space of the current view, the view's
// matrices, and small matrix computations by command.

#include <string.h>

#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/scan.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// Three words x y z after the command name; false with the usage written.
bool three_words(struct ged *gedp, int argc, const char *argv[], const char *usage, point_t p) {
    if (argc == 4 && _ged_view_read_double(argv[1], &p[0]) &&
        _ged_view_read_double(argv[2], &p[1]) && _ged_view_read_double(argv[3], &p[2]))
        return true;
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return false;
}

// The screen position of the model origin, in normalised view coordinates.
void grid_origin(const struct zview *v, point_t o) {
    const double w = v->gv_model2view[15];
    VSET(o, v->gv_model2view[3] / w, v->gv_model2view[7] / w, v->gv_model2view[11] / w);
}

void write_vect(struct ged *gedp, const vect_t v) { _ged_view_write_vect(gedp, v); }

// m2v_point, v2m_point and rot_point: one word or three, 2 for no argument.
int point_form(struct ged *gedp, int argc, const char *argv[], const char *bad_fmt,
               point_t p) {
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "x y z");
        return GED_HELP;
    }
    const int r = _ged_view_read_point(gedp, argc - 1, argv + 1, bad_fmt, p);
    if (r > 0) return GED_ERROR;
    if (r < 0) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "x y z");
        return GED_ERROR;
    }
    return GED_OK;
}

// The opening of the matrix commands: database, argc of at least 3.
int matrix_preamble(struct ged *gedp, int argc, const char *argv[], const char *usage) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) {
        zu_vls_printf(gedp->ged_result, "usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    return GED_OK;
}

int matrix_usage(struct ged *gedp, const char *argv[], const char *usage) {
    zu_vls_printf(gedp->ged_result, "usage: %s %s", argv[0], usage);
    return GED_ERROR;
}

}  // namespace

int ged_model2view_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        zn_encode_mat(gedp->ged_result, v->gv_model2view, 1);
        return GED_OK;
    }
    point_t p, q;
    if (!three_words(gedp, argc, argv, "[x y z]", p)) return GED_ERROR;
    MAT4X3PNT(q, v->gv_model2view, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_model2view_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    struct zview *v = gedp->ged_current_view;
    point_t p, q;
    if (!three_words(gedp, argc, argv, "x y z", p)) return GED_ERROR;
    VSCALE(p, p, _ged_local2base(gedp));
    MAT4X3PNT(q, v->gv_model2view, p);
    VSCALE(q, q, _ged_base2local(gedp) * v->gv_scale);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_model2grid_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    struct zview *v = gedp->ged_current_view;
    point_t p, q, o;
    if (!three_words(gedp, argc, argv, "x y z", p)) return GED_ERROR;
    VSCALE(p, p, _ged_local2base(gedp));
    MAT4X3PNT(q, v->gv_model2view, p);
    grid_origin(v, o);
    const double f = _ged_base2local(gedp) * v->gv_scale;
    zu_vls_printf(gedp->ged_result, "%.15e %.15e", (q[0] - o[0]) * f, (q[1] - o[1]) * f);
    return GED_OK;
}

int ged_view2model_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    zn_encode_mat(gedp->ged_result, gedp->ged_current_view->gv_view2model, 1);
    return GED_OK;
}

int ged_view2model_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    struct zview *v = gedp->ged_current_view;
    point_t p, q;
    if (!three_words(gedp, argc, argv, "x y z", p)) return GED_ERROR;
    const double b2l = _ged_base2local(gedp);
    VSCALE(p, p, 1.0 / (b2l * v->gv_scale));
    MAT4X3PNT(q, v->gv_view2model, p);
    VSCALE(q, q, b2l);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_view2model_vec_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    point_t p, q;
    if (!three_words(gedp, argc, argv, "x y z", p)) return GED_ERROR;
    mat_t inv;
    zn_mat_inv(inv, gedp->ged_current_view->gv_rotation);
    MAT4X3PNT(q, inv, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_view2grid_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    struct zview *v = gedp->ged_current_view;
    point_t p, o;
    if (!three_words(gedp, argc, argv, "x y z", p)) return GED_ERROR;
    grid_origin(v, o);
    const double f = _ged_base2local(gedp) * v->gv_scale;
    zu_vls_printf(gedp->ged_result, "%.15e %.15e", p[0] - o[0] * f, p[1] - o[1] * f);
    return GED_OK;
}

int ged_m2v_point_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    point_t p, q;
    const int ret = point_form(gedp, argc, argv, "ged_m2v_point_core: bad %c value - %s\n", p);
    if (ret != GED_OK) return ret;
    MAT4X3PNT(q, gedp->ged_current_view->gv_model2view, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_v2m_point_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    point_t p, q;
    const int ret = point_form(gedp, argc, argv, "ged_m2v_point_core: bad %c value - %s\n", p);
    if (ret != GED_OK) return ret;
    MAT4X3PNT(q, gedp->ged_current_view->gv_view2model, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_rot_point_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    point_t p, q;
    const int ret = point_form(gedp, argc, argv, "ged_m2v_point: bad %c value - %s\n", p);
    if (ret != GED_OK) return ret;
    mat_t inv;
    zn_mat_inv(inv, gedp->ged_current_view->gv_rotation);
    MAT4X3PNT(q, inv, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_pmodel2view_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    zn_encode_mat(gedp->ged_result, gedp->ged_current_view->gv_pmodel2view, 1);
    return GED_OK;
}

int ged_mat4x3pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "matrix point";
    const int ret = matrix_preamble(gedp, argc, argv, usage);
    if (ret != GED_OK) return ret;
    mat_t m;
    point_t p, q;
    if (zn_decode_mat(m, argv[1]) != 16 || zn_decode_vect(p, argv[2]) != 3)
        return matrix_usage(gedp, argv, usage);
    MAT4X3PNT(q, m, p);
    write_vect(gedp, q);
    return GED_OK;
}

int ged_mat_ae_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "azimuth elevation";
    const int ret = matrix_preamble(gedp, argc, argv, usage);
    if (ret != GED_OK) return ret;
    double az, el;
    if (zu_sscanf(argv[1], "%lf", &az) != 1 || zu_sscanf(argv[2], "%lf", &el) != 1)
        return matrix_usage(gedp, argv, usage);
    mat_t m;
    zn_mat_ae(m, az, el);
    zn_encode_mat(gedp->ged_result, m, 1);
    return GED_OK;
}

int ged_mat_mul_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "matA matB";
    const int ret = matrix_preamble(gedp, argc, argv, usage);
    if (ret != GED_OK) return ret;
    mat_t a, b, o;
    if (zn_decode_mat(a, argv[1]) != 16 || zn_decode_mat(b, argv[2]) != 16)
        return matrix_usage(gedp, argv, usage);
    zn_mat_mul(o, a, b);
    zn_encode_mat(gedp->ged_result, o, 1);
    return GED_OK;
}

int ged_mat_scale_about_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "point scale";
    const int ret = matrix_preamble(gedp, argc, argv, usage);
    if (ret != GED_OK) return ret;
    point_t p;
    double s;
    if (zn_decode_vect(p, argv[1]) != 3 || zu_sscanf(argv[2], "%lf", &s) != 1)
        return matrix_usage(gedp, argv, usage);
    mat_t m;
    if (zn_mat_scale_about_pnt(m, p, s) != 0) {
        zu_vls_printf(gedp->ged_result, "error performing calculation");
        return GED_ERROR;
    }
    zn_encode_mat(gedp->ged_result, m, 1);
    return GED_OK;
}

// The orientation commands: ae, lookat, align, quat, qvrot, viewdir, ypr, orient, setview,
// rot, mrot, vrot, arot, rot_about, rmat, ae2dir and dir2ae, and the shared rotator.

#include <math.h>
#include <string.h>

#include <vector>

#include <geocmd/view_args.h>
#include <zn/anim.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// Sets, reports and converts the orientation of the current view. Commands that set it read their
// words first and write to the view afterwards, so bad input leaves it as it was. Angles and
// directions are stored through gv_aet and zv_mat_aet, while quaternions, matrices and
// yaw-pitch-roll are written to gv_rotation directly. Both ways finish with zv_update, which
// brings the view's other matrices into line. The incremental rotations build a matrix and pass it
// to _ged_do_rot, and ae2dir and dir2ae convert values without using a view.
void write_vect(struct ged *gedp, const vect_t v) { _ged_view_write_vect(gedp, v); }

// Points the view along d (from the centre toward the eye), keeping the twist.
void set_ae_from_dir(struct zview *v, const vect_t d) {
    fastf_t az = 0, el = 0;
    zn_ae_vec(&az, &el, d);
    v->gv_aet[0] = az;
    v->gv_aet[1] = el;
    // gv_aet[2] is not written above, which is how the twist survives. The caller still has to run
    // zv_update, after any change it makes to the centre.
    zv_mat_aet(v);
}

}  // namespace

// Applies rmat to the view about the point chosen by gv_rotate_about, or passes it to func when
// one is given and leaves the view to that function. With coord 'm' the matrix is about the model
// axes; any other letter takes it as being about the view axes.
int _ged_do_rot(struct ged *gedp, char coord, mat_t rmat,
                int (*func)(struct ged *, char, char, mat_t)) {
    struct zview *v = gedp->ged_current_view;
    if (func) return func(gedp, coord, v->gv_rotate_about, rmat);

    mat_t r;
    MAT_COPY(r, rmat);
    if (coord == 'm') {
        // Express the model-axis rotation about the view axes.
        mat_t inv, tmp;
        // With R the view rotation and M the given matrix, r becomes R M inverse(R). Multiplying
        // by R at the end then leaves R M, so the model turns first and is viewed second.
        zn_mat_inv(inv, v->gv_rotation);
        zn_mat_mul(tmp, r, inv);
        zn_mat_mul(r, v->gv_rotation, tmp);
    }

    point_t pivot;
    switch (v->gv_rotate_about) {
        case 'e':
            // The pivot is kept in view coordinates, where the eye sits at 0 0 1 and the view
            // centre at the origin.
            VSET(pivot, 0.0, 0.0, 1.0);
            break;
        case 'k':
            MAT4X3PNT(pivot, v->gv_model2view, v->gv_keypoint);
            break;
        case 'm': {
            const point_t origin = {0.0, 0.0, 0.0};
            MAT4X3PNT(pivot, v->gv_model2view, origin);
            break;
        }
        case 'v':
            // The view centre is the origin of view space, so turning about it needs no shift of
            // the centre.
            zn_mat_mul2(r, v->gv_rotation);
            zv_update(v);
            return GED_OK;
        default:
            // An unknown pivot letter ends here, before the centre or the rotation has been
            // changed.
            return GED_ERROR;
    }

    // Keep the pivot where it shows on the screen.
    mat_t about, inv;
    // The inverse of the turn about the pivot, applied to the view origin, tells where the new
    // centre lies in the old view. For a half turn about the view y axis with the eye as pivot, it
    // is 0 0 2, the same distance on the other side of the eye.
    zn_mat_xform_about_pnt(about, r, pivot);
    zn_mat_inv(inv, about);
    const hvect_t origin = {0.0, 0.0, 0.0, 1.0};
    hvect_t q4;
    zn_matXvec(q4, inv, origin);
    point_t q, c;
    zn_htov_move(q, q4);
    // This has to come before zv_update, because q is expressed in the old view and needs the old
    // gv_view2model. gv_center stores the centre negated, hence the minus signs.
    MAT4X3PNT(c, v->gv_view2model, q);
    MAT_DELTAS(v->gv_center, -c[0], -c[1], -c[2]);
    zn_mat_mul2(r, v->gv_rotation);
    zv_update(v);
    return GED_OK;
}

int ged_ae_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[[-i] az el [tw]]";
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        write_vect(gedp, v->gv_aet);
        return GED_OK;
    }
    int incr = 0, first = 1;
    if (strncmp(argv[1], "-i", 2) == 0) {
        incr = 1;
        first = 2;
    }
    const int nvals = argc - first;
    vect_t aet = {0, 0, 0};
    int have_tw = 0;
    // A lone word may hold the whole set, such as "35 25" or "35 25 10" in quotes, and the decoder
    // returns how many numbers it found.
    if (nvals == 1) {
        const int n = zn_decode_vect(aet, argv[first]);
        if (n == 3) {
            have_tw = 1;
        } else if (n == 2) {
            aet[2] = 0;
        } else {
            return _ged_view_usage(gedp, 2, argv, usage);
        }
    } else if (nvals == 2 || nvals == 3) {
        static const char *what[3] = {"azimuth", "elevation", "twist"};
        for (int k = 0; k < nvals; k++) {
            if (!_ged_view_read_double(argv[first + k], &aet[k])) {
                zu_vls_printf(gedp->ged_result, "%s: bad %s - %s\n", argv[0], what[k],
                              argv[first + k]);
                return GED_ERROR;
            }
        }
        have_tw = nvals == 3;
    } else {
        return _ged_view_usage(gedp, 2, argv, usage);
    }
    // Added angles keep the twist unless one is given, while absolute ones replace all three. From
    // 35 25 10, "-i 5 0" gives 40 25 10, but "40 25" gives 40 25 0 because aet[2] starts at zero.
    if (incr) {
        v->gv_aet[0] += aet[0];
        v->gv_aet[1] += aet[1];
        if (have_tw) v->gv_aet[2] += aet[2];
    } else {
        VMOVE(v->gv_aet, aet);
    }
    zv_mat_aet(v);
    zv_update(v);
    return GED_OK;
}

int ged_lookat_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, "x y z");
    struct zview *v = gedp->ged_current_view;
    vect_t t;
    const int r = _ged_view_read_point(gedp, argc - 1, argv + 1,
                                       "ged_lookat_core: bad %c value - %s\n", t);
    // A positive result means a value was bad and has been reported; a negative one means the
    // words do not fit, which calls for the usage text.
    if (r > 0) return GED_ERROR;
    if (r < 0) return _ged_view_usage(gedp, 2, argv, "x y z");
    // Typed coordinates are in the user's local unit, while the view works in the base unit.
    VSCALE(t, t, _ged_local2base(gedp));
    const point_t eye_view = {0.0, 0.0, 1.0};
    point_t eye;
    // The eye must be taken before set_ae_from_dir, while gv_view2model still describes the old
    // orientation.
    MAT4X3PNT(eye, v->gv_view2model, eye_view);
    vect_t d;
    VSUB2(d, eye, t);
    VUNITIZE(d);
    set_ae_from_dir(v, d);
    point_t c;
    // The eye stays in place and the centre is put one gv_scale in front of it, toward the target.
    // With the eye at 0 0 10, the target at 0 0 0 and a scale of 5, d is 0 0 1 and the centre
    // becomes 0 0 5.
    VJOIN1(c, eye, -v->gv_scale, d);
    MAT_DELTAS(v->gv_center, -c[0], -c[1], -c[2]);
    zv_update(v);
    return GED_OK;
}

int ged_align_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-i] x y z";
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);
    struct zview *v = gedp->ged_current_view;
    int first = 1, inverse = 0;
    if (strcmp(argv[1], "-i") == 0) {
        inverse = 1;
        first = 2;
    }
    vect_t p;
    const int r = _ged_view_read_point(gedp, argc - first, argv + first,
                                       "ged_align_core: bad %c value - %s\n", p);
    if (r > 0) return GED_ERROR;
    if (r < 0) return _ged_view_usage(gedp, 2, argv, usage);
    VSCALE(p, p, _ged_local2base(gedp));
    point_t c;
    MAT_DELTAS_GET(c, v->gv_center);
    // gv_center holds the negated centre, so the sign is turned to get the model point.
    VSCALE(c, c, -1.0);
    vect_t d;
    // The direction runs from the centre toward the eye, so the eye ends up on the side of p. With
    // the centre at the origin and p at 1 0 0, d is 1 0 0; -i gives -1 0 0 and views from the far
    // side. The centre does not move.
    if (inverse)
        VSUB2(d, c, p);
    else
        VSUB2(d, p, c);
    VUNITIZE(d);
    set_ae_from_dir(v, d);
    zv_update(v);
    return GED_OK;
}

int ged_quat_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        quat_t q;
        // The same rotation is described by a quaternion and by its negative, so the four numbers
        // printed may differ in sign from those set earlier.
        quat_mat2quat(q, v->gv_rotation);
        zu_vls_printf(gedp->ged_result, "%.12g %.12g %.12g %.12g", q[0], q[1], q[2], q[3]);
        return GED_OK;
    }
    if (argc != 5) {
        zu_vls_printf(gedp->ged_result, "Usage: view %s %s", argv[0], "a b c d");
        return GED_ERROR;
    }
    quat_t q;
    for (int k = 0; k < 4; k++) {
        if (!_ged_view_read_double(argv[k + 1], &q[k])) {
            zu_vls_printf(gedp->ged_result, "view %s: bad value detected - %s %s %s %s", argv[0],
                          argv[1], argv[2], argv[3], argv[4]);
            return GED_ERROR;
        }
    }
    quat_quat2mat(v->gv_rotation, q);
    zv_update(v);
    return GED_OK;
}

int ged_qvrot_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-i] x y z [angle]";
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);
    struct zview *v = gedp->ged_current_view;
    int first = 1, inverse = 0;
    if (strcmp(argv[1], "-i") == 0) {
        inverse = 1;
        first = 2;
    }
    const int n = argc - first;
    if (n != 3 && n != 4) return _ged_view_usage(gedp, 2, argv, usage);
    double val[4] = {0, 0, 0, 0};
    static const char *what[4] = {"X value", "Y value", "Z value", "angle"};
    for (int k = 0; k < n; k++) {
        if (!_ged_view_read_double(argv[first + k], &val[k])) {
            zu_vls_printf(gedp->ged_result, "%s: bad %s - %s\n", argv[0], what[k],
                          argv[first + k]);
            return GED_ERROR;
        }
    }
    // The angle is negated along with the direction, so "-i 1 0 0 30" is the same as "-1 0 0 -30".
    if (inverse)
        for (double &x : val) x = -x;
    const double dx = val[0], dy = val[1], dz = val[2];
    double az = 0;
    // A direction along z has no azimuth, so az stays 0. The limits are absolute, not relative to
    // the length, so a vector whose parts are all below 1e-5 counts as zero and is refused.
    if (fabs(dx) < 1e-5 && fabs(dy) < 1e-5) {
        if (fabs(dz) < 1e-5) {
            zu_vls_printf(gedp->ged_result, "%s: (dx, dy, dz) may not be the zero vector\n",
                          argv[0]);
            return GED_ERROR;
        }
    } else {
        az = atan2(dy, dx);
    }
    const double el = atan2(dz, sqrt(dx * dx + dy * dy));
    // The angles turn the direction toward the viewer: 1 0 0 has az 0 and el 0 and gives 270, 0,
    // 270, and 0 0 1 has el 90 and gives 360, 0, 270.
    zn_mat_angles(v->gv_rotation, 270.0 + el * ZN_RAD2DEG, 0.0, 270.0 - az * ZN_RAD2DEG);
    const double ang = val[3] * ZN_DEG2RAD;
    mat_t twist;
    zn_mat_zrot(twist, sin(ang), cos(ang));
    // The twist is multiplied on the left, so it turns the finished view about its own z axis, not
    // about the model's.
    zn_mat_mul2(twist, v->gv_rotation);
    zv_update(v);
    return GED_OK;
}

int ged_viewdir_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    int inverse = 0;
    if (argc == 2 && strcmp(argv[1], "-i") == 0)
        inverse = 1;
    else if (argc != 1)
        return _ged_view_usage(gedp, 2, argv, "[-i]");
    struct zview *v = gedp->ged_current_view;
    mat_t inv;
    // The rotation takes model directions to view directions, so its inverse brings the view z
    // axis back to model space. Plus z points from the centre toward the eye, and -i gives the
    // direction of sight.
    zn_mat_inv(inv, v->gv_rotation);
    const point_t p = {0.0, 0.0, inverse ? -1.0 : 1.0};
    vect_t d;
    MAT4X3PNT(d, inv, p);
    write_vect(gedp, d);
    return GED_OK;
}

int ged_ypr_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        mat_t m;
        // The transpose of a rotation is its inverse. Reading undoes the setting steps below in
        // reverse order: transpose and unpermute here, against permute and transpose there. A
        // change to one side needs the matching change to the other.
        zn_mat_trn(m, v->gv_rotation);
        anim_v_unpermute(m);
        vect_t ypr;
        if (anim_mat2ypr(m, ypr) == 2) {
            zu_vls_printf(gedp->ged_result, "view %s - matrix is not a rotation matrix", argv[0]);
            return GED_ERROR;
        }
        VSCALE(ypr, ypr, ZN_RAD2DEG);
        zu_vls_printf(gedp->ged_result, "%.12g %.12g %.12g", ypr[0], ypr[1], ypr[2]);
        return GED_OK;
    }
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: view %s %s", argv[0], "yaw pitch roll");
        return GED_ERROR;
    }
    double ypr[3];
    for (int k = 0; k < 3; k++) {
        if (!_ged_view_read_double(argv[k + 1], &ypr[k])) {
            zu_vls_printf(gedp->ged_result, "view %s: bad value detected - %s %s %s", argv[0],
                          argv[1], argv[2], argv[3]);
            return GED_ERROR;
        }
    }
    mat_t m;
    // The three angles go in as typed, in degrees, which matches the conversion with ZN_RAD2DEG
    // when they are reported.
    anim_dy_p_r2mat(m, ypr[0], ypr[1], ypr[2]);
    anim_v_permute(m);
    zn_mat_trn(v->gv_rotation, m);
    zv_update(v);
    return GED_OK;
}

int ged_orient_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, "quat");
    struct zview *v = gedp->ged_current_view;
    quat_t q;
    if (argc == 2) {
        // One quoted word must decode to exactly four numbers; the other accepted form is four
        // separate words.
        if (zn_decode_quat(q, argv[1]) != 4) return _ged_view_usage(gedp, 2, argv, "quat");
    } else if (argc == 5) {
        for (int k = 0; k < 4; k++) {
            if (!_ged_view_read_double(argv[k + 1], &q[k])) {
                zu_vls_printf(gedp->ged_result, "ged_orient_core: bad value - %s\n", argv[k + 1]);
                return GED_ERROR;
            }
        }
    } else {
        return _ged_view_usage(gedp, 2, argv, "quat");
    }
    quat_quat2mat(v->gv_rotation, q);
    zv_update(v);
    return GED_OK;
}

int ged_setview_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, "x y z");
    vect_t a;
    const int r = _ged_view_read_point(gedp, argc - 1, argv + 1,
                                       "ged_setview_core: bad %c value - %s\n", a);
    if (r > 0) return GED_ERROR;
    if (r < 0) return _ged_view_usage(gedp, 2, argv, "x y z");
    struct zview *v = gedp->ged_current_view;
    // The values are angles, so they are not scaled by the local unit as positions are. They
    // replace the old rotation instead of adding to it.
    zn_mat_angles(v->gv_rotation, a[0], a[1], a[2]);
    zv_update(v);
    return GED_OK;
}

int ged_rot_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    // The view's own coordinate setting is the default, and ged_rot_args receives its address so
    // that an option in the words can replace it.
    char coord = gedp->ged_current_view->gv_coord;
    mat_t rmat;
    const int ret = ged_rot_args(gedp, argc, argv, &coord, rmat);
    if (ret != GED_OK) return ret;
    return _ged_do_rot(gedp, coord, rmat, nullptr);
}

namespace {

// mrot and vrot: rot with the coordinate option put in front of the value words.
int rot_in(struct ged *gedp, int argc, const char *argv[], const char *opt, int empty_ret) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    // The rotation is either one word or three, counted along with the command name. Bare mrot
    // returns GED_HELP and bare vrot GED_ERROR, which is what empty_ret carries.
    if (argc != 2 && argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "x y z");
        return argc == 1 ? empty_ret : GED_ERROR;
    }
    std::vector<const char *> av;
    av.push_back(argv[0]);
    av.push_back(opt);
    for (int k = 1; k < argc; k++) av.push_back(argv[k]);
    av.push_back(nullptr);
    char coord = gedp->ged_current_view->gv_coord;
    mat_t rmat;
    // One word was inserted, so the count is argc + 1: "mrot 10 20 30" becomes "mrot -m 10 20 30",
    // five words. The null at the end of av is not counted.
    const int ret = ged_rot_args(gedp, argc + 1, av.data(), &coord, rmat);
    if (ret != GED_OK) return ret;
    return _ged_do_rot(gedp, coord, rmat, nullptr);
}

}  // namespace

int ged_mrot_core(struct ged *gedp, int argc, const char *argv[]) {
    return rot_in(gedp, argc, argv, "-m", GED_HELP);
}

int ged_vrot_core(struct ged *gedp, int argc, const char *argv[]) {
    return rot_in(gedp, argc, argv, "-v", GED_ERROR);
}

int ged_arot_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    mat_t rmat;
    const int ret = ged_arot_args(gedp, argc, argv, rmat);
    if (ret != GED_OK) return ret;
    return _ged_do_rot(gedp, gedp->ged_current_view->gv_coord, rmat, nullptr);
}

int ged_rot_about_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    struct zview *v = gedp->ged_current_view;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%c", v->gv_rotate_about);
        return GED_OK;
    }
    // The length test matters because strchr also finds the terminating zero, so an empty word
    // would otherwise pass. The four letters are the cases that _ged_do_rot handles.
    if (argc == 2 && strlen(argv[1]) == 1 && strchr("ekmv", argv[1][0])) {
        v->gv_rotate_about = argv[1][0];
        return GED_OK;
    }
    return _ged_view_usage(gedp, 2, argv, "[e|k|m|v]");
}

int ged_rmat_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    return _ged_view_matrix_cmd(gedp, argc, argv, gedp->ged_current_view->gv_rotation);
}

int ged_ae2dir_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-i] az el";
    // The checks are written out here because this conversion needs no current view; dir2ae does
    // the same.
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);
    int first = 1, inverse = 0;
    if (strcmp(argv[1], "-i") == 0) {
        inverse = 1;
        first = 2;
    }
    double az, el;
    // The count is tested first, so the two reads run only when both words exist.
    if (argc - first != 2 || !_ged_view_read_double(argv[first], &az) ||
        !_ged_view_read_double(argv[first + 1], &el))
        return _ged_view_usage(gedp, 2, argv, usage);
    vect_t d;
    // zn_vec_ae takes radians, hence the conversion: az 90 and el 0 give the direction 0 1 0.
    zn_vec_ae(d, az * ZN_DEG2RAD, el * ZN_DEG2RAD);
    if (inverse) VSCALE(d, d, -1.0);
    write_vect(gedp, d);
    return GED_OK;
}

int ged_dir2ae_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-i] x y z";
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);
    int first = 1, inverse = 0;
    if (strcmp(argv[1], "-i") == 0) {
        inverse = 1;
        first = 2;
    }
    if (argc - first != 3) return _ged_view_usage(gedp, 2, argv, usage);
    vect_t d;
    for (int k = 0; k < 3; k++)
        if (!_ged_view_read_double(argv[first + k], &d[k]))
            return _ged_view_usage(gedp, 2, argv, usage);
    if (inverse) VSCALE(d, d, -1.0);
    fastf_t az = 0, el = 0;
    // The angles come back in degrees and are printed unchanged, so 0 1 0 gives 90 and 0. The
    // length of the vector does not affect the result.
    zn_ae_vec(&az, &el, d);
    zu_vls_printf(gedp->ged_result, "%lf %lf", az, el);
    return GED_OK;
}

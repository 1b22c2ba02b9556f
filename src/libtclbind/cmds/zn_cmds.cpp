// The numerics commands (matrices, vectors, quaternions), the 2D and 3D line intersections,
// noise and the table-driven random numbers.

#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tclbind_private.h"
#include <zg/plane.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/quat.h>
#include <zn/rand.h>
#include <zu/vls.h>

namespace {

// Gives Tcl scripts matrix, vector, quaternion, line, noise and random-number commands. Most of
// them share one path: riravu_zn_setup registers num_cmd with a row of kNumCmds as client data,
// num_cmd checks the argument count and calls the row's handler, and the handler decodes its
// strings, computes and encodes into an Answer that num_cmd appends to the result. The geometry,
// noise and random commands are registered directly and check their own arguments. The tolerance
// here is shared by the calls that need one, and the random position lives in the script's own
// variable.
const zn_tol kTol = ZN_TOL_INIT_STD;

// Collects the answer and appends it to the interpreter's result at the end.
struct Answer {
    // Owned by this object: the destructor frees it on error paths too, and done can leave it
    // alone because Tcl_AppendResult copies the text.
    zu_vls v = ZU_VLS_EMPTY;
    ~Answer() { zu_vls_free(&v); }
    int done(Tcl_Interp *interp) {
        Tcl_AppendResult(interp, zu_vls_addr(&v), static_cast<char *>(nullptr));
        return TCL_OK;
    }
};

// The format must hold exactly one %s, which takes the command name. It returns TCL_ERROR so that
// callers can return the call itself.
int usage(Tcl_Interp *interp, const char *fmt, const char *name) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, name);
    Tcl_AppendResult(interp, buf, static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// Numbers within 2^-23 of an integer are printed as that integer.
double snap(double x) {
    // Adding 0.0 turns a negative zero into a plain one: -1e-9 rounds to -0.0 and is printed as 0,
    // not -0. A value such as 0.25 is too far from an integer and passes through unchanged.
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1.1920928955078125e-07 ? r + 0.0 : x;
}

using NumFn = int (*)(Tcl_Interp *, int, const char **, Answer &);

// One row per command. The minimum counts the command name as well, so a command with one argument
// has 2 here.
struct NumCmd {
    const char *name;
    int min;
    const char *usage;
    NumFn fn;
};

// Gives the handlers the one signature that NumFn expects. A handler returns TCL_OK with its text
// in a, TCL_ERROR with a message already in the interpreter, or kUsage with neither.
#define NUM_FN(name) int name(Tcl_Interp *interp, int argc, const char **argv, Answer &a)

// The decoders return how many numbers they read, and too few is a failure: "1 2" given as a
// vector yields 2, below 3, and the command answers with its usage text.
bool get_mat(const char *s, mat_t m) { return zn_decode_mat(m, s) >= 16; }
bool get_vect(const char *s, vect_t v) { return zn_decode_vect(v, s) >= 3; }
bool get_hvect(const char *s, hvect_t h) { return zn_decode_hvect(h, s) >= 4; }
bool get_quat(const char *s, quat_t q) { return zn_decode_quat(q, s) >= 4; }

// Must differ from Tcl's own return codes, which are small non-negative numbers, because num_cmd
// tells them apart by value.
constexpr int kUsage = -100;  // the caller appends the usage text

NUM_FN(mat_inv_cmd) {
    (void)argc;
    mat_t in, out;
    if (!get_mat(argv[1], in)) return kUsage;
    // A singular matrix is a script error, never the end of the process.
    if (!zn_mat_inverse(out, in)) {
        Tcl_AppendResult(interp, "mat_inv: singular matrix", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    zn_encode_mat(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(mat_trn_cmd) {
    (void)interp, (void)argc;
    mat_t in, out;
    if (!get_mat(argv[1], in)) return kUsage;
    zn_mat_trn(out, in);
    zn_encode_mat(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(matxvec_cmd) {
    (void)interp, (void)argc;
    mat_t m;
    hvect_t in, out;
    if (!get_mat(argv[1], m) || !get_hvect(argv[2], in)) return kUsage;
    zn_matXvec(out, m, in);
    zn_encode_hvect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(mat4x3vec_cmd) {
    (void)interp, (void)argc;
    mat_t m;
    vect_t in, out;
    if (!get_mat(argv[1], m) || !get_vect(argv[2], in)) return kUsage;
    // The matrix is stored by rows, so row i starts at 4 * i. Elements 3, 7 and 11, the
    // translation, take no part, and the last element acts as an overall divisor: with 2 there and
    // an identity above, 2 4 6 becomes 1 2 3.
    const double f = 1.0 / m[15];
    for (int i = 0; i < 3; ++i)
        out[i] = (m[4 * i] * in[0] + m[4 * i + 1] * in[1] + m[4 * i + 2] * in[2]) * f;
    zn_encode_vect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(hdivide_cmd) {
    (void)interp, (void)argc;
    hvect_t h;
    vect_t out;
    if (!get_hvect(argv[1], h)) return kUsage;
    // Turns homogeneous coordinates into ordinary ones: 2 4 6 2 becomes 1 2 3.
    for (int i = 0; i < 3; ++i) out[i] = h[i] / h[3];
    zn_encode_vect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(vjoin1_cmd) {
    (void)argc;
    vect_t p, d, out;
    double s;
    if (!get_vect(argv[1], p)) return kUsage;
    // Tcl_GetDouble leaves its own message in the interpreter, so this returns TCL_ERROR; kUsage
    // would add the usage text behind it.
    if (Tcl_GetDouble(interp, argv[2], &s) != TCL_OK) return TCL_ERROR;
    if (!get_vect(argv[3], d)) return kUsage;
    // Starts at p and goes s times along d: from 1 2 3 with scale 2 and direction 0 0 1 the answer
    // is 1 2 5.
    for (int i = 0; i < 3; ++i) out[i] = p[i] + s * d[i];
    zn_encode_vect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(vblend_cmd) {
    (void)argc;
    vect_t p1, p2, out;
    double s1, s2;
    // Arguments are checked from left to right, so the first bad one decides which error the
    // script sees.
    if (Tcl_GetDouble(interp, argv[1], &s1) != TCL_OK) return TCL_ERROR;
    if (!get_vect(argv[2], p1)) return kUsage;
    if (Tcl_GetDouble(interp, argv[3], &s2) != TCL_OK) return TCL_ERROR;
    if (!get_vect(argv[4], p2)) return kUsage;
    for (int i = 0; i < 3; ++i) out[i] = s1 * p1[i] + s2 * p2[i];
    zn_encode_vect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(ae_vec_cmd) {
    (void)interp, (void)argc;
    vect_t v;
    fastf_t az, el;
    if (!get_vect(argv[1], v)) return kUsage;
    zn_ae_vec(&az, &el, v);
    zu_vls_printf(&a.v, "%g %g", az, el);
    return TCL_OK;
}
NUM_FN(aet_vec_cmd) {
    (void)interp, (void)argc;
    vect_t ae, tw;
    fastf_t az, el, twist;
    double acc;
    if (!get_vect(argv[1], ae) || !get_vect(argv[2], tw)) return kUsage;
    // Read with sscanf, so a bad accuracy gives the usage text, unlike the commands that report
    // through Tcl_GetDouble.
    if (std::sscanf(argv[3], "%lf", &acc) != 1) return kUsage;
    zn_aet_vec(&az, &el, &twist, ae, tw, acc);
    zu_vls_printf(&a.v, "%g %g %g", az, el, twist);
    return TCL_OK;
}
NUM_FN(angles_cmd) {
    (void)argc;
    double al, be, ga;
    if (Tcl_GetDouble(interp, argv[1], &al) != TCL_OK ||
        Tcl_GetDouble(interp, argv[2], &be) != TCL_OK ||
        Tcl_GetDouble(interp, argv[3], &ga) != TCL_OK)
        return TCL_ERROR;
    mat_t m;
    zn_mat_angles(m, al, be, ga);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
NUM_FN(eigen_cmd) {
    (void)argc;
    double x, y, z;
    if (Tcl_GetDouble(interp, argv[1], &x) != TCL_OK ||
        Tcl_GetDouble(interp, argv[2], &y) != TCL_OK ||
        Tcl_GetDouble(interp, argv[3], &z) != TCL_OK)
        return TCL_ERROR;
    fastf_t v1, v2;
    vect_t e1, e2;
    // Diagonal x and y, off-diagonal z.
    zn_eigen2x2(&v1, &v2, e1, e2, x, z, y);
    // Snapping keeps rounding leftovers out of the answer: a component of 1e-17 is printed as 0.
    zu_vls_printf(&a.v, "%g %g {%g %g %g} {%g %g %g}", snap(v1), snap(v2), snap(e1[0]),
                  snap(e1[1]), snap(e1[2]), snap(e2[0]), snap(e2[1]), snap(e2[2]));
    return TCL_OK;
}
NUM_FN(fromto_cmd) {
    (void)interp, (void)argc;
    vect_t f, t;
    if (!get_vect(argv[1], f) || !get_vect(argv[2], t)) return kUsage;
    mat_t m;
    zn_mat_fromto(m, f, t, &kTol);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
// The rotation function is a template argument, so each axis gets a plain function that fits the
// table. The script passes the sine first and then the cosine, not an angle, and nothing here
// checks that the two belong together.
template <void (*F)(mat_t, fastf_t, fastf_t)>
NUM_FN(rot_cmd) {
    (void)argc;
    double s, c;
    if (Tcl_GetDouble(interp, argv[1], &s) != TCL_OK ||
        Tcl_GetDouble(interp, argv[2], &c) != TCL_OK)
        return TCL_ERROR;
    mat_t m;
    F(m, s, c);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
NUM_FN(lookat_cmd) {
    (void)argc;
    vect_t d;
    int yflip;
    if (!get_vect(argv[1], d)) return kUsage;
    // Takes what Tcl accepts as a boolean, such as 1, yes or true, and leaves Tcl's message on
    // anything else.
    if (Tcl_GetBoolean(interp, argv[2], &yflip) != TCL_OK) return TCL_ERROR;
    mat_t m;
    zn_mat_lookat(m, d, yflip);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
// Wraps a function from one vector to another. The result has its own array, so F never writes
// over its input.
template <void (*F)(vect_t, const vect_t)>
NUM_FN(vec_cmd) {
    (void)interp, (void)argc;
    vect_t in, out;
    if (!get_vect(argv[1], in)) return kUsage;
    F(out, in);
    zn_encode_vect(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(about_pnt_cmd) {
    (void)interp, (void)argc;
    mat_t x, m;
    vect_t p;
    if (!get_mat(argv[1], x) || !get_vect(argv[2], p)) return kUsage;
    // The script gives the transform first and the fixed point second, the order this call keeps
    // after its output.
    zn_mat_xform_about_pnt(m, x, p);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
NUM_FN(arb_rot_cmd) {
    (void)argc;
    vect_t p, d;
    double ang;
    if (!get_vect(argv[1], p) || !get_vect(argv[2], d)) return kUsage;
    if (Tcl_GetDouble(interp, argv[3], &ang) != TCL_OK) return TCL_ERROR;
    mat_t m;
    zn_mat_arb_rot(m, p, d, ang);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
NUM_FN(mat2quat_cmd) {
    (void)interp, (void)argc;
    mat_t m;
    quat_t q;
    if (!get_mat(argv[1], m)) return kUsage;
    quat_mat2quat(q, m);
    zn_encode_quat(&a.v, q, 1);
    return TCL_OK;
}
NUM_FN(quat2mat_cmd) {
    (void)interp, (void)argc;
    mat_t m;
    quat_t q;
    if (!get_quat(argv[1], q)) return kUsage;
    quat_quat2mat(m, q);
    zn_encode_mat(&a.v, m, 1);
    return TCL_OK;
}
NUM_FN(qdist_cmd) {
    (void)interp, (void)argc;
    quat_t q1, q2;
    if (!get_quat(argv[1], q1) || !get_quat(argv[2], q2)) return kUsage;
    zu_vls_printf(&a.v, "%g", quat_distance(q1, q2));
    return TCL_OK;
}
// Wraps a function that makes one quaternion from two. The operands keep the script's order.
template <void (*F)(quat_t, const quat_t, const quat_t)>
NUM_FN(q2_cmd) {
    (void)interp, (void)argc;
    quat_t q1, q2, out;
    if (!get_quat(argv[1], q1) || !get_quat(argv[2], q2)) return kUsage;
    F(out, q1, q2);
    zn_encode_quat(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(nearest_cmd) {
    (void)interp, (void)argc;
    quat_t q;
    if (!get_quat(argv[1], q)) return kUsage;
    // Of q and -q, the one with a non-negative w: the same rotation, taken the short way from
    // the identity.
    const quat_t ident = {0.0, 0.0, 0.0, 1.0};
    quat_make_nearest(q, ident);
    // Index 3 is w. The sign is settled here whatever the call above returned, and a w of exactly
    // 0 is left as it is. Negating 0 0 0 -1 gives three negative zeros beside the 1, which the
    // next loop turns into plain zeros.
    if (q[3] < 0.0)
        for (int i = 0; i < 4; ++i) q[i] = -q[i];
    for (int i = 0; i < 4; ++i) q[i] += 0.0;  // no negative zeros in the answer
    zn_encode_quat(&a.v, q, 1);
    return TCL_OK;
}
NUM_FN(slerp_cmd) {
    (void)argc;
    quat_t q1, q2, out;
    double f;
    if (!get_quat(argv[1], q1) || !get_quat(argv[2], q2)) return kUsage;
    if (Tcl_GetDouble(interp, argv[3], &f) != TCL_OK) return TCL_ERROR;
    quat_slerp(out, q1, q2, f);
    zn_encode_quat(&a.v, out, 1);
    return TCL_OK;
}
NUM_FN(sberp_cmd) {
    (void)argc;
    quat_t q1, qa, qb, q2, out;
    double f;
    // The two end quaternions come first and last in the script, with the inner pair between them,
    // and the call below takes them in that order.
    if (!get_quat(argv[1], q1) || !get_quat(argv[2], qa) || !get_quat(argv[3], qb) ||
        !get_quat(argv[4], q2))
        return kUsage;
    if (Tcl_GetDouble(interp, argv[5], &f) != TCL_OK) return TCL_ERROR;
    quat_sberp(out, q1, qa, qb, q2, f);
    zn_encode_quat(&a.v, out, 1);
    return TCL_OK;
}
template <void (*F)(quat_t, const quat_t)>
NUM_FN(q1_cmd) {
    (void)interp, (void)argc;
    quat_t q, out;
    if (!get_quat(argv[1], q)) return kUsage;
    F(out, q);
    zn_encode_quat(&a.v, out, 1);
    return TCL_OK;
}

// num_cmd finds its row through a pointer that Tcl keeps, so this table must outlive the commands;
// as a namespace-level constant it does. Each usage text holds one %s for the name as invoked.
const NumCmd kNumCmds[] = {
    {"mat_inv", 2, "usage: %s mat", mat_inv_cmd},
    {"mat_trn", 2, "usage: %s mat", mat_trn_cmd},
    {"matXvec", 3, "usage: %s mat hvect", matxvec_cmd},
    {"mat4x3vec", 3, "usage: %s mat vect", mat4x3vec_cmd},
    {"hdivide", 2, "usage: %s hvect", hdivide_cmd},
    {"vjoin1", 4, "usage: %s pnt scale dir", vjoin1_cmd},
    {"vblend", 5, "usage: %s scale pnt scale pnt", vblend_cmd},
    {"mat_ae_vec", 2, "usage: %s vect", ae_vec_cmd},
    {"mat_aet_vec", 4, "usage: %s vec_ae vec_twist accuracy", aet_vec_cmd},
    {"mat_angles", 4, "usage: %s alpha beta gamma", angles_cmd},
    {"mat_eigen2x2", 4, "usage: %s a b c", eigen_cmd},
    {"mat_fromto", 3, "usage: %s vecFrom vecTo", fromto_cmd},
    {"mat_xrot", 3, "usage: %s sinAngle cosAngle", rot_cmd<zn_mat_xrot>},
    {"mat_yrot", 3, "usage: %s sinAngle cosAngle", rot_cmd<zn_mat_yrot>},
    {"mat_zrot", 3, "usage: %s sinAngle cosAngle", rot_cmd<zn_mat_zrot>},
    {"mat_lookat", 3, "usage: %s dir yflip", lookat_cmd},
    {"mat_vec_ortho", 2, "usage: %s vec", vec_cmd<zn_vec_ortho>},
    {"mat_vec_perp", 2, "usage: %s vec", vec_cmd<zn_vec_perp>},
    {"mat_xform_about_pnt", 3, "usage: %s xform pt", about_pnt_cmd},
    {"mat_arb_rot", 4, "usage: %s pt dir angle", arb_rot_cmd},
    {"quat_mat2quat", 2, "usage: %s mat", mat2quat_cmd},
    {"quat_quat2mat", 2, "usage: %s quat", quat2mat_cmd},
    {"quat_distance", 3, "usage: %s quatA quatB", qdist_cmd},
    {"quat_double", 3, "usage: %s quatA quatB", q2_cmd<quat_double>},
    {"quat_bisect", 3, "usage: %s quatA quatB", q2_cmd<quat_bisect>},
    {"quat_make_nearest", 2, "usage: %s orig_quat", nearest_cmd},
    {"quat_slerp", 4, "usage: %s quat1 quat2 factor", slerp_cmd},
    {"quat_sberp", 6, "usage: %s quat1 quatA quatB quat2 factor", sberp_cmd},
    {"quat_exp", 2, "usage: %s quat", q1_cmd<quat_exp>},
    {"quat_log", 2, "usage: %s quat", q1_cmd<quat_log>},
};

int num_cmd(ClientData cd, Tcl_Interp *interp, int argc, const char **argv) {
    const NumCmd *c = static_cast<const NumCmd *>(cd);
    // Only too few arguments are refused; further ones reach the handler, which ignores them. The
    // check must come before the call, because handlers index argv without looking at argc.
    if (argc < c->min) return usage(interp, c->usage, argv[0]);
    Answer a;
    const int rc = c->fn(interp, argc, argv, a);
    if (rc == kUsage) return usage(interp, c->usage, argv[0]);
    // The handler has already left its message, so the partly filled answer is dropped and not
    // appended.
    if (rc != TCL_OK) return rc;
    return a.done(interp);
}

// The counterpart of usage for formats that hold a single %d.
int count_msg(Tcl_Interp *interp, const char *fmt, int n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, n);
    Tcl_AppendResult(interp, buf, static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// Appends "<name> <what>: <invoked>\n": the geometry commands' failures name the command as it
// was invoked.
int geometry_fail(Tcl_Interp *interp, const char *name, const char *what, const char *invoked) {
    Tcl_AppendResult(interp, name, " ", what, ": ", invoked, "\n", static_cast<char *>(nullptr));
    return TCL_ERROR;
}

int dist_pnt2_lseg2(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 4)
        return count_msg(interp, "Usage: zg_dist_pnt2_lseg2 pntA pntB pnt (%d args specified)",
                         argc - 1);
    // Indexed like the arguments, so the message names the first point that could not be read.
    static const char *const what[] = {"no pntA", "no pntB", "no pnt"};
    point_t p[3];
    for (int i = 0; i < 3; ++i) {
        // Two numbers are enough for a point here, so z is set beforehand and stays defined when
        // the script gives only x and y.
        p[i][2] = 0.0;
        if (zn_decode_vect(p[i], argv[i + 1]) < 2)
            return geometry_fail(interp, "zg_dist_pnt2_lseg2", what[i], argv[0]);
    }
    fastf_t dist_sq = 0.0, pca[2];
    const int code = zg_dist_pnt2_lseg2(&dist_sq, pca, p[0], p[1], p[2], &kTol);
    char buf[64];
    // Only codes 3 to 5 use the distance, which comes back squared: 25 is printed as 5. The other
    // codes answer 0.
    if (code >= 3 && code <= 5)
        std::snprintf(buf, sizeof buf, "%g", std::sqrt(dist_sq));
    else
        std::snprintf(buf, sizeof buf, "0");
    Tcl_AppendResult(interp, buf, static_cast<char *>(nullptr));
    return TCL_OK;
}

template <int Dim>
int isect_lines(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    const char *name = Dim == 2 ? "zg_isect_line2_line2" : "zg_isect_line3_line3";
    if (argc != 5) {
        char fmt[128];
        // The doubled percent sign survives this first formatting as %d, which count_msg then
        // fills with the number of arguments.
        std::snprintf(fmt, sizeof fmt, "Usage: %s pt dir pt dir (%%d args specified)", name);
        return count_msg(interp, fmt, argc - 1);
    }
    static const char *const what[] = {"no pt", "no dir", "no a pt", "no c dir"};
    vect_t v[4];
    for (int i = 0; i < 4; ++i) {
        // Set before decoding because the 2D form accepts two numbers. The 3D form demands three.
        v[i][2] = 0.0;
        if (zn_decode_vect(v[i], argv[i + 1]) < Dim)
            return geometry_fail(interp, name, what[i], argv[0]);
    }
    fastf_t t = 0.0;
    int code;
    if constexpr (Dim == 2) {
        fastf_t dist[2];
        code = zg_isect_line2_line2(dist, v[0], v[1], v[2], v[3], &kTol);
        // Only the parameter along the first line is needed, since the point is computed from that
        // line.
        t = dist[0];
    } else {
        fastf_t u = 0.0;
        code = zg_isect_line3_line3(&t, &u, v[0], v[1], v[2], v[3], &kTol);
    }
    // Code 1 is the one outcome that yields a point; the rest are reported as no intersection.
    if (code != 1) return geometry_fail(interp, name, "no intersection", argv[0]);
    zu_vls out = ZU_VLS_EMPTY;
    if constexpr (Dim == 2) {
        // The point is start plus t times direction: from 1 2 along 3 0 with t = 0.5 it is 2.5 2.
        zu_vls_printf(&out, "%g %g", snap(v[0][0] + t * v[1][0]), snap(v[0][1] + t * v[1][1]));
    } else {
        vect_t p;
        for (int i = 0; i < 3; ++i) p[i] = v[0][i] + t * v[1][i];
        zn_encode_vect(&out, p, 1);
    }
    Tcl_AppendResult(interp, zu_vls_addr(&out), static_cast<char *>(nullptr));
    // Freed after the append, which has copied the text. The failure paths above return before the
    // string exists.
    zu_vls_free(&out);
    return TCL_OK;
}

// The tail brings its own leading space and closing quote, since only the opening quote is added
// here.
int wrong_args(Tcl_Interp *interp, const char *name, const char *tail) {
    Tcl_AppendResult(interp, "wrong # args: should be \"", name, tail,
                     static_cast<char *>(nullptr));
    return TCL_ERROR;
}

int noise_perlin(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 4) return wrong_args(interp, argv[0], " X Y Z \"");
    // atof reads text that isn't a number as 0, so such arguments raise no error.
    point_t p = {std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3])};
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(zn_noise_perlin(p)));
    return TCL_OK;
}

int noise_fbm_turb(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 7) return wrong_args(interp, argv[0], " X Y Z h_val lacunarity octaves\"");
    point_t p = {std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3])};
    const double h = std::atof(argv[4]), lac = std::atof(argv[5]), oct = std::atof(argv[6]);
    double v;
    // Both commands share this function, and the name used in the call picks the noise. Any other
    // name ends in the error below.
    if (std::strcmp(argv[0], "zn_noise_turb") == 0) {
        v = zn_noise_turb(p, h, lac, oct);
    } else if (std::strcmp(argv[0], "zn_noise_fbm") == 0) {
        v = zn_noise_fbm(p, h, lac, oct);
    } else {
        Tcl_AppendResult(interp, "Unknown noise type \"", argv[0], "\"",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(v));
    return TCL_OK;
}

// Ydim rows of Xdim fBm values at height Zval, as a list of lists.
int noise_slice(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 7)
        return wrong_args(interp, argv[0], " Xdim Ydim Zval h_val lacunarity octaves\"");
    int xdim, ydim;
    double z, h, lac, oct;
    if (Tcl_GetInt(interp, argv[1], &xdim) != TCL_OK ||
        Tcl_GetInt(interp, argv[2], &ydim) != TCL_OK ||
        Tcl_GetDouble(interp, argv[3], &z) != TCL_OK ||
        Tcl_GetDouble(interp, argv[4], &h) != TCL_OK ||
        Tcl_GetDouble(interp, argv[5], &lac) != TCL_OK ||
        Tcl_GetDouble(interp, argv[6], &oct) != TCL_OK)
        return TCL_ERROR;
    // The slice is built in memory: refuse sizes that no script can mean.
    if (xdim < 0 || ydim < 0 || static_cast<int64_t>(xdim) * ydim > (int64_t{1} << 20)) {
        Tcl_AppendResult(interp, argv[0], ": bad dimensions", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // The lists are made only after all checks have passed. No path returns between here and
    // Tcl_SetObjResult, which takes over the outer list, so no cleanup is needed.
    Tcl_Obj *rows = Tcl_NewListObj(0, nullptr);
    for (int y = 0; y < ydim; ++y) {
        Tcl_Obj *row = Tcl_NewListObj(0, nullptr);
        for (int x = 0; x < xdim; ++x) {
            // The column is x and the row is y, both whole numbers: sizes 3 and 2 give two rows of
            // three values, from point 0 0 to point 2 1.
            point_t p = {static_cast<double>(x), static_cast<double>(y), z};
            Tcl_ListObjAppendElement(nullptr, row, Tcl_NewDoubleObj(zn_noise_fbm(p, h, lac, oct)));
        }
        Tcl_ListObjAppendElement(nullptr, rows, row);
    }
    Tcl_SetObjResult(interp, rows);
    return TCL_OK;
}

int random_cmd(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc != 2) {
        Tcl_AppendResult(interp, "Wrong # args:  Should be \"", argv[0], " varname\"",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    const char *v = Tcl_GetVar2(interp, argv[1], nullptr, 0);
    if (!v) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error getting variable ", argv[1], static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // Text that isn't a number counts as 0. The wider type matters for the step below: 2147483647
    // + 1 would overflow an int.
    long long pos = std::atoi(v);
    if (pos < 0) pos = 0;
    // The position moves on before the table is read, and wraps to stay within 0 to 4095: 4095
    // leads to 0, while 0 or a negative value leads to 1.
    pos = (pos + 1) % 4096;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", pos);
    // The new position is stored first, so a variable that can't be written gives an error and no
    // number.
    if (!Tcl_SetVar2(interp, argv[1], nullptr, buf, 0)) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error setting variable ", argv[1], static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // The buffer can be used again because Tcl has copied the position out of it. TCL_VOLATILE
    // below makes Tcl copy this text too, before the array goes out of scope.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(zn_rand_table[pos]));
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

}  // namespace

extern "C" void riravu_zn_setup(Tcl_Interp *interp) {
    Tcl_CreateCommand(interp, "zg_dist_pnt2_lseg2", dist_pnt2_lseg2, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zg_isect_line2_line2", isect_lines<2>, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zg_isect_line3_line3", isect_lines<3>, nullptr, nullptr);
    // Each command gets the address of its own row. The const is cast away only to fit ClientData,
    // and num_cmd puts it back.
    for (const NumCmd &c : kNumCmds)
        Tcl_CreateCommand(interp, c.name, num_cmd, const_cast<NumCmd *>(&c), nullptr);
    Tcl_CreateCommand(interp, "zn_noise_perlin", noise_perlin, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zn_noise_turb", noise_fbm_turb, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zn_noise_fbm", noise_fbm_turb, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zn_noise_slice", noise_slice, nullptr, nullptr);
    Tcl_CreateCommand(interp, "zn_random", random_cmd, nullptr, nullptr);
}

// Tcl's load command looks for an entry point with a name of this form. It also needs C linkage to
// be found.
extern "C" int Zn_Init(Tcl_Interp *interp) {
    riravu_zn_setup(interp);
    return TCL_OK;
}

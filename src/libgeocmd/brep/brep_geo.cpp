// The geo table: one edit of the B-rep's geometry per run (vertices, 2D curves, 3D NURBS curves,
// NURBS surfaces), written back under the object's own name when the edit succeeded.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <nurbsolid/brep_edit.h>

#include "brep_private.h"

namespace {

const char kGeoUsage[] = "brep [options] <objname> geo <subcommand> [args]\n";

// One row per subcommand. The name does three jobs: make_table hands it to the dispatcher, geo_row
// looks it up, and run_row picks its branch by it, so the spelling must agree in all of them.
struct GeoRow {
    const char *name;
    const char *usage;
    const char *purpose;
};

// Adding a subcommand takes a row here and a branch in run_row. The command table is derived from
// this array, so no separate registration is needed. Names must stay unique, because geo_row scans
// the whole array and keeps the last match.
const GeoRow kGeoRows[] = {
    {"v_create", "brep [options] <objname> geo v_create <x> <y> <z>", "create a new vertex"},
    {"v_remove", "brep [options] <objname> geo v_remove <v_id>", "remove a vertex"},
    {"c2_create_line", "brep [options] <objname> geo c2_create_line <from_x> <from_y> <to_x> <to_y>",
     "create a 2D parameter space geometric line"},
    {"c2_remove", "brep [options] <objname> geo remove <curve_id>",
     "remove a 2D parameter space geometric curve"},
    {"c3_create", "brep [options] <objname> geo c3_create <x> <y> <z>", "create a new NURBS curve"},
    {"c3_in",
     "brep [options] <objname> geo c3_in <is_rational> <order> <cv_count> <cv1_x> <cv1_y> <cv1_z> "
     "<cv_w>(if rational) ...",
     "create a new NURBS curve given detailed description"},
    {"c3_interp", "brep [options] <objname> geo c3_interp <cv_count> <cv1_x> <cv1_y> <cv1_z> ...",
     "create a new NURBS curve interpolating given control vertices"},
    {"c3_copy", "brep [options] <objname> geo c3_copy <curve_id>", "copy a NURBS curve"},
    {"c3_remove", "brep [options] <objname> geo c3_remove <curve_id>", "remove a NURBS curve"},
    {"c3_move", "brep [options] <objname> geo c3_move  <curve_id> <x> <y> <z>",
     "move a NURBS curve to a specified position"},
    {"c3_set_cv", "brep [options] <objname> geo c3_set_cv <curve_id> <CV_id> <x> <y> <z> [<w>]",
     "set the control vertex of a NURBS curve"},
    {"c3_flip", "brep [options] <objname> geo c3_flip <curve_id>",
     "Flip the direction of a NURBS curve"},
    {"c3_insert_knot",
     "brep [options] <objname> geo c3_insert_knot <curve_id> <knot_value> <multiplicity>",
     "Insert a knot into a NURBS curve"},
    {"c3_trim", "brep [options] <objname> geo c3_trim <curve_id> <start_param> <end_param>",
     "trim a NURBS curve using start and end parameters"},
    {"c3_split", "brep [options] <objname> geo c3_split <curve_id> <param>",
     "split a NURBS curve into two at a parameter"},
    {"c3_join", "brep [options] <objname> geo c3_join <curve_id_1> <curve_id_2>",
     "join end of curve 1 to start of curve 2"},
    {"s_create", "brep [options] <objname> geo s_create <x> <y> <z>", "create a new NURBS surface"},
    {"s_interp",
     "brep [options] <objname> geo s_interp <cv_count_x> <cv_1_1_x> <cv_1_1_y> <cv_1_1_z> "
     "<cv_1_2_x> <cv_1_2_y> <cv_1_2_z> ...",
     "create a new NURBS surface"},
    {"s_copy", "brep [options] <objname> geo s_copy <surface_id>", "copy a NURBS surface"},
    {"s_birail", "brep [options] <objname> geo s_birail <curve_id_1> <curve_id_2>",
     "create a new NURBS surface using two curves"},
    {"s_remove", "brep [options] <objname> geo s_remove <surface_id>", "remove a NURBS surface"},
    {"s_move", "brep [options] <objname> geo s_move <surface_id> <x> <y> <z>",
     "move a NURBS surface to a specified position"},
    {"s_set_cv",
     "brep [options] <objname> geo s_set_cv <surface_id> <cv_id_u> <cv_id_v> <x> <y> <z> [<w>]",
     "set a control vertex of a NURBS surface to a specified position"},
    {"s_trim", "brep [options] <objname> geo s_trim <surface_id> <dir> <start_param> <end_param>",
     "trim a NURBS surface using start and end parameters."},
    {"s_split", "brep [options] <objname> geo s_split <surface_id> <dir> <param>",
     "split a NURBS surface into two given a parameter value."},
    {"s_tensor", "brep [options] <objname> geo s_tensor <curve_id_1> <curve_id_2>",
     "create a new NURBS surface by extruding the first curve along the second curve."},
    {"s_revolution",
     "brep [options] <objname> geo s_revolution <curve_id> <start_x> <start_y> <start_z> <end_x> "
     "<end_y> <end_z> [<angle>]",
     "create a new NURBS surface by rotating a curve around an axis by an angle."},
    {"s_ext_v", "brep [options] <objname> geo s_ext_v <surface_id> <u> <v>",
     "extract a vertex from a NURBS surface"},
    {"s_ext_c3", "brep [options] <objname> geo s_ext_c3 <surface_id> <dir> <param>",
     "extract a curve from a NURBS surface"},
};

// A refusal of a strict conversion: the handler's message and the conversion's description.
struct StrictFailure {
    // Points at a string literal supplied by the handler, newline included, so a bare pointer is
    // enough while the exception travels.
    const char *message;
    // Held as a std::string because the text behind e.what() belongs to an exception that is gone
    // once the catch block in the conversion ends.
    std::string what;
};

// Turns the exceptions of std::stoi (no leading number, or out of int range) into a StrictFailure,
// which geo_row catches and prints. Parsing stops at the first character that does not belong to
// the number, so "12abc" gives 12 while "abc" throws.
int strict_int(const char *s, const char *message) {
    try {
        return std::stoi(s);
    } catch (const std::exception &e) {
        throw StrictFailure{message, e.what()};
    }
}

// The floating-point counterpart of strict_int, with the same prefix rule: "0.5x" gives 0.5, and
// text without a leading number throws.
double strict_double(const char *s, const char *message) {
    try {
        return std::stod(s);
    } catch (const std::exception &e) {
        throw StrictFailure{message, e.what()};
    }
}

// One run of a row; the fields collect what the frame of every row needs.
struct GeoRun {
    // geo_row fills these fields by aggregate initialization, so their order must match the braces
    // there.
    brep_subcmd_context *sc;
    const GeoRow *row;
    // Counts the subcommand name, which sits in argv[0]. User arguments therefore start at index
    // 1, and a row taking three values checks for an argc of 4.
    int argc;
    const char **argv;
    // Borrowed from the object behind sc. run_row edits it in place, and done or done_text writes
    // it back.
    ON_Brep *b;

    struct zu_vls *out() const { return sc->result; }
    // atoi reports no error: text that does not start with a number reads as 0. Rows that have to
    // tell bad text from a zero use strict_int instead. The caller must have checked argc before
    // using any of these accessors, since none of them tests k.
    int I(int k) const { return std::atoi(argv[k]); }
    double X(int k) const { return std::atof(argv[k]); }
    // Reads three consecutive arguments starting at k, so argc must be at least k + 3. P(1) uses
    // argv[1] to argv[3].
    ON_3dPoint P(int k) const { return ON_3dPoint(X(k), X(k + 1), X(k + 2)); }
    ON_3dVector V(int k) const { return ON_3dVector(X(k), X(k + 1), X(k + 2)); }

    // The count message and the usage line; 1.
    int count_fail(const char *msg) const {
        zu_vls_printf(out(), "%s", msg);
        zu_vls_printf(out(), "%s\n", row->usage);
        return 1;
    }
    // Prints a fixed message through "%s". The overloads below use their first parameter as the
    // format itself, so it needs exactly as many %s as there are further arguments.
    int fail(const char *msg) const {
        zu_vls_printf(out(), "%s", msg);
        return 1;
    }
    int fail(const char *fmt, const char *a) const {
        zu_vls_printf(out(), fmt, a);
        return 1;
    }
    int fail(const char *fmt, const char *a, const char *b2) const {
        zu_vls_printf(out(), fmt, a, b2);
        return 1;
    }
    // Writes the B-rep back and appends the success text.
    int done(const char *fmt = nullptr, int id = 0) const {
        if (brep_write(sc->brep, sc->brep->object_name.c_str(), b) != 0) return 1;
        if (fmt) zu_vls_printf(out(), fmt, id);
        return 0;
    }
    // Like done, but echoes two arguments as the user typed them rather than as parsed numbers.
    // Both formats are required here.
    int done_text(const char *fmt, const char *a, const char *b2) const {
        if (brep_write(sc->brep, sc->brep->object_name.c_str(), b) != 0) return 1;
        zu_vls_printf(out(), fmt, a, b2);
        return 0;
    }
};

const char kNotEnough[] = "not enough arguments\n";
// Differs from kNotEnough only by the leading space. The surface rows print this variant, so
// merging the two would change their output.
const char kNotEnoughB[] = " not enough arguments\n";
const char kInvalid[] = "invalid arguments\n";
// %lld requires a long long argument. The callers meet this because need is long long, which makes
// need - argc one too.
const char kMoreCvs[] = "not enough arguments, you need to input %lld more args about control vertices\n";

// Each branch follows the same order: check the count, convert the arguments, edit b, then finish
// through done or done_text. A refusal returns 1 before that last call, so nothing is written back
// for a failed edit. Strict conversions may leave by throwing StrictFailure, which geo_row
// handles.
int run_row(GeoRun &r) {
    // A std::string makes the == tests below compare characters; on the bare const char * they
    // would compare addresses.
    const std::string n = r.row->name;
    const int argc = r.argc;
    ON_Brep *b = r.b;
    if (n == "v_create") {
        if (argc < 4) return r.count_fail(kNotEnough);
        return r.done("create vertex! id = %d", brep_vertex_create(b, r.P(1)));
    }
    if (n == "v_remove") {
        if (argc < 2) return r.count_fail(kNotEnough);
        if (!brep_vertex_remove(b, r.I(1))) return r.fail("failed to remove vertex %s\n", r.argv[1]);
        return r.done("remove vertex %d", r.I(1));
    }
    if (n == "c2_create_line") {
        if (argc != 5) return r.count_fail(kInvalid);
        const ON_2dPoint from(r.X(1), r.X(2)), to(r.X(3), r.X(4));
        return r.done("create C2 curve! id = %d", brep_curve2d_make_line(b, from, to));
    }
    if (n == "c2_remove") {
        if (argc != 2) return r.count_fail(kInvalid);
        if (!brep_curve2d_remove(b, r.I(1))) return r.fail("failed to remove curve %s\n", r.argv[1]);
        return r.done("remove C2 curve %d", r.I(1));
    }
    if (n == "c3_create") {
        // Either no coordinates or all three are accepted; the bare name puts the curve at the
        // origin. One or two coordinates are refused.
        if (argc != 1 && argc != 4) return r.count_fail(kInvalid);
        const ON_3dPoint p = argc == 4 ? r.P(1) : ON_3dPoint(0, 0, 0);
        return r.done("create C3 curve! id = %d", brep_curve_make(b, p));
    }
    if (n == "c3_in") {
        if (argc <= 3) return r.count_fail(kNotEnough);
        const bool rational = r.I(1) != 0;
        const int order = r.I(2), cv_count = r.I(3);
        // Checked before the size computation, so cv_count is positive from here on. At least
        // order control vertices are required: order 4 with 3 vertices is refused.
        if (order < 1 || cv_count < 1 || cv_count < order) return r.fail("invalid order or cv_count\n");
        // A rational curve carries a weight after each x, y, z, which makes four values per
        // control vertex.
        const int per = rational ? 4 : 3;
        // The 4 covers the name, is_rational, order and cv_count. A non-rational curve with 4
        // vertices needs 4 + 4 * 3 = 16; given an argc of 13, the message asks for 3 more. The
        // product is taken in 64 bits because a large typed count would not fit an int: 1000000000
        // rational vertices need 4000000004.
        const long long need = 4LL + static_cast<long long>(cv_count) * per;
        if (argc < need) {
            zu_vls_printf(r.out(), kMoreCvs, need - argc);
            zu_vls_printf(r.out(), "%s\n", r.row->usage);
            return 1;
        }
        std::vector<ON_4dPoint> cvs;
        for (int k = 0; k < cv_count; ++k) {
            // Index of the vertex's x value. With per = 3, vertex 2 starts at 4 + 2 * 3 = 10. The
            // check above bounds this by argc, so int is wide enough.
            const int at = 4 + k * per;
            // Non-rational vertices get weight 1.0, so both kinds travel in the same vector of 4D
            // points.
            cvs.emplace_back(r.X(at), r.X(at + 1), r.X(at + 2), rational ? r.X(at + 3) : 1.0);
        }
        const int id = brep_curve_in(b, rational, order, cv_count, cvs);
        if (id < 0) return r.fail("failed to create curve\n");
        return r.done("create C3 curve! id = %d", id);
    }
    if (n == "c3_interp") {
        if (argc == 1) return r.count_fail(kNotEnough);
        const int cv_count = r.I(1);
        if (cv_count < 1) return r.fail("invalid cv_count\n");
        // The 2 covers the name and cv_count. Three points need 2 + 9 = 11 entries, with the
        // points starting at argv[2], argv[5] and argv[8].
        const long long need = 2LL + 3LL * cv_count;
        if (argc < need) {
            zu_vls_printf(r.out(), kMoreCvs, need - argc);
            zu_vls_printf(r.out(), "%s\n", r.row->usage);
            return 1;
        }
        std::vector<ON_3dPoint> pts;
        for (int k = 0; k < cv_count; ++k) pts.push_back(r.P(2 + 3 * k));
        const int id = brep_curve_interpCrv(b, pts);
        if (id < 0) return r.fail("failed to create curve\n");
        return r.done("create C3 curve! id = %d", id);
    }
    // Copy and remove share the count check and the refusal of negative ids, then part ways.
    if (n == "c3_copy" || n == "c3_remove") {
        if (argc < 2) return r.count_fail(kNotEnough);
        const int id = r.I(1);
        if (id < 0) return r.fail("invalid curve_id\n");
        if (n == "c3_copy") {
            const int made = brep_curve_copy(b, id);
            if (made < 0) return r.fail("failed to copy curve\n");
            return r.done("successful copy C3 curve! new curve id = %d", made);
        }
        if (!brep_curve_remove(b, id)) return r.fail("failed to remove curve\n");
        return r.done("successful remove C3 curve! id = %d", id);
    }
    if (n == "c3_move") {
        if (argc < 5) return r.count_fail(kNotEnough);
        if (!brep_curve_move(b, r.I(1), r.V(2))) return r.fail("failed to move curve %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "c3_set_cv") {
        if (argc < 6) return r.count_fail(kNotEnough);
        // The weight is read only when argc is exactly 7, the name plus six values; otherwise it
        // is 1.0.
        const ON_4dPoint p(r.X(3), r.X(4), r.X(5), argc == 7 ? r.X(6) : 1.0);
        if (!brep_curve_set_cv(b, r.I(1), r.I(2), p))
            return r.fail("failed to move control vertex %s of curve %s\n", r.argv[2], r.argv[1]);
        return r.done();
    }
    if (n == "c3_flip") {
        if (argc < 2) return r.count_fail(kNotEnough);
        const int id = strict_int(r.argv[1], "invalid curve id\n");
        if (!brep_curve_reverse(b, id)) return r.fail("failed to reverse curve %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "c3_insert_knot") {
        if (argc < 4) return r.count_fail(kNotEnough);
        // The conversions run left to right, so the first bad argument decides the message. All of
        // them come before the edit, so a throw leaves the curve untouched.
        const int id = strict_int(r.argv[1], "invalid curve id\n");
        const double knot = strict_double(r.argv[2], "invalid knot value\n");
        const int mult = strict_int(r.argv[3], "invalid multiplicity\n");
        if (!brep_curve_insert_knot(b, id, knot, mult))
            return r.fail("failed to insert knot into curve %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "c3_trim") {
        if (argc < 4) return r.count_fail(kNotEnough);
        const int id = strict_int(r.argv[1], "invalid curve id\n");
        const double t0 = strict_double(r.argv[2], "invalid start parameter\n");
        const double t1 = strict_double(r.argv[3], "invalid end parameter\n");
        if (!brep_curve_trim(b, id, t0, t1)) return r.fail("failed to trim curve %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "c3_split") {
        if (argc < 3) return r.count_fail(kNotEnough);
        const int id = strict_int(r.argv[1], "invalid curve id\n");
        const double t = strict_double(r.argv[2], "invalid parameter\n");
        if (!brep_curve_split(b, id, t)) return r.fail("failed to split curve %s\n", r.argv[1]);
        return r.done_text("split curve %s at parameter %s. Old curve removed.\n", r.argv[1],
                           r.argv[2]);
    }
    if (n == "c3_join") {
        if (argc < 3) return r.count_fail(kNotEnough);
        const int a = strict_int(r.argv[1], "invalid curve id\n");
        const int c = strict_int(r.argv[2], "invalid curve id\n");
        const int id = brep_curve_join(b, a, c);
        if (id < 0) return r.fail("failed to join curve %s and curve %s\n", r.argv[1], r.argv[2]);
        return r.done("joined curve id %d, old curves deleted.\n", id);
    }
    if (n == "s_create") {
        // Unlike c3_create, a short coordinate list is not refused: with fewer than three values
        // the origin is used.
        const ON_3dPoint p = argc >= 4 ? r.P(1) : ON_3dPoint(0, 0, 0);
        return r.done("create surface! id = %d", brep_surface_make(b, p));
    }
    if (n == "s_interp") {
        if (argc <= 2) return r.count_fail(kNotEnough);
        const int cx = r.I(1), cy = r.I(2);
        // Both directions need at least 3 points, and this also keeps the count below positive.
        if (cx < 3 || cy < 3) return r.fail("invalid cv_count, cv_count >= 3\n");
        // The 3 covers the name and the two counts. A 3 by 4 grid needs 3 + 3 * 3 * 4 = 39.
        // Starting from 3LL makes the whole product 64-bit.
        const long long need = 3LL + 3LL * cx * cy;
        if (argc < need) {
            zu_vls_printf(r.out(), kMoreCvs, need - argc);
            zu_vls_printf(r.out(), "%s\n", r.row->usage);
            return 1;
        }
        std::vector<ON_3dPoint> pts;
        // Points are gathered in the order typed, as one flat list of cx * cy entries; point 5
        // begins at argv[18]. The counter is 64-bit to match the product, and narrowing the index
        // is fine because the size check has bounded it by argc.
        for (long long k = 0; k < static_cast<long long>(cx) * cy; ++k)
            pts.push_back(r.P(static_cast<int>(3 + 3 * k)));
        const int id = brep_surface_interpCrv(b, cx, cy, pts);
        if (id < 0) return r.fail("failed to create surface\n");
        return r.done("create surface! id = %d", id);
    }
    if (n == "s_copy") {
        if (argc < 2) return r.count_fail(kNotEnough);
        const int id = r.I(1);
        if (id < 0) return r.fail("invalid surface_id\n");
        const int made = brep_surface_copy(b, id);
        if (made < 0) return r.fail(": failed to copy surface\n");
        return r.done("successful copy surface! new surface id = %d", made);
    }
    // The two rows take the same arguments, two curve ids, and differ in the call and in the
    // prefix of the failure text.
    if (n == "s_birail" || n == "s_tensor") {
        if (argc != 3) return r.count_fail(kNotEnoughB);
        const int id = n == "s_birail" ? brep_surface_create_ruled(b, r.I(1), r.I(2))
                                       : brep_surface_tensor_product(b, r.I(1), r.I(2));
        if (id < 0)
            return r.fail(n == "s_birail" ? "failed to create surface\n"
                                          : ": failed to create surface\n");
        return r.done("create surface! id = %d", id);
    }
    if (n == "s_remove") {
        if (argc < 2) return r.count_fail(kNotEnoughB);
        if (!brep_surface_remove(b, r.I(1)))
            return r.fail(": failed to remove surface %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "s_move") {
        if (argc < 5) return r.count_fail(kNotEnoughB);
        if (!brep_surface_move(b, r.I(1), r.V(2)))
            return r.fail(": failed to move surface %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "s_set_cv") {
        if (argc < 7) return r.count_fail(kNotEnoughB);
        // As in c3_set_cv, the optional weight counts only at one exact length, here 8: name,
        // surface id, two vertex indices, three coordinates and the weight.
        const ON_4dPoint p(r.X(4), r.X(5), r.X(6), argc == 8 ? r.X(7) : 1.0);
        if (!brep_surface_set_cv(b, r.I(1), r.I(2), r.I(3), p))
            return r.fail(": failed to move surface cv \n");
        return r.done();
    }
    if (n == "s_trim") {
        if (argc < 5) return r.count_fail(kNotEnoughB);
        if (!brep_surface_trim(b, r.I(1), r.I(2), r.X(3), r.X(4)))
            return r.fail(": failed to trim surface %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "s_split") {
        if (argc < 4) return r.count_fail(kNotEnoughB);
        if (!brep_surface_split(b, r.I(1), r.I(2), r.X(3)))
            return r.fail(": failed to split the surface %s\n", r.argv[1]);
        return r.done();
    }
    if (n == "s_revolution") {
        if (argc < 8) return r.count_fail(kNotEnoughB);
        // Without the ninth entry the curve sweeps a full turn; the default is two pi, so a typed
        // angle is in the same unit, radians.
        const double angle = argc == 9 ? r.X(8) : 6.283185307179586;
        // The axis is given by two points: argv[2] to argv[4] for the start and argv[5] to argv[7]
        // for the end.
        const int id = brep_surface_revolution(b, r.I(1), r.P(2), r.P(5), angle);
        if (id < 0) return r.fail("failed to create surface\n");
        return r.done("create surface! id = %d", id);
    }
    if (n == "s_ext_v") {
        if (argc < 4) return r.count_fail(kNotEnough);
        const int id = brep_surface_extract_vertex(b, r.I(1), r.X(2), r.X(3));
        if (id < 0) return r.fail("failed to create vertex\n");
        return r.done("create vertex! id = %d", id);
    }
    // s_ext_c3
    if (argc < 4) return r.count_fail(kNotEnough);
    const int id = brep_surface_extract_curve(b, r.I(1), r.I(2), r.X(3));
    if (id < 0) return r.fail("failed to create curve\n");
    return r.done("create curve! id = %d", id);
}

// The one handler behind every table entry; it finds out which row was called from argv[0]. ctx
// must be the brep_subcmd_context that geo_dispatch passes on, since the cast from void * cannot
// be checked.
int geo_row(void *ctx, int argc, const char **argv) {
    auto *sc = static_cast<brep_subcmd_context *>(ctx);
    const GeoRow *row = nullptr;
    for (const GeoRow &r : kGeoRows)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    if (!row) return 1;
    // Both queries return before run_row, so asking for help or purpose neither edits nor writes
    // the object. Help is recognized only as the sole argument, while purpose tolerates further
    // ones.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(sc->result, "%s\n%s\n", row->usage, row->purpose);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(sc->result, "%s\n", row->purpose);
        return 0;
    }
    GeoRun run{sc, row, argc, argv, brep_of(sc->brep)};
    if (!run.b) return 1;
    try {
        return run_row(run);
    } catch (const StrictFailure &f) {
        // The message already ends in a newline, so the conversion's own description lands on the
        // following line.
        zu_vls_printf(sc->result, "%s%s\n", f.message, f.what.c_str());
        return 1;
    }
}

// Entries borrow their names from the literals in kGeoRows, which live as long as the program. The
// null entry marks the end of the table, as the dispatcher receives a bare pointer without a
// length.
std::vector<zu_cmdtab> make_table() {
    std::vector<zu_cmdtab> t;
    for (const GeoRow &r : kGeoRows) t.push_back({r.name, geo_row});
    t.push_back({nullptr, nullptr});
    return t;
}

const std::vector<zu_cmdtab> &geo_table() {
    // Built on the first call and constant afterwards, so the pointer geo_dispatch takes from
    // data() stays valid.
    static const std::vector<zu_cmdtab> table = make_table();
    return table;
}

}  // namespace

// Entry point of the geo group. It refuses an object without a B-rep before looking at the
// subcommand, then lets brep_nested_run choose the table entry, with geo_row doing the work.
int geo_dispatch(brep_cmd_context *gb, int argc, const char **argv) {
    const zu_cmdtab *table = geo_table().data();
    // A local is enough here: the context is used during the nested run below, and the same table
    // pointer goes both into it and to the runner.
    brep_subcmd_context sc{gb, brep_result(gb), table};
    struct zu_vls *out = sc.result;
    if (!brep_of(gb)) {
        zu_vls_printf(out, "not a brep object\n");
        return 1;
    }
    return brep_nested_run(out, table, &sc, kGeoUsage, "\t\t\t", argc, argv);
}

// loadview: the view of a saved ray-trace script (and the objects it drew) applied to the
// current view; ged_do_cmd, which runs one script command through a table, and the handlers
// that loadview and preview share.

#include <tracer/cmd.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/argv.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_draw_cmds_private.h"
#include "ged_private.h"
#include "ged_view_cmds_private.h"
#include "script_cmds.h"

namespace ged_script {

namespace {

// Script numbers are outside input: a view built from a value that is not a finite number,
// a size of 0 or less or a rotation that cannot be inverted would end the process when the
// view is updated, so such commands fail instead.
bool finite_number(const char *text, double *out) {
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // When end equals text no number was read at all. Text after a number is tolerated, so "12mm"
    // reads as 12, and *out is written only on success.
    if (end == text || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A failure part way leaves the earlier elements of out already overwritten. The handlers
// therefore parse into a local array and copy to the shared eye or rotation only after the whole
// set has passed.
bool finite_numbers(const char **argv, int count, double *out) {
    for (int k = 0; k < count; k++) {
        if (!finite_number(argv[k], &out[k])) return false;
    }
    return true;
}

}  // namespace

// Tests a row-major 4x4 matrix through the determinant of its upper left 3x3 part and its
// homogeneous element rot[15]. Identity gives 1 for both and passes; a 3x3 part scaled by 1e-5
// gives a determinant of about 1e-15 and fails.
bool usable_rotation(const fastf_t *rot) {
    for (int k = 0; k < 16; k++) {
        if (!std::isfinite(rot[k])) return false;
    }
    const double det = rot[0] * (rot[5] * rot[10] - rot[6] * rot[9]) -
                       rot[1] * (rot[4] * rot[10] - rot[6] * rot[8]) +
                       rot[2] * (rot[4] * rot[9] - rot[5] * rot[8]);
    return std::fabs(det) > 1e-12 && std::fabs(rot[15]) > 1e-12;
}

// Builds the matrix a view with these values would have and tries to invert it, without touching
// the view itself. The end handlers call this before they store anything and run zv_update.
bool view_invertible(const fastf_t *rot, const fastf_t *centre, fastf_t scale) {
    // Writing the test as !(scale > 0) rejects a NaN scale as well as zero and negative ones.
    if (!usable_rotation(rot) || !(scale > 0) || !std::isfinite(scale)) return false;
    mat_t c, m, inv;
    MAT_IDN(c);
    MAT_DELTAS(c, -centre[X], -centre[Y], -centre[Z]);
    zn_mat_mul(m, rot, c);
    // The scale goes into the homogeneous element, which divides the transformed point: with a
    // scale of 100, a point 100 units from the centre lands at distance 1 in view space.
    m[15] = scale;
    if (!zn_mat_inverse(inv, m)) return false;
    for (int k = 0; k < 16; k++) {
        // An inversion that reports success can still overflow, for instance with a huge centre,
        // so each element of the result is checked too.
        if (!std::isfinite(inv[k])) return false;
    }
    return true;
}

// Unlike the eye and rotation handlers, this one writes to the view at once, since the end
// handlers take the scale from there. The three fields must stay in step: a size of 200 gives a
// scale of 100 and an inverse size of 0.005.
int cm_viewsize(struct ged *gedp, fastf_t *, fastf_t *, int, const char **argv) {
    struct zview *v = gedp->ged_current_view;
    double s = 0;
    if (!finite_number(argv[1], &s) || s <= 0) return -1;
    v->gv_size = s;
    v->gv_scale = s / 2;
    v->gv_isize = 1.0 / s;
    return 0;
}

// Only the script's eye changes here; the view follows when an "end" command is handled.
int cm_eyept(struct ged *, fastf_t *eye, fastf_t *, int, const char **argv) {
    double p[3];
    if (!finite_numbers(argv + 1, 3, p)) return -1;
    VMOVE(eye, p);
    return 0;
}

// The direction runs from the eye as it stands now, so a script has to give eye_pt before
// lookat_pt. A later eye_pt moves the eye but does not turn the rotation again.
int cm_lookat_pt(struct ged *gedp, fastf_t *eye, fastf_t *rot, int, const char **argv) {
    point_t target;
    if (!finite_numbers(argv + 1, 3, target)) return -1;
    vect_t dir;
    VSUB2(dir, target, eye);
    const double len_sq = MAGSQ(dir);
    // A near-zero length becomes a zero vector instead of being divided by, and a vector already
    // close to unit length is left as it is. With the eye at the origin and a target of (0, 0,
    // 10), len_sq is 100, inv is 0.1 and dir becomes (0, 0, 1).
    if (std::sqrt(len_sq) < 1.0 / 4503599627370496.0) {
        VSETALL(dir, 0);
    } else if (std::fabs(len_sq - 1.0) > 1.0 / 8388608.0) {
        const double inv = 1.0 / std::sqrt(len_sq);
        VSCALE(dir, dir, inv);
    }
    const vect_t neg_z = {0, 0, -1};
    struct rt_wdb *wdbp = gedp->dbip ? wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT) : nullptr;
    struct zn_tol tol = ZN_TOL_INIT_STD;
    if (wdbp) tol = wdbp->wdb_tol;
    mat_t m;
    // The view looks along its negative z axis, so the wanted rotation is the one that carries dir
    // onto (0, 0, -1). It is built in m and checked, which keeps the previous rotation when the
    // result is unusable.
    zn_mat_fromto(m, dir, neg_z, &tol);
    if (!usable_rotation(m)) return -1;
    MAT_COPY(rot, m);
    return 0;
}

int cm_vrot(struct ged *, fastf_t *, fastf_t *rot, int, const char **argv) {
    mat_t m;
    if (!finite_numbers(argv + 1, 16, m) || !usable_rotation(m)) return -1;
    MAT_COPY(rot, m);
    return 0;
}

// The quaternion is turned into a matrix because the shared rotation is kept in that form; the
// matrix is what gets checked, since four finite numbers alone do not guarantee a usable one.
int cm_orientation(struct ged *, fastf_t *, fastf_t *rot, int, const char **argv) {
    quat_t q;
    if (!finite_numbers(argv + 1, 4, q)) return -1;
    mat_t m;
    quat_quat2mat(m, q);
    if (!usable_rotation(m)) return -1;
    MAT_COPY(rot, m);
    return 0;
}

// Stands in the tables for commands that must be refused: the -1 makes the callers of ged_do_cmd
// report "command failed".
int cm_fail(struct ged *, fastf_t *, fastf_t *, int, const char **) {
    return -1;
}

// Stands in the tables for commands that are accepted and have no effect, so that a script
// containing them still runs.
int cm_null(struct ged *, fastf_t *, fastf_t *, int, const char **) {
    return 0;
}

// Runs another command and puts ged_result back as it was, so the inner command's text is
// discarded and its return code is all that the caller learns. The pointers in argv borrow from
// words, which must stay alive during the call.
int run_inner(struct ged *gedp, const std::vector<std::string> &words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    struct zu_vls saved = ZU_VLS_EMPTY;
    zu_vls_vlscat(&saved, gedp->ged_result);
    const int ret = vud_odov(gedp, static_cast<int>(words.size()), argv.data());
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_vlscat(gedp->ged_result, &saved);
    zu_vls_free(&saved);
    return ret;
}

}  // namespace ged_script

using namespace ged_script;

namespace {

// loadview's end of frame: the script's view becomes the current view.
int cm_loadview_end(struct ged *gedp, fastf_t *eye, fastf_t *rot, int, const char **) {
    struct zview *v = gedp->ged_current_view;
    // The check comes before the first assignment, so a failing frame leaves the view's rotation
    // and centre alone. A script with several frames applies each in turn, and the last one that
    // succeeds remains.
    if (!view_invertible(rot, eye, v->gv_scale)) return -1;
    MAT_COPY(v->gv_rotation, rot);
    MAT_DELTAS(v->gv_center, -eye[X], -eye[Y], -eye[Z]);
    zv_update(v);
    char text[256];
    std::snprintf(text, sizeof(text), "%lf %lf %lf", eye[X], eye[Y], eye[Z]);
    char *words[4] = {nullptr, nullptr, nullptr, nullptr};
    // The split works inside text and words points into it; run_inner receives string copies. The
    // limit of 3 keeps the fourth pointer null.
    zu_argv_from_string(words, 3, text);
    run_inner(gedp, {"eye", words[0] ? words[0] : "", words[1] ? words[1] : "",
                     words[2] ? words[2] : ""});
    return 0;
}

// Reads one whitespace-separated token of at most max_len characters; false at the end.
bool read_token(FILE *fp, std::string &out, size_t max_len) {
    char fmt[32];
    // For a max_len of 511 this makes "%511s", and the buffer has one more byte for the
    // terminating null. A longer token is not lost: the next call returns its remainder.
    std::snprintf(fmt, sizeof(fmt), "%%%zus", max_len);
    std::vector<char> buf(max_len + 1, '\0');
    if (std::fscanf(fp, fmt, buf.data()) != 1) return false;
    out = buf.data();
    return true;
}

}  // namespace

// The two numbers in a row are the least and greatest word counts, with the command name included:
// eye_pt takes 4, its name and three coordinates. The row with a null name ends the search in
// ged_do_cmd.
const struct ged_script_cmd ged_loadview_cmdtab[] = {
    {"viewsize", "size in mm", "set view size", cm_viewsize, 2, 2},
    {"eye_pt", "xyz of eye", "set eye point", cm_eyept, 4, 4},
    {"lookat_pt", "x y z [yflip]", "set eye look direction, in X-Y plane", cm_lookat_pt, 4, 5},
    {"viewrot", "4x4 matrix", "set view direction from matrix", cm_vrot, 17, 17},
    {"orientation", "quaternion", "set view direction from quaternion", cm_orientation, 5, 5},
    {"set", "", "show or set parameters", cm_fail, 1, kAnyCount},
    {"start", "frame number", "start a new frame", cm_null, 2, 2},
    {"clean", "", "clean articulation from previous frame", cm_null, 1, 1},
    {"end", "", "end of frame setup, begin raytrace", cm_loadview_end, 1, 1},
    {"multiview", "", "produce stock set of views", cm_null, 1, 1},
    {"anim", "path type args", "specify articulation animation", cm_null, 4, kAnyCount},
    {"tree", "treetop(s)", "specify alternate list of tree tops", cm_null, 1, kAnyCount},
    {"ae", "azim elev", "specify view as azim and elev, in degrees", cm_null, 3, 3},
    {"opt", "-flags", "set flags, like on command line", cm_null, 2, kAnyCount},
    {"EOF", "", "End of file delimiter", cm_null, 1, 1},
    {nullptr, nullptr, nullptr, nullptr, 0, 0}};

// Returns 1 for malformed input, an unknown command or a wrong word count, each with a message
// already in ged_result, and 0 for a blank line. Otherwise the handler's value is passed on, so
// the callers' test for a negative value singles out handler failures.
int ged_do_cmd(struct ged *gedp, fastf_t *eye, fastf_t *rotation, const char *text,
               const struct ged_script_cmd *table) {
    std::string line = text ? text : "";
    // A command may arrive as a Tcl list of one element: "{viewsize 10}" is unwrapped to "viewsize
    // 10". More than one element is refused.
    if (!line.empty() && line[0] == '{') {
        int count = 0;
        char **elems = nullptr;
        if (zu_argv_from_tcl_list(line.c_str(), &count, &elems) != 0 || count != 1) {
            if (elems) zu_free(elems, "tcl list");
            zu_vls_printf(gedp->ged_result, "ged_do_cmd:  invalid input %s\n", text);
            return 1;
        }
        // The element is copied into line before the list that holds it is freed.
        line = elems[0];
        zu_free(elems, "tcl list");
    }
    constexpr size_t kMaxWords = 1024;
    // Splitting writes into its input, so it gets a private copy. The words point into buf and die
    // with this call; a handler that needs them later must copy them, as preview's tree handler
    // does.
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    std::vector<char *> words(kMaxWords + 1, nullptr);
    const size_t argc = zu_argv_from_string(words.data(), kMaxWords, buf.data());
    // Without this return a blank line would reach strcmp with a null words[0].
    if (argc == 0) return 0;
    for (const struct ged_script_cmd *row = table; row->name; row++) {
        if (std::strcmp(row->name, words[0]) != 0) continue;
        const bool any = row->max_args == kAnyCount;
        if (static_cast<int>(argc) < row->min_args ||
            (!any && static_cast<int>(argc) > row->max_args)) {
            zu_vls_printf(gedp->ged_result, "ged_do_cmd Usage: %s %s\n\t%s\n", row->name,
                          row->usage, row->help);
            return 1;
        }
        return row->handler(gedp, eye, rotation, static_cast<int>(argc),
                            const_cast<const char **>(words.data()));
    }
    zu_vls_printf(gedp->ged_result, "ged_do_cmd(%s):  command not found\n", words[0]);
    return 1;
}

int ged_loadview_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "filename");
        return GED_HELP;
    }
    const char *script = argv[1];
    if (!zu_file_exists(script, nullptr)) {
        zu_log("Error: File %s does not exist\n", script);
        return GED_ERROR;
    }
    FILE *fp = std::fopen(script, "r");
    if (!fp) {
        std::perror(script);
        return GED_ERROR;
    }

    struct zview *v = gedp->ged_current_view;
    // Perspective is switched off first and comes back only if the script carries a "-p" token.
    v->gv_perspective = 0;
    // A script that sets no orientation or eye keeps the view's own.
    fastf_t *eye = gedp->i->ged_script_eye;
    fastf_t *rot = gedp->i->ged_script_rot;
    MAT_COPY(rot, v->gv_rotation);
    const point_t view_eye = {0, 0, 1};
    MAT4X3PNT(eye, v->gv_view2model, view_eye);
    bool error = false;
    int perspective = -1;
    std::string token;
    // Tokens other than the three kinds handled below are passed over, which is how the shell text
    // around the options is skipped.
    while (read_token(fp, token, 511)) {
        if (token.compare(0, 2, "-p") == 0) {
            // "-p45": the angle; a bare "-p" repeats the previous one.
            int angle;
            // After "-p45" the value is 45, and a later "-p" fails the scan and leaves 45 in
            // place.
            if (std::sscanf(token.c_str() + 2, "%d", &angle) == 1) perspective = angle;
            run_inner(gedp, {"perspective", std::to_string(perspective)});
        } else if (token.compare(0, 2, "$*") == 0) {
            std::string dbname;
            if (!read_token(fp, dbname, 2047)) {
                zu_log("Failed to read database name\n");
                error = true;
                // The outer read then meets the end of the file as well and the loop finishes.
                continue;
            }
            if (!dbname.empty() && dbname.back() == '\\') dbname.pop_back();
            if (dbname.size() >= 2 && dbname.front() == '\'' && dbname.back() == '\'')
                dbname = dbname.substr(1, dbname.size() - 2);
            // A different database only earns a warning; the objects are still looked for in the
            // open one.
            if (!zu_file_same(dbname.c_str(), gedp->dbip->dbi_filename)) {
                zu_log(
                    "WARNING: view script seems to reference a different database\n([%s] != "
                    "[%s])\n",
                    dbname.c_str(), gedp->dbip->dbi_filename);
            }
            run_inner(gedp, {"Z"});
            std::string name;
            while (read_token(fp, name, 9999)) {
                // A token starting with a backslash, the line continuation, closes the list of
                // objects.
                if (name[0] == '\\') break;
                // Blanking both quotes and scanning again turns 'a.c' into a.c. A token with
                // nothing between its quotes fails the scan and is skipped.
                if (name[0] == '\'') {
                    name[0] = ' ';
                    if (name.size() > 1) name.back() = ' ';
                    char again[10000] = {0};
                    if (std::sscanf(name.c_str(), "%9999s", again) != 1) continue;
                    name = again;
                }
                const int r = run_inner(gedp, {"draw", name});
                // An object that cannot be drawn is reported but does not set error, so the
                // command can still return GED_OK.
                if (r & GED_ERROR)
                    zu_vls_printf(gedp->ged_result, "Unable to load object: %s\n", name.c_str());
            }
        } else if (token.compare(0, 5, "<<EOF") == 0 || token.compare(0, 7, "<<'EOF'") == 0) {
            // saveview quotes the here-document's word so that the shell leaves the script be.
            char *cmd;
            while ((cmd = rt_read_cmd(fp)) != nullptr) {
                // One failing command does not stop the script; error only decides the final
                // return value. The text in cmd is used in the message, so it is freed after that.
                if (ged_do_cmd(gedp, eye, rot, cmd, ged_loadview_cmdtab) < 0) {
                    zu_vls_printf(gedp->ged_result, "command failed: %s\n", cmd);
                    error = true;
                }
                zu_free(cmd, "rt_read_cmd command");
            }
        }
    }
    std::fclose(fp);
    return error ? GED_ERROR : GED_OK;
}

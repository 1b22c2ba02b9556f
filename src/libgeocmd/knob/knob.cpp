// The knob command: rates and absolute values of the view's knobs, their reset and report.

#include <string.h>

#include <vector>

#include <geocmd/util.h>
#include <zn/vmath.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/knob.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

constexpr const char *kUsage =
    "knob [options] x # y # z # for rotation in degrees (may specify one or more of x, y, z)\n"
    "knob [options] S #for scale\n"
    "knob [options] X # Y # Z # for translation (a.k.a slew) (rates, range -1..+1, may specify "
    "one or more of X, Y, Z))\n"
    "knob [options] ax # ay # az # for absolute rotation in degrees (may specify one or more of "
    "ax, ay, az)\n"
    "knob [options] aS # for absolute scale.\n"
    "knob [options] aX, aY, aZ for absolute translate (a.k.a slew) (may specify one or more of "
    "ax, ay, az).\n"
    "knob calibrate to set current absolute translate (a.k.a slew) to 0\n"
    "knob zero|clear|reset to cancel motion\n";

// Rotation and translation are read from the view-coordinate fields, whichever coordinates the
// view uses. The absolute scale comes from the view itself, not from its knob structure.
void knob_report(struct ged *gedp, const struct zview *v) {
    const struct zv_knobs &k = v->gv_knobs;
    struct zu_vls *r = gedp->ged_result;
    zu_vls_printf(r, "rate - rotation:\n");
    zu_vls_printf(r, " x = %f\n y = %f\n z = %f\n", k.rate_rot_view[0], k.rate_rot_view[1],
                  k.rate_rot_view[2]);
    zu_vls_printf(r, "rate - translation (skew):\n");
    zu_vls_printf(r, " X = %f\n Y = %f\n Z = %f\n", k.rate_tran_view[0], k.rate_tran_view[1],
                  k.rate_tran_view[2]);
    zu_vls_printf(r, "rate - scale:\n S = %f\n", k.rate_scale);
    zu_vls_printf(r, "absolute - rotation:\n");
    zu_vls_printf(r, " ax = %f\n ay = %f\n az = %f\n", k.abs_rot_view[0], k.abs_rot_view[1],
                  k.abs_rot_view[2]);
    zu_vls_printf(r, "absolute - translation (skew):\n");
    zu_vls_printf(r, " aX = %f\n aY = %f\n aZ = %f\n", k.abs_tran_view[0], k.abs_tran_view[1],
                  k.abs_tran_view[2]);
    zu_vls_printf(r, "absolute - scale:\n aS = %f\n", v->gv_a_scale);
}

}  // namespace

int ged_knob_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        return GED_CMD_NAME_MISSING(gedp);
    }
    struct zview *v = gedp->ged_current_view;
    // The unit factors are refreshed first because the knob functions below receive the view but
    // not gedp.
    v->gv_local2base = _ged_local2base(gedp);
    v->gv_base2local = _ged_base2local(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0, incr = 0, view_coords = 0, model_coords = 0;
    char origin = 'v';
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"i", "incr", "", nullptr, &incr, "Interpret values as increments"},
        {"v", "view-coords", "", nullptr, &view_coords,
         "Manipulate view using view coordinates.  Conflicts with 'm' If neither v or m options "
         "are specified, current gv_coord setting from parent view is used."},
        {"m", "model-coords", "", nullptr, &model_coords,
         "Manipulate view using model coordinates.  Conflicts with 'v'"},
        {"o", "origin", "<char>", zu_opt_char, &origin,
         "Specify origin mode - may be 'e' (eye_pt), 'm' (model origin), 'v' (view origin - "
         "default), or 'k' (keypoint - set by keypoint cmd)."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Parsing works on a copy of the pointers, so the caller's argv keeps its order. The words
    // left over, n in number with the command name first, stand at the front of av.
    std::vector<const char *> av(argv, argv + argc);
    const int n = zu_opt_parse(gedp->ged_result, av.size(), av.data(), d);
    if (n < 0) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_ERROR;
    }
    if (help) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_OK;
    }
    // Only the command name is left, so the current values are reported.
    if (n <= 1) {
        knob_report(gedp, v);
        return GED_OK;
    }
    if (view_coords && model_coords) {
        _ged_cmd_help(gedp, kUsage, d);
        return GED_ERROR;
    }
    // An explicit option beats the view's own setting: with gv_coord at 'm', -v gives 0, and with
    // neither option the result is 1.
    const int model = model_coords ? 1 : (view_coords ? 0 : (v->gv_coord == 'm'));

    // These collect over all the knob words and are applied once after the loop, so several axes
    // in one command act as a single motion.
    vect_t rvec = {0, 0, 0}, tvec = {0, 0, 0};
    int do_rot = 0, do_tran = 0;
    // Control words take one step and knob/value pairs take two, through the extra k++ at the end
    // of the body. Both kinds can be mixed, as in "zero x 1", which clears the rates before x is
    // handled.
    for (int k = 1; k < n; k++) {
        const char *w = av[k];
        if (!strcmp(w, "zap") || !strcmp(w, "zero") || !strcmp(w, "clear") || !strcmp(w, "stop")) {
            zv_knobs_reset(&v->gv_knobs, ZV_KNOBS_RATE);
            continue;
        }
        if (!strcmp(w, "calibrate")) {
            // The model and view forms of the absolute translation are cleared together so that
            // they agree.
            VSETALL(v->gv_knobs.abs_tran_model, 0.0);
            VSETALL(v->gv_knobs.abs_tran_view, 0.0);
            continue;
        }
        // Every other word needs a value behind it. In "aX 1 aY" the last word has none, and the
        // command ends before any collected translation or rotation is applied.
        if (k + 1 >= n) {
            _ged_cmd_help(gedp, kUsage, d);
            return GED_ERROR;
        }
        struct zu_vls msg = ZU_VLS_EMPTY;
        fastf_t f = 0;
        // The parser expects an argument vector, so the value is wrapped in one of length 1; a
        // return of 1 means that this one word was read as a number.
        const char *num[1] = {av[k + 1]};
        if (zu_opt_fastf_t(&msg, 1, num, &f) != 1) {
            zu_vls_printf(gedp->ged_result, "Unable to parse numerical argument: '%s':%s\n",
                          av[k + 1], zu_vls_cstr(&msg));
            zu_vls_free(&msg);
            return GED_ERROR;
        }
        zu_vls_free(&msg);
        // A nonzero return means the word and value were not accepted, and the help text is the
        // answer.
        if (zv_knobs_cmd_process(rvec, &do_rot, tvec, &do_tran, v, w, origin, model, f, incr)) {
            _ged_cmd_help(gedp, kUsage, d);
            return GED_ERROR;
        }
        k++;
    }
    if (do_tran) zv_knobs_tran(v, tvec, model);
    // The key point, held in base units by the keypoint command, is handed over only for origin
    // 'k'; other origins pass a null pointer.
    if (do_rot)
        zv_knobs_rot(v, rvec, origin, model ? 'm' : 'v', nullptr,
                     origin == 'k' ? v->gv_keypoint : nullptr);
    // Comes last so that the flags reflect both cleared and newly set rates.
    zv_update_rate_flags(v);
    return GED_OK;
}

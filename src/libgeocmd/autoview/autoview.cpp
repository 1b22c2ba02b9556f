// Fitting the view to what is drawn (autoview, get_autoview), writing the view for the ray
// tracer (saveview, savekey, get_eyemodel) and the older level-of-detail switch (lod).

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/rt_launch.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/file.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// True when the whole word reads as a number.
bool whole_number(const char *word, double *out) {
    // On failure the output is left untouched, so a caller's default survives.
    if (!word || !*word) return false;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const double d = strtod(word, &end);
    // "12" passes; "12mm" stops at the 'm' and is refused, and so is "1e999", which overflows.
    if (*end != '\0' || errno == ERANGE) return false;
    *out = d;
    return true;
}

// The first object word serves as the scale when it is a number and names no object.
void scale_from_objects(struct ged *gedp, std::vector<const char *> &objs, double *scale) {
    // A positive scale from the option wins; the callers start it at -1, so zero or less counts as
    // not given.
    if (*scale > 0 || objs.empty()) return;
    double d = 0;
    if (!whole_number(objs[0], &d)) return;
    // An object whose name is "2" is taken as the object, not as a scale.
    if (gedp->dbip && db_lookup(gedp->dbip, objs[0], 0) != nullptr) return;
    *scale = d;
    // Taking the number out can leave the list empty, and the callers then fit the whole scene
    // instead of named objects.
    objs.erase(objs.begin());
}

// Fits the view to the named objects; false with the messages in the result.
bool fit_objects(struct ged *gedp, struct zview *v, std::vector<const char *> &objs,
                 double factor) {
    // The bounds come from the database, so the objects need not be drawn.
    point_t lo, hi;
    if (!gedp->dbip ||
        rt_obj_bounds(gedp->ged_result, gedp->dbip, (int)objs.size(), objs.data(), 0, lo, hi) != 0)
        return false;
    zv_autoview_bounds(v, lo, hi, factor);
    return true;
}

// The box of the display list's scene objects that carry user data (skip_phony: also not
// those whose top object is not in the database); false when none was met.
bool display_list_box(struct ged *gedp, bool skip_phony, point_t lo, point_t hi) {
    // The box starts inside out so that the first point sets both corners. When nothing is met it
    // stays that way, so callers must test the return value before using it.
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    bool met = false;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
        struct zv_scene_obj *so;
        ZU_LIST_FOR(so, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            if (!so->user_data) continue;
            if (skip_phony) {
                auto *d = static_cast<ged_zv_data *>(so->user_data);
                // The path may be empty, so its length and first entry are tested before the
                // address is read.
                if (d->path.fp_len > 0 && d->path.fp_names[0] &&
                    d->path.fp_names[0]->d_addr == RT_DIR_PHONY_ADDR)
                    continue;
            }
            point_t a, b;
            // Each object counts as a cube reaching its size out from the centre on every side:
            // centre 10 and size 5 span 5 to 15 on that axis. Two opposite corners are enough to
            // grow an axis-aligned box.
            VSET(a, so->center[0] - so->size, so->center[1] - so->size, so->center[2] - so->size);
            VSET(b, so->center[0] + so->size, so->center[1] + so->size, so->center[2] + so->size);
            VMINMAX(lo, hi, a);
            VMINMAX(lo, hi, b);
            met = true;
        }
    }
    return met;
}

// The variant for the newer drawing mode. It can adjust a view by name and, without objects,
// leaves the bounding to zv_autoview instead of walking the display list.
int autoview_new(struct ged *gedp, int argc, const char *argv[]) {
    int help = 0, all_objs = 0;
    double scale = -1;
    struct zu_vls vname = ZU_VLS_EMPTY;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"", "all-objs", "", nullptr, &all_objs, "Bound all non-faceplate view objects"},
        {"s", "scale", "#", zu_opt_fastf_t, &scale,
         "Set view scale (model scale relative to view size)"},
        {"V", "view", "name", zu_opt_vls, &vname, "Specify view to adjust"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // A copy of the pointers without the command name, so the parser can reorder the words without
    // disturbing the caller's argv.
    std::vector<const char *> av(argv + 1, argv + argc);
    const int n = av.empty() ? 0 : zu_opt_parse(gedp->ged_result, av.size(), av.data(), d);
    if (n < 0) {
        zu_vls_free(&vname);
        return GED_ERROR;
    }
    if (help) {
        zu_vls_free(&vname);
        _ged_cmd_help(gedp, "[options] [object ...]", d);
        return GED_OK;
    }
    struct zview *v = gedp->ged_current_view;
    // A name replaces the current view. The string is still needed for the error message, so it is
    // released only after the lookup has been settled.
    if (zu_vls_strlen(&vname)) {
        v = zv_set_find_view(&gedp->ged_views, zu_vls_cstr(&vname));
        if (!v) {
            zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", zu_vls_cstr(&vname));
            zu_vls_free(&vname);
            return GED_ERROR;
        }
    }
    zu_vls_free(&vname);
    // The parser leaves the n words that are not options at the front.
    std::vector<const char *> objs(av.begin(), av.begin() + n);
    scale_from_objects(gedp, objs, &scale);
    // The fit takes the inverse of the scale: 2 becomes 0.5. Without a scale, -1 is passed on to
    // mean that none was chosen.
    const double factor = scale > 0 ? 1.0 / scale : -1;
    if (objs.empty()) {
        zv_autoview(v, factor, all_objs);
        return GED_OK;
    }
    return fit_objects(gedp, v, objs, factor) ? GED_OK : GED_ERROR;
}

}  // namespace

// Both drawing modes share these checks and then part. The older one reads its words by hand and
// fits either the named objects or the box of the display list.
int ged_autoview_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (gedp->ged_new_draw) return autoview_new(gedp, argc, argv);

    std::vector<const char *> objs;
    double scale = -1;
    for (int k = 1; k < argc; k++) {
        if (strcmp(argv[k], "-s") == 0 || strcmp(argv[k], "--scale") == 0) {
            // The bound is tested first, so a trailing "-s" gives the usage instead of reading
            // past the last word.
            if (k + 1 >= argc || !whole_number(argv[k + 1], &scale)) {
                zu_vls_printf(gedp->ged_result, "Usage: %s [-s scale] [object ...]", argv[0]);
                return GED_ERROR;
            }
            k++;
            continue;
        }
        objs.push_back(argv[k]);
    }
    // Runs after the loop so that "-s" wins wherever it stands. For the words "2 a", the scale
    // becomes 2 and only "a" is fitted.
    scale_from_objects(gedp, objs, &scale);
    const double factor = scale > 0 ? 1.0 / scale : -1;
    struct zview *v = gedp->ged_current_view;
    if (!objs.empty()) return fit_objects(gedp, v, objs, factor) ? GED_OK : GED_ERROR;
    point_t lo, hi;
    // With nothing drawn the box is still inside out, so a cube of 2000 about the origin stands
    // in.
    if (!display_list_box(gedp, false, lo, hi)) {
        VSETALL(lo, -1000.0);
        VSETALL(hi, 1000.0);
    }
    zv_autoview_bounds(v, lo, hi, factor);
    return GED_OK;
}

// Reports the centre and size of what is drawn and leaves the view as it is.
int ged_get_autoview_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_HELP;
    }
    point_t lo, hi, c;
    vect_t half;
    // Unlike autoview, this leaves out objects whose top entry has a phony address.
    if (!display_list_box(gedp, true, lo, hi)) {
        VSETALL(c, 0.0);
        VSETALL(half, 1000.0);
    } else {
        // A box from (0, 0, 0) to (10, 20, 4) gives centre (5, 10, 2) and half sizes (5, 10, 2),
        // so the size printed is 20 before unit conversion.
        VADD2(c, lo, hi);
        VSCALE(c, c, 0.5);
        VSUB2(half, hi, c);
    }
    // A box shrunk to a point would report size zero; half sizes of 1 make it 2.
    if (fabs(half[0]) < SQRT_SMALL_FASTF && fabs(half[1]) < SQRT_SMALL_FASTF &&
        fabs(half[2]) < SQRT_SMALL_FASTF)
        VSETALL(half, 1.0);
    double largest = half[0];
    if (half[1] > largest) largest = half[1];
    if (half[2] > largest) largest = half[2];
    // Lengths are held in base units and printed in the database's local ones.
    const double b2l = _ged_base2local(gedp);
    zu_vls_printf(gedp->ged_result, "center {%g %g %g} size %g", c[0] * b2l, c[1] * b2l,
                  c[2] * b2l, 2.0 * b2l * largest);
    return GED_OK;
}

namespace {

constexpr size_t kNameMax = 254;  // longest name a script piece holds

std::string limited(const char *s) { return std::string(s).substr(0, kNameMax); }

// Single-quoted for the shell, each "'" written as '\''.
std::string shell_quoted(const std::string &s) {
    // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote added
    // and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The word as it stands when every character is harmless to the shell, else single-quoted.
std::string shell_word(const std::string &s) {
    static const char *safe =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+,:@%=-";
    // An empty word is quoted too, since unquoted it would vanish from the command line.
    if (!s.empty() && s.find_first_not_of(safe) == std::string::npos) return s;
    return shell_quoted(s);
}

}  // namespace

// Appends a shell script that runs the ray tracer on the displayed objects and feeds it the
// current view as standard input. Options come first, then the script name, then words passed on
// to the program.
int ged_saveview_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-e] [-i] [-l] [-o] filename [args]";
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    if (argc == 1) return _ged_view_usage(gedp, argc, argv, usage);

    std::string program = "rt", input, log, output;
    bool have_input = false, have_log = false, have_output = false;
    // zu_getopt gets its own array of the pointers, ended by a null, since argv is const here.
    std::vector<char *> av;
    for (int k = 0; k < argc; k++) av.push_back(const_cast<char *>(argv[k]));
    av.push_back(nullptr);
    // The scan position is a global that keeps its value between commands, so it must be reset
    // before each scan.
    zu_optind = 1;
    const int saved_opterr = zu_opterr;
    // Keeps zu_getopt from printing its own message; the saved setting is put back on both ways
    // out of the loop.
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, av.data(), "e:i:l:o:")) != -1) {
        switch (c) {
            case 'e':
                program = limited(zu_optarg);
                break;
            case 'i':
                input = limited(zu_optarg);
                have_input = true;
                break;
            case 'l':
                log = limited(zu_optarg);
                have_log = true;
                break;
            case 'o':
                output = limited(zu_optarg);
                have_output = true;
                break;
            default:
                zu_opterr = saved_opterr;
                zu_vls_printf(gedp->ged_result, "Option '%c' unknown\n", c);
                zu_vls_printf(gedp->ged_result, "help saveview");
                return GED_ERROR;
        }
    }
    zu_opterr = saved_opterr;
    const int first = zu_optind;
    if (first >= argc) return _ged_view_usage(gedp, 2, argv, usage);

    const char *script = argv[first];
    struct stat st;
    // Must come before fopen, which creates the script when it is missing.
    const bool existed = stat(script, &st) == 0;
    FILE *fp = fopen(script, "a");
    if (!fp) {
        perror(script);
        return GED_ERROR;
    }
    // Only a script made here is made executable.
    if (!existed) (void)chmod(script, 0755);

    if (!gedp->dbip->dbi_filename) {
        zu_log("Error: geometry file is not specified\n");
        fclose(fp);
        return GED_ERROR;
    }
    if (!zu_file_exists(gedp->dbip->dbi_filename, nullptr)) {
        zu_log("Error: %s does not exist\n", gedp->dbip->dbi_filename);
        fclose(fp);
        return GED_ERROR;
    }

    // "dir/shot.sh" gives the base "shot", and from it "shot.pix" and "shot.log" where no option
    // named those files.
    std::string base = script;
    const size_t slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (base.size() >= 3 && base.compare(base.size() - 3, 3, ".sh") == 0)
        base.resize(base.size() - 3);
    base = base.substr(0, kNameMax);
    if (!have_output) output = (base + ".pix").substr(0, kNameMax);
    if (!have_log) log = (base + ".log").substr(0, kNameMax);
    if (!have_input) input = limited(gedp->dbip->dbi_filename);

    struct zview *v = gedp->ged_current_view;
    fprintf(fp, "#!/bin/sh\n%s -M ", shell_word(program).c_str());
    if (v->gv_perspective > 0) fprintf(fp, "-p%g ", v->gv_perspective);
    for (int k = first + 1; k < argc; k++) fprintf(fp, "%s ", shell_word(argv[k]).c_str());
    // Programs whose given name starts with "vedu" get neither an output file nor $*, which stands
    // for the arguments the script is run with.
    if (program.compare(0, 4, "vedu") != 0)
        fprintf(fp, "\\\n -o %s\\\n $*\\\n", shell_word(output).c_str());
    fprintf(fp, " %s\\\n ", shell_quoted(input).c_str());
    struct display_list *gdlp;
    if (gedp->i && gedp->i->ged_gdp && gedp->i->ged_gdp->gd_headDisplay) {
        // The path of each display list entry becomes an object argument of the program.
        ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
            fprintf(fp, "%s ", shell_quoted(limited(zu_vls_cstr(&gdlp->dl_pathname))).c_str());
        }
    }
    fprintf(fp, "\\\n 2>> %s\\\n", shell_word(log).c_str());
    // The quoted marker stops the shell from expanding anything in the view text that follows.
    fprintf(fp, " <<'EOF'\n");
    vect_t eye;
    _ged_rt_set_eye_model(gedp, eye);
    _ged_rt_write(gedp, fp, eye, -1, nullptr);
    // The marker ends the text only when it stands alone on its line, hence the newline before it.
    fprintf(fp, "\nEOF\n");
    fclose(fp);
    return GED_OK;
}

// Appends one key frame: the optional time, the view size, the eye point, four rows of the
// rotation matrix and a blank line. Repeated calls on one file collect a sequence.
int ged_savekey_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "file [time]";
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    if (argc == 1 || argc > 3) return _ged_view_usage(gedp, argc, argv, usage);
    FILE *fp = fopen(argv[1], "a");
    if (!fp) {
        perror(argv[1]);
        return GED_ERROR;
    }
    struct zview *v = gedp->ged_current_view;
    if (argc == 3) fprintf(fp, "%f\n", atof(argv[2]));
    fprintf(fp, "%.9e\n", v->gv_size);
    // The eye is the view-space point (0, 0, 1) carried into model space.
    const point_t ev = {0.0, 0.0, 1.0};
    point_t eye;
    MAT4X3PNT(eye, v->gv_view2model, ev);
    fprintf(fp, "%.9e %.9e %.9e\n", eye[0], eye[1], eye[2]);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) fprintf(fp, "%.9e ", v->gv_rotation[r * 4 + c]);
        fprintf(fp, "\n");
    }
    fprintf(fp, "\n");
    fclose(fp);
    return GED_OK;
}

// Prints the view size, orientation and eye point as three statements, each ended by a semicolon.
int ged_get_eyemodel_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || _ged_check_drawable(gedp) != GED_OK) {
        // Without a context there is no result string to write to, so this case goes to the log.
        if (!gedp) zu_log("A drawable does not exist.\n");
        return GED_ERROR;
    }
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    struct zview *v = gedp->ged_current_view;
    vect_t eye;
    _ged_rt_set_eye_model(gedp, eye);
    quat_t q;
    // The orientation is printed as a quaternion, so the rotation matrix is converted first.
    quat_mat2quat(q, v->gv_rotation);
    zu_vls_printf(gedp->ged_result, "viewsize %.15e;\n", v->gv_size);
    zu_vls_printf(gedp->ged_result, "orientation %.15e %.15e %.15e %.15e;\n", q[0], q[1], q[2],
                  q[3]);
    zu_vls_printf(gedp->ged_result, "eye_pt %.15e %.15e %.15e;\n", eye[0], eye[1], eye[2]);
    return GED_OK;
}

// Reads or changes the level-of-detail settings of the current view. In the newer drawing mode it
// only points to "view lod", and does so before the database is checked.
int ged_lod_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "lod (on|off|enabled)\nlod scale (points|curves) <factor>\n";
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (gedp->ged_new_draw) {
        zu_vls_printf(gedp->ged_result,
                      "New command modes enabled: use 'view lod' instead of 'lod'\n");
        return GED_OK;
    }
    // Without a database there is no read-only flag to read: the usual report.
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct zview *v = gedp->ged_current_view;
    if (argc >= 2 && strcmp(argv[1], "-h") == 0) {
        zu_vls_printf(gedp->ged_result, "Usage:\n%s", usage);
        return GED_HELP;
    }
    // Without a view or its settings there is nothing to read or change, and the command ends
    // quietly as a success.
    if (!v || !v->gv_settings) return GED_OK;
    struct zv_settings *s = v->gv_settings;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, s->lod_mesh ? "LoD drawing: enabled\n"
                                                    : "LoD drawing: disabled\n");
        zu_vls_printf(gedp->ged_result, "Point scale: %g\n", s->point_scale);
        zu_vls_printf(gedp->ged_result, "Curve scale: %g\n", s->curve_scale);
        zu_vls_printf(gedp->ged_result, "BoT face threshold: %zd\n", (ssize_t)s->bot_threshold);
        return GED_OK;
    }
    // A second word that matches none of these falls through to the usage at the end, and so does
    // "scale" without a kind.
    if (argc == 2) {
        if (strcmp(argv[1], "on") == 0) {
            s->lod_mesh = 1;
            return GED_OK;
        }
        if (strcmp(argv[1], "off") == 0) {
            s->lod_mesh = 0;
            return GED_OK;
        }
        if (strcmp(argv[1], "enabled") == 0) {
            zu_vls_printf(gedp->ged_result, "%d", s->lod_mesh);
            return GED_OK;
        }
    }
    if (strcmp(argv[1], "scale") == 0 && (argc == 3 || argc == 4)) {
        // One pointer serves both kinds and both uses: three words print the factor, four words
        // set it.
        fastf_t *target = nullptr;
        if (strcmp(argv[2], "points") == 0) target = &s->point_scale;
        if (strcmp(argv[2], "curves") == 0) target = &s->curve_scale;
        if (!target) {
            zu_vls_printf(gedp->ged_result, "Usage:\n%s", usage);
            return GED_ERROR;
        }
        if (argc == 3)
            zu_vls_printf(gedp->ged_result, "%f", *target);
        else
            *target = atof(argv[3]);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage:\n%s", usage);
    return GED_ERROR;
}

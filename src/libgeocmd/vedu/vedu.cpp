// vedu (query_ray) and vnirt (vquery_ray): one query ray fired through the geometry with the
// family's ray-query program; its text goes into the result and its segments are drawn under
// the query-ray base name.

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/rt_launch.h>
#include <geocmd/util.h>
#include <measure/vedu.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/ls.h>
#include <tracer/plot.h>
#include <zu/color.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/process.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

namespace {

// Longest line taken from the program's output; a longer one is taken in pieces.
constexpr size_t kLineMax = 10240;

// A centre closer to the origin than this in every coordinate means "the view centre".
constexpr double kCenterTol = 1.1920928955078125e-7;

// Builds the path of the query program in the binary folder, or returns an empty string when it
// cannot be resolved.
std::string program_path() {
    char path[4096];
    if (!zu_dir(path, sizeof(path), ZU_DIR_BIN, "vedu", ZU_DIR_EXT, nullptr)) path[0] = '\0';
    return path;
}

// Names reach the program's query language, where ';' separates commands and a line break
// ends one: a name holding either (or any other control character) could add commands.
bool usable_in_query(const char *name) {
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c) {
        // Bytes are compared unsigned, so the bytes of UTF-8 names, which are 0x80 and above,
        // pass. As signed values they would be negative and count as control characters.
        if (*c == ';' || *c < 0x20 || *c == 0x7f) return false;
    }
    return true;
}

// A name that cannot go into the query is logged and left out, and the query goes on with the
// other names. The line break ends the draw command, so it must be the last character.
void add_draw_line(std::string &query, const char *name) {
    if (!usable_in_query(name)) {
        zu_log("vedu: skipping %s, not usable in a query\n", name);
        return;
    }
    query += std::string("draw ") + name + "\n";
}

// Appends each line of a stream's text, trimmed, followed by "\n".
void append_lines(struct ged *gedp, const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The stop lies after the line break, so the next line begins there. Text without a final
        // break is taken up to its end and still gets one in the result.
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        // A line longer than the longest one read goes in pieces, as a line reader takes it.
        for (size_t piece = at; piece < stop; piece += kLineMax) {
            struct zu_vls line = ZU_VLS_EMPTY;
            zu_vls_strncpy(&line, text.data() + piece, std::min(kLineMax, stop - piece));
            zu_vls_trimspace(&line);
            zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&line));
            zu_vls_free(&line);
        }
        at = stop;
    }
}

// Runs the program to its end: the query on its input, its output into the result.
void run_program(struct ged *gedp, struct zu_process *p, const std::string &query, char effects) {
    std::string out, err;
    _ged_rt_pump(p, query, &out, &err);
    append_lines(gedp, out);
    if (effects == 't' || effects == 'b') append_lines(gedp, err);
    const int ret = zu_process_wait_n(&p, 0);
    if (ret != 0) _ged_wait_status(gedp->ged_result, ret);
}

// The whole word must be a number: "-5" and "1e3" pass, while "10mm" and an empty word do not.
bool is_number(const char *s) {
    char *end = nullptr;
    std::strtod(s, &end);
    return end != s && *end == '\0';
}

// A folder the command makes is the user's alone.
bool make_private_dir(const std::string &dir) {
    struct stat st;
    // An existing folder is accepted as it is, with its present mode, and an existing path of
    // another kind is refused. Only a missing one is created.
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(dir.c_str(), 0700) == 0;
}

// The plot file chosen when the caller names none, its folders made when missing.
std::string own_plot_file() {
    char cache[4096];
    if (!zu_dir(cache, sizeof(cache), ZU_DIR_CACHE, nullptr)) return "";
    const std::string dir = std::string(cache) + "/vedu";
    // The cache folder is made first because mkdir creates one level at a time. An empty result
    // means that no plot file can be offered.
    if (!make_private_dir(cache) || !make_private_dir(dir)) return "";
    // The process id in the name keeps two running processes from writing to the same plot file.
    return dir + "/" + std::to_string(zu_pid()) + "_plots.pl";
}

// The format lines sent before the query: the settings' formats, or without a format table
// the lines of the format file.
void add_formats(std::string &query, struct ged_drawable *gdp) {
    if (gdp->gd_qray_fmts) {
        // The table ends at an entry whose type is the null character. An entry of type 'r'
        // becomes the line "fmt r " followed by its format text.
        for (struct ged_qray_fmt *f = gdp->gd_qray_fmts; f->type != '\0'; ++f)
            query += std::string("fmt ") + f->type + " " + zu_vls_cstr(&f->fmt) + "\n";
        return;
    }
    char dir[4096];
    // The format file is optional: without the folder or the file, no format lines are sent.
    if (!zu_dir(dir, sizeof(dir), ZU_DIR_DATA, "vedu", nullptr)) return;
    FILE *fp = std::fopen((std::string(dir) + "/ged.nrt").c_str(), "r");
    if (!fp) return;
    struct zu_vls line = ZU_VLS_EMPTY;
    while (zu_vls_gets(&line, fp) >= 0) {
        query += std::string(zu_vls_cstr(&line)) + "\n";
        zu_vls_trunc(&line, 0);
    }
    zu_vls_free(&line);
    std::fclose(fp);
}

// The drawing of the previous query goes before the new one is made.
void erase_previous(struct ged *gedp, const char *basename) {
    // In the newer drawing mode a query's drawing is one scene object, found by its name.
    // Otherwise it can be several display-list entries, so everything that begins with the base
    // name is erased.
    if (gedp->ged_new_draw) {
        if (struct zv_scene_obj *s = zv_find_obj(gedp->ged_current_view, basename)) zv_obj_put(s);
        return;
    }
    struct directory **dpv = nullptr;
    const std::string pattern = std::string(basename) + "*";
    const size_t n = db_ls(gedp->dbip, LS_SEL_PLACEHOLDER, pattern.c_str(), &dpv);
    std::vector<std::string> names;
    // The names are copied before anything is erased, so the erasing loop does not depend on
    // directory entries that the erasing itself may affect. Only the pointer array is freed here,
    // not the entries.
    for (size_t k = 0; k < n; ++k) names.emplace_back(dpv[k]->d_namep);
    zu_free(dpv, "directory pointer array");
    for (const std::string &name : names) dl_erasePathFromDisplay(gedp, name.c_str(), 0);
}

void draw_plot(struct ged *gedp, const char *plotfile, const char *basename) {
    FILE *fp = std::fopen(plotfile, "rb");
    // A missing plot file is not an error; the query then simply draws nothing.
    if (!fp) return;
    struct ged_drawable *gdp = gedp->i->ged_gdp;
    struct zv_vlblock *vbp = rt_vlblock_init();
    if (rt_uplot_to_vlist(vbp, fp, gedp->ged_current_view->gv_scale * 0.01,
                          gdp->gd_uplotOutputMode) < 0) {
        zu_log("Error loading plot data from %s\n", plotfile);
    } else if (gedp->ged_new_draw) {
        if (struct zv_scene_obj *s = zv_vlblock_obj(vbp, gedp->ged_current_view, basename))
            zu_vls_sprintf(&s->name, "%s", basename);
    } else {
        _ged_cvt_vlblock_to_solids(gedp, vbp, basename, 0);
    }
    // The block is freed on all three paths above, including a failed load.
    zv_vlblock_free(vbp);
    std::fclose(fp);
}

// The help or format listing: needs no database.
int list_help(struct ged *gedp, const char *option) {
    const std::string program = program_path();
    const std::vector<const char *> cmd = {program.c_str(), option, "-X", "ged"};
    struct zu_process *p = _ged_rt_start(gedp, cmd, "\n");
    if (!p) return GED_ERROR;
    struct ged_drawable *gdp = gedp->i ? gedp->i->ged_gdp : nullptr;
    run_program(gedp, p, "q\n", gdp ? gdp->gd_qray_effects : 'b');
    return GED_OK;
}

// Copies the four colour settings into the option values. query calls this before it parses the
// options, so a colour given on the command line wins over the setting.
void set_colors(struct vedu_opt_vals *vals, struct ged_drawable *gdp) {
    const struct {
        struct zu_color *to;
        const ged_qray_color &from;
    } colors[] = {{&vals->color_odd, gdp->gd_qray_odd_color},
                  {&vals->color_even, gdp->gd_qray_even_color},
                  {&vals->color_gap, gdp->gd_qray_void_color},
                  {&vals->color_ovlp, gdp->gd_qray_overlap_color}};
    for (const auto &c : colors) {
        const unsigned char rgb[3] = {c.from.r, c.from.g, c.from.b};
        zu_color_from_rgb_chars(c.to, rgb);
    }
}

// Accepts the name of a single object or a path through the tree such as "a/b". The path structure
// is released whether or not the text resolves.
bool names_object(struct db_i *dbip, const char *name) {
    if (db_lookup(dbip, name, 0)) return true;
    struct db_full_path path;
    db_full_path_init(&path);
    const bool ok = db_string_to_path(&path, dbip, name) == 0;
    db_free_full_path(&path);
    return ok;
}

// Option values of one run, released with the run.
struct OptVals {
    // vals takes the settings and options of this run, while ref keeps the initial values.
    // Comparing the two tells which options must be passed to the program. The destructor covers
    // the early returns in query.
    struct vedu_opt_vals vals, ref;
    OptVals() {
        vedu_opt_vals_init(&vals);
        vedu_opt_vals_init(&ref);
    }
    ~OptVals() {
        vedu_opt_vals_free(&vals);
        vedu_opt_vals_free(&ref);
    }
};

// Works in a fixed order: read the options, choose plot file and centre, check the objects, start
// the program, send the query, then replace the drawing. Bad options and unknown objects are
// refused before a process exists.
int query(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK || _ged_check_view(gedp) != GED_OK) return GED_ERROR;
    struct ged_drawable *gdp = gedp->i ? gedp->i->ged_gdp : nullptr;
    if (!gdp) {
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        return GED_ERROR;
    }
    struct zview *v = gedp->ged_current_view;

    OptVals o;
    set_colors(&o.vals, gdp);
    std::vector<const char *> objs;
    // Applies only to exactly three numeric words. It is tested before option parsing because a
    // negative coordinate such as "-5" would otherwise look like an option.
    const bool old_center = argc == 4 && is_number(argv[1]) && is_number(argv[2]) && is_number(argv[3]);
    if (old_center) {
        zu_log("WARNING: Specifying center with 'x y z' at the end of the vedu command is "
               "deprecated - use the --xyz option instead\n");
        for (int k = 0; k < 3; ++k) o.vals.center_point[k] = std::strtod(argv[1 + k], nullptr);
    } else if (argc > 1) {
        std::vector<const char *> rest(argv + 1, argv + argc);
        struct zu_opt_desc *desc = vedu_opt_desc(&o.vals);
        struct zu_vls msg = ZU_VLS_EMPTY;
        // The parser leaves the words it did not use at the front of the array and returns their
        // number, so the first left entries are object names or unknown options.
        const int left = zu_opt_parse(&msg, rest.size(), rest.data(), desc);
        zu_free(desc, "opt array");
        if (left < 0) {
            zu_vls_printf(gedp->ged_result, "ERROR: option parsing failed: %s.\n", zu_vls_cstr(&msg));
            zu_vls_free(&msg);
            return GED_ERROR;
        }
        zu_vls_free(&msg);
        bool unknown = false;
        // Runs through the remaining words before giving up, so that several unknown options are
        // reported in one go.
        for (int k = 0; k < left; ++k) {
            if (rest[k][0] != '-') continue;
            zu_log("ERROR: unrecognized option %s\n", rest[k]);
            unknown = true;
        }
        if (unknown) return GED_ERROR;
        objs.assign(rest.begin(), rest.begin() + left);
    }

    // Stays empty when the caller names a plot file. Later, a nonempty value marks a file chosen
    // here, which must be removed on failure as well as at the end.
    std::string own_plot;
    if (zu_vls_strlen(&o.vals.plotfile) == 0) {
        own_plot = own_plot_file();
        zu_vls_strcpy(&o.vals.plotfile, own_plot.c_str());
    }

    bool at_origin = true;
    // Coordinates are tested one by one: (0, 0, 1e-8) counts as the origin, (0, 0, 0.1) does not.
    for (int k = 0; k < 3; ++k) at_origin = at_origin && std::fabs(o.vals.center_point[k]) < kCenterTol;
    if (at_origin) {
        // Elements 3, 7 and 11 of the centre matrix hold the translation that brings the view
        // centre to the origin, hence the minus sign. With -100 stored and cm as the local unit,
        // the coordinate is 100 * 0.1 = 10.
        for (int k = 0; k < 3; ++k)
            o.vals.center_point[k] = -v->gv_center[4 * k + 3] * gedp->dbip->dbi_base2local;
    }

    for (const char *name : objs) {
        if (!names_object(gedp->dbip, name)) {
            zu_vls_printf(gedp->ged_result, "\nUser specified invalid objects.\n");
            return GED_ERROR;
        }
    }

    // The command line: the options that differ from the defaults, then the database.
    const std::string program = program_path();
    struct zu_ptbl extra;
    zu_ptbl_init(&extra, 8, "vedu args");
    vedu_opt_mk_args(&extra, &o.vals, &o.ref, 0);
    std::vector<const char *> cmd = {program.c_str(), "-X", "ged"};
    // cmd only borrows the strings held in extra, so release_args must not run until the program
    // has been started or has failed to start.
    for (int64_t k = 0; k < extra.count; ++k) cmd.push_back(static_cast<const char *>(ZU_PTBL_GET(&extra, k)));
    cmd.push_back(gedp->dbip->dbi_filename);
    const auto release_args = [&extra] {
        for (int64_t k = 0; k < extra.count; ++k) zu_free(ZU_PTBL_GET(&extra, k), "vedu arg");
        zu_ptbl_free(&extra);
    };
    if (gdp->gd_qray_cmd_echo) {
        for (const char *w : cmd) zu_vls_printf(gedp->ged_result, "%s ", w);
        zu_vls_printf(gedp->ged_result, "\n");
    }

    struct zu_process *p = _ged_rt_start(gedp, cmd, "\n");
    if (!p) {
        release_args();
        if (!own_plot.empty()) zu_file_delete(own_plot.c_str());
        return GED_ERROR;
    }
    release_args();

    // The query.
    std::string q;
    // Effects 't' and 'b' bring text output and its formats; 'g' and 'b' bring the drawing.
    const char effects = gdp->gd_qray_effects;
    if (effects == 't' || effects == 'b') add_formats(q, gdp);
    char line[512];
    snprintf(line, sizeof(line), "backout %d\n", o.vals.center_shot ? 0 : 1);
    q += line;
    snprintf(line, sizeof(line), "xyz %0.17f %0.17f %0.17f\n", o.vals.center_point[0],
             o.vals.center_point[1], o.vals.center_point[2]);
    q += line;
    // The third row of the rotation is the view's z axis in model space, pointing towards the
    // viewer. Negated, it sends the ray into the scene: an unrotated view gives (0, 0, -1).
    snprintf(line, sizeof(line), "dir %0.17f %0.17f %0.17f\n", -v->gv_rotation[8], -v->gv_rotation[9],
             -v->gv_rotation[10]);
    q += line;
    // Objects named on the command line take the place of the drawn paths, in their order.
    if (objs.empty()) {
        for (const std::string &path : _ged_rt_drawn_paths(gedp)) add_draw_line(q, path.c_str());
    } else {
        for (const char *name : objs) add_draw_line(q, name);
    }
    const bool qray_script = zu_vls_strlen(&gdp->gd_qray_script) > 0;
    if (qray_script) q += std::string(zu_vls_cstr(&gdp->gd_qray_script)) + "\n";
    for (int64_t k = 0; k < o.vals.init_scripts.count; ++k)
        q += std::string(static_cast<const char *>(ZU_PTBL_GET(&o.vals.init_scripts, k))) + "\n";
    // Without any script a single shot "s" is sent. A script replaces it, so a script that is
    // meant to fire has to contain its own shot command.
    if (!qray_script && o.vals.init_scripts.count == 0) {
        if (old_center)
            zu_vls_printf(gedp->ged_result, "\nFiring from (%lf, %lf, %lf)...\n",
                          o.vals.center_point[0], o.vals.center_point[1], o.vals.center_point[2]);
        else
            zu_vls_printf(gedp->ged_result, "\nFiring from view center...\n");
        q += "s\n";
    }
    // Quitting comes last, after the shot or the scripts, so that the program ends and run_program
    // can collect its exit status.
    q += "q\n";

    run_program(gedp, p, q, effects);

    const std::string basename = zu_vls_cstr(&gdp->gd_qray_basename);
    erase_previous(gedp, basename.c_str());
    const std::string plotfile = zu_vls_cstr(&o.vals.plotfile);
    if ((effects == 'g' || effects == 'b') && !plotfile.empty()) {
        draw_plot(gedp, plotfile.c_str(), basename.c_str());
        zu_file_delete(plotfile.c_str());
    }
    // Covers the modes in which nothing was drawn; after drawing, the file has already been
    // deleted above.
    if (!own_plot.empty()) zu_file_delete(own_plot.c_str());
    return GED_OK;
}

}  // namespace

// Checks only the context, because the help listing works without a database; query makes the
// stricter checks itself.
int ged_vedu_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    const char *help = nullptr;
    // A help option counts at any place among the arguments, and if there are several, the last
    // one is used.
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "-h") || !std::strcmp(argv[k], "-?") ||
            !std::strcmp(argv[k], "--help") || !std::strcmp(argv[k], "-L"))
            help = argv[k];
    }
    if (help) return list_help(gedp, help);
    return query(gedp, argc, argv);
}

// Turns a screen position, given as the last two arguments, into a model point and runs the vedu
// command from there with the remaining options.
int ged_vnirt_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "vnirt options vX vY");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }

    double vx = 0, vy = 0;
    if (sscanf(argv[argc - 2], "%lf", &vx) != 1 || sscanf(argv[argc - 1], "%lf", &vy) != 1)
        return GED_ERROR;

    // The screen point on the front clipping plane, in model space and local units.
    const fastf_t *m = gedp->ged_current_view->gv_view2model;
    // Screen coordinates run from -2048 to 2048 and become -1 to 1, so vx = 1024 gives 0.5. The
    // depth 2047/2048 lies just inside the front plane at 1.
    const double view_pt[4] = {vx / 2048.0, vy / 2048.0, 2047.0 / 2048.0, 1.0};
    double model[4] = {0, 0, 0, 0};
    // Multiplies the row-major 4x4 matrix by the point. The fourth component is the homogeneous
    // scale by which the other three are divided below.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) model[r] += m[4 * r + c] * view_pt[c];
    }
    // Prevents a division by zero when the matrix yields no scale.
    if (model[3] == 0.0) model[3] = 1.0;
    char coords[3][64];
    for (int k = 0; k < 3; ++k)
        snprintf(coords[k], sizeof(coords[k]), "%lf", model[k] / model[3] * gedp->dbip->dbi_base2local);
    std::vector<const char *> words = {"vedu", "--xyz", coords[0], coords[1], coords[2]};
    // Copies the words between the command name and the two screen coordinates. With "--xyz" and
    // three numbers in front there are at least five words, so the bare "x y z" form in query is
    // not taken.
    for (int k = 1; k < argc - 2; ++k) words.push_back(argv[k]);
    // Ends the array with a null pointer as argv arrays do; the count passed on leaves it out.
    words.push_back(nullptr);
    return ged_vedu_core(gedp, static_cast<int>(words.size()) - 1, words.data());
}

// Options of the ray-query program: the option table over a record of values, the converters
// that need more than the parser's own, reset and free, and the rebuilding of an argument list.

#include <measure/vedu.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include <tracer/db.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

namespace {

// Words from the command line reach one vedu_opt_vals record through the table of vedu_opt_desc: a
// row names either a field to set directly or a converter, which returns the number of words it
// used, or -1 on error. The record owns its texts and two tables of allocated strings, so
// vedu_opt_vals_init has to run before the converters and vedu_opt_vals_free last.
// vedu_opt_mk_args goes the other way: it compares a record with a reference and writes the words
// that account for the difference. The tolerance below serves there for colour channels and for
// center coordinates.
constexpr double kColorTol = 1.1920928955078125e-7;

// The converters call this before they look at their target, so a bad word is refused even when
// there is nowhere to store it. An empty word counts as missing: -A "" ends in -1. The message is
// optional.
bool missing(zu_vls *msg, size_t argc, const char **argv, const char *what) {
    if (argc && argv && argv[0] && argv[0][0]) return false;
    if (msg) zu_vls_printf(msg, "ERROR: missing required argument: %s\n", what);
    return true;
}

void set_color(zu_color *c, double r, double g, double b) {
    c->zuc_rgb[0] = r;
    c->zuc_rgb[1] = g;
    c->zuc_rgb[2] = b;
}

// Frees the strings and then empties the table, which stays usable for new entries. The entries
// must be allocated strings that nothing else owns, as those made with zu_strdupm are.
void free_strings(zu_ptbl *t) {
    for (int64_t k = 0; k < t->count; k++) zu_free(t->buffer[k], "script");
    zu_ptbl_reset(t);
}

// The table receives its own copy, so the words outlive the record they came from, and whoever
// holds the table has to free them.
void add_arg(zu_ptbl *args, const char *s) { zu_ptbl_ins(args, zu_strdupm(s, "vedu arg")); }

// Option and value go in as two separate words, so a value with blanks in it, such as a script,
// needs no quoting.
void add_pair(zu_ptbl *args, const char *opt, const std::string &val) {
    add_arg(args, opt);
    add_arg(args, val.c_str());
}

}  // namespace

extern "C" {

// Meant for raw memory: the memset forgets old pointers without freeing them, so a record in use
// should go through vedu_opt_vals_reset instead. The tables and texts must be set up before the
// reset at the end, because the reset truncates and empties them.
void vedu_opt_vals_init(struct vedu_opt_vals *vals) {
    if (!vals) return;
    memset(vals, 0, sizeof(*vals));
    zu_ptbl_init(&vals->attr_list, 8, "vedu attr_list");
    zu_ptbl_init(&vals->init_scripts, 8, "vedu init_scripts");
    zu_vls_init(&vals->format_name);
    zu_vls_init(&vals->vedu_debug);
    zu_vls_init(&vals->plotfile);
    vedu_opt_vals_reset(vals);
}

// Keeps the names unique and in strcmp order, whatever the order of the -A options. A name that is
// already there still returns 1, since its word has been used up.
int vedu_opt_attr(struct zu_vls *msg, size_t argc, const char **argv, void *set) {
    if (missing(msg, argc, argv, "vedu attr enqueue")) return -1;
    if (!set) return 1;
    auto *t = &static_cast<vedu_opt_vals *>(set)->attr_list;
    for (int64_t k = 0; k < t->count; k++)
        if (!strcmp(static_cast<const char *>(t->buffer[k]), argv[0])) return 1;
    zu_ptbl_ins(t, zu_strdupm(argv[0], "script"));
    // Sorts the pointers, not the characters, so the strings stay where they are. After "b" then
    // "a" the table reads a, b.
    std::sort(t->buffer, t->buffer + t->count, [](void *a, void *b) {
        return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) < 0;
    });
    return 1;
}

// Scripts stay in the order given, and repeats are kept, since running the same script twice can
// be intended by the user.
int vedu_opt_script(struct zu_vls *msg, size_t argc, const char **argv, void *set) {
    if (missing(msg, argc, argv, "vedu script enqueue")) return -1;
    if (!set) return 1;
    auto *v = static_cast<vedu_opt_vals *>(set);
    zu_ptbl_ins(&v->init_scripts, zu_strdupm(argv[0], "script"));
    v->script_set = 1;
    return 1;
}

// Turns a format file into scripts, one for each line, placed after those already queued. The name
// is tried as a path first, then as a predefined format in the data directory, so a local file
// hides a predefined format of the same name.
int vedu_opt_format_file(struct zu_vls *msg, size_t argc, const char **argv, void *set) {
    if (missing(msg, argc, argv, "vedu script file")) return -1;
    if (!set) return 1;
    auto *v = static_cast<vedu_opt_vals *>(set);
    FILE *fp = fopen(argv[0], "r");
    if (!fp) {
        char vedu_dir[1024];
        zu_dir(vedu_dir, sizeof(vedu_dir), ZU_DIR_DATA, "vedu", nullptr);
        // The extension is added here: -f csv, with no file csv at hand, looks for csv.nrt in the
        // directory that zu_dir filled in.
        const std::string named = std::string(vedu_dir) + "/" + argv[0] + ".nrt";
        fp = fopen(named.c_str(), "r");
    }
    if (!fp) {
        if (msg)
            zu_vls_printf(msg, "ERROR: -f [%s] does not exist as a file or predefined format\n",
                          argv[0]);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, fp)) >= 0) {
        // Cuts the newline that getline leaves in place. A last line without one is kept whole,
        // and a blank line becomes an empty script.
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        zu_ptbl_ins(&v->init_scripts, zu_strdupm(line, "script"));
    }
    // getline reuses and grows this one buffer, so it is freed once after the loop, while the
    // table holds copies.
    free(line);
    fclose(fp);
    // With several -f options the name is that of the last one loaded, while the counter and the
    // script table cover them all.
    zu_vls_strcpy(&v->format_name, argv[0]);
    v->format_files_loaded++;
    v->format_file_set = 1;
    return 1;
}

// Takes no argument word, hence 0 and not 1. Scripts from options further along the command line
// are queued again as usual.
int vedu_opt_clear_scripts(struct zu_vls *, size_t, const char **, void *set) {
    if (!set) return 0;
    auto *v = static_cast<vedu_opt_vals *>(set);
    free_strings(&v->init_scripts);
    v->format_file_set = 0;
    v->script_set = 0;
    return 0;
}

// Accepts a name or its position as a digit: "rebuild_all" and "2" both store 2. The target is the
// int itself, not the whole record, and a null target still has the word checked.
int vedu_opt_overlap(struct zu_vls *msg, size_t argc, const char **argv, void *set) {
    if (missing(msg, argc, argv, "vedu overlap handle")) return -1;
    static const char *const kNames[] = {"resolve", "rebuild_fastgen", "rebuild_all", "retain"};
    for (int k = 0; k < 4; k++) {
        const char digit[2] = {(char)('0' + k), 0};
        if (!strcmp(argv[0], kNames[k]) || !strcmp(argv[0], digit)) {
            if (set) *static_cast<int *>(set) = k;
            return 1;
        }
    }
    zu_log("Illegal overlap_claims specification: '%s'\n", argv[0]);
    return -1;
}

// The rows hold addresses inside the given record, so the record must outlive the table and stay
// in place. The caller owns the returned copy and frees it.
struct zu_opt_desc *vedu_opt_desc(struct vedu_opt_vals *v) {
    if (!v) return nullptr;
    // The last row, all null, marks the end and counts among the 26. The -x row points at the
    // global rt_debug, so that option acts outside the record and vedu_opt_mk_args does not
    // reproduce it.
    const zu_opt_desc rows[26] = {
        {"h", "help", "", nullptr, &v->print_help, "print help and exit"},
        {"?", "", "", nullptr, &v->print_help, "print help and exit"},
        {"A", "", "n", vedu_opt_attr, v, "add attribute_name=n"},
        {"M", "", "", nullptr, &v->read_matrix, "read matrix, cmds on stdin"},
        {"b", "", "", nullptr, nullptr,
         "back out of geometry before first shot (deprecated, default behavior)"},
        {"c", "", "", nullptr, &v->center_shot, "shoot ray from current center"},
        {"e", "", "script", vedu_opt_script, v, "run script before interacting"},
        {"f", "", "format", vedu_opt_format_file, v, "load predefined format (see -L) or file"},
        {"E", "", "", vedu_opt_clear_scripts, v,
         "ignore any -e or -f options specified earlier on the command line"},
        {"L", "", "", nullptr, &v->list_formats, "list output formatting options"},
        {"s", "", "", nullptr, &v->silent, "run in silent (non-verbose) mode"},
        {"v", "", "", nullptr, &v->verbose, "run in verbose mode"},
        {"H", "", "n", zu_opt_int, &v->header,
         "flag (n) for enable/disable informational header - (n=1 [on] by default, always off "
         "in silent mode)"},
        {"u", "", "n", zu_opt_int, &v->use_air, "set use_air=n (default 0)"},
        {"O", "", "action", vedu_opt_overlap, &v->overlap_claims,
         "handle overlap claims via action"},
        {"x", "", "v", zu_opt_int, &rt_debug, "set libtracer(3) diagnostic flag=v"},
        {"X", "", "v", zu_opt_vls, &v->vedu_debug, "set vedu diagnostic flag=v"},
        {"", "center", "x,y,z", zu_opt_vect_t, v->center_point, "specify xyz center point"},
        {"", "xyz", "x,y,z", zu_opt_vect_t, v->center_point, "specify xyz center point"},
        {"", "plotfile", "filename", zu_opt_vls, &v->plotfile,
         "optional file for graphical plots of segment outputs"},
        {"", "color_odd", "r/g/b", zu_opt_color, &v->color_odd,
         "Color to use when plotting odd segments (default rgb:0/255/255"},
        {"", "color_even", "r/g/b", zu_opt_color, &v->color_even,
         "Color to use when plotting even segments (default rgb:255/255/0"},
        {"", "color_gap", "r/g/b", zu_opt_color, &v->color_gap,
         "Color to use when plotting gaps between segments (default rgb:255/0/255"},
        {"", "color_ovlp", "r/g/b", zu_opt_color, &v->color_ovlp,
         "Color to use when plotting overlap segments (default rgb:255/255/255"},
        {"B", "", "", nullptr, nullptr, "(DEPRECATED, no longer used)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    auto *t = static_cast<zu_opt_desc *>(zu_malloc(sizeof(rows), "opt array"));
    memcpy(t, rows, sizeof(rows));
    return t;
}

// Works on a record that has been initialised, since it empties the texts and tables in place. The
// informational header is the one switch here that starts at 1.
void vedu_opt_vals_reset(struct vedu_opt_vals *v) {
    if (!v) return;
    v->center_shot = 0;
    v->format_files_loaded = 0;
    v->header = 1;
    v->overlap_claims = v->print_help = v->read_matrix = v->list_formats = 0;
    v->silent = v->use_air = v->verbose = 0;
    // Channels are fractions: 0, 1, 1 is the 0/255/255 that the help text of color_odd names.
    set_color(&v->color_odd, 0, 1, 1);
    set_color(&v->color_even, 1, 1, 0);
    set_color(&v->color_gap, 1, 0, 1);
    set_color(&v->color_ovlp, 1, 1, 1);
    zu_vls_trunc(&v->vedu_debug, 0);
    zu_vls_trunc(&v->format_name, 0);
    zu_vls_trunc(&v->plotfile, 0);
    free_strings(&v->init_scripts);
    free_strings(&v->attr_list);
}

// The reset comes first because it frees the strings inside the tables; zu_ptbl_free then releases
// the tables themselves.
void vedu_opt_vals_free(struct vedu_opt_vals *v) {
    if (!v) return;
    vedu_opt_vals_reset(v);
    zu_vls_free(&v->vedu_debug);
    zu_vls_free(&v->format_name);
    zu_vls_free(&v->plotfile);
    zu_ptbl_free(&v->init_scripts);
    zu_ptbl_free(&v->attr_list);
}

// Appends to args and leaves both records alone. With a freshly reset record as reference, the
// result holds the settings that depart from the defaults.
void vedu_opt_mk_args(struct zu_ptbl *args, struct vedu_opt_vals *v,
                      struct vedu_opt_vals *ref, int with_scripts) {
    if (!args || !v || !ref) return;
    const std::pair<const char *, std::pair<int, int>> flags[] = {
        {"-h", {v->print_help, ref->print_help}},   {"-M", {v->read_matrix, ref->read_matrix}},
        {"-c", {v->center_shot, ref->center_shot}}, {"-L", {v->list_formats, ref->list_formats}},
        {"-s", {v->silent, ref->silent}},           {"-v", {v->verbose, ref->verbose}}};
    // These options can switch something on but not off, so a flag is written when it is set here
    // and clear in the reference, and the opposite case yields no word.
    for (const auto &f : flags)
        if (f.second.first && !f.second.second) add_arg(args, f.first);
    // Numbers can change either way: a header of 0 against a reference of 1 gives -H 0. A numeric
    // -O works because vedu_opt_overlap takes digits too.
    const std::pair<const char *, std::pair<int, int>> ints[] = {
        {"-H", {v->header, ref->header}},
        {"-u", {v->use_air, ref->use_air}},
        {"-O", {v->overlap_claims, ref->overlap_claims}}};
    for (const auto &n : ints)
        if (n.second.first != n.second.second)
            add_pair(args, n.first, std::to_string(n.second.first));
    if (strcmp(zu_vls_cstr(&v->vedu_debug), zu_vls_cstr(&ref->vedu_debug)))
        add_pair(args, "-X", zu_vls_cstr(&v->vedu_debug));
    if (strcmp(zu_vls_cstr(&v->plotfile), zu_vls_cstr(&ref->plotfile)))
        add_pair(args, "--plotfile", zu_vls_cstr(&v->plotfile));
    const std::pair<const char *, std::pair<const zu_color *, const zu_color *>> colors[] = {
        {"--color_odd", {&v->color_odd, &ref->color_odd}},
        {"--color_even", {&v->color_even, &ref->color_even}},
        {"--color_gap", {&v->color_gap, &ref->color_gap}},
        {"--color_ovlp", {&v->color_ovlp, &ref->color_ovlp}}};
    for (const auto &c : colors) {
        // One differing channel is enough. The negated comparison makes a NaN count as a
        // difference.
        bool differs = false;
        for (int k = 0; k < 3; k++)
            differs = differs ||
                      !(fabs(c.second.first->zuc_rgb[k] - c.second.second->zuc_rgb[k]) < kColorTol);
        if (!differs) continue;
        int r, g, b;
        zu_color_to_rgb_ints(c.second.first, &r, &g, &b);
        char buf[64];
        snprintf(buf, sizeof buf, "%d/%d/%d", r, g, b);
        add_pair(args, c.first, buf);
    }
    bool moved = false;
    for (int k = 0; k < 3; k++)
        moved = moved || !(fabs(v->center_point[k] - ref->center_point[k]) < kColorTol);
    // Seventeen decimals keep a move just above the tolerance from being rounded away in the text.
    if (moved) {
        zu_vls t = ZU_VLS_EMPTY;
        zu_vls_sprintf(&t, "%0.17f,%0.17f,%0.17f", v->center_point[0], v->center_point[1],
                       v->center_point[2]);
        add_pair(args, "--xyz", zu_vls_cstr(&t));
        zu_vls_free(&t);
    }
    for (int64_t k = 0; k < v->attr_list.count; k++) {
        const char *name = static_cast<const char *>(v->attr_list.buffer[k]);
        bool in_ref = false;
        for (int64_t j = 0; j < ref->attr_list.count; j++)
            in_ref = in_ref || !strcmp(name, static_cast<const char *>(ref->attr_list.buffer[j]));
        if (!in_ref) add_pair(args, "-A", name);
    }
    // Lines loaded by -f sit in the same table, so they come back as -e words and no -f is
    // written.
    if (with_scripts)
        for (int64_t k = 0; k < v->init_scripts.count; k++)
            add_pair(args, "-e", static_cast<const char *>(v->init_scripts.buffer[k]));
}

}  // extern "C"

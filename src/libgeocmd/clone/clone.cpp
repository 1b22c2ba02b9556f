// clone: chains of copies (mirrored, moved, rotated about a pivot) and copies on rectangular,
// spherical and cylindrical grids, at top, regions or primitives depth.

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <sstream>

#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "clone_private.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  clone [pattern] [options]... <object>...\n"
    "\n"
    "Pattern (positional, optional; default 'lin'):\n"
    "  lin      single-axis (linear) copies (default; the original CLI)\n"
    "  rect     rectangular grid              axes: x, y, z\n"
    "  sph      spherical pattern             axes: az, el, r\n"
    "  cyl      cylindrical pattern           axes: az, r,  h\n"
    "\n"
    "  The pattern keyword may appear anywhere on the command line; option\n"
    "  position relative to it does not matter.\n"
    "\n"
    "Axis options (work in every pattern; bare value = default for every axis,\n"
    "AXIS=value binds to one axis only.  Repeat as needed):\n"
    "  -n, --copies <N | AXIS=N>          copies along this axis\n"
    "  -d, --delta  <D | AXIS=D>          step size (deg for az/el, model units\n"
    "                                     otherwise)\n"
    "      --start  <V | AXIS=V>          starting value for this axis\n"
    "      --list   <AXIS=v1 v2 ...>      explicit list (overrides n/d/start)\n"
    "\n"
    "Spatial / orientation options (global, work in every pattern):\n"
    "  -O, --origin <x y z>               pattern origin in model space\n"
    "  -p, --pivot  <x y z>               pivot for rotation/-r/--align\n"
    "      --align  <KEYS>                comma list of orientation keys\n"
    "                                     sph: az,el   cyl: az\n"
    "      --dir    <AXIS x y z>          direction vector for an axis\n"
    "\n"
    "Housekeeping:\n"
    "  -h, --help\n"
    "  -i, --increment <#>                name number increment (default 100)\n"
    "  -c, --second-number                step next embedded number (repeat)\n"
    "      --depth top|regions|primitives copy depth\n"
    "      --xpush                        flatten instance matrices first\n"
    "  -g, --group <name>                 collect clones into named comb\n"
    "  -s, --subs  <sstr> <rstr>          substitute name fragment\n"
    "\n"
    "Linear-only (frozen rel-7-42-2 compact forms):\n"
    "  -t, --translate <x y z>            per-copy translation\n"
    "  -r, --rotate    <x y z>            per-copy rotation (deg)\n"
    "  -a, --atrans  <n x y z>            total translation, split over n copies\n"
    "  -b, --arot    <n x y z>            total rotation, split over n copies\n"
    "  -m, --mirror  <axis d>             mirror about plane axis=x|y|z @ d\n";

// Converter targets. The option parser also calls converters without a message string to ask
// whether they take a value; such a call leaves its target alone.
struct vec3_opt {
    vect_t v = {0, 0, 0};
    bool given = false;
};
struct n_vec3_opt {
    int n = 0;
    vect_t v = {0, 0, 0};
    bool given = false;
};
struct mirror_opt {
    int axis = 3;
    fastf_t d = 0;
};
struct subs_opt {
    std::string search, replacement;
    bool given = false;
};
template <class T>
struct axis_entry {
    std::string axis;
    T value;
};
using int_entries = std::vector<axis_entry<int>>;
using num_entries = std::vector<axis_entry<fastf_t>>;
using list_entries = std::vector<axis_entry<std::vector<fastf_t>>>;
struct dir_value {
    vect_t v;
};
using dir_entries = std::vector<axis_entry<dir_value>>;

void say(struct zu_vls *msgs, const char *fmt, const char *arg = "") {
    if (msgs) zu_vls_printf(msgs, fmt, arg);
}

bool missing(struct zu_vls *msgs, size_t argc, const char **argv, const char *what) {
    if (argc >= 1 && argv[0] && *argv[0]) return false;
    say(msgs, "ERROR: missing required argument: %s\n", what);
    return true;
}

bool whole_double(const char *s, fastf_t *out) {
    if (!s || !*s) return false;
    char *end = nullptr;
    errno = 0;
    const double v = strtod(s, &end);
    if (end == s || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool whole_int(const char *s, int *out) {
    if (!s || !*s) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

// AXIS=value splits at the first "=" unless the text begins with it.
void split_axis(const char *text, std::string *axis, std::string *value) {
    const char *eq = strchr(text, '=');
    if (eq && eq != text) {
        axis->assign(text, eq - text);
        value->assign(eq + 1);
    } else {
        axis->clear();
        value->assign(text);
    }
}

// Three numbers in three arguments or in one; the arguments consumed or -1.
int read_vec3(struct zu_vls *msgs, size_t argc, const char **argv, vect_t out) {
    fastf_t a[3];
    if (argc >= 3 && whole_double(argv[0], &a[0]) && whole_double(argv[1], &a[1]) &&
        whole_double(argv[2], &a[2])) {
        VMOVE(out, a);
        return 3;
    }
    if (argc >= 1 && argv[0]) {
        std::istringstream in(argv[0]);
        std::string w[3], rest;
        if (in >> w[0] >> w[1] >> w[2] && !(in >> rest) && whole_double(w[0].c_str(), &a[0]) &&
            whole_double(w[1].c_str(), &a[1]) && whole_double(w[2].c_str(), &a[2])) {
            VMOVE(out, a);
            return 1;
        }
    }
    say(msgs, "parse_vec3_argv: expected 'x y z' (3 numbers)\n");
    return -1;
}

int opt_depth(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "depth")) return -1;
    const std::string v = argv[0];
    int depth;
    if (v == "top")
        depth = 0;
    else if (v == "regions")
        depth = 1;
    else if (v == "primitives" || v == "prim")
        depth = 2;
    else {
        say(msgs, "opt_depth: must be 'top', 'regions', or 'primitives', got '%s'\n", argv[0]);
        return -1;
    }
    if (msgs) *static_cast<int *>(target) = depth;
    return 1;
}

int opt_subs(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "subs")) return -1;
    if (argc < 2 || !argv[1]) {
        say(msgs, "opt_subs: requires search string and replacement string\n");
        return -1;
    }
    if (msgs) {
        auto *s = static_cast<subs_opt *>(target);
        s->search = argv[0];
        s->replacement = argv[1];
        s->given = true;
    }
    return 2;
}

// One N or AXIS=N value appended to a list of entries: the shared body of the axis integer and
// number converters.
template <class T>
int axis_value(struct zu_vls *msgs, size_t argc, const char **argv, void *target,
               const char *what, bool (*parse)(const char *, T *), const char *bad) {
    if (missing(msgs, argc, argv, what)) return -1;
    std::string axis, value;
    split_axis(argv[0], &axis, &value);
    T v;
    if (!parse(value.c_str(), &v)) {
        say(msgs, bad, argv[0]);
        return -1;
    }
    if (msgs) static_cast<std::vector<axis_entry<T>> *>(target)->push_back({axis, v});
    return 1;
}

int opt_axis_int(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    return axis_value<int>(msgs, argc, argv, target, "axis_int", whole_int,
                           "expected integer (or AXIS=integer), got '%s'\n");
}

int opt_axis_float(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    return axis_value<fastf_t>(msgs, argc, argv, target, "axis_float", whole_double,
                               "expected number (or AXIS=number), got '%s'\n");
}

int opt_axis_list(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "axis_list")) return -1;
    const char *eq = strchr(argv[0], '=');
    if (!eq || eq == argv[0]) {
        say(msgs, "--list requires AXIS=v1 v2 ... (got '%s')\n", argv[0]);
        return -1;
    }
    std::string values = eq + 1;
    for (char &c : values)
        if (c == ',') c = ' ';
    std::vector<fastf_t> list;
    std::istringstream in(values);
    std::string word;
    fastf_t v;
    while (in >> word && whole_double(word.c_str(), &v)) list.push_back(v);
    if (list.empty()) {
        say(msgs, "no valid numbers in '%s'\n", eq + 1);
        return -1;
    }
    if (msgs)
        static_cast<list_entries *>(target)->push_back({std::string(argv[0], eq - argv[0]), list});
    return 1;
}

int parse_vec3_argv(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "vec3")) return -1;
    vect_t v;
    const int n = read_vec3(msgs, argc, argv, v);
    if (n < 0) return -1;
    if (msgs) {
        auto *t = static_cast<vec3_opt *>(target);
        VMOVE(t->v, v);
        t->given = true;
    }
    return n;
}

int opt_axis_dir(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "axis_dir")) return -1;
    if (argc < 2) {
        say(msgs, "--dir requires AXIS and x y z\n");
        return -1;
    }
    dir_value d;
    const int n = read_vec3(msgs, argc - 1, argv + 1, d.v);
    if (n < 0) return -1;
    if (msgs) static_cast<dir_entries *>(target)->push_back({argv[0], d});
    return 1 + n;
}

int opt_n_vec3(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "n_vec3")) return -1;
    if (argc < 2) {
        say(msgs, "opt_n_vec3: requires n and x y z\n");
        return -1;
    }
    int count = 0;
    if (zu_opt_int(msgs, 1, argv, &count) < 0) return -1;
    vect_t v;
    const int n = read_vec3(msgs, argc - 1, argv + 1, v);
    if (n < 0) return -1;
    if (msgs) {
        auto *t = static_cast<n_vec3_opt *>(target);
        t->n = count;
        VMOVE(t->v, v);
        t->given = true;
    }
    return 1 + n;
}

int opt_mirror(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "mirror")) return -1;
    if (argc < 2) {
        say(msgs, "opt_mirror: requires axis (x|y|z) and distance\n");
        return -1;
    }
    int axis;
    switch (argv[0][0]) {
        case 'x': case 'X': axis = 0; break;
        case 'y': case 'Y': axis = 1; break;
        case 'z': case 'Z': axis = 2; break;
        default:
            say(msgs, "opt_mirror: axis must be x, y, or z\n");
            return -1;
    }
    fastf_t d = 0;
    if (zu_opt_fastf_t(msgs, 1, argv + 1, &d) < 0) return -1;
    if (msgs) {
        auto *t = static_cast<mirror_opt *>(target);
        t->axis = axis;
        t->d = d;
    }
    return 2;
}

// One axis of the chosen pattern.
struct clone_axis {
    std::string name;
    int count = 1;
    fastf_t step = 0;
    fastf_t start = 0;
    std::vector<fastf_t> list;
    vect_t direction = {0, 0, 0};
    bool direction_given = false;
    bool count_named = false, step_named = false, start_named = false;
    bool count_set = false, step_set = false, start_set = false;
};

const char *const kPatterns[] = {"lin", "rect", "sph", "cyl"};
const std::vector<std::vector<const char *>> kAxes = {
    {"step"}, {"x", "y", "z"}, {"az", "el", "r"}, {"az", "r", "h"}};

// The command line after the option parse.
struct parsed {
    int help = 0, xpush = 0, increment = 0, depth = -1;
    long second = 0;
    const char *group = nullptr;
    const char *align = nullptr;
    subs_opt subs;
    int_entries counts;
    num_entries steps, starts;
    list_entries lists;
    dir_entries dirs;
    vec3_opt origin, pivot, translate, rotate;
    n_vec3_opt atrans, arot;
    mirror_opt mirror;
};

// Binds entries to the axes: named values first, then bare values to the axes not named. The
// field and flag pointers pick the axis fields; false (with the message) for an unknown axis.
template <class T>
bool bind_axes(struct zu_vls *out, const char *pat, const char *opt,
          const std::vector<axis_entry<T>> &entries, std::vector<clone_axis> &axes,
          T clone_axis::*field, bool clone_axis::*named, bool clone_axis::*set) {
    for (const auto &e : entries) {
        if (e.axis.empty()) continue;
        clone_axis *a = nullptr;
        for (auto &x : axes)
            if (x.name == e.axis) a = &x;
        if (!a) {
            zu_vls_printf(out, "clone %s: %s axis '%s' not valid for pattern '%s'\n", pat, opt,
                          e.axis.c_str(), pat);
            return false;
        }
        a->*field = e.value;
        a->*named = true;
        a->*set = true;
    }
    for (const auto &e : entries) {
        if (!e.axis.empty()) continue;
        for (auto &x : axes)
            if (!(x.*named)) {
                x.*field = e.value;
                x.*set = true;
            }
    }
    return true;
}

clone_axis *axis_named(std::vector<clone_axis> &axes, const std::string &name) {
    for (auto &a : axes)
        if (a.name == name) return &a;
    return nullptr;
}

// Runs a command through the executor with the result text set aside; its return value, and
// its own result text in *text when asked for.
int run_quietly(struct ged *gedp, std::vector<const char *> words, std::string *text = nullptr) {
    struct zu_vls saved;
    zu_vls_init(&saved);
    zu_vls_vlscat(&saved, gedp->ged_result);
    zu_vls_trunc(gedp->ged_result, 0);
    const int argc = (int)words.size();
    words.push_back(nullptr);
    const int rc = vud_odov(gedp, argc, words.data());
    if (text) *text = zu_vls_cstr(gedp->ged_result);
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_vlscat(gedp->ged_result, &saved);
    zu_vls_free(&saved);
    return rc;
}

// The angle axis settings of sph and cyl: count, step and start in radians, list in degrees.
void set_angle(const clone_axis &a, int *count, fastf_t *step, fastf_t *start,
               std::vector<fastf_t> *list) {
    const fastf_t d2r = M_PI / 180.0;
    if (a.count_set) *count = a.count;
    if (a.step_set) *step = a.step * d2r;
    if (a.start_set) *start = a.start * d2r;
    *list = a.list;
}

// The distance axis settings of sph and cyl: the start defaults to the step.
void set_distance(const clone_axis &a, int *count, fastf_t *step, fastf_t *start,
                  std::vector<fastf_t> *list) {
    if (a.count_set) *count = a.count;
    if (a.step_set) *step = a.step;
    if (a.start_set)
        *start = a.start;
    else if (a.step_set)
        *start = a.step;
    *list = a.list;
}

int clone_run(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct zu_vls *out = gedp->ged_result;
    if (argc == 1) {
        zu_vls_strcat(out, kUsage);
        return GED_HELP;
    }
    struct db_i *dbip = gedp->dbip;

    // Options
    parsed p;
    const struct zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &p.help, "Print help"},
        {"i", "increment", "#", zu_opt_int, &p.increment, "Name increment"},
        {"c", "second-number", "", zu_opt_incr_long, &p.second, "Increment next number"},
        {"", "depth", "top|reg|prim", opt_depth, &p.depth, "Copy depth"},
        {"", "xpush", "", nullptr, &p.xpush, "Flatten matrices"},
        {"g", "group", "name", zu_opt_str, &p.group, "Group clones"},
        {"s", "subs", "sstr rstr", opt_subs, &p.subs, "Name substitution"},
        {"n", "copies", "N|AXIS=N", opt_axis_int, &p.counts, "Per-axis copy count"},
        {"d", "delta", "D|AXIS=D", opt_axis_float, &p.steps, "Per-axis step (deg or units)"},
        {"", "start", "V|AXIS=V", opt_axis_float, &p.starts, "Per-axis start value"},
        {"", "list", "AXIS=v1 v2 ...", opt_axis_list, &p.lists, "Per-axis explicit list"},
        {"O", "origin", "x y z", parse_vec3_argv, &p.origin, "Pattern origin"},
        {"p", "pivot", "x y z", parse_vec3_argv, &p.pivot, "Rotation pivot"},
        {"", "align", "KEYS", zu_opt_str, &p.align, "Orientation keys"},
        {"", "dir", "AXIS x y z", opt_axis_dir, &p.dirs, "Per-axis direction"},
        {"t", "translate", "x y z", parse_vec3_argv, &p.translate, "Per-copy translation"},
        {"r", "rotate", "x y z", parse_vec3_argv, &p.rotate, "Per-copy rotation"},
        {"a", "atrans", "n x y z", opt_n_vec3, &p.atrans, "Total translation"},
        {"b", "arot", "n x y z", opt_n_vec3, &p.arot, "Total rotation"},
        {"m", "mirror", "axis d", opt_mirror, &p.mirror, "Mirror copy"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> args(argv + 1, argv + argc);
    const int left = zu_opt_parse(out, args.size(), args.data(), desc);
    if (p.help) {
        zu_vls_trunc(out, 0);
        zu_vls_strcat(out, kUsage);
        return GED_HELP;
    }
    if (left < 0) {
        zu_vls_strcat(out, kUsage);
        return GED_ERROR;
    }
    args.resize(left);

    // Pattern keyword
    int pattern = -1;
    std::vector<const char *> names;
    for (const char *a : args) {
        int k = -1;
        for (int i = 0; i < 4; ++i)
            if (!strcmp(a, kPatterns[i])) k = i;
        if (k < 0 || db_lookup(dbip, a, 0)) {
            names.push_back(a);
            continue;
        }
        if (pattern >= 0) {
            zu_vls_printf(out, "clone: multiple pattern keywords given ('%s' and '%s')\n",
                          kPatterns[pattern], kPatterns[k]);
            return GED_ERROR;
        }
        pattern = k;
    }
    if (pattern < 0) pattern = 0;
    const char *pat = kPatterns[pattern];

    // Objects
    clone_state st;
    st.gedp = gedp;
    st.pattern = pattern;
    for (const char *n : names) {
        struct directory *dp = db_lookup(dbip, n, 1);
        if (!dp) {
            zu_vls_printf(out, "Unable to find %s in the database.", n);
            return GED_ERROR;
        }
        st.objects.push_back(dp);
    }
    if (st.objects.empty()) {
        zu_vls_printf(out, "clone: no object specified\n");
        zu_vls_strcat(out, kUsage);
        return GED_ERROR;
    }

    // Linear-only options
    if (pattern != 0) {
        const std::pair<bool, const char *> lin_only[] = {{p.rotate.given, "-r"},
                                                          {p.atrans.given, "-a"},
                                                          {p.arot.given, "-b"},
                                                          {p.mirror.axis != 3, "-m"}};
        for (const auto &l : lin_only)
            if (l.first) {
                zu_vls_printf(out, "clone %s: option %s is linear-only\n", pat, l.second);
                return GED_ERROR;
            }
    }

    // Axis binding
    std::vector<clone_axis> axes;
    for (const char *n : kAxes[pattern]) {
        axes.emplace_back();
        axes.back().name = n;
    }
    if (!bind_axes(out, pat, "-n", p.counts, axes, &clone_axis::count, &clone_axis::count_named,
              &clone_axis::count_set) ||
        !bind_axes(out, pat, "-d", p.steps, axes, &clone_axis::step, &clone_axis::step_named,
              &clone_axis::step_set) ||
        !bind_axes(out, pat, "--start", p.starts, axes, &clone_axis::start, &clone_axis::start_named,
              &clone_axis::start_set))
        return GED_ERROR;
    for (const auto &e : p.lists) {
        clone_axis *a = axis_named(axes, e.axis);
        if (!a) {
            zu_vls_printf(out, "clone %s: --list axis '%s' not valid for pattern '%s'\n", pat,
                          e.axis.c_str(), pat);
            return GED_ERROR;
        }
        a->list = e.value;
    }
    for (const auto &e : p.dirs) {
        clone_axis *a = axis_named(axes, e.axis);
        if (!a) {
            zu_vls_printf(out, "clone %s: --dir axis '%s' not valid for pattern '%s'\n", pat,
                          e.axis.c_str(), pat);
            return GED_ERROR;
        }
        const bool ok = (pattern == 3) ? (e.axis == "az" || e.axis == "h")
                        : (pattern == 2) ? e.axis == "az"
                                         : true;
        if (!ok) {
            zu_vls_printf(out, "clone %s: --dir not applicable to axis '%s' for pattern '%s'\n",
                          pat, e.axis.c_str(), pat);
            return GED_ERROR;
        }
        VMOVE(a->direction, e.value.v);
        a->direction_given = true;
    }
    for (const auto &a : axes)
        if (!a.list.empty() && a.count_named && a.list.size() != (size_t)a.count) {
            zu_vls_printf(out, "clone %s: axis '%s' list length (%zu) disagrees with -n=%d\n", pat,
                          a.name.c_str(), a.list.size(), a.count);
            return GED_ERROR;
        }

    // Orientation keys
    if (p.align && *p.align) {
        std::string keys = p.align;
        for (char &c : keys)
            if (c == ',') c = ' ';
        std::istringstream in(keys);
        std::string key;
        while (in >> key) {
            if (pattern <= 1) {
                zu_vls_printf(out, "clone %s: --align is not applicable\n", pat);
                return GED_ERROR;
            }
            if (pattern == 3) {
                if (key != "az" && key != "tan") {
                    zu_vls_printf(out,
                                  "clone cyl: --align key '%s' not valid; expected az "
                                  "(tangential)\n",
                                  key.c_str());
                    return GED_ERROR;
                }
                st.align_tan = true;
            } else if (key == "az") {
                st.align_az = true;
            } else if (key == "el") {
                st.align_el = true;
            } else {
                zu_vls_printf(out, "clone sph: --align key '%s' not valid; expected az or el\n",
                              key.c_str());
                return GED_ERROR;
            }
        }
    }

    // Settings
    const fastf_t f = dbip->dbi_local2base;
    if (p.increment > 0) st.increment = p.increment;
    st.second_number = p.second;
    if (p.subs.given) {
        st.subs_search = p.subs.search;
        st.subs_replacement = p.subs.replacement;
    }
    st.flatten = p.xpush != 0;
    if (p.group) st.group = p.group;
    st.depth = p.depth >= 0 ? p.depth : (pattern == 0 ? 2 : 0);
    vec3_opt translate = p.translate;
    vec3_opt rotate = p.rotate;
    if (pattern == 0) {
        const clone_axis &a = axes[0];
        if (a.count_set) {
            // A negative count would become a vast unsigned copy count.
            if (a.count < 0) {
                zu_vls_printf(out, "clone lin: copy count must not be negative (got %d)\n",
                              a.count);
                return GED_ERROR;
            }
            st.copies = (uint64_t)a.count;
        }
        if (!translate.given && a.step_set) {
            vect_t dir = {1, 0, 0};
            if (a.direction_given) VMOVE(dir, a.direction);
            const fastf_t len = MAGNITUDE(dir);
            if (len > 1e-77) {
                VSCALE(translate.v, dir, a.step / len);
                translate.given = true;
            }
        }
    } else if (pattern == 1) {
        for (int i = 0; i < 3; ++i) {
            const clone_axis &a = axes[i];
            st.rect_count[i] = a.list.empty() ? a.count : (int)a.list.size();
            st.rect_step[i] = a.step;
            st.rect_list[i] = a.list;
            if (a.direction_given) VMOVE(st.rect_dir[i], a.direction);
        }
        if (p.origin.given) VMOVE(st.origin, p.origin.v);
    } else if (pattern == 2) {
        set_angle(axes[0], &st.az_count, &st.az_step, &st.az_start, &st.az_list);
        set_angle(axes[1], &st.el_count, &st.el_step, &st.el_start, &st.el_list);
        set_distance(axes[2], &st.r_count, &st.r_step, &st.r_start, &st.r_list);
        if (p.origin.given) VMOVE(st.origin, p.origin.v);
        if (p.pivot.given) VMOVE(st.pattern_pivot, p.pivot.v);
    } else {
        set_angle(axes[0], &st.az_count, &st.az_step, &st.az_start, &st.az_list);
        if (axes[0].direction_given) VMOVE(st.az_ref, axes[0].direction);
        set_distance(axes[1], &st.r_count, &st.r_step, &st.r_start, &st.r_list);
        set_distance(axes[2], &st.h_count, &st.h_step, &st.h_start, &st.h_list);
        if (axes[2].direction_given) VMOVE(st.h_dir, axes[2].direction);
        if (p.origin.given) VMOVE(st.cyl_origin, p.origin.v);
        if (p.pivot.given) VMOVE(st.pattern_pivot, p.pivot.v);
    }
    for (auto [opt, vec] : {std::pair{&p.atrans, &translate}, std::pair{&p.arot, &rotate}}) {
        if (!opt->given) continue;
        VMOVE(vec->v, opt->v);
        if (opt->n >= 1) {
            st.copies = (uint64_t)opt->n;
            VSCALE(vec->v, vec->v, 1.0 / opt->n);
        }
        vec->given = true;
    }
    if (translate.given) {
        VSCALE(st.translation.v, translate.v, f);
        st.translation.present = 1.0;
    }
    if (rotate.given) {
        VMOVE(st.rotation.v, rotate.v);
        st.rotation.present = 1.0;
    }
    if (pattern == 0 && p.pivot.given) {
        VSCALE(st.pivot.v, p.pivot.v, f);
        st.pivot.present = 1.0;
    }
    st.mirror_axis = p.mirror.axis;
    st.mirror_distance = p.mirror.d * f;

    // Progress callback
    if (!gedp->ged_no_callbacks) {
        ged_clbk_func fn = nullptr;
        void *data = nullptr;
        if (ged_clbk_get(&fn, &data, gedp, "clone", 0) == 0 && fn) {
            st.progress = fn;
            st.clbk_data = data;
            st.clbk_ctx = gedp;
        }
    }

    if (db_version(dbip) <= 4) {
        zu_vls_printf(out, "clone: v4 databases not supported; use 'viruredov' to convert first\n");
        return GED_ERROR;
    }

    // Flattening: each object is replaced by a pushed copy of itself
    std::vector<std::string> temporaries;
    if (st.flatten) {
        for (auto &obj : st.objects) {
            const std::string name = obj->d_namep;
            std::string copy;
            if (run_quietly(gedp, {"clone", name.c_str()}, &copy) == GED_OK)
                copy = copy.substr(0, copy.find_first_of(" {"));
            else
                copy.clear();
            struct directory *cdp = copy.empty() ? nullptr : db_lookup(dbip, copy.c_str(), 0);
            if (!cdp) {
                zu_vls_printf(out, "clone: xpush failed for \"%s\", continuing without it\n",
                              name.c_str());
                continue;
            }
            run_quietly(gedp, {"xpush", copy.c_str()});
            cdp = db_lookup(dbip, copy.c_str(), 0);
            if (!cdp) continue;
            temporaries.push_back(copy);
            obj = cdp;
        }
    }

    // Copying
    std::vector<std::string> copies;
    bool dir_failed = false;
    if (pattern == 0) {
        if (st.depth == 1) {
            mat_t m;
            clone_linear_matrix(m, &st);
            st.progress_total = st.objects.size();
            for (struct directory *dp : st.objects) {
                std::string name = clone_regions_copy(&st, dp, m);
                if (name.empty()) continue;
                zu_vls_printf(out, "%s%s", copies.empty() ? "" : " ", name.c_str());
                copies.push_back(name);
                clone_report(&st, name);
            }
        } else {
            st.progress_total = 1;
            struct directory *first = clone_deep_copy(&st);
            if (first) {
                copies.push_back(first->d_namep);
                zu_vls_strcat(out, first->d_namep);
                clone_report(&st, first->d_namep);
            }
        }
        zu_vls_printf(out, " {%s}", st.written.c_str());
    } else {
        copies = pattern == 1   ? clone_pattern_rect(&st)
                 : pattern == 2 ? clone_pattern_sph(&st)
                                : clone_pattern_cyl(&st, &dir_failed);
        for (const auto &c : copies) zu_vls_printf(out, "%s ", c.c_str());
    }

    // Group and clean-up
    if (!st.group.empty() && !copies.empty()) {
        std::vector<const char *> words = {"g", st.group.c_str()};
        for (const auto &c : copies) words.push_back(c.c_str());
        if (run_quietly(gedp, words) != GED_OK)
            zu_vls_printf(out, "clone: failed to create group \"%s\"\n", st.group.c_str());
    }
    for (const auto &t : temporaries) run_quietly(gedp, {"killtree", t.c_str()});
    return dir_failed || st.write_failed ? GED_ERROR : GED_OK;
}

}  // namespace

int ged_clone_core(struct ged *gedp, int argc, const char *argv[]) {
    try {
        return clone_run(gedp, argc, argv);
    } catch (const std::bad_alloc &) {
        zu_vls_printf(gedp->ged_result, "clone: out of memory\n");
        return GED_ERROR;
    }
}

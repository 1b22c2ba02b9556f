// User data drawn over a view's geometry (arrows, axes crosses, labels and lines, in two sets),
// the model and view axes and the faceplate items: the geometry object's subcommands that set
// and query them and the entry points other libraries call.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <geocmd/commands.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/view_set.h>

namespace {

// Returns the code it was given, so a caller can write the message and leave in one statement:
// GED_HELP when only the command name was typed, GED_ERROR for wrong arguments.
int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

// Only the start of the word has to be a number: "12x" reads as 12, while "x" or an empty word
// fails and leaves *v as it was. Callers rely on that when they read straight into a stored field.
bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }
bool read_double(const char *s, double *v) { return std::sscanf(s, "%lf", v) == 1; }

// Reads into a local array first and copies only when all three words are good, so "10 20 x"
// changes nothing in out. With checked set, values outside 0 to 255 are refused too; without it
// any integer passes.
bool read_rgb(const char **w, int out[3], bool checked) {
    int c[3];
    for (int i = 0; i < 3; i++) {
        if (!read_int(w[i], &c[i])) return false;
        if (checked && (c[i] < 0 || c[i] > 255)) return false;
    }
    for (int i = 0; i < 3; i++) out[i] = c[i];
    return true;
}

// Each point comes out as one braced list element, the form parse_points takes back. Six decimals
// are printed, so a query followed by a set rounds: 0.12345678 returns as 0.123457.
void print_points(ged *gedp, const point_t *pts, int n) {
    for (int i = 0; i < n; i++)
        zu_vls_printf(gedp->ged_result, " {%lf %lf %lf} ", pts[i][0], pts[i][1], pts[i][2]);
}

// Pointer and count are cleared together, so the set reads as empty afterwards and a second call
// does nothing.
void free_points(point_t **pts, int *n) {
    if (*pts) zu_free(*pts, "data points");
    *pts = nullptr;
    *n = 0;
}

// num_labels says how many strings exist, not how large the arrays are. A partly filled set can
// therefore be released as long as the count is raised only after a string has been stored.
void free_labels(zv_data_label_state *l) {
    for (int i = 0; i < l->num_labels; i++) zu_free(l->labels[i], "data label");
    if (l->labels) zu_free(l->labels, "data labels");
    if (l->points) zu_free(l->points, "data label points");
    l->labels = nullptr;
    l->points = nullptr;
    l->num_labels = 0;
    l->num_points = 0;
}

// The points of a list into a new array; 1 with the message on failure.
int parse_points(ged *gedp, Tcl_Interp *interp, const char *list, bool even, const char *name,
                 point_t **out, int *count) {
    // The result tells the caller how far reading got: 1 means the list itself was refused, for
    // bad syntax or an odd count, and 2 means a single point did not read. data_attr keeps the old
    // points on 1 and drops them on 2. Neither out nor count is written on failure.
    int n = 0;
    const char **elems = nullptr;
    if (Tcl_SplitList(interp, list, &n, &elems) != TCL_OK) {
        zu_vls_printf(gedp->ged_result, "%s", interp ? Tcl_GetStringResult(interp) : "bad list");
        return 1;
    }
    // Arrows take their points in pairs, so three points are refused here while four make two
    // arrows. Zero is even: an empty list passes and yields a null array with count 0, which is
    // how a caller clears a set.
    if (even && n % 2 != 0) {
        Tcl_Free(reinterpret_cast<char *>(elems));
        zu_vls_printf(gedp->ged_result, "%s: must be an even number of points", name);
        return 1;
    }
    auto *pts = n ? static_cast<point_t *>(zu_calloc(static_cast<size_t>(n), sizeof(point_t), "data points"))
                  : nullptr;
    for (int i = 0; i < n; i++) {
        double x, y, z;
        if (std::sscanf(elems[i], "%lf %lf %lf", &x, &y, &z) != 3) {
            // The message has to be written before the list is freed, because elems[i] points into
            // the block that Tcl_SplitList allocated. That one block also holds the strings, so a
            // single Tcl_Free releases everything.
            zu_vls_printf(gedp->ged_result, "bad data point - %s\n", elems[i]);
            if (pts) zu_free(pts, "data points");
            Tcl_Free(reinterpret_cast<char *>(elems));
            return 2;
        }
        VSET(pts[i], x, y, z);
    }
    Tcl_Free(reinterpret_cast<char *>(elems));
    *out = pts;
    *count = n;
    return 0;
}

// Which set the subcommand names: a name beginning with "s" selects the second set.
zv_data_group &group_of(zview *v, const char *name) { return name[0] == 's' ? v->gv_sdata : v->gv_data; }

// Decides which record of the group data_attr works on and which attribute words it accepts. Lines
// are not among the kinds: they go to vud_odov instead.
enum class Kind { Arrows, Axes, Labels };

// The attribute words a[0..n-1] of an arrow, axes-cross or label set; refresh after changes.
int data_attr(Tcl_Interp *interp, ged *gedp, zview *v, const char *name, Kind kind, int n,
              const char **a, const char *usage_text) {
    // The shape is the same for each attribute: the word alone (n is 1) prints the value and
    // leaves the view alone, the word with its values stores them and refreshes, and a wrong count
    // or an unreadable value falls to the usage text.
    zv_data_group &g = group_of(v, name);
    const char *attr = a[0];
    auto done = [&]() {
        riravu::refresh_view(v);
        return GED_OK;
    };
    auto bad = [&]() { return usage(gedp, name, usage_text, GED_ERROR); };
    int *draw = kind == Kind::Arrows ? &g.arrows.draw : kind == Kind::Axes ? &g.axes.draw : &g.labels.draw;
    int *color = kind == Kind::Arrows ? g.arrows.color : kind == Kind::Axes ? g.axes.color : g.labels.color;
    if (std::strcmp(attr, "draw") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d", *draw);
            return GED_OK;
        }
        int d;
        if (n != 2 || !read_int(a[1], &d)) return bad();
        // Axes crosses know three draw values, 0, 1 and 2, and any other number turns them off: 3
        // is stored as 0. For arrows and labels any non-zero number is stored as 1.
        if (kind == Kind::Axes)
            *draw = (d >= 0 && d <= 2) ? d : 0;
        else
            *draw = d ? 1 : 0;
        return done();
    }
    if (std::strcmp(attr, "color") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d %d %d", color[0], color[1], color[2]);
            return GED_OK;
        }
        if (n != 4 || !read_rgb(a + 1, color, true)) return bad();
        return done();
    }
    // Stays null when the word is no integer attribute of this kind, so "tip_width" on axes or
    // "line_width" on labels runs on through the remaining tests and ends in the usage text.
    int *int_field = nullptr;
    if (kind != Kind::Labels && std::strcmp(attr, "line_width") == 0)
        int_field = kind == Kind::Arrows ? &g.arrows.line_width : &g.axes.line_width;
    if (kind == Kind::Arrows && std::strcmp(attr, "tip_length") == 0) int_field = &g.arrows.tip_length;
    if (kind == Kind::Arrows && std::strcmp(attr, "tip_width") == 0) int_field = &g.arrows.tip_width;
    if (int_field) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d", *int_field);
            return GED_OK;
        }
        // Reads directly into the stored field. The count is tested first and a failed read writes
        // nothing, so a refused command keeps the old value. The number is not limited in range.
        if (n != 2 || !read_int(a[1], int_field)) return bad();
        return done();
    }
    if (kind == Kind::Axes && std::strcmp(attr, "size") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%lf", g.axes.size);
            return GED_OK;
        }
        double s;
        if (n != 2 || !read_double(a[1], &s)) return bad();
        g.axes.size = s;
        return done();
    }
    if (kind != Kind::Labels && std::strcmp(attr, "points") == 0) {
        point_t **pts = kind == Kind::Arrows ? &g.arrows.points : &g.axes.points;
        int *count = kind == Kind::Arrows ? &g.arrows.num_points : &g.axes.num_points;
        if (n == 1) {
            print_points(gedp, *pts, *count);
            return GED_OK;
        }
        if (n != 2) return bad();
        point_t *np = nullptr;
        int nc = 0;
        const int rc = parse_points(gedp, interp, a[1], kind == Kind::Arrows, name, &np, &nc);
        // Nothing has been freed yet at this point, so a list with bad syntax or an odd number of
        // arrow points leaves the drawn points untouched.
        if (rc == 1) return GED_ERROR;
        free_points(pts, count);
        // A point that did not read costs the old set as well: it has just been freed, and the
        // view is refreshed so that the display agrees with the now empty set before the error is
        // returned.
        if (rc == 2) {
            riravu::refresh_view(v);
            return GED_ERROR;
        }
        *pts = np;
        *count = nc;
        // The new array now belongs to the group, and the next set or free_points releases it.
        return done();
    }
    if (kind == Kind::Labels && std::strcmp(attr, "labels") == 0) {
        zv_data_label_state &l = g.labels;
        if (n == 1) {
            for (int i = 0; i < l.num_labels; i++)
                zu_vls_printf(gedp->ged_result, "{{%s} {%lf %lf %lf}} ", l.labels[i], l.points[i][0],
                              l.points[i][1], l.points[i][2]);
            return GED_OK;
        }
        if (n != 2) return bad();
        int count = 0;
        const char **elems = nullptr;
        if (Tcl_SplitList(interp, a[1], &count, &elems) != TCL_OK) {
            zu_vls_printf(gedp->ged_result, "%s", interp ? Tcl_GetStringResult(interp) : "bad list");
            return GED_ERROR;
        }
        // The old labels go before the new ones are read, so a bad element further down leaves the
        // set empty and does not bring the old labels back. Only a list that cannot be split at
        // all keeps them.
        free_labels(&l);
        if (count > 0) {
            l.labels = static_cast<char **>(zu_calloc(static_cast<size_t>(count), sizeof(char *), "data labels"));
            l.points = static_cast<point_t *>(zu_calloc(static_cast<size_t>(count), sizeof(point_t), "data label points"));
        }
        for (int i = 0; i < count; i++) {
            int m = 0;
            const char **pair = nullptr;
            double x, y, z;
            if (Tcl_SplitList(interp, elems[i], &m, &pair) != TCL_OK || m != 2) {
                // pair is null when the split failed, but allocated when it worked with a count
                // other than two, so it has to be tested before being freed.
                if (pair) Tcl_Free(reinterpret_cast<char *>(pair));
                zu_vls_printf(gedp->ged_result,
                              "Each list element must contain a label and a point (i.e. {{some "
                              "label} {0 0 0}})");
                free_labels(&l);
                Tcl_Free(reinterpret_cast<char *>(elems));
                return GED_ERROR;
            }
            if (std::sscanf(pair[1], "%lf %lf %lf", &x, &y, &z) != 3) {
                zu_vls_printf(gedp->ged_result, "bad data point - %s\n", pair[1]);
                Tcl_Free(reinterpret_cast<char *>(pair));
                free_labels(&l);
                Tcl_Free(reinterpret_cast<char *>(elems));
                return GED_ERROR;
            }
            l.labels[i] = zu_strdup(pair[0]);
            VSET(l.points[i], x, y, z);
            // The counts rise only once the string and the point are stored. If the third element
            // is bad they stand at 2, and free_labels frees exactly the two strings that exist.
            l.num_labels = l.num_points = i + 1;
            Tcl_Free(reinterpret_cast<char *>(pair));
        }
        Tcl_Free(reinterpret_cast<char *>(elems));
        return done();
    }
    return bad();
}

// The attribute words of a model or view axes record.
int axes_attr(ged *gedp, zview *v, zv_axes *ax, const char *name, int n, const char **a,
              const char *usage_text) {
    // Works through small tables that pair a word with its field, grouped by how the value is
    // read. A word found in no table and in none of the single tests after them ends in the usage
    // text.
    const char *attr = a[0];
    auto bad = [&]() { return usage(gedp, name, usage_text, GED_ERROR); };
    auto done = [&]() {
        riravu::refresh_view(v);
        return GED_OK;
    };
    // The key is what the user types and need not equal the field's name: "tick_enable" sets
    // tick_enabled.
    struct Flag {
        const char *key;
        int *field;
    };
    for (const Flag &f : {Flag{"draw", &ax->draw}, Flag{"pos_only", &ax->pos_only},
                          Flag{"tick_enable", &ax->tick_enabled}, Flag{"triple_color", &ax->triple_color}}) {
        if (std::strcmp(attr, f.key) != 0) continue;
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d", *f.field);
            return GED_OK;
        }
        int d;
        if (n != 2 || !read_int(a[1], &d)) return bad();
        *f.field = d ? 1 : 0;
        return done();
    }
    for (const Flag &f : {Flag{"line_width", &ax->line_width}, Flag{"tick_length", &ax->tick_length},
                          Flag{"tick_major_length", &ax->tick_major_length},
                          Flag{"ticks_per_major", &ax->ticks_per_major},
                          Flag{"tick_threshold", &ax->tick_threshold}}) {
        if (std::strcmp(attr, f.key) != 0) continue;
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d", *f.field);
            return GED_OK;
        }
        int d;
        if (n != 2 || !read_int(a[1], &d)) return bad();
        // The threshold is the one integer here with a lower limit: 0 or -5 is stored as 1. The
        // other fields of this table keep whatever number was given.
        if (f.field == &ax->tick_threshold && d < 1) d = 1;
        *f.field = d;
        return done();
    }
    struct Rgb {
        const char *key;
        int *field;
    };
    for (const Rgb &f : {Rgb{"axes_color", ax->axes_color}, Rgb{"label_color", ax->label_color},
                         Rgb{"tick_color", ax->tick_color}, Rgb{"tick_major_color", ax->tick_major_color}}) {
        if (std::strcmp(attr, f.key) != 0) continue;
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%d %d %d", f.field[0], f.field[1], f.field[2]);
            return GED_OK;
        }
        if (n != 4 || !read_rgb(a + 1, f.field, true)) return bad();
        return done();
    }
    if (std::strcmp(attr, "axes_size") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%lf", ax->axes_size);
            return GED_OK;
        }
        double s;
        if (n != 2 || !read_double(a[1], &s)) return bad();
        ax->axes_size = s;
        return done();
    }
    if (std::strcmp(attr, "axes_pos") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%lf %lf %lf", ax->axes_pos[0], ax->axes_pos[1], ax->axes_pos[2]);
            return GED_OK;
        }
        // The three words are read into a local point first, so a bad third coordinate does not
        // leave the axes half moved.
        double p[3];
        if (n != 4 || !read_double(a[1], &p[0]) || !read_double(a[2], &p[1]) || !read_double(a[3], &p[2]))
            return bad();
        VMOVE(ax->axes_pos, p);
        return done();
    }
    if (std::strcmp(attr, "tick_interval") == 0) {
        if (n == 1) {
            zu_vls_printf(gedp->ged_result, "%f", ax->tick_interval);
            return GED_OK;
        }
        int d;
        if (n != 2 || !read_int(a[1], &d)) return bad();
        ax->tick_interval = d;
        return done();
    }
    return bad();
}

// Shared entry check of the subcommands that name their view in argv[1]. It clears the old result,
// and whenever it returns null it has already written the message and set *rc, so the caller just
// returns *rc. On success *rc keeps the value the caller gave it. The limits lo and hi count the
// command name and the view.
zview *view_arg(ged *gedp, int argc, const char *argv[], const char *usage_text, int lo, int hi, int *rc) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        *rc = usage(gedp, argv[0], usage_text, GED_HELP);
        return nullptr;
    }
    if (argc < lo || argc > hi) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        *rc = GED_ERROR;
    }
    return v;
}

// Looks for the word anywhere in the name, so a prefix that selects the second set does not
// matter. Labels are the fallback: a command with neither "arrows" nor "axes" in its name is
// handled as labels.
Kind kind_of(const char *name) {
    if (std::strstr(name, "arrows")) return Kind::Arrows;
    if (std::strstr(name, "axes")) return Kind::Axes;
    return Kind::Labels;
}

// vud_odov is given no view, so the wanted one is passed through ged_current_view for the length
// of the call and the former one is put back before anything else runs. The refresh follows even
// when the call failed.
int data_lines(ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    zview *saved = gedp->ged_current_view;
    gedp->ged_current_view = v;
    const int ret = vud_odov(gedp, argc, argv);
    gedp->ged_current_view = saved;
    riravu::refresh_view(v);
    if (ret == GED_ERROR) zu_vls_printf(gedp->ged_result, "Usage: %s %s", "view", usage_text ? usage_text : "");
    return ret;
}

// Turns off refreshing for the geometry object that is current, if there is one and it has its
// data. The flag is not restored here, so it is still 0 when the calling entry point returns.
void refresh_off() {
    if (!riravu_current_obj) return;
    if (riravu_ged_data *gd = riravu::ged_data(riravu_current_obj->context)) gd->refresh_on = 0;
}

}  // namespace

extern "C" {

TO_HANDLER(to_data_set) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    // The limit of 6 is the longest form: command, view, "color" and three numbers. data_attr then
    // gets the words from the attribute on, so its n is argc - 2.
    zview *v = view_arg(gedp, argc, argv, usage, 3, 6, &rc);
    if (!v) return rc;
    return data_attr(riravu::current_interp(), gedp, v, argv[0], kind_of(argv[0]), argc - 2, argv + 2, usage);
}

TO_HANDLER(to_data_lines) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    zview *v = view_arg(gedp, argc, argv, usage, 3, 6, &rc);
    if (!v) return rc;
    // Recasts the words for vud_odov, which wants "view" first and the subcommand second. With a
    // view v1, the words data_lines v1 draw 1 become view data_lines draw 1, so the view's place
    // is reused and argc stays the same.
    std::vector<const char *> av(argv, argv + argc);
    av[1] = argv[0];
    av[0] = "view";
    av.push_back(nullptr);
    return data_lines(gedp, v, argc, av.data(), usage);
}

TO_HANDLER(to_axes) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    zview *v = view_arg(gedp, argc, argv, usage, 3, 6, &rc);
    if (!v) return rc;
    // Only the first letter of the command name decides: "m" picks the model axes, anything else
    // the view axes. Both live in the view's settings record.
    zv_axes *ax = argv[0][0] == 'm' ? &v->gv_settings->model_axes : &v->gv_settings->view_axes;
    return axes_attr(gedp, v, ax, argv[0], argc - 2, argv + 2, usage);
}

TO_HANDLER(to_faceplate) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    // One word more than the other subcommands, because the item stands between view and
    // attribute: the longest form is command, view, item, "color" and three numbers, which makes
    // 7.
    zview *v = view_arg(gedp, argc, argv, usage, 4, 7, &rc);
    if (!v) return rc;
    int *draw = nullptr, *color = nullptr;
    zv_settings *s = v->gv_settings;
    if (std::strcmp(argv[2], "center_dot") == 0) {
        draw = &s->center_dot.draw;
        color = s->center_dot.color;
    } else if (std::strcmp(argv[2], "view_params") == 0) {
        draw = &s->params.draw;
        color = s->params.color;
    } else if (std::strcmp(argv[2], "view_scale") == 0) {
        draw = &s->scale_bar.draw;
        color = s->scale_bar.color;
    } else if (std::strcmp(argv[2], "prim_labels") == 0) {
        draw = &v->gv_prim_labels.draw;
        color = v->gv_prim_labels.color;
    } else {
        // The leading :: is needed because the handler has a parameter called usage that hides the
        // function of the same name.
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    }
    if (std::strcmp(argv[3], "draw") == 0) {
        if (argc == 4) {
            zu_vls_printf(gedp->ged_result, "%d", *draw);
            return GED_OK;
        }
        int d;
        if (argc == 5 && read_int(argv[4], &d)) {
            *draw = d ? 1 : 0;
            riravu::refresh_view(v);
            return GED_OK;
        }
    } else if (std::strcmp(argv[3], "color") == 0) {
        if (argc == 4) {
            zu_vls_printf(gedp->ged_result, "%d %d %d", color[0], color[1], color[2]);
            return GED_OK;
        }
        // Here read_rgb runs without the range check, unlike the colours of data sets and axes, so
        // any three integers are stored. They are still stored all together or not at all.
        if (argc == 7 && read_rgb(argv + 4, color, false)) {
            riravu::refresh_view(v);
            return GED_OK;
        }
    }
    return ::usage(gedp, argv[0], usage, GED_ERROR);
}

TO_HANDLER(to_prim_label) {
    (void)func, (void)maxargs, (void)usage;
    zu_vls_trunc(gedp->ged_result, 0);
    riravu_ged_data *gd = riravu::ged_data(gedp);
    if (!gd) return GED_OK;
    // The old list is released completely before the new count is stored, since prim_label_count
    // is also what tells this loop how many strings to free. Without arguments the command just
    // empties the list.
    for (int i = 0; i < gd->prim_label_count; i++) zu_vls_free(&gd->prim_labels[i]);
    if (gd->prim_labels) zu_free(gd->prim_labels, "prim labels");
    gd->prim_labels = nullptr;
    gd->prim_label_count = argc - 1;
    if (argc > 1) {
        gd->prim_labels = static_cast<zu_vls *>(zu_calloc(static_cast<size_t>(argc - 1), sizeof(zu_vls), "prim labels"));
        for (int i = 1; i < argc; i++) {
            zu_vls_init(&gd->prim_labels[i - 1]);
            zu_vls_strcpy(&gd->prim_labels[i - 1], argv[i]);
        }
    }
    return GED_OK;
}

// Counterpart of to_data_set for callers that already hold the view. With no view word in argv the
// limit is 5 and the attribute starts at argv[1]. Refreshing is switched off first, even when the
// arguments then turn out to be wrong.
static int go_data(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc < 2 || argc > 5 || !v) return usage(gedp, argv[0], usage_text, GED_ERROR);
    return data_attr(interp, gedp, v, argv[0], kind_of(argv[0]), argc - 1, argv + 1, usage_text);
}

int go_data_arrows(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    return go_data(interp, gedp, v, argc, argv, usage_text);
}
int go_data_axes(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    return go_data(interp, gedp, v, argc, argv, usage_text);
}
int go_data_labels(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    return go_data(interp, gedp, v, argc, argv, usage_text);
}

int go_data_lines(Tcl_Interp *, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc < 2 || argc > 5 || !v) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *saved = gedp->ged_current_view;
    gedp->ged_current_view = v;
    const int ret = vud_odov(gedp, argc, argv);
    gedp->ged_current_view = saved;
    riravu::refresh_view(v);
    // Tests the error bit and not the whole value, so a result that carries other bits beside
    // GED_ERROR gets the usage text as well. The result itself is returned unchanged.
    if (ret & GED_ERROR) zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage_text ? usage_text : "");
    return ret;
}

int go_view_axes(ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    // argv[1] is counted but not read: the view comes from the parameter v, and the attribute
    // begins at argv[2]. Unlike the data set calls, this one leaves the refresh flag alone.
    if (argc < 3 || argc > 6 || !v) return usage(gedp, argv[0], usage_text, GED_ERROR);
    return axes_attr(gedp, v, &v->gv_settings->view_axes, argv[0], argc - 2, argv + 2, usage_text);
}

}  // extern "C"

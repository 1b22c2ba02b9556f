// dm: the display managers hanging on the views of a context. attach makes one for a view;
// the other subcommands list them, report their type and size, read and set background,
// debug level and back-end variables, and show the back-end loading messages.

#include <display/dm.h>
#include <geocmd/util.h>
#include <zu/cmd.h>
#include <zu/color.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

/// What every dm subcommand receives as its data.
struct ged_dm_subcmd_state {
    // Every subcommand writes its answer and its error text to this context's ged_result.
    struct ged *gedp;
    // Starts at 0 in ged_dm_core and is raised by -v before the subcommand runs. It is a long
    // because zu_opt_incr_long writes through its address. dm_get and dm_list only test it for
    // non-zero, while dm_set tells 1 from higher values.
    long verbosity;
};

// Null stands both for "no view" and for "a view with nothing attached", so callers can pass
// ged_current_view without testing it first. The cast is needed because gv_display is not declared
// as a struct dm pointer.
struct dm *view_dm(struct zview *v) {
    return v ? static_cast<struct dm *>(v->gv_display) : nullptr;
}

// dmp must not be null. Callers compare or print the string at once and never free it.
const char *dm_name(struct dm *dmp) {
    return zu_vls_cstr(dm_get_pathname(dmp));
}

// May yield null, so callers test the pointer before reading count.
struct zu_ptbl *views_of(struct ged *gedp) {
    return zv_set_views(&gedp->ged_views);
}

// True when some view of the set has a display manager called name.
bool dm_name_taken(struct ged *gedp, const char *name) {
    struct zu_ptbl *views = views_of(gedp);
    if (!views) return false;
    for (int64_t k = 0; k < views->count; k++) {
        struct dm *d = view_dm(static_cast<struct zview *>(ZU_PTBL_GET(views, k)));
        // The match is exact and case-sensitive. Views without a display manager are skipped,
        // since dm_name needs a real one.
        if (d && std::strcmp(dm_name(d), name) == 0) return true;
    }
    return false;
}

// Answers "--print-help" and "--print-purpose"; true when it did.
bool sub_help(struct ged *gedp, int argc, const char **argv, const char *usage,
              const char *purpose) {
    // argv[0] is the subcommand's own word, so the flag counts only when it is the single word
    // after it, as in "bg --print-help". Callers test this before they look for a display manager,
    // which lets help work when none is attached.
    if (argc != 2 || !argv[1]) return false;
    if (std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        return true;
    }
    if (std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        return true;
    }
    return false;
}

// The current view's display manager, or null with the message.
struct dm *current_dm(struct ged *gedp) {
    if (!gedp->ged_current_view) {
        zu_vls_printf(gedp->ged_result, ": no current view is set in GED\n");
        return nullptr;
    }
    struct dm *d = view_dm(gedp->ged_current_view);
    if (!d) zu_vls_printf(gedp->ged_result, ": no current DM is set in GED's current view\n");
    return d;
}

// Settles the name first, then the view, and only then opens the display manager. The view is
// linked to it after its setup, and the callback runs last, so the callback finds the new display
// manager already in place.
int dm_attach(void *ds, int argc, const char **argv) {
    static const char *usage = "dm [options] attach type [name]";
    static const char *purpose = "create a DM of the specified type";
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;

    // The option parser fills these two strings through the pointers stored in the table below. A
    // length of zero later means the option was not given.
    struct zu_vls dm_name_opt = ZU_VLS_EMPTY;
    struct zu_vls view_name_opt = ZU_VLS_EMPTY;
    struct zu_opt_desc d[3] = {
        {"d", "dm", "dm_name", zu_opt_vls, &dm_name_opt, "name of display manager to be created"},
        {"V", "view", "view_name", zu_opt_vls, &view_name_opt,
         "view to associate with DM (defaults to gedp current view)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Frees both option strings on every return path, of which there are many below. New early
    // returns need no freeing of their own.
    struct Cleanup {
        zu_vls *a, *b;
        ~Cleanup() {
            zu_vls_free(a);
            zu_vls_free(b);
        }
    } cleanup{&dm_name_opt, &view_name_opt};

    // Drops the word "attach" so the parser sees just options and operands. After the parse, argc
    // counts the words left over and argv[0] is the type.
    argc--;
    argv++;
    argc = zu_opt_parse(nullptr, argc, argv, d);
    if (argc <= 0) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", usage);
        return GED_ERROR;
    }
    const char *type = argv[0];

    // The name: given, or generated from the type.
    std::string name;
    bool generated = false;
    // Type and name were both given as plain words. A --dm option may still be present, but only
    // with the same name: "attach --dm a ogl b" is refused because a and b differ.
    if (argc == 2) {
        name = argv[1];
        if (zu_vls_strlen(&dm_name_opt) && name != zu_vls_cstr(&dm_name_opt)) {
            zu_vls_printf(gedp->ged_result, "Two different dm names specified: %s and %s\n",
                          argv[1], zu_vls_cstr(&dm_name_opt));
            return GED_ERROR;
        }
    } else if (argc == 1 && zu_vls_strlen(&dm_name_opt)) {
        name = zu_vls_cstr(&dm_name_opt);
    } else if (argc == 1) {
        // Tries type-0 to type-99 and stops at the first free name. With type ogl and both ogl-0
        // and ogl-1 in use, k = 2 gives "ogl-2". If all hundred are taken, generated stays false
        // and the command fails.
        for (int k = 0; k < 100 && !generated; k++) {
            name = std::string(type) + "-" + std::to_string(k);
            generated = !dm_name_taken(gedp, name.c_str());
        }
        if (!generated) {
            zu_vls_printf(gedp->ged_result, "unable to generate DM name");
            return GED_ERROR;
        }
    } else {
        name = zu_vls_cstr(&dm_name_opt);
    }
    // A generated name was already checked in the loop above, so only a name from the user is
    // tested here. Names must stay unique because ged_dm_find returns the first match.
    if (!generated && dm_name_taken(gedp, name.c_str())) {
        zu_vls_printf(gedp->ged_result, "DM %s already exists", name.c_str());
        return GED_ERROR;
    }

    // The target view: the named one, the current one when it is free, else a new view.
    struct zview *target = nullptr;
    if (zu_vls_strlen(&view_name_opt)) {
        target = zv_set_find_view(&gedp->ged_views, zu_vls_cstr(&view_name_opt));
    } else if (gedp->ged_current_view && !view_dm(gedp->ged_current_view)) {
        target = gedp->ged_current_view;
    }
    if (!target) {
        // The new view starts zero-filled and is then set up against the view set. It is entered
        // in that set, which the name lookups and dm_list walk, and also in ged_owned_views.
        target = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "zview"));
        zv_init(target, &gedp->ged_views);
        zv_set_add_view(&gedp->ged_views, target);
        zu_ptbl_ins(&gedp->ged_owned_views, target);
    }
    // The current view was chosen only if it was free, so this check matters for a view picked by
    // name. It stops gv_display from being overwritten while it still points to another display
    // manager.
    if (view_dm(target)) {
        zu_vls_printf(gedp->ged_result,
                      "Target view %s of dm attach already has an associated dm\n",
                      zu_vls_cstr(&target->gv_name));
        return GED_ERROR;
    }
    // Gives an unsized view a size before dm_open, which may receive this view as its context. A
    // width or height that is already set is kept.
    if (target->gv_width == 0) target->gv_width = 512;
    if (target->gv_height == 0) target->gv_height = 512;

    void *ctx = ged_dm_ctx_get(gedp, type);
    // When there is no context for this type, the target view itself is passed to dm_open instead.
    if (!ctx) ctx = target;
    const char *open_argv[] = {"attach", nullptr};
    struct dm *dmp = dm_open(ctx, gedp->ged_interp, type, 1, open_argv);
    if (!dmp) {
        zu_vls_printf(gedp->ged_result, "failed to create DM %s", name.c_str());
        return GED_ERROR;
    }
    if (gedp->ged_current_view) dm_set_vp(dmp, &gedp->ged_current_view->gv_scale);
    dm_configure_win(dmp, 0);
    dm_set_pathname(dmp, name.c_str());
    dm_set_zbuffer(dmp, 1);
    fastf_t bounds[6] = {-1, 1, -1, 1, -2048, 2047};
    dm_set_win_bounds(dmp, bounds);
    // The link is made only after dm_open succeeded. If opening fails, gv_display stays null and
    // the view is still free for a later attach.
    target->gv_display = dmp;

    // The count of 4 passed below leaves out the closing null. The name pointer is valid only
    // while the local string lives, so it holds for the duration of the callback and no longer.
    const char *words[] = {"dm", "attach", type, name.c_str(), nullptr};
    ged_dm_during_callback(gedp, 4, words);
    return GED_OK;
}

int dm_bg(void *ds, int argc, const char **argv) {
    static const char *usage = "dm [options] bg [r/g/b]";
    static const char *purpose = "get/set dm background color";
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;
    struct dm *dmp = current_dm(gedp);
    if (!dmp) return GED_ERROR;

    argc--;
    argv++;
    if (argc == 0) {
        // dm_get_bg points these at the colours, and nothing is freed here. A non-zero return
        // means there are two colours to show; otherwise c2 is not read.
        unsigned char *c1 = nullptr, *c2 = nullptr;
        if (dm_get_bg(&c1, &c2, dmp)) {
            zu_vls_printf(gedp->ged_result, "%d/%d/%d->%d/%d/%d\n", c1[0], c1[1], c1[2], c2[0],
                          c2[1], c2[2]);
        } else {
            zu_vls_printf(gedp->ged_result, "%d/%d/%d\n", c1[0], c1[1], c1[2]);
        }
        return GED_OK;
    }

    struct zu_color first, second;
    // The return value is the number of words the colour used up, so the rest of the line can be
    // parsed as a second colour. For "0/0/0 255/255/255", used is 1 and argc is 2, so the second
    // parse starts at argv + 1 with one word.
    int used = zu_opt_color(nullptr, static_cast<size_t>(argc), argv, &first);
    if (used <= 0) {
        zu_vls_printf(gedp->ged_result, "invalid color specification\n");
        return GED_ERROR;
    }
    // With one colour given, both ends get the same value.
    second = first;
    if (used < argc) {
        const int used2 =
            zu_opt_color(nullptr, static_cast<size_t>(argc - used), argv + used, &second);
        if (used2 <= 0) {
            zu_vls_printf(gedp->ged_result, "invalid color specification\n");
            return GED_ERROR;
        }
    }
    // Both colours have been parsed by now, so a bad second colour returns earlier and leaves the
    // background as it was.
    unsigned char rgb1[3], rgb2[3];
    zu_color_to_rgb_chars(&first, rgb1);
    zu_color_to_rgb_chars(&second, rgb2);
    dm_set_bg(dmp, rgb1[0], rgb1[1], rgb1[2], rgb2[0], rgb2[1], rgb2[2]);

    // The callback's third word is the first colour's (first) word.
    const char *words[] = {"dm", "bg", argv[0], nullptr};
    ged_dm_during_callback(gedp, 3, words);
    return GED_OK;
}

int dm_debug(void *ds, int argc, const char **argv) {
    static const char *usage = "dm [options] debug [level]";
    static const char *purpose = "get/set dm debugging level";
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;
    struct dm *dmp = current_dm(gedp);
    if (!dmp) return GED_ERROR;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d\n", dm_get_debug(dmp));
        return GED_OK;
    }
    int level = 0;
    // Exactly one word must be accepted as an integer. Otherwise the command fails before
    // dm_set_debug, and the old level stays.
    if (zu_opt_int(nullptr, 1, &argv[1], &level) != 1) return GED_ERROR;
    dm_set_debug(dmp, level);
    return GED_OK;
}

// Writes the value of one variable of the display manager.
void print_var(struct ged *gedp, struct dm *dmp, const char *key) {
    // Looks the key up in the display manager's variable table and reads the value from its
    // variable storage. The table must not be null; dm_get and dm_set both check that before
    // calling.
    zu_vls_struct_item_named(gedp->ged_result, dm_get_vparse(dmp), key, dm_get_mvars(dmp), ',');
}

// Writes every variable under the title.
void print_all_vars(struct ged *gedp, struct dm *dmp) {
    // Without a variable table there is nothing to describe, so nothing is written, not even the
    // title.
    if (!dm_get_vparse(dmp)) return;
    struct zu_vls title = ZU_VLS_EMPTY;
    zu_vls_printf(&title, "Display Manager %s (type %s) internal variables", dm_name(dmp),
                  dm_get_type(dmp));
    zu_vls_struct_print2(gedp->ged_result, zu_vls_cstr(&title), dm_get_vparse(dmp),
                         dm_get_mvars(dmp));
    zu_vls_free(&title);
}

int dm_get(void *ds, int argc, const char **argv) {
    static const char *usage = "dm [options] get [--dm name] [var]";
    static const char *purpose =
        "report value(s) set to dm variables. With empty var, report all values.";
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;

    struct zu_vls name = ZU_VLS_EMPTY;
    struct zu_opt_desc d[2] = {
        {"d", "dm", "name", zu_opt_vls, &name, "dm instance to use when reporting"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The subcommand word is skipped in the call and argv is moved past it afterwards. From here
    // on argc counts the leftover words and argv[0] is the first variable name.
    argc = zu_opt_parse(nullptr, argc - 1, argv + 1, d);
    argv++;
    struct dm *dmp = ged_dm_find(gedp, &name);
    // The name is needed only for the lookup, so it is freed here, before the returns that follow.
    zu_vls_free(&name);
    if (!dmp) return GED_ERROR;
    // A display manager without variables gives success and an empty result here, whereas dm_set
    // treats the same case as an error.
    if (!dm_get_vparse(dmp)) return GED_OK;
    if (argc <= 0) {
        print_all_vars(gedp, dmp);
        return GED_OK;
    }
    for (int k = 0; k < argc; k++) {
        // The newline goes before each value except the first, so values are separated without an
        // extra one being added at the end. With -v, the keys a and b give "a=..." and "b=..." on
        // separate lines.
        if (k) zu_vls_printf(gedp->ged_result, "\n");
        if (st->verbosity) zu_vls_printf(gedp->ged_result, "%s=", argv[k]);
        print_var(gedp, dmp, argv[k]);
    }
    return GED_OK;
}

// Shared body of dm_height and dm_width, which differ in their help text and in the getter passed
// as get. The getter is called only after a display manager was found.
int dm_size(struct ged_dm_subcmd_state *st, int argc, const char **argv, const char *usage,
            const char *purpose, int (*get)(struct dm *)) {
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;
    struct zu_vls name = ZU_VLS_EMPTY;
    // Without an argument the name stays empty, and ged_dm_find then takes the current view's
    // display manager.
    if (argc > 1) zu_vls_strcpy(&name, argv[1]);
    struct dm *dmp = ged_dm_find(gedp, &name);
    zu_vls_free(&name);
    if (!dmp) return GED_ERROR;
    zu_vls_printf(gedp->ged_result, "%d\n", get(dmp));
    return GED_OK;
}

int dm_height(void *ds, int argc, const char **argv) {
    return dm_size(static_cast<ged_dm_subcmd_state *>(ds), argc, argv, "dm [options] height [name]",
                   "report current height in pixels of display manager.", dm_get_height);
}

int dm_width(void *ds, int argc, const char **argv) {
    return dm_size(static_cast<ged_dm_subcmd_state *>(ds), argc, argv, "dm [options] width [name]",
                   "report current width in pixels of display manager.", dm_get_width);
}

int dm_initmsg(void *ds, int argc, const char **argv) {
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    if (sub_help(st->gedp, argc, argv, "dm [options] initmsg",
                 "display libdisplay plugin initialization messages."))
        return GED_OK;
    // Needs neither a view nor a display manager, so it also answers before anything has been
    // attached.
    zu_vls_printf(st->gedp->ged_result, "%s\n", dm_init_msgs());
    return GED_OK;
}

// Prints the current view's display manager first and then the others in the order of the view
// table.
int dm_list(void *ds, int argc, const char **argv) {
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, "dm [options] list",
                 "list display manager instances known to GED."))
        return GED_OK;
    auto print = [&](struct dm *d) {
        if (st->verbosity)
            zu_vls_printf(gedp->ged_result, " %s (%s)\n", dm_name(d), dm_get_type(d));
        else
            zu_vls_printf(gedp->ged_result, "%s\n", dm_name(d));
    };
    struct dm *cur = view_dm(gedp->ged_current_view);
    if (cur) print(cur);
    struct zu_ptbl *views = views_of(gedp);
    // A current display manager proves the list is not empty, so these checks run only without
    // one. They tell apart having no views at all and having views with nothing attached; both are
    // errors.
    if (!cur) {
        if (!views || views->count == 0) {
            zu_vls_printf(gedp->ged_result, ": no views defined in GED\n");
            return GED_ERROR;
        }
        bool any = false;
        for (int64_t k = 0; k < views->count && !any; k++)
            any = view_dm(static_cast<struct zview *>(ZU_PTBL_GET(views, k))) != nullptr;
        if (!any) {
            zu_vls_printf(gedp->ged_result, ": no views have associated DMs defined\n");
            return GED_ERROR;
        }
    }
    if (views) {
        for (int64_t k = 0; k < views->count; k++) {
            struct dm *d = view_dm(static_cast<struct zview *>(ZU_PTBL_GET(views, k)));
            // Leaves out the one already printed first. When cur is null, the null test on d comes
            // first, so each attached display manager is still printed.
            if (d && d != cur) print(d);
        }
    }
    return GED_OK;
}

// Collects what is logged while a variable is being set.
int capture_log(void *clientdata, void *data) {
    // clientdata is the string registered along with this hook, and data is the logged text.
    // Appending keeps several messages in the order they arrive.
    zu_vls_strcat(static_cast<struct zu_vls *>(clientdata), static_cast<const char *>(data));
    return 0;
}

// The number of words left after the options picks the action: none prints all variables, one
// prints that variable, two assign, and more is an error. Only a successful assignment reaches the
// callback.
int dm_set(void *ds, int argc, const char **argv) {
    static const char *usage = "dm [options] set [--dm name] key val";
    static const char *purpose = "assign value to dm variable, if it exists.";
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, usage, purpose)) return GED_OK;

    struct zu_vls name = ZU_VLS_EMPTY;
    struct zu_opt_desc d[2] = {
        {"d", "dm", "name", zu_opt_vls, &name, "dm instance to use when reporting"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    argc = zu_opt_parse(nullptr, argc - 1, argv + 1, d);
    argv++;
    struct dm *dmp = ged_dm_find(gedp, &name);
    zu_vls_free(&name);
    if (!dmp) return GED_ERROR;
    if (!dm_get_vparse(dmp)) {
        zu_vls_printf(gedp->ged_result, "display manager has not associated variables\n");
        return GED_ERROR;
    }
    if (argc <= 0) {
        print_all_vars(gedp, dmp);
        return GED_OK;
    }
    if (argc == 1) {
        print_var(gedp, dmp, argv[0]);
        return GED_OK;
    }
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, ": invalid argument count - need key and value");
        return GED_ERROR;
    }

    struct zu_vls text = ZU_VLS_EMPTY;
    // Builds the text that the structure parser reads. The quotes keep a value with spaces
    // together: key a and value 1 2 become a="1 2".
    zu_vls_printf(&text, "%s=\"%s\"", argv[0], argv[1]);
    struct zu_vls captured = ZU_VLS_EMPTY;
    struct zu_hook_list saved = {0, 0, nullptr};
    // The existing log hooks are set aside and replaced by capture_log, so they do not receive
    // messages logged during the parse. The order matters: saving must come before deleting, or
    // there would be nothing to restore.
    zu_log_hook_save_all(&saved);
    zu_log_hook_delete_all();
    zu_log_add_hook(capture_log, &captured);
    const int ret = zu_struct_parse(&text, dm_get_vparse(dmp), dm_get_mvars(dmp), dmp);
    // Our hook is removed before the old ones return, because it holds the address of captured,
    // which is freed below. A hook left behind would write to freed memory on a later log message.
    zu_log_delete_hook(capture_log, &captured);
    zu_log_hook_restore_all(&saved);
    zu_hook_delete_all(&saved);
    zu_vls_free(&text);
    if (ret < 0) {
        // Captured messages are shown only when the assignment failed; after a success they are
        // dropped.
        if (zu_vls_strlen(&captured)) zu_vls_vlscat(gedp->ged_result, &captured);
        zu_vls_printf(gedp->ged_result, ": unable to set %s", argv[0]);
        zu_vls_free(&captured);
        return GED_ERROR;
    }
    zu_vls_free(&captured);
    // Without -v a successful assignment prints nothing. One -v prints the value read back after
    // the assignment, and two or more print it as key=value.
    if (st->verbosity) {
        if (st->verbosity > 1) zu_vls_printf(gedp->ged_result, "%s=", argv[0]);
        print_var(gedp, dmp, argv[0]);
    }
    const char *words[] = {"dm", "set", argv[0], argv[1], nullptr};
    ged_dm_during_callback(gedp, 4, words);
    return GED_OK;
}

int dm_type(void *ds, int argc, const char **argv) {
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    struct ged *gedp = st->gedp;
    if (sub_help(gedp, argc, argv, "dm [options] type [name]",
                 "report type of display manager (null, txt, ogl, etc.)."))
        return GED_OK;
    struct dm *dmp = current_dm(gedp);
    if (!dmp) return GED_ERROR;
    zu_vls_printf(gedp->ged_result, "%s\n", dm_get_type(dmp));
    return GED_OK;
}

int dm_types(void *ds, int argc, const char **argv) {
    auto *st = static_cast<ged_dm_subcmd_state *>(ds);
    if (sub_help(st->gedp, argc, argv, "dm [options] types",
                 "list supported display manager types"))
        return GED_OK;
    struct zu_vls list = ZU_VLS_EMPTY;
    // The type names are gathered into a local string first, one per line, and then copied to the
    // result. No attached display manager is needed.
    dm_list_types(&list, "\n");
    zu_vls_printf(st->gedp->ged_result, "%s\n", zu_vls_cstr(&list));
    zu_vls_free(&list);
    return GED_OK;
}

// Maps each subcommand word to its handler. ged_dm_core uses this one table both to dispatch and
// to build the help, so a new subcommand needs an entry here. Handlers share one signature and
// receive the ged_dm_subcmd_state as an untyped pointer. The null pair ends the table and must
// stay last.
const struct zu_cmdtab dm_cmds[] = {
    {"attach", dm_attach}, {"bg", dm_bg},           {"debug", dm_debug}, {"get", dm_get},
    {"height", dm_height}, {"initmsg", dm_initmsg}, {"list", dm_list},   {"set", dm_set},
    {"type", dm_type},     {"types", dm_types},     {"width", dm_width}, {nullptr, nullptr}};

}  // namespace

// A null or empty name means the current view's display manager; any other name is searched for
// exactly. On failure it returns null and has already written the reason to ged_result, so callers
// just return an error.
struct dm *ged_dm_find(struct ged *gedp, struct zu_vls *name) {
    if (!name || zu_vls_strlen(name) == 0) {
        if (!gedp->ged_current_view) {
            zu_vls_printf(gedp->ged_result, ": no current view is set in GED\n");
            return nullptr;
        }
        struct dm *d = view_dm(gedp->ged_current_view);
        if (!d) zu_vls_printf(gedp->ged_result, ": no current DM is set in GED's current view\n");
        return d;
    }
    // The current view is tried first, before the view set is examined. A match here succeeds even
    // if the set is empty.
    struct dm *cur = view_dm(gedp->ged_current_view);
    if (cur && std::strcmp(dm_name(cur), zu_vls_cstr(name)) == 0) return cur;

    struct zu_ptbl *views = views_of(gedp);
    if (!views || views->count == 0) {
        zu_vls_printf(gedp->ged_result, ": no views defined in GED\n");
        return nullptr;
    }
    // Remembers whether any view had a display manager, so the message can separate "nothing
    // attached" from "attached, but not under this name".
    bool any = false;
    for (int64_t k = 0; k < views->count; k++) {
        struct dm *d = view_dm(static_cast<struct zview *>(ZU_PTBL_GET(views, k)));
        if (!d) continue;
        any = true;
        if (std::strcmp(dm_name(d), zu_vls_cstr(name)) == 0) return d;
    }
    if (!any)
        zu_vls_printf(gedp->ged_result, ": no views have associated DMs defined\n");
    else
        zu_vls_printf(gedp->ged_result, ": no DM with name %s found\n", zu_vls_cstr(name));
    return nullptr;
}

// Runs the callback registered for "dm", if there is one. Handlers call it after their change has
// been made, passing the words of an equivalent command line. It returns nothing, so a failing
// callback cannot turn the subcommand into an error.
void ged_dm_during_callback(struct ged *gedp, int argc, const char **argv) {
    ged_clbk_func f = nullptr;
    void *d = nullptr;
    ged_clbk_get(&f, &d, gedp, "dm", 0);
    if (!f) return;
    const char *dbg = std::getenv("GED_DM_DURING_DEBUG");
    // Tracing is on only when the variable is exactly "1". It logs the words before the callback
    // runs, so the line appears even if the callback then fails.
    if (dbg && std::strcmp(dbg, "1") == 0) {
        struct zu_vls msg = ZU_VLS_EMPTY;
        zu_vls_printf(&msg, "ged dm during callback: ");
        for (int k = 0; k < argc; k++) {
            // Ends the line after the last word for the two lengths used here: k = 2 for the three
            // words of bg, and k = 3 for the four words of attach and set. Other words are
            // followed by a space.
            const bool last = (k == 2 && argc == 3) || k == 3;
            zu_vls_printf(&msg, "%s%s", argv[k] ? argv[k] : "", last ? "\n" : " ");
        }
        zu_log("%s", zu_vls_cstr(&msg));
        zu_vls_free(&msg);
    }
    const int ret = ged_clbk_exec(gedp->ged_result, gedp, 100, f, argc, argv, gedp, d);
    // A non-zero return is only reported as a warning, appended after whatever the subcommand has
    // already written.
    if (ret) zu_vls_printf(gedp->ged_result, "\nwarning: dm during callback returned %d", ret);
}

int ged_dm_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc == 0 || !argv) return GED_ERROR;
    // Clears text left by an earlier command, since the subcommands only append to the result.
    zu_vls_trunc(gedp->ged_result, 0);

    // Lives on the stack for this one call. The option table below writes into its verbosity, and
    // handlers get its address, so they must not keep it.
    ged_dm_subcmd_state st = {gedp, 0};
    int help = 0;
    struct zu_opt_desc d[3] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", zu_opt_incr_long, &st.verbosity, "Verbose output"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    int left = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), argv + 1, d);
    // With no subcommand word, or with -h, the help is printed and the call counts as a success. A
    // negative count from the parser is passed on as 0.
    if (left <= 0 || help) {
        _ged_subcmd_help(gedp, d, dm_cmds, "dm", "[options] subcommand [args]", &st,
                         left > 0 ? left : 0, argv + 1);
        return GED_OK;
    }
    // zu_cmd returning 0 means a handler was found and ran, with that handler's own result stored
    // in ret. Any other value is reported as an unknown subcommand; argv[1] can be read there
    // because left is above zero.
    int ret = GED_ERROR;
    if (zu_cmd(dm_cmds, left, argv + 1, 0, &st, &ret) == 0) return ret;
    zu_vls_printf(gedp->ged_result, "subcommand %s not defined", argv[1]);
    return GED_ERROR;
}

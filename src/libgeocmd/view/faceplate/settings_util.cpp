// Shared pieces of the view settings subcommands: help words, the settings-group dispatch and
// the get/set handlers of int, number and colour settings.

#include "settings_private.h"

#include <string.h>

#include <vector>

#include <geocmd/util.h>
#include <zu/color.h>
#include <zu/opt.h>
#include <zu/vls.h>

namespace view_settings {

// Holds the shared mechanics of the settings commands, in two layers. group_dispatch takes a
// group's words, answers help, applies the bare 0 or 1 shortcut, separates leading options from
// the subcommand and passes the rest to the table's handler. The handler then calls int_setting,
// float_setting or color_setting, which share one order: help words, clearing the result, printing
// with no value, and otherwise parsing, checking and storing. The read helpers write their output
// only on success, so a refused value leaves the setting untouched.
bool help_words(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose) {
    if (argc != 2 || !argv[1]) return false;
    if (strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        return true;
    }
    if (strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        return true;
    }
    return false;
}

// Help comes first so that it works without a view, and the view test comes before anything that
// touches the record. For "grid -h draw 1" the words are "-h draw 1", cmd_pos is 1, and only "-h"
// is parsed as an option.
int group_dispatch(struct ged *gedp, struct zview *v, void *ctx, struct zu_opt_desc **opt_slot,
                   const GroupDesc &g, int argc, const char **argv) {
    if (help_words(gedp, argc, argv, g.usage, g.purpose)) return GED_OK;
    if (!v) {
        zu_vls_printf(gedp->ged_result, "%s", g.noview);
        return GED_ERROR;
    }
    // Compares the exact text, so "01" or "2" does not match here and goes on to the subcommand
    // search.
    if (g.draw_flag && argc == 2 && (!strcmp(argv[1], "0") || !strcmp(argv[1], "1"))) {
        *g.draw_flag = argv[1][0] == '1' ? 1 : 0;
        return GED_OK;
    }
    const int nwords = argc - 1;
    const char **words = argv + 1;
    int cmd_pos = -1;
    // The first word that names a handler ends the option part. Words after it belong to the
    // handler and are not parsed here.
    for (int k = 0; k < nwords; k++) {
        if (zu_cmd_valid(g.table, words[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    int help = 0, sdata = 0;
    struct zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help"},
                              {"s", "", "", nullptr, &sdata, "Work with S version of data"},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Overwrites the -s entry with the terminator, which shortens the option table to -h for
    // groups without S data.
    if (!g.s_option) d[1] = d[2];
    // The table d lives on this stack frame, so the caller's slot points to it only during the
    // call and gets its old pointer back before returning. An early return between the two
    // assignments would leave a dangling pointer.
    struct zu_opt_desc *saved = opt_slot ? *opt_slot : nullptr;
    if (opt_slot) *opt_slot = d;
    const int nopts = cmd_pos >= 0 ? cmd_pos : nwords;
    if (nopts > 0) {
        // The parser works on a copy, so words keeps the order that cmd_pos refers to.
        std::vector<const char *> opts(words, words + nopts);
        (void)zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    }
    const int ret = _ged_subcmd_exec(gedp, d, g.table, g.cmdname, "[options] subcommand [args]",
                                     ctx, nwords, words, help, cmd_pos);
    if (opt_slot) *opt_slot = saved;
    return ret;
}

// Succeeds only if the parser reports one word used. A null word is refused before the parser sees
// it.
bool read_int(const char *word, int *out) {
    const char *w[1] = {word};
    int v = 0;
    if (!word || zu_opt_int(nullptr, 1, w, &v) != 1) return false;
    *out = v;
    return true;
}

bool read_fastf(const char *word, double *out) {
    const char *w[1] = {word};
    double v = 0;
    if (!word || zu_opt_fastf_t(nullptr, 1, w, &v) != 1) return false;
    *out = v;
    return true;
}

// Accepts one word such as "255/0/0" or three separate words. The count must match exactly, so
// three words of which the parser used only one are refused. The parser's message is dropped, and
// callers print their own.
bool read_color_exact(int n, const char **words, int rgb[3]) {
    if (n != 1 && n != 3) return false;
    struct zu_color c;
    struct zu_vls msg = ZU_VLS_EMPTY;
    const int used = zu_opt_color(&msg, (size_t)n, words, &c);
    zu_vls_free(&msg);
    if (used != n) return false;
    zu_color_to_rgb_ints(&c, &rgb[0], &rgb[1], &rgb[2]);
    return true;
}

int int_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose, int *field, bool flag, int minimum, int *change_count) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    // Cleared after the help test, because help_words writes its answer into this same result.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d\n", *field);
        return GED_OK;
    }
    if (argc == 2) {
        int v = 0;
        if (!read_int(argv[1], &v)) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        // A flag is reduced to 0 or 1 and skips the minimum. Otherwise a value equal to the
        // minimum passes.
        if (flag) {
            v = v ? 1 : 0;
        } else if (v < minimum) {
            zu_vls_printf(gedp->ged_result, "Smallest supported value is %d\n", minimum);
            return GED_ERROR;
        }
        *field = v;
        // Counts successful writes, including one that stores the value already there. Callers
        // that do not need the count pass null.
        if (change_count) (*change_count)++;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

// Both fmt and min_msg are used as printf formats, so each must hold exactly one conversion for a
// double.
int float_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                  const char *purpose, double *field, const char *fmt, bool has_min,
                  double minimum, const char *min_msg, int *change_count) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, fmt, *field);
        return GED_OK;
    }
    if (argc == 2) {
        double v = 0;
        if (!read_fastf(argv[1], &v)) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        if (has_min && v < minimum) {
            zu_vls_printf(gedp->ged_result, min_msg, minimum);
            return GED_ERROR;
        }
        *field = v;
        if (change_count) (*change_count)++;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

int color_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                  const char *purpose, int *rgb, int *change_count) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d %d %d\n", rgb[0], rgb[1], rgb[2]);
        return GED_OK;
    }
    // The keyword plus one or three words. The colour goes through a local array, so a bad
    // specifier leaves all three stored components alone.
    if (argc == 2 || argc == 4) {
        int c[3];
        if (!read_color_exact(argc - 1, argv + 1, c)) {
            zu_vls_printf(gedp->ged_result, "Invalid color specifier\n");
            return GED_ERROR;
        }
        for (int k = 0; k < 3; k++) rgb[k] = c[k];
        if (change_count) (*change_count)++;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

}  // namespace view_settings

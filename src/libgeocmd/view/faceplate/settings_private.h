#pragma once
// Helpers of the view settings subcommands: the two help words of a handler, the table
// dispatch of a settings group and the readers of one integer, number or colour.

#include <geocmd/ged.h>
#include <zu/cmd.h>

struct zu_opt_desc;
struct zview;

namespace view_settings {

/// The context of the faceplate level, handed to its subcommands.
struct FaceplateCtx {
    struct ged *gedp;              ///< the command context
    long verbosity;                ///< count of -v
    const struct zu_cmdtab *cmds;  ///< the faceplate table
    struct zu_opt_desc *gopts;     ///< the option table in use
};

/// The context of one settings group: the faceplate context and the record being edited.
struct GroupCtx {
    FaceplateCtx *fp;  ///< the faceplate context
    void *rec;         ///< the zv_axes, grid or rectangle record
};

/// Answers a lone "--print-help" or "--print-purpose"; true when answered (result 0).
bool help_words(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose);

/// What a settings-group dispatcher needs besides the words.
struct GroupDesc {
    const struct zu_cmdtab *table;  ///< the handlers
    const char *usage;              ///< usage line of the dispatcher
    const char *purpose;            ///< purpose line
    const char *cmdname;            ///< command name of the help listing
    const char *noview;             ///< message without a view
    int *draw_flag;                 ///< set by a single 0 or 1, or null
    bool s_option;                  ///< also takes -s (work with the S data; read by nobody)
};

/// Dispatches argv (argv[0] the dispatcher's keyword) over the table of a settings group.
int group_dispatch(struct ged *gedp, struct zview *v, void *ctx, struct zu_opt_desc **opt_slot,
                   const GroupDesc &g, int argc, const char **argv);

/// Reads one int with zu_opt_int; false when it does not read.
bool read_int(const char *word, int *out);
/// Reads one number with zu_opt_fastf_t; false when it does not read.
bool read_fastf(const char *word, double *out);
/// Reads a colour from n words; true when zu_opt_color used exactly all n (n 1 or 3).
bool read_color_exact(int n, const char **words, int rgb[3]);

/// The get/set pattern of an int setting: "%d\n", minimum (or INT_MIN for flags: flag stores
/// any non-zero value as 1).
int int_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose, int *field, bool flag, int minimum, int *change_count);
/// The get/set pattern of a number setting with output format fmt, minimum (or none) and its
/// message.
int float_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                  const char *purpose, double *field, const char *fmt, bool has_min,
                  double minimum, const char *min_msg, int *change_count);
/// The get/set pattern of a colour setting of three ints.
int color_setting(struct ged *gedp, int argc, const char **argv, const char *usage,
                  const char *purpose, int *rgb, int *change_count);

}  // namespace view_settings

#pragma once
// The interactive ray-query engine: one engine per interactive use, attached to a database and
// driven by lines of text commands; its text reaches the caller only through hooks on the output,
// message and error channels. Also the option handling of the ray-query program.

#include <stddef.h>
#include <stdint.h>
#include <measure/export.h>
#include <zn/defines.h>
#include <zu/color.h>
#include <zu/export.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct vedu_state_impl;

/// Hook, log and clear types, one bit each.
#define VEDU_ALL 0x01
#define VEDU_OUT 0x02
#define VEDU_MSG 0x04
#define VEDU_ERR 0x08
#define VEDU_SEGS 0x10
#define VEDU_OBJS 0x20
#define VEDU_FRMTS 0x40
#define VEDU_VIEW 0x80

/// Engine flags of analyze_debug.
#define VEDU_BACKOUT 0x1
#define VEDU_HITS 0x2

/// Kinds of a reported segment.
#define VEDU_MISS_SEG 1
#define VEDU_PARTITION_SEG 2
#define VEDU_OVERLAP_SEG 3
#define VEDU_GAP_SEG 4
#define VEDU_ALL_SEG 5

/// The analysis library's debug word (set by the engine's debug command).
MEASURE_EXPORT extern uint32_t analyze_debug;

/// The caller's record of one ray-query engine.
struct vedu_state {
    struct vedu_state_impl *i;  ///< the private part
    struct zu_vls spare_text;   ///< kept for the caller; the engine never reads it
    struct zu_vls format_file;  ///< name of the format file the caller loaded
    struct zu_vls plot_file;    ///< where the q command writes the plot
    struct zu_color hit_odd_color;
    struct zu_color hit_even_color;
    struct zu_color void_color;
    struct zu_color overlap_color;
};

/// A hook: called with the engine and the caller's user data.
typedef void (*vedu_hook_t)(struct vedu_state *ns, void *u_data);

/// Initialises an engine and runs the default format file; 0, or -1 (then destroy it anyway).
MEASURE_EXPORT int vedu_init(struct vedu_state *ns);
/// Runs one command line; 0 success, negative error, positive quit request.
MEASURE_EXPORT int vedu_exec(struct vedu_state *ns, const char *line);
/// Attaches a database (the engine holds its own use of it); 0 or -1.
MEASURE_EXPORT int vedu_init_dbip(struct vedu_state *ns, struct db_i *dbip);
/// Detaches the database; 0, or -1 for a null engine.
MEASURE_EXPORT int vedu_clear_dbip(struct vedu_state *ns);
/// Releases the private part; null is ignored.
MEASURE_EXPORT void vedu_destroy(struct vedu_state *ns);
/// Replaces the user data when u_data is not null; returns the stored pointer.
MEASURE_EXPORT void *vedu_udata(struct vedu_state *ns, void *u_data);
/// Installs a hook of one of the eight types.
MEASURE_EXPORT void vedu_hook(struct vedu_state *ns, vedu_hook_t hook, int type);
/// Empties the output and/or error text (see the type rules).
MEASURE_EXPORT void vedu_clear(struct vedu_state *ns, int type);
/// Replaces `target` with the text of a channel.
MEASURE_EXPORT void vedu_log(struct zu_vls *target, struct vedu_state *ns, int type);
/// 0 when both pointers are set, else -1; writes nothing.
MEASURE_EXPORT int vedu_help(struct zu_vls *target, struct vedu_state *ns);

/// Position of the first `s` at or after `f` that lies outside double quotes, or -1.
MEASURE_EXPORT long vedu_find_unquoted(const char *text, const char *s, size_t f);
/// Trims tab, line feed, vertical tab, form feed, carriage return and space at both ends.
MEASURE_EXPORT void vedu_trim(struct zu_vls *text);
/// Splits at commas outside double quotes; a new table of zu_strdupm copies ("vedu split").
MEASURE_EXPORT void vedu_split_unquoted(struct zu_ptbl *out, const char *text);
/// The leading number of a text (0 when there is none).
MEASURE_EXPORT double vedu_parse_double(const char *text);
MEASURE_EXPORT int vedu_parse_int(const char *text);
/// Angle in degrees between a ray direction and a surface normal (0..90), or -1.
MEASURE_EXPORT double vedu_obliquity(const vect_t dir, const vect_t normal);

/// Parsed options of the ray-query program.
struct vedu_opt_vals {
    int center_shot;
    int format_files_loaded;
    int header;
    int overlap_claims;
    int print_help;
    int read_matrix;
    int list_formats;
    int silent;
    int use_air;
    int verbose;
    struct zu_ptbl attr_list;     ///< owned strings, ascending byte order
    int format_file_set;
    int script_set;
    struct zu_ptbl init_scripts;  ///< owned strings, in order
    struct zu_vls format_name;
    struct zu_vls vedu_debug;
    vect_t center_point;
    struct zu_vls plotfile;
    struct zu_color color_odd;
    struct zu_color color_even;
    struct zu_color color_gap;
    struct zu_color color_ovlp;
};

/// Fills a record with the initial option values (tables and texts made empty).
MEASURE_EXPORT void vedu_opt_vals_init(struct vedu_opt_vals *vals);
/// A new option table of 26 rows over the record (free with zu_free), or null.
MEASURE_EXPORT struct zu_opt_desc *vedu_opt_desc(struct vedu_opt_vals *vals);
/// Resets the values (center_point and the two set flags stay).
MEASURE_EXPORT void vedu_opt_vals_reset(struct vedu_opt_vals *vals);
/// Resets, then frees the texts and the tables' arrays.
MEASURE_EXPORT void vedu_opt_vals_free(struct vedu_opt_vals *vals);
/// Appends new argument strings (zu_free each) reproducing what differs from the reference.
MEASURE_EXPORT void vedu_opt_mk_args(struct zu_ptbl *args, struct vedu_opt_vals *vals,
                                     struct vedu_opt_vals *reference, int with_scripts);

/// The option converters of -A, -e, -f, -E and -O.
MEASURE_EXPORT int vedu_opt_attr(struct zu_vls *msg, size_t argc, const char **argv, void *set);
MEASURE_EXPORT int vedu_opt_script(struct zu_vls *msg, size_t argc, const char **argv, void *set);
MEASURE_EXPORT int vedu_opt_format_file(struct zu_vls *msg, size_t argc, const char **argv,
                                        void *set);
MEASURE_EXPORT int vedu_opt_clear_scripts(struct zu_vls *msg, size_t argc, const char **argv,
                                          void *set);
MEASURE_EXPORT int vedu_opt_overlap(struct zu_vls *msg, size_t argc, const char **argv,
                                    void *set);

ZU_EXTERN_C_END

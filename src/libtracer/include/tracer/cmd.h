#pragma once
// Text commands: reading commands from a stream, dispatching a command line through a table,
// and the database commands color, put, title and units.

#include <stdio.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_i;
struct rt_wdb;
struct zu_vls;

/// One command of a table for rt_do_cmd; a table ends with an entry whose name is null.
struct rt_cmdtab {
    const char *name;                          ///< the command word
    const char *usage;                         ///< argument synopsis for the usage message
    const char *help;                          ///< one-line description for the usage message
    int (*func)(int argc, const char **argv);  ///< the handler; its result is rt_do_cmd's
    int min_args;                              ///< fewest words accepted, the command word included
    int max_args;  ///< most words accepted, compared unsigned (-1 accepts any count)
};

/// Reads one command (up to ';' or the end) with comments, escapes and continuation lines; a new
/// string released with zu_free, or null at the end of input or for an empty command.
RT_EXPORT char *rt_read_cmd(FILE *fp);

/// Splits a command line into words and runs the matching handler of tbl: its result, 0 for a
/// line without words, -1 for an invalid braced line, an unknown command or a wrong word count.
RT_EXPORT int rt_do_cmd(struct rt_i *rtip, const char *ilp, const struct rt_cmdtab *tbl);

/// "color low high red green blue": adds a region-id colour entry to the database; 0 or 1.
RT_EXPORT int rt_cmd_color(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv);

/// "put name type words...": creates an object of a primitive type from attribute words; 0 or 1.
RT_EXPORT int rt_cmd_put(struct zu_vls *msg, struct rt_wdb *wdbp, int argc, const char **argv);

/// "title [words...]": shows or sets the database title; 0 or 1.
RT_EXPORT int rt_cmd_title(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv);

/// "units [-s|-t|unit]": shows or sets the database's local unit; 0 or 1.
RT_EXPORT int rt_cmd_units(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv);

ZU_EXTERN_C_END

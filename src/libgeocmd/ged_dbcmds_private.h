#pragma once
// The database commands: the db subcommand dispatcher, the title, units, version, find and
// database-address commands, merging another database (concat, dup), writing objects to
// another file (keep, dump) and compacting the database file (garbage_collect).

#include <geocmd/ged.h>

int ged_db_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbfind_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbversion_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbip_core(struct ged *gedp, int argc, const char *argv[]);
int ged_title_core(struct ged *gedp, int argc, const char *argv[]);
int ged_units_core(struct ged *gedp, int argc, const char *argv[]);
int ged_concat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dup_core(struct ged *gedp, int argc, const char *argv[]);
int ged_keep_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dump_core(struct ged *gedp, int argc, const char *argv[]);
int ged_garbage_collect_core(struct ged *gedp, int argc, const char *argv[]);

/// The combinations that reference the named objects ("%s " per matching member), shared by
/// db find and the top-level find; -a includes hidden combinations.
int _ged_find_refs(struct ged *gedp, int argc, const char *argv[]);

/// Scans the options of a command that takes one repeatable flag letter: GED_OK with *flag set
/// when it was given and zu_optind at the first other argument, or GED_ERROR with
/// "Unrecognized option - %c" in the result.
int _ged_flag_option(struct ged *gedp, int argc, const char *argv[], char letter, int *flag);

/// 1 when both paths name the same existing file.
int _ged_same_file(const char *a, const char *b);


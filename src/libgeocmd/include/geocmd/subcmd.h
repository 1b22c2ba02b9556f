#pragma once
// Class-based subcommand tables: a subcommand object and the help listing of a table of them.

#include <map>
#include <string>
#include <geocmd/ged.h>

struct zu_opt_desc;

/// A subcommand of a class-based subcommand table; several names may lead to one object.
class ged_subcmd {
public:
    virtual ~ged_subcmd() = default;
    /// The usage text.
    virtual std::string usage() = 0;
    /// The one-line purpose text.
    virtual std::string purpose() = 0;
    /// Runs the subcommand with the caller's data.
    virtual int exec(struct ged *gedp, void *data, int argc, const char **argv) = 0;
};

/// Prints the listing of a class-based subcommand table (no arguments or "help"), or the usage
/// of the subcommand named by argv[0] (GED_ERROR when there is none).
GED_EXPORT int _ged_subcmd2_help(struct ged *gedp, struct zu_opt_desc *gopts,
                                 const std::map<std::string, ged_subcmd *> &subcmds,
                                 const char *cmdname, const char *cmdargs, int argc,
                                 const char **argv);

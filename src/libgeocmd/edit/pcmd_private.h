#pragma once
// What the parameter commands (protate, pscale, ptranslate, pset) share: the common frame that
// checks the arguments, reads the object named by the last component of a path, hands it to the
// command's routine for its primitive type and writes it back.

#include <geocmd/ged.h>
#include <zn/defines.h>

#include <string>

struct rt_db_internal;

/// One parameter command.
struct pcmd_desc {
    const char *usage;         ///< the usage text after "Usage: %s "
    bool relative_allowed;     ///< a leading "-r" is accepted
    int values;                ///< numbers read from the value argument (1 or 3)
    const char *bad_value;     ///< "%s: bad ... - %s" for an unreadable value
    const char *not_eligible;  ///< "%s: Object not eligible for ..."
    /// The routine of a primitive id: 0, 1 (refused, message in the result), or -1 when the
    /// command does not support the id.
    int (*apply)(struct ged *gedp, struct rt_db_internal *ip, const char *attribute,
                 const fastf_t *value, bool relative);
    double above = -1;  ///< when not negative, a value must exceed it (else bad value)
};

/// Runs a parameter command; the command's return flags.
int pcmd_run(struct ged *gedp, int argc, const char *argv[], const pcmd_desc &desc);

/// The attribute in lower case.
std::string pcmd_lower(const char *attribute);

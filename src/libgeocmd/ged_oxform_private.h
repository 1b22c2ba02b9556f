#pragma once
// The shared steps of the object transform commands ocenter, orotate, oscale and otranslate.

#include <geocmd/ged.h>
#include <zn/defines.h>

struct directory;

/// The object at the end of a path: its entry, the matrix from its own coordinates into the
/// path's top ones, and its box and centre in those top coordinates.
struct ged_oxform_target {
    struct directory *dp = nullptr;
    mat_t xform;
    point_t min, max, centre;
};

/// The opening checks (a writable database when writes is set), the emptied result and the
/// argument count: GED_OK for count1 or count2 arguments, else the usage line with GED_HELP for
/// the name alone or GED_ERROR.
int _ged_oxform_open(struct ged *gedp, int argc, const char *argv[], bool writes,
                     const char *usage, int count1, int count2);

/// Reads count numbers from argv[first] on; GED_ERROR at the first that does not read, with
/// "<cmd>: bad <name> value - <text>".
int _ged_oxform_read_numbers(struct ged *gedp, const char *argv[], int first, int count,
                             const char *const names[], fastf_t *out);

/// Resolves an object path into its target; GED_ERROR with the resolver's message.
int _ged_oxform_resolve(struct ged *gedp, const char *path, struct ged_oxform_target *t);

/// Applies a change given in the path's top coordinates to the target object and writes it.
int _ged_oxform_apply(struct ged *gedp, const struct ged_oxform_target *t, const mat_t change);

/// The target of the key point forms: the object a quiet lookup of argv[1] finds, in its own
/// coordinates, and the key point read from argv[first] on (names: the three value names) in
/// base units; GED_ERROR with a bad-value message or "<cmd>: <name> not found".
int _ged_oxform_key_target(struct ged *gedp, const char *argv[], int first,
                           const char *const names[], struct ged_oxform_target *t,
                           point_t about);

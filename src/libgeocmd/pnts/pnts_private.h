#pragma once
// Shared parts of the point-cloud command: member access of the point records, object writing,
// and the meshing subcommand.

#include <stdio.h>

#include <geocmd/pnts_io.h>
#include <tracer/prim/pnts.h>

struct ged;
struct rt_db_internal;
struct zu_vls;
struct zu_opt_desc;

/// The members of one point record; null where the kind has none.
struct pnt_fields {
    fastf_t *v;
    struct zu_color *c;
    fastf_t *s;
    fastf_t *n;
};
pnt_fields pnt_access(void *point, int type);

/// Adds a new object to the directory and writes it (messages into the result); releases the
/// record on failure.
int pnts_put_object(struct ged *gedp, const char *name, struct rt_db_internal *internal);


/// Parses a subcommand's options after its name: help (result 0) for no words or -h, help and
/// 1 for an option error or anything but two words left; -1 to go on with the two words.
int pnts_args(struct ged *gedp, int &argc, const char **&argv, const char *usage,
              struct zu_opt_desc *d, const int &help);

int pnts_tri(struct ged *gedp, int argc, const char **argv);

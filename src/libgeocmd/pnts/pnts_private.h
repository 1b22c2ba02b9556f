#pragma once
// Shared parts of the point-cloud command: member access of the point records, object writing,
// the file readers and writers (also driven by the fuzz target) and the meshing subcommand.

#include <stdio.h>

#include <geocmd/export.h>
#include <tracer/prim/pnts.h>

struct ged;
struct rt_db_internal;
struct zu_vls;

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

ZU_EXTERN_C_BEGIN
/// Reads a point file into the cloud (its type may be unknown: it is guessed from the first
/// line); 0, or 1 with the message in msg.
GED_EXPORT int pnts_read_file(struct zu_vls *msg, FILE *fp, struct rt_pnts_internal *pnts,
                              const char *fmt, double factor);
/// Writes the cloud as text lines or PLY; 0, or 1 on a colour that is no byte triple.
GED_EXPORT int pnts_write_file(struct zu_vls *msg, FILE *fp, const struct rt_pnts_internal *pnts,
                               const char *name, int precision, int ply);
ZU_EXTERN_C_END

int pnts_tri(struct ged *gedp, int argc, const char **argv);

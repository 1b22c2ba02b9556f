#pragma once
// Point files: the text reader and the text and PLY writer of the point-cloud command.

#include <stdio.h>

#include <geocmd/export.h>
#include <tracer/prim/pnts.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/// Reads a point file into the cloud (an unknown type is guessed from the first line with
/// words); 0, or 1 with the message in msg. fmt may be null; factor scales positions, scales
/// and normals.
GED_EXPORT int pnts_read_file(struct zu_vls *msg, FILE *fp, struct rt_pnts_internal *pnts,
                              const char *fmt, double factor);
/// Writes the cloud as text lines or PLY; 0, or 1 on a colour that is no byte triple.
GED_EXPORT int pnts_write_file(struct zu_vls *msg, FILE *fp, const struct rt_pnts_internal *pnts,
                               const char *name, int precision, int ply);

ZU_EXTERN_C_END

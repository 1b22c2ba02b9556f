#pragma once
// The v4 cases of the directory build, object writing and deletion; not part of the library's API.

#include <tracer/db.h>

// Scans a v4 file into the directory (colour records loaded) and recounts references; 0 or -1.
int rt_v4_dirbuild(struct db_i *dbip);
// Writes an external form as a v4 entry's records; 0 or a negative code.
int rt_v4_put_external(struct zu_external *ep, struct directory *dp, struct db_i *dbip);
// Gives up the records of a v4 file entry; the zapper's result.
int rt_v4_delete(struct db_i *dbip, struct directory *dp);
// After the format version is known: marks a byte-flipped v4 database (negative version,
// read-only) with its warning.
void rt_v4_check_flipped(struct db_i *dbip);

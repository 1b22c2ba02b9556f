#pragma once
// What the ARB commands share: the tolerance they edit with and the sizes of the ARB types.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>

/// The distance tolerance of the database's default writer handle.
inline struct zn_tol *arb_cmd_tol(struct ged *gedp) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    static struct zn_tol fallback = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    return wdbp ? &wdbp->wdb_tol : &fallback;
}

/// The number of edges of an ARB type (4 to 8), 0 for anything else.
inline int arb_edge_count(int type) {
    static const int counts[5] = {5, 9, 10, 12, 12};
    return type >= 4 && type <= 8 ? counts[type - 4] : 0;
}

struct directory;
struct rt_db_internal;

/// Reads the ARB at the end of a path with the path's matrices applied: GED_OK; GED_ERROR with
/// the reason in the result; or -1 when the object is not an ARB8 ("Object not an ARB" in the
/// result). On GED_OK and -1 the caller frees ip. dpp gets the object's entry, mat the
/// matrix along the path.
int arb_path_read(struct ged *gedp, const char *path, struct rt_db_internal *ip,
                  struct directory **dpp, fastf_t *mat);

/// Undoes the path's matrix on the eight points and writes the object under its own name; ip is
/// consumed. GED_OK, or GED_ERROR with "Database write failure.".
int arb_path_write(struct ged *gedp, struct directory *dp, struct rt_db_internal *ip,
                   const fastf_t *mat);

/// The opening of the path-based ARB commands: the checks, the emptied result and the argument
/// count (4, or 5 with "-r" when relative is given); GED_OK to go on, else the flags to return.
int arb_cmd_open(struct ged *gedp, int argc, const char *argv[], const char *usage, bool *relative);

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

// Copying every object of one database into another through a writer handle.

#include <string.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/wdb.h>
#include <zu/log.h>

extern "C" {

// Copies the objects of one database into another of the same format version, walking the hash
// chains and passing each body from db_get_external to the writer. An object that cannot be read
// is logged and skipped, while a failed write ends the copy with -1 and leaves the earlier objects
// in the target.
int db_dump(struct rt_wdb *wdbp, struct db_i *dbip) {
    RT_CK_WDB(wdbp);
    RT_CK_DBI(dbip);
    int from = db_version(dbip);
    int to = db_version(wdbp->wdb_dbip);
    if (from != to) {
        zu_log("Internal Error: dumping a v%d database into a v%d database is untested\n", from, to);
        return -1;
    }
    bool skip_global = false;
    if (wdbp->wdb_type == RT_WDB_TYPE_DB_DEFAULT_APPEND_ONLY ||
        wdbp->wdb_type == RT_WDB_TYPE_DB_DISK_APPEND_ONLY ||
        wdbp->wdb_type == RT_WDB_TYPE_DB_INMEM_APPEND_ONLY) {
        // Looked up once before copying starts, so a global object added by this very copy does
        // not count.
        skip_global = db_lookup(wdbp->wdb_dbip, DB5_GLOBAL_OBJECT_NAME, 0) != NULL;
    }
    for (int h = RT_DBNHASH - 1; h >= 0; h--) {
        for (struct directory *dp = dbip->i->dbi_hash[h]; dp; dp = dp->d_next) {
            if (skip_global && dp->d_namep && strcmp(dp->d_namep, DB5_GLOBAL_OBJECT_NAME) == 0)
                continue;
            struct zu_external ext;
            if (db_get_external(&ext, dp, dbip) < 0) {
                zu_log("db_dump() read failed on %s, skipping\n", dp->d_namep);
                continue;
            }
            // RT_DIR_INMEM tells where the source keeps its body, so it is not passed on.
            if (wdb_export_external(wdbp, &ext, dp->d_namep, dp->d_flags & ~RT_DIR_INMEM,
                                    dp->d_minor_type) < 0) {
                zu_log("db_dump() write failed on %s, aborting\n", dp->d_namep);
                zu_free_external(&ext);
                return -1;
            }
            zu_free_external(&ext);
        }
    }
    return 0;
}

}  // extern "C"

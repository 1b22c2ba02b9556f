// Reading an object at the end of a path of object names, through a writer handle.

#include <string.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

extern "C" {

// Resolves a path such as a/b/c to the object at its end and loads it into ip, returning 0 on
// success and 1 with a message in logstr otherwise. A name without a slash is looked up directly
// and matp becomes the identity; a longer path is parsed and walked, and the matrix gathered by
// the walk goes both to matp and into the import of the object. The second entry point does the
// same work and drops the matrix.
int wdb_import_from_path2(struct zu_vls *logstr, struct rt_db_internal *ip, const char *path,
                          struct rt_wdb *wdb, mat_t matp) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_WDB(wdb);
    struct db_i *dbip = wdb->wdb_dbip;
    RT_CK_DBI(dbip);
    if (!path) path = "";

    if (!strchr(path, '/')) {
        MAT_IDN(matp);
        struct directory *dp = db_lookup(dbip, path, 0);
        if (!dp) {
            zu_vls_printf(logstr, "%s: not found\n", path);
            return 1;
        }
        int ret = rt_db_get_internal(ip, dp, dbip, nullptr);
        if (ret >= 0) return 0;
        if (ret == -4)
            zu_vls_printf(logstr, "%s: not found\n", path);
        else
            zu_vls_printf(logstr, "wdb_import failure: %s", path);
        return 1;
    }

    struct db_tree_state ts;
    db_init_db_tree_state(&ts, dbip);
    struct db_full_path old_path, new_path;
    db_full_path_init(&old_path);
    if (db_string_to_path(&new_path, dbip, path) < 0) {
        zu_vls_printf(logstr, "wdb_import_from_path: '%s' contains unknown object names\n", path);
        // A failed parse still leaves arrays in new_path, so they are released here; old_path has
        // none yet.
        db_free_full_path(&new_path);
        db_free_db_tree_state(&ts);
        return 1;
    }
    int result = 1;
    // A path of slashes alone, such as "/", parses without error to length 0 and is turned away
    // here.
    if (new_path.fp_len == 0 || db_follow_path(&ts, &old_path, &new_path, 1, 0) < 0) {
        zu_vls_printf(logstr, "wdb_import_from_path: '%s' is a bad path\n", path);
    } else {
        MAT_COPY(matp, ts.ts_mat);
        struct directory *last = DB_FULL_PATH_CUR_DIR(&new_path);
        struct directory *dp = db_lookup(dbip, last->d_namep, 0);
        // A failed lookup is given the code -4 so that it shares the not-found message below.
        int ret = dp ? rt_db_get_internal(ip, dp, dbip, ts.ts_mat) : -4;
        if (ret >= 0) {
            result = 0;
        } else if (ret == -4) {
            zu_vls_printf(logstr, "%s not found in path %s\n", last->d_namep, path);
        } else {
            zu_vls_printf(logstr, "wdb_import failure: %s", last->d_namep);
        }
    }
    db_free_full_path(&old_path);
    db_free_full_path(&new_path);
    db_free_db_tree_state(&ts);
    return result;
}

int wdb_import_from_path(struct zu_vls *logstr, struct rt_db_internal *ip, const char *path,
                         struct rt_wdb *wdb) {
    mat_t scratch;
    return wdb_import_from_path2(logstr, ip, path, wdb, scratch);
}

}  // extern "C"

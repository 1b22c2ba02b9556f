// Copying one object, byte for byte in its stored form, from one context's database to
// another's, with the global settings when the object is the global attributes object.

#include <geocmd/obj_util.h>

#include <string.h>

#include <geocmd/defines.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/units.h>
#include <zu/vls.h>

namespace {

// Takes over the title, units and region-id colour table of a copied global object.
int apply_globals(struct ged *from_gedp, struct ged *to_gedp, const char *to) {
    struct db_i *dbip = to_gedp->dbip;
    // The object has just been written, so it is looked up and read back from the target database,
    // not taken from the source.
    struct directory *dp = db_lookup(dbip, to, 1);
    if (!dp) {
        zu_vls_printf(to_gedp->ged_result, "Unable to find %s in the database.", to);
        return GED_ERROR;
    }
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) != 0) {
        zu_vls_printf(from_gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        zu_avs_free(&avs);
        return GED_ERROR;
    }
    if (const char *title = zu_avs_get(&avs, "title")) {
        zu_free(dbip->dbi_title, "dbi_title");
        // The title is duplicated because the string found belongs to avs, which is freed before
        // returning.
        dbip->dbi_title = zu_strdupm(title, "dbi_title");
    }
    if (const char *units = zu_avs_get(&avs, "units")) {
        const double mm = zu_mm_value(units);
        // An unknown unit gives no positive length and leaves the present units alone, which also
        // keeps the division below from dividing by zero. For a unit of 25.4 mm, local2base
        // becomes 25.4 and base2local about 0.0394.
        if (mm > 0) {
            dbip->dbi_local2base = mm;
            dbip->dbi_base2local = 1.0 / mm;
        }
    }
    if (const char *table = zu_avs_get(&avs, "regionid_colortable")) {
        // The old table is dropped first, so its entries do not mix with the imported ones.
        db_mater_free(dbip);
        db5_import_color_table(dbip, table);
    }
    zu_avs_free(&avs);
    return GED_OK;
}

}  // namespace

// Moves the stored bytes through a zu_external without importing the object, so its content is not
// interpreted on the way. Both contexts must have an open database, and only the target has to be
// writable. Most failures after those checks are reported in the source context's result, even
// when the target caused them.
extern "C" int ged_dbcopy(struct ged *from_gedp, struct ged *to_gedp, const char *from,
                          const char *to, int fflag) {
    if (!from_gedp) {
        zu_log("A database is not open!\n");
        return GED_ERROR;
    }
    if (!from_gedp->dbip) {
        zu_vls_trunc(from_gedp->ged_result, 0);
        zu_vls_printf(from_gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (!to_gedp) {
        zu_log("A database is not open!\n");
        return GED_ERROR;
    }
    if (!to_gedp->dbip) {
        zu_vls_trunc(to_gedp->ged_result, 0);
        zu_vls_printf(to_gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (to_gedp->dbip->dbi_read_only) {
        zu_vls_trunc(to_gedp->ged_result, 0);
        zu_vls_printf(to_gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return GED_ERROR;
    }
    // Emptied only after all context checks have passed, so any text found in either result from
    // here on belongs to this copy.
    zu_vls_trunc(from_gedp->ged_result, 0);
    zu_vls_trunc(to_gedp->ged_result, 0);

    struct directory *from_dp = db_lookup(from_gedp->dbip, from, 1);
    if (!from_dp) {
        zu_vls_printf(from_gedp->ged_result, "Unable to find %s in the database.", from);
        return GED_ERROR;
    }
    // A nonzero fflag skips this test, and the write then goes ahead although the name is taken.
    // The lookup is quiet because not finding the name is the normal case.
    if (!fflag && db_lookup(to_gedp->dbip, to, 0)) {
        zu_vls_printf(from_gedp->ged_result, "%s already exists.", to);
        return GED_ERROR;
    }

    struct zu_external external = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_get_external(&external, from_dp, from_gedp->dbip) != 0) {
        zu_vls_printf(from_gedp->ged_result, "Database read error, aborting\n");
        return GED_ERROR;
    }
    struct rt_wdb *wdbp = wdb_dbopen(to_gedp->dbip, RT_WDB_TYPE_DB_DISK);
    // A database that cannot be opened for writing counts as a failed write, so both cases share
    // the release of the buffer and the message below.
    const int written = wdbp ? wdb_export_external(wdbp, &external, to, from_dp->d_flags,
                                                   from_dp->d_minor_type)
                             : -1;
    // Released before the result is tested, so that the success and failure paths both free it
    // once.
    zu_free_external(&external);
    if (written < 0) {
        zu_vls_printf(from_gedp->ged_result,
                      "Failed to write new object (%s) to database - aborting!!\n", to);
        return GED_ERROR;
    }

    // The target name decides, not the source name: copying _GLOBAL to another name stores the
    // object but leaves the target's title, units and colours unchanged. Without this step the
    // open database would keep its old values in memory after the new object is on disk.
    if (db_version(to_gedp->dbip) >= 5 && strcmp(to, "_GLOBAL") == 0)
        return apply_globals(from_gedp, to_gedp, to);
    return GED_OK;
}

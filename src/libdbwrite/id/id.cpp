// The database's identification (title and units) and its region-id colour table.

#include <dbwrite/wdb.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <zu/log.h>
#include <zu/units.h>

extern "C" {

int mk_id(struct rt_wdb *wdbp, const char *title) {
    return mk_id_editunits(wdbp, title, 1.0);
}

int mk_id_units(struct rt_wdb *wdbp, const char *title, const char *units) {
    RT_CK_WDB(wdbp);
    // A units name without a positive factor would store units that no reader accepts.
    const double local2mm = zu_units_conversion(units);
    if (!(local2mm > 0.0)) return -1;
    return db_update_ident(wdbp->wdb_dbip, title, local2mm);
}

int mk_id_editunits(struct rt_wdb *wdbp, const char *title, double local2mm) {
    RT_CK_WDB(wdbp);
    return db_update_ident(wdbp->wdb_dbip, title, local2mm);
}

int mk_write_color_table(struct rt_wdb *wdbp) {
    RT_CK_WDB(wdbp);
    if (db_version(wdbp->wdb_dbip) < 5) {
        zu_log("mk_write_color_table(): not implemented for v4 database\n");
        return 0;
    }
    return db5_put_color_table(wdbp->wdb_dbip);
}

}  // extern "C"

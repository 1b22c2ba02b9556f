// Writer handles: binding a database to a write mode and storing objects in external form.

#include <string.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/comb.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Resolves modes 0 and 1 to the disk modes when the database has a disk handle, else to the
// in-memory ones.
int effective_mode(const struct db_i *dbip, int mode) {
    // An explicit mode goes back untested, even an unknown one, so each caller has to deal with
    // values outside the four real modes.
    if (mode != RT_WDB_TYPE_DB_DEFAULT && mode != RT_WDB_TYPE_DB_DEFAULT_APPEND_ONLY) return mode;
    // The handle table is indexed by mode minus RT_WDB_TYPE_DB_DISK, which puts the disk handle in
    // slot 0.
    bool disk = dbip->i->dbi_wdbp[RT_WDB_TYPE_DB_DISK - RT_WDB_TYPE_DB_DISK] != NULL;
    if (mode == RT_WDB_TYPE_DB_DEFAULT)
        return disk ? RT_WDB_TYPE_DB_DISK : RT_WDB_TYPE_DB_INMEM;
    return disk ? RT_WDB_TYPE_DB_DISK_APPEND_ONLY : RT_WDB_TYPE_DB_INMEM_APPEND_ONLY;
}

// The entry takes the types of the object it now holds (v5 objects only; v4 entries have none).
void take_types(struct directory *dp, const struct zu_external *ep) {
    // Two zero types mark an entry without type information, and it stays that way.
    if (dp->d_major_type == 0 && dp->d_minor_type == 0) return;
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    // If the bytes do not parse as a version 5 object, the entry keeps the types it had.
    if (db5_get_raw_internal_ptr_len(&raw, ep->ext_buf, ep->ext_nbytes)) {
        dp->d_major_type = raw.major_type;
        dp->d_minor_type = raw.minor_type;
    }
}

// Stores the external as the object of an entry on disk; 0 or -3.
int store_on_disk(struct db_i *dbip, struct directory *dp, struct zu_external *ep, const char *name,
                  int flags) {
    // The three kind flags are replaced rather than added to, so a solid overwritten by a
    // combination does not end up as both; other flags of the entry survive. RT_DIR_INMEM is
    // masked out of the new flags because this object goes to disk.
    dp->d_flags = (dp->d_flags & ~(RT_DIR_SOLID | RT_DIR_COMB | RT_DIR_REGION)) |
                  (flags & ~RT_DIR_INMEM);
    take_types(dp, ep);
    if (db_put_external(ep, dp, dbip) < 0) {
        zu_log("wdb_export_external(%s): db_put_external error\n", name);
        return -3;
    }
    return 0;
}

}  // namespace

extern "C" {

// Fills a handle whose storage the caller supplies. The mode is kept as given, defaults included,
// and wdb_export_external resolves it anew at each write.
void wdb_init(struct rt_wdb *wdbp, struct db_i *dbip, int mode) {
    ZU_ASSERT(wdbp != NULL);
    // Everything not set below stays zero, so this has to come before the list head and the
    // strings are initialized.
    memset(wdbp, 0, sizeof(*wdbp));
    zu_list_init_magic(&wdbp->l, RT_WDB_MAGIC);
    wdbp->wdb_type = mode;
    wdbp->wdb_dbip = dbip;

    struct db_tree_state *ts = &wdbp->wdb_initial_tree_state;
    ts->magic = RT_DBTS_MAGIC;
    ts->ts_mater.ma_color[0] = 1.0f;
    ts->ts_mater.ma_color[1] = 1.0f;
    ts->ts_mater.ma_color[2] = 1.0f;
    ts->ts_mater.ma_temperature = -1.0f;
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, which makes this the
    // identity.
    for (int k = 0; k < 16; k++) ts->ts_mat[k] = (k % 5 == 0) ? 1.0 : 0.0;
    zu_avs_init_empty(&ts->ts_attrs);
    // The tree state points into the handle itself. A later change to the handle's tolerances is
    // therefore seen through it, but a bytewise copy of the handle would still point at the
    // original.
    ts->ts_tess_tol = &wdbp->wdb_ttol;
    ts->ts_dist_tol = &wdbp->wdb_tol;

    // The default tolerances, as every handle of an opened database has them: a relative
    // tessellation tolerance of 1 %, the rest of that block zero.
    const struct zn_tol standard = ZN_TOL_INIT_STD;
    wdbp->wdb_tol = standard;
    wdbp->wdb_ttol.magic = ZG_TESS_TOL_MAGIC;
    wdbp->wdb_ttol.rel = 0.01;

    zu_vls_init(&wdbp->wdb_name);
    zu_vls_init(&wdbp->wdb_prestr);
    wdbp->wdb_defaults[0] = 1000;
    wdbp->wdb_defaults[1] = 0;
    wdbp->wdb_defaults[2] = 1;
    wdbp->wdb_defaults[3] = 100;
    wdbp->wdb_interp = NULL;
}

// Allocates nothing: the result is a handle the database already holds, and it is null when the
// slot for that mode is empty, as with an explicit disk mode on a database that has no disk
// handle.
struct rt_wdb *wdb_dbopen(struct db_i *dbip, int mode) {
    RT_CK_DBI(dbip);
    int m = effective_mode(dbip, mode);
    // Guards the table index below and relies on the four real modes being numbered consecutively
    // from disk to in-memory append-only.
    if (m < RT_WDB_TYPE_DB_DISK || m > RT_WDB_TYPE_DB_INMEM_APPEND_ONLY) {
        zu_log("wdb_dbopen(%s) mode %d unknown\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)", mode);
        return NULL;
    }
    return dbip->i->dbi_wdbp[m - RT_WDB_TYPE_DB_DISK];
}

// Creates the database and returns its disk handle. The caller gets no separate pointer to the
// database; wdb_close reaches it through the handle.
struct rt_wdb *wdb_fopen_v(const char *filename, int version) {
    if (!filename) return NULL;
    struct db_i *dbip = db_create(filename, version);
    if (!dbip) return NULL;
    return wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
}

struct rt_wdb *wdb_fopen(const char *filename) { return wdb_fopen_v(filename, 5); }

// Acts on the database behind the handle, not on the handle alone.
void wdb_close(struct rt_wdb *wdbp) {
    RT_CK_WDB(wdbp);
    db_close(wdbp->wdb_dbip);
}

// Puts the name into the external in the form of the database's version, then stores it as the
// mode demands. Returns 0, -3 when the entry cannot be added or stored or the name is refused, -4
// for a wrapping failure or an unsupported version, and -5 for a read-only database.
int wdb_export_external(struct rt_wdb *wdbp, struct zu_external *ep, const char *name, int flags,
                        unsigned char minor_type) {
    RT_CK_WDB(wdbp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    struct db_i *dbip = wdbp->wdb_dbip;
    RT_CK_DBI(dbip);

    int version = db_version(dbip);
    if (version == 4) {
        db_wrap_v4_external(ep, name);
    } else if (version == 5) {
        if (db_wrap_v5_external(ep, name) < 0) {
            zu_log("wdb_export_external(%s): db_wrap_v5_external error\n", name);
            return -4;
        }
    } else {
        zu_log("wdb_export_external(%s): version %d unsupported\n", name, version);
        return -4;
    }

    struct directory *dp;
    switch (effective_mode(dbip, wdbp->wdb_type)) {
        case RT_WDB_TYPE_DB_DISK:
            // Tested before the directory is touched, so a refused write leaves no new entry
            // behind.
            if (dbip->dbi_read_only) {
                zu_log("wdb_export_external(%s): read-only database, write aborted\n", name);
                return -5;
            }
            // A name already present is reused, which makes this mode overwrite the object.
            dp = db_lookup(dbip, name, 0);
            if (!dp) {
                // The placeholder address and zero length say that the new entry has no storage
                // yet.
                dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
                if (!dp) {
                    zu_log("wdb_export_external(%s): db_diradd error\n", name);
                    return -3;
                }
            }
            return store_on_disk(dbip, dp, ep, name, flags);

        case RT_WDB_TYPE_DB_DISK_APPEND_ONLY:
            if (dbip->dbi_read_only) {
                zu_log("wdb_export_external(%s): read-only database, write aborted\n", name);
                return -5;
            }
            // This is the one mode without a lookup of its own; a name already in use is left to
            // db_diradd to deal with.
            dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
            if (!dp) {
                zu_log("wdb_export_external(%s): db_diradd error\n", name);
                return -3;
            }
            return store_on_disk(dbip, dp, ep, name, flags);

        case RT_WDB_TYPE_DB_INMEM:
            dp = db_lookup(dbip, name, 0);
            if (!dp) {
                dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
                if (!dp) {
                    zu_log("wdb_export_external(%s): db_diradd error\n", name);
                    // The in-memory modes release the external when the entry cannot be added,
                    // whereas the disk modes leave it to the caller at the same point.
                    zu_free_external(ep);
                    return -3;
                }
            }
            // The types are read from the external while it still holds its bytes, before it is
            // handed to db_inmem.
            take_types(dp, ep);
            db_inmem(dp, ep, flags | RT_DIR_INMEM, dbip);
            return 0;

        case RT_WDB_TYPE_DB_INMEM_APPEND_ONLY:
            // The existing object stays as it was, and the external is left to the caller.
            if (db_lookup(dbip, name, 0)) {
                zu_log("wdb_export_external(%s): ERROR, that name is already in use, and "
                       "APPEND_ONLY mode has been specified.\n",
                       name);
                return -3;
            }
            dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor_type);
            if (!dp) {
                zu_log("wdb_export_external(%s): db_diradd error\n", name);
                zu_free_external(ep);
                return -3;
            }
            take_types(dp, ep);
            db_inmem(dp, ep, flags | RT_DIR_INMEM, dbip);
            return 0;

        default:
            return 0;
    }
}

// Returns -4 for an unknown name, otherwise whatever rt_db_get_internal returns for the object
// read through mat.
int wdb_import(struct rt_wdb *wdbp, struct rt_db_internal *internp, const char *name,
               const mat_t mat) {
    RT_CK_WDB(wdbp);
    struct directory *dp = db_lookup(wdbp->wdb_dbip, name, 0);
    if (!dp) return -4;
    return rt_db_get_internal(internp, dp, wdbp->wdb_dbip, mat);
}

// Consumes the internal: it is released on success and on each failure, so the caller must not use
// it afterwards. Returns -1 when the version 4 export fails, -2 when the version 5 conversion
// fails, otherwise the result of wdb_export_external.
int wdb_put_internal(struct rt_wdb *wdbp, const char *name, struct rt_db_internal *ip,
                     double local2mm) {
    RT_CK_WDB(wdbp);
    RT_CK_DB_INTERNAL(ip);
    struct db_i *dbip = wdbp->wdb_dbip;
    RT_CK_DBI(dbip);

    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_version(dbip) < 5) {
        const struct rt_functab *ft = ip->idb_functab;
        // A kind with no function table or no version 4 export routine is treated like a failed
        // export.
        if (!ft || !ft->ft_export4 || ft->ft_export4(&ext, ip, local2mm, dbip) < 0) {
            zu_log("rt_db_put_internal(%s):  solid export failure\n", name);
            zu_free_external(&ext);
            rt_db_free_internal(ip);
            return -1;
        }
        db_wrap_v4_external(&ext, name);
    } else if (rt_db_cvt_to_ext5(&ext, name, ip, dbip, ip->idb_major_type, local2mm) < 0) {
        zu_log("wdb_export(%s): solid export failure\n", name);
        zu_free_external(&ext);
        rt_db_free_internal(ip);
        return -2;
    }

    // The directory flags come from the object's kind: solid by default, combination for a
    // combination, and combination plus region when its region flag is set.
    int flags = RT_DIR_SOLID;
    if (ip->idb_type == ID_COMBINATION) {
        const struct rt_comb_internal *comb = (const struct rt_comb_internal *)ip->idb_ptr;
        flags = (comb && comb->region_flag) ? (RT_DIR_COMB | RT_DIR_REGION) : RT_DIR_COMB;
    }
    const int ret = wdb_export_external(wdbp, &ext, name, flags, (unsigned char)ip->idb_type);
    zu_free_external(&ext);
    rt_db_free_internal(ip);
    return ret;
}

// Takes over gp, whatever the result. The parameters are wrapped in an internal, which
// wdb_put_internal then releases.
int wdb_export(struct rt_wdb *wdbp, const char *name, void *gp, int id, double local2mm) {
    RT_CK_WDB(wdbp);
    // The id indexes OBJ below, so only 1 to ID_MAXIMUM may pass.
    if (id <= 0 || id > ID_MAXIMUM) {
        zu_log("wdb_export(%s): id=%d bad\n", name, id);
        // The record was handed over; with no kind to free it through, release the block itself.
        if (gp) zu_free(gp, "wdb_export bad id");
        return -1;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = id;
    intern.idb_functab = &OBJ[id];
    intern.idb_ptr = gp;
    // A datum gets a color attribute of 255/255/0 here, so the caller has no need to supply one.
    if (id == ID_DATUM) {
        zu_avs_init(&intern.idb_attrs, 2, "wdb_export datum attributes");
        zu_avs_add(&intern.idb_attrs, "color", "255/255/0");
    }
    return wdb_put_internal(wdbp, name, &intern, local2mm);
}

}  // extern "C"

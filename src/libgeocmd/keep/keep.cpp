// keep: chosen objects, by default with everything they reference, written into another
// database file; dump: the whole open database written into a new file.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/revolve.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// Copies objects out of the open database through a second writer handle. ged_keep_core opens or
// creates the target, sets its title and passes each named object to a KeepRun, which writes it
// alone or after everything below it. Both ways share d_nref as a visit counter: the counts are
// zeroed before the run, and each exit after that calls db_update_nref to rebuild them.
// ged_dump_core needs no such bookkeeping and leaves the copying to db_dump. Both commands refuse
// a target that is the open database's own file.
constexpr const char *kTitlePrefix = "Parts of: ";

// One keep run: the open database, the target's writer handle and the result string.
struct KeepRun {
    struct db_i *dbip;
    // Opened and closed by ged_keep_core; the run only writes through it.
    struct rt_wdb *target;
    struct zu_vls *result;
    std::vector<struct directory *> path;  // the combinations above the object visited

    // Writes one object once (its reference count counts the visits), with the sketch or data
    // object that it names.
    void write(struct directory *dp) {
        // The count rises before the object is read, so an object that cannot be read is not tried
        // again, and objects that name each other cannot recurse forever.
        if (dp->d_nref++ > 0) return;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_vls_printf(result, "Database read error, aborting\n");
            return;
        }
        // The minor type numbers are compared only within this major type, and idb_ptr must be set
        // before it is cast.
        if (intern.idb_major_type == DB5_MAJORTYPE_ZARVIK && intern.idb_ptr) {
            // Points into the record just read, so it is used before that record is passed to
            // wdb_put_internal.
            const char *named = nullptr;
            if (intern.idb_minor_type == ID_DSP) {
                auto *dsp = static_cast<struct rt_dsp_internal *>(intern.idb_ptr);
                // A displacement map names another database object only when its data source is an
                // object.
                if (dsp->dsp_datasrc == RT_DSP_SRC_OBJ) named = zu_vls_cstr(&dsp->dsp_name);
            } else if (intern.idb_minor_type == ID_EXTRUDE) {
                named = static_cast<struct rt_extrude_internal *>(intern.idb_ptr)->sketch_name;
            } else if (intern.idb_minor_type == ID_REVOLVE) {
                named = zu_vls_cstr(&static_cast<struct rt_revolve_internal *>(intern.idb_ptr)->sk_name);
            }
            // Calling write directly brings the named object along with -R too, since this does
            // not depend on walk. A name that is not in the database is skipped.
            if (named && *named)
                if (struct directory *ndp = db_lookup(dbip, named, 0)) write(ndp);
        }
        if (wdb_put_internal(target, dp->d_namep, &intern, 1.0) < 0)
            zu_vls_printf(result, "Database write error, aborting\n");
    }

    // Every object below dp, members before their combination; a member already on the
    // current path is passed over, so a cyclic tree ends.
    void walk(struct directory *dp) {
        // An object that is not a combination has no members and goes straight to write.
        if (dp->d_flags & RT_DIR_COMB) {
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) >= 0) {
                auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
                // The names are copied because the tree that holds them is freed before the
                // descent, which also means that records do not pile up with the depth of the
                // tree.
                std::vector<std::string> members;
                if (comb)
                    _ged_edit_each_leaf(comb->tree, [&](union tree *leaf) {
                        members.emplace_back(leaf->tr_l.tl_name ? leaf->tr_l.tl_name : "");
                    });
                rt_db_free_internal(&intern);
                path.push_back(dp);
                for (const std::string &m : members) {
                    struct directory *mdp = db_lookup(dbip, m.c_str(), 0);
                    if (!mdp) continue;
                    bool on_path = false;
                    // Only the current path is checked, not all objects seen. If a holds b and b
                    // holds a, the walk goes a, b, skips a, then writes b and a. A member shared
                    // by two branches is walked twice, but write lets it out once.
                    for (struct directory *p : path) on_path = on_path || p == mdp;
                    if (!on_path) walk(mdp);
                }
                path.pop_back();
            }
        }
        write(dp);
    }

};

// Returns the given flags, so a caller can print the usage text and return its status in one
// statement.
int usage_of(struct ged *gedp, const char *name, const char *usage, int flags) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, usage);
    return flags;
}

}  // namespace

// Compares device and inode numbers rather than names, so a link or another spelling of the path
// is recognised as the same file. A file that does not exist yet gives 0, which is the normal case
// for a new target.
int _ged_same_file(const char *a, const char *b) {
    struct stat sa, sb;
    if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int ged_keep_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-R] file object(s)";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return usage_of(gedp, argv[0], usage, GED_HELP);

    int flat = 0;
    if (_ged_flag_option(gedp, argc, argv, 'R', &flat) != GED_OK) return GED_ERROR;
    // zu_optind now points at the file name, and at least one object must follow. For "keep -R
    // out.g a b" it is 2, which leaves three words.
    if (argc - zu_optind < 2) {
        zu_vls_printf(gedp->ged_result, "ERROR: missing file or object names\n");
        return usage_of(gedp, argv[0], usage, GED_ERROR);
    }
    const int first = zu_optind;
    const char *file = argv[first];
    struct db_i *dbip = gedp->dbip;

    // Writing into the open database's own file through a second handle would corrupt it.
    if (_ged_same_file(file, dbip->dbi_filename)) {
        zu_vls_printf(gedp->ged_result, "%s: '%s' is the open database\n", argv[0], file);
        return GED_ERROR;
    }
    // write takes a count above zero to mean already written, so the real reference counts must be
    // cleared first. This comes after the argument checks, so the returns above need no recount.
    for (int h = 0; h < RT_DBNHASH; ++h)
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next) dp->d_nref = 0;

    struct rt_wdb *target = nullptr;
    // A file that opens is appended to; if it does not open, a new one is created with the same
    // format version as the open database.
    if (struct db_i *new_dbip = db_open(file, "rw")) {
        // Objects are not mixed between format versions; an existing target has to match.
        if (db_version(new_dbip) != db_version(dbip)) {
            zu_vls_printf(gedp->ged_result, "%s: File format mismatch between '%s' and '%s'\n",
                          argv[0], file, dbip->dbi_filename);
            db_close(new_dbip);
            db_update_nref(dbip);
            return GED_ERROR;
        }
        target = wdb_dbopen(new_dbip, RT_WDB_TYPE_DB_DISK);
        if (!target || db_dirbuild(new_dbip) < 0) {
            zu_vls_printf(gedp->ged_result, "%s:  Error opening '%s'\n", argv[0], file);
            db_close(new_dbip);
            db_update_nref(dbip);
            return GED_ERROR;
        }
        zu_vls_printf(gedp->ged_result, "%s:  Appending to '%s'\n", argv[0], file);
    } else {
        target = wdb_fopen_v(file, db_version(dbip));
        if (!target) {
            zu_vls_printf(gedp->ged_result, "%s command was unable to create file '%s'\n", argv[0],
                          file);
            db_update_nref(dbip);
            return GED_ERROR;
        }
    }

    std::string title = dbip->dbi_title ? dbip->dbi_title : "";
    // The prefix is added once: "Tank" becomes "Parts of: Tank", and keeping from that file again
    // leaves the title as it is. A title shorter than the prefix compares as different and gets
    // it.
    if (title.compare(0, std::strlen(kTitlePrefix), kTitlePrefix) != 0) title = kTitlePrefix + title;
    // This replaces the title of an existing target too, not just that of a new one.
    if (db_update_ident(target->wdb_dbip, title.c_str(), dbip->dbi_local2base) < 0) {
        perror("fwrite");
        zu_vls_printf(gedp->ged_result, "db_update_ident() failed\n");
        wdb_close(target);
        db_update_nref(dbip);
        return GED_ERROR;
    }

    KeepRun run{dbip, target, gedp->ged_result, {}};
    for (int k = first + 1; k < argc; ++k) {
        struct directory *dp = db_lookup(dbip, argv[k], 1);
        // An unknown name does not stop the run; the remaining objects are still kept.
        if (!dp) continue;
        if (flat)
            run.write(dp);
        else
            run.walk(dp);
    }
    wdb_close(target);
    // The reference counts served as visit counts; they are recounted.
    db_update_nref(dbip);
    return GED_OK;
}

int ged_dump_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "file.g";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return usage_of(gedp, argv[0], usage, GED_HELP);
    // Only one file name is accepted, because the whole database is written and there are no
    // objects to choose.
    if (argc != 2) return usage_of(gedp, argv[0], usage, GED_ERROR);
    // Creating the file would empty the open database when it is the same file.
    if (_ged_same_file(argv[1], gedp->dbip->dbi_filename)) {
        zu_vls_printf(gedp->ged_result, "dump: %s: cannot create (it is the open database)",
                      argv[1]);
        return GED_ERROR;
    }
    struct rt_wdb *op = wdb_fopen(argv[1]);
    if (!op) {
        zu_vls_printf(gedp->ged_result, "dump: %s: cannot create", argv[1]);
        return GED_ERROR;
    }
    // The status is saved so that the handle is closed whether or not the dump succeeded.
    const int rc = db_dump(op, gedp->dbip);
    wdb_close(op);
    if (rc < 0) {
        zu_vls_printf(gedp->ged_result, "dump: %s: db_dump() error", argv[1]);
        return GED_ERROR;
    }
    return GED_OK;
}

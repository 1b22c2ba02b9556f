// open, opendb, reopen: attach a database file to the context.

#include <cstring>

#include <geocmd/ged.h>
#include <geocmd/dbi_state.h>
#include <geocmd/plugin.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/vls.h>
#include <zv/lod.h>
#include <zv/view.h>

#include "ged_private.h"

namespace {

// -f: treat a v4 file as byte-flipped and read-only.
void flip_endian(struct ged *gedp, struct db_i *dbip, const char *filename) {
    // Any version other than 4 leaves the handle as it was. The open still goes ahead, and the
    // warning is the only sign that the option had no effect.
    if (db_version(dbip) != 4) {
        zu_vls_printf(gedp->ged_result,
                      "WARNING: [%s] is not a v4 database.  The -f option will be ignored.\n",
                      filename);
        return;
    }
    // The sign of dbi_version carries the flipped state. Negating a value that is already negative
    // would undo the flip, so this case has to return before the negation below.
    if (dbip->i->dbi_version < 0) {
        zu_vls_printf(gedp->ged_result,
                      "Database [%s] was already (perhaps automatically) flipped, -f is "
                      "redundant.\n",
                      filename);
        return;
    }
    zu_vls_printf(gedp->ged_result,
                  "Treating [%s] as a binary-incompatible v4 geometry database.\n", filename);
    zu_vls_printf(gedp->ged_result, "Endianness flipped.  Converting to READ ONLY.\n");
    dbip->i->dbi_version = -dbip->i->dbi_version;
    dbip->dbi_read_only = 1;
}

}  // namespace

// The new file is opened, and flipped on request, before the current database is closed, so a
// failed open leaves the context with the database it had. After the swap the drawing state, the
// level-of-detail cache and the view's unit factors are brought in line with the new handle.
int ged_opendb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || !gedp->ged_result) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);

    // The command word alone is a query, which succeeds even when nothing is open.
    if (argc == 1) {
        if (gedp->dbip)
            zu_vls_printf(gedp->ged_result, "%s", gedp->dbip->dbi_filename);
        else
            zu_vls_printf(gedp->ged_result, "No database currently open.");
        return GED_OK;
    }

    struct zu_vls base = ZU_VLS_EMPTY;
    zu_path_component(&base, argv[0], ZU_PATH_COMPONENT_BASE);
    bool reopen = std::strcmp(zu_vls_cstr(&base), "reopen") == 0;
    zu_vls_free(&base);
    if (reopen) {
        zu_vls_printf(gedp->ged_result, "%s filename", argv[0]);
        return GED_ERROR;
    }

    // -c is the default and nothing turns it off, so -o never stops the creation of a missing
    // file; it is accepted and listed.
    int create = 0, flip = 0, help = 0, open_only = 0;
    struct zu_opt_desc d[] = {
        {"c", "create", "", nullptr, &create,
         "Creates a new database if not already extant (default)."},
        {"f", "flip-endian", "", nullptr, &flip,
         "Opens file as a binary-incompatible v4 geometry database."},
        {"h", "help", "", nullptr, &help, "Print help."},
        {"o", "open", "", nullptr, &open_only,
         "Do not force creation of non-extant database.  Overridden by -c."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    const char **args = argv + 1;
    int remaining = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), args, d);
    // Exactly one word may be left once the options are taken out. No filename, two filenames or a
    // negative result from the parser all end in the help text.
    if (remaining != 1) {
        zu_vls_printf(gedp->ged_result, "%s ", argv[0]);
        _ged_cmd_help(gedp, "[options] [filename]\n", d);
        return GED_ERROR;
    }
    const char *filename = args[0];

    struct db_i *new_dbip = _ged_open_dbip(filename, 0);
    if (!new_dbip) {
        zu_vls_printf(gedp->ged_result, "ged_opendb_core: failed to open %s\n", filename);
        ged_clbk_func f = nullptr;
        void *data = nullptr;
        // The callback registered for opendb gets the filename as its argv[0]. Its result is not
        // used, and the command returns GED_ERROR either way.
        if (ged_clbk_get(&f, &data, gedp, "opendb", 1) == GED_OK && f) {
            const char *cb_argv[] = {filename, nullptr};
            f(1, cb_argv, gedp, data);
        }
        return GED_ERROR;
    }

    if (flip) flip_endian(gedp, new_dbip, filename);

    // This has to run before the assignment below: closing acts on whatever gedp->dbip holds, so
    // afterwards it would close the new handle.
    if (gedp->dbip) {
        const char *close_argv[] = {"closedb", nullptr};
        vud_odov(gedp, 1, close_argv);
    }
    gedp->dbip = new_dbip;

    // Drawing through the drawing state: its mirror of the new database and the database's
    // mesh level-of-detail cache. What an earlier database left behind is released first.
    if (gedp->ged_new_draw) {
        if (gedp->ged_lod_ctx) zv_mesh_lod_context_destroy(gedp->ged_lod_ctx);
        gedp->ged_lod_ctx = zv_mesh_lod_context_create(filename);
        delete gedp->dbi_state;
        // The state is built from the context, so gedp->dbip must already point to the new
        // database here.
        gedp->dbi_state = new DbiState(gedp);
    }

    if (gedp->ged_current_view) {
        // The view keeps its own copies of the unit factors, which would otherwise still be those
        // of the previous database.
        gedp->ged_current_view->gv_local2base = new_dbip->dbi_local2base;
        gedp->ged_current_view->gv_base2local = new_dbip->dbi_base2local;
    }
    return GED_OK;
}

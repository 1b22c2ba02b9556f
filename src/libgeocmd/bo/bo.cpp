// bo: moving the elements of a uniform binary object in from a raw file (-i) and out to one (-o).

#include <stdio.h>
#include <string.h>

#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// The major types of the binary kinds have bit 3 or bit 4 set.
constexpr int kBinaryKinds = 0x18;

const char *const kUsage = "{-i major_type minor_type | -o} dest source";

// The minor type of an element letter, or -1.
int minor_of(const char *letters) {
    static const struct {
        char letter;
        int minor;
    } table[] = {{'f', 2},  {'d', 3},  {'c', 12}, {'s', 13}, {'i', 14},
                 {'l', 15}, {'C', 4},  {'S', 5},  {'I', 6},  {'L', 7}};
    if (strlen(letters) != 1) return -1;
    for (const auto &t : table)
        if (t.letter == letters[0]) return t.minor;
    return -1;
}

int import_file(struct ged *gedp, const char *major, const char *minor, const char *dest,
                const char *source) {
    if (major[0] != 'u') {
        zu_vls_printf(gedp->ged_result, "Unrecognized major type: %s", major);
        return GED_ERROR;
    }
    const int type = minor_of(minor);
    if (type < 0) {
        zu_vls_printf(gedp->ged_result, "Unrecognized minor type: %s", minor);
        return GED_ERROR;
    }
    if (db_lookup(gedp->dbip, dest, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", dest);
        return GED_ERROR;
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp || rt_mk_binunif(wdbp, dest, source, (unsigned int)type, 0) != 0) {
        zu_vls_printf(gedp->ged_result, "Error creating %s", dest);
        return GED_ERROR;
    }
    return GED_OK;
}

int export_file(struct ged *gedp, const char *dest, const char *source) {
    struct directory *dp = db_lookup(gedp->dbip, source, 1);
    if (!dp) return GED_ERROR;
    if (!(dp->d_major_type & kBinaryKinds)) {
        zu_vls_printf(gedp->ged_result, "%s is not a binary object", source);
        return GED_ERROR;
    }
    if (dp->d_major_type != DB5_MAJORTYPE_BINARY_UNIF) {
        zu_vls_printf(gedp->ged_result, "source must be a uniform binary object");
        return GED_ERROR;
    }
    FILE *fp = fopen(dest, "w+b");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "Error: cannot open file %s for writing", dest);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Error reading %s from database", source);
        fclose(fp);
        return GED_ERROR;
    }
    int ret = GED_OK;
    auto *bip = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
    if (!bip || bip->count == 0 || !bip->data) {
        zu_vls_printf(gedp->ged_result, "%s has no contents", source);
        ret = GED_ERROR;
    } else {
        const size_t bytes = (size_t)bip->count * db5_type_sizeof_h_binu((int)bip->type);
        if (fwrite(bip->data, 1, bytes, fp) != bytes) {
            zu_vls_printf(gedp->ged_result, "Error writing contents to file");
            ret = GED_ERROR;
        }
    }
    rt_db_free_internal(&intern);
    if (fclose(fp) != 0 && ret == GED_OK) {
        zu_vls_printf(gedp->ged_result, "Error writing contents to file");
        ret = GED_ERROR;
    }
    return ret;
}

}  // namespace

int ged_bo_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], kUsage, GED_HELP);
    if (db_version(gedp->dbip) < 5) {
        zu_vls_printf(gedp->ged_result,
                      "This is an older database version.\nIt does not support binary "
                      "objects.Use \"tarnwick\" to upgrade this database to the current "
                      "version.\n");
        return GED_ERROR;
    }
    bool in = false, out = false;
    zu_optind = 1;
    const int opterr = zu_opterr;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "iou:")) != -1) {
        if (c == 'i') {
            in = true;
        } else if (c == 'o') {
            out = true;
        } else {
            zu_vls_printf(gedp->ged_result, "Unrecognized option - %c", c == '?' ? zu_optopt : c);
            zu_opterr = opterr;
            return GED_ERROR;
        }
    }
    zu_opterr = opterr;
    const int rest = argc - zu_optind;
    const char **args = argv + zu_optind;
    if (in == out || (in && rest != 4) || (out && rest != 2))
        return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
    if (in) return import_file(gedp, args[0], args[1], args[2], args[3]);
    return export_file(gedp, args[0], args[1]);
}

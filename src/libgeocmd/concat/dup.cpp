// dup: which names of another database file, optionally prefixed, clash with the open one.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_private.h"

namespace {

// The state of one run. The prefix itself lives in the writer handle (wdb_prestr); its length
// and the duplicate count are kept here.
struct DupState {
    struct db_i *dbip;      // the open database
    struct rt_wdb *wdbp;    // its writer handle
    size_t prefix_len = 0;  // characters of the prefix used
    int count = 0;          // duplicates found
    struct directory **table = nullptr;
    size_t capacity = 0;  // entries the table holds
    size_t used = 0;

    void test(const std::string &name) {
        struct directory *dp = db_lookup(dbip, name.c_str(), 0);
        if (!dp) return;
        ++count;
        // A damaged file may repeat a name: the table never grows past its size.
        if (used < capacity) table[used++] = dp;
    }
};

void scan5(struct db_i *, const struct db5_raw_internal *rip, b_off_t addr, void *data) {
    auto *st = static_cast<DupState *>(data);
    if (rip->h_dli == DB5HDR_HFLAGS_DLI_HEADER_OBJECT || rip->h_dli == DB5HDR_HFLAGS_DLI_FREE_STORAGE)
        return;
    if (addr == 0 || !rip->name.ext_buf || rip->name.ext_nbytes == 0) return;
    if (rip->major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY && rip->minor_type == 0) return;
    std::string name(reinterpret_cast<const char *>(rip->name.ext_buf),
                     strnlen(reinterpret_cast<const char *>(rip->name.ext_buf), rip->name.ext_nbytes));
    st->test(zu_vls_cstr(&st->wdbp->wdb_prestr) + name);
}

int scan4(struct db_i *, const char *name, b_off_t, size_t, int, void *data) {
    auto *st = static_cast<DupState *>(data);
    std::string joined(zu_vls_cstr(&st->wdbp->wdb_prestr), st->prefix_len);
    joined += name ? name : "";
    if (joined.size() > RT_NAMESIZE) joined.resize(RT_NAMESIZE);
    st->test(joined);
    return 0;
}

}  // namespace

int ged_dup_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "file.g prefix";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    if (argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    DupState st;
    st.dbip = dbip;
    st.wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!st.wdbp) return GED_ERROR;
    const int v4 = db_version(dbip) < 5;
    zu_vls_strcpy(&st.wdbp->wdb_prestr, argc == 3 ? argv[2] : "");
    st.prefix_len = zu_vls_strlen(&st.wdbp->wdb_prestr);
    if (v4 && st.prefix_len > 12) {
        st.prefix_len = 12;
        zu_vls_trunc(&st.wdbp->wdb_prestr, 12);
    }

    struct db_i *other = db_open(argv[1], "r");
    if (!other) {
        perror(argv[1]);
        zu_vls_printf(gedp->ged_result, "dup: Cannot open geometry database file %s", argv[1]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "\n*** Comparing %s with %s for duplicate names\n",
                  dbip->dbi_filename, argv[1]);
    if (st.prefix_len)
        zu_vls_printf(gedp->ged_result, "  For comparison, all names in %s were prefixed with: %s\n",
                      argv[1], zu_vls_cstr(&st.wdbp->wdb_prestr));

    st.capacity = db_directory_size(dbip) + 1;
    st.table = static_cast<struct directory **>(
        zu_calloc(st.capacity, sizeof(struct directory *), "dup directory table"));
    const int rc = db_version(other) < 5 ? db_scan(other, scan4, 0, &st)
                                         : db5_scan(other, scan5, &st);
    if (rc < 0) {
        zu_vls_printf(gedp->ged_result, "dup: db_scan failure");
        zu_free(st.table, "dup directory table");
        db_close(other);
        return GED_ERROR;
    }
    rt_mempurge(&other->i->dbi_free_map);
    _ged_vls_col_pr4v(gedp->ged_result, st.table, st.used, 0, 0);
    zu_vls_printf(gedp->ged_result, "\n -----  %d duplicate names found  -----", st.count);
    zu_free(st.table, "dup directory table");
    db_close(other);
    return GED_OK;
}

// Fuzz target: arbitrary bytes used as the region-id rule file of an instance prepared from a
// small database: one wheel region used twice and a hull region, each over an ARB8 box.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdint>

#include "fuzz_input.h"

namespace {

// Stores a unit cube whose low corner is (x, 0, 0).
void put_box(struct db_i *dbip, const char *name, double x) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    // The corners go round the z = 0 face, then round z = 1 in the same order, so corner i + 4
    // lies directly above corner i. With x = 5, corner 6 is (6, 1, 1).
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++) {
        arb->pt[i][0] = x + pick[i][0];
        arb->pt[i][1] = pick[i][1];
        arb->pt[i][2] = pick[i][2];
    }
    wdb_export(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), name, arb, ID_ARB8, 1.0);
}

// Parses the tree text into a combination, serialises that into ext and stores the bytes under
// name. The internal form can be freed before the write because ext already holds the converted
// record.
void put_comb(struct db_i *dbip, const char *name, const char *tree, bool region, int id) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    c->tree = db_tree_parse(&msg, tree);
    zu_vls_free(&msg);
    c->region_flag = region ? 1 : 0;
    c->region_id = id;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name, &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name,
                        RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION);
    zu_free_external(&ext);
}

struct db_i *database() {
    // Built on the first call and then shared by all inputs; only the rt_i made from it is new for
    // each one.
    static struct db_i *dbip = [] {
        struct db_i *d = db_create_inmem();
        put_box(d, "w.s", 0);
        put_box(d, "h.s", 5);
        put_comb(d, "w.r", "l w.s", true, 100);
        put_comb(d, "hull.r", "l h.s", true, 200);
        // The matrix is row by row, so the 2 shifts the second use of w.r along x: the wheels span
        // x 0 to 1 and 2 to 3, clear of the hull at 5 to 6.
        put_comb(d, "wheel.c", "u {l w.r} {l w.r {1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1}}", false, 0);
        put_comb(d, "top", "u {l wheel.c} {l hull.r}", false, 0);
        return d;
    }();
    return dbip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const char *path = fuzz::write_input("fuzz_rt_regionfix", data, size);
    if (!path) return 0;
    struct rt_i *rtip = rt_new_rti(database());
    // Must be set before the prep below, which is skipped if the tree fails to load.
    rtip->rti_region_fix_file = const_cast<char *>(path);
    if (rt_gettree(rtip, "top") == 0) rt_prep_parallel(rtip, 1);  // applies the rule file
    // The path was not allocated for rtip, so it is detached before the instance is freed.
    rtip->rti_region_fix_file = nullptr;
    rt_free_rti(rtip);
    return 0;
}

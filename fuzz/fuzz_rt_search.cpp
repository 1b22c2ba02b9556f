// Fuzz target: arbitrary search expressions, under every flag combination, through both search
// engines over a small fixed database with shared members, a region, a repeated member, a
// cyclic combination, a missing member and one object of every stored kind.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "sample_objects.h"

namespace {

void put_arb(struct rt_wdb *w, const char *name, double size) {
    auto *arb = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "fuzz arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb->pt[i][k] = c[i][k] * size;
    if (wdb_export(w, name, arb, ID_ARB8, 1.0) != 0) abort();
}

void put_comb(struct rt_wdb *w, const char *name, const char *tree, bool region) {
    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    c->tree = db_tree_parse(&msg, tree);
    zu_vls_free(&msg);
    if (!c->tree) abort();
    c->region_flag = region ? 1 : 0;
    c->region_id = region ? 1000 : 0;
    if (wdb_put_internal(w, name, &ip, 1.0) != 0) abort();
}

struct db_i *fixture() {
    static struct db_i *dbip = [] {
        struct db_i *d = db_create_inmem();
        struct rt_wdb *w = wdb_dbopen(d, RT_WDB_TYPE_DB_INMEM);
        put_arb(w, "a", 1);
        put_arb(w, "b", 2);
        put_arb(w, "c;x {}", 3);
        put_comb(w, "g1", "u {l a} {l b {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}", false);
        put_comb(w, "g2", "- {u {l g1} {l a}} {l {c;x {}}}", false);
        put_comb(w, "r1", "+ {l g1} {l g2}", true);
        put_comb(w, "loop", "u {l loop} {l missing}", false);
        put_comb(w, "top", "u {u {l r1} {l g2}} {l loop}", false);
        // One object of every stored kind, so that -type, -param and -attr meet each; their
        // region sits below a combination.
        for (const fuzz::SampleKind &k : fuzz::sample_kinds()) {
            struct rt_db_internal ip;
            fuzz::make_sample(k, &ip);
            if (wdb_put_internal(w, k.name, &ip, 1.0) != 0) abort();
        }
        put_comb(w, "assembly", "u {l region} {l g1}", false);
        db_update_nref(d);
        return d;
    }();
    return dbip;
}

int exec_cb(int argc, const char **argv, void *c1, void *) {
    // Reads every word, as a real callback would.
    size_t n = 0;
    for (int i = 0; i < argc; i++) n += strlen(argv[i]);
    return (n + (size_t)(uintptr_t)c1) % 3 != 0;
}

int old_exec_cb(int argc, const char **argv, void *data) { return exec_cb(argc, argv, data, nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 1 || size > 512) return 0;
    struct db_i *dbip = fixture();
    const int flags = data[0] & 0xf;
    std::string expr(reinterpret_cast<const char *>(data + 1), size - 1);
    expr = expr.c_str();  // up to the first NUL

    struct zu_ptbl results;
    memset(&results, 0, sizeof(results));
    int n = db_search(&results, flags, expr.c_str(), 0, nullptr, dbip, exec_cb, nullptr, nullptr);
    if (n < -1) abort();
    db_search_free(&results);

    struct db_search_context *ctx = db_search_context_create();
    db_search_register_exec(ctx, old_exec_cb);
    memset(&results, 0, sizeof(results));
    int o = db_search_old(&results, flags, expr.c_str(), 0, nullptr, dbip, ctx);
    if (o < -1) abort();
    db_search_free(&results);
    db_search_context_destroy(ctx);
    return 0;
}

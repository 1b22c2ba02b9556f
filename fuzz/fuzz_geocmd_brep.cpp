// The brep command on an in-memory database holding box (the B-rep of an ARB8), cyl (the B-rep
// of an rcc) and cyl.0 (a one-face plate of cyl). The first byte chooses the object, the second
// the subcommand; the rest is cut into words at NUL bytes (index lists, numbers, plate-mode
// texts, nested rows with any counts). Subcommands that write files are left out, but for pick,
// whose F and V rows write "tree.plot3" into the working folder.
//
// Checks: every run returns 0 or 1, and every object of the database reads back afterwards.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <brepkit/brep.h>
#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>

#include "brep_private.h"

namespace {

constexpr size_t kMaxWords = 24;
const char *const kObjects[] = {"box", "cyl", "cyl.0"};
const char *const kSubcommands[] = {"info",       "valid",      "repair", "topo",  "geo",
                                    "split",      "plate_mode", "solid",  "flip",  "shrink_surfaces",
                                    "selection",  "intersect",  "brep",   "pick",  "plot",
                                    "nosuch"};

void write_brep_of(rt_wdb *w, db_i *dbip, const char *from, const char *name) {
    directory *dp = db_lookup(dbip, from, 0);
    rt_db_internal intern;
    if (!dp || rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) abort();
    zn_tol tol{ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 1 - 1e-6};
    ON_Brep *b = nullptr;
    intern.idb_functab->ft_brep(&b, &intern, &tol);
    rt_db_free_internal(&intern);
    if (!b || mk_brep(w, name, b) != 0) abort();
    delete b;
}

// The B-reps of the database, made once and copied into every run's database.
struct ged *fresh_context() {
    setenv("GED_NO_PLUGIN_SCAN", "1", 1);
    struct ged *g = ged_open("inmem", "0x0", 0);
    if (!g) abort();
    rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_INMEM);
    const fastf_t pts[24] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0,
                             0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
    const point_t base = {30, 0, 0};
    const vect_t h = {0, 0, 10};
    if (mk_arb8(w, "box.arb", pts) != 0 || mk_rcc(w, "cyl.rcc", base, h, 4) != 0) abort();
    write_brep_of(w, g->dbip, "box.arb", "box");
    write_brep_of(w, g->dbip, "cyl.rcc", "cyl");
    const char *split[] = {"brep", "cyl", "split", "-O", "0", nullptr};
    if (brep_command(g, 5, split) != 0) abort();
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    std::vector<std::string> words;
    std::string word;
    for (size_t k = 2; k < size && words.size() < kMaxWords; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[k]));
        }
    }
    if (!word.empty() && words.size() < kMaxWords) words.push_back(word);

    struct ged *g = fresh_context();
    std::vector<const char *> argv = {"brep", kObjects[data[0] % 3],
                                      kSubcommands[data[1] % (sizeof(kSubcommands) / sizeof(*kSubcommands))]};
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int ret = brep_command(g, static_cast<int>(argv.size() - 1), argv.data());
    if (ret != 0 && ret != 1) abort();

    // Every object reads back.
    for (const char *name : {"box", "cyl", "cyl.0", "box.arb", "cyl.rcc"}) {
        directory *dp = db_lookup(g->dbip, name, 0);
        if (!dp) abort();
        rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, g->dbip, nullptr) < 0) abort();
        rt_db_free_internal(&intern);
    }
    ged_close(g);
    return 0;
}

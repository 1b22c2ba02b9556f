#pragma once
// The setting of the ray-query engine's fuzz target, shared with the seed generator: a scratch
// folder that is the data root (ZARVIK_ROOT) with the engine's default format file, and in it the
// database "db/boxes.g" of three unit-section boxes: region A over x in [0, 1] (id 1), B over
// [2, 3] (id 2) and C over [0.5, 1.5] (id 3), which overlaps A and runs into the gap between A and
// B. The boxes span [0, 1] in y and z.

#include <dbwrite/wdb.h>
#include <measure/vedu.h>
#include <stdlib.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/list.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"

namespace fuzz_vedu {

struct Setting {
    std::string dir;         ///< the scratch folder; empty when it could not be made
    struct db_i *dbip = nullptr;  ///< the box database, opened for reading, its directory built
};

inline void region(rt_wdb *w, const char *name, const char *member, int id) {
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(member, &head, nullptr, WMOP_UNION);
    mk_comb(w, name, &head, 1, nullptr, nullptr, nullptr, id, 0, 1, 100, 0, 0, 0);
}

// Makes a new setting under "/tmp/<tag>_XXXXXX" with a copy of the format file `default_nrt`
// and points ZARVIK_ROOT at it.
inline Setting make_setting(const char *tag, const char *default_nrt) {
    namespace fs = std::filesystem;
    Setting s;
    s.dir = fuzz::scratch_folder(tag);
    std::error_code ec;
    if (s.dir.empty() || !fs::create_directories(s.dir + "/share/vedu", ec) ||
        !fs::create_directories(s.dir + "/db", ec) ||
        !fs::copy_file(default_nrt, s.dir + "/share/vedu/default.nrt", ec)) {
        s.dir.clear();
        return s;
    }
    setenv("ZARVIK_ROOT", s.dir.c_str(), 1);

    const std::string db = s.dir + "/db/boxes.g";
    db_i *d = db_create(db.c_str(), 5);
    if (!d) return s;
    rt_wdb *w = wdb_dbopen(d, RT_WDB_TYPE_DB_DISK);
    const struct {
        const char *solid, *region;
        double x0, x1;
    } boxes[] = {{"A.s", "A", 0, 1}, {"B.s", "B", 2, 3}, {"C.s", "C", 0.5, 1.5}};
    int id = 1;
    for (const auto &b : boxes) {
        const point_t lo = {b.x0, 0, 0}, hi = {b.x1, 1, 1};
        mk_rpp(w, b.solid, lo, hi);
        region(w, b.region, b.solid, id++);
    }
    db_close(d);
    // An opened database knows its objects once its directory is built.
    s.dbip = db_open(db.c_str(), "r");
    if (s.dbip && db_dirbuild(s.dbip) != 0) {
        db_close(s.dbip);
        s.dbip = nullptr;
    }
    return s;
}

// The text of the engine's channels, which reaches a caller only through hooks.
struct Channels {
    std::string out, msg, err;
};

template <int Type, std::string Channels::*To>
void take(struct vedu_state *ns, void *ch) {
    struct zu_vls text = ZU_VLS_EMPTY;
    vedu_log(&text, ns, Type);
    static_cast<Channels *>(ch)->*To += zu_vls_cstr(&text);
    zu_vls_free(&text);
}

// Collects the output, message and error text of an engine into `ch` (its user data).
inline void listen(struct vedu_state *ns, Channels *ch) {
    vedu_udata(ns, ch);
    vedu_hook(ns, take<VEDU_OUT, &Channels::out>, VEDU_OUT);
    vedu_hook(ns, take<VEDU_MSG, &Channels::msg>, VEDU_MSG);
    vedu_hook(ns, take<VEDU_ERR, &Channels::err>, VEDU_ERR);
}

}  // namespace fuzz_vedu

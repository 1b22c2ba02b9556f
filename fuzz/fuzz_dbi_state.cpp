// The database drawing state over a small in-memory database that the input describes, kept
// current through its change sets, and asked about paths the input names.
//
// The input is lines of words:
//   o NAME                 a box
//   c NAME [OP]MEMBER ...  a combination (OP one of u - +, union when absent); members may be
//                          missing, repeated or lead back to the combination
//   a NAME KEY VALUE       an attribute (region, region_id, inherit, color, rgb, ...)
//   =                      build the drawing state; the lines after it are changes and queries
//   + NAME | ~ NAME [OP]MEMBER ... | - NAME   add a box, rewrite a combination, remove an object
//   ? PATH                 digest, print, colour and bound the path
//   t                      the top objects and the dump

#include <math.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/color.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "fuzz_input.h"

namespace {

// Few objects: walks over every path below the tops grow with the number of paths, which a
// deep chain of shared combinations makes exponential in the number of objects.
constexpr size_t kMaxLines = 200;
constexpr size_t kMaxObjects = 24;
constexpr size_t kMaxWords = 24;
constexpr size_t kMaxWord = 40;

std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w && out.size() < kMaxWords) out.push_back(w.substr(0, kMaxWord));
    return out;
}

void write_box(struct rt_wdb *wdbp, const std::string &name) {
    const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
    mk_rpp(wdbp, name.c_str(), lo, hi);
}

void write_comb(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    for (size_t i = 2; i < w.size(); ++i) {
        std::string m = w[i];
        int op = 'u';
        if (m.size() > 1 && (m[0] == '-' || m[0] == '+' || m[0] == 'u')) {
            op = m[0];
            m = m.substr(1);
        }
        mk_addmember(m.c_str(), &head, nullptr, op);
    }
    mk_comb(wdbp, w[1].c_str(), &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&head);
}

void query(DbiState &s, const std::string &text) {
    std::vector<unsigned long long> p = s.digest_path(text.c_str());
    s.valid_hash_path(p);
    s.pathstr(p, 0);
    s.pathstr(p, 1);
    struct zu_vls v = ZU_VLS_EMPTY;
    s.print_path(&v, p, 0, 1);
    zu_vls_free(&v);
    struct zu_color c;
    s.path_color(&c, p);
    s.path_is_subtraction(p);
    mat_t m;
    s.get_path_matrix(m, p);
    point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    s.get_path_bbox(&lo, &hi, p);
    if (p.size() > 1) s.bool_op(p[0], p[1]);
    s.path_hash(p, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    struct db_i *dbip = db_open_inmem();
    if (!dbip) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    struct ged *gedp = ged_create();
    gedp->dbip = dbip;
    DbiState *s = nullptr;

    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::string line;
    size_t lines = 0;
    size_t objects = 0;
    while (std::getline(in, line) && lines++ < kMaxLines) {
        const std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        const std::string &op = w[0];
        if (op == "=" && !s) {
            s = new DbiState(gedp);
            continue;
        }
        const bool room = objects < kMaxObjects;
        if (!s) {
            if (op == "o" && w.size() > 1 && room) {
                write_box(wdbp, w[1]);
                ++objects;
            }
            if (op == "c" && w.size() > 1 && room) {
                write_comb(wdbp, w);
                ++objects;
            }
            if (op == "a" && w.size() > 3)
                db5_update_attribute(w[1].c_str(), w[2].c_str(), w[3].c_str(), dbip);
            continue;
        }
        // Changes are recorded the way a host records them, then applied at once
        if (op == "+" && w.size() > 1 && room && !db_lookup(dbip, w[1].c_str(), 0)) {
            write_box(wdbp, w[1]);
            ++objects;
            if (struct directory *dp = db_lookup(dbip, w[1].c_str(), 0)) s->added_dps.insert(dp);
            s->update();
        } else if (op == "~" && w.size() > 1) {
            struct directory *old = db_lookup(dbip, w[1].c_str(), 0);
            if (old && !(old->d_flags & RT_DIR_COMB)) continue;
            if (!old && !room) continue;
            if (!old) ++objects;
            write_comb(wdbp, w);
            if (struct directory *dp = db_lookup(dbip, w[1].c_str(), 0))
                (old ? s->changed_dps : s->added_dps).insert(dp);
            s->update();
        } else if (op == "-" && w.size() > 1) {
            struct directory *dp = db_lookup(dbip, w[1].c_str(), 0);
            if (!dp) continue;
            const unsigned long long h = zu_data_hash(dp->d_namep, strlen(dp->d_namep));
            s->removed_hashes.insert(h);
            s->removed_names[h] = dp->d_namep;
            db_delete(dbip, dp);
            db_dirdelete(dbip, dp);
            s->update();
        } else if (op == "?") {
            query(*s, w.size() > 1 ? w[1] : std::string());
        } else if (op == "t") {
            s->tops(true);
            struct zu_vls v = ZU_VLS_EMPTY;
            s->print_dbi_state(&v, true);
            zu_vls_free(&v);
        }
    }

    delete s;
    gedp->dbip = nullptr;
    ged_destroy(gedp);
    db_close(dbip);
    return 0;
}

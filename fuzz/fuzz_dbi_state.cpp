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

#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <zu/color.h>
#include <zu/vls.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

namespace {

// Few objects: walks over every path below the tops grow with the number of paths, which a
// deep chain of shared combinations makes exponential in the number of objects.
constexpr size_t kMaxLines = 200;
constexpr size_t kMaxObjects = 24;
constexpr size_t kMaxWords = 24;
constexpr size_t kMaxWord = 40;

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
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;
    DbiState *s = nullptr;

    for (const std::vector<std::string> &w :
         fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord)) {
        const std::string &op = w[0];
        if (op == "=" && !s) {
            s = new DbiState(db.gedp());
            continue;
        }
        if (!s) {
            if (op == "a" && w.size() > 3)
                db5_update_attribute(w[1].c_str(), w[2].c_str(), w[3].c_str(), db.dbip());
            else
                db.define(w);
            continue;
        }
        if (db.change(*s, w)) continue;
        if (op == "?") {
            query(*s, w.size() > 1 ? w[1] : std::string());
        } else if (op == "t") {
            s->tops(true);
            struct zu_vls v = ZU_VLS_EMPTY;
            s->print_dbi_state(&v, true);
            zu_vls_free(&v);
        }
    }

    delete s;
    return 0;
}

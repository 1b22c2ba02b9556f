// Geometry specifiers of the edit command: any text read as a specifier, without and with a
// drawing state over a small database, and the selected paths of that database (object names
// joined by "/") read back as specifiers.
//
// The input is lines: "o NAME" and "c NAME [OP]MEMBER ..." lines of fuzz_db_lines.h describe
// the database; every other line, whole and as it stands, is a specifier text.

#include <geocmd/dbi_state.h>
#include <geocmd/edit.h>
#include <string.h>
#include <tracer/db.h>
#include <zu/hash.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 64;
constexpr size_t kMaxObjects = 16;
constexpr size_t kMaxText = 256;

unsigned long long hash_of(const char *name) {
    return zu_data_hash(name, strlen(name));
}

// Parses a text both ways and checks what a valid result promises.
void parse_both(struct ged *gedp, DbiState *s, const std::string &text) {
    ged_geom_spec spec;
    if (edit_parse_specifier(&spec, text.c_str(), gedp, nullptr) && !spec.is_dot) {
        if (!spec.dp || spec.hpath.size() != 1) __builtin_trap();
    }
    if (edit_parse_specifier(&spec, text.c_str(), gedp, s) && !spec.is_dot) {
        if (spec.hpath.empty()) __builtin_trap();
        if (spec.hpath.size() == 1 && spec.dp != s->get_hdp(spec.hpath[0])) __builtin_trap();
        if (spec.hpath.size() > 1 && spec.dp) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;

    // The database lines and the specifier texts
    std::vector<std::string> texts;
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t start = 0, lines = 0;
    while (start <= all.size() && lines++ < kMaxLines) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, std::min(end - start, kMaxText));
        std::vector<std::string> w = fuzz::words_of(line, 16, 40);
        if (w.empty() || !db.define(w)) texts.push_back(line);
        start = end + 1;
    }

    DbiState *s = new DbiState(db.gedp());
    for (const std::string &t : texts) parse_both(db.gedp(), s, t);

    // Every object and every member path of a combination selected, then read back
    ZSelectState *sel = s->default_selection;
    for (int i = 0; i < RT_DBNHASH; ++i) {
        for (struct directory *dp = db_dirptr(db.dbip(), i); dp; dp = dp->d_next) {
            std::vector<unsigned long long> top{hash_of(dp->d_namep)};
            sel->select_hpath(top);
            auto kids = s->child_lists.find(top[0]);
            if (kids == s->child_lists.end()) continue;
            for (unsigned long long c : kids->second) {
                std::vector<unsigned long long> p{top[0], c};
                sel->select_hpath(p);
            }
        }
    }
    for (const std::string &p : sel->list_selected_paths()) parse_both(db.gedp(), s, p);
    delete s;
    return 0;
}

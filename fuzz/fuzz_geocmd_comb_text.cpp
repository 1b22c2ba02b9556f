// The commands that read combinations and objects as text, on a small in-memory database
// (boxes a, b, c; c1 = a - b with the arc to b moved; region r1 in all). The input is used
// twice:
//
//   as a file   red's parser (build_comb, called directly) on a scratch combination, the
//               member text of put_comb (for a new and for an existing combination), rcodes
//               and rmater;
//   as words    each line, after "combmem" and after "put", as a command line.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"
#include "ged_combtext_private.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr size_t kMaxLines = 16;
constexpr size_t kMaxWords = 24;
constexpr size_t kMaxWord = 32;

int run(struct ged *gedp, const std::vector<std::string> &w) {
    std::vector<const char *> av;
    for (const std::string &s : w) av.push_back(s.c_str());
    av.push_back(nullptr);
    return vud_odov(gedp, (int)w.size(), av.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), zu_opterr = 0, true);
    (void)env;
    if (size > kMaxInput) return 0;

    fuzz::LineDb db(16);
    if (!db.ok()) return 0;
    struct ged *gedp = db.gedp();
    for (const char *name : {"a", "b", "c"}) db.define({"o", name});
    run(gedp, {"put_comb", "c1", "1/2/3", "plastic", "No",
               "u a\n- b 1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1", "No"});
    run(gedp, {"put_comb", "r1", "", "", "No", "u a", "Yes", "1000", "0", "1", "100"});
    run(gedp, {"put_comb", "all", "", "", "No", "u r1 u c1", "No"});
    run(gedp, {"put_comb", "t", "", "", "No", "u a", "No"});

    const char *file = fuzz::write_input("fuzz_comb_text", data, size);
    if (file) {
        if (struct directory *dp = db_lookup(db.dbip(), "t", 0)) {
            struct zu_vls target = ZU_VLS_EMPTY;
            build_comb(gedp, dp, file, &target);
            zu_vls_free(&target);
        }
        // The member text is one argument: the input up to its first NUL.
        const std::string text(reinterpret_cast<const char *>(data), strnlen((const char *)data, size));
        run(gedp, {"put_comb", "c2", "", "", "No", text, "No"});
        run(gedp, {"put_comb", "c1", "", "", "Yes", text, "No"});
        run(gedp, {"rcodes", file});
        run(gedp, {"rmater", file});
    }

    for (std::vector<std::string> &w : fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord)) {
        w.insert(w.begin(), "combmem");
        run(gedp, w);
        w[0] = "put";
        run(gedp, w);
    }
    return 0;
}

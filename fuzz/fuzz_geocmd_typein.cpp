// The object-creating commands in, make, 3ptarb and rfarb against an in-memory database. Each
// input line is one call: its first word picks the command (by its first character, in the
// order i, m, 3, r; any other picks by its value), the other words are its arguments. Every
// call that answers 0 must leave new objects that read back; every refusal before the write
// must leave the database as it was. An underscore in a word stands for a blank.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "fuzz_geocmd.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 12;
constexpr size_t kMaxWords = 40;

// Messages of the write step itself, after which an entry may stay behind.
bool write_step_failure(const std::string &msg) {
    return msg.find("Database write") != std::string::npos || msg.find("Unable to add") != std::string::npos ||
           msg.find("Cannot add") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;

    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    for (size_t line_no = 0; line_no < kMaxLines && pos < text.size(); ++line_no) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> words = fuzz::split_words(text.substr(pos, end - pos), kMaxWords);
        pos = end + 1;
        if (words.empty()) continue;
        static const char *const commands[] = {"in", "make", "3ptarb", "rfarb"};
        const char c = words[0][0];
        const char *cmd = c == 'i' ? "in" : c == 'm' ? "make" : c == '3' ? "3ptarb" : c == 'r' ? "rfarb"
                                                                                               : commands[(unsigned char)c % 4];
        // Binary objects would read whatever file the input names.
        bool reads_files = false;
        for (const std::string &w : words) reads_files |= w == "binunif";
        if (reads_files) continue;

        // An underscore stands for a blank inside a word ("-o 1_2_3").
        for (std::string &w : words)
            for (char &ch : w)
                if (ch == '_') ch = ' ';
        std::vector<const char *> argv = {cmd};
        for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].c_str());
        argv.push_back(nullptr);
        const std::set<std::string> before = fuzz::object_names(gedp->dbip);
        const int ret = vud_odov(gedp, static_cast<int>(argv.size() - 1), argv.data());
        const std::set<std::string> after = fuzz::object_names(gedp->dbip);
        if (ret == GED_OK) {
            for (const std::string &n : after) {
                if (before.count(n)) continue;
                struct directory *dp = db_lookup(gedp->dbip, n.c_str(), 0);
                struct rt_db_internal in;
                if (!dp || rt_db_get_internal(&in, dp, gedp->dbip, nullptr) < 0) __builtin_trap();
                rt_db_free_internal(&in);
            }
        } else if (after != before && !write_step_failure(zu_vls_cstr(gedp->ged_result))) {
            __builtin_trap();
        }
    }
    ged_close(gedp);
    return 0;
}

// The commands that build, reshape, rename and delete combinations and objects, run on a small
// in-memory database. Input lines (see fuzz_db_lines.h for "o" and "c"):
//
//   o NAME                 a box
//   c NAME [OP]MEMBER ...  a combination; members may be missing, repeated or cyclic
//   G                      the _GLOBAL object (title and units)
//   m FROM TO ...          a line of the mapping file that mvall -f reads
//   anything else          a command line: comb (not its decimation), comb_std (c is the
//                          combination line above), g, r, i, item, edcomb, comb_color, regdef,
//                          mv, mvall, prefix, kill, killall, killrefs, killtree, rm and their
//                          second names
//
// The file argument of mvall -f is replaced by the mapping file, written to a private scratch
// folder, so that no input reads other files.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <tracer/v4.h>
#include <zu/getopt.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 32;
constexpr size_t kMaxWords = 16;
constexpr size_t kMaxWord = 24;
constexpr size_t kMaxObjects = 24;

const std::set<std::string> &commands() {
    static const std::set<std::string> names = {
        "comb", "comb_std", "g", "group", "r", "region", "i", "instance", "item",
        "edcomb", "comb_color", "regdef", "mv", "move", "mvall", "move_all", "prefix", "kill",
        "killall", "killrefs", "killtree", "rm"};
    return names;
}

// The decimation form of comb samples every BoT by ray tracing for seconds; it stays out.
bool decimates(const std::vector<std::string> &w) {
    if (w[0] != "comb") return false;
    for (size_t k = 1; k < w.size(); ++k) {
        if (w[k] == "decimate") return true;
        if (w[k].size() > 1 && w[k][0] == '-' && w[k][1] != '-' &&
            w[k].find('d') != std::string::npos)
            return true;
    }
    return false;
}

// mvall with an option word holding f reads its last word as a file: the mapping file.
void point_at_mapping(std::vector<std::string> &w, const std::string &map) {
    if (w[0] != "mvall" && w[0] != "move_all") return;
    for (size_t k = 1; k + 1 < w.size(); ++k) {
        if (w[k].size() > 1 && w[k][0] == '-' && w[k].find('f') != std::string::npos) {
            w.back() = map;
            return;
        }
    }
}

const std::string &scratch_dir() {
    static const std::string dir = [] {
        std::string d = "/tmp/fuzz_comb_edit_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    // No plug-ins, and no option-scanner messages on standard error.
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), zu_opterr = 0, true);
    (void)env;

    std::vector<std::vector<std::string>> lines =
        fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord);
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;

    const std::string map = scratch_dir() + "/map";
    {
        std::ofstream out(map, std::ios::trunc);
        for (const auto &w : lines) {
            if (w[0] != "m") continue;
            for (size_t k = 1; k < w.size(); ++k) out << w[k] << (k + 1 < w.size() ? " " : "\n");
        }
    }

    for (auto &w : lines) {
        if (w[0] == "m" || db.define(w)) continue;
        if (w[0] == "G") {
            db_update_ident(db.dbip(), "fuzz", 1.0);
            continue;
        }
        if (!commands().count(w[0]) || decimates(w)) continue;
        point_at_mapping(w, map);
        std::vector<const char *> av;
        for (const std::string &s : w) av.push_back(s.c_str());
        av.push_back(nullptr);
        vud_odov(db.gedp(), (int)w.size(), av.data());
    }
    return 0;
}

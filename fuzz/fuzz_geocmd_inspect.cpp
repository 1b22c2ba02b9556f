// The listing, search, path, tree, name-test and report commands over a small in-memory
// database built from the input. Lines before a line "%%" define objects, one per line:
//   p NAME                     a box
//   c NAME [OP]MEMBER ...      a combination (OP is '-' or '+', union otherwise)
//   r NAME ID [OP]MEMBER ...   a region with that region id
// Names are taken as written (digits, '/', wildcards); members may name nothing, repeat, or
// make cycles. Each later line is one command and its words. Every output file option is given
// a file of a private scratch folder instead, removed after every command.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/list.h>
#include <zu/vls.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxObjects = 12;
constexpr size_t kMaxMembers = 2;  // the path walks grow with the members per level
constexpr size_t kMaxCommands = 16;
constexpr size_t kMaxWords = 16;

const std::set<std::string> &commands() {
    static const std::set<std::string> names = {"exists", "expand", "glob",    "match", "search",
                                                "ls",     "lt",     "tree",    "paths", "showmats",
                                                "lc",     "stat",   "summary", "which", "whichair"};
    return names;
}

const std::string &scratch_file() {
    static const std::string file = [] {
        std::string d = "/tmp/fuzz_geocmd_inspect_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d + "/out.txt";
    }();
    return file;
}

std::vector<std::string> split(const std::string &line, size_t limit) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size() && words.size() < limit) {
        size_t next = line.find(' ', pos);
        if (next == std::string::npos) next = line.size();
        if (next > pos) words.push_back(line.substr(pos, next - pos));
        pos = next + 1;
    }
    return words;
}

void define(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    if (w.size() < 2) return;
    if (w[0] == "p") {
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        mk_rpp(wdbp, w[1].c_str(), lo, hi);
        return;
    }
    const bool region = w[0] == "r";
    if (!region && w[0] != "c") return;
    size_t first = 2;
    int id = 0;
    if (region) {
        if (w.size() < 3) return;
        id = atoi(w[2].c_str());
        first = 3;
    }
    struct zu_list head;
    ZU_LIST_INIT(&head);
    for (size_t k = first; k < w.size() && k - first < kMaxMembers; k++) {
        const std::string &m = w[k];
        int op = 'u';
        std::string name = m;
        if ((m[0] == '-' || m[0] == '+') && m.size() > 1) {
            op = m[0];
            name = m.substr(1);
        }
        mk_addmember(name.c_str(), &head, nullptr, op);
    }
    mk_comb(wdbp, w[1].c_str(), &head, region ? 1 : 0, nullptr, nullptr, nullptr, id, 0, 0, 0, 0, 0,
            0);
}

// Which with -V or -s writes one line per number of a range: keep the ranges small.
bool small_enough(const std::vector<std::string> &w) {
    if (w[0] != "which" && w[0] != "whichair") return true;
    for (const std::string &word : w)
        if (word.size() > 6) return false;
    return true;
}

// The file options of tree (-o), lc (-f) and stat (-o, --output-file) may stand alone or be
// joined to their value or to other letters: every word that could hold one becomes the plain
// option followed by the scratch file, so that no name from the input is ever written.
std::vector<std::string> file_words_replaced(const std::vector<std::string> &words) {
    const char *option = words[0] == "lc"                             ? "-f"
                         : (words[0] == "tree" || words[0] == "stat") ? "-o"
                                                                      : nullptr;
    if (!option) return words;
    std::vector<std::string> out = {words[0]};
    for (size_t k = 1; k < words.size(); k++) {
        const std::string &w = words[k];
        const size_t at = w.find_first_of("of", 1);
        if (w.size() < 2 || w[0] != '-' || (at == std::string::npos && w[1] != '-')) {
            out.push_back(w);
            continue;
        }
        out.push_back(option);
        out.push_back(scratch_file());
        // A letter that ends its word takes the next word as its value.
        if (w[1] == '-' ? w.find('=') == std::string::npos : at + 1 == w.size()) k++;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;

    const std::string text(reinterpret_cast<const char *>(data), size);
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);

    size_t pos = 0, objects = 0, cmds = 0;
    bool defining = true;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (defining) {
            if (line == "%%") {
                defining = false;
                continue;
            }
            if (wdbp && objects++ < kMaxObjects) define(wdbp, split(line, kMaxMembers + 3));
            continue;
        }
        if (cmds++ >= kMaxCommands) break;
        std::vector<std::string> words = split(line, kMaxWords);
        if (words.empty() || !commands().count(words[0]) || !small_enough(words)) continue;
        words = file_words_replaced(words);
        std::vector<const char *> argv;
        for (const std::string &w : words) argv.push_back(w.c_str());
        argv.push_back(nullptr);
        vud_odov(gedp, static_cast<int>(words.size()), argv.data());
        zu_vls_trunc(gedp->ged_result, 0);
        std::error_code ec;
        std::filesystem::remove(scratch_file(), ec);
    }
    ged_close(gedp);
    return 0;
}

// Merging a database file from the input into a small database with clashing names. The input
// is a two-byte little-endian length N, N bytes of command lines, and the database file (v4 or
// v5). The file is merged with concat under each option set into a fresh database of its
// format version holding the names a, b, sk and heights, then checked with dup and written
// with keep into a scratch folder; the file is then opened itself, its objects kept and dumped,
// and each command line runs through db, for the subcommands that neither leave the scratch
// folder nor start programs.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/list.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 8;
constexpr size_t kMaxWords = 12;
constexpr size_t kMaxKept = 16;

const std::string &folder() { return fuzz::private_folder("fuzz_geocmd_concat"); }
std::string scratch(const char *name) { return folder() + "/" + name; }

// The db subcommands the input may run: they read or change the open database only.
const std::set<std::string> &safe_subcommands() {
    static const std::set<std::string> names = {
        "attr", "c",    "cat",  "comb", "comb_color", "expand",  "find",     "form",   "g",
        "get",  "get_type", "hide", "item", "kill",  "killall", "killtree", "l",      "listeval",
        "ls",   "lt",   "make_name", "match", "mv", "mvall", "paths",    "pathlist", "prcolor",
        "put",  "r",    "rm",   "showmats", "summary", "title", "tops",  "unhide", "units",
        "version", "whatid", "whichair", "whichid", "help"};
    return names;
}
// Every name of the db table beside the safe ones; a line holding one of them is not run.
const std::set<std::string> &other_subcommands() {
    static const std::set<std::string> names = {
        "adjust", "arced", "bo", "bot_face_sort", "bot_smooth", "cc", "close", "closedb", "color",
        "concat", "copyeval", "cp", "dbip", "dump", "dup", "edcomb", "edit", "edmater",
        "facetize", "i", "importFg4Section", "keep", "log", "make", "mater", "mirror",
        "move_arb_edge", "move_arb_face", "vedu", "nmg_collapse", "ocenter", "open", "opendb",
        "orotate", "oscale", "otranslate", "push", "rmater", "rmap", "rotate_arb_face", "shader",
        "shells", "tol", "track", "wmater", "xpush"};
    return names;
}

int run(struct ged *gedp, const std::vector<std::string> &words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return vud_odov(gedp, static_cast<int>(words.size()), argv.data());
}

// A fresh destination holding names that incoming objects are likely to share.
bool make_destination(const std::string &path, int version) {
    std::filesystem::remove(path);
    struct rt_wdb *w = wdb_fopen_v(path.c_str(), version);
    if (!w) return false;
    const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
    for (const char *n : {"a", "sk", "heights"}) mk_rpp(w, n, lo, hi);
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("a", &head, nullptr, 'u');
    mk_comb(w, "b", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    wdb_close(w);
    return true;
}

// The names of the open database (at most kMaxKept).
std::vector<std::string> some_names(struct ged *gedp) {
    std::vector<std::string> names;
    if (!gedp->dbip) return names;
    for (int h = 0; h < RT_DBNHASH && names.size() < kMaxKept; ++h)
        for (struct directory *dp = db_dirptr(gedp->dbip, h); dp && names.size() < kMaxKept;
             dp = dp->d_next)
            names.push_back(dp->d_namep);
    return names;
}

void keep_all(struct ged *gedp, bool flat) {
    std::vector<std::string> words = {"keep"};
    if (flat) words.push_back("-R");
    words.push_back(scratch("kept.g"));
    for (const std::string &n : some_names(gedp)) words.push_back(n);
    std::filesystem::remove(scratch("kept.g"));
    run(gedp, words);
}

bool line_is_safe(const std::vector<std::string> &words) {
    bool named = false;
    for (const std::string &w : words) {
        if (other_subcommands().count(w)) return false;
        named = named || safe_subcommands().count(w);
    }
    return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 2) return 0;
    const size_t text_len = data[0] | (static_cast<size_t>(data[1]) << 8);
    if (text_len > size - 2) return 0;
    const std::string text(reinterpret_cast<const char *>(data + 2), text_len);
    const uint8_t *file = data + 2 + text_len;
    const size_t file_size = size - 2 - text_len;

    const std::string incoming = scratch("in.g");
    {
        FILE *fp = fopen(incoming.c_str(), "wb");
        if (!fp) return 0;
        const bool ok = file_size == 0 || fwrite(file, 1, file_size, fp) == file_size;
        if (fclose(fp) != 0 || !ok) return 0;
    }
    const int version = db_filetype(incoming.c_str()) == 4 ? 4 : 5;

    // Merged into a fresh destination under each option set, then checked and kept.
    static const std::vector<std::vector<std::string>> option_sets = {
        {},         {"/"},       {"p"},         {"-s", "_x"}, {"-L", "p"}, {"-L", "-s", "_x"},
        {"-O"},     {"-t", "-u"}, {"-c", "q"},
    };
    const std::string dest = scratch("dest.g");
    for (const auto &opts : option_sets) {
        if (!make_destination(dest, 5)) return 0;
        struct ged *gedp = ged_open("db", dest.c_str(), 1);
        if (!gedp) continue;
        std::vector<std::string> words = {"concat"};
        const bool affix_last = !opts.empty() && opts.back()[0] != '-';
        for (size_t k = 0; k + (affix_last ? 1 : 0) < opts.size(); ++k) words.push_back(opts[k]);
        words.push_back(incoming);
        if (affix_last) words.push_back(opts.back());
        run(gedp, words);
        run(gedp, {"dup", incoming});
        run(gedp, {"dup", incoming, "p"});
        keep_all(gedp, false);
        ged_close(gedp);
    }
    if (version == 4 && make_destination(dest, 4)) {
        if (struct ged *gedp = ged_open("db", dest.c_str(), 1)) {
            run(gedp, {"concat", incoming});
            run(gedp, {"dup", incoming, "a_long_prefix_cut"});
            ged_close(gedp);
        }
    }

    // The file itself: its objects kept (with and without what they reference) and dumped,
    // then the input's lines through db.
    if (struct ged *gedp = ged_open("db", incoming.c_str(), 1)) {
        keep_all(gedp, false);
        keep_all(gedp, true);
        std::filesystem::remove(scratch("dumped.g"));
        run(gedp, {"dump", scratch("dumped.g")});
        size_t lines = 0;
        size_t pos = 0;
        while (pos <= text.size() && lines < kMaxLines && gedp->dbip) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::vector<std::string> words = fuzz::split_words(text.substr(pos, end - pos), kMaxWords);
            pos = end + 1;
            if (words.empty() || !line_is_safe(words)) continue;
            words.insert(words.begin(), "db");
            run(gedp, words);
            ++lines;
        }
        ged_close(gedp);
    }
    return 0;
}

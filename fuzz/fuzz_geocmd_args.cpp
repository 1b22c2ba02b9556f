// Words from the input handed to the command helpers that take them apart: the four view
// argument parsers, the command and object name completions over a small database, the edit
// string of the editor round trip (run by a recorder instead of a real program) and the names
// of the view script written to ray-trace children. The first byte chooses the helper; the
// rest is cut into words at NUL bytes, so that words may hold blanks, ';' and line breaks.
//
// Checks: completion lists are null-terminated lists of the count returned; the editor command
// line has the file as its last word and at most five words; every line of the view script is
// one directive of the script (a draw line names exactly one object, with no ';' or control
// character in the name).

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/editit.h>
#include <geocmd/ged.h>
#include <geocmd/rt_launch.h>
#include <geocmd/tab_complete.h>
#include <geocmd/view_args.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "fuzz_input.h"
#include "ged_launch_private.h"

namespace {

constexpr size_t kMaxWords = 64;
constexpr const char *kFile = "fuzz_file.txt";

std::vector<std::string> words_of(const uint8_t *data, size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (size_t k = 0; k < size && words.size() < kMaxWords; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[k]));
        }
    }
    if (!word.empty() && words.size() < kMaxWords) words.push_back(word);
    return words;
}

int record_launch(const char *const *argv, int) {
    size_t n = 0;
    while (argv[n]) ++n;
    if (n < 2 || n > 5 || std::string(argv[n - 1]) != kFile) abort();
    for (size_t k = 0; k < n; ++k) {
        if (!argv[k][0] && k == 0) abort();  // the program word is never empty
    }
    return 1;
}

struct ged *context() {
    static struct ged *gedp = [] {
        setenv("GED_NO_PLUGIN_SCAN", "1", 1);
        _ged_editit_set_launcher(record_launch);
        return ged_create();
    }();
    return gedp;
}

// A context holding an in-memory database: r1, r10, r2 and sph.s, and all = r1 u r10 u r2.
struct ged *db_context() {
    static struct ged *gedp = [] {
        setenv("GED_NO_PLUGIN_SCAN", "1", 1);
        struct ged *g = ged_open("inmem", "0x0", 0);
        if (!g) abort();
        struct rt_wdb *wdbp = wdb_dbopen(g->dbip, 4);
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        struct zu_list members;
        ZU_LIST_INIT(&members);
        for (const char *name : {"r1", "r10", "r2", "sph.s"}) {
            if (mk_rpp(wdbp, name, lo, hi) != 0) abort();
            if (name[0] == 'r') mk_addmember(name, &members, nullptr, 'u');
        }
        if (mk_comb(wdbp, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0))
            abort();
        return g;
    }();
    return gedp;
}

void view_args(const std::vector<std::string> &words) {
    std::vector<const char *> argv = {"cmd"};
    for (const std::string &w : words) argv.push_back(w.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    struct ged *gedp = db_context();
    char coord = 0;
    mat_t m;
    vect_t v;
    fastf_t a = 0, b = 0, c = 0;
    ged_rot_args(gedp, argc, argv.data(), &coord, m);
    ged_arot_args(gedp, argc, argv.data(), m);
    ged_tra_args(gedp, argc, argv.data(), &coord, v);
    ged_scale_args(gedp, argc, argv.data(), &a, &b, &c);
    zu_vls_trunc(gedp->ged_result, 0);
}

void check_list(const char **list, int n) {
    if (n < 0 || (n > 0 && !list)) abort();
    if (list && list[n]) abort();
    ged_free_completions(list);
}

void completions(const std::vector<std::string> &words) {
    for (const std::string &w : words) {
        const char **list = nullptr;
        int n = ged_cmd_completions(&list, w.c_str());
        check_list(list, n);
        list = nullptr;
        struct zu_vls prefix = ZU_VLS_EMPTY;
        n = ged_geom_completions(&list, &prefix, db_context()->dbip, w.c_str());
        check_list(list, n);
        zu_vls_free(&prefix);
    }
}

void edit_strings(const std::vector<std::string> &words) {
    for (const std::string &w : words) _ged_editit(context(), w.c_str(), kFile);
}

bool usable(const std::string &name) {
    for (unsigned char c : name) {
        if (c == ';' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Every line of the script is one directive ending in ';'; "start 0; clean;" is the one line
// that holds two.
void check_script(const std::string &text, const std::vector<std::string> &names) {
    size_t draws = 0, pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) abort();  // every directive ends its line
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line.back() != ';') abort();
        if (line == "start 0; clean;" || line == "prep;" || line == "end;") continue;
        if (line.find(';') != line.size() - 1) abort();
        if (line.rfind("draw ", 0) == 0) {
            ++draws;
            continue;
        }
        if (line.rfind("viewsize ", 0) != 0 && line.rfind("orientation ", 0) != 0 &&
            line.rfind("eye_pt ", 0) != 0)
            abort();
    }
    size_t expected = 0;
    for (const std::string &n : names) expected += usable(n) ? 1 : 0;
    if (draws != expected) abort();
}

void script_names(const std::vector<std::string> &words) {
    std::vector<const char *> names;
    for (const std::string &w : words) names.push_back(w.c_str());
    char *text = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&text, &len);
    if (!fp) return;
    vect_t eye = {0.0, 0.0, 1.0};
    _ged_rt_write(context(), fp, eye, static_cast<int>(names.size()),
                  names.empty() ? nullptr : names.data());
    fclose(fp);
    check_script(std::string(text, len), names.empty() ? std::vector<std::string>{} : words);
    free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 1) return 0;
    const std::vector<std::string> words = words_of(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            view_args(words);
            break;
        case 1:
            completions(words);
            break;
        case 2:
            edit_strings(words);
            break;
        default:
            script_names(words);
            break;
    }
    return 0;
}

// saveview writes a shell script from names it does not control: the database file name, the
// drawn paths and the -e, -o and -l values. The input gives them, one a line:
//   line 1: the database file name (made inside a private folder; '/' becomes '_')
//   line 2, 3, 4: the -e, -o and -l values
//   lines up to "%%": names of boxes to make and draw
// The script's command line is split the way a POSIX shell splits it and must give back
// exactly the intended words, each value whole and none of them open to expansion; the view
// script must stay inside the here-document. Later lines are run as commands when their first
// word is view, center, ae, qvrot, rect or knob (knob through view).

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <geocmd/util.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxNameLen = 60;
constexpr size_t kMaxPaths = 4;
constexpr size_t kMaxCommands = 8;
constexpr size_t kMaxWords = 8;
constexpr size_t kScriptNameMax = 254;

struct ShellWord {
    std::string text;
    bool live = false;  ///< holds a character the shell would act on, outside quotes
};

// Splits the first command of a script the way a POSIX shell does, without expanding:
// backslash-newline joins lines, single quotes keep everything, double quotes and backslash
// escapes are undone; an unquoted newline ends the command. `rest` is what follows it.
bool split_command(const std::string &s, size_t start, std::vector<ShellWord> &words,
                   size_t *rest) {
    static const std::string specials = "$`;|&<>()*?[]~#!{}\"'\\";
    ShellWord cur;
    bool in_word = false;
    size_t i = start;
    auto finish = [&]() {
        if (in_word) words.push_back(cur);
        cur = ShellWord();
        in_word = false;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size()) return false;
            if (s[i + 1] == '\n') {
                i += 2;
                continue;
            }
            cur.text += s[i + 1];
            in_word = true;
            i += 2;
            continue;
        }
        if (c == '\'') {
            const size_t close = s.find('\'', i + 1);
            if (close == std::string::npos) return false;
            cur.text += s.substr(i + 1, close - i - 1);
            in_word = true;
            i = close + 1;
            continue;
        }
        if (c == '"') return false;  // never written by saveview
        if (c == ' ' || c == '\t') {
            finish();
            i++;
            continue;
        }
        if (c == '\n') {
            finish();
            *rest = i + 1;
            return true;
        }
        if (specials.find(c) != std::string::npos) cur.live = true;
        cur.text += c;
        in_word = true;
        i++;
    }
    return false;
}

std::string cleaned_name(std::string s) {
    for (char &c : s)
        if (c == '/' || c == '\0') c = '_';
    if (s.size() > kMaxNameLen) s.resize(kMaxNameLen);
    if (s.empty() || s == "." || s == "..") s = "d" + s;
    return s;
}

std::string object_name(std::string s) {
    for (char &c : s)
        if (c == '/' || c == '\0' || c == ' ' || c == '\t' || c == '\r') c = '_';
    if (s.size() > kMaxNameLen) s.resize(kMaxNameLen);
    return s;
}

int run_words(struct ged *gedp, const std::vector<std::string> &words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int ret = vud_odov(gedp, static_cast<int>(words.size()), argv.data());
    zu_vls_trunc(gedp->ged_result, 0);
    return ret;
}

// Keeps rect rt from starting a ray trace.
int no_rt(int, const char **, struct ged *, void *) { return 1; }

void check_script(const std::string &path, const std::vector<std::string> &want) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    const std::string shebang = "#!/bin/sh\n";
    if (s.compare(0, shebang.size(), shebang) != 0) abort();
    std::vector<ShellWord> words;
    size_t rest = 0;
    if (!split_command(s, shebang.size(), words, &rest)) abort();
    if (words.size() != want.size()) abort();
    for (size_t k = 0; k < want.size(); k++) {
        if (words[k].text != want[k]) abort();
        // Only the fixed pieces may carry live characters.
        const bool fixed = want[k] == "$*" || want[k] == "2>>" || want[k] == "<<EOF";
        if (words[k].live && !fixed) abort();
    }
    // The view script runs up to the line EOF, which must be the last line.
    const std::string tail = "\nEOF\n";
    if (s.size() < rest + tail.size() - 1 || s.compare(s.size() - tail.size(), tail.size(), tail))
        abort();
    const std::string body = s.substr(rest, s.size() - tail.size() - rest + 1);
    std::istringstream lines(body);
    for (std::string l; std::getline(lines, l);)
        if (l == "EOF") abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1),
                             setenv("ZU_DIR_CACHE", fuzz::private_folder("fuzz_saveview").c_str(), 1),
                             true);
    (void)env;
    const std::string &folder = fuzz::private_folder("fuzz_saveview_db");

    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    while (lines.size() < 4) lines.emplace_back();
    // A command word ends at its first NUL byte.
    for (std::string &l : lines) l = l.substr(0, l.find('\0'));

    const std::string db_path = folder + "/" + cleaned_name(lines[0]);
    unlink(db_path.c_str());
    struct ged *gedp = ged_open("db", db_path.c_str(), 0);
    if (!gedp) return 0;
    ged_clbk_set(gedp, "rt", -1, no_rt, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DISK);

    // The boxes, drawn.
    std::vector<std::string> drawn;
    size_t k = 4;
    for (; k < lines.size() && lines[k] != "%%"; k++) {
        const std::string name = object_name(lines[k]);
        if (name.empty() || drawn.size() >= kMaxPaths) continue;
        bool seen = false;
        for (const std::string &d : drawn) seen = seen || d == name;
        if (seen) continue;
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        if (mk_rpp(wdbp, name.c_str(), lo, hi) != 0) continue;
        if (run_words(gedp, {"draw", name}) == GED_OK) drawn.push_back(name);
    }

    const std::string script = folder + "/s.sh";
    unlink(script.c_str());
    const std::string prog = lines[1].substr(0, kScriptNameMax);
    const std::string out = lines[2].substr(0, kScriptNameMax);
    const std::string log = lines[3].substr(0, kScriptNameMax);
    if (run_words(gedp, {"saveview", "-e", lines[1], "-o", lines[2], "-l", lines[3], script}) ==
        GED_OK) {
        std::vector<std::string> want = {prog, "-M"};
        if (prog.compare(0, 4, "vedu") != 0) {
            want.push_back("-o");
            want.push_back(out);
            want.push_back("$*");
        }
        want.push_back(db_path.substr(0, kScriptNameMax));
        // What is drawn, in display order (a draw may have replaced or merged entries).
        const size_t n = ged_who_argc(gedp);
        std::vector<char *> paths(n + 1, nullptr);
        const int got = ged_who_argv(gedp, paths.data(), (const char **)paths.data() + n);
        for (int p = 0; p < got; p++) {
            want.push_back(std::string(paths[p]).substr(0, kScriptNameMax));
            zu_free(paths[p], "who path");
        }
        want.push_back("2>>");
        want.push_back(log);
        want.push_back("<<EOF");
        check_script(script, want);
    }
    unlink(script.c_str());
    zu_vls_trunc(gedp->ged_result, 0);

    // Commands of the view family.
    static const std::set<std::string> allowed = {"view", "center", "ae", "qvrot", "rect", "knob"};
    size_t commands = 0;
    for (k = k + 1; k < lines.size() && commands < kMaxCommands; k++) {
        std::vector<std::string> words = fuzz::split_words(lines[k], kMaxWords);
        if (words.empty() || !allowed.count(words[0])) continue;
        bool writes = false;
        for (const std::string &w : words) writes = writes || w == "save" || w == "saveview";
        if (writes) continue;
        if (words[0] == "knob") words.insert(words.begin(), "view");
        run_words(gedp, words);
        commands++;
    }

    const char *zap[] = {"zap", nullptr};
    vud_odov(gedp, 1, zap);
    zv_clear(gedp->ged_current_view, 0);
    ged_close(gedp);
    unlink(db_path.c_str());
    return 0;
}

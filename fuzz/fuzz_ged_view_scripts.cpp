// View scripts and vector curves from the input, on a small database (a box "a" and its
// region "a.r") in a context whose view shows the null display manager. The input has up to
// three sections separated by a line "%%":
//   1. a loadview script (tokens, -p, $* lines with object names, here-documents);
//   2. a preview script; a first line starting with '-' holds preview options (-v, -e, -D n,
//      -K n; a delay is never passed, so that no run waits on standard input);
//   3. vdraw commands, one a line, words separated by blanks.
// After each input the context is emptied again: the drawn objects, the curves, the
// animations. Each input runs in the program's private folder, where whatever a script writes
// by a relative path stays.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <tracer/anim.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxWords = 64;
constexpr size_t kMaxVdrawLines = 200;

struct ged *context() {
    static struct ged *gedp = [] {
        fuzz::silence_log();
        const std::string db = fuzz::private_folder("fuzz_view_scripts") + "/small.g";
        struct rt_wdb *w = wdb_fopen(db.c_str());
        const point_t lo = {-1, -1, -1}, hi = {1, 1, 1};
        mk_rpp(w, "a", lo, hi);
        struct zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember("a", &head, nullptr, 'u');
        mk_comb(w, "a.r", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        db_close(w->wdb_dbip);
        struct ged *g = ged_open("db", db.c_str(), 1);
        const char *attach[] = {"dm", "attach", "nu", nullptr};
        vud_odov(g, 3, attach);
        return g;
    }();
    return gedp;
}

int run(struct ged *gedp, std::vector<std::string> words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return vud_odov(gedp, static_cast<int>(words.size()), argv.data());
}

std::string write_file(const std::string &name, const std::string &text) {
    const std::string path = fuzz::private_folder("fuzz_view_scripts") + "/" + name;
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp) {
        fwrite(text.data(), 1, text.size(), fp);
        fclose(fp);
    }
    return path;
}

std::vector<std::string> split_sections(const std::string &in) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() < 2) {
        const size_t sep = in.find("\n%%\n", at);
        if (sep == std::string::npos) break;
        out.push_back(in.substr(at, sep - at));
        at = sep + 4;
    }
    out.push_back(in.substr(at));
    return out;
}

std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (out.size() < kMaxWords && in >> w) out.push_back(w);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct ged *gedp = context();
    // Scripts may name files by relative paths (plot commands write them): every input runs in
    // the program's private folder, never in the folder the fuzzer was started from.
    const fuzz::InFolder in(fuzz::private_folder("fuzz_view_scripts"));
    if (!in.entered()) return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> parts = split_sections(input);

    if (!parts[0].empty()) run(gedp, {"loadview", write_file("load.rt", parts[0])});

    if (parts.size() > 1) {
        std::string script = parts[1];
        std::vector<std::string> cmd = {"preview"};
        if (!script.empty() && script[0] == '-') {
            const size_t nl = script.find('\n');
            const std::vector<std::string> opts = words_of(script.substr(0, nl));
            script = nl == std::string::npos ? "" : script.substr(nl + 1);
            for (size_t k = 0; k < opts.size(); k++) {
                const std::string &o = opts[k];
                if (o == "-v" || o == "-e") cmd.push_back(o);
                if ((o == "-D" || o == "-K") && k + 1 < opts.size()) {
                    cmd.push_back(o);
                    cmd.push_back(opts[++k]);
                }
            }
        }
        cmd.push_back("-o");
        cmd.push_back(fuzz::private_folder("fuzz_view_scripts") + "/frame.png");
        cmd.push_back(write_file("preview.rt", script));
        run(gedp, cmd);
    }

    if (parts.size() > 2) {
        std::istringstream lines(parts[2]);
        std::string line;
        for (size_t n = 0; n < kMaxVdrawLines && std::getline(lines, line); n++) {
            std::vector<std::string> words = words_of(line);
            words.insert(words.begin(), "vdraw");
            run(gedp, words);
        }
    }

    // Back to an empty scene: no drawn objects, curves or animations.
    run(gedp, {"zap"});
    for (;;) {
        run(gedp, {"vdraw", "vlist", "list"});
        const std::vector<std::string> names = words_of(zu_vls_cstr(gedp->ged_result));
        if (names.empty()) break;
        bool deleted = false;
        for (const std::string &n : names)
            deleted = run(gedp, {"vdraw", "vlist", "delete", n}) == 0 || deleted;
        if (!deleted) break;
    }
    db_free_anim(gedp->dbip);
    return 0;
}

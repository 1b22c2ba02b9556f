// What the family's programs send back to the commands that run them. The input is a mode byte
// and up to three blocks separated by lines "%%":
//   mode 0, 1: rtcheck in display-list or drawing-state mode; the first block is the checker's
//              plot stream, the second its report; bits 2-3 choose which stream is drained first;
//   mode 2:    vedu; the first two blocks are the ray-query program's standard output and
//              error, the third its plot file; bits 2-3 choose the query-ray effects;
//   mode 3:    the first block is the format file ged.nrt of a new context, the second one qray
//              command per line.
// The children are started through the commands' start step, which runs a shell that only
// copies the blocks to its streams: no program of the input's choosing ever runs.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/process.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include "fuzz_input.h"
#include "ged_launch_private.h"

namespace {

constexpr size_t kMaxQrayLines = 32;

const std::string &folder() { return fuzz::private_folder("fuzz_rt_children"); }
std::string file(const char *name) { return folder() + "/" + name; }

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The start step: the child copies the two stream files to its standard output and error; a
// plot file named on the command line gets the third block first.
std::string g_plot_part;
void fake_start(struct zu_process **pinfo, const char **argv, int opts) {
    for (const char **a = argv; *a && a[1]; ++a) {
        if (std::strcmp(*a, "--plotfile") == 0) write_file(a[1], g_plot_part);
    }
    const std::string out = file("out"), err = file("err");
    const char *cmd[] = {"/bin/sh", "-c", "cat \"$0\"; cat \"$1\" >&2", out.c_str(), err.c_str(),
                         nullptr};
    zu_process_create(pinfo, cmd, opts);
}

// A host's watchers: the handlers are called in the order the input chooses, and a child whose
// last watcher went while its record stays gets the final call with mask -1.
struct Watch {
    ged_subprocess *p;
    int stream;
    ged_io_func_t f;
    void *data;
};
std::vector<Watch> g_watches;

void host_create(ged_subprocess *p, int stream, ged_io_func_t f, void *data) {
    g_watches.push_back({p, stream, f, data});
    (stream == 1 ? p->stdout_watched : p->stderr_watched) = 1;
}
void host_release(ged_subprocess *p, int stream) {
    g_watches.erase(std::remove_if(g_watches.begin(), g_watches.end(),
                                   [&](const Watch &w) { return w.p == p && w.stream == stream; }),
                    g_watches.end());
    (stream == 0 ? p->stdin_watched : stream == 1 ? p->stdout_watched : p->stderr_watched) = 0;
}

bool registered(struct ged *gedp, void *p) {
    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        if (ZU_PTBL_GET(&gedp->ged_subprocesses, k) == p) return true;
    }
    return false;
}

// The stream `first` is drained first (its block's length in calls, enough to reach its end),
// then the watchers take turns.
void drive(struct ged *gedp, int first, size_t first_calls, size_t limit) {
    for (size_t n = 0; n < limit && !g_watches.empty(); ++n) {
        auto it = std::find_if(g_watches.begin(), g_watches.end(),
                               [first](const Watch &w) { return w.stream == first; });
        const bool take_first = n < first_calls && it != g_watches.end();
        const Watch w = take_first ? *it : g_watches[n % g_watches.size()];
        w.f(w.data, w.stream);
        const bool watched = std::any_of(g_watches.begin(), g_watches.end(),
                                         [&](const Watch &x) { return x.p == w.p; });
        if (!watched && registered(gedp, w.p)) w.f(w.data, -1);
    }
    // Whatever is left (a limit reached) is ended by the context.
    g_watches.clear();
    ged_subprocesses_terminate(gedp);
}

// A context on a database with a box drawn: in the display list, or through the drawing state.
struct ged *make_context(bool drawing_state) {
    const std::string db = file(drawing_state ? "ds.g" : "dl.g");
    {
        struct rt_wdb *w = wdb_fopen(db.c_str());
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        mk_rpp(w, "a", lo, hi);
        db_close(w->wdb_dbip);
    }
    struct ged *gedp = ged_create();
    gedp->ged_new_draw = drawing_state ? 1 : 0;
    const char *open[] = {"open", db.c_str(), nullptr};
    vud_odov(gedp, 2, open);
    gedp->ged_create_io_handler = host_create;
    gedp->ged_delete_io_handler = host_release;
    if (drawing_state && gedp->dbi_state) {
        ZViewState *vs = gedp->dbi_state->get_view_state(gedp->ged_current_view);
        vs->add_path("a");
        zv_obj_settings st{};
        st.transparency = 1.0;
        std::unordered_set<struct zview *> views = {gedp->ged_current_view};
        vs->redraw(&st, views, 1);
    } else {
        dl_addToDisplay(ged_dl(gedp), gedp->dbip, "a");
    }
    return gedp;
}

// The contexts live for the process; each input starts from the box alone in the display list
// (the drawn objects of earlier inputs are erased, and the box drawn again should an erase
// have taken it).
struct ged *context(bool drawing_state) {
    static struct ged *dl = make_context(false);
    static struct ged *ds = make_context(true);
    struct ged *gedp = drawing_state ? ds : dl;
    std::vector<std::string> drawn;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp)) drawn.emplace_back(zu_vls_cstr(&gdlp->dl_pathname));
    for (const std::string &path : drawn) {
        if (path != "a") dl_erasePathFromDisplay(gedp, path.c_str(), 0);
    }
    if (!drawing_state) dl_addToDisplay(ged_dl(gedp), gedp->dbip, "a");
    return gedp;
}

std::vector<std::string> split_parts(const std::string &text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (parts.size() < 2) {
        const size_t at = text.find("\n%%\n", pos);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(pos, at - pos));
        pos = at + 4;
    }
    parts.push_back(text.substr(pos));
    parts.resize(3);
    return parts;
}

void run(struct ged *gedp, std::vector<const char *> words) {
    words.push_back(nullptr);
    vud_odov(gedp, static_cast<int>(words.size()) - 1, words.data());
    zu_vls_trunc(gedp->ged_result, 0);
}

void qray_lines(const std::string &nrt, const std::string &lines) {
    write_file(folder() + "/share/vedu/ged.nrt", nrt);
    struct ged *gedp = ged_create();
    size_t pos = 0;
    for (size_t n = 0; n < kMaxQrayLines && pos <= lines.size(); ++n) {
        size_t end = lines.find('\n', pos);
        if (end == std::string::npos) end = lines.size();
        std::vector<std::string> words = {"qray"};
        const std::string line = lines.substr(pos, end - pos);
        for (size_t at = 0; at < line.size();) {
            size_t next = line.find(' ', at);
            if (next == std::string::npos) next = line.size();
            if (next > at) words.push_back(line.substr(at, next - at));
            at = next + 1;
        }
        pos = end + 1;
        std::vector<const char *> argv;
        for (const std::string &w : words) argv.push_back(w.c_str());
        run(gedp, argv);
    }
    ged_destroy(gedp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = [] {
        setenv("GED_NO_PLUGIN_SCAN", "1", 1);
        setenv("ZARVIK_ROOT", folder().c_str(), 1);
        setenv("ZU_DIR_CACHE", (folder() + "/cache").c_str(), 1);
        std::filesystem::create_directories(folder() + "/share/vedu");
        _ged_rt_set_spawn(fake_start);
        return true;
    }();
    (void)env;
    if (size < 1) return 0;

    const int mode = data[0] & 3;
    const int choice = (data[0] >> 2) & 3;
    const std::vector<std::string> parts =
        split_parts(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    if (mode == 3) {
        qray_lines(parts[0], parts[1]);
        return 0;
    }
    write_file(file("out"), parts[0]);
    write_file(file("err"), parts[1]);
    g_plot_part = parts[2];

    struct ged *gedp = context(mode == 1);
    if (mode == 2) {
        static const char *const kEffects[] = {"t", "g", "b", "b"};
        run(gedp, {"qray", "effects", kEffects[choice]});
        run(gedp, {"vedu"});
        return 0;
    }
    run(gedp, {"rtcheck"});
    const int first = (choice & 1) ? 2 : 1;
    drive(gedp, first, parts[first - 1].size() + 2, 4 * size + 64);
    return 0;
}

// The drawing commands (draw, ev, redraw, erase, zap, blast, clear, who, the solid report, E,
// eac, how, illum, labelvert, label and the drawing-mode commands) over a small in-memory
// database built from the input, each command run through the display list and then through
// the drawing state. Lines before a line "%%" define objects, one per line:
//   p NAME LO HI                     a box from (LO,LO,LO) to (HI,HI,HI), small integers
//   s NAME R                         a sphere of radius R at the origin
//   h NAME D                         a half-space z <= D
//   r NAME ID AIR [OP]MEMBER ...     a region with that region id and air code
//   c NAME [OP]MEMBER ...            a combination (OP '-', '+' or '^' for an unknown node)
//   a NAME KEY VALUE                 an attribute ("color" and others)
// Each later line is one command and its words.

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxObjects = 10;
constexpr size_t kMaxMembers = 3;
constexpr size_t kMaxCommands = 10;
constexpr size_t kMaxWords = 10;

const std::set<std::string> &commands() {
    static const std::set<std::string> names = {
        "draw", "e", "ev", "redraw", "erase", "d", "zap", "Z", "blast", "B", "clear", "who",
        "solid_report", "x", "E", "eac", "how", "illum", "labelvert", "label",
        "set_transparency", "set_uplotOutputMode", "shaded_mode"};
    return names;
}

double small_number(const std::string &w) {
    const int v = atoi(w.c_str());
    return v < -4 ? -4 : (v > 4 ? 4 : v);
}

void define(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    if (w.size() < 2) return;
    const char *name = w[1].c_str();
    if (w[0] == "p" && w.size() >= 4) {
        double lo = small_number(w[2]), hi = small_number(w[3]);
        if (hi <= lo) hi = lo + 1;
        const point_t a = {lo, lo, lo}, b = {hi, hi, hi};
        mk_rpp(wdbp, name, a, b);
    } else if (w[0] == "s" && w.size() >= 3) {
        const point_t c = {0, 0, 0};
        const double r = small_number(w[2]);
        mk_sph(wdbp, name, c, r > 0 ? r : 1);
    } else if (w[0] == "h" && w.size() >= 3) {
        const vect_t n = {0, 0, 1};
        mk_half(wdbp, name, n, small_number(w[2]));
    } else if (w[0] == "a" && w.size() >= 4) {
        db5_update_attribute(name, w[2].c_str(), w[3].c_str(), wdbp->wdb_dbip);
    } else if (w[0] == "r" || w[0] == "c") {
        const bool region = w[0] == "r";
        size_t first = region ? 4 : 2;
        if (w.size() < first) return;
        const int id = region ? atoi(w[2].c_str()) : 0;
        const int air = region ? atoi(w[3].c_str()) : 0;
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (size_t k = first; k < w.size() && k - first < kMaxMembers; k++) {
            std::string m = w[k];
            int op = 'u';
            if (m.size() > 1 && (m[0] == '-' || m[0] == '+' || m[0] == '^')) {
                op = m[0];
                m = m.substr(1);
            }
            mk_addmember(m.c_str(), &head, nullptr, op);
        }
        mk_comb(wdbp, name, &head, region ? 1 : 0, nullptr, nullptr, nullptr, id, air, 0, 0, 0,
                0, 0);
    }
}

void run_line(struct ged *gedp, const std::vector<std::string> &words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    vud_odov(gedp, static_cast<int>(words.size()), argv.data());
    zu_vls_trunc(gedp->ged_result, 0);
}

// Clears both back ends: the display list (which ev and E fill whatever the flag says) and
// the drawing state's scene objects.
void release(struct ged *gedp) {
    const char *zap[] = {"zap", nullptr};
    const int new_draw = gedp->ged_new_draw;
    gedp->ged_new_draw = 0;
    vud_odov(gedp, 1, zap);
    gedp->ged_new_draw = new_draw;
    if (new_draw) vud_odov(gedp, 1, zap);
    zv_clear(gedp->ged_current_view, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1),
                             setenv("ZU_DIR_CACHE", fuzz::private_folder("fuzz_ged_draw").c_str(), 1),
                             true);
    (void)env;

    const std::string text(reinterpret_cast<const char *>(data), size);
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);

    std::vector<std::vector<std::string>> lines;
    size_t pos = 0, objects = 0;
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
            if (wdbp && objects++ < kMaxObjects) define(wdbp, fuzz::split_words(line, kMaxMembers + 4));
            continue;
        }
        if (lines.size() >= kMaxCommands) break;
        std::vector<std::string> words = fuzz::split_words(line, kMaxWords);
        if (!words.empty() && commands().count(words[0])) lines.push_back(words);
    }

    // The display list, then the drawing state
    for (const auto &w : lines) run_line(gedp, w);
    release(gedp);
    gedp->ged_new_draw = 1;
    gedp->dbi_state = new DbiState(gedp);
    for (const auto &w : lines) run_line(gedp, w);
    release(gedp);
    delete gedp->dbi_state;
    gedp->dbi_state = nullptr;
    gedp->ged_new_draw = 0;
    if (gedp->ged_views.i) zv_vlist_cleanup(&gedp->ged_views.i->vlfree);
    ged_close(gedp);
    return 0;
}

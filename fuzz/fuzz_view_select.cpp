// Drawing and selecting paths of a small in-memory database that the input describes: path
// texts are staged, drawn, erased, selected, deselected, collapsed and expanded through the
// view and selection states, with database changes in between.
//
// The input is lines of words: the database lines and the changes of fuzz_db_lines.h, and
//   =                      build the drawing state; the lines after it act on it
//   d PATH                 stage a path for drawing
//   r [MODE [FLAGS]]       redraw: with a mode, drawing what is staged with the settings of that
//                          mode (FLAGS letters: m mixed modes, s no subtract, n no dash); without
//                          one, the redraw after a change
//   e MODE PATH ...        erase paths in a mode (-1: every mode)
//   s PATH | S PATH        select, with or without rebuilding the derived sets
//   u PATH | U PATH        deselect, likewise
//   k | x | f | z          collapse, expand, refresh, clear the selection
//   y | l                  highlight sync; the listings and the state hash
//   n NAME                 work on the named selection set from now on

#include <stdlib.h>

#include <string>
#include <unordered_set>
#include <vector>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <zv/scene_obj.h>
#include <zv/view.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

namespace {

// Few objects: the walks below a path grow with the number of paths, which a chain of shared
// combinations makes exponential in the number of objects.
constexpr size_t kMaxLines = 200;
constexpr size_t kMaxObjects = 16;
constexpr size_t kMaxWords = 16;
constexpr size_t kMaxWord = 40;

// A draw mode from a word: -1 to 5, anything else 0.
int mode_of(const std::string &w) {
    const int m = atoi(w.c_str());
    return (m >= -1 && m <= 5) ? m : 0;
}

// What must hold after a selection of a text that names a path of the hierarchy.
void check_selected(DbiState &s, ZSelectState &sel, const std::string &text, bool characterized) {
    std::vector<unsigned long long> p = s.digest_path(text.c_str());
    if (p.empty()) return;
    const unsigned long long h = s.path_hash(p, 0);
    if (!sel.is_selected(h)) __builtin_trap();
    if (characterized && !sel.is_active(h)) __builtin_trap();
    // Nothing above a selected path stays selected
    for (size_t n = 1; n < p.size(); ++n) {
        if (sel.is_selected(s.path_hash(p, n))) __builtin_trap();
    }
}

void listings(ZViewState &vs, ZSelectState &sel) {
    for (int m = -1; m <= 5; ++m) {
        vs.list_drawn_paths(m, true);
        vs.list_drawn_paths(m, false);
        vs.count_drawn_paths(m, true);
    }
    sel.list_selected_paths();
    sel.state_hash();
    for (auto &[h, path] : sel.selected) {
        if (sel.is_selected(h) != 1) __builtin_trap();
        vs.is_hdrawn(-1, h);
        sel.is_parent_obj(path.back());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;
    struct zview *view = db.gedp()->ged_current_view;
    DbiState *s = nullptr;
    ZSelectState *sel = nullptr;

    for (const std::vector<std::string> &w :
         fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord)) {
        const std::string &op = w[0];
        const std::string arg = w.size() > 1 ? w[1] : std::string();
        if (!s) {
            if (op == "=") {
                s = new DbiState(db.gedp());
                sel = s->default_selection;
            } else {
                db.define(w);
            }
            continue;
        }
        if (db.change(*s, w)) continue;
        ZViewState *vs = s->get_view_state(view);

        if (op == "d") {
            vs->add_path(w.size() > 1 ? arg.c_str() : nullptr);
        } else if (op == "r") {
            std::unordered_set<struct zview *> views = {view};
            if (w.size() > 1) {
                struct zv_obj_settings settings = {};
                // Mode 5 samples points by ray tracing every primitive, seconds per object
                // under the sanitizers; mode 3 takes the same path through the view state
                // (combinations drawn whole) at a fraction of the cost.
                const int mode = mode_of(arg);
                settings.draw_mode = mode == 5 ? 3 : mode;
                settings.transparency = 1.0;
                settings.line_width = 1;
                const std::string flags = w.size() > 2 ? w[2] : std::string();
                settings.mixed_modes = flags.find('m') != std::string::npos;
                settings.no_subtract = flags.find('s') != std::string::npos;
                settings.no_dash = flags.find('n') != std::string::npos;
                vs->redraw(&settings, views, 1);
            } else {
                vs->redraw(nullptr, views, 1);
            }
        } else if (op == "e" && w.size() > 1) {
            std::vector<const char *> argv;
            for (size_t i = 2; i < w.size(); ++i) argv.push_back(w[i].c_str());
            vs->erase_path(mode_of(arg), (int)argv.size(), argv.empty() ? nullptr : argv.data());
        } else if (op == "s" || op == "S") {
            const bool update = op == "s";
            if (sel->select_path(w.size() > 1 ? arg.c_str() : nullptr, update) == 1)
                check_selected(*s, *sel, arg, update);
        } else if (op == "u" || op == "U") {
            sel->deselect_path(w.size() > 1 ? arg.c_str() : nullptr, op == "u");
        } else if (op == "k") {
            sel->collapse();
        } else if (op == "x") {
            sel->expand();
        } else if (op == "f") {
            sel->refresh();
        } else if (op == "z") {
            sel->clear();
        } else if (op == "y") {
            sel->draw_sync();
        } else if (op == "l") {
            listings(*vs, *sel);
        } else if (op == "n" && w.size() > 1) {
            std::vector<ZSelectState *> sets = s->get_selected_states(arg.c_str());
            if (!sets.empty()) sel = sets.front();
        }
    }

    if (s) {
        // The scene objects belong to the views: released there, then forgotten by the states
        zv_clear(view, 0);
        s->default_view_state->clear();
        for (auto &[v, vs] : s->view_states) vs->clear();
        delete s;
    }
    return 0;
}

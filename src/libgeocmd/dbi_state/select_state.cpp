// ZSelectState: one named set of selected paths and the sets derived from it.

#include <geocmd/dbi_state.h>

ZSelectState::ZSelectState(DbiState *s) : dbi_state(s) {}

void ZSelectState::clear() {
    selected.clear();
    active.clear();
    characterize();
}

void ZSelectState::characterize() {
    active_parents.clear();
    immediate_parents.clear();
    grand_parents.clear();
    for (auto &[phash, path] : selected) {
        for (size_t i = 1; i < path.size(); ++i) active_parents.insert(dbi_state->path_hash(path, i));
    }
}

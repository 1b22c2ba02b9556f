// Redrawing and refreshing a view state: turning drawn and staged paths into scene objects.

#include <geocmd/dbi_state.h>

int ZViewState::redraw(struct zv_obj_settings *, std::unordered_set<struct zview *> &views, int) {
    // Nothing is staged or drawn through this state yet: the scene does not change.
    if (views.empty()) return 0;
    return 0;
}

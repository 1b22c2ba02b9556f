// ZViewState: what one view shows of the database, by path and draw mode.

#include <geocmd/dbi_state.h>

ZViewState::ZViewState(DbiState *s) : dbi_state(s) {}

ZViewState::~ZViewState() = default;

void ZViewState::print_view_state(struct zu_vls *outvls) {
    struct zu_vls tmp = ZU_VLS_EMPTY;
    struct zu_vls *out = outvls ? outvls : &tmp;
    zu_vls_printf(out, "Object count: %zd\n", (ssize_t)drawn_paths.size());
    struct zu_vls ptext = ZU_VLS_EMPTY;
    for (auto &[phash, path] : drawn_paths) {
        dbi_state->print_path(&ptext, path, 0, 1);
        zu_vls_printf(out, "%s\n", zu_vls_cstr(&ptext));
    }
    zu_vls_free(&ptext);
    zu_vls_free(&tmp);
}

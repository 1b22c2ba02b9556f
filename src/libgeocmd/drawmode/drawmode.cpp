// The drawing-mode commands: set_transparency of drawn objects below a path,
// set_uplotOutputMode for plot3 data read by the context and shaded_mode, the draw command's
// default mode.

#include <stdio.h>
#include <string.h>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

// Shared gate of the three commands. The result is emptied only once both checks have passed, and
// argc is tested last, so callers can read argv[0] for their usage text.
int mode_checks(struct ged *gedp, int argc) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return GED_OK;
}

}  // namespace

int ged_set_transparency_core(struct ged *gedp, int argc, const char *argv[]) {
    if (mode_checks(gedp, argc) != GED_OK) return GED_ERROR;
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "node tval");
        return GED_ERROR;
    }
    double tval;
    // Parsed before the path is built, so a bad number can return without a directory array to
    // free.
    if (sscanf(argv[2], "%lf", &tval) != 1) {
        zu_vls_printf(gedp->ged_result, "dgo_set_transparency: bad transparency - %s\n", argv[2]);
        return GED_ERROR;
    }
    struct directory **dpp = _ged_build_dpp(gedp, argv[1]);
    if (!dpp) return GED_OK;
    // The array ends with a null entry; n becomes the number of path elements, 2 for a/b.
    size_t n = 0;
    while (dpp[n]) n++;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            auto *d = static_cast<ged_zv_data *>(s->user_data);
            // A shorter path cannot lie below the given one, and this test also keeps fp_names[k]
            // within the path in the loop below.
            if (!d || d->path.fp_len < n) continue;
            bool match = true;
            // Prefix match on directory pointers, from the top: a/b takes in a/b and a/b/c but
            // neither a/c nor x/a/b. The scan goes on after a hit, since several drawn objects can
            // share the prefix.
            for (size_t k = 0; k < n && match; k++) match = d->path.fp_names[k] == dpp[k];
            if (match) s->settings->transparency = tval;
        }
        // Runs once per display list, after its objects hold the new value, even when none
        // matched.
        ged_create_vlist_display_list_cb(gedp, gdlp);
    }
    zu_free(dpp, "ged_set_transparency_core: directory pointers");
    return GED_OK;
}

int ged_set_uplotOutputMode_core(struct ged *gedp, int argc, const char *argv[]) {
    if (mode_checks(gedp, argc) != GED_OK) return GED_ERROR;
    struct ged_drawable *gdp = gedp->i->ged_gdp;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", gdp->gd_uplotOutputMode == 1 ? "text" : "binary");
        return GED_OK;
    }
    if (argc == 2 && !strcmp(argv[1], "binary")) {
        gdp->gd_uplotOutputMode = 0;
        return GED_OK;
    }
    if (argc == 2 && !strcmp(argv[1], "text")) {
        gdp->gd_uplotOutputMode = 1;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[binary|text]");
    return GED_ERROR;
}

int ged_shaded_mode_core(struct ged *gedp, int argc, const char *argv[]) {
    if (mode_checks(gedp, argc) != GED_OK) return GED_ERROR;
    struct ged_drawable *gdp = gedp->i->ged_gdp;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d", gdp->gd_defaultDrawMode);
        return GED_OK;
    }
    int mode;
    // The order matters: mode is uninitialised until sscanf has stored a number, so the range
    // tests come after it. 3 or -1 ends in the usage text with the default left unchanged.
    if (argc == 2 && sscanf(argv[1], "%d", &mode) == 1 && mode >= 0 && mode <= 2) {
        gdp->gd_defaultDrawMode = mode;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[0|1|2]");
    return GED_ERROR;
}

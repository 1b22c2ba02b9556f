// Small commands over the display list: eac draws regions by air code, how tells how an object
// is drawn, illum highlights, labelvert labels wireframe vertices, label is a stand-in; the
// display-list hash and the edge-use plot.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <display/dm.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_plot.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <zn/mat.h>
#include <zu/hash.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

// Goes through ged_gdp without a test, so call it only after _ged_check_drawable has passed.
struct zu_list *dl_head(struct ged *gedp) { return gedp->i->ged_gdp->gd_headDisplay; }

// Database and drawable are tested first because the commands go on to use them directly; the argc
// test lets them read argv[0] in their usage text.
int common_checks(struct ged *gedp, int argc) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return GED_OK;
}

// Null for an object without user data; callers test for that before reaching for the path.
ged_zv_data *obj_data(struct zv_scene_obj *s) { return static_cast<ged_zv_data *>(s->user_data); }

}  // namespace

int ged_eac_core(struct ged *gedp, int argc, const char *argv[]) {
    if (common_checks(gedp, argc) != GED_OK) return GED_ERROR;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "air_code(s)");
        return GED_HELP;
    }
    std::vector<std::string> words = {"draw"};
    for (int k = 1; k < argc; k++) {
        // atoi gives 0 for text that is not a number, so such words are skipped along with codes
        // of zero or below.
        const int code = atoi(argv[k]);
        if (code <= 0) continue;
        // Each code walks the whole directory table, from the last bucket to the first, which
        // fixes the order of the collected names.
        for (int b = RT_DBNHASH - 1; b >= 0; b--) {
            for (struct directory *dp = gedp->dbip->i->dbi_hash[b]; dp; dp = dp->d_next) {
                if (!(dp->d_flags & RT_DIR_REGION)) continue;
                zu_vls_printf(gedp->ged_result, "%s: looking at %s\n", argv[0], dp->d_namep);
                struct rt_db_internal intern;
                RT_DB_INTERNAL_INIT(&intern);
                // One failed read ends the command with nothing drawn, even if names were already
                // collected.
                if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
                    zu_vls_printf(gedp->ged_result, "%s: Database read error, aborting\n",
                                  argv[0]);
                    return GED_ERROR;
                }
                auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
                // The air code alone is not enough: for code 3, a region with aircode 3 and
                // region_id 0 is taken, one with aircode 3 and region_id 1000 is not.
                if (intern.idb_type == ID_COMBINATION && comb && comb->region_id == 0 &&
                    comb->aircode == code)
                    words.push_back(dp->d_namep);
                rt_db_free_internal(&intern);
            }
        }
    }
    // Only the leading command name is there, so no region matched; that counts as success.
    if (words.size() == 1) return GED_OK;
    std::vector<const char *> vec;
    // The pointers are collected after words is complete, since growing it could move the strings
    // and leave earlier pointers dangling.
    for (const std::string &w : words) vec.push_back(w.c_str());
    vec.push_back(nullptr);
    // The closing null is not counted: two regions make three words, four pointers and an argument
    // count of 3.
    return vud_odov(gedp, (int)vec.size() - 1, vec.data());
}

int ged_how_core(struct ged *gedp, int argc, const char *argv[]) {
    if (common_checks(gedp, argc) != GED_OK) return GED_ERROR;
    if (argc == 1 || argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[-b] object");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    const bool both = argc == 3 && !strncmp(argv[1], "-b", 2);
    const char *object = both ? argv[2] : argv[1];
    struct directory **dpp = _ged_build_dpp(gedp, object);
    if (!dpp) return GED_OK;
    size_t n = 0;
    while (dpp[n]) n++;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, dl_head(gedp)) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            ged_zv_data *d = obj_data(s);
            if (!d || d->path.fp_len < n) continue;
            bool match = true;
            for (size_t k = 0; k < n && match; k++) match = d->path.fp_names[k] == dpp[k];
            if (!match) continue;
            // The first match decides and ends the search. With -b, mode 2 at transparency 0.5
            // prints "2 0.5", while mode 4 prints a fixed 1 in place of the stored transparency.
            const int mode = s->settings->draw_mode;
            if (!both)
                zu_vls_printf(gedp->ged_result, "%d", mode);
            else if (mode == 4)
                zu_vls_printf(gedp->ged_result, "%d 1", mode);
            else
                zu_vls_printf(gedp->ged_result, "%d %g", mode, s->settings->transparency);
            zu_free(dpp, "_ged_build_dpp");
            return GED_OK;
        }
    }
    // A missing object shows in the text alone: -1 with GED_OK.
    zu_vls_printf(gedp->ged_result, "-1");
    zu_free(dpp, "_ged_build_dpp");
    return GED_OK;
}

int ged_illum_core(struct ged *gedp, int argc, const char *argv[]) {
    if (common_checks(gedp, argc) != GED_OK) return GED_ERROR;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[-n] obj");
        return GED_HELP;
    }
    int illum = 0;
    const char *name = argv[1];
    if (argc == 3 && !strncmp(argv[1], "-n", 2)) {
        illum = 1;
        name = argv[2];
    } else if (argc > 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[-n] obj");
        return GED_ERROR;
    }
    bool found = false;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, dl_head(gedp)) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            ged_zv_data *d = obj_data(s);
            if (!d) continue;
            for (size_t k = 0; k < d->path.fp_len; k++) {
                struct directory *dp = d->path.fp_names[k];
                // The name may stand at any depth of the path. The break leaves only this path, so
                // the other drawn objects containing the name are still reached.
                if (dp && !strcmp(dp->d_namep, name)) {
                    s->illum = (unsigned char)illum;
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found) {
        zu_vls_printf(gedp->ged_result, "illum: %s not found", name);
        return GED_ERROR;
    }
    return GED_OK;
}

int ged_labelvert_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || !gedp->dbip) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    // argc may be 0 here, unlike behind common_checks, so the usage text falls back on a fixed
    // name.
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argc ? argv[0] : "labelvert",
                      "object(s) - label vertices of wireframes of objects");
        return GED_HELP;
    }
    struct zview *v = gedp->ged_current_view;
    // Tested before the block list is allocated, so there is nothing to release.
    if (!v) return GED_OK;
    struct zv_vlblock *vbp = zv_vlblock_init(&rt_vlfree, 32);
    mat_t mat;
    // Inverse rotation and label size are worked out once from the current view and shared by all
    // labels; a gv_size of 500 gives a size of 5.
    zn_mat_inv(mat, v->gv_rotation);
    const fastf_t size = v->gv_size / 100.0;
    for (int k = 1; k < argc; k++) {
        struct directory *dp = db_lookup(gedp->dbip, argv[k], 0);
        if (!dp) continue;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, dl_head(gedp)) {
            struct zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                ged_zv_data *d = obj_data(s);
                if (!d) continue;
                bool holds = false;
                // Compared by directory pointer at any depth, so naming b also labels the object
                // drawn as a/b/c.
                for (size_t j = 0; j < d->path.fp_len && !holds; j++)
                    holds = d->path.fp_names[j] == dp;
                if (holds)
                    rt_label_vlist_verts(vbp, &s->vlist, mat, size, gedp->dbip->dbi_base2local);
            }
        }
    }
    // One conversion covers the labels of all arguments; it needs vbp and so must come before the
    // free.
    _ged_cvt_vlblock_to_solids(gedp, vbp, "_LABELVERT_", 0);
    zv_vlblock_free(vbp);
    if (v->gv_display) dm_set_dirty(static_cast<struct dm *>(v->gv_display), 1);
    return GED_OK;
}

int ged_label_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_printf(gedp->ged_result, "Not yet implemented!\n%s\n%s\n", argv[0], "object(s)");
    return GED_OK;
}

// A null list gives 0 without calling the path hash.
unsigned long long ged_dl_hash(struct zu_list *hdlp) {
    return hdlp ? _ged_dl_paths_hash(hdlp, 1) : 0;
}

void nmg_plot_eu(struct ged *gedp, struct edgeuse *es_eu, const struct zn_tol *tol,
                 struct zu_list *vlfree) {
    if (!gedp || !es_eu || !tol) return;
    // Only edges with line-segment geometry are plotted, and the pointer is tested before its
    // magic number is read. Other input returns without a message.
    if (!es_eu->g.magic_p || *es_eu->g.magic_p != NMG_EDGE_G_LSEG_MAGIC) return;
    struct model *m = nmg_find_model(&es_eu->l.magic);
    NMG_CK_MODEL(m);
    // Zeroed table with a slot for each item index of the model; indices can reach maxindex
    // itself, hence the + 1: a maxindex of 10 needs 11 slots.
    long *tab = static_cast<long *>(zu_calloc((size_t)m->maxindex + 1, sizeof(long), "nmg_plot_eu tab"));
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_around_eu(vbp, es_eu, tab, 1, vlfree, tol);
    _ged_cvt_vlblock_to_solids(gedp, vbp, "_EU_", 0);
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg_plot_eu tab");
}

// The edit buffer (one editing session per object path, kept in the context's private part
// until it is written or discarded) and the runner through which every edit is applied.

#include <geocmd/dbi_state.h>
#include <geocmd/edit.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/tgc_edit.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/view.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit_private.h"
#include "ged_private.h"

namespace {

// The buffer of a context, or null when the context or its private part is missing. A private
// part with a wrong magic is fatal.
std::unordered_map<std::string, ged_edit_buffer> *buffer_of(struct ged *gedp) {
    if (!gedp || !gedp->i) return nullptr;
    GED_CK_MAGIC(gedp);
    return gedp->i->tables ? &gedp->i->tables->edit_buffers : nullptr;
}

// The key of a path: its element names, each after a "/".
std::string key_of(const struct db_full_path *path) {
    RT_CK_FULL_PATH(path);
    char *text = db_path_to_string(path);
    std::string key = text ? text : "";
    zu_free(text, "db_path_to_string");
    return key;
}

// Destroys an entry's session and frees its path.
void drop_entry(ged_edit_buffer &entry) {
    if (entry.edit) rt_edit_destroy(entry.edit);
    entry.edit = nullptr;
    if (entry.path.magic == DB_FULL_PATH_MAGIC) db_free_full_path(&entry.path);
}

// Writes an entry's session under the last element of its path; true when written. The
// session's internal form is released either way.
bool write_entry(struct ged *gedp, ged_edit_buffer &entry) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(&entry.path);
    if (!dp || !gedp->dbip || !entry.edit) return false;
    if (rt_db_put_internal(dp, gedp->dbip, &entry.edit->internal, nullptr) < 0) return false;
    // The drawing state is told which object changed, so that its update refreshes it.
    if (gedp->dbi_state) gedp->dbi_state->changed_dps.insert(dp);
    return true;
}

}  // namespace

const struct zn_tol *edit_std_tol() {
    static const struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    return &tol;
}

void edit_dp_path(struct db_full_path *path, struct directory *dp) {
    db_full_path_init(path);
    db_add_node_to_full_path(path, dp);
}

// The truncated-cone codes map 12 to 15 and 17 onto these names; the classification returns
// 15 for every other cone, so a general cone reads as "tec" (every operation whose sub-type
// list names "tgc" also names "tec").
std::string edit_subtype_of(const struct rt_db_internal *ip) {
    if (!ip || !ip->idb_ptr) return "";
    switch (ip->idb_minor_type) {
        case ID_TGC:
        case ID_REC:
            switch (rt_tgc_std_type(ip, edit_std_tol())) {
                case 12:
                    return "rcc";
                case 13:
                    return "rec";
                case 14:
                    return "trc";
                case 15:
                    return "tec";
                case 17:
                    return "tgc";
                default:
                    return "";
            }
        case ID_ARB8: {
            const int t = rt_arb_std_type(ip, edit_std_tol());
            if (t >= 4 && t <= 8) return "arb" + std::to_string(t);
            return "";
        }
        default:
            return "";
    }
}

extern "C" {

struct rt_edit *ged_edit_buf_get(struct ged *gedp, const struct db_full_path *path) {
    auto *buf = buffer_of(gedp);
    if (!buf || !path) return nullptr;
    auto it = buf->find(key_of(path));
    return it == buf->end() ? nullptr : it->second.edit;
}

void ged_edit_buf_set(struct ged *gedp, const struct db_full_path *path, struct rt_edit *edit) {
    auto *buf = buffer_of(gedp);
    if (!buf || !path || !edit) return;
    const std::string key = key_of(path);
    auto it = buf->find(key);
    if (it != buf->end()) {
        // Setting the session a path already holds must not destroy it.
        if (it->second.edit == edit) return;
        drop_entry(it->second);
        buf->erase(it);
    }
    ged_edit_buffer &entry = (*buf)[key];
    db_full_path_init(&entry.path);
    db_dup_full_path(&entry.path, path);
    entry.edit = edit;
}

int ged_edit_buf_promote(struct ged *gedp, const struct db_full_path *path) {
    auto *buf = buffer_of(gedp);
    if (!buf || !path) return GED_ERROR;
    auto it = buf->find(key_of(path));
    if (it == buf->end()) return GED_ERROR;
    const bool written = write_entry(gedp, it->second);
    drop_entry(it->second);
    buf->erase(it);
    if (!written) return GED_ERROR;
    if (gedp->dbi_state) gedp->dbi_state->update();
    return GED_OK;
}

void ged_edit_buf_abandon(struct ged *gedp, const struct db_full_path *path) {
    auto *buf = buffer_of(gedp);
    if (!buf || !path) return;
    auto it = buf->find(key_of(path));
    if (it == buf->end()) return;
    drop_entry(it->second);
    buf->erase(it);
}

void ged_edit_buf_flush(struct ged *gedp) {
    auto *buf = buffer_of(gedp);
    if (!buf) return;
    std::vector<std::string> keys;
    keys.reserve(buf->size());
    for (const auto &e : *buf) keys.push_back(e.first);
    bool attempted = false;
    for (const std::string &key : keys) {
        auto it = buf->find(key);
        if (it == buf->end()) continue;
        attempted = true;
        (void)write_entry(gedp, it->second);
        drop_entry(it->second);
        buf->erase(it);
    }
    if (attempted && gedp->dbi_state) gedp->dbi_state->update();
}

}  // extern "C"

void edit_buf_replace_dp(struct ged *gedp, struct directory *old_dp, struct directory *new_dp) {
    auto *buf = buffer_of(gedp);
    if (!buf) return;
    for (auto &e : *buf) {
        for (size_t k = 0; k < e.second.path.fp_len; ++k) {
            if (e.second.path.fp_names[k] == old_dp) e.second.path.fp_names[k] = new_dp;
        }
    }
}

int edit_run_op(ged_edit_ctx *ctx, const ged_edit_op &op) {
    if (!ctx || !ctx->gedp || !ctx->dp || !op) return GED_ERROR;
    struct ged *gedp = ctx->gedp;

    struct db_full_path path;
    edit_dp_path(&path, ctx->dp);

    // The buffered session, or a new one for this call
    struct rt_edit *s = ged_edit_buf_get(gedp, &path);
    const bool created = (s == nullptr);
    if (s) {
        s->tolerance = edit_std_tol();
    } else {
        s = gedp->dbip ? rt_edit_create(&path, gedp->dbip, edit_std_tol(), nullptr) : nullptr;
        if (!s) {
            db_free_full_path(&path);
            return GED_ERROR;
        }
    }
    for (const auto &kv : ctx->opts) rt_edit_set_opt(s, kv.first.c_str(), kv.second.c_str());

    // A view lent for the call: model coordinates, rotation about the keypoint
    auto *view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "edit view"));
    view->magic = ZV_VIEW_MAGIC;
    view->gv_scale = 1.0;
    MAT_IDN(view->gv_rotation);
    MAT_IDN(view->gv_center);
    MAT_IDN(view->gv_model2view);
    MAT_IDN(view->gv_pmodel2view);
    MAT_IDN(view->gv_view2model);
    MAT_IDN(view->gv_perspective_mat);
    view->gv_coord = 'm';
    view->gv_rotate_about = 'k';
    struct zview *saved_view = s->edit_view;
    s->edit_view = view;
    const int rc = op(s);
    s->edit_view = saved_view;
    zu_free(view, "edit view");

    int ret = GED_OK;
    if (rc != 0) {
        if (created) rt_edit_destroy(s);
        ret = GED_ERROR;
    } else {
        if (created) ged_edit_buf_set(gedp, &path, s);
        if (!ctx->intermediate) ret = ged_edit_buf_promote(gedp, &path);
    }
    db_free_full_path(&path);
    return ret;
}

// The edit context: creation, binding to a database object, reset and destruction, string slots,
// options and the callback map.

#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/knob.h>

#include <limits>
#include <map>
#include <utility>

#include "edit/edit_private.h"

// Four callback tables; a mode other than 0, 1 or 2 chooses the table of mode -1.
struct rt_edit_map {
    std::map<int, std::pair<rt_edit_clbk, void *>> tables[4];

    std::map<int, std::pair<rt_edit_clbk, void *>> &table(int mode) {
        // Mode -1 is slot 0 and modes 0 to 2 are slots 1 to 3, so mode 2 uses tables[3], while
        // modes 7 and -5 both share slot 0 with mode -1.
        return tables[(mode >= 0 && mode <= 2) ? mode + 1 : 0];
    }
};

namespace {

constexpr const char *kCombInstLabel = "comb inst tbl";

// Puts every member but the owned ones, tolerance, database and view to its reset value.
void reset_values(rt_edit *s) {
    MAT_IDN(s->rot_step);
    MAT_IDN(s->object_mat);
    MAT_IDN(s->prim_rot);
    MAT_IDN(s->path_mat);
    MAT_IDN(s->path_inv);
    memset(s->e_para, 0, sizeof(s->e_para));
    memset(s->str_args, 0, sizeof(s->str_args));
    VSETALL(s->keypoint_pos, 0.0);
    VSETALL(s->e_mpoint, 0.0);
    VSETALL(s->axes_pos, 0.0);
    VSETALL(s->axes_pos_now, 0.0);
    zv_knobs_reset(&s->knobs, 0);
    // The neutral value is 1.0 because scale edits multiply into these factors and
    // rt_edit_generic_scale divides by prim_scale.
    s->object_scale_x = s->object_scale_y = s->object_scale_z = s->object_scale_all = 1.0;
    s->prim_scale = 1.0;
    s->e_inpara = 0;
    s->str_count = 0;
    s->keypoint_locked = 0;
    s->e_mvalid = 0;
    s->edflag = 0;
    // Zero tells rt_edit_generic_scale that no scale step is pending, so a call without a typed
    // factor returns at once.
    s->es_scale = 0.0;
    s->model_coords = 0;
    s->snap = 0;
    s->update_count = 0;
    s->edmode = -1;
    s->keypoint_name = nullptr;
    s->vlist_free = nullptr;
    s->clbk_scratch = nullptr;
    s->base2local = 1.0;
    s->local2base = 1.0;
    s->snap_spacing = 1.0;
}

// Frees the per-primitive state through the row that made it.
void drop_prim_state(rt_edit *s, bool check_row_magic) {
    if (s->prim_state) {
        const int t = s->prim_state_type;
        if (t > 0 && t <= ID_MAXIMUM) {
            const rt_edit_functab *row = &EDOBJ[t];
            if (row->ft_prim_edit_destroy && (!check_row_magic || row->magic == RT_FUNCTAB_MAGIC))
                row->ft_prim_edit_destroy(s->prim_state);
        }
    }
    // Clearing the pointer makes a second drop a no-op: a failed bind_object resets the context,
    // and rt_edit_create then destroys it.
    s->prim_state = nullptr;
    s->prim_state_type = -1;
}

// Makes the per-primitive state of the row of type `t`, if it has one.
void make_prim_state(rt_edit *s, int t, rt_edit *arg) {
    // This overwrites prim_state without freeing it, so callers come here only with a fresh or
    // just reset context.
    if (t < 0 || t > ID_MAXIMUM || !EDOBJ[t].ft_prim_edit_create) return;
    s->prim_state = EDOBJ[t].ft_prim_edit_create(arg);
    s->prim_state_type = t;
}

// Binds the context to the object of `path` in `dbip`; 0, or 1 when the object cannot be read
// or the path's matrix is singular (the context is then left reset).
int bind_object(rt_edit *s, db_full_path *path, db_i *dbip) {
    s->local2base = dbip->dbi_local2base;
    s->base2local = dbip->dbi_base2local;
    s->database = dbip;
    directory *dp = DB_FULL_PATH_CUR_DIR(path);
    if (!dp || rt_db_get_internal(&s->internal, dp, dbip, nullptr) < 0) {
        rt_edit_reset(s);
        return 1;
    }
    RT_CK_DB_INTERNAL(&s->internal);
    // The row's creator runs once the object is in s->internal, but before the path matrices and
    // keypoint are computed, so it still sees identity matrices.
    make_prim_state(s, dp->d_minor_type, s);

    // A singular path matrix cannot be inverted: refuse the object instead of ending the process.
    const int depth = (path->fp_len > 0) ? static_cast<int>(path->fp_len) - 1 : 0;
    // The depth is one less than the path length: three entries give 2, and an empty path gives 0
    // instead of -1.
    db_path_to_mat(dbip, path, s->path_mat, depth);
    if (!zn_mat_inverse(s->path_inv, s->path_mat)) {
        zu_log("rt_edit: singular path matrix\n");
        rt_edit_reset(s);
        return 1;
    }

    s->keypoint_name = "";
    rt_get_solid_keypoint(s, &s->keypoint_pos, &s->keypoint_name, s->path_mat);
    return 0;
}

// Without a database there is no object to read, so the row's creator gets a null context and
// s->internal stays empty.
void only_path_state(rt_edit *s, db_full_path *path) {
    directory *dp = DB_FULL_PATH_CUR_DIR(path);
    if (dp) make_prim_state(s, dp->d_minor_type, nullptr);
}

}  // namespace

extern "C" {

// Builds a context bound to the object when both path and database are given. The tolerance and
// view are borrowed: rt_edit_destroy does not free them, so they must outlive their use here.
struct rt_edit *rt_edit_create(struct db_full_path *path, struct db_i *dbip,
                               const struct zn_tol *tol, struct zview *view) {
    auto *s = static_cast<rt_edit *>(zu_calloc(1, sizeof(rt_edit), "rt_edit"));
    s->callbacks = rt_edit_map_create();
    RT_DB_INTERNAL_INIT(&s->internal);
    zu_ptbl_init(&s->comb_instances, 8, kCombInstLabel);
    zu_avs_init_empty(&s->options);
    s->checkpoint.ext_magic = ZU_EXTERNAL_MAGIC;
    s->prim_state_type = -1;
    reset_values(s);
    MAT_IDN(s->object_view_mat);
    s->tolerance = tol;
    s->edit_view = view;
    s->msgs = zu_vls_vlsinit();

    if (path && dbip) {
        // A failed bind has already reset the context, which leaves its containers initialised and
        // therefore fit for the normal destroy path.
        if (bind_object(s, path, dbip)) {
            rt_edit_destroy(s);
            return nullptr;
        }
    } else if (path) {
        only_path_state(s, path);
    }
    return s;
}

// Returns the context to its unbound state without releasing the context, its callback map object
// or its message string. The database, tolerance and view pointers are kept.
void rt_edit_reset(struct rt_edit *s) {
    if (!s) return;
    drop_prim_state(s, false);
    rt_db_free_internal(&s->internal);
    zu_free_external(&s->checkpoint);
    s->checkpoint.ext_nbytes = 0;
    zu_ptbl_reset(&s->comb_instances);
    // The options are initialised again after the free because rt_edit_set_opt may add to them
    // right after a reset.
    zu_avs_free(&s->options);
    zu_avs_init_empty(&s->options);
    rt_edit_map_clear(s->callbacks);
    reset_values(s);
    zu_vls_trunc(s->msgs, 0);
}

// Rebinds an existing context. The reset also drops callbacks, options and messages, so a caller
// that needs them must set them again afterwards.
int rt_edit_reinit(struct rt_edit *s, struct db_full_path *path, struct db_i *dbip,
                   const struct zn_tol *tol, struct zview *view) {
    if (!s) return 1;
    rt_edit_reset(s);
    s->tolerance = tol;
    s->edit_view = view;
    // On failure the caller still owns a reset context, unlike rt_edit_create, which destroys it
    // and returns null.
    if (path && dbip) return bind_object(s, path, dbip);
    if (path) only_path_state(s, path);
    return 0;
}

// The context itself must go last, since every earlier step reads a pointer or container stored in
// it.
void rt_edit_destroy(struct rt_edit *s) {
    if (!s) return;
    drop_prim_state(s, true);
    zu_ptbl_free(&s->comb_instances);
    zu_avs_free(&s->options);
    rt_db_free_internal(&s->internal);
    zu_free_external(&s->checkpoint);
    zu_vls_vlsfree(s->msgs);
    rt_edit_map_destroy(s->callbacks);
    zu_free(s, "rt_edit");
}

// Sets flag and mode together; writing edflag alone would leave edmode describing the previous
// edit.
void rt_edit_set_edflag(struct rt_edit *s, int flag) {
    if (!s) return;
    s->edflag = flag;
    s->edmode = rt_edit_impl::generic_edmode(flag);
}

void rt_edit_set_str(struct rt_edit *s, unsigned int slot, const char *str) {
    if (!s || !str || slot >= RT_EDIT_MAXSTR) return;
    zu_strlcpym(s->str_args[slot], str, RT_EDIT_STRLEN, "rt_edit_set_str");
    // The count is the highest slot used plus one: filling slot 2 first gives 3, with slots 0 and
    // 1 still empty, and filling slot 0 later keeps it at 3.
    if (static_cast<int>(slot) + 1 > s->str_count) s->str_count = static_cast<int>(slot) + 1;
}

int rt_edit_set_opt(struct rt_edit *s, const char *name, const char *value) {
    if (!s || !name || !value) return 1;
    return zu_avs_add(&s->options, name, value);
}

const char *rt_edit_get_opt(struct rt_edit *s, const char *name) {
    if (!s || !name) return nullptr;
    return zu_avs_get(&s->options, name);
}

struct rt_edit_map *rt_edit_map_create(void) {
    return new rt_edit_map();
}

void rt_edit_map_destroy(struct rt_edit_map *m) {
    delete m;
}

int rt_edit_map_clear(struct rt_edit_map *m) {
    if (!m) return 0;
    for (auto &t : m->tables) t.clear();
    return 0;
}

// Key 0 is reserved: it empties the whole table of the mode, whatever `f` is. For other keys a
// null `f` removes the entry and a non-null one adds or replaces it. The data pointer is stored as
// given and never freed by the map.
int rt_edit_map_clbk_set(struct rt_edit_map *m, int key, int mode, rt_edit_clbk f, void *data) {
    if (!m) return 0;
    auto &t = m->table(mode);
    if (key == 0) {
        t.clear();
    } else if (!f) {
        t.erase(key);
    } else {
        t[key] = std::make_pair(f, data);
    }
    return 0;
}

int rt_edit_map_clbk_get(rt_edit_clbk *f, void **data, struct rt_edit_map *m, int key, int mode) {
    if (!f || !data || !m) return 0;
    auto &t = m->table(mode);
    auto it = t.find(key);
    // An absent key gives 1 and leaves both outputs unwritten.
    if (it == t.end()) return 1;
    *f = it->second.first;
    *data = it->second.second;
    return 0;
}

// Merges rather than replaces: entries of `src` win on equal keys, and entries found only in
// `dest` stay.
int rt_edit_map_copy(struct rt_edit_map *dest, struct rt_edit_map *src) {
    if (!dest || !src || dest == src) return 0;
    for (int i = 0; i < 4; i++)
        for (const auto &e : src->tables[i]) dest->tables[i][e.first] = e.second;
    return 0;
}

// Truncates toward zero and saturates, because casting an out-of-range double to int is undefined:
// 2.9 gives 2, -2.9 gives -2, and NaN gives 0.
int rt_edit_para_to_int(fastf_t v) {
    if (isnan(v)) return 0;
    const double t = trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

size_t rt_edit_para_to_size(fastf_t v) {
    if (isnan(v)) return 0;
    const double t = trunc(v);
    // Negative values become 0, including -0.5, which truncates to negative zero and still passes
    // this test.
    if (t <= 0.0) return 0;
    // 2^64 is the first double that does not fit.
    if (t >= 18446744073709551616.0) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(t);
}

}  // extern "C"

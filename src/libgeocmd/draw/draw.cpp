// Scene-object drawing: the drawing method of each draw mode and kind of primitive, the
// view-dependent children of level-of-detail drawing and their update and free callbacks.
#include <geocmd/draw.h>

#include <math.h>

#include <nurbsolid/brep_cdt_fast.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_vlist.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/poly.h>
#include <tracer/sample.h>
#include <zg/box.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "wireframe_eval.h"

namespace {

constexpr int kModeWireframe = 0;
constexpr int kModeShadedMeshes = 1;
constexpr int kModeShadedAll = 2;
constexpr int kModeEvaluated = 3;
constexpr int kModeHiddenLine = 4;
constexpr int kModePoints = 5;

// Below this a perspective angle, a scale difference or a saved value counts as zero.
constexpr fastf_t kTiny = 1e-77;
// Factor of the saved view scale in the replot test of CSG objects (see csg_wireframe_update).
constexpr fastf_t kRescale = 0.1;
// Fractions of the mesh kept by the coarsest stored level of BoTs and of B-reps.
constexpr fastf_t kBotLodFraction = 0.66;
constexpr fastf_t kBrepLodFraction = 1.0;

draw_update_data_t *draw_data_of(const zv_scene_obj *s) {
    return static_cast<draw_update_data_t *>(s->draw_data);
}

// The drawn object: the last element of the full path when there is a non-empty one, else the
// directory entry.
struct directory *drawn_object(const zv_scene_obj *s) {
    if (s->fullpath && s->fullpath->fp_len) return DB_FULL_PATH_CUR_DIR(s->fullpath);
    return s->dp;
}

const zv_settings *view_settings(const zview *v) {
    return v->gv_settings ? v->gv_settings : &v->gv_local_settings;
}

const char *view_name(const zview *v) {
    return v ? zu_vls_cstr(&v->gv_name) : "NULL";
}

const char *obj_name(const zv_scene_obj *s) {
    return zu_vls_cstr(&s->name);
}

int draw_mode(const zv_scene_obj *s) {
    return s->settings ? s->settings->draw_mode : s->local_settings.draw_mode;
}

void set_draw_mode(zv_scene_obj *s, int mode) {
    if (s->settings)
        s->settings->draw_mode = mode;
    else
        s->local_settings.draw_mode = mode;
}

// The view values an object is drawn for, kept with it: the CSG level-of-detail setting in
// draw_flags; scale, BoT face threshold, curve scale and point scale in draw_params.
void save_view_values(zv_scene_obj *s, const zview *v) {
    const zv_settings *vs = view_settings(v);
    s->draw_flags = vs->lod_other;
    s->draw_params.value0 = v->gv_scale;
    s->draw_params.word1 = (int64_t)vs->bot_threshold;
    s->draw_params.value2 = vs->curve_scale;
    s->draw_params.value3 = vs->point_scale;
}

// Unlinks and frees every chunk of the object's chain.
void free_vlists(zv_scene_obj *o) {
    if (!o->vlist.forw) {
        ZU_LIST_INIT(&o->vlist);
        return;
    }
    struct zu_list gone;
    ZU_LIST_INIT(&gone);
    while (!ZU_LIST_IS_EMPTY(&o->vlist)) {
        struct zu_list *p = o->vlist.forw;
        if (!p) zu_bomb("csg_wireframe_update: null vlist entry\n");
        zu_list_dequeue(p);
        zu_list_insert(&gone, p);
    }
    // Chunks may lie in the regions the vector lists cut them from: only the list code frees them
    zv_vlist_cleanup(&gone);
    o->vlist_len = 0;
}

// Stores the BoT's mesh in the level-of-detail cache and remembers its key for the object's
// name; the key, or 0 when the BoT could not be read or nothing was stored.
uint64_t cache_bot_mesh(draw_update_data_t *d, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, d->dbip, nullptr) < 0) return 0;
    auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    const uint64_t key = zv_mesh_lod_cache(d->mesh_c, reinterpret_cast<const point_t *>(bot->vertices),
                                           bot->num_vertices, nullptr, bot->faces, bot->num_faces,
                                           0, kBotLodFraction);
    if (key) zv_mesh_lod_key_put(d->mesh_c, dp->d_namep, key);
    rt_db_free_internal(&intern);
    return key;
}

// Triangulates the B-rep and stores the mesh in the level-of-detail cache under `key`; the key
// the cache returned (remembered for the object's name), or 0.
uint64_t cache_brep_mesh(draw_update_data_t *d, struct directory *dp, uint64_t key) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, d->dbip, nullptr) < 0) return 0;
    auto *bi = static_cast<struct rt_brep_internal *>(intern.idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    int *faces = nullptr;
    int face_cnt = 0;
    double *normals = nullptr;
    double *pnts = nullptr;
    int pntcnt = 0;
    uint64_t stored = 0;
    if (brep_cdt_fast(&faces, &face_cnt, &normals, &pnts, &pntcnt, bi->brep, -1, d->ttol, d->tol) == 0) {
        stored = zv_mesh_lod_cache(d->mesh_c, reinterpret_cast<const point_t *>(pnts), (size_t)pntcnt,
                                   reinterpret_cast<const vect_t *>(normals), faces, (size_t)face_cnt,
                                   key, kBrepLodFraction);
        if (stored) zv_mesh_lod_key_put(d->mesh_c, dp->d_namep, stored);
    }
    zu_free(faces, "brep_cdt_fast faces");
    zu_free(normals, "brep_cdt_fast normals");
    zu_free(pnts, "brep_cdt_fast points");
    rt_db_free_internal(&intern);
    return stored;
}

// Hands a loaded level-of-detail record to the per-view object vo of s and makes vo the mesh
// object that the view library redraws per view.
void attach_lod(zv_scene_obj *s, zv_scene_obj *vo, zv_mesh_lod *lod, draw_update_data_t *d,
                struct directory *dp, bool full_detail) {
    vo->draw_data = lod;
    lod->scene_obj = vo;

    // The record's box in model space, by s's matrix
    point_t p;
    VSETALL(vo->bmin, INFINITY);
    VSETALL(vo->bmax, -INFINITY);
    MAT4X3PNT(p, s->matrix, lod->bmin);
    VMINMAX(vo->bmin, vo->bmax, p);
    MAT4X3PNT(p, s->matrix, lod->bmax);
    VMINMAX(vo->bmin, vo->bmax, p);
    VMOVE(s->bmin, vo->bmin);
    VMOVE(s->bmax, vo->bmax);

    if (full_detail) {
        auto *cd = static_cast<ged_full_detail_clbk_data *>(
            zu_calloc(1, sizeof(ged_full_detail_clbk_data), "ged_full_detail_clbk_data"));
        cd->dbip = d->dbip;
        cd->dp = dp;
        cd->intern = nullptr;
        zv_mesh_lod_detail_setup_clbk(lod, lod_detail_setup, cd);
        zv_mesh_lod_detail_clear_clbk(lod, lod_detail_clear);
        zv_mesh_lod_detail_free_clbk(lod, lod_detail_free);
    }

    vo->update_callback = zv_mesh_lod_view;
    vo->free_callback = zv_mesh_lod_free;
    if (zv_mesh_lod_view(vo, vo->view, 0) < 0) zu_log("Error loading info for initial LoD view\n");
    vo->type_flags |= ZV_MESH_LOD;
}

// Marks s as drawn through the mesh level-of-detail cache.
void mark_mesh_obj(zv_scene_obj *s, zview *v, const char *who) {
    s->csg_obj = 0;
    s->mesh_obj = 1;
    zv_log(1, "%s %s[%s]", who, obj_name(s), view_name(v));
}

// Makes the per-view object of a level-of-detail mesh, as a mesh object.
zv_scene_obj *make_mesh_vo(zv_scene_obj *s, zview *v) {
    zv_scene_obj *vo = zv_obj_get_vo(s, v);
    if (!vo) return nullptr;
    vo->csg_obj = 0;
    vo->mesh_obj = 1;
    return vo;
}

}  // namespace

namespace {

// Released draw data records, kept for the next objects drawn on the same thread: a redraw
// makes and an erase releases one per object. The list runs through the records themselves;
// it holds at most kDrawDataKept of them and is freed when its thread ends.
constexpr size_t kDrawDataKept = size_t(1) << 16;
union KeptDrawData {
    KeptDrawData *next;
    draw_update_data_t record;
};
struct DrawDataList {
    KeptDrawData *head = nullptr;
    size_t count = 0;
    bool closed = false;  // the thread is ending: records are freed at once
};
thread_local DrawDataList kept_draw_data;
struct DrawDataListEnd {
    ~DrawDataListEnd() {
        DrawDataList &l = kept_draw_data;
        l.closed = true;
        while (l.head) {
            KeptDrawData *k = l.head;
            l.head = k->next;
            zu_free(k, "draw_update_data_t");
        }
        l.count = 0;
    }
};
thread_local DrawDataListEnd kept_draw_data_end;

}  // namespace

extern "C" struct draw_update_data_t *draw_data_alloc(void) {
    DrawDataList &l = kept_draw_data;
    if (KeptDrawData *k = l.head) {
        l.head = k->next;
        --l.count;
        // The next record is asked for now, well before the next object needs it
        if (l.head) __builtin_prefetch(l.head);
        memset(static_cast<void *>(k), 0, sizeof(draw_update_data_t));
        return &k->record;
    }
    return static_cast<draw_update_data_t *>(
        zu_calloc(1, sizeof(draw_update_data_t), "draw_update_data_t"));
}

extern "C" void free_draw_data(struct zv_scene_obj *s) {
    if (!s) return;
    if (s->fullpath) {
        db_free_full_path(s->fullpath);
        zu_free(s->fullpath, "draw fullpath");
        s->fullpath = nullptr;
    }
    if (s->draw_data) {
        DrawDataList &l = kept_draw_data;
        if (!l.closed && l.count < kDrawDataKept) {
            (void)&kept_draw_data_end;  // made on first use: frees the list when the thread ends
            auto *k = reinterpret_cast<KeptDrawData *>(s->draw_data);
            k->next = l.head;
            l.head = k;
            ++l.count;
        } else {
            zu_free(s->draw_data, "draw_update_data_t");
        }
        s->draw_data = nullptr;
    }
}

extern "C" int lod_detail_setup(struct zv_mesh_lod *lod, void *data) {
    auto *d = static_cast<ged_full_detail_clbk_data *>(data);
    if (!lod || !d) return -1;
    if (d->intern) lod_detail_clear(lod, d);
    d->intern = static_cast<struct rt_db_internal *>(
        zu_malloc(sizeof(struct rt_db_internal), "rt_db_internal"));
    if (rt_db_get_internal(d->intern, d->dp, d->dbip, nullptr) < 0) {
        zu_free(d->intern, "rt_db_internal");
        d->intern = nullptr;
        return -1;
    }
    auto *bot = static_cast<struct rt_bot_internal *>(d->intern->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    lod->faces = bot->faces;
    lod->face_count = (int)bot->num_faces;
    // Both point arrays are the BoT's own vertices, so both counts are its vertex count.
    lod->point_count = (int)bot->num_vertices;
    lod->orig_point_count = (int)bot->num_vertices;
    lod->points = reinterpret_cast<const point_t *>(bot->vertices);
    lod->orig_points = reinterpret_cast<const point_t *>(bot->vertices);
    return 0;
}

extern "C" int lod_detail_clear(struct zv_mesh_lod *lod, void *data) {
    auto *d = static_cast<ged_full_detail_clbk_data *>(data);
    if (d && d->intern) {
        rt_db_free_internal(d->intern);
        zu_free(d->intern, "rt_db_internal");
        d->intern = nullptr;
    }
    if (lod) {
        lod->faces = nullptr;
        lod->face_count = 0;
        lod->point_count = 0;
        lod->orig_point_count = 0;
        lod->points = nullptr;
        lod->orig_points = nullptr;
    }
    return 0;
}

extern "C" int lod_detail_free(struct zv_mesh_lod *lod, void *data) {
    lod_detail_clear(lod, data);
    zu_free(data, "ged_full_detail_clbk_data");
    return 0;
}

extern "C" int csg_wireframe_update(struct zv_scene_obj *o, struct zview *v, int force) {
    if (!o || !v || !view_settings(v)->lod_other) return 0;
    zv_log(1, "csg_wireframe_update %s[%s]", obj_name(o), view_name(v));
    o->csg_obj = 1;

    // Outside the view volume nothing is replotted
    if (!(v->gv_perspective > kTiny) &&
        !zg_sat_aabb_obb(o->bmin, o->bmax, v->gv_obb_center, v->gv_obb_extent1, v->gv_obb_extent2,
                         v->gv_obb_extent3))
        return 0;

    const zv_settings *vs = view_settings(v);
    if (!force) {
        const zv_settings *os = view_settings(o->view ? o->view : v);
        const fastf_t saved_scale = o->draw_params.value0;
        const bool same_curves = fabs(o->draw_params.value2 - os->curve_scale) < kTiny &&
                                 fabs(o->draw_params.value3 - os->point_scale) < kTiny;
        // The scale may change by less than saved x 0.1 / saved, which is 0.1 whatever the saved
        // scale, without a replot; with no saved scale the object is always replotted.
        const bool small_zoom = fabs(saved_scale) > 0.0 &&
                                fabs(saved_scale - v->gv_scale) < saved_scale * kRescale / saved_scale;
        if (same_curves && small_zoom) return 0;
    }
    o->draw_params.value2 = vs->curve_scale;
    o->draw_params.value3 = vs->point_scale;
    o->draw_params.value0 = v->gv_scale;

    free_vlists(o);

    // The per-view object has no full path of its own: its drawn object is the last element of
    // the path of the object it serves, which the draw data carries.
    draw_update_data_t *d = draw_data_of(o);
    if (!d) return 0;
    struct directory *dp = drawn_object(o);
    if (!o->fullpath && d->fp && d->fp->fp_len) dp = DB_FULL_PATH_CUR_DIR(d->fp);
    if (!dp) return 0;

    // Read with the object's matrix (copied from the object it serves), as the shared object
    // is, so that a member placed by a matrix is plotted where it is.
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, d->dbip, o->matrix) < 0) return 0;
    if (intern.idb_functab && intern.idb_functab->ft_adaptive_plot) {
        intern.idb_functab->ft_adaptive_plot(&o->vlist, &intern, d->tol, v, o->size);
        o->type_flags |= ZV_CSG_LOD;
        zv_obj_stale(o);
    }
    rt_db_free_internal(&intern);
    return 1;
}

extern "C" void wireframe_plot(struct zv_scene_obj *s, struct zview *v, struct rt_db_internal *ip) {
    if (!s || !ip) return;
    zv_log(1, "wireframe_plot %s[%s]", obj_name(s), view_name(v));
    s->csg_obj = 1;
    s->mesh_obj = 0;
    draw_update_data_t *d = draw_data_of(s);
    const struct rt_functab *ft = ip->idb_functab;

    if (v && view_settings(v)->lod_other && ft && ft->ft_adaptive_plot) {
        zv_scene_obj *vo = zv_obj_for_view(s, v);
        if (!vo) {
            vo = zv_obj_get_vo(s, v);
            if (vo) {
                draw_update_data_t *vd = draw_data_alloc();
                if (d) *vd = *d;
                vd->fp = s->fullpath;
                vo->draw_data = vd;
                vo->update_callback = csg_wireframe_update;
                vo->free_callback = free_draw_data;
                vo->type_flags |= ZV_CSG_LOD;
            }
        }
        // A view outside any set has no per-view objects: it gets the plain wireframe below.
        if (vo) {
            csg_wireframe_update(vo, v, 1);
            return;
        }
    }

    // A wireframe already in the object's own chain is not appended again
    if (ft && ft->ft_plot && !s->drawn) {
        ft->ft_plot(&s->vlist, ip, d ? d->ttol : nullptr, d ? d->tol : nullptr, s->view);
        s->drawn = 1;
    }
}

extern "C" int tessellate_scene_obj(struct zv_scene_obj *s, struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    draw_update_data_t *d = s ? draw_data_of(s) : nullptr;
    struct directory *dp = s ? drawn_object(s) : nullptr;
    RT_CK_DIR(dp);
    const struct zn_tol *tol = d ? d->tol : nullptr;
    const struct zg_tess_tol *ttol = d ? d->ttol : nullptr;
    ZN_CK_TOL(tol);
    ZG_CK_TESS_TOL(ttol);

    if (!ip->idb_functab || !ip->idb_functab->ft_tessellate) {
        zu_log("ERROR(%s): tessellation support not available\n", dp->d_namep);
        return -1;
    }
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    if (ip->idb_functab->ft_tessellate(&r, m, ip, ttol, tol) < 0) {
        zu_log("ERROR(%s): tessellation failure\n", dp->d_namep);
        nmg_km(m);
        return -1;
    }
    NMG_CK_REGION(r);
    nmg_r_to_vlist(&s->vlist, r, NMG_STYLE_POLYGONS, s->vlfree);
    nmg_km(m);
    s->drawn = 1;
    return 0;
}

extern "C" void bot_adaptive_plot(struct zv_scene_obj *s, struct zview *v) {
    if (!s) return;
    mark_mesh_obj(s, v, "bot_adaptive_plot");

    zv_scene_obj *vo = zv_obj_for_view(s, v);
    if (!vo) {
        vo = make_mesh_vo(s, v);
        if (!vo) return;
        draw_update_data_t *d = draw_data_of(s);
        struct directory *dp = drawn_object(s);
        if (!d || !d->mesh_c || !dp) return;

        uint64_t key = zv_mesh_lod_key_get(d->mesh_c, dp->d_namep);
        if (!key) key = cache_bot_mesh(d, dp);
        if (!key) return;

        zv_mesh_lod *lod = zv_mesh_lod_create(d->mesh_c, key);
        if (!lod) {
            // The stored key names nothing loadable: store the mesh afresh
            zv_mesh_lod_clear_cache(d->mesh_c, key);
            const uint64_t fresh = cache_bot_mesh(d, dp);
            if (!fresh) return;
            if (fresh == key) {
                zu_log("%s: LoD lookup by key failed, but regeneration generated the same key (?)\n",
                       obj_name(s));
                return;
            }
            if (zv_mesh_lod_key_get(d->mesh_c, dp->d_namep) == key) {
                zu_log("%s: LoD regenerated with new key, but key lookup still returns old key (?)\n",
                       obj_name(s));
                return;
            }
            lod = zv_mesh_lod_create(d->mesh_c, fresh);
            if (!lod) return;
        }
        attach_lod(s, vo, lod, d, dp, true);
    }
    zv_mesh_lod_view(vo, v, 0);
    zv_obj_stale(vo);
}

extern "C" void brep_adaptive_plot(struct zv_scene_obj *s, struct zview *v) {
    if (!s) return;
    draw_update_data_t *d = draw_data_of(s);
    if (!d || !d->mesh_c) return;
    mark_mesh_obj(s, v, "brep_adaptive_plot");

    zv_scene_obj *vo = zv_obj_for_view(s, v);
    if (!vo) {
        vo = make_mesh_vo(s, v);
        if (!vo) return;
        struct directory *dp = drawn_object(s);
        if (!dp) return;

        zv_mesh_lod *lod = nullptr;
        uint64_t key = zv_mesh_lod_key_get(d->mesh_c, dp->d_namep);
        if (!key) {
            // Keyed by the object's stored bytes, so that an unchanged B-rep is meshed once
            struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            if (db_get_external(&ext, dp, d->dbip) < 0) return;
            key = zu_data_hash(ext.ext_buf, ext.ext_nbytes);
            zu_free_external(&ext);
            if (!key) return;
            lod = zv_mesh_lod_create(d->mesh_c, key);
            if (!lod) {
                zv_mesh_lod_clear_cache(d->mesh_c, key);
                key = cache_brep_mesh(d, dp, key);
                if (!key) return;
            }
        }
        if (!lod) lod = zv_mesh_lod_create(d->mesh_c, key);
        if (!lod) return;
        // The full-detail callbacks load a BoT's own arrays; a B-rep has none to offer, so its
        // record stays at its finest stored level.
        attach_lod(s, vo, lod, d, dp, false);
    }
    zv_mesh_lod_view(vo, vo->view, 0);
    zv_obj_stale(vo);
}

extern "C" void draw_scene(struct zv_scene_obj *s, struct zview *v) {
    if (!s) return;
    if (!v && s->drawn) return;

    if (v) {
        zv_log(1, "draw_scene %s[%s]", obj_name(s), view_name(v));
        const zv_settings *vs = view_settings(v);
        if (!vs->lod_other && !vs->lod_mesh) {
            // Nothing here depends on the view: draw once, without it
            if (s->drawn) return;
            zv_log(1, "draw_scene %s[%s]", obj_name(s), view_name(nullptr));
            v = nullptr;
        }
    } else {
        zv_log(1, "draw_scene %s[%s]", obj_name(s), view_name(nullptr));
    }

    draw_update_data_t *d = draw_data_of(s);
    if (!d) {
        for (int64_t i = 0; i < s->children.count; i++) {
            auto *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
            if (c) draw_scene(c, v);
        }
        return;
    }

    struct directory *dp = drawn_object(s);
    const int mode = draw_mode(s);

    // A view with level of detail on draws the object again for every view, but only what goes
    // into per-view objects depends on the view: what an earlier call put into the object's own
    // chain is not appended a second time.
    if (mode == kModePoints || mode == kModeEvaluated) {
        if (s->drawn) return;
        if (mode == kModePoints) {
            struct rt_db_internal intern;
            if (dp && rt_db_get_internal(&intern, dp, d->dbip, nullptr) >= 0) {
                rt_sample_pnts(s, &intern);
                rt_db_free_internal(&intern);
            }
        } else {
            struct zu_vls path = ZU_VLS_EMPTY;
            if (s->fullpath)
                db_path_to_vls(&path, s->fullpath);
            else
                zu_vls_strcpy(&path, obj_name(s));
            _ged_draw_evaluated(s, d->dbip, zu_vls_cstr(&path), d->tol, d->ttol, s->vlfree);
            zu_vls_free(&path);
        }
        zv_scene_obj_bound(s, v);
        s->drawn = 1;
        return;
    }

    if (!dp) return;
    if (v && view_settings(v)->lod_mesh) {
        if (dp->d_minor_type == ID_BOT && (mode == kModeWireframe || mode == kModeShadedMeshes)) {
            bot_adaptive_plot(s, v);
            return;
        }
        if (dp->d_minor_type == ID_BREP && mode == kModeShadedMeshes) {
            brep_adaptive_plot(s, v);
            return;
        }
    }

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, d->dbip, s->matrix) < 0) return;
    const int prim = intern.idb_minor_type;
    if (intern.idb_major_type != 1 || prim == ID_PIPE) {
        wireframe_plot(s, v, &intern);
    } else if (mode >= kModeShadedMeshes && (prim == ID_POLY || prim == ID_BREP || prim == ID_BOT)) {
        if (!s->drawn) {
            int ret = 0;
            if (prim == ID_POLY)
                ret = rt_pg_plot_poly(&s->vlist, &intern, d->ttol, d->tol);
            else if (prim == ID_BREP)
                ret = rt_brep_plot_poly(&s->vlist, dp, &intern, d->ttol, d->tol, nullptr);
            else
                ret = rt_bot_plot_poly(&s->vlist, &intern, d->ttol, d->tol);
            // Once its polygons are in the chain the object is drawn, so that a second call
            // does not append them again.
            if (ret == 0) s->drawn = 1;
        }
    } else if (mode == kModeWireframe || mode == kModeShadedMeshes) {
        wireframe_plot(s, v, &intern);
        set_draw_mode(s, kModeWireframe);
    } else if (mode == kModeShadedAll || mode == kModeHiddenLine) {
        if (!s->drawn && tessellate_scene_obj(s, &intern) < 0) {
            wireframe_plot(s, v, &intern);
            set_draw_mode(s, kModeWireframe);
        }
    } else {
        wireframe_plot(s, v, &intern);
    }

    zv_scene_obj_bound(s, v);
    if (s->view) save_view_values(s, s->view);
    rt_db_free_internal(&intern);
}

#pragma once
// Mesh levels of detail: the per-database cache on disk, the progressive levels of a triangle
// mesh, and the records that load, cut back and choose those levels for drawing.

#include <stddef.h>
#include <stdint.h>
#include <zn/defines.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

struct zview;
struct zv_scene_obj;

struct zv_mesh_lod_context_internal;

/** Handle of one database's mesh level-of-detail cache. */
struct zv_mesh_lod_context {
    struct zv_mesh_lod_context_internal *internal;  ///< the open stores and the cache name
};
typedef struct zv_mesh_lod_context zv_mesh_lod_context;

struct zv_mesh_lod_internal;

/** One cached mesh as a drawer sees it: the triangles and points of the level loaded now. */
struct zv_mesh_lod {
    int face_count;                         ///< number of triangles in faces
    const int *faces;                       ///< three point indices per triangle
    int point_count;                        ///< number of points in points
    const point_t *points;                  ///< points snapped to the grid of the loaded level
    int orig_point_count;                   ///< number of points in orig_points
    const point_t *orig_points;             ///< the same points as stored
    const vect_t *normals;                  ///< always null: drawers compute their own
    point_t bmin;                           ///< bounding box minimum of the mesh
    point_t bmax;                           ///< bounding box maximum of the mesh
    struct zv_scene_obj *scene_obj;         ///< scene object drawing the record, set by the caller
    struct zv_mesh_lod_context *context;    ///< context the record was created from
    struct zv_mesh_lod_internal *internal;  ///< level state
};
typedef struct zv_mesh_lod zv_mesh_lod;

/** A detail callback: gets the record and the callback data; its result is ignored. */
typedef int (*zv_mesh_lod_clbk)(struct zv_mesh_lod *lod, void *data);

/** Opens (creating it when needed) the cache of the database at path `name`; null on failure. */
ZV_EXPORT struct zv_mesh_lod_context *zv_mesh_lod_context_create(const char *name);

/** Closes both stores of the context and frees it; null does nothing. */
ZV_EXPORT void zv_mesh_lod_context_destroy(struct zv_mesh_lod_context *ctx);

/** The mesh key stored for an object name, or 0 when there is none. */
ZV_EXPORT uint64_t zv_mesh_lod_key_get(struct zv_mesh_lod_context *ctx, const char *name);

/** Stores `key` as the mesh key of an object name: 0, or -1 on bad arguments or a failed write. */
ZV_EXPORT int zv_mesh_lod_key_put(struct zv_mesh_lod_context *ctx, const char *name, uint64_t key);

/** Removes one mesh (key non-zero), every mesh of the database (key 0) or, for a null context,
 *  the whole cache folder of every database. */
ZV_EXPORT void zv_mesh_lod_clear_cache(struct zv_mesh_lod_context *ctx, uint64_t key);

/** Computes and stores the progressive levels of a triangle mesh; the mesh key, or 0 when
 *  nothing was stored. `normals` (three per triangle) may be null; `key` 0 hashes the mesh. */
ZV_EXPORT uint64_t zv_mesh_lod_cache(struct zv_mesh_lod_context *ctx, const point_t *points,
                                     size_t point_count, const vect_t *normals, const int *faces,
                                     size_t face_count, uint64_t key, fastf_t ratio);

/** Loads the cached header values and level 0 of mesh `key`; null when it is not cached. */
ZV_EXPORT struct zv_mesh_lod *zv_mesh_lod_create(struct zv_mesh_lod_context *ctx, uint64_t key);

/** Destroys a record with its level state (the free callback runs first); null does nothing. */
ZV_EXPORT void zv_mesh_lod_destroy(struct zv_mesh_lod *lod);

/** Sets the level of the record held by `s` (level < 0 only asks); the level now current, or -1. */
ZV_EXPORT int zv_mesh_lod_level(struct zv_scene_obj *s, int level, int reset);

/** Chooses and sets the level of the record held by `s` for view `v`; the current level, or -1. */
ZV_EXPORT int zv_mesh_lod_view(struct zv_scene_obj *s, struct zview *v, int reset);

/** Releases the loaded arrays of the record held by `s`; the current level is kept. */
ZV_EXPORT void zv_mesh_lod_memshrink(struct zv_scene_obj *s);

/** Installs the callback that fills the record with the full mesh, and the callback data. */
ZV_EXPORT void zv_mesh_lod_detail_setup_clbk(struct zv_mesh_lod *lod, zv_mesh_lod_clbk clbk,
                                             void *data);

/** Installs the callback that runs when the record leaves full detail. */
ZV_EXPORT void zv_mesh_lod_detail_clear_clbk(struct zv_mesh_lod *lod, zv_mesh_lod_clbk clbk);

/** Installs the callback that runs when the record's level state is destroyed. */
ZV_EXPORT void zv_mesh_lod_detail_free_clbk(struct zv_mesh_lod *lod, zv_mesh_lod_clbk clbk);

/** Scene-object free callback: destroys the record held by `s` and clears its draw_data. */
ZV_EXPORT void zv_mesh_lod_free(struct zv_scene_obj *s);

ZU_EXTERN_C_END

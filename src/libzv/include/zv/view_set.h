#pragma once
// View sets: views that share scene objects, free lists and vector-list chunks.

#include <zu/list.h>
#include <zu/ptbl.h>
#include <zv/export.h>
#include <zv/view.h>

ZU_EXTERN_C_BEGIN

/// The internal part of a view set.
struct zview_set_internal {
    struct zu_ptbl views;                 ///< member views in insertion order
    struct zu_ptbl shared_db_objs;        ///< database objects shared by all views
    struct zu_ptbl shared_view_objs;      ///< view-only objects shared by all views
    struct zv_scene_obj *free_scene_obj;  ///< head record of the set's free scene objects
    struct zu_list vlfree;                ///< free vector-list chunks
};
typedef struct zview_set_internal zview_set_internal;

/// A set of views sharing scene objects.
struct zview_set {
    struct zview_set_internal *i;  ///< internal part; null before init and after free
};
typedef struct zview_set zview_set;

/// Allocates and initialises the set's internal part.
ZV_EXPORT void zv_set_init(struct zview_set *s);

/// Frees the set's tables, free scene objects and internal part.
ZV_EXPORT void zv_set_free(struct zview_set *s);

/// Makes v a member of s (once).
ZV_EXPORT void zv_set_add_view(struct zview_set *s, struct zview *v);

/// Removes v from s; a null view empties the member table only.
ZV_EXPORT void zv_set_rm_view(struct zview_set *s, struct zview *v);

/// The table of member views, or null.
ZV_EXPORT struct zu_ptbl *zv_set_views(struct zview_set *s);

/// The first member view named exactly `name`, or null.
ZV_EXPORT struct zview *zv_set_find_view(struct zview_set *s, const char *name);

/// The head record of the set's free scene objects.
ZV_EXPORT struct zv_scene_obj *zv_set_fsos(struct zview_set *s);

ZU_EXTERN_C_END

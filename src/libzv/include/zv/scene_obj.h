#pragma once
// Scene objects: drawable things of a view with their children, per-view copies and the free
// lists they are recycled through.

#include <stddef.h>
#include <stdint.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/export.h>
#include <zv/view.h>
#include <zv/vlist.h>

ZU_EXTERN_C_BEGIN

/// Kind bits of zv_scene_obj.type_flags and selector bits of the table lookups.
#define ZV_DB_OBJS 0x01     ///< database object
#define ZV_VIEW_OBJS 0x02   ///< view-only object
#define ZV_LOCAL_OBJS 0x04  ///< local to the view
#define ZV_LABELS 0x08      ///< label (type_data is a zv_label)
#define ZV_AXES 0x10        ///< axes (type_data is a zv_axes)
#define ZV_POLYGONS 0x20    ///< polygon (type_data is a zv_polygon)
#define ZV_MESH_LOD 0x40    ///< mesh with levels of detail (draw_data is a zv_mesh_lod)
#define ZV_CSG_LOD 0x80     ///< drawing regenerated per view through update_callback
#define ZV_NO_ARROWS 0x100  ///< its vector lists take no arrowheads

struct zv_polygon;
struct directory;
struct db_full_path;

/// Drawing settings of a scene object.
struct zv_obj_settings {
    int draw_mode;  ///< 0 wireframe, 1 shaded meshes/B-reps/polysolids, 2 shaded all, 3 evaluated
    fastf_t transparency;      ///< 0 clear to 1 opaque
    int color_override;        ///< 1: draw in `color` instead of the object's colour
    unsigned char color[3];    ///< override colour
    int line_width;            ///< line width
    fastf_t arrow_tip_length;  ///< arrow-head length
    fastf_t arrow_tip_width;   ///< arrow-head width
    int no_subtract;           ///< subtraction solids are not drawn
    int no_dash;               ///< subtraction solids are drawn with solid lines
    int mixed_modes;           ///< 1: drawing in one mode keeps the object's other modes
};
typedef struct zv_obj_settings zv_obj_settings;

/// Four drawing values of the command library, copied with the object: the view values an
/// object was last drawn for (view scale, BoT face threshold, curve scale, point scale).
struct zv_draw_params {
    fastf_t value0;  ///< first value
    int64_t word1;   ///< second value, an 8-byte field
    fastf_t value2;  ///< third value
    fastf_t value3;  ///< fourth value
};
typedef struct zv_draw_params zv_draw_params;

/// Map of per-view copies of one scene object, keyed by view (kept in insertion order).
struct zv_obj_view_map;

/// Called before a per-view copy is drawn, to refresh it for the view; result ignored unless
/// the callback's owner says otherwise.
typedef int (*zv_obj_update_cb_t)(struct zv_scene_obj *s, struct zview *v, int flags);
/// Called when an object is reset or finally freed.
typedef void (*zv_obj_free_cb_t)(struct zv_scene_obj *s);

/// One drawable scene object.
struct zv_scene_obj {
    struct zu_list l;                       ///< free-list link (list-head magic in a head record)
    struct zv_obj_view_map *per_view;       ///< per-view copies keyed by view
    int64_t type_flags;                     ///< kind bits (ZV_DB_OBJS ...)
    struct zu_vls name;                     ///< object name
    void *aux;                              ///< cleared on reset and release
    void *user_data;                        ///< owner's data, copied to children and copies
    mat_t matrix;                           ///< object-to-model matrix
    struct zview *view;                     ///< the view the object belongs to
    void *type_data;                        ///< kind-specific record
    zv_obj_update_cb_t update_callback;     ///< refresh for a view before drawing
    zv_obj_free_cb_t free_callback;         ///< run on reset and final free, then cleared
    struct zu_list vlist;                   ///< chain of zv_vlist chunks
    size_t vlist_len;                       ///< commands in vlist
    int dlist;                              ///< display-list number of the OpenGL back-ends
    int stale;                              ///< drawing must be regenerated
    zv_obj_free_cb_t data_free_callback;    ///< release of draw_data, run like free_callback
    fastf_t size;                           ///< largest extent of the bounds
    fastf_t extra_value;                    ///< cleared on reset
    point_t center;                         ///< centre of the bounds
    int bbox_flag;                          ///< 1: the chain holds a display-space block
    point_t bmin;                           ///< lower bounds corner
    point_t bmax;                           ///< upper bounds corner
    int bounds_valid;                       ///< nonzero: center and size are used as they are
    unsigned char hidden;                   ///< 1: skipped unless forced
    unsigned char illum;                    ///< 1: drawn in its colour; 0: white
    int force_children;                     ///< children drawn even when hidden
    unsigned char color[3];                 ///< red, green, blue
    int line_style;                         ///< 0 solid, else dashed
    int arrow;                              ///< arrow heads on lines
    int rebuild_count;                      ///< redraw counter of the polygon code
    int draw_flags;                         ///< drawing mode bits of the command library
    struct zv_draw_params draw_params;      ///< drawing values of the command library
    struct zv_obj_settings *settings;       ///< active drawing settings
    struct zv_obj_settings local_settings;  ///< the object's own settings
    int aux_flag;                           ///< cleared on reset
    struct zu_ptbl children;                ///< child objects
    struct zu_list *vlfree;                 ///< free list the object's chunks return to
    struct zv_scene_obj *free_scene_obj;    ///< head record of the free list it returns to
    struct zu_ptbl *owner_table;            ///< table the object is entered in, or null
    void *draw_data;                        ///< level-of-detail record of a mesh object

    // The command library's state of a database object; cleared on reset, never read here.
    struct directory *dp;              ///< the drawn object (copied to children and copies)
    struct db_full_path *fullpath;     ///< its full path, owned by the free callback, or null
    int drawn;                         ///< 1 once the geometry is in the vector lists
    int change_count;                  ///< incremented whenever the object is refilled
    int csg_obj;                       ///< drawn through the CSG level-of-detail plot
    int mesh_obj;                      ///< drawn through the mesh level-of-detail cache

    int always_draw;    ///< 1: never culled for its size on the screen
    int override_flag;  ///< 1: its settings override those of its whole subtree when drawn
};
typedef struct zv_scene_obj zv_scene_obj;

/// Type data of a label object.
struct zv_label {
    int flags;            ///< first byte cleared when the label is freed
    struct zu_vls label;  ///< label text
    point_t p;            ///< anchor point
    int line_flag;        ///< 1: a leader line to the target is drawn
    point_t target;       ///< target point
    int anchor;           ///< point of the text box the leader line leaves: 1..9, 0 the nearest
    int arrow;            ///< 1: the leader line ends in an arrowhead
};
typedef struct zv_label zv_label;

/// The view's or its set's object table chosen by flags (ZV_DB_OBJS, ZV_VIEW_OBJS, ZV_LOCAL_OBJS).
ZV_EXPORT struct zu_ptbl *zv_view_objs(struct zview *v, int flags);

/// Takes a reset object for v from the right free list without entering it in a table.
ZV_EXPORT struct zv_scene_obj *zv_obj_create(struct zview *v, int flags);

/// As zv_obj_create, and enters the object in its table.
ZV_EXPORT struct zv_scene_obj *zv_obj_get(struct zview *v, int flags);

/// Takes a child object named "child:<parent>:<n>" and appends it to the parent's children.
ZV_EXPORT struct zv_scene_obj *zv_obj_get_child(struct zv_scene_obj *s);

/// Empties an object for reuse.
ZV_EXPORT void zv_obj_reset(struct zv_scene_obj *s);

/// Releases an object and its children back to their free list.
ZV_EXPORT void zv_obj_put(struct zv_scene_obj *s);

/// Marks the object, its children and its per-view copies stale.
ZV_EXPORT void zv_obj_stale(struct zv_scene_obj *s);

/// Copies differing settings from src to dst; 1 when anything was copied.
ZV_EXPORT int zv_obj_settings_sync(struct zv_obj_settings *dst, const struct zv_obj_settings *src);

/// Synchronises settings and copies the drawing fields from src to dst; the settings result.
ZV_EXPORT int zv_obj_sync(struct zv_scene_obj *dst, const struct zv_scene_obj *src);

/// The per-view copy of s for v, or null.
ZV_EXPORT struct zv_scene_obj *zv_obj_for_view(struct zv_scene_obj *s, struct zview *v);

/// 1 when s has a per-view copy for v.
ZV_EXPORT int zv_obj_have_vo(struct zv_scene_obj *s, struct zview *v);

/// The per-view copy of s for v, made when missing.
ZV_EXPORT struct zv_scene_obj *zv_obj_get_vo(struct zv_scene_obj *s, struct zview *v);

/// Releases the per-view copy of s for v (all copies for a null view); 1 when one was released.
ZV_EXPORT int zv_clear_view_obj(struct zv_scene_obj *s, struct zview *v);

/// Releases the view's scene objects chosen by flags; returns how many remain.
ZV_EXPORT size_t zv_clear(struct zview *v, int flags);

/// The first object of the view whose name matches the glob pattern, or null.
ZV_EXPORT struct zv_scene_obj *zv_find_obj(struct zview *v, const char *pattern);

/// The first child of s whose name matches the glob pattern, or null.
ZV_EXPORT struct zv_scene_obj *zv_find_child(struct zv_scene_obj *s, const char *pattern);

/// Writes into out a name, from seed, that no object of the view carries.
ZV_EXPORT void zv_uniq_obj_name(struct zu_vls *out, const char *seed, struct zview *v);

/// Computes the bounds, centre and size of s (as seen in v); 1, or 0 when none were found.
ZV_EXPORT int zv_scene_obj_bound(struct zv_scene_obj *s, struct zview *v);

/// Smallest (mode <= 0) or largest view-space z of the object's points.
ZV_EXPORT fastf_t zv_vZ_calc(struct zv_scene_obj *s, struct zview *v, int mode);

/// Sets illum on the object, its children and copies; 1 when any changed.
ZV_EXPORT int zv_illum_obj(struct zv_scene_obj *s, char state);

/// Turns the non-empty chains of a block into view objects "<root>obj<slot>" in objs.
ZV_EXPORT void zv_vlblock_to_objs(struct zu_ptbl *objs, const char *root, struct zv_vlblock *b,
                                  struct zview *v, struct zv_scene_obj *free_scene_obj,
                                  struct zu_list *vlfree);

/// A view object named `name` whose children hold the block's chains, one per colour.
ZV_EXPORT struct zv_scene_obj *zv_vlblock_obj(struct zv_vlblock *b, struct zview *v,
                                              const char *name);

ZU_EXTERN_C_END

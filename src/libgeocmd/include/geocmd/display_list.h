#pragma once
// The display list of a command context: one entry per drawn path, each owning the scene
// objects that drawing the path produced; finding and adding entries, erasing by path or name
// with the regrouping of partly erased entries, recolouring, display-only objects.

#include <stddef.h>
#include <stdint.h>
#include <geocmd/export.h>
#include <tracer/fullpath.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zv/display_list.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct ged;
struct rt_functab;
struct zv_scene_obj;
struct zv_vlblock;

/// The command library's record on a scene object of the display list (its user_data), owned
/// by the object: the drawn path and the object's colour state.
struct ged_zv_data {
    /// From the top of the drawn path down to the object. A record made by the drawing walks
    /// holds the path's arrays in its own block: they go with the record, never on their own.
    struct db_full_path path;
    struct display_list *gdlp;   ///< the entry the object belongs to
    unsigned char basecolor[3];  ///< the object's own colour, before region-id colouring
    int use_own_color;           ///< 1: the region-id colour table does not apply
    int default_color_in_use;    ///< 1: drawn in the default colour
    int fallback_to_default;     ///< 1: the default colour applies when no table row matches
    int16_t region_id;           ///< region id looked up in the colour table
    /// The drawn primitive as the walk that made the object read it (with the object's matrix),
    /// kept for the plot after that walk: its type's row and record, owned here; null when none
    /// is kept.
    const struct rt_functab *kept_functab;
    void *kept_ptr;
    int kept_major_type;
    int kept_minor_type;
};
typedef struct ged_zv_data ged_zv_data;

/// The ray-trace end notification of a drawing record: called with the aborted flag.
typedef void (*ged_dl_notify_func_t)(int aborted);

/// The entry drawing exactly path, or whose path leads to it, else a new one at the end; null
/// (nothing changed) when the path's last object does not exist.
GED_EXPORT struct display_list *dl_addToDisplay(struct zu_list *hdlp, struct db_i *dbip,
                                                const char *name);

/// Erases the entry drawn as path, or the objects below path in every entry; with allow_split
/// the rest of a partly erased entry is regrouped by the shorter paths.
GED_EXPORT void dl_erasePathFromDisplay(struct ged *gedp, const char *path, int allow_split);

/// Erases every entry whose path names the object (not as the first name with skip_first)
/// and the objects below it in the others.
GED_EXPORT void _dl_eraseAllNamesFromDisplay(struct ged *gedp, const char *name, int skip_first);

/// Erases every entry whose path holds path, and the objects below path in the others,
/// regrouping what stays.
GED_EXPORT void _dl_eraseAllPathsFromDisplay(struct ged *gedp, const char *path, int skip_first);

/// The box of the drawn objects (display-only ones with pflag); 1 when nothing was counted.
GED_EXPORT int dl_bounding_sph(struct zu_list *hdlp, vect_t min, vect_t max, int pflag);

/// Recolours one object from the region-id colour table of dbip (may be null).
GED_EXPORT void color_soltab(struct db_i *dbip, struct zv_scene_obj *s);

/// Recolours every object of the list (from its base colour when dbip is null).
GED_EXPORT void dl_color_soltab(struct zu_list *hdlp, struct db_i *dbip);

/// Sets the illumination flag of every object of the list.
GED_EXPORT void dl_set_iflag(struct zu_list *hdlp, int iflag);

/// Hash of every path element name of every drawn object; 0 for an empty list.
GED_EXPORT unsigned long long dl_name_hash(struct ged *gedp);

/// The display list of a context, or null.
GED_EXPORT struct zu_list *ged_dl(struct ged *gedp);

/// Stores the ray-trace end notification of the context's drawing record.
GED_EXPORT void ged_dl_notify_func_set(struct ged *gedp, ged_dl_notify_func_t f);

/// The ray-trace end notification of the context's drawing record, or null.
GED_EXPORT ged_dl_notify_func_t ged_dl_notify_func_get(struct ged *gedp);

/// Makes (or replaces) the display-only object `name` drawn by the vector-list chain vhead;
/// 0, or -1 when a stored object of that name exists.
GED_EXPORT int invent_solid(struct ged *gedp, const char *name, struct zu_list *vhead, long rgb,
                            int copy, fastf_t transparency, int dmode, int csoltab);

/// One display-only object per used colour slot of the block, named prefix and colour in hex.
GED_EXPORT void _ged_cvt_vlblock_to_solids(struct ged *gedp, struct zv_vlblock *vbp,
                                           const char *name, int copy);

ZU_EXTERN_C_END

#pragma once
// The view-object rows: the shared lookup of view objects by name, the vector-list point adder
// and the handlers of the obj table (rows of view_subcmd_state).

#include <zn/defines.h>

struct zview;
struct zv_scene_obj;

namespace view_obj {

/// The clip scale that turns view coordinates into integers for the polygon clipper.
constexpr double kClipScale = 1518500249.0;

/// Finds the object named name as the obj dispatcher does: the view-only tables (shared one
/// skipped when local) when view_only, then the database tables, where an object without its
/// own vector list is matched by its children's names; null when none.
struct zv_scene_obj *find_named(struct zview *v, const char *name, bool view_only, bool local);

/// The entry of a database table that answers to name itself or through one of its children
/// (the entry, not the child), or null.
struct zv_scene_obj *find_db_entry(struct zview *v, const char *name);

/// The object named name in the shared and then the local view-only table, or null.
struct zv_scene_obj *find_view_only(struct zview *v, const char *name);

/// Adds one command at p to the object's vector list: into the last chunk while it has room,
/// else into a chunk from the object's free list or a new one. A damaged chain is fatal.
void vlist_add(struct zv_scene_obj *s, const point_t p, int cmd);

// Rows of the obj table built beside the dispatcher.
int row_draw(void *ds, int argc, const char **argv);
int row_del(void *ds, int argc, const char **argv);
int row_color(void *ds, int argc, const char **argv);
int row_axes(void *ds, int argc, const char **argv);
int row_label(void *ds, int argc, const char **argv);
int row_line(void *ds, int argc, const char **argv);
int row_polygon(void *ds, int argc, const char **argv);

}  // namespace view_obj

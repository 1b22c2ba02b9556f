#pragma once
// The command library's display list: one entry per drawn path with the scene objects drawing it.
#include <zu/export.h>
#include <zu/list.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct directory;

/** One drawn path of a display list; the entries form a ring behind the list's head. */
struct display_list {
    struct zu_list l;                 /**< position in the display list */
    struct directory *dl_leaf;        /**< database entry of the path's last object */
    struct zu_vls dl_pathname;        /**< the path as drawn, names separated by '/' */
    struct zu_list dl_head_scene_obj; /**< head of the entry's scene objects, in drawing order */
    int dl_work_flag;                 /**< scratch mark of the erase code */
};
typedef struct display_list display_list;

ZU_EXTERN_C_END

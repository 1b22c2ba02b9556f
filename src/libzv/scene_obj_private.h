#pragma once
// Scene-object storage shared by the view, view-set and scene-object sources.

#include <zv/scene_obj.h>

/// A new zero-filled object ready for use: empty per-view map, name, chain and children table.
zv_scene_obj *zv_obj_new(void);

/// A new head record for a free list of scene objects (its node is an empty list head).
zv_scene_obj *zv_obj_free_list_head_new(void);

/// Frees every object on the free list behind *head, then the head record; *head becomes null.
void zv_obj_free_list_release(zv_scene_obj **head);

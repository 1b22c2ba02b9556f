/*
 * Declares command entry points that share one signature, so that rows of the static command table
 * can hold them and the executor can call them alike.
 */
#pragma once
// The key point, pipe and metaball point, mirror, adjust and object transform commands (the
// static table names them).

#include <geocmd/ged.h>

int ged_keypoint_core(struct ged *gedp, int argc, const char *argv[]);
// The four object transforms share the steps in ged_oxform_private.h: open, resolve the path, then
// apply a change given in the path's top coordinates.
int ged_ocenter_core(struct ged *gedp, int argc, const char *argv[]);
int ged_orotate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_oscale_core(struct ged *gedp, int argc, const char *argv[]);
int ged_otranslate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_find_pipe_pnt_core(struct ged *gedp, int argc, const char *argv[]);
// The move form takes "[-r] obj index pt"; the delete form takes only the object and index.
int ged_pipe_move_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pipe_append_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pipe_prepend_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pipe_delete_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_metaball_move_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_mouse_add_metaball_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_metaball_delete_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_mirror_core(struct ged *gedp, int argc, const char *argv[]);
int ged_adjust_core(struct ged *gedp, int argc, const char *argv[]);

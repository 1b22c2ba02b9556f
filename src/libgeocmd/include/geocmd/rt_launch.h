#pragma once
// Starting ray-trace programs as child processes of a context: the eye point of the current
// view, the view script written to the child's standard input, the child's record in
// ged_subprocesses, the handling of its output streams and the description of wait statuses.

#include <stdio.h>
#include <geocmd/defines.h>
#include <zn/defines.h>

struct ged;
struct zu_vls;

ZU_EXTERN_C_BEGIN

/// Called once when a ray-trace child has ended: (0, null, pointer to the aborted flag, data).
typedef void (*ged_subprocess_end_func)(int argc, const char **argv, int *aborted, void *data);

/// The eye point of the current view in model coordinates: the view's own eye in perspective
/// or with depth clipping, else a point on the viewing axis outside everything drawn.
GED_EXPORT void _ged_rt_set_eye_model(struct ged *gedp, vect_t eye_model);

/// Writes the view script: view size, orientation, eye point, "start 0; clean;", the draw
/// lines (argc > 0: the names given; 0: the drawn paths; negative: none) with "prep;", the
/// animations of the drawn objects and "end;".
GED_EXPORT void _ged_rt_write(struct ged *gedp, FILE *fp, vect_t eye_model, int argc,
                              const char **argv);

/// Starts the program of cmd (cmd_len words), writes the view script to it and records the
/// child in ged_subprocesses; GED_OK, or GED_ERROR when no child could be created.
GED_EXPORT int _ged_run_rt(struct ged *gedp, int cmd_len, const char **cmd, int argc,
                           const char **argv, int stdout_is_txt, int *pid_out,
                           ged_subprocess_end_func end_clbk, void *end_clbk_data);

/// Moves a child's output to the host (or the result string); finishes the child when its
/// streams are drained or when mask is -1. clientdata is the child's ged_subprocess.
GED_EXPORT void _ged_rt_output_handler(void *clientdata, int mask);

/// Appends a description of a child's wait status ("Normal exit\n" for 0).
GED_EXPORT void _ged_wait_status(struct zu_vls *logstr, int status);

ZU_EXTERN_C_END

#pragma once
// Replaceable start-up steps of the child processes that commands run: the start of a
// ray-trace child and the run of a text editor. The library's own steps are the defaults;
// tests and fuzz programs put recorders in their place. Never installed.

#include <geocmd/defines.h>

struct zu_process;

ZU_EXTERN_C_BEGIN

/// Starts a ray-trace child as zu_process_create does; a null handle (or one with no process
/// id) means that no child could be created.
typedef void (*ged_rt_spawn_func)(struct zu_process **pinfo, const char **argv, int opts);

/// Sets the start of ray-trace children (null: zu_process_create); returns the previous one.
GED_EXPORT ged_rt_spawn_func _ged_rt_set_spawn(ged_rt_spawn_func f);

/// Runs an editor command line (null-terminated) and waits for it: 1 when the program ran,
/// 0 when it could not be started. close_output asks for the child's standard output and
/// error to be closed before the program starts.
typedef int (*ged_editit_launch_func)(const char *const *argv, int close_output);

/// Sets the run of editors (null: fork, exec and wait); returns the previous one.
GED_EXPORT ged_editit_launch_func _ged_editit_set_launcher(ged_editit_launch_func f);

ZU_EXTERN_C_END

#pragma once
// ert's start of the ray tracer with the IPC pair's descriptors inherited.

struct zu_process;

/// The descriptors the next ged_ert_spawn keeps open in the child (-1: none).
void ged_ert_keep_fds(int a, int b);

/// Starts argv as zu_process_create does, keeping the descriptors named by ged_ert_keep_fds.
void ged_ert_spawn(struct zu_process **pinfo, const char **argv, int opts);

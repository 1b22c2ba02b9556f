#pragma once
// The commands that run the family's ray-trace and ray-query programs, the overlap check and
// the solids under a screen point; shared helpers of their launches.

#include <string>
#include <vector>

#include <geocmd/ged.h>

int ged_rt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rrt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_vovururu_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rtabort_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rtcheck_core(struct ged *gedp, int argc, const char *argv[]);
int ged_qray_core(struct ged *gedp, int argc, const char *argv[]);
int ged_vedu_core(struct ged *gedp, int argc, const char *argv[]);
int ged_vnirt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_solids_on_ray_core(struct ged *gedp, int argc, const char *argv[]);

/// The checks of the launching commands: a context, an open database, a drawable with a
/// display list and a current view (each with its standard report); GED_OK or GED_ERROR.
int _ged_rt_launch_checks(struct ged *gedp);

/// The program of a command in the installation's program directory: the directory, "/" and
/// the base name of argv0 without a leading "_kedra_".
std::string _ged_rt_program(const char *argv0);

/// The drawn paths (ged_who_argv), as owned strings.
std::vector<std::string> _ged_rt_drawn_paths(struct ged *gedp);

/// Starts a child through the replaceable start step; null when none was created, with the
/// reason in the result: a program that is not there or cannot be run ("program not found: "
/// and its path), or "\nunable to successfully launch subprocess:", sep and the words.
struct zu_process *_ged_rt_start(struct ged *gedp, const std::vector<const char *> &argv,
                                 const char *sep);

/// Writes input to the child's standard input and closes it, while reading its standard output
/// and error to their ends into out and err; the streams are read together, so that neither a
/// full pipe nor the order of the ends can stall the child or the caller.
void _ged_rt_pump(struct zu_process *p, const std::string &input, std::string *out,
                  std::string *err);

/// A new child record (aborted 0, nothing watched, no end callback), not yet registered.
ged_subprocess *_ged_rt_record(struct ged *gedp, struct zu_process *p);

/// Writes the view script (see _ged_rt_write) to the child's standard input and closes it; a
/// child that has already ended costs no SIGPIPE.
void _ged_rt_write_script(struct ged *gedp, struct zu_process *p, int argc, const char **argv);


#pragma once
// The mesh splitting and repair commands: faces, shells and connected pieces of NMG objects
// written as objects of their own, holes of triangle meshes closed in place, and the
// displacement-map queries, the NMG editing operations.

#include <geocmd/ged.h>

struct model;
struct rt_db_internal;

int ged_fracture_core(struct ged *gedp, int argc, const char *argv[]);
int ged_shells_core(struct ged *gedp, int argc, const char *argv[]);
int ged_heal_core(struct ged *gedp, int argc, const char *argv[]);
int ged_shrinkwrap_core(struct ged *gedp, int argc, const char *argv[]);
int ged_decompose_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dsp_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_cmface_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_kill_f_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_kill_v_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_make_v_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_mm_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_move_v_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_collapse_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_fix_normals_core(struct ged *gedp, int argc, const char *argv[]);
int ged_nmg_simplify_core(struct ged *gedp, int argc, const char *argv[]);
int ged_labelface_core(struct ged *gedp, int argc, const char *argv[]);
int ged_inside_core(struct ged *gedp, int argc, const char *argv[]);

/// Writes under argv[arg] the solid that lies inside the outside solid ip (named o_name), its
/// surfaces moved inwards by the thicknesses that follow the name: GED_OK, GED_ERROR, or
/// GED_MORE with the prompt for the first missing argument. ip may be changed or emptied; the
/// caller releases it with rt_db_free_internal in every case.
GED_EXPORT int ged_inside_internal(struct ged *gedp, struct rt_db_internal *ip, int argc,
                                   const char *argv[], int arg, const char *o_name);

/// Reads the NMG object named obj into intern and returns its model; null, with "does not
/// exist", the read error or "is not an NMG solid" in the result, otherwise.
struct model *_ged_nmg_read(struct ged *gedp, const char *obj, struct rt_db_internal *intern);

/// The internal form of an NMG object holding the model m (not owned).
void _ged_nmg_internal(struct rt_db_internal *ip, struct model *m);

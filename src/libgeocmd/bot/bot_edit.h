#pragma once
// The mesh editing and rebuilding commands: the bot subcommands that change a mesh or derive new
// meshes from it, the stand-alone bot_* editing commands, and the helpers they share for writing
// new meshes and for refusing faces that name vertices a mesh does not have.

#include <stdint.h>

#include "bot_private.h"

struct db_i;

/// True when every face names vertices of the mesh; otherwise appends "%s has a face naming a
/// vertex it does not have\n" with name to out and returns false.
bool bot_edit_faces_ok(struct zu_vls *out, const struct rt_bot_internal *bot, const char *name);

/// Wraps a mesh in an internal record of major type 1 and the BoT row (the record owns bot).
void bot_edit_wrap(struct rt_db_internal *ip, struct rt_bot_internal *bot);

/// A new mesh record with the given mode and orientation holding copies of the arrays.
struct rt_bot_internal *bot_edit_new_mesh(unsigned char mode, unsigned char orientation,
                                          size_t num_vertices, const fastf_t *vertices,
                                          size_t num_faces, const int *faces);

/// Adds a directory entry for name (address -1, primitive) and writes the mesh there; the mesh
/// is released in every case. 0, -1 when the entry cannot be added, -2 when the write fails.
int bot_edit_write_new(struct db_i *dbip, const char *name, struct rt_bot_internal *bot);

// Subcommands of the bot dispatcher.
int bot_chull_cmd(void *bs, int argc, const char **argv);
int bot_flip_cmd(void *bs, int argc, const char **argv);
int bot_pca_cmd(void *bs, int argc, const char **argv);
int bot_set_cmd(void *bs, int argc, const char **argv);
int bot_split_cmd(void *bs, int argc, const char **argv);
int bot_strip_cmd(void *bs, int argc, const char **argv);
int bot_sync_cmd(void *bs, int argc, const char **argv);
int bot_decimate_cmd(void *bs, int argc, const char **argv);
int bot_exterior_cmd(void *bs, int argc, const char **argv);
int bot_repair_cmd(void *bs, int argc, const char **argv);
int bot_remesh_cmd(void *bs, int argc, const char **argv);
int bot_smooth_cmd(void *bs, int argc, const char **argv);

/// Jacobi-Laplace smoothing of a mesh into a new solid, unoriented mesh, or null after
/// "WARNING: BoT smoothing failed.\n" in the context's result.
struct rt_bot_internal *bot_smooth_jacobi(struct ged *gedp, const struct rt_bot_internal *bot,
                                          int direction, int continuity, int iterations,
                                          double local_error, double abs_error);

/// Settings of the exterior-face classification.
struct bot_exterior_params {
    double visibility_threshold;   ///< fraction of rays that must see a face; 0 = first sight
    double convergence_threshold;  ///< percent change of the surface estimate that ends a face
    double per_face_budget;        ///< seconds per face; 0 = no limit
    int verbose;
    uint64_t rays_shot;  ///< out: the rays the run shot, for measurements
};
/// Prepares an instance into which the mesh `name` was loaded so that every surface of the mesh
/// that a ray meets is a partition of its own; false when the mesh was not prepared.
bool bot_exterior_surface_hits(struct rt_i *rtip, const char *name);
/// Classifies the faces of bot against the prepared instance: the number of exterior faces with
/// *mask (one int per face, 1 = exterior, release with zu_free) set, or negative on failure.
int bot_exterior_classify(struct rt_i *rtip, const struct rt_bot_internal *bot, int **mask,
                          struct bot_exterior_params *params);
/// Keeps the faces the mask marks, in their order: the number of faces removed.
size_t bot_exterior_compact(struct rt_bot_internal *bot, const int *mask, size_t reported);

// Stand-alone commands of the plug-in manifest.
extern "C" {
int ged_bot_condense_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_face_fuse_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_vertex_fuse_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_face_sort_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_flip_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_sync_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_split_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_merge_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_smooth_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_fuse_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_decimate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_exterior_core(struct ged *gedp, int argc, const char *argv[]);
}

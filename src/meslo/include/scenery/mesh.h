#pragma once
// Loaded regions of the triangle-engine renderer: one mesh record per region, the loader that
// fills a triangle-engine instance from a database, and the message-driven load.

#include <stdint.h>

#include <scenery/export.h>
#include <zn/defines.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct tie_instance_s;
struct texture_s;

/// flags bit: the mesh lies on the cut ray of the cut method.
#define MESLO_MESH_FLAG_CUT 0x1u
/// flags bit: the mesh is selected.
#define MESLO_MESH_FLAG_SELECTED 0x2u

/// Surface attributes of one mesh; the loader sets only the colour.
struct meslo_mesh_attributes_s {
    vect_t color;             ///< red, green, blue, nominally 0..1
    fastf_t reserved;         ///< not read by this library
    fastf_t specular_weight;  ///< weight of the mirror direction in path tracing
    fastf_t emission;         ///< light emitted by the surface
    fastf_t ior;              ///< index of refraction; the path method takes colour only at 1
};

/// One loaded region; every triangle of the region points back to it.
struct meslo_mesh_s {
    struct zu_list l;            ///< link in the mesh list (newest first)
    uint32_t flags;              ///< MESLO_MESH_FLAG_ bits
    int32_t material_id;         ///< material code of the tree state that reached the region
    char name[256];              ///< the region's full path, cut to 255 characters
    point_t bbox_min, bbox_max;  ///< texture-space box
    fastf_t reserved[16];        ///< not read by this library
    fastf_t texture_matrix[16];  ///< hit point to texture space
    struct meslo_mesh_attributes_s *attributes;  ///< owned by the mesh
    struct texture_s *texture;                   ///< or null
};

/// Unused count and list word kept for the library's users; never written here.
SCENERY_EXPORT extern uint32_t slave_load_mesh_num;
SCENERY_EXPORT extern void *slave_load_mesh_list;

/// Loads the regions under the argc objects of argv in database file into the engine tie,
/// which it initialises and prepares, and stores the mesh-list head at meshes; 0 or -1.
SCENERY_EXPORT int32_t load_g(struct tie_instance_s *tie, const char *file, int argc,
                              const char **argv, struct meslo_mesh_s **meshes);

/// Loads according to the message data, whose byte 3 is the format code: -1 for '+' and ',',
/// load_g's result for '*', 1 for any other code.
SCENERY_EXPORT int32_t slave_load(struct tie_instance_s *tie, const void *data);

/// Releases every mesh of the list behind head, their attribute records, and head itself.
SCENERY_EXPORT void meslo_free_meshes(struct meslo_mesh_s *head);

ZU_EXTERN_C_END

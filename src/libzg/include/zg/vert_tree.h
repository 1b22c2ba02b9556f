#pragma once
// Vertex tree: de-duplicates vertices (optionally with normals) while a caller builds a mesh.
#include <stddef.h>
#include <stdint.h>
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** One node of the search tree (an inner cut node or a leaf holding one vertex index). */
struct vert_tree;

/** The vertex tree record; callers read the_array and vert_count directly. */
struct zg_vert_tree {
    uint32_t magic;          ///< ZG_VERT_TREE_MAGIC
    uint32_t tree_type;      ///< 1: vertices only; 2: vertices with normals
    struct vert_tree *root;  ///< root of the search tree, null while empty
    fastf_t *the_array;      ///< 3 (type 1) or 6 (type 2) values per vertex
    size_t vert_count;       ///< number of vertices stored
    size_t vert_capacity;    ///< number of vertices the_array can hold
};
typedef struct zg_vert_tree zg_vert_tree;

/** New empty tree of vertices only, with room for 512 vertices. */
ZG_EXPORT struct zg_vert_tree *zg_vert_tree_create(void);
/** New empty tree of vertices with normals, with room for 512 vertices. */
ZG_EXPORT struct zg_vert_tree *zg_vert_tree_create_w_norms(void);
/** Index of the vertex standing for (x, y, z): the compared vertex when within merge_dist_sq, else
 * a new one. */
ZG_EXPORT long zg_vert_tree_add(struct zg_vert_tree *tree, fastf_t x, fastf_t y, fastf_t z,
                                fastf_t merge_dist_sq);
/** As zg_vert_tree_add for a point with a normal; merges only when the normals agree too. */
ZG_EXPORT long zg_vert_tree_add_w_norm(struct zg_vert_tree *tree, fastf_t x, fastf_t y, fastf_t z,
                                       fastf_t nx, fastf_t ny, fastf_t nz, fastf_t merge_dist_sq);
/** Releases all nodes and empties the tree, keeping its array for refilling. */
ZG_EXPORT void zg_vert_tree_clean(struct zg_vert_tree *tree);
/** Releases the nodes, the array and the record itself; null is ignored. */
ZG_EXPORT void zg_vert_tree_destroy(struct zg_vert_tree *tree);

ZU_EXTERN_C_END

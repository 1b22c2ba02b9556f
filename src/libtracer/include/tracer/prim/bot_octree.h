#pragma once
// Octree clustering of mesh plot nodes for level-of-detail drawing.

#include <stddef.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// A node of the mesh plotting tree: a leaf (a clustered point) or an inner node at the mean
/// position of the nodes beneath it.
struct bot_plot_node {
    fastf_t x, y, z;                     ///< position
    struct bot_plot_node *parent;        ///< one level up; null at the root
    struct bot_plot_node *first_child;   ///< first node one level down; null for a leaf
    struct bot_plot_node *next_sibling;  ///< next node of the same parent; null for the last
};

/// Clusters the count leaf nodes (count >= 1) by recursive eight-way splitting at the midpoints
/// of their bounding box; depth is 0 at the top call. Returns the new top inner node. Inner nodes
/// come from calloc and belong to the caller (release them with free); null after logging when
/// there are no nodes or memory runs out.
RT_EXPORT struct bot_plot_node *octree_cluster(struct bot_plot_node **nodes, size_t count,
                                               int depth);

ZU_EXTERN_C_END

// Vertex tree: an unbalanced k-d tree over the stored vertices, one leaf per vertex.
#include <zg/vert_tree.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <cmath>
#include <vector>

struct vert_tree {
    char kind;  // 'n' inner node, 'l' leaf
    fastf_t cut;
    size_t coord;
    struct vert_tree *higher;
    struct vert_tree *lower;
    size_t index;
};

namespace {

constexpr size_t kGrowStep = 512;
// Largest squared difference of two normals that still counts as the same normal.
constexpr fastf_t kNormalMergeDistSq = 1e-4;

zg_vert_tree *tree_new(uint32_t type, size_t values_per_vertex) {
    zg_vert_tree *tree = (zg_vert_tree *)zu_calloc(1, sizeof(zg_vert_tree), "zg_vert_tree");
    tree->magic = ZG_VERT_TREE_MAGIC;
    tree->tree_type = type;
    tree->root = nullptr;
    tree->vert_count = 0;
    tree->vert_capacity = kGrowStep;
    tree->the_array =
        (fastf_t *)zu_malloc(kGrowStep * values_per_vertex * sizeof(fastf_t), "vert tree array");
    return tree;
}

// An unbalanced tree can be as deep as it has vertices, so the release walks with its own stack.
void release_nodes(vert_tree *root) {
    std::vector<vert_tree *> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        vert_tree *node = stack.back();
        stack.pop_back();
        if (node->kind == 'n') {
            stack.push_back(node->lower);
            stack.push_back(node->higher);
        }
        zu_free(node, "vert_tree");
    }
}

// Finds the leaf the point descends to, and the child slot that holds it.
vert_tree **descend(zg_vert_tree *tree, const fastf_t *vals) {
    vert_tree **slot = &tree->root;
    while (*slot && (*slot)->kind == 'n') {
        vert_tree *node = *slot;
        slot = (vals[node->coord] < node->cut) ? &node->lower : &node->higher;
    }
    return slot;
}

long store_and_link(zg_vert_tree *tree, vert_tree **slot, const fastf_t *vals, size_t nvals,
                    size_t coord) {
    if (tree->vert_count == tree->vert_capacity) {
        tree->vert_capacity += kGrowStep;
        tree->the_array = (fastf_t *)zu_realloc(
            tree->the_array, tree->vert_capacity * nvals * sizeof(fastf_t), "tree->the_array");
    }
    size_t index = tree->vert_count;
    for (size_t i = 0; i < nvals; i++) tree->the_array[index * nvals + i] = vals[i];
    vert_tree *leaf = (vert_tree *)zu_calloc(1, sizeof(vert_tree), "vert_tree");
    leaf->kind = 'l';
    leaf->index = index;
    tree->vert_count++;

    vert_tree *old = *slot;
    if (!old) {
        *slot = leaf;
        return (long)index;
    }
    const fastf_t *old_vals = &tree->the_array[old->index * nvals];
    vert_tree *node = (vert_tree *)zu_calloc(1, sizeof(vert_tree), "vert_tree");
    node->kind = 'n';
    node->coord = coord;
    node->cut = (vals[coord] + old_vals[coord]) * 0.5;
    if (vals[coord] < old_vals[coord]) {
        node->lower = leaf;
        node->higher = old;
    } else {
        node->higher = leaf;
        node->lower = old;
    }
    *slot = node;
    return (long)index;
}

}  // namespace

extern "C" {

zg_vert_tree *zg_vert_tree_create(void) {
    return tree_new(1, 3);
}

zg_vert_tree *zg_vert_tree_create_w_norms(void) {
    return tree_new(2, 6);
}

long zg_vert_tree_add(zg_vert_tree *tree, fastf_t x, fastf_t y, fastf_t z, fastf_t merge_dist_sq) {
    ZU_CK_MAGIC(tree, ZG_VERT_TREE_MAGIC, "vert_tree");
    if (tree->tree_type != 1)
        zu_bomb("Error: zg_vert_tree_add() called for a tree containing vertices and normals\n");

    const fastf_t vals[3] = {x, y, z};
    vert_tree **slot = descend(tree, vals);
    size_t coord = 0;
    if (*slot) {
        const fastf_t *v = &tree->the_array[(*slot)->index * 3];
        fastf_t d[3] = {x - v[0], y - v[1], z - v[2]};
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= merge_dist_sq) return (long)(*slot)->index;
        // Split on the axis of largest difference, ties to the lower axis.
        fastf_t ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
        if (ax >= ay && ax >= az)
            coord = 0;
        else if (ay >= az && ay >= ax)
            coord = 1;
        else
            coord = 2;
    }
    return store_and_link(tree, slot, vals, 3, coord);
}

long zg_vert_tree_add_w_norm(zg_vert_tree *tree, fastf_t x, fastf_t y, fastf_t z, fastf_t nx,
                             fastf_t ny, fastf_t nz, fastf_t merge_dist_sq) {
    ZU_CK_MAGIC(tree, ZG_VERT_TREE_MAGIC, "vert_tree");
    if (tree->tree_type != 2)
        zu_bomb("Error: zg_vert_tree_add_w_norm() called for a tree containing just vertices\n");

    const fastf_t vals[6] = {x, y, z, nx, ny, nz};
    vert_tree **slot = descend(tree, vals);
    size_t coord = 0;
    if (*slot) {
        const fastf_t *v = &tree->the_array[(*slot)->index * 6];
        fastf_t d[6];
        for (int i = 0; i < 6; i++) d[i] = vals[i] - v[i];
        fastf_t pnt_sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        fastf_t nrm_sq = d[3] * d[3] + d[4] * d[4] + d[5] * d[5];
        if (pnt_sq <= merge_dist_sq && nrm_sq <= kNormalMergeDistSq) return (long)(*slot)->index;
        // Coincident points split on the normals only; a later axis wins only when strictly larger.
        size_t first = (pnt_sq > merge_dist_sq) ? 0 : 3;
        coord = first;
        for (size_t i = first + 1; i < 6; i++)
            if (std::fabs(d[i]) > std::fabs(d[coord])) coord = i;
    }
    return store_and_link(tree, slot, vals, 6, coord);
}

void zg_vert_tree_clean(zg_vert_tree *tree) {
    ZU_CK_MAGIC(tree, ZG_VERT_TREE_MAGIC, "vert_tree");
    if (!tree->root) return;
    release_nodes(tree->root);
    tree->root = nullptr;
    tree->vert_count = 0;
}

void zg_vert_tree_destroy(zg_vert_tree *tree) {
    if (!tree) return;
    ZU_CK_MAGIC(tree, ZG_VERT_TREE_MAGIC, "vert_tree");
    // The array and the record are released whether or not the tree holds nodes, so that a
    // never-filled or cleaned tree does not leak; callers drop the pointer after this call.
    release_nodes(tree->root);
    tree->root = nullptr;
    if (tree->the_array) zu_free(tree->the_array, "vertex array");
    tree->the_array = nullptr;
    tree->vert_count = 0;
    tree->vert_capacity = 0;
    tree->magic = 0;
    zu_free(tree, "zg_vert_tree");
}

}  // extern "C"

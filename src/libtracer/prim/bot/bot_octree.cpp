// Octree clustering of mesh plot nodes.

#include <stdlib.h>
#include <tracer/prim/bot_octree.h>
#include <zu/log.h>

namespace {

// Builds a tree over plot nodes by splitting them at the middle of their bounding box into up to
// eight groups and recursing into groups of more than one. The caller's nodes become the leaves:
// they are linked in place, not copied, and stay the caller's, while inner nodes are allocated
// here. If an allocation fails, the inner nodes built so far are released and null is returned.
constexpr fastf_t kDegenerate = 1e-77;

// Releases an inner node made here and the inner nodes below it; leaves are the caller's.
void free_inner(struct bot_plot_node *n) {
    if (!n) return;
    for (struct bot_plot_node *c = n->first_child; c;) {
        struct bot_plot_node *next = c->next_sibling;
        c->parent = nullptr;
        c->next_sibling = nullptr;
        if (c->first_child) free_inner(c);
        c = next;
    }
    free(n);
}

}  // namespace

// `depth` is only passed down and does not limit the recursion. A single input node still gets an
// inner node above it.
extern "C" struct bot_plot_node *octree_cluster(struct bot_plot_node **nodes, size_t count,
                                                int depth) {
    if (!nodes || count == 0) {
        zu_log("octree_cluster(): no nodes\n");
        return nullptr;
    }
    struct bot_plot_node **bucket[8] = {};
    size_t fill[8] = {};
    for (int b = 0; b < 8; b++) {
        bucket[b] = static_cast<struct bot_plot_node **>(malloc(count * sizeof(*bucket[b])));
        if (!bucket[b]) {
            for (int k = 0; k < b; k++) free(bucket[k]);
            zu_log("octree_cluster(): out of memory\n");
            return nullptr;
        }
    }

    fastf_t lo[3], hi[3], sum[3] = {0, 0, 0};
    for (size_t j = 0; j < count; j++) {
        const fastf_t p[3] = {nodes[j]->x, nodes[j]->y, nodes[j]->z};
        for (int a = 0; a < 3; a++) {
            if (j == 0 || p[a] < lo[a]) lo[a] = p[a];
            if (j == 0 || p[a] > hi[a]) hi[a] = p[a];
            sum[a] += p[a];
        }
    }

    bool degenerate = true;
    fastf_t mid[3];
    for (int a = 0; a < 3; a++) {
        if (hi[a] - lo[a] >= kDegenerate) degenerate = false;
        mid[a] = (lo[a] + hi[a]) * 0.5;
    }
    if (!degenerate) {
        for (size_t j = 0; j < count; j++) {
            // One bit per axis, with a coordinate equal to the middle going to the lower side.
            // Around (0, 0, 0), the point (1, -1, 2) gets 4 + 0 + 1 = 5.
            int b =
                4 * (nodes[j]->z > mid[2]) + 2 * (nodes[j]->y > mid[1]) + (nodes[j]->x > mid[0]);
            bucket[b][fill[b]++] = nodes[j];
        }
        // Points a single rounding step apart can have their midpoint rounded onto the upper
        // one, so nothing is split off; deal them like coincident points rather than recurse
        // on the same set forever.
        if (count > 1) {
            for (int b = 0; b < 8; b++) {
                if (fill[b] == count) {
                    degenerate = true;
                    // If one bucket holds everything the others are empty, so clearing this count
                    // resets them all.
                    fill[b] = 0;
                }
            }
        }
    }
    if (degenerate) {
        // Dealing in turn shrinks the groups at every level, so recursion ends: 20 coincident
        // points give four buckets of 3 and four of 2.
        for (size_t j = 0; j < count; j++) bucket[j % 8][fill[j % 8]++] = nodes[j];
    }

    for (int b = 0; b < 8; b++) {
        // Buckets stay allocated during the recursion, hence the trimming. Empty ones are skipped
        // to avoid a resize to zero bytes.
        if (fill[b] == 0 || fill[b] == count) continue;
        void *shrunk = realloc(bucket[b], fill[b] * sizeof(*bucket[b]));
        if (shrunk) bucket[b] = static_cast<struct bot_plot_node **>(shrunk);
    }

    struct bot_plot_node *node =
        static_cast<struct bot_plot_node *>(calloc(1, sizeof(struct bot_plot_node)));
    bool failed = node == nullptr;
    struct bot_plot_node *last = nullptr;
    for (int b = 0; b < 8 && !failed; b++) {
        if (fill[b] == 0) continue;
        struct bot_plot_node *child =
            fill[b] == 1 ? bucket[b][0] : octree_cluster(bucket[b], fill[b], depth + 1);
        if (!child) {
            failed = true;
            break;
        }
        child->parent = node;
        child->next_sibling = nullptr;
        if (last)
            last->next_sibling = child;
        else
            node->first_child = child;
        last = child;
    }
    for (int b = 0; b < 8; b++) free(bucket[b]);
    if (failed) {
        // Releases the subtrees already linked; a child that failed has released its own.
        free_inner(node);
        if (!node) zu_log("octree_cluster(): out of memory\n");
        return nullptr;
    }

    // The mean is over all leaves below, not over the children, so larger groups weigh more.
    const fastf_t inv = 1.0 / static_cast<fastf_t>(count);
    node->x = sum[0] * inv;
    node->y = sum[1] * inv;
    node->z = sum[2] * inv;
    return node;
}

#pragma once
// Helpers shared by the instance, preparation and tree-loading code of the ray-tracing core.

#include <stdint.h>

struct directory;
struct resource;
union tree;

/// Pushes tp on the resource's tree-walk stack at *sp, allocating or doubling the stack as needed.
void rt_boolstack_push(struct resource *resp, int64_t *sp, union tree *tp);

/// The tree semaphore that guards the solids of a directory entry: RT_SEM_TREE0 + (name hash & 3),
/// RT_SEM_TREE0 for an entry without a name.
int rt_tree_semaphore(const struct directory *dp);

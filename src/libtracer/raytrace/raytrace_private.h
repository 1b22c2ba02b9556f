#pragma once
// Helpers shared by the instance, preparation and tree-loading code of the ray-tracing core.

#include <stdint.h>
#include <stdio.h>

struct directory;
struct resource;
struct rt_i;
struct soltab;
union tree;

/// Pushes tp on the resource's tree-walk stack at *sp, allocating or doubling the stack as needed.
void rt_boolstack_push(struct resource *resp, int64_t *sp, union tree *tp);

/// The tree semaphore that guards the solids of a directory entry: RT_SEM_TREE0 + (name hash & 3),
/// RT_SEM_TREE0 for an entry without a name.
int rt_tree_semaphore(const struct directory *dp);

/// Writes the wireframe of one prepared solid to a plot3 stream, coloured by its first region.
void rt_plot_solid(FILE *fp, struct rt_i *rtip, const struct soltab *stp);

/// Opens a debug plot in the working directory for writing, refusing a symbolic link planted
/// under that name; null when it cannot be opened.
FILE *rt_open_debug_plot(const char *name);

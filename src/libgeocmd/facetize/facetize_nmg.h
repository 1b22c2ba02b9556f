#pragma once
// The NMG evaluation of facetize: the capture record that silences the NMG code while a tree is
// evaluated, and the walk callbacks that collect the region trees.

#include <zu/vls.h>

#include "facetize_pipeline.h"

struct model;
struct zu_hook_list;

/// The capture of one NMG evaluation, hung on the state's log_state while it runs.
struct _ged_facetize_logging_state {
    struct zu_hook_list *saved_bomb_hooks;
    struct zu_hook_list *saved_log_hooks;
    struct zu_vls capture;
    struct zu_vls header;
    int header_pending;
    int saved_stderr;
    int stderr_fd;
    int null_fd;
};

/// The NMG model of the union of the trees under the names, or null.
struct model *nmg_evaluate_tree(struct _ged_facetize_state *s, int argc, const char **argv);
/// Log and fatal-error hooks of the capture: the message goes into the capture text.
int nmg_capture_log(void *data, void *msg);
int nmg_capture_bomb(void *data, void *msg);
/// Gives standard error and the hooks in force before the capture back.
void nmg_capture_restore(struct _ged_facetize_state *s);
union tree *nmg_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data);
union tree *nmg_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                          struct rt_db_internal *ip, void *client_data);
/// Detaches the NMG region an evaluated tree holds; anything but a region is fatal.
void nmg_take_region(union tree *tp);

// get_bot_edges, find_bot_edge and find_bot_pnt: the edges of a mesh, and the edge or vertex of
// a mesh nearest to a point of the current view. The mesh is read through its path, with the
// matrices along the path applied.

#include <tracer/db.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/scan.h>
#include <zv/view.h>

#include "bot_private.h"

namespace {

// Selects what the shared code demands: kEdges takes two words and no view, while kEdge and kPoint
// take three words and a current view. Of these, only kEdge makes find_nearest check the face
// indices first.
enum class Kind { kEdges, kEdge, kPoint };

// The shared preamble: 0 to go on, else the status to return.
int preamble(struct ged *gedp, int argc, const char *argv[], Kind kind, int *status) {
    // With no gedp there is no result string to write to, so this message goes to the log.
    if (!gedp) {
        zu_log("A database is not open!\n");
        // The comma expression stores the status for the caller and then yields 1, so the return
        // value says only "stop" and *status says what to return.
        return *status = 1, 1;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return *status = 1, 1;
    }
    if (kind != Kind::kEdges && !gedp->ged_current_view) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A view does not exist.");
        return *status = 1, 1;
    }
    // Later messages and results are appended, so text left by an earlier command has to be
    // cleared here.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv || !argv[0]) {
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).", __FILE__,
                      __LINE__);
        return *status = 1, 1;
    }
    const char *usage = kind == Kind::kEdges ? "bot" : "bot view_xyz";
    const int want = kind == Kind::kEdges ? 2 : 3;
    // A bare command name asks for the usage and gives 2, while a wrong word count gives 1. For
    // kEdges, argc 1 gives 2 and argc 3 gives 1.
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return *status = 2, 1;
    }
    if (argc != want) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return *status = 1, 1;
    }
    return 0;
}

// Reads the mesh at the path; 0, or 1 after a message (nothing left to free).
int read_mesh(struct ged *gedp, const char *cmd, const char *path, struct rt_db_internal *intern) {
    RT_DB_INTERNAL_INIT(intern);
    mat_t mat;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp || wdb_import_from_path2(gedp->ged_result, intern, path, wdbp, mat) != 0) {
        zu_vls_printf(gedp->ged_result, "%s: failed to find %s", cmd, path);
        return 1;
    }
    // The import accepts other kinds of object, so the type is tested before the cast. The object
    // is freed here because callers free only after a return of 0.
    if (intern->idb_major_type != 1 || intern->idb_minor_type != ID_BOT || !intern->idb_ptr) {
        zu_vls_printf(gedp->ged_result, "Object is not a BOT");
        rt_db_free_internal(intern);
        return 1;
    }
    RT_BOT_CK_MAGIC(static_cast<rt_bot_internal *>(intern->idb_ptr));
    return 0;
}

int find_nearest(struct ged *gedp, int argc, const char *argv[], Kind kind) {
    int status = 0;
    if (preamble(gedp, argc, argv, kind, &status)) return status;
    double x, y, z;
    // The location is one word holding three numbers, such as "10 20 0". All three must parse,
    // although z is not used afterwards.
    if (zu_sscanf(argv[2], "%lf %lf %lf", &x, &y, &z) != 3) {
        zu_vls_printf(gedp->ged_result, "%s: bad view location - %s", argv[0], argv[2]);
        return 1;
    }
    struct rt_db_internal intern;
    if (read_mesh(gedp, argv[0], argv[1], &intern)) return 1;
    const auto *bot = static_cast<const rt_bot_internal *>(intern.idb_ptr);
    // The edge finder reads every vertex a face names; a face out of range is refused here.
    if (kind == Kind::kEdge && !bot_faces_in_range(bot)) {
        zu_vls_printf(gedp->ged_result, "%s: %s has a face naming a vertex it does not have",
                      argv[0], argv[1]);
        rt_db_free_internal(&intern);
        return 1;
    }
    const point2d_t pt = {x, y};
    // The point is in view coordinates, so the finders are given the model-to-view matrix to
    // compare it with the mesh's vertices.
    const fastf_t *m2v = gedp->ged_current_view->gv_model2view;
    if (kind == Kind::kEdge) {
        int v1 = -1, v2 = -1;
        rt_bot_find_e_nearest_pt2(&v1, &v2, bot, pt, m2v);
        zu_vls_printf(gedp->ged_result, "%d %d", v1, v2);
    } else {
        zu_vls_printf(gedp->ged_result, "%d", rt_bot_find_v_nearest_pt2(bot, pt, m2v));
    }
    // bot points into intern, so it is released only after the answer has been printed.
    rt_db_free_internal(&intern);
    return 0;
}

}  // namespace

extern "C" int ged_get_bot_edges_core(struct ged *gedp, int argc, const char *argv[]) {
    int status = 0;
    if (preamble(gedp, argc, argv, Kind::kEdges, &status)) return status;
    struct rt_db_internal intern;
    if (read_mesh(gedp, argv[0], argv[1], &intern)) return 1;
    const auto *bot = static_cast<const rt_bot_internal *>(intern.idb_ptr);
    size_t *edges = nullptr;
    // The list is flat, two vertex indices to an edge: edge k sits at 2k and 2k+1. Values 0 1 1 2
    // with n = 2 print as "{0 1} {1 2} ".
    const size_t n = rt_bot_get_edge_list(bot, &edges);
    for (size_t k = 0; k < n; ++k)
        zu_vls_printf(gedp->ged_result, "{%zu %zu} ", edges[2 * k], edges[2 * k + 1]);
    if (edges) zu_free(edges, "bot edge list");
    rt_db_free_internal(&intern);
    return 0;
}

extern "C" int ged_find_bot_edge_core(struct ged *gedp, int argc, const char *argv[]) {
    return find_nearest(gedp, argc, argv, Kind::kEdge);
}

extern "C" int ged_find_bot_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    return find_nearest(gedp, argc, argv, Kind::kPoint);
}

// The stand-alone mesh editing commands: bot_condense, bot_face_fuse, bot_vertex_fuse,
// bot_face_sort, bot_flip, bot_sync, bot_split, bot_merge, bot_smooth and bot_fuse, thin front
// ends over the BoT tools and the non-manifold geometry library, with their shared preamble.

#include <geocmd/commands.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <tracer/wdb.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/bomb.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bot_edit.h"

namespace {

// The checks every stand-alone mesh command makes first: -1 to go on, else the status to return.
int preamble(struct ged *gedp, int argc, const char *argv[], const char *usage, int line) {
    // With no gedp there is no result string to write to, so the message goes to the log. The
    // checks are ordered so that each pointer is tested before a later one uses it.
    if (!gedp) {
        zu_log("A database is not open!\n");
        return 1;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return 1;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) {
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).", __FILE__, line);
        return 1;
    }
    // A bare command name prints the usage with status 2, so after PREAMBLE argc is at least 2 and
    // argv[1] exists.
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return 2;
    }
    return -1;
}

// Makes the enclosing function return when preamble gives a status. It relies on gedp, argc and
// argv being in scope under these names, and __LINE__ is the line of the use. The do-while makes
// it one statement that takes a semicolon.
#define PREAMBLE(usage)                                              \
    do {                                                             \
        const int pre = preamble(gedp, argc, argv, usage, __LINE__); \
        if (pre >= 0) return pre;                                    \
    } while (0)

bool is_mesh(const struct rt_db_internal *ip) {
    return ip->idb_major_type == 1 && ip->idb_minor_type == ID_BOT && ip->idb_ptr;
}

// Adds a directory entry for name and writes ip there (ip is released either way).
int put_new(struct ged *gedp, const char *name, struct rt_db_internal *ip) {
    // An existing entry of the same name isn't looked for here; a caller that wants to refuse a
    // taken name checks first, as ged_bot_smooth_core does.
    int minor = ID_BOT;
    struct directory *dp = db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", name);
        rt_db_free_internal(ip);
        return 1;
    }
    if (rt_db_put_internal(dp, gedp->dbip, ip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        rt_db_free_internal(ip);
        // The entry was added with no record behind it, so a failed write takes it out again;
        // otherwise the directory would list an object without data.
        db_dirdelete(gedp->dbip, dp);
        return 1;
    }
    return 0;
}

// The object name of a path argument: its last component, or the whole word for ".".
std::string object_name(const char *arg) {
    // "group/part/mesh.bot" gives "mesh.bot". The base name is a separate allocation and is freed
    // once copied.
    char *base = zu_path_basename(arg, nullptr);
    std::string name = base ? base : arg;
    if (base) zu_free(base, "basename");
    if (name == ".") name = arg;
    return name;
}

enum class Single { condense, face_fuse, vertex_fuse };

// Reads the mesh named by argv[2], applies op to the copy in memory and stores that as a new
// object named by argv[1]; the destination comes first on the command line. Status 2 comes from
// the preamble, 1 from an error.
int single_source(struct ged *gedp, int argc, const char *argv[], Single op) {
    const char usage[] = "new_bot old_bot";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    if (argc != 3) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
        return 1;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[2], 1);
    if (!dp) {
        zu_vls_printf(out, "Unable to find %s in the database.", argv[2]);
        return 0;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    if (!is_mesh(&intern)) {
        zu_vls_printf(out, "%s: %s is not a BOT solid!\n", argv[0], argv[2]);
        rt_db_free_internal(&intern);
        return 1;
    }
    auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    if (!bot_edit_faces_ok(out, bot, argv[2])) {
        rt_db_free_internal(&intern);
        return 1;
    }
    // All three steps edit bot in place. As bot belongs to intern, put_new writes the changed mesh
    // and also takes over its release.
    if (op == Single::condense) {
        const int n = rt_bot_condense(bot);
        zu_vls_printf(out, "%s: %d dead vertices eliminated\n", argv[0], n);
    } else if (op == Single::face_fuse) {
        rt_bot_face_fuse(bot);
    } else {
        struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
        const int n = rt_bot_vertex_fuse(bot, &wdbp->wdb_tol);
        zu_vls_printf(out, "Fused %d vertices\n", n);
    }
    return put_new(gedp, argv[1], &intern);
}

// bot_flip and bot_sync: each named mesh changed in place.
int each_in_place(struct ged *gedp, int argc, const char *argv[], int (*op)(rt_bot_internal *)) {
    // A name that is unknown, not a mesh or has bad face indices is skipped with a message, and
    // the next one follows. A read or write failure ends the command instead; meshes before it
    // have been rewritten already. Skipped names don't change the status of 0.
    const char usage[] = "bot [bot2 bot3 ...]";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    for (int i = 1; i < argc; ++i) {
        const std::string name = object_name(argv[i]);
        struct directory *dp = db_lookup(gedp->dbip, name.c_str(), 0);
        if (!dp) {
            zu_vls_printf(out, "%s: db_lookup(%s) error\n", argv[0], name.c_str());
            continue;
        }
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(out, "Database read failure.");
            return 1;
        }
        if (!is_mesh(&intern)) {
            zu_vls_printf(out, "%s: %s is not a BOT solid!\n", argv[0], name.c_str());
            rt_db_free_internal(&intern);
            continue;
        }
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        RT_BOT_CK_MAGIC(bot);
        if (!bot_edit_faces_ok(out, bot, name.c_str())) {
            rt_db_free_internal(&intern);
            continue;
        }
        // op changes the mesh held by intern, which is then written back over its own directory
        // entry. intern is released here only when the write fails.
        op(bot);
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            rt_db_free_internal(&intern);
            zu_vls_printf(out, "Database write failure.");
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" int ged_bot_condense_core(struct ged *gedp, int argc, const char *argv[]) {
    return single_source(gedp, argc, argv, Single::condense);
}

extern "C" int ged_bot_face_fuse_core(struct ged *gedp, int argc, const char *argv[]) {
    return single_source(gedp, argc, argv, Single::face_fuse);
}

extern "C" int ged_bot_vertex_fuse_core(struct ged *gedp, int argc, const char *argv[]) {
    return single_source(gedp, argc, argv, Single::vertex_fuse);
}

extern "C" int ged_bot_face_sort_core(struct ged *gedp, int argc, const char *argv[]) {
    const char usage[] = "triangles_per_piece bot_solid1 [bot_solid2 bot_solid3 ...]";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    if (argc == 2) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
        return 1;
    }
    // atoi gives 0 for text without a leading number, so "abc" is refused along with 0 and
    // negative values, while "12x" counts as 12.
    const int count = std::atoi(argv[1]);
    if (count <= 0) {
        zu_vls_printf(out, "Illegal value for triangle per piece (%s)\n", argv[1]);
        zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        if (!dp) continue;
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(out, "Database read failure.");
            return 1;
        }
        if (!is_mesh(&intern)) {
            rt_db_free_internal(&intern);
            zu_vls_printf(out, "%s is not a BOT primitive, skipped\n", dp->d_namep);
            continue;
        }
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        RT_BOT_CK_MAGIC(bot);
        zu_log("processing %s (%zu triangles)\n", dp->d_namep, bot->num_faces);
        // The order matters: the sort runs only on a mesh whose indices passed the check. In both
        // failing cases nothing is written, so the stored mesh keeps its old order, and the loop
        // goes on.
        if (!bot_faces_in_range(bot) || rt_bot_sort_faces(bot, static_cast<size_t>(count))) {
            rt_db_free_internal(&intern);
            zu_vls_printf(out, "Face sort failed for %s, this BOT not sorted\n", dp->d_namep);
            continue;
        }
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            rt_db_free_internal(&intern);
            zu_vls_printf(out, "Database write failure.");
            return 1;
        }
    }
    return 0;
}

extern "C" int ged_bot_flip_core(struct ged *gedp, int argc, const char *argv[]) {
    return each_in_place(gedp, argc, argv, rt_bot_flip);
}

extern "C" int ged_bot_sync_core(struct ged *gedp, int argc, const char *argv[]) {
    return each_in_place(gedp, argc, argv, rt_bot_sync);
}

// Splits every named mesh into its connected parts, each written under a name from make_name.
// A part that cannot be stored is reported in the error text; the mesh's other parts are still
// written, and every part is released once with the list.
extern "C" int ged_bot_split_core(struct ged *gedp, int argc, const char *argv[]) {
    const char usage[] = "bot [bot2 bot3 ...]";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    // out doubles as the place where make_name leaves its answer, so messages can't be gathered
    // there. They collect in these strings and are printed at the end.
    std::string report, errors;
    for (int i = 1; i < argc; ++i) {
        const std::string name = object_name(argv[i]);
        struct directory *dp = db_lookup(gedp->dbip, name.c_str(), 0);
        if (!dp) {
            errors += std::string(argv[0]) + ": db_lookup(" + name + ") error\n";
            continue;
        }
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(out, "Database read failure.");
            return 1;
        }
        if (!is_mesh(&intern)) {
            errors += std::string(argv[0]) + ": " + name + " is not a BOT solid!\n";
            rt_db_free_internal(&intern);
            continue;
        }
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        RT_BOT_CK_MAGIC(bot);
        if (!bot_faces_in_range(bot)) {
            errors += name + " has a face naming a vertex it does not have\n";
            rt_db_free_internal(&intern);
            continue;
        }
        struct rt_bot_list *parts = rt_bot_split(bot);
        const char *reset[] = {"make_name", "-s", "0", nullptr};
        vud_odov_make_name(gedp, 3, reset);
        std::string names;
        struct rt_bot_list *p;
        // The list is circular, so the walk starts after the head and ends on meeting it again.
        // The casts from a list pointer to the whole element need l to be the first member of
        // rt_bot_list.
        for (p = reinterpret_cast<rt_bot_list *>(parts->l.forw); &p->l != &parts->l;
             p = reinterpret_cast<rt_bot_list *>(p->l.forw)) {
            const char *mk[] = {"make_name", name.c_str(), nullptr};
            zu_vls_trunc(out, 0);
            vud_odov_make_name(gedp, 2, mk);
            const std::string part_name = zu_vls_cstr(out);
            zu_vls_trunc(out, 0);
            // The record is written from a copy so that the list keeps sole ownership of parts.
            struct rt_db_internal pi;
            bot_edit_wrap(&pi, rt_bot_dup(p->bot));
            int minor = ID_BOT;
            // With an empty name there is nothing to add and ndp is null. That joins the failure
            // path, which releases the copy, since no write has taken it.
            struct directory *ndp = part_name.empty()
                                        ? nullptr
                                        : db_diradd(gedp->dbip, part_name.c_str(),
                                                    RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
            if (!ndp || rt_db_put_internal(ndp, gedp->dbip, &pi, nullptr) < 0) {
                rt_db_free_internal(&pi);
                errors += part_name + " failed to be added to the database.\n";
                continue;
            }
            names += part_name + " ";
        }
        // For a mesh a with parts x and y this adds "{a {x y }} "; the final text then has the
        // errors in a second pair of braces, empty when there were none.
        report += "{" + name + " {" + names + "}} ";
        zu_vls_trunc(out, 0);
        rt_bot_list_free(parts, 1);
        rt_db_free_internal(&intern);
    }
    zu_vls_trunc(out, 0);
    zu_vls_printf(out, "%s {%s}", report.c_str(), errors.c_str());
    // Problems with single meshes or parts show only in the second braces; the status stays 0.
    return 0;
}

extern "C" int ged_bot_merge_core(struct ged *gedp, int argc, const char *argv[]) {
    const char usage[] = "bot_dest bot1_src [botn_src]";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    if (argc == 2) {
        zu_vls_printf(out, "%s: No BOT solids given.\n", argv[0]);
        return 1;
    }
    // Holds the loaded sources until the merge. push_back copies the structure, not the mesh, so
    // kept takes over the release, and each later exit must call free_kept once while anything is
    // in it.
    std::vector<rt_db_internal> kept;
    auto free_kept = [&]() {
        for (rt_db_internal &k : kept) rt_db_free_internal(&k);
    };
    for (int i = 2; i < argc; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        if (!dp) continue;
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(out, "Database read failure.");
            free_kept();
            return 1;
        }
        if (!is_mesh(&intern)) {
            zu_vls_printf(out, "%s: %s is not a BOT solid!  Skipping.\n", argv[0], argv[i]);
            rt_db_free_internal(&intern);
            continue;
        }
        if (!bot_edit_faces_ok(out, static_cast<rt_bot_internal *>(intern.idb_ptr), argv[i])) {
            rt_db_free_internal(&intern);
            continue;
        }
        kept.push_back(intern);
    }
    if (kept.empty()) {
        zu_vls_printf(out, "%s: No BOT solids given.\n", argv[0]);
        return 1;
    }
    std::vector<const rt_bot_internal *> bots;
    for (rt_db_internal &k : kept) {
        RT_BOT_CK_MAGIC(static_cast<rt_bot_internal *>(k.idb_ptr));
        bots.push_back(static_cast<rt_bot_internal *>(k.idb_ptr));
    }
    struct rt_bot_internal *merged = rt_bot_merge(bots.size(), bots.data());
    // The sources are freed before the result is looked at, which covers both outcomes, so the
    // merged mesh must share no memory with them.
    free_kept();
    if (!merged) {
        zu_vls_printf(out, "%s: merge failed\n", argv[0]);
        return 1;
    }
    struct rt_db_internal mi;
    bot_edit_wrap(&mi, merged);
    return put_new(gedp, argv[1], &mi);
}

extern "C" int ged_bot_smooth_core(struct ged *gedp, int argc, const char *argv[]) {
    const char usage[] = "[-t angle_tolerance] new_bot old_bot";
    PREAMBLE(usage);
    struct zu_vls *out = gedp->ged_result;
    if (db_version(gedp->dbip) <= 4) {
        zu_vls_printf(out, "This is an older database version.\nIt does not support BOT surface "
                           "normals.\nUse \"viruredov\" to upgrade this database to the current "
                           "version.\n");
        return 1;
    }
    if (argc < 3) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
        return 1;
    }
    // Held in radians: the default is half a turn, and -t takes degrees, so -t 30 gives about
    // 0.5236.
    double tol = 3.141592653589793;
    int i = 1;
    // Any word with a leading dash is taken as an option, so a new_bot name starting with one ends
    // in the usage text. When -t is repeated, the last value counts.
    while (i < argc && argv[i][0] == '-') {
        if (std::strcmp(argv[i], "-t") != 0 || i + 1 >= argc) {
            zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
            return 1;
        }
        tol = std::atof(argv[i + 1]) * 0.017453292519943295;
        i += 2;
    }
    if (argc - i < 2) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], usage);
        return 1;
    }
    const char *new_name = argv[i];
    const char *old_name = argv[i + 1];
    struct directory *dp = db_lookup(gedp->dbip, old_name, 0);
    if (!dp) {
        zu_vls_printf(out, "Unable to find %s in the database.", old_name);
        return 1;
    }
    // Equal names ask for smoothing in place: the taken-name check is skipped and the result goes
    // back to dp, not through put_new.
    const bool in_place = std::strcmp(new_name, old_name) == 0;
    if (!in_place && db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(out, "%s already exists.", new_name);
        return 1;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    if (!is_mesh(&intern)) {
        zu_vls_printf(out, "%s is not a BOT primitive\n", old_name);
        rt_db_free_internal(&intern);
        return 1;
    }
    auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    if (!bot_faces_in_range(bot) || rt_bot_smooth(bot, old_name, gedp->dbip, tol)) {
        zu_vls_printf(out, "Failed to smooth %s\n", old_name);
        rt_db_free_internal(&intern);
        return 1;
    }
    if (in_place) {
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            rt_db_free_internal(&intern);
            zu_vls_printf(out, "Database write failure.");
            return 1;
        }
        return 0;
    }
    return put_new(gedp, new_name, &intern);
}

// ---- bot_fuse ----

namespace {

// What the open-edge count holds while it runs, owned by its caller so that a fatal error
// inside the count (which jumps back past it) loses none of it.
struct OpenEdgeScratch {
    struct zu_ptbl faces = {};  // made by the face tabulation itself
    // Set once nmg_face_tabulate has returned, so the destructor doesn't free a table that was
    // never set up.
    bool faces_made = false;
    struct zv_vlblock *vbp = nullptr;
    FILE *plotfp = nullptr;
    // Kept here with the handles, since a jump would skip the destructor of a string local to
    // open_edges.
    std::string plot_name;
    OpenEdgeScratch() = default;
    ~OpenEdgeScratch() {
        if (faces_made) zu_ptbl_free(&faces);
        if (vbp) zv_vlblock_free(vbp);
        if (plotfp) std::fclose(plotfp);
    }
    OpenEdgeScratch(const OpenEdgeScratch &) = delete;
    OpenEdgeScratch &operator=(const OpenEdgeScratch &) = delete;
};

// Counts the edges of the model that only one face uses; mode 1 draws them, mode 2 writes them
// to a plot file.
size_t open_edges(struct ged *gedp, struct model *m, const std::string &name, int mode,
                  const struct zn_tol *tol, OpenEdgeScratch &scratch) {
    (void)tol;
    if (mode > 2) {
        zu_log("Internal error, open edge test failed.\n");
        return 0;
    }
    // A reference into scratch: what is created through it belongs to the caller at once, so a
    // jump out of this function leaves it reachable. faces, plotfp and plot_name below work the
    // same way.
    struct zv_vlblock *&vbp = scratch.vbp;
    struct zu_list *yellow = nullptr;
    if (mode == 1) {
        vbp = zv_vlblock_init(&rt_vlfree, 32);
        yellow = zv_vlblock_find(vbp, 255, 255, 0);
    }
    struct zu_ptbl &faces = scratch.faces;
    nmg_face_tabulate(&faces, &m->magic, &rt_vlfree);
    scratch.faces_made = true;
    size_t count = 0;
    FILE *&plotfp = scratch.plotfp;
    std::string &plot_name = scratch.plot_name;
    bool plot_failed = false;
    for (int64_t i = 0; i < faces.count && !plot_failed; ++i) {
        // One faceuse per face is enough, as its mate runs along the same edges from the other
        // side and would count each open edge twice.
        auto *f = static_cast<struct face *>(faces.buffer[i]);
        struct faceuse *fu = f->fu_p;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                // Going round the edge to the next face in the shell arrives at the edge's own
                // mate when no other face uses it. A lone triangle thus gives 3 open edges and a
                // closed tetrahedron 0.
                if (nmg_radial_face_edge_in_shell(eu) != eu->eumate_p) continue;
                ++count;
                const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
                const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
                if (mode == 1) {
                    zv_vlist_append(&rt_vlfree, yellow, a, ZV_VLIST_LINE_MOVE);
                    zv_vlist_append(&rt_vlfree, yellow, b, ZV_VLIST_LINE_DRAW);
                } else if (mode == 2) {
                    // The file is created at the first open edge, so a model without any leaves no
                    // file behind. Later edges go to the same open file.
                    if (!plotfp) {
                        char buf[512];
                        std::snprintf(buf, sizeof(buf), "%s.%p.pl", name.c_str(),
                                      static_cast<void *>(m));
                        plot_name = buf;
                        plotfp = std::fopen(buf, "wb");
                        if (!plotfp) {
                            zu_log("Error, unable to create plot file (%s), open edge test "
                                   "failed.\n",
                                   buf);
                            // The break leaves just the edge loop. The flag then ends the loop
                            // over loops and, through its condition, the one over faces. The count
                            // returned is 0, the same as for a model without open edges.
                            plot_failed = true;
                            count = 0;
                            break;
                        }
                    }
                    plot3_pdv_3line(plotfp, a, b);
                }
            }
            if (plot_failed) break;
        }
    }
    if (mode == 1) {
        const std::string bname = "bot_fuse::" + name;
        bot_publish_vlblock(gedp, vbp, bname.c_str());
        zu_log("Showing open edges...\n");
        // The drawing is freed and its pointer cleared here; the null keeps scratch's destructor
        // from freeing it again. The plot file below is treated the same way.
        zv_vlblock_free(vbp);
        vbp = nullptr;
    } else if (mode == 2 && plotfp) {
        std::fclose(plotfp);
        plotfp = nullptr;
        zu_log("Wrote plot file (%s)\n", plot_name.c_str());
    }
    return count;
}

// Runs fn under a recovery point of the calling thread; false when a fatal error jumped back.
template <class F>
bool trapped(F &&fn) {
    return zu_recovering(static_cast<F &&>(fn));
}

}  // namespace

// Turns a mesh into an NMG model, fuses what lies within the database's tolerance, and stores the
// model's mesh as a new object. The open-edge count at the end only informs: it doesn't keep the
// result from being written, though a fatal error during it does.
extern "C" int ged_bot_fuse_core(struct ged *gedp, int argc, const char *argv[]) {
    PREAMBLE("[-s|-p] new_bot old_bot");
    struct zu_vls *out = gedp->ged_result;
    if (argc != 3 && argc != 4) {
        zu_vls_printf(out, "Usage: %s %s %s", argv[0], "[-s|-p]", "new_bot old_bot");
        return 2;
    }
    int mode = 0;
    // The option scanner keeps its position in a global, which an earlier command may have moved.
    // zu_opterr = 0 keeps it from printing its own message, since an unknown option is reported
    // through out.
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    // When both letters are given the last one wins: -sp ends with mode 2.
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "sp")) != -1) {
        if (c == 's')
            mode = 1;
        else if (c == 'p')
            mode = 2;
        else {
            zu_vls_printf(out, "Unknown option: '%c'", zu_optopt);
            return 2;
        }
    }
    zu_log("%s: start\n", argv[0]);
    // The names are counted from the end, so they are found with and without an option: for
    // "bot_fuse -s new old" argc is 4, src is argv[3] and dst is argv[2].
    const char *src = argv[argc - 1];
    const char *dst = argv[argc - 2];
    struct directory *dp = db_lookup(gedp->dbip, src, 1);
    if (!dp) {
        zu_vls_printf(out, "Unable to find %s in the database.", src);
        return 0;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    if (!is_mesh(&intern)) {
        zu_vls_printf(out, "%s: %s is not a BOT solid!\n", argv[0], src);
        rt_db_free_internal(&intern);
        return 1;
    }
    if (!bot_edit_faces_ok(out, static_cast<rt_bot_internal *>(intern.idb_ptr), src)) {
        rt_db_free_internal(&intern);
        return 1;
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    const struct zn_tol *tol = &wdbp->wdb_tol;
    // From here on every way out has to release the model with nmg_km; the region r made by the
    // tessellation lives inside it.
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    zu_log("%s: running rt_bot_tess\n", argv[0]);
    const int tess = rt_bot_tess(&r, m, &intern, &wdbp->wdb_ttol, tol);
    // The mesh is needed only for the tessellation, so it is released before the status is looked
    // at, which covers both outcomes.
    rt_db_free_internal(&intern);
    if (tess < 0 || !r) {
        zu_vls_printf(out, "%s: %s fuse failed (1).\n", argv[0], src);
        nmg_km(m);
        return 1;
    }
    zu_log("%s: running nmg_vertex_fuse\n", argv[0]);
    // The order builds up from the smallest parts: vertices are merged first, so that edges are
    // then broken at shared ones, and faces and edges are compared after that.
    const int n1 = nmg_vertex_fuse(&m->magic, &rt_vlfree, tol);
    zu_log("%s: %s, %d vertex fused\n", argv[0], src, n1);
    zu_log("%s: running nmg_break_e_on_v\n", argv[0]);
    const int n2 = nmg_break_e_on_v(&m->magic, &rt_vlfree, tol);
    zu_log("%s: %s, %d broke 'e' on 'v'\n", argv[0], src, n2);
    // Merged vertices and broken edges can leave a face's corners off its plane, so each shell has
    // its faces brought within tolerance. When both counts are 0 neither step changed anything and
    // the pass is skipped.
    if (n1 + n2 > 0) {
        zu_log("%s: running nmg_make_faces_within_tol\n", argv[0]);
        struct nmgregion *rp;
        ZU_LIST_FOR(rp, nmgregion, &m->r_hd) {
            struct shell *sp;
            ZU_LIST_FOR(sp, shell, &rp->s_hd) nmg_make_faces_within_tol(sp, &rt_vlfree, tol);
        }
    }
    zu_log("%s: running nmg_model_face_fuse\n", argv[0]);
    const int n3 = nmg_model_face_fuse(&m->magic, &rt_vlfree, tol);
    zu_log("%s: %s, %d faces fused\n", argv[0], src, n3);
    zu_log("%s: running nmg_edge_fuse\n", argv[0]);
    const int n4 = nmg_edge_fuse(&m->magic, &rt_vlfree, tol);
    zu_log("%s: %s, %d edges fused\n", argv[0], src, n4);
    zu_log("%s: %s, %d total fused\n", argv[0], src, n1 + n2 + n3 + n4);

    // nbot and scratch live outside the recovering block, so that after a jump out of it their
    // contents can still be released.
    struct rt_bot_internal *nbot = nullptr;
    OpenEdgeScratch scratch;
    const std::string name = std::string("open_edges.") + dst;
    const bool ok = trapped([&]() {
        // Only the region's first shell is turned into a mesh, whereas open_edges looks at the
        // whole model.
        struct shell *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
        nbot = nmg_bot(s, &rt_vlfree, tol);
        zu_log("%s: running show_dangling_edges\n", argv[0]);
        const size_t open = open_edges(gedp, m, name, mode, tol, scratch);
        zu_log("%s: WARNING %zu open edges, new BOT may be invalid!!!\n", argv[0], open);
    });
    // The model is released before the result is examined, on success and failure alike. nbot has
    // to stand on its own by now. scratch still holds the face table, but its destructor frees
    // just the table, not the faces listed in it.
    nmg_km(m);
    if (!ok || !nbot) {
        // nbot can be set although ok is false, when the conversion worked and the open-edge count
        // then failed. The first call frees what the mesh holds, the second the structure itself.
        if (nbot) {
            rt_bot_internal_free(nbot);
            zu_free(nbot, "nmg_bot");
        }
        zu_vls_printf(out, "%s: %s fuse failed (2).\n", argv[0], src);
        return 1;
    }
    struct rt_db_internal ni;
    bot_edit_wrap(&ni, nbot);
    if (put_new(gedp, dst, &ni)) return 1;
    zu_log("%s: Created new BOT (%s)\n", argv[0], dst);
    zu_log("%s: Done.\n", argv[0]);
    return 0;
}

// Result writing, the manifold check of meshes and the B-rep path through a CSG conversion.

#include <geocmd/commands.h>
#include <geocmd/ged.h>
#include <stdlib.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mesh_bool.h>
#include <tracer/prim/bot.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "facetworker.h"

// Stores finished meshes in the database, judges whether a mesh is manifold, and tessellates B-rep
// objects by a detour through CSG. The detour works in a temporary database, where the object is
// converted, tessellated under its old name and then merged back over the original. bot_free is
// the counterpart to meshes whose struct and arrays are both on the heap, and it accepts null.
void bot_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// The database internal takes bot by pointer, without a copy, so freeing the internal on a failed
// write frees the mesh as well.
int write_tess_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                   const char *method) {
    if (!dbip || !bot || !name) return 1;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;

    // An object of the same name is replaced: its data and its directory entry both go, so that
    // the new entry finds the name free.
    if (struct directory *old = db_lookup(dbip, name, 0)) {
        db_delete(dbip, old);
        db_dirdelete(dbip, old);
    }
    if (method) zu_avs_add(&intern.idb_attrs, "facetize_method", method);
    // The entry has a phony address and length 0 until rt_db_put_internal gives it a place in the
    // file.
    struct directory *dp =
        db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &intern.idb_minor_type);
    if (!dp) {
        zu_log("Cannot add %s to directory\n", name);
        rt_db_free_internal(&intern);
        return 1;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_log("Failed to write %s to database\n", name);
        rt_db_free_internal(&intern);
        return 1;
    }
    return 0;
}

// Copies the arrays into the library's mesh type and lets its constructor do the check; bot stays
// unchanged. Three properties per vertex are just x, y and z.
bool bot_is_manifold(const struct rt_bot_internal *bot) {
    if (!bot) return false;
    zarvik::mesh_bool::MeshGL64 mesh;
    mesh.numProp = 3;
    if (bot->vertices)
        mesh.vertProperties.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    if (bot->faces) {
        mesh.triVerts.reserve(3 * bot->num_faces);
        for (size_t k = 0; k < 3 * bot->num_faces; ++k) {
            // A negative index names no vertex: map it past the end so that the check refuses it
            const int idx = bot->faces[k];
            mesh.triVerts.push_back(idx < 0 ? UINT64_MAX : static_cast<uint64_t>(idx));
        }
    }
    zarvik::mesh_bool::Manifold m(mesh);
    return m.Status() == zarvik::mesh_bool::Error::NoError;
}

namespace {

int run_cmd(int (*cmd)(struct ged *, int, const char *[]), struct ged *gedp,
            std::vector<const char *> av) {
    // Taken before the closing null is added, so {"kill", "x"} gives 2. The null goes into this
    // function's own copy of the list.
    const int argc = static_cast<int>(av.size());
    av.push_back(nullptr);
    return cmd(gedp, argc, av.data());
}

}  // namespace

int brep_csg_fallback(struct ged *gedp, struct directory *dp) {
    if (!gedp || !dp) return 1;
    const std::string name = dp->d_namep;
    // The temporary database goes into a private folder of its own: its name alone would be
    // predictable in the shared temporary folder, where another user could have put a file or
    // a link under it before keep writes there.
    char folder[1024] = {0};
    zu_dir(folder, sizeof(folder), ZU_DIR_TEMP, "facetworker_XXXXXX", nullptr);
    if (!folder[0] || !mkdtemp(folder)) return 1;
    char path[1024] = {0};
    zu_dir(path, sizeof(path), folder, zu_temp_file_name(nullptr, 0), nullptr);
    auto discard = [&]() {
        // The file goes first, because a folder has to be empty to be removed.
        zu_file_delete(path);
        zu_file_delete(folder);
    };

    run_cmd(vud_odov_keep, gedp, {"keep", path, name.c_str()});
    struct ged *tmp = ged_open("db", path, 1);
    if (!tmp) {
        discard();
        return 1;
    }
    struct zu_vls core;
    zu_vls_init(&core);
    zu_path_component(&core, name.c_str(), ZU_PATH_COMPONENT_CORE);
    // Has to match the name that the brep command gives its CSG tree, as the facetize and killtree
    // steps look it up: a core of "part" gives csg_part.c.
    const std::string comb = "csg_" + std::string(zu_vls_cstr(&core)) + ".c";
    zu_vls_free(&core);

    // Each step runs only if the one before succeeded. The B-rep is killed after its conversion to
    // free its name for the tessellated result, and the CSG tree goes last so that only the result
    // is merged back.
    int failed = run_cmd(vud_odov_brep, tmp, {"brep", name.c_str(), "csg"});
    if (!failed) failed = run_cmd(vud_odov_kill, tmp, {"kill", name.c_str()});
    if (!failed)
        failed = run_cmd(vud_odov_facetize, tmp,
                         {"facetize", "-q", "--methods", "NMG", comb.c_str(), name.c_str()});
    if (!failed) failed = run_cmd(vud_odov_killtree, tmp, {"killtree", "-f", comb.c_str()});
    // Closed on success and failure alike, before the file is merged or deleted.
    ged_close(tmp);
    if (failed) {
        discard();
        return 1;
    }
    if (run_cmd(vud_odov_dbconcat, gedp, {"dbconcat", "-O", path})) return 1;
    discard();
    return 0;
}

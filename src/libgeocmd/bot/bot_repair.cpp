// The bot subcommands "repair" (solid meshes made closed manifolds by the BoT tools' repair) and
// "remesh" (a mesh rebuilt by the geometry library's remesher into a new object).
//
// remesh without an output name adds the result under the input's own name; the directory then
// enters it under a letter-prefixed name ("A_" and the name) and the input stays as it was.

#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <zg/remesh.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bot_edit.h"

namespace {

const char kRepairUsage[] = "bot repair [options] <namepattern1> [namepattern2 ...]";
const char kRepairPurpose[] = "Attempt to convert objname to a manifold BoT.";
const char kRemeshUsage[] = "bot [options] remesh <objname> <output_bot>\n";
const char kRemeshPurpose[] = "Store a remeshed version of the BoT in object <output_bot>";

}  // namespace

// Takes the leftover words as object names, one after the other, and gives every solid mesh that
// passes the index check to rt_bot_repair. Names that aren't found, aren't meshes or aren't solid
// are passed over without changing the status. Returns 0 when nothing failed, 1 on an error and 2
// after the usage text.
int bot_repair_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kRepairUsage, kRepairPurpose)) return 0;

    int help = 0;
    fastf_t percent = 5.0, area = 0.0;
    struct zu_vls oname;
    zu_vls_init(&oname);
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"p", "max-hole-percent", "#", zu_opt_fastf_t, &percent,
         "Maximum hole area to repair (percentage of mesh surface area, range 0-100.) 0 and 100 "
         "mean always attempt filling operations. Overridden by -a option."},
        {"a", "max-hole-area", " #", zu_opt_fastf_t, &area,
         "Maximum hole area to repair in mm (Hard upper limit regardless of mesh size, overrides "
         "-p option.)"},
        {"o", "output-name", "<name>", zu_opt_vls, &oname,
         "Output object name (write repaired BoT to this name - avoids overwriting input BoT)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // argv[0] is the subcommand name and is left out. The trailing null pointer ends the list and
    // isn't counted, hence size() - 1 in the parse call. Afterwards the n words that were not
    // options are read from the front of the array.
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (help || n == 0) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Usage: %s [options] input_bot [output_name]\n\n", "bot manifold");
        zu_vls_printf(out, "Attempts to produce a manifold output using objname's geometry as an "
                           "input.  If\n");
        zu_vls_printf(out, "successful, the resulting manifold geometry will either overwrite the "
                           "original\n");
        zu_vls_printf(out, "objname object (if no repaired_obj_name is supplied) or be written "
                           "to\n");
        zu_vls_printf(out, "repaired_obj_name.  Note that in-place repair is destructive - the "
                           "original BoT\n");
        zu_vls_printf(out, "data is lost.  If the input is already manifold repair is a "
                           "no-op.\n\n");
        char *text = zu_opt_describe(d, nullptr);
        zu_vls_printf(out, "Options:\n%s\n", text ? text : "");
        if (text) zu_free(text, "options");
        zu_vls_free(&oname);
        return 2;
    }
    const bool named = zu_vls_strlen(&oname) > 0;
    const std::string target_name = zu_vls_cstr(&oname);
    zu_vls_free(&oname);
    // An output name allows one input and must be unused. With at most one pass through the loop
    // the same target can't be written twice, and checking here means no mesh is worked on for a
    // name that is taken.
    if (named) {
        if (n > 1) {
            zu_vls_printf(out, "When specifying an output object name, only one input at a time "
                               "may be processed.");
            return 1;
        }
        if (db_lookup(gedp->dbip, target_name.c_str(), 0)) {
            zu_vls_printf(out, "Object %s already exists!\n", target_name.c_str());
            return 1;
        }
    }
    // 100 is folded into 0 because both ask for filling in all cases: an input of 100 differs by 0
    // and becomes 0, while 99.9 differs by 0.1 and is passed on as it is.
    if (std::fabs(percent - 100.0) < 1.1920928955078125e-07) percent = 0;
    struct rt_bot_repair_settings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.max_hole_area = area;
    settings.max_hole_percent = percent;
    settings.lint = 1;

    bool failed = false;
    for (int i = 0; i < n; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, words[i], 1);
        if (!dp || dp->d_addr == RT_DIR_PHONY_ADDR || dp->d_major_type != 1 ||
            dp->d_minor_type != ID_BOT)
            continue;
        gb->solid_name = words[i];
        gb->dp = dp;
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        // A read failure ends the whole command, unlike a failed repair, which moves on to the
        // next name. Meshes earlier in the list have already been written by then.
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(out, "Database read failure.");
            return 1;
        }
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        RT_BOT_CK_MAGIC(bot);
        if (bot->bot_mode != RT_BOT_SOLID) {
            rt_db_free_internal(&intern);
            continue;
        }
        // Face indices are checked against the vertex count before the mesh is handed over. A bad
        // one counts as a failure, but the loop goes on.
        if (!bot_faces_in_range(bot)) {
            zu_vls_printf(out, "Unable to repair BoT %s\n", dp->d_namep);
            failed = true;
            rt_db_free_internal(&intern);
            continue;
        }
        struct rt_bot_internal *result = nullptr;
        const int r = rt_bot_repair(&result, bot, &settings);
        // 1 means there was nothing to repair: no object is written, not even under a given output
        // name, and it isn't a failure.
        if (r == 1) {
            rt_db_free_internal(&intern);
            continue;
        }
        if (r < 0 || !result) {
            zu_vls_printf(out, "Unable to repair BoT %s\n", dp->d_namep);
            failed = true;
            rt_db_free_internal(&intern);
            continue;
        }
        const std::string tname = named ? target_name : std::string(dp->d_namep);
        if (named) {
            if (bot_edit_write_new(gedp->dbip, tname.c_str(), result)) {
                zu_vls_printf(out, "Failed to write out new BoT %s\n", tname.c_str());
                failed = true;
                rt_db_free_internal(&intern);
                continue;
            }
        } else {
            // In-place repair writes over the existing directory entry instead of adding one. ri
            // is released here only when the write fails.
            struct rt_db_internal ri;
            bot_edit_wrap(&ri, result);
            ri.idb_attrs = intern.idb_attrs;  // the object's attributes stay with it
            // The assignment above copies only the structure, so both would point at the same
            // attributes. Emptying intern's set leaves ri as the one owner; without it the release
            // of intern would free them a second time.
            zu_avs_init_empty(&intern.idb_attrs);
            if (rt_db_put_internal(dp, gedp->dbip, &ri, nullptr) < 0) {
                rt_db_free_internal(&ri);
                zu_vls_printf(out, "Failed to write out new BoT %s\n", tname.c_str());
                failed = true;
                rt_db_free_internal(&intern);
                continue;
            }
        }
        zu_vls_printf(out, "Repair completed successfully and written to %s\n", tname.c_str());
        rt_db_free_internal(&intern);
    }
    // One failed mesh turns the status to 1 even when others were repaired; the result text tells
    // them apart by name.
    return failed ? 1 : 0;
}

// Loads one mesh, passes its vertex and face arrays to zg_trimesh_remesh and stores the returned
// arrays as a new object. The checks come first, so an error before the remesher runs means
// nothing has been written. Returns 0 for success, 1 for an error and 2 for the usage text.
int bot_remesh_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kRemeshUsage, kRemeshPurpose)) return 0;

    const int version = db_version(gedp->dbip);
    if (version <= 4) {
        zu_vls_printf(out, "ERROR: Unable to remesh the current (v%d) database.\nUse \"viruredov\" "
                           "to upgrade this database to the current version.\n",
                      version);
        return 1;
    }
    int help = 0, vdb = 0;
    struct zu_vls oname;
    zu_vls_init(&oname);
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"o", "output", "oname", zu_opt_vls, &oname, "Name to use for output BoT"},
        {"", "vdb", "", nullptr, &vdb, "Use OpenVDB based remeshing"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (help || n <= 0) {
        _ged_cmd_help(gedp, kRemeshUsage, d);
        zu_vls_free(&oname);
        return 2;
    }
    const bool named = zu_vls_strlen(&oname) > 0;
    const std::string given = zu_vls_cstr(&oname);
    zu_vls_free(&oname);
    if (bot_load_object(gb, words[0])) return 1;
    if (gb->intern->idb_major_type != 1 || gb->intern->idb_minor_type != ID_BOT) {
        zu_vls_printf(out, "%s is not a BOT primitive\n", words[0]);
        return 1;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    if (n >= 3 || (n == 2 && named)) {
        zu_vls_printf(out, "Unexpected arguments\n");
        return 1;
    }
    // The -o name wins, then the second word, then the loaded object's own name. For example
    // "mesh1 mesh2" gives n == 2 and the output "mesh2", while a single word falls back to
    // solid_name.
    const std::string output = named ? given : n == 2 ? std::string(words[1]) : gb->solid_name;
    if (output != gb->solid_name && db_lookup(gedp->dbip, output.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", output.c_str());
        return 1;
    }
    struct rt_bot_internal *bot = bot_mesh(gb);
    zu_log("INPUT BoT has %zu vertices and %zu faces\n", bot->num_vertices, bot->num_faces);
    if (vdb) {
        zu_vls_printf(out, "WARNING: BoT remeshing is unavailable.\n");
        zu_vls_printf(out, "Zarvik needs to be compiled with OpenVDB support.\n");
        zu_vls_printf(out, "(Zarvik build option ZARVIK_ENABLE_OPENVDB, not offered by this "
                           "build)\n");
        return 1;
    }
    if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;
    struct zg_remesh_settings s = {0, 10.0, 0.04, 5, 30};
    int *ofaces = nullptr, n_ofaces = 0, n_opnts = 0;
    point_t *opnts = nullptr;
    // The flat vertex array is viewed as triples: vertex i starts at element 3 * i, which is
    // element i of the point_t view. The remesher allocates ofaces and opnts, and they belong to
    // this function afterwards.
    const int r = zg_trimesh_remesh(&ofaces, &n_ofaces, &opnts, &n_opnts, bot->faces,
                                    static_cast<int>(bot->num_faces),
                                    reinterpret_cast<const point_t *>(bot->vertices),
                                    static_cast<int>(bot->num_vertices), &s);
    // A status of 0 counts only with both arrays present. Either one may have been allocated on
    // failure, so each is freed on its own.
    if (r != 0 || !ofaces || !opnts) {
        if (ofaces) zu_free(ofaces, "remesh faces");
        if (opnts) zu_free(opnts, "remesh points");
        zu_vls_printf(out, "Remesh failed\n");
        return 1;
    }
    // The input's mode is carried over, while the orientation is set to counter-clockwise whatever
    // the input had. ofaces and opnts are freed straight after this call, so nb must hold its own
    // copies.
    struct rt_bot_internal *nb =
        bot_edit_new_mesh(bot->bot_mode, RT_BOT_CCW, static_cast<size_t>(n_opnts),
                          reinterpret_cast<const fastf_t *>(opnts), static_cast<size_t>(n_ofaces),
                          ofaces);
    zu_free(ofaces, "remesh faces");
    zu_free(opnts, "remesh points");
    zu_vls_trunc(out, 0);
    zu_vls_printf(out, "remeshed\n");
    if (bot_edit_write_new(gedp->dbip, output.c_str(), nb)) {
        zu_vls_printf(out, "Failed to write out new BoT %s\n", output.c_str());
        return 1;
    }
    zu_vls_printf(out, "Remesh complete\n");
    return 0;
}

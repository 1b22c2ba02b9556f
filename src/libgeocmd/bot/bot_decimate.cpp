// Mesh decimation: the bot subcommand "decimate" (GCT feature-size, classical edge collapse and
// simple vertex merging) and the stand-alone command bot_decimate. Both store the result as a
// new object and leave the source as it was.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zu/getopt.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bot_edit.h"

namespace {

const char kUsage[] = "bot [options] decimate [decimate_options] <objname> [output_name]";
const char kPurpose[] = "Decimate the BoT";
const char kStandaloneUsage[] =
    "-f feature_size (to use the newer GCT decimator)\nOR: -c maximum_chord_error -n "
    "maximum_normal_error -e minimum_edge_length new_bot_name current_bot_name";
// Stands for "no tolerance given". Being negative, it fails the merge_tol > 0 test that selects
// the simple method.
constexpr double kNoMergeTol = -3.4028234663852886e38;

// Clears the result first, so the usage replaces any message already there. The text from
// zu_opt_describe belongs to the caller and is released here; when there is none, the options part
// is left out.
void usage_block(struct zu_vls *out, const struct zu_opt_desc *d) {
    zu_vls_trunc(out, 0);
    zu_vls_printf(out, "Usage: %s [options] input_bot [output_name]\n", "bot decimate");
    if (char *text = zu_opt_describe(d, nullptr)) {
        zu_vls_printf(out, "Options:\n%s\n", text);
        zu_free(text, "options");
    }
    zu_vls_printf(out, "Available decimation methods are:\n");
    zu_vls_printf(out, "   GCT (default) - method triggered by -f option\n");
    zu_vls_printf(out, "   Classical - triggered with -c, -n, or -e options\n");
    zu_vls_printf(out, "   Simple - triggered with -t option\n");
}

// Adds an entry for name and writes bot there as a new object (bot is released either way).
int write_mesh(struct db_i *dbip, const char *name, struct rt_bot_internal *bot) {
    return bot_edit_write_new(dbip, name, bot);
}

}  // namespace

int bot_decimate_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kUsage, kPurpose)) return 0;

    int help = 0;
    // The starting values mean "not given": -1 for the classical limits and 1.0 for the feature
    // size. The method is chosen further down by comparing against them.
    fastf_t chord = -1, normal = -1, min_edge = -1, feature = 1.0, merge_tol = kNoMergeTol;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"c", "max-cord-error", "#", zu_opt_fastf_t, &chord, "Maximum chord error length"},
        {"n", "max-normal-error", "#", zu_opt_fastf_t, &normal, "Maximum normal error length"},
        {"e", "min-edge-length", "#", zu_opt_fastf_t, &min_edge, "Minimum edge length"},
        {"f", "feature-size", "#", zu_opt_fastf_t, &feature, "Feature size"},
        {"t", "merge-tol", "#", zu_opt_fastf_t, &merge_tol, "Tolerance for merging vertices"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> words;
    // "-?" is taken out by hand and sets the same flag as -h, so the option parser does not see
    // it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-?") == 0)
            help = 1;
        else
            words.push_back(argv[i]);
    }
    words.push_back(nullptr);
    // The closing null is not counted. After parsing, the words that are not options stand at the
    // front of words and n is their number: the object first, then the optional output name.
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (help || n <= 0) {
        usage_block(out, d);
        return 2;
    }
    // Tested after the usage, so help still works on a read-only database.
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    // A feature size of 1.0 cannot be told from the default. "-f 2 -t 0.5" therefore asks for two
    // methods and is refused, while "-f 1 -t 0.5" runs the simple one. With nothing chosen, all
    // three flags are false and the code falls through to GCT with 1.0.
    const bool gct = std::fabs(feature - 1.0) >= 1.1920928955078125e-07;
    const bool simple = merge_tol > 0;
    // One positive limit among the three is enough to choose the classical method; zero or
    // negative values do not.
    const bool classical = std::max({chord, normal, min_edge}) > 0;
    if (int(gct) + int(simple) + int(classical) >= 2) {
        usage_block(out, d);
        return 1;
    }
    if (bot_load_object(gb, words[0])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    // The faces are checked before any method runs, since the decimators read vertices through the
    // face indices.
    if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;
    // Without an output name the source name is extended: "part.s" is stored as
    // "part.s-out_decimate.bot".
    const std::string oname = n >= 2 ? words[1] : gb->solid_name + "-out_decimate.bot";
    // The name must be free before the work starts, so an existing object is not overwritten.
    if (db_lookup(gedp->dbip, oname.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", oname.c_str());
        return 1;
    }
    // Factor from the user's working units to the base units in which the mesh is stored.
    const double l2b = gedp->dbip->dbi_local2base;

    if (classical) {
        // Only lengths that were given are scaled, so -1 stays the mark for "not given". In a
        // database set to inches the factor is 25.4 and "-c 0.1" becomes 2.54. The normal error is
        // passed on as typed.
        if (chord > 0) chord *= l2b;
        if (min_edge > 0) min_edge *= l2b;
        // Decimation works in place, so it is given a duplicate and the mesh held by gb stays as
        // it was.
        struct rt_bot_internal *copy = rt_bot_dup(bot);
        if (rt_bot_decimate(copy, chord, normal, min_edge) < 0) {
            // On failure the duplicate still belongs to this function: first its arrays are
            // released, then the structure. On success write_mesh takes it over, whatever it
            // returns.
            rt_bot_internal_free(copy);
            zu_free(copy, "bot copy");
            zu_vls_printf(out, "rt_bot_decimate error\n");
            return 1;
        }
        const int r = write_mesh(gedp->dbip, oname.c_str(), copy);
        if (r == -2) zu_log("Failed to write %s to database\n", oname.c_str());
        return r ? 1 : 0;
    }

    if (simple) {
        zu_log("INPUT BoT has %zu vertices and %zu faces, merge_tol = %f\n", bot->num_vertices,
               bot->num_faces, merge_tol);
        struct zg_decimate_settings s;
        s.method = 0;
        s.feature_size = merge_tol;
        zu_vls_init(&s.msgs);
        int *ofaces = nullptr, n_ofaces = 0;
        // Vertices are stored as a flat run of x, y, z values, which has the same layout as an
        // array of points.
        const auto *pts = reinterpret_cast<const point_t *>(bot->vertices);
        const int dr = zg_trimesh_decimate(&ofaces, &n_ofaces, bot->faces,
                                           static_cast<int>(bot->num_faces), pts,
                                           static_cast<int>(bot->num_vertices), &s);
        // The messages are logged and released before the result is tested, so the failure path
        // needs no clean-up for them.
        if (zu_vls_strlen(&s.msgs)) zu_log("%s", zu_vls_cstr(&s.msgs));
        zu_vls_free(&s.msgs);
        if (dr) {
            if (ofaces) zu_free(ofaces, "ofaces");
            return 1;
        }
        int *gcfaces = nullptr, n_opnts = 0;
        point_t *opnts = nullptr;
        // The decimated faces still index the full vertex array. This step keeps only the vertices
        // in use and renumbers the faces to match.
        const int gr = zg_trimesh_3d_gc(&gcfaces, &opnts, &n_opnts, ofaces, n_ofaces, pts);
        if (ofaces) zu_free(ofaces, "ofaces");
        // Compaction may drop vertices but must keep every face, so any other count is treated as
        // failure and whatever was allocated is released.
        if (gr != n_ofaces) {
            if (gcfaces) zu_free(gcfaces, "gcfaces");
            if (opnts) zu_free(opnts, "opnts");
            return 1;
        }
        zu_log("OUTPUT BoT has %d vertices and %d faces, merge_tol = %f\n", n_opnts, n_ofaces,
               merge_tol);
        // The new mesh is built from vertices and faces alone, with no thickness per face to hand
        // over, so plate modes are stored as a surface. Other modes are kept.
        const unsigned char mode =
            (bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS) ? RT_BOT_SURFACE
                                                                                  : bot->bot_mode;
        struct rt_bot_internal *nb = bot_edit_new_mesh(
            mode, bot->orientation, static_cast<size_t>(n_opnts),
            reinterpret_cast<const fastf_t *>(opnts), static_cast<size_t>(n_ofaces), gcfaces);
        // Both arrays are released straight after the new mesh is built, so nb must not keep
        // pointers into them.
        if (gcfaces) zu_free(gcfaces, "gcfaces");
        if (opnts) zu_free(opnts, "opnts");
        const int r = write_mesh(gedp->dbip, oname.c_str(), nb);
        if (r == -2) zu_log("Failed to write %s to database\n", oname.c_str());
        return r ? 1 : 0;
    }

    // GCT: the unchanged copy is stored first, then read back, decimated and written again.
    zu_log("INPUT BoT has %zu vertices and %zu faces, feature_size = %f\n", bot->num_vertices,
           bot->num_faces, feature);
    if (write_mesh(gedp->dbip, oname.c_str(), rt_bot_dup(bot))) return 1;
    struct directory *odp = db_lookup(gedp->dbip, oname.c_str(), 0);
    struct rt_db_internal ci;
    // Initialised before the test below, where a missing directory entry skips the read.
    RT_DB_INTERNAL_INIT(&ci);
    if (!odp || rt_db_get_internal(&ci, odp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    auto *copy = static_cast<rt_bot_internal *>(ci.idb_ptr);
    RT_BOT_CK_MAGIC(copy);
    // Works on the mesh read back into ci, not on the one held by gb. The default feature size of
    // 1.0 is scaled too, so it means one working unit.
    const size_t removed = rt_bot_decimate_gct(copy, feature * l2b);
    zu_log("[GCT] OUTPUT BoT has %zu vertices and %zu faces (%zu edges removed)\n",
           copy->num_vertices, copy->num_faces, removed);
    // Writes over the entry stored a moment ago, so the name now holds the decimated mesh.
    if (rt_db_put_internal(odp, gedp->dbip, &ci, nullptr) < 0) {
        rt_db_free_internal(&ci);
        return 1;
    }
    return 0;
}

extern "C" int ged_bot_decimate_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return 1;
    }
    struct zu_vls *out = gedp->ged_result;
    if (!gedp->dbip) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "A database is not open!");
        return 1;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    zu_vls_trunc(out, 0);
    if (argc < 1 || !argv) {
        zu_vls_printf(out, "Command name not provided on (%s:%d).", __FILE__, __LINE__);
        return 1;
    }
    if (argc == 1) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], kStandaloneUsage);
        return 2;
    }
    // The limits follow from the options: "-f 1 new old" makes 5 words with the command name, and
    // -c, -n and -e together with both names make 9.
    if (argc < 5 || argc > 9) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], kStandaloneUsage);
        return 1;
    }
    // Here -1 means "not given" for all four, and zero counts as given: "-f 0" still selects the
    // GCT decimator.
    fastf_t chord = -1, normal = -1, min_edge = -1, feature = -1;
    // The option scanner keeps its position in a global, so it is put back to the first argument,
    // as an earlier command may have moved it. Its own error printing is switched off; unknown
    // options get the usage text in the default case.
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "c:n:e:f:")) != -1) {
        switch (c) {
            case 'c':
                chord = std::atof(zu_optarg);
                if (chord < 0) {
                    zu_vls_printf(out, "Maximum chord error cannot be less than zero");
                    return 1;
                }
                break;
            case 'n':
                normal = std::atof(zu_optarg);
                if (normal < 0) {
                    zu_vls_printf(out, "Maximum normal error cannot be less than zero");
                    return 1;
                }
                break;
            case 'e':
                min_edge = std::atof(zu_optarg);
                if (min_edge < 0) {
                    zu_vls_printf(out, "minimum edge length cannot be less than zero");
                    return 1;
                }
                break;
            case 'f':
                feature = std::atof(zu_optarg);
                if (feature < 0) {
                    zu_vls_printf(out, "minimum feature size cannot be less than zero");
                    return 1;
                }
                break;
            default:
                zu_vls_printf(out, "Usage: %s %s", argv[0], kStandaloneUsage);
                return 1;
        }
    }
    // The two methods exclude each other. This can be tested only after all options are read,
    // because they may come in any order.
    if (feature >= 0 && (chord >= 0 || normal >= 0 || min_edge >= 0)) {
        zu_vls_printf(out, "-f may not be used with -c, -n, or -e");
        return 1;
    }
    // Two names must remain after the options.
    if (argc - zu_optind < 2) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], kStandaloneUsage);
        return 1;
    }
    // The new name comes first and the source second, the reverse of the decimate subcommand.
    const char *new_name = argv[zu_optind];
    const char *cur_name = argv[zu_optind + 1];
    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(out, "%s already exists.", new_name);
        return 1;
    }
    struct directory *dp = db_lookup(gedp->dbip, cur_name, 0);
    if (!dp) {
        zu_vls_printf(out, "Unable to find %s in the database.", cur_name);
        return 1;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    // The type is tested before idb_ptr is cast, since any kind of object can be named on the
    // command line.
    if (intern.idb_major_type != 1 || intern.idb_minor_type != ID_BOT || !intern.idb_ptr) {
        zu_vls_printf(out, "%s is not a BOT solid\n", cur_name);
        rt_db_free_internal(&intern);
        return 1;
    }
    auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    if (!bot_edit_faces_ok(out, bot, cur_name)) {
        rt_db_free_internal(&intern);
        return 1;
    }
    const double l2b = gedp->dbip->dbi_local2base;
    // Lengths go to base units; the normal error is left as typed, and so are limits that were not
    // given.
    if (chord > 0) chord *= l2b;
    if (min_edge > 0) min_edge *= l2b;
    if (feature >= 0) {
        // Kept for the log, because the decimator changes num_faces in place.
        const size_t before = bot->num_faces;
        // The mesh in intern is what was read into memory, so reducing it leaves the stored source
        // object alone.
        const size_t removed = rt_bot_decimate_gct(bot, feature * l2b);
        zu_log("original face count = %zu\n", before);
        zu_log("\tedges removed = %zu\n", removed);
        zu_log("\tnew face count = %zu\n", bot->num_faces);
    } else if (rt_bot_decimate(bot, chord, normal, min_edge) < 0) {
        zu_vls_printf(out, "Decimation Error\n");
        rt_db_free_internal(&intern);
        return 1;
    }
    // Stored under the new name with a scale of 1.0, because the coordinates are already in base
    // units.
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), new_name, &intern, 1.0) < 0) {
        zu_vls_printf(out, "Failed to write decimated BOT back to database\n");
        return 1;
    }
    return 0;
}

// bot subd: refines a BoT by Loop, √3, interpolating √3, modified butterfly or midpoint
// subdivision and writes the result as a new solid BoT.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "bot_private.h"
#include "subd/subd_mesh.h"

namespace {

const char kUsage[] = "bot [options] subd [subd_options] <objname> [output_name]";
const char kPurpose[] = "Subdivide the BoT; default algorithm is Loop";

}  // namespace

// Returns a new heap-allocated BoT that the caller owns, or null with a warning left in
// ged_result. The input mesh is only read. scheme and levels go to subd_mesh unchanged, so this
// function sets no limits of its own on either.
struct rt_bot_internal *bot_subdivide(struct ged *gedp, const struct rt_bot_internal *bot,
                                      int scheme, int levels) {
    RT_BOT_CK_MAGIC(bot);
    std::vector<float> verts(3 * bot->num_vertices);
    // subd_mesh takes single precision, so coordinates are narrowed here and widened again on the
    // way out. The result therefore carries float precision even though it is stored as fastf_t.
    for (size_t i = 0; i < verts.size(); ++i) verts[i] = static_cast<float>(bot->vertices[i]);
    std::vector<int> faces(bot->faces, bot->faces + 3 * bot->num_faces);
    std::vector<float> ov;
    std::vector<int> of;
    if (!subd_mesh(bot->num_vertices, verts.data(), bot->num_faces, faces.data(), scheme, levels,
                   ov, of)) {
        zu_vls_printf(gedp->ged_result, "WARNING: BoT subdivision failed.\n");
        return nullptr;
    }
    // The zeroed allocation matters because only some of the fields are filled in below; the
    // others stay null or 0.
    auto *out = static_cast<rt_bot_internal *>(
        zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    out->magic = RT_BOT_INTERNAL_MAGIC;
    // Mode and orientation are fixed rather than copied from the input, so a clockwise or
    // plate-mode source still gives an unoriented solid.
    out->bot_mode = RT_BOT_SOLID;
    out->orientation = RT_BOT_UNORIENTED;
    // ov is a flat x, y, z list and of a flat list of three indices per triangle, so 12 floats
    // make 4 vertices and 12 ints make 4 faces.
    out->num_vertices = ov.size() / 3;
    out->vertices = static_cast<fastf_t *>(zu_malloc(ov.size() * sizeof(fastf_t), "vertices"));
    for (size_t i = 0; i < ov.size(); ++i) out->vertices[i] = ov[i];
    out->num_faces = of.size() / 3;
    out->faces = static_cast<int *>(zu_malloc(of.size() * sizeof(int), "triangles"));
    std::copy(of.begin(), of.end(), out->faces);
    return out;
}

// Checks run from cheap to costly: documentation request, options, read-only database, loading,
// name clash, and only then the subdivision and the database write. Returns 0 on success, 1 on an
// error and 2 when the usage text was shown without a parse error.
int bot_subd_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kUsage, kPurpose)) return 0;

    int help = 0, scheme = 0, levels = 2;
    struct zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"A", "algorithm", "#", zu_opt_int, &scheme, "Subdivision algorithm to use"},
        {"l", "level", "#", zu_opt_int, &levels, "# of subdivision refinement iterations"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Parsing works on a copy of the argument pointers without the subcommand name, so argv keeps
    // its order. The null entry ends the list and is not counted in the length passed to the
    // parser.
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    // npos is the number of operands left over after the options; they are read below as words[0]
    // and words[1]. A negative value means the options could not be parsed.
    const int npos = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), words.data(), options);
    if (help || npos <= 0) {
        zu_vls_sprintf(out, "Usage: %s [options] input_bot [output_name]\n", "bot subd");
        // The description is allocated by the option library and has to be released here.
        if (char *desc = zu_opt_describe(options, nullptr)) {
            zu_vls_printf(out, "Options:\n%s\n", desc);
            zu_free(desc, "help str");
        }
        zu_vls_printf(out, "Available subdivision algorithm types are:\n");
        zu_vls_printf(out, "    1 (Loop - default)\n");
        zu_vls_printf(out, "    2 (Sqrt3)\n");
        zu_vls_printf(out, "    3 (Sqrt3 Interpolating)\n");
        zu_vls_printf(out, "    4 (Modified Butterfly)\n");
        zu_vls_printf(out, "    5 (Midpoint)\n");
        zu_vls_printf(out,
                      "\n\n Note that the number of triangles generated grows *very* rapidly with "
                      "increasing iteration counts - it is recommended that users start with small "
                      "refinements on the target bot to get a feel for the tradeoff between "
                      "triangle count and smoothness.\n");
        return npos < 0 ? 1 : 2;
    }

    // Tested before anything is loaded, because the command always ends by adding an object.
    // Truncating first makes the message the whole reply.
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    // Loading also sets gb->dp, which the default output name below depends on, so this must come
    // first.
    if (bot_load_object(gb, words[0]) != 0) return 1;
    const rt_bot_internal *bot = bot_mesh(gb);

    std::string name;
    if (npos == 1) {
        // With no output name, an input called part becomes part-out_subd.bot.
        name = std::string(gb->dp->d_namep) + "-out_subd.bot";
    } else {
        name = words[1];
    }
    // Refusing an existing name before subdividing protects that object and avoids a possibly long
    // computation whose result could not be stored.
    if (db_lookup(gedp->dbip, name.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", name.c_str());
        return 1;
    }

    zu_log("INPUT BoT has %zu vertices and %zu faces\n", bot->num_vertices, bot->num_faces);
    rt_bot_internal *made = bot_subdivide(gedp, bot, scheme, levels);
    if (!made) return 1;
    zu_log("OUTPUT BoT has %zu vertices and %zu faces\n", made->num_vertices, made->num_faces);

    struct rt_db_internal intern;
    // From here the new mesh belongs to intern, so the failure paths below release it through
    // rt_db_free_internal and not directly.
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = made;
    int minor = ID_BOT;
    // The directory entry is created first with a placeholder address; rt_db_put_internal then
    // needs that entry to write the object. The minor type is passed by pointer, which is why it
    // sits in a local variable.
    struct directory *dp =
        db_diradd(gedp->dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&intern);
        return 1;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        rt_db_free_internal(&intern);
        return 1;
    }
    return 0;
}

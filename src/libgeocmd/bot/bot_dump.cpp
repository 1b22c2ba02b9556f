// The mesh dump driver behind bot_dump, dbot_dump and bot dump: options, the choice of output
// and of BoTs (trees under named objects, every BoT of the database, or what the view shows),
// the colour of each BoT and the hand-over to the writer of the chosen format.
//
// Without -o and -m, text goes to the standard output stream, which the writers flush and never
// close. A format name that -t does not know stops the command with the help, writing nothing.
// A BoT with a face naming a vertex it does not have is not written; the log names it.

#include "bot_dump.h"

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/color.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/units.h>
#include <zv/scene_obj.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bot_private.h"

namespace {

const char kDumpUsage[] =
    "bot dump [-b] [-n] [-F] [-m directory] [-o file] [-t dxf|glb|gltf|obj|sat|stl] [-u units] "
    "[--materials|--no-materials] [bot1 bot2 ...]\n\n";
const char kDumpPurpose[] = "Export raw BoT information, without any processing.";

// Ties an output code to the word accepted by -t and to the ending of files written into a
// directory.
struct TypeRow {
    int code;
    const char *name;
    const char *ext;
};
const TypeRow kTypes[] = {{BOT_DUMP_DXF, "dxf", ".dxf"},    {BOT_DUMP_GLB, "glb", ".glb"},
                          {BOT_DUMP_GLTF, "gltf", ".gltf"}, {BOT_DUMP_OBJ, "obj", ".obj"},
                          {BOT_DUMP_SAT, "sat", ".sat"},    {BOT_DUMP_STL, "stl", ".stl"}};

// The comparison is exact, so "stl" is known and "STL" is not. Used both for the -t word and for
// the ending of the -o file name.
int type_of(const char *name) {
    for (const TypeRow &t : kTypes)
        if (std::strcmp(t.name, name) == 0) return t.code;
    return BOT_DUMP_NONE;
}

// An unknown code gives an empty text, not null, because the result is appended to a std::string.
const char *ext_of(int code) {
    for (const TypeRow &t : kTypes)
        if (t.code == code) return t.ext;
    return "";
}

// Option callback: returns how many words it used, or -1 to make the whole parse fail, which
// ged_bot_dump_core answers with the help. With no word it resets the type and uses none.
int type_option(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    int *type = static_cast<int *>(target);
    if (argc == 0 || !argv[0]) {
        *type = BOT_DUMP_NONE;
        return 0;
    }
    *type = type_of(argv[0]);
    if (*type == BOT_DUMP_NONE) {
        if (msgs) zu_vls_printf(msgs, "unknown output format type \"%s\"\n", argv[0]);
        return -1;
    }
    return 1;
}

// Stores the factor that turns millimetres into the wanted unit. For inches the conversion gives
// 25.4, so the factor is 1 / 25.4, about 0.0394. A unit whose conversion comes out as zero leaves
// the coordinates unscaled.
int unit_option(struct zu_vls *, size_t argc, const char **argv, void *target) {
    double *factor = static_cast<double *>(target);
    if (argc == 0 || !argv[0]) {
        *factor = 1.0;
        return 0;
    }
    const double mm = zu_units_conversion(argv[0]);
    *factor = std::fabs(mm) < 1e-77 ? 1.0 : 1.0 / mm;
    return 1;
}

// The colour of an attribute text; false when it is not one.
bool parse_color(const char *text, unsigned char rgb[3]) {
    zu_color c{};
    // The parser returns the number of words it used, so anything below 1 means the text was not a
    // colour. rgb is written only after that test.
    if (zu_opt_color(nullptr, 1, &text, &c) < 1) return false;
    return zu_color_to_rgb_chars(&c, rgb) != 0;
}

// The colour of the first pass that finds one along the path (region ids, inherited, nearest).
bool resolve_color(bot_dump_state *d, const std::vector<directory *> &path, unsigned char rgb[3]) {
    struct db_i *dbip = d->gedp->dbip;
    if (!dbip) return false;
    // One attribute set per path element, each initialised even when the element is null, so the
    // release loop at the end can treat them alike.
    std::vector<zu_attribute_value_set> attrs(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        zu_avs_init_empty(&attrs[i]);
        if (path[i]) db5_get_attributes(dbip, &attrs[i], path[i]);
    }
    bool found = false;
    // Region ids against the colour table.
    if (const struct mater *table = db_mater_head(dbip)) {
        // Runs from the top of the path down, and the first id with a row in the table wins. An id
        // without a row does not end the search; the next element is tried.
        for (size_t i = 0; i < path.size() && !found; ++i) {
            const char *rid = zu_avs_get(&attrs[i], "region_id");
            int id = -1;
            // An id that does not parse is treated as absent. A region with no region_id attribute
            // counts as id 0, while other elements without one are skipped.
            if (rid) {
                if (zu_opt_int(nullptr, 1, &rid, &id) != 1) id = -1;
            } else if (path[i] && (path[i]->d_flags & RT_DIR_REGION)) {
                id = 0;
            }
            if (id < 0) continue;
            for (const struct mater *m = table; m; m = m->next) {
                // Rows cover closed ranges: with a row for 1000 to 1999, id 1000 takes its colour
                // even if the BoT has a colour attribute of its own, because this pass comes
                // first.
                if (m->low <= id && id <= m->high) {
                    rgb[0] = m->r;
                    rgb[1] = m->g;
                    rgb[2] = m->b;
                    found = true;
                    break;
                }
            }
        }
    }
    // Inherited colours from the top down.
    for (size_t i = 0; i < path.size() && !found; ++i) {
        const char *inherit = zu_avs_get(&attrs[i], "inherit");
        // Only the exact text "1" makes an element hand its colour down. Going from the top, the
        // highest such element with a readable colour wins.
        if (!inherit || std::strcmp(inherit, "1") != 0) continue;
        const char *c = zu_avs_get(&attrs[i], "color");
        if (!c) c = zu_avs_get(&attrs[i], "rgb");
        if (c && parse_color(c, rgb)) found = true;
    }
    // The nearest colour from the BoT up.
    for (size_t i = path.size(); i-- > 0 && !found;) {
        const char *c = zu_avs_get(&attrs[i], "color");
        if (!c) c = zu_avs_get(&attrs[i], "rgb");
        if (c && parse_color(c, rgb)) found = true;
    }
    for (auto &a : attrs) zu_avs_free(&a);
    return found;
}

// The per-object file name: the object's name with full stops and white space as underscores
// and slashes as at signs.
std::string per_object_file(const bot_dump_state *d, const char *objname) {
    std::string name = objname;
    for (char &c : name) {
        if (c == '.' || std::isspace(static_cast<unsigned char>(c)))
            c = '_';
        else if (c == '/')
            c = '@';
    }
    return std::string(zu_vls_cstr(&d->output_directory)) + "/" + name + d->file_ext;
}

// Takes one BoT through the whole life of a file: set-up, write, finish. The shared state is used
// again for the next BoT, so each branch finishes its file before returning. A set-up that fails
// skips this BoT only.
void dump_one_file(bot_dump_state *d, directory *dp, const db_full_path *pathp,
                   rt_bot_internal *bot) {
    const std::string fname = per_object_file(d, dp->d_namep);
    zu_mkdir(zu_vls_cstr(&d->output_directory));
    const char *objname = dp->d_namep;
    switch (d->output_type) {
        case BOT_DUMP_GLB:
        case BOT_DUMP_GLTF:
            gltf_setup(d, fname.c_str());
            gltf_add_bot(d, bot, objname);
            gltf_write(d);
            break;
        case BOT_DUMP_OBJ: {
            if (obj_setup(d, fname.c_str(), 0)) return;
            // The OBJ text carries the full tree path when the BoT was reached by a walk; the file
            // name uses just the object's own name.
            char *path_text = pathp ? db_path_to_string(pathp) : nullptr;
            obj_write_bot(d, bot, d->fp, path_text ? path_text : objname);
            if (path_text) zu_free(path_text, "path string");
            obj_finish(d);
            break;
        }
        case BOT_DUMP_SAT:
            // Each SAT file counts its lines from the start, so the number left by the previous
            // file is cleared.
            d->curr_line_num = 0;
            if (sat_setup(d, fname.c_str())) return;
            sat_write_bot(d, bot, d->fp);
            sat_finish(d);
            break;
        case BOT_DUMP_STL:
            if (stl_setup(d, fname.c_str())) return;
            if (d->binary) {
                // Assigned, not added as in _ged_bot_dump, because this file holds a single mesh.
                d->total_faces = static_cast<int>(bot->num_faces);
                stl_write_bot_binary(d, bot, d->fd);
            } else {
                stl_write_bot_text(d, bot, d->fp, objname);
            }
            stl_finish(d);
            break;
        case BOT_DUMP_DXF: {
            // The DXF file is opened here because the header is given this BoT's name, where the
            // single-file set-up takes one name for the whole output.
            d->fp = fopen(fname.c_str(), "wb+");
            if (!d->fp) {
                perror("dxf_setup");
                zu_vls_printf(d->gedp->ged_result,
                              "Cannot open DXF ascii output file (%s) for writing\n",
                              fname.c_str());
                return;
            }
            const char *dbfname = d->gedp->dbip ? d->gedp->dbip->dbi_filename : nullptr;
            dxf_write_header(d->fp, objname, dbfname);
            dxf_write_bot(d, bot, d->fp, objname);
            dxf_finish(d);
            break;
        }
        default:
            break;
    }
}

// The leaf callback of the tree walks: every BoT leaf is written in its own coordinates.
union tree *ged_bot_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                         struct rt_db_internal *, void *client_data) {
    // The walk expects a tree node from each leaf call, so an empty node is made first and
    // returned on every path, including failures.
    auto *curtree = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    curtree->magic = RT_TREE_MAGIC;
    curtree->tr_op = OP_NOP;
    auto *d = static_cast<bot_dump_state *>(client_data);
    (void)tsp;
    directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    if (!dp || dp->d_major_type != 1 || (dp->d_flags & RT_DIR_COMB)) return curtree;
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // The object is read again with the identity matrix instead of using what the walk hands in,
    // so that matrices collected along the path are not applied.
    const int ret = rt_db_get_internal(&intern, dp, d->gedp->dbip, zn_mat_identity);
    if (ret < 0) {
        zu_log("ged_bot_leaf: rt_get_internal failure %d on %s\n", ret, dp->d_namep);
        return curtree;
    }
    if (intern.idb_minor_type != ID_BOT || !intern.idb_ptr) {
        zu_log("ged_bot_leaf: %s is not a bot (ignored)\n", dp->d_namep);
    } else {
        _ged_bot_dump(d, dp, pathp, static_cast<rt_bot_internal *>(intern.idb_ptr));
    }
    rt_db_free_internal(&intern);
    return curtree;
}

// Writes what the view shows, in the order of the display lists. An object without path data, or
// one that is not a BoT, is passed over and the rest still go out.
void dump_displayed(bot_dump_state *d) {
    struct ged *gedp = d->gedp;
    struct zu_list *hdlp = ged_dl(gedp);
    if (!hdlp) return;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        struct zv_scene_obj *sp;
        ZU_LIST_FOR(sp, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            auto *zd = static_cast<ged_zv_data *>(sp->user_data);
            if (!zd || zd->path.fp_len == 0) continue;
            // The last element of the path is the drawn object itself.
            directory *dp = DB_FULL_PATH_CUR_DIR(&zd->path);
            if (!dp) continue;
            rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            const int ret = rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity);
            if (ret < 0) {
                zu_log("rt_get_internal failure %d on %s\n", ret, dp->d_namep);
                continue;
            }
            if (intern.idb_minor_type == ID_BOT && intern.idb_ptr) {
                // The colour on screen replaces the attribute search: cfg_given tells
                // _ged_bot_dump to keep these values. Without materials the flag stays clear and
                // the colour is reset there.
                if (d->materials) {
                    d->color_set = 1;
                    d->red = sp->color[0];
                    d->green = sp->color[1];
                    d->blue = sp->color[2];
                    // A scene object may point to shared settings; when it does not, its own local
                    // ones apply.
                    const zv_obj_settings *s = sp->settings ? sp->settings : &sp->local_settings;
                    d->opacity = s->transparency;
                    d->cfg_given = 1;
                }
                // No path is passed, so the writers fall back to the plain object name.
                _ged_bot_dump(d, dp, nullptr, static_cast<rt_bot_internal *>(intern.idb_ptr));
            } else {
                zu_log("%s is not a bot (ignored)\n", dp->d_namep);
            }
            rt_db_free_internal(&intern);
        }
    }
}

void dump_all(bot_dump_state *d, const char *cmdname) {
    struct db_i *dbip = d->gedp->dbip;
    // Walks the directory's hash chains from the last to the first, so the output follows hash
    // order and not the order of names.
    for (int i = RT_DBNHASH - 1; i >= 0; --i) {
        for (directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next) {
            // Combinations hold no mesh of their own. Each BoT is visited as an object, so it is
            // written once however many trees refer to it.
            if (dp->d_major_type != 1 || (dp->d_flags & RT_DIR_COMB)) continue;
            rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            const int ret = rt_db_get_internal(&intern, dp, dbip, zn_mat_identity);
            if (ret < 0) {
                fprintf(stderr, "%s: rt_get_internal failure %d on %s\n", cmdname, ret,
                        dp->d_namep);
                continue;
            }
            if (intern.idb_minor_type == ID_BOT && intern.idb_ptr)
                _ged_bot_dump(d, dp, nullptr, static_cast<rt_bot_internal *>(intern.idb_ptr));
            rt_db_free_internal(&intern);
        }
    }
}

// Ends a single output file after all BoTs have been added. Files in a directory are ended one by
// one in dump_one_file and do not come through here.
void finish(bot_dump_state *d) {
    switch (d->output_type) {
        case BOT_DUMP_DXF:
            dxf_finish(d);
            break;
        case BOT_DUMP_GLB:
        case BOT_DUMP_GLTF:
            gltf_write(d);
            break;
        case BOT_DUMP_OBJ:
            obj_finish(d);
            break;
        case BOT_DUMP_SAT:
            sat_finish(d);
            break;
        case BOT_DUMP_STL:
            stl_finish(d);
            break;
        default:
            break;
    }
}

}  // namespace

// ---- State ----

void bot_dump_state_init(struct bot_dump_state *d, struct ged *gedp) {
    // Everything is zeroed first, and only the fields whose default is not zero are set
    // afterwards, so the clearing must stay at the top.
    std::memset(d, 0, sizeof(*d));
    d->gedp = gedp;
    // Zero is a valid file descriptor, so "none open" has to be -1.
    d->fd = -1;
    // An empty text, because per_object_file appends this field to a std::string and null is not
    // allowed there.
    d->file_ext = "";
    d->materials = 1;
    d->opacity = 1.0;
    d->cfactor = 1.0;
    zu_vls_init(&d->output_file);
    zu_vls_init(&d->output_directory);
    zu_vls_init(&d->obj_materials_file);
    ZU_LIST_INIT(&d->obj_materials);
}

// Releases the three strings only; it does not close fp or fd.
void bot_dump_state_free(struct bot_dump_state *d) {
    zu_vls_free(&d->output_file);
    zu_vls_free(&d->output_directory);
    zu_vls_free(&d->obj_materials_file);
}

// Standard output belongs to the whole process, so it is flushed and left open. Clearing fp makes
// a second call harmless.
void bot_dump_close_stream(struct bot_dump_state *d) {
    if (!d->fp) return;
    if (d->fp == stdout)
        fflush(d->fp);
    else
        fclose(d->fp);
    d->fp = nullptr;
}

// ---- One BoT ----

void _ged_bot_dump(struct bot_dump_state *d, struct directory *dp, const struct db_full_path *pathp,
                   struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    // Colour lives in the shared state, so it is reset for each BoT; otherwise one without a
    // colour would be written in that of the BoT before it. Values set by dump_displayed are kept.
    if (!d->cfg_given) {
        d->color_set = 0;
        d->red = d->green = d->blue = 0;
        d->opacity = 1.0;
    }
    // The writers fetch vertices through the face indices, so this test comes ahead of every one
    // of them, in both output modes.
    if (!bot_faces_in_range(bot)) {
        zu_log("_ged_bot_dump: %s has a face naming a vertex it does not have (not written)\n",
               dp->d_namep);
        return;
    }
    const bool colour_format = d->output_type == BOT_DUMP_GLB || d->output_type == BOT_DUMP_GLTF ||
                               d->output_type == BOT_DUMP_OBJ;
    // The search reads attributes for each element of the path, so it is done only for formats
    // that use the colour and only when none was supplied.
    if (d->materials && !d->cfg_given && colour_format) {
        std::vector<directory *> path;
        // A tree walk gives the full path, so parents can supply the colour. Otherwise the BoT's
        // own attributes are the only source.
        if (pathp)
            path.assign(pathp->fp_names, pathp->fp_names + pathp->fp_len);
        else
            path.push_back(dp);
        unsigned char rgb[3];
        if (resolve_color(d, path, rgb)) {
            d->color_set = 1;
            d->red = rgb[0];
            d->green = rgb[1];
            d->blue = rgb[2];
        }
    }

    if (zu_vls_strlen(&d->output_directory)) {
        dump_one_file(d, dp, pathp, bot);
        return;
    }
    const char *objname = dp->d_namep;
    // These formats are handled before the stream test because they do not write through fp: glTF
    // and GLB collect meshes until gltf_write, and binary STL uses the descriptor fd.
    switch (d->output_type) {
        case BOT_DUMP_GLB:
        case BOT_DUMP_GLTF:
            gltf_add_bot(d, bot, objname);
            return;
        case BOT_DUMP_STL:
            if (d->binary) {
                // A running total over all BoTs going into the one file.
                d->total_faces += static_cast<int>(bot->num_faces);
                stl_write_bot_binary(d, bot, d->fd);
                return;
            }
            break;
        default:
            break;
    }
    if (!d->fp) {
        zu_log("_ged_bot_dump: non-binay file requested but fp is NULL!\n");
        return;
    }
    switch (d->output_type) {
        case BOT_DUMP_OBJ: {
            char *path_text = pathp ? db_path_to_string(pathp) : nullptr;
            obj_write_bot(d, bot, d->fp, path_text ? path_text : objname);
            if (path_text) zu_free(path_text, "path string");
            break;
        }
        case BOT_DUMP_SAT:
            sat_write_bot(d, bot, d->fp);
            break;
        case BOT_DUMP_STL:
            stl_write_bot_text(d, bot, d->fp, objname);
            break;
        case BOT_DUMP_DXF:
            dxf_write_bot(d, bot, d->fp, objname);
            break;
        default:
            break;
    }
}

// ---- Commands ----

extern "C" int ged_bot_dump_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return 1;
    bot_dump_state d;
    bot_dump_state_init(&d, gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0, displayed = 0, no_materials = 0;
    // The parser writes straight into d and the local flags. Rows without a callback are plain
    // switches; the others take a word.
    struct zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"b", "", "", nullptr, &d.binary, "Use binary version of output format"},
        {"n", "normals", "", nullptr, &d.normals, "If supported, write out normals"},
        {"m", "output-directory", "dir", zu_opt_vls, &d.output_directory,
         "Output multiple files into this directory"},
        {"o", "output-file", "file", zu_opt_vls, &d.output_file, "Specify an output filename"},
        {"t", "", "fmt", type_option, &d.output_type, "Specify an output format type"},
        {"u", "", "unit", unit_option, &d.cfactor, "Specify an output unit"},
        {"F", "full-precision", "", nullptr, &d.full_precision,
         "Write full floating point precision (non-standard for glTF)."},
        {"", "displayed", "", nullptr, &displayed, "Write out displayed geometry"},
        {"", "viewdata", "", nullptr, &d.view_data, "Write out non-geometry view data"},
        {"", "materials", "", nullptr, &d.materials,
         "Write out material and color info (default when supported)"},
        {"", "no-materials", "", nullptr, &no_materials, "Do not write out material or color info"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Every exit after the state was initialised goes through this, so its strings are released
    // whatever the outcome.
    auto done = [&](int ret) {
        bot_dump_state_free(&d);
        return ret;
    };
    auto show_help = [&]() { _ged_cmd_help(gedp, kDumpUsage, options); };

    if (argc == 1) {
        show_help();
        return done(2);
    }
    if (!gedp->dbip) {
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return done(1);
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return done(1);
    }
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    // Options are consumed and the remaining object names move to the front of words, with nobj as
    // their number. The command name is left out of the parse.
    const int nobj = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), words.data(), options);
    if (nobj < 0) {
        show_help();
        return done(1);
    }
    if (help) {
        show_help();
        return done(0);
    }
    // Applied after parsing, so --no-materials wins over --materials in either order.
    if (no_materials) d.materials = 0;
    if (zu_vls_strlen(&d.output_file) && zu_vls_strlen(&d.output_directory)) {
        fprintf(stderr, "ERROR: options \"-o\" and \"-m\" are mutually exclusive\n");
        return done(1);
    }
    // Both options read what is on screen, so a display list and a current view have to exist.
    if (d.view_data || displayed) {
        if (!ged_dl(gedp)) {
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
            return done(1);
        }
        if (!gedp->ged_current_view) {
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_printf(gedp->ged_result, "A view does not exist.");
            return done(1);
        }
    }
    // The output name is filled in as "stdout" so that the format's set-up below still runs;
    // to_stdout is what tells this case from a real file of that name.
    if (!zu_vls_strlen(&d.output_file) && !zu_vls_strlen(&d.output_directory)) {
        d.fp = stdout;
        d.to_stdout = 1;
        zu_vls_strcpy(&d.output_file, "stdout");
    }
    // Without -t the ending of the -o name decides: "part.obj" gives OBJ. An unknown ending, a
    // directory or standard output falls back to STL with a warning.
    if (d.output_type == BOT_DUMP_NONE) {
        if (zu_vls_strlen(&d.output_file) && !d.to_stdout) {
            struct zu_vls ext = ZU_VLS_EMPTY;
            if (zu_path_component(&ext, zu_vls_cstr(&d.output_file), ZU_PATH_COMPONENT_EXT))
                d.output_type = type_of(zu_vls_cstr(&ext));
            zu_vls_free(&ext);
        }
        if (d.output_type == BOT_DUMP_NONE) {
            zu_vls_printf(gedp->ged_result,
                          "WARNING: no format type '-t' specified, defaulting to stl\n");
            d.output_type = BOT_DUMP_STL;
        }
    }
    // GLB is binary by definition. Set before the next test, so GLB without -o or -m is refused
    // there.
    if (d.output_type == BOT_DUMP_GLB) d.binary = 1;
    // Only STL, glTF and GLB have a binary form; binary output never goes to the terminal.
    if (d.binary && d.to_stdout) {
        zu_vls_printf(gedp->ged_result, "Can't output binary format to stdout\n");
        return done(1);
    }
    // Needed by per_object_file, so it is set once the type is final and before any BoT is
    // written.
    d.file_ext = ext_of(d.output_type);

    // True for a named file and for standard output. With -m the name is empty and each BoT opens
    // its own file later.
    if (zu_vls_strlen(&d.output_file)) {
        const char *fname = zu_vls_cstr(&d.output_file);
        int failed = 0;
        switch (d.output_type) {
            case BOT_DUMP_DXF:
                // A DXF header names one object, so the last name given is used, or the command
                // name when there is none.
                failed = dxf_setup(&d, fname, nobj > 0 ? words[nobj - 1] : argv[0], nullptr);
                break;
            case BOT_DUMP_GLB:
            case BOT_DUMP_GLTF:
                gltf_setup(&d, fname);
                break;
            case BOT_DUMP_OBJ:
                failed = obj_setup(&d, fname, 0);
                break;
            case BOT_DUMP_SAT:
                failed = sat_setup(&d, fname);
                break;
            case BOT_DUMP_STL:
                failed = stl_setup(&d, fname);
                break;
            default:
                break;
        }
        if (failed) return done(1);
    }
    // OBJ alone has a set-up call ahead of the walk in directory mode, with no file name and 1 as
    // the last argument. The files of the single objects are opened with 0 there.
    if (zu_vls_strlen(&d.output_directory) && d.output_type == BOT_DUMP_OBJ)
        obj_setup(&d, nullptr, 1);

    // The three sources exclude each other: with --displayed any object names are ignored, and
    // without names the whole database is written.
    if (displayed) {
        dump_displayed(&d);
    } else if (nobj > 0) {
        struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
        for (int i = 0; i < nobj; ++i) {
            const char *one[] = {words[i], nullptr};
            // Each name is walked by itself, so a failing one is reported and the next is still
            // tried. The leaves write through the one shared state and must arrive one at a time.
            if (db_walk_tree(gedp->dbip, 1, one, 1, &wdbp->wdb_initial_tree_state, nullptr, nullptr,
                             ged_bot_leaf, &d) < 0)
                perror("db_walk_tree");
        }
    } else {
        dump_all(&d, argv[0]);
    }

    // Has to come before finish, while the output stream is still open.
    if (d.view_data) viewdata_dump(&d, gedp, d.fp);
    // In directory mode each file was already finished by dump_one_file.
    if (!zu_vls_strlen(&d.output_directory)) finish(&d);
    return done(0);
}

// The same driver with three options placed before the user's words. Four words replace the
// command name, so the count grows by 3: "dbot_dump -o a.stl" has 3 words and passes on 6. With no
// arguments it passes 4, so it dumps the display where bot_dump would print its help.
extern "C" int ged_dbot_dump_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return 1;
    std::vector<const char *> av;
    av.push_back(argv[0]);
    av.push_back("--displayed");
    av.push_back("--viewdata");
    av.push_back("--materials");
    for (int i = 1; i < argc; ++i) av.push_back(argv[i]);
    // Closes the array like an argv; it is not part of the count passed on.
    av.push_back(nullptr);
    return ged_bot_dump_core(gedp, argc + 3, av.data());
}

// Purpose and help requests are answered first, so they need no open database. Everything else
// goes to the common driver, which parses the words after the subcommand name itself.
int bot_dump_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    if (bot_doc_request(gb->gedp->ged_result, argc, argv, kDumpUsage, kDumpPurpose)) return 0;
    return ged_bot_dump_core(gb->gedp, argc, argv);
}

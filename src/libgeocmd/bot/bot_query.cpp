// The query and drawing subcommands of bot: get, info, vertex, stat, isect, pick and plot, and
// the index-list reader shared with the element handlers.

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/ls.h>
#include <zg/trimesh.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tbl.h>
#include <zv/vlist.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "bot_private.h"

namespace {

// Reports on meshes and draws chosen faces. A handler first answers a documentation request, then
// checks its word count, loads the object into the shared record and prints into the context's
// result string; bot_mesh may be used only after that load. info and pick go on through run_rows
// to a table of element handlers, passing a context that lives on the stack. stat instead walks
// the matches of a pattern and unpacks each one itself, and isect opens its second mesh on its
// own.
const char kGetUsage[] =
    "bot get <faces|minEdge|maxEdge|orientation|thickness|type|vertices> <objname>";
const char kGetPurpose[] = "Report specific information about a BoT shape";
const char kInfoUsage[] = "bot [options] <objname> info [V|F] [index ...]";
const char kInfoPurpose[] = "report detailed information about BoT vertices and faces";
const char kVertexUsage[] = "bot [options] <objname> vertex [idx ...]";
const char kVertexPurpose[] = "translate vertex indices to 3D point coordinates";
const char kStatUsage[] = "bot stat <pattern>";
const char kStatPurpose[] = "Report information about bot object(s)";
const char kIsectUsage[] = "bot [options] isect <objname> <objname2>";
const char kIsectPurpose[] = "(TODO) Test if BoT <objname> intersects with BoT <objname2>";
const char kPickUsage[] = "bot [options] <objname> pick F|V|E [px py pz dx dy dz]";
const char kPickPurpose[] = "graphically identify components of the BoT object";
const char kPlotUsage[] = "bot plot <objname> tri_index [tri_index ...]";
const char kPlotPurpose[] = "Plot specified triangle face(s)";

// The null row ends the table; list_rows walks until it meets it.
const struct zu_cmdtab kInfoTable[] = {
    {"F", bot_info_f_cmd}, {"V", bot_info_v_cmd}, {nullptr, nullptr}};
const struct zu_cmdtab kPickTable[] = {
    {"E", bot_pick_e_cmd}, {"F", bot_pick_f_cmd}, {"V", bot_pick_v_cmd}, {nullptr, nullptr}};

struct zu_vls *result(bot_state *gb) {
    return gb->gedp->ged_result;
}

// "  %s\t\t" and each row's purpose.
void list_rows(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx) {
    for (const zu_cmdtab *row = table; row->command; ++row) {
        zu_vls_printf(out, "  %s\t\t", row->command);
        // Each handler is asked for its own purpose line, so the listing needs no second copy of
        // the texts. A handler must therefore answer this two-word call without expecting further
        // arguments.
        const char *probe[] = {row->command, "--print-purpose", nullptr};
        row->handler(ctx, 2, probe);
    }
}

// The second level of info and pick: "--print-help" lists the rows (or asks one row for its
// help), an unknown row is named with the listing, and a known row runs on argv + 2. A row that
// cannot run answers `unrun`.
int run_rows(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx, const char *name,
             const char *invalid, int unrun, int argc, const char **argv) {
    // Shared by the exits that show the rows, so they print the same text.
    auto listing = [&]() {
        zu_vls_printf(out, "bot [options] <objname> %s <subcommand> [args]\n", name);
        zu_vls_printf(out, "Available subcommands:\n");
        list_rows(out, table, ctx);
    };
    // argv[0] is the subcommand and argv[1] the object. info prints its counts for two words
    // before it gets here, so this exit serves pick.
    if (argc == 2) {
        listing();
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[3], "--print-help") == 0) {
        if (argc == 4) {
            listing();
        } else {
            const char *probe[] = {argv[4], "--print-help", nullptr};
            int ret = 0;
            zu_cmd(table, 2, probe, 0, ctx, &ret);
        }
        return 0;
    }
    // A non-zero answer means the table has no such row. Testing first lets the message be
    // followed by the listing; `invalid` is used as a format and must hold exactly one %s.
    if (zu_cmd_valid(table, argv[2]) != 0) {
        zu_vls_printf(out, invalid, argv[2]);
        listing();
        return 1;
    }
    // Dropping two words makes the row name argv[0] of its handler. ret starts as `unrun`, so that
    // value also comes back if the handler leaves no result.
    int ret = unrun;
    if (zu_cmd(table, argc - 2, argv + 2, 0, ctx, &ret) != 0) return unrun;
    return ret;
}

// One word parsed as an int; false when it is not one.
bool parse_int(const char *word, int *out) {
    // The option reader returns how many words it used, so 1 means the word was taken as a number.
    return zu_opt_int(nullptr, 1, &word, out) == 1;
}

}  // namespace

// ---- Index lists ----

int bot_parse_indices(bot_index_set &indices, struct zu_vls *msgs, int argc, const char **argv) {
    // Returns 1 so that a caller can report and leave in one statement. Indices added before the
    // bad part stay in the set, so a failed set should not be used.
    auto fail = [&](const std::string &part) {
        zu_vls_printf(msgs, "Invalid index specification: %s\n", part.c_str());
        return 1;
    };
    for (int i = 0; i < argc; ++i) {
        // A null word becomes an empty string, because building a std::string from a null pointer
        // is undefined.
        const std::string word = argv[i] ? argv[i] : "";
        // Ranges are looked for first, so a word holding both a range mark and a list mark is read
        // as a range. A leading minus is a range mark too, not a sign.
        const size_t range = word.find_first_of("-:");
        if (range != std::string::npos) {
            const std::string left = word.substr(0, range), right = word.substr(range + 1);
            int lo = 0, hi = 0;
            // The right end is parsed first, so when both ends are bad the message names the right
            // one.
            if (!parse_int(right.c_str(), &hi)) return fail(right);
            if (!parse_int(left.c_str(), &lo)) return fail(left);
            // Ends may come in either order: 7-3 gives 3, 4, 5, 6, 7 just as 3-7 does.
            if (lo > hi) std::swap(lo, hi);
            // The counter is a long because, where long is wider than int, it can step past hi
            // even when hi is the largest int; an int counter would overflow there.
            for (long v = lo; v <= hi; ++v) indices.insert(static_cast<int>(v));
            continue;
        }
        if (word.find_first_of(",/;") != std::string::npos) {
            size_t from = 0;
            while (true) {
                const size_t sep = word.find_first_of(",/;", from);
                const std::string piece =
                    word.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
                const bool last = sep == std::string::npos;
                // An empty piece is skipped only at the very end, so "4,9," gives 4 and 9, while
                // the gap in "4,,9" goes to the parser like any other piece.
                if (!last || !piece.empty()) {
                    int v = 0;
                    if (!parse_int(piece.c_str(), &v)) return fail(piece);
                    indices.insert(v);
                }
                if (last) break;
                from = sep + 1;
            }
            continue;
        }
        int v = 0;
        if (!parse_int(word.c_str(), &v)) return fail(word);
        indices.insert(v);
    }
    return 0;
}

// ---- get ----

int bot_get_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kGetUsage, kGetPurpose)) return 0;
    if (argc != 3) {
        zu_vls_printf(out, "%s", kGetUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[2])) return 1;
    rt_bot_internal *bot = bot_mesh(gb);
    const char *prop = argv[1];

    // Thickness is stored per face, so it is answered here and not through the single number that
    // rt_bot_propget returns.
    if (std::strcmp(prop, "thickness") == 0) {
        if (bot->bot_mode != RT_BOT_PLATE && bot->bot_mode != RT_BOT_PLATE_NOCOS) {
            zu_vls_printf(out,
                          "BoT is not plate mode - thicknesses can only be set on "
                          "plate-mode BoTs");
            return 1;
        }
        // Without faces or a thickness array there is nothing to compare, and reading thickness[0]
        // below would be out of bounds. The result stays empty and the command succeeds.
        if (bot->num_faces == 0 || !bot->thickness) return 0;
        // Faces are compared with the first one, not with each other. 1 and 1.00004 differ by less
        // than 5e-05 and print as one value; 1 and 1.0001 print as "0:1" and "1:1.0001". The
        // negated test makes a NaN count as different.
        bool same = true;
        for (size_t f = 1; f < bot->num_faces; ++f)
            if (!(std::fabs(bot->thickness[f] - bot->thickness[0]) < 5e-05)) same = false;
        if (same) {
            zu_vls_printf(out, "%g", bot->thickness[0]);
        } else {
            for (size_t f = 0; f < bot->num_faces; ++f)
                zu_vls_printf(out, "%zd:%g\n", static_cast<ssize_t>(f), bot->thickness[f]);
        }
        return 0;
    }

    const double v = rt_bot_propget(bot, prop);
    // The property reader answers -1 for a name it does not know. Doubles near -1 lie far more
    // than 1e-77 apart, so this is in effect an exact comparison.
    if (std::fabs(v + 1) < 1e-77) {
        zu_vls_printf(out, "%s is not a valid argument!", prop);
        return 1;
    }
    // Again an exact test, here for a whole number: 2.5 goes to the last branch and prints as
    // 2.500000, while 3 prints as 3.
    if (std::fabs(v - std::trunc(v)) < 1e-77) {
        const bool orientation = std::strcmp(prop, "orientation") == 0;
        const bool mode = std::strcmp(prop, "type") == 0 || std::strcmp(prop, "mode") == 0;
        if (orientation) {
            static const char *const kNames[] = {"none", "ccw", "cw"};
            // The codes start at 1 and the array at 0, so code 2 prints "ccw". A code outside the
            // names prints nothing instead of reading past the array.
            if (v >= 1 && v <= 3) zu_vls_printf(out, "%s", kNames[static_cast<int>(v) - 1]);
        } else if (mode) {
            static const char *const kNames[] = {"surface", "solid", "plate", "plate_nocos"};
            if (v >= 1 && v <= 4) zu_vls_printf(out, "%s", kNames[static_cast<int>(v) - 1]);
        } else if (std::fabs(v) <= INT_MAX) {
            // Converting a double beyond the int range is undefined, so only values that fit come
            // here; 3000000000 is printed by the branch below.
            zu_vls_printf(out, "%d", static_cast<int>(v));
        } else {
            zu_vls_printf(out, "%.0f", v);
        }
    } else {
        zu_vls_printf(out, "%f", v);
    }
    return 0;
}

// ---- info ----

int bot_info_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kInfoUsage, kInfoPurpose)) return 0;
    if (argc == 1) {
        zu_vls_printf(out, "%s\n", kInfoUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    rt_bot_internal *bot = bot_mesh(gb);
    // Without a selector the totals are the whole answer, and the element table is not used.
    if (argc == 2) {
        zu_vls_printf(out, "vertices:     %zu\n", bot->num_vertices);
        zu_vls_printf(out, "faces:        %zu\n", bot->num_faces);
        zu_vls_printf(out, "normals:      %zu\n", bot->num_normals);
        zu_vls_printf(out, "face normals: %zu\n", bot->num_face_normals);
        return 0;
    }
    // The context borrows the mesh from the record and lives only for this call, so a handler must
    // not keep its address.
    bot_info_context ctx{out, bot, kInfoTable};
    // The 0 is what info returns when a row cannot be run; pick passes 1 at the same place.
    return run_rows(out, kInfoTable, &ctx, "info", "invalid subcommand \"%s\" specified\n", 0, argc, argv);
}

// ---- pick ----

int bot_pick_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kPickUsage, kPickPurpose)) return 0;
    if (argc == 1) {
        zu_vls_printf(out, "%s\n", kPickUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    // Carries the whole record, where info hands over just the mesh, so the element handlers can
    // also reach the drawing fields and the ged context.
    bot_pick_context ctx{gb, out, kPickTable};
    return run_rows(out, kPickTable, &ctx, "pick", "invalid pick type \"%s\" specified\n", 1, argc, argv);
}

// ---- vertex ----

int bot_vertex_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kVertexUsage, kVertexPurpose)) return 0;
    if (argc == 1) {
        zu_vls_printf(out, "%s\n", kVertexUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    rt_bot_internal *bot = bot_mesh(gb);
    // With no indices every vertex is listed, each line led by its index so it can be used in a
    // later call.
    if (argc == 2) {
        for (size_t i = 0; i < bot->num_vertices; ++i) {
            const fastf_t *p = &bot->vertices[3 * i];
            zu_vls_printf(out, "%zu: %g %g %g\n", i, p[0], p[1], p[2]);
        }
        return 0;
    }
    // Points are printed as the words are read, so those ahead of a bad index are already in the
    // result when the command fails.
    for (int a = 2; a < argc; ++a) {
        int idx = 0;
        // The sign is tested before the cast, since a negative int would turn into a huge size_t.
        // The tests stop at the first failure, so idx is not looked at if the word did not parse.
        if (!parse_int(argv[a], &idx) || idx < 0 || static_cast<size_t>(idx) >= bot->num_vertices) {
            zu_vls_printf(out, "invalid vertex index: %s (valid range 0..%zu)\n", argv[a],
                          bot->num_vertices - 1);
            return 1;
        }
        const fastf_t *p = &bot->vertices[3 * static_cast<size_t>(idx)];
        zu_vls_printf(out, "%d: %g %g %g\n", idx, p[0], p[1], p[2]);
    }
    return 0;
}

// ---- stat ----

int bot_stat_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kStatUsage, kStatPurpose)) return 0;
    if (argc != 2) {
        zu_vls_printf(out, "%s", kStatUsage);
        return 1;
    }
    struct db_i *dbip = gb->gedp->dbip;
    struct directory **paths = nullptr;
    // The pattern can match many objects, hidden ones included, so they are collected here instead
    // of going through the record, which holds a single object.
    const size_t count = db_ls(dbip, LS_SEL_PRIM | LS_SEL_HIDDEN, argv[1], &paths);

    struct zu_tbl *table = zu_tbl_create();
    zu_tbl_style(table, ZU_TBL_STYLE_SIMPLE);
    zu_tbl_style(table, ZU_TBL_HEADER_ROW);
    // The order of these eleven headings must match the eleven cells written for each mesh below;
    // a cell added or dropped on one side shifts the columns.
    for (const char *h :
         {"Object Path", "Disk Size", "Verts", "Faces", "Face Normals", "Surf Normals",
          "Orientation", "Mode", "UV Vert Cnt", "UV Face Cnt", "Attr Size"})
        zu_tbl_write(table, h);
    zu_tbl_style(table, ZU_TBL_NEW_ROW);
    zu_tbl_style(table, ZU_TBL_SEPARATOR);

    for (size_t i = 0; i < count; ++i) {
        struct directory *dp = paths[i];
        // The directory entry already knows the type, so other primitives are passed over without
        // reading them from disk.
        if (dp->d_minor_type != ID_BOT) continue;
        // The raw bytes are kept beside the unpacked mesh until the end of the round, because the
        // disk size and the attribute size are taken from them.
        zu_external ext{};
        if (db_get_external(&ext, dp, dbip) < 0) continue;
        rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_external5_to_internal5(&intern, &ext, dp->d_namep, dbip, nullptr) < 0) {
            zu_free_external(&ext);
            continue;
        }
        // The type is checked again on the unpacked object before the cast, and both copies are
        // released on the way out. A skipped object leaves no partial row, as no cell has been
        // written yet.
        if (intern.idb_minor_type != ID_BOT || !intern.idb_ptr) {
            rt_db_free_internal(&intern);
            zu_free_external(&ext);
            continue;
        }
        const auto *bot = static_cast<const rt_bot_internal *>(intern.idb_ptr);
        zu_tbl_write(table, dp->d_namep);
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(ext.ext_nbytes));
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_vertices));
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_faces));
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_face_normals));
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_normals));
        zu_tbl_write(table, bot->orientation == RT_BOT_CW    ? "CW"
                            : bot->orientation == RT_BOT_CCW ? "CCW"
                                                             : "NONE");
        static const char *const kModes[] = {"SURFACE", "SOLID", "PLATE", "PLATE_NOCOS"};
        // Modes run from 1 to 4 and are shifted by one into the array, so 3 gives PLATE. Another
        // value writes an empty cell to keep the later columns in place.
        zu_tbl_write(table,
                     bot->bot_mode >= 1 && bot->bot_mode <= 4 ? kModes[bot->bot_mode - 1] : "");
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_uvs));
        zu_tbl_printf(table, "%zd", static_cast<ssize_t>(bot->num_face_uvs));
        // A second decoding of the raw bytes, needed only for the length of the attribute section.
        // If it fails, the cell is left empty and the row goes on.
        db5_raw_internal raw{};
        if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes))
            zu_tbl_printf(table, "%zd", static_cast<ssize_t>(raw.attributes.ext_nbytes));
        else
            zu_tbl_write(table, "");
        zu_tbl_style(table, ZU_TBL_NEW_ROW);
        // Must come after the attribute cell, since raw was decoded from the buffer released here.
        rt_db_free_internal(&intern);
        zu_free_external(&ext);
    }

    // The table is rendered into a string of its own and then appended, so the result string gets
    // it as one block with a closing newline.
    struct zu_vls text = ZU_VLS_EMPTY;
    zu_tbl_vls(&text, table);
    zu_vls_printf(out, "%s\n", zu_vls_cstr(&text));
    zu_vls_free(&text);
    zu_tbl_destroy(table);
    zu_free(paths, "directory pointer array");
    return 0;
}

// ---- isect ----

int bot_isect_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kIsectUsage, kIsectPurpose)) return 0;
    if (argc != 3) {
        zu_vls_printf(out, "%s", kIsectUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct db_i *dbip = gb->gedp->dbip;
    struct directory *dp2 = db_lookup(dbip, argv[2], 1);
    if (!dp2) {
        zu_vls_printf(out, "Unable to find %s in the database.", argv[2]);
        return 0;
    }
    // The record has room for one object, so the second mesh gets a local holder. This function
    // has to release it on each path after a successful read, while the first mesh stays with the
    // record.
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp2, dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    if (intern.idb_minor_type != ID_BOT || !intern.idb_ptr) {
        zu_vls_printf(out, ": object %s is not of type bot\n", argv[2]);
        rt_db_free_internal(&intern);
        return 1;
    }
    const rt_bot_internal *a = bot_mesh(gb);
    const auto *b = static_cast<const rt_bot_internal *>(intern.idb_ptr);
    // The test reads vertices through the face indices, so meshes with a face outside their
    // vertices are left out.
    if (bot_faces_in_range(a) && bot_faces_in_range(b)) {
        zg_trimesh_isect(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         a->faces, static_cast<int>(a->num_faces), a->vertices,
                         static_cast<int>(a->num_vertices), b->faces,
                         static_cast<int>(b->num_faces), b->vertices,
                         static_cast<int>(b->num_vertices));
    } else {
        zu_log("isect: a face of %s or %s names a vertex that does not exist\n", argv[1], argv[2]);
    }
    rt_db_free_internal(&intern);
    return 0;
}

// ---- plot ----

int bot_plot_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = result(gb);
    if (bot_doc_request(out, argc, argv, kPlotUsage, kPlotPurpose)) return 0;
    if (argc < 2) {
        zu_vls_printf(out, "%s", kPlotUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    bot_index_set indices;
    // The indices start after the object name. With none given the set is empty, so nothing is
    // drawn, but the block is still published.
    if (bot_parse_indices(indices, out, argc - 2, argv + 2)) return 1;
    const rt_bot_internal *bot = bot_mesh(gb);

    // Yellow unless -C supplied a colour, which then overwrites all three components.
    unsigned char rgb[3] = {255, 255, 0};
    if (gb->color) zu_color_to_rgb_chars(gb->color, rgb);
    // The block keeps separate chains by colour, and the triangles below all go to this one. The
    // block must exist before this call; the dispatcher's record owns it.
    struct zu_list *chain = zv_vlblock_find(gb->vbp, rgb[0], rgb[1], rgb[2]);
    for (int f : indices) {
        // Indices outside the faces, and faces naming missing vertices, are not drawn.
        if (f < 0 || !bot_face_in_range(bot, static_cast<size_t>(f))) continue;
        const int *fv = &bot->faces[3 * static_cast<size_t>(f)];
        const fastf_t *a = &bot->vertices[3 * fv[0]], *b = &bot->vertices[3 * fv[1]],
                      *c = &bot->vertices[3 * fv[2]];
        // One move and three draws: the pen goes to a, then draws to b, to c and back to a.
        // Without the last step the outline would stay open.
        zv_vlist_append(gb->vlfree, chain, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(gb->vlfree, chain, b, ZV_VLIST_LINE_DRAW);
        zv_vlist_append(gb->vlfree, chain, c, ZV_VLIST_LINE_DRAW);
        zv_vlist_append(gb->vlfree, chain, a, ZV_VLIST_LINE_DRAW);
    }
    // The drawing state gets the name with the prefix "bot::", display-only objects get the bare
    // name. The name string can be freed right after the call in which it is used.
    if (gb->gedp->ged_new_draw) {
        struct zu_vls name = ZU_VLS_EMPTY;
        zu_vls_printf(&name, "bot::%s", "_bot_face_plot");
        bot_publish_vlblock(gb->gedp, gb->vbp, zu_vls_cstr(&name));
        zu_vls_free(&name);
    } else {
        bot_publish_vlblock(gb->gedp, gb->vbp, "_bot_face_plot");
    }
    return 0;
}

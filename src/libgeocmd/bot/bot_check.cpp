// The check subcommand of bot: degenerate faces, excess, flipped and open edges, validity as a
// solid of the mesh-boolean engine, and closedness; with -V the problem edges are drawn over the
// mesh's other edges in red.
//
// Validity is decided by the exact mesh-boolean engine of the tracer library: the mesh is a
// valid solid when a Manifold made from it reports no error. Flipped edges are those of the
// grouping rule of the triangle-mesh library: a group of sides that is not one pair running
// opposite ways (a lone side too) counts, so an open mesh answers "1".

#include <tracer/mesh_bool.h>
#include <zg/trimesh.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bot_private.h"

namespace {

const char kCheckUsage[] = "bot [options] check [subcommand] <objname>\n";
const char kCheckPurpose[] = "Check topological integrity of mesh defined by BoT";

// Passed to each check as its void ctx. The mesh is reached through gb, so a check may touch it
// only after bot_load_object has succeeded for that gb.
struct CheckContext {
    bot_state *gb;
    struct zu_vls *vls;
    const struct zu_cmdtab *cmds;
};

using EdgePairs = std::vector<std::pair<int, int>>;

int degen_faces_cmd(void *ctx, int argc, const char **argv);
int extra_edges_cmd(void *ctx, int argc, const char **argv);
int flipped_edges_cmd(void *ctx, int argc, const char **argv);
int manifold_cmd(void *ctx, int argc, const char **argv);
int open_edges_cmd(void *ctx, int argc, const char **argv);
int solid_cmd(void *ctx, int argc, const char **argv);

// One table serves the listing, the name test and the dispatch in bot_check_cmd. The row of nulls
// ends it and stops the loops in listing, so a new check goes above that row and needs its handler
// declared before the table.
const struct zu_cmdtab kChecks[] = {{"degen_faces", degen_faces_cmd},
                                    {"extra_edges", extra_edges_cmd},
                                    {"flipped_edges", flipped_edges_cmd},
                                    {"manifold", manifold_cmd},
                                    {"open_edges", open_edges_cmd},
                                    {"solid", solid_cmd},
                                    {nullptr, nullptr}};

// Asks each handler for its own purpose line, so the texts live beside the checks. This can run
// before an object is loaded, which works because every handler calls bot_doc_request before it
// looks at the mesh. A new handler has to keep that order.
void listing(CheckContext *cc) {
    zu_vls_printf(cc->vls, "%s", kCheckUsage);
    zu_vls_printf(cc->vls, "Available subcommands:\n");
    size_t longest = 0;
    for (const zu_cmdtab *row = kChecks; row->command; ++row)
        longest = std::max(longest, std::strlen(row->command));
    for (const zu_cmdtab *row = kChecks; row->command; ++row) {
        // The padding lines up the purposes two columns after the longest name. With flipped_edges
        // (13 characters) as the longest, solid is followed by 13 - 5 + 2 = 10 spaces and
        // flipped_edges itself by 2.
        zu_vls_printf(cc->vls, "  %s%*s", row->command,
                      static_cast<int>(longest - std::strlen(row->command) + 2), " ");
        const char *probe[] = {row->command, "--print-purpose", nullptr};
        row->handler(cc, 2, probe);
    }
}

rt_bot_internal *mesh_of(CheckContext *cc) {
    return bot_mesh(cc->gb);
}

// Gives an edge one spelling whichever way a face runs along it: (7, 4) and (4, 7) both become (4,
// 7). Removing duplicates and the lookups in without depend on this.
std::pair<int, int> ordered(int a, int b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// The distinct edges of the given faces, smaller index first, sorted.
EdgePairs face_edges(const rt_bot_internal *bot, const std::vector<int> &faces) {
    EdgePairs out;
    out.reserve(3 * faces.size());
    for (int f : faces) {
        const int *fv = &bot->faces[3 * static_cast<size_t>(f)];
        // A degenerate face needs no special care: (4, 4, 7) gives (4, 4), (4, 7) and (4, 7),
        // which end up as the two pairs (4, 4) and (4, 7).
        out.push_back(ordered(fv[0], fv[1]));
        out.push_back(ordered(fv[1], fv[2]));
        out.push_back(ordered(fv[2], fv[0]));
    }
    // The sort must come first because unique drops only neighbouring equals. The sorted result is
    // also what the binary search in without requires.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> all_faces(const rt_bot_internal *bot) {
    std::vector<int> f(bot->num_faces);
    for (size_t i = 0; i < bot->num_faces; ++i) f[i] = static_cast<int>(i);
    return f;
}

// Edge i of a gathered set lies at entries 2i and 2i + 1 of the flat array, so edge 3 is read from
// entries 6 and 7. With a count of zero the array is not read, so a zeroed set gives an empty
// result.
EdgePairs sorted_pairs(const zg_trimesh_edges &e) {
    EdgePairs out;
    for (int i = 0; i < e.count; ++i) out.push_back(ordered(e.edges[2 * i], e.edges[2 * i + 1]));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The pairs of `from` not in any of the sorted sets.
EdgePairs without(const EdgePairs &from, std::initializer_list<const EdgePairs *> sets) {
    EdgePairs out;
    // The order of from is kept and from itself need not be sorted; only the sets are searched.
    // Pairs are compared as they stand, so both sides must have the smaller index first.
    for (const auto &p : from) {
        bool found = false;
        for (const EdgePairs *s : sets)
            if (std::binary_search(s->begin(), s->end(), p)) found = true;
        if (!found) out.push_back(p);
    }
    return out;
}

// One set of edges drawn in one colour.
struct EdgeLayer {
    // Borrowed: the edge list must outlive the draw_edges call that uses the layer.
    const EdgePairs *pairs;
    unsigned char rgb[3];
};

// The plotting colour of -C, else yellow.
EdgeLayer problem_layer(bot_state *gb, const EdgePairs *pairs) {
    EdgeLayer l{pairs, {255, 255, 0}};
    if (gb->color) zu_color_to_rgb_chars(gb->color, l.rgb);
    return l;
}

// Draws the layers into one private block and publishes it once under the name, so that the
// layers of one check stay together. Edges naming a vertex the mesh lacks are not drawn.
void draw_edges(struct ged *gedp, const rt_bot_internal *bot,
                std::initializer_list<EdgeLayer> layers, const std::string &name) {
    struct zu_list free_list;
    ZU_LIST_INIT(&free_list);
    struct zv_vlblock *vbp = zv_vlblock_init(&free_list, 32);
    for (const EdgeLayer &layer : layers) {
        struct zu_list *chain = zv_vlblock_find(vbp, layer.rgb[0], layer.rgb[1], layer.rgb[2]);
        for (const auto &p : *layer.pairs) {
            // The pairs have the smaller index first, so one test at each end covers both indices.
            // With 8 vertices, (-1, 3) and (2, 8) are skipped and (0, 7) is drawn.
            if (p.first < 0 || static_cast<size_t>(p.second) >= bot->num_vertices) continue;
            // Each edge is a move and then a draw, so it stands alone and is not joined to the
            // edge before it.
            zv_vlist_append(&free_list, chain, &bot->vertices[3 * static_cast<size_t>(p.first)],
                            ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&free_list, chain, &bot->vertices[3 * static_cast<size_t>(p.second)],
                            ZV_VLIST_LINE_DRAW);
        }
    }
    const std::string published = gedp->ged_new_draw ? "bot_check::" + name : name;
    // The block and its free list are local and are released just below, so publishing must be
    // finished with both when it returns.
    bot_publish_vlblock(gedp, vbp, published.c_str());
    zv_vlblock_free(vbp);
    zv_vlist_cleanup(&free_list);
}

// Validity as a solid of the mesh-boolean engine.
int manifold_valid(const rt_bot_internal *bot) {
    zarvik::mesh_bool::MeshGL64 mesh;
    // Three properties per vertex means bare coordinates, which lets the flat x, y, z array of the
    // mesh be assigned unchanged.
    mesh.numProp = 3;
    mesh.vertProperties.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    mesh.triVerts.resize(3 * bot->num_faces);
    // The engine expects triangles to run counter-clockwise seen from outside. For a clockwise
    // mesh the second and third corners change places, so face (0, 1, 2) is passed on as (0, 2,
    // 1). Any other orientation is passed as stored.
    const bool cw = bot->orientation == RT_BOT_CW;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        const int *fv = &bot->faces[3 * f];
        // A negative index becomes one past every vertex, which the engine refuses.
        auto idx = [&](int v) {
            return v < 0 ? static_cast<uint64_t>(bot->num_vertices) : static_cast<uint64_t>(v);
        };
        mesh.triVerts[3 * f] = idx(fv[0]);
        mesh.triVerts[3 * f + 1] = idx(cw ? fv[2] : fv[1]);
        mesh.triVerts[3 * f + 2] = idx(cw ? fv[1] : fv[2]);
    }
    const zarvik::mesh_bool::Manifold solid(mesh);
    return solid.Status() == zarvik::mesh_bool::Error::NoError ? 1 : 0;
}

int degen_faces_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] degen_faces <objname>",
                        "Check BoT for degenerate faces"))
        return 0;
    const rt_bot_internal *bot = mesh_of(cc);
    const int nf = static_cast<int>(bot->num_faces);
    // Without drawing, a yes or no is enough, so nothing is gathered and no array is allocated.
    if (!cc->gb->visualize) {
        const int n = zg_trimesh_degenerate_faces(nf, bot->faces, zg_trimesh_face_exit, nullptr);
        zu_vls_printf(cc->vls, "%s", n ? "1" : "0");
        return 0;
    }
    // This pass only counts, so that the array for the gathering pass can be sized. A count of
    // zero leaves before anything is allocated or drawn.
    const int n = zg_trimesh_degenerate_faces(nf, bot->faces, zg_trimesh_face_continue, nullptr);
    if (!n) {
        zu_vls_printf(cc->vls, "0");
        return 0;
    }
    zg_trimesh_faces found{
        0, static_cast<int *>(zu_calloc(static_cast<size_t>(n), sizeof(int), "degenerate faces"))};
    zg_trimesh_degenerate_faces(nf, bot->faces, zg_trimesh_face_gather, &found);
    const std::vector<int> degenerate(found.faces, found.faces + found.count);
    zu_free(found.faces, "degenerate faces");
    const EdgePairs b = face_edges(bot, degenerate);
    // An edge shared by a degenerate face and a sound one is in b and is therefore taken out of r,
    // so it is drawn once, in the problem colour.
    const EdgePairs r = without(face_edges(bot, all_faces(bot)), {&b});
    draw_edges(cc->gb->gedp, bot, {problem_layer(cc->gb, &b), EdgeLayer{&r, {255, 0, 0}}},
               cc->gb->solid_name + "_degen_faces");
    zu_vls_printf(cc->vls, "1");
    return 0;
}

using EdgeTest = int (*)(int, zg_trimesh_edge_entry *, zg_trimesh_edge_cb, void *);

// The common course of the three edge checks, which differ only in the test, the allocation label
// and the ending of the drawn name. A problem that is found is an answer in the result text, not a
// failure: 1 is returned only when the edge list could not be made.
int edge_check(CheckContext *cc, EdgeTest test, const char *label, const char *suffix) {
    const rt_bot_internal *bot = mesh_of(cc);
    const int nf = static_cast<int>(bot->num_faces);
    zg_trimesh_edge_entry *list = zg_trimesh_generate_edge_list(nf, bot->faces);
    if (!list) {
        zu_vls_printf(cc->vls, "ERROR: failed to generate an edge list\n");
        return 1;
    }
    // Each face adds its three sides, so a shared edge has several entries. A closed tetrahedron
    // has 4 faces and 12 entries for its 6 edges.
    const int entries = 3 * nf;
    if (!cc->gb->visualize) {
        const int n = test(entries, list, zg_trimesh_edge_exit, nullptr);
        zu_vls_printf(cc->vls, "%s", n ? "1" : "0");
    } else {
        const int n = test(entries, list, zg_trimesh_edge_continue, nullptr);
        if (!n) {
            zu_vls_printf(cc->vls, "0");
        } else {
            // Room for two vertex indices per edge, with n taken from the counting pass over the
            // same list. The gathering pass must not find more than that.
            zg_trimesh_edges found{
                0, static_cast<int *>(zu_calloc(2 * static_cast<size_t>(n), sizeof(int), label))};
            test(entries, list, zg_trimesh_edge_gather, &found);
            const EdgePairs problems = sorted_pairs(found);
            EdgePairs all;
            // There is no sort here, unlike in face_edges. unique removes only neighbouring
            // duplicates, so this relies on the generated list keeping equal edges together.
            for (int i = 0; i < entries; ++i) all.emplace_back(list[i].va, list[i].vb);
            all.erase(std::unique(all.begin(), all.end()), all.end());
            const EdgePairs rest = without(all, {&problems});
            draw_edges(cc->gb->gedp, bot,
                       {problem_layer(cc->gb, &problems), EdgeLayer{&rest, {255, 0, 0}}},
                       cc->gb->solid_name + suffix);
            zu_vls_printf(cc->vls, "%s", found.count ? "1" : "0");
            zu_free(found.edges, label);
        }
    }
    zu_free(list, "edge list");
    return 0;
}

int extra_edges_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] extra_edges <objname>",
                        "Check BoT for edges which are not part of any triangle faces"))
        return 0;
    return edge_check(cc, zg_trimesh_excess_edges, "error edges", "_extra_edges");
}

int flipped_edges_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] flipped_edges <objname>",
                        "Check BoT for edges which are incorrectly oriented"))
        return 0;
    return edge_check(cc, zg_trimesh_misoriented_edges, "flipped edges", "_flipped_edges");
}

int open_edges_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] open_edges <objname>",
                        "Check BoT for edges which are not connected to two triangle faces"))
        return 0;
    return edge_check(cc, zg_trimesh_unmatched_edges, "error edges", "_open_edges");
}

// Answers from the mesh-boolean engine alone, while solid also asks the closedness test, so the
// two subcommands can give different answers for one mesh.
int manifold_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] manifold <objname>",
                        "Check BoT for validity using the Manifold library"))
        return 0;
    zu_vls_printf(cc->vls, "%d", manifold_valid(mesh_of(cc)));
    return 0;
}

int solid_cmd(void *ctx, int argc, const char **argv) {
    auto *cc = static_cast<CheckContext *>(ctx);
    if (bot_doc_request(cc->vls, argc, argv, "bot [options] check solid <objname>",
                        "Check if BoT defines a topologically closed solid"))
        return 0;
    const rt_bot_internal *bot = mesh_of(cc);
    // Plate-mode meshes count as solid without being tested, since their faces carry a thickness
    // and need not enclose a volume.
    if (bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS) {
        zu_vls_printf(cc->vls, "1");
        return 0;
    }
    const int m = manifold_valid(bot);
    // Zeroed so that the sets read as empty further down when the closedness test is not run.
    zg_trimesh_solid_errors errors{};
    const bool drawing = cc->gb->visualize != 0;
    // Starts as "not closed", so a mesh whose faces fail the range check answers 0 whatever the
    // engine says.
    int e = 1;
    // The closedness test reads vertices through the faces: a face outside the vertices is a
    // problem it is not asked about.
    if (bot_faces_in_range(bot))
        e = zg_trimesh_solid2(static_cast<int>(bot->num_vertices), static_cast<int>(bot->num_faces),
                              bot->vertices, bot->faces, drawing ? &errors : nullptr);
    zu_vls_printf(cc->vls, "%d", (m == 1 && e == 0) ? 1 : 0);
    // e counts as a failure when it is not zero, while m is 1 for success, so e is turned round
    // for the message to give both verdicts the same sense.
    if ((e == 0 && m == 0) || (e != 0 && m == 1))
        zu_log("Warning - zg_trimesh_solid2(%d) and Manifold(%d) disagree\n", e == 0 ? 1 : 0, m);
    // Only the closedness test supplies edges to draw. A mesh refused by the engine alone answers
    // 0 and draws nothing.
    if (drawing && e != 0) {
        const std::string &name = cc->gb->solid_name;
        struct ged *gedp = cc->gb->gedp;
        const EdgePairs ue = sorted_pairs(errors.unmatched);
        const EdgePairs me = sorted_pairs(errors.misoriented);
        const EdgePairs ee = sorted_pairs(errors.excess);
        const std::vector<int> degenerate(errors.degenerate.faces,
                                          errors.degenerate.faces + errors.degenerate.count);
        const EdgePairs de = face_edges(bot, degenerate);
        // What is left after all four problem sets are removed. If the faces were out of range,
        // those sets are empty and every edge that can be drawn lands here.
        const EdgePairs ne = without(face_edges(bot, all_faces(bot)), {&ue, &me, &ee, &de});
        // Each kind of problem gets its own name and colour, so the kinds can be shown apart.
        // These four are published even when empty; the degenerate set only when it has edges.
        draw_edges(gedp, bot, {EdgeLayer{&ne, {255, 0, 0}}}, name + "_non_solid_ne");
        draw_edges(gedp, bot, {EdgeLayer{&ue, {255, 255, 0}}}, name + "_non_solid_ue");
        draw_edges(gedp, bot, {EdgeLayer{&me, {255, 128, 0}}}, name + "_non_solid_me");
        draw_edges(gedp, bot, {EdgeLayer{&ee, {255, 0, 255}}}, name + "_non_solid_ee");
        if (!de.empty())
            draw_edges(gedp, bot, {EdgeLayer{&de, {0, 0, 255}}}, name + "_non_solid_de");
    }
    zg_free_trimesh_solid_errors(&errors);
    return 0;
}

}  // namespace

int bot_check_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    CheckContext cc{gb, gb->gedp->ged_result, kChecks};
    if (argc == 1) {
        listing(&cc);
        return 0;
    }
    // Answered before an object is loaded, because the word after check would otherwise be taken
    // for an object name.
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(cc.vls, "%s\n", kCheckPurpose);
        return 0;
    }
    if (std::strcmp(argv[1], "--print-help") == 0) {
        if (argc > 2) {
            // Help for one check goes through the same table with the object name left out; the
            // handler answers it before it needs a mesh.
            const char *probe[] = {argv[2], "--print-help", nullptr};
            int ret = 0;
            zu_cmd(kChecks, 2, probe, 0, &cc, &ret);
        } else {
            listing(&cc);
        }
        return 0;
    }
    // The object is the last word. It is loaded before the subcommand name is tested, so with both
    // wrong the load failure is what ends the command.
    if (bot_load_object(gb, argv[argc - 1])) return 1;
    // A single word after check is the object, and the check defaults to solid: "check a.bot" acts
    // like "check solid a.bot".
    if (argc == 2) {
        const char *solid[] = {"solid", nullptr};
        solid_cmd(&cc, 1, solid);
        return 0;
    }
    if (zu_cmd_valid(kChecks, argv[1]) != 0) {
        zu_vls_printf(cc.vls, "invalid subcommand \"%s\" specified\n", argv[1]);
        listing(&cc);
        return 1;
    }
    int ret = 1;
    // Both the word check and the object name are dropped. For "check solid a.bot" argc is 3, so
    // the handler receives one word, "solid", and finds the mesh through cc.
    if (zu_cmd(kChecks, argc - 2, argv + 1, 0, &cc, &ret) != 0) return 1;
    return ret;
}

// PLY writer: the regions of the chosen objects are evaluated into triangles and written into
// one PLY file, or one file per region. Database millimetres become metres.

#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_visit.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ply.h"
#include "ply_io.h"

namespace {

// ply_read.cpp defines the same number, and both filter records carry it in the same field, so the
// two constants have to change together.
constexpr uint32_t kModelPly = 7;  // ZU_MIME_MODEL_PLY
// Upper bound that finish_region applies to one region's faces and, separately, to its vertices. A
// count equal to it still passes; only a larger one is refused.
constexpr size_t kIntLimit = 2147483646;

// Filled by the option parser through the pointers that create_opts hands out, then read through
// State during the run. A negative tolerance means "not given", and a null output_file means the
// target path of the call is used.
struct ply_write_options {
    double rel_tess_tol;
    double abs_tess_tol;
    double norm_tess_tol;
    double dist_calc_tol;
    char *output_file;
    char *type;
    int32_t separate;
    int32_t verbose;
    char *rt_debug_str;
    char *nmg_debug_str;
};

// Allocates the option values and the descriptor table that points into them, so the values must
// stay in place for as long as the table is used for parsing. The zeroed allocation leaves the
// flags off and the strings null unless they are set here.
void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<ply_write_options *>(zu_calloc(1, sizeof(ply_write_options), "options_data"));
    // Zero has to remain a value the user can ask for, so "not given" is -1; write_ply overrides
    // the caller's tolerances only with values of 0 or more.
    o->rel_tess_tol = o->abs_tess_tol = o->norm_tess_tol = o->dist_calc_tol = -1;
    // This default matches none of the names storage_of knows, so it selects DEFAULT_MODE. It is a
    // string literal, which nobody may free or write to.
    o->type = const_cast<char *>("de");
    // Eleven zeroed entries for ten options: the last one stays all zero and ends the table.
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(11, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"r", "rel_tess_tol", "decimal", zu_opt_fastf_t, &o->rel_tess_tol, "specify the relative tessolation tolerance"};
    d[1] = {"a", "abs_tess_tol", "decimal", zu_opt_fastf_t, &o->abs_tess_tol, "specify the absolute tessolation tolerance"};
    d[2] = {"n", "norm_tess_tol", "decimal", zu_opt_fastf_t, &o->norm_tess_tol,
            "specify the surface normal tessolation tolerance"};
    d[3] = {"D", "dist_calc_tol", "decimal", zu_opt_fastf_t, &o->dist_calc_tol, "specify the distance calculation tolerance"};
    d[4] = {"o", "output_file", "str", zu_opt_str, &o->output_file, "specify the output file name"};
    d[5] = {"t", "type", "str", zu_opt_str, &o->type,
            "specify the output file type (asc: ascii), (le: little endian), (be: big endian)"};
    d[6] = {"s", "separate", "", nullptr, &o->separate, "specify a flag to generate a separate file per object"};
    d[7] = {"v", "verbose", "", nullptr, &o->verbose, "specify a flag for verbose output"};
    d[8] = {"x", "rt_dubug", "str", zu_opt_str, &o->rt_debug_str, "specify debug script for rt_debug"};
    d[9] = {"X", "nmg_debug", "str", zu_opt_str, &o->nmg_debug_str, "specify debug script for nmg_debug"};
    *desc = d;
    *data = o;
}

// Releases the option block alone. Its strings are left as they are, since type may still point at
// the literal from create_opts.
void free_opts(void *data) {
    zu_free(data, "options_data");
}

// Maps the type option to a storage mode by exact, case-sensitive comparison. A null or unknown
// name, "ASC" for instance, is not an error but gives DEFAULT_MODE.
ply::Storage storage_of(const char *type) {
    if (type && strcmp(type, "asc") == 0) return ply::ASCII_MODE;
    if (type && strcmp(type, "le") == 0) return ply::LITTLE_ENDIAN_MODE;
    if (type && strcmp(type, "be") == 0) return ply::BIG_ENDIAN_MODE;
    return ply::DEFAULT_MODE;
}

// One region's triangles: three vertex keys each, and the coordinates of every key.
struct RegionMesh {
    // Flat list of keys, three per triangle, so its size is always a multiple of 3. Both
    // converters store a key's coordinates before they add a face that uses it, and log_facet and
    // write_file depend on that.
    std::vector<long> faces;
    // In database millimetres; write_file does the scaling. Being an ordered map, it also fixes
    // the order in which the vertices are written.
    std::map<long, std::array<double, 3>> coords;
    bool has_colour = false;
    unsigned char rgb[3] = {0, 0, 0};
};

// Colour of the whole run when everything goes into one file. It starts at NONE_SEEN and becomes
// SAME with the first coloured region, then DIFFERENT when another colour turns up. A region
// without colour moves it to NO_INFO from any state, and nothing leads out of NO_INFO. Only SAME
// puts colour into the file.
enum class Colour { NONE_SEEN, SAME, DIFFERENT, NO_INFO };

// Everything the walk callbacks share during one run. It lives on the stack of write_ply and is
// changed without locking, so the walks have to stay on one processor.
struct State {
    const gcv_opts *opts;
    const ply_write_options *wopts;
    std::string path;
    ply::Storage storage;
    bool verbose;
    zn_tol tol;
    // Meshes kept until the walk is over, because the single file's header needs the totals before
    // any data. It stays empty with `separate`, where finish_region writes each mesh and drops it.
    std::vector<std::unique_ptr<RegionMesh>> regions;
    size_t total_faces = 0, total_vertices = 0;
    // Three stages of a region's progress: do_region_end raises tried, begin_region raises
    // converted, and finish_region raises triangulated once the size limits are passed.
    int tried = 0, converted = 0, triangulated = 0;
    size_t counted = 0;
    Colour colour = Colour::NONE_SEEN;
    unsigned char rgb[3] = {0, 0, 0};
};

// Error callback for the PLY writers. The text goes through "%s" so that a percent sign in it,
// from a file name for example, is not taken as a format.
void log_error(const std::string &text) {
    zu_log("%s", text.c_str());
}

// Writes the header and data of one file: vertices numbered in the order written.
bool write_file(ply::Writer &w, const std::vector<RegionMesh *> &meshes, size_t nverts, size_t nfaces,
                bool colour, const unsigned char rgb[3]) {
    // The order of these declarations is the order of the values in the data: x, y, z for a
    // vertex, then the index list and the optional colour for a face. The writes below must follow
    // any change made here.
    bool ok = w.add_element("vertex", static_cast<long>(nverts)) && w.add_scalar_property("x", ply::FLOAT) &&
              w.add_scalar_property("y", ply::FLOAT) && w.add_scalar_property("z", ply::FLOAT) &&
              w.add_element("face", static_cast<long>(nfaces)) &&
              w.add_list_property("vertex_indices", ply::UCHAR, ply::UINT);
    if (ok && colour)
        ok = w.add_scalar_property("red", ply::UCHAR) && w.add_scalar_property("green", ply::UCHAR) &&
             w.add_scalar_property("blue", ply::UCHAR);
    if (!ok || !w.write_header()) return false;
    // One key-to-number table per region, as keys are unique only within a region. With keys {5,
    // 9} in the first region and {2, 5} in the second, the file numbers are 0, 1 and 2, 3; key 5
    // gives two separate vertices.
    std::vector<std::map<long, long>> numbers(meshes.size());
    long next = 0;
    for (size_t r = 0; r < meshes.size(); ++r)
        for (const auto &[key, c] : meshes[r]->coords) {
            numbers[r][key] = next++;
            for (int k = 0; k < 3; ++k)
                if (!w.write(c[k] / 1000.0)) return false;
        }
    // Runs after all vertices are written, when every table in numbers is complete.
    for (size_t r = 0; r < meshes.size(); ++r) {
        const RegionMesh &m = *meshes[r];
        // Written as f + 2 < size because size() - 2 would wrap around to a huge value for an
        // empty list.
        for (size_t f = 0; f + 2 < m.faces.size(); f += 3) {
            // The length of the index list, which the header declares as UCHAR, comes before the
            // three indices.
            if (!w.write(3)) return false;
            for (int k = 0; k < 3; ++k) {
                // find is used instead of operator[], which would add a missing key with number 0
                // and silently attach the face to the first vertex.
                auto it = numbers[r].find(m.faces[f + k]);
                if (it == numbers[r].end()) {
                    zu_log("ERROR: No vertex found for face with index %ld!\n", m.faces[f + k]);
                    return false;
                }
                if (!w.write(static_cast<double>(it->second))) return false;
            }
            if (colour)
                for (int k = 0; k < 3; ++k)
                    if (!w.write(rgb[k])) return false;
        }
    }
    return true;
}

// Copies the path text into a std::string and frees the library's buffer, so callers have nothing
// to release.
std::string path_string(const db_full_path *pathp) {
    char *name = db_path_to_string(pathp);
    const std::string region = name;
    zu_free(name, "db_path_to_string");
    return region;
}

// A new region's mesh with the tree state's colour, the run's colour state brought up to date.
std::unique_ptr<RegionMesh> begin_region(State *st, const db_tree_state *tsp) {
    // Both converters call this only once they have a region to turn into triangles, so a region
    // refused earlier neither counts as converted nor affects the colour state.
    st->converted++;
    auto mesh = std::make_unique<RegionMesh>();
    if (tsp->ts_mater.ma_has_color) {
        mesh->has_colour = true;
        for (int k = 0; k < 3; ++k) {
            const float c = tsp->ts_mater.ma_color[k];
            // Maps 0..1 to a byte, cutting off the fraction: 0.5 gives 127.5 and so 127. The test
            // !(c > 0) also sends NaN to 0, and values of 1 or more are held at 255, so the cast
            // never sees a number outside the byte range.
            mesh->rgb[k] = !(c > 0) ? 0 : c >= 1 ? 255 : static_cast<unsigned char>(c * 255);
        }
    }
    // With `separate` each file takes the colour of its own region, so there is no common colour
    // to track.
    if (!st->wopts->separate) {
        if (!mesh->has_colour) {
            st->colour = Colour::NO_INFO;
        } else if (st->colour == Colour::NONE_SEEN) {
            st->colour = Colour::SAME;
            memcpy(st->rgb, mesh->rgb, 3);
        } else if (st->colour == Colour::SAME && memcmp(st->rgb, mesh->rgb, 3) != 0) {
            st->colour = Colour::DIFFERENT;
        }
    }
    return mesh;
}

// Prints one triangle in millimetres. The keys must already have coordinates in the mesh, as at()
// throws for a missing one.
void log_facet(const RegionMesh &mesh, const long keys[3]) {
    zu_log("\tfacet:\n");
    for (int k = 0; k < 3; ++k) {
        const auto &c = mesh.coords.at(keys[k]);
        zu_log("\t\t(%g %g %g)\n", c[0], c[1], c[2]);
    }
}

// Counts the region's faces and vertices into the run and writes it at once with `separate`; a
// region too large for the format is logged and left out.
void finish_region(State *st, const std::string &region, std::unique_ptr<RegionMesh> mesh) {
    // Both limits are checked before anything is added to the totals, because those totals become
    // the element counts in the single file's header.
    const size_t nfaces = mesh->faces.size() / 3;
    if (nfaces > kIntLimit) {
        zu_log("ERROR: Number of faces (%zu) exceeds integer limit!\n", nfaces);
        return;
    }
    if (mesh->coords.size() > kIntLimit) {
        zu_log("ERROR: Number of vertices (%zu) exceeds integer limit!\n", mesh->coords.size());
        return;
    }
    st->triangulated++;
    st->total_faces += nfaces;
    st->total_vertices += mesh->coords.size();

    if (st->wopts->separate) {
        // Builds the file name from the region path without its leading slash and the output name,
        // then flattens the remaining slashes. Region "/all/part.r" with output "out.ply" gives
        // "all_part.r_out.ply".
        std::string file = region.substr(region[0] == '/' ? 1 : 0) + "_" + st->path;
        for (char &c : file)
            if (c == '/') c = '_';
        ply::Writer w(log_error);
        if (!w.create(file.c_str(), st->storage)) {
            zu_log("ERROR: Unable to create PLY file");
            return;
        }
        w.add_comment("converted from Zarvik");
        w.add_comment("wrote region " + region.substr(region[0] == '/' ? 1 : 0));
        std::vector<RegionMesh *> one = {mesh.get()};
        if (!write_file(w, one, mesh->coords.size(), nfaces, mesh->has_colour, mesh->rgb) || !w.close())
            zu_log("ERROR: Unable to write to PLY file");
        return;
    }
    // Passes ownership to the run. In the `separate` branch above, the mesh is instead freed on
    // return, so only one region is held in memory at a time.
    st->regions.push_back(std::move(mesh));
}

// Callback for a region evaluated to NMG geometry. It triangulates the model, checks the loops,
// then copies the triangles into a RegionMesh that no longer depends on the model.
void convert_region(nmgregion *r, const db_full_path *pathp, const db_tree_state *tsp,
                    void *client_data) {
    auto *st = static_cast<State *>(client_data);
    const std::string region = path_string(pathp);
    nmg_triangulate_model(r->m_p, &rt_vlfree, &st->opts->calculational_tolerance);
    // A loop that is not a triangle refuses the region (the walk's recovery takes it).
    nmg_each_outward_edge_loop(r, [](const loopuse *lu) {
        // Counts the edges of the loop by following the circular list until it is back at its
        // head. This pass over all loops comes before begin_region, so a refused region leaves the
        // counters and the colour state untouched.
        int n = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) ++n;
        if (n > 3) zu_bomb("ERROR: Too many vertices per face!\n");
    });
    auto mesh = begin_region(st, tsp);
    if (st->verbose) zu_log("Converting triangles to PLY format for region %s\n", region.c_str());
    nmg_each_outward_edge_loop(r, [&](const loopuse *lu) {
        long keys[3];
        int n = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd && n < 3; ep = ep->forw) {
            // The cast relies on the list links being at the very start of an edgeuse.
            const vertex *v = reinterpret_cast<const edgeuse *>(ep)->vu_p->v_p;
            keys[n++] = static_cast<long>(v->index);
            // The vertex index serves as the key, so triangles that meet at a vertex share one
            // entry and the coordinates are copied once.
            if (!mesh->coords.count(v->index))
                mesh->coords[v->index] = {v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2]};
        }
        // A loop of fewer than three edges encloses no area and gives no triangle.
        if (n < 3) return;
        if (st->verbose) log_facet(*mesh, keys);
        mesh->faces.insert(mesh->faces.end(), keys, keys + 3);
    });
    finish_region(st, region, std::move(mesh));
}

// A region of BoTs: their own triangles, the vertex numbers as keys.
void convert_triangles(const gcv_triangles *t, const db_full_path *pathp, const db_tree_state *tsp,
                       void *client_data) {
    auto *st = static_cast<State *>(client_data);
    const std::string region = path_string(pathp);
    auto mesh = begin_region(st, tsp);
    if (st->verbose) zu_log("Converting triangles to PLY format for region %s\n", region.c_str());
    // Face i takes entries 3i to 3i + 2 of the index array, so face 2 reads 6, 7 and 8. Only
    // vertices that a face uses are copied, and write_file later closes the gaps in the numbering.
    for (size_t i = 0; i < t->num_faces; ++i) {
        long keys[3];
        for (int k = 0; k < 3; ++k) {
            const int v = t->faces[3 * i + k];
            keys[k] = v;
            if (!mesh->coords.count(v))
                mesh->coords[v] = {t->vertices[3 * v], t->vertices[3 * v + 1],
                                   t->vertices[3 * v + 2]};
        }
        if (st->verbose) log_facet(*mesh, keys);
        mesh->faces.insert(mesh->faces.end(), keys, keys + 3);
    }
    finish_region(st, region, std::move(mesh));
}

// The region end of the writing walk: the library's evaluation, with this writer's counts.
union tree *do_region_end(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree, void *client_data) {
    auto *data = static_cast<gcv_region_end_data *>(client_data);
    auto *st = static_cast<State *>(data->client_data);
    // An empty tree holds nothing to convert, so it goes back before it can count as a tried
    // region.
    if (curtree && curtree->tr_op == OP_NOP) return curtree;
    st->tried++;
    if (st->verbose) {
        char *name = db_path_to_string(pathp);
        // The percentage covers the regions before this one, hence tried - 1: at the third region
        // with both earlier ones converted it is 2 * 100 / 2 = 100. The first region has none
        // before it and shows 0, which also avoids a division by zero.
        zu_log("\ndo_region_end(%d %d%%) %s\n", st->tried,
               st->tried > 1 ? st->converted * 100 / (st->tried - 1) : 0, name);
        zu_log("Attempting to process region %s\n", name);
        zu_free(name, "db_path_to_string");
    }
    // client_data is passed on whole, not just the State inside it, because gcv_region_end finds
    // convert_region and convert_triangles there.
    return gcv_region_end(tsp, pathp, curtree, client_data);
}

// The result of -1 makes the walk pass over the region's contents. Otherwise count_leaf would
// count the primitives inside it as further regions.
int count_region(db_tree_state *, const db_full_path *, const rt_comb_internal *, void *client_data) {
    static_cast<State *>(client_data)->counted++;
    return -1;
}

// A primitive outside any region counts as a region of its own (the writing walk writes it as
// one); the counting walk then ends that region here with nothing to keep.
union tree *count_leaf(db_tree_state *, const db_full_path *, rt_db_internal *, void *client_data) {
    static_cast<State *>(client_data)->counted++;
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// The counting walk needs no trees, so each one is freed here and null is returned in its place.
union tree *count_end(db_tree_state *, const db_full_path *, union tree *curtree, void *) {
    db_free_tree(curtree);
    return nullptr;
}

// Sets up the tolerances, walks the objects once to count regions and once to convert them, then
// writes the single file unless `separate` had each region written during the walk. The result is
// 1 only when triangles were counted and the single file, if there is one, was written and closed
// without error.
int write_ply(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *target) {
    State st;
    st.opts = opts;
    st.wopts = static_cast<const ply_write_options *>(options_data);
    st.path = st.wopts->output_file ? st.wopts->output_file : target;
    st.storage = storage_of(st.wopts->type);
    st.verbose = st.wopts->verbose || opts->verbosity_level;

    zg_tess_tol ttol = opts->tessellation_tolerance;
    st.tol = opts->calculational_tolerance;
    if (st.wopts->abs_tess_tol >= 0) ttol.abs = st.wopts->abs_tess_tol;
    if (st.wopts->rel_tess_tol >= 0) ttol.rel = st.wopts->rel_tess_tol;
    if (st.wopts->norm_tess_tol >= 0) ttol.norm = st.wopts->norm_tess_tol;
    if (st.wopts->dist_calc_tol >= 0) {
        st.tol.dist = st.wopts->dist_calc_tol;
        // dist_sq has to remain the square of dist, so the two change together: a distance of 0.05
        // gives 0.0025.
        st.tol.dist_sq = st.tol.dist * st.tol.dist;
    }

    // Created before the walks so that an output path that cannot be written ends the run before
    // any geometry is evaluated. With `separate` this writer is never opened.
    ply::Writer single(log_error);
    if (!st.wopts->separate) {
        if (!single.create(st.path.c_str(), st.storage)) {
            zu_log("ERROR: Unable to create PLY file\n");
            return 0;
        }
        single.add_comment("converted from Zarvik");
    }
    if (st.verbose) {
        zu_log("Model: %s\n", opts->num_objects ? opts->object_names[0] : "");
        zu_log("Objects:");
        for (size_t i = 0; i < opts->num_objects; ++i) zu_log(" %s", opts->object_names[i]);
        zu_log("\nTessellation tolerances:\n\tabs = %g mm\n\trel = %g\n\tnorm = %g\n", ttol.abs, ttol.rel, ttol.norm);
        zu_log("Calculational tolerances:\n\tdist = %g mm perp = %g\n", st.tol.dist, st.tol.perp);
    }
    for (size_t i = 0; i < opts->num_objects; ++i)
        if (!db_lookup(context->dbip, opts->object_names[i], 0)) zu_exit(1, "ERROR: invalid object\n");

    db_tree_state state;
    db_init_db_tree_state(&state, context->dbip);
    model *m = nmg_mm();
    // The walk state keeps pointers to these locals, so ttol, st.tol and m must outlive both
    // walks.
    state.ts_tess_tol = &ttol;
    state.ts_dist_tol = &st.tol;
    state.ts_m = &m;
    const int argc = static_cast<int>(opts->num_objects);
    const char **argv = const_cast<const char **>(opts->object_names);
    if (argc)
        db_walk_tree(context->dbip, argc, argv, 1, &state, count_region, count_end, count_leaf,
                     &st);
    if (st.verbose) zu_log("Found %zu total regions.\n", st.counted);
    // Positional initialiser: the NMG callback, the vlist free list, the State both callbacks
    // receive, the triangle callback and the options. do_region_end gets this record as its client
    // data and takes the State out of it.
    gcv_region_end_data data = {convert_region, &rt_vlfree, &st, convert_triangles, opts};
    if (argc)
        db_walk_tree(context->dbip, argc, argv, 1, &state, nullptr, do_region_end, gcv_leaf_tess,
                     &data);

    int ret = 1;
    if (!st.wopts->separate) {
        if (st.verbose) zu_log("Found %d nmg regions.\n", static_cast<int>(st.regions.size()));
        std::vector<RegionMesh *> meshes;
        for (auto &r : st.regions) meshes.push_back(r.get());
        // Nothing reached begin_region, so the file is closed without a header. The run then
        // returns 0, because total_faces is 0 as well.
        if (st.colour == Colour::NONE_SEEN && meshes.empty()) {
            zu_log("ERROR: Could not find any regions");
            single.close();
        } else {
            const bool same = st.colour == Colour::SAME;
            if (!write_file(single, meshes, st.total_vertices, st.total_faces, same, st.rgb) || !single.close()) {
                zu_log("ERROR: Unable to write to PLY file\n");
                ret = 0;
            }
        }
    }
    if (st.verbose) {
        if (st.colour == Colour::NO_INFO || st.colour == Colour::NONE_SEEN)
            zu_log("No color information specified in Zarvik file.\n");
        else if (st.colour == Colour::SAME)
            zu_log("Wrote color (%d, %d, %d), since all objects had the same color.\n", st.rgb[0], st.rgb[1], st.rgb[2]);
        else
            zu_log("All objects not the same color. No color information written.\n");
    }
    // Guards the percentages below against dividing by zero when no region was tried.
    if (st.tried) {
        zu_log("Tried %d regions, %d converted to NMG's successfully.  %g%%\n", st.tried, st.converted,
               st.converted * 100.0 / st.tried);
        zu_log("                  %d triangulated successfully. %g%%\n", st.triangulated,
               st.triangulated * 100.0 / st.tried);
    }
    zu_log("%zu triangles written\n", st.total_faces);
    if (st.verbose) {
        zu_log("Tessellation parameters used:\n");
        zu_log("  abs  [-a]    %g\n", ttol.abs);
        zu_log("  rel  [-r]    %g\n", ttol.rel);
        zu_log("  norm [-n]    %g\n", ttol.norm);
        zu_log("  dist [-D]    %g\n", st.tol.dist);
    }
    // Frees the model that both walks worked on, which is possible only now that they are over.
    // The meshes hold their own copies of the coordinates.
    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
    rt_vlist_cleanup();
    // A file without triangles is no export: the caller learns it from the result.
    return st.total_faces ? ret : 0;
}

}  // namespace

// The null entry is the place where the reader's record has its data_supported test.
const gcv_filter gcv_conv_ply_write = {"PLY Writer", GCV_FILTER_WRITE, kModelPly, nullptr, create_opts,
                                       free_opts, write_ply};

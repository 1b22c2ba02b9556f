// OBJ writer: the regions of the chosen objects evaluated into NMG regions, triangulated and
// written region by region as one Wavefront OBJ file, with a companion material file (".mtl")
// that carries the regions' colours.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_visit.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../../conv_private.h"
#include "obj.h"

namespace {

constexpr uint32_t kModelObj = 6;  // ZU_MIME_MODEL_OBJ

// zu_opt_desc entries point straight at these fields, so an object of this type must outlive the
// parse that fills it.
struct obj_write_options {
    int32_t vertex_normals;
    int32_t usemtl;
};

// Hands two allocations to the caller: the descriptor table through desc and the option values
// through data. The table's entries hold addresses inside the values, so the two belong together
// until parsing is over; free_opts releases the values only.
void create_opts(zu_opt_desc **desc, void **data) {
    obj_write_options *o;
    ZU_ALLOC(o, struct obj_write_options);
    // Room for two options and the terminating entry; a further option needs a larger count here
    // as well as its own row before the terminator.
    auto *d = static_cast<zu_opt_desc *>(zu_malloc(3 * sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "vertex-normals", "", nullptr, &o->vertex_normals, "Output vertex normals."};
    d[1] = {"",
            "usemtl",
            "",
            nullptr,
            &o->usemtl,
            "Place usemtl statements in the output file. When Zarvik colors are present, a "
            "companion .mtl file is "
            "generated with matching RGB values. Material names also preserve the Zarvik "
            "air/LOS/material codes."};
    // The all-null row marks the end of the table for code that walks it.
    d[2] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

// One material already defined in the .mtl file; write_usemtl looks names up here so that a name
// gets a single newmtl block.
struct obj_material_entry {
    std::string name;
};

// One write run's state.
struct WriteState {
    const gcv_opts *opts;
    const obj_write_options *wopts;
    db_i *dbip;
    FILE *fp;
    FILE *mtl;
    zu_list *vlfree;
    std::vector<obj_material_entry> materials;
    // Vertices written by the regions finished so far. OBJ indices run through the whole file, so
    // a region's local index i becomes i + 1 + vert_offset.
    size_t vert_offset = 0;
    // The same running count for "vn" lines; it stays 0 when vertex normals are not asked for.
    size_t norm_offset = 0;
    size_t regions_tried = 0;
    // Regions that got as far as an evaluated result or that gcv_region_prepare reported with a
    // positive value; regions_written counts those whose faces reached the file.
    size_t regions_converted = 0;
    size_t regions_written = 0;
    // Value of the global nmg_debug when the run began, put back after a failed evaluation or
    // triangulation.
    uint32_t nmg_debug_start = 0;
    bool warned_no_mtl = false;
    // The region being written and its tables (kept here, outside the recovered code).
    nmgregion *region = nullptr;
    // Borrowed from the running do_region_end call, like region and tsp; they are set just before
    // write_region runs and mean nothing after that call.
    const db_full_path *path = nullptr;
    const db_tree_state *tsp = nullptr;
    // Zeroed at the start, so a table that was never filled can be told from a real one by its
    // magic number.
    zu_ptbl verts{};
    zu_ptbl norms{};
    // Position in verts or norms by address, rebuilt for each NMG region; addresses from an
    // earlier region must not linger, since its memory may have been reused.
    std::unordered_map<const void *, size_t> vert_index, norm_index;
};

// Copies the path into a std::string so that the library's buffer can be released here and callers
// own nothing.
std::string path_text(const db_full_path *pathp) {
    char *text = db_path_to_string(pathp);
    std::string s = text ? text : "";
    zu_free(text, "db_path_to_string");
    return s;
}

// The colour of a region from the attributes along its path, the tree state's material or the
// region-id colour table; false when there is none.
bool region_colour(const WriteState &w, const db_full_path *pathp, const db_tree_state *tsp,
                   unsigned char rgb[3]) {
    bool known = false;
    const bool table = db_mater_head(w.dbip) != nullptr;
    // Walks from the top of the path down, so a lower component's colour replaces a higher one's
    // unless "inherit" ends the search. Without a colour table, a red parent over a blue child
    // gives blue; with inherit set to "1" on the parent, the loop stops there and gives red.
    for (size_t i = 0; i < pathp->fp_len; ++i) {
        directory *dp = pathp->fp_names[i];
        if (!dp) continue;
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(w.dbip, &avs, dp) < 0) {
            zu_avs_free(&avs);
            continue;
        }
        const char *inherit = zu_avs_get(&avs, "inherit");
        const bool inherits = inherit && strcmp(inherit, "1") == 0;
        bool has_id = false;
        int id = 0;
        if (table) {
            const char *rid = zu_avs_get(&avs, "region_id");
            if (rid) {
                has_id = zu_opt_int(nullptr, 1, &rid, &id) == 1;
            } else if (dp->d_flags & RT_DIR_REGION) {
                // A region without a region_id attribute is looked up as id 0; a combination that
                // is no region gets no id and goes by its colour attributes.
                has_id = true;
                id = 0;
            }
            if (id < 0) has_id = false;
        }
        bool done = false, next = false;
        if (has_id) {
            // The first range holding the id wins, so the order of the table matters where ranges
            // overlap. A match here also takes precedence over the component's own "color" or
            // "rgb" attribute.
            for (const mater *m = db_mater_head(w.dbip); m; m = m->next)
                if (id >= m->low && id <= m->high) {
                    rgb[0] = m->r, rgb[1] = m->g, rgb[2] = m->b;
                    known = true;
                    break;
                }
            if (known) {
                if (inherits) done = true;
                next = true;
            }
        }
        if (!next && !done) {
            const char *text = zu_avs_get(&avs, "color");
            if (!text) text = zu_avs_get(&avs, "rgb");
            unsigned char c[3];
            if (text && zu_str_to_rgb(text, c)) {
                memcpy(rgb, c, 3);
                known = true;
            }
            // The colour may come from a component higher up: inherit on an object without a
            // colour of its own fixes the one found before it.
            if (known && inherits) done = true;
        }
        zu_avs_free(&avs);
        if (done) return true;
    }
    if (known) return true;
    // Clamps to 0..255 and drops the fraction: 0.5 gives 127.5 and so 127, 1.2 gives 306 and so
    // 255. The negated test also sends NaN to 0, which would otherwise reach an undefined
    // conversion to int.
    auto to_byte = [](double c) -> unsigned char {
        const double v = c * 255.0;
        if (!(v > 0)) return 0;
        if (v >= 255) return 255;
        return static_cast<unsigned char>(static_cast<int>(v));
    };
    if (tsp->ts_mater.ma_has_color) {
        for (int k = 0; k < 3; ++k) rgb[k] = to_byte(tsp->ts_mater.ma_color[k]);
        return true;
    }
    // A stand-alone region on the stack, filled just enough for the id lookup. It is zeroed first,
    // so ma_color_valid is set afterwards only if the lookup set it.
    region reg;
    memset(&reg, 0, sizeof(reg));
    reg.l.magic = RT_REGION_MAGIC;
    reg.reg_regionid = tsp->ts_regionid;
    for (int k = 0; k < 3; ++k) reg.reg_mater.ma_color[k] = tsp->ts_mater.ma_color[k];
    db_mater_color_region(w.dbip, &reg);
    if (reg.reg_mater.ma_color_valid) {
        for (int k = 0; k < 3; ++k) rgb[k] = to_byte(reg.reg_mater.ma_color[k]);
        return true;
    }
    return false;
}

// Picks the material name for a region, defines it in the .mtl file on first use and selects it in
// the OBJ file. Both region writers call this before their "g" line and faces, as usemtl applies
// to the faces that follow it.
void write_usemtl(WriteState &w, const db_full_path *pathp, const db_tree_state *tsp) {
    unsigned char rgb[3] = {0, 0, 0};
    const bool colour = region_colour(w, pathp, tsp, rgb);
    const int air = tsp->ts_aircode, mat = tsp->ts_gmater, los = tsp->ts_los;
    // Without a material file there is nowhere to define a colour, so only the plain code name can
    // be written; the warning appears once per run, not once per region.
    if (!w.mtl) {
        if (colour && !w.warned_no_mtl) {
            zu_log(
                "gcv obj write: unable to export Zarvik colors without a companion .mtl file; "
                "continuing without "
                "color assignments\n");
            w.warned_no_mtl = true;
        }
        if (w.wopts->usemtl) fprintf(w.fp, "usemtl %d_%d_%d\n", air, mat, los);
        return;
    }
    zu_vls name;
    zu_vls_init(&name);
    // Air 0, material 1, LOS 100 and pure red give "0_1_100__color_255_0_0", or "color_255_0_0"
    // when usemtl is off. With neither colour nor usemtl the name stays empty and no statement is
    // written.
    if (colour && w.wopts->usemtl)
        zu_vls_sprintf(&name, "%d_%d_%d__color_%u_%u_%u", air, mat, los, rgb[0], rgb[1], rgb[2]);
    else if (colour)
        zu_vls_sprintf(&name, "color_%u_%u_%u", rgb[0], rgb[1], rgb[2]);
    else if (w.wopts->usemtl)
        zu_vls_sprintf(&name, "%d_%d_%d", air, mat, los);
    if (zu_vls_strlen(&name)) {
        const std::string n = zu_vls_cstr(&name);
        bool defined = false;
        for (const obj_material_entry &e : w.materials) defined = defined || e.name == n;
        if (!defined) {
            // A name made from codes alone still needs a definition, so it gets a light grey of
            // 0.8.
            const double r = colour ? rgb[0] / 255.0 : 0.8, g = colour ? rgb[1] / 255.0 : 0.8,
                         b = colour ? rgb[2] / 255.0 : 0.8;
            fprintf(w.mtl, "newmtl %s\n", n.c_str());
            fprintf(w.mtl, "Ka %.6f %.6f %.6f\n", r, g, b);
            fprintf(w.mtl, "Kd %.6f %.6f %.6f\n", r, g, b);
            fprintf(w.mtl, "Ks 0.000000 0.000000 0.000000\n");
            fprintf(w.mtl, "d 1.000000\n");
            fprintf(w.mtl, "illum 1\n\n");
            w.materials.push_back({n});
        }
        fprintf(w.fp, "usemtl %s\n", n.c_str());
    }
    zu_vls_free(&name);
}

// Writes w.region as triangles. It takes a void pointer because it runs under recovering, and it
// leaves its tables in the WriteState so that do_region_end can free them even when this function
// is cut short.
void write_region(void *p) {
    WriteState &w = *static_cast<WriteState *>(p);
    nmgregion *r = w.region;
    const zn_tol *tol = w.tsp->ts_dist_tol;
    const double scale = w.opts->scale_factor;
    // Triangulation works on the whole model and must come first: the tables and the check below
    // have to describe the triangles, not the faces they were cut from.
    nmg_triangulate_model(r->m_p, w.vlfree, tol);
    nmg_vertex_tabulate(&w.verts, &r->l.magic, w.vlfree);
    if (w.wopts->vertex_normals) nmg_vertexuse_normal_tabulate(&w.norms, &r->l.magic, w.vlfree);
    // Runs before the first line is printed, so a region it rejects leaves nothing in either file.
    // The face loop below depends on it: operator[] would turn an unknown vertex into index 0, and
    // a loop with more than three edges would lose corners.
    check_triangles(r, &w.verts);

    w.vert_index.clear();
    w.norm_index.clear();
    // The "v" lines are printed in this same table order, which is what makes the stored position
    // usable as a face index.
    for (int64_t i = 0; i < w.verts.count; ++i)
        w.vert_index[ZU_PTBL_GET(&w.verts, i)] = static_cast<size_t>(i);
    if (w.wopts->vertex_normals)
        for (int64_t i = 0; i < w.norms.count; ++i)
            w.norm_index[ZU_PTBL_GET(&w.norms, i)] = static_cast<size_t>(i);

    write_usemtl(w, w.path, w.tsp);
    std::string g = path_text(w.path);
    // The group name is the path without its leading slash; an empty path is fine, since g[0] is
    // then the terminating null character.
    fprintf(w.fp, "g %s\n", g.c_str() + (g[0] == '/' ? 1 : 0));
    for (int64_t i = 0; i < w.verts.count; ++i) {
        const double *c = static_cast<const vertex *>(ZU_PTBL_GET(&w.verts, i))->vg_p->coord;
        fprintf(w.fp, "v %f %f %f\n", c[0] * scale, c[1] * scale, c[2] * scale);
    }
    if (w.wopts->vertex_normals)
        for (int64_t i = 0; i < w.norms.count; ++i) {
            const double *n = static_cast<const vertexuse_a_plane *>(ZU_PTBL_GET(&w.norms, i))->N;
            fprintf(w.fp, "vn %f %f %f\n", n[0] * scale, n[1] * scale, n[2] * scale);
        }
    nmg_each_outward_edge_loop(r, [&](const loopuse *lu) {
        long v[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        // One corner without a plane normal turns normals off for the entire face, as a face line
        // cannot mix "v" and "v//n" corners.
        bool normals = w.wopts->vertex_normals != 0;
        int k = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd && k < 3;
             ep = ep->forw, ++k) {
            const vertexuse *vu = reinterpret_cast<const edgeuse *>(ep)->vu_p;
            // Local index 2 after 8 vertices from earlier regions becomes 2 + 1 + 8 = 11.
            v[k] = static_cast<long>(w.vert_index[vu->v_p] + 1 + w.vert_offset);
            // The attribute is a union of pointers, so its magic number has to be read before
            // plane_p may be used as the key.
            if (normals && vu->a.magic_p && *vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC)
                n[k] = static_cast<long>(w.norm_index[vu->a.plane_p] + 1 + w.norm_offset);
            else
                normals = false;
        }
        fprintf(w.fp, "f");
        for (int c = 0; c < 3; ++c) {
            if (normals)
                fprintf(w.fp, " %ld//%ld", v[c], n[c]);
            else
                fprintf(w.fp, " %ld", v[c]);
        }
        fprintf(w.fp, "\n");
    });
    // Advanced only after the faces are out, because the indices above are built from the old
    // offset.
    w.vert_offset += static_cast<size_t>(w.verts.count);
    if (w.wopts->vertex_normals) w.norm_offset += static_cast<size_t>(w.norms.count);
}

// A region of BoTs: their own vertices and triangles, with one normal per face when normals
// are asked for.
void write_triangles(const gcv_triangles *t, const db_full_path *pathp, const db_tree_state *tsp,
                     void *client_data) {
    WriteState &w = *static_cast<WriteState *>(client_data);
    const double scale = w.opts->scale_factor;
    write_usemtl(w, pathp, tsp);
    std::string g = path_text(pathp);
    fprintf(w.fp, "g %s\n", g.c_str() + (g[0] == '/' ? 1 : 0));
    for (size_t i = 0; i < t->num_vertices; ++i) {
        const fastf_t *c = &t->vertices[3 * i];
        fprintf(w.fp, "v %f %f %f\n", c[0] * scale, c[1] * scale, c[2] * scale);
    }
    // Each face gets one "vn" line shared by its three corners. With vert_offset 8 and norm_offset
    // 12, the first face with corners 0, 1, 2 reads "f 9//13 10//13 11//13".
    const bool normals = w.wopts->vertex_normals != 0;
    if (normals)
        for (size_t i = 0; i < t->num_faces; ++i) {
            const int *f = &t->faces[3 * i];
            fastf_t n[3];
            gcv_face_normal(&t->vertices[3 * f[0]], &t->vertices[3 * f[1]], &t->vertices[3 * f[2]],
                            n);
            fprintf(w.fp, "vn %f %f %f\n", n[0] * scale, n[1] * scale, n[2] * scale);
        }
    for (size_t i = 0; i < t->num_faces; ++i) {
        fprintf(w.fp, "f");
        for (int c = 0; c < 3; ++c) {
            const size_t v = static_cast<size_t>(t->faces[3 * i + c]) + 1 + w.vert_offset;
            if (normals)
                fprintf(w.fp, " %zu//%zu", v, i + 1 + w.norm_offset);
            else
                fprintf(w.fp, " %zu", v);
        }
        fprintf(w.fp, "\n");
    }
    w.vert_offset += t->num_vertices;
    if (normals) w.norm_offset += t->num_faces;
    // Counted here because this path bypasses the counting in do_region_end, which adds only to
    // regions_converted for it.
    ++w.regions_written;
}

// Divides by regions_tried, so it may be called only after that count was raised. Four tried,
// three converted and two written print 75.00% and 50.00%.
void log_progress(const WriteState &w) {
    const double tried = static_cast<double>(w.regions_tried);
    zu_log(
        "Tried %zu regions; %zu conv. to NMG's, %zu conv. to tri.; nmgper = %.2f%%, triper = "
        "%.2f%%\n",
        w.regions_tried, w.regions_converted, w.regions_written,
        static_cast<float>(w.regions_converted * 100 / tried),
        static_cast<float>(w.regions_written * 100 / tried));
}

// Arguments and result of evaluate, bundled because recovering passes a single pointer. The result
// starts as null and is set only when the evaluation runs to its end.
struct Evaluation {
    union tree *tree;
    model *m;
    zu_list *vlfree;
    const zn_tol *tol;
    union tree *result;
};

void evaluate(void *p) {
    auto *e = static_cast<Evaluation *>(p);
    // Fusing comes before the boolean evaluation so that geometry the leaves share within the
    // tolerance is joined when they are combined.
    nmg_model_fuse(e->m, e->vlfree, e->tol);
    e->result = nmg_booltree_evaluate(e->tree, e->vlfree, e->tol);
}

// Gives the walk an empty model after a failure, since the old one may be left half changed.
// Regions and leaves that pointed into the old model are dead afterwards.
void replace_model(db_tree_state *tsp) {
    model *m = *tsp->ts_m;
    // A pointer whose magic number does not match is dropped rather than released, because freeing
    // a damaged structure could do further harm.
    if (m && m->magic == NMG_MODEL_MAGIC)
        release_model(m);
    else
        zu_log("WARNING: tsp->ts_m pointer corrupted, ignoring it.\n");
    *tsp->ts_m = nmg_mm();
}

// The result do_region_end gives back for a handled region: an empty tree, so nothing of the
// region is passed up the walk. The caller owns it.
union tree *new_nop_tree() {
    union tree *tp;
    ZU_ALLOC(tp, union tree);
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// Removes cracks and the shells they empty; false when the region is left without shells.
bool clean_region(nmgregion *r) {
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    while (&s->l != &r->s_hd) {
        // Fetched before the shell can be destroyed, as nmg_ks would take the link with it.
        shell *next = reinterpret_cast<shell *>(s->l.forw);
        // nmg_ks is reached only when removing cracks emptied the shell; its non-zero result means
        // that was the region's last shell.
        if (nmg_kill_cracks(s) && nmg_ks(s)) return false;
        s = next;
    }
    return true;
}

// Called by the walk for each region. BoT regions leave through gcv_region_prepare and
// write_triangles; the rest are merged into one model, evaluated, cleaned and written by
// write_region. The two risky steps run under recovering, so one bad region costs itself and not
// the export.
union tree *do_region_end(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree,
                          void *client_data) {
    WriteState &w = *static_cast<WriteState *>(client_data);
    if ((rt_debug & 0x200000) || w.opts->verbosity_level)
        zu_log(
            "\ndo_region_end(%zu %zu%%) %s\n", w.regions_tried,
            w.regions_tried ? w.regions_converted * 100 / w.regions_tried : static_cast<size_t>(0),
            path_text(pathp).c_str());
    // An empty tree goes back untouched and does not count as tried.
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    ++w.regions_tried;

    // A union of BoTs is written from its own triangles; the other leaves are tessellated here.
    const gcv_region_end_data leaves = {nullptr, w.vlfree, &w, write_triangles, w.opts};
    const int prepared = gcv_region_prepare(tsp, pathp, curtree, &leaves);
    // Non-zero means the region is finished, written or not, and only a positive value counts as
    // converted. The tree is given up here in both cases.
    if (prepared != 0) {
        if (prepared > 0) ++w.regions_converted;
        db_free_tree(curtree);
        log_progress(w);
        return new_nop_tree();
    }

    // The leaves' tessellations are gathered into the tree state's model; the walk's tree is
    // given up for a copy that is evaluated.
    model *m = *tsp->ts_m;
    rt_tree_each_tess_leaf(curtree, [m](union tree *leaf) {
        // Leaves already in the model are skipped; the others are moved in, because evaluate fuses
        // and works on this one model.
        if (leaf->tr_d.td_r && leaf->tr_d.td_r->m_p != m) nmg_merge_models(m, leaf->tr_d.td_r->m_p);
    });
    union tree *copy = db_dup_subtree(curtree);
    // Clearing the region pointers first keeps db_free_tree from reaching, through the walk's
    // tree, the tessellations that the copy is about to use.
    rt_tree_each_tess_leaf(curtree, [](union tree *leaf) { leaf->tr_d.td_r = nullptr; });
    db_free_tree(curtree);

    Evaluation e{copy, m, w.vlfree, tsp->ts_dist_tol, nullptr};
    bool evaluated;
    {
        // Lives only for the evaluation; its scope closes before the failure message below is
        // logged.
        HeldBackLog held(w.opts);
        evaluated = recovering(evaluate, &e);
    }
    if (!evaluated) {
        zu_log("conversion of %s FAILED!\n", path_text(pathp).c_str());
        nmg_debug = w.nmg_debug_start;
        nmg_isect2d_final_cleanup();
        replace_model(tsp);
        return new_nop_tree();
    }
    ++w.regions_converted;
    // The evaluation can succeed and still leave nothing, for instance when a subtraction removes
    // everything; such a region counts as converted but not as written.
    nmgregion *r = e.result ? e.result->tr_d.td_r : nullptr;
    if (r) {
        if (!clean_region(r)) {
            // No shell is left to write, so the emptied region is removed from the model, which
            // later regions go on using.
            nmg_kr(r);
        } else if (!nmg_kill_zero_length_edgeuses(*tsp->ts_m)) {
            w.region = r;
            w.path = pathp;
            w.tsp = tsp;
            // On success only the region is removed and the model stays; on failure the
            // triangulator may have stopped midway, so the whole model is replaced.
            if (recovering(write_region, &w)) {
                ++w.regions_written;
                nmg_kr(r);
            } else {
                zu_log("FAILED in triangulator: %s\n", path_text(pathp).c_str());
                nmg_debug = w.nmg_debug_start;
                nmg_isect2d_final_cleanup();
                replace_model(tsp);
            }
            // Reached after success and failure alike. The norms table is filled only when normals
            // are wanted, hence the test of the magic number before freeing.
            for (zu_ptbl *t : {&w.verts, &w.norms})
                if (t->l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(t);
        }
        // The region is gone by now on the paths that removed it or replaced the model, so the
        // copy's pointers are cleared before db_free_tree could follow them.
        rt_tree_each_tess_leaf(copy, [](union tree *leaf) { leaf->tr_d.td_r = nullptr; });
    }
    db_free_tree(copy);
    log_progress(w);
    return new_nop_tree();
}

// Opens the files, writes the header, walks the objects with do_region_end and reports the totals.
// Returns 1 on success and 0 when the output cannot be opened or nothing was written, as with an
// empty object list.
int write_obj(gcv_context *context, const gcv_opts *opts, const void *options_data,
              const char *path) {
    WriteState w;
    w.opts = opts;
    w.wopts = static_cast<const obj_write_options *>(options_data);
    w.dbip = context->dbip;
    w.vlfree = &rt_vlfree;
    w.nmg_debug_start = nmg_debug;
    w.fp = fopen(path, "wb+");
    if (!w.fp) {
        perror("libconv");
        zu_log("failed to open output file (%s)\n", path);
        return 0;
    }
    // The field has no default value, and a null here is what tells the rest of the writer to go
    // without materials.
    w.mtl = nullptr;
    std::string mtl_name;
    zu_vls base;
    zu_vls_init(&base);
    if (path[0] && zu_path_component(&base, path, 1)) {
        std::string b = zu_vls_cstr(&base);
        const size_t dot = b.find_last_of('.');
        // Only the last extension is removed: "part.v2.obj" gives "part.v2.mtl". A dot in first
        // place is kept, so ".obj" gives ".obj.mtl".
        if (dot != std::string::npos && dot > 0) b.erase(dot);
        mtl_name = b + ".mtl";
        const std::string p = path;
        const size_t slash = p.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash);
        const std::string mtl_path = dir.empty() || dir == "." ? mtl_name : dir + "/" + mtl_name;
        w.mtl = fopen(mtl_path.c_str(), "wb");
        if (w.mtl) {
            fprintf(w.mtl, "# Zarvik generated Wavefront material file\n");
        } else {
            perror("libconv");
            // Not fatal: the geometry is still exported, and write_usemtl falls back to plain code
            // names.
            zu_log("failed to open companion material file (%s)\n", mtl_path.c_str());
        }
    }
    zu_vls_free(&base);

    db_tree_state state;
    db_init_db_tree_state(&state, context->dbip);
    model *m = nmg_mm();
    state.ts_tess_tol = &opts->tessellation_tolerance;
    state.ts_dist_tol = &opts->calculational_tolerance;
    // The state holds the address of m, so a model put in place by replace_model is also the one
    // released at the end.
    state.ts_m = &m;

    // Compared with a small tolerance, as a factor computed by division need not match the literal
    // bit for bit.
    if (fabs(opts->scale_factor - 0.03937007874015748) < 1e-8)
        fprintf(w.fp, "# Zarvik generated Wavefront OBJ file (Units in)\n");
    else if (fabs(opts->scale_factor - 1.0) < 1e-8)
        fprintf(w.fp, "# Zarvik generated Wavefront OBJ file (Units mm)\n");
    else
        fprintf(w.fp, "# Zarvik generated Wavefront OBJ file (Units %lf/mm)\n", opts->scale_factor);
    // Names the file without its directory, and only if it could be opened, so the OBJ file never
    // refers to a material file this run failed to create.
    if (w.mtl) fprintf(w.fp, "mtllib %s\n", mtl_name.c_str());
    fprintf(w.fp, "# Zarvik model\n# Zarvik objects:");
    for (size_t i = 0; i < opts->num_objects; ++i) fprintf(w.fp, " %s", opts->object_names[i]);
    fprintf(w.fp, "\n");

    // do_region_end changes the offsets, tables and files in w without a lock, so the regions have
    // to arrive one at a time.
    if (opts->num_objects)
        db_walk_tree(context->dbip, static_cast<int>(opts->num_objects),
                     const_cast<const char **>(opts->object_names), 1, &state, nullptr,
                     do_region_end, gcv_leaf_tess, &w);

    // Guards the divisions: a walk may meet no region, or only empty trees.
    if (w.regions_tried) {
        const double tried = static_cast<double>(w.regions_tried);
        zu_log("Tried %zu regions, %zu converted to NMG's successfully.  %g%%\n", w.regions_tried,
               w.regions_converted, w.regions_converted * 100 / tried);
        zu_log("                 %zu triangulated successfully. %g%%\n", w.regions_written,
               w.regions_written * 100 / tried);
    }
    fclose(w.fp);
    if (w.mtl) fclose(w.mtl);
    release_model(m);
    zu_avs_free(&state.ts_attrs);
    rt_vlist_cleanup();
    // A file without faces is no export: the caller learns it from the result.
    if (w.vert_offset == 0) {
        zu_log("ERROR: no faces written\n");
        return 0;
    }
    return 1;
}

}  // namespace

// Makes sure that the outward loops of a triangulated region have at most three edges and use only
// tabulated vertices. It returns nothing: a violation is logged and ends in zu_bomb, which
// write_region's caller meets as a failed recovering call.
void check_triangles(const nmgregion *r, const zu_ptbl *vertices) {
    std::unordered_set<const void *> known;
    // Sized in advance to avoid rehashing; a set keeps the lookup for each edge cheap, where a
    // scan of the table would grow with the region.
    known.reserve(static_cast<size_t>(vertices->count));
    for (int64_t i = 0; i < vertices->count; ++i) known.insert(ZU_PTBL_GET(vertices, i));
    nmg_each_outward_edge_loop(r, [&](const loopuse *lu) {
        int count = 0;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
            const edgeuse *eu = reinterpret_cast<const edgeuse *>(ep);
            if (!known.count(eu->vu_p->v_p)) {
                zu_log("Vertex from eu %p is not in nmgregion %p\n", static_cast<const void *>(eu),
                       static_cast<const void *>(r));
                zu_bomb("Can't find vertex in list!");
            }
            ++count;
        }
        // Tested after the full loop is walked, so the logged count is the real number of edges.
        if (count > 3) {
            zu_log("lu %p has %d vertices!\n", static_cast<const void *>(lu), count);
            zu_bomb("LU is not a triangle\n");
        }
    });
}

// The create, free and write functions have internal linkage, so this record is how code elsewhere
// reaches them.
const gcv_filter gcv_conv_obj_write = {"OBJ Writer", GCV_FILTER_WRITE, kModelObj, nullptr,
                                       create_opts,  free_opts,        write_obj};

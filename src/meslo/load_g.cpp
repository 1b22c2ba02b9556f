// Database loading into the triangle engine: every region under the named objects becomes one
// mesh record, its triangles are pushed into the engine with the mesh as user pointer, and the
// engine is prepared. Regions of a single BoT leaf are pushed face by face; every other region
// is evaluated into NMG by the conversion library and triangulated here. Coordinates go in as
// the database's millimetres times 0.001.
//
// The loader keeps its working state in static storage: one load at a time.
//
// Ownership: the BoT's internal form is released once its faces are pushed, and the caller
// releases the mesh list with meslo_free_meshes.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <conv/gcv.h>
#include <scenery/mesh.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <tracer/booltree.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/tie.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

constexpr double kScale = 0.001;  // database millimetres to engine units

// The writer record handed to the region-end evaluation; meshes is where the list head lives.
struct gcv_writer_s {
    gcv_region_end_data region_end;
    meslo_mesh_s **meshes;
};

[[maybe_unused]] db_i *load_dbip = nullptr;
tie_instance_s *load_tie = nullptr;
zn_tol load_tol;
double **load_tribuf = nullptr;
gcv_writer_s gcvwriter;

meslo_mesh_s *new_mesh(const db_full_path *pathp, const db_tree_state *tsp) {
    auto *mesh = static_cast<meslo_mesh_s *>(zu_calloc(1, sizeof(meslo_mesh_s), "mesh"));
    mesh->flags = 0;
    mesh->texture = nullptr;
    mesh->material_id = tsp->ts_gmater;
    mesh->attributes = static_cast<meslo_mesh_attributes_s *>(
        zu_calloc(1, sizeof(meslo_mesh_attributes_s), "mesh attributes"));
    char *path = db_path_to_string(pathp);
    strncpy(mesh->name, path, sizeof(mesh->name) - 1);
    mesh->name[sizeof(mesh->name) - 1] = '\0';
    zu_free(path, "db_path_to_string");
    return mesh;
}

void link_mesh(meslo_mesh_s *mesh) {
    zu_list_append(&(*gcvwriter.meshes)->l, &mesh->l);
}

void push_triangle(meslo_mesh_s *mesh) {
    tie_push_double(load_tie, load_tribuf, 1, mesh, 0);
}

[[maybe_unused]] int load_g_region_start(db_tree_state *tsp, const db_full_path *pathp, const rt_comb_internal *comb,
                        void *) {
    // Only a region of one database leaf can be taken straight from its primitive.
    if (!comb || !comb->tree || comb->tree->tr_op != OP_DB_LEAF) return 0;
    const tree_db_leaf &leaf = comb->tree->tr_l;
    directory *dp = db_lookup(tsp->ts_dbip, leaf.tl_name, 1);
    if (!dp) {
        printf("Lookup failed: %s\n", leaf.tl_name);
        return 0;
    }
    if (dp->d_minor_type != ID_BOT && dp->d_minor_type != ID_NMG) return 0;

    // The leaf's own placement on top of the placement that reached the region.
    mat_t mat;
    if (leaf.tl_mat)
        zn_mat_mul(mat, tsp->ts_mat, leaf.tl_mat);
    else
        MAT_COPY(mat, tsp->ts_mat);
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, tsp->ts_dbip, mat) < 0) {
        printf("Failed to load\n");
        return 0;
    }
    if (intern.idb_minor_type != ID_BOT) {
        // NMG objects take the ordinary way through the walk.
        rt_db_free_internal(&intern);
        return 0;
    }

    auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
    meslo_mesh_s *mesh = new_mesh(pathp, tsp);
    unsigned char rgb[3] = {192, 192, 192};
    rt_comb_get_color(tsp->ts_dbip, rgb, comb);
    for (int k = 0; k < 3; ++k) mesh->attributes->color[k] = rgb[k] / 256.0;
    link_mesh(mesh);

    for (size_t f = 0; f < bot->num_faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const fastf_t *v = &bot->vertices[3 * static_cast<size_t>(bot->faces[3 * f + k])];
            for (int c = 0; c < 3; ++c) load_tribuf[k][c] = v[c] * kScale;
        }
        push_triangle(mesh);
    }
    rt_db_free_internal(&intern);
    // The region is done: the walk must not tessellate it again.
    return -1;
}

void load_g_push_region(meslo_mesh_s *mesh, nmgregion *r) {
    for (zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
        auto *s = reinterpret_cast<shell *>(sp);
        for (zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            auto *fu = reinterpret_cast<faceuse *>(fp);
            if (fu->orientation != OT_SAME) continue;
            for (zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
                auto *lu = reinterpret_cast<loopuse *>(lp);
                // A loop of a lone vertex has fewer than three vertices.
                if (lu->down_hd.forw == &lu->down_hd || lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
                    continue;
                int count = 0;
                for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) ++count;
                if (count > 3) {
                    zu_log("lu %p has %d vertices!\n", static_cast<void *>(lu), count);
                    zu_exit(1, "ERROR: LU is not a triangle");
                }
                if (count < 3) continue;
                int k = 0;
                for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw, ++k) {
                    const double *c = reinterpret_cast<edgeuse *>(ep)->vu_p->v_p->vg_p->coord;
                    for (int j = 0; j < 3; ++j) load_tribuf[k][j] = c[j] * kScale;
                }
                push_triangle(mesh);
            }
        }
    }
}

[[maybe_unused]] void load_g_write_region(nmgregion *r, const db_full_path *pathp, const db_tree_state *tsp,
                         void *) {
    nmg_triangulate_model(r->m_p, &rt_vlfree, &load_tol);
    meslo_mesh_s *mesh = new_mesh(pathp, tsp);
    for (int k = 0; k < 3; ++k) mesh->attributes->color[k] = tsp->ts_mater.ma_color[k];
    link_mesh(mesh);
    load_g_push_region(mesh, r);
}

}  // namespace

// The loader's tests build its static operations alone by defining LOAD_G_INTERNALS_ONLY.
#ifndef LOAD_G_INTERNALS_ONLY

uint32_t slave_load_mesh_num = 0;
void *slave_load_mesh_list = nullptr;

extern "C" int32_t load_g(tie_instance_s *tie, const char *file, int argc, const char **argv,
                          meslo_mesh_s **meshes) {
    load_tie = tie;
    tie_check_degenerate = 0;

    // Start state and tolerances of the walk.
    load_tol.magic = ZN_TOL_MAGIC;
    load_tol.dist = 0.0005;
    load_tol.dist_sq = 2.5e-7;
    load_tol.perp = 1e-6;
    load_tol.para = 0.999999;
    zg_tess_tol ttol;
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.abs = 0.0;
    ttol.rel = 0.01;
    ttol.norm = 0.0;

    load_dbip = db_open(file, "r");
    if (!load_dbip) {
        perror(file);
        zu_log("Unable to open geometry database file (%s)\n", file ? file : "(null)");
        return -1;
    }
    if (db_dirbuild(load_dbip) < 0) {
        zu_log("ERROR: db_dirbuild failed\n");
        db_close(load_dbip);
        load_dbip = nullptr;
        return -1;
    }

    model *m = nmg_mm();
    db_tree_state state;
    db_init_db_tree_state(&state, load_dbip);
    state.ts_mater.ma_color[0] = 1.0f;
    state.ts_mater.ma_color[1] = 1.0f;
    state.ts_mater.ma_color[2] = 1.0f;
    state.ts_mater.ma_temperature = -1.0f;
    state.ts_tess_tol = &ttol;
    state.ts_dist_tol = &load_tol;
    state.ts_m = &m;

    tie_init_double(tie, 4096, TIE_KDTREE_MIDPOINT);

    auto *head = static_cast<meslo_mesh_s *>(zu_calloc(1, sizeof(meslo_mesh_s), "mesh list"));
    ZU_LIST_INIT(&head->l);
    *meshes = head;
    gcvwriter.region_end.write_region = load_g_write_region;
    gcvwriter.region_end.vlfree = &rt_vlfree;
    gcvwriter.region_end.client_data = nullptr;
    gcvwriter.meshes = meshes;
    load_tribuf = static_cast<double **>(zu_malloc(3 * sizeof(double *), "triangle tribuffer tribuffer"));
    for (int k = 0; k < 3; ++k)
        load_tribuf[k] = static_cast<double *>(zu_malloc(3 * sizeof(double), "triangle tribuffer"));

    db_walk_tree(load_dbip, argc, argv, 1, &state, load_g_region_start, gcv_region_end,
                 rt_booltree_leaf_tess, &gcvwriter);

    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
    rt_vlist_cleanup();
    db_close(load_dbip);
    load_dbip = nullptr;
    for (int k = 0; k < 3; ++k) zu_free(load_tribuf[k], "vert");
    zu_free(load_tribuf, "tri");
    load_tribuf = nullptr;
    tie_prep_double(tie);
    return 0;
}

extern "C" int32_t slave_load(tie_instance_s *tie, const void *data) {
    tie_check_degenerate = 0;
    const auto *bytes = static_cast<const unsigned char *>(data);
    switch (bytes[3]) {
        case '+':
        case ',':
            return -1;
        case '*': {
            // The message names an object but neither a database file nor a place for the
            // mesh list: the load fails at the database open.
            uint32_t count;
            memcpy(&count, bytes + 4, sizeof(count));
            const char *names[1] = {reinterpret_cast<const char *>(bytes + 8)};
            meslo_mesh_s *meshes = nullptr;
            return load_g(tie, nullptr, static_cast<int>(count), names, &meshes);
        }
        default:
            fprintf(stderr, "Unknown load format\n");
            return 1;
    }
}

extern "C" void meslo_free_meshes(meslo_mesh_s *head) {
    if (!head) return;
    while (!ZU_LIST_IS_EMPTY(&head->l)) {
        auto *mesh = reinterpret_cast<meslo_mesh_s *>(head->l.forw);
        zu_list_dequeue(&mesh->l);
        zu_free(mesh->attributes, "mesh attributes");
        zu_free(mesh, "mesh");
    }
    zu_free(head, "mesh list");
}

#endif  // LOAD_G_INTERNALS_ONLY

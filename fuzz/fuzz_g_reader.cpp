// Feeds arbitrary bytes to the database readers: as a file opened read-only (mapped) and
// read-write (stream), as a block of memory, through the stream object reader, and every
// attribute block found on the way. Files of 128-byte records are scanned too: every
// combination is read as a member list, and every object is sized with its tree and read into
// its internal form through its kind's row of the function table; polyhedral primitives and
// annotations are then described, listed and stored again, every primitive of moderate size
// is tessellated and its region turned into a triangle mesh, small triangle meshes are
// reduced, truncated general cones, parabolic and hyperbolic cylinders, paraboloids and
// hyperboloids are prepared for ray tracing and tessellated, and
// displacement maps (heights from the input on the search path, or from a binary object) are
// prepared, shot, drawn, queried and measured. Sketches are described, drawn, measured, turned
// into B-rep faces and stored again; annotations are drawn; tori, elliptical tori, hearts,
// superellipsoids and metaballs are prepared and shot; extrusions and revolutions are read with
// the file's sketches, prepared, shot with a fan of rays and drawn (extrusions are tessellated
// with the rest). Extruded bitmaps, voxel volumes and height fields (data from the input on the
// search path or at fixed paths, or from binary objects) are drawn, measured, prepared, shot and
// tessellated, height fields also converted.

#include <tracer/application.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <tracer/reduce.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/size.h>
#include <tracer/v4.h>
#include <topomesh/nmg_mk.h>
#include <zg/tol.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "fuzz_dsp.h"
#include "fuzz_grid.h"
#include "fuzz_input.h"
#include "fuzz_pipe.h"
#include "fuzz_nmg.h"
#include "fuzz_sketch.h"
#include "fuzz_special.h"

namespace {

void decode_attributes(const zu_external &block) {
    if (block.ext_nbytes == 0 || !block.ext_buf) return;
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    db5_import_attributes(&avs, &block);
    zu_avs_free(&avs);
}

// Reads a combination's records as a member list and writes it back out.
void import_v4_comb(const zu_external &ext, const struct db_i *dbip) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_comb_import4(&intern, &ext, nullptr, dbip) == 0) {
        zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (rt_comb_export4(&out, &intern, 1.0, dbip) == 0) zu_free_external(&out);
    }
    rt_db_free_internal(&intern);
}

// Sizes an object in every way.
void size_entry(struct db_i *dbip, struct directory *dp) {
    static const int kFlags[] = {DB5_SIZE_OBJECT_ONLY, DB5_SIZE_TREE_DISTINCT,
                                 DB5_SIZE_TREE_INSTANCED | DB5_SIZE_WITH_ATTRS,
                                 DB5_SIZE_TREE_DISTINCT | DB5_SIZE_WITH_ATTRS};
    for (int f : kFlags) db5_size(dbip, dp, f);
}

// Kinds whose internal forms also go through their text and storage slots.
bool exercised_kind(int id) {
    return id == ID_ARB8 || id == ID_ARS || id == ID_ARBN || id == ID_ANNOT || id == ID_BOT ||
           id == ID_ELL || id == ID_SPH || id == ID_HYP || id == ID_EPA || id == ID_EHY ||
           id == ID_PARTICLE || id == ID_TGC || id == ID_TOR || id == ID_ETO || id == ID_HRT ||
           id == ID_SKETCH || id == ID_RPC || id == ID_RHC || id == ID_SUPERELL ||
           id == ID_METABALL || id == ID_EBM || id == ID_VOL || id == ID_HF || id == ID_EXTRUDE ||
           id == ID_REVOLVE || id == ID_NMG || id == ID_POLY || id == ID_PIPE || id == ID_BSPLINE ||
           fuzz::special_kind(id);
}

// Rays along the axes and a diagonal.
const double kAxisRays[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.48, 0.64}};

// A fan of rays: sixteen directions around z at four elevations, and z itself.
struct Fan {
    double dirs[65][3];
    Fan() {
        int n = 0;
        for (int e = 0; e < 4; e++) {
            const double el = (e - 1.5) * 0.5;
            for (int a = 0; a < 16; a++) {
                const double az = a * M_PI / 8.0 + e * 0.1;
                dirs[n][0] = cos(el) * cos(az);
                dirs[n][1] = cos(el) * sin(az);
                dirs[n][2] = sin(el);
                n++;
            }
        }
        dirs[n][0] = dirs[n][1] = 0.0;
        dirs[n][2] = 1.0;
    }
};

// Prepares a solid as the ray tracer would (without an instance) and shoots rays through its
// centre from outside its box along each direction.
void prep_and_shoot(struct rt_db_internal *intern, struct directory *dp, const double (*dirs)[3],
                    size_t ndirs) {
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = intern->idb_type;
    st.st_meth = &OBJ[intern->idb_type];
    st.st_dp = dp;
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    if (st.st_meth->ft_prep(&st, intern, nullptr) != 0 || !st.st_specific) {
        if (st.st_specific) st.st_meth->ft_free(&st);
        return;
    }
    const double reach = 2.0 * st.st_bradius + 1.0;
    for (size_t k = 0; k < ndirs; k++) {
        const double *d = dirs[k];
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        ray.r_min = reach - st.st_bradius;
        ray.r_max = reach + st.st_bradius;
        VMOVE(ray.r_dir, d);
        VJOIN1(ray.r_pt, st.st_center, -reach, ray.r_dir);
        struct seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        st.st_meth->ft_shot(&st, &ray, nullptr, &head);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
            for (struct hit *h : {&sp->seg_in, &sp->seg_out}) {
                if (st.st_meth->ft_norm) st.st_meth->ft_norm(h, &st, &ray);
                if (st.st_meth->ft_curve) {
                    struct curvature cv;
                    st.st_meth->ft_curve(&cv, h, &st);
                }
                if (st.st_meth->ft_uv) {
                    struct uv_coords uv;
                    memset(&uv, 0, sizeof(uv));
                    st.st_meth->ft_uv(nullptr, &st, h, &uv);
                }
            }
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rt_uniresource);
        }
    }
    st.st_meth->ft_free(&st);
}

// Kinds that are prepared and tessellated.
bool meshed_kind(int id) {
    return id == ID_TGC || id == ID_RPC || id == ID_RHC || id == ID_EPA || id == ID_EHY;
}

// Prepares a solid as the ray tracer would (without an instance) and tessellates it with fixed
// tolerances.
void prep_and_tessellate(struct rt_db_internal *intern, struct directory *dp) {
    const struct rt_functab *ft = intern->idb_functab;
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = intern->idb_type;
    st.st_meth = ft;
    st.st_dp = dp;
    ft->ft_prep(&st, intern, nullptr);
    if (st.st_specific) st.st_meth->ft_free(&st);

    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    ft->ft_tessellate(&r, m, intern, &ttol, &tol);
    nmg_km(m);
}

// A coarser copy of a small mesh, whatever its indices and coordinates hold.
void reduce_bot(const struct rt_db_internal *intern) {
    const auto *bot = static_cast<const struct rt_bot_internal *>(intern->idb_ptr);
    if (bot->num_faces > 64 || bot->num_vertices > 256) return;
    struct rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    if (rt_reduce_obj(&out, intern, 0.5, 0) == 0) rt_db_free_internal(&out);
}

// Tessellates a primitive through its row with fixed tolerances and turns the region into a
// triangle mesh. Large records are skipped: their tessellations are slow by nature (the plane
// solid's search is quartic in its planes) and would only time the run out.
void tessellate_primitive(struct rt_db_internal *intern) {
    const struct rt_functab *ft = intern->idb_functab;
    if (!ft || !ft->ft_tessellate || intern->idb_type == ID_COMBINATION) return;
    if (intern->idb_type == ID_ARBN &&
        static_cast<const struct rt_arbn_internal *>(intern->idb_ptr)->neqn > 48)
        return;
    if (intern->idb_type == ID_BOT &&
        static_cast<const struct rt_bot_internal *>(intern->idb_ptr)->num_faces > 512)
        return;
    if (intern->idb_type == ID_EXTRUDE && !fuzz::small_swept_solid(intern)) return;
    if (intern->idb_type == ID_PIPE && fuzz::pipe_points(intern) > fuzz::kPipeMaxPoints) return;
    if (intern->idb_type == ID_ARS) {
        const auto *ars = static_cast<const struct rt_ars_internal *>(intern->idb_ptr);
        if (ars->ncurves * (ars->pts_per_curve + 1) > 2048) return;
    }
    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    if (ft->ft_tessellate(&r, m, intern, &ttol, &tol) == 0 && r) {
        struct rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &tol);
        if (bot) {
            rt_bot_internal_free(bot);
            zu_free(bot, "rt_bot_internal");
        }
    }
    nmg_km(m);
}

// Reads an object into its internal form, whatever its kind, and releases it.
void read_internal(struct db_i *dbip, struct directory *dp, bool v4) {
    if (fuzz::vol_too_large(dbip, dp)) return;
    struct rt_db_internal intern;
    const bool got = rt_db_get_internal(&intern, dp, dbip, nullptr) >= 0;
    // A binary object's type number is its minor type, which may equal a primitive's number.
    const bool object = got && intern.idb_major_type != DB5_MAJORTYPE_BINARY_UNIF;
    if (object && intern.idb_ptr && exercised_kind(intern.idb_type)) {
        const struct rt_functab *ft = intern.idb_functab;
        zu_vls text;
        zu_vls_init(&text);
        if (ft->ft_describe) ft->ft_describe(&text, &intern, 1, 1.0);
        if (ft->ft_get) ft->ft_get(&text, &intern, nullptr);
        zu_vls_free(&text);
        zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        int (*exporter)(zu_external *, const rt_db_internal *, double, const db_i *) =
            v4 ? ft->ft_export4 : ft->ft_export5;
        // A refusing writer may leave its buffer behind: release it either way.
        if (exporter) {
            exporter(&out, &intern, 1.0, dbip);
            zu_free_external(&out);
        }
        if (intern.idb_type == ID_BOT) reduce_bot(&intern);
        if (meshed_kind(intern.idb_type)) prep_and_tessellate(&intern, dp);
        fuzz::exercise_sketch(&intern);
        fuzz::exercise_annot(&intern);
        fuzz::exercise_nmg(&intern);
        fuzz::exercise_pipe(&intern);
        fuzz::exercise_special(&intern, dbip);
        if (intern.idb_type == ID_TOR || intern.idb_type == ID_ETO || intern.idb_type == ID_HRT ||
            intern.idb_type == ID_SUPERELL || intern.idb_type == ID_METABALL)
            prep_and_shoot(&intern, dp, kAxisRays, 4);
        if (fuzz::small_swept_solid(&intern)) {
            static const Fan kFan;
            prep_and_shoot(&intern, dp, kFan.dirs, 65);
            fuzz::plot_internal(&intern);
        }
    }
    if (object && intern.magic == RT_DB_INTERNAL_MAGIC && intern.idb_ptr) {
        if (fuzz::grid_tessellable(&intern)) tessellate_primitive(&intern);
        fuzz::exercise_dsp(&intern);
        fuzz::exercise_grid(&intern);
    }
    rt_db_free_internal(&intern);
}

// Reads back every entry of a built directory and decodes its attributes.
void read_entries(struct db_i *dbip) {
    const bool v4 = db_version(dbip) == 4;
    for (int h = 0; h < RT_DBNHASH; h++) {
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next) {
            size_entry(dbip, dp);
            read_internal(dbip, dp, v4);
            zu_external ext;
            if (db_get_external(&ext, dp, dbip) < 0) continue;
            if (v4) {
                if (dp->d_flags & RT_DIR_COMB) import_v4_comb(ext, dbip);
                zu_free_external(&ext);
                continue;
            }
            db5_raw_internal raw;
            memset(&raw, 0, sizeof(raw));
            raw.magic = DB5_RAW_INTERNAL_MAGIC;
            if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes))
                decode_attributes(raw.attributes);
            zu_free_external(&ext);
        }
    }
}

// Counts every primitive handed to it; returns no tree.
union tree *count_leaf(db_tree_state *, const db_full_path *, rt_db_internal *, void *client_data) {
    ++*static_cast<long *>(client_data);
    return nullptr;
}

// Member names of a stored combination, through every node kind.
void member_names(const union tree *tp, std::set<std::string> *names, int depth) {
    if (!tp || depth > 10000) return;
    if (tp->tr_op == OP_DB_LEAF) {
        if (tp->tr_l.tl_name) names->insert(tp->tr_l.tl_name);
        return;
    }
    if (tp->tr_op == OP_NOP) return;
    member_names(tp->tr_b.tb_left, names, depth + 1);
    if (tp->tr_op >= OP_UNION && tp->tr_op <= OP_XOR) member_names(tp->tr_b.tb_right, names, depth + 1);
}

// Upper bound of the primitives a walk from dp reaches (each member counted once per reference
// would need the reference counts; counting distinct members per level still bounds the shape).
double walk_size(struct db_i *dbip, struct directory *dp, std::map<struct directory *, double> *memo,
                 std::set<struct directory *> *active) {
    auto it = memo->find(dp);
    if (it != memo->end()) return it->second;
    if (!(dp->d_flags & RT_DIR_COMB) || active->count(dp)) return 1;
    active->insert(dp);
    double total = 1;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) >= 0 && in.idb_type == ID_COMBINATION && in.idb_ptr) {
        const union tree *tp = static_cast<struct rt_comb_internal *>(in.idb_ptr)->tree;
        std::set<std::string> names;
        member_names(tp, &names, 0);
        double leaves = tp ? (double)db_tree_nleaves(tp) : 0;
        double widest = 1;
        for (const std::string &n : names) {
            struct directory *m = db_lookup(dbip, n.c_str(), 0);
            if (m) widest = std::max(widest, walk_size(dbip, m, memo, active));
        }
        total += leaves * widest;
    }
    rt_db_free_internal(&in);
    active->erase(dp);
    (*memo)[dp] = total;
    return total;
}

// Walks every top object with a counting leaf callback, on one and on two workers, skipping
// shapes whose walks would be too long for a fuzzing run (shared members multiply).
void walk_tops(struct db_i *dbip) {
    db_update_nref(dbip);
    struct directory **tops = nullptr;
    size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &tops);
    db_tree_state init;
    db_init_db_tree_state(&init, dbip);
    std::map<struct directory *, double> memo;
    for (size_t i = 0; i < n; i++) {
        std::set<struct directory *> active;
        if (walk_size(dbip, tops[i], &memo, &active) > 20000) continue;
        const char *argv[1] = {tops[i]->d_namep};
        long leaves = 0;
        db_walk_tree(dbip, 1, argv, 1 + (int)(i % 2), &init, nullptr, nullptr, count_leaf, &leaves);
    }
    db_free_db_tree_state(&init);
    if (tops) zu_free(tops, "directory pointer array");
}

void open_file(const char *path, const char *mode) {
    struct db_i *dbip = db_open(path, mode);
    if (!dbip) return;
    if (db_dirbuild(dbip) == 0) read_entries(dbip);
    db_close(dbip);
}

void read_stream(const char *path) {
    FILE *fp = fopen(path, "rb");
    if (!fp) return;
    unsigned char hdr[8];
    if (fread(hdr, 1, sizeof(hdr), fp) == sizeof(hdr)) {
        for (int guard = 0; guard < 4096; guard++) {
            db5_raw_internal raw;
            memset(&raw, 0, sizeof(raw));
            raw.magic = DB5_RAW_INTERNAL_MAGIC;
            int ret = db5_get_raw_internal_fp(&raw, fp);
            if (ret == 0) decode_attributes(raw.attributes);
            zu_free(raw.buf, "raw v5 object");
            if (ret < 0) break;
        }
    }
    fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();

    struct db_i *mem = db_open_inmem();
    mem->i->dbi_version = 0;  // decide the version from the bytes
    mem->dbi_filepath = fuzz::dsp_search_path(data, size);
    fuzz::grid_data_files(data, size);
    if (db_dirbuild_inmem(mem, data, (b_off_t)size) == 0) {
        read_entries(mem);
        walk_tops(mem);
    }
    db_close(mem);

    // The bytes as the records of one combination, in this machine's byte order.
    zu_external whole = {ZU_EXTERNAL_MAGIC, size, const_cast<uint8_t *>(data)};
    import_v4_comb(whole, nullptr);

    const char *path = fuzz::write_input("fuzz_g_reader", data, size);
    if (!path) return 0;
    open_file(path, "r");
    read_stream(path);
    // Last: a read-write build may write a new _GLOBAL into the file.
    open_file(path, "rw");
    return 0;
}

// facetize_old: the methods that sample an object's surface by ray tracing and rebuild a surface
// from the samples (continuation polygonization, screened Poisson reconstruction), with the
// decimation and the checks of their meshes.

#include <measure/mesh.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/sample.h>
#include <tracer/search.h>
#include <zg/spsr.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/env.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "old_facetize_private.h"

namespace {

struct rt_bot_internal *bot_new() {
    auto *bot = static_cast<struct rt_bot_internal *>(
        zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_UNORIENTED;
    return bot;
}

void bot_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// A solid unoriented copy of the BoT's vertices and faces.
struct rt_bot_internal *bot_copy(const struct rt_bot_internal *b) {
    struct rt_bot_internal *c = bot_new();
    c->num_vertices = b->num_vertices;
    c->num_faces = b->num_faces;
    if (b->num_vertices) {
        c->vertices = static_cast<fastf_t *>(
            zu_calloc(b->num_vertices * 3, sizeof(fastf_t), "copy of vertices"));
        std::memcpy(c->vertices, b->vertices, b->num_vertices * 3 * sizeof(fastf_t));
    }
    if (b->num_faces) {
        c->faces =
            static_cast<int *>(zu_calloc(b->num_faces * 3, sizeof(int), "copy of faces array"));
        std::memcpy(c->faces, b->faces, b->num_faces * 3 * sizeof(int));
    }
    return c;
}

// Ordered box of points: lower corner the smaller value on each axis.
void order_box(point_t lo, point_t hi) {
    for (int i = 0; i < 3; i++)
        if (lo[i] > hi[i]) std::swap(lo[i], hi[i]);
}

double box_volume(const point_t lo, const point_t hi) {
    return std::fabs((hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]));
}

// Box of the cloud's point positions.
void cloud_box(const struct rt_pnts_internal *pnts, point_t lo, point_t hi) {
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    if (!pnts->point) return;
    auto *head = static_cast<struct pnt_normal *>(pnts->point);
    for (struct zu_list *l = head->l.forw; l != &head->l; l = l->forw) {
        auto *p = reinterpret_cast<struct pnt_normal *>(l);
        VMINMAX(lo, hi, p->v);
    }
}

void bot_box(const struct rt_bot_internal *bot, point_t lo, point_t hi) {
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    for (size_t i = 0; i < bot->num_vertices; i++) VMINMAX(lo, hi, &bot->vertices[i * 3]);
}

void cloud_init(struct rt_pnts_internal *pnts) {
    std::memset(pnts, 0, sizeof(*pnts));
    pnts->magic = RT_PNTS_INTERNAL_MAGIC;
    pnts->scale = 0.0;
    pnts->type = RT_PNT_TYPE_NRM;
    pnts->count = 0;
    pnts->point = nullptr;
}

void cloud_free(struct rt_pnts_internal *pnts) {
    if (!pnts->point) return;
    auto *head = static_cast<struct pnt_normal *>(pnts->point);
    while (head->l.forw != &head->l) {
        struct zu_list *l = head->l.forw;
        zu_list_dequeue(l);
        zu_free(l, "pnt_normal");
    }
    zu_free(head, "pnt_normal head");
    pnts->point = nullptr;
    pnts->count = 0;
}

const struct zn_tol kSampleTol = ZN_TOL_INIT_STD;

// Writes the mesh as the output (taken over); code 7 when the NMG conversion failed.
int write_mesh(struct ged *gedp, struct rt_bot_internal *bot, const char *newname,
               struct _old_ged_facetize_opts *o, struct old_facetize_method_info *info) {
    int r = old_facetize_write_output(gedp->dbip, bot, newname, o);
    if (r == 2) info->failure_mode = 7;
    return r ? 1 : 0;
}

// Sampled points' average thickness of an object only; 0 on success.
int sampled_thickness(struct db_i *dbip, const char *name, double *thickness,
                      struct _old_ged_facetize_opts *o) {
    double avg = 0.0;
    int max_pnts = o->max_pnts ? o->max_pnts : 200000;
    int ret = rt_gen_obj_pnts(nullptr, &avg, dbip, name, &kSampleTol, RT_SAMPLE_RANDOM, max_pnts,
                              o->max_time, o->verbosity);
    *thickness = avg;
    return ret;
}

void run_kill(struct ged *gedp, const char *name) {
    const char *av[3] = {"kill", name, nullptr};
    vud_odov(gedp, 2, av);
}

}  // namespace

void old_facetize_failure_message(struct zu_vls *msg, int reason, const char *prefix,
                                  const struct old_facetize_method_info *info) {
    if (!msg || !prefix) return;
    switch (reason) {
        case 0:
            zu_vls_printf(msg, "%s: success\n", prefix);
            break;
        case 1:
            zu_vls_printf(msg, "%s: unknown failure\n", prefix);
            break;
        case 2:
            zu_vls_printf(msg, "%s: point generation failed.\n", prefix);
            break;
        case 3:
            zu_vls_printf(
                msg,
                "%s: object bbox volume (%g) is widely different than the sampled point cloud "
                "bbox volume (%g).\n",
                prefix, info ? info->obj_bbox_vol : 0.0, info ? info->pnts_bbox_vol : 0.0);
            break;
        case 4:
            zu_vls_printf(
                msg,
                "%s: BoT bbox volume (%g) is widely different than the sampled point cloud bbox "
                "volume (%g).\n",
                prefix, info ? info->bot_bbox_vol : 0.0, info ? info->pnts_bbox_vol : 0.0);
            break;
        case 5:
            zu_vls_printf(msg, "%s: unable to create a valid BoT.\n", prefix);
            break;
        case 6:
            zu_vls_printf(msg, "%s: decimation of mesh failed.\n", prefix);
            break;
        case 7:
            zu_vls_printf(msg, "%s: unable to successfully generate NMG object\n", prefix);
            break;
        case 10:
            zu_vls_printf(msg, "%s: continuation polygonization surface build failed.\n", prefix);
            break;
        case 11:
            zu_vls_printf(msg, "%s: Screened Poisson surface reconstruction failed.\n", prefix);
            break;
        case 12:
            zu_vls_printf(
                msg,
                "%s: Screened Poisson surface reconstruction did not produce a BoT matching the "
                "original shape.\n",
                prefix);
            break;
        default:
            break;
    }
}

struct rt_bot_internal *old_facetize_decimate(struct rt_bot_internal *bot,
                                              struct _old_ged_facetize_opts *o,
                                              double feature_size) {
    if (!bot) return nullptr;
    struct rt_bot_internal *volatile b = bot;
    struct rt_bot_internal *volatile c = bot_copy(bot);
    volatile size_t merged = 0;
    old_facetize_capture_begin(o);
    struct rt_bot_internal *cp = c;
    bool ok = old_facetize_guarded([&] { merged = rt_bot_decimate_gct(cp, feature_size); });
    struct rt_bot_internal *ret;
    if (ok && merged) {
        bot_free(b);
        ret = c;
    } else {
        bot_free(c);
        ret = b;
    }
    old_facetize_capture_end(o);
    return ret;
}

int old_facetize_method_continuation(struct old_facetize_method_info *info, struct ged *gedp,
                                     const char *objname, const char *newname,
                                     struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    info->failure_mode = 1;
    struct directory *dp = db_lookup(dbip, objname, 0);
    if (!dp) return 1;
    {
        struct zu_ptbl bots;
        zu_ptbl_init(&bots, 8, "cm bots");
        struct directory *start[1] = {dp};
        db_search(&bots, DB_SEARCH_UNIQUE_OBJECTS, "-type bot", 1, start, dbip, nullptr, nullptr,
                  nullptr);
        bool plate = false, bad = false;
        for (size_t i = 0; i < ptbl_len(&bots) && !plate && !bad; i++) {
            struct rt_db_internal bi;
            if (rt_db_get_internal(&bi, static_cast<struct directory *>(ZU_PTBL_GET(&bots, i)),
                                   dbip, zn_mat_identity) < 0) {
                zu_vls_printf(gedp->ged_result, "Database read failure.");
                bad = true;
                break;
            }
            auto *b = static_cast<struct rt_bot_internal *>(bi.idb_ptr);
            if (bi.idb_minor_type == ID_BOT &&
                (b->bot_mode == RT_BOT_PLATE || b->bot_mode == RT_BOT_PLATE_NOCOS))
                plate = true;
            rt_db_free_internal(&bi);
        }
        zu_ptbl_free(&bots);
        if (plate || bad) return 1;
    }

    info->failure_mode = 0;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) {
        if (o->verbosity)
            zu_log("Error: could not determine type of object %s, skipping\n", objname);
        info->failure_mode = 1;
        return 1;
    }
    if (in.idb_minor_type == ID_PNTS || in.idb_minor_type == ID_HALF) {
        rt_db_free_internal(&in);
        info->failure_mode = 1;
        return 1;
    }

    int ret = 1;
    struct rt_pnts_internal pnts;
    cloud_init(&pnts);
    point_t olo, ohi, plo, phi;
    const char *av[2] = {objname, nullptr};
    double avg_thickness = 0.0, size = 0.0;
    struct rt_bot_internal *bot = nullptr;
    VSETALL(olo, 0);
    VSETALL(ohi, 0);
    rt_obj_bounds(gedp->ged_result, dbip, 1, av, 0, olo, ohi);
    order_box(olo, ohi);
    const double dx = ohi[0] - olo[0], dy = ohi[1] - olo[1], dz = ohi[2] - olo[2];

    int max_pnts = o->max_pnts ? o->max_pnts : 50000;
    if (rt_gen_obj_pnts(&pnts, &avg_thickness, dbip, objname, &kSampleTol,
                        RT_SAMPLE_RANDOM | RT_SAMPLE_SOBOL, max_pnts, o->max_time, o->verbosity) ||
        !pnts.count || !pnts.point) {
        info->failure_mode = 2;
        goto done;
    }
    {
        cloud_box(&pnts, plo, phi);
        const double vo = std::fabs(dx * dy * dz), vp = box_volume(plo, phi);
        info->obj_bbox_vol = vo;
        info->pnts_bbox_vol = vp;
        if (vo > 0 && std::fabs((vo - vp) / vo) > 1) {
            info->failure_mode = 3;
            goto done;
        }
        if (o->verbosity) zu_log("CM: average raytrace thickness: %g\n", avg_thickness);

        double target = 0.0;
        if (!(o->feature_size > 0)) {
            double m = std::fmin(std::fabs(dx), std::fmin(std::fabs(dy), std::fabs(dz)));
            target = o->feature_scale * std::fmin(m, avg_thickness);
        }
        if (o->verbosity) zu_log("CM: targeting feature size %g\n", target);

        // Polygonization loop: refine while the mesh improves, back off where it fails.
        bot = bot_new();
        auto *seed_pt = reinterpret_cast<struct pnt_normal *>(
            static_cast<struct pnt_normal *>(pnts.point)->l.forw);
        point_t seed;
        VMOVE(seed, seed_pt->v);
        size = (o->feature_size > 0) ? o->feature_size : 2 * avg_thickness;
        size_t best_faces = 0;
        bool success = false;
        double last_good = 0.0;
        int attempts = 0;
        struct polygonize_limits limits = {};
        limits.elapsed_before = 0;
        limits.total_time_limit = o->max_time;
        limits.time_limit = 30;
        limits.min_free_memory = 150000000ULL;
        limits.verbosity = o->verbosity;
        while (attempts <= 7 && (best_faces < 1000 || size > 0.9 * target)) {
            int64_t start = zu_gettime();
            int *ofaces = bot->faces;
            fastf_t *overts = bot->vertices;
            size_t onf = bot->num_faces, onv = bot->num_vertices;
            bot->faces = nullptr;
            bot->vertices = nullptr;
            bot->num_faces = bot->num_vertices = 0;
            int nf = 0, nv = 0;
            int *nfaces = nullptr;
            point_t *nverts = nullptr;
            int pr =
                analyze_polygonize(&nfaces, &nf, &nverts, &nv, size, seed, objname, dbip, &limits);
            const int elapsed = int((zu_gettime() - start) / 1000000);
            if (pr == 0) {
                bot->faces = nfaces;
                bot->num_faces = size_t(nf);
                bot->vertices = reinterpret_cast<fastf_t *>(nverts);
                bot->num_vertices = size_t(nv);
            } else {
                zu_free(nfaces, "faces");
                zu_free(nverts, "vertices");
            }
            if (pr == 2) {
                if (!o->quiet)
                    zu_log("CM: timed out after %d seconds with size %g\n", o->max_time, size);
                if (!success) {
                    bot->faces = ofaces;
                    bot->vertices = overts;
                    bot->num_faces = onf;
                    bot->num_vertices = onv;
                    size *= 5;
                    attempts++;
                    continue;
                }
            } else if (pr == 3) {
                zu_log("CM: Too little available memory to continue, aborting\n");
                zu_free(ofaces, "faces");
                zu_free(overts, "vertices");
                goto done;
            } else if (pr == 0 && size_t(nf) >= best_faces && (elapsed >= 2 || !success)) {
                // A first mesh is kept however fast it came: the quick runs of small objects
                // would otherwise leave nothing at all.
                zu_free(ofaces, "faces");
                zu_free(overts, "vertices");
                if (!o->quiet) zu_log("CM: completed in %d seconds with size %g\n", elapsed, size);
                last_good = size;
                size *= (elapsed < 5) ? 0.7 : 0.9;
                best_faces = size_t(nf);
                success = true;
                attempts = 0;
                continue;
            }
            // Any other outcome: the mesh set aside comes back.
            zu_free(bot->faces, "faces");
            zu_free(bot->vertices, "vertices");
            bot->faces = ofaces;
            bot->vertices = overts;
            bot->num_faces = onf;
            bot->num_vertices = onv;
            if (pr != 2 && !(o->feature_size > 0)) {
                if (!o->quiet) zu_log("CM: error at size %g\n", size);
                if (success)
                    size *= 0.95;
                else
                    size *= (attempts == 0) ? 0.1 : 0.5;
                if (!o->quiet) zu_log("CM: retrying with size %g\n", size);
                attempts++;
                continue;
            }
            if (!o->quiet && bot->num_faces) {
                if (o->feature_size > 0)
                    zu_log("CM: successfully created %d faces, feature size %g\n",
                           int(bot->num_faces), last_good);
                else
                    zu_log(
                        "CM: unable to polygonize at target size (%g), using last successful BoT "
                        "with %d "
                        "faces, feature size %g\n",
                        target, int(bot->num_faces), last_good);
            }
            size = last_good;
            // Here either the time ran out after a success, or a given feature size keeps the
            // last good mesh: another pass would polygonize at the same size again.
            break;
        }
        if (bot->num_faces && size < target && !o->quiet)
            zu_log("CM: successfully polygonized BoT with %d faces at feature size %g\n",
                   int(bot->num_faces), size);
        if (!bot->num_faces) {
            if (!o->quiet) zu_log("CM: surface reconstruction failed: %s\n", objname);
            info->failure_mode = 10;
            goto done;
        }

        double dsize = (o->decimation_feature_size > 0) ? o->decimation_feature_size : 1.5 * size;
        if (o->verbosity) zu_log("CM: decimating with feature size %g\n", dsize);
        struct rt_bot_internal *dec = old_facetize_decimate(bot, o, dsize);
        if (dec == bot) {
            info->failure_mode = 6;
            goto done;
        }
        bot = dec;

        point_t blo, bhi;
        bot_box(bot, blo, bhi);
        const double vb = box_volume(blo, bhi);
        info->bot_bbox_vol = vb;
        if (std::fabs(vp - vb) > 0.5 * vp) {
            info->failure_mode = 4;
            goto done;
        }
        if (zg_trimesh_solid2(int(bot->num_vertices), int(bot->num_faces), bot->vertices,
                              bot->faces, nullptr)) {
            info->failure_mode = 5;
            if (!o->quiet) zu_log("CM: facetization failed, final BoT was not solid\n");
            goto done;
        }
        if (!o->quiet)
            zu_log("CM: decimation succeeded, final BoT has %d faces\n", int(bot->num_faces));
        struct rt_bot_internal *out = bot;
        bot = nullptr;
        ret = write_mesh(gedp, out, newname, o, info);
    }
done:
    bot_free(bot);
    info->feature_size = size;
    info->avg_thickness = avg_thickness;
    cloud_free(&pnts);
    rt_db_free_internal(&in);
    return ret;
}

int old_facetize_method_spsr(struct old_facetize_method_info *info, struct ged *gedp,
                             const char *objname, const char *newname,
                             struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    info->failure_mode = 0;
    struct directory *dp = db_lookup(dbip, objname, 0);
    struct rt_db_internal in;
    if (!dp || rt_db_get_internal(&in, dp, dbip, nullptr) < 0) {
        if (o->verbosity)
            zu_log("Error: could not determine type of object %s, skipping\n", objname);
        info->failure_mode = 1;
        return 1;
    }
    if (in.idb_minor_type == ID_HALF) {
        rt_db_free_internal(&in);
        info->failure_mode = 1;
        return 1;
    }
    int ret = 1;
    point_t olo, ohi;
    const char *av[2] = {objname, nullptr};
    VSETALL(olo, 0);
    VSETALL(ohi, 0);
    rt_obj_bounds(gedp->ged_result, dbip, 1, av, 0, olo, ohi);
    order_box(olo, ohi);

    struct rt_pnts_internal sampled;
    cloud_init(&sampled);
    const struct rt_pnts_internal *pnts = &sampled;
    double avg_thickness = 0.0;
    std::vector<double> positions, normals;
    struct rt_bot_internal *bot = nullptr;
    if (in.idb_minor_type == ID_PNTS) {
        pnts = static_cast<const struct rt_pnts_internal *>(in.idb_ptr);
    } else {
        int max_pnts = o->max_pnts ? o->max_pnts : 200000;
        if (o->verbosity) zu_log("SPSR: generating %d points from %s\n", max_pnts, objname);
        if (rt_gen_obj_pnts(&sampled, &avg_thickness, dbip, objname, &kSampleTol, RT_SAMPLE_RANDOM,
                            max_pnts, o->max_time, o->verbosity)) {
            info->failure_mode = 2;
            goto done;
        }
    }
    if (pnts->point) {
        auto *head = static_cast<struct pnt_normal *>(pnts->point);
        for (struct zu_list *l = head->l.forw; l != &head->l; l = l->forw) {
            auto *p = reinterpret_cast<struct pnt_normal *>(l);
            positions.insert(positions.end(), p->v, p->v + 3);
            normals.insert(normals.end(), p->n, p->n + 3);
        }
    }
    {
        bot = bot_new();
        int nf = 0, nv = 0;
        int *faces = nullptr;
        point_t *verts = nullptr;
        const int count = int(positions.size() / 3);
        if (!count ||
            zg_3d_spsr(&faces, &nf, &verts, &nv,
                       reinterpret_cast<const point_t *>(positions.data()),
                       reinterpret_cast<const vect_t *>(normals.data()), count, &o->spsr_opts) ||
            !nf) {
            zu_free(faces, "faces");
            zu_free(verts, "vertices");
            info->failure_mode = 11;
            goto done;
        }
        bot->faces = faces;
        bot->num_faces = size_t(nf);
        bot->vertices = reinterpret_cast<fastf_t *>(verts);
        bot->num_vertices = size_t(nv);

        double dsize =
            (o->feature_size > 0)
                ? o->feature_size
                : 0.15 * std::fmin(ohi[0] - olo[0], std::fmin(ohi[1] - olo[1], ohi[2] - olo[2]));
        if (o->verbosity) zu_log("SPSR: decimating with feature size: %g\n", dsize);
        struct rt_bot_internal *dec = old_facetize_decimate(bot, o, dsize);
        if (dec == bot) {
            info->failure_mode = 6;
            goto done;
        }
        bot = dec;
        if (zg_trimesh_solid2(int(bot->num_vertices), int(bot->num_faces), bot->vertices,
                              bot->faces, nullptr)) {
            info->failure_mode = 5;
            if (!o->quiet) zu_log("SPSR: facetization failed, final BoT was not solid\n");
            goto done;
        }

        // The mesh must be about as thick as the object the rays saw.
        if (avg_thickness > 0) {
            struct zu_vls tmp = ZU_VLS_EMPTY;
            zu_vls_sprintf(&tmp, "%s.tmp", newname);
            if (db_lookup(dbip, zu_vls_cstr(&tmp), 0)) {
                zu_vls_printf(&tmp, "-0");
                zu_vls_incr(&tmp, nullptr, nullptr, old_facetize_name_free, dbip);
            }
            if (old_facetize_write_bot(dbip, bot_copy(bot), zu_vls_cstr(&tmp), o)) {
                zu_log("SPSR: could not write BoT to temporary name %s\n", zu_vls_cstr(&tmp));
                zu_vls_free(&tmp);
                goto done;
            }
            double tmp_thickness = 0.0;
            if (sampled_thickness(dbip, zu_vls_cstr(&tmp), &tmp_thickness, o)) {
                zu_log("SPSR: could not raytrace temporary BoT %s\n", zu_vls_cstr(&tmp));
                run_kill(gedp, zu_vls_cstr(&tmp));
                zu_vls_free(&tmp);
                goto done;
            }
            run_kill(gedp, zu_vls_cstr(&tmp));
            zu_vls_free(&tmp);
            if (std::fabs(tmp_thickness - avg_thickness) > 0.5 * avg_thickness) {
                zu_log(
                    "SPSR: BoT average sampled thickness %f is widely different from original "
                    "sampled "
                    "thickness %f\n",
                    tmp_thickness, avg_thickness);
                info->failure_mode = 12;
                goto done;
            }
        }
        if (!o->quiet)
            zu_log("SPSR: decimation succeeded, final BoT has %d faces\n", int(bot->num_faces));
        struct rt_bot_internal *out = bot;
        bot = nullptr;
        ret = write_mesh(gedp, out, newname, o, info);
        if (ret && info->failure_mode == 7 && !o->quiet)
            zu_log("SPSR: failed to convert BoT to NMG: %s\n", objname);
    }
done:
    bot_free(bot);
    info->avg_thickness = avg_thickness;
    cloud_free(&sampled);
    rt_db_free_internal(&in);
    return ret;
}

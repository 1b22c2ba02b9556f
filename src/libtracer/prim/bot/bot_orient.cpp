// Which way a BoT's faces point: the inside-out test of an oriented solid, the repair that makes
// neighbouring faces wind alike, and smoothed per-corner normals (asking the ray tracer for the
// outside of an unoriented solid).

#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zg/tri.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// True when all three vertex indices of face f name vertices of the mesh.
bool face_valid(const rt_bot_internal *bot, size_t f) {
    for (int k = 0; k < 3; k++) {
        const int v = bot->faces[3 * f + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) return false;
    }
    return true;
}

const fastf_t *vertex(const rt_bot_internal *bot, size_t f, int corner) {
    return &bot->vertices[3 * (size_t)bot->faces[3 * f + corner]];
}

// Unit normal of (b - a) x (c - a) for face f (zero for a degenerate face).
void face_normal(vect_t n, const rt_bot_internal *bot, size_t f) {
    vect_t ab, ac;
    VSUB2(ab, vertex(bot, f, 1), vertex(bot, f, 0));
    VSUB2(ac, vertex(bot, f, 2), vertex(bot, f, 0));
    VCROSS(n, ab, ac);
    VUNITIZE(n);
}

void face_centroid(point_t c, const rt_bot_internal *bot, size_t f) {
    VADD3(c, vertex(bot, f, 0), vertex(bot, f, 1), vertex(bot, f, 2));
    VSCALE(c, c, 1.0 / 3.0);
}

// Winding work record of one face: its three directed edges.
struct bot_face_edges {
    struct zu_list l;
    int edge[3][2];
    size_t face;
};

// 1 when some directed edge of q runs the same way along an edge of m (windings disagree), 0 when
// one runs the opposite way (windings agree), -1 when they share no edge.
int shared_edge(const bot_face_edges *q, const bot_face_edges *m) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (q->edge[i][0] == m->edge[j][0] && q->edge[i][1] == m->edge[j][1]) return 1;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (q->edge[i][0] == m->edge[j][1] && q->edge[i][1] == m->edge[j][0]) return 0;
    return -1;
}

// Depth-first walk of one edge-connected part from seed (already on the done list): each pending
// face met is rewound to agree with the face it was reached from and moved to the done list.
void rt_bot_sync_func(rt_bot_internal *bot, bot_face_edges *seed, zu_list *pending, zu_list *done) {
    bot_face_edges **stack = static_cast<bot_face_edges **>(
        zu_calloc(bot->num_faces, sizeof(bot_face_edges *), "rt_bot_sync_func: stack"));
    size_t depth = 0;
    bot_face_edges *q = seed;
    for (;;) {
        bot_face_edges *found = nullptr;
        int disagree = -1;
        for (zu_list *lp = pending->forw; lp != pending; lp = lp->forw) {
            bot_face_edges *m = reinterpret_cast<bot_face_edges *>(lp);
            disagree = shared_edge(q, m);
            if (disagree >= 0) {
                found = m;
                break;
            }
        }
        if (found) {
            if (disagree) {
                int *f = &bot->faces[3 * found->face];
                const int t = f[1];
                f[1] = f[2];
                f[2] = t;
                for (auto &e : found->edge) {
                    const int s = e[0];
                    e[0] = e[1];
                    e[1] = s;
                }
            }
            zu_list_dequeue(&found->l);
            zu_list_append(done, &found->l);
            stack[depth++] = q;  // at most num_faces - 1 faces can wait below the current one
            q = found;
            continue;
        }
        if (depth == 0) break;
        q = stack[--depth];
    }
    zu_free(stack, "rt_bot_sync_func: stack");
}

// Hit test of one ray against every face: the face normal of the nearest hit (first face in index
// order at equal distance) into n; false when no face is hit.
bool nearest_hit_normal(vect_t n, const rt_bot_internal *bot, const point_t origin,
                        const vect_t dir) {
    bool have = false;
    double best = INFINITY;
    for (size_t j = 0; j < bot->num_faces; j++) {
        if (!face_valid(bot, j)) continue;
        point_t hit;
        if (!zg_isect_tri_ray(origin, dir, vertex(bot, j, 0), vertex(bot, j, 1), vertex(bot, j, 2),
                              hit))
            continue;
        const double d = DIST_PNT_PNT(origin, hit);
        if (d < best) {
            best = d;
            face_normal(n, bot, j);
            have = true;
        }
    }
    return have;
}

// Outward normals of an unoriented solid, face by face, from rays shot along each face normal
// through the prepared object `name`; false when the object cannot be loaded.
bool traced_normals(fastf_t *work, const rt_bot_internal *bot, const char *name, db_i *dbip) {
    RT_CK_DBI(dbip);
    if (!name) {
        zu_log("rt_gettree failed for %s\n", "(null)");
        return false;
    }
    rt_i *rtip = rt_i_create(dbip);
    const char *argv[1] = {name};
    const int r = rt_gettrees_and_attrs(rtip, nullptr, 1, argv, 1);
    if (r != 0 && r != -2) {
        zu_log("rt_gettree failed for %s\n", name);
        rt_i_destroy(rtip);
        return false;
    }
    rt_prep_parallel(rtip, 1);

    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &rt_uniresource;
        ap.a_onehit = 0;
        ap.a_hit = rt_bot_smooth_hit;
        ap.a_miss = rt_bot_smooth_miss;
        ap.a_user = (int)i;
        ap.a_uptr = work;
        face_centroid(ap.a_ray.r_pt, bot, i);
        face_normal(ap.a_ray.r_dir, bot, i);
        // A face without area has no side to find.
        if (VNEAR_ZERO(ap.a_ray.r_dir, SMALL_FASTF)) continue;

        vect_t inv;
        for (int k = 0; k < 3; k++) {
            if (fabs(ap.a_ray.r_dir[k]) <= 1e-39) {
                ap.a_ray.r_dir[k] = 0.0;
                inv[k] = INFINITY;
            } else {
                inv[k] = 1.0 / ap.a_ray.r_dir[k];
            }
        }
        // Start from where the ray enters the model box, so every crossing lies ahead of it.
        if (rt_in_rpp(&ap.a_ray, inv, rtip->rti_model_min, rtip->rti_model_max)) {
            VJOIN1(ap.a_ray.r_pt, ap.a_ray.r_pt, ap.a_ray.r_min, ap.a_ray.r_dir);
        } else {
            zu_log("ERROR: Ray missed target!!!\n");
        }
        rt_shootray(&ap);
    }
    rt_i_destroy(rtip);
    return true;
}

}  // namespace

extern "C" {

int rt_bot_inside_out(const struct rt_bot_internal *bot) {
    if (!bot) return 0;
    RT_BOT_CK_MAGIC(bot);
    if (bot->bot_mode != RT_BOT_SOLID || bot->orientation == RT_BOT_UNORIENTED) return 0;
    if (bot->num_faces == 0 || !bot->faces || !bot->vertices) return 0;

    // A point above the mesh, one box diagonal over the box centre.
    point_t lo, hi;
    if (zg_trimesh_aabb(lo, hi, bot->faces, bot->num_faces, (const point_t *)bot->vertices,
                        bot->num_vertices) != 0)
        return 0;
    point_t p;
    VADD2(p, lo, hi);
    VSCALE(p, p, 0.5);
    p[Z] += DIST_PNT_PNT(lo, hi);

    // Aim at each face centre in turn; the first face seen from outside decides.
    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        point_t c;
        face_centroid(c, bot, i);
        vect_t d;
        VSUB2(d, c, p);
        VUNITIZE(d);
        vect_t n;
        if (!nearest_hit_normal(n, bot, p, d) || MAGNITUDE(n) <= 0.9) continue;
        const double dot = VDOT(d, n);
        if (fabs(dot) < VUNITIZE_TOL) continue;
        if (bot->orientation == RT_BOT_CW) return dot < 0.0 ? 1 : 0;
        return dot > 0.0 ? 1 : 0;
    }
    return -1;
}

int rt_bot_sync(struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    if (bot->num_faces < 2) return 0;

    bot_face_edges *all = static_cast<bot_face_edges *>(
        zu_calloc(bot->num_faces, sizeof(bot_face_edges), "rt_bot_sync: alltep"));
    zu_list pending, done;
    ZU_LIST_INIT(&pending);
    ZU_LIST_INIT(&done);
    // Inserted at the front: the list runs from the highest face index down to face 0.
    for (size_t f = 0; f < bot->num_faces; f++) {
        bot_face_edges *e = &all[f];
        const int *v = &bot->faces[3 * f];
        for (int k = 0; k < 3; k++) {
            e->edge[k][0] = v[k];
            e->edge[k][1] = v[(k + 1) % 3];
        }
        e->face = f;
        zu_list_append(&pending, &e->l);
    }

    while (!ZU_LIST_IS_EMPTY(&pending)) {
        bot_face_edges *seed = reinterpret_cast<bot_face_edges *>(pending.forw);
        zu_list_dequeue(&seed->l);
        zu_list_append(&done, &seed->l);
        rt_bot_sync_func(bot, seed, &pending, &done);
    }

    while (!ZU_LIST_IS_EMPTY(&done)) zu_list_dequeue(done.forw);
    zu_free(all, "rt_bot_sync: alltep");
    return 0;
}

int rt_bot_smooth_miss(struct application *ap) {
    (void)ap;
    return 0;
}

int rt_bot_smooth_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    (void)segs;
    fastf_t *work = static_cast<fastf_t *>(ap->a_uptr);
    for (partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        vect_t in_n = {0, 0, 0}, out_n = {0, 0, 0};
        soltab *in_stp = pp->pt_inseg->seg_stp;
        soltab *out_stp = pp->pt_outseg->seg_stp;
        if (in_stp->st_meth->ft_norm) {
            in_stp->st_meth->ft_norm(pp->pt_inhit, in_stp, &ap->a_ray);
            VMOVE(in_n, pp->pt_inhit->hit_normal);
            if (pp->pt_inflip) VREVERSE(in_n, in_n);
        }
        if (out_stp->st_meth->ft_norm) {
            out_stp->st_meth->ft_norm(pp->pt_outhit, out_stp, &ap->a_ray);
            VMOVE(out_n, pp->pt_outhit->hit_normal);
            if (pp->pt_outflip) VREVERSE(out_n, out_n);
        }
        if (pp->pt_inhit->hit_surfno == ap->a_user) {
            VMOVE(&work[3 * (size_t)ap->a_user], in_n);
            return 1;
        }
        if (pp->pt_outhit->hit_surfno == ap->a_user) {
            VMOVE(&work[3 * (size_t)ap->a_user], out_n);
            return 1;
        }
    }
    return 1;
}

int rt_bot_smooth(struct rt_bot_internal *bot, const char *name, struct db_i *dbip,
                  fastf_t tol_angle) {
    RT_BOT_CK_MAGIC(bot);
    if (!(tol_angle >= 0.0 && tol_angle <= M_PI)) {
        zu_log("normal tolerance angle must be from 0 to Pi\n");
        return -2;
    }
    if (bot->orientation == RT_BOT_UNORIENTED && bot->bot_mode != RT_BOT_SOLID) {
        zu_log("Cannot smooth unoriented BOT primitives unless they are solid objects\n");
        return -3;
    }
    const double k = cos(tol_angle);
    const size_t nf = bot->num_faces;

    // One normal per face into scratch storage; the record's normals are replaced only once this
    // has worked, so a failed ray trace leaves them as they were.
    fastf_t *work = static_cast<fastf_t *>(zu_calloc(nf ? 3 * nf : 1, sizeof(fastf_t), "normals"));
    if (bot->orientation == RT_BOT_UNORIENTED) {
        if (!traced_normals(work, bot, name, dbip)) {
            zu_free(work, "normals");
            return -1;
        }
    } else {
        for (size_t i = 0; i < nf; i++) {
            if (!face_valid(bot, i)) continue;
            face_normal(&work[3 * i], bot, i);
            if (bot->orientation == RT_BOT_CW) VREVERSE(&work[3 * i], &work[3 * i]);
        }
    }

    fastf_t *normals = nullptr;
    int *face_normals = nullptr;
    if (nf) {
        normals = static_cast<fastf_t *>(zu_calloc(9 * nf, sizeof(fastf_t), "bot->normals"));
        face_normals = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "bot->face_normals"));
    }
    // Each corner sums the normals of every face corner at its vertex that lies within the angle
    // of its own face.
    for (size_t i = 0; i < nf; i++) {
        const fastf_t *ni = &work[3 * i];
        for (int j = 0; j < 3; j++) {
            const int v = bot->faces[3 * i + j];
            vect_t sum = {0, 0, 0};
            for (size_t e = 0; e < 3 * nf; e++) {
                if (bot->faces[e] != v) continue;
                const size_t owner = e / 3;
                const fastf_t *no = &work[3 * owner];
                if (owner == i || VDOT(no, ni) >= k) VADD2(sum, sum, no);
            }
            VUNITIZE(sum);
            VMOVE(&normals[3 * (3 * i + j)], sum);
            face_normals[3 * i + j] = (int)(3 * i + j);
        }
    }
    zu_free(work, "normals");

    if (bot->normals) zu_free(bot->normals, "bot->normals");
    if (bot->face_normals) zu_free(bot->face_normals, "bot->face_normals");
    bot->normals = normals;
    bot->face_normals = face_normals;
    bot->num_normals = 3 * nf;
    bot->num_face_normals = nf;
    bot->bot_flags |= RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS;
    return 0;
}

}  // extern "C"

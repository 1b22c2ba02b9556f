// BoT copies, removal of faces, and the ray-traced checks that find faces of a solid BoT which
// the ray tracer sees as paper-thin or loses to boolean evaluation.

#include <math.h>
#include <cmath>
#include <string.h>
#include <tracer/application.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "bot_private.h"

namespace {

// Distance (mm) outside a face at which its check ray starts.
constexpr double kStartOffset = 0.0005;
// The thin check expects to meet the face itself no farther than this from the ray start.
constexpr double kFaceReach = 0.001;
// Slivers the boolean evaluation tends to lose: met within kSliverReach of the ray start and
// between kSliverMin and kSliverMax long.
constexpr double kSliverReach = 0.0015;
constexpr double kSliverMin = VUNITIZE_TOL;
constexpr double kSliverMax = 0.0005;
// The thin check's rays see the BoT within this far of their start (mm), or within a hundred
// times the thickness limit when that is farther: every distance its callback looks at lies well
// inside, and a ray's work does not grow with what its line meets beyond.
constexpr double kThinReach = 0.1;

// State of one check, reached by its callbacks through a_uptr.
struct check_state {
    fastf_t tol;                 // thin check: thickness limit
    double reach;                // how far from their start the rays see BoTs; 0: the whole line
    int flag;                    // set by a callback when the current face is to be reported
    const rt_bot_internal *bot;  // thin check: the BoT under test
    size_t face;                 // the face being shot
    std::set<size_t> reported;
};

void report(check_state *st, int surfno) {
    if (surfno >= 0) st->reported.insert((size_t)surfno);
}

int overlap_ignore(struct application *, struct partition *, struct region *, struct region *,
                   struct partition *) {
    return 0;
}

int thin_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    check_state *st = static_cast<check_state *>(ap->a_uptr);
    partition *pp = PartHeadp->pt_forw;
    if (pp == PartHeadp) return 1;
    if (pp->pt_inhit->hit_dist > kFaceReach) {
        // The face itself was not met where it should be.
        st->flag = 1;
        st->reported.insert(st->face);
        return 0;
    }
    for (; pp != PartHeadp; pp = pp->pt_forw) {
        const double in = pp->pt_inhit->hit_dist;
        const double len = pp->pt_outhit->hit_dist - in;
        if (in <= st->tol && len < st->tol) {
            st->flag = 1;
            report(st, pp->pt_inhit->hit_surfno);
            report(st, pp->pt_outhit->hit_surfno);
        }
    }
    return 0;
}

int thin_miss(struct application *ap) {
    check_state *st = static_cast<check_state *>(ap->a_uptr);
    st->flag = 1;
    st->reported.insert(st->face);
    return 0;
}

int csg_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    check_state *st = static_cast<check_state *>(ap->a_uptr);
    if (PartHeadp->pt_forw == PartHeadp) return 1;
    for (partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        const double in = pp->pt_inhit->hit_dist;
        const double len = pp->pt_outhit->hit_dist - in;
        if (in <= kSliverReach && len >= kSliverMin && len < kSliverMax) {
            st->flag = 1;
            report(st, pp->pt_inhit->hit_surfno);
            report(st, pp->pt_outhit->hit_surfno);
        }
    }
    return 0;
}

int csg_miss(struct application *) {
    return 0;
}

bool face_valid(const rt_bot_internal *bot, size_t f) {
    for (int k = 0; k < 3; k++) {
        const int v = bot->faces[3 * f + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) return false;
    }
    return true;
}

// The reach of this thread's BoT shots (see bot_shot_set_reach) for the object's lifetime.
struct ShotReach {
    double was;
    explicit ShotReach(double reach) : was(bot_shot_set_reach(reach)) {}
    ~ShotReach() { bot_shot_set_reach(was); }
};

// Shoots one ray into every face of a solid BoT, from just outside the face along its inward
// normal, and collects the faces the callbacks report; 1 when any was reported. The rays see
// the BoTs within st->reach of their start when that is set.
int check_faces(zu_ptbl *ofaces, rt_bot_internal *bot, rt_i *rtip, check_state *st,
                int (*hit)(struct application *, struct partition *, struct seg *),
                int (*miss)(struct application *)) {
    if (!bot || !rtip) return 0;
    RT_BOT_CK_MAGIC(bot);
    if (bot->bot_mode != RT_BOT_SOLID || bot->num_faces == 0 || !bot->faces || !bot->vertices)
        return 0;
    st->bot = bot;

    application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_ray.magic = RT_RAY_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = &rt_uniresource;
    ap.a_onehit = 0;
    ap.a_hit = hit;
    ap.a_miss = miss;
    ap.a_overlap = overlap_ignore;
    ap.a_uptr = st;
    const ShotReach reach(st->reach);

    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        const fastf_t *p0 = &bot->vertices[3 * (size_t)bot->faces[3 * i]];
        const fastf_t *p1 = &bot->vertices[3 * (size_t)bot->faces[3 * i + 1]];
        const fastf_t *p2 = &bot->vertices[3 * (size_t)bot->faces[3 * i + 2]];
        vect_t e1, e2, n;
        VSUB2(e1, p1, p0);
        VSUB2(e2, p2, p0);
        VCROSS(n, e1, e2);
        VUNITIZE(n);
        if (bot->orientation == RT_BOT_CW) VREVERSE(n, n);

        st->flag = 0;
        st->face = i;
        bool finite = true;
        for (int k = 0; k < 3; k++)
            finite = finite && std::isfinite(p0[k]) && std::isfinite(p1[k]) &&
                     std::isfinite(p2[k]) && std::isfinite(n[k]);
        if (!finite || VNEAR_ZERO(n, SMALL_FASTF)) {
            // A face without area, or with a corner at no finite place, has no inward direction:
            // no ray can find it, which is what a miss reports.
            miss(&ap);
        } else {
            point_t c;
            VADD3(c, p0, p1, p2);
            VSCALE(c, c, 1.0 / 3.0);
            VJOIN1(ap.a_ray.r_pt, c, kStartOffset, n);
            VREVERSE(ap.a_ray.r_dir, n);
            rt_shootray(&ap);
        }
        if (st->flag) {
            st->reported.insert(i);
            if (!ofaces) return 1;
        }
    }
    if (st->reported.empty()) return 0;
    for (size_t f : st->reported) zu_ptbl_ins(ofaces, (void *)f);
    return 1;
}

}  // namespace

extern "C" {

struct rt_bot_internal *rt_bot_dup(const struct rt_bot_internal *bot) {
    if (!bot) return nullptr;
    RT_BOT_CK_MAGIC(bot);
    rt_bot_internal *nb =
        static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    nb->magic = bot->magic;
    nb->bot_mode = bot->bot_mode;
    nb->orientation = bot->orientation;
    nb->bot_flags = bot->bot_flags;

    // A count goes with its array: an array missing from the input leaves the copy's count 0.
    if (bot->num_faces && bot->faces) {
        nb->num_faces = bot->num_faces;
        nb->faces = static_cast<int *>(zu_malloc(bot->num_faces * 3 * sizeof(int), "bot faces"));
        memcpy(nb->faces, bot->faces, bot->num_faces * 3 * sizeof(int));
    }
    if (bot->num_vertices && bot->vertices) {
        nb->num_vertices = bot->num_vertices;
        nb->vertices =
            static_cast<fastf_t *>(zu_malloc(bot->num_vertices * 3 * sizeof(fastf_t), "bot verts"));
        memcpy(nb->vertices, bot->vertices, bot->num_vertices * 3 * sizeof(fastf_t));
    }
    if (bot->thickness && nb->num_faces) {
        nb->thickness =
            static_cast<fastf_t *>(zu_malloc(nb->num_faces * sizeof(fastf_t), "bot thicknesses"));
        memcpy(nb->thickness, bot->thickness, nb->num_faces * sizeof(fastf_t));
    }
    if (bot->face_mode) nb->face_mode = zu_bitv_dup(bot->face_mode);
    if (bot->num_normals && bot->normals) {
        nb->num_normals = bot->num_normals;
        nb->normals = static_cast<fastf_t *>(
            zu_malloc(bot->num_normals * 3 * sizeof(fastf_t), "bot normals"));
        memcpy(nb->normals, bot->normals, bot->num_normals * 3 * sizeof(fastf_t));
    }
    if (bot->num_face_normals && bot->face_normals) {
        nb->num_face_normals = bot->num_face_normals;
        nb->face_normals = static_cast<int *>(
            zu_malloc(bot->num_face_normals * 3 * sizeof(int), "bot face normals"));
        memcpy(nb->face_normals, bot->face_normals, bot->num_face_normals * 3 * sizeof(int));
    }
    if (bot->num_uvs && bot->uvs) {
        nb->num_uvs = bot->num_uvs;
        nb->uvs = static_cast<fastf_t *>(zu_malloc(bot->num_uvs * 3 * sizeof(fastf_t), "bot uvs"));
        memcpy(nb->uvs, bot->uvs, bot->num_uvs * 3 * sizeof(fastf_t));
    }
    if (bot->num_face_uvs && bot->face_uvs) {
        nb->num_face_uvs = bot->num_face_uvs;
        nb->face_uvs =
            static_cast<int *>(zu_malloc(bot->num_face_uvs * 3 * sizeof(int), "bot face_uvs"));
        memcpy(nb->face_uvs, bot->face_uvs, bot->num_face_uvs * 3 * sizeof(int));
    }
    return nb;
}

struct rt_bot_internal *rt_bot_remove_faces(struct zu_ptbl *rm_face_indices,
                                            const struct rt_bot_internal *bot) {
    if (!rm_face_indices || rm_face_indices->count < 1 || !bot) return nullptr;
    RT_BOT_CK_MAGIC(bot);

    std::unordered_set<size_t> removed;
    for (int64_t i = 0; i < rm_face_indices->count; i++)
        removed.insert((size_t)ZU_PTBL_GET(rm_face_indices, i));

    int *kept = static_cast<int *>(
        zu_malloc((bot->num_faces ? bot->num_faces : 1) * 3 * sizeof(int), "new faces array"));
    size_t nkept = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        if (removed.count(f)) continue;
        // The compaction below cannot check vertex indices; a face naming a vertex the mesh
        // does not have would be read out of bounds.
        if (!face_valid(bot, f)) {
            zu_log("rt_bot_remove_faces: face %zu names a vertex out of range\n", f);
            zu_free(kept, "new faces array");
            return nullptr;
        }
        memcpy(&kept[3 * nkept], &bot->faces[3 * f], 3 * sizeof(int));
        nkept++;
    }

    int *ofaces = nullptr;
    point_t *opnts = nullptr;
    int n_opnts = 0;
    int nf = -1;
    if (nkept > 0)
        nf = zg_trimesh_3d_gc(&ofaces, &opnts, &n_opnts, kept, (int)nkept,
                              (const point_t *)bot->vertices);
    zu_free(kept, "new faces array");
    if (nf <= 2) {
        if (ofaces) zu_free(ofaces, "new faces array");
        if (opnts) zu_free(opnts, "new points array");
        ofaces = nullptr;
        opnts = nullptr;
        nf = 0;
        n_opnts = 0;
    }

    rt_bot_internal *nb =
        static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    nb->magic = bot->magic;
    nb->bot_mode = bot->bot_mode;
    nb->orientation = bot->orientation;
    nb->bot_flags = bot->bot_flags;
    nb->num_faces = (size_t)nf;
    nb->faces = ofaces;
    nb->num_vertices = (size_t)n_opnts;
    nb->vertices = reinterpret_cast<fastf_t *>(opnts);
    return nb;
}

int rt_bot_thin_check(struct zu_ptbl *ofaces, struct rt_bot_internal *bot, struct rt_i *rtip,
                      int ignored, fastf_t tol) {
    (void)ignored;
    check_state st;
    st.tol = tol;
    st.reach = std::max(kThinReach, 100.0 * tol);
    st.flag = 0;
    st.bot = nullptr;
    st.face = 0;
    return check_faces(ofaces, bot, rtip, &st, thin_hit, thin_miss);
}

int rt_bot_csg_miss_check(struct zu_ptbl *ofaces, struct rt_bot_internal *bot, struct rt_i *rtip,
                          int ignored) {
    (void)ignored;
    check_state st;
    st.tol = 0.0;
    st.reach = 0.0;
    st.flag = 0;
    st.bot = nullptr;
    st.face = 0;
    return check_faces(ofaces, bot, rtip, &st, csg_hit, csg_miss);
}

}  // extern "C"

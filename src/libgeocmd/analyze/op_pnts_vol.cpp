// The point-cloud operation of analyze intersect and subtract, and the point-in-solid test.

#include <cmath>
#include <cstring>

#include <geocmd/pnts_util.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/search.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include "analyze_private.h"

namespace {

// Filters a point cloud by testing its points against a solid, with one ray per point. A
// point_tester loads and prepares the solid once; point_in_solid then attaches a query to the
// shared application record and shoots, and inside_hit sets the answer when a stretch of solid
// spans the point. Points that pass are counted and, when an output name is given, duplicated into
// a new cloud that is written at the end. A load must have succeeded before the first test.
constexpr double kFloatEps = 1.1920928955078125e-7;

// What the test's hit callback needs: the point's distance along the ray, and the answer.
struct inside_query {
    double dist;
    int inside;
};

// Walks the circular partition list until it is back at the head. The answer travels through
// a_uptr, not through the return value, and stays 0 when no partition fits.
int inside_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *q = static_cast<inside_query *>(ap->a_uptr);
    for (struct partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        const struct soltab *stp = pp->pt_inseg ? pp->pt_inseg->seg_stp : nullptr;
        if (stp && stp->st_meth &&
            (std::strncmp(stp->st_meth->ft_label, "rec", 3) == 0 ||
             std::strncmp(stp->st_meth->ft_label, "tgc", 3) == 0)) {
            for (struct hit *h : {pp->pt_inhit, pp->pt_outhit})
                if (h && (h->hit_surfno < 1 || h->hit_surfno > 3)) h->hit_surfno = 2;
        }
        const double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
        // Both ends are inclusive within the tolerance, so a point on the surface counts as
        // inside. For a partition from 4 to 9, distances 4 and 6 are inside and 10 is not.
        if ((in < q->dist || std::fabs(in - q->dist) <= kFloatEps) &&
            (out > q->dist || std::fabs(out - q->dist) <= kFloatEps)) {
            q->inside = 1;
            break;
        }
    }
    return 0;
}

int inside_miss(struct application *) { return 0; }

}  // namespace

// The bounds of the model are read here, so the instance must already be prepared.
int point_in_solid(const point_t pt, struct application *ap) {
    struct rt_i *rtip = ap->a_rt_i;
    point_t c;
    VBLEND2(c, 0.5, rtip->rti_model_min, 0.5, rtip->rti_model_max);
    vect_t u;
    VSUB2(u, pt, c);
    const double len2 = MAGSQ(u);
    const double len = std::sqrt(len2);
    // A point at the centre has no direction; the zero vector makes the height term below vanish
    // instead of dividing by zero.
    if (len < 2.220446049250313e-16) {
        VSETALL(u, 0);
    } else if (std::fabs(len2 - 1) > kFloatEps) {
        VSCALE(u, u, 1 / len);
    }
    // The second term is the point's height above the centre, so the ray starts one box diagonal
    // below the centre whatever the point. For a box from (0, 0, 0) to (2, 3, 6) the diagonal is 7
    // and the centre height 3; a point at height 5 gives D = 7 + 2 = 9 and a start at 5 - 9 = -4,
    // below the box.
    const double D = DIST_PNT_PNT(rtip->rti_model_max, rtip->rti_model_min) + DIST_PNT_PNT(c, pt) * u[Z];

    auto *saved_hit = ap->a_hit;
    auto *saved_miss = ap->a_miss;
    void *saved_uptr = ap->a_uptr;
    // The ray runs along +z from below the point; the point lies D along it.
    inside_query q = {D, 0};
    VSET(ap->a_ray.r_pt, pt[X], pt[Y], pt[Z] - D);
    VSET(ap->a_ray.r_dir, 0, 0, 1);
    ap->a_hit = inside_hit;
    ap->a_miss = inside_miss;
    ap->a_uptr = &q;
    (void)rt_shootray(ap);
    // The query lives on this stack frame, so the record must not keep pointing at it after the
    // return.
    ap->a_hit = saved_hit;
    ap->a_miss = saved_miss;
    ap->a_uptr = saved_uptr;
    return q.inside;
}

// The order matters: the tree is loaded before it is prepared, and the resource is attached to the
// prepared instance. The record is zeroed first, so fields not set here are null or 0.
bool point_tester::load(struct db_i *dbip, const char *name) {
    std::memset(&ap, 0, sizeof(ap));
    rtip = rt_i_create(dbip);
    // A failure here leaves res null; the destructor still releases an instance that was created.
    if (!rtip || rt_gettree(rtip, name) < 0) return false;
    rt_prep_parallel(rtip, zu_avail_cpus());
    res = static_cast<struct resource *>(zu_calloc(1, sizeof(struct resource), "point test resource"));
    rt_init_resource(res, 0, rtip);
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = res;
    ap.a_hit = inside_hit;
    ap.a_miss = inside_miss;
    ap.a_logoverlap = rt_silent_logoverlap;
    return true;
}

point_tester::~point_tester() {
    // Destroying the instance cleans the resources it lists and sets them up again; what that
    // leaves in the resource is released afterwards.
    if (rtip) rt_i_destroy(rtip);
    if (res) {
        rt_clean_resource_basic(nullptr, res);
        zu_free(res, "point test resource");
    }
}

// The point tests run one after another on the calling thread with one resource.
long op_pnts_vol(const char *out, struct ged *gedp, char op, const char *cloud, const char *solid) {
    struct db_i *dbip = gedp->dbip;
    // Checked before the cloud is read, so an existing object is not overwritten and nothing needs
    // releasing yet.
    if (out && db_lookup(dbip, out, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists, aborting", out);
        return -1;
    }
    struct directory *pdp = db_lookup(dbip, cloud, 0);
    struct rt_db_internal pin;
    if (!pdp || rt_db_get_internal(&pin, pdp, dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return -1;
    }
    if (pin.idb_major_type != DB5_MAJORTYPE_ZARVIK || pin.idb_minor_type != ID_PNTS) {
        zu_vls_printf(gedp->ged_result, "%s is not a pnts object, aborting", cloud);
        rt_db_free_internal(&pin);
        return -1;
    }
    struct directory *sdp = db_lookup(dbip, solid, 0);
    // Counts the objects in the solid's tree that are not shapes; one is enough to refuse. An
    // unknown name skips this check and fails in load below.
    if (sdp && db_search(nullptr, DB_SEARCH_SILENT, "! -type shape", 1, &sdp, dbip, nullptr, nullptr, nullptr) > 0) {
        zu_vls_printf(gedp->ged_result, "Non-solid object found in %s, aborting\n", solid);
        rt_db_free_internal(&pin);
        return -1;
    }

    point_tester tester;
    if (!tester.load(dbip, solid)) {
        rt_db_free_internal(&pin);
        return -1;
    }
    // From here on pin is released through this on each return, while the tester cleans up in its
    // destructor.
    auto finish = [&](long ret) {
        rt_db_free_internal(&pin);
        return ret;
    };

    const auto *src = static_cast<struct rt_pnts_internal *>(pin.idb_ptr);
    struct rt_pnts_internal *dst = nullptr;
    if (out) {
        dst = static_cast<struct rt_pnts_internal *>(zu_calloc(1, sizeof(*dst), "analyze pnts"));
        dst->magic = RT_PNTS_INTERNAL_MAGIC;
        dst->scale = src->scale;
        dst->type = src->type;
        // The new cloud takes the source's point type, so the duplicated points match its head.
        dst->point = _ged_pnts_new_pnt(src->type);
        if (dst->point) _ged_pnts_init_head_pnt(dst);
    }
    struct rt_db_internal oin;
    RT_DB_INTERNAL_INIT(&oin);
    // Wrapping dst before the loop lets a single rt_db_free_internal release it with the points
    // added so far.
    if (dst) {
        oin.idb_major_type = DB5_MAJORTYPE_ZARVIK;
        oin.idb_minor_type = ID_PNTS;
        oin.idb_functab = &OBJ[ID_PNTS];
        oin.idb_ptr = dst;
    }

    long kept = 0;
    auto *head = static_cast<struct zu_list *>(src->point);
    // A cloud without a head counts as empty: the result is 0, and a named output is still written
    // with no points.
    if (head) {
        for (struct zu_list *l = head->forw; l != head; l = l->forw) {
            if (src->type < RT_PNT_TYPE_PNT || src->type > RT_PNT_TYPE_COL_SCA_NRM) {
                zu_vls_printf(gedp->ged_result, "Unknown point type in object, aborting\n");
                rt_db_free_internal(&oin);
                return finish(-1);
            }
            // Whatever the type, the point is read as a struct pnt, so the list link must come
            // first and the coordinates must sit at the same place in the point types.
            const int inside = tester.inside(reinterpret_cast<struct pnt *>(l)->v);
            // Of 10 points with 4 inside, '+' keeps 4 and '-' keeps 6. Another operator would keep
            // the whole cloud.
            if ((op == '+' && !inside) || (op == '-' && inside)) continue;
            kept++;
            if (dst) _ged_pnts_add(dst, _ged_pnts_dup(l, src->type));
        }
    }
    if (dst) {
        dst->count = (uint64_t)kept;
        int minor = ID_PNTS;
        struct directory *odp = db_diradd(dbip, out, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!odp) {
            zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", out);
            rt_db_free_internal(&oin);
            return finish(-1);
        }
        // oin is not freed after this call, on failure or success: the call is relied on to take
        // it over. Freeing it again here would release the points twice.
        if (rt_db_put_internal(odp, dbip, &oin, nullptr) < 0) {
            // The entry has no stored object: it goes again, so that nothing is left behind.
            db_dirdelete(dbip, odp);
            zu_vls_printf(gedp->ged_result, "Database write failure.");
            return finish(-1);
        }
        zu_vls_printf(gedp->ged_result, "Generated pnts object %s\n", out);
    }
    return finish(kept);
}

// Contacts between simulated bodies found by shooting a disc of rays through their overlap box.

#include "simulate.h"

#include <tracer/overlap.h>
#include <tracer/pattern.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>

namespace simulate {

namespace {

constexpr double kTinySquared = 4.930380657631324e-32;  // 2^-104

const db_full_path &body_path(const btCollisionObject *object) {
    const btRigidBody *body = btRigidBody::upcast(object);
    const auto *state = body ? dynamic_cast<const RtMotionState *>(body->getMotionState()) : nullptr;
    if (!state) zu_bomb("missing motion state");
    return state->path();
}

void point_along(double out[3], const xray &ray, double dist) {
    for (int i = 0; i < 3; ++i) out[i] = ray.r_pt[i] + dist * ray.r_dir[i];
}

}  // namespace

xrays *contact_rays(const btVector3 &o_min, const btVector3 &o_max, const btVector3 &n,
                    int32_t grid_radius) {
    const double r = (o_max - o_min).length() / 2;
    auto *rays = static_cast<xrays *>(zu_malloc(sizeof(xrays), "result"));
    std::memset(rays, 0, sizeof(xrays));
    ZU_LIST_INIT(&rays->l);
    const btVector3 centre = ((o_min + o_max) / 2 - r * n) * 1000.0;
    rays->ray.magic = RT_RAY_MAGIC;
    for (int i = 0; i < 3; ++i) {
        rays->ray.r_pt[i] = centre[i];
        rays->ray.r_dir[i] = n[i];
    }
    btVector3 up = n.cross(btVector3(1, 0, 0));
    if (up.length2() < kTinySquared) up = n.cross(btVector3(0, 1, 0));
    const vect_t up_vector = {up.x(), up.y(), up.z()};
    rt_gen_circular_grid(rays, &rays->ray, r * 1000.0, up_vector,
                         (r / static_cast<double>(static_cast<uint32_t>(grid_radius))) * 1000.0);
    return rays;
}

void free_contact_rays(xrays *rays) {
    zu_list_free(&rays->l);
    zu_free(rays, "rays");
}

void overlap_handler(application *ap, partition *pp, zu_ptbl *regiontable, partition *part_head) {
    if (!ap || !pp || !regiontable || !part_head) zu_bomb("missing argument");
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    ZU_CK_MAGIC(regiontable, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(part_head, PT_HD_MAGIC, "struct partition head");
    if (regiontable->count != 2) zu_bomb("unexpected region table length");
    auto *collector = static_cast<OverlapCollector *>(ap->a_uptr);
    if (!collector) zu_bomb("missing argument");
    const auto *first = static_cast<const region *>(ZU_PTBL_GET(regiontable, 0));
    const auto *second = static_cast<const region *>(ZU_PTBL_GET(regiontable, 1));
    ZU_CK_MAGIC(first, RT_REGION_MAGIC, "struct region");
    ZU_CK_MAGIC(second, RT_REGION_MAGIC, "struct region");

    OverlapSegment in_out;
    point_along(in_out.first, ap->a_ray, pp->pt_inhit->hit_dist);
    point_along(in_out.second, ap->a_ray, pp->pt_outhit->hit_dist);
    auto is = [](const region *r, const std::string &path) {
        return r->reg_name && path == r->reg_name;
    };
    if (is(first, collector->path_b) && is(second, collector->path_a)) {
        OverlapSegment swapped;
        std::memcpy(swapped.first, in_out.second, sizeof(swapped.first));
        std::memcpy(swapped.second, in_out.first, sizeof(swapped.second));
        collector->segments->push_back(swapped);
    } else if (is(first, collector->path_a) && is(second, collector->path_b)) {
        collector->segments->push_back(in_out);
    } else {
        zu_bomb("unexpected hit regions");
    }
    rt_default_multioverlap(ap, pp, regiontable, part_head);
}

std::vector<OverlapSegment> OverlapTracer::trace(const db_full_path &path_a,
                                                 const db_full_path &path_b, const xray &centre,
                                                 const xrays &rays) const {
    rt_i *rtip = rt_i_create(database);
    if (!rtip) zu_bomb("rt_i_create() failed");
    std::vector<OverlapSegment> segments;
    {
        RegionFlagGuard guard_a(database, path_a);
        RegionFlagGuard guard_b(database, path_b);
        char *text_a = db_path_to_string(&path_a);
        char *text_b = db_path_to_string(&path_b);
        const char *texts[2] = {text_a, text_b};
        if (!text_a || !text_b || rt_gettrees(rtip, 2, texts, 1)) zu_bomb("rt_gettrees() failed");
        rt_prep_parallel(rtip, 1);

        OverlapCollector collector{&segments, text_a, text_b};
        application ap;
        std::memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_multioverlap = overlap_handler;
        ap.a_logoverlap = rt_silent_logoverlap;
        ap.a_uptr = &collector;

        ap.a_ray = centre;
        rt_shootray(&ap);
        const xrays *head = &rays;
        for (const zu_list *l = rays.l.forw; l != &head->l; l = l->forw) {
            const auto *entry = reinterpret_cast<const xrays *>(l);
            ap.a_ray = entry->ray;
            rt_shootray(&ap);
        }
        zu_free(text_a, "path text");
        zu_free(text_b, "path text");
    }
    rt_i_destroy(rtip);
    return segments;
}

btCollisionAlgorithm *RtCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo &info, const btCollisionObjectWrapper *a,
    const btCollisionObjectWrapper *b) {
    if (!a || !b) zu_bomb("missing argument");
    void *memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(RtCollisionAlgorithm));
    return new (memory) RtCollisionAlgorithm(info, a, b, tracer, grid_radius, debug_draw);
}

RtCollisionAlgorithm::RtCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo &info,
                                           const btCollisionObjectWrapper *a,
                                           const btCollisionObjectWrapper *b,
                                           OverlapTracer *tracer, int grid_radius,
                                           btIDebugDraw *debug_draw)
    : btCollisionAlgorithm(info), tracer_(tracer), grid_radius_(grid_radius),
      debug_draw_(debug_draw) {
    if (m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject())) {
        manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
        owns_manifold_ = true;
    }
}

RtCollisionAlgorithm::~RtCollisionAlgorithm() {
    if (owns_manifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

btScalar RtCollisionAlgorithm::calculateTimeOfImpact(btCollisionObject *a, btCollisionObject *b,
                                                     const btDispatcherInfo &,
                                                     btManifoldResult *result) {
    if (!a || !b || !result) zu_bomb("missing argument");
    return 1.0;
}

void RtCollisionAlgorithm::getAllContactManifolds(btManifoldArray &manifolds) {
    if (owns_manifold_ && manifold_) manifolds.push_back(manifold_);
}

void RtCollisionAlgorithm::processCollision(const btCollisionObjectWrapper *wrap_a,
                                            const btCollisionObjectWrapper *wrap_b,
                                            const btDispatcherInfo &, btManifoldResult *result) {
    if (!wrap_a || !wrap_b || !result) zu_bomb("missing argument");
    if (!manifold_) zu_bomb("missing manifold");
    result->setPersistentManifold(manifold_);
    manifold_->clearManifold();

    const btRigidBody *body_a = btRigidBody::upcast(wrap_a->getCollisionObject());
    const btRigidBody *body_b = btRigidBody::upcast(wrap_b->getCollisionObject());
    if (!body_a || !body_b) zu_bomb("missing argument");

    // Contact normal: from the bodies' directions of motion, else from A's origin to B's
    btVector3 n(0, 0, 0);
    const btVector3 &va = body_a->getLinearVelocity();
    const btVector3 &vb = body_b->getLinearVelocity();
    if (va.length2() >= kTinySquared) n -= va / va.length();
    if (vb.length2() >= kTinySquared) n += vb / vb.length();
    if (n.length2() < kTinySquared)
        n = body_b->getWorldTransform().getOrigin() - body_a->getWorldTransform().getOrigin();
    if (n.length2() < kTinySquared) n = btVector3(0, 0, 1);
    n.normalize();

    // The overlap of the two boxes; it may be inverted where the boxes only come close
    btVector3 a_min, a_max, b_min, b_max;
    body_a->getAabb(a_min, a_max);
    body_b->getAabb(b_min, b_max);
    btVector3 o_min = a_min, o_max = a_max;
    o_min.setMax(b_min);
    o_max.setMin(b_max);
    const double r = (o_max - o_min).length() / 2;
    // Boxes that meet only at a corner leave no room for a grid: no contact for this pair now.
    if (std::fabs(r) < 1e-8) return;
    if (std::fabs(n.length() - 1.0) >= 0.001 || r < 0) zu_bomb("invalid argument");

    xrays *rays = contact_rays(o_min, o_max, n, grid_radius_);

    const std::vector<OverlapSegment> segments =
        tracer_->trace(body_path(body_a), body_path(body_b), rays->ray, *rays);

    for (const OverlapSegment &s : segments) {
        const btVector3 first(s.first[0], s.first[1], s.first[2]);
        const btVector3 second(s.second[0], s.second[1], s.second[2]);
        result->addContactPoint(n, second * 0.001, -(second - first).length() / 1000.0);
    }

    if (debug_draw_ && (debug_draw_->getDebugMode() & btIDebugDraw::DBG_DrawFrames)) {
        const btVector3 color = debug_draw_->getDefaultColors().m_contactPoint;
        for (zu_list *l = rays->l.forw; l != &rays->l; l = l->forw) {
            const xray &ray = reinterpret_cast<xrays *>(l)->ray;
            const btVector3 start(ray.r_pt[0] * 0.001, ray.r_pt[1] * 0.001, ray.r_pt[2] * 0.001);
            const btVector3 dir(ray.r_dir[0], ray.r_dir[1], ray.r_dir[2]);
            debug_draw_->drawLine(start, start + 4.0 * dir, color);
        }
    }

    free_contact_rays(rays);
}

}  // namespace simulate

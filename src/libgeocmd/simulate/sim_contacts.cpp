// Contacts between simulated bodies found by ray tracing their real geometry inside the overlap
// of their boxes: the direction that separates them from rays along the three axes, then a disc
// of rays along that direction for the contact points and depths.

#include "simulate.h"

#include <tracer/overlap.h>
#include <tracer/pattern.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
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

// Which body's surface a hit of the overlap lies on: the body whose region uses the hit's solid.
int body_of(const seg *segp, const region *a, const region *b) {
    if (!segp || !segp->seg_stp) return kNeitherBody;
    const zu_ptbl *regions = &segp->seg_stp->st_regions;
    const bool in_a = zu_ptbl_locate(regions, a) >= 0, in_b = zu_ptbl_locate(regions, b) >= 0;
    if (in_a == in_b) return kNeitherBody;
    return in_a ? kBodyA : kBodyB;
}

// One contact for Bullet: its point on B (metres) and its depth (negative inside A).
struct Contact {
    btVector3 point;
    double depth;
};

// Contacts deeper than the deepest by less than this (metres) bear the body together.
constexpr double kDepthBand = 0.0005;

// At most four contacts standing for the rays' many: Bullet keeps four a pair and picks them by
// the order they come in, which leaves a flat patch held at one side and rocks the body. The
// patch's deepest part (within kDepthBand of its deepest contact) is kept, by its extreme
// points along its principal axes, each at the deepest depth: a flat patch keeps its outline,
// a curved one its middle, a tilted one its low edge, each the same way on every side.
std::vector<Contact> bearing_contacts(const std::vector<Contact> &all, const btVector3 &n) {
    if (all.size() <= 4) return all;
    double deepest = all.front().depth;
    for (const Contact &c : all) deepest = std::min(deepest, c.depth);
    std::vector<btVector3> band;
    for (const Contact &c : all)
        if (c.depth <= deepest + kDepthBand) band.push_back(c.point);
    // Principal axes of the band in the plane across n
    btVector3 e1 = n.cross(btVector3(1, 0, 0));
    if (e1.length2() < 1e-12) e1 = n.cross(btVector3(0, 1, 0));
    e1.normalize();
    const btVector3 e2 = n.cross(e1);
    btVector3 centre(0, 0, 0);
    for (const btVector3 &p : band) centre += p;
    centre /= static_cast<double>(band.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const btVector3 &p : band) {
        const double x = (p - centre).dot(e1), y = (p - centre).dot(e2);
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const btVector3 u = std::cos(angle) * e1 + std::sin(angle) * e2;
    const btVector3 v = n.cross(u);
    double extent = 0;
    for (const btVector3 &p : band) extent = std::max(extent, (p - centre).length());
    const double tie = std::max(1e-9, 1e-3 * extent);
    std::vector<Contact> out;
    for (const btVector3 &axis : {u, -u, v, -v}) {
        double far = -INFINITY;
        for (const btVector3 &p : band) far = std::max(far, (p - centre).dot(axis));
        btVector3 sum(0, 0, 0);
        int count = 0;
        for (const btVector3 &p : band)
            if ((p - centre).dot(axis) >= far - tie) {
                sum += p;
                ++count;
            }
        const btVector3 point = sum / count;
        bool known = false;
        for (const Contact &c : out) known = known || (c.point - point).length() <= tie;
        if (!known) out.push_back({point, deepest});
    }
    return out;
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

    auto is = [](const region *r, const std::string &path) {
        return r->reg_name && path == r->reg_name;
    };
    const region *a = nullptr, *b = nullptr;
    if (is(first, collector->path_b) && is(second, collector->path_a)) {
        a = second;
        b = first;
    } else if (is(first, collector->path_a) && is(second, collector->path_b)) {
        a = first;
        b = second;
    } else {
        zu_bomb("unexpected hit regions");
    }
    // The stretch in the order the ray runs through it, whichever region the table lists
    // first, with the body on whose surface each end lies.
    OverlapSegment stretch;
    point_along(stretch.first, ap->a_ray, pp->pt_inhit->hit_dist);
    point_along(stretch.second, ap->a_ray, pp->pt_outhit->hit_dist);
    stretch.first_body = body_of(pp->pt_inseg, a, b);
    stretch.second_body = body_of(pp->pt_outseg, a, b);
    collector->segments->push_back(stretch);
    collector->overlapped = true;
    rt_default_multioverlap(ap, pp, regiontable, part_head);
}

int gap_handler(application *ap, partition *part_head, seg *) {
    if (!ap || !part_head) zu_bomb("missing argument");
    auto *collector = static_cast<OverlapCollector *>(ap->a_uptr);
    if (!collector) zu_bomb("missing argument");
    if (collector->overlapped) return 1;
    // The first stretch of A along the ray, and the last stretch of B before it.
    const partition *b_last = nullptr;
    for (const partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        const char *name = pp->pt_regionp ? pp->pt_regionp->reg_name : nullptr;
        if (!name) continue;
        if (collector->path_b == name) {
            b_last = pp;
        } else if (collector->path_a == name) {
            if (!b_last) return 1;
            OverlapSegment gap;
            point_along(gap.first, ap->a_ray, b_last->pt_outhit->hit_dist);
            point_along(gap.second, ap->a_ray, pp->pt_inhit->hit_dist);
            gap.first_body = kBodyB;
            gap.second_body = kBodyA;
            gap.gap = true;
            collector->segments->push_back(gap);
            return 1;
        }
    }
    return 1;
}

OverlapQuery::OverlapQuery(db_i *dbip, const db_full_path &path_a, const db_full_path &path_b)
    : rtip_(rt_i_create(dbip)) {
    if (!rtip_) zu_bomb("rt_i_create() failed");
    guard_a_ = std::make_unique<RegionFlagGuard>(dbip, path_a);
    guard_b_ = std::make_unique<RegionFlagGuard>(dbip, path_b);
    char *text_a = db_path_to_string(&path_a);
    char *text_b = db_path_to_string(&path_b);
    const char *texts[2] = {text_a, text_b};
    if (!text_a || !text_b || rt_gettrees(rtip_, 2, texts, 1)) zu_bomb("rt_gettrees() failed");
    rt_prep_parallel(rtip_, 1);
    collector_.path_a = text_a;
    collector_.path_b = text_b;
    zu_free(text_a, "path text");
    zu_free(text_b, "path text");
    std::memset(&ap_, 0, sizeof(ap_));
    ap_.a_magic = RT_APPLICATION_MAGIC;
    ap_.a_rt_i = rtip_;
    ap_.a_multioverlap = overlap_handler;
    ap_.a_hit = gap_handler;
    ap_.a_logoverlap = rt_silent_logoverlap;
    ap_.a_uptr = &collector_;
}

OverlapQuery::~OverlapQuery() {
    guard_b_.reset();
    guard_a_.reset();
    rt_i_destroy(rtip_);
}

void OverlapQuery::shoot(const xray &ray, std::vector<OverlapSegment> &out) {
    collector_.segments = &out;
    collector_.overlapped = false;
    ap_.a_ray = ray;
    rt_shootray(&ap_);
    collector_.segments = nullptr;
}

void OverlapQuery::shoot(const xrays &rays, std::vector<OverlapSegment> &out) {
    shoot(rays.ray, out);
    for (const zu_list *l = rays.l.forw; l != &rays.l; l = l->forw)
        shoot(reinterpret_cast<const xrays *>(l)->ray, out);
}

bool OverlapQuery::separating_normal(const btVector3 &o_min, const btVector3 &o_max,
                                     int32_t grid_radius, btVector3 &normal) {
    // Moving A by t changes the volume of the overlap at the rate G . t, where G is the integral
    // of A's outward normal over A's surface inside B; -G is the way out. Along rays parallel to
    // axis k, each end of a stretch inside both bodies that lies on A's surface is a crossing of
    // that surface: where the ray leaves A the normal's k component is positive, where it
    // enters A negative, and the crossings of one cell add up to G's k component over the cell.
    btVector3 lo = o_min * 1000.0, hi = o_max * 1000.0;
    for (int k = 0; k < 3; ++k)
        if (lo[k] > hi[k]) std::swap(lo[k], hi[k]);
    const int cells = std::max<int32_t>(grid_radius, 1) | 1;  // odd: a ray through the middle
    btVector3 g(0, 0, 0);
    double sampled_area = 0.0;
    std::vector<OverlapSegment> stretches;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const double di = (hi[i] - lo[i]) / cells, dj = (hi[j] - lo[j]) / cells;
        if (!(di > 0.0) || !(dj > 0.0)) continue;
        xray ray;
        std::memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        ray.r_dir[k] = 1.0;
        // From outside the overlap box: every stretch inside both bodies lies within it.
        ray.r_pt[k] = lo[k] - (hi[k] - lo[k]) - 1.0;
        double crossings = 0.0;
        for (int u = 0; u < cells; ++u) {
            for (int v = 0; v < cells; ++v) {
                ray.r_pt[i] = lo[i] + (u + 0.5) * di;
                ray.r_pt[j] = lo[j] + (v + 0.5) * dj;
                stretches.clear();
                shoot(ray, stretches);
                for (const OverlapSegment &s : stretches)
                    if (!s.gap) crossings += (s.second_body == kBodyA) - (s.first_body == kBodyA);
            }
        }
        g[k] = crossings * di * dj;
        sampled_area += cells * cells * di * dj;
    }
    // Less than one cell's crossing left over: the rays saw no surface of A inside B, or one
    // whose crossings cancel (A wholly inside B).
    if (!(sampled_area > 0.0) || g.length() < 0.5 * sampled_area / (3.0 * cells * cells)) return false;
    normal = -g.normalized();
    return true;
}

std::vector<OverlapSegment> OverlapTracer::trace(const db_full_path &path_a,
                                                 const db_full_path &path_b, const xray &centre,
                                                 const xrays &rays) const {
    std::vector<OverlapSegment> segments;
    OverlapQuery query(database, path_a, path_b);
    query.shoot(centre, segments);
    for (const zu_list *l = rays.l.forw; l != &rays.l; l = l->forw)
        query.shoot(reinterpret_cast<const xrays *>(l)->ray, segments);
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
    if (r < 0) zu_bomb("invalid argument");

    OverlapQuery query(tracer_->database, body_path(body_a), body_path(body_b));

    // Contact normal on B, pointing from B toward A (Bullet's convention): the way out of the
    // overlap that the geometry gives; where the rays see none, the last one of this pair, else
    // the direction from B's origin to A's.
    btVector3 n;
    if (!query.separating_normal(o_min, o_max, grid_radius_, n)) {
        if (has_normal_) {
            n = normal_body_a_ == body_a ? last_normal_ : -last_normal_;
        } else {
            n = body_a->getWorldTransform().getOrigin() - body_b->getWorldTransform().getOrigin();
            if (n.length2() < kTinySquared) n = btVector3(0, 0, 1);
            n.normalize();
        }
    }
    if (std::fabs(n.length() - 1.0) >= 0.001) zu_bomb("invalid argument");
    last_normal_ = n;
    normal_body_a_ = body_a;
    has_normal_ = true;

    // The disc of rays along n starts on B's side: each stretch inside both bodies runs from
    // A's surface (or from where it enters B) to B's surface, its length the depth along n. On
    // a ray where they do not overlap, the gap from B's surface to A's is a contact at that
    // distance, which lets the solver stop A before it goes in rather than after.
    xrays *rays = contact_rays(o_min, o_max, n, grid_radius_);
    std::vector<OverlapSegment> segments;
    query.shoot(*rays, segments);
    std::vector<Contact> contacts;
    for (const OverlapSegment &s : segments) {
        const btVector3 first(s.first[0], s.first[1], s.first[2]);
        const btVector3 second(s.second[0], s.second[1], s.second[2]);
        const double length = (second - first).length() / 1000.0;
        if (s.gap)
            contacts.push_back({first * 0.001, length});
        else
            contacts.push_back({second * 0.001, -length});
    }
    // Gaps wider than Bullet keeps contacts for are no contacts.
    const double reach = manifold_->getContactBreakingThreshold();
    contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                  [reach](const Contact &c) { return c.depth > reach; }),
                   contacts.end());
    for (const Contact &c : bearing_contacts(contacts, n))
        result->addContactPoint(n, c.point, c.depth);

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

#pragma once
// Embree's single-ray record for a ray of the benchmarks (origin and direction in doubles),
// over the whole line from its origin and holding no hit yet; and an occlusion query from a
// point along a direction, both with x, y, z members.

#include <embree3/rtcore.h>

#include <limits>

template <class Ray>
RTCRayHit embree_ray(const Ray &r) {
    RTCRayHit rh;
    rh.ray.org_x = (float)r.org[0], rh.ray.org_y = (float)r.org[1];
    rh.ray.org_z = (float)r.org[2];
    rh.ray.dir_x = (float)r.dir[0], rh.ray.dir_y = (float)r.dir[1];
    rh.ray.dir_z = (float)r.dir[2];
    rh.ray.tnear = 0;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.time = 0;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

// Whether anything of the scene lies along d from o (from 0 to infinity).
template <class Vec>
bool embree_occluded(RTCScene scene, const Vec &o, const Vec &d) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay r{o.x, o.y, o.z, 0.0f, d.x, d.y, d.z, 0.0f, std::numeric_limits<float>::infinity(),
             ~0u, 0, 0};
    rtcOccluded1(scene, &ctx, &r);
    return r.tfar < 0;
}

#pragma once
// Embree's single-ray record for a ray of the benchmarks (origin and direction in doubles),
// over the whole line from its origin and holding no hit yet.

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

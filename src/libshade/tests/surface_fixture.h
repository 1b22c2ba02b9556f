#pragma once
// Helpers of the surface shaders' tests: a ray's first partition handed to a callback, and a
// direct call of a region's render.

#include <functional>

#include "shade_fixture.h"

namespace surface_test {

inline std::function<void(struct application *, struct partition *)> &hit_callback() {
    static std::function<void(struct application *, struct partition *)> fn;
    return fn;
}

// The first hit goes to the callback; rays a shader shoots from there on are shaded as usual.
inline int call_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    auto fn = std::move(hit_callback());
    hit_callback() = nullptr;
    if (!fn) return Scene::shade_hit(ap, PartHeadp, segs);
    if (PartHeadp->pt_forw != PartHeadp) fn(ap, PartHeadp->pt_forw);
    return 1;
}

// Shoots one ray and hands its first partition to fn; false when the ray misses.
inline bool with_partition(Scene &scene, const double *pt, const double *dir,
                           std::function<void(struct application *, struct partition *)> fn) {
    bool hit = false;
    hit_callback() = [&](struct application *ap, struct partition *pp) {
        hit = true;
        fn(ap, pp);
    };
    struct application ap = scene.app(pt, dir);
    ap.a_hit = call_hit;
    rt_shootray(&ap);
    hit_callback() = nullptr;
    return hit;
}

// A shading record as viewshade hands it to a render, with the hit point and normal filled.
inline struct shadework shading_record(struct application *ap, struct partition *pp) {
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    sw.sw_hit = *pp->pt_inhit;
    shade_inputs(ap, pp, &sw, MFI_HIT | MFI_NORMAL);
    return sw;
}

inline struct mfuncs *mfuncs_of(struct region *rp) { return static_cast<struct mfuncs *>(rp->reg_mfuncs); }

}  // namespace surface_test

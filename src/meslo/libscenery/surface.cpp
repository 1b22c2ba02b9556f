// Render methods that colour the first surface a ray meets.

#include <scenery/camera.h>
#include <tracer/tie.h>

namespace {

// ---- normal: the engine's stored normal as a colour ----

void *render_normal_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *tri, void *) {
    return tri->user;
}

void render_normal_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_normal_hit, nullptr)) return;
    for (int k = 0; k < 3; ++k) pixel[k] = (hit.normal[k] + 1.0) / 2.0;
}

void render_normal_free(render_s *) {}

}  // namespace

extern "C" int32_t render_normal_init(render_s *render, const char *) {
    render->work = render_normal_work;
    render->free = render_normal_free;
    render->data = nullptr;
    return 0;
}

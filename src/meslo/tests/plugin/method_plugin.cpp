// A render-method plug-in for the registry's tests: "phong" painting (0.25, 0.5, 0.75); built
// with PLUGIN_NO_NAME it lacks "name", with PLUGIN_NO_INIT it lacks "init".

#include <scenery/camera.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

namespace {

[[maybe_unused]] void paint(render_s *, tie_instance_s *, tie_shot_ray_s *, fastf_t *pixel) {
    pixel[0] = 0.25;
    pixel[1] = 0.5;
    pixel[2] = 0.75;
}

[[maybe_unused]] void release(render_s *) {}

}  // namespace

extern "C" {

#ifndef PLUGIN_NO_NAME
PLUGIN_EXPORT char name[] = "phong";
#endif

#ifndef PLUGIN_NO_INIT
PLUGIN_EXPORT int32_t init(render_s *render, const char *) {
    render->work = paint;
    render->free = release;
    render->data = nullptr;
    return 0;
}
#endif
}

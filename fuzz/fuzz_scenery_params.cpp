// The triangle-engine renderer's method set-up: the input's first line names a render method
// and the rest is its parameter text; the method is set up on a two-triangle engine and renders
// a 4 x 4 tile. The whole input, padded, is also handed to the message-driven load.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <tracer/tie.h>
#include <zu/malloc.h>

namespace {

struct Scene {
    Scene() {
        for (auto &a : attrs) a = {};
        for (int i = 0; i < 2; ++i) {
            memset(&meshes[i], 0, sizeof(meslo_mesh_s));
            meshes[i].attributes = &attrs[i];
            attrs[i].color[i] = 1;
            attrs[i].ior = 1;
        }
        attrs[1].emission = 2;
        double v[6][3] = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {-1, 2, -1}, {1, 2, 1}, {-1, 2, 1}};
        tie_init_double(&tie, 2, TIE_KDTREE_MIDPOINT);
        double *t0[3] = {v[0], v[1], v[2]};
        double *t1[3] = {v[3], v[4], v[5]};
        tie_push_double(&tie, t0, 1, &meshes[0], 0);
        tie_push_double(&tie, t1, 1, &meshes[1], 0);
        tie_prep_double(&tie);
        memset(&camera, 0, sizeof(camera));
        render_camera_init(&camera, 1);
        camera.eye[1] = -5;
        camera.field_of_view = 30;
        camera.width = camera.height = 4;
        render_camera_prep(&camera);
    }
    tie_instance_s tie{};
    meslo_mesh_s meshes[2];
    meslo_mesh_attributes_s attrs[2];
    render_camera_s camera;
};

Scene &scene() {
    static Scene s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    Scene &s = scene();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t eol = text.find('\n');
    const std::string name = text.substr(0, eol);
    const bool has_params = eol != std::string::npos;
    const std::string params = has_params ? text.substr(eol + 1) : std::string();
    // Path tracing costs its sample count per pixel: keep runs short.
    if (name.compare(0, 4, "path") == 0 && has_params && atoi(params.c_str()) > 64) return 0;

    for (auto &m : s.meshes) m.flags = 0;
    render_s &render = s.camera.render;
    render_normal_init(&render, nullptr);
    render.tie = &s.tie;
    render_shader_init(&render, name.c_str(), has_params ? params.c_str() : nullptr);
    tienet_buffer_s buffer{nullptr, 0, 0};
    render_camera_tile_s tile = {0, 0, 4, 4, static_cast<uint16_t>(size % 2), 0};
    render_camera_render(&s.camera, &s.tie, &tile, &buffer);
    zu_free(buffer.bytes, "tienet buffer size");
    render.free(&render);

    // The load message: at least the format byte, the count and a terminated name.
    std::vector<uint8_t> message(size + 16, 0);
    memcpy(message.data(), data, size);
    tie_instance_s tie{};
    slave_load(&tie, message.data());
    return 0;
}

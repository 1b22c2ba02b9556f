// The triangle-engine renderer at work: writes a database of two boxes (a red BoT and a green
// ARB8), loads its regions into the triangle engine, renders a 256 x 256 tile with the chosen
// render method on every core and writes the picture as a PNG file.
//
//   scenery_demo [-h] [-m method] [-p parameters] [-o file.png]

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <tracer/prim/bot.h>
#include <tracer/tie.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/malloc.h>

namespace {

// Writes a throwaway database, loads its two regions into one triangle engine and renders them
// through a camera into a memory buffer that becomes a PNG file. main drives the steps in a fixed
// order: the database is closed before load_g reads it, and the camera is prepared before its
// render method is replaced. Camera, tile and PNG rows share kSize, so they agree on the picture's
// size.
constexpr int kSize = 256;

// The built-in render methods and the parameter text each one's set-up takes.
struct MethodParams {
    const char *method;
    const char *params;  // null: the method takes none
};
// Serves the help text alone: a name given with -m is not looked up here but goes straight to
// render_shader_init.
constexpr MethodParams kMethods[] = {
    {"component", nullptr},
    {"cut", "\"#(x y z) #(x y z)\": cut origin, then cut direction"},
    {"depth", nullptr},
    {"flat", nullptr},
    {"flos", "\"#(x y z)\": the viewpoint"},
    {"grid", nullptr},
    {"normal", nullptr},
    {"path", "samples: paths per pixel"},
    {"phong", nullptr},
    {"spall", "\"(x y z) (x y z) angle\": spall origin, direction and cone angle"},
    {"surfel", "any text"},
};

void usage(FILE *to) {
    fprintf(to,
            "usage: scenery_demo [-h] [-m method] [-p parameters] [-o file.png]\n"
            "methods (default flat) and their -p parameters:\n");
    for (const MethodParams &m : kMethods)
        fprintf(to, "  %-10s %s\n", m.method, m.params ? m.params : "none");
}

void add_region(rt_wdb *w, const char *region, const char *solid, const unsigned char *rgb) {
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember(solid, &members, nullptr, WMOP_UNION);
    mk_comb(w, region, &members, 1, nullptr, nullptr, rgb, 1000, 0, 0, 100, 0, 0, 0);
}

// The regions are written only once both solids are, since each refers to its solid by name; the
// database is closed on either path.
bool write_two_boxes(const std::string &path) {
    rt_wdb *w = wdb_fopen(path.c_str());
    if (!w) return false;
    fastf_t verts[24];
    // The bits of k pick the corner: bit 0 gives x, bit 1 y and bit 2 z, so k = 5 is (-500, -500,
    // 500). The face list relies on this numbering.
    for (int k = 0; k < 8; ++k) {
        verts[3 * k + 0] = (k & 1) ? -500 : -1500;
        verts[3 * k + 1] = (k & 2) ? 500 : -500;
        verts[3 * k + 2] = (k & 4) ? 500 : -500;
    }
    // Twelve outward faces, two per side.
    const int faces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                           2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    // The corners run around the z = -500 face and then, in the same order, around the z = 500
    // face, unlike the bit order above.
    const fastf_t arb[24] = {500, -500, -500, 1500, -500, -500, 1500, 500, -500, 500, 500, -500,
                             500, -500, 500,  1500, -500, 500,  1500, 500, 500,  500, 500, 500};
    const unsigned char red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    // RT_BOT_CCW has to match the winding of faces: the first one, 0 2 3, has its normal along -z,
    // out of the box's underside.
    const bool ok = mk_bot(w, "red.s", RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, verts, faces, nullptr,
                           nullptr) == 0 &&
                    mk_arb8(w, "green.s", arb) == 0;
    if (ok) {
        add_region(w, "red.r", "red.s", red);
        add_region(w, "green.r", "green.s", green);
    }
    wdb_close(w);
    return ok;
}

bool write_png(const char *path, const unsigned char *pixels) {
    FILE *fp = fopen(path, "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so a
    // write that fails at a later row takes the same clean-up as a failed allocation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < kSize; row++)
        png_write_row(png, const_cast<png_bytep>(pixels + 3 * static_cast<size_t>(row) * kSize));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    return fclose(fp) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string method = "flat", out = "scenery_demo.png";
    const char *params = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        const bool takes_value =
            !strcmp(argv[i], "-m") || !strcmp(argv[i], "-p") || !strcmp(argv[i], "-o");
        if (!takes_value || i + 1 == argc) {
            usage(stderr);
            return 1;
        }
        // Stepping i consumes the value, so the option is now argv[i - 1]. Its second letter tells
        // the three apart because the exact match above let no other word through.
        const char *value = argv[++i];
        if (argv[i - 1][1] == 'm')
            method = value;
        else if (argv[i - 1][1] == 'p')
            params = value;
        else
            out = value;
    }

    char dir[] = "/tmp/scenery_demoXXXXXX";
    if (!mkdtemp(dir)) {
        perror("scenery_demo");
        return 1;
    }
    const std::string db = std::string(dir) + "/boxes.g";
    if (!write_two_boxes(db)) {
        fprintf(stderr, "scenery_demo: cannot write %s\n", db.c_str());
        return 1;
    }
    tie_instance_s tie{};
    meslo_mesh_s *meshes = nullptr;
    const char *names[2] = {"red.r", "green.r"};
    const int loaded = load_g(&tie, db.c_str(), 2, names, &meshes);
    // The file goes first because rmdir takes only an empty directory.
    unlink(db.c_str());
    rmdir(dir);
    if (loaded != 0) return 1;

    render_camera_s camera;
    memset(&camera, 0, sizeof(camera));
    render_camera_init(&camera, 0);
    camera.eye[1] = -10;
    camera.field_of_view = 20;
    camera.width = camera.height = kSize;
    camera.render.tie = &tie;
    render_camera_prep(&camera);
    // Switch away from the camera's first method; a set-up that refuses its parameters
    // changes nothing, so the render is left without a method.
    camera.render.free(&camera.render);
    // A null work is how the code below recognises a set-up that returned 0 yet installed nothing,
    // so the first method's pointer must not survive.
    camera.render.work = nullptr;
    camera.render.free = nullptr;
    camera.render.data = nullptr;
    int status = 0;
    if (render_shader_init(&camera.render, method.c_str(), params) != 0) {
        status = 1;
    } else if (!camera.render.work) {
        fprintf(stderr, "scenery_demo: the %s method was not set up: it needs -p parameters\n",
                method.c_str());
        usage(stderr);
        status = 1;
    } else {
        tienet_buffer_s buffer{nullptr, 0, 0};
        render_camera_tile_s tile = {0, 0, kSize, kSize, RENDER_CAMERA_BIT_DEPTH_24, 0};
        render_camera_render(&camera, &tie, &tile, &buffer);
        // The pixels follow a header as large as the tile structure; at 24 bits each they fill 256
        // * 256 * 3 = 196608 bytes.
        if (!write_png(out.c_str(), buffer.bytes + sizeof(tile))) {
            fprintf(stderr, "scenery_demo: cannot write %s\n", out.c_str());
            status = 1;
        } else {
            printf("%s: %s\n", method.c_str(), out.c_str());
        }
        zu_free(buffer.bytes, "tienet buffer size");
        camera.render.free(&camera.render);
    }
    render_camera_free(&camera);
    meslo_free_meshes(meshes);
    tie_free_double(&tie);
    return status;
}

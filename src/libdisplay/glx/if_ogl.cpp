// The framebuffer "/dev/ogl".

#include "ogl_private.h"

namespace {

fb_impl make_template() {
    fb_impl f{};
    f.type_magic = FB_OGL_MAGIC;
    f.open = [](struct fb *, const char *, int, int) { return -1; };
    f.type = "Silicon Graphics OpenGL";
    f.max_width = 8192;
    f.max_height = 8192;
    f.name = "/dev/ogl";
    f.width = 512;
    f.height = 512;
    f.selfd = -1;
    f.fd = -1;
    f.xzoom = f.yzoom = 1;
    f.xcenter = f.ycenter = 256;
    f.poll_rate = 50000;
    return f;
}

fb_impl ogl_impl = make_template();

}  // namespace

struct fb ogl_interface = {&ogl_impl};

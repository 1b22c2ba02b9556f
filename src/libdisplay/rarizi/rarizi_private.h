#pragma once
// The software rasteriser's records, shared by its display manager and its framebuffer.

#include <GL/osmesa.h>
#include <display/dm.h>
#include <display/fb.h>

#include <cstddef>

struct zview;

namespace rarizi {
class FontAtlas;
}

/** Type magic of the "/dev/rarizi" framebuffer. */
#define FB_RARIZI_MAGIC 0x51474642U

/** The public variables: recorded event types. */
struct dm_swvars {
    int devmotionnotify;
    int devbuttonpress;
    int devbuttonrelease;
};

/** The private variables. The drawing code relies on the first and third fields. */
struct rarizi_vars {
    struct zview *v;            /**< the view whose window size gives the buffer size */
    OSMesaContext ctx;          /**< the off-screen context */
    unsigned char *os_b;        /**< RGBA colour buffer, rows bottom to top */
    rarizi::FontAtlas *fs;      /**< glyph cache, made on the first configuration */
    int fontNormal;             /**< font id, -1 when no font is loaded */
    size_t os_b_size;           /**< bytes held by the colour buffer */
    struct zview *own_view;     /**< the view made at open when none was given */
};

/** The framebuffer template, exported through fb_plugin_info. */
extern struct fb rarizi_interface;

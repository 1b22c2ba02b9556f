#pragma once
// Library-internal: the built-in framebuffer templates, the registry of framebuffer back-ends
// and shared helpers of the framebuffer code.

#include <display/fb.h>
#include <zu/bomb.h>

#include <map>
#include <string>

// The built-in templates (their tables hold magic 0 until fb_open copies them).
extern struct fb null_interface;
// The debug template is also what the text back-end hands to the scan as its framebuffer.
extern DM_EXPORT struct fb debug_interface;
extern struct fb disk_interface;
extern struct fb memory_interface;
extern struct fb stack_interface;
// The remote template, chosen for device names of digits or with a ":".
extern struct fb *remote_interface;

// Device name -> template framebuffer, in byte order of the names; filled while the library
// loads, read-only afterwards.
std::map<std::string, struct fb *> &fb_registry();

// The first registered template whose device name, after its "/dev/" prefix, begins with
// `type`; null when none.
struct fb *fb_registry_find_type(const char *type);

// A template table with the fields every built-in back-end shares: the given type magic,
// description and device name, 512 x 512 (max 8192 x 8192), no descriptors, zoom 1, centre
// (256, 256), no page loaded, the null answers for the existing-window slots.
fb_impl fb_builtin_template(uint32_t type_magic, const char *type, const char *name);

// Pixels from (x, y) to the end of the image, or -1 for a position outside it.
int64_t fb_pixels_left(const fb_impl *f, int x, int y);

// Logs the four description lines of a built-in back-end's help: its template's type, the
// framebuffer's device name, the template's largest and default sizes.
void fb_describe(const fb_impl *tmpl, const char *device);

// Where a picture of pw x ph pixels lands on a framebuffer of W x H: the columns and rows that
// reach it from the file offsets on (never negative), or off_screen when the screen offsets put
// it wholly outside.
struct fb_placement {
    int xout = 0, yout = 0;
    bool off_screen = false;
};
fb_placement fb_place(int W, int H, int pw, int ph, int file_xoff, int file_yoff, int scr_xoff,
                      int scr_yoff, int inverse);

// Centres the view on a load of xout x yout pixels and zooms it to fill the framebuffer; a
// count of zero zooms by 1.
void fb_zoom_to(struct fb *ifp, int W, int H, int xout, int yout, int scr_xoff, int scr_yoff,
                int inverse);

// Draws `ny` rows of a picture held bottom row first at `rows`, `row_bytes` apart: in blocks of
// `block_lines` rows of `pw` pixels through writerect at (scr_xoff, scr_yoff) when block_lines
// is at least 1, else row by row, `nx` pixels each at x = max(scr_xoff, 0), upwards from
// scr_yoff or, with `inverse`, downwards from H + scr_yoff - 1. Short transfers are reported
// into `result` under the name `tag`.
void fb_draw_rows(struct fb *ifp, const unsigned char *rows, size_t row_bytes, int pw, int nx,
                  int ny, int block_lines, int scr_xoff, int scr_yoff, int H, int inverse,
                  const char *tag, struct zu_vls *result);

// Ends the process unless the framebuffer's table carries FB_MAGIC.
#define FB_CK_FB(_ifp) ZU_CK_MAGIC((_ifp) ? (_ifp)->i : nullptr, FB_MAGIC, "FB")

// Writes a dirty loaded page back; 0, or the negative result of the write.
int fb_page_writeback(struct fb *ifp);

#pragma once
// What an "X" display hands to the "/dev/X" framebuffer it opens over its window, and the
// framebuffer's template.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <display/fb.h>

/** The platform data of an "X" display's window (inside an fb_platform_specific record). */
struct X24_fb_info {
    Display *dpy;       /**< the display's connection */
    Drawable d;         /**< the display's pixmap, where pictures are put */
    Window win;         /**< the display's window, which holds the cursor */
    Colormap cmap;      /**< the display's colormap */
    XVisualInfo *vip;   /**< the display's visual */
    GC gc;              /**< the display's graphics context */
};

/** The "/dev/X" framebuffer template. */
extern struct fb X24_interface;

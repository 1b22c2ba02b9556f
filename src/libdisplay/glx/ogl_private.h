#pragma once
// The OpenGL X11 back-end's records, shared by its display manager and its framebuffer.

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <display/dm.h>
#include <display/fb.h>

/** Type magic of the "/dev/ogl" framebuffer's platform record. */
#define FB_OGL_MAGIC 0x584F4642U

/** The public window-system variables of an "ogl" display. */
struct dm_glxvars {
    Display *dpy;
    Window win;
    void *top;           /**< Tk window the drawing window was made under (itself when top-level) */
    void *tkwin;         /**< the Tk drawing window */
    int depth;           /**< depth-buffer bits of the chosen visual */
    Colormap cmap;
    XVisualInfo *vip;
    XFontStruct *fontstruct;
    int devmotionnotify;
    int devbuttonpress;
    int devbuttonrelease;
};

/** The private drawing-context variables. */
struct pogl_vars {
    GLXContext glxc;
    GLuint fontOffset;   /**< first of the 128 glyph lists */
    int is_direct;
    void *bound;         /**< the thread's OpenGL context when this one was last bound */
};

/** What a display hands to the framebuffer it opens over its window. */
struct ogl_fb_info {
    Display *dpy;
    Window win;
    Colormap cmap;
    XVisualInfo *vip;
    GLXContext glc;
    int double_buffer;
    int soft_cmap;
};

/** The framebuffer template, exported through fb_plugin_info. */
extern struct fb ogl_interface;

#pragma once
// The records of an "X" display: its connection variables (printed through the internal-variable
// slot), its drawing state and its settable variables.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zn/defines.h>

/** The connection variables of an "X" display. */
struct dm_Xvars {
    Display *dpy;           /**< the X display of the top-level window */
    Window win;             /**< the X window of tkwin */
    void *top;              /**< the top-level Tk window */
    void *tkwin;            /**< the display's own Tk window */
    int depth;              /**< depth of the chosen visual */
    Colormap cmap;          /**< colormap made for the chosen visual */
    XVisualInfo *vip;       /**< the chosen visual */
    XFontStruct *fontstruct;  /**< the current text font */
    int devmotionnotify;    /**< dial-and-button motion event type (36 when none) */
    int devbuttonpress;     /**< its button presses (36 when none) */
    int devbuttonrelease;   /**< its button releases (36 when none) */
};

/** The drawing state of an "X" display. */
struct x_vars {
    GC gc;
    Pixmap back_pixmap;
    fastf_t *cur_mat;        /**< model_mat or display_mat */
    mat_t model_mat;
    mat_t display_mat;
    int true_color;
    unsigned long back_pixel;
    unsigned long fore_pixel;
    unsigned long cube_pixels[216];
    double px_per_mm_x;
    double px_per_mm_y;
};

/** The settable variables of an "X" display. */
struct X_mvars {
    int zclip;
    double bound;
    int useBound;
};

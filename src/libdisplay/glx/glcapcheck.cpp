// glcapcheck: tells, in a process of its own, whether an X11 display can give an OpenGL (GLX)
// rendering context in a window. It prints nothing; the exit status names the first step that
// failed:
//   0 every step succeeded      2 the display does not open      3 no GLX extension
//   4 no usable visual          5 no context                     6 no window
//   7 the context cannot be made current on the window
// Usage: glcapcheck [display name]   (an empty name means the default display)

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace {

// The visual of the default screen that supports OpenGL in RGBA with the greatest depth, the
// first of equals; a copy the caller frees, or null.
XVisualInfo *choose_visual(Display *dpy) {
    XVisualInfo tmpl;
    std::memset(&tmpl, 0, sizeof(tmpl));
    int count = 0;
    XVisualInfo *list = XGetVisualInfo(dpy, VisualNoMask, &tmpl, &count);
    if (!list) return nullptr;
    const int screen = DefaultScreen(dpy);
    XVisualInfo *best = nullptr;
    for (int k = 0; k < count; k++) {
        XVisualInfo *vi = &list[k];
        if (vi->screen != screen) continue;
        int use_gl = 0, rgba = 0;
        if (glXGetConfig(dpy, vi, GLX_USE_GL, &use_gl) != 0 || !use_gl) continue;
        if (glXGetConfig(dpy, vi, GLX_RGBA, &rgba) != 0 || !rgba) continue;
        if (!best || vi->depth > best->depth) best = vi;
    }
    XVisualInfo *copy = nullptr;
    if (best) {
        copy = static_cast<XVisualInfo *>(std::malloc(sizeof(XVisualInfo)));
        if (copy) *copy = *best;
    }
    XFree(list);
    return copy;
}

int probe(const char *name) {
    Display *dpy = XOpenDisplay(name);
    if (!dpy) return 2;
    int error_base = 0, event_base = 0;
    if (!glXQueryExtension(dpy, &error_base, &event_base)) {
        XCloseDisplay(dpy);
        return 3;
    }
    XVisualInfo *vi = choose_visual(dpy);
    if (!vi) {
        XCloseDisplay(dpy);
        return 4;
    }
    int status = 0;
    Window win = 0;
    Colormap cmap = 0;
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    if (!ctx) {
        status = 5;
    } else {
        const int screen = DefaultScreen(dpy);
        const Window root = RootWindow(dpy, screen);
        cmap = XCreateColormap(dpy, root, vi->visual, AllocNone);
        XSetWindowAttributes attrs;
        std::memset(&attrs, 0, sizeof(attrs));
        attrs.background_pixel = BlackPixel(dpy, screen);
        attrs.border_pixel = BlackPixel(dpy, screen);
        attrs.colormap = cmap;
        win = XCreateWindow(dpy, root, 0, 0, 1, 1, 0, vi->depth, InputOutput, vi->visual,
                            CWBackPixel | CWBorderPixel | CWColormap, &attrs);
        if (!win) {
            status = 6;
        } else {
            XSync(dpy, False);
            if (!glXMakeCurrent(dpy, win, ctx))
                status = 7;
            else
                glXMakeCurrent(dpy, None, nullptr);
        }
    }
    if (win) XDestroyWindow(dpy, win);
    if (ctx) glXDestroyContext(dpy, ctx);
    if (cmap) XFreeColormap(dpy, cmap);
    std::free(vi);
    XCloseDisplay(dpy);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const char *name = (argc > 1 && argv[1] && argv[1][0]) ? argv[1] : nullptr;
    return probe(name);
}

// Display-manager objects: one open display manager with its framebuffer, a framebuffer server
// and observers, as a Tcl command; with the display-side commands and packages.

#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tclbind_private.h"
#include <display/dm.h>
#include <display/fb.h>
#include <zn/encdec.h>
#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/malloc.h>

extern "C" {
// This element is the list head. Opened objects are linked in behind it through their l member,
// and dmo_open_tcl walks them to print names and to find duplicates.
struct dm_obj dm_obj_list;
}

namespace {

using riravu::help_alias;

dm_impl *impl(dm_obj *o) { return o->dm->i; }

int set_result(Tcl_Interp *interp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so results beyond 1023 characters are cut. It returns TCL_OK so
// that a getter can end with a single return statement. The format attribute on the declaration
// lets the compiler check the arguments.
int set_result(Tcl_Interp *interp, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Tcl_AppendResult(interp, buf, static_cast<char *>(nullptr));
    return TCL_OK;
}

int fail(Tcl_Interp *interp, const std::string &text) {
    Tcl_AppendResult(interp, text.c_str(), static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// Accepts text that merely starts with an integer: "12px" gives 12. Callers that need a range test
// it themselves.
bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }

// One "%d" get/set subcommand: getter, setter (returns the value handed back) and messages.
struct IntRow {
    // Also serves as the help topic shown when the word count is neither 2 nor 3.
    const char *topic;
    int (*get)(dm_obj *);
    // The return value becomes the Tcl status, so a setter whose underlying call returns something
    // else has to supply TCL_OK itself.
    int (*set)(dm_obj *, int);
    const char *bad;  // prefix before word 2
};

// The word count selects the action: "obj light" has 2 words and reads the value, "obj light 1"
// has 3 and sets it. A bad number is reported before the setter runs, so the old value stays.
int int_get_set(dm_obj *o, int argc, const char **argv, const IntRow &r) {
    Tcl_Interp *interp = o->interp;
    if (argc == 2) return set_result(interp, "%d", r.get(o));
    if (argc == 3) {
        int v;
        if (!read_int(argv[2], &v)) return fail(interp, std::string(r.bad) + argv[2] + "\n");
        return r.set(o, v);
    }
    help_alias(interp, r.topic, argv[1]);
    return TCL_ERROR;
}

// Gives each handler the signature that the command table expects. The data pointer is the dm_obj
// that dmo_dispatch passes through zu_cmd.
#define DMO(name) int name(void *data, int argc, const char **argv)
// The cast to void keeps handlers that do not use interp free of unused-variable warnings.
#define OBJ auto *o = static_cast<dm_obj *>(data); Tcl_Interp *interp = o->interp; (void)interp

int rgb_get_set(dm_obj *o, int argc, const char **argv, const char *topic, bool bg) {
    Tcl_Interp *interp = o->interp;
    if (argc == 2) {
        // The background is kept as an array of colours, and reading reports its first entry.
        const unsigned char *c = bg ? impl(o)->bg[0] : impl(o)->fg;
        return set_result(interp, "%d %d %d", c[0], c[1], c[2]);
    }
    if (argc == 3) {
        int rgb[3];
        if (!riravu::parse_rgb(argv[2], rgb)) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "bad rgb color - %s\n", argv[2]);
            return fail(interp, buf);
        }
        const auto r = static_cast<unsigned char>(rgb[0]), g = static_cast<unsigned char>(rgb[1]),
                   b = static_cast<unsigned char>(rgb[2]);
        // The background call takes two colours, and both get the same value here. The casts
        // narrow each component to the byte range of 0 to 255.
        return bg ? dm_set_bg(o->dm, r, g, b, r, g, b) : dm_set_fg(o->dm, r, g, b, 1, 1.0);
    }
    help_alias(interp, topic, argv[1]);
    return TCL_ERROR;
}

DMO(dmo_bg) { return rgb_get_set(static_cast<dm_obj *>(data), argc, argv, "dm_bg", true); }
DMO(dmo_fg) { return rgb_get_set(static_cast<dm_obj *>(data), argc, argv, "dm_fg", false); }

DMO(dmo_bounds) {
    OBJ;
    dm_impl *d = impl(o);
    if (argc == 2)
        return set_result(interp, "%g %g %g %g %g %g", d->clipmin[0], d->clipmax[0],
                          d->clipmin[1], d->clipmax[1], d->clipmin[2], d->clipmax[2]);
    // One word holds all six numbers as min and max pairs for x, y and z, so a script has to quote
    // it or build it as a list. Fewer than six leave the old bounds untouched, because they are
    // stored only after the whole read succeeds.
    if (argc == 3) {
        double b[6];
        if (std::sscanf(argv[2], "%lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3], &b[4],
                        &b[5]) != 6)
            return fail(interp, std::string("dmo_bounds: invalid bounds - ") + argv[2] + "\n");
        d->clipmin[0] = b[0];
        d->clipmax[0] = b[1];
        d->clipmin[1] = b[2];
        d->clipmax[1] = b[3];
        d->clipmin[2] = b[4];
        d->clipmax[2] = b[5];
        // The bound shrinks when the upper z limit goes beyond 2047: a limit of 4094 gives 2047 /
        // 4094 = 0.5, while 2047 or less gives 1.0. It has to follow the new b[5], so it is set
        // after the bounds.
        dm_set_bound(o->dm, b[5] <= 2047.0 ? 1.0 : 2047.0 / b[5]);
        return TCL_OK;
    }
    help_alias(interp, "dm_bounds", argv[1]);
    return TCL_ERROR;
}

const IntRow kDebug = {"dm_debug", [](dm_obj *o) { return dm_get_debug(o->dm); },
                       [](dm_obj *o, int v) { return dm_set_debug(o->dm, v); },
                       "dmo_debug: invalid debug level - "};
// The comma operator discards the setter's return value and reports TCL_OK; several rows below do
// the same. kDebug differs in that it passes the return value of dm_set_debug on as the Tcl
// status.
const IntRow kDepthMask = {"dm_depthMask", [](dm_obj *o) { return impl(o)->depth_mask; },
                           [](dm_obj *o, int v) { return (void)dm_set_depth_mask(o->dm, v), TCL_OK; },
                           "dmo_depthMask: invalid depthMask value - "};
const IntRow kLight = {"dm_light", [](dm_obj *o) { return dm_get_light(o->dm); },
                       [](dm_obj *o, int v) { return (void)dm_set_light(o->dm, v), TCL_OK; },
                       "dmo_light: invalid light value - "};
// This mode is a plain field with no setter call, so a new value is just stored; kClearAfter works
// the same way.
const IntRow kPerspective = {"dm_perspective", [](dm_obj *o) { return impl(o)->perspective; },
                             [](dm_obj *o, int v) {
                                 impl(o)->perspective = v;
                                 return TCL_OK;
                             },
                             "dmo_perspective: invalid perspective mode - "};
const IntRow kClearAfter = {"dm_clearBufferAfter",
                            [](dm_obj *o) { return impl(o)->clear_buffer_after; },
                            [](dm_obj *o, int v) {
                                impl(o)->clear_buffer_after = v;
                                return TCL_OK;
                            },
                            "dmo_clearBufferAfter: invalid clearBufferAfter value - "};
const IntRow kTransparency = {"dm_transparency",
                              [](dm_obj *o) { return dm_get_transparency(o->dm); },
                              [](dm_obj *o, int v) { return (void)dm_set_transparency(o->dm, v), TCL_OK; },
                              "dmo_transparency: invalid transparency value - "};
const IntRow kZbuffer = {"dm_zbuffer", [](dm_obj *o) { return dm_get_zbuffer(o->dm); },
                         [](dm_obj *o, int v) { return (void)dm_set_zbuffer(o->dm, v), TCL_OK; },
                         "dmo_zbuffer: invalid zbuffer value - "};
const IntRow kZclip = {"dm_zclip", [](dm_obj *o) { return dm_get_zclip(o->dm); },
                       [](dm_obj *o, int v) { return (void)dm_set_zclip(o->dm, v), TCL_OK; },
                       "dmo_zclip: invalid zclip value - "};

DMO(dmo_debug) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kDebug); }
DMO(dmo_depth_mask) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kDepthMask); }
DMO(dmo_light) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kLight); }
DMO(dmo_perspective) {
    return int_get_set(static_cast<dm_obj *>(data), argc, argv, kPerspective);
}
DMO(dmo_clear_after) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kClearAfter); }
DMO(dmo_transparency) {
    return int_get_set(static_cast<dm_obj *>(data), argc, argv, kTransparency);
}
DMO(dmo_zbuffer) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kZbuffer); }
DMO(dmo_zclip) { return int_get_set(static_cast<dm_obj *>(data), argc, argv, kZclip); }

DMO(dmo_linestyle) {
    OBJ;
    if (argc == 2) return set_result(interp, "%d", impl(o)->linestyle);
    if (argc == 3) {
        int v;
        // The order of the tests matters: v is compared only after read_int has filled it. Styles
        // 0 and 1 are accepted.
        if (!read_int(argv[2], &v) || v < 0 || v > 1) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "bad linestyle - %s\n", argv[2]);
            return fail(interp, buf);
        }
        // Width and style are set by one call, so the current width is passed along to keep it.
        // dmo_linewidth does the reverse.
        return dm_set_line_attr(o->dm, impl(o)->linewidth, v);
    }
    help_alias(interp, "dm_linestyle", argv[1]);
    return TCL_ERROR;
}

DMO(dmo_linewidth) {
    OBJ;
    if (argc == 2) return set_result(interp, "%d", impl(o)->linewidth);
    if (argc == 3) {
        int v;
        // Widths from 0 to 20 are accepted, both ends included.
        if (!read_int(argv[2], &v) || v < 0 || v > 20) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "bad linewidth - %s\n", argv[2]);
            return fail(interp, buf);
        }
        return dm_set_line_attr(o->dm, v, impl(o)->linestyle);
    }
    help_alias(interp, "dm_linewidth", argv[1]);
    return TCL_ERROR;
}

DMO(dmo_logfile) {
    OBJ;
    if (argc == 2) return set_result(interp, "%s", zu_vls_addr(&impl(o)->logfile));
    if (argc == 3) return dm_logfile(o->dm, argv[2]);
    help_alias(interp, "dm_debug", argv[1]);
    return TCL_ERROR;
}

DMO(dmo_configure) {
    OBJ;
    if (argc != 2) {
        help_alias(interp, "dm_configure", argv[1]);
        return TCL_ERROR;
    }
    const int rc = dm_configure_win(o->dm, 0);
    // The framebuffer has to match the window, so it is resized after dm_configure_win, when the
    // width and height are up to date. Without a framebuffer this step is skipped, and the status
    // of the window step is returned either way.
    if (o->fbs.fbs_fb)
        fb_configure_window(o->fbs.fbs_fb, dm_get_width(o->dm), dm_get_height(o->dm));
    return rc;
}

DMO(dmo_get_aspect) {
    OBJ;
    if (argc != 2) {
        help_alias(interp, "dm_getaspect", argv[1]);
        return TCL_ERROR;
    }
    return set_result(interp, "%g", impl(o)->aspect);
}

DMO(dmo_get_labels_hook) {
    OBJ;
    if (argc != 2) {
        help_alias(interp, "dm_getDrawLabelsHook", argv[1]);
        return TCL_ERROR;
    }
    // Both pointers are printed with %p, the form that dmo_set_labels_hook reads back.
    return set_result(interp, "%p %p", o->draw_labels_hook, o->draw_labels_data);
}

DMO(dmo_set_labels_hook) {
    OBJ;
    if (argc != 4) {
        help_alias(interp, "dm_setDrawLabelsHook", argv[1]);
        return TCL_ERROR;
    }
    void *hook = nullptr, *hdata = nullptr;
    // Both words are parsed into locals first, so a bad second word cannot leave a new hook paired
    // with old data. On failure the hook is cleared rather than kept, and the result is reset so
    // that only this message remains.
    if (std::sscanf(argv[2], "%p", &hook) != 1 || std::sscanf(argv[3], "%p", &hdata) != 1) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, argv[1], ": failed to set the drawLabels hook",
                         static_cast<char *>(nullptr));
        o->draw_labels_hook = nullptr;
        return TCL_ERROR;
    }
    o->draw_labels_hook = hook;
    o->draw_labels_data = hdata;
    return TCL_OK;
}

DMO(dmo_flush) {
    (void)argc, (void)argv;
    auto *o = static_cast<dm_obj *>(data);
    // A display type may leave this entry null; the subcommand then does nothing and still
    // succeeds. dmo_sync follows the same rule.
    if (impl(o)->flush) impl(o)->flush(o->dm);
    return TCL_OK;
}

DMO(dmo_sync) {
    (void)argc, (void)argv;
    auto *o = static_cast<dm_obj *>(data);
    if (impl(o)->sync) impl(o)->sync(o->dm);
    return TCL_OK;
}

DMO(dmo_listen) {
    OBJ;
    // The check comes before the word count, so even asking for the port fails while no
    // framebuffer is open.
    if (!o->fbs.fbs_fb) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%s listen: framebuffer not open!\n", argv[0]);
        return fail(interp, buf);
    }
    if (argc == 2) return set_result(interp, "%d", o->fbs.fbs_listener.fbsl_port);
    if (argc == 3) {
        int port;
        if (!read_int(argv[2], &port))
            return fail(interp, std::string("listen: bad value - ") + argv[2] + "\n");
        // A negative port stops the server. Zero or more installs the hooks first and then opens,
        // so that they are in place when the listener starts.
        if (port < 0) {
            fbs_close(&o->fbs);
        } else {
            riravu::fbs_install_hooks(&o->fbs);
            fbs_open(&o->fbs, port);
        }
        // Reports the port stored in the listener after the call rather than the number asked for,
        // so a script sees what was really recorded.
        return set_result(interp, "%d", o->fbs.fbs_listener.fbsl_port);
    }
    help_alias(interp, "dm_listen", argv[1]);
    return TCL_ERROR;
}

DMO(dmo_loadmat) {
    OBJ;
    if (argc != 4) {
        help_alias(interp, "dm_loadmat", argv[1]);
        return TCL_ERROR;
    }
    mat_t m;
    if (zn_decode_mat(m, argv[2]) != 16) return TCL_ERROR;
    int eye;
    if (!read_int(argv[3], &eye)) return fail(interp, std::string("bad eye value - ") + argv[3]);
    // The matrix is remembered only after both words were read, so a bad eye value leaves the
    // stored one unchanged.
    std::memcpy(o->view_matrix, m, sizeof(mat_t));
    return dm_loadmatrix(o->dm, m, eye);
}

DMO(dmo_observer) {
    OBJ;
    if (argc < 3) {
        help_alias(interp, "dm_observer", argv[1]);
        return TCL_ERROR;
    }
    // Drops the object name and "observer", so the observer code sees its own subcommand as word
    // 0. The list belongs to this object and is freed in dmo_destroy.
    return zu_observer_cmd(&o->observers, argc - 2, argv + 2);
}

DMO(dmo_png) {
    OBJ;
    if (argc != 3) {
        help_alias(interp, "dm_png", argv[1]);
        return TCL_ERROR;
    }
    // Tested before the file is opened, because "wb" would create or empty the file even if
    // nothing could be written to it.
    if (!impl(o)->write_image)
        return fail(interp, "png: writing unsupported with this display manager type.\n");
    FILE *fp = std::fopen(argv[2], "wb");
    if (!fp) return fail(interp, std::string("png: cannot open \"") + argv[2] + " for writing\n");
    zu_vls msgs = ZU_VLS_EMPTY;
    const int rc = impl(o)->write_image(&msgs, fp, o->dm);
    std::fclose(fp);
    int out = TCL_OK;
    // A nonzero code means failure. The collected messages are copied into the result before the
    // buffer is freed, and the file has been closed by then on both paths.
    if (rc) {
        Tcl_AppendResult(interp, zu_vls_addr(&msgs), static_cast<char *>(nullptr));
        out = TCL_ERROR;
    }
    zu_vls_free(&msgs);
    return out;
}

DMO(dmo_refreshfb) {
    OBJ;
    (void)argc;
    if (!o->fbs.fbs_fb) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%s refresh: framebuffer not open!\n", argv[0]);
        return fail(interp, buf);
    }
    // Repaints the full window area, starting at 0, 0 and using the current window size.
    fb_refresh(o->fbs.fbs_fb, 0, 0, dm_get_width(o->dm), dm_get_height(o->dm));
    return TCL_OK;
}

DMO(dmo_size) {
    OBJ;
    if (argc == 2) return set_result(interp, "%d %d", dm_get_width(o->dm), dm_get_height(o->dm));
    if (argc == 3 || argc == 4) {
        int w, h;
        if (!read_int(argv[2], &w))
            return fail(interp, std::string("size: bad width - ") + argv[2] + "\n");
        // A single number asks for a square: "size 512" requests 512 by 512.
        if (argc == 3) {
            h = w;
        } else if (!read_int(argv[3], &h)) {
            return fail(interp, std::string("size: bad height - ") + argv[3] + "\n");
        }
        // The size is only requested here; dm_get_width and dm_get_height are not touched by this
        // method. Display types without this entry get a log line and TCL_ERROR.
        if (impl(o)->geometry_request) {
            impl(o)->geometry_request(o->dm, w, h);
            return TCL_OK;
        }
        zu_log("Sorry, support for 'size' command is unavailable.\n");
        return TCL_ERROR;
    }
    help_alias(interp, "dm_size", argv[1]);
    return TCL_ERROR;
}

// Frame control and the plain 2D primitives.
DMO(dmo_draw_begin) {
    (void)argc, (void)argv;
    return dm_draw_begin(static_cast<dm_obj *>(data)->dm);
}
DMO(dmo_draw_end) {
    (void)argc, (void)argv;
    return dm_draw_end(static_cast<dm_obj *>(data)->dm);
}
DMO(dmo_clear) {
    (void)argc, (void)argv;
    dm *d = static_cast<dm_obj *>(data)->dm;
    // Clearing is an empty frame: begin it and end it with nothing drawn between. If the begin
    // fails, its code is returned and the end is not called.
    const int rc = dm_draw_begin(d);
    return rc == 0 ? dm_draw_end(d) : rc;
}
DMO(dmo_normal) {
    (void)argc, (void)argv;
    return dm_hud_begin(static_cast<dm_obj *>(data)->dm);
}
DMO(dmo_draw_line) {
    OBJ;
    if (argc != 6) {
        help_alias(interp, "dm_drawLine", argv[1]);
        return TCL_ERROR;
    }
    // atof does not report errors: a word that is not a number counts as 0.0, so bad coordinates
    // draw at zero instead of failing. The point and string handlers convert their numbers in the
    // same way.
    return dm_draw_line_2d(o->dm, std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]),
                           std::atof(argv[5]));
}
DMO(dmo_draw_point) {
    OBJ;
    if (argc != 4) {
        help_alias(interp, "dm_drawPoint", argv[1]);
        return TCL_ERROR;
    }
    return dm_draw_point_2d(o->dm, std::atof(argv[2]), std::atof(argv[3]));
}
DMO(dmo_draw_string) {
    OBJ;
    if (argc != 7) {
        help_alias(interp, "dm_drawString", argv[1]);
        return TCL_ERROR;
    }
    return dm_draw_string_2d(o->dm, argv[2], std::atof(argv[3]), std::atof(argv[4]),
                             std::atoi(argv[5]), std::atoi(argv[6]));
}

// Wraps a drawing method from namespace riravu for the command table. The lambda captures nothing,
// which is what lets it convert to a plain function pointer.
#define DRAW(fn) [](void *data, int argc, const char **argv) { return riravu::fn(static_cast<dm_obj *>(data), argc, argv); }

// Subcommands whose drawing is not part of this build.
DMO(dmo_unavailable) {
    OBJ;
    (void)argc;
    // Keeps the name in the table, so a script gets this message instead of "command not found".
    return fail(interp, std::string(argv[1]) + ": not available in this build");
}

// The first word is what a script types after the object name. The row of nulls ends the table and
// has to stay last, so new rows go above it.
zu_cmdtab kDmCmds[] = {
    {"bg", dmo_bg},
    {"bounds", dmo_bounds},
    {"clear", dmo_clear},
    {"configure", dmo_configure},
    {"debug", dmo_debug},
    {"depthMask", dmo_depth_mask},
    {"drawBegin", dmo_draw_begin},
    {"drawEnd", dmo_draw_end},
    {"drawGeom", dmo_unavailable},
    {"drawLabels", dmo_unavailable},
    {"drawLine", dmo_draw_line},
    {"drawPoint", dmo_draw_point},
    {"drawScale", DRAW(dmo_draw_scale)},
    {"drawSList", DRAW(dmo_draw_slist)},
    {"drawString", dmo_draw_string},
    {"drawVList", DRAW(dmo_draw_vlist)},
    {"drawDataAxes", DRAW(dmo_draw_data_axes)},
    {"drawModelAxes", DRAW(dmo_draw_model_axes)},
    {"drawViewAxes", DRAW(dmo_draw_view_axes)},
    {"drawCenterDot", DRAW(dmo_draw_center_dot)},
    {"fg", dmo_fg},
    {"flush", dmo_flush},
    {"get_aspect", dmo_get_aspect},
    {"getDrawLabelsHook", dmo_get_labels_hook},
    {"light", dmo_light},
    {"linestyle", dmo_linestyle},
    {"linewidth", dmo_linewidth},
    {"listen", dmo_listen},
    {"loadmat", dmo_loadmat},
    {"logfile", dmo_logfile},
    {"normal", dmo_normal},
    {"observer", dmo_observer},
    {"perspective", dmo_perspective},
    {"png", dmo_png},
    {"refreshfb", dmo_refreshfb},
    {"clearBufferAfter", dmo_clear_after},
    {"setDrawLabelsHook", dmo_set_labels_hook},
    {"size", dmo_size},
    {"sync", dmo_sync},
    {"transparency", dmo_transparency},
    {"zbuffer", dmo_zbuffer},
    {"zclip", dmo_zclip},
    {nullptr, nullptr},
};

int dmo_dispatch(ClientData cd, Tcl_Interp *, int argc, const char **argv) {
    auto *o = static_cast<dm_obj *>(cd);
    // An object without an interpreter has nowhere to put a result, so it is refused before
    // anything is drawn or changed.
    if (!o->interp) return TCL_ERROR;
    // Several displays may share the thread: this one is drawn into and changed now.
    dm_make_current(o->dm);
    int result = TCL_ERROR;
    // Two outcomes are kept apart: the return value of zu_cmd tells whether the name in word 1 was
    // found, and result receives the status of the handler that ran. The argc test comes first, so
    // argv[1] is not looked up when absent.
    if (argc < 2 || zu_cmd(kDmCmds, argc, argv, 1, o, &result) != 0) {
        zu_log("ERROR: '%s' command not found\n", argc > 1 ? argv[1] : "");
        return TCL_ERROR;
    }
    return result;
}

// The context is the interpreter that dmo_fbs_callback passes to zu_observer_notify.
int eval_observer(void *context, const char *cmd) {
    return Tcl_Eval(static_cast<Tcl_Interp *>(context), cmd);
}

// Installed as fbs_callback in dmo_open_tcl, with the object itself as client data. It notifies
// the observers under the object's name.
void dmo_fbs_callback(void *data) {
    auto *o = static_cast<dm_obj *>(data);
    zu_observer_notify(o->interp, &o->observers, zu_vls_addr(&o->name), eval_observer);
}

// Runs when Tcl deletes the object's command, as its delete procedure. The order matters: the
// server stops before its framebuffer is closed, the framebuffer goes before the display, and the
// object leaves the list before its memory is freed.
void dmo_destroy(ClientData cd) {
    auto *o = static_cast<dm_obj *>(cd);
    if (riravu::fbs_active(&o->fbs)) fbs_close(&o->fbs);
    riravu::fbs_set_interp(&o->fbs, nullptr);
    zu_observer_free(&o->observers);
    if (o->fbs.fbs_fb) {
        // Pending output is flushed before the close, and the pointer is then cleared so that it
        // no longer names a closed framebuffer.
        fb_flush(o->fbs.fbs_fb);
        fb_close_existing(o->fbs.fbs_fb);
        o->fbs.fbs_fb = nullptr;
    }
    zu_vls_free(&o->name);
    dm_close(o->dm);
    // Must come before zu_free; otherwise the next dm_open would walk through freed memory while
    // comparing names.
    zu_list_dequeue(&o->l);
    zu_free(o, "dm_obj");
}

int dmo_open_tcl(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    // With no arguments the names of the open objects are returned, each followed by a space. With
    // none open the result is empty.
    if (argc == 1) {
        dm_obj *o;
        ZU_LIST_FOR(o, dm_obj, &dm_obj_list.l)
        Tcl_AppendResult(interp, zu_vls_addr(&o->name), " ", static_cast<char *>(nullptr));
        return TCL_OK;
    }
    if (argc == 2) {
        help_alias(interp, "dm_open", argv[1]);
        return TCL_ERROR;
    }
    {
        dm_obj *o;
        // Names must be unique among open displays, and this is tested before dm_open so that a
        // duplicate creates no window.
        ZU_LIST_FOR(o, dm_obj, &dm_obj_list.l) {
            if (std::strcmp(zu_vls_addr(&o->name), argv[1]) == 0) {
                Tcl_AppendResult(interp, "dmo_open: ", argv[1], " exists.",
                                 static_cast<char *>(nullptr));
                return TCL_ERROR;
            }
        }
    }
    const char *type = argv[2];
    // "tk", "ogl" and "wgl" must match exactly, but for the X types only the first letter is
    // tested, so "X" and "x11" both pass this check.
    if (!(std::strcmp(type, "tk") == 0 || std::strcmp(type, "ogl") == 0 ||
          std::strcmp(type, "wgl") == 0 || type[0] == 'x' || type[0] == 'X')) {
        Tcl_AppendResult(interp, "Unsupported display manager type - ", type, "\n",
                         "The supported types are: X, ogl, wgl, and nu",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // The script's words are rearranged for dm_open: name and type leave their places and the name
    // returns after -n. "dm_open .v ogl -a 1" becomes dm_open -i init_dm_obj -n .v -a 1.
    std::vector<const char *> av = {argv[0], "-i", "init_dm_obj", "-n", argv[1]};
    for (int i = 3; i < argc; ++i) av.push_back(argv[i]);
    av.push_back(nullptr);
    // The array ends with a null pointer that is not counted, hence the minus one: the example
    // above has 8 entries and passes 7.
    dm *d = dm_open(nullptr, interp, type, static_cast<int>(av.size()) - 1, av.data());
    if (!d) {
        Tcl_AppendResult(interp, "dmo_open_tcl: Failed to open - ", argv[1], "\n",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // Zeroed memory means the hooks, the observers and the framebuffer pointer start out empty.
    // Nothing was allocated before this point, so the failed open above could simply return.
    auto *o = static_cast<dm_obj *>(zu_calloc(1, sizeof(dm_obj), "dm_obj"));
    zu_vls_init(&o->name);
    zu_vls_strcpy(&o->name, argv[1]);
    o->dm = d;
    o->interp = interp;
    // -1 marks a listener with no socket and no port, and it is what "listen" reports until a port
    // is set. The listener also points back to its own server structure, which lives inside this
    // object.
    o->fbs.fbs_listener.fbsl_fd = -1;
    o->fbs.fbs_listener.fbsl_port = -1;
    o->fbs.fbs_listener.fbsl_fbsp = &o->fbs;
    o->fbs.fbs_callback = dmo_fbs_callback;
    o->fbs.fbs_clientData = o;
    riravu::fbs_set_interp(&o->fbs, interp);
    for (int i = 0; i < 3; ++i) {
        // The starting clip volume reaches from -2048 to 2047 on each axis; its upper end is the
        // limit that dmo_bounds compares with.
        d->i->clipmin[i] = -2048.0;
        d->i->clipmax[i] = 2047.0;
    }
    zu_list_append(&dm_obj_list.l, &o->l);
    // From here on the command owns the object: deleting the command calls dmo_destroy.
    // Tcl_CreateCommand replaces an existing command of the same name.
    Tcl_CreateCommand(interp, argv[1], dmo_dispatch, o, dmo_destroy);
    // The window's first configure event; its name travels as one list word.
    {
        // Built as a list instead of a string so that a name holding spaces or brackets stays one
        // word and is not substituted. The reference taken here keeps the list alive during
        // evaluation and is given back afterwards.
        Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
        Tcl_IncrRefCount(cmd);
        for (const char *w : {"event", "generate", argv[1], "<Configure>"})
            Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(w, -1));
        (void)Tcl_EvalObjEx(interp, cmd, 0);
        Tcl_DecrRefCount(cmd);
        (void)Tcl_Eval(interp, "update");
    }
    // Asked for after the configure event and "update" have run, and only when the object has no
    // framebuffer yet.
    if (!o->fbs.fbs_fb) o->fbs.fbs_fb = dm_get_fb(d);
    // Clears whatever the two scripts left behind, even an error text, because their status is
    // ignored. The object's name is then the sole result.
    Tcl_ResetResult(interp);
    Tcl_SetResult(interp, const_cast<char *>(argv[1]), TCL_VOLATILE);
    return TCL_OK;
}

int valid_xtype(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 3) {
        riravu::help_lib(interp, "dm_validXType");
        return TCL_ERROR;
    }
    // A return of 1 gives "1" and any other value "0", so scripts can use the result as a boolean.
    Tcl_SetResult(interp, const_cast<char *>(dm_validXType(argv[1], argv[2]) == 1 ? "1" : "0"),
                  TCL_VOLATILE);
    return TCL_OK;
}

int best_xtype(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 2) {
        riravu::help_lib(interp, "dm_bestXType");
        return TCL_ERROR;
    }
    char buf[256];
    // Works on a local copy of the name; anything beyond 255 characters is cut.
    std::snprintf(buf, sizeof buf, "%s", argv[1]);
    const char *t = dm_bestXType(buf);
    if (!t) return TCL_ERROR;
    // TCL_VOLATILE makes Tcl copy the text, so the result does not depend on how long t stays
    // valid.
    Tcl_SetResult(interp, const_cast<char *>(t), TCL_VOLATILE);
    return TCL_OK;
}

int common_file_size(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 2 && argc != 3) {
        zu_log("wrong #args: should be \" fileName [#bytes/pixel]\"");
        return TCL_ERROR;
    }
    // Three bytes per pixel are assumed when the word is absent. Text that is not a number gives
    // 0, which the test below turns into "0 0".
    const int bpp = argc == 3 ? std::atoi(argv[2]) : 3;
    size_t w = 0, h = 0;
    char buf[64];
    // An unknown size is no error: the script gets "0 0" with TCL_OK and has to test for it. The
    // bpp test comes first, so zero or a negative count does not reach the lookup.
    if (bpp > 0 && fb_common_file_size(&w, &h, argv[1], bpp) > 0)
        std::snprintf(buf, sizeof buf, "%lu %lu", static_cast<unsigned long>(w),
                      static_cast<unsigned long>(h));
    else
        std::snprintf(buf, sizeof buf, "0 0");
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

// These commands belong to the interpreter rather than to one display, so their data pointer is
// cast to Tcl_Interp instead of dm_obj.
zu_cmdtab kDisplayCmds[] = {
    {"dm_validXType", valid_xtype},
    {"dm_bestXType", best_xtype},
    {"fb_common_file_size", common_file_size},
    {nullptr, nullptr},
};

}  // namespace

namespace riravu {

int dm_list_tcl(ClientData, Tcl_Interp *interp, int, const char **) {
    zu_vls list = ZU_VLS_EMPTY;
    dm_list_types(&list, ",");
    // The result has to be copied, which TCL_VOLATILE does, because the string is freed on the
    // next line.
    Tcl_SetResult(interp, zu_vls_addr(&list), TCL_VOLATILE);
    zu_vls_free(&list);
    return TCL_OK;
}

}  // namespace riravu

extern "C" {

int Dmo_Init(Tcl_Interp *interp) {
    // Resets the head of the object list, so this has to run before the first dm_open. The links
    // are set after the zeroing, which would otherwise wipe them.
    std::memset(&dm_obj_list, 0, sizeof dm_obj_list);
    ZU_LIST_INIT(&dm_obj_list.l);
    zu_vls_init(&dm_obj_list.name);
    Tcl_CreateCommand(interp, "dm_open", dmo_open_tcl, nullptr, nullptr);
    return TCL_OK;
}

int Dm_Init(Tcl_Interp *interp) {
    // Here the general display commands are registered, then dm_open, then the framebuffer
    // objects. The packages are announced last, when their commands already exist.
    riravu_register_cmds(interp, kDisplayCmds);
    Dmo_Init(interp);
    Fbo_Init(interp);
    Tcl_PkgProvide(interp, "Dm", "7.44.0");
    Tcl_PkgProvide(interp, "Fb", "7.44.0");
    return TCL_OK;
}

}  // extern "C"

// The small view-management subcommands of the geometry object, and the views' framebuffer
// server commands "listen" and "set_fb_mode".

#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "../ged/go_private.h"
#include <display/dm.h>
#include <display/fb.h>
#include <geocmd/commands.h>
#include <zu/log.h>
#include <zv/view_set.h>

namespace {

using riravu::ged_data;
using riravu::view_data;

// Gives each handler the same parameter list. The function pointer and the last integer are left
// unnamed, so a body can use only the context, the words and usage_text. Handlers that ignore
// usage_text cast it to void to avoid an unused-parameter warning.
#define TO_CMD(name) \
    int name(ged *gedp, int argc, const char *argv[], to_ged_func_t, const char *usage_text, int)

// Appends to the result rather than replacing it, so callers truncate first. The rc passed in is
// handed straight back, which lets a handler write the message and return in one statement:
// GED_HELP for a bare command name, usually GED_ERROR for a wrong word count.
int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

// The view named by argv[1] with its binding data, or null after the message.
zview *named_view(ged *gedp, const char *name) {
    zview *v = zv_set_find_view(&gedp->ged_views, name);
    // A view that exists but carries no binding data is reported exactly like an unknown name.
    // Callers rely on this: after a non-null return they use view_data(v) without testing it
    // again.
    if (!v || !view_data(v)) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", name);
        return nullptr;
    }
    return v;
}

// The view holds its display manager as an untyped pointer. It can be null, as the test in
// to_configure shows; named_view does not check for it.
dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// The extra %c makes trailing characters a failure: "12" converts one item and passes, while "12x"
// converts two and is refused. An empty string converts nothing and is refused too. On failure *v
// may already hold the leading number, so callers must not use it then.
bool read_int(const char *s, int *v) {
    char extra;
    return std::sscanf(s, "%d%c", v, &extra) == 1;
}

// Replaces the old text with the words from index from onward, each followed by a space. With from
// = 2, the words {cmd, v1, puts, hi} store "puts hi " including the final space. Word boundaries
// are not quoted, so a word that itself contains spaces can't be told apart later.
void words_into(zu_vls *out, int argc, const char *argv[], int from) {
    zu_vls_trunc(out, 0);
    for (int i = from; i < argc; ++i) zu_vls_printf(out, "%s ", argv[i]);
}

}  // namespace

extern "C" {

TO_CMD(to_delete_view) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc != 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
    return named_view(gedp, argv[1]) ? GED_OK : GED_ERROR;
}

TO_CMD(to_list_views) {
    (void)usage_text;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    // The object whose command is running takes precedence over the context passed in; gedp serves
    // only when no object is current. The per-context commands further down make the same choice.
    ged *cur = riravu_current_obj ? riravu_current_obj->context : gedp;
    zu_ptbl *views = zv_set_views(&cur->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        // Applies the same binding-data test as named_view, so views that the other subcommands
        // would refuse are not listed. Names are separated by spaces and the last one keeps its
        // trailing space; with no views the result is empty and the call still succeeds.
        if (v && view_data(v)) zu_vls_printf(gedp->ged_result, "%s ", zu_vls_addr(&v->gv_name));
    }
    return GED_OK;
}

TO_CMD(to_init_view_bindings) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc != 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    (void)riravu::init_default_bindings(v);
    return GED_OK;
}

// Brings everything that depends on the window size into line after a resize: first the display
// manager, then an open framebuffer, then the rectangle's canvas size, and last the picture.
TO_CMD(to_configure) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    dm *d = view_dm(v);
    if (!d) return GED_ERROR;
    // Must come before the width and height are read below, because the framebuffer and the
    // rectangle are given the sizes the display manager reports after this call. The return code
    // is held back until line-up of both is done, so a failure here skips only the final refresh.
    const int rc = dm_configure_win(d, 0);
    riravu_view_data *vd = view_data(v);
    if (vd->fbs.fbs_fb) fb_configure_window(vd->fbs.fbs_fb, dm_get_width(d), dm_get_height(d));
    // The rect words below carry no view name, so the view is handed over through the context's
    // current view. It stays current after the command returns.
    gedp->ged_current_view = v;
    char w[32], h[32];
    std::snprintf(w, sizeof w, "%d", dm_get_width(d));
    std::snprintf(h, sizeof h, "%d", dm_get_height(d));
    const char *av[] = {"rect", "cdim", w, h, nullptr};
    (void)vud_odov_rect(gedp, 4, av);
    // Drops any text the rect call left, so that a successful configure returns an empty result.
    zu_vls_trunc(gedp->ged_result, 0);
    if (rc != 0) return GED_ERROR;
    riravu::refresh_view(v);
    return GED_OK;
}

// Takes the count from an expose event, which in X11 tells how many more expose events follow for
// the same window.
TO_CMD(to_handle_expose) {
    zu_vls_trunc(gedp->ged_result, 0);
    int count = 0;
    if (argc != 3 || !read_int(argv[2], &count)) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s, argv[2] - %s", argv[0],
                      usage_text ? usage_text : "", argc > 2 ? argv[2] : "");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    // Redraws only on the last event of a series. For counts 2, 1, 0 the first two calls do
    // nothing and the third redraws once, which saves drawing the whole view for each exposed
    // piece.
    if (count == 0) riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_hide_view) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc > 3) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    riravu_view_data *vd = view_data(v);
    // Two words read the flag, three set it. Setting it does not redraw the view.
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d", vd->hidden);
        return GED_OK;
    }
    int flag;
    if (!read_int(argv[2], &flag)) {
        zu_vls_printf(gedp->ged_result, "%s: bad value - %s, should be 0 or 1", argv[1], argv[2]);
        return GED_ERROR;
    }
    vd->hidden = flag;
    return GED_OK;
}

// With only the view name it reports "width height"; otherwise it asks for a new window size. One
// number gives a square and two give width and height, so "512" requests 512 by 512.
TO_CMD(to_view_win_size) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc > 4) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    dm *d = view_dm(v);
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d %d", dm_get_width(d), dm_get_height(d));
        return GED_OK;
    }
    // Each branch below either fills both w and h or returns, so neither reaches the request
    // unset.
    int w, h;
    if (argc == 3) {
        if (!read_int(argv[2], &w)) {
            zu_vls_printf(gedp->ged_result, "%s: bad size %s", argv[0], argv[2]);
            return GED_ERROR;
        }
        h = w;
    } else {
        if (!read_int(argv[2], &w)) {
            zu_vls_printf(gedp->ged_result, "%s: bad width %s", argv[0], argv[2]);
            return GED_ERROR;
        }
        if (!read_int(argv[3], &h)) {
            zu_vls_printf(gedp->ged_result, "%s: bad height %s", argv[0], argv[3]);
            return GED_ERROR;
        }
    }
    // This only asks for the new size. Nothing here updates the framebuffer or the rectangle; that
    // is the work of to_configure.
    dm_geometry_request(d, w, h);
    return GED_OK;
}

// Shared body of the two per-view callback commands; motion picks which string is read or
// replaced. The text is only stored here, not evaluated, so a faulty script does not show up at
// this point.
static int callback_text(ged *gedp, int argc, const char *argv[], const char *usage_text,
                         bool motion) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    riravu_view_data *vd = view_data(v);
    zu_vls *text = motion ? &vd->gdv_edit_motion_delta_callback : &vd->gdv_callback;
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_addr(text));
        return GED_OK;
    }
    // Words 0 and 1 are the command and the view, so the script starts at index 2. The earlier
    // script is replaced, not extended.
    words_into(text, argc, argv, 2);
    return GED_OK;
}

TO_CMD(to_view_callback) { return callback_text(gedp, argc, argv, usage_text, false); }
TO_CMD(to_edit_motion_delta_callback) {
    return callback_text(gedp, argc, argv, usage_text, true);
}

// Counterpart of callback_text for the two callbacks kept per context instead of per view. There
// is no view word, so a bare command name reads the text instead of asking for help, and the
// script starts at index 1.
static int prefix_text(ged *gedp, int argc, const char *argv[], bool rt_end) {
    zu_vls_trunc(gedp->ged_result, 0);
    riravu_ged_data *gd = ged_data(riravu_current_obj ? riravu_current_obj->context : gedp);
    if (!gd) return GED_ERROR;
    zu_vls *text = rt_end ? &gd->go_rt_end_callback : &gd->more_args_callback;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_addr(text));
        return GED_OK;
    }
    words_into(text, argc, argv, 1);
    return GED_OK;
}

TO_CMD(to_more_args_callback) {
    (void)usage_text;
    return prefix_text(gedp, argc, argv, false);
}
TO_CMD(to_rt_end_callback) {
    (void)usage_text;
    return prefix_text(gedp, argc, argv, true);
}

// Reads or sets one of two integer flags of the context's data. The value is stored as given,
// without clamping, and no redraw follows. A bad number and a wrong word count give the same usage
// line.
static int flag_cmd(ged *gedp, int argc, const char *argv[], bool refresh) {
    zu_vls_trunc(gedp->ged_result, 0);
    riravu_ged_data *gd = ged_data(riravu_current_obj ? riravu_current_obj->context : gedp);
    if (!gd) return GED_ERROR;
    int *flag = refresh ? &gd->refresh_on : &gd->dlist_on;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d", *flag);
        return GED_OK;
    }
    int v;
    if (argc != 2 || !read_int(argv[1], &v)) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    *flag = v;
    return GED_OK;
}

TO_CMD(to_dlist_on) {
    (void)usage_text;
    return flag_cmd(gedp, argc, argv, false);
}
TO_CMD(to_refresh_on) {
    (void)usage_text;
    return flag_cmd(gedp, argc, argv, true);
}

TO_CMD(to_refresh) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc != 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_refresh_all) {
    (void)usage_text;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    riravu::refresh_all_views(riravu_current_obj ? riravu_current_obj->context : gedp);
    return GED_OK;
}

// Reports where the view's framebuffer server can be reached, after starting or stopping it when a
// third word is given. The word "ipc" starts a local listener, a negative number closes the
// server, and zero or above opens it on that port.
TO_CMD(to_listen) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc > 3) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    riravu_view_data *vd = view_data(v);
    // The server works on the view's framebuffer, so even a plain query fails while none is open.
    if (!vd->fbs.fbs_fb) {
        zu_vls_printf(gedp->ged_result, "%s listen: framebuffer not open!\n", argv[0]);
        return GED_ERROR;
    }
    if (argc == 3) {
        if (std::strcmp(argv[2], "ipc") == 0) {
            // A port of zero or above marks a server already listening. It is closed first so the
            // IPC listener does not start beside it on the same server object.
            if (vd->fbs.fbs_listener.fbsl_port >= 0) fbs_close(&vd->fbs);
            if (riravu_listen_ipc(&vd->fbs, riravu::current_interp()) != 0) {
                zu_vls_printf(gedp->ged_result, "listen: failed to start IPC listener\n");
                return GED_ERROR;
            }
        } else {
            int port;
            if (std::sscanf(argv[2], "%d", &port) != 1) {
                zu_vls_printf(gedp->ged_result, "listen: bad value - %s\n", argv[2]);
                return GED_ERROR;
            }
            if (port < 0) {
                fbs_close(&vd->fbs);
            } else {
                // The hooks go in before the server is opened, so they are already in place when
                // fbs_open runs.
                riravu::fbs_install_hooks(&vd->fbs);
                fbs_open(&vd->fbs, port);
            }
        }
    }
    // Reached by queries and changes alike, so the caller gets the state after the change. A
    // non-empty IPC address wins over the port number.
    const std::string addr = riravu::fbs_ipc_addr(&vd->fbs);
    if (!addr.empty())
        zu_vls_printf(gedp->ged_result, "%s", addr.c_str());
    else
        zu_vls_printf(gedp->ged_result, "%d", vd->fbs.fbs_listener.fbsl_port);
    return GED_OK;
}

TO_CMD(to_set_fb_mode) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc > 3) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    riravu_view_data *vd = view_data(v);
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d", vd->fb_mode);
        return GED_OK;
    }
    int mode;
    if (std::sscanf(argv[2], "%d", &mode) != 1) {
        zu_vls_printf(gedp->ged_result, "set_fb_mode: bad value - %s\n", argv[2]);
        return GED_ERROR;
    }
    // Out-of-range modes are pulled to the nearest end instead of being refused: 7 is stored as 3
    // and -2 as 0. A later query returns the stored value, not the one given.
    vd->fb_mode = std::clamp(mode, 0, 3);
    riravu::refresh_view(v);
    return GED_OK;
}

}  // extern "C"

extern "C" {

TO_CMD(to_autoview) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s [scale]", argv[0], usage_text ? usage_text : "");
        return GED_ERROR;
    }
    zview *v = named_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    // The view name is dropped from the vector below, so the library call learns its view from
    // here.
    gedp->ged_current_view = v;
    // Rebuilds the words without the view: "autoview v1 0.5" becomes {"autoview", "0.5"} with a
    // count of 2, and without a scale the second slot is null and the count is 1. Passing argc - 1
    // keeps the count in step with the slots.
    const char *av[] = {"autoview", argc == 3 ? argv[2] : nullptr, nullptr};
    if (vud_odov_autoview(gedp, argc - 1, av) != GED_OK) return GED_OK;
    // The callback and the redraw run only when the library has changed the view, and the callback
    // comes first, so whatever it changes is already in the redraw.
    riravu::run_view_callback(gedp, v);
    riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_redraw) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 2) return usage(gedp, argv[0], usage_text, argc == 1 ? GED_HELP : GED_ERROR);
    // The words go on unchanged. argv[1] is not looked up as a view here; checking it is left to
    // to_edit_redraw.
    return to_edit_redraw(gedp, argc, argv);
}

}  // extern "C"

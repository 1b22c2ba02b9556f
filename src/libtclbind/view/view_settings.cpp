// View commands of the geometry object: display-manager settings of a view, conversions
// between screen, view and model coordinates, slewing and snapping, copies between geometry
// objects, library commands that draw their results, ray-trace objects and PNG fitting.

#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <display/dm.h>
#include <display/fb.h>
#include <geocmd/commands.h>
#include <geocmd/obj_util.h>
#include <icv/filter.h>
#include <icv/image.h>
#include <icv/io.h>
#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/mime_types.h>
#include <zu/ptbl.h>
#include <zv/snap.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

namespace {

// Same parameter list as the functions called through to_wrap_autoview: context, words, library
// function, usage text and a count. The function and the count are unnamed because these handlers
// call the library themselves.
#define TO_CMD(name) \
    int name(ged *gedp, int argc, const char *argv[], to_ged_func_t, const char *usage_text, int)

int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

zview *named_view(ged *gedp, const char *name) {
    zview *v = zv_set_find_view(&gedp->ged_views, name);
    // Requiring binding data here lets to_paint_rect_area use view_data(v) without a null test.
    if (!v || !riravu::view_data(v)) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", name);
        return nullptr;
    }
    return v;
}

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// Accepts any word that begins with an integer: "5x" yields 5. Only a word with no leading number
// fails, an empty one included.
bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }

// The common start of a view's get/set subcommand: truncates the result, checks the count
// (2 or 3 words unless told) and finds the view with a display manager.
zview *view_for(ged *gedp, int argc, const char *argv[], const char *usage_text, int *rc,
                int min_args = 2, int max_args = 3) {
    zu_vls_trunc(gedp->ged_result, 0);
    // A bare command name is tested before the range, so it returns GED_HELP even for commands
    // whose minimum is 3 or 4 words. *rc is written only on failure, which is why callers start it
    // at GED_OK and return it when the view is null.
    if (argc == 1) {
        *rc = usage(gedp, argv[0], usage_text, GED_HELP);
        return nullptr;
    }
    if (argc < min_args || argc > max_args) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    zview *v = named_view(gedp, argv[1]);
    if (!v || !view_dm(v)) {
        // When v is null, named_view has already written the message. This covers the other case,
        // a view that exists without a display manager. After a non-null return, callers may use
        // view_dm(v) unchecked.
        if (v) zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        *rc = GED_ERROR;
        return nullptr;
    }
    return v;
}

// Any negative number becomes 0 and anything above 1 becomes 1, so 7 switches a setting on and -3
// switches it off.
int clamp01(int v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// One integer setting of the display manager.
struct IntSetting {
    // Plain function pointers, so the tables below can be filled only with lambdas that capture
    // nothing. The setter does its own range handling; int_setting passes the number through as
    // read.
    int (*get)(zview *);
    void (*set)(zview *, int);
    bool refresh;
};

// Two words read the setting and three change it. bad_fmt, if given, must hold exactly two %s,
// filled with the command name and the refused word; without it a bad number gives the usage line.
int int_setting(ged *gedp, int argc, const char *argv[], const char *usage_text, const IntSetting &s,
                const char *bad_fmt = nullptr) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc);
    if (!v) return rc;
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d", s.get(v));
        return GED_OK;
    }
    int value;
    if (!read_int(argv[2], &value)) {
        if (bad_fmt) {
            zu_vls_printf(gedp->ged_result, bad_fmt, argv[0], argv[2]);
            return GED_ERROR;
        }
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    }
    // Comes before the setter so that the change is made with this view's display manager current,
    // whichever view was drawn last.
    dm_make_current(view_dm(v));
    s.set(v, value);
    // The redraw comes last so that it shows the new value. Settings with refresh false take
    // effect on screen only at the next redraw.
    if (s.refresh) riravu::refresh_view(v);
    return GED_OK;
}

// The view's size from its display manager.
void size_from_dm(zview *v) {
    // Copies the present window size into the view. Commands call this right before the view
    // library's screen conversion or snapping, since a size kept from before a resize would place
    // the point wrongly.
    v->gv_width = dm_get_width(view_dm(v));
    v->gv_height = dm_get_height(view_dm(v));
}

// A ray-trace object's application with the resource it shoots with. The resource is the
// object's own, registered as CPU 0 of its instance: the library's single-CPU resource is
// shared by every instance and is never entered in an instance's table.
struct RtObject {
    // Because this is the first member, a pointer to the object and a pointer to its application
    // have the same address, and both uses of the client data work. Moving it would break the
    // command.
    application ap;  // first: the Tcl command's client data points here
    // Embedded in the object, so the address registered with the instance stays valid exactly as
    // long as the block does. The object must not be moved or copied once set up.
    resource res;
};

// Destroys a ray-trace object's application and its instance.
void free_application(ClientData cd) {
    auto *o = static_cast<RtObject *>(cd);
    if (!o) return;
    application *ap = &o->ap;
    // Both fields are zero from the zeroed allocation, so another value means the struct was
    // overwritten or the pointer is not an application. zu_bomb stops before anything is freed
    // through it.
    if (ap->a_zero1 != 0 || ap->a_zero2 != 0) zu_bomb("corrupt application struct");
    ZU_CK_MAGIC(ap->a_rt_i, RTI_MAGIC, "struct rt_i");
    rt_free_rti(ap->a_rt_i);
    ap->a_rt_i = nullptr;
    // The instance is already gone, so null is passed in its place. The block itself is freed last
    // because the resource lies inside it.
    rt_clean_resource_basic(nullptr, &o->res);
    zu_free(o, "riravu ray-trace object");
}

// The context named before the first ":" of a word (or the given one), and the path after it.
ged *context_of(ged *gedp, const char *word, std::string *path) {
    // Only the first colon separates: "db1:a:b" names context "db1" and path "a:b". A word without
    // a colon stays whole and belongs to the given context, while ":a" looks for a context with an
    // empty name.
    const char *colon = std::strchr(word, ':');
    if (!colon) {
        *path = word;
        return gedp;
    }
    const std::string name(word, static_cast<size_t>(colon - word));
    *path = colon + 1;
    // A null forward link means the list head was never set up; walking it would follow a null
    // pointer.
    if (riravu_obj_list.l.forw == nullptr) return nullptr;
    riravu_obj *o;
    ZU_LIST_FOR(o, riravu_obj, &riravu_obj_list.l) {
        if (o->context && name == zu_vls_addr(&o->context->ged_name)) return o->context;
    }
    // An unknown context gives null, though *path has been filled by then. Callers must test the
    // return value before using the path.
    return nullptr;
}

// Runs the vector through the library; on success draws name as a draw command would, fitting
// the views when nothing was drawn before.
int run_then_draw(ged *gedp, int argc, const char *argv[], const char *name) {
    // On failure the library's return code and message go back untouched and nothing is drawn, so
    // a name that was not created is never passed to draw.
    const int ret = vud_odov(gedp, argc, argv);
    if (ret != GED_OK) return ret;
    const char *av[] = {"draw", name, nullptr};
    return to_wrap_autoview(gedp, 2, av, vud_odov, nullptr, 2);
}

}  // namespace

extern "C" {

// Two words read the colour and five set it. view_for lets 3 and 4 through as well, so the count
// is tested again before the colour words are used.
TO_CMD(to_bg) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 2, 5);
    if (!v) return rc;
    dm *d = view_dm(v);
    if (argc == 2) {
        unsigned char *c = nullptr, *c2 = nullptr;
        // The display manager keeps two background colours. Only the first is reported, which is
        // enough for colours set here since both are then equal.
        dm_get_bg(&c, &c2, d);
        zu_vls_printf(gedp->ged_result, "%d %d %d", c[0], c[1], c[2]);
        return GED_OK;
    }
    if (argc != 5) return usage(gedp, argv[0], usage_text, GED_ERROR);
    int rgb[3];
    for (int i = 0; i < 3; i++) {
        if (!read_int(argv[2 + i], &rgb[i])) return usage(gedp, argv[0], usage_text, GED_ERROR);
    }
    // The range is tested on the full integers, before the narrowing casts; otherwise 256 would
    // wrap to 0 and pass as black.
    for (int c : rgb) {
        if (c < 0 || c > 255) {
            zu_vls_printf(gedp->ged_result, "%s: %s %s %s", argv[0], argv[2], argv[3], argv[4]);
            return GED_ERROR;
        }
    }
    dm_make_current(d);
    const auto r = static_cast<unsigned char>(rgb[0]), g = static_cast<unsigned char>(rgb[1]),
               b = static_cast<unsigned char>(rgb[2]);
    // The same colour is given twice, for both of the display manager's background colours, so the
    // background comes out uniform.
    dm_set_bg(d, r, g, b, r, g, b);
    riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_light) {
    // Negative values become 0 but there is no upper limit, unlike the on/off settings below.
    static const IntSetting s = {[](zview *v) { return dm_get_light(view_dm(v)); },
                                 [](zview *v, int x) { dm_set_light(view_dm(v), x < 0 ? 0 : x); }, true};
    return int_setting(gedp, argc, argv, usage_text, s);
}

TO_CMD(to_transparency) {
    // The number goes to the display manager unclamped and no redraw follows. This is the one
    // setting here with its own message for a bad number.
    static const IntSetting s = {[](zview *v) { return dm_get_transparency(view_dm(v)); },
                                 [](zview *v, int x) { dm_set_transparency(view_dm(v), x); }, false};
    return int_setting(gedp, argc, argv, usage_text, s, "%s: invalid transparency value - %s");
}

TO_CMD(to_zbuffer) {
    static const IntSetting s = {[](zview *v) { return dm_get_zbuffer(view_dm(v)); },
                                 [](zview *v, int x) { dm_set_zbuffer(view_dm(v), clamp01(x)); }, true};
    return int_setting(gedp, argc, argv, usage_text, s);
}

TO_CMD(to_zclip) {
    static const IntSetting s = {[](zview *v) { return v->gv_settings->zclip; },
                                 [](zview *v, int x) {
                                     // The flag is kept in the view's settings and in the display
                                     // manager. The getter reads the view's copy, so both are
                                     // written together, and the clamped value is the one passed
                                     // on.
                                     v->gv_settings->zclip = clamp01(x);
                                     dm_set_zclip(view_dm(v), v->gv_settings->zclip);
                                 },
                                 true};
    return int_setting(gedp, argc, argv, usage_text, s);
}

TO_CMD(to_fontsize) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc);
    if (!v) return rc;
    dm *d = view_dm(v);
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d", dm_get_fontsize(d));
        return GED_OK;
    }
    int size;
    // Accepts 0, 5 to 10 and 12; 11 is refused along with 1 to 4. The && keeps size from being
    // looked at when no number was read.
    const bool ok = read_int(argv[2], &size) &&
                    (size == 0 || (size >= 5 && size <= 10) || size == 12);
    if (!ok) {
        zu_vls_printf(gedp->ged_result, "%s: %s", argv[0], argv[2]);
        return GED_ERROR;
    }
    dm_set_fontsize(d, size);
    // The window is configured again after the size is stored, with the second argument 1 where
    // to_configure passes 0, and before the redraw that shows the new text.
    dm_configure_win(d, 1);
    riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_set_coord) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc);
    if (!v) return rc;
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%c", v->gv_coord);
        return GED_OK;
    }
    // The whole word is compared, so "view" and "model" are refused. That makes storing just the
    // first character below lossless.
    if (std::strcmp(argv[2], "v") != 0 && std::strcmp(argv[2], "m") != 0) {
        zu_vls_printf(gedp->ged_result, "set_coord: bad value - %s\n", argv[2]);
        return GED_ERROR;
    }
    v->gv_coord = argv[2][0];
    return GED_OK;
}

// The bound scale is 1.0 when the display manager has no clip box.
TO_CMD(to_bounds) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc);
    if (!v) return rc;
    dm *d = view_dm(v);
    fastf_t *mn = dm_get_clipmin(d), *mx = dm_get_clipmax(d);
    if (argc == 2) {
        if (mn && mx)
            zu_vls_printf(gedp->ged_result, "%g %g %g %g %g %g", mn[0], mx[0], mn[1], mx[1], mn[2],
                          mx[2]);
        return GED_OK;
    }
    fastf_t b[6];
    // All six numbers come in one word, so a Tcl caller has to quote them. They are ordered as the
    // query prints them: minimum and maximum of x, then of y, then of z.
    if (std::sscanf(argv[2], "%lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        zu_vls_printf(gedp->ged_result, "%s: invalid bounds - %s", argv[0], argv[2]);
        return GED_ERROR;
    }
    // The scale uses the clip box as it stands before the new bounds are set. A far z up to 2047
    // gives 1.0; a far z of 4094 gives 2047 / 4094 = 0.5.
    const double zmax = mx ? mx[2] : 0.0;
    dm_set_bound(d, (!mx || zmax <= 2047.0) ? 1.0 : 2047.0 / zmax);
    dm_make_current(d);
    dm_set_win_bounds(d, b);
    return GED_OK;
}

TO_CMD(to_data_vZ) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc);
    if (!v) return rc;
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%lf", v->gv_data_vZ);
        return GED_OK;
    }
    double z;
    if (std::sscanf(argv[2], "%lf", &z) != 1) return usage(gedp, argv[0], usage_text, GED_ERROR);
    v->gv_data_vZ = z;
    return GED_OK;
}

// Turns a window pixel into view coordinates. The third number is a constant 0, which makes the
// result a full point for callers that expect three values.
TO_CMD(to_screen2view) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 4, 4);
    if (!v) return rc;
    double x, y;
    if (std::sscanf(argv[2], "%lf", &x) != 1 || std::sscanf(argv[3], "%lf", &y) != 1)
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    size_from_dm(v);
    fastf_t vx = 0, vy = 0;
    zv_screen_to_view(v, &vx, &vy, x, y);
    zu_vls_printf(gedp->ged_result, "%lf %lf %lf", vx, vy, 0.0);
    return GED_OK;
}

TO_CMD(to_screen2model) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 4, 4);
    if (!v) return rc;
    double x, y;
    if (std::sscanf(argv[2], "%lf", &x) != 1 || std::sscanf(argv[3], "%lf", &y) != 1)
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    size_from_dm(v);
    fastf_t vx = 0, vy = 0;
    zv_screen_to_view(v, &vx, &vy, x, y);
    // A pixel fixes no depth, so the point is placed at view z = 0, and the result lies on the
    // plane through the view's centre. The numbers are printed as the matrix gives them, with no
    // conversion to local units.
    point_t vp = {vx, vy, 0.0}, mp;
    MAT4X3PNT(mp, v->gv_view2model, vp);
    zu_vls_printf(gedp->ged_result, "%lf %lf %lf", mp[0], mp[1], mp[2]);
    return GED_OK;
}

TO_CMD(to_view2screen) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 3, 3);
    if (!v) return rc;
    double vx, vy;
    // Both coordinates arrive in one word, unlike the screen conversions, which take x and y as
    // two.
    if (std::sscanf(argv[2], "%lf %lf", &vx, &vy) != 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
    const double w = dm_get_width(view_dm(v)), h = dm_get_height(view_dm(v));
    if (w <= 0 || h <= 0) return usage(gedp, argv[0], usage_text, GED_ERROR);
    // View x runs from -1 to 1 over the width, and y uses the same scale, so it must be stretched
    // by w / h first. In an 800 by 600 window, (0.5, 0.375) gives sx = 1.5 * 0.5 * 800 = 600 and
    // sy = (0.5 - 1) * -0.5 * 600 = 150, counted from the top.
    const int sx = static_cast<int>((vx + 1.0) * 0.5 * w);
    const int sy = static_cast<int>((vy * w / h - 1.0) * -0.5 * h);
    zu_vls_printf(gedp->ged_result, "%d %d", sx, sy);
    return GED_OK;
}

// Returns the snapped position of a point given in view coordinates. The view's centre is not
// moved and nothing is redrawn.
TO_CMD(to_snap_view) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 4, 4);
    if (!v) return rc;
    double x, y;
    if (std::sscanf(argv[2], "%lf", &x) != 1 || std::sscanf(argv[3], "%lf", &y) != 1)
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    fastf_t vx = x, vy = y;
    size_from_dm(v);
    // Brings the view's unit factor up to date with the open database before snapping. Without a
    // database the earlier factor stays.
    if (gedp->dbip) v->gv_base2local = gedp->dbip->dbi_base2local;
    gedp->ged_current_view = v;
    zv_settings *s = v->gv_settings;
    if (s->snap_lines) {
        s->snap_flags = 16;
        // Lines take precedence: the grid is tried only when no line caught the point and grid
        // snapping is on too. With both settings off the point comes back unchanged.
        if (!zv_snap_lines_2d(v, &vx, &vy) && s->grid.snap) zv_snap_grid_2d(v, &vx, &vy);
    } else if (s->grid.snap) {
        zv_snap_grid_2d(v, &vx, &vy);
    }
    zu_vls_printf(gedp->ged_result, "%lf %lf", vx, vy);
    return GED_OK;
}

TO_CMD(to_vslew) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 4, 4);
    if (!v) return rc;
    double x, y;
    if (std::sscanf(argv[2], "%lf", &x) != 1 || std::sscanf(argv[3], "%lf", &y) != 1)
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    const double w = dm_get_width(view_dm(v)), h = dm_get_height(view_dm(v));
    if (w <= 0) return usage(gedp, argv[0], usage_text, GED_ERROR);
    // Both axes are divided by the width, so a pixel counts the same in x and y. In an 800 by 600
    // window, pixel (600, 150) gives vx = 0.0025 * 200 = 0.5 and vy = 0.0025 * 150 = 0.375. The
    // sign of y is turned because pixels count downward. This is the inverse of to_view2screen.
    const double vx = (2.0 / w) * (x - w / 2.0), vy = (2.0 / w) * (h / 2.0 - y);
    char arg[128];
    std::snprintf(arg, sizeof arg, "%lf %lf", vx, vy);
    gedp->ged_current_view = v;
    // The library gets both coordinates as one word, and the view through ged_current_view, since
    // its name is not among the words.
    const char *av[] = {argv[0], arg, nullptr};
    const int ret = vud_odov(gedp, 2, av);
    if (ret != GED_OK) return ret;
    // Snapping works on the centre the slew has just set, so it has to follow it. The grid comes
    // first and the lines second, and the callback and the redraw wait until the centre is final.
    if (v->gv_settings->grid.snap) {
        size_from_dm(v);
        const char *gv[] = {"grid", "vsnap", nullptr};
        (void)vud_odov(gedp, 2, gv);
    }
    if (v->gv_settings->snap_lines) zv_view_center_linesnap(v);
    riravu::run_view_callback(gedp, v);
    riravu::refresh_view(v);
    return GED_OK;
}

TO_CMD(to_base2local) {
    (void)argc, (void)argv, (void)usage_text;
    zu_vls_trunc(gedp->ged_result, 0);
    ged *cur = riravu_current_obj ? riravu_current_obj->context : gedp;
    // Without an open database there is no unit to convert to, so the factor is 1.0 and the
    // caller's numbers stay as they are. to_local2base does the same for the other direction.
    zu_vls_printf(gedp->ged_result, "%lf", cur && cur->dbip ? cur->dbip->dbi_base2local : 1.0);
    return GED_OK;
}

TO_CMD(to_local2base) {
    (void)argc, (void)argv, (void)usage_text;
    zu_vls_trunc(gedp->ged_result, 0);
    ged *cur = riravu_current_obj ? riravu_current_obj->context : gedp;
    zu_vls_printf(gedp->ged_result, "%lf", cur && cur->dbip ? cur->dbip->dbi_local2base : 1.0);
    return GED_OK;
}

TO_CMD(to_paint_rect_area) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 2, 7);
    if (!v) return rc;
    riravu_view_data *vd = riravu::view_data(v);
    // With no framebuffer there is nothing to paint, and this counts as success. The rectangle is
    // taken from the view's own state; further words are accepted but not read.
    if (!vd->fbs.fbs_fb) return GED_OK;
    dm *d = view_dm(v);
    const zv_interactive_rect_state &r = v->gv_settings->irect;
    // Depth writes are off while the pixels are painted, so the image leaves the depth buffer
    // alone and cannot hide geometry drawn later. They must be switched on again afterwards.
    dm_set_depth_mask(d, 0);
    fb_refresh(vd->fbs.fbs_fb, r.pos[0], r.pos[1], r.dim[0], r.dim[1]);
    dm_set_depth_mask(d, 1);
    return GED_OK;
}

TO_CMD(to_fit_png_image) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc != 6) return usage(gedp, argv[0], usage_text, GED_ERROR);
    size_t w, h;
    double scale;
    if (std::sscanf(argv[2], "%zu", &w) != 1 || std::sscanf(argv[3], "%zu", &h) != 1 ||
        std::sscanf(argv[4], "%lf", &scale) != 1)
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    // The words are input file, width, height, scale and output file. Once this read succeeds,
    // each way out has to destroy the image.
    icv_image *img = icv_read(argv[1], ZU_MIME_IMAGE_PNG, 0, 0);
    if (!img) {
        zu_vls_printf(gedp->ged_result, "%s: %s does not exist or is not a png file", argv[0], argv[1]);
        return GED_ERROR;
    }
    // The result string is passed in so that the library can write its own text there; nothing is
    // added here on failure.
    if (icv_fit(img, gedp->ged_result, w, h, scale) != 0) {
        icv_destroy(img);
        return GED_ERROR;
    }
    const int wrc = icv_write(img, argv[5], ZU_MIME_IMAGE_PNG);
    icv_destroy(img);
    return wrc == 0 ? GED_OK : GED_ERROR;
}

TO_CMD(to_rt_gettrees) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    if (argc < 3) return usage(gedp, argv[0], usage_text, GED_ERROR);
    Tcl_Interp *interp = riravu::current_interp();
    if (!interp || !gedp->dbip) return GED_ERROR;
    // Deleting an older command of this name runs its delete procedure, which for a ray-trace
    // object frees the old instance. A failure further down therefore leaves no command under this
    // name.
    Tcl_DeleteCommand(interp, argv[1]);
    rt_i *rtip = rt_i_create(gedp->dbip);
    if (!rtip) return GED_ERROR;
    int first = 2;
    // Options are read until the first word that is not one. An unknown word with a dash ends the
    // loop and is passed on as an object name. For "-i -u a" the names start at index 4.
    for (; first < argc && argv[first][0] == '-'; first++) {
        if (std::strcmp(argv[first], "-i") == 0)
            rtip->rti_no_instancing = 1;
        else if (std::strcmp(argv[first], "-u") == 0)
            rtip->rti_use_air = 1;
        else
            break;
    }
    if (rt_gettrees(rtip, argc - first, argv + first, 1) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_gettrees() returned error");
        // No object owns the instance yet, so it must be freed here. After the command is created,
        // free_application does that.
        rt_free_rti(rtip);
        return GED_ERROR;
    }
    rtip->rti_quick_prep = 1;
    // Zeroed memory matters: free_application treats non-zero guard fields as corruption, and the
    // fields not set below must start out empty.
    auto *o = static_cast<RtObject *>(zu_calloc(1, sizeof(RtObject), "riravu ray-trace object"));
    // Enters the object's own resource in slot 0 of the instance's table; the assertion confirms
    // it. It has to be done before rt_ck and before the command can shoot a ray.
    rt_init_resource(&o->res, 0, rtip);
    ZU_ASSERT(ZU_PTBL_GET(&rtip->rti_resources, 0) != NULL);
    application *ap = &o->ap;
    ap->a_magic = RT_APPLICATION_MAGIC;
    ap->a_resource = &o->res;
    ap->a_rt_i = rtip;
    ap->a_purpose = "Conquest!";
    rt_ck(rtip);
    // Ownership passes to Tcl here. From now on the object is released only through
    // free_application when the command is deleted.
    Tcl_CreateCommand(interp, argv[1], riravu_rt, o, free_application);
    zu_vls_printf(gedp->ged_result, "%s", argv[1]);
    return GED_OK;
}

TO_CMD(to_cp) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return usage(gedp, argv[0], usage_text, GED_HELP);
    // "-f" counts as the force option only with four words. With three, the two words after the
    // command are taken as source and target whatever they look like.
    const bool force = argc == 4 && std::strcmp(argv[1], "-f") == 0;
    if (!(argc == 3 || force)) return usage(gedp, argv[0], usage_text, GED_ERROR);
    const char *from = argv[force ? 2 : 1], *to = argv[force ? 3 : 2];
    std::string from_path, to_path;
    ged *src = context_of(gedp, from, &from_path);
    ged *dst = context_of(gedp, to, &to_path);
    if (!src || !dst) return usage(gedp, argv[0], usage_text, GED_ERROR);
    const int ret = ged_dbcopy(src, dst, from_path.c_str(), to_path.c_str(), force ? 1 : 0);
    if (ret != GED_OK) {
        // The copy may leave its message on either context, while the caller reads gedp. The
        // source's text is preferred if it has some, otherwise the target's is taken, and it is
        // copied over only when it is not on gedp already.
        ged *msg = src == dst ? src : (zu_vls_strlen(src->ged_result) ? src : dst);
        if (msg != gedp) zu_vls_printf(gedp->ged_result, "%s", zu_vls_addr(msg->ged_result));
    }
    return ret;
}

TO_CMD(to_make) {
    (void)usage_text;
    // Too few words to hold a name are still passed on, so that the library answers with its own
    // usage text. to_mirror does the same.
    if (argc < 2) return vud_odov(gedp, argc, argv);
    // The new object's name is the last word but one, ahead of its type: for "make s1 sph" the
    // name drawn is argv[1], "s1".
    return run_then_draw(gedp, argc, argv, argv[argc - 2]);
}

TO_CMD(to_mirror) {
    (void)usage_text;
    if (argc < 2) return vud_odov(gedp, argc, argv);
    // Here the new object's name is the last word, so the copy is drawn and not the source.
    return run_then_draw(gedp, argc, argv, argv[argc - 1]);
}

TO_CMD(to_vmake) {
    int rc = GED_OK;
    zview *v = view_for(gedp, argc, argv, usage_text, &rc, 4, 4);
    if (!v) return rc;
    char center[128], size[64];
    // gv_center moves the view's centre to the origin, so its translation column holds the negated
    // centre. A value of -10 in element 3 means the centre lies at x = 10.
    std::snprintf(center, sizeof center, "%f %f %f", -v->gv_center[3], -v->gv_center[7],
                  -v->gv_center[11]);
    // gv_scale is half the view's size, so a scale of 250 passes a size of 500.
    std::snprintf(size, sizeof size, "%f", v->gv_scale * 2.0);
    // Puts origin and size in as options before the name and type, which replaces the view word
    // the library command does not take. The strings live in local buffers, valid through the call
    // below.
    const char *av[] = {argv[0], "-o", center, "-s", size, argv[2], argv[3], nullptr};
    const int ret = vud_odov(gedp, 7, av);
    if (ret != GED_OK) return ret;
    const char *dv[] = {"draw", argv[2], nullptr};
    return to_wrap_autoview(gedp, 2, dv, vud_odov, nullptr, 2);
}

TO_CMD(to_bot_move) {
    (void)usage_text;
    const int ret = vud_odov(gedp, argc, argv);
    if (ret != GED_OK || argc < 2) return ret;
    const char *name = argv[1];
    // bot_move_pnt may carry one more word ahead of the name. With four words the name is argv[1];
    // with five it is argv[2]. Taking the wrong one would redraw something other than the moved
    // mesh.
    if (std::strcmp(argv[0], "bot_move_pnt") == 0 && argc != 4 && argc > 2) name = argv[2];
    const char *av[] = {"redraw", name, nullptr};
    return to_edit_redraw(gedp, 2, av);
}

TO_CMD(to_bot_split) {
    (void)usage_text;
    const int ret = vud_odov(gedp, argc, argv);
    if (ret != GED_OK || argc < 2) return ret;
    const char *av[] = {"redraw", argv[1], nullptr};
    const int r = to_edit_redraw(gedp, 2, av);
    // Clears the text left by both the split and the redraw, so success returns an empty result. A
    // failed split returned earlier and keeps its message.
    zu_vls_trunc(gedp->ged_result, 0);
    return r;
}

TO_CMD(to_blast) {
    (void)usage_text;
    const int ret = vud_odov(gedp, argc, argv);
    if (ret != GED_OK) return ret;
    // The views are fitted only after the library call succeeds; on failure they keep their
    // present position and size.
    riravu::autoview_all_views(gedp);
    return ret;
}

}  // extern "C"

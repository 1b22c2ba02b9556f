// Drawing subcommands of the display-manager object that need more than a few words: the scale
// bar, the centre dot, scene-object lists, vector lists and the three kinds of axes; with the
// registry of live handles that scripts may name.
//
// "drawSList" and "drawVList" take an address printed as a number. Such a number is only used
// when it names a live object: a scene-object list or vector-list chain of an open geometry
// object, or one that host code registered with riravu_register_handle. Any other number is
// refused and never dereferenced.

#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tclbind_private.h"
#include <display/dm.h>
#include <display/draw.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

namespace {

// The mutex and the map are function-local statics, built on first call, so riravu_register_handle
// works even when it is called during another object's static initialisation. Code that reads or
// changes registry() holds this lock.
std::mutex &registry_lock() {
    static std::mutex m;
    return m;
}
// Maps an address to a single kind. The address serves only as a key, so looking one up does not
// touch the memory behind it.
std::unordered_map<const void *, int> &registry() {
    static std::unordered_map<const void *, int> r;
    return r;
}

// The kind must match as well as the address: a pointer registered as a vector list is not
// accepted where a scene-object list is wanted. The lock stays held until return because the
// iterator is still read after the lookup.
bool registered(const void *p, int kind) {
    std::lock_guard<std::mutex> g(registry_lock());
    auto it = registry().find(p);
    return it != registry().end() && it->second == kind;
}

// True when the address is a scene-object list, or a scene object's vector-list chain, of the
// display list of an open geometry object.
bool in_open_geometry(const void *p, int kind) {
    // A null forward link means the list head was not initialised yet, and walking the list would
    // follow that null.
    if (riravu_obj_list.l.forw == nullptr) return false;
    riravu_obj *o;
    ZU_LIST_FOR(o, riravu_obj, &riravu_obj_list.l) {
        if (!o->context) continue;
        zu_list *hdl = ged_dl(o->context);
        if (!hdl) continue;
        display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, hdl) {
            // Only addresses are compared. The walk starts from known lists and matches p against
            // the heads it meets, so p itself is not read through.
            if (kind == RIRAVU_HANDLE_SCENE_OBJ_LIST && p == &gdlp->dl_head_scene_obj) return true;
            // Vector-list chains hang one level deeper, so the walk over scene objects is made
            // only when that kind is wanted.
            if (kind != RIRAVU_HANDLE_VLIST) continue;
            zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                if (p == &s->vlist) return true;
            }
        }
    }
    return false;
}

// The live object of that kind the word names, or null.
void *live_handle(const char *word, int kind) {
    unsigned long addr = 0;
    // sscanf takes the leading decimal number, so "4096 x" gives 4096 and "abc" gives nothing.
    // Zero is refused because null is this method's answer for "no match".
    if (std::sscanf(word, "%lu", &addr) != 1 || addr == 0) return nullptr;
    void *p = reinterpret_cast<void *>(addr);
    // The || binds tighter than ?:, so either test passing yields p. The map lookup comes first
    // and spares the walk through the display lists when it hits.
    return registered(p, kind) || in_open_geometry(p, kind) ? p : nullptr;
}

// Appends to the interpreter's result instead of replacing it, and returns TCL_ERROR so that a
// caller can report and leave in one statement. The null pointer ends the variadic argument list
// of Tcl_AppendResult.
int fail(Tcl_Interp *interp, const std::string &text) {
    Tcl_AppendResult(interp, text.c_str(), static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// The format must hold exactly one %s, which takes the word. Text beyond 1023 characters is cut.
int fail_word(Tcl_Interp *interp, const char *fmt, const char *word) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, word);
    return fail(interp, buf);
}

// True when the text starts with a number; whatever follows is ignored, so "2.5mm" gives 2.5. When
// no number is found, *v is left as it was.
bool read_double(const char *s, double *v) { return std::sscanf(s, "%lf", v) == 1; }
// %d stops at a decimal point, so "3.7" is read as 3.
bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }

// The wanted count includes the object name and the subcommand, so 3 means one argument. Callers
// test this before they read argv[2] and beyond, which keeps those indexes in range. True means
// help was already given and the caller just returns TCL_ERROR.
bool wrong_count(dm_obj *o, int argc, int want, const char *topic, const char **argv) {
    if (argc == want) return false;
    riravu::help_alias(o->interp, topic, argv[1]);
    return true;
}

// The nine words shared by the view and model axes, in words 2 to 10.
struct AxesWords {
    double view_size;
    mat_t rmat;
    point_t pos;
    double size;
    int color[3], label_color[3];
    int line_width, pos_only, three_color;
};

// Reads the words in order and stops at the first bad one, leaving *a partly filled, so it may be
// used only after true. fail_word returns TCL_ERROR, which is nonzero and would convert to true;
// the comma operator drops it and returns false instead.
bool parse_axes_words(Tcl_Interp *interp, const char **argv, AxesWords *a) {
    if (!read_double(argv[2], &a->view_size))
        return fail_word(interp, "parseAxesArgs: bad view size - %s\n", argv[2]), false;
    // A matrix is accepted only when all 16 numbers were decoded, and a position below only with
    // all 3, so no element is used unset.
    if (zn_decode_mat(a->rmat, argv[3]) != 16)
        return fail_word(interp, "parseAxesArgs: bad rmat - %s\n", argv[3]), false;
    if (zn_decode_vect(a->pos, argv[4]) != 3)
        return fail_word(interp, "parseAxesArgs: bad axes position - %s\n", argv[4]), false;
    if (!read_double(argv[5], &a->size))
        return fail_word(interp, "parseAxesArgs: bad axes size - %s\n", argv[5]), false;
    if (!riravu::parse_rgb(argv[6], a->color))
        return fail_word(interp, "parseAxesArgs: bad axes color - %s\n", argv[6]), false;
    if (!riravu::parse_rgb(argv[7], a->label_color))
        return fail_word(interp, "parseAxesArgs: bad label color - %s\n", argv[7]), false;
    if (!read_int(argv[8], &a->line_width))
        return fail_word(interp, "parseAxesArgs: bad line width - %s\n", argv[8]), false;
    if (a->line_width <= 0)
        return fail(interp, "parseAxesArgs: line width must be greater than 0\n"), false;
    // The two flags accept zero or any positive number and are passed on unchanged: 5 stays 5 and
    // is not reduced to 1.
    if (!read_int(argv[9], &a->pos_only))
        return fail_word(interp, "parseAxesArgs: bad positive only flag - %s\n", argv[9]), false;
    if (a->pos_only < 0)
        return fail(interp, "parseAxesArgs: positive only flag must be >= 0\n"), false;
    if (!read_int(argv[10], &a->three_color))
        return fail_word(interp, "parseAxesArgs: bad three color flag - %s\n", argv[10]), false;
    if (a->three_color < 0)
        return fail(interp, "parseAxesArgs: three color flag must be >= 0\n"), false;
    return true;
}

void fill_axes(const AxesWords &a, zv_axes *axes) {
    // Zeroing first leaves the tick fields at 0 for view axes, since they are not set here.
    // dmo_draw_model_axes fills them in afterwards and also replaces axes_pos.
    std::memset(axes, 0, sizeof *axes);
    VMOVE(axes->axes_pos, a.pos);
    axes->axes_size = a.size;
    axes->line_width = a.line_width;
    for (int i = 0; i < 3; i++) {
        axes->axes_color[i] = a.color[i];
        axes->label_color[i] = a.label_color[i];
    }
    axes->pos_only = a.pos_only;
    axes->triple_color = a.three_color;
}

// One scene object of "drawSList".
void draw_scene_obj(dm *d, zv_scene_obj *s, int *last_style) {
    // The style is sent only when it differs from the last one sent, together with the current
    // width so that the width stays as it is. For styles 0, 0, 1, 1 only the first and third
    // objects cause a call.
    if (s->line_style != *last_style) {
        dm_set_line_attr(d, dm_get_linewidth(d), s->line_style);
        *last_style = s->line_style;
    }
    // Settings reached through the pointer win over the object's local ones. transparency_of makes
    // the same choice when dmo_draw_slist picks a pass, so the two must stay in step.
    const double tr = s->settings ? s->settings->transparency : s->local_settings.transparency;
    if (s->illum)
        dm_set_fg(d, s->color[0], s->color[1], s->color[2], 0, tr);
    else
        dm_set_fg(d, 255, 255, 255, 0, tr);
    // The chain's head stands for the chain.
    dm_draw_vlist(d, reinterpret_cast<zv_vlist *>(&s->vlist));
}

double transparency_of(const zv_scene_obj *s) {
    return s->settings ? s->settings->transparency : s->local_settings.transparency;
}

}  // namespace

extern "C" {

void riravu_register_handle(const void *p, int kind) {
    if (!p) return;
    std::lock_guard<std::mutex> g(registry_lock());
    // Registering an address again overwrites its kind, so one address has one kind at a time. No
    // count is kept: a single unregister removes it however often it was registered.
    registry()[p] = kind;
}

// Host code must call this before it frees the object, because live_handle accepts an address for
// as long as its entry remains. Erasing an address that was not registered does nothing.
void riravu_unregister_handle(const void *p) {
    std::lock_guard<std::mutex> g(registry_lock());
    registry().erase(p);
}

}  // extern "C"

namespace riravu {

int dmo_draw_center_dot(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 3, "dm_drawCenterDot", argv)) return TCL_ERROR;
    int rgb[3];
    if (!parse_rgb(argv[2], rgb)) return fail_word(interp, "drawCenterDot: bad color - %s\n", argv[2]);
    dm_set_fg(o->dm, static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
              static_cast<unsigned char>(rgb[2]), 1, 1.0);
    dm_draw_point_2d(o->dm, 0.0, 0.0);
    return TCL_OK;
}

int dmo_draw_scale(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 5, "dm_drawScale", argv)) return TCL_ERROR;
    double view_size;
    if (!read_double(argv[2], &view_size))
        return fail_word(interp, "drawScale: bad view size - %s\n", argv[2]);
    int rgb[3];
    if (!parse_rgb(argv[4], rgb)) return fail_word(interp, "drawScale: bad color - %s\n", argv[4]);
    // The one colour word fills both colour arguments. Word 3 is handed on as text, without a
    // check here.
    dm_draw_scale(o->dm, argv[3], rgb, rgb, view_size);
    return TCL_OK;
}

int dmo_draw_slist(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 3, "dm_drawSList", argv)) return TCL_ERROR;
    // The result is the address of a list head, not of a scene object, so the loops below start
    // from it directly.
    auto *head = static_cast<zu_list *>(live_handle(argv[2], RIRAVU_HANDLE_SCENE_OBJ_LIST));
    if (!head) return fail(interp, std::string("invalid solid list pointer - ") + argv[2] + "\n");
    int last_style = -1;
    bool have_style = false;
    // The first call forces a style change whatever style the object has: with line_style 0 the
    // remembered value becomes 1, which differs. Later calls compare with the style really sent,
    // across both passes below.
    auto draw = [&](zv_scene_obj *s) {
        if (!have_style) {
            last_style = s->line_style + 1;  // differs, so the first object sets the style
            have_style = true;
        }
        draw_scene_obj(o->dm, s, &last_style);
    };
    zv_scene_obj *s;
    // With transparency on, opaque objects are drawn first so that their depths are in place when
    // the see-through ones are blended over them. An object at 1.0 falls in the first pass and one
    // at 0.5 in the second.
    if (dm_get_transparency(o->dm)) {
        ZU_LIST_FOR(s, zv_scene_obj, head) {
            if (transparency_of(s) >= 1.0) draw(s);
        }
        // See-through objects must not write depth, or one drawn early would hide another behind
        // it. The mask is set to 1 again after the pass so that later drawing writes depth as
        // usual.
        dm_set_depth_mask(o->dm, 0);
        ZU_LIST_FOR(s, zv_scene_obj, head) {
            if (!(std::fabs(transparency_of(s) - 1.0) < 1e-77)) draw(s);
        }
        dm_set_depth_mask(o->dm, 1);
    } else {
        ZU_LIST_FOR(s, zv_scene_obj, head) draw(s);
    }
    return TCL_OK;
}

int dmo_draw_vlist(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 3, "dm_drawVList", argv)) return TCL_ERROR;
    auto *chain = static_cast<zu_list *>(live_handle(argv[2], RIRAVU_HANDLE_VLIST));
    bool ok = chain != nullptr;
    if (ok) {
        zv_vlist *vp;
        // Each element's magic number is checked before anything is drawn, so a chain with one bad
        // element is refused whole. An empty chain passes.
        ZU_LIST_FOR(vp, zv_vlist, chain) {
            if (vp->l.magic != ZV_VLIST_MAGIC) ok = false;
        }
    }
    if (!ok) return fail(interp, std::string("invalid vlist pointer - ") + argv[2]);
    // The drawing call's return value becomes the Tcl status of the subcommand.
    return dm_draw_vlist(o->dm, reinterpret_cast<zv_vlist *>(chain));
}

int dmo_draw_data_axes(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 9, "dm_drawDataAxes", argv)) return TCL_ERROR;
    double view_size, size;
    mat_t rmat, model2view;
    point_t pos;
    int rgb[3], line_width;
    if (!read_double(argv[2], &view_size))
        return fail_word(interp, "parseDataAxesArgs: bad view size - %s\n", argv[2]);
    if (zn_decode_mat(rmat, argv[3]) != 16)
        return fail_word(interp, "parseDataAxesArgs: bad rmat - %s\n", argv[3]);
    if (zn_decode_mat(model2view, argv[4]) != 16)
        return fail_word(interp, "parseDataAxesArgs: bad model2view - %s\n", argv[4]);
    if (zn_decode_vect(pos, argv[5]) != 3)
        return fail_word(interp, "parseDataAxesArgs: bad axes position - %s\n", argv[5]);
    if (!read_double(argv[6], &size))
        return fail_word(interp, "parseDataAxesArgs: bad axes size - %s\n", argv[6]);
    if (!parse_rgb(argv[7], rgb))
        return fail_word(interp, "parseDataAxesArgs: bad axes color - %s\n", argv[7]);
    if (!read_int(argv[8], &line_width))
        return fail_word(interp, "parseDataAxesArgs: bad line width - %s\n", argv[8]);
    if (line_width <= 0) return fail(interp, "parseDataAxesArgs: line width must be greater than 0\n");
    // Value initialisation zeroes the fields that are not assigned below.
    zv_data_axes_state axes{};
    axes.draw = 0;
    for (int i = 0; i < 3; i++) axes.color[i] = rgb[i];
    axes.line_width = line_width;
    axes.size = size;
    axes.num_points = 1;
    point_t pts[1];
    VMOVE(pts[0], pos);
    // The state borrows the local array for its single point, so it is valid only until this
    // method returns.
    axes.points = pts;
    dm_draw_data_axes(o->dm, &axes, view_size);
    return TCL_OK;
}

int dmo_draw_view_axes(dm_obj *o, int argc, const char **argv) {
    if (wrong_count(o, argc, 11, "dm_drawViewAxes", argv)) return TCL_ERROR;
    AxesWords a;
    if (!parse_axes_words(o->interp, argv, &a)) return TCL_ERROR;
    zv_axes axes;
    fill_axes(a, &axes);
    // The position goes out as it was typed, while dmo_draw_model_axes first transforms its own.
    dm_draw_hud_axes(o->dm, a.rmat, &axes, a.view_size);
    return TCL_OK;
}

int dmo_draw_model_axes(dm_obj *o, int argc, const char **argv) {
    Tcl_Interp *interp = o->interp;
    if (wrong_count(o, argc, 20, "dm_drawModelAxes", argv)) return TCL_ERROR;
    AxesWords a;
    if (!parse_axes_words(interp, argv, &a)) return TCL_ERROR;
    mat_t m;
    int tick_enable, tick_len, major_len, per_major, threshold, tick_rgb[3], major_rgb[3];
    double interval;
    if (zn_decode_mat(m, argv[11]) != 16)
        return fail_word(interp, "parseModelAxesArgs: bad model2view - %s\n", argv[11]);
    if (!read_int(argv[12], &tick_enable))
        return fail_word(interp, "parseModelAxesArgs: bad tick enable flag - %s\n", argv[12]);
    if (tick_enable < 0) return fail(interp, "parseModelAxesArgs: tick enable flag must be >= 0\n");
    if (!read_int(argv[13], &tick_len))
        return fail_word(interp, "parseModelAxesArgs: bad tick length - %s\n", argv[13]);
    if (tick_len < 1) return fail(interp, "parseModelAxesArgs: tick length must be >= 1\n");
    if (!read_int(argv[14], &major_len))
        return fail_word(interp, "parseModelAxesArgs: bad major tick length - %s\n", argv[14]);
    if (major_len < 1) return fail(interp, "parseModelAxesArgs: major tick length must be >= 1\n");
    // Written as !(interval > 0.0) so that NaN is refused too; a test for interval <= 0.0 would
    // let it through.
    if (!read_double(argv[15], &interval) || !(interval > 0.0))
        return fail(interp, "parseModelAxesArgs: tick interval must be > 0");
    if (!read_int(argv[16], &per_major))
        return fail_word(interp, "parseModelAxesArgs: bad ticks per major - %s\n", argv[16]);
    if (per_major < 0) return fail(interp, "parseModelAxesArgs: ticks per major must be >= 0\n");
    if (!parse_rgb(argv[17], tick_rgb))
        return fail_word(interp, "parseModelAxesArgs: bad tick color - %s\n", argv[17]);
    if (!parse_rgb(argv[18], major_rgb))
        return fail_word(interp, "parseModelAxesArgs: bad major tick color - %s\n", argv[18]);
    if (!read_int(argv[19], &threshold))
        return fail_word(interp, "parseModelAxesArgs: bad tick threshold - %s\n", argv[19]);
    if (threshold <= 0) return fail(interp, "parseModelAxesArgs: tick threshold must be > 0\n");
    zv_axes axes;
    fill_axes(a, &axes);
    const double x = a.pos[0], y = a.pos[1], z = a.pos[2];
    // The matrix is stored by rows and applied to the column (x, y, z, 1); the last row gives the
    // divisor w. For an identity matrix with m[15] set to 2, the point (1, 2, 3) gives w = 2 and
    // becomes (0.5, 1, 1.5).
    const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
    axes.axes_pos[0] = (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
    axes.axes_pos[1] = (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
    axes.axes_pos[2] = (m[8] * x + m[9] * y + m[10] * z + m[11]) / w;
    axes.tick_enabled = tick_enable;
    axes.tick_length = tick_len;
    axes.tick_major_length = major_len;
    axes.tick_interval = interval;
    axes.ticks_per_major = per_major;
    axes.tick_threshold = threshold;
    for (int i = 0; i < 3; i++) {
        axes.tick_color[i] = tick_rgb[i];
        axes.tick_major_color[i] = major_rgb[i];
    }
    // The model2view matrix has already done its work on the position, so only the separate
    // rotation matrix from word 3 is passed on.
    dm_draw_hud_axes(o->dm, a.rmat, &axes, a.view_size);
    return TCL_OK;
}

}  // namespace riravu

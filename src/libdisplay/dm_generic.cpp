// The generic display-manager calls: state accessors and forwarders to the back-end's slots,
// each with its fixed default for a null handle or an empty slot, the coordinate conversions,
// the display-list sensors and the variable-table hooks.

#include <display/dm.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cstring>

namespace {

// Two arrays rather than one, so the pointers dm_get_bg hands out for a null handle never share
// storage. They are returned as writable pointers, yet callers must only read them: a write would
// change the black that later null-handle calls see.
unsigned char kBlack[3] = {0, 0, 0};
unsigned char kBlack2[3] = {0, 0, 0};
const char kNullName[] = "(DM-NULL)";

// Folds a null handle and a handle without state into one null answer, so callers test once before
// touching a member or slot.
inline dm_impl *impl(const dm *dmp) { return dmp ? dmp->i : nullptr; }

}  // namespace

// Reads or writes one state member; the getter answers 0 for a null handle.
#define DM_STATE_GET(fn, type, member) \
    type fn(struct dm *dmp) { return impl(dmp) ? impl(dmp)->member : (type)0; }
// The setter drops the value silently for a null handle. It only stores: no range is checked and
// no back-end slot is called, so the caller must announce a change that the back-end has to act
// on.
#define DM_STATE_SET(fn, type, member) \
    void fn(struct dm *dmp, type v) {  \
        if (impl(dmp)) impl(dmp)->member = v; \
    }

// Calls a slot with the handle first, or answers `dflt`.
#define DM_FORWARD(slot, dflt, ...) \
    (impl(dmp) && impl(dmp)->slot ? impl(dmp)->slot(dmp, ##__VA_ARGS__) : (dflt))

extern "C" {

// Some members have one side only in this list. The setter for perspective is written out below
// because it converts its value, and debug is changed through the dm_debug slot. The vp and udata
// setters keep the caller's pointer, not a copy, so what it points to must outlive its use here.
DM_STATE_GET(dm_get_width, int, width)
DM_STATE_GET(dm_get_height, int, height)
DM_STATE_SET(dm_set_width, int, width)
DM_STATE_SET(dm_set_height, int, height)
DM_STATE_GET(dm_get_dirty, int, dirty)
DM_STATE_SET(dm_set_dirty, int, dirty)
DM_STATE_GET(dm_get_fontsize, int, fontsize)
DM_STATE_SET(dm_set_fontsize, int, fontsize)
DM_STATE_GET(dm_get_linewidth, int, linewidth)
DM_STATE_SET(dm_set_linewidth, int, linewidth)
DM_STATE_GET(dm_get_linestyle, int, linestyle)
DM_STATE_SET(dm_set_linestyle, int, linestyle)
DM_STATE_GET(dm_get_perspective, int, perspective)
DM_STATE_GET(dm_get_debug, int, debug)
DM_STATE_GET(dm_get_stereo, int, stereo)
DM_STATE_GET(dm_get_displaylist, int, displaylist)
DM_STATE_GET(dm_get_aspect, fastf_t, aspect)
DM_STATE_GET(dm_get_id, unsigned long long, id)
DM_STATE_SET(dm_set_id, unsigned long long, id)
DM_STATE_GET(dm_get_udata, void *, udata)
DM_STATE_SET(dm_set_udata, void *, udata)
DM_STATE_GET(dm_interp, void *, interp)
DM_STATE_GET(dm_get_ctx, void *, ctx)
DM_STATE_SET(dm_set_vp, fastf_t *, vp)

void dm_set_perspective(struct dm *dmp, fastf_t mode) {
    if (!impl(dmp)) return;
    // Held to the int range; not-a-number is parallel projection.
    int m = 0;
    // The bounds are tested before the cast because converting an out-of-range floating value to
    // int is undefined. For example, 1e10 becomes 2147483647 and 3.9 becomes 3. Not-a-number fails
    // all three comparisons and leaves m at 0.
    if (mode >= 2147483647.0) m = 2147483647;
    else if (mode <= -2147483648.0) m = -2147483647 - 1;
    else if (mode == mode) m = static_cast<int>(mode);
    impl(dmp)->perspective = m;
}

int dm_graphical(const struct dm *dmp) { return impl(dmp) ? impl(dmp)->graphical : 0; }

const char *dm_get_graphics_system(const struct dm *dmp) {
    return impl(dmp) ? impl(dmp)->graphics_system : nullptr;
}

const char *dm_get_name(const struct dm *dmp) { return impl(dmp) ? impl(dmp)->name : nullptr; }

// Differs from dm_get_name only for a null handle: this one answers a printable text, that one a
// null pointer.
const char *dm_get_dm_name(const struct dm *dmp) {
    return impl(dmp) ? impl(dmp)->name : kNullName;
}

const char *dm_get_type(struct dm *dmp) { return dm_get_dm_name(dmp); }

const char *dm_get_dm_lname(struct dm *dmp) { return impl(dmp) ? impl(dmp)->lname : kNullName; }

// Hands out the state's own bounds, not a copy, so writing through the pointer changes them.
fastf_t *dm_get_clipmin(struct dm *dmp) { return impl(dmp) ? impl(dmp)->clipmin : nullptr; }

fastf_t *dm_get_clipmax(struct dm *dmp) { return impl(dmp) ? impl(dmp)->clipmax : nullptr; }

unsigned char *dm_get_fg(struct dm *dmp) { return impl(dmp) ? impl(dmp)->fg : kBlack; }

// Answers 1 when the two background colours differ and 0 when all three bytes match, so a caller
// can tell a two-colour background from a plain one. Either output pointer may be null, and the
// comparison is still made.
int dm_get_bg(unsigned char **bg1, unsigned char **bg2, struct dm *dmp) {
    dm_impl *d = impl(dmp);
    if (!d) {
        if (bg1) *bg1 = kBlack;
        if (bg2) *bg2 = kBlack2;
        return 0;
    }
    if (bg1) *bg1 = d->bg[0];
    if (bg2) *bg2 = d->bg[1];
    return std::memcmp(d->bg[0], d->bg[1], 3) != 0 ? 1 : 0;
}

// The result points into the state, so it is valid only as long as the state is and must not be
// freed by the caller.
struct zu_vls *dm_get_pathname(struct dm *dmp) {
    if (!dmp) return nullptr;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    return &dmp->i->pathname;
}

void dm_set_pathname(struct dm *dmp, const char *pname) {
    if (!dmp) return;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    // A null name is stored as an empty string, which clears the earlier path.
    zu_vls_strcpy(&dmp->i->pathname, pname ? pname : "");
}

struct zu_vls *dm_get_tkname(struct dm *dmp) {
    if (!dmp) return nullptr;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    return &dmp->i->tkname;
}

struct zu_vls *dm_get_dname(struct dm *dmp) {
    if (!dmp) return nullptr;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    return &dmp->i->dname;
}

const struct zu_structparse *dm_get_vparse(struct dm *dmp) {
    if (!dmp) return nullptr;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    return dmp->i->vparse;
}

void *dm_get_mvars(struct dm *dmp) {
    if (!dmp) return nullptr;
    ZU_CK_MAGIC(dmp, DM_MAGIC, "dm internal");
    // Without a variable block of the back-end's own, the handle itself serves as the base
    // address. The answer is therefore non-null for a live handle, but its type depends on the
    // back-end.
    return dmp->i->m_vars ? dmp->i->m_vars : static_cast<void *>(dmp);
}

// ---- Forwarders ----

int dm_close(struct dm *dmp) {
    if (!impl(dmp)) return 0;
    // The sensors go first because their list hangs off the state, which the close slot may
    // release. After that call the list head could no longer be relied on.
    dm_dlist_sensors_clear(dmp);
    return DM_FORWARD(close, 0);
}

int dm_draw_begin(struct dm *dmp) {
    if (!impl(dmp)) return 0;
    // Stamped before the slot runs, so time measured from it includes the back-end's own start-up
    // work. It is set even when the drawBegin slot is empty.
    dmp->start_time = zu_gettime();
    return DM_FORWARD(drawBegin, 0);
}

int dm_draw_end(struct dm *dmp) { return DM_FORWARD(drawEnd, 0); }
int dm_hud_begin(struct dm *dmp) { return DM_FORWARD(hud_begin, 0); }
int dm_hud_end(struct dm *dmp) { return DM_FORWARD(hud_end, 0); }

// Tests the slot by hand because there is no default value to answer.
void dm_pop_pmatrix(struct dm *dmp) {
    if (impl(dmp) && impl(dmp)->popPMatrix) impl(dmp)->popPMatrix(dmp);
}

int dm_loadmatrix(struct dm *dmp, fastf_t *mat, int eye) {
    // A null matrix is stopped here, whereas dm_loadpmatrix passes one on to its slot.
    if (!mat) return 0;
    return DM_FORWARD(loadMatrix, 0, mat, eye);
}

int dm_loadpmatrix(struct dm *dmp, const fastf_t *mat) { return DM_FORWARD(loadPMatrix, 0, mat); }

int dm_draw_string_2d(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size,
                      int use_aspect) {
    if (!str) return 0;
    return DM_FORWARD(drawString2D, 0, str, x, y, size, use_aspect);
}

int dm_string_bbox_2d(struct dm *dmp, vect2d_t *bmin, vect2d_t *bmax, const char *str, fastf_t x,
                      fastf_t y, int size, int use_aspect) {
    // With null text, bmin and bmax are left untouched, so the caller must not read them after a 0
    // unless it set them beforehand.
    if (!str) return 0;
    return DM_FORWARD(String2DBBox, 0, bmin, bmax, str, x, y, size, use_aspect);
}

int dm_draw_line_2d(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    return DM_FORWARD(drawLine2D, 0, x1, y1, x2, y2);
}
int dm_draw_line_3d(struct dm *dmp, const fastf_t *pt1, const fastf_t *pt2) {
    return DM_FORWARD(drawLine3D, 0, pt1, pt2);
}
int dm_draw_lines_3d(struct dm *dmp, int npoints, const point_t *points, int lstrip) {
    return DM_FORWARD(drawLines3D, 0, npoints, points, lstrip);
}
int dm_draw_point_2d(struct dm *dmp, fastf_t x, fastf_t y) {
    return DM_FORWARD(drawPoint2D, 0, x, y);
}
int dm_draw_point_3d(struct dm *dmp, const fastf_t *pt) { return DM_FORWARD(drawPoint3D, 0, pt); }
int dm_draw_points_3d(struct dm *dmp, int npoints, const point_t *points) {
    return DM_FORWARD(drawPoints3D, 0, npoints, points);
}
int dm_draw_vlist(struct dm *dmp, struct zv_vlist *vp) { return DM_FORWARD(drawVList, 0, vp); }
int dm_draw_vlist_hidden_line(struct dm *dmp, struct zv_vlist *vp) {
    return DM_FORWARD(drawVListHiddenLine, 0, vp);
}

int dm_draw_obj(struct dm *dmp, struct zv_scene_obj *s) {
    // A null handle answers -1, while a live handle with an empty slot answers 0, so the two cases
    // can be told apart.
    if (!impl(dmp)) return -1;
    return DM_FORWARD(draw_obj, 0, s);
}

int dm_draw(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data) {
    return DM_FORWARD(draw, 0, callback, data);
}

int dm_draw_display_list(struct dm *dmp, struct zu_list *dl) {
    if (!dl) return 0;
    return DM_FORWARD(draw_display_list, 0, dl);
}

// Nothing is stored here: dm_get_fg shows the new colour only if the slot records it in the state.
// The same holds for dm_set_bg and dm_get_bg.
int dm_set_fg(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
              fastf_t transparency) {
    return DM_FORWARD(setFGColor, 0, r, g, b, strict, transparency);
}
int dm_set_bg(struct dm *dmp, unsigned char r1, unsigned char g1, unsigned char b1,
              unsigned char r2, unsigned char g2, unsigned char b2) {
    return DM_FORWARD(setBGColor, 0, r1, g1, b1, r2, g2, b2);
}
int dm_set_line_attr(struct dm *dmp, int width, int style) {
    return DM_FORWARD(setLineAttr, 0, width, style);
}
int dm_configure_win(struct dm *dmp, int force) { return DM_FORWARD(configureWin, 0, force); }
int dm_set_win_bounds(struct dm *dmp, fastf_t *w) { return DM_FORWARD(setWinBounds, 0, w); }
// Asks the back-end to resize, whereas dm_set_width and dm_set_height only overwrite the recorded
// numbers.
int dm_reshape(struct dm *dmp, int width, int height) {
    return DM_FORWARD(reshape, 0, width, height);
}
int dm_make_current(struct dm *dmp) { return DM_FORWARD(makeCurrent, 0); }
int dm_doevent(struct dm *dmp, void *client_data, void *event) {
    return DM_FORWARD(doevent, 0, client_data, event);
}
int dm_set_light(struct dm *dmp, int light) { return DM_FORWARD(setLight, 0, light); }
int dm_get_light(struct dm *dmp) { return DM_FORWARD(getLight, 0); }
int dm_set_transparency(struct dm *dmp, int t) { return DM_FORWARD(setTransparency, 0, t); }
int dm_get_transparency(struct dm *dmp) { return DM_FORWARD(getTransparency, 0); }
int dm_set_depth_mask(struct dm *dmp, int d_on) { return DM_FORWARD(setDepthMask, 0, d_on); }
int dm_set_zbuffer(struct dm *dmp, int z) { return DM_FORWARD(setZBuffer, 0, z); }
int dm_get_zbuffer(struct dm *dmp) { return DM_FORWARD(getZBuffer, 0); }
int dm_set_zclip(struct dm *dmp, int z) { return DM_FORWARD(setZClip, 0, z); }
int dm_get_zclip(struct dm *dmp) { return DM_FORWARD(getZClip, 0); }
int dm_set_bound(struct dm *dmp, fastf_t bound) { return DM_FORWARD(setBound, 0, bound); }
fastf_t dm_get_bound(struct dm *dmp) { return DM_FORWARD(getBound, 0.0); }
int dm_set_bound_flag(struct dm *dmp, int f) { return DM_FORWARD(setBoundFlag, 0, f); }
int dm_get_bound_flag(struct dm *dmp) { return DM_FORWARD(getBoundFlag, 0); }
int dm_set_debug(struct dm *dmp, int lvl) { return DM_FORWARD(dm_debug, 0, lvl); }

int dm_logfile(struct dm *dmp, const char *filename) {
    if (!filename) return 0;
    return DM_FORWARD(dm_logfile, 0, filename);
}

int dm_gen_dlists(struct dm *dmp, size_t range) { return DM_FORWARD(genDLists, 0, range); }
int dm_begin_dlist(struct dm *dmp, unsigned int list) { return DM_FORWARD(beginDList, 0, list); }
int dm_end_dlist(struct dm *dmp) { return DM_FORWARD(endDList, 0); }

int dm_draw_dlist(struct dm *dmp, unsigned int list) {
    dm_impl *d = impl(dmp);
    // This slot takes the list number without the handle, so DM_FORWARD, which passes the handle
    // first, does not fit.
    return d && d->drawDList ? d->drawDList(list) : 0;
}

int dm_free_dlists(struct dm *dmp, unsigned int list, int range) {
    return DM_FORWARD(freeDLists, 0, list, range);
}

int dm_get_display_image(struct dm *dmp, unsigned char **image, int flip, int alpha) {
    if (!image) return 0;
    return DM_FORWARD(getDisplayImage, 0, image, flip, alpha);
}

// Opens the framebuffer on first demand. The slot is expected to fill in d->fb, which is read
// again afterwards, and its own answer is ignored. If the pointer is still null, null is returned
// and the next call tries again.
struct fb *dm_get_fb(struct dm *dmp) {
    dm_impl *d = impl(dmp);
    if (!d) return nullptr;
    if (d->fb) return d->fb;
    if (d->openFb) d->openFb(dmp);
    return d->fb;
}

// The slot takes the handle last, so the call is written out. The answer -1 means there was no
// back-end to write the image.
int dm_write_image(struct zu_vls *msgs, FILE *fp, struct dm *dmp) {
    if (!impl(dmp) || !impl(dmp)->write_image) return -1;
    return impl(dmp)->write_image(msgs, fp, dmp);
}

void dm_geometry_request(struct dm *dmp, int width, int height) {
    if (impl(dmp) && impl(dmp)->geometry_request) impl(dmp)->geometry_request(dmp, width, height);
}

void dm_internal_var(struct zu_vls *result, struct dm *dmp, const char *key) {
    if (result && impl(dmp) && impl(dmp)->internal_var) impl(dmp)->internal_var(result, dmp, key);
}

int dm_event_cmp(struct dm *dmp, int type, int event) {
    // The default is -1, not 0, so a caller must not take every nonzero answer for a match.
    return DM_FORWARD(event_cmp, -1, type, event);
}

void dm_fogHint(struct dm *dmp, int fastfog) {
    // Only a null handle is logged; an empty slot is passed over silently.
    if (!impl(dmp)) {
        zu_log("WARNING: NULL display (fastfog => %d)\n", fastfog);
        return;
    }
    if (impl(dmp)->fogHint) impl(dmp)->fogHint(dmp, fastfog);
}

int dm_share_dlist(struct dm *dmp1, struct dm *dmp2) {
    // Both handles must be live, but only the slot of dmp1 is consulted. The answer is 1 when
    // nothing could be called, unlike the usual default of 0.
    if (!impl(dmp1) || !impl(dmp2) || !impl(dmp1)->share_dlist) return 1;
    return impl(dmp1)->share_dlist(dmp1, dmp2);
}

// ---- Coordinates ----

fastf_t dm_Xx2Normal(struct dm *dmp, int x) {
    if (!impl(dmp)) return 0.0;
    // The cast forces floating division; in integers, every x from 0 to width - 1 would give 0.
    // With width 800, x = 600 gives (0.75 - 0.5) * 2 = 0.5, and the edges 0 and 800 give -1 and 1.
    return ((x / (fastf_t)impl(dmp)->width) - 0.5) * 2.0;
}

int dm_Normal2Xx(struct dm *dmp, fastf_t f) {
    if (!impl(dmp)) return 0;
    // The inverse of dm_Xx2Normal: with width 800, f = 0.5 gives 0.75 * 800 = 600. The cast cuts
    // off the fraction, so a round trip can lose a pixel, and f = 1 gives 800, one past the last
    // column.
    return static_cast<int>((f * 0.5 + 0.5) * impl(dmp)->width);
}

fastf_t dm_Xy2Normal(struct dm *dmp, int y, int use_aspect) {
    if (!impl(dmp)) return 0.0;
    // Rows count downward while normal coordinates grow upward, hence the subtraction: row 0 gives
    // 1. With height 600 and aspect 1.25, row 450 gives -0.25, then -0.2 after the division, and
    // finally -0.4.
    fastf_t v = 0.5 - y / (fastf_t)impl(dmp)->height;
    if (use_aspect) v /= impl(dmp)->aspect;
    return v * 2.0;
}

int dm_Normal2Xy(struct dm *dmp, fastf_t f, int use_aspect) {
    if (!impl(dmp)) return 0;
    const dm_impl *d = impl(dmp);
    // Multiplies by the aspect where dm_Xy2Normal divides, so both must be called with the same
    // use_aspect. Continuing that example, -0.4 gives 600 * (0.5 + 0.25) = 450.
    if (use_aspect) return static_cast<int>(d->height * (0.5 - 0.5 * f * d->aspect));
    return static_cast<int>(d->height * (0.5 - 0.5 * f));
}

// ---- Sensors ----

int dm_register_dlist_sensor(struct dm *dmp, void *value, int (*callback)(void *, void *),
                             void *data) {
    // A null callback is refused here because dm_fire_dlist_sensors calls each one without a test.
    if (!impl(dmp) || !callback) return -1;
    auto *s = static_cast<dm_dlist_sensor *>(
        zu_calloc(1, sizeof(dm_dlist_sensor), "dm_dlist_sensor"));
    s->value = value;
    s->callback = callback;
    s->data = data;
    // New sensors go to the head, so the latest one fires first. Duplicates are not looked for: a
    // callback registered twice fires twice.
    s->next = impl(dmp)->dlist_sensors;
    impl(dmp)->dlist_sensors = s;
    return 0;
}

void dm_fire_dlist_sensors(struct dm *dmp) {
    if (!impl(dmp)) return;
    // The next pointer is read after the callback returns, so a callback must not clear the list.
    // A sensor it registers lands at the head and is not reached in this pass. The callbacks'
    // answers are ignored.
    for (dm_dlist_sensor *s = impl(dmp)->dlist_sensors; s; s = s->next)
        (void)s->callback(s->value, s->data);
}

// Frees only the nodes; value and data still belong to whoever registered them.
void dm_dlist_sensors_clear(struct dm *dmp) {
    if (!impl(dmp)) return;
    dm_dlist_sensor *s = impl(dmp)->dlist_sensors;
    while (s) {
        // Saved first, since the node cannot be read once freed.
        dm_dlist_sensor *next = s->next;
        zu_free(s, "dm_dlist_sensor");
        s = next;
    }
    // With the head reset, a second clear, such as the one in dm_close, finds an empty list
    // instead of freed nodes.
    impl(dmp)->dlist_sensors = nullptr;
}

// ---- Hooks ----

int dm_set_hook(const struct dm_hook_map_entry *map, const char *name, void *data,
                struct dm_hook_data *hook) {
    if (!map || !name || !hook) return -1;
    // Cleared before the search, so after a miss dm_generic_hook finds no hook and does nothing,
    // rather than calling one left from an earlier use.
    hook->hook = nullptr;
    hook->data = nullptr;
    for (const dm_hook_map_entry *e = map; e->name; ++e) {
        if (std::strcmp(e->name, name) != 0) continue;
        hook->hook = e->hook;
        if (data) hook->data = data;
        return 0;
    }
    return 1;
}

// Here data must point to the dm_hook_data that dm_set_hook filled in. The hook itself receives
// the inner hd->data, not that wrapper.
void dm_generic_hook(const struct zu_structparse *sdp, const char *name, void *base,
                     const char *value, void *data) {
    auto *hd = static_cast<dm_hook_data *>(data);
    if (!hd || !hd->hook) return;
    hd->hook(sdp, name, base, value, hd->data);
}

}  // extern "C"

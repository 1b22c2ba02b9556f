/*
 * Records what the drawing code asks of a display so that tests can compare it as text. RecDisplay
 * fills a table of plain function pointers, and these reach the active recorder through one static
 * pointer, so one recorder may be alive at a time. Calls go to a log in order, and the points of
 * multi-line calls are kept beside it. Public fields choose what the query slots answer and must
 * be set before the frame is drawn. TestView supplies the view with its scene objects, and a test
 * links the two by setting the view's gv_display.
 */
#pragma once
// Helpers of the drawing tests: "rec", a display whose slots write every call with its
// arguments to a log, a framebuffer that logs its refreshes, and a view that frees its scene
// objects when the test ends.

#include <display/dm.h>
#include <display/draw.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace draw_test {

/// A display of the given size whose every drawing slot logs "slot arg arg ...".
class RecDisplay {
  public:
    // The impl is cleared before the slots are filled, so slots left out stay null and the drawing
    // code must do without them. Line width 3 and font size 7 are starting values that tests look
    // for again after drawing, to see that the state was put back.
    explicit RecDisplay(int width = 1000, int height = 1000) {
        current_ = this;
        impl_ = dm_impl{};
        fill_slots(impl_);
        impl_.name = "rec";
        impl_.width = width;
        impl_.height = height;
        impl_.aspect = 1.0;
        impl_.linewidth = 3;
        impl_.linestyle = 0;
        impl_.fontsize = 7;
        dm_.magic = DM_MAGIC;
        dm_.i = &impl_;
        fb_impl_ = fb_impl{};
        fb_impl_.refresh = [](struct fb *, int x, int y, int w, int h) {
            current_->note("fb_refresh %d %d %d %d", x, y, w, h);
            return 0;
        };
        fb_.i = &fb_impl_;
    }
    // Without a live recorder the slots would go through a null pointer, so a view must not draw
    // on this display afterwards.
    ~RecDisplay() { current_ = nullptr; }
    RecDisplay(const RecDisplay &) = delete;
    RecDisplay &operator=(const RecDisplay &) = delete;

    struct dm *dm() { return &dm_; }
    /// The recorder the slots write to.
    static RecDisplay *current() { return current_; }
    dm_impl &impl() { return impl_; }
    /// Gives the display a framebuffer through its openFb slot.
    void offer_fb() {
        // The framebuffer is stored in the impl, so a later frame finds it there and "openFb" is
        // logged just for the first one.
        impl_.openFb = [](struct dm *d) {
            current_->note("openFb");
            d->i->fb = &current_->fb_;
            return 0;
        };
    }

    /// Every call logged so far, one a line.
    std::string text() const {
        std::string out;
        for (const std::string &c : calls) out += c + "\n";
        return out;
    }
    /// The calls whose slot name is `slot`.
    std::vector<std::string> of(const std::string &slot) const {
        // A call matches if the name is followed by a space or is the whole line. This keeps
        // drawLine3D apart from drawLines3D, and drawVList apart from drawVListHiddenLine.
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.compare(0, slot.size() + 1, slot + " ") == 0 || c == slot) out.push_back(c);
        return out;
    }
    // Only the recordings are dropped. The chosen answers, the display state and an opened
    // framebuffer carry over to the next frame.
    void clear() {
        calls.clear();
        lines3d.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::vector<std::array<double, 3>>> lines3d;  ///< points of each drawLines3D
    int bbox_result = 0;                 ///< what String2DBBox answers
    double box[4] = {100, 200, 140, 220};  ///< the box it gives: xmin, ymin, xmax, ymax
    int vlist_result = 0;                ///< what drawVList answers

    // The format is argument 2 in the attribute because the hidden this pointer counts as argument
    // 1.
    void note(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        // Longer text is cut to 511 characters, so compared strings have to stay below that.
        char line[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof(line), fmt, ap);
        va_end(ap);
        calls.push_back(line);
    }

  private:
    // The lambdas have no captures, which is what lets them convert to the function pointers of
    // dm_impl. It is also why they use current_ and not this.
    static void fill_slots(dm_impl &d) {
        d.hud_begin = [](struct dm *) { current_->note("hud_begin"); return 0; };
        d.hud_end = [](struct dm *) { current_->note("hud_end"); return 0; };
        d.loadMatrix = [](struct dm *, fastf_t *m, int eye) {
            // Of the matrix only the first element is logged. An identity matrix for eye 0 reads
            // "loadMatrix 1 0".
            current_->note("loadMatrix %.10g %d", m[0], eye);
            return 0;
        };
        d.loadPMatrix = [](struct dm *, const fastf_t *m) {
            if (m)
                current_->note("loadPMatrix %.10g", m[0]);
            else
                current_->note("loadPMatrix null");
            return 0;
        };
        d.popPMatrix = [](struct dm *) { current_->note("popPMatrix"); };
        d.drawString2D = [](struct dm *, const char *s, fastf_t x, fastf_t y, int size, int ua) {
            current_->note("drawString2D %s|%.12g %.12g %d %d", s, x, y, size, ua);
            return 0;
        };
        d.String2DBBox = [](struct dm *, vect2d_t *bmin, vect2d_t *bmax, const char *s, fastf_t x,
                            fastf_t y, int size, int ua) {
            current_->note("String2DBBox %s|%.10g %.10g %d %d", s, x, y, size, ua);
            (*bmin)[0] = current_->box[0], (*bmin)[1] = current_->box[1];
            (*bmax)[0] = current_->box[2], (*bmax)[1] = current_->box[3];
            // The box is written even when the answer reports a failure, so the drawing code must
            // go by the return value and not by the bounds.
            return current_->bbox_result;
        };
        d.drawLine2D = [](struct dm *, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
            current_->note("drawLine2D %.12g %.12g %.12g %.12g", x1, y1, x2, y2);
            return 0;
        };
        d.drawLine3D = [](struct dm *, const fastf_t *a, const fastf_t *b) {
            current_->note("drawLine3D %.10g %.10g %.10g %.10g %.10g %.10g", a[0], a[1], a[2], b[0],
                           b[1], b[2]);
            return 0;
        };
        d.drawLines3D = [](struct dm *, int n, const point_t *pts, int strip) {
            current_->note("drawLines3D %d %d", n, strip);
            // The points are copied because the caller's array need not outlive the call. The log
            // line itself carries just the count and the strip flag.
            std::vector<std::array<double, 3>> p;
            for (int i = 0; i < n; i++) p.push_back({pts[i][0], pts[i][1], pts[i][2]});
            current_->lines3d.push_back(p);
            return 0;
        };
        d.drawPoint2D = [](struct dm *, fastf_t x, fastf_t y) {
            current_->note("drawPoint2D %.10g %.10g", x, y);
            return 0;
        };
        d.drawVList = [](struct dm *, struct zv_vlist *v) {
            current_->note("drawVList %p", (void *)v);
            return current_->vlist_result;
        };
        d.drawVListHiddenLine = [](struct dm *, struct zv_vlist *v) {
            current_->note("drawVListHiddenLine %p", (void *)v);
            return 0;
        };
        d.draw_obj = [](struct dm *, struct zv_scene_obj *s) {
            current_->note("draw_obj %s", zu_vls_cstr(&s->name));
            return 0;
        };
        d.draw_data_axes = [](struct dm *, struct zv_data_axes_state *a, fastf_t sf) {
            current_->note("draw_data_axes %d %.10g", a->num_points, sf);
            return 0;
        };
        d.setFGColor = [](struct dm *, unsigned char r, unsigned char g, unsigned char b,
                          int strict, fastf_t t) {
            current_->note("setFGColor %d %d %d %d %.10g", r, g, b, strict, t);
            return 0;
        };
        d.setLineAttr = [](struct dm *dmp, int w, int s) {
            current_->note("setLineAttr %d %d", w, s);
            // The state is updated as well as logged, so code that reads the current width and
            // style after this call sees the new values.
            dmp->i->linewidth = w;
            dmp->i->linestyle = s;
            return 0;
        };
        d.setZBuffer = [](struct dm *, int on) { current_->note("setZBuffer %d", on); return 0; };
        // The answer is a constant 1, so code that switches the depth buffer off is expected to
        // switch it back on with "setZBuffer 1".
        d.getZBuffer = [](struct dm *) { current_->note("getZBuffer"); return 1; };
        // This query is not logged, so it does not show up in comparisons of the complete log.
        d.getBoundFlag = [](struct dm *) { return current_->bound_flag; };
        d.drawDList = [](unsigned int l) { current_->note("drawDList %u", l); return 0; };
    }

  public:
    int bound_flag = 0;  ///< what getBoundFlag answers

  private:
    static inline RecDisplay *current_ = nullptr;
    struct dm dm_ {};
    dm_impl impl_{};
    fb_impl fb_impl_{};
    struct fb fb_ {};
};

/// A view in a set of its own (or independent) that releases its scene objects at the end.
class TestView {
  public:
    explicit TestView(bool in_set = true) {
        // The set is zeroed even for an independent view. Its null i pointer is how the destructor
        // knows that there is no set to take apart.
        std::memset(&v_, 0, sizeof(v_));
        std::memset(&set_, 0, sizeof(set_));
        if (in_set) {
            zv_set_init(&set_);
            zv_init(&v_, &set_);
            zv_set_add_view(&set_, &v_);
        } else {
            zv_init(&v_, nullptr);
        }
        // The size equals the default size of RecDisplay. zv_update has to follow so that the
        // derived view state matches it.
        v_.gv_width = 1000;
        v_.gv_height = 1000;
        zv_update(&v_);
    }
    // The order matters: the scene objects are cleared while the view, the set and their vector
    // free lists still exist. After that the view leaves the set, the free lists are emptied, and
    // the set is freed last.
    ~TestView() {
        zv_clear(&v_, 0);
        if (set_.i) zv_set_rm_view(&set_, &v_);
        zv_vlist_cleanup(&v_.gv_objs.vlfree);
        zv_free(&v_);
        if (set_.i) {
            zv_vlist_cleanup(&set_.i->vlfree);
            zv_set_free(&set_);
        }
    }
    TestView(const TestView &) = delete;
    TestView &operator=(const TestView &) = delete;

    zview *v() { return &v_; }
    zview *operator->() { return &v_; }

    /// A named scene object of the given table flags with a one-segment vector list.
    zv_scene_obj *obj(int flags, const char *name) {
        // The flags decide which table of the view the object enters. Its segment runs from the
        // origin to (1, 0, 0), so further lines added by a test form a second polyline.
        zv_scene_obj *s = zv_obj_get(&v_, flags);
        zu_vls_strcpy(&s->name, name);
        line(s, {0, 0, 0}, {1, 0, 0});
        return s;
    }
    static void line(zv_scene_obj *s, std::array<double, 3> a, std::array<double, 3> b) {
        point_t pa = {a[0], a[1], a[2]}, pb = {b[0], b[1], b[2]};
        // A move starts a new polyline and the draw after it adds the segment. The nodes come from
        // the object's own free list.
        zv_vlist_append(s->vlfree, &s->vlist, pa, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(s->vlfree, &s->vlist, pb, ZV_VLIST_LINE_DRAW);
    }

  private:
    zview v_;
    zview_set set_;
};

/// Index of the first call that starts with `prefix` at or after `from`; -1 when none.
inline int find_call(const std::vector<std::string> &calls, const std::string &prefix,
                     size_t from = 0) {
    // This compares prefixes, so "draw_obj a" also finds "draw_obj arrows". Tests use the index to
    // look at the calls just before or after the match.
    for (size_t i = from; i < calls.size(); i++)
        if (calls[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    return -1;
}

}  // namespace draw_test

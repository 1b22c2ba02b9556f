#pragma once
// Views, vector lists, scene objects, open displays and display images of the software
// rasteriser's tests.

#include <display/dm.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "backend_vlist.h"

namespace rarizi_test {

// A view of a given window size looking straight down the identity.
struct View {
    explicit View(int w, int h) {
        v = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "test view"));
        v->gv_width = w;
        v->gv_height = h;
        v->gv_scale = 1.0;
        MAT_IDN(v->gv_model2view);
    }
    ~View() { zu_free(v, "test view"); }
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    struct zview *v;
};

using backend_test::VList;

// A scene object of the given kind drawing the segment (-0.5, 0, 0) to (0.5, 0, 0).
struct SegmentObject {
    explicit SegmentObject(struct zview *view, int64_t flags = ZV_DB_OBJS) {
        ZU_LIST_INIT(&free_list);
        s = static_cast<struct zv_scene_obj *>(zu_calloc(1, sizeof(struct zv_scene_obj), "test obj"));
        ZU_LIST_INIT(&s->vlist);
        s->settings = &s->local_settings;
        s->type_flags = flags;
        s->view = view;
        s->vlfree = &free_list;
        MAT_IDN(s->matrix);
        point_t a = {-0.5, 0, 0}, b = {0.5, 0, 0};
        zv_vlist_append(&free_list, &s->vlist, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(&free_list, &s->vlist, b, ZV_VLIST_LINE_DRAW);
    }
    ~SegmentObject() {
        zv_vlist_cleanup(&s->vlist);
        zv_vlist_cleanup(&free_list);
        zu_free(s, "test obj");
    }
    SegmentObject(const SegmentObject &) = delete;
    SegmentObject &operator=(const SegmentObject &) = delete;
    struct zu_list free_list;
    struct zv_scene_obj *s;
};

struct DmCloser {
    void operator()(struct dm *d) const { dm_close(d); }
};
using DmPtr = std::unique_ptr<struct dm, DmCloser>;

inline DmPtr open_rarizi(struct zview *v) {
    const char *argv[] = {"rarizi", nullptr};
    return DmPtr(dm_open(v, nullptr, "rarizi", 1, argv));
}

// The display image as RGB, rows bottom to top unless flipped.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char *at(int col, int row) const {
        return &px[3 * (static_cast<size_t>(row) * w + col)];
    }
    bool is(int col, int row, int r, int g, int b) const {
        const unsigned char *p = at(col, row);
        return p[0] == r && p[1] == g && p[2] == b;
    }
    // Pixels of a colour inside a box of columns and rows.
    int count(int r, int g, int b, int c0 = 0, int c1 = 1 << 30, int r0 = 0, int r1 = 1 << 30) const {
        int n = 0;
        for (int y = std::max(r0, 0); y <= std::min(r1, h - 1); y++)
            for (int x = std::max(c0, 0); x <= std::min(c1, w - 1); x++) n += is(x, y, r, g, b);
        return n;
    }
};

inline Image grab(struct dm *d, int flip = 0) {
    unsigned char *img = nullptr;
    EXPECT_EQ(dm_get_display_image(d, &img, flip, 0), 0);
    Image out;
    out.w = dm_get_width(d);
    out.h = dm_get_height(d);
    if (img) out.px.assign(img, img + static_cast<size_t>(out.w) * out.h * 3);
    zu_free(img, "rarizi image");
    return out;
}

// A frame with identity matrices, lighting off and a black background.
inline void plain_frame(struct dm *d) {
    dm_set_light(d, 0);
    dm_draw_begin(d);
    mat_t m;
    MAT_IDN(m);
    dm_loadmatrix(d, m, 0);
    dm_loadpmatrix(d, nullptr);
}

}  // namespace rarizi_test

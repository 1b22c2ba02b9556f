#pragma once
// Sketch builders for the sketch tests: an object record holding a sketch, filled vertex by
// vertex and segment by segment, and the unit square used throughout.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <array>
#include <string>
#include <vector>

namespace sketch_test {

// An object record holding a sketch, released with the record.
class Sketch {
  public:
    Sketch() {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_SKETCH;
        ip.idb_functab = &OBJ[ID_SKETCH];
        auto *s = (rt_sketch_internal *)zu_calloc(1, sizeof(rt_sketch_internal), "test sketch");
        s->magic = RT_SKETCH_INTERNAL_MAGIC;
        VSET(s->u_vec, 1, 0, 0);
        VSET(s->v_vec, 0, 1, 0);
        ip.idb_ptr = s;
    }
    ~Sketch() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    Sketch(const Sketch &) = delete;
    Sketch &operator=(const Sketch &) = delete;

    rt_sketch_internal *rec() const { return static_cast<rt_sketch_internal *>(ip.idb_ptr); }
    rt_curve &curve() const { return rec()->curve; }

    Sketch &vertex(double x, double y) {
        rt_sketch_internal *s = rec();
        s->verts = (point2d_t *)zu_realloc(s->verts, (s->vert_count + 1) * sizeof(point2d_t),
                                           "test verts");
        V2SET(s->verts[s->vert_count], x, y);
        s->vert_count++;
        return *this;
    }
    Sketch &segment(void *seg, int reverse = 0) {
        rt_curve &c = curve();
        c.segment = (void **)zu_realloc(c.segment, (c.count + 1) * sizeof(void *), "test segs");
        c.reverse = (int *)zu_realloc(c.reverse, (c.count + 1) * sizeof(int), "test rev");
        c.segment[c.count] = seg;
        c.reverse[c.count] = reverse;
        c.count++;
        return *this;
    }
    Sketch &line(int s, int e, int reverse = 0) {
        auto *l = (line_seg *)zu_calloc(1, sizeof(line_seg), "test");
        l->magic = CURVE_LSEG_MAGIC;
        l->start = s;
        l->end = e;
        return segment(l, reverse);
    }
    Sketch &arc(int s, int e, double r, int left, int orient, int reverse = 0) {
        auto *c = (carc_seg *)zu_calloc(1, sizeof(carc_seg), "test");
        c->magic = CURVE_CARC_MAGIC;
        c->start = s;
        c->end = e;
        c->radius = r;
        c->center_is_left = left;
        c->orientation = orient;
        return segment(c, reverse);
    }
    Sketch &bezier(std::vector<int> pts) {
        auto *b = (bezier_seg *)zu_calloc(1, sizeof(bezier_seg), "test");
        b->magic = CURVE_BEZIER_MAGIC;
        b->degree = (int)pts.size() - 1;
        b->ctl_points = (int *)zu_calloc(pts.size() ? pts.size() : 1, sizeof(int), "test");
        if (!pts.empty()) memcpy(b->ctl_points, pts.data(), pts.size() * sizeof(int));
        return segment(b);
    }
    Sketch &nurb(int order, int type, std::vector<double> knots, std::vector<int> ctl,
                 std::vector<double> weights = {}) {
        auto *n = (nurb_seg *)zu_calloc(1, sizeof(nurb_seg), "test");
        n->magic = CURVE_NURB_MAGIC;
        n->order = order;
        n->pt_type = type;
        n->k.k_size = (int)knots.size();
        n->k.knots = (fastf_t *)zu_calloc(knots.size() + 1, sizeof(fastf_t), "test");
        memcpy(n->k.knots, knots.data(), knots.size() * sizeof(double));
        n->c_size = (int)ctl.size();
        n->ctl_points = (int *)zu_calloc(ctl.size() + 1, sizeof(int), "test");
        memcpy(n->ctl_points, ctl.data(), ctl.size() * sizeof(int));
        if (!weights.empty()) {
            n->weights = (fastf_t *)zu_calloc(weights.size(), sizeof(fastf_t), "test");
            memcpy(n->weights, weights.data(), weights.size() * sizeof(double));
        }
        return segment(n);
    }
    // The unit square: vertices (0,0), (1,0), (1,1), (0,1), lines 0->1, 1->2, 2->3, 3->0.
    Sketch &square() {
        vertex(0, 0).vertex(1, 0).vertex(1, 1).vertex(0, 1);
        return line(0, 1).line(1, 2).line(2, 3).line(3, 0);
    }

    rt_db_internal ip;
};

inline std::vector<uint8_t> export_sketch(const Sketch &s, bool v4 = false, double factor = 1.0) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    int ret = v4 ? rt_sketch_export4(&ext, &s.ip, factor, nullptr)
                 : rt_sketch_export5(&ext, &s.ip, factor, nullptr);
    EXPECT_EQ(ret, 0);
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

// Reads bytes back into `out` (an empty record); the reader's result.
inline int import_sketch(rt_db_internal *out, const std::vector<uint8_t> &bytes, bool v4 = false,
                         const fastf_t *mat = nullptr) {
    RT_DB_INTERNAL_INIT(out);
    zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), const_cast<uint8_t *>(bytes.data())};
    return v4 ? rt_sketch_import4(out, &ext, mat, nullptr)
              : rt_sketch_import5(out, &ext, mat, nullptr);
}

// A vector list head whose chunks are freed with it.
struct VList {
    zu_list head;
    VList() { ZU_LIST_INIT(&head); }
    ~VList() { zv_vlist_cleanup(&head); }

    struct Cmd {
        int cmd;
        std::array<double, 3> p;
    };
    std::vector<Cmd> cmds() const {
        std::vector<Cmd> out;
        for (const zu_list *l = head.forw; l != &head; l = l->forw) {
            auto *c = reinterpret_cast<const zv_vlist *>(l);
            for (size_t i = 0; i < c->nused; i++)
                out.push_back({c->cmd[i], {c->pt[i][0], c->pt[i][1], c->pt[i][2]}});
        }
        return out;
    }
    // Number of draw commands (chords or strokes).
    size_t draws() const {
        size_t n = 0;
        for (const Cmd &c : cmds()) n += c.cmd == ZV_VLIST_LINE_DRAW;
        return n;
    }
};

inline std::string vls_text(zu_vls *s) {
    std::string out = zu_vls_cstr(s);
    zu_vls_free(s);
    return out;
}

}  // namespace sketch_test

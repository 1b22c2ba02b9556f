#pragma once
// Test helpers for NMG tests: log capture, small model builders and hand-made geometry records.

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <zu/hook.h>
#include <zu/log.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nmgtest {

// Collects everything logged while it lives; other log hooks are set aside meanwhile. The debug
// word is restored on destruction.
class LogCapture {
  public:
    explicit LogCapture(uint32_t debug_bits = 0) : saved_debug_(nmg_debug) {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
        nmg_debug |= debug_bits;
    }
    ~LogCapture() {
        nmg_debug = saved_debug_;
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }
    // The captured text split into lines (without their newlines).
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text_.size()) {
            size_t nl = text_.find('\n', start);
            if (nl == std::string::npos) nl = text_.size();
            out.push_back(text_.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }
    uint32_t saved_debug_;
    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};

// printf into a std::string.
template <typename... Args>
std::string fmt(const char *f, Args... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

using VertexMap = std::map<char, struct vertex *>;

// Makes the wire loop through the vertices named by `labels` in order (one letter per vertex, a
// repeated letter is the same vertex) in shell s, making the vertices that `verts` lacks.
inline struct loopuse *wire_loop(struct shell *s, const std::string &labels, VertexMap &verts) {
    const size_t n = labels.size();
    // Edges go in front of the shell's ring, so the last edge of the loop is made first.
    for (size_t k = n; k-- > 0;) {
        const char a = labels[k], b = labels[(k + 1) % n];
        struct vertex *va = verts.count(a) ? verts[a] : nullptr;
        struct vertex *vb = verts.count(b) ? verts[b] : nullptr;
        struct edgeuse *eu = nmg_me(va, vb, s);
        verts[a] = eu->vu_p->v_p;
        verts[b] = eu->eumate_p->vu_p->v_p;
    }
    return nmg_ml(s);
}

// A face over the loop `labels` in shell s; faceuse 1 is made OT_SAME and its mate OT_OPPOSITE.
inline struct faceuse *face_of(struct shell *s, const std::string &labels, VertexMap &verts) {
    struct faceuse *fu = nmg_mf(wire_loop(s, labels, verts));
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    return fu;
}

// A model with one region and one shell; the shell's lone vertexuse is still there.
struct Model {
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    struct shell *s = nullptr;
    VertexMap v;

    Model() {
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = (struct shell *)r->s_hd.forw;
    }
    ~Model() { nmg_km(m); }
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    struct faceuse *face(const std::string &labels) {
        return face_of(s, labels, v);
    }
    struct loopuse *wire(const std::string &labels) {
        return wire_loop(s, labels, v);
    }
    // The edgeuse of loopuse lu that starts at vertex `from`.
    static struct edgeuse *eu_from(struct loopuse *lu, struct vertex *from) {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (eu->vu_p->v_p == from) return eu;
        }
        return nullptr;
    }
    // Gives vertex `label` the point (x, y, z); the vertex frees it when it dies.
    void place(char label, fastf_t x, fastf_t y, fastf_t z) {
        struct vertex_g *vg;
        NMG_GETSTRUCT(vg, vertex_g);
        vg->magic = NMG_VERTEX_G_MAGIC;
        vg->coord[0] = x;
        vg->coord[1] = y;
        vg->coord[2] = z;
        NMG_INCR_INDEX(vg, m);
        v[label]->vg_p = vg;
    }
};

// Hand-made planar face geometry shared by the given faces; detach() undoes it before the kill.
struct SharedPlane {
    struct face_g_plane fg {};
    std::vector<struct face *> faces;

    explicit SharedPlane(std::initializer_list<struct face *> fs, fastf_t a = 0, fastf_t b = 0,
                         fastf_t c = 1, fastf_t d = 0) {
        fg.magic = NMG_FACE_G_PLANE_MAGIC;
        ZU_LIST_INIT(&fg.f_hd);
        fg.N[0] = a;
        fg.N[1] = b;
        fg.N[2] = c;
        fg.N[3] = d;
        for (struct face *f : fs) {
            zu_list_insert(&fg.f_hd, &f->l);
            f->g.plane_p = &fg;
            faces.push_back(f);
        }
    }
    ~SharedPlane() {
        for (struct face *f : faces) {
            zu_list_dequeue(&f->l);
            zu_list_init_magic(&f->l, NMG_FACE_MAGIC);
            f->g.plane_p = nullptr;
        }
    }
    SharedPlane(const SharedPlane &) = delete;
    SharedPlane &operator=(const SharedPlane &) = delete;
};

}  // namespace nmgtest

// The union of solids through the NMG boolean, for the unions whose exact result fails its
// check: all become regions of one model, the boolean runs under a recovery point (a fatal error
// inside it becomes an exception), and the result is read back as triangles.

#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_recover.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh_bool_private.h"

namespace zarvik::mesh_bool {
namespace {

// One evaluated node of the union tree: a region (null when empty), the model that holds it,
// and its box.
struct Node {
    model *m = nullptr;
    nmgregion *r = nullptr;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

bool apart(const Node &a, const Node &b) {
    for (int c = 0; c < 3; c++)
        if (a.hi[c] < b.lo[c] || b.hi[c] < a.lo[c]) return true;
    return false;
}

// The models of a union under way, released together when it stops. Apart, each finished part
// of the tree keeps a model of its own until it is united, so that the model-wide steps of a
// boolean (fusing, reindexing, the class lists) walk only its two operands, not every part
// waiting beside them: the tree costs about its size times its depth instead of its size
// squared. Shared, all parts live in one model, so that each boolean also fuses the parts
// waiting beside its operands with them.
class Models {
  public:
    explicit Models(bool shared) : shared_(shared) {}
    Models(const Models &) = delete;
    Models &operator=(const Models &) = delete;
    ~Models() {
        // A model a jump cut short may be half rebuilt; each is released only if that works.
        for (model *m : live_) nmg_recovering([&] { nmg_km(m); });
    }
    model *make() {
        if (!shared_ || live_.empty()) live_.push_back(nmg_mm());
        return live_.back();
    }
    // Moves b's regions into a; b is gone.
    void merge(model *a, model *b) {
        if (a == b) return;
        nmg_merge_models(a, b);
        live_.erase(std::find(live_.begin(), live_.end(), b));
    }

  private:
    bool shared_;
    std::vector<model *> live_;
};

}  // namespace

// Side by side: b's faces join a's shell as they are, and b's region goes. They move one by one
// before the shells are joined, because joining shells also makes one face of faces on one plane
// geometry: faces a boolean cut from one face would become a single face whose loops share edges,
// and the next boolean then leaves such a shared edge out of the faces of the other operand it
// runs across.
void join_side_by_side(nmgregion *a, nmgregion *b, const zn_tol &tol) {
    shell *sa = reinterpret_cast<shell *>(a->s_hd.forw);
    shell *sb = reinterpret_cast<shell *>(b->s_hd.forw);
    while (!ZU_LIST_IS_EMPTY(&sb->fu_hd)) {
        faceuse *fu = reinterpret_cast<faceuse *>(sb->fu_hd.forw);
        nmg_mv_fu_between_shells(sa, sb, fu->orientation == OT_SAME ? fu : fu->fumate_p);
    }
    nmg_js(sa, sb, &rt_vlfree, &tol);
    nmg_kr(b);
    nmg_region_a(a, &tol);
}

namespace {

// Evaluates parts[lo, hi) into one region; failure is left empty, or says what went wrong.
Node unite(Models &models, const std::vector<std::shared_ptr<const Solid>> &parts, size_t lo,
           size_t hi, const zn_tol &tol, std::string &failure) {
    Node out;
    if (!failure.empty()) return out;
    if (hi - lo == 1) {
        const Solid &s = *parts[lo];
        out.m = models.make();
        if (!add_region(out.m, s, tol, &out.r)) failure = "a triangle of an operand has no plane within tolerance";
        for (int c = 0; c < 3; c++) out.lo[c] = s.lo[c], out.hi[c] = s.hi[c];
        return out;
    }
    const size_t mid = lo + (hi - lo) / 2;
    Node a = unite(models, parts, lo, mid, tol, failure);
    Node b = unite(models, parts, mid, hi, tol, failure);
    if (!failure.empty()) return out;
    if (!a.r) return b;
    if (!b.r) return a;
    for (int c = 0; c < 3; c++) {
        out.lo[c] = std::min(a.lo[c], b.lo[c]);
        out.hi[c] = std::max(a.hi[c], b.hi[c]);
    }
    models.merge(a.m, b.m);
    out.m = a.m;
    if (apart(a, b)) {
        join_side_by_side(a.r, b.r, tol);
        out.r = a.r;
        return out;
    }
    out.r = nmg_do_bool(a.r, b.r, NMG_BOOL_UNION, &rt_vlfree, &tol);
    if (!out.r) failure = "the union is empty";
    return out;
}

}  // namespace

bool add_region(model *m, const Solid &s, const zn_tol &tol, nmgregion **out) {
    nmgregion *r = nmg_mrsv(m);
    *out = r;
    shell *sh = reinterpret_cast<shell *>(r->s_hd.forw);
    std::vector<vertex *> v(s.pos.size() / 3, nullptr);
    std::vector<faceuse *> fus;
    fus.reserve(s.num_tri());
    for (size_t i = 0; i < s.num_tri(); i++) {
        vertex **slots[3] = {&v[s.tri[3 * i]], &v[s.tri[3 * i + 1]], &v[s.tri[3 * i + 2]]};
        faceuse *fu = nmg_cmface(sh, slots, 3);
        if (!fu) return false;
        fus.push_back(fu);
    }
    for (size_t i = 0; i < v.size(); i++)
        if (v[i]) nmg_vertex_g(v[i], s.pos[3 * i], s.pos[3 * i + 1], s.pos[3 * i + 2]);
    for (size_t i = 0; i < fus.size(); i++) {
        point_t p[3];
        for (int k = 0; k < 3; k++) VMOVE(p[k], &s.pos[3 * (size_t)s.tri[3 * i + k]]);
        const bool needle = zg_pnt3_pnt3_equal(p[0], p[1], &tol) ||
                            zg_pnt3_pnt3_equal(p[1], p[2], &tol) ||
                            zg_pnt3_pnt3_equal(p[0], p[2], &tol) ||
                            zg_3pnts_collinear(p[0], p[1], p[2], &tol);
        if (!needle) {
            if (nmg_fu_planeeqn(fus[i], &tol) != 0) return false;
            continue;
        }
        // A needle, its corners on one line within tolerance: a result read back as triangles
        // has them where a face has two corners just over the tolerance apart. It takes the
        // plane its corners span as they are.
        vect_t e1, e2;
        plane_t pl;
        VSUB2(e1, p[1], p[0]);
        VSUB2(e2, p[2], p[0]);
        VCROSS(pl, e1, e2);
        const double len = MAGNITUDE(pl);
        if (!(len > 0.0)) return false;
        VSCALE(pl, pl, 1.0 / len);
        pl[3] = VDOT(pl, p[0]);
        nmg_face_g(fus[i], pl);
    }
    faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sh->fu_hd) {
        loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
        }
    }
    nmg_region_a(r, &tol);
    return true;
}

namespace {

// The union of the parts in models as the tree meets them (see Models); the triangles read
// back, or what went wrong.
rt_bot_internal *union_to_bot(const std::vector<std::shared_ptr<const Solid>> &parts,
                              bool shared, const zn_tol &tol, std::string &failure, bool &ok) {
    rt_bot_internal *bot = nullptr;
    Models models(shared);
    ok = nmg_recovering([&] {
        const Node root = unite(models, parts, 0, parts.size(), tol, failure);
        if (!failure.empty()) return;
        bot = nmg_mdl_to_bot(root.m, &rt_vlfree, &tol);
        if (!bot) failure = "the union cannot be read back as triangles";
    });
    if ((!ok || !failure.empty()) && bot) {
        rt_bot_internal_free(bot);
        zu_free(bot, "rt_bot_internal");
        bot = nullptr;
    }
    return bot;
}

}  // namespace

Solid nmg_union_all(const std::vector<std::shared_ptr<const Solid>> &parts) {
    zn_tol tol = ZN_TOL_INIT_ZERO;
    rt_tol_default(&tol);
    std::string failure;
    bool ok = true;
    rt_bot_internal *bot = union_to_bot(parts, false, tol, failure, ok);
    if (!bot) {
        // The NMG boolean stops on some pairs of closed operands that it unites when the parts
        // waiting beside them share the model and have been fused with them: the slower
        // evaluation in one model gets its chance before the union counts as failed.
        failure.clear();
        bot = union_to_bot(parts, true, tol, failure, ok);
    }
    if (!ok) throw std::runtime_error("NMG union failed");
    if (!failure.empty()) {
        if (bot) {
            rt_bot_internal_free(bot);
            zu_free(bot, "rt_bot_internal");
        }
        throw std::runtime_error("NMG union failed: " + failure);
    }
    Solid s;
    s.pos.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    s.tri.reserve(3 * bot->num_faces);
    for (size_t i = 0; i < 3 * bot->num_faces; i++) s.tri.push_back((uint32_t)bot->faces[i]);
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
    s.compute_box();
    flip_degenerate(s);
    return s;
}

}  // namespace zarvik::mesh_bool

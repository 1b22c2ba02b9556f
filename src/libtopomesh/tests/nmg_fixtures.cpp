// Shared NMG test models; see nmg_fixtures.h.
#include "nmg_fixtures.h"

#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zu/list.h>
#include <zu/malloc.h>

namespace nmgfix {

// Makes small models for tests out of topology and geometry calls. One base object holds a model
// with its region and shell, and the derived constructors fill that shell from index lists; vertex
// slots start out null, so faces that name the same index end up sharing one vertex. Topology
// comes first, then points, then planes or a surface, then any edge joins still needed, and edge
// geometry after these, because a line needs both end points in place. One route makes wire loops
// edge by edge, the other hands vertex lists to the library's face makers. The pointers a fixture
// keeps belong to the model and die with it.
zn_tol std_tol() {
    zn_tol t = ZN_TOL_INIT_STD;
    return t;
}

ModelHolder::ModelHolder() {
    m = nmg_mm();
    r = nmg_mrsv(m);
    // The ring's first link is taken as the shell itself, which relies on the list link being the
    // first member of the struct.
    s = (struct shell *)r->s_hd.forw;
}

ModelHolder::~ModelHolder() {
    // The raw pointers kept by derived fixtures are not freed on their own; they go stale here, so
    // nothing may use them after the holder is gone.
    nmg_km(m);
}

struct loopuse *wire_loop(struct shell *s, std::vector<struct vertex *> &verts, std::initializer_list<int> idx) {
    std::vector<int> ids(idx);
    const size_t n = ids.size();
    // New edges go to the front of the shell's ring, so the loop's last edge is made first.
    for (size_t k = n; k-- > 0;) {
        // The modulo closes the loop: for the list 0 1 2 the passes make 2-0, then 1-2, then 0-1,
        // which leaves 0-1 at the front of the ring.
        const int a = ids[k], b = ids[(k + 1) % n];
        // Both slots must exist before nmg_me reads them, so the vector grows on demand and new
        // slots are null.
        if ((size_t)a >= verts.size()) verts.resize(a + 1, nullptr);
        if ((size_t)b >= verts.size()) verts.resize(b + 1, nullptr);
        struct edgeuse *eu = nmg_me(verts[a], verts[b], s);
        // Writing the ends back is what makes the next edge, or a later face, reuse these
        // vertices. Without it an index met again would still be null and get a second vertex.
        verts[a] = eu->vu_p->v_p;
        verts[b] = eu->eumate_p->vu_p->v_p;
    }
    return nmg_ml(s);
}

struct faceuse *face_over(struct shell *s, std::vector<struct vertex *> &verts, std::initializer_list<int> idx) {
    return nmg_mf(wire_loop(s, verts, idx));
}

// Only the first loop is searched, and the first match wins. In a loop that visits v twice, such
// as the figure eight at A, the later use is never returned. The loop must consist of edges, not
// of a lone vertex.
struct edgeuse *eu_from(struct faceuse *fu, const struct vertex *v) {
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == v) return eu;
    }
    return nullptr;
}

// Edges match by vertex pointer, not by coordinates, so the faces must already share their
// vertices. The uses are gathered first and joined afterwards, so no ring is being walked while
// edges change.
void join_shared_edges(struct shell *s) {
    std::vector<struct edgeuse *> uses;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // The other side of a face holds the mates of these same edgeuses, so taking one side
        // lists an edge once for each time a loop runs along it.
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) uses.push_back(eu);
        }
    }
    for (size_t i = 0; i < uses.size(); i++) {
        // Each pair is looked at once. A box gives 6 x 4 = 24 uses and so 276 pairs, of which 12
        // are joined.
        for (size_t j = i + 1; j < uses.size(); j++) {
            struct edgeuse *a = uses[i], *b = uses[j];
            // The edge pointers are read afresh for each pair, since an earlier join may already
            // have put both uses on one edge, as happens with the third pair when three faces
            // meet.
            if (a->e_p == b->e_p) continue;
            const struct vertex *as = a->vu_p->v_p, *ae = a->eumate_p->vu_p->v_p;
            const struct vertex *bs = b->vu_p->v_p, *be = b->eumate_p->vu_p->v_p;
            // Neighbouring faces with matching orientation run along the edge in opposite
            // directions (first test); the second test also accepts faces that run the same way.
            if ((as == be && ae == bs) || (as == bs && ae == be)) nmg_je(a, b);
        }
    }
}

// Points must be set before this runs. Calling it again is harmless, because uses that already
// have geometry are skipped.
void lines_for_all_edges(struct shell *s) {
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // A loop may consist of a single vertexuse instead of edges; walking its child list as
            // edgeuses would misread it.
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                // An edge from a vertex back to itself has no direction, so it gets no line.
                if (!eu->g.magic_p && eu->vu_p->v_p != eu->eumate_p->vu_p->v_p) nmg_edge_g(eu);
            }
        }
    }
    // Wire edges hang directly from the shell, outside the face loops walked above, and need a
    // pass of their own.
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        if (!eu->g.magic_p && eu->vu_p->v_p != eu->eumate_p->vu_p->v_p) nmg_edge_g(eu);
    }
}

Box::Box(const point_t mn_in, const point_t mx_in) {
    const point_t zero = {0, 0, 0}, one = {1, 1, 1};
    // The two corners default independently: with only the minimum given, the maximum is still (1,
    // 1, 1).
    const fastf_t *mn = mn_in ? mn_in : zero;
    const fastf_t *mx = mx_in ? mx_in : one;
    v.assign(8, nullptr);
    fu[0] = face_over(s, v, {0, 3, 2, 1});
    fu[1] = face_over(s, v, {4, 5, 6, 7});
    fu[2] = face_over(s, v, {0, 1, 5, 4});
    fu[3] = face_over(s, v, {3, 7, 6, 2});
    fu[4] = face_over(s, v, {0, 4, 7, 3});
    fu[5] = face_over(s, v, {1, 2, 6, 5});
    for (int i = 0; i < 8; i++) {
        // The low two bits walk round a square rather than count in binary: 0, 1, 2, 3 give (x, y)
        // = 00, 10, 11, 01. Corner 6 has 6 % 4 = 2 and 6 >= 4, so it takes the maximum on all
        // three axes.
        const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
        nmg_vertex_g(v[i], hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]);
    }
    // A plane is a unit normal and the distance d with N . P = d. On the minimum sides the normal
    // is negative, so d changes sign too: a bottom at z = 2 gives (0, 0, -1, -2). The order must
    // match that of fu.
    const plane_t planes[6] = {{0, 0, -1, -mn[2]}, {0, 0, 1, mx[2]},  {0, -1, 0, -mn[1]},
                               {0, 1, 0, mx[1]},   {-1, 0, 0, -mn[0]}, {1, 0, 0, mx[0]}};
    for (int i = 0; i < 6; i++) nmg_face_g(fu[i], planes[i]);
    // Joining comes before the lines, so that a side shared by two faces is one edge when it gets
    // its line.
    join_shared_edges(s);
    lines_for_all_edges(s);
    const zn_tol tol = std_tol();
    nmg_region_a(r, &tol);
}

FigureEight::FigureEight() {
    v.assign(5, nullptr);
    // Index 0 stands twice in the list, so the loop passes through one vertex with two separate
    // uses. Both triangles turn counter-clockwise about +z, in keeping with the plane below.
    fu = face_over(s, v, {0, 1, 2, 0, 3, 4});
    lu = (struct loopuse *)fu->lu_hd.forw;
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 1, 1, 0);
    nmg_vertex_g(v[3], -1, 0, 0);
    nmg_vertex_g(v[4], -1, -1, 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    lines_for_all_edges(s);
}

TwoFacesOneEdge::TwoFacesOneEdge() {
    v.assign(4, nullptr);
    fu[0] = face_over(s, v, {0, 1, 2});
    // This loop runs 1 to 0 where the first runs 0 to 1, so the two uses of the common edge oppose
    // each other. They are still separate edges until join_shared_edges runs.
    fu[1] = face_over(s, v, {1, 0, 3});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0.5, 1, 0);
    nmg_vertex_g(v[3], 0.5, 0, 1);
    const plane_t p0 = {0, 0, 1, 0}, p1 = {0, -1, 0, 0};
    nmg_face_g(fu[0], p0);
    nmg_face_g(fu[1], p1);
    join_shared_edges(s);
    lines_for_all_edges(s);
    shared = eu_from(fu[0], v[0]);
}

BicubicPatch::BicubicPatch() {
    v.assign(4, nullptr);
    fu = face_over(s, v, {0, 1, 2, 3});
    // The rows serve twice: as the corner points in z = 0 and, with their third value, as the
    // parameters of the vertexuses.
    const fastf_t uv[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], uv[i][0], uv[i][1], 0);

    const int pt_type = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
    fastf_t *uk = (fastf_t *)zu_malloc(8 * sizeof(fastf_t), "patch u knots");
    fastf_t *vk = (fastf_t *)zu_malloc(8 * sizeof(fastf_t), "patch v knots");
    // Eight knots are four control points plus order four. Repeating each end four times clamps
    // the patch, so its corners are its corner control points.
    for (int i = 0; i < 8; i++) uk[i] = vk[i] = (i < 4) ? 0.0 : 1.0;
    fastf_t *mesh = (fastf_t *)zu_malloc(16 * 3 * sizeof(fastf_t), "patch mesh");
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Points are stored row by row with three coordinates each: i = 2, j = 1 starts at
            // offset (2 * 4 + 1) * 3 = 27 and holds (1/3, 2/3, 1).
            fastf_t *p = mesh + (i * 4 + j) * 3;
            p[0] = j / 3.0;
            p[1] = i / 3.0;
            // Only the inner points are raised. The border of a clamped patch depends on its
            // border points alone, so it stays in z = 0 along the loop's edges.
            p[2] = (i > 0 && i < 3 && j > 0 && j < 3) ? 1.0 : 0.0;
        }
    }
    nmg_face_g_snurb(fu, 4, 4, 8, 8, uk, vk, 4, 4, pt_type, mesh);

    // Parameters on both sides of every edge, then one order-0 curve per edge.
    struct faceuse *sides[2] = {fu, fu->fumate_p};
    for (struct faceuse *f : sides) {
        struct loopuse *lu = (struct loopuse *)f->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            for (int i = 0; i < 4; i++) {
                // The parameters are found by vertex, not by position, because the loop on the
                // mate side runs the other way round.
                if (eu->vu_p->v_p == v[i]) nmg_vertexuse_a_cnurb(eu->vu_p, uv[i]);
            }
        }
    }
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) nmg_edge_g_cnurb_plinear(eu);
}

// ---- Faces with several loops ----

void move_loops(struct faceuse *dst, struct faceuse *src, int orientation) {
    // The head is taken until the ring is empty; an ordinary list walk would lose its place, since
    // moving a loop rewrites its links.
    while (!ZU_LIST_IS_EMPTY(&src->lu_hd)) {
        struct loopuse *lu = (struct loopuse *)src->lu_hd.forw;
        struct loopuse *mate = lu->lumate_p;
        zu_list_dequeue(&lu->l);
        zu_list_insert(&dst->lu_hd, &lu->l);
        // Relinking changes only the ring, so the parent pointer has to be set as well, for the
        // loop and for its mate.
        lu->up.fu_p = dst;
        zu_list_dequeue(&mate->l);
        zu_list_insert(&dst->fumate_p->lu_hd, &mate->l);
        mate->up.fu_p = dst->fumate_p;
        lu->orientation = mate->orientation = orientation;
    }
    // Both sides of src are empty by now, so killing it takes no loop along. The caller's src
    // pointer is dead afterwards.
    nmg_kfu(src);
}

SquareWithHole::SquareWithHole() {
    v.assign(8, nullptr);
    fu = face_over(s, v, {0, 1, 2, 3});
    // The hole starts as a face of its own and never gets a plane, as that face is gone after
    // move_loops.
    struct faceuse *hole_fu = face_over(s, v, {4, 7, 6, 5});
    const fastf_t xy[8][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}};
    for (int i = 0; i < 8; i++) nmg_vertex_g(v[i], xy[i][0], xy[i][1], 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    // Both loopuses are noted before the move. They stay valid because move_loops relinks the same
    // structs and makes no copies.
    outer = (struct loopuse *)fu->lu_hd.forw;
    hole = (struct loopuse *)hole_fu->lu_hd.forw;
    move_loops(fu, hole_fu, OT_OPPOSITE);
    lines_for_all_edges(s);
    const zn_tol tol = std_tol();
    nmg_region_a(r, &tol);
}

}  // namespace nmgfix

// ---- Faces built from vertex lists ----
#include <topomesh/nmg_face.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace nmgfix {

FaceSet::FaceSet(const std::vector<Pt> &pts, const std::vector<Poly> &faces, Build how,
                 const std::vector<std::pair<int, Poly>> &holes) {
    // The vector gets its full size here and is never resized, so the slot addresses passed to
    // nmg_cmface stay valid.
    v.assign(pts.size(), nullptr);
    for (const Poly &f : faces) {
        if (how == Build::cmface) {
            std::vector<struct vertex **> slots;
            for (int i : f) slots.push_back(&v[i]);
            fu.push_back(nmg_cmface(s, slots.data(), (int)slots.size()));
        } else {
            std::vector<struct vertex *> vs;
            for (int i : f) vs.push_back(v[i]);
            fu.push_back(nmg_cface(s, vs.data(), (int)vs.size()));
            // nmg_cface worked on a copy of the pointers, so the vertices it made are copied back
            // for the faces that follow.
            for (size_t k = 0; k < f.size(); k++) v[f[k]] = vs[k];
        }
    }
    // Holes wait until every face exists, because h.first indexes fu.
    for (const auto &h : holes) {
        std::vector<struct vertex *> vs;
        for (int i : h.second) vs.push_back(v[i]);
        (void)nmg_add_loop_to_face(s, fu[h.first], vs.data(), (int)vs.size(), OT_OPPOSITE);
        for (size_t k = 0; k < h.second.size(); k++) v[h.second[k]] = vs[k];
    }
    for (size_t i = 0; i < pts.size(); i++) {
        // A point that no face or hole names has no vertex, and is passed over.
        if (v[i]) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    }
    const zn_tol tol = std_tol();
    // The planes are computed from the vertex points, so these must be set by now. A failure does
    // not stop the build; it only leaves planes_ok below the number of faces.
    for (struct faceuse *f : fu) planes_ok += nmg_fu_planeeqn(f, &tol) == 0;
    if (how == Build::cface_glue) {
        struct zu_list vlfree;
        // The list head must be initialised before the library may use it.
        ZU_LIST_INIT(&vlfree);
        nmg_gluefaces(fu.data(), (int)fu.size(), &vlfree, &tol);
    }
    lines_for_all_edges(s);
    nmg_region_a(r, &tol);
}

ListBox::ListBox(Build how, Pt mn, Pt mx)
    : FaceSet(
          [&] {
              std::vector<Pt> p;
              for (int i = 0; i < 8; i++) {
                  // Same corner code as in Box: i = 5 gives 5 % 4 = 1, so maximum x, minimum y and
                  // maximum z.
                  const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
                  p.push_back({hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]});
              }
              return p;
          }(),
          {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}},
          how) {}

ListSquareWithHole::ListSquareWithHole()
    : FaceSet(
          {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
          {{0, 1, 2, 3}}, Build::cmface, {{0, {4, 7, 6, 5}}}) {}

ListFigureEight::ListFigureEight()
    : FaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2, 0, 3, 4}}) {}

// The edge between 0 and 4 is walked twice, out as 0-4 and back as the closing 4-0, so ten list
// entries cover eight vertices.
ListKeyhole::ListKeyhole()
    : FaceSet(
          {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
          {{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}}) {}

// Whatever the caller's two lists held is replaced. One subdivision turns 12 points and 20
// triangles into 42 points (one more for each of the 30 edges) and 80 triangles.
void icosphere_lists(int subdivisions, std::vector<Pt> &pts, std::vector<Poly> &tris) {
    const fastf_t t = (1.0 + std::sqrt(5.0)) / 2.0;
    const fastf_t raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    auto on_sphere = [](fastf_t x, fastf_t y, fastf_t z) {
        const fastf_t len = std::sqrt(x * x + y * y + z * z);
        return Pt{x / len, y / len, z / len};
    };
    pts.clear();
    for (const auto &p : raw) pts.push_back(on_sphere(p[0], p[1], p[2]));
    tris = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
            {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < subdivisions; level++) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Two neighbouring triangles name their common edge in opposite directions; sorting
            // the ends gives them one key and so one midpoint, which keeps the shell closed.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            const Pt &p = pts[a], &q = pts[b];
            // The sum needs no halving, as on_sphere scales it to length 1. The new point is
            // complete before the vector grows, which may invalidate p and q.
            pts.push_back(on_sphere(p[0] + q[0], p[1] + q[1], p[2] + q[2]));
            return mid[key] = (int)pts.size() - 1;
        };
        std::vector<Poly> next;
        for (const Poly &f : tris) {
            const int a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one all keep the turning sense of f, so the
            // normals stay outward.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        tris.swap(next);
    }
}

// The base class needs two separate arguments, so the lists are computed twice. The computation is
// deterministic, so the indices of the second run fit the points of the first.
Icosphere::Icosphere(int subdivisions, Build how)
    : FaceSet(
          [&] {
              std::vector<Pt> p;
              std::vector<Poly> f;
              icosphere_lists(subdivisions, p, f);
              return p;
          }(),
          [&] {
              std::vector<Pt> p;
              std::vector<Poly> f;
              icosphere_lists(subdivisions, p, f);
              return f;
          }(),
          how) {}

}  // namespace nmgfix

// ---- Boxes as extra regions of one model (tag h) ----
namespace nmgfix {

// Unlike in Box, both corners are required, since they are read without a null check. Vertices and
// joins stay within the new shell, so a box that touches another one shares nothing with it.
struct shell *add_box_region(struct model *m, const point_t mn, const point_t mx,
                             std::vector<struct vertex *> *v_out, struct faceuse **fu_out) {
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(8, nullptr);
    struct faceuse *fu[6] = {
        face_over(s, v, {0, 3, 2, 1}), face_over(s, v, {4, 5, 6, 7}),
        face_over(s, v, {0, 1, 5, 4}), face_over(s, v, {3, 7, 6, 2}),
        face_over(s, v, {0, 4, 7, 3}), face_over(s, v, {1, 2, 6, 5}),
    };
    for (int i = 0; i < 8; i++) {
        const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
        nmg_vertex_g(v[i], hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]);
    }
    const plane_t planes[6] = {{0, 0, -1, -mn[2]}, {0, 0, 1, mx[2]},  {0, -1, 0, -mn[1]},
                               {0, 1, 0, mx[1]},   {-1, 0, 0, -mn[0]}, {1, 0, 0, mx[0]}};
    for (int i = 0; i < 6; i++) nmg_face_g(fu[i], planes[i]);
    join_shared_edges(s);
    lines_for_all_edges(s);
    const zn_tol tol = std_tol();
    nmg_region_a(r, &tol);
    if (v_out) *v_out = v;
    if (fu_out)
        for (int i = 0; i < 6; i++) fu_out[i] = fu[i];
    return s;
}

// The step must be at least 1, since a step of 0 would never advance the second loop. The first
// walk only reads the ring; faceuses move after it has ended.
void other_side_first(struct shell *s, int every) {
    std::vector<struct faceuse *> later;
    std::vector<const struct face *> met;
    for (struct zu_list *p = s->fu_hd.forw; p != &s->fu_hd; p = p->forw) {
        struct faceuse *fu = (struct faceuse *)p;
        if (std::find(met.begin(), met.end(), fu->f_p) == met.end())
            met.push_back(fu->f_p);
        else
            later.push_back(fu);
    }
    for (size_t i = 0; i < later.size(); i += (size_t)every) {
        zu_list_dequeue(&later[i]->l);
        // Each one goes directly behind the list head, so the last one moved ends up first: with
        // six faces and a step of 2 the front reads 4, 2, 0.
        zu_list_append(&s->fu_hd, &later[i]->l);
    }
}

}  // namespace nmgfix

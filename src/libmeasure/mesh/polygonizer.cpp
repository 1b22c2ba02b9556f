// The continuation polygonizer: walks a cubic lattice outward from a seed cube along an object's
// surface, classifies lattice points by ray-traced probes, splits each visited cube into six
// tetrahedra and places a mesh vertex where a ray along each sign-changing edge meets the
// surface.

#include <measure/mesh.h>

#include <float.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Lattice = std::tuple<int, int, int>;

// A lattice point with its position and side. Only the sign of the value is used, so it tells the
// two sides apart but gives no distance to the surface.
struct Corner {
    int i, j, k;
    point_t p;
    double value;  // +1 outside, -1 inside
};

// The bits of a corner's number are its offsets: 4 for i, 2 for j and 1 for k, so corner 5 is
// (i+1, j, k+1). The corner records are shared between neighbouring cubes and do not belong to the
// cube.
struct Cube {
    int i, j, k;
    Corner *corners[8];
};

// The six rays' flags of an inside probe.
struct Probe {
    // Stays 0 unless a ray finds its first entry behind its own start, which sets it to -1.
    int flag;
};

// Tidies the surface numbers of cones and elliptical cylinders, whose caps are told apart by
// numbers that the normal routine does not know, and checks the records a handler meets.
void tidy_first_partition(struct partition *pp) {
    ZU_CK_MAGIC(pp->pt_inhit, RT_HIT_MAGIC, "struct hit");
    struct soltab *stp = pp->pt_inseg->seg_stp;
    ZU_CK_MAGIC(&stp->l, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    const char *label = stp->st_meth->ft_label;
    if (!strncmp(label, "rec", 3) || !strncmp(label, "tgc", 3)) {
        int &in = pp->pt_inhit->hit_surfno;
        int &out = pp->pt_outhit->hit_surfno;
        if (in != 1 && in != 2 && in != 3) in = 2;
        if (out != 1 && out != 2 && out != 3) out = 2;
    }
}

int probe_hit(struct application *ap, struct partition *part_head, struct seg *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    struct partition *pp = part_head->pt_forw;
    tidy_first_partition(pp);
    // A negative entry distance means that the ray started after entering the solid, so the probed
    // point lies inside.
    if (pp->pt_inhit->hit_dist < 0) static_cast<Probe *>(ap->a_uptr)->flag = -1;
    return 0;
}

int probe_miss(struct application *) { return 0; }

// Stores the entry point and normal of the first partition in the record behind a_uptr. If the
// solid has no normal routine, the normal keeps the value preset by edge_vertex, which then treats
// the ray as having found no crossing.
int surface_hit(struct application *ap, struct partition *part_head, struct seg *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    struct partition *pp = part_head->pt_forw;
    tidy_first_partition(pp);
    auto *pn = static_cast<pnt_normal *>(ap->a_uptr);
    VJOIN1(pn->v, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
    struct soltab *stp = pp->pt_inseg->seg_stp;
    if (stp->st_meth->ft_norm) {
        stp->st_meth->ft_norm(pp->pt_inhit, stp, &ap->a_ray);
        VMOVE(pn->n, pp->pt_inhit->hit_normal);
        if (pp->pt_inflip) VREVERSE(pn->n, pn->n);
    }
    return 0;
}

// Leaves the preset values in place, and edge_vertex recognises the miss by them.
int surface_miss(struct application *) { return 0; }

// Bit order of a lattice pair in the edge table.
std::pair<Lattice, Lattice> ordered(const Corner *a, const Corner *b) {
    // Sorting the two ends gives an edge the same key from whichever tetrahedron it is reached, so
    // (1,0,0)-(0,0,0) and its reverse share one entry.
    Lattice la{a->i, a->j, a->k}, lb{b->i, b->j, b->k};
    return la < lb ? std::make_pair(la, lb) : std::make_pair(lb, la);
}

// Owns the corners and the cubes still waiting on the stack. It borrows the application and the
// point record, which must outlive it, and expects a_hit, a_miss and a_uptr to be set for surface
// rays on entry.
class Polygonizer {
  public:
    Polygonizer(struct application *ap, pnt_normal *pn, double size, const point_t seed)
        : ap_(ap), pn_(pn), size_(size) {
        VMOVE(seed_, seed);
    }
    ~Polygonizer() {
        for (Corner *c : all_corners_) delete c;
        // Cubes are left here when the walk stops early on a limit or a failed tetrahedron.
        for (Cube *c : stack_) delete c;
    }

    // Walks the lattice; 0, 2 or 3 as the call returns them, -1 on a failed tetrahedron.
    int run(const struct polygonize_limits *limits, int64_t start);

    std::vector<double> vert_pos;  // three per vertex
    std::vector<int> tris;         // three per triangle

  private:
    Corner *corner(int i, int j, int k);
    bool inside_probe(const point_t p);
    int edge_vertex(const Corner *a, const Corner *b);
    bool tetrahedron(const Cube *c, int a, int b, int cc, int d);

    struct application *ap_;
    pnt_normal *pn_;
    double size_;
    point_t seed_;
    // Corners are cached because classifying one costs six rays.
    std::map<Lattice, Corner *> corners_;
    // Holds cubes from the moment they are queued.
    std::set<Lattice> visited_;
    // Maps an edge to its mesh vertex, so triangles that meet at an edge share one index and the
    // mesh is connected.
    std::map<std::pair<Lattice, Lattice>, int> edges_;
    std::vector<Corner *> all_corners_;
    std::vector<Cube *> stack_;
};

// Shoots along the six axis directions and calls the point inside if at least one ray says so. The
// application is shared with the surface rays, so its handlers and user pointer are exchanged for
// the probes and put back afterwards. The ray is not restored, as edge_vertex sets its own.
bool Polygonizer::inside_probe(const point_t p) {
    auto *saved_hit = ap_->a_hit;
    auto *saved_miss = ap_->a_miss;
    void *saved_uptr = ap_->a_uptr;
    ap_->a_hit = probe_hit;
    ap_->a_miss = probe_miss;
    const double dirs[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool inside = false;
    for (const auto &d : dirs) {
        Probe probe = {0};
        ap_->a_uptr = &probe;
        VMOVE(ap_->a_ray.r_pt, p);
        VMOVE(ap_->a_ray.r_dir, d);
        (void)rt_shootray(ap_);
        if (probe.flag == -1) inside = true;
    }
    ap_->a_hit = saved_hit;
    ap_->a_miss = saved_miss;
    ap_->a_uptr = saved_uptr;
    return inside;
}

Corner *Polygonizer::corner(int i, int j, int k) {
    const Lattice key{i, j, k};
    auto it = corners_.find(key);
    if (it != corners_.end()) return it->second;
    auto *c = new Corner{i, j, k, {0, 0, 0}, 0};
    // The shift by half a cell centres cube (0,0,0) on the seed. With the seed at 0 and a size of
    // 2, indices 0 and 1 lie at -1 and +1.
    c->p[0] = seed_[0] + ((double)i - 0.5) * size_;
    c->p[1] = seed_[1] + ((double)j - 0.5) * size_;
    c->p[2] = seed_[2] + ((double)k - 0.5) * size_;
    c->value = inside_probe(c->p) ? -1 : 1;
    corners_[key] = c;
    all_corners_.push_back(c);
    return c;
}

// Needs ends on different sides. The ray runs from the outside end towards the inside one, so its
// first entry is the wanted crossing. Returns -1 if none is found, and nothing is cached then.
int Polygonizer::edge_vertex(const Corner *a, const Corner *b) {
    const auto key = ordered(a, b);
    auto it = edges_.find(key);
    if (it != edges_.end()) return it->second;
    const Corner *out = a->value > 0 ? a : b;
    const Corner *in = a->value > 0 ? b : a;
    // DBL_MAX marks the record as unset, so that a result left by an earlier ray cannot pass for a
    // new one.
    VSETALL(pn_->v, DBL_MAX);
    VSETALL(pn_->n, DBL_MAX);
    VMOVE(ap_->a_ray.r_pt, out->p);
    VSUB2(ap_->a_ray.r_dir, in->p, out->p);
    // With a unit direction, the hit distance is a length in model units.
    VUNITIZE(ap_->a_ray.r_dir);
    (void)rt_shootray(ap_);
    if (pn_->v[0] == DBL_MAX || pn_->n[0] == DBL_MAX) {
        zu_log("Continuous Meshing: Fatal error, could not find crossing!\n");
        return -1;
    }
    vert_pos.insert(vert_pos.end(), pn_->v, pn_->v + 3);
    const int index = (int)(vert_pos.size() / 3) - 1;
    edges_[key] = index;
    return index;
}

// Appends the triangles in which the surface cuts one tetrahedron. Returns false if a crossing
// cannot be found, which ends the whole walk.
bool Polygonizer::tetrahedron(const Cube *c, int ia, int ib, int ic, int id) {
    const Corner *a = c->corners[ia], *b = c->corners[ib], *cc = c->corners[ic],
                 *d = c->corners[id];
    // One bit per outside corner, from 8 for the first to 1 for the last. If only the first is
    // outside, the index is 8 and the row {1, 3, 2} joins the crossings on its three edges.
    const int index = 8 * (a->value > 0) + 4 * (b->value > 0) + 2 * (cc->value > 0) +
                      (d->value > 0);
    if (index == 0 || index == 15) return true;
    // Vertices on the edges whose ends lie on different sides.
    const Corner *ends[6][2] = {{a, b}, {a, cc}, {a, d}, {b, cc}, {b, d}, {cc, d}};
    // Edges count from 1 in the order of the list above, so slot 0 stays unused and a 0 in the
    // table can mark an absent triangle.
    int e[7] = {-1, -1, -1, -1, -1, -1, -1};
    for (int n = 0; n < 6; n++) {
        if ((ends[n][0]->value > 0) == (ends[n][1]->value > 0)) continue;
        e[n + 1] = edge_vertex(ends[n][0], ends[n][1]);
        if (e[n + 1] < 0) return false;
    }
    // Rows 7 and 8 separate the same corner from the others but with the sides exchanged, so they
    // name the same edges in opposite winding. Two corners on each side give a quadrilateral,
    // stored as two triangles.
    static const int table[16][2][3] = {
        {{0}},
        {{5, 6, 3}, {0}},
        {{2, 6, 4}, {0}},
        {{3, 5, 4}, {3, 4, 2}},
        {{1, 4, 5}, {0}},
        {{3, 1, 4}, {3, 4, 6}},
        {{1, 2, 6}, {1, 6, 5}},
        {{1, 2, 3}, {0}},
        {{1, 3, 2}, {0}},
        {{1, 5, 6}, {1, 6, 2}},
        {{1, 3, 6}, {1, 6, 4}},
        {{1, 5, 4}, {0}},
        {{3, 2, 4}, {3, 4, 5}},
        {{6, 2, 4}, {0}},
        {{5, 3, 6}, {0}},
        {{0}},
    };
    for (const auto &t : table[index]) {
        if (!t[0]) continue;
        tris.push_back(e[t[0]]);
        tris.push_back(e[t[1]]);
        tris.push_back(e[t[2]]);
    }
    return true;
}

// Grows depth first from the seed cube through faces whose corners differ in sign. It therefore
// follows the piece of surface that the seed cube touches, and a seed cube without a sign change
// ends the walk with no triangles.
int Polygonizer::run(const struct polygonize_limits *limits, int64_t start) {
    auto *first = new Cube{0, 0, 0, {}};
    // Queued before its corners are filled in, so that the destructor already owns it.
    stack_.push_back(first);
    for (int n = 0; n < 8; n++) first->corners[n] = corner((n >> 2) & 1, (n >> 1) & 1, n & 1);
    visited_.insert(Lattice{0, 0, 0});
    int64_t progress = start;

    // Opposite faces of the cube are cut along matching diagonals, such as 1-2 and 5-6. Two
    // neighbouring cubes thus split their common face alike, and their triangles meet without
    // gaps.
    static const int tets[6][4] = {{0, 2, 4, 1}, {6, 2, 1, 4}, {6, 2, 3, 1},
                                   {6, 4, 1, 5}, {6, 1, 3, 5}, {6, 3, 7, 5}};
    struct Face {
        int di, dj, dk;
        int corners[4];
        int bit;
    };
    static const Face faces[6] = {{-1, 0, 0, {0, 1, 2, 3}, 2}, {1, 0, 0, {4, 5, 6, 7}, 2},
                                  {0, -1, 0, {0, 1, 4, 5}, 1}, {0, 1, 0, {2, 3, 6, 7}, 1},
                                  {0, 0, -1, {0, 2, 4, 6}, 0}, {0, 0, 1, {1, 3, 5, 7}, 0}};
    while (!stack_.empty()) {
        // The cube stays on the stack while it is cut, so the destructor frees it if a tetrahedron
        // fails. Once popped, it is deleted below, and no return lies in between.
        Cube *c = stack_.back();
        for (const auto &t : tets)
            if (!tetrahedron(c, t[0], t[1], t[2], t[3])) return -1;
        stack_.pop_back();

        for (const Face &f : faces) {
            int pos = 0;
            for (int n : f.corners) pos += c->corners[n]->value > 0;
            // Four corners on the same side count as a face that the surface does not cross, so
            // the neighbour is not entered through it.
            if (pos == 0 || pos == 4) continue;
            const long ni = (long)c->i + f.di, nj = (long)c->j + f.dj, nk = (long)c->k + f.dk;
            // Neighbours whose index has a magnitude above the int range are dropped before the
            // casts below.
            if (labs(ni) > 2147483647L || labs(nj) > 2147483647L || labs(nk) > 2147483647L)
                continue;
            const Lattice key{(int)ni, (int)nj, (int)nk};
            if (visited_.count(key)) continue;
            // Marking at queueing time, not at processing time, keeps a cube that is reachable
            // through several faces from being queued twice.
            visited_.insert(key);
            auto *nc = new Cube{(int)ni, (int)nj, (int)nk, {}};
            // The shared corners are handed over with one bit flipped: corner 4 on the high i side
            // of this cube is corner 0 of the neighbour. The other four come from the cache or are
            // probed.
            for (int n : f.corners) nc->corners[n ^ (1 << f.bit)] = c->corners[n];
            for (int n = 0; n < 8; n++)
                if (!nc->corners[n])
                    nc->corners[n] = corner(nc->i + ((n >> 2) & 1), nc->j + ((n >> 1) & 1),
                                            nc->k + (n & 1));
            stack_.push_back(nc);
        }
        delete c;

        // The limits are read after each finished cube, so at least one is processed. Without
        // limits the walk ends when the stack is empty or a crossing is missing.
        if (!limits) continue;
        const int64_t now = zu_gettime();
        const double elapsed = (double)(now - start) / 1000000.0;
        if (limits->time_limit > 0 && elapsed > limits->time_limit) return 2;
        // Adds the time used before this call. With 50 seconds spent and a total of 60, this walk
        // stops once it has run for more than 10. A total of 0 switches the test off.
        if (limits->total_time_limit != 0 &&
            elapsed + limits->elapsed_before > limits->total_time_limit)
            return 2;
        if (limits->min_free_memory) {
            const long avail = zu_mem(1, nullptr);
            // A result of 0 or less is not taken as a memory figure, so it does not stop the walk.
            if (avail > 0 && (uint64_t)avail < limits->min_free_memory) return 3;
        }
        if (now - progress > 5000000) {
            if (limits->verbosity)
                zu_log("Triangle count after %d seconds: %d\n", (int)((now - start) / 1000000),
                       (int)(tris.size() / 3));
            progress = now;
        }
    }
    return 0;
}

}  // namespace

// Returns 0 with a mesh, 2 on a time limit, 3 on the memory limit and -1 on any other failure. The
// outputs are written only for 0, so a walk cut short hands out no partial mesh. The arrays then
// belong to the caller and come from zu_malloc.
extern "C" int analyze_polygonize(int **faces, int *num_faces, point_t **vertices,
                                  int *num_vertices, fastf_t size, const point_t p_s,
                                  const char *obj, struct db_i *dbip,
                                  const struct polygonize_limits *limits) {
    if (!faces || !num_faces || !vertices || !num_vertices || !obj || !dbip) return -1;
    const int64_t start = zu_gettime();

    struct rt_i *rtip = rt_i_create(dbip);
    auto *resp = static_cast<resource *>(zu_calloc(1, sizeof(resource), "polygonize resource"));
    rt_init_resource(resp, 0, rtip);
    auto *ap = static_cast<application *>(zu_calloc(1, sizeof(application), "polygonize ap"));
    auto *pn = static_cast<pnt_normal *>(zu_calloc(1, sizeof(pnt_normal), "polygonize point"));
    ap->a_magic = RT_APPLICATION_MAGIC;
    ap->a_rt_i = rtip;
    ap->a_onehit = 1;
    ap->a_hit = surface_hit;
    ap->a_miss = surface_miss;
    ap->a_logoverlap = rt_silent_logoverlap;
    ap->a_resource = resp;
    // This record is where surface_hit leaves its result and where the polygonizer reads it, so
    // both must be given the same pointer.
    ap->a_uptr = pn;

    int result = -1;
    if (rt_gettree(rtip, obj) >= 0) {
        rt_prep_parallel(rtip, zu_avail_cpus());
        // Lives inside this block and is therefore destroyed before the ray tracing instance and
        // the records it points to.
        Polygonizer walk(ap, pn, size, p_s);
        result = walk.run(limits, start);
        // A walk that finished without producing a triangle counts as a failure.
        if (result == 0 && (walk.tris.empty() || walk.vert_pos.empty())) result = -1;
        if (result == 0) {
            const size_t nt = walk.tris.size() / 3, nv = walk.vert_pos.size() / 3;
            int *tri = static_cast<int *>(zu_malloc(nt * 3 * sizeof(int), "polygonize faces"));
            for (size_t t = 0; t < nt; t++) {
                // Handed out in the reverse of the stored winding.
                tri[3 * t] = walk.tris[3 * t];
                // A stored triangle 4, 7, 9 is handed out as 4, 9, 7.
                tri[3 * t + 1] = walk.tris[3 * t + 2];
                tri[3 * t + 2] = walk.tris[3 * t + 1];
            }
            auto *vp = static_cast<point_t *>(zu_malloc(nv * sizeof(point_t), "polygonize verts"));
            // Copies the flat coordinate list as it is, which relies on point_t being three
            // doubles.
            memcpy(vp, walk.vert_pos.data(), nv * sizeof(point_t));
            *faces = tri;
            *num_faces = (int)nt;
            *vertices = vp;
            *num_vertices = (int)nv;
        }
    }
    // Success and failure both pass through this cleanup. The results are separate allocations and
    // remain valid after it.
    rt_i_destroy(rtip);
    rt_clean_resource_basic(nullptr, resp);
    zu_free(resp, "polygonize resource");
    zu_free(ap, "polygonize ap");
    zu_free(pn, "polygonize point");
    return result;
}

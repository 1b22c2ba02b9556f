// Marching cubes over any object: the object is prepared for rays, the grid is walked column by
// column with rays along +z, each cell's corners are classified inside or outside from the
// crossings of its four vertical edges, the crossings of its horizontal edges are found with
// further rays, and the cell's triangles are added to a shell.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <tracer/application.h>
#include <tracer/fullpath.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace {

constexpr double kUnset = 10010.001;  // an edge point no ray has found
constexpr int kEntry = 1;
constexpr int kExit = 2;

struct Crossing {
    point_t p;
    int kind;  // kEntry or kExit
};

// The crossings of one sampling ray, in order along it. The list grows as needed: a crossing
// dropped would swap inside and outside for the rest of the column.
using Crossings = std::vector<Crossing>;

int record_hits(struct application *ap, struct partition *head, struct seg *) {
    auto *out = static_cast<Crossings *>(ap->a_uptr);
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        if (pp->pt_outhit->hit_dist <= 0.0) continue;
        Crossing c;
        if (pp->pt_inhit->hit_dist > 0.0) {
            VJOIN1(c.p, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
            c.kind = kEntry;
            out->push_back(c);
        }
        VJOIN1(c.p, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
        c.kind = kExit;
        out->push_back(c);
    }
    return 1;
}

int record_miss(struct application *) {
    return 0;
}

struct Sampler {
    struct shell *s_;
    double step;
    struct rt_i *rtip;
    const struct zn_tol *tol;
    struct resource *resp;
    struct application ap;

    void shoot(Crossings &out, const point_t from, int axis) {
        out.clear();
        VMOVE(ap.a_ray.r_pt, from);
        VSETALL(ap.a_ray.r_dir, 0.0);
        ap.a_ray.r_dir[axis] = 1.0;
        ap.a_uptr = &out;
        rt_shootray(&ap);
    }

    // The crossing of a horizontal cell edge from corner `from` along `axis`.
    void refine(point_t edge_pt, int edge, int in_state, const point_t from, int axis) {
        const double dist = tol->dist;
        point_t start;
        VMOVE(start, from);
        start[axis] -= 2.0 * dist;
        Crossings hits;
        shoot(hits, start, axis);
        if (hits.empty()) return;
        const double d = hits[0].p[axis] - start[axis];
        if (d > step + 2.5 * dist) {
            point_t end;
            VMOVE(end, start);
            end[axis] += step;
            zu_log("spooky action on edge:%d. (in:%d) (%g %g %g -> %g %g %g) step:%g dist:%g\n",
                   edge, in_state, V3ARGS(start), V3ARGS(end), step, dist);
            VMOVE(edge_pt, start);
            edge_pt[axis] += step / 2.0 + dist;
            return;
        }
        VMOVE(edge_pt, hits[0].p);
    }

    int column(double x, double y, double z0) {
        const double s = step, dist = tol->dist;
        const double ox[4] = {x, x + s, x, x + s};
        const double oy[4] = {y, y, y + s, y + s};
        // Corners (bottom, top) and the vertical edge of each ray.
        const int bottom[4] = {3, 2, 7, 6}, top_c[4] = {0, 1, 4, 5};
        const int zedge[4] = {3, 1, 7, 5};
        // The horizontal edges meeting each corner: (x edge, y edge).
        const int corner_edges[8][2] = {{0, 8}, {0, 9}, {2, 10}, {2, 11},
                                        {4, 8}, {4, 9}, {6, 10}, {6, 11}};
        Crossings rays[4];
        size_t cur[4] = {0, 0, 0, 0};
        bool inside[4] = {false, false, false, false};
        for (int k = 0; k < 4; k++) {
            const point_t o = {ox[k], oy[k], z0};
            shoot(rays[k], o, Z);
        }
        auto left = [&](int k) { return cur[k] < rays[k].size(); };
        int made = 0;
        double z = z0;
        bool first = true, stalled = false;
        for (;;) {
            bool any_left = false, any_inside = false;
            double lowest = INFINITY;
            for (int k = 0; k < 4; k++) {
                any_inside = any_inside || inside[k];
                if (!left(k)) continue;
                any_left = true;
                lowest = fmin(lowest, rays[k][cur[k]].p[Z]);
            }
            if (!any_left) break;
            const double was = z;
            if (any_inside && !first)
                z += s;
            else
                z = s * floor(lowest / s);
            // Every pass either climbs or consumes a crossing; one that does neither (crossings
            // that are not numbers) ends the column.
            if (!isfinite(z) || (!first && !(z > was) && stalled)) break;
            first = false;
            size_t consumed = cur[0] + cur[1] + cur[2] + cur[3];
            const double top = z + s, upper = top + dist;

            bool corner_in[8] = {false};
            point_t edges[12];
            for (int e = 0; e < 12; e++) VSETALL(edges[e], kUnset);
            for (int k = 0; k < 4; k++) {
                bool b = inside[k], t = inside[k];
                if (left(k)) {
                    const Crossing &c = rays[k][cur[k]];
                    if (inside[k] && top < c.p[Z]) {
                        // inside through the whole cell
                    } else if (cur[k] + 1 < rays[k].size() && rays[k][cur[k] + 1].p[Z] < upper) {
                        cur[k] += 2;  // in and out within one cell edge: they cancel
                    } else if (c.p[Z] < upper) {
                        if (c.kind == kEntry) {
                            b = false;
                            t = true;
                            inside[k] = true;
                        } else {
                            b = true;
                            t = false;
                            inside[k] = false;
                        }
                    }
                }
                corner_in[bottom[k]] = b;
                corner_in[top_c[k]] = t;
                if (b != t) {
                    VMOVE(edges[zedge[k]], rays[k][cur[k]].p);
                    cur[k]++;
                }
            }
            stalled = cur[0] + cur[1] + cur[2] + cur[3] == consumed;
            int index = 0;
            for (int c = 0; c < 8; c++)
                if (corner_in[c]) index |= 1 << c;
            if (index == 0 || index == 255) continue;

            const point_t corner[8] = {{x, y, top},         {x + s, y, top},     {x + s, y, z},
                                       {x, y, z},           {x, y + s, top},     {x + s, y + s, top},
                                       {x + s, y + s, z},   {x, y + s, z}};
            // x edges from corners 0, 3, 4, 7; y edges from corners 0, 1, 2, 3.
            const int xedge_from[4][2] = {{0, 0}, {2, 3}, {4, 4}, {6, 7}};
            const int xedge_to[4] = {1, 2, 5, 6};
            for (int i = 0; i < 4; i++) {
                const int e = xedge_from[i][0], c0 = xedge_from[i][1];
                if (corner_in[c0] != corner_in[xedge_to[i]])
                    refine(edges[e], e, corner_in[c0], corner[c0], X);
            }
            const int yedge_from[4][2] = {{8, 0}, {9, 1}, {10, 2}, {11, 3}};
            const int yedge_to[4] = {4, 5, 6, 7};
            for (int i = 0; i < 4; i++) {
                const int e = yedge_from[i][0], c0 = yedge_from[i][1];
                if (corner_in[c0] != corner_in[yedge_to[i]])
                    refine(edges[e], e, corner_in[c0], corner[c0], Y);
            }
            // A vertical crossing on a corner puts that corner's horizontal crossings there.
            for (int k = 0; k < 4; k++) {
                const fastf_t *p = edges[zedge[k]];
                if (p[X] == kUnset) continue;
                int c = -1;
                if (fabs(p[Z] - top) < dist) c = top_c[k];
                else if (fabs(p[Z] - z) < dist) c = bottom[k];
                if (c < 0) continue;
                VMOVE(edges[corner_edges[c][0]], corner[c]);
                VMOVE(edges[corner_edges[c][1]], corner[c]);
            }
            const int n = nmg_mc_realize_cube(s_, index, edges, tol);
            if (n > 0) made += n;
        }
        return made;
    }
};

// The sampling's resource: registered with the instance while the sampling runs, cleaned and
// taken off the instance's list when it ends.
class SamplingResource {
  public:
    explicit SamplingResource(struct rt_i *rtip) : rtip_(rtip) {
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 0, rtip);
    }
    ~SamplingResource() {
        rt_clean_resource_complete(rtip_, &res);
        if (rtip_->rti_resources.count > 0 && ZU_PTBL_GET(&rtip_->rti_resources, 0) == &res)
            rtip_->rti_resources.buffer[0] = nullptr;
    }
    SamplingResource(const SamplingResource &) = delete;
    SamplingResource &operator=(const SamplingResource &) = delete;
    struct resource res;

  private:
    struct rt_i *rtip_;
};

}  // namespace

extern "C" int nmg_mc_evaluate(struct shell *s, struct rt_i *rtip, const struct db_full_path *pathp,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZG_CK_TESS_TOL(ttol);
    ZN_CK_TOL(tol);

    SamplingResource sampling(rtip);
    struct resource &res = sampling.res;
    rtip->rti_use_air = 1;
    char *name = db_path_to_string(pathp);
    const char *argv[1] = {name};
    const int loaded = rt_gettrees_and_attrs(rtip, nullptr, 1, argv, 1);
    zu_free(name, "path string");
    int total = 0;
    if (loaded != 0) {
        zu_log("nmg_mc_evaluate: unable to load the object\n");
        return 0;
    }
    rt_prep_parallel(rtip, 1);

    const double dist = tol->dist;
    double step = fabs(ttol->abs);
    if (step > -dist && step < dist) step = 0.5 * rtip->rti_radius * ttol->rel;
    bool finite_box = true;
    for (int k = 0; k < 3; k++)
        finite_box = finite_box && isfinite(rtip->rti_model_min[k]) && isfinite(rtip->rti_model_max[k]);
    if (!(step > 0.0) || !isfinite(step) || !finite_box) {
        zu_log("nmg_mc_evaluate: no usable grid step (%g), nothing sampled\n", step);
        return 0;
    }

    Sampler smp{s, step, rtip, tol, &res, {}};
    memset(&smp.ap, 0, sizeof(smp.ap));
    smp.ap.a_magic = RT_APPLICATION_MAGIC;
    smp.ap.a_rt_i = rtip;
    smp.ap.a_resource = &res;
    smp.ap.a_hit = record_hits;
    smp.ap.a_miss = record_miss;
    smp.ap.a_onehit = 1024;
    smp.ap.a_purpose = "marching cubes";

    // The grid stands a few distance tolerances off the whole steps, so that its lines do not
    // run in the faces of solids laid out on whole steps: a ray in a face's plane counts inside
    // on one side of the plane only, and the corners on the other side would read outside and
    // cut the solid's edges there.
    const double off = fmin(4.0 * dist, 0.01 * step);
    const double *lo = rtip->rti_model_min, *hi = rtip->rti_model_max;
    const double z0 = step * floor((lo[Z] - dist - step) / step) + off;
    const double x_end = step * (floor(hi[X] / step) + 1.0) + off;
    const double y_end = step * (floor(hi[Y] / step) + 1.0) + off;
    const double x0 = step * floor(lo[X] / step) - step + off;
    const double y0 = step * floor(lo[Y] / step) - step + off;
    for (long i = 0; x0 + i * step < x_end; i++) {
        const double x = x0 + i * step;
        for (long j = 0; y0 + j * step < y_end; j++) total += smp.column(x, y0 + j * step, z0);
    }
    zu_log("%d done, %lu\n", 0, (unsigned long)total);
    return total;
}

extern "C" void nmg_triangulate_model_mc(struct model *m, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    nmg_vmodel(m);
    if (nmg_debug & NMG_DEBUG_TRI) zu_log("Triangulating NMG\n");
    if (nmg_debug & NMG_DEBUG_TRI) zu_log("Triangulation completed\n");
}

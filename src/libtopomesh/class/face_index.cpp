// Per-pass indexes of shell faces for point and ray classification: face boxes projected along a
// direction onto a uniform grid across it, one grid per direction asked about.
#include <math.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "class/face_index_private.h"

namespace nmgclass {

namespace {

// Debug output of these walks names every face, so they keep walking every face.
constexpr uint32_t kFullWalkDebug = NMG_DEBUG_RT_ISECT | NMG_DEBUG_PT_FU | NMG_DEBUG_NMGRT;

// Directions indexed per shell; a pass asked about more walks the faces for the rest.
constexpr size_t kMaxGrids = 16;

// Cells per grid axis at most.
constexpr int kMaxCellsPerAxis = 2048;

struct FaceEntry {
    const struct faceuse *fu_ray;   // first use that is not OT_OPPOSITE; null when none
    const struct faceuse *fu_same;  // first OT_SAME use; null when none
    int64_t ray_pos, same_pos;      // their places in the shell's faceuse list
    int64_t first_pos;              // the place of the face's first use
    point_t lo, hi;                 // the face's box grown by the index margin
};

// The face boxes projected along dir onto the plane spanned by u and v, binned on a grid.
struct DirGrid {
    vect_t dir, u, v;
    double u0 = 0, v0 = 0, inv_du = 0, inv_dv = 0;
    int nu = 1, nv = 1;
    std::vector<double> rect;  // per entry: u min, u max, v min, v max
    std::vector<int> start;    // per cell, its first item; one more for the end
    std::vector<int> items;    // entry numbers, ascending within each cell
};

}  // namespace

struct ShellIndex {
    const struct shell *s;
    double tol_dist;
    std::vector<FaceEntry> entries;  // in the order a ray walk settles the faces
    std::vector<std::unique_ptr<DirGrid>> grids;
};

struct PassIndex {
    std::vector<std::unique_ptr<ShellIndex>> shells;
    // Used in the outermost pass only. It is taken zero-filled from the C library, which gives
    // pages nobody has touched for a large table: a ray touches only the slots of what it meets,
    // so the pages of records no ray comes near are never faulted in.
    struct nmg_hitmiss **hit_table = nullptr;
    size_t hit_slots = 0;
    PassIndex *outer = nullptr;

    PassIndex() = default;
    PassIndex(const PassIndex &) = delete;
    PassIndex &operator=(const PassIndex &) = delete;
    ~PassIndex() { std::free(hit_table); }
};

namespace {

thread_local PassIndex *current_pass = nullptr;

double dot3(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::unique_ptr<ShellIndex> build_shell_index(const struct shell *s, const struct zn_tol *tol) {
    auto si = std::make_unique<ShellIndex>();
    si->s = s;
    si->tol_dist = tol->dist;

    // One entry per face, with the uses through which each walk reaches it. The uses are
    // grouped by their face's index (a sort of the shell's uses, not a table as long as the
    // model's index range); the entries then follow the order of each face's first use.
    struct Use {
        int64_t face_index, pos;
        const struct faceuse *fu;
    };
    std::vector<Use> uses;
    int64_t pos = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) uses.push_back({fu->f_p->index, pos++, fu});
    std::sort(uses.begin(), uses.end(), [](const Use &a, const Use &b) {
        return a.face_index != b.face_index ? a.face_index < b.face_index : a.pos < b.pos;
    });
    size_t faces = 0;
    for (size_t k = 0; k < uses.size(); k++)
        faces += k == 0 || uses[k].face_index != uses[k - 1].face_index;
    si->entries.reserve(faces);
    double scale = 1.0;
    for (size_t k = 0; k < uses.size();) {
        const struct face *f = uses[k].fu->f_p;
        FaceEntry e = {};
        e.ray_pos = e.same_pos = INT64_MAX;
        e.first_pos = uses[k].pos;
        for (int a = 0; a < 3; a++) {
            e.lo[a] = f->min_pt[a];
            e.hi[a] = f->max_pt[a];
            scale = std::max(scale, std::max(fabs(e.lo[a]), fabs(e.hi[a])));
        }
        const int64_t fi = uses[k].face_index;
        for (; k < uses.size() && uses[k].face_index == fi; k++) {
            const struct faceuse *u = uses[k].fu;
            if (!e.fu_ray && u->orientation != OT_OPPOSITE) {
                e.fu_ray = u;
                e.ray_pos = uses[k].pos;
            }
            if (!e.fu_same && u->orientation == OT_SAME) {
                e.fu_same = u;
                e.same_pos = uses[k].pos;
            }
        }
        si->entries.push_back(e);
    }
    // Entries by the walk that settles them, faces settled by none last, ties by first use.
    std::sort(si->entries.begin(), si->entries.end(), [](const FaceEntry &a, const FaceEntry &b) {
        return a.ray_pos != b.ray_pos ? a.ray_pos < b.ray_pos : a.first_pos < b.first_pos;
    });

    // Twice the tolerance, and room for rounding in the walks and in the projections.
    const double margin = 2.0 * tol->dist + 1e-9 * scale;
    for (FaceEntry &e : si->entries) {
        for (int k = 0; k < 3; k++) {
            e.lo[k] -= margin;
            e.hi[k] += margin;
        }
    }
    return si;
}

// Two unit vectors across unit direction d; the coordinate axes when d is one of them.
void plane_basis(const vect_t d, vect_t u, vect_t v) {
    for (int k = 0; k < 3; k++) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        if (d[a] == 0.0 && d[b] == 0.0) {
            u[0] = u[1] = u[2] = 0.0;
            v[0] = v[1] = v[2] = 0.0;
            u[a] = 1.0;
            v[b] = 1.0;
            return;
        }
    }
    // Cross d with the axis it leans on least.
    int m = 0;
    for (int k = 1; k < 3; k++)
        if (fabs(d[k]) < fabs(d[m])) m = k;
    vect_t e = {0, 0, 0};
    e[m] = 1.0;
    u[0] = d[1] * e[2] - d[2] * e[1];
    u[1] = d[2] * e[0] - d[0] * e[2];
    u[2] = d[0] * e[1] - d[1] * e[0];
    const double l = sqrt(dot3(u, u));
    for (int k = 0; k < 3; k++) u[k] /= l;
    v[0] = d[1] * u[2] - d[2] * u[1];
    v[1] = d[2] * u[0] - d[0] * u[2];
    v[2] = d[0] * u[1] - d[1] * u[0];
}

std::unique_ptr<DirGrid> build_grid(const ShellIndex &si, const vect_t d) {
    auto g = std::make_unique<DirGrid>();
    for (int k = 0; k < 3; k++) g->dir[k] = d[k];
    plane_basis(d, g->u, g->v);
    const size_t n = si.entries.size();
    g->rect.resize(4 * n);

    // Each grown box's shadow: the extent of its corners' projections.
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    double wu = 0, wv = 0;
    for (size_t i = 0; i < n; i++) {
        const FaceEntry &e = si.entries[i];
        double r[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
        for (int c = 0; c < 8; c++) {
            const point_t p = {(c & 1) ? e.hi[0] : e.lo[0], (c & 2) ? e.hi[1] : e.lo[1],
                               (c & 4) ? e.hi[2] : e.lo[2]};
            const double pu = dot3(p, g->u), pv = dot3(p, g->v);
            r[0] = std::min(r[0], pu);
            r[1] = std::max(r[1], pu);
            r[2] = std::min(r[2], pv);
            r[3] = std::max(r[3], pv);
        }
        std::copy(r, r + 4, &g->rect[4 * i]);
        umin = std::min(umin, r[0]);
        umax = std::max(umax, r[1]);
        vmin = std::min(vmin, r[2]);
        vmax = std::max(vmax, r[3]);
        wu += r[1] - r[0];
        wv += r[3] - r[2];
    }
    if (n == 0) {
        g->start.assign(2, 0);
        return g;
    }

    // Cells about the size of a typical shadow, but not many more cells than faces.
    const double ru = umax - umin, rv = vmax - vmin;
    wu /= (double)n;
    wv /= (double)n;
    double cu = (wu > 0 && ru > 0) ? std::min(ru / wu, (double)kMaxCellsPerAxis) : 1.0;
    double cv = (wv > 0 && rv > 0) ? std::min(rv / wv, (double)kMaxCellsPerAxis) : 1.0;
    const double most = 4.0 * (double)n + 64.0;
    if (cu * cv > most) {
        const double shrink = sqrt(most / (cu * cv));
        cu *= shrink;
        cv *= shrink;
    }
    g->nu = std::max(1, (int)cu);
    g->nv = std::max(1, (int)cv);
    g->u0 = umin;
    g->v0 = vmin;
    g->inv_du = ru > 0 ? g->nu / ru : 0.0;
    g->inv_dv = rv > 0 ? g->nv / rv : 0.0;

    // Counting sort of the entries into the cells their shadows cover, in entry order.
    auto cell_u = [&](double x) {
        return std::clamp((int)floor((x - g->u0) * g->inv_du), 0, g->nu - 1);
    };
    auto cell_v = [&](double x) {
        return std::clamp((int)floor((x - g->v0) * g->inv_dv), 0, g->nv - 1);
    };
    const size_t cells = (size_t)g->nu * (size_t)g->nv;
    g->start.assign(cells + 1, 0);
    for (int pass = 0; pass < 2; pass++) {
        std::vector<int> fill;
        if (pass == 1) {
            for (size_t c = 0; c < cells; c++) g->start[c + 1] += g->start[c];
            g->items.resize((size_t)g->start[cells]);
            fill.assign(g->start.begin(), g->start.end() - 1);
        }
        for (size_t i = 0; i < n; i++) {
            const double *r = &g->rect[4 * i];
            const int u_lo = cell_u(r[0]), u_hi = cell_u(r[1]);
            const int v_lo = cell_v(r[2]), v_hi = cell_v(r[3]);
            for (int iv = v_lo; iv <= v_hi; iv++) {
                for (int iu = u_lo; iu <= u_hi; iu++) {
                    const size_t c = (size_t)iv * (size_t)g->nu + (size_t)iu;
                    if (pass == 0)
                        g->start[c + 1]++;
                    else
                        g->items[(size_t)fill[c]++] = (int)i;
                }
            }
        }
    }
    return g;
}

ShellIndex *shell_index(const struct shell *s, const struct zn_tol *tol) {
    if (!current_pass || (nmg_debug & kFullWalkDebug)) return nullptr;
    for (auto &si : current_pass->shells)
        if (si->s == s && si->tol_dist == tol->dist) return si.get();
    current_pass->shells.push_back(build_shell_index(s, tol));
    return current_pass->shells.back().get();
}

// The grid of si along unit direction d, built on first use; null when too many are built.
const DirGrid *grid_along(ShellIndex &si, const vect_t d) {
    for (auto &g : si.grids)
        if (g->dir[0] == d[0] && g->dir[1] == d[1] && g->dir[2] == d[2]) return g.get();
    if (si.grids.size() >= kMaxGrids) return nullptr;
    si.grids.push_back(build_grid(si, d));
    return si.grids.back().get();
}

// Calls visit(entry number) for each entry whose shadow holds p's projection, in entry order.
template <typename F>
void for_each_shadow_over(const DirGrid &g, const point_t p, F visit) {
    const double pu = dot3(p, g.u), pv = dot3(p, g.v);
    if (g.items.empty()) return;
    const int iu = std::clamp((int)floor((pu - g.u0) * g.inv_du), 0, g.nu - 1);
    const int iv = std::clamp((int)floor((pv - g.v0) * g.inv_dv), 0, g.nv - 1);
    const size_t c = (size_t)iv * (size_t)g.nu + (size_t)iu;
    for (int k = g.start[c]; k < g.start[c + 1]; k++) {
        const int i = g.items[(size_t)k];
        const double *r = &g.rect[4 * (size_t)i];
        if (pu >= r[0] && pu <= r[1] && pv >= r[2] && pv <= r[3]) visit(i);
    }
}

}  // namespace

ClassifyPass::ClassifyPass() : index_(std::make_unique<PassIndex>()), outer_(current_pass) {
    index_->outer = outer_;
    current_pass = index_.get();
}

ClassifyPass::~ClassifyPass() {
    current_pass = outer_;
}

bool faces_near_point(const struct shell *s, const point_t pt, const struct zn_tol *tol,
                      std::vector<const struct faceuse *> &out) {
    ShellIndex *si = shell_index(s, tol);
    if (!si) return false;
    static const vect_t kDown = {0.0, 0.0, 1.0};
    const DirGrid *g = grid_along(*si, kDown);
    if (!g) return false;
    thread_local std::vector<int> found;
    found.clear();
    for_each_shadow_over(*g, pt, [&](int i) {
        const FaceEntry &e = si->entries[(size_t)i];
        if (!e.fu_same) return;
        for (int k = 0; k < 3; k++)
            if (pt[k] < e.lo[k] || pt[k] > e.hi[k]) return;
        found.push_back(i);
    });
    // The order of the full walk: the faces' OT_SAME uses in list order.
    std::sort(found.begin(), found.end(), [&](int a, int b) {
        return si->entries[(size_t)a].same_pos < si->entries[(size_t)b].same_pos;
    });
    out.clear();
    for (int i : found) out.push_back(si->entries[(size_t)i].fu_same);
    return true;
}

bool faces_near_line(const struct shell *s, const point_t org, const vect_t dir,
                     const struct zn_tol *tol, std::vector<const struct faceuse *> &out) {
    const double len = sqrt(dot3(dir, dir));
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    ShellIndex *si = shell_index(s, tol);
    if (!si) return false;
    const vect_t d = {dir[0] / len, dir[1] / len, dir[2] / len};
    const DirGrid *g = grid_along(*si, d);
    if (!g) return false;
    out.clear();
    for_each_shadow_over(*g, org, [&](int i) {
        const FaceEntry &e = si->entries[(size_t)i];
        if (e.fu_ray) out.push_back(e.fu_ray);
    });
    return true;
}

struct nmg_hitmiss **pass_hit_table(size_t n) {
    if (!current_pass) return nullptr;
    // Rays never overlap, and each leaves the table empty: nested passes share the outermost
    // one's table, so that passes run one after another inside it fill it only once.
    PassIndex *p = current_pass;
    while (p->outer) p = p->outer;
    if (p->hit_slots < n) {
        // Every slot is empty between rays: the larger table needs nothing of the old one.
        std::free(p->hit_table);
        p->hit_slots = 0;
        p->hit_table = static_cast<struct nmg_hitmiss **>(std::calloc(n, sizeof *p->hit_table));
        if (!p->hit_table) return nullptr;
        p->hit_slots = n;
    }
    return p->hit_table;
}

}  // namespace nmgclass

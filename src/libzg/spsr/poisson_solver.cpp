// Screened Poisson solver: octree from the samples, normal field splatted at a depth chosen from
// the local sample density, and a cascadic solve from the coarsest depth to the finest, each depth
// solving for its correction to the coarser function by preconditioned conjugate gradients.
//
// Function space: at depth d (spacing h = 2^-d) the unknowns are hats B(x) = prod hat(x_a / h -
// c_a) at the corners c of the depth's cells, cut at the cube faces (natural Neumann boundary). All
// integrals are tensor products of 1D mass, stiffness and derivative-times-value entries; between
// depths they are exact through nodal refinement, as a coarse hat is piecewise trilinear on the
// finer cells.
#include "poisson_solver.h"

#include <zu/parallel.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zg::spsr {

std::atomic<bool> parallel_loops{false};

int32_t CornerIndex::insert(uint64_t key) {
    if ((keys_.size() + 1) * 2 > slots_.size()) grow();
    size_t s = hash(key) & mask_;
    while (true) {
        Slot &slot = slots_[s];
        if (slot.index < 0) {
            slot.key = key;
            slot.index = int32_t(keys_.size());
            keys_.push_back(key);
            return slot.index;
        }
        if (slot.key == key) return slot.index;
        s = (s + 1) & mask_;
    }
}

void CornerIndex::grow() {
    const size_t n = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<Slot> old(n, Slot{0, -1});
    old.swap(slots_);
    mask_ = n - 1;
    for (const Slot &o : old) {
        if (o.index < 0) continue;
        size_t s = hash(o.key) & mask_;
        while (slots_[s].index >= 0) s = (s + 1) & mask_;
        slots_[s] = o;
    }
}

void CornerIndex::reserve(size_t n) {
    while (n * 2 > slots_.size()) grow();
}

void CornerIndex::clear() {
    std::vector<Slot>().swap(slots_);
    std::vector<uint64_t>().swap(keys_);
    mask_ = 0;
}

namespace {

// Chebyshev radius, in cells, of the neighbourhood refined around each cell that holds a sample.
constexpr int kRefineRadius = 1;
// Deepest depth that the solver keeps complete; finer complete depths of the octree are solved
// only near the samples (far from them the coarse function is smooth).
constexpr int kSolveCompleteDepth = 5;
// Most worker threads of the parallel loops.
constexpr unsigned kMaxWorkers = 4;
// Elements per block of a parallel sum: fixed, so that sums do not depend on the worker count.
constexpr size_t kSumBlock = 4096;
// Most conjugate-gradient iterations per depth.
constexpr int kMaxIterations = 400;
// Neighbour slots, while the neighbour table is built, of a corner outside the cube and of a
// corner that is no unknown.
constexpr int32_t kOutside = -1;
constexpr int32_t kGhost = -2;

using Vec3 = std::array<double, 3>;

unsigned worker_count() {
    if (!parallel_loops.load(std::memory_order_relaxed)) return 1;
    return std::clamp(unsigned(zu_avail_cpus()), 1u, kMaxWorkers);
}

// Runs fn(begin, end) over [0, n) on the utility library's parallel executor: each worker takes
// the next of `workers` equal chunks until none is left.
template <typename Fn>
void parallel_for(size_t n, const Fn &fn) {
    const unsigned workers = n < 2 * kSumBlock ? 1 : worker_count();
    if (workers <= 1) {
        fn(size_t(0), n);
        return;
    }
    struct Job {
        const Fn &fn;
        size_t n, chunk, chunks;
        std::atomic<size_t> next{0};
    } job{fn, n, (n + workers - 1) / workers, workers};
    zu_parallel(
        [](int, void *arg) {
            Job &j = *static_cast<Job *>(arg);
            for (size_t c; (c = j.next.fetch_add(1)) < j.chunks;) {
                const size_t b = c * j.chunk, e = std::min(j.n, b + j.chunk);
                if (b < e) j.fn(b, e);
            }
        },
        workers, &job);
}

// Sum of fn(i) over [0, n), added block by block in a fixed order.
template <typename Fn>
double parallel_sum(size_t n, const Fn &fn) {
    const size_t blocks = (n + kSumBlock - 1) / kSumBlock;
    std::vector<double> part(blocks, 0.0);
    parallel_for(blocks, [&](size_t b0, size_t b1) {
        for (size_t b = b0; b < b1; b++) {
            double s = 0.0;
            const size_t e = std::min(n, (b + 1) * kSumBlock);
            for (size_t i = b * kSumBlock; i < e; i++) s += fn(i);
            part[b] = s;
        }
    });
    double s = 0.0;
    for (double p : part) s += p;
    return s;
}

// Boundary class of corner coordinate i of a depth with n cells per axis: bit 0 on the low face,
// bit 1 on the high face.
inline int boundary_class(uint32_t i, uint32_t n) {
    return (i == 0 ? 1 : 0) | (i == n ? 2 : 0);
}

inline int offset_slot(int ox, int oy, int oz) {
    return (ox + 1) + 3 * (oy + 1) + 9 * (oz + 1);
}

// 27-point stencils of one depth per boundary class (x class | y class << 2 | z class << 4):
// stiffness <grad B_c, grad B_c+o> and the three derivative-times-value integrals
// <d_a B_c, B_c+o>.
struct Stencils {
    double stiff[64][27];
    double grad[3][64][27];

    explicit Stencils(int d) {
        const double h = std::ldexp(1.0, -d);
        // 1D entries for offsets -1, 0, +1 by boundary class.
        double m[4][3], s[4][3], g[4][3];
        for (int c = 0; c < 4; c++) {
            const bool lo = c & 1, hi = c & 2;
            m[c][0] = m[c][2] = h / 6;
            m[c][1] = (lo ? 0.0 : h / 3) + (hi ? 0.0 : h / 3);
            s[c][0] = s[c][2] = -1.0 / h;
            s[c][1] = (lo ? 0.0 : 1.0 / h) + (hi ? 0.0 : 1.0 / h);
            g[c][0] = 0.5;
            g[c][1] = (lo ? 0.0 : 0.5) + (hi ? 0.0 : -0.5);
            g[c][2] = -0.5;
        }
        for (int cls = 0; cls < 64; cls++) {
            const int cx = cls & 3, cy = (cls >> 2) & 3, cz = (cls >> 4) & 3;
            for (int oz = 0; oz < 3; oz++)
                for (int oy = 0; oy < 3; oy++)
                    for (int ox = 0; ox < 3; ox++) {
                        const int o = ox + 3 * oy + 9 * oz;
                        stiff[cls][o] = s[cx][ox] * m[cy][oy] * m[cz][oz] +
                                        m[cx][ox] * s[cy][oy] * m[cz][oz] +
                                        m[cx][ox] * m[cy][oy] * s[cz][oz];
                        grad[0][cls][o] = g[cx][ox] * m[cy][oy] * m[cz][oz];
                        grad[1][cls][o] = m[cx][ox] * g[cy][oy] * m[cz][oz];
                        grad[2][cls][o] = m[cx][ox] * m[cy][oy] * g[cz][oz];
                    }
        }
    }
};

// Depth-d cell of a unit-cube point and its position inside the cell.
inline void locate(const Point3 &p, int d, uint32_t cell[3], double t[3]) {
    const uint32_t n = 1u << d;
    for (int a = 0; a < 3; a++) {
        const double u = p[a] * double(n);
        double f = std::floor(u);
        if (!(f >= 0.0)) f = 0.0;
        if (f > double(n - 1)) f = double(n - 1);
        cell[a] = uint32_t(f);
        t[a] = std::clamp(u - f, 0.0, 1.0);
    }
}

// Trilinear weight of corner (a, b, c) of a cell at local position t.
inline double corner_weight(const double t[3], int a, int b, int c) {
    return (a ? t[0] : 1.0 - t[0]) * (b ? t[1] : 1.0 - t[1]) * (c ? t[2] : 1.0 - t[2]);
}

// Nodal refinement: the depth-(d-1) corners around depth-d corner coordinate i and their weights.
inline int parents_1d(uint32_t i, uint32_t p[2], double w[2]) {
    if ((i & 1) == 0) {
        p[0] = i >> 1;
        w[0] = 1.0;
        return 1;
    }
    p[0] = i >> 1;
    p[1] = (i >> 1) + 1;
    w[0] = w[1] = 0.5;
    return 2;
}

struct Sample {
    Point3 pos;     // in the unit cube
    Vec3 normal;    // unit length, or zero
    int splat = 0;  // splat depth
    double area = 0.0;
};

}  // namespace

Point3 PoissonSolution::model_to_unit(const Point3 &p) const {
    Point3 u;
    for (int a = 0; a < 3; a++) u[a] = (p[a] - centre_[a]) * scale_ + 0.5;
    return u;
}

double PoissonSolution::value(const Point3 &p) const {
    // Complete levels, summed into one trilinear grid.
    const int dc = complete_depth_;
    uint32_t cell[3];
    double t[3];
    locate(p, dc, cell, t);
    const size_t n = size_t(1) << dc, n1 = n + 1;
    const size_t base = cell[0] + n1 * (cell[1] + n1 * cell[2]);
    double v = 0.0;
    for (int c = 0; c < 8; c++) {
        const int a = c & 1, b = (c >> 1) & 1, e = c >> 2;
        v += complete_nodal_[base + size_t(a) + n1 * (size_t(b) + n1 * size_t(e))] *
             corner_weight(t, a, b, e);
    }
    if (!finer_[cell[0] + n * (cell[1] + n * cell[2])]) return v;

    for (size_t d = size_t(dc) + 1; d < levels_.size(); d++) {
        const PoissonLevel &lv = levels_[d];
        locate(p, int(d), cell, t);
        bool found = false;
        for (int c = 0; c < 8; c++) {
            const int a = c & 1, b = (c >> 1) & 1, e = c >> 2;
            const int32_t idx = lv.corners.find(cell_key(cell[0] + a, cell[1] + b, cell[2] + e));
            if (idx < 0) continue;
            found = true;
            v += lv.coeff[size_t(idx)] * corner_weight(t, a, b, e);
        }
        // No corner at this depth: no finer depth has one around p either.
        if (!found) break;
    }
    return v;
}

class PoissonSolver {
  public:
    PoissonSolver(InputDataStream<OrientedPoint> &points, const PoissonParams &params)
        : params_(params), sol_(new PoissonSolution) {
        read_samples(points);
        depth_ = std::clamp(params.depth, 1, kMaxDepth - 1);
        full_depth_ = std::clamp(params.full_depth, 0, depth_);
    }

    std::unique_ptr<PoissonSolution> run() {
        build_trees();
        build_corners();
        splat_normals();
        restrict_field();
        solve();
        return std::move(sol_);
    }

  private:
    // Reads the samples and maps them into the unit cube.
    void read_samples(InputDataStream<OrientedPoint> &points) {
        points.reset();
        OrientedPoint op;
        std::vector<OrientedPoint> in;
        // A sample without a finite position has no place in the cube and is left out
        while (points.read(op)) {
            if (std::isfinite(op.position[0]) && std::isfinite(op.position[1]) &&
                std::isfinite(op.position[2]))
                in.push_back(op);
        }
        if (in.empty()) throw std::invalid_argument("screened Poisson solve without samples");

        double lo[3], hi[3];
        for (int a = 0; a < 3; a++) lo[a] = hi[a] = in[0].position[a];
        for (const OrientedPoint &p : in)
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], p.position[a]);
                hi[a] = std::max(hi[a], p.position[a]);
            }
        double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        if (!(extent > 0.0) || !std::isfinite(extent)) extent = 1.0;
        const double cube = params_.scale > 0.0 ? params_.scale * extent : extent;
        sol_->scale_ = 1.0 / cube;
        for (int a = 0; a < 3; a++) sol_->centre_[a] = 0.5 * (lo[a] + hi[a]);
        double *m = sol_->unit_to_model_;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) m[4 * r + c] = r == c ? (r < 3 ? cube : 1.0) : 0.0;
        for (int a = 0; a < 3; a++) m[4 * a + 3] = sol_->centre_[a] - 0.5 * cube;

        samples_.resize(in.size());
        for (size_t s = 0; s < in.size(); s++) {
            Sample &smp = samples_[s];
            smp.pos = sol_->model_to_unit(in[s].position);
            const Point3 &n = in[s].normal;
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int a = 0; a < 3; a++)
                smp.normal[a] = len > 0.0 && std::isfinite(len) ? n[a] / len : 0.0;
        }
    }

    // Refines the octree around the samples and completely down to full depth; the solver's own
    // tree is complete only down to kSolveCompleteDepth.
    void build_trees() {
        Octree &tree = sol_->tree_;
        tree.refined.assign(size_t(depth_), {});
        solve_tree_.refined.assign(size_t(depth_), {});
        for (int d = 0; d < full_depth_; d++) {
            const uint32_t n = 1u << d;
            tree.refined[size_t(d)].reserve(size_t(n) * n * n);
            for (uint32_t k = 0; k < n; k++)
                for (uint32_t j = 0; j < n; j++)
                    for (uint32_t i = 0; i < n; i++) {
                        tree.refined[size_t(d)].insert(cell_key(i, j, k));
                        if (d < kSolveCompleteDepth)
                            solve_tree_.refined[size_t(d)].insert(cell_key(i, j, k));
                    }
        }
        for (int d = 0; d < depth_; d++) {
            const int n = 1 << d;
            std::unordered_set<uint64_t> occupied;
            for (const Sample &s : samples_) {
                uint32_t cell[3];
                double t[3];
                locate(s.pos, d, cell, t);
                occupied.insert(cell_key(cell[0], cell[1], cell[2]));
            }
            for (uint64_t key : occupied) {
                const int ci = int(key_i(key)), cj = int(key_j(key)), ck = int(key_k(key));
                for (int k = std::max(0, ck - kRefineRadius);
                     k <= std::min(n - 1, ck + kRefineRadius); k++)
                    for (int j = std::max(0, cj - kRefineRadius);
                         j <= std::min(n - 1, cj + kRefineRadius); j++)
                        for (int i = std::max(0, ci - kRefineRadius);
                             i <= std::min(n - 1, ci + kRefineRadius); i++) {
                            tree.refine(d, uint32_t(i), uint32_t(j), uint32_t(k));
                            solve_tree_.refine(d, uint32_t(i), uint32_t(j), uint32_t(k));
                        }
            }
        }
    }

    // Unknown corners of each depth: the corners of the solver tree's cells of that depth.
    void build_corners() {
        levels_work_.resize(size_t(depth_) + 1);
        sol_->levels_.resize(size_t(depth_) + 1);
        for (uint32_t c = 0; c < 8; c++)
            sol_->levels_[0].corners.insert(cell_key(c & 1, (c >> 1) & 1, c >> 2));
        sol_->levels_[0].complete = true;
        const int complete = std::min(full_depth_, kSolveCompleteDepth);
        for (int d = 1; d <= complete; d++) {
            const uint32_t n = 1u << d;
            CornerIndex &idx = sol_->levels_[size_t(d)].corners;
            idx.reserve(size_t(n + 1) * (n + 1) * (n + 1));
            for (uint32_t k = 0; k <= n; k++)
                for (uint32_t j = 0; j <= n; j++)
                    for (uint32_t i = 0; i <= n; i++) idx.insert(cell_key(i, j, k));
            sol_->levels_[size_t(d)].complete = true;
        }
        sol_->complete_depth_ = complete;
        for (int d = complete + 1; d <= depth_; d++) {
            const auto &parents = solve_tree_.refined[size_t(d - 1)];
            std::vector<uint64_t> keys(parents.begin(), parents.end());
            std::sort(keys.begin(), keys.end());
            CornerIndex &idx = sol_->levels_[size_t(d)].corners;
            idx.reserve(keys.size() * 12);
            for (uint64_t key : keys) {
                const uint32_t i = 2 * key_i(key), j = 2 * key_j(key), k = 2 * key_k(key);
                for (uint32_t c = 0; c < 27; c++)
                    idx.insert(cell_key(i + c % 3, j + (c / 3) % 3, k + c / 9));
            }
        }
        for (int d = 0; d <= depth_; d++)
            levels_work_[size_t(d)].unknowns = sol_->levels_[size_t(d)].corners.size();
    }

    // Chooses each sample's splat depth and area from the sample counts around it, and splats the
    // area-weighted normals into the hats of that depth.
    void splat_normals() {
        std::vector<std::unordered_map<uint64_t, int>> counts(size_t(depth_) + 1);
        for (const Sample &s : samples_)
            for (int d = 0; d <= depth_; d++) {
                uint32_t cell[3];
                double t[3];
                locate(s.pos, d, cell, t);
                counts[size_t(d)][cell_key(cell[0], cell[1], cell[2])]++;
            }
        sol_->stats_.splat_samples.assign(size_t(depth_) + 1, 0);
        area_total_ = 0.0;
        for (Sample &s : samples_) {
            // Mean count over the 3x3x3 cells around the sample's cell; a plane crosses about 9.
            int found_depth = 0;
            double block_count = double(samples_.size());
            for (int d = depth_; d >= 0; d--) {
                uint32_t cell[3];
                double t[3];
                locate(s.pos, d, cell, t);
                const int n = 1 << d;
                int sum = 0;
                for (int k = std::max(0, int(cell[2]) - 1); k <= std::min(n - 1, int(cell[2]) + 1);
                     k++)
                    for (int j = std::max(0, int(cell[1]) - 1);
                         j <= std::min(n - 1, int(cell[1]) + 1); j++)
                        for (int i = std::max(0, int(cell[0]) - 1);
                             i <= std::min(n - 1, int(cell[0]) + 1); i++) {
                            auto it = counts[size_t(d)].find(
                                cell_key(uint32_t(i), uint32_t(j), uint32_t(k)));
                            if (it != counts[size_t(d)].end()) sum += it->second;
                        }
                if (double(sum) / 9.0 >= params_.samples_per_node || d == 0) {
                    found_depth = d;
                    block_count = double(sum);
                    break;
                }
            }
            const double h = std::ldexp(1.0, -found_depth);
            s.splat = found_depth;
            s.area = 9.0 * h * h / block_count;
            area_total_ += s.area;
            sol_->stats_.splat_samples[size_t(found_depth)]++;
        }

        for (const Sample &s : samples_) {
            if (s.normal[0] == 0.0 && s.normal[1] == 0.0 && s.normal[2] == 0.0) continue;
            LevelWork &lw = levels_work_[size_t(s.splat)];
            const CornerIndex &idx = sol_->levels_[size_t(s.splat)].corners;
            if (lw.field.empty()) lw.field.assign(idx.size(), Vec3{0.0, 0.0, 0.0});
            const double h = std::ldexp(1.0, -s.splat);
            const double k = s.area / (h * h * h);
            uint32_t cell[3];
            double t[3];
            locate(s.pos, s.splat, cell, t);
            for (int c = 0; c < 8; c++) {
                const int a = c & 1, b = (c >> 1) & 1, e = c >> 2;
                const int32_t i = idx.find(cell_key(cell[0] + a, cell[1] + b, cell[2] + e));
                if (i < 0) continue;
                const double w = k * corner_weight(t, a, b, e);
                for (int ax = 0; ax < 3; ax++) lw.field[size_t(i)][ax] += w * s.normal[ax];
            }
        }
    }

    // fine_rhs of depth d: <grad B_d,c, V> over the field splatted at depth d and finer, gathered
    // from the finest depth up by nodal restriction.
    void restrict_field() {
        for (int d = depth_; d >= 0; d--) {
            LevelWork &lw = levels_work_[size_t(d)];
            const CornerIndex &idx = sol_->levels_[size_t(d)].corners;
            const uint32_t n = 1u << d;
            lw.fine_rhs.assign(idx.size(), 0.0);
            if (!lw.field.empty()) {
                const Stencils st(d);
                for (size_t src = 0; src < idx.size(); src++) {
                    const Vec3 &v = lw.field[src];
                    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) continue;
                    const uint64_t key = idx.key(src);
                    const int si = int(key_i(key)), sj = int(key_j(key)), sk = int(key_k(key));
                    for (int oz = -1; oz <= 1; oz++)
                        for (int oy = -1; oy <= 1; oy++)
                            for (int ox = -1; ox <= 1; ox++) {
                                const int ci = si - ox, cj = sj - oy, ck = sk - oz;
                                if (ci < 0 || cj < 0 || ck < 0 || ci > int(n) || cj > int(n) ||
                                    ck > int(n))
                                    continue;
                                const int32_t c =
                                    idx.find(cell_key(uint32_t(ci), uint32_t(cj), uint32_t(ck)));
                                if (c < 0) continue;
                                const int cls = boundary_class(uint32_t(ci), n) |
                                                boundary_class(uint32_t(cj), n) << 2 |
                                                boundary_class(uint32_t(ck), n) << 4;
                                const int o = offset_slot(ox, oy, oz);
                                lw.fine_rhs[size_t(c)] += st.grad[0][cls][o] * v[0] +
                                                          st.grad[1][cls][o] * v[1] +
                                                          st.grad[2][cls][o] * v[2];
                            }
                }
            }
            if (d < depth_) {
                const LevelWork &fine = levels_work_[size_t(d) + 1];
                const CornerIndex &fidx = sol_->levels_[size_t(d) + 1].corners;
                for (size_t f = 0; f < fidx.size(); f++) {
                    const double val = fine.fine_rhs[f];
                    if (val == 0.0) continue;
                    scatter_to_parents(idx, fidx.key(f), val, lw.fine_rhs);
                }
            }
        }
    }

    static void scatter_to_parents(const CornerIndex &idx, uint64_t key, double val,
                                   std::vector<double> &out) {
        uint32_t pi[2], pj[2], pk[2];
        double wi[2], wj[2], wk[2];
        const int ni = parents_1d(key_i(key), pi, wi), nj = parents_1d(key_j(key), pj, wj),
                  nk = parents_1d(key_k(key), pk, wk);
        for (int c = 0; c < nk; c++)
            for (int b = 0; b < nj; b++)
                for (int a = 0; a < ni; a++) {
                    const int32_t p = idx.find(cell_key(pi[a], pj[b], pk[c]));
                    if (p >= 0) out[size_t(p)] += wi[a] * wj[b] * wk[c] * val;
                }
    }

    // Nodal values at depth-d corner `key` (index c) of the function and, when with_field, the
    // field, given by their nodal values on the coarser depth.
    static void prolong(const CornerIndex &coarse,
                        const std::vector<std::array<double, 1>> &func_in,
                        const std::vector<Vec3> &field_in, bool with_field, uint64_t key,
                        std::array<double, 1> &func_out, std::vector<Vec3> &field_out, size_t c) {
        uint32_t pi[2], pj[2], pk[2];
        double wi[2], wj[2], wk[2];
        const int ni = parents_1d(key_i(key), pi, wi), nj = parents_1d(key_j(key), pj, wj),
                  nk = parents_1d(key_k(key), pk, wk);
        double f = 0.0;
        Vec3 v = {0.0, 0.0, 0.0};
        for (int e = 0; e < nk; e++)
            for (int b = 0; b < nj; b++)
                for (int a = 0; a < ni; a++) {
                    const int32_t p = coarse.find(cell_key(pi[a], pj[b], pk[e]));
                    if (p < 0) continue;
                    const double w = wi[a] * wj[b] * wk[e];
                    f += w * func_in[size_t(p)][0];
                    if (with_field)
                        for (int q = 0; q < 3; q++) v[q] += w * field_in[size_t(p)][q];
                }
        func_out[0] = f;
        if (with_field) field_out[c] = v;
    }

    // Drops the ghost corners of a solved level, which only served the coupling with the next
    // depth, and sizes its table to the unknowns.
    void compact_level(int d) {
        PoissonLevel &lv = sol_->levels_[size_t(d)];
        const size_t nu = levels_work_[size_t(d)].unknowns;
        if (lv.complete || lv.corners.size() == nu) return;
        CornerIndex fresh;
        fresh.reserve(nu);
        for (size_t c = 0; c < nu; c++) fresh.insert(lv.corners.key(c));
        lv.corners = std::move(fresh);
        lv.coeff.resize(nu);
        lv.coeff.shrink_to_fit();
    }

    void solve() {
        const size_t ns = samples_.size();
        const double screen = area_total_ / double(ns);
        std::vector<double> sample_value(ns, 0.0);  // coarser function at each sample
        // Work arrays, kept from depth to depth so that their memory is mapped once. func and
        // field hold the nodal values of the coarser function and field at this depth's corners,
        // prev_func and prev_field those of the function and field so far at the previous depth's.
        std::vector<int32_t> nbr, s_idx;
        std::vector<uint8_t> cls;
        std::vector<std::array<double, 1>> func, prev_func;
        std::vector<Vec3> field, prev_field;
        std::vector<double> s_w, rhs, diag, p, q, z, sval(ns);
        bool have_field = false;

        sol_->stats_.unknowns.assign(size_t(depth_) + 1, 0);
        sol_->stats_.iterations.assign(size_t(depth_) + 1, 0);
        sol_->stats_.residuals.assign(size_t(depth_) + 1, 0.0);

        for (int d = 0; d <= depth_; d++) {
            PoissonLevel &lv = sol_->levels_[size_t(d)];
            LevelWork &lw = levels_work_[size_t(d)];
            CornerIndex &idx = lv.corners;
            const size_t nu = lw.unknowns;
            const uint32_t n = 1u << d;
            const Stencils st(d);
            const double alpha = params_.point_weight * std::ldexp(1.0, d) * screen;

            // Neighbour table of the unknowns; neighbours that are no unknown become ghosts, whose
            // nodal values of the coarser function enter the coupling.
            nbr.resize(nu * 27);
            cls.resize(nu);
            parallel_for(nu, [&](size_t b, size_t e) {
                for (size_t c = b; c < e; c++) {
                    const uint64_t key = idx.key(c);
                    const int ci = int(key_i(key)), cj = int(key_j(key)), ck = int(key_k(key));
                    cls[c] = uint8_t(boundary_class(uint32_t(ci), n) |
                                     boundary_class(uint32_t(cj), n) << 2 |
                                     boundary_class(uint32_t(ck), n) << 4);
                    for (int o = 0; o < 27; o++) {
                        const int i = ci + o % 3 - 1, j = cj + (o / 3) % 3 - 1, k = ck + o / 9 - 1;
                        int32_t v = kOutside;
                        if (i >= 0 && j >= 0 && k >= 0 && i <= int(n) && j <= int(n) &&
                            k <= int(n)) {
                            v = idx.find(cell_key(uint32_t(i), uint32_t(j), uint32_t(k)));
                            if (v < 0) v = kGhost;
                        }
                        nbr[c * 27 + size_t(o)] = v;
                    }
                }
            });
            idx.reserve(2 * nu);
            for (size_t c = 0; c < nu; c++) {
                const uint64_t key = idx.key(c);
                for (int o = 0; o < 27; o++) {
                    int32_t &v = nbr[c * 27 + size_t(o)];
                    if (v != kGhost) continue;
                    v = idx.insert(cell_key(key_i(key) + o % 3 - 1, key_j(key) + (o / 3) % 3 - 1,
                                            key_k(key) + o / 9 - 1));
                }
            }
            const size_t nall = idx.size();
            for (int32_t &v : nbr)
                if (v == kOutside) v = int32_t(nall);
            sol_->stats_.unknowns[size_t(d)] = nu;

            // Coarser function and field at this depth's corners.
            func.assign(nall + 1, {0.0});
            if (have_field) field.assign(nall + 1, Vec3{0.0, 0.0, 0.0});
            if (d > 0) {
                const CornerIndex &coarse = sol_->levels_[size_t(d) - 1].corners;
                parallel_for(nall, [&](size_t b, size_t e) {
                    for (size_t c = b; c < e; c++)
                        prolong(coarse, prev_func, prev_field, have_field, idx.key(c), func[c],
                                field, c);
                });
                compact_level(d - 1);
            }

            // Samples' corners and weights at this depth.
            s_idx.resize(ns * 8);
            s_w.resize(ns * 8);
            parallel_for(ns, [&](size_t b, size_t e) {
                for (size_t s = b; s < e; s++) {
                    uint32_t cell[3];
                    double t[3];
                    locate(samples_[s].pos, d, cell, t);
                    for (int c = 0; c < 8; c++) {
                        const int a = c & 1, bb = (c >> 1) & 1, ee = c >> 2;
                        s_idx[s * 8 + size_t(c)] =
                            idx.find(cell_key(cell[0] + a, cell[1] + bb, cell[2] + ee));
                        s_w[s * 8 + size_t(c)] = corner_weight(t, a, bb, ee);
                    }
                }
            });

            // Right-hand side: the field's divergence term minus the coupling with the coarser
            // function through the stiffness and the screening.
            rhs.resize(nu);
            diag.resize(nu);
            parallel_for(nu, [&](size_t b, size_t e) {
                for (size_t c = b; c < e; c++) {
                    const int k = cls[c];
                    const int32_t *nb = &nbr[c * 27];
                    double r = lw.fine_rhs[c];
                    for (int o = 0; o < 27; o++) {
                        const size_t q = size_t(nb[o]);
                        r -= st.stiff[k][o] * func[q][0];
                        if (have_field)
                            r += st.grad[0][k][o] * field[q][0] + st.grad[1][k][o] * field[q][1] +
                                 st.grad[2][k][o] * field[q][2];
                    }
                    rhs[c] = r;
                    diag[c] = st.stiff[k][13];
                }
            });
            for (size_t s = 0; s < ns; s++)
                for (int c = 0; c < 8; c++) {
                    const int32_t i = s_idx[s * 8 + size_t(c)];
                    if (i < 0 || size_t(i) >= nu) continue;
                    const double w = s_w[s * 8 + size_t(c)];
                    rhs[size_t(i)] -= alpha * w * sample_value[s];
                    diag[size_t(i)] += alpha * w * w;
                }

            // Preconditioned conjugate gradients for the correction of this depth.
            std::vector<double> x(nall + 1, 0.0);
            p.assign(nall + 1, 0.0);
            q.resize(nu);
            z.resize(nu);
            std::vector<double> &r = rhs;
            auto apply = [&](const std::vector<double> &in, std::vector<double> &out) {
                parallel_for(nu, [&](size_t b, size_t e) {
                    for (size_t c = b; c < e; c++) {
                        const double *k = st.stiff[cls[c]];
                        const int32_t *nb = &nbr[c * 27];
                        double y = 0.0;
                        for (int o = 0; o < 27; o++) y += k[o] * in[size_t(nb[o])];
                        out[c] = y;
                    }
                });
                parallel_for(ns, [&](size_t b, size_t e) {
                    for (size_t s = b; s < e; s++) {
                        double v = 0.0;
                        for (int c = 0; c < 8; c++) {
                            const int32_t i = s_idx[s * 8 + size_t(c)];
                            if (i >= 0) v += s_w[s * 8 + size_t(c)] * in[size_t(i)];
                        }
                        sval[s] = v;
                    }
                });
                for (size_t s = 0; s < ns; s++)
                    for (int c = 0; c < 8; c++) {
                        const int32_t i = s_idx[s * 8 + size_t(c)];
                        if (i >= 0 && size_t(i) < nu)
                            out[size_t(i)] += alpha * s_w[s * 8 + size_t(c)] * sval[s];
                    }
            };
            const double r0 = std::sqrt(parallel_sum(nu, [&](size_t i) { return r[i] * r[i]; }));
            int it = 0;
            double rel = 0.0;
            if (r0 > 0.0) {
                parallel_for(nu, [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; i++) p[i] = z[i] = r[i] / diag[i];
                });
                double rz = parallel_sum(nu, [&](size_t i) { return r[i] * z[i]; });
                rel = 1.0;
                while (it < kMaxIterations && rel > params_.cg_accuracy) {
                    apply(p, q);
                    const double pq = parallel_sum(nu, [&](size_t i) { return p[i] * q[i]; });
                    if (!(pq > 0.0)) break;
                    const double step = rz / pq;
                    parallel_for(nu, [&](size_t b, size_t e) {
                        for (size_t i = b; i < e; i++) {
                            x[i] += step * p[i];
                            r[i] -= step * q[i];
                            z[i] = r[i] / diag[i];
                        }
                    });
                    it++;
                    rel = std::sqrt(parallel_sum(nu, [&](size_t i) { return r[i] * r[i]; })) / r0;
                    const double rz_new = parallel_sum(nu, [&](size_t i) { return r[i] * z[i]; });
                    const double beta = rz_new / rz;
                    rz = rz_new;
                    parallel_for(nu, [&](size_t b, size_t e) {
                        for (size_t i = b; i < e; i++) p[i] = z[i] + beta * p[i];
                    });
                }
            }
            sol_->stats_.iterations[size_t(d)] = it;
            sol_->stats_.residuals[size_t(d)] = rel;

            // Function at the samples and nodal values for the next depth.
            for (size_t s = 0; s < ns; s++)
                for (int c = 0; c < 8; c++) {
                    const int32_t i = s_idx[s * 8 + size_t(c)];
                    if (i >= 0) sample_value[s] += s_w[s * 8 + size_t(c)] * x[size_t(i)];
                }
            if (d < depth_) {
                for (size_t c = 0; c < nall; c++) func[c][0] += x[c];
                func.swap(prev_func);
                if (!lw.field.empty()) {
                    if (!have_field) field.assign(nall + 1, Vec3{0.0, 0.0, 0.0});
                    have_field = true;
                    for (size_t c = 0; c < lw.field.size(); c++)
                        for (int a = 0; a < 3; a++) field[c][a] += lw.field[c][a];
                }
                if (have_field) field.swap(prev_field);
            }
            x.resize(nall);
            lv.coeff.swap(x);
            lw = LevelWork();
            lw.unknowns = nu;
        }
        compact_level(depth_);

        double sum = 0.0;
        for (double v : sample_value) sum += v;
        sol_->iso_ = sum / double(ns);

        // Function of the complete levels as nodal values of the deepest one, by refining each
        // level's nodal values into the next.
        const int dc = sol_->complete_depth_;
        std::vector<double> nodal = sol_->levels_[0].coeff;
        for (int d = 1; d <= dc; d++) {
            const size_t m = size_t(1) << d, m1 = m + 1, c1 = m / 2 + 1;
            std::vector<double> fine(sol_->levels_[size_t(d)].coeff);
            for (size_t k = 0; k <= m; k++)
                for (size_t j = 0; j <= m; j++)
                    for (size_t i = 0; i <= m; i++) {
                        uint32_t pi[2], pj[2], pk[2];
                        double wi[2], wj[2], wk[2];
                        const int ni = parents_1d(uint32_t(i), pi, wi),
                                  nj = parents_1d(uint32_t(j), pj, wj),
                                  nk = parents_1d(uint32_t(k), pk, wk);
                        double v = 0.0;
                        for (int c = 0; c < nk; c++)
                            for (int b = 0; b < nj; b++)
                                for (int a = 0; a < ni; a++)
                                    v += wi[a] * wj[b] * wk[c] *
                                         nodal[pi[a] + c1 * (pj[b] + c1 * pk[c])];
                        fine[i + m1 * (j + m1 * k)] += v;
                    }
            nodal.swap(fine);
        }
        sol_->complete_nodal_.swap(nodal);

        // Cells of the deepest complete level that hold a corner of the next level.
        const size_t n = size_t(1) << dc;
        sol_->finer_.assign(n * n * n, 0);
        if (dc < depth_) {
            const CornerIndex &next = sol_->levels_[size_t(dc) + 1].corners;
            for (size_t c = 0; c < next.size(); c++) {
                const uint64_t key = next.key(c);
                uint32_t lo[3], hi[3];
                const uint32_t ijk[3] = {key_i(key), key_j(key), key_k(key)};
                for (int a = 0; a < 3; a++) {
                    lo[a] = ijk[a] == 0 ? 0 : (ijk[a] - 1) / 2;
                    hi[a] = std::min(uint32_t(n - 1), ijk[a] / 2);
                }
                for (uint32_t k = lo[2]; k <= hi[2]; k++)
                    for (uint32_t j = lo[1]; j <= hi[1]; j++)
                        for (uint32_t i = lo[0]; i <= hi[0]; i++)
                            sol_->finer_[i + n * (j + n * k)] = 1;
            }
        }
    }

    struct LevelWork {
        size_t unknowns = 0;           // corners 0 .. unknowns-1 of the level are unknowns
        std::vector<Vec3> field;       // splatted field coefficients per unknown, or empty
        std::vector<double> fine_rhs;  // <grad B_c, field of this depth and finer> per unknown
    };

    PoissonParams params_;
    std::unique_ptr<PoissonSolution> sol_;
    std::vector<Sample> samples_;
    int depth_ = 0;
    int full_depth_ = 0;
    Octree solve_tree_;
    std::vector<LevelWork> levels_work_;
    double area_total_ = 0.0;
};

std::unique_ptr<PoissonSolution> solve_screened_poisson(InputDataStream<OrientedPoint> &points,
                                                        const PoissonParams &params) {
    PoissonSolver solver(points, params);
    return solver.run();
}

}  // namespace zg::spsr

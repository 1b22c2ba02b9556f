#pragma once
// Screened Poisson solver over an adaptive octree: fits an implicit function whose gradient
// matches the sample normals and which is pulled towards zero at the samples. The function is a
// sum over depths of trilinear B-splines (hats) at the grid corners of each depth's cells; it
// grows along the normals, so the surface has the outside where the value is above the iso-value.
#include <zg/export.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "octree.h"
#include "streams.h"

namespace zg::spsr {

/// Settings of solve_screened_poisson.
struct PoissonParams {
    int depth = 8;                  ///< depth of the finest cells, 1..kMaxDepth - 1
    int full_depth = 5;             ///< depth down to which the octree is complete (at most depth)
    double samples_per_node = 1.5;  ///< samples that one cell of a sample's splat depth gathers
    double scale = 1.1;             ///< bounding cube edge over the largest extent of the samples
    double cg_accuracy = 1e-3;      ///< residual reduction of the conjugate gradients per depth
    double point_weight = 2.0;      ///< screening weight at the samples, per unit of depth 0
};

/// Open-addressing map from packed corner keys to dense indices 0, 1, 2, ... in insertion order.
class ZG_EXPORT CornerIndex {
  public:
    /// Index of key, or -1.
    int32_t find(uint64_t key) const {
        if (slots_.empty()) return -1;
        size_t s = hash(key) & mask_;
        while (true) {
            const Slot &slot = slots_[s];
            if (slot.index < 0) return -1;
            if (slot.key == key) return slot.index;
            s = (s + 1) & mask_;
        }
    }
    /// Index of key, inserting it with the next index when it is new.
    int32_t insert(uint64_t key);
    /// Number of keys.
    size_t size() const { return keys_.size(); }
    /// Key of index i.
    uint64_t key(size_t i) const { return keys_[i]; }
    /// Drops every key and the table memory.
    void clear();
    /// Makes room for n keys.
    void reserve(size_t n);

  private:
    struct Slot {
        uint64_t key;
        int32_t index;
    };
    // Corners of one 4x4x4 block take 64 consecutive slots, so that the neighbours of a corner
    // share a few cache lines; the blocks themselves are scattered.
    static size_t hash(uint64_t key) {
        const uint64_t local = (key & 3) | ((key >> 21) & 3) << 2 | ((key >> 42) & 3) << 4;
        uint64_t block = (key >> 2) & ~((uint64_t(3) << 19) | (uint64_t(3) << 40));
        block ^= block >> 31;
        block *= 0x9e3779b97f4a7c15ull;
        block ^= block >> 29;
        return size_t((block << 6) | local);
    }
    void grow();

    std::vector<Slot> slots_;
    std::vector<uint64_t> keys_;
    size_t mask_ = 0;
};

/// One depth of the solved function: its corners and their coefficients.
struct PoissonLevel {
    CornerIndex corners;        ///< corners of the depth's cells that carry a coefficient
    std::vector<double> coeff;  ///< coefficient per corner index
    bool complete = false;      ///< every corner of the depth, indexed i + (n+1) (j + (n+1) k)
};

/// Figures of one solve, for diagnostics and tests.
struct PoissonStats {
    std::vector<size_t> unknowns;    ///< unknowns per depth
    std::vector<int> iterations;     ///< conjugate-gradient iterations per depth
    std::vector<double> residuals;   ///< final relative residual per depth
    std::vector<int> splat_samples;  ///< samples splatted at each depth
};

/// Result of solve_screened_poisson: octree, implicit function, iso-value and frame.
class ZG_EXPORT PoissonSolution {
  public:
    /// Octree over the unit cube whose leaves the level-set extraction walks.
    const Octree &tree() const { return tree_; }
    /// Mean of the function over the samples: the surface is value(p) == iso_value().
    double iso_value() const { return iso_; }
    /// Row-major 4x4 affine transform from the unit cube to model coordinates.
    const double *unit_to_model() const { return unit_to_model_; }
    /// Maps a model point into the unit cube.
    Point3 model_to_unit(const Point3 &p) const;
    /// Implicit function at p of the unit cube.
    double value(const Point3 &p) const;
    /// Figures of the solve.
    const PoissonStats &stats() const { return stats_; }

  private:
    friend class PoissonSolver;

    Octree tree_;
    std::vector<PoissonLevel> levels_;
    double iso_ = 0.0;
    double unit_to_model_[16] = {};
    double centre_[3] = {};  // model point that maps to the cube centre
    double scale_ = 1.0;     // unit-cube lengths per model length
    // Deepest complete level, the nodal values there of the function summed over the complete
    // levels, and per cell of that level whether a finer level has a corner in the cell.
    int complete_depth_ = -1;
    std::vector<double> complete_nodal_;
    std::vector<uint8_t> finer_;
    PoissonStats stats_;
};

/// Solves for the implicit function of the oriented samples read from `points` (restarted with
/// reset() first). Samples with a zero normal only pin the function. Throws std::invalid_argument
/// when the stream holds no sample, std::bad_alloc when memory runs out.
ZG_EXPORT std::unique_ptr<PoissonSolution> solve_screened_poisson(
    InputDataStream<OrientedPoint> &points, const PoissonParams &params);

}  // namespace zg::spsr

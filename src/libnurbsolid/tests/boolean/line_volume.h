#pragma once
// The volume of a boolean of analytic solids (boxes, capped cylinders, spheres, cones, tori),
// computed from the shapes alone, with no B-rep: the integral over a plane of the length of the
// boolean's stretch along each line across it. Along a line each solid's entry and exit are in
// closed form (slabs, quadratics, the torus's quartic), and the boolean of those stretches is
// exact; the integral is split wherever the way the stretch is made up changes (a line grazes a
// surface, crosses an edge, or two solids' surfaces swap order along it), so that each part is
// smooth and Gauss quadrature reaches near round-off. It serves as a referee between our boolean
// and OCCT's where their volumes differ.
#include <utility>
#include <vector>

#include "curved_shapes.h"

namespace ns_test {

/// A volume by lines, with what it cost and how far it can be trusted.
struct LineVolume {
    double volume = 0.0;
    // The two volumes by lines along two directions far apart: their difference bounds the error.
    double first = 0.0, second = 0.0;
    long lines = 0;       // lines cast across the solids
    int unresolved = 0;   // parts of the integral that stopped splitting before they converged
    // How far those parts can leave either direction's volume off, by the quadrature's own
    // estimates of its error there (the larger of the two directions'; 0 when none is left).
    double residual = 0.0;
    // The lines ran out of their budget before the volume was found: it says nothing.
    bool exhausted = false;

    /// |first - second| relative to the volume (or absolute when the volume is 0).
    double spread() const;
};

/// The volume of a op b (op is BOOLEAN_UNION, BOOLEAN_INTERSECT or BOOLEAN_DIFF: a - b), to
/// about `rel` of the larger operand's volume (or of the result's, where that is far smaller).
/// `close_pairs` searches between samples for lines that cross where the solids' surfaces meet
/// twice close together (near where a curve of the intersection turns back across the lines):
/// without it the volume is found far faster, but can be off by up to about its spread.
LineVolume line_volume(const ns_curved::Solid &a, const ns_curved::Solid &b, int op, double rel = 1e-12,
                       bool close_pairs = true);

/// The volume of a chain of booleans: `first`, then each step's operation with its solid applied
/// to what the steps before it made, by the same lines. `max_lines`, where not 0, bounds the
/// lines cast: past it the search stops and the result is `exhausted`.
LineVolume line_volume(const ns_curved::Solid &first, const std::vector<std::pair<int, ns_curved::Solid>> &steps,
                       double rel = 1e-12, bool close_pairs = true, long max_lines = 0);

}  // namespace ns_test

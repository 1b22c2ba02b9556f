#pragma once
// The whole tree stream of a B-rep: a face count, then per face its curve tree and its surface
// tree's root. Reading never ends the process: bad bytes throw and nothing built is kept.
#include <nurbsolid/export.h>
#include <nurbsolid/surface_tree.h>

#include <memory>
#include <vector>

namespace zarvik {

/// The trees of one face read back from a stream.
struct NS_EXPORT CachedFaceTrees {
    std::unique_ptr<CurveTree> curveTree;
    std::unique_ptr<BBNode> root;
};

/// Writes the trees of every face, in face order; every root must carry its curve tree
/// (std::invalid_argument otherwise). The caller frees the result with zu_free_external.
NS_EXPORT zu_external write_brep_trees(const std::vector<const BBNode *> &roots);
/// Reads the trees of every face of brep; throws std::runtime_error (or std::out_of_range for a
/// bad key) when the bytes do not hold exactly one tree pair per face.
NS_EXPORT std::vector<CachedFaceTrees> read_brep_trees(const zu_external &bytes, const ON_Brep &brep);

}  // namespace zarvik

// Reads arbitrary bytes as the tree stream of two fixed B-reps (the unit square and the square
// with a round hole), then shoots rays through what loaded and asks its leaves about points.
#include <brepkit/brepkit.h>
#include <nurbsolid/tree_cache.h>
#include <zu/external.h>
#include <zu/magic.h>

#include <exception>
#include <list>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "ns_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    // Both B-reps are built on the first input and then reused, so a run pays only for reading the
    // trees.
    static const std::unique_ptr<ON_Brep> breps[2] = {ns_test::make_square(), ns_test::make_holed_square()};
    // The first ray drops through (0.5, 0.5, 0), the second runs inside the plane z = 0, and the
    // third climbs from below and meets that plane at (0.3, 0.5) when its parameter is 2.
    static const ON_Ray rays[] = {
        {ON_3dPoint(0.5, 0.5, 1), ON_3dVector(0, 0, -1)},
        {ON_3dPoint(-1, 0.3, 0), ON_3dVector(1, 0, 0)},
        {ON_3dPoint(0.1, 0.9, -2), ON_3dVector(0.1, -0.2, 1)},
    };
    static const ON_2dPoint points[] = {{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.6}, {1.5, 0.5}, {0.5, -0.5}};

    std::vector<uint8_t> bytes(data, data + size);
    // The struct only points into the vector, so the bytes must stay alive and unresized while it
    // is in use.
    const zu_external ext{ZU_EXTERNAL_MAGIC, size, bytes.data()};
    for (const auto &brep : breps) {
        std::vector<zarvik::CachedFaceTrees> faces;
        try {
            faces = zarvik::read_brep_trees(ext, *brep);
        } catch (const std::exception &) {
            // A stream refused for one B-rep is still tried on the other.
            continue;
        }
        for (const zarvik::CachedFaceTrees &f : faces) {
            for (const ON_Ray &ray : rays) {
                std::list<const zarvik::BBNode *> leaves;
                f.root->intersectsHierarchy(ray, leaves);
                for (const zarvik::BBNode *leaf : leaves) {
                    for (const ON_2dPoint &uv : points) {
                        const zarvik::BRNode *closest = nullptr;
                        // Neither output is read; the call itself is what is exercised.
                        double dist;
                        leaf->isTrimmed(uv, &closest, dist, 1e-3);
                    }
                }
            }
        }
    }
    return 0;
}

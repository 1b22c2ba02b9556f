// Decodes bytes into up to 64 points on a small integer grid and up to 4 constraint loops, and
// triangulates them with the fast triangulator: it must never fail an internal check, and a
// successful run must list every triangle clockwise with its region set.
#include <nurbsolid/fast_cdt.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    if (size < 1) return 0;

    // Points: a count, then one byte per point, x in the high and y in the low nibble.
    const size_t npoints = 3 + next() % 62;
    std::vector<FastCdtPoint> pts;
    for (size_t i = 0; i < npoints; ++i) {
        const uint8_t b = next();
        pts.push_back({double(b >> 4), double(b & 15)});
    }
    // Loops: a count, then per loop its kind (2 to 4), its length and its indices (a few of
    // them out of range on purpose).
    const size_t nloops = next() % 5;
    std::vector<std::vector<int32_t>> indices(nloops);
    std::vector<uint8_t> kinds(nloops);
    for (size_t k = 0; k < nloops; ++k) {
        kinds[k] = static_cast<uint8_t>(LOOP_AUTO + next() % 3);
        const size_t len = next() % 16;
        for (size_t i = 0; i < len; ++i) indices[k].push_back(static_cast<int32_t>(next() % (npoints + 2)) - 1);
    }

    FastCdt cdt;
    cdt.points = pts.data();
    cdt.points_len = pts.size();
    cdt.points_set = 1;
    cdt.npoints = pts.size();
    for (size_t k = 0; k < nloops; ++k) cdt.loops.push_back({indices[k].data(), indices[k].size(), kinds[k]});

    for (int run = 0; run < 2; ++run) {
        const bool ok = cdt.triangulate();
        if (cdt.status == FASTCDT_INTERNAL) {
            std::fprintf(stderr, "internal failure\n");
            std::abort();
        }
        if (!ok) return 0;
        for (size_t i = 0; i < cdt.triangles.size(); ++i) {
            const FastCdtTriangle &t = cdt.triangles[i];
            const double *a = &pts[t.v[0]].x, *b = &pts[t.v[1]].x, *c = &pts[t.v[2]].x;
            if (!(fastcdt::orient2d(a, b, c) < 0.0) || !t.region.set) {
                std::fprintf(stderr, "triangle %zu not clockwise or without region\n", i);
                std::abort();
            }
            (void)cdt.triangle_region(i);
        }
    }
    return 0;
}

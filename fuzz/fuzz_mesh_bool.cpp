// The mesh booleans: two small meshes from the input, each either a shape (a box, a tetrahedron,
// a sphere) placed by the input or a free mesh with any coordinates and indices (degenerate,
// duplicate and open triangles), run through every operation. Nothing may crash or hang, and a
// result whose status is NoError must be closed: each directed edge met once, and its reverse
// once. (Valid operands whose faces lie within rounding of each other without being coincident
// can still give a result in error; those are not findings here.)

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/mesh_bool.h>

#include <map>
#include <utility>

#include "fuzz_input.h"

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;

namespace {

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A coordinate: mostly on a coarse grid (so that faces meet edges and corners exactly),
    // sometimes any double the input spells.
    double coord(bool raw) {
        if (!raw) return (int8_t)byte() / 4.0;
        double x = 0;
        uint8_t b[8];
        for (uint8_t &c : b) c = byte();
        memcpy(&x, b, sizeof x);
        return x;
    }
};

MeshGL64 operand(Reader &in) {
    MeshGL64 m;
    const uint8_t kind = in.byte();
    const bool raw = kind & 0x80;
    switch (kind % 4) {
    case 0: {
        double lo[3], hi[3];
        for (int c = 0; c < 3; c++) lo[c] = in.coord(raw), hi[c] = lo[c] + (in.byte() % 16 + 1) / 4.0;
        for (int i = 0; i < 8; i++)
            for (int c = 0; c < 3; c++) m.vertProperties.push_back(i >> c & 1 ? hi[c] : lo[c]);
        m.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                      2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
        return m;
    }
    case 1: {
        for (int i = 0; i < 12; i++) m.vertProperties.push_back(in.coord(raw));
        m.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
        return m;
    }
    case 2: {
        const double r = (in.byte() % 16 + 1) / 4.0;
        double at[3];
        for (double &c : at) c = in.coord(raw);
        return Manifold::Sphere(r, 4 * (in.byte() % 5 + 1)).Translate({at[0], at[1], at[2]}).GetMeshGL64();
    }
    default: {
        const size_t nv = in.byte() % 12 + 1, nt = in.byte() % 20;
        for (size_t i = 0; i < 3 * nv; i++) m.vertProperties.push_back(in.coord(raw));
        for (size_t i = 0; i < 3 * nt; i++) {
            const uint8_t b = in.byte();
            m.triVerts.push_back(b & 0x80 ? (uint64_t)(b & 0x7f) : b % nv);
        }
        m.tolerance = in.byte() / 64.0;
        if (in.byte() & 1) m.Merge();
        return m;
    }
    }
}

void expect_closed(const Manifold &r) {
    const MeshGL64 m = r.GetMeshGL64();
    std::map<std::pair<uint64_t, uint64_t>, int> half;
    for (size_t i = 0; i < m.NumTri(); i++)
        for (int k = 0; k < 3; k++) half[{m.triVerts[3 * i + k], m.triVerts[3 * i + (k + 1) % 3]}]++;
    for (const auto &[e, n] : half) {
        auto back = half.find({e.second, e.first});
        if (n != 1 || back == half.end() || back->second != 1) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    Reader in{data, size};
    const Manifold a(operand(in)), b(operand(in));
    for (OpType op : {OpType::Add, OpType::Subtract, OpType::Intersect}) {
        const Manifold r = a.Boolean(b, op);
        (void)r.Volume();
        (void)r.SurfaceArea();
        if (r.Status() == Error::NoError) expect_closed(r);
        (void)r.FullCheck();
    }
    const double n[3] = {in.coord(false), in.coord(false), in.coord(false)};
    const Manifold t = a.TrimByPlane({n[0], n[1], n[2]}, in.coord(false));
    (void)t.Volume();
    if (t.Status() == Error::NoError) expect_closed(t);
    return 0;
}

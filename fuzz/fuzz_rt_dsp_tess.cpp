// Feeds height grids of up to 64 x 64 samples and tessellation tolerances to the displacement
// map's tessellation (the slot, the decimating path and the terrain mesher directly) and to its
// B-rep conversion; every face index that comes out must name an existing vertex. Layout of the
// input: width and height (one byte each, taken modulo 64, plus one), the absolute, relative and
// normal tolerances and the distance tolerance (one byte each), a scale byte for the solid-to-model
// matrix, then the heights (two bytes each, little-endian, repeated to fill the grid).

#include <brepkit/brep.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/binunif.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include "../src/libtracer/prim/dsp/dsp_tess_private.h"
#include "../src/libtracer/prim/mesh_decimate/mesh_decimate.h"
#include "fuzz_input.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static std::streambuf *quiet = (std::cout.rdbuf(nullptr), nullptr);
    (void)quiet;
    constexpr size_t kHeader = 7;
    if (size < kHeader) return 0;
    const uint32_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
    const double abs_tol = data[2] / 16.0, rel_tol = data[3] / 1024.0;
    const double norm = data[4] < 128 ? data[4] / 128.0 : data[4] - 128.0;  // cosine or degrees
    const double dist = data[5] / 64.0;
    const double scale = data[6] ? data[6] / 32.0 : 1.0;

    std::vector<uint16_t> heights((size_t)w * h, 0);
    const size_t pairs = (size - kHeader) / 2;
    for (size_t i = 0; pairs && i < heights.size(); i++) {
        const uint8_t *p = data + kHeader + 2 * (i % pairs);
        heights[i] = (uint16_t)(p[0] | p[1] << 8);
    }

    // The map with its heights in a binary object.
    rt_binunif_internal bin;
    memset(&bin, 0, sizeof(bin));
    bin.magic = RT_BINUNIF_INTERNAL_MAGIC;
    bin.type = 5;
    bin.count = heights.size();
    bin.data = reinterpret_cast<uint8_t *>(heights.data());
    rt_db_internal bip;
    RT_DB_INTERNAL_INIT(&bip);
    bip.idb_ptr = &bin;
    rt_dsp_internal dsp;
    memset(&dsp, 0, sizeof(dsp));
    dsp.magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&dsp.dsp_name);
    dsp.dsp_xcnt = w;
    dsp.dsp_ycnt = h;
    dsp.dsp_cuttype = DSP_CUT_DIR_ADAPT;
    dsp.dsp_datasrc = RT_DSP_SRC_OBJ;
    dsp.dsp_bip = &bip;
    dsp.dsp_buf = heights.data();
    for (int i = 0; i < 16; i++) dsp.dsp_stom[i] = (i % 5 == 0) ? (i == 15 ? 1.0 : scale) : 0.0;
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_DSP;
    ip.idb_functab = &OBJ[ID_DSP];
    ip.idb_ptr = &dsp;

    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs_tol;
    ttol.rel = rel_tol;
    ttol.norm = norm;
    zn_tol tol = ZN_TOL_INIT_STD;
    tol.dist = dist;

    // The slot, with the fuzzed tolerances and with none.
    for (int pass = 0; pass < 2; pass++) {
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        rt_dsp_tess(&r, m, &ip, pass ? nullptr : &ttol, pass ? nullptr : &tol);
        nmg_km(m);
    }

    // Both paths directly.
    Fellmark::TerrainData terrain;
    if (dsp_terrain_data(&dsp, terrain)) {
        Fellmark::TerrainMesh mesh;
        Fellmark::triangulateVolume(mesh, terrain);
        for (const Fellmark::Triangle &t : mesh.triangles)
            for (size_t v : t.indices) check(v < mesh.vertices.size());

        model *m = nmg_mm();
        nmgregion *r = nullptr;
        zu_list vlfree;
        ZU_LIST_INIT(&vlfree);
        dsp_tess_decimate(&r, m, &dsp, terrain, &tol, &vlfree, 0.5 + abs_tol * 4);
        zu_list_free(&vlfree);
        nmg_km(m);

        // The decimation on the full grid surface.
        std::vector<double> verts;
        std::vector<uint32_t> faces;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                verts.insert(verts.end(), {(double)x, (double)y, terrain.heights[y][x]});
        for (uint32_t y = 0; y + 1 < h; y++) {
            for (uint32_t x = 0; x + 1 < w; x++) {
                const uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
                faces.insert(faces.end(), {a, b, d, a, d, c});
            }
        }
        mdOperation op;
        mdOperationInit(&op);
        mdOperationData(&op, verts.size() / 3, verts.data(), MD_FORMAT_DOUBLE, 24,
                        faces.size() / 3, faces.data(), 4, 12);
        mdOperationStrength(&op, abs_tol);
        mdMeshDecimation(&op, 1, data[4] & 1 ? MD_FLAGS_PLANAR_Z : 0);
        for (size_t i = 0; i < 3 * op.tricount; i++) check(faces[i] < op.vertexcount);
    }

    ON_Brep *b = nullptr;
    rt_dsp_brep(&b, &ip, &tol);
    delete b;
    zu_vls_free(&dsp.dsp_name);
    return 0;
}

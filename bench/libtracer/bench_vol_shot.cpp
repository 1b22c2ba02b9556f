// Voxel-volume single-ray throughput on one thread: rt_vol_shot through a 256^3 volume of random
// blocks beside OpenVDB's voxel-level DDA (math::DDA with log2 dimension 0) over the same
// BoolGrid, both collecting the runs of on voxels along 10^6 random rays. Every 100th ray's runs
// are compared.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/vol.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <openvdb/math/DDA.h>
#include <openvdb/math/Ray.h>
#include <openvdb/openvdb.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ratio_reporter.h"

namespace {

// One pass shoots all of these rays, and the comparison of every 100th ray covers 10,000 of them.
constexpr size_t kRays = 1000000;
constexpr uint32_t kSize = 256;  // voxels along each axis
constexpr int kBlocks = 400;

// Random axis-aligned blocks of on voxels (byte 1), 4 to 40 voxels a side.
const std::vector<uint8_t> &voxels() {
    // Built on the first call and kept, with a fixed seed, so both benchmarks see the same volume.
    // Blocks may overlap, which just sets a voxel to 1 again. x runs fastest: voxel (x, y, z) sits
    // at (z * 256 + y) * 256 + x, and every reader of this array relies on that order.
    static std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out((size_t)kSize * kSize * kSize, 0);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> side(4, 40), at(0, kSize - 1);
        for (int b = 0; b < kBlocks; b++) {
            int lo[3], hi[3];
            for (int a = 0; a < 3; a++) {
                lo[a] = at(rng);
                // The upper bound is exclusive and clamped to the volume: lo = 250 with a side of
                // 40 gives 256, not 290. A block near the far faces can therefore be thinner than
                // 4 voxels.
                hi[a] = std::min<int>(kSize, lo[a] + side(rng));
            }
            for (int z = lo[2]; z < hi[2]; z++)
                for (int y = lo[1]; y < hi[1]; y++)
                    for (int x = lo[0]; x < hi[0]; x++)
                        out[((size_t)z * kSize + y) * kSize + x] = 1;
        }
        return out;
    }();
    return v;
}

struct Ray {
    double org[3], dir[3];
};

// Rays from a sphere round the volume towards random points inside it.
const std::vector<Ray> &rays() {
    static std::vector<Ray> rs = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::normal_distribution<double> g(0.0, 1.0);
        std::vector<Ray> out(kRays);
        const double c = kSize / 2.0, reach = kSize;
        for (Ray &r : out) {
            // Three independent normal deviates, once divided by their length, give a direction
            // uniform over the sphere.
            double s[3] = {g(rng), g(rng), g(rng)};
            const double ls = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            double target[3], d[3];
            for (int a = 0; a < 3; a++) {
                // Origins lie 256 from the centre, while a corner of the cube is only 128 *
                // sqrt(3), about 222, away. So every ray starts outside the volume and has to
                // enter it.
                r.org[a] = c + reach * s[a] / ls;
                target[a] = u(rng) * kSize;
                d[a] = target[a] - r.org[a];
            }
            const double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Unit length makes ray parameters distances in voxels, so the run limits of the two
            // implementations can be compared directly.
            for (int a = 0; a < 3; a++) r.dir[a] = d[a] / l;
        }
        return out;
    }();
    return rs;
}

// One run of on voxels along a ray.
struct Run {
    // Both are distances from the ray origin, in voxel units.
    double in, out;
};

// --- Ours

struct Prepared {
    rt_i rti;
    resource res;
    application ap;
    directory dir;
    soltab st;
    rt_db_internal ip;

    // Fills in by hand the records that the prep and shot calls are given, without opening a
    // database. The records point at one another inside this object (ap to rti and res, st to rti
    // and dir, dir to its own name buffer), so a Prepared must stay where it was constructed; a
    // copy would still point into the original.
    Prepared() {
        memset(&rti, 0, sizeof(rti));
        memset(&res, 0, sizeof(res));
        memset(&ap, 0, sizeof(ap));
        memset(&dir, 0, sizeof(dir));
        memset(&st, 0, sizeof(st));
        rti.magic = RTI_MAGIC;
        // The third value is the square of the second: 0.0005 * 0.0005 = 2.5e-7. Change them
        // together.
        rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        res.magic = RESOURCE_MAGIC;
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
        dir.magic = RT_DIR_MAGIC;
        strcpy(dir.d_namebuf, "blocks");
        dir.d_namep = dir.d_namebuf;
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = ID_VOL;
        st.st_meth = &OBJ[ID_VOL];
        st.st_rtip = &rti;
        st.st_dp = &dir;

        // The record as an import leaves it: thresholds 1..255, unit voxels, its padded map.
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_VOL;
        ip.idb_functab = &OBJ[ID_VOL];
        auto *v = static_cast<rt_vol_internal *>(zu_calloc(1, sizeof(rt_vol_internal), "bench vol"));
        v->magic = RT_VOL_INTERNAL_MAGIC;
        strcpy(v->file, "blocks");
        v->w = v->n = v->d = kSize;
        v->lo = 1;
        v->hi = 255;
        VSETALL(v->size, 1.0);
        MAT_IDN(v->mat);
        v->src = 'f';
        // The map is four voxels wider than the volume on each axis, 260 instead of 256. The
        // zeroed allocation leaves the padding at 0, below the lower threshold of 1, so it counts
        // as off.
        const size_t pw = kSize + 4;
        v->map = static_cast<unsigned char *>(zu_calloc(pw * pw * pw, 1, "vol_import4 bitmap"));
        const std::vector<uint8_t> &vox = voxels();
        for (uint32_t z = 0; z < kSize; z++)
            for (uint32_t y = 0; y < kSize; y++)
                memcpy(&VOL_VOXEL(v->map, kSize, kSize, 0, y, z), &vox[((size_t)z * kSize + y) * kSize],
                       kSize);
        ip.idb_ptr = v;
        if (rt_vol_prep(&st, &ip, &rti) != 0) {
            fprintf(stderr, "volume preparation failed\n");
            abort();
        }
    }
    ~Prepared() {
        // The prepared form is released before the record it was made from, then the segment
        // blocks gathered in the resource during shooting.
        rt_vol_free(&st);
        rt_db_free_internal(&ip);
        // The constructor zeroes res, so the magic matches only once the block table has been set
        // up. Without the test, a Prepared that never allocated a segment would walk an
        // uninitialised table.
        if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
            for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
                zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
            zu_ptbl_free(&res.re_seg_blocks);
        }
    }

    // The runs of the ray (into `runs` when given); their number.
    size_t shoot(const Ray &r, seg *head, std::vector<Run> *runs = nullptr) {
        VMOVE(ap.a_ray.r_pt, r.org);
        VMOVE(ap.a_ray.r_dir, r.dir);
        size_t n = 0;
        rt_vol_shot(&st, &ap.a_ray, &ap, head);
        // Hand the segments back, as the weaver does once a ray is done.
        while (!ZU_LIST_IS_EMPTY(&head->l)) {
            // The cast relies on the list links being the first member of seg.
            auto *sp = reinterpret_cast<seg *>(head->l.forw);
            // The distances are read before the segment is given back. Runs keep the list order,
            // and the later comparison pairs them by index.
            if (runs) runs->push_back({sp->seg_in.hit_dist, sp->seg_out.hit_dist});
            n++;
            zu_list_dequeue(&sp->l);
            // Returning each segment to the resource lets later rays reuse it; otherwise memory
            // would grow with every run found.
            RT_FREE_SEG(sp, &res);
        }
        return n;
    }
};

// Constructed on first use and shared by both benchmarks, which fetch it outside their timed
// loops, so preparation is not measured.
Prepared &prepared() {
    static Prepared p;
    return p;
}

void BM_vol_shot(benchmark::State &state) {
    Prepared &p = prepared();
    const std::vector<Ray> &rs = rays();
    size_t runs = 0;
    seg head;
    ZU_LIST_INIT(&head.l);
    for (auto _ : state) {
        // Reset on each pass, so the counter shows the runs of one pass over the rays and can be
        // compared with the other benchmark's.
        runs = 0;
        for (const Ray &r : rs) runs += p.shoot(r, &head);
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["runs"] = (double)runs;
}
// The fixed iteration count becomes part of the reported name, "BM_vol_shot/iterations:2". main
// looks that name up, so change both together.
BENCHMARK(BM_vol_shot)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- OpenVDB

using VdbRay = openvdb::math::Ray<double>;

// The background value is false and only on voxels are written, so getValue returns false
// everywhere else.
openvdb::BoolGrid::Ptr build_grid() {
    openvdb::initialize();
    openvdb::BoolGrid::Ptr grid = openvdb::BoolGrid::create(false);
    auto acc = grid->getAccessor();
    const std::vector<uint8_t> &vox = voxels();
    for (uint32_t z = 0; z < kSize; z++)
        for (uint32_t y = 0; y < kSize; y++)
            for (uint32_t x = 0; x < kSize; x++)
                if (vox[((size_t)z * kSize + y) * kSize + x]) acc.setValue(openvdb::Coord(x, y, z), true);
    return grid;
}

// The runs of the ray through the grid's voxels, walked one voxel at a time.
template <typename Accessor>
size_t vdb_shoot(Accessor &acc, const Ray &r, std::vector<Run> *runs = nullptr) {
    static const openvdb::math::BBox<openvdb::Vec3d> box(openvdb::Vec3d(0.0),
                                                         openvdb::Vec3d((double)kSize));
    VdbRay ray(openvdb::Vec3d(r.org[0], r.org[1], r.org[2]),
               openvdb::Vec3d(r.dir[0], r.dir[1], r.dir[2]));
    // Clipping narrows the ray's time span to the part inside the volume; a ray that misses the
    // box has no runs.
    if (!ray.clip(box)) return 0;
    openvdb::math::DDA<VdbRay, 0> dda(ray);
    size_t n = 0;
    bool inside = false;
    double in = 0;
    for (;;) {
        const bool on = acc.getValue(dda.voxel());
        // Only changes of state matter. For voxels on, on, off, on, a run opens at the first,
        // closes on entering the third, and another opens at the fourth.
        if (on != inside) {
            if (on) {
                in = dda.time();
            } else {
                n++;
                if (runs) runs->push_back({in, dda.time()});
            }
            inside = on;
        }
        if (!dda.step()) break;
    }
    // A run still open when the walk ends, as when a block touches the face where the ray leaves,
    // is closed at the clipped exit time.
    if (inside) {
        n++;
        if (runs) runs->push_back({in, ray.t1()});
    }
    return n;
}

// Filled by BM_openvdb_dda and read in main; `sampled` stays 0 if that benchmark is filtered out,
// and main then prints no comparison.
struct Agreement {
    size_t sampled = 0, mismatched = 0;
} agreement;

void BM_openvdb_dda(benchmark::State &state) {
    openvdb::BoolGrid::Ptr grid = build_grid();
    auto acc = grid->getConstAccessor();
    const std::vector<Ray> &rs = rays();
    size_t runs = 0;
    for (auto _ : state) {
        runs = 0;
        for (const Ray &r : rs) runs += vdb_shoot(acc, r);
        benchmark::DoNotOptimize(runs);
    }
    // Not timed: the runs of every 100th ray, ours against OpenVDB's.
    Prepared &p = prepared();
    seg head;
    ZU_LIST_INIT(&head.l);
    for (size_t i = 0; i < rs.size(); i += 100) {
        std::vector<Run> ours, peer;
        p.shoot(rs[i], &head, &ours);
        vdb_shoot(acc, rs[i], &peer);
        agreement.sampled++;
        // Equal counts are checked first, which keeps index k valid in both vectors; then both
        // ends of each run must agree to within 1e-6 voxel.
        bool same = ours.size() == peer.size();
        for (size_t k = 0; same && k < ours.size(); k++)
            same = fabs(ours[k].in - peer[k].in) < 1e-6 && fabs(ours[k].out - peer[k].out) < 1e-6;
        if (!same) agreement.mismatched++;
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["runs"] = (double)runs;
    state.counters["sample_mismatch"] = (double)agreement.mismatched;
}
BENCHMARK(BM_openvdb_dda)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the registered names, including the iteration suffix.
    const std::string ours = "BM_vol_shot/iterations:2", peer = "BM_openvdb_dda/iterations:2";
    const double ro = reporter.rate(ours), rp = reporter.rate(peer);
    if (ro > 0 && rp > 0) printf("256^3 volume of blocks, rays/s: ours %.0f, OpenVDB %.0f\n", ro, rp);
    // Target: at least 0.7 of OpenVDB's rays per second.
    reporter.PrintRatio("rays/s (ours / OpenVDB DDA), 256^3 blocks", ours, peer);
    if (agreement.sampled)
        printf("runs differ on %zu of %zu sampled rays\n", agreement.mismatched, agreement.sampled);
    benchmark::Shutdown();
    return 0;
}

// OBJ import: a torus of 1000 x 1000 quads written as one OBJ group of triangles ("g torus", a
// million "v" lines, two million "f" lines), read by "OBJ Reader" with its default options into
// a fresh context and, beside it, by the Asset Importer (joining identical vertices and
// triangulating). The model case times the parse and, for every face, the one-face NMG model with
// its plane and convexity test that decides between the fan and the triangulator, which the
// reader spares the triangles whose plane is certain. Beside it, files of 4, 64 and 576 UV spheres
// of 2,208 triangles, each in a group of its own ("g sphere_N"), read the same two ways: the
// reader's cost per group, and how it grows with the number of groups. Each case runs once per
// repetition; the fastest runs' ratios to the peer are printed at the end.

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <conv/gcv.h>
#include <math.h>
#include <objread/obj_parser.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/plot.h>
#include <unistd.h>
#include <zg/tol.h>
#include <zu/log.h>

#include "conv_read.h"
#include "ratio_reporter.h"

#include <assimp/Importer.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kN = 1000;  // quads around each of the torus' two circles

// The files written by this run, removed at its end.
std::vector<std::string> &written() {
    static std::vector<std::string> paths;
    return paths;
}

std::string obj_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/bench_conv_torus_" + std::to_string(getpid()) + ".obj";
        written().push_back(p);
        FILE *fp = fopen(p.c_str(), "wb");
        fprintf(fp, "g torus\n");
        const double R = 100, r = 30;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const double u = 2 * M_PI * i / kN, v = 2 * M_PI * j / kN;
                fprintf(fp, "v %.6f %.6f %.6f\n", (R + r * cos(v)) * cos(u),
                        (R + r * cos(v)) * sin(u), r * sin(v));
            }
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                const int a = i * kN + j + 1, b = ((i + 1) % kN) * kN + j + 1;
                const int c = ((i + 1) % kN) * kN + (j + 1) % kN + 1, d = i * kN + (j + 1) % kN + 1;
                fprintf(fp, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
            }
        fclose(fp);
        return p;
    }();
    return path;
}

// A file of `count` unit spheres (48 x 24 quads, the poles as fans), each in a group of its own.
std::string spheres_path(int count) {
    const std::string p = "/tmp/bench_conv_spheres_" + std::to_string(count) + "_" + std::to_string(getpid()) + ".obj";
    if (access(p.c_str(), R_OK) == 0) return p;
    written().push_back(p);
    FILE *fp = fopen(p.c_str(), "wb");
    const int u = 48, v = 24, side = static_cast<int>(ceil(cbrt(count)));
    long base = 1;
    for (int s = 0; s < count; ++s) {
        const double c[3] = {3.0 * (s % side), 3.0 * (s / side % side), 3.0 * (s / side / side)};
        fprintf(fp, "g sphere_%d\nv %.6f %.6f %.6f\n", s, c[0], c[1], c[2] + 1);
        for (int j = 1; j < v; ++j)
            for (int i = 0; i < u; ++i) {
                const double th = M_PI * j / v, ph = 2 * M_PI * i / u;
                fprintf(fp, "v %.6f %.6f %.6f\n", c[0] + sin(th) * cos(ph), c[1] + sin(th) * sin(ph), c[2] + cos(th));
            }
        fprintf(fp, "v %.6f %.6f %.6f\n", c[0], c[1], c[2] - 1);
        const auto ring = [&](int j, int i) { return base + 1 + (j - 1) * u + i % u; };
        const long bottom = base + 1 + (v - 1) * u;
        for (int i = 0; i < u; ++i) fprintf(fp, "f %ld %ld %ld\n", base, ring(1, i), ring(1, i + 1));
        for (int j = 1; j + 1 < v; ++j)
            for (int i = 0; i < u; ++i)
                fprintf(fp, "f %ld %ld %ld %ld\n", ring(j, i), ring(j + 1, i), ring(j + 1, i + 1), ring(j, i + 1));
        for (int i = 0; i < u; ++i) fprintf(fp, "f %ld %ld %ld\n", ring(v - 1, i + 1), ring(v - 1, i), bottom);
        base = bottom + 1;
    }
    fclose(fp);
    return p;
}

constexpr int kSphereCounts[] = {4, 64, 576};

void BM_ObjReader(benchmark::State &state) { conv_bench::read_with(state, "OBJ Reader", obj_path(), {}); }

void BM_ObjReaderSpheres(benchmark::State &state) {
    conv_bench::read_with(state, "OBJ Reader", spheres_path(static_cast<int>(state.range(0))), {});
}

void BM_AssimpObjSpheres(benchmark::State &state) {
    const std::string p = spheres_path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(p, aiProcess_JoinIdenticalVertices | aiProcess_Triangulate);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
}

void BM_AssimpObj(benchmark::State &state) {
    const std::string p = obj_path();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene *scene =
            importer.ReadFile(p, aiProcess_JoinIdenticalVertices | aiProcess_Triangulate);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
}

// The parse alone.
void BM_ObjParse(benchmark::State &state) {
    const std::string p = obj_path();
    for (auto _ : state) {
        obj_parser_t parser = nullptr;
        obj_parser_create(&parser);
        obj_contents_t contents = nullptr;
        if (obj_parse(p.c_str(), parser, &contents) != 0) state.SkipWithError("parse failed");
        obj_contents_destroy(contents);
        obj_parser_destroy(parser);
    }
}

// The parse and, per face, the one-face NMG model with its plane and convexity test.
void BM_ObjModelPerFace(benchmark::State &state) {
    const std::string p = obj_path();
    zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    for (auto _ : state) {
        obj_parser_t parser = nullptr;
        obj_parser_create(&parser);
        obj_contents_t contents = nullptr;
        if (obj_parse(p.c_str(), parser, &contents) != 0) {
            state.SkipWithError("parse failed");
            break;
        }
        const obj_vertex_t *verts = nullptr;
        obj_vertices(contents, &verts);
        const int faces = obj_polygonal_v_faces(contents, nullptr);
        size_t convex = 0;
        for (int f = 0; f < faces; ++f) {
            const size_t *idx = nullptr;
            const int n = obj_polygonal_v_face_vertices(contents, static_cast<size_t>(f), &idx);
            model *m = nmg_mm();
            nmgregion *r = nmg_mrsv(m);
            shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
            vertex *vv[3] = {nullptr, nullptr, nullptr};
            faceuse *fu = nmg_cface(s, vv, n);
            for (int k = 0; k < n; ++k) {
                const point_t pt = {verts[idx[k]].x, verts[idx[k]].y, verts[idx[k]].z};
                nmg_vertex_gv(vv[k], pt);
            }
            plane_t pl;
            if (nmg_calc_face_plane(fu, pl, &rt_vlfree) == 0) {
                nmg_face_g(fu, pl);
                convex +=
                    nmg_lu_is_convex(reinterpret_cast<loopuse *>(fu->lu_hd.forw), &rt_vlfree, &tol)
                        ? 1
                        : 0;
            }
            nmg_km(m);
        }
        benchmark::DoNotOptimize(convex);
        obj_contents_destroy(contents);
        obj_parser_destroy(parser);
    }
}

BENCHMARK(BM_ObjReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ObjModelPerFace)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ObjParse)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpObj)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ObjReaderSpheres)->Arg(4)->Arg(64)->Arg(576)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AssimpObjSpheres)->Arg(4)->Arg(64)->Arg(576)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    return run_benchmarks_and_print(argc, argv, [](const RatioReporter &rep) {
        // CPU times, the fastest of the repetitions: on a shared machine the wall clock of these
        // runs is partly other work's.
        const double ours = rep.cpu_time("BM_ObjReader/iterations:1/repeats:3");
        const double peer = rep.cpu_time("BM_AssimpObj/iterations:1/repeats:3");
        if (ours > 0 && peer > 0) printf("OBJ reader / assimp = %.3f (target 1.0)\n", ours / peer);
        // Per count of sphere groups: our time over assimp's; and the growth exponent from 64 to
        // 576 groups, log(t576 / t64) / log(9), of each.
        const auto spheres = [&](const char *bench, int count) {
            return rep.cpu_time(std::string(bench) + "/" + std::to_string(count) + "/iterations:1/repeats:3");
        };
        for (int count : kSphereCounts) {
            const double o = spheres("BM_ObjReaderSpheres", count), a = spheres("BM_AssimpObjSpheres", count);
            if (o > 0 && a > 0) printf("OBJ reader / assimp, %d sphere groups = %.3f (target 1.5)\n", count, o / a);
        }
        for (const char *bench : {"BM_ObjReaderSpheres", "BM_AssimpObjSpheres"}) {
            const double t64 = spheres(bench, 64), t576 = spheres(bench, 576);
            if (t64 > 0 && t576 > 0)
                printf("%s growth exponent 64 -> 576 groups = %.3f (target 1.0)\n", bench, log(t576 / t64) / log(9.0));
        }
        for (const std::string &path : written()) unlink(path.c_str());
    });
}

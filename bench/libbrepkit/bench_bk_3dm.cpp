// Writing and reading back the 3dm body of a closed box of 6 × 100 × 100 bilinear faces (the
// B-rep object's model), beside the rhino3dm package writing the same model at version 4 and
// reading it back, timed inside Node (only our side runs where Node or the package is missing).
// BM_bk_3dm_Floor times the work no writer of these records can skip: putting every number and
// index of the body into the buffer and taking them out again.
// BM_bk_3dm_ReadMeshesV8 reads a version-8 file that rhino3dm writes, 100 meshes of 100 x 100
// quads with vertex normals, beside rhino3dm reading the same bytes inside Node;
// BM_bk_3dm_MeshFloor times inflating and copying the vertex and normal arrays of those meshes
// alone.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/memory_archive.h"

#include <zlib.h>
#include "ratio_reporter.h"

namespace {

// Cells along each side of the box. The whole model scales with it: 6 * N * N gives 60,000 faces.
constexpr int N = 100;

// The box [0, 1]³ with each side cut into N × N bilinear faces; vertices and edges are shared.
std::unique_ptr<ON_Brep> grid_box() {
    auto b = std::make_unique<ON_Brep>();
    // Grid position to vertex index, and vertex pair to edge index. Without these maps each face
    // would get its own corners and edges, and the box would fall apart into loose squares.
    std::map<long, int> vertex;
    std::map<std::pair<int, int>, int> edge;
    // Grid coordinates run from 0 to N inclusive, so the base is N + 1 = 101 and no two positions
    // share a key: (1, 0, 2) becomes 1 * 10201 + 0 + 2 = 10203.
    auto key = [](int i, int j, int k) { return (static_cast<long>(i) * (N + 1) + j) * (N + 1) + k; };
    auto vertex_at = [&](int i, int j, int k) {
        const long id = key(i, j, k);
        auto it = vertex.find(id);
        if (it != vertex.end()) return it->second;
        b->NewVertex(ON_3dPoint(double(i) / N, double(j) / N, double(k) / N), 0.0);
        // NewVertex appends to m_V, so the index of the new vertex is the count minus one.
        return vertex[id] = b->m_V.Count() - 1;
    };
    // Each side: a fixed axis and value, two running axes ordered so that the faces point out.
    struct Side {
        int axis, value, a, b;
    };
    // The cross product of axes a and b gives the outward normal. The first entry is the side z =
    // 0 with a = y and b = x, and y × x is -z; the second is z = 1 with x × y = +z. Swapping a and
    // b in an entry would turn that side inside out.
    const Side sides[6] = {{2, 0, 1, 0}, {2, N, 0, 1}, {1, 0, 0, 2}, {1, N, 2, 0}, {0, 0, 2, 1}, {0, N, 1, 2}};
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Side &s : sides)
        for (int p = 0; p < N; ++p)
            for (int q = 0; q < N; ++q) {
                int corner[4];
                // Corners go round the cell in the same order as the uv table, so corner c of the
                // cell lies at uv[c] of the surface. The trims below depend on the two orders
                // agreeing.
                const int da[4] = {0, 1, 1, 0}, db[4] = {0, 0, 1, 1};
                for (int c = 0; c < 4; ++c) {
                    int ijk[3];
                    ijk[s.axis] = s.value;
                    ijk[s.a] = p + da[c];
                    ijk[s.b] = q + db[c];
                    corner[c] = vertex_at(ijk[0], ijk[1], ijk[2]);
                }
                // Order 2 with two control points in each direction is a bilinear patch. In this
                // library's convention such a direction has order + count - 2 = 2 knots, which are
                // set to 0 and 1 so that the surface domain matches the uv table.
                ON_NurbsSurface *srf = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
                for (int d = 0; d < 2; ++d) {
                    srf->SetKnot(d, 0, 0.0);
                    srf->SetKnot(d, 1, 1.0);
                }
                // Control points are addressed by (u, v) position and not around the loop, so
                // corner 2 goes to (1, 1) and corner 3 to (0, 1).
                srf->SetCV(0, 0, b->m_V[corner[0]].point);
                srf->SetCV(1, 0, b->m_V[corner[1]].point);
                srf->SetCV(1, 1, b->m_V[corner[2]].point);
                srf->SetCV(0, 1, b->m_V[corner[3]].point);
                ON_BrepFace &face = b->NewFace(b->AddSurface(srf));
                ON_BrepLoop &loop = b->NewLoop(ON_BrepLoop::outer, face);
                for (int k = 0; k < 4; ++k) {
                    const int va = corner[k], vb = corner[(k + 1) % 4];
                    // Neighbouring faces walk a shared edge in opposite directions. Sorting the
                    // two vertex indices lets both find the same entry.
                    const std::pair<int, int> ek(std::min(va, vb), std::max(va, vb));
                    auto it = edge.find(ek);
                    if (it == edge.end()) {
                        auto *line = new ON_LineCurve(b->m_V[ek.first].point, b->m_V[ek.second].point);
                        line->SetDomain(0.0, 1.0);
                        ON_BrepEdge &e = b->NewEdge(b->m_V[ek.first], b->m_V[ek.second], b->AddEdgeCurve(line));
                        e.m_tolerance = 0.0;
                        // The map keeps the index and not a reference, because m_E can move its
                        // elements when it grows.
                        it = edge.emplace(ek, e.m_edge_index).first;
                    }
                    ON_BrepEdge &e = b->m_E[it->second];
                    auto *c2 = new ON_LineCurve(ON_2dPoint(uv[k][0], uv[k][1]), ON_2dPoint(uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
                    c2->SetDomain(0.0, 1.0);
                    // The second argument says that the trim runs against its edge. Edges start at
                    // the lower vertex index: going from vertex 5 to vertex 3 uses the edge (3,
                    // 5), whose first vertex is 3, so the flag is true.
                    ON_BrepTrim &t = b->NewTrim(e, va != e.m_vi[0], loop, b->AddTrimCurve(c2));
                    // The box is closed, so each edge carries exactly two trims from two faces.
                    // That gives 240,000 trims on 120,000 edges, with 60,002 vertices.
                    t.m_type = ON_BrepTrim::mated;
                    t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
                }
            }
    // Runs once the loops are finished, since the flags are worked out from the trim curves and
    // the surfaces they lie on.
    b->SetTrimIsoFlags();
    return b;
}

// Built on the first call and shared by the model, the floor benchmark and main, which calls it
// before any timing starts.
const ON_Brep &box() {
    static const std::unique_ptr<ON_Brep> b = grid_box();
    return *b;
}

// The B-rep object's model over the box.
ONX_Model &model() {
    // One model serves every write. It sits behind a plain pointer and lasts until the process
    // ends, so no destructor for it runs at exit.
    static ONX_Model *m = [] {
        auto *mm = new ONX_Model();
        mm->AddDefaultLayer(L"Default", ON_Color::UnsetColor);
        ON_3dmObjectAttributes a;
        a.m_uuid = ON_UuidFromString("17b3ecda-17ba-4e45-9e67-a2b8d9be520d");
        a.SetName(L"brep", true);
        mm->AddModelGeometryComponent(&box(), &a);
        mm->m_properties.m_RevisionHistory.NewRevision();
        mm->m_properties.m_Application.m_application_name = L"Zarvik B-Rep primitive";
        return mm;
    }();
    return *m;
}

// The serialized model, written once. The read benchmark parses these bytes and rhino3dm_times
// hands the same bytes to Node, so both readers get identical input. A failed write aborts, as
// neither could run without it.
const std::vector<unsigned char> &body() {
    static const std::vector<unsigned char> bytes = [] {
        MemoryArchive a(ON::write3dm);
        if (!model().Write(a, 4, nullptr)) std::abort();
        return a.Bytes();
    }();
    return bytes;
}

// Each iteration fills a new archive, so creating and releasing the buffer is part of the measured
// time. The version argument 4 is the same one body() uses.
void BM_bk_3dm_Write(benchmark::State &state) {
    for (auto _ : state) {
        MemoryArchive a(ON::write3dm);
        if (!model().Write(a, 4, nullptr)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(a.Bytes().data());
    }
}
BENCHMARK(BM_bk_3dm_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bk_3dm_Read(benchmark::State &state) {
    // Fetched before the loop so that producing the bytes can't fall into the timed part.
    const std::vector<unsigned char> &bytes = body();
    for (auto _ : state) {
        MemoryArchive a(ON::read3dm, bytes.data(), bytes.size());
        ONX_Model m;
        // The 0 sets no table filter, while the object filter restricts geometry to B-reps. The
        // model is local to the iteration, so tearing it down is timed along with reading it.
        if (!m.Read(a, 0, ON::brep_object, nullptr)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(m.ActiveComponentCount(ON_ModelComponent::Type::ModelGeometry));
    }
}
BENCHMARK(BM_bk_3dm_Read)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every double and int of the body written into a buffer and read back, no structure.
void BM_bk_3dm_Floor(benchmark::State &state) {
    const ON_Brep &b = box();
    for (auto _ : state) {
        MemoryArchive w(ON::write);
        // Passing the address of x with a count of 3 relies on x, y and z lying next to each other
        // as doubles. The line end points below use the same layout.
        for (const ON_BrepVertex &v : b.m_V) w.WriteDouble(3, &v.point.x);
        for (int i = 0; i < b.m_C3.Count(); ++i) {
            // The unchecked casts here and below hold because grid_box puts nothing but
            // ON_LineCurve into both curve arrays and nothing but ON_NurbsSurface into m_S.
            // Another curve or surface type in the box would need a change here too.
            const auto *l = static_cast<const ON_LineCurve *>(b.m_C3[i]);
            w.WriteDouble(3, &l->m_line.from.x);
            w.WriteDouble(3, &l->m_line.to.x);
        }
        for (int i = 0; i < b.m_C2.Count(); ++i) {
            const auto *l = static_cast<const ON_LineCurve *>(b.m_C2[i]);
            // The ends of a parameter-space line are stored as 3D points as well, so each takes
            // three doubles even though only two carry information.
            w.WriteDouble(3, &l->m_line.from.x);
            w.WriteDouble(3, &l->m_line.to.x);
        }
        for (int i = 0; i < b.m_S.Count(); ++i) {
            const auto *s = static_cast<const ON_NurbsSurface *>(b.m_S[i]);
            // Four control points of three coordinates make 12 consecutive doubles; this holds
            // only for the non-rational 2 × 2 patches of the box.
            w.WriteDouble(12, s->m_cv);
        }
        for (const ON_BrepTrim &t : b.m_T) {
            w.WriteInt(t.m_ei);
            w.WriteInt(t.m_li);
        }
        MemoryArchive r(ON::read, w.Bytes().data(), w.Bytes().size());
        // Everything is read back as doubles, the trim indices included, since only the copying
        // counts. Two 4-byte ints per trim keep the length a multiple of 8, so the division drops
        // nothing.
        std::vector<double> back(w.Bytes().size() / 8);
        r.ReadDouble(back.size(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_bk_3dm_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// rhino3dm's write and read times in milliseconds (best of five runs inside Node), or false.
bool rhino3dm_times(double *write_ms, double *read_ms) {
    const std::string npm = BK_NPM_DIR;
    // Checks for Node through the shell and for the package through its package.json, so a machine
    // without them still runs our benchmarks.
    if (std::system("command -v node >/dev/null 2>&1") != 0 || !exists(npm + "/node_modules/rhino3dm/package.json")) {
        std::printf("rhino3dm: Node or the package (%s) is missing; only our side ran\n", npm.c_str());
        return false;
    }
    // The process id keeps two runs at the same time from overwriting each other's file.
    const std::string file = "/tmp/bench_bk_3dm_" + std::to_string(getpid()) + ".3dm";
    FILE *fp = std::fopen(file.c_str(), "wb");
    if (!fp) return false;
    const bool written = std::fwrite(body().data(), 1, body().size(), fp) == body().size();
    // fclose is checked too, because buffered data may fail to reach the disk only at that point.
    if (std::fclose(fp) != 0 || !written) return false;
    const std::string command = "node '" BK_BENCH_DIR "/bench_bk_3dm.js' '" + npm + "' '" + file + "' 5";
    FILE *pipe = popen(command.c_str(), "r");
    int got = 0;
    long faces = 0, bytes = 0;
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        // sscanf returns the number of values it converted, so "write 12.5" adds 1 from the first
        // call and 0 from the second. After both result lines got is 2, which is what the check
        // below requires.
        got += std::sscanf(line, "write %lf", write_ms) + std::sscanf(line, "read %lf", read_ms);
        std::sscanf(line, "faces %ld", &faces);
        std::sscanf(line, "bytes %ld", &bytes);
    }
    // pclose waits for Node to exit, so the file is removed only when the reader is done with it.
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(file.c_str());
    if (status != 0 || got != 2) {
        std::printf("rhino3dm: the Node side failed\n");
        return false;
    }
    std::printf("rhino3dm: %ld faces, %ld bytes\n", faces, bytes);
    return true;
}

// The version-8 mesh file rhino3dm writes, with its read time in milliseconds; empty without Node.
struct MeshFile {
    std::vector<unsigned char> bytes;
    // Stays 0 when no time was reported; main then registers none of the mesh benchmarks.
    double peer_read_ms = 0;
};
// Runs Node at most once per process and keeps the result, because two benchmarks and main ask for
// it.
const MeshFile &mesh_file() {
    static const MeshFile f = [] {
        MeshFile m;
        const std::string npm = BK_NPM_DIR;
        if (std::system("command -v node >/dev/null 2>&1") != 0 || !exists(npm + "/node_modules/rhino3dm/package.json"))
            return m;
        const std::string file = "/tmp/bench_bk_3dm_meshes_" + std::to_string(getpid()) + ".3dm";
        const std::string command = "node '" BK_BENCH_DIR "/bench_bk_3dm.js' '" + npm + "' meshes '" + file + "' 3";
        FILE *pipe = popen(command.c_str(), "r");
        char line[256];
        long faces = 0, size = 0;
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            std::sscanf(line, "read %lf", &m.peer_read_ms);
            std::sscanf(line, "faces %ld", &faces);
            std::sscanf(line, "bytes %ld", &size);
        }
        // Waiting for Node here comes before opening the file, so the file is read after its
        // writer has ended.
        if (pipe) pclose(pipe);
        if (FILE *fp = std::fopen(file.c_str(), "rb")) {
            // The size comes from the "bytes" line that the script printed. Without such a line it
            // is 0 and the vector stays empty; a file shorter than announced clears it. Both
            // benchmarks treat an empty vector as no input.
            m.bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
            if (std::fread(m.bytes.data(), 1, m.bytes.size(), fp) != m.bytes.size()) m.bytes.clear();
            std::fclose(fp);
        }
        std::remove(file.c_str());
        std::printf("rhino3dm meshes: %ld faces, %ld bytes, read in %.1f ms\n", faces, size, m.peer_read_ms);
        return m;
    }();
    return f;
}

void BM_bk_3dm_ReadMeshesV8(benchmark::State &state) {
    const std::vector<unsigned char> &bytes = mesh_file().bytes;
    if (bytes.empty()) {
        state.SkipWithError("rhino3dm did not write the mesh file");
        return;
    }
    for (auto _ : state) {
        MemoryArchive a(ON::read3dm, bytes.data(), bytes.size());
        ONX_Model m;
        // Counting the components also catches a read that reports success but yields fewer or
        // more than the 100 expected meshes.
        if (!m.Read(a, nullptr) || m.ActiveComponentCount(ON_ModelComponent::Type::ModelGeometry) != 100)
            state.SkipWithError("read failed");
    }
}

// The floor: the meshes' vertex and normal arrays compressed beforehand, then inflated and copied
// into the mesh arrays.
void BM_bk_3dm_MeshFloor(benchmark::State &state) {
    const std::vector<unsigned char> &bytes = mesh_file().bytes;
    if (bytes.empty()) {
        state.SkipWithError("rhino3dm did not write the mesh file");
        return;
    }
    MemoryArchive a(ON::read3dm, bytes.data(), bytes.size());
    ONX_Model model;
    if (!model.Read(a, nullptr)) {
        state.SkipWithError("read failed");
        return;
    }
    struct Packed {
        std::vector<Bytef> data;
        size_t size;
    };
    std::vector<Packed> packed;
    // Packing happens ahead of the timed loop, so compression costs nothing in the result. Each
    // mesh adds two entries, first vertices and then normals.
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
        const ON_Mesh *mesh = ON_Mesh::Cast(dynamic_cast<const ON_ModelGeometryComponent *>(c)->Geometry(nullptr));
        for (const auto *arr : {static_cast<const void *>(mesh->m_V.Array()), static_cast<const void *>(mesh->m_N.Array())}) {
            // Both arrays hold three 4-byte floats per vertex, so one size serves for both: 10,201
            // vertices give 122,412 bytes. This requires a normal for each vertex.
            const size_t n = static_cast<size_t>(mesh->VertexCount()) * 12;
            // compressBound gives the worst-case size for the buffer. compress2 reads out as the
            // capacity and overwrites it with the real length, to which the buffer is then cut.
            uLongf out = compressBound(static_cast<uLong>(n));
            Packed p{std::vector<Bytef>(out), n};
            compress2(p.data.data(), &out, static_cast<const Bytef *>(arr), static_cast<uLong>(n), 6);
            p.data.resize(out);
            packed.push_back(std::move(p));
        }
    }
    for (auto _ : state) {
        for (const Packed &p : packed) {
            std::vector<float> raw(p.size / 4);
            // Set anew for each array, because uncompress takes the capacity from out and writes
            // the produced length back into it.
            uLongf out = static_cast<uLongf>(p.size);
            uncompress(reinterpret_cast<Bytef *>(raw.data()), &out, p.data.data(), static_cast<uLong>(p.data.size()));
            ON_SimpleArray<ON_3fPoint> v;
            v.SetCount(static_cast<int>(p.size / 12));
            std::memcpy(v.Array(), raw.data(), p.size);
            benchmark::DoNotOptimize(v.Array());
        }
    }
}

// Replays a time measured elsewhere: the loop does no work and reports the given value, converted
// to the seconds that SetIterationTime expects, so 250 ms becomes 0.25. The two functions below do
// the same.
void BM_rhino3dm_3dm_ReadMeshes(benchmark::State &state, double ms) {
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
}

void BM_rhino3dm_3dm_Write(benchmark::State &state, double ms) {
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
}
void BM_rhino3dm_3dm_Read(benchmark::State &state, double ms) {
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
}

}  // namespace

int main(int argc, char **argv) {
    // Besides printing, this line builds the box and its bytes before any benchmark runs, so the
    // first timed iteration doesn't pay for them.
    std::printf("body of %d faces: %zu bytes\n", box().m_F.Count(), body().size());
    double write_ms = 0, read_ms = 0;
    if (rhino3dm_times(&write_ms, &read_ms)) {
        // Timed inside Node; reported here as manual times.
        benchmark::RegisterBenchmark("BM_rhino3dm_3dm_Write", BM_rhino3dm_3dm_Write, write_ms)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
        // UseManualTime and Iterations(1) also become part of the reported name, as
        // "/iterations:1/manual_time". The ratio lookups near the end spell out that full name, so
        // changing either option means changing the strings.
        benchmark::RegisterBenchmark("BM_rhino3dm_3dm_Read", BM_rhino3dm_3dm_Read, read_ms)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }
    // Registered at run time because they need the file from Node; the call to mesh_file() here
    // also creates it ahead of the timing.
    if (mesh_file().peer_read_ms > 0) {
        benchmark::RegisterBenchmark("BM_bk_3dm_ReadMeshesV8", BM_bk_3dm_ReadMeshesV8)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_bk_3dm_MeshFloor", BM_bk_3dm_MeshFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_rhino3dm_3dm_ReadMeshes", BM_rhino3dm_3dm_ReadMeshes, mesh_file().peer_read_ms)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }
    // Comes after registration and before the run, so command-line options such as a name filter
    // apply to the peers as well.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most rhino3dm's time, so a ratio of at least 1.
    const auto ratio = [&](const char *label, const char *ours, const char *peer) {
        // A ratio is printed only if both times are positive. With 200 ms for ours and 300 ms for
        // the peer it shows 1.500x, so larger is better for us.
        const double o = reporter.real_time(ours), p = reporter.real_time(peer);
        if (o > 0 && p > 0) std::printf("ratio %-40s %.3fx\n", label, p / o);
    };
    ratio("write (rhino3dm time / ours)", "BM_bk_3dm_Write/real_time", "BM_rhino3dm_3dm_Write/iterations:1/manual_time");
    ratio("read (rhino3dm time / ours)", "BM_bk_3dm_Read/real_time", "BM_rhino3dm_3dm_Read/iterations:1/manual_time");
    ratio("version-8 mesh read (rhino3dm time / ours)", "BM_bk_3dm_ReadMeshesV8/real_time",
          "BM_rhino3dm_3dm_ReadMeshes/iterations:1/manual_time");
    benchmark::Shutdown();
    return 0;
}

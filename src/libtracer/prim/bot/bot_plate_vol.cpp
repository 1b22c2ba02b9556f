// A plate-mode BoT as a closed solid: the union of a sphere at each vertex, an octagonal tube
// along each edge and a prism for each face, each as thick as the faces around it. A plate of
// uniform thickness may first be simplified.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <tracer/prim/bot.h>
#include <zg/trimesh.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tracer/mesh_bool.h>
#include "bot_mesh_ops_private.h"

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;

namespace {

constexpr double kTiny = VUNITIZE_TOL;         // 2^-23
constexpr int64_t kProgressEvery = 5000000;    // microseconds between progress lines

// Half the thickness of face i; 0 for a face without a usable thickness or with a corner that
// does not exist.
double half_thickness(const rt_bot_internal *bot, size_t i) {
    if (!bot->thickness) return 0.0;
    for (int k = 0; k < 3; k++) {
        const int v = bot->faces[3 * i + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) return 0.0;
    }
    const double t = bot->thickness[i];
    return std::isfinite(t) ? t / 2.0 : 0.0;
}

// The simplified candidate of a uniform plate, or null when simplification does not pay.
rt_bot_internal *simplify_plate(const rt_bot_internal *bot, int quiet, double max_area_change,
                                double min_face_reduction) {
    const int nf = (int)bot->num_faces, nv = (int)bot->num_vertices;
    const point_t *pts = reinterpret_cast<const point_t *>(bot->vertices);
    point_t lo, hi;
    if (zg_trimesh_aabb(lo, hi, bot->faces, bot->num_faces, pts, bot->num_vertices) != 0)
        return nullptr;
    const double a0 = zg_trimesh_area(bot->faces, bot->num_faces, pts, bot->num_vertices);
    double f = 0.1 * DIST_PNT_PNT(lo, hi);
    if (fabs(f) < kTiny) return nullptr;
    for (;;) {
        zg_decimate_settings ds = {0, f, ZU_VLS_EMPTY};
        int *dfaces = nullptr, n_dfaces = 0;
        const int rc = zg_trimesh_decimate(&dfaces, &n_dfaces, bot->faces, nf, pts, nv, &ds);
        zu_vls_free(&ds.msgs);
        if (rc != 0) {
            zu_free(dfaces, "decimated faces");
            return nullptr;
        }
        int *gfaces = nullptr, n_gpnts = 0;
        point_t *gpnts = nullptr;
        const int gc = zg_trimesh_3d_gc(&gfaces, &gpnts, &n_gpnts, dfaces, n_dfaces, pts);
        zu_free(dfaces, "decimated faces");
        if (gc != n_dfaces) {
            zu_free(gfaces, "gc faces");
            zu_free(gpnts, "gc points");
            return nullptr;
        }
        auto *cand = static_cast<rt_bot_internal *>(
            zu_calloc(1, sizeof(rt_bot_internal), "simplified plate"));
        cand->magic = RT_BOT_INTERNAL_MAGIC;
        cand->bot_mode = 0;
        cand->orientation = 0;
        cand->num_faces = (size_t)n_dfaces;
        cand->faces = gfaces;
        cand->num_vertices = (size_t)n_gpnts;
        cand->vertices = reinterpret_cast<fastf_t *>(gpnts);
        cand->thickness = static_cast<fastf_t *>(
            zu_calloc(n_dfaces ? (size_t)n_dfaces : 1, sizeof(fastf_t), "bot thicknesses"));
        for (int i = 0; i < n_dfaces; i++) cand->thickness[i] = bot->thickness[0];

        const double ratio = (double)(nf - n_dfaces) / (double)nf;
        const double area = zg_trimesh_area(cand->faces, cand->num_faces,
                                            reinterpret_cast<const point_t *>(cand->vertices),
                                            cand->num_vertices);
        const double da = a0 - area;
        if (ratio > min_face_reduction && -max_area_change < da && da < max_area_change) {
            if (!quiet) {
                zu_log("face cnt: %zd -> %zd:  \xce\x94: -%g%%\n", (ssize_t)nf, (ssize_t)n_dfaces,
                       ratio * 100.0);
                zu_log("area: %g -> %g:  \xce\x94: %g%%\n", a0, area, da * 100.0 / a0);
            }
            return cand;
        }
        rt_bot_internal_free(cand);
        zu_free(cand, "simplified plate");
        f /= 2.0;
        if (!(ratio >= 0.2 && ratio > min_face_reduction && fabs(f) >= kTiny)) return nullptr;
    }
}

// Progress lines of one stage, at most one per kProgressEvery.
struct Progress {
    const char *what;
    size_t total;
    int quiet;
    int64_t last = zu_gettime();
    void tick(size_t done) {
        if (quiet) return;
        const int64_t now = zu_gettime();
        if (now - last <= kProgressEvery) return;
        last = now;
        zu_log("Processed %zd of %zd %s\n", (ssize_t)done, (ssize_t)total, what);
    }
};

// The six corners of a face's prism, pushed slightly away from their centroid.
std::vector<double> prism_corners(const fastf_t *p0, const fastf_t *p1, const fastf_t *p2,
                                  const vect_t n, double h) {
    std::vector<double> c(18);
    const fastf_t *base[6] = {p1, p0, p0, p1, p2, p2};
    const double side[6] = {-h, -h, h, h, -h, h};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 3; k++) c[3 * i + k] = base[i][k] + side[i] * n[k];
    point_t centre = {0, 0, 0};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 3; k++) centre[k] += c[3 * i + k] / 6.0;
    for (int i = 0; i < 6; i++) {
        vect_t d;
        VSUB2(d, &c[3 * i], centre);
        VUNITIZE(d);
        for (int k = 0; k < 3; k++) c[3 * i + k] += (1.0 + kTiny) * d[k];
    }
    return c;
}

}  // namespace

MeshGL64 bot_face_prism(const fastf_t *p0, const fastf_t *p1, const fastf_t *p2, double h) {
    // The slab is the same whichever way the normal points; it is taken from the winding as
    // stored so that the prism's triangles face outward.
    vect_t e1, e2, n;
    VSUB2(e1, p1, p0);
    VSUB2(e2, p2, p0);
    VCROSS(n, e1, e2);
    VUNITIZE(n);
    MeshGL64 m;
    m.numProp = 3;
    m.vertProperties = prism_corners(p0, p1, p2, n, h);
    m.triVerts = {0, 1, 4, 2, 3, 5, 1, 0, 3, 3, 2, 1, 3, 0, 4, 4, 5, 3, 5, 4, 1, 1, 2, 5};
    return m;
}

MeshGL64 bot_edge_tube(const point_t pa, const point_t pb, double r, size_t max_sections) {
    vect_t d, u, w;
    VSUB2(d, pb, pa);
    const double len = MAGNITUDE(d);
    VUNITIZE(d);
    zn_vec_ortho(u, d);
    VUNITIZE(u);
    VCROSS(w, u, d);
    VUNITIZE(w);
    // A frame vector along a coordinate axis is made that axis exactly: unitizing leaves it up
    // to an ulp off, and the facets of tubes along one grid line or in one grid plane would then
    // lie within rounding of each other's planes instead of in one.
    for (fastf_t *v : {u, w}) {
        int nonzero = 0, at = 0;
        for (int c = 0; c < 3; c++)
            if (v[c] != 0.0) nonzero++, at = c;
        if (nonzero == 1) v[at] = v[at] < 0 ? -1.0 : 1.0;
    }

    const double s = M_PI * r * r / 8.0;
    size_t n = 1;
    if (!(len < 2.0 * s)) {
        const double q = floor(len / s);
        const size_t most = std::max<size_t>(max_sections, 1);
        n = q < (double)most ? (size_t)q : most;
    }
    const double step = len / (double)n;

    MeshGL64 m;
    m.numProp = 3;
    m.tolerance = ldexp(1.0, -126);
    // The ring at 22.5 + 45 k degrees, its cosines and sines from one pair so that they are
    // exactly symmetric: facets that lie in one plane (the top facets of tubes along one flat
    // plate) then do so exactly, not up to the rounding of eight different angles.
    const double cs = cos(M_PI / 8), sn = sin(M_PI / 8);
    const double ring[8][2] = {{cs, sn}, {sn, cs}, {-sn, cs}, {-cs, sn}, {-cs, -sn}, {-sn, -cs}, {sn, -cs}, {cs, -sn}};
    // The last ring is about p_b itself, where the sphere of the vertex and the rings of the
    // other tubes that end there are, not about its rounded place along d.
    for (size_t j = 0; j <= n; j++) {
        for (int k = 0; k < 8; k++) {
            for (int c = 0; c < 3; c++) {
                const double centre = j == n ? pb[c] : pa[c] + (double)j * step * d[c];
                m.vertProperties.push_back(centre + r * (ring[k][0] * u[c] + ring[k][1] * w[c]));
            }
        }
    }
    for (int c = 0; c < 3; c++) m.vertProperties.push_back(pa[c]);
    for (int c = 0; c < 3; c++) m.vertProperties.push_back(pb[c]);
    auto R = [](size_t j, size_t k) { return (uint64_t)(8 * j + k); };
    for (size_t j = 0; j < n; j++) {
        for (size_t k = 0; k < 8; k++) {
            const size_t k1 = (k + 1) % 8;
            m.triVerts.insert(m.triVerts.end(), {R(j, k), R(j + 1, k), R(j, k1)});
            m.triVerts.insert(m.triVerts.end(), {R(j + 1, k), R(j + 1, k1), R(j, k1)});
        }
    }
    const uint64_t start = 8 * n + 8, end = 8 * n + 9;
    for (size_t k = 0; k < 8; k++) {
        const size_t k1 = (k + 1) % 8;
        m.triVerts.insert(m.triVerts.end(), {start, R(0, k), R(0, k1)});
        m.triVerts.insert(m.triVerts.end(), {end, R(n, k1), R(n, k)});
    }
    return m;
}

extern "C" int rt_bot_plate_to_vol(struct rt_bot_internal **out, struct rt_bot_internal *bot,
                                   int round_edges, int quiet, fastf_t max_area_change,
                                   fastf_t min_face_reduction) {
    if (!out || !bot) return 1;
    RT_BOT_CK_MAGIC(bot);
    if (bot->bot_mode != RT_BOT_PLATE) return 1;
    if (!bot->num_faces || !bot->faces || !bot->thickness) {
        *out = nullptr;
        return 0;
    }
    // Faces must name vertices the mesh has, at finite places: the solid is built from exact
    // tests on those coordinates, which have no answer for a missing or non-finite point.
    for (size_t i = 0; i < 3 * bot->num_faces; i++) {
        const int v = bot->faces[i];
        if (v < 0 || (size_t)v >= bot->num_vertices || !bot->vertices ||
            !std::isfinite(bot->vertices[3 * v]) || !std::isfinite(bot->vertices[3 * v + 1]) ||
            !std::isfinite(bot->vertices[3 * v + 2])) {
            if (!quiet) zu_log("rt_bot_plate_to_vol: face %zu names a missing or non-finite vertex\n", i / 3);
            return 1;
        }
    }

    // Is anything thick, and is the plate uniform?
    bool thick = false, uniform = true;
    const double first = std::isfinite(bot->thickness[0]) ? bot->thickness[0] : 0.0;
    for (size_t i = 0; i < bot->num_faces; i++) {
        const double t = std::isfinite(bot->thickness[i]) ? bot->thickness[i] : 0.0;
        if (t > kTiny) thick = true;
        if (fabs(t - first) > kTiny) uniform = false;
    }
    if (!thick) {
        *out = nullptr;
        return 0;
    }

    rt_bot_internal *simplified = nullptr;
    if (uniform && fabs(max_area_change) >= kTiny && min_face_reduction < 1.0)
        simplified = simplify_plate(bot, quiet, max_area_change, min_face_reduction);
    const rt_bot_internal *plate = simplified ? simplified : bot;
    auto release_simplified = [&] {
        if (!simplified) return;
        rt_bot_internal_free(simplified);
        zu_free(simplified, "simplified plate");
    };

    // Thicknesses around each vertex and edge.
    std::set<int> verts;
    std::map<int, double> vsum;
    std::map<int, size_t> vcnt;
    std::map<std::pair<int, int>, double> esum;
    std::map<std::pair<int, int>, size_t> ecnt;
    for (size_t i = 0; i < plate->num_faces; i++) {
        const double h = half_thickness(plate, i);
        if (fabs(h) < SMALL_FASTF) continue;
        const int *f = &plate->faces[3 * i];
        for (int k = 0; k < 3; k++) {
            verts.insert(f[k]);
            vsum[f[k]] += h;
            vcnt[f[k]]++;
        }
        const std::pair<int, int> edges[3] = {std::minmax(f[0], f[1]), std::minmax(f[1], f[2]),
                                              std::minmax(f[0], f[2])};
        for (const auto &e : edges) {
            esum[e] += h;
            ecnt[e]++;
        }
    }
    std::unordered_set<int> open_verts;
    for (const auto &[e, cnt] : ecnt)
        if (cnt == 1) {
            open_verts.insert(e.first);
            open_verts.insert(e.second);
        }

    Manifold acc;
    const char *stage = "Vertices";
    try {
        if (!quiet) zu_log("Processing %zd vertices... \n", (ssize_t)verts.size());
        for (int v : verts) {
            if (!round_edges && open_verts.count(v)) continue;
            const double r = vsum[v] / (double)vcnt[v];
            const fastf_t *p = &plate->vertices[3 * (size_t)v];
            acc += Manifold::Sphere(r, 8).Translate({p[0], p[1], p[2]});
        }
        acc.Status();
        if (!quiet) zu_log("Processing %zd vertices... done.\n", (ssize_t)verts.size());

        // The edges' tubes are united as tubes of one section first: every ring between the
        // two ends lies on the straight lines that join the end rings, so that tube bounds the
        // same solid with 32 triangles where the tube of a thin plate has up to 1616, and the
        // union's work grows with the triangles of its operands. Each facet of such a tube is
        // as long as its edge, though, and cut near its ends by the tubes that meet there it
        // becomes a fan of slivers as long; a tube that meets such a fan nearly along it (as on
        // a wavy plate) can leave a union that crosses itself. When the union is not a valid
        // solid, the edges and faces are united again with the tubes in their sections.
        const Manifold spheres = acc;
        bool any_bare = false;
        auto unite_edges = [&](bool bare, bool log) {
            stage = "Edges";
            if (log && !quiet) zu_log("Processing %zd edges... \n", (ssize_t)ecnt.size());
            Progress eprog{"edges", ecnt.size(), quiet || !log};
            size_t done = 0;
            for (const auto &[e, cnt] : ecnt) {
                done++;
                if (!round_edges && cnt == 1) continue;
                const double r = esum[e] / (double)cnt;
                const fastf_t *pa = &plate->vertices[3 * (size_t)e.first];
                const fastf_t *pb = &plate->vertices[3 * (size_t)e.second];
                if (fabs(r) < SMALL_FASTF || !(DIST_PNT_PNT(pa, pb) >= kTiny)) continue;
                Manifold tube(bot_edge_tube(pa, pb, r));
                if (tube.Status() != Error::NoError) {
                    if (log) zu_log("Warning - failed to generate manifold edge cyl - skipping!\n");
                    continue;
                }
                Manifold one(bot_edge_tube(pa, pb, r, 1));
                const bool use_one = bare && one.Status() == Error::NoError;
                any_bare = any_bare || use_one;
                acc += use_one ? one : tube;
                eprog.tick(done);
            }
            acc.Status();
            if (log && !quiet) zu_log("Processing %zd edges... done.\n", (ssize_t)ecnt.size());
        };
        auto unite_faces = [&](bool log) {
            stage = "Faces";
            if (log && !quiet) zu_log("Processing %zd faces...\n", (ssize_t)plate->num_faces);
            Progress fprog{"faces", plate->num_faces, quiet || !log};
            for (size_t i = 0; i < plate->num_faces; i++) {
                const double h = half_thickness(plate, i);
                if (fabs(h) < SMALL_FASTF) continue;
                const int *f = &plate->faces[3 * i];
                const fastf_t *p0 = &plate->vertices[3 * (size_t)f[0]];
                const fastf_t *p1 = &plate->vertices[3 * (size_t)f[1]];
                const fastf_t *p2 = &plate->vertices[3 * (size_t)f[2]];
                Manifold prism(bot_face_prism(p0, p1, p2, h));
                if (prism.Status() != Error::NoError) {
                    if (log) zu_log("Warning - failed to generate manifold face arb - skipping!\n");
                    continue;
                }
                acc += prism;
                fprog.tick(i + 1);
            }
            acc.Status();
            if (log && !quiet) zu_log("Processing %zd faces... done.\n", (ssize_t)plate->num_faces);
        };
        unite_edges(true, true);
        unite_faces(true);
        if (acc.Status() != Error::NoError && any_bare) {
            acc = spheres;
            unite_edges(false, false);
            unite_faces(false);
        }
    } catch (const std::exception &ex) {
        if (!quiet) {
            zu_log("%s - manifold boolean op failure\n", stage);
            fprintf(stderr, "%s\n", ex.what());
        }
        release_simplified();
        return -1;
    }

    if (acc.Status() != Error::NoError) {
        zu_log("Boolean op failure!\n");
        release_simplified();
        return -1;
    }
    rt_bot_internal *result = bot_from_mesh64(acc.GetMeshGL64());
    release_simplified();
    if (!result) {
        // Every piece was skipped: there is no solid to give.
        *out = nullptr;
        return 0;
    }
    *out = result;
    if (!quiet)
        zu_log("Extrusion has %ld vertices and %ld faces\n", (long)result->num_vertices,
               (long)result->num_faces);
    return 0;
}

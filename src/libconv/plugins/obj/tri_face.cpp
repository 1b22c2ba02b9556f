// OBJ reader mesh construction: the faces of one grouping tested, fused, triangulated (a fan for
// convex faces, the NMG triangulator otherwise) and written as a BoT; or built into an NMG shell
// that is repaired and closed and written as an NMG solid or a BoT made from it.
//
// Fatal errors inside the NMG code are caught through the worker's recovery point: the NMG
// conversion reports them to its caller, and a face whose one-face triangulation fails gives no
// triangle, so that no input ends the host process.

#include <dbwrite/wdb.h>
#include <float.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_recover.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../../conv_private.h"
#include "face_cut.h"
#include "obj.h"

namespace {

// References per corner of each face kind.
size_t stride(int face_type) {
    return face_type == FACE_V ? 1 : face_type == FACE_TNV ? 3 : 2;
}

bool verbose(const ga_t *ga) {
    return ga->gcv_options->verbosity_level || ga->gcv_options->debug_mode;
}

bool very_verbose(const ga_t *ga) {
    return ga->gcv_options->verbosity_level > 1 || ga->gcv_options->debug_mode;
}

const char *name_of(const gfi_t *gfi) {
    return zu_vls_cstr(gfi->raw_grouping_name);
}

// The grouping's name with the grouping index and the face kind, in the given form, with "/",
// "\" and "=" replaced.
void make_name(zu_vls *out, const gfi_t *gfi, const char *suffix) {
    zu_vls_sprintf(out, "%s.%zu.%d.%s", name_of(gfi), gfi->grouping_index + 1, gfi->face_type,
                   suffix);
    char *s = zu_vls_addr(out);
    for (size_t i = 0; i < zu_vls_strlen(out); ++i)
        if (s[i] == '/' || s[i] == '\\' || s[i] == '=') s[i] = '_';
}

// The vertex index of a corner, through the fuse map when there is one.
size_t corner_vertex(const gfi_t *gfi, size_t face, size_t corner) {
    const size_t vi = gfi->index_arr_faces[face][corner * stride(gfi->face_type)];
    return gfi->vertex_fuse_map ? gfi->vertex_fuse_map[vi - gfi->vertex_fuse_offset] : vi;
}

void scaled(const obj_vertex_t &v, double scale, point_t out) {
    out[0] = v.x * scale;
    out[1] = v.y * scale;
    out[2] = v.z * scale;
}

}  // namespace

// The model of a triangle is convex whenever it has a plane, and it has one when its loop's
// Newell normal is long enough to be unitized (VDIVIDE_TOL). The three edges' terms are the same
// in whichever order and direction the loop runs; only the rounding of their sum differs, by at
// most a few units in the last place of the terms' magnitudes. A normal clear of the limit by
// more than that is unitized in any order. Without NMG debugging, whose logs the model would
// write, and for coordinates far from overflowing the terms.
bool triangle_surely_has_plane(const double *pts) {
    if (nmg_debug) return false;
    for (int k = 0; k < 9; ++k)
        if (!(fabs(pts[k]) < 1e50)) return false;
    double n[3] = {0, 0, 0}, size[3] = {0, 0, 0};
    for (int e = 0; e < 3; ++e) {
        const double *p = pts + 3 * e, *q = pts + 3 * ((e + 1) % 3);
        const double t[3] = {(p[1] - q[1]) * (p[2] + q[2]), (p[2] - q[2]) * (p[0] + q[0]),
                             (p[0] - q[0]) * (p[1] + q[1])};
        for (int k = 0; k < 3; ++k) n[k] += t[k], size[k] += fabs(t[k]);
    }
    const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double rounding = 8 * DBL_EPSILON * sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
    return length - rounding > 4 * VDIVIDE_TOL;
}

bool recovering(void (*fn)(void *), void *data) {
    return nmg_recovering([&] { fn(data); });
}

void release_model(model *m) {
    if (!m || m->magic != NMG_MODEL_MAGIC) return;
    recovering([](void *p) { nmg_km(static_cast<model *>(p)); }, m);
}

void retrieve_coord_index(const ga_t *ga, const gfi_t *gfi, size_t face_idx, size_t vert_idx,
                          double vertex[3], double *w, double texture[3], double normal[3],
                          size_t *vofi, size_t *tofi, size_t *nofi) {
    const size_t *r = gfi->index_arr_faces[face_idx] + vert_idx * stride(gfi->face_type);
    const size_t vi = corner_vertex(gfi, face_idx, vert_idx);
    const obj_vertex_t &v = ga->vert_list[vi];
    vertex[0] = v.x, vertex[1] = v.y, vertex[2] = v.z;
    *w = v.w;
    *vofi = vi;
    size_t ti = 0, ni = 0;
    if (gfi->face_type == FACE_TV || gfi->face_type == FACE_TNV) {
        ti = r[1];
        const obj_texture_coord_t &t = ga->texture_coord_list[ti];
        texture[0] = t.u, texture[1] = t.v, texture[2] = t.w;
        *tofi = ti;
    }
    if (gfi->face_type == FACE_NV || gfi->face_type == FACE_TNV) {
        ni = gfi->face_type == FACE_NV ? r[1] : r[2];
        const obj_normal_t &n = ga->norm_list[ni];
        normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
        *nofi = ni;
    }
    if (!ga->gcv_options->debug_mode) return;
    const size_t fofi = gfi->obj_file_face_idx_arr[face_idx] + 1;
    switch (gfi->face_type) {
        case FACE_V:
            zu_log("fi=(%zu)vi=(%zu)fofi=(%zu)vofi=(%zu)v=(%f)(%f)(%f)w=(%f)\n", face_idx, vert_idx,
                   fofi, vi + 1, vertex[0], vertex[1], vertex[2], *w);
            break;
        case FACE_TV:
            zu_log(
                "fi=(%zu)vi=(%zu)fofi=(%zu)vofi=(%zu)tofi=(%zu)v=(%f)(%f)(%f)w=(%f)t=(%f)(%f)(%f)"
                "\n",
                face_idx, vert_idx, fofi, vi + 1, ti + 1, vertex[0], vertex[1], vertex[2], *w,
                texture[0], texture[1], texture[2]);
            break;
        case FACE_NV:
            zu_log(
                "fi=(%zu)vi=(%zu)fofi=(%zu)vofi=(%zu)nofi=(%zu)v=(%f)(%f)(%f)w=(%f)n=(%f)(%f)(%f)"
                "\n",
                face_idx, vert_idx, fofi, vi + 1, ni + 1, vertex[0], vertex[1], vertex[2], *w,
                normal[0], normal[1], normal[2]);
            break;
        default:
            zu_log(
                "fi=(%zu)vi=(%zu)fofi=(%zu)vofi=(%zu)tofi=(%zu)nofi=(%zu)v=(%f)(%f)(%f)w=(%f)t=(%f)"
                "(%f)(%f)n=(%f)(%f)("
                "%f)\n",
                face_idx, vert_idx, fofi, vi + 1, ti + 1, ni + 1, vertex[0], vertex[1], vertex[2],
                *w, texture[0], texture[1], texture[2], normal[0], normal[1], normal[2]);
            break;
    }
}

void fuse_vertex(const ga_t *ga, gfi_t *gfi, const zn_tol *tol, int exact, double scale) {
    zu_free(gfi->vertex_fuse_map, "vertex_fuse_map");
    zu_free(gfi->vertex_fuse_flag, "vertex_fuse_flag");
    gfi->vertex_fuse_map = nullptr;
    gfi->vertex_fuse_flag = nullptr;
    const bool debug = ga->gcv_options->debug_mode != 0;

    // Every corner's vertex index, then the unique ones ascending.
    std::vector<size_t> list;
    list.reserve(gfi->tot_vertices);
    for (size_t f = 0; f < gfi->num_faces; ++f)
        for (size_t k = 0; k < gfi->num_vertices_arr[f]; ++k)
            list.push_back(gfi->index_arr_faces[f][k * stride(gfi->face_type)]);
    if (list.empty()) return;
    if (debug) {
        for (size_t vi : list) zu_log("non-unique sorted vertex_index_list[idx1] = (%zu)\n", vi);
        zu_log("num non-unique sorted vertex_index_list[idx1] = (%zu)\n", list.size());
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (debug) {
        for (size_t vi : list) zu_log("unique sorted vertex_index_list[idx1] = (%zu)\n", vi);
        zu_log("num unique sorted vertex_index_list[idx1] = (%zu)\n", list.size());
    }
    gfi->vertex_fuse_offset = list.front();
    gfi->num_vertex_fuse = list.back() - list.front() + 1;
    gfi->vertex_fuse_map =
        static_cast<size_t *>(zu_calloc(gfi->num_vertex_fuse, sizeof(size_t), "vertex_fuse_map"));
    gfi->vertex_fuse_flag = static_cast<uint16_t *>(
        zu_calloc(gfi->num_vertex_fuse, sizeof(uint16_t), "vertex_fuse_flag"));
    size_t *map = gfi->vertex_fuse_map;
    uint16_t *flag = gfi->vertex_fuse_flag;
    const size_t off = gfi->vertex_fuse_offset;

    size_t fused = 0;
    for (size_t a = 0; a < list.size(); ++a) {
        const size_t i = list[a];
        if (flag[i - off]) continue;
        map[i - off] = i;
        point_t p1;
        scaled(ga->vert_list[i], scale, p1);
        for (size_t b = a + 1; b < list.size(); ++b) {
            const size_t k = list[b];
            if (flag[k - off]) continue;
            point_t p2;
            scaled(ga->vert_list[k], scale, p2);
            const bool equal = exact ? (fabs(p1[0] - p2[0]) < 1e-77 &&
                                        fabs(p1[1] - p2[1]) < 1e-77 && fabs(p1[2] - p2[2]) < 1e-77)
                                     : zg_pnt3_pnt3_equal(p1, p2, tol) != 0;
            if (!equal) continue;
            map[k - off] = i;
            flag[k - off] = 1;
            ++fused;
            if (debug) {
                const double dist =
                    sqrt((p1[0] - p2[0]) * (p1[0] - p2[0]) + (p1[1] - p2[1]) * (p1[1] - p2[1]) +
                         (p1[2] - p2[2]) * (p1[2] - p2[2]));
                zu_log(
                    "found equal i1=(%zu)vi1=(%zu)v1=(%f)(%f)(%f), "
                    "i2=(%zu)vi2=(%zu)v2=(%f)(%f)(%f), dist = (%lu "
                    "mm)\n",
                    a, i + 1, p1[0], p1[1], p1[2], b, k + 1, p2[0], p2[1], p2[2],
                    static_cast<unsigned long>(dist));
            }
        }
    }
    if (debug)
        for (size_t i : list)
            zu_log("fused unique_index_list = (%zu)->(%zu)\n", i + 1, map[i - off] + 1);
    zu_free(gfi->vertex_fuse_flag, "vertex_fuse_flag");
    gfi->vertex_fuse_flag = nullptr;
    if (verbose(ga))
        zu_log(
            "Fused (%zu) vertex for obj file face grouping name (%s), obj file face grouping index "
            "(%zu)\n",
            fused, name_of(gfi), gfi->grouping_index + 1);
}

namespace {

// The warning of a face dropped for having fewer than three distinct corners.
void warn_few_corners(const ga_t *ga, const gfi_t *gfi, size_t fofi) {
    if (!verbose(ga)) return;
    if (gfi->grouping_type != GRP_NONE)
        zu_log(
            "WARNING: removed degenerate face (reason: < 3 vertices); obj file face group name = (%s) obj "
            "file face grouping index = (%zu) obj file face index = (%zu)\n",
            name_of(gfi), gfi->grouping_index + 1, fofi);
    else
        zu_log("WARNING: removed degenerate face (reason: < 3 vertices); obj file face index = (%zu)\n", fofi);
}

}  // namespace

int test_face(const ga_t *ga, gfi_t *gfi, size_t face_idx, const zn_tol *tol, int quick, int force,
              double scale) {
    if (!force && gfi->face_status[face_idx]) return gfi->face_status[face_idx] - 1;
    const size_t fofi = gfi->obj_file_face_idx_arr[face_idx] + 1;

    // Trim repeated closing corners.
    size_t n = gfi->num_vertices_arr[face_idx];
    while (n > 2) {
        const size_t first = corner_vertex(gfi, face_idx, 0),
                     last = corner_vertex(gfi, face_idx, n - 1);
        const obj_vertex_t &a = ga->vert_list[first], &b = ga->vert_list[last];
        const bool same = first == last || (fabs(a.x - b.x) < 1e-77 && fabs(a.y - b.y) < 1e-77 &&
                                            fabs(a.z - b.z) < 1e-77);
        if (!same) break;
        --n;
    }
    gfi->num_vertices_arr[face_idx] = n;

    int result = 0;
    if (n < 3) {
        result = 1;
        warn_few_corners(ga, gfi, fofi);
    }
    if (quick) return result;

    // Corners at the place of the corner before them (the same vertex, or one within the
    // distance tolerance) are merged into it, and the rest of the polygon is kept. A face that
    // comes back to a corner it passed before, not next to it, is a keyhole (a hole joined to the
    // outline by a cut walked both ways) or loops that touch at a corner: it has area, and the
    // ear clipping cuts it.
    std::vector<size_t> kept;
    kept.reserve(n);
    const auto same_place = [&](size_t a, size_t b) {
        const size_t va = corner_vertex(gfi, face_idx, a), vb = corner_vertex(gfi, face_idx, b);
        if (va == vb) return true;
        point_t pa, pb;
        scaled(ga->vert_list[va], scale, pa);
        scaled(ga->vert_list[vb], scale, pb);
        return zg_pnt3_pnt3_equal(pa, pb, tol) != 0;
    };
    for (size_t i = 0; i < n && result == 0; ++i)
        if (kept.empty() || !same_place(kept.back(), i)) kept.push_back(i);
    while (kept.size() > 1 && same_place(kept.back(), kept.front())) kept.pop_back();
    if (result == 0 && kept.size() < 3) {
        result = 1;
        warn_few_corners(ga, gfi, fofi);
    } else if (result == 0 && kept.size() < n) {
        if (!gfi->merged_faces) gfi->merged_faces = new std::deque<std::vector<size_t>>;
        const size_t refs = stride(gfi->face_type);
        std::vector<size_t> &merged = gfi->merged_faces->emplace_back();
        merged.reserve(refs * kept.size());
        for (size_t k : kept)
            merged.insert(merged.end(), gfi->index_arr_faces[face_idx] + refs * k,
                          gfi->index_arr_faces[face_idx] + refs * (k + 1));
        gfi->index_arr_faces[face_idx] = merged.data();
        gfi->num_vertices_arr[face_idx] = kept.size();
    }
    gfi->face_status[face_idx] = static_cast<uint16_t>(result + 1);
    return result;
}

namespace {

// Sorts the edges by first and then second index. Vertex indices lie in a range about as long as
// the list: the edges are counted out by their first index and only each index's few second
// indices are sorted.
void sort_edges(std::vector<std::pair<size_t, size_t>> &edges) {
    if (edges.empty()) return;
    size_t lo = edges[0].first, hi = lo;
    for (const auto &e : edges) lo = std::min(lo, e.first), hi = std::max(hi, e.first);
    if (hi - lo > 4 * edges.size() + 1024) {
        std::sort(edges.begin(), edges.end());
        return;
    }
    std::vector<size_t> start(hi - lo + 2, 0);
    for (const auto &e : edges) ++start[e.first - lo + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::pair<size_t, size_t>> out(edges.size());
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (const auto &e : edges) out[next[e.first - lo]++] = e;
    for (size_t i = 0; i + 1 < start.size(); ++i)
        if (start[i + 1] - start[i] > 1) std::sort(out.begin() + start[i], out.begin() + start[i + 1]);
    edges.swap(out);
}

// The ascending distinct values, and for each value its position among them.
void rank_values(const std::vector<size_t> &values, std::vector<size_t> &distinct, std::vector<int> &rank) {
    distinct.clear();
    rank.resize(values.size());
    if (values.empty()) return;
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const size_t lo = *lo_it, hi = *hi_it;
    if (hi - lo > 4 * values.size() + 1024) {
        distinct = values;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (size_t i = 0; i < values.size(); ++i)
            rank[i] = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
        return;
    }
    // A grouping's vertices lie in a range of their own: only that range is counted out.
    std::vector<int> position(hi - lo + 1, -1);
    for (size_t v : values) position[v - lo] = 0;
    for (size_t v = lo; v <= hi; ++v)
        if (position[v - lo] == 0) {
            position[v - lo] = static_cast<int>(distinct.size());
            distinct.push_back(v);
        }
    for (size_t i = 0; i < values.size(); ++i) rank[i] = position[values[i] - lo];
}

}  // namespace

size_t test_closure(const ga_t *ga, gfi_t *gfi, int plot, const zn_tol *, double scale) {
    const bool debug = ga->gcv_options->debug_mode != 0;
    std::vector<std::pair<size_t, size_t>> edges;
    edges.reserve(std::max<size_t>(256, gfi->tot_vertices));
    for (size_t f = 0; f < gfi->num_faces; ++f) {
        if (gfi->face_status[f] != 1) continue;
        const size_t n = gfi->num_vertices_arr[f];
        for (size_t k = 0; k < n; ++k) {
            const size_t a = corner_vertex(gfi, f, k), b = corner_vertex(gfi, f, (k + 1) % n);
            edges.emplace_back(std::min(a, b), std::max(a, b));
            if (debug)
                zu_log("edges (%zu)(%zu)(%zu)(%zu)\n", f, k, edges.back().first,
                       edges.back().second);
        }
    }
    sort_edges(edges);
    if (debug)
        for (size_t i = 0; i < edges.size(); ++i)
            zu_log("sorted edges (%zu)(%zu)(%zu)\n", i, edges[i].first, edges[i].second);

    size_t open = 0;
    FILE *plotfp = nullptr;
    bool plot_failed = false;
    zu_vls plot_name;
    zu_vls_init(&plot_name);
    for (size_t i = 0; i < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        if (j - i == 1) {
            ++open;
            point_t a, b;
            scaled(ga->vert_list[edges[i].first], scale, a);
            scaled(ga->vert_list[edges[i].second], scale, b);
            if (very_verbose(ga))
                zu_log("open edge (%zu)= %f %f %f (%zu)= %f %f %f \n", edges[i].first, a[0], a[1],
                       a[2], edges[i].second, b[0], b[1], b[2]);
            if (plot && !plotfp && !plot_failed) {
                make_name(&plot_name, gfi, "o.pl");
                plotfp = fopen(zu_vls_cstr(&plot_name), "wb");
                if (!plotfp) {
                    zu_log("ERROR: unable to create plot file (%s)\n", zu_vls_cstr(&plot_name));
                    plot_failed = true;
                }
            }
            if (plotfp) plot3_pdv_3line(plotfp, a, b);
        }
        i = j;
    }
    zu_vls_free(&plot_name);
    if (open) {
        gfi->closure_status = 2;
        if (verbose(ga))
            zu_log(
                "Surface closure failed for obj file face grouping name (%s), obj file face "
                "grouping index (%zu), "
                "(%zu) open edges\n",
                name_of(gfi), gfi->grouping_index + 1, open);
        if (plotfp) fclose(plotfp);
    } else {
        gfi->closure_status = 1;
        if (verbose(ga))
            zu_log(
                "Surface closure success for obj file face grouping name (%s), obj file face "
                "grouping index "
                "(%zu)\n",
                name_of(gfi), gfi->grouping_index + 1);
    }
    return open;
}

namespace {

// Whether some corner of the face comes back to a vertex met before.
bool touches_itself(const std::vector<size_t> &vertex_of_corner) {
    std::vector<size_t> sorted(vertex_of_corner);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The number of corners after which the face comes round to its first corner and repeats
// them in the same order to its end (as a face written as its outline many times over does);
// the face's corner count when it does not repeat.
size_t outline_period(const std::vector<size_t> &vertex_of_corner) {
    const size_t n = vertex_of_corner.size();
    for (size_t p = 3; p <= n / 2; ++p) {
        if (n % p) continue;
        bool repeats = true;
        for (size_t i = p; i < n && repeats; ++i)
            repeats = vertex_of_corner[i] == vertex_of_corner[i - p];
        if (repeats) return p;
    }
    return n;
}

// One face triangulated through a one-face NMG model: corner triples into the face's points.
struct FaceTriangulation {
    const std::vector<double> *points;  // three coordinates per corner
    const zn_tol *tol;
    std::vector<int> *triangles;   // corner positions, three per triangle
    std::vector<vertex *> *verts;  // the face's vertex slots
    model *m;
};

// A model with one region and shell and one face over the points; null when the plane of the
// face cannot be computed.
faceuse *make_faceuse(model *m, const std::vector<double> &points, std::vector<vertex *> &verts) {
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    const size_t n = points.size() / 3;
    verts.assign(n, nullptr);
    faceuse *fu = nmg_cface(s, verts.data(), static_cast<int>(n));
    for (size_t k = 0; k < n; ++k) nmg_vertex_gv(verts[k], &points[3 * k]);
    plane_t pl;
    if (nmg_calc_face_plane(fu, pl, &rt_vlfree)) return nullptr;
    nmg_face_g(fu, pl);
    return fu;
}

void triangulate_face(void *p) {
    auto *t = static_cast<FaceTriangulation *>(p);
    const std::vector<double> &pts = *t->points;
    const size_t n = pts.size() / 3;
    t->m = nmg_mm();
    faceuse *fu = make_faceuse(t->m, pts, *t->verts);
    if (!fu) return;
    loopuse *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
    if (nmg_lu_is_convex(lu, &rt_vlfree, t->tol)) {
        for (size_t k = 1; k + 1 < n; ++k)
            t->triangles->insert(t->triangles->end(),
                                 {0, static_cast<int>(k), static_cast<int>(k + 1)});
        return;
    }
    nmg_km(t->m);
    t->m = nmg_mm();
    fu = make_faceuse(t->m, pts, *t->verts);
    if (!fu) return;
    zn_tol tol = *t->tol;
    // The triangulator may replace the face use: the triangles are the loops of the shell's face
    // uses on the face's side.
    shell *s = fu->s_p;
    const int side = fu->orientation;
    if (nmg_triangulate_fu(fu, &rt_vlfree, &tol)) return;
    for (zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        auto *tfu = reinterpret_cast<faceuse *>(fp);
        if (tfu->orientation != side) continue;
        for (zu_list *lp = tfu->lu_hd.forw; lp != &tfu->lu_hd; lp = lp->forw) {
            auto *tlu = reinterpret_cast<loopuse *>(lp);
            if (tlu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC) continue;
            int corners[3];
            int count = 0;
            bool matched = true;
            for (zu_list *ep = tlu->down_hd.forw; ep != &tlu->down_hd; ep = ep->forw) {
                const double *c = reinterpret_cast<edgeuse *>(ep)->vu_p->v_p->vg_p->coord;
                int found = -1;
                for (size_t k = 0; k < n && found < 0; ++k)
                    if (fabs(pts[3 * k] - c[0]) < tol.dist &&
                        fabs(pts[3 * k + 1] - c[1]) < tol.dist &&
                        fabs(pts[3 * k + 2] - c[2]) < tol.dist)
                        found = static_cast<int>(k);
                if (count < 3) corners[count] = found;
                if (found < 0) matched = false;
                ++count;
            }
            // A corner that matches no point of the face drops its triangle.
            if (count == 3 && matched)
                t->triangles->insert(t->triangles->end(), corners, corners + 3);
        }
    }
}

// Unit normal of the normal record, or the record as it is.
void unit_normal(const obj_normal_t &n, double out[3]) {
    out[0] = n.x, out[1] = n.y, out[2] = n.z;
    const double len_sq = n.x * n.x + n.y * n.y + n.z * n.z;
    const double len = sqrt(len_sq);
    if (len < 2.220446049250313e-16) {
        zu_log("ERROR: unable to unitize normal (%f)(%f)(%f)\n", n.x, n.y, n.z);
        return;
    }
    if (fabs(len_sq - 1.0) < 1.1920928955078125e-07) return;
    for (int k = 0; k < 3; ++k) out[k] /= len;
}

void set_importer(const char *name, rt_wdb *wdbp) {
    if (db5_update_attribute(name, "importer", "gcv-obj", wdbp->wdb_dbip) != 0)
        zu_bomb("db5_update_attribute() failed");
}

}  // namespace

void output_to_bot(const ga_t *ga, gfi_t *gfi, rt_wdb *wdbp, const zn_tol *tol, int ignore_normals,
                   int bot_mode, int orientation, double scale, double thickness) {
    const bool with_normals =
        (gfi->face_type == FACE_NV || gfi->face_type == FACE_TNV) && !ignore_normals;
    const bool debug = ga->gcv_options->debug_mode != 0;
    std::vector<size_t> corner_v, corner_n;  // per triangle corner
    corner_v.reserve(3 * gfi->num_faces);
    if (with_normals) corner_n.reserve(3 * gfi->num_faces);
    size_t dropped = 0;
    std::vector<double> points;
    std::vector<size_t> vofis, nofis;
    std::vector<int> triangles;
    std::vector<vertex *> verts;
    // What the NMG triangulator prints about the faces it cannot cut (they are ear-clipped
    // instead) is for developers: held back unless the run is verbose.
    {
        const HeldBackLog quiet(ga->gcv_options);
        for (size_t f = 0; f < gfi->num_faces; ++f) {
            const size_t n = gfi->num_vertices_arr[f];
            if (debug) zu_log("num vertices in current polygon = (%zu)\n", n);
            if (gfi->face_status[f] != 1) {
                ++dropped;
                continue;
            }
            points.resize(3 * n);
            vofis.resize(n);
            nofis.resize(n);
            for (size_t k = 0; k < n; ++k) {
                double w, tex[3], nor[3];
                size_t tofi = 0;
                retrieve_coord_index(ga, gfi, f, k, &points[3 * k], &w, tex, nor, &vofis[k], &tofi,
                                     &nofis[k]);
            }
            // A face that walks its outline several times covers it as many times: the outline is
            // cut once and its triangles taken for every round.
            const size_t period = outline_period(vofis);
            points.resize(3 * period);
            vofis.resize(period);
            triangles.clear();
            if (period == 3 && vofis[0] != vofis[1] && vofis[1] != vofis[2] && vofis[0] != vofis[2] &&
                triangle_surely_has_plane(points.data())) {
                triangles.assign({0, 1, 2});
            } else if (period > 3 && !nmg_debug && !touches_itself(vofis) && gcv_face_is_convex(points)) {
                // A convex polygon is the fan the one-face model would give it, without the model.
                for (int k = 1; k + 1 < static_cast<int>(period); ++k)
                    triangles.insert(triangles.end(), {0, k, k + 1});
            } else if (!touches_itself(vofis)) {
                FaceTriangulation t{&points, tol, &triangles, &verts, nullptr};
                if (!recovering(triangulate_face, &t)) triangles.clear();
                release_model(t.m);
            }
            if (triangles.empty()) gcv_face_ear_cut(points, triangles);
            for (size_t round = 0; round < n; round += period)
                for (int corner : triangles) {
                    corner_v.push_back(vofis[corner]);
                    if (with_normals) corner_n.push_back(nofis[round + corner]);
                }
        }
    }

    const size_t num_tri = corner_v.size() / 3;
    if (num_tri == 0) {
        zu_log(
            "WARNING: No triangles to output, dropped (%zu) of (%zu) faces for obj file face "
            "grouping name (%s), "
            "obj file face grouping index (%zu)\n",
            dropped, gfi->num_faces, name_of(gfi), gfi->grouping_index + 1);
        return;
    }

    std::vector<size_t> uvi;
    std::vector<int> bot_faces;
    rank_values(corner_v, uvi, bot_faces);
    std::vector<double> bot_vertices(3 * uvi.size());
    for (size_t i = 0; i < uvi.size(); ++i)
        scaled(ga->vert_list[uvi[i]], scale, &bot_vertices[3 * i]);

    std::vector<double> bot_thickness;
    zu_bitv *bot_face_mode = nullptr;
    if (bot_mode == RT_BOT_PLATE || bot_mode == RT_BOT_PLATE_NOCOS) {
        bot_thickness.assign(num_tri, thickness);
        bot_face_mode = zu_bitv_new(num_tri);
        if (num_tri > 1) zu_bitv_set(bot_face_mode, 1);
    }

    std::vector<size_t> uvni;
    std::vector<double> bot_normals;
    std::vector<int> bot_face_normals;
    if (with_normals) {
        rank_values(corner_n, uvni, bot_face_normals);
        bot_normals.resize(3 * uvni.size());
        for (size_t i = 0; i < uvni.size(); ++i)
            unit_normal(ga->norm_list[uvni[i]], &bot_normals[3 * i]);
    }

    const char *suffix = gfi->closure_status == 1   ? "b.c.s"
                         : gfi->closure_status == 2 ? "b.o.s"
                                                    : "b.u.s";
    make_name(gfi->primitive_name, gfi, suffix);
    const char *name = zu_vls_cstr(gfi->primitive_name);
    const double *thick = bot_thickness.empty() ? nullptr : bot_thickness.data();
    int ret;
    if (with_normals)
        ret = mk_bot_w_normals(wdbp, name, static_cast<unsigned char>(bot_mode),
                               static_cast<unsigned char>(orientation),
                               RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS, uvi.size(), num_tri,
                               bot_vertices.data(), bot_faces.data(), thick, bot_face_mode,
                               uvni.size(), bot_normals.data(), bot_face_normals.data());
    else
        ret = mk_bot(wdbp, name, static_cast<unsigned char>(bot_mode),
                     static_cast<unsigned char>(orientation), 0, uvi.size(), num_tri,
                     bot_vertices.data(), bot_faces.data(), thick, bot_face_mode);
    if (bot_face_mode) zu_bitv_free(bot_face_mode);
    if (ret != 0) {
        zu_log(
            "ERROR: Make BOT failed for obj file face grouping name (%s), obj file face grouping "
            "index (%zu)\n",
            name_of(gfi), gfi->grouping_index + 1);
        return;
    }
    set_importer(name, wdbp);
}

void convert_to_bot(const ga_t *ga, gfi_t *gfi, rt_wdb *wdbp, const zn_tol *tol,
                    const obj_read_options *opts) {
    const double scale = ga->gcv_options->scale_factor;
    if (opts->fuse_vertices) fuse_vertex(ga, gfi, tol, 1, scale);
    for (size_t f = 0; f < gfi->num_faces; ++f) test_face(ga, gfi, f, tol, 0, 1, scale);
    const size_t open = test_closure(ga, gfi, opts->plot_open, tol, scale);
    const int mode = open ? opts->open_bot_output_mode : RT_BOT_SOLID;
    output_to_bot(ga, gfi, wdbp, tol, opts->bot_ignore_normals, mode, opts->bot_orientation, scale,
                  opts->plate_thickness);
}

namespace {

// The NMG conversion's state, shared with the part that runs under the recovery point.
struct NmgRun {
    const ga_t *ga;
    gfi_t *gfi;
    rt_wdb *wdbp;
    const zn_tol *tol;
    int nmg_output_mode;
    double scale;
    model *m;
    vertex **slots;
    zu_ptbl faces;
    // Work of one face, kept here so that a jump back out of the NMG code leaves nothing behind.
    std::vector<size_t> corner_vertices;
    std::vector<double> points;
    std::vector<int> triangles;
};

void step(const NmgRun &r, const char *fmt, bool with_count) {
    if (!very_verbose(r.ga)) return;
    if (with_count)
        zu_log(fmt, static_cast<size_t>(r.faces.count), name_of(r.gfi), r.gfi->grouping_index + 1);
    else
        zu_log(fmt, name_of(r.gfi), r.gfi->grouping_index + 1);
}

// Adds the group's faces to the shell, a face that touches itself as the triangles ear clipping
// cuts it into, and enters them in r.faces; the number of faces dropped for want of a plane.
size_t add_faces(NmgRun &r, shell *s) {
    const ga_t *ga = r.ga;
    gfi_t *gfi = r.gfi;
    size_t killed = 0, slot = 0;
    for (size_t f = 0; f < gfi->num_faces; ++f) {
        // The full face test: a face with a repeated or too close vertex would give the NMG code
        // a zero-length edge.
        if (test_face(ga, gfi, f, r.tol, 0, 1, r.scale) != 0) continue;
        const size_t corners = gfi->num_vertices_arr[f];
        r.corner_vertices.resize(corners);
        r.points.resize(3 * corners);
        for (size_t k = 0; k < corners; ++k) {
            r.corner_vertices[k] = corner_vertex(gfi, f, k);
            scaled(ga->vert_list[r.corner_vertices[k]], r.scale, &r.points[3 * k]);
        }
        // A face that touches itself is made of the triangles the ear clipping cuts it into;
        // fusing joins them again.
        r.triangles.clear();
        const bool touching = touches_itself(r.corner_vertices);
        if (touching)
            gcv_face_ear_cut(r.points, r.triangles);
        else
            for (size_t k = 0; k < corners; ++k) r.triangles.push_back(static_cast<int>(k));
        const size_t n = touching ? 3 : corners;
        for (size_t first = 0; first + n <= r.triangles.size(); first += n) {
            vertex **verts = r.slots + slot;
            slot += n;
            faceuse *fu = nmg_cface(s, verts, static_cast<int>(n));
            for (size_t k = 0; k < n; ++k)
                nmg_vertex_gv(verts[k], &r.points[3 * static_cast<size_t>(r.triangles[first + k])]);
            plane_t pl;
            const double area = nmg_loop_plane_area(reinterpret_cast<loopuse *>(fu->lu_hd.forw), pl);
            if (area >= 0.0) {
                nmg_face_g(fu, pl);
                nmg_face_bb(fu->f_p, r.tol);
                zu_ptbl_ins(&r.faces, fu);
            } else {
                if (verbose(ga)) {
                    zu_log(
                        "WARNING: Failed nmg_loop_plane_area for obj file face index (%zu), obj file "
                        "face grouping "
                        "name (%s), obj file face grouping index (%zu)\n",
                        gfi->obj_file_face_idx_arr[f] + 1, name_of(gfi), gfi->grouping_index + 1);
                    nmg_pr_fu_briefly(fu, "");
                }
                nmg_kfu(fu);
                ++killed;
            }
        }
    }
    return killed;
}

// Makes a closed solid of the shell's faces: fuses and glues them, marks the real edges,
// bounds the region, kills cracks and fixes the normals; false, with the reason logged, where
// no closed shell comes of them.
bool close_shell(NmgRun &r, nmgregion *region, shell *s) {
    const ga_t *ga = r.ga;
    gfi_t *gfi = r.gfi;
    step(r,
         "Running nmg_model_fuse on (%zu) faces from obj file face grouping name (%s), obj file "
         "face grouping "
         "index (%zu)\n",
         true);
    const int fused = nmg_model_fuse(r.m, &rt_vlfree, r.tol);
    step(r,
         "Completed nmg_model_fuse for obj file face grouping name (%s), obj file face grouping "
         "index (%zu)\n",
         false);
    if (very_verbose(ga))
        zu_log(
            "Fused (%d) entities in obj file face grouping name (%s), obj file face grouping index "
            "(%zu)\n",
            fused, name_of(gfi), gfi->grouping_index + 1);
    // Fusing may have merged faces away: the table holds the shell's faces as they are now.
    zu_ptbl_reset(&r.faces);
    for (zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw)
        if (reinterpret_cast<faceuse *>(fp)->orientation == OT_SAME) zu_ptbl_ins(&r.faces, fp);

    step(r,
         "Running nmg_gluefaces on (%zu) faces from obj file face grouping name (%s), obj file "
         "face grouping "
         "index (%zu)\n",
         true);
    nmg_gluefaces(reinterpret_cast<faceuse **>(r.faces.buffer), static_cast<int>(r.faces.count),
                  &rt_vlfree, r.tol);
    step(r,
         "Completed nmg_gluefaces for obj file face grouping name (%s), obj file face grouping "
         "index (%zu)\n",
         false);

    step(r,
         "Running nmg_mark_edges_real with approx (%zu) faces from obj file face grouping name "
         "(%s), obj file "
         "face grouping index (%zu)\n",
         true);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    step(r,
         "Completed nmg_mark_edges_real for obj file face grouping name (%s), obj file face "
         "grouping index "
         "(%zu)\n",
         false);

    step(r,
         "Running nmg_region_a with approx (%zu) faces from obj file face grouping name (%s), obj "
         "file face "
         "grouping index (%zu)\n",
         true);
    nmg_region_a(region, r.tol);
    step(r,
         "Completed nmg_region_a for obj file face grouping name (%s), obj file face grouping "
         "index (%zu)\n",
         false);

    step(r,
         "Running nmg_kill_cracks with approx (%zu) faces from obj file face grouping name (%s), "
         "obj file face "
         "grouping index (%zu)\n",
         true);
    if (nmg_kill_cracks(s)) {
        zu_log("Object %s has no faces\n", name_of(gfi));
        return false;
    }
    step(r,
         "Completed nmg_kill_cracks for obj file face grouping name (%s), obj file face grouping "
         "index (%zu)\n",
         false);

    step(r,
         "Running nmg_rebound with approx (%zu) faces from obj file face grouping name (%s), obj "
         "file face "
         "grouping index (%zu)\n",
         true);
    nmg_rebound(r.m, r.tol);
    step(r,
         "Completed nmg_rebound for obj file face grouping name (%s), obj file face grouping index "
         "(%zu)\n",
         false);

    step(r,
         "Running nmg_check_closed_shell with approx (%zu) faces from obj file face grouping name "
         "(%s), obj file "
         "face grouping index (%zu)\n",
         true);
    if (nmg_check_closed_shell(s, r.tol)) {
        if (verbose(ga))
            zu_log(
                "WARNING: Function nmg_check_closed_shell found no surface closure for obj file "
                "face grouping name "
                "(%s), obj file face grouping index (%zu)\n",
                name_of(gfi), gfi->grouping_index + 1);
        return false;
    }
    step(r,
         "Completed nmg_check_closed_shell for obj file face grouping name (%s), obj file face "
         "grouping index "
         "(%zu)\n",
         false);

    step(r,
         "Running nmg_fix_normals with approx (%zu) faces from obj file face grouping name (%s), "
         "obj file face "
         "grouping index (%zu)\n",
         true);
    nmg_fix_normals(s, &rt_vlfree, r.tol);
    step(r,
         "Completed nmg_fix_normals for obj file face grouping name (%s), obj file face grouping "
         "index (%zu)\n",
         false);
    return true;
}

// Writes the closed shell as the group's solid: an NMG solid or a BoT as the output mode asks.
void write_solid(NmgRun &r, shell *s) {
    gfi_t *gfi = r.gfi;
    if (r.nmg_output_mode == 2) {
        make_name(gfi->primitive_name, gfi, "n.c.s");
        step(r,
             "Running mk_nmg with approx (%zu) faces from obj file face grouping name (%s), obj "
             "file face "
             "grouping index (%zu)\n",
             true);
        // The database writer takes the model over.
        model *m = r.m;
        r.m = nullptr;
        if (mk_nmg(r.wdbp, zu_vls_cstr(gfi->primitive_name), m) < 0) {
            zu_log(
                "ERROR: Completed mk_nmg but FAILED for obj file face grouping name (%s), obj file "
                "face grouping "
                "index (%zu)\n",
                name_of(gfi), gfi->grouping_index + 1);
            return;
        }
        step(r,
             "Completed mk_nmg for obj file face grouping name (%s), obj file face grouping index "
             "(%zu)\n",
             false);
    } else {
        make_name(gfi->primitive_name, gfi, "v.c.s");
        step(r,
             "Running mk_bot_from_nmg with approx (%zu) faces from obj file face grouping name "
             "(%s), obj file "
             "face grouping index (%zu)\n",
             true);
        if (mk_bot_from_nmg(r.wdbp, zu_vls_cstr(gfi->primitive_name), s) < 0) {
            zu_log(
                "ERROR: Completed mk_bot_from_nmg but FAILED for obj file face grouping name (%s), "
                "obj file face "
                "grouping index (%zu)\n",
                name_of(gfi), gfi->grouping_index + 1);
            return;
        }
        step(r,
             "Completed mk_bot_from_nmg for obj file face grouping name (%s), obj file face "
             "grouping index "
             "(%zu)\n",
             false);
    }
    set_importer(zu_vls_cstr(gfi->primitive_name), r.wdbp);
}

void build_nmg(void *p) {
    auto &r = *static_cast<NmgRun *>(p);
    const ga_t *ga = r.ga;
    gfi_t *gfi = r.gfi;
    nmgregion *region = reinterpret_cast<nmgregion *>(r.m->r_hd.forw);
    shell *s = reinterpret_cast<shell *>(region->s_hd.forw);

    const size_t killed = add_faces(r, s);
    if (verbose(ga))
        zu_log(
            "Killed (%zu) faces in obj file face grouping name (%s), obj file face grouping index "
            "(%zu)\n",
            killed, name_of(gfi), gfi->grouping_index + 1);
    if (r.faces.count == 0) {
        if (verbose(ga))
            zu_log(
                "No faces in obj file face grouping name (%s), obj file face grouping index "
                "(%zu)\n",
                name_of(gfi), gfi->grouping_index + 1);
        return;
    }

    if (!close_shell(r, region, s)) return;
    write_solid(r, s);
}

}  // namespace

int output_to_nmg(const ga_t *ga, gfi_t *gfi, rt_wdb *wdbp, const zn_tol *tol, int nmg_output_mode,
                  double scale) {
    NmgRun r{ga, gfi, wdbp, tol, nmg_output_mode, scale, nmg_mm(), nullptr, {}};
    nmg_mrsv(r.m);
    r.slots =
        static_cast<vertex **>(zu_calloc(3 * gfi->tot_vertices + 1, sizeof(vertex *), "vertex slots"));
    zu_ptbl_init(&r.faces, 64, "faces");
    const bool ok = recovering(build_nmg, &r);
    if (!ok) {
        zu_log(
            "ERROR: caught nmg bomb for obj file face grouping name (%s), obj file face grouping "
            "index (%zu)\n",
            name_of(gfi), gfi->grouping_index + 1);
        nmg_debug = ga->nmg_debug_start;
    }
    release_model(r.m);
    zu_ptbl_free(&r.faces);
    zu_free(r.slots, "vertex slots");
    return ok ? 0 : 1;
}

int convert_via_nmg(const ga_t *ga, gfi_t *gfi, rt_wdb *wdbp, const zn_tol *tol,
                    const obj_read_options *opts) {
    const double scale = ga->gcv_options->scale_factor;
    if (output_to_nmg(ga, gfi, wdbp, tol, opts->nmg_output_mode, scale) == 0) return 0;
    if (!opts->continue_on_bomb) return 1;
    // The native conversion instead: vertices fused by the distance, normals ignored.
    fuse_vertex(ga, gfi, tol, 0, scale);
    for (size_t f = 0; f < gfi->num_faces; ++f) test_face(ga, gfi, f, tol, 0, 1, scale);
    const size_t open = test_closure(ga, gfi, opts->plot_open, tol, scale);
    output_to_bot(ga, gfi, wdbp, tol, 1, open ? opts->open_bot_output_mode : RT_BOT_SOLID,
                  opts->bot_orientation, scale, opts->plate_thickness);
    return 0;
}

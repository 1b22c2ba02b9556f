// The element handlers behind info and pick: vertex and face listings, and the vertex, edge or
// face of a BoT nearest a line given as six numbers or taken from the current view. Edge and
// face candidates come from an R-tree of element boxes that the line crosses.

#include <zg/box.h>
#include <zg/plane.h>
#include <zg/rtree/rtree.h>
#include <zg/tri.h>
#include <zv/view.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "bot_private.h"

namespace {

// Each handler hands its usage and purpose pair to bot_doc_request before it reads its other
// arguments. They share one convention for results: bad arguments, an unusable ray or an index out
// of range return 1 after a message, while a mesh with nothing to pick appends its message and
// still returns 0.
const char kInfoVUsage[] = "bot [options] <objname> info V [[index][index-index]]";
const char kInfoVPurpose[] = "3D vertex coordinates and associated normals";
const char kInfoFUsage[] = "bot [options] <objname> info F [[index][index-index]]";
const char kInfoFPurpose[] = "face vertex indices and v1->v2->v3 triangle structure";
const char kPickVUsage[] = "bot [options] <objname> pick V [--first] [px py pz dx dy dz]";
const char kPickVPurpose[] = "pick closest vertex to line";
const char kPickEUsage[] = "bot [options] <objname> pick E [--first] [px py pz dx dy dz]";
const char kPickEPurpose[] = "pick closest edge to line";
// There is no --first here because a face the line hits is already chosen by its smallest position
// along the line.
const char kPickFUsage[] = "bot [options] <objname> pick F [px py pz dx dy dz]";
const char kPickFPurpose[] = "pick closest face to line";
const char kSixValues[] = "need six values for point and direction, or no values to use viewport\n";

// Compared with the squared length in unitize, so the length itself may be off by about half of
// this. kZeroLen below is compared with the length, not its square.
constexpr double kUnitTol = 1.1920928955078125e-07;  // 2^-23
constexpr double kZeroLen = 2.220446049250313e-16;   // 2^-52

using ElementTree = zg::rtree::RTree<int, double, 3, 8, 4>;

// An element tree and the box of everything inserted into it.
struct PickTree {
    // The ids stored are the caller's own numbers: positions in the edge list for pick E, face
    // numbers for pick F.
    ElementTree tree;
    // The box starts inside out, so the first insert sets both corners whatever its coordinates
    // are. Until then lo is above hi, which is why pick_ray_query tests for an empty tree before
    // it uses the box.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};

    // Boxes that are not finite have no place in the tree: their element is never a candidate
    // of the search, only of the fallbacks.
    void insert(const double mn[3], const double mx[3], int id) {
        // The test comes before the tree and the box are touched. One infinite corner would
        // stretch lo and hi without limit, and the clipping in pick_ray_query would then have no
        // finite span to cut into pieces.
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(mn[k]) || !std::isfinite(mx[k])) return;
        tree.insert(mn, mx, id);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], mn[k]);
            hi[k] = std::max(hi[k], mx[k]);
        }
    }
};

// The numbers depend on each other: 2.5e-7 is 0.0005 squared and 0.999999 is 1 - 1e-6, so change
// them in pairs. The handlers for pick V and E repeat the 0.0005 as the slack of --first.
zn_tol default_tol() {
    return zn_tol{ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
}

// Scales v to length 1 in place: 0 0 2 has q = 4 and becomes 0 0 1. A vector already close to unit
// length keeps its exact values, and one with almost no length becomes zero, which bot_pick_ray
// then refuses.
void unitize(double v[3]) {
    const double q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (std::fabs(q - 1) < kUnitTol) return;
    const double len = std::sqrt(q);
    if (len < kZeroLen) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

// Does no range check, so the caller must know that v names a vertex of the mesh. The cast comes
// before the multiplication because 3 * v can overflow an int: 800000000 would give 2400000000.
const fastf_t *vertex(const rt_bot_internal *bot, int v) {
    return &bot->vertices[3 * static_cast<size_t>(v)];
}

// The diagonal of the vertices' box; 1 without vertices or for a tiny diagonal.
double pick_scale(const rt_bot_internal *bot) {
    // The result must not be zero: it sets how far a view ray starts from the view centre, the
    // padding of the edge boxes and the thickness given to flat faces. Vertices spanning 3 by 4 by
    // 0 give 5.
    if (bot->num_vertices == 0) return 1;
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = bot->vertices[k];
    for (size_t i = 1; i < bot->num_vertices; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], bot->vertices[3 * i + k]);
            hi[k] = std::max(hi[k], bot->vertices[3 * i + k]);
        }
    }
    const double d =
        std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                  (hi[2] - lo[2]) * (hi[2] - lo[2]));
    return d < 1e-77 ? 1 : d;
}

// Distance of x from the line point + t dir.
double line_distance(const double point[3], const double dir[3], const fastf_t *x) {
    const zn_tol tol = default_tol();
    fastf_t dist = 0;
    point_t pca;
    zg_dist_pnt3_line3(&dist, pca, point, dir, x, &tol);
    return dist;
}

// The position t of x along the line. It is a true length only because bot_pick_ray lets through
// unit directions alone, and it is negative for points behind the start.
double along(const double point[3], const double dir[3], const fastf_t *x) {
    return (x[0] - point[0]) * dir[0] + (x[1] - point[1]) * dir[1] + (x[2] - point[2]) * dir[2];
}

// Every element whose box the ray's line crosses, added to ids; the number added. The line is
// clipped to the box of the whole tree and walked in pieces, each piece's box searched in the
// tree, and each box found tested against the line.
size_t pick_ray_query(const PickTree &pt, const double start[3], const double inv[3],
                      std::set<int> &ids) {
    if (pt.tree.empty()) return 0;
    fastf_t tnear = 0, tfar = 0;
    if (!zg_isect_aabb_ray(&tnear, &tfar, start, inv, pt.lo, pt.hi)) return 0;
    double dir[3];
    // Recovers the direction from its inverses. The callers compute 1.0 / dir[k], so an axis the
    // line does not move along arrives as an infinity and has to become 0 again; multiplying with
    // the infinity would give NaN.
    for (int k = 0; k < 3; ++k) dir[k] = std::isfinite(inv[k]) && inv[k] != 0 ? 1.0 / inv[k] : 0;
    // With an infinite span the first piece would compute infinity times 0, which is NaN, so the
    // span is dropped to the start point instead.
    if (!std::isfinite(tnear) || !std::isfinite(tfar)) {
        tnear = 0;
        tfar = 0;
    }
    // The box around a whole diagonal line would cover most of the tree and return nearly every
    // element. Short pieces have boxes that stay close to the line. With tnear 2 and tfar 18,
    // piece 0 covers 2 to 3 and piece 15 covers 17 to 18.
    constexpr int kPieces = 16;
    size_t added = 0;
    for (int s = 0; s < kPieces; ++s) {
        const double t0 = tnear + (tfar - tnear) * s / kPieces;
        // The last piece takes tfar itself, so that rounding cannot leave a gap at the far end.
        const double t1 = s + 1 == kPieces ? tfar : tnear + (tfar - tnear) * (s + 1) / kPieces;
        double mn[3], mx[3];
        for (int k = 0; k < 3; ++k) {
            const double a = start[k] + dir[k] * t0, b = start[k] + dir[k] * t1;
            // Clamp to the tree's box: a parallel axis keeps the start's coordinate.
            mn[k] = std::max(pt.lo[k], std::min(a, b));
            mx[k] = std::min(pt.hi[k], std::max(a, b));
            if (dir[k] == 0) mn[k] = mx[k] = start[k];
            // Clamping can turn a range around when rounding puts a point just outside the tree's
            // box: with lo 0 and both ends at -1e-17, mn becomes 0 and mx stays at -1e-17. The
            // search needs mn not above mx.
            if (mn[k] > mx[k]) std::swap(mn[k], mx[k]);
        }
        pt.tree.search(mn, mx, [&](int id, const ElementTree::Rect &r) {
            fastf_t n = 0, f = 0;
            // An element can turn up in several pieces, so it counts only when the set did not
            // hold it yet. The box test is needed because a piece's box also overlaps elements
            // beside the line.
            if (zg_isect_aabb_ray(&n, &f, start, inv, r.min, r.max) && ids.insert(id).second)
                ++added;
            return true;
        });
    }
    return added;
}

// Checks the pick arguments after the row name: --first (when allowed), then none or six
// values. Returns false after the six-values message.
bool pick_arguments(bot_pick_context *pc, int argc, const char **argv, bool allow_first,
                    bool *first, int *nvals, const char ***vals) {
    int at = 1;
    *first = false;
    // The option is recognised only straight after the row name. For V --first 0 0 5 0 0 -1 the
    // values start at 2 and n is 6; with --first at the end it would count as a seventh value and
    // be refused.
    if (allow_first && argc > 1 && std::strcmp(argv[1], "--first") == 0) {
        *first = true;
        at = 2;
    }
    const int n = argc - at;
    if (n != 0 && n != 6) {
        zu_vls_printf(pc->vls, "%s", kSixValues);
        return false;
    }
    *nvals = n;
    *vals = argv + at;
    return true;
}

rt_bot_internal *pick_bot(bot_pick_context *pc) {
    return bot_mesh(pc->gb);
}

}  // namespace

// ---- The pick ray ----

int bot_pick_ray(struct bot_pick_context *pc, int argc, const char **argv, double point[3],
                 double dir[3], double scale) {
    if (argc == 6) {
        // The values are gathered in v first, so point and dir stay untouched when one of the six
        // is not a number.
        double v[6];
        for (int k = 0; k < 6; ++k) {
            char *end = nullptr;
            v[k] = std::strtod(argv[k], &end);
            // strtod leaves end at the start of the text when it converts nothing, which also
            // catches an empty argument.
            if (end == argv[k]) {
                zu_vls_printf(pc->vls, "invalid ray value: %s\n", argv[k]);
                return 1;
            }
        }
        for (int k = 0; k < 3; ++k) {
            point[k] = v[k];
            dir[k] = v[3 + k];
        }
        unitize(dir);
    } else {
        const zview *view = pc->gb->gedp->ged_current_view;
        if (!view) {
            zu_vls_printf(pc->vls, "no viewport available and no ray specified\n");
            return 1;
        }
        // The centre is the negated translation column of the view's matrix, and the third row of
        // the rotation, negated, is the direction of sight. The start is moved back against it by
        // the mesh's diagonal: with the centre at the origin, a third row of 0 0 1 and scale 5,
        // dir is 0 0 -1 and point is 0 0 5.
        const double centre[3] = {-view->gv_center[3], -view->gv_center[7], -view->gv_center[11]};
        for (int k = 0; k < 3; ++k) {
            dir[k] = -view->gv_rotation[8 + k];
            point[k] = centre[k] - scale * dir[k];
        }
    }
    // A direction of no length (or not a number) gives no line to measure against.
    const double q = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    // The comparison is negated so that NaN, which fails every comparison, is refused as well. The
    // limit is wider than kUnitTol, so a direction that unitize left alone still passes. View
    // directions are not unitized and depend on this test.
    if (!(std::fabs(q - 1) < 1e-6)) {
        zu_vls_printf(pc->vls, "invalid ray direction: %g %g %g\n", dir[0], dir[1], dir[2]);
        return 1;
    }
    return 0;
}

// ---- info V and F ----

int bot_info_v_cmd(void *ctx, int argc, const char **argv) {
    auto *ic = static_cast<bot_info_context *>(ctx);
    if (bot_doc_request(ic->vls, argc, argv, kInfoVUsage, kInfoVPurpose)) return 0;
    const rt_bot_internal *bot = ic->bot;
    bot_index_set indices;
    if (bot_parse_indices(indices, ic->vls, argc - 1, argv + 1)) return 1;
    // Only a call without index arguments lists the whole mesh.
    if (argc == 1)
        for (size_t i = 0; i < bot->num_vertices; ++i) indices.insert(static_cast<int>(i));
    // Normals are shown only if both arrays exist and are counted and the mesh is flagged as
    // having them; otherwise the faces are listed by number alone.
    const bool normals = bot->num_normals && bot->num_face_normals && bot->normals &&
                         bot->face_normals && (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS);
    for (int v : indices) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t. A bad index ends the command, but lines already written for earlier indices stay
        // in the output.
        if (v < 0 || static_cast<size_t>(v) >= bot->num_vertices) {
            zu_vls_printf(ic->vls, "vertex index %d out of range (0..%zu)\n", v,
                          bot->num_vertices - 1);
            return 1;
        }
        const fastf_t *p = vertex(bot, v);
        zu_vls_printf(ic->vls, "V[%d]: %g %g %g\n", v, p[0], p[1], p[2]);
        for (size_t f = 0; f < bot->num_faces; ++f) {
            // The first matching corner is enough, so a face that repeats a vertex is listed once:
            // face 4 4 7 gives corner 0 for vertex 4.
            int corner = -1;
            for (int k = 0; k < 3 && corner < 0; ++k)
                if (bot->faces[3 * f + k] == v) corner = k;
            if (corner < 0) continue;
            if (normals && f < bot->num_face_normals) {
                // The normal indices are laid out like the face indices, three per face in corner
                // order: face 2, corner 1 reads entry 7. An index outside the normals falls
                // through to the plain line below.
                const int n = bot->face_normals[3 * f + corner];
                if (n >= 0 && static_cast<size_t>(n) < bot->num_normals) {
                    const fastf_t *q = &bot->normals[3 * static_cast<size_t>(n)];
                    zu_vls_printf(ic->vls, "   F[%zu] normal: %g %g %g\n", f, q[0], q[1], q[2]);
                    continue;
                }
            }
            zu_vls_printf(ic->vls, "   F[%zu]\n", f);
        }
    }
    return 0;
}

int bot_info_f_cmd(void *ctx, int argc, const char **argv) {
    auto *ic = static_cast<bot_info_context *>(ctx);
    if (bot_doc_request(ic->vls, argc, argv, kInfoFUsage, kInfoFPurpose)) return 0;
    const rt_bot_internal *bot = ic->bot;
    bot_index_set indices;
    if (bot_parse_indices(indices, ic->vls, argc - 1, argv + 1)) return 1;
    if (argc == 1)
        for (size_t i = 0; i < bot->num_faces; ++i) indices.insert(static_cast<int>(i));
    for (int f : indices) {
        if (f < 0 || static_cast<size_t>(f) >= bot->num_faces) {
            zu_vls_printf(ic->vls, "face index %d out of range (0..%zu)\n", f, bot->num_faces - 1);
            return 1;
        }
        const int *fv = &bot->faces[3 * static_cast<size_t>(f)];
        // Shows the indices as stored, before any check against the vertex count, so a damaged
        // face can still be inspected.
        zu_vls_printf(ic->vls, "F[%d]: V[%d] -> V[%d] -> V[%d]\n", f, fv[0], fv[1], fv[2]);
        for (int k = 0; k < 3; ++k) {
            // A corner naming a vertex the mesh does not have shows no coordinates.
            if (fv[k] < 0 || static_cast<size_t>(fv[k]) >= bot->num_vertices) continue;
            const fastf_t *p = vertex(bot, fv[k]);
            zu_vls_printf(ic->vls, "   V[%d]: %g %g %g\n", fv[k], p[0], p[1], p[2]);
        }
    }
    return 0;
}

// ---- pick V, E and F ----

int bot_pick_v_cmd(void *ctx, int argc, const char **argv) {
    auto *pc = static_cast<bot_pick_context *>(ctx);
    if (bot_doc_request(pc->vls, argc, argv, kPickVUsage, kPickVPurpose)) return 0;
    bool first = false;
    int nvals = 0;
    const char **vals = nullptr;
    if (!pick_arguments(pc, argc, argv, true, &first, &nvals, &vals)) return 1;
    const rt_bot_internal *bot = pick_bot(pc);
    if (bot->num_vertices == 0) {
        zu_vls_printf(pc->vls, "BoT has no vertices\n");
        return 0;
    }
    double point[3], dir[3];
    if (bot_pick_ray(pc, nvals, vals, point, dir, pick_scale(bot))) return 1;

    int best = -1;
    double best_value = 0, min_dist = std::numeric_limits<double>::infinity();
    // The distances are kept because --first needs the overall minimum before it can tell which
    // vertices are close enough, and then goes over them again.
    std::vector<double> dist(bot->num_vertices);
    for (size_t i = 0; i < bot->num_vertices; ++i) {
        dist[i] = line_distance(point, dir, vertex(bot, static_cast<int>(i)));
        // A distance that is NaN never compares as smaller, so such a vertex cannot win; if all
        // are NaN, best stays -1 and the command reports that no vertex was found.
        if (dist[i] < min_dist) {
            min_dist = dist[i];
            best = static_cast<int>(i);
            best_value = dist[i];
        }
    }
    // Among the vertices within 0.0005 of the smallest distance, takes the one with the smallest
    // t. With distances 0, 0.0003 and 0.2 at t 9, 4 and 1, the plain pick is vertex 0 and --first
    // picks vertex 1. The value printed is then t instead of the distance.
    if (first && best >= 0) {
        best = -1;
        double best_t = 0;
        for (size_t i = 0; i < bot->num_vertices; ++i) {
            if (!(dist[i] <= min_dist + 0.0005)) continue;
            const double t = along(point, dir, vertex(bot, static_cast<int>(i)));
            if (best < 0 || t < best_t) {
                best = static_cast<int>(i);
                best_t = t;
            }
        }
        best_value = best_t;
    }
    if (best < 0) {
        zu_vls_printf(pc->vls, "no vertex found\n");
    } else if (pc->gb->verbosity) {
        zu_vls_printf(pc->vls, "V[%d]: %g\n", best, best_value);
    } else {
        zu_vls_printf(pc->vls, "%d\n", best);
    }
    return 0;
}

int bot_pick_e_cmd(void *ctx, int argc, const char **argv) {
    auto *pc = static_cast<bot_pick_context *>(ctx);
    if (bot_doc_request(pc->vls, argc, argv, kPickEUsage, kPickEPurpose)) return 0;
    bool first = false;
    int nvals = 0;
    const char **vals = nullptr;
    if (!pick_arguments(pc, argc, argv, true, &first, &nvals, &vals)) return 1;
    const rt_bot_internal *bot = pick_bot(pc);
    if (bot->num_faces == 0) {
        zu_vls_printf(pc->vls, "BoT has no faces\n");
        return 0;
    }
    const double scale = pick_scale(bot);
    double point[3], dir[3];
    if (bot_pick_ray(pc, nvals, vals, point, dir, scale)) return 1;

    // Each undirected edge once, numbered in the order first seen; faces naming a vertex the
    // mesh does not have give no edges.
    std::vector<std::pair<int, int>> edges;
    std::map<std::pair<int, int>, int> seen;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        if (!bot_face_in_range(bot, f)) continue;
        const int *fv = &bot->faces[3 * f];
        for (int k = 0; k < 3; ++k) {
            const int a = fv[k], b = fv[(k + 1) % 3];
            // Ordering the two ends makes both directions of an edge the same key. Faces 0 1 2 and
            // 2 1 3 give five edges, because 2-1 in the second face is already known as 1-2.
            const std::pair<int, int> e(std::min(a, b), std::max(a, b));
            if (seen.emplace(e, static_cast<int>(edges.size())).second) edges.push_back(e);
        }
    }
    if (edges.empty()) {
        zu_vls_printf(pc->vls, "no edge found\n");
        return 0;
    }
    PickTree pt;
    // The padding lets a line that passes near an edge without touching it still find candidates:
    // a tenth of the mesh's diagonal on every side, so 0.5 for a diagonal of 5.
    const double pad = 0.1 * scale;
    for (size_t e = 0; e < edges.size(); ++e) {
        const fastf_t *a = vertex(bot, edges[e].first), *b = vertex(bot, edges[e].second);
        double mn[3], mx[3];
        for (int k = 0; k < 3; ++k) {
            mn[k] = std::min(a[k], b[k]) - pad;
            mx[k] = std::max(a[k], b[k]) + pad;
        }
        pt.insert(mn, mx, static_cast<int>(e));
    }
    double inv[3];
    for (int k = 0; k < 3; ++k) inv[k] = 1.0 / dir[k];
    std::set<int> candidates;
    // When the line misses every padded box, all edges become candidates, including those the tree
    // refused, so a far-off line still gets an answer.
    if (pick_ray_query(pt, point, inv, candidates) == 0)
        for (size_t e = 0; e < edges.size(); ++e) candidates.insert(static_cast<int>(e));
    pt.tree.clear();

    const zn_tol tol = default_tol();
    std::vector<std::pair<double, double>> measured;  // (d, t) per candidate, in order
    std::vector<int> ids(candidates.begin(), candidates.end());
    double min_d = std::numeric_limits<double>::infinity();
    for (int e : ids) {
        const fastf_t *a = vertex(bot, edges[e].first), *b = vertex(bot, edges[e].second);
        fastf_t dist[2] = {0, 0};
        double d = 0, t = 0;
        // An edge of no length, or of coordinates that are not numbers, has no direction for the
        // line-segment distance: it is measured like an edge parallel to the ray.
        const double ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
        const double elen = std::sqrt(ex * ex + ey * ey + ez * ez);
        const bool segment = std::isfinite(elen) && elen > 1e-77;
        if (!segment || zg_dist_line3_lseg3(dist, point, dir, a, b, &tol) == -2) {
            // Without a usable closest point on the segment, the distance is taken from one end
            // and the position from the midpoint.
            d = line_distance(point, dir, a);
            const double mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
            t = along(point, dir, mid);
        } else {
            t = dist[0];
            // Keeps the point on the edge between its ends. Should dist[1] be 1.5, s becomes 1 and
            // the gap is measured to b, not to a point beyond it.
            const double s = std::min(1.0, std::max(0.0, dist[1]));
            double gap = 0;
            for (int k = 0; k < 3; ++k) {
                const double on_ray = point[k] + t * dir[k];
                const double on_edge = a[k] + s * (b[k] - a[k]);
                gap += (on_ray - on_edge) * (on_ray - on_edge);
            }
            d = std::sqrt(gap);
        }
        measured.emplace_back(d, t);
        if (d < min_d) min_d = d;
    }
    int best = -1;
    double best_key = 0;
    // c and best are positions in ids and measured, not edge numbers; ids[best] leads back to the
    // edge.
    for (size_t c = 0; c < ids.size(); ++c) {
        const double d = measured[c].first, t = measured[c].second;
        if (first) {
            if (!(d <= min_d + 0.0005)) continue;
            if (best < 0 || t < best_key) {
                best = static_cast<int>(c);
                best_key = t;
            }
        } else if (best < 0 ? d == min_d : d < best_key) {
            best = static_cast<int>(c);
            best_key = d;
        }
    }
    if (best < 0) {
        zu_vls_printf(pc->vls, "no edge found\n");
        return 0;
    }
    const std::pair<int, int> &e = edges[ids[best]];
    if (pc->gb->verbosity)
        zu_vls_printf(pc->vls, "E[%d %d]: %g\n", e.first, e.second, min_d);
    else
        zu_vls_printf(pc->vls, "%d %d\n", e.first, e.second);
    return 0;
}

int bot_pick_f_cmd(void *ctx, int argc, const char **argv) {
    auto *pc = static_cast<bot_pick_context *>(ctx);
    if (bot_doc_request(pc->vls, argc, argv, kPickFUsage, kPickFPurpose)) return 0;
    if (argc != 1 && argc != 7) {
        zu_vls_printf(pc->vls, "%s", kSixValues);
        return 1;
    }
    const rt_bot_internal *bot = pick_bot(pc);
    if (bot->num_faces == 0) {
        zu_vls_printf(pc->vls, "BoT has no faces\n");
        return 0;
    }
    const double scale = pick_scale(bot);
    double point[3], dir[3];
    if (bot_pick_ray(pc, argc - 1, argv + 1, point, dir, scale)) return 1;

    PickTree pt;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        if (!bot_face_in_range(bot, f)) continue;
        const int *fv = &bot->faces[3 * f];
        double mn[3], mx[3];
        for (int k = 0; k < 3; ++k) {
            mn[k] = mx[k] = vertex(bot, fv[0])[k];
            for (int c = 1; c < 3; ++c) {
                mn[k] = std::min(mn[k], vertex(bot, fv[c])[k]);
                mx[k] = std::max(mx[k], vertex(bot, fv[c])[k]);
            }
            // Each side grows by a tenth of the face's extent on that axis, and a flat axis gets a
            // thin margin so the box has some thickness. For a single triangle spanning 3 by 4 by
            // 0 the scale is 5, and the box runs from -0.3 to 3.3, -0.4 to 4.4 and -0.0005 to
            // 0.0005 when its low corner is the origin.
            double grow = 0.1 * (mx[k] - mn[k]);
            if (grow < 1e-77) grow = 1e-4 * scale;
            mn[k] -= grow;
            mx[k] += grow;
        }
        pt.insert(mn, mx, static_cast<int>(f));
    }
    double inv[3];
    for (int k = 0; k < 3; ++k) inv[k] = 1.0 / dir[k];
    std::set<int> candidates;
    pick_ray_query(pt, point, inv, candidates);
    pt.tree.clear();
    // Unlike pick E there is no fallback to the whole mesh: a line that crosses no face box picks
    // nothing.
    if (candidates.empty()) {
        zu_vls_printf(pc->vls, "no nearby faces found\n");
        return 0;
    }

    int best = -1;
    double best_value = 0;
    for (int f : candidates) {
        const int *fv = &bot->faces[3 * static_cast<size_t>(f)];
        point_t hit;
        if (!zg_isect_tri_ray(point, dir, vertex(bot, fv[0]), vertex(bot, fv[1]),
                              vertex(bot, fv[2]), hit))
            continue;
        const double t = along(point, dir, hit);
        // The smallest t wins, and a tie stays with the lower face number because the set is
        // walked in ascending order.
        if (best < 0 || t < best_value) {
            best = f;
            best_value = t;
        }
    }
    // The line crossed boxes but no triangle, so the candidate with the nearest centroid is taken.
    // best_value now holds a distance and no longer a position along the line. The candidates are
    // not empty here and the first is accepted outright, so best is a valid face when it is
    // printed.
    if (best < 0) {
        for (int f : candidates) {
            const int *fv = &bot->faces[3 * static_cast<size_t>(f)];
            double centroid[3];
            for (int k = 0; k < 3; ++k)
                centroid[k] =
                    (vertex(bot, fv[0])[k] + vertex(bot, fv[1])[k] + vertex(bot, fv[2])[k]) / 3;
            const double d = line_distance(point, dir, centroid);
            if (best < 0 || d < best_value) {
                best = f;
                best_value = d;
            }
        }
    }
    if (pc->gb->verbosity)
        zu_vls_printf(pc->vls, "F[%d]: %g\n", best, best_value);
    else
        zu_vls_printf(pc->vls, "%d\n", best);
    return 0;
}

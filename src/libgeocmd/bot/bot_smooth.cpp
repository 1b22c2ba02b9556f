// The bot subcommand "smooth": Jacobi-style Laplacian (C0) or bi-Laplacian (C1) smoothing with
// uniform weights, in single precision, with boundary vertices held fixed and the move limited
// along the vertex normal by an optional error bound. The result is a new solid mesh.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bot_edit.h"

namespace {

const char kUsage[] = "bot [options] smooth [smooth_options] <objname> [output_name]";
const char kPurpose[] = "Smooth the BoT using Jacobi Laplace smoothing";

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Sets each N to the unit normal of the faces around its vertex. The cross product is as long as
// twice the triangle's area and is added without normalising, so larger faces weigh more: legs of
// 2 and 3 at a right angle add a vector of length 6. N must have the size of P, and F may hold
// only valid indices.
void vertex_normals(std::vector<V3> &N, const std::vector<V3> &P, const std::vector<int> &F) {
    for (V3 &n : N) n = {};
    for (size_t f = 0; f + 2 < F.size(); f += 3) {
        const V3 p0 = P[F[f]], p1 = P[F[f + 1]], p2 = P[F[f + 2]];
        const V3 n = cross(p1 - p0, p2 - p0);
        for (int k = 0; k < 3; ++k) N[F[f + k]] = N[F[f + k]] + n;
    }
    for (V3 &n : N) {
        const float len = std::sqrt(dot(n, n));
        if (len > 1e-12f) n = (1.0f / len) * n;
    }
}

}  // namespace

// Returns a new mesh with the same faces and moved vertices, owned by the caller, or null with a
// warning in the result text. Each iteration computes all targets Q from the old P, then moves P,
// then refreshes the normals. The input isn't modified.
struct rt_bot_internal *bot_smooth_jacobi(struct ged *gedp, const struct rt_bot_internal *bot,
                                          int direction, int continuity, int iterations,
                                          double local_error, double abs_error) {
    if (bot) RT_BOT_CK_MAGIC(bot);
    if (!bot || bot->num_vertices == 0 || bot->num_faces == 0 || iterations < 1 ||
        !bot_faces_in_range(bot)) {
        zu_vls_printf(gedp->ged_result, "WARNING: BoT smoothing failed.\n");
        return nullptr;
    }
    const size_t nv = bot->num_vertices;
    std::vector<V3> P(nv);
    for (size_t i = 0; i < nv; ++i)
        P[i] = {static_cast<float>(bot->vertices[3 * i]), static_cast<float>(bot->vertices[3 * i + 1]),
                static_cast<float>(bot->vertices[3 * i + 2])};
    const std::vector<int> F(bot->faces, bot->faces + 3 * bot->num_faces);

    std::map<std::pair<int, int>, size_t> half_edges;
    std::vector<std::vector<int>> adj(nv);
    // An inner edge is met from both of its faces, so a neighbour already listed is skipped; the
    // weight below is one over the list's size and depends on each being there once.
    auto add_neighbour = [&](int a, int b) {
        for (int x : adj[a])
            if (x == b) return;
        adj[a].push_back(b);
    };
    for (size_t f = 0; f < bot->num_faces; ++f) {
        const int *c = &F[3 * f];
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            half_edges[{a, b}] = f;
            add_neighbour(a, b);
            add_neighbour(b, a);
        }
    }
    // A second pass is needed because the opposite half-edge may come from a later face. With no
    // opposite, both ends are held fixed: a lone triangle has none, so its vertices stay put.
    // Faces (0, 1, 2) and (0, 1, 3) run along 0-1 in the same direction, which also fixes 0 and 1.
    std::vector<bool> boundary(nv, false);
    for (size_t f = 0; f < bot->num_faces; ++f) {
        const int *c = &F[3 * f];
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            if (!half_edges.count({b, a})) boundary[a] = boundary[b] = true;
        }
    }
    std::vector<V3> N(nv);
    vertex_normals(N, P, F);

    // Negative means no limit. An absolute error wins over a local one, which is a fraction of the
    // bounding box diagonal: 0.01 on a 3 by 4 by 12 box with diagonal 13 gives g = 0.13.
    float g = -1;
    if (abs_error > 0) {
        g = static_cast<float>(abs_error);
    } else if (local_error > 0) {
        V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const V3 &p : P) {
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        const V3 diag = hi - lo;
        g = static_cast<float>(local_error) * std::sqrt(dot(diag, diag));
    }
    std::vector<float> w(nv, 0.0f);
    for (size_t i = 0; i < nv; ++i)
        if (!adj[i].empty()) w[i] = 1.0f / static_cast<float>(adj[i].size());

    std::vector<V3> Q(nv), U(nv);
    for (int it = 0; it < iterations; ++it) {
        if (continuity == 0) {
            for (size_t k = 0; k < nv; ++k) {
                if (boundary[k]) {
                    Q[k] = P[k];
                    continue;
                }
                V3 sum;
                for (int n : adj[k]) sum = sum + P[n];
                // Goes half of the way to the neighbours' average: from x = 4 with an average of 2
                // the target is 4 + 0.5 * (2 - 4) = 3.
                Q[k] = P[k] + 0.5f * (w[k] * sum - P[k]);
            }
        } else if (continuity == 1) {
            // U is the offset of a vertex from its neighbours' average. It is computed for
            // boundary vertices too, as inner vertices read their neighbours' U below.
            for (size_t j = 0; j < nv; ++j) {
                V3 sum;
                for (int n : adj[j]) sum = sum + P[n];
                U[j] = P[j] - w[j] * sum;
            }
            for (size_t k = 0; k < nv; ++k) {
                if (boundary[k]) {
                    Q[k] = P[k];
                    continue;
                }
                V3 su;
                float s = 0;
                for (int n : adj[k]) {
                    su = su + U[n];
                    s += w[n] + 1.0f;
                }
                // s ends up as 1 plus the mean weight of the neighbours, which is the vertex's own
                // share in the offset applied twice. With six neighbours that have six each, it is
                // 6 * (1/6 + 1) * 1/6 = 7/6, so D is scaled by 6/7.
                s *= w[k];
                V3 D = U[k] - w[k] * su;
                if (std::fabs(s) > 1e-12f) D = (1.0f / s) * D;
                Q[k] = P[k] - 0.25f * D;
            }
        } else {
            // Any other continuity value gives no move at all, and a mesh that is unchanged apart
            // from float rounding is still returned.
            Q = P;
        }
        // h is the length of the move along the vertex normal. Direction 1 keeps just that part, 0
        // removes it, and any other value keeps both.
        for (size_t j = 0; j < nv; ++j) {
            if (boundary[j]) continue;
            const V3 n = N[j];
            V3 m = Q[j] - P[j];
            const float h = dot(m, n);
            if (direction == 1)
                m = h * n;
            else if (direction == 0)
                m = m - h * n;
            const float e = std::fabs(dot(m, n));
            // Shrinks the whole move, not just its normal part: e = 0.4 with g = 0.1 scales m by
            // 0.25. After a tangential move e is about 0, so the limit matters for the other
            // directions. It holds per iteration, so three passes at 0.1 can add up to 0.3.
            if (g > 0 && e > g) m = (g / e) * m;
            P[j] = P[j] + m;
        }
        vertex_normals(N, P, F);
    }

    std::vector<fastf_t> verts(3 * nv);
    for (size_t i = 0; i < nv; ++i) {
        verts[3 * i] = P[i].x;
        verts[3 * i + 1] = P[i].y;
        verts[3 * i + 2] = P[i].z;
    }
    // The result is solid and unoriented whatever the input was. verts ends with this function, so
    // the new mesh needs its own copy.
    return bot_edit_new_mesh(RT_BOT_SOLID, RT_BOT_UNORIENTED, nv, verts.data(), bot->num_faces,
                             bot->faces);
}

int bot_smooth_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kUsage, kPurpose)) return 0;

    int help = 0, continuity = 1, direction = 0, iterations = 3;
    fastf_t local_error = 0, abs_error = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"c", "continuity", "#", zu_opt_int, &continuity,
         "C0 (0) or C1 (1) continuity (default C1)"},
        {"d", "direction", "#", zu_opt_int, &direction, "Tangential (0), Normal (1) or both (2)"},
        {"e", "max-local-error", "#", zu_opt_fastf_t, &local_error, "Maximum local error"},
        {"E", "max-abs-error", "#", zu_opt_fastf_t, &abs_error, "Maximum absolute error"},
        {"I", "iterations", "#", zu_opt_int, &iterations, "Number of times to apply smoothing"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (help || n <= 0) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Usage: %s [options] input_bot [output_name]\n", "bot smooth");
        char *text = zu_opt_describe(d, nullptr);
        zu_vls_printf(out, "Options:\n%s\n", text ? text : "");
        if (text) zu_free(text, "options");
        zu_vls_printf(out, "Available continuity options are:\n");
        zu_vls_printf(out, "    0 (C0: shape is continuous, but not the tangent)\n");
        zu_vls_printf(out, "    1 (C1: shape and tangent are continuous - default)\n\n");
        zu_vls_printf(out, "Available component direction options are:\n");
        zu_vls_printf(out, "    0 (smooth in tangential direction - default)\n");
        zu_vls_printf(out, "    1 (smooth in normal direction)\n");
        zu_vls_printf(out, "    2 (smooth in both tangential and normal direction)\n");
        return 2;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    if (bot_load_object(gb, words[0])) return 1;
    // Without a second word, an object "hull" is written to "hull-out_smooth.bot". The name is
    // checked before smoothing, so a taken one costs no computation.
    const std::string oname = n >= 2 ? std::string(words[1]) : gb->solid_name + "-out_smooth.bot";
    if (db_lookup(gedp->dbip, oname.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", oname.c_str());
        return 1;
    }
    struct rt_bot_internal *bot = bot_mesh(gb);
    zu_log("INPUT BoT has %zu vertices and %zu faces\n", bot->num_vertices, bot->num_faces);
    struct rt_bot_internal *res =
        bot_smooth_jacobi(gedp, bot, direction, continuity, iterations, local_error, abs_error);
    if (!res) return 1;
    zu_log("OUTPUT BoT has %zu vertices and %zu faces\n", res->num_vertices, res->num_faces);
    return bot_edit_write_new(gedp->dbip, oname.c_str(), res) ? 1 : 0;
}

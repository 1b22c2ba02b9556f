// Edge-collapse decimation of a BoT bounded by a chord error, a normal error and an edge length,
// all measured against the input mesh.

#include <math.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <initializer_list>

namespace {

// A vertex with more changed faces than this is never removed.
constexpr int kMaxChangedFaces = 128;

struct Limits {
    bool chord_on;
    double max_chord;
    bool normal_on;
    double min_cos;
    bool length_on;
    double min_len_sq;
};

// The decimation state: the working copy of the face indices (deleted faces hold -1) and the
// per-vertex edge chains of bot_edge_table, kept up to date through every collapse.
struct Work {
    const rt_bot_internal *bot;
    int *faces;
    size_t num_faces;
    bot_edge **edges;
    size_t num_vertices;
};

bool face_has(const int *f, int v) {
    return f[0] == v || f[1] == v || f[2] == v;
}

// Unit normal of the triangle a, b, c (zero for a degenerate one).
void face_normal(vect_t n, const rt_bot_internal *bot, int a, int b, int c) {
    const fastf_t *pa = &bot->vertices[3 * a], *pb = &bot->vertices[3 * b],
                  *pc = &bot->vertices[3 * c];
    vect_t ab, ac;
    VSUB2(ab, pb, pa);
    VSUB2(ac, pc, pa);
    VCROSS(n, ab, ac);
    VUNITIZE(n);
}

// Every edge at vertex r is shared by at least two faces.
bool interior_vertex(const Work &w, int r) {
    for (size_t lo = 0; lo < w.num_vertices; lo++) {
        for (const bot_edge *e = w.edges[lo]; e; e = e->next) {
            if (((int)lo == r || e->other == r) && e->uses < 2) return false;
        }
    }
    return true;
}

// Whether vertex r may be removed into vertex k; on acceptance *fa and *fb are the faces that
// hold both and disappear.
bool can_collapse(const Work &w, const Limits &lim, int r, int k, size_t *fa, size_t *fb) {
    if (r == -1 || k == -1) return false;
    size_t changed[kMaxChangedFaces];
    int num_changed = 0;
    int shared = 0;
    for (size_t f = 0; f < w.num_faces; f++) {
        const int *fv = &w.faces[3 * f];
        if (!face_has(fv, r)) continue;
        if (face_has(fv, k)) {
            if (shared++ == 0)
                *fa = f;
            else
                *fb = f;
            continue;
        }
        if (num_changed == kMaxChangedFaces - 1) return false;
        changed[num_changed++] = f;
    }
    if (shared < 2 || num_changed == 0) return false;

    const rt_bot_internal *bot = w.bot;
    if ((bot->bot_mode == RT_BOT_SURFACE || bot->bot_mode == RT_BOT_PLATE) &&
        !interior_vertex(w, r))
        return false;

    const fastf_t *pr = &bot->vertices[3 * r], *pk = &bot->vertices[3 * k];
    if (lim.length_on) {
        vect_t d;
        VSUB2(d, pr, pk);
        if (MAGSQ(d) > lim.min_len_sq) return false;
    }
    if (!lim.chord_on && !lim.normal_on) return true;

    for (int i = 0; i < num_changed; i++) {
        const size_t f = changed[i];
        const int *orig = &bot->faces[3 * f];
        int nv[3];
        for (int j = 0; j < 3; j++) nv[j] = w.faces[3 * f + j] == r ? k : w.faces[3 * f + j];
        vect_t n_old, n_new;
        face_normal(n_old, bot, orig[0], orig[1], orig[2]);
        face_normal(n_new, bot, nv[0], nv[1], nv[2]);
        if (lim.normal_on && VDOT(n_new, n_old) < lim.min_cos) return false;
        if (lim.chord_on) {
            double dist = fabs(VDOT(n_new, pr) - VDOT(n_new, &bot->vertices[3 * nv[0]]));
            if (dist > lim.max_chord) return false;
        }
    }
    return true;
}

void append_edge(bot_edge **head, bot_edge *e) {
    e->next = nullptr;
    while (*head) head = &(*head)->next;
    *head = e;
}

// Unlinks and frees the edge a-b when its use count drops to zero.
void drop_use(Work &w, int a, int b) {
    int lo = a < b ? a : b, hi = a < b ? b : a;
    for (bot_edge **link = &w.edges[lo]; *link; link = &(*link)->next) {
        if ((*link)->other != hi) continue;
        bot_edge *e = *link;
        if (e->uses > 0) e->uses--;
        if (e->uses == 0) {
            *link = e->next;
            zu_free(e, "struct bot_edge");
        }
        return;
    }
}

// Files edge record e as the edge a-b: merged into an existing record (one more use) or appended
// to the chain of the lower end; the degenerate edge a-a is released.
void refile_edge(Work &w, bot_edge *e, int a, int b) {
    if (a == b) {
        zu_free(e, "struct bot_edge");
        return;
    }
    int lo = a < b ? a : b, hi = a < b ? b : a;
    for (bot_edge *o = w.edges[lo]; o; o = o->next) {
        if (o->other == hi) {
            o->uses++;
            zu_free(e, "struct bot_edge");
            return;
        }
    }
    e->other = hi;
    append_edge(&w.edges[lo], e);
}

// Removes vertex r into vertex k; faces fa and fb disappear.
void collapse(Work &w, int r, int k, size_t fa, size_t fb) {
    // The sides of the two vanishing faces lose one use each.
    for (size_t f : {fa, fb}) {
        const int *fv = &w.faces[3 * f];
        for (int s = 0; s < 3; s++) drop_use(w, fv[s], fv[(s + 1) % 3]);
    }
    for (int j = 0; j < 3; j++) w.faces[3 * fa + j] = w.faces[3 * fb + j] = -1;
    for (size_t i = 0; i < 3 * w.num_faces; i++)
        if (w.faces[i] == r) w.faces[i] = k;

    // r's own chain moves to k.
    bot_edge *e = w.edges[r];
    w.edges[r] = nullptr;
    while (e) {
        bot_edge *next = e->next;
        refile_edge(w, e, k, e->other);
        e = next;
    }
    // Records of other chains that end at r now end at k.
    for (size_t lo = 0; lo < w.num_vertices; lo++) {
        bot_edge **link = &w.edges[lo];
        while (*link) {
            bot_edge *cur = *link;
            if (cur->other != r) {
                link = &cur->next;
                continue;
            }
            *link = cur->next;
            refile_edge(w, cur, (int)lo, k);
        }
    }
}

// Keeps entry i of a per-face array when face i survives (keep[i]); the new length is kept.
template <typename T>
void compact_per_face(T *arr, const bool *keep, size_t n, size_t stride) {
    size_t out = 0;
    for (size_t i = 0; i < n; i++) {
        if (!keep[i]) continue;
        if (out != i) memmove(&arr[stride * out], &arr[stride * i], stride * sizeof(T));
        out++;
    }
}

// The per-face arrays follow the faces that survive, so that each face keeps its own thickness,
// face mode, corner normals and texture corners.
void compact_face_arrays(rt_bot_internal *bot, const bool *keep, size_t new_count) {
    const size_t old_count = bot->num_faces;
    if (bot->thickness) compact_per_face(bot->thickness, keep, old_count, 1);
    if (bot->face_mode) {
        struct zu_bitv *nv = zu_bitv_new(new_count ? new_count : 1);
        size_t out = 0, len = zu_bitv_length(bot->face_mode);
        for (size_t i = 0; i < old_count; i++) {
            if (!keep[i]) continue;
            if (i < len && zu_bitv_test(bot->face_mode, i)) zu_bitv_set(nv, out);
            out++;
        }
        zu_bitv_free(bot->face_mode);
        bot->face_mode = nv;
    }
    if (bot->face_normals && bot->num_face_normals == old_count) {
        compact_per_face(bot->face_normals, keep, old_count, 3);
        bot->num_face_normals = new_count;
    }
    if (bot->face_uvs && bot->num_face_uvs == old_count) {
        compact_per_face(bot->face_uvs, keep, old_count, 3);
        bot->num_face_uvs = new_count;
    }
}

}  // namespace

extern "C" int rt_bot_decimate(struct rt_bot_internal *bot, fastf_t max_chord_error,
                               fastf_t max_normal_error, fastf_t min_edge_length) {
    RT_BOT_CK_MAGIC(bot);

    // A face naming a vertex that does not exist cannot be measured; the mesh is left alone.
    for (size_t i = 0; i < 3 * bot->num_faces; i++) {
        if (bot->faces[i] < 0 || (size_t)bot->faces[i] >= bot->num_vertices) {
            zu_log("rt_bot_decimate: face %zu names vertex %d of %zu\n", i / 3, bot->faces[i],
                   bot->num_vertices);
            return -1;
        }
    }

    Limits lim;
    lim.chord_on = max_chord_error > -1.0;
    lim.max_chord = max_chord_error;
    lim.normal_on = max_normal_error > -1.0;
    lim.min_cos = lim.normal_on ? cos(max_normal_error * M_PI / 180.0) : 0.0;
    lim.length_on = min_edge_length > 1e-77;
    lim.min_len_sq = lim.length_on ? min_edge_length * min_edge_length : 0.0;

    Work w;
    w.bot = bot;
    w.num_faces = bot->num_faces;
    w.num_vertices = bot->num_vertices;
    w.faces = static_cast<int *>(
        zu_malloc((w.num_faces ? 3 * w.num_faces : 1) * sizeof(int), "rt_bot_decimate faces"));
    if (w.num_faces) memcpy(w.faces, bot->faces, 3 * w.num_faces * sizeof(int));
    const size_t edge_count = (size_t)bot_edge_table(bot, &w.edges);

    // Passes of at most one collapse per vertex, until a pass collapses nothing.
    size_t face_count = bot->num_faces;
    size_t deleted = 0;
    bool progress = true;
    while (progress) {
        progress = false;
        for (size_t i = 0; i < w.num_vertices; i++) {
            for (const bot_edge *e = w.edges[i]; e && face_count >= 5; e = e->next) {
                int a = (int)i, b = e->other;
                size_t fa = 0, fb = 0;
                int r, k;
                if (can_collapse(w, lim, a, b, &fa, &fb)) {
                    r = a, k = b;
                } else if (can_collapse(w, lim, b, a, &fa, &fb)) {
                    r = b, k = a;
                } else {
                    continue;
                }
                collapse(w, r, k, fa, fb);
                face_count -= 2;
                deleted++;
                progress = true;
                break;
            }
        }
    }
    bot_edge_table_free(w.edges, w.num_vertices);

    // Squeeze out the deleted faces.
    bool *keep = static_cast<bool *>(
        zu_calloc(w.num_faces ? w.num_faces : 1, sizeof(bool), "rt_bot_decimate keep"));
    size_t kept = 0;
    for (size_t f = 0; f < w.num_faces; f++) {
        const int *fv = &w.faces[3 * f];
        bool live = fv[0] != -1 || fv[1] != -1 || fv[2] != -1;
        keep[f] = live;
        for (int j = 0; j < 3; j++)
            if (fv[j] != -1) w.faces[kept++] = fv[j];
    }
    if (kept % 3 != 0) {
        zu_log("rt_bot_decimate: face vertices count is not a multiple of 3!!\n");
        zu_free(keep, "rt_bot_decimate keep");
        zu_free(w.faces, "rt_bot_decimate faces");
        return -1;
    }

    zu_log("original face count = %zu, edge count = %zu\n", bot->num_faces, edge_count);
    zu_log("\tedges deleted = %zu\n", deleted);
    zu_log("\tnew face_count = %zu\n", face_count);

    if (face_count != kept / 3) {
        zu_log("rt_bot_decimate: Face count is confused!!\n");
        zu_free(keep, "rt_bot_decimate keep");
        zu_free(w.faces, "rt_bot_decimate faces");
        return -2;
    }

    compact_face_arrays(bot, keep, face_count);
    zu_free(keep, "rt_bot_decimate keep");
    if (bot->faces) zu_free(bot->faces, "BOT faces");
    if (face_count) {
        bot->faces =
            static_cast<int *>(zu_realloc(w.faces, 3 * face_count * sizeof(int), "BOT faces"));
    } else {
        zu_free(w.faces, "rt_bot_decimate faces");
        bot->faces = nullptr;
    }
    bot->num_faces = face_count;
    rt_bot_condense(bot);
    return (int)deleted;
}

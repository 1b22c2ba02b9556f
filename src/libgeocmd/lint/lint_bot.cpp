// The ray-traced checks of a closed solid BoT: one ray per face per check, shot against the
// mesh itself on every processor, finding faces whose inward ray misses, zero-thickness slabs,
// faces lying on other faces, and faces behind which an inward ray first crosses empty space.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <tracer/prim/bot.h>
#include <tracer/shoot.h>
#include <zg/tri.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zv/vlist.h>

#include "lint_private.h"

using nlohmann::json;

namespace {

using FaceSet = std::unordered_set<uint32_t>;

// Has to stay above kOffset: a ray starts 1e-39 off its own face, so the entry through that face
// falls inside this 2e-39 window.
constexpr fastf_t kOnSurface = 2e-39;    // an entry this close counts as the ray's origin
constexpr fastf_t kOffset = 1e-39;       // the ray's start off the face's centroid
constexpr fastf_t kThin = 1.1920928955078125e-07;  // 2^-23: a slab at most this thick is thin

FaceSet new_face_set() {
    FaceSet s;
    s.max_load_factor(1.0f);
    return s;
}

}  // namespace

/// The shooting state of one worker.
struct lint_shot_ctx {
    json errors;  ///< null, or {"errors": [error records]}
    // Set before each shot, because the callbacks have no other way to tell which face the ray
    // started from.
    int64_t current_face = -1;
    fastf_t tol = 0;
    const lint_data *ld = nullptr;
    // Its a_uptr points back to the context that contains it, so a context must not be copied or
    // moved once it is set up.
    struct application ap {};
    struct rt_bot_internal *bot = nullptr;
    // One set shared by all workers. It is changed between checks and just read while rays are
    // being shot.
    const FaceSet *skip = nullptr;
    std::string name;
    // Keeps growing over all four checks, unlike errors, which is emptied after each; the plot
    // draws from it at the end.
    FaceSet bad_faces = new_face_set();
};

/// One worker's slot: its instance, resource, face range and context.
struct lint_bot_worker {
    struct rt_i *rtip = nullptr;
    struct resource *resp = nullptr;
    // A half-open range: end itself is not shot.
    uint32_t start = 0, end = 0;
    int flip = 0;
    lint_shot_ctx *ctx = nullptr;
};

namespace {

json point_json(const fastf_t *p) {
    // Large enough for any finite double: at most 309 digits before the point, 17 after it, the
    // point and a sign make 328 characters.
    char buf[3][512];
    for (int k = 0; k < 3; k++) std::snprintf(buf[k], sizeof(buf[k]), "%.17f", p[k]);
    return {{"X", buf[0]}, {"Y", buf[1]}, {"Z", buf[2]}};
}

json face_json(const struct rt_bot_internal *bot, int64_t face) {
    json f;
    f["face_index"] = face;
    vect_t n = {0, 0, 0};
    const fastf_t zero[3] = {0, 0, 0};
    // The normal's function also checks the vertex indices, so the mesh is read just when it
    // succeeds; otherwise the corners and the normal are written as zeros.
    const bool in_range = face >= 0 && lint_face_normal(bot, static_cast<size_t>(face), n);
    for (int k = 0; k < 3; k++) {
        const char *key = k == 0 ? "V0" : k == 1 ? "V1" : "V2";
        f[key] = point_json(in_range ? &bot->vertices[3 * bot->faces[3 * face + k]] : zero);
    }
    f["N"] = point_json(n);
    return f;
}

// Appends an error record, with the ray and the faces when the verbosity asks for them.
void record_error(lint_shot_ctx *ctx, json rec, std::initializer_list<int64_t> tris) {
    if (ctx->ld->verbosity > 1) {
        rec["ray"] = json::array({json{{"P", point_json(ctx->ap.a_ray.r_pt)},
                                       {"N", point_json(ctx->ap.a_ray.r_dir)}}});
        json t = json::array();
        for (int64_t f : tris) t.push_back(face_json(ctx->bot, f));
        rec["tris"] = std::move(t);
    }
    // The first push turns the null value into an object with an "errors" array, so a context
    // without findings stays null and can be told apart later.
    ctx->errors["errors"].push_back(std::move(rec));
}

lint_shot_ctx *ctx_of(struct application *ap) {
    return static_cast<lint_shot_ctx *>(ap->a_uptr);
}

int hit_nothing(struct application *, struct partition *, struct seg *) {
    return 0;
}

int miss_ignore(struct application *) {
    return 0;
}

int miss_record(struct application *ap) {
    // Serves two checks: a ray shot inward from a face of a closed mesh should hit something, so a
    // miss counts against the face it started from.
    lint_shot_ctx *ctx = ctx_of(ap);
    record_error(ctx, {{"index", ctx->current_face}}, {ctx->current_face});
    ctx->bad_faces.insert(static_cast<uint32_t>(ctx->current_face));
    return 0;
}

struct seg *first_seg(struct seg *seg_head) {
    // The list is circular: a head whose forward link is itself holds no segments.
    if (!seg_head || seg_head->l.forw == &seg_head->l) return nullptr;
    return reinterpret_cast<struct seg *>(seg_head->l.forw);
}

// Looks for slabs near the ray's origin that are too thin to be real volume. The first segment
// must begin at the starting face, or the ray is not judged here. Each later segment is considered
// as long as its entry lies within the tolerance. Entry at 0 and exit at 1e-9 gives a thickness of
// 1e-9, below 2^-23, so both faces are recorded.
int hit_thin(struct application *ap, struct partition *part_head, struct seg *seg_head) {
    if (part_head->pt_forw == part_head) return 1;
    lint_shot_ctx *ctx = ctx_of(ap);
    struct seg *s = first_seg(seg_head);
    if (!s || s->seg_in.hit_dist > kOnSurface) return 0;
    for (; s && reinterpret_cast<struct zu_list *>(s) != &seg_head->l;
         s = reinterpret_cast<struct seg *>(s->l.forw)) {
        if (s->seg_in.hit_dist > ctx->tol) break;
        const fastf_t thickness = s->seg_out.hit_dist - s->seg_in.hit_dist;
        if (thickness > kThin) continue;
        char dist[512];
        std::snprintf(dist, sizeof(dist), "%.17f", thickness);
        const int64_t in = s->seg_in.hit_surfno, out = s->seg_out.hit_surfno;
        record_error(ctx, {{"in_index", in}, {"out_index", out}, {"dist", dist}}, {in, out});
        ctx->bad_faces.insert(static_cast<uint32_t>(in));
        ctx->bad_faces.insert(static_cast<uint32_t>(out));
    }
    return 0;
}

// Used with flipped rays, which start just behind a face and run outward along its normal.
// Material entered within the tolerance means another face lies on or almost on this one: with
// 0.0005, an entry at 0.0002 is recorded and one at 0.01 is not.
int hit_close(struct application *ap, struct partition *part_head, struct seg *) {
    struct partition *pp = part_head->pt_forw;
    if (pp == part_head) return 1;
    lint_shot_ctx *ctx = ctx_of(ap);
    if (pp->pt_inhit->hit_dist > ctx->tol) return 0;
    const int64_t in = pp->pt_inhit->hit_surfno, out = pp->pt_outhit->hit_surfno;
    record_error(ctx, {{"in_index", in}, {"out_index", out}}, {in, out});
    ctx->bad_faces.insert(static_cast<uint32_t>(in));
    ctx->bad_faces.insert(static_cast<uint32_t>(out));
    return 0;
}

int hit_unexpected(struct application *ap, struct partition *part_head, struct seg *seg_head) {
    if (part_head->pt_forw == part_head) return 1;
    lint_shot_ctx *ctx = ctx_of(ap);
    struct seg *s = first_seg(seg_head);
    // An inward ray should enter the mesh at its own face. A first entry farther away means that
    // it crossed empty space before reaching material.
    if (!s || s->seg_in.hit_dist < kOnSurface) return 0;
    // The index in the record is the face that was hit, while the face marked as bad is the one
    // the ray started from.
    record_error(ctx, {{"index", static_cast<int64_t>(s->seg_in.hit_surfno)}},
                 {ctx->current_face});
    ctx->bad_faces.insert(static_cast<uint32_t>(ctx->current_face));
    return 0;
}

int overlap_warn(struct application *, struct partition *, struct region *, struct region *,
                 struct partition *) {
    zu_log("WARNING: overlap reported in single BoT raytrace\n");
    return 0;
}

// What zu_parallel runs: each call claims the next worker slot.
struct ShootJob {
    lint_bot_worker *slots;
    // Atomic, so that two threads cannot claim the same slot and write to the same context.
    std::atomic<int> next{0};
};

void shoot_trampoline(int, void *arg) {
    auto *job = static_cast<ShootJob *>(arg);
    // The processor number is ignored; the counter hands out 0 to n - 1, which matches the n slots
    // when zu_parallel makes n calls.
    lint_bot_shoot_faces(job->next.fetch_add(1), job->slots);
}

}  // namespace

// Computes the unit normal from the vertex order, reversed for clockwise meshes. For the corners
// (0,0,0), (1,0,0) and (0,1,0) it is (0,0,1), or (0,0,-1) when clockwise. A null mesh, a face out
// of range or a bad vertex index returns 0 with a zero vector.
int lint_face_normal(const struct rt_bot_internal *bot, size_t i, vect_t n) {
    VSETALL(n, 0.0);
    if (!bot || i >= bot->num_faces) return 0;
    const int *f = &bot->faces[3 * i];
    for (int k = 0; k < 3; k++)
        if (f[k] < 0 || static_cast<size_t>(f[k]) >= bot->num_vertices) return 0;
    const fastf_t *v0 = &bot->vertices[3 * f[0]];
    const fastf_t *v1 = &bot->vertices[3 * f[1]];
    const fastf_t *v2 = &bot->vertices[3 * f[2]];
    vect_t a, b;
    VSUB2(a, v1, v0);
    VSUB2(b, v2, v0);
    VCROSS(n, a, b);
    const fastf_t mag_sq = MAGSQ(n);
    if (std::fabs(mag_sq - 1.0) >= 1.1920928955078125e-07) {
        const fastf_t mag = std::sqrt(mag_sq);
        // A triangle whose corners coincide or lie on one line has no direction; the zero vector
        // is kept instead of dividing by its length.
        if (mag < 2.220446049250313e-16)
            VSETALL(n, 0.0);
        else
            VSCALE(n, n, 1.0 / mag);
    }
    if (bot->orientation == RT_BOT_CW) VREVERSE(n, n);
    return 1;
}

void lint_bot_shoot_faces(int w, lint_bot_worker *slots) {
    lint_bot_worker &wk = slots[w];
    lint_shot_ctx *ctx = wk.ctx;
    const struct rt_bot_internal *bot = ctx->bot;
    for (uint32_t i = wk.start; i < wk.end; i++) {
        ctx->current_face = i;
        // These faces already failed the first check, so the later ones do not shoot from them
        // again.
        if (ctx->skip->count(i)) continue;
        const int *f = &bot->faces[3 * i];
        vect_t n;
        if (!lint_face_normal(bot, i, n)) continue;
        const fastf_t *v0 = &bot->vertices[3 * f[0]];
        const fastf_t *v1 = &bot->vertices[3 * f[1]];
        const fastf_t *v2 = &bot->vertices[3 * f[2]];
        if (ctx->ld->min_tri_area > 0 && zg_area_of_triangle(v0, v1, v2) < ctx->ld->min_tri_area)
            continue;
        point_t c;
        // The centroid is the mean of the corners, a point inside the triangle and away from its
        // edges, where a hit would be ambiguous.
        VADD3(c, v0, v1, v2);
        VSCALE(c, c, 0.3333333333333333);
        // The plain ray starts just outside the face and runs inward against the normal; the
        // flipped one starts just inside and runs outward.
        if (!wk.flip) {
            VJOIN1(ctx->ap.a_ray.r_pt, c, kOffset, n);
            VREVERSE(ctx->ap.a_ray.r_dir, n);
        } else {
            VJOIN1(ctx->ap.a_ray.r_pt, c, -kOffset, n);
            VMOVE(ctx->ap.a_ray.r_dir, n);
        }
        rt_shootray(&ctx->ap);
    }
}

int lint_bot_run_check(lint_bot_worker *slots, const char *check,
                       int (*hit)(struct application *, struct partition *, struct seg *),
                       int (*miss)(struct application *), int onehit, int flip, int n) {
    if (n < 1) return 0;
    lint_shot_ctx *first = slots[0].ctx;
    if (!first->bot || !first->bot->num_faces) return 0;
    const lint_data &ld = *first->ld;
    if (!ld.checks.empty()) {
        auto it = ld.checks.find("bot");
        if (it == ld.checks.end() || !it->second.count(check)) return 0;
    }
    json rec = {{"problem_type", check}, {"object_type", "bot"}, {"object_name", first->name}};
    // The callbacks are set on all contexts before the threads start, so one check never runs with
    // another's handlers.
    for (int w = 0; w < n; w++) {
        slots[w].ctx->ap.a_hit = hit;
        slots[w].ctx->ap.a_miss = miss;
        slots[w].ctx->ap.a_onehit = onehit;
        slots[w].flip = flip;
    }
    ShootJob job{slots};
    zu_parallel(shoot_trampoline, static_cast<size_t>(n), &job);
    bool any = false;
    for (int w = 0; w < n; w++) {
        json &errs = slots[w].ctx->errors;
        // The threads have finished by now, so no lock is needed. The loop visits the object's
        // values, which here is its one "errors" array: the final record holds one inner array for
        // each worker that found something.
        if (errs.is_object())
            for (json &v : errs) {
                rec["errors"].push_back(std::move(v));
                any = true;
            }
        // Emptied so that the next check does not report these findings again under its own name.
        errs = nullptr;
    }
    if (any) const_cast<lint_data &>(ld).add(std::move(rec));
    return 0;
}

void lint_bot_ray_checks(lint_data &ld, struct directory *dp, struct rt_bot_internal *bot) {
    struct rt_i *rtip = rt_i_create(ld.gedp->dbip);
    if (!rtip) return;
    if (rt_gettree(rtip, dp->d_namep) < 0) {
        rt_i_destroy(rtip);
        return;
    }
    // The instance must be prepared after the tree is loaded and before the first ray is shot.
    rt_prep(rtip);

    FaceSet skip = new_face_set();
    const int n = zu_avail_cpus();
    std::vector<lint_bot_worker> slots(static_cast<size_t>(n));
    auto *res = static_cast<struct resource *>(
        zu_calloc(static_cast<size_t>(n), sizeof(struct resource), "lint resources"));
    const uint32_t faces = static_cast<uint32_t>(bot->num_faces);
    // Whole faces per worker, rounded down: 10 faces on 4 workers give 2 each, covering 0 to 7,
    // and the last worker's end is then raised to 10. With fewer faces than workers the last one
    // takes them all.
    const uint32_t q = faces / static_cast<uint32_t>(n);
    for (int i = 0; i < n; i++) {
        rt_init_resource(&res[i], i, rtip);
        lint_bot_worker &wk = slots[static_cast<size_t>(i)];
        wk.rtip = rtip;
        wk.resp = &res[i];
        wk.start = static_cast<uint32_t>(i) * q;
        wk.end = wk.start + q;
        auto *ctx = new lint_shot_ctx;
        ctx->tol = ld.ftol;
        ctx->ld = &ld;
        ctx->ap.a_magic = RT_APPLICATION_MAGIC;
        ctx->ap.a_rt_i = rtip;
        ctx->ap.a_resource = &res[i];
        ctx->ap.a_overlap = overlap_warn;
        ctx->ap.a_uptr = ctx;
        ctx->bot = bot;
        ctx->skip = &skip;
        ctx->name = dp->d_namep;
        wk.ctx = ctx;
    }
    slots.back().end = faces;

    // Has to run first: the faces it marks fill the skip set for the three checks that follow. One
    // hit is enough to answer it, hence the onehit of 1.
    lint_bot_run_check(slots.data(), "unexpected_miss", hit_nothing, miss_record, 1, 0, n);
    for (const lint_bot_worker &wk : slots) skip.insert(wk.ctx->bad_faces.begin(), wk.ctx->bad_faces.end());
    lint_bot_run_check(slots.data(), "thin_volume", hit_thin, miss_record, 0, 0, n);
    // The one check that shoots outward, looking for faces that lie against the outer side of the
    // starting face.
    lint_bot_run_check(slots.data(), "close_face", hit_close, miss_ignore, 0, 1, n);
    lint_bot_run_check(slots.data(), "unexpected_hit", hit_unexpected, miss_ignore, 0, 0, n);

    if (ld.do_plot && ld.vbp) {
        struct zu_list *vhead = zv_vlblock_find(ld.vbp, 255, 255, 0);
        for (const lint_bot_worker &wk : slots)
            for (uint32_t face : wk.ctx->bad_faces) {
                if (face >= bot->num_faces) continue;
                const int *f = &bot->faces[3 * face];
                bool ok = true;
                // Checked again because this set also holds surface numbers reported by hits, not
                // just faces that were shot from.
                for (int k = 0; k < 3; k++)
                    if (f[k] < 0 || static_cast<size_t>(f[k]) >= bot->num_vertices) ok = false;
                if (!ok) continue;
                // One move and three draws, the last back to the first corner, give a closed
                // outline.
                zv_vlist_append(ld.vlfree, vhead, &bot->vertices[3 * f[0]], ZV_VLIST_LINE_MOVE);
                zv_vlist_append(ld.vlfree, vhead, &bot->vertices[3 * f[1]], ZV_VLIST_LINE_DRAW);
                zv_vlist_append(ld.vlfree, vhead, &bot->vertices[3 * f[2]], ZV_VLIST_LINE_DRAW);
                zv_vlist_append(ld.vlfree, vhead, &bot->vertices[3 * f[0]], ZV_VLIST_LINE_DRAW);
            }
    }

    // The contexts own the sets of bad faces, so they are deleted after the plot has read them.
    for (lint_bot_worker &wk : slots) delete wk.ctx;
    rt_i_destroy(rtip);
    for (int i = 0; i < n; i++) rt_clean_resource_basic(nullptr, &res[i]);
    zu_free(res, "lint resources");
}

// Exterior-face classification: the bot subcommand "exterior" and the stand-alone bot_exterior
// keep only the faces that a ray from outside the model can reach. Each face is sampled by rays
// through random points of it in random directions, shot through the whole model on worker
// threads that take faces from a lock-free queue; a face is exterior when it is the first
// surface entered or the last surface left along such a ray.
//
// The queue is Debian's moodycamel ConcurrentQueue (libconcurrentqueue-dev 1.0.3) as shipped.
// The worker count is zu_avail_cpus, which follows the process's CPU affinity. In threshold mode
// without a per-face budget, the convergence rule of the normal mode (from 192 rays on) also
// ends a face, which the threshold then decides. The voxel flood-fill method is not offered: -f
// and --voxel-size fall back to ray sampling with a note.
//
// The mesh is traced as a surface: the ray tracer's solid mode pairs the hits of nested or
// overlapping closed pieces into one interval (the last of consecutive entries, the first of
// consecutive exits), which would hide the outer surface behind the inner one; as a surface
// every face met is a partition, and the first and last partitions are the first surface entered
// and the last one left.

#include <concurrentqueue/concurrentqueue.h>
#include <dbwrite/wdb.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/wdb.h>
#include <tracer/overlap.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bot_edit.h"

namespace {

using Clock = std::chrono::steady_clock;
using Queue = moodycamel::ConcurrentQueue<size_t>;

const char kUsage[] = "bot exterior [options] <objname> [output_name]";
const char kPurpose[] = "reduce BoT to exterior (outward-facing / water-reachable) faces";
// Upper bound on the worker count as well as the size of the resource array, so the index of a
// worker is always a valid slot.
constexpr int kResources = 4096;
// Ray attempts between two looks at the clock and the convergence test. An attempt whose line
// misses the model box uses up a place in the batch but is not counted as fired.
constexpr int kBatch = 64;
// Three full batches of 64, the least that fills older, newer and the current estimate: after 64
// rays newer is e1, after 128 older is e1 and newer e2, and at 192 e3 is compared with both.
constexpr uint64_t kMinRays = 192;
constexpr int64_t kProgressUs = 5000000;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Shared by all workers. total and start are written before the threads start and only read
// afterwards; the two atomics are the only members that change while threads run.
struct Progress {
    std::atomic<uint64_t> done{0};
    uint64_t total = 0;
    std::atomic<int64_t> last_us{0};
    Clock::time_point start;
};

// What the ray callbacks learn about the face being sampled.
struct RayContext {
    int target = 0;
    int nfaces = 0;
    int *mask = nullptr;
    // Stays set once any ray has seen the target; sample_face clears it for the next face.
    int seen = 0;
    // Counts two per partition, one entry and one exit, and feeds the surface estimate in
    // sample_face.
    uint64_t crossings = 0;
    uint64_t rays = 0;
    uint64_t seeing = 0;
    int threshold_mode = 0;
};

// State of one thread. The mesh, mask, queue, token and progress behind the pointers are shared,
// while the generator and counters belong to this thread and are read by others only after the
// join.
struct Worker {
    struct rt_i *rtip = nullptr;
    const struct rt_bot_internal *bot = nullptr;
    int *mask = nullptr;
    Queue *queue = nullptr;
    moodycamel::ProducerToken *token = nullptr;
    double budget = 0;
    double convergence = 0;
    uint32_t rng = 0;
    struct resource *resp = nullptr;
    Progress *progress = nullptr;
    uint64_t marked = 0;
    double visibility = 0;
    int threshold_mode = 0;
    double flip_max = 0;
    // Sum of the times to the first sighting, one per face counted in flip_count; the verbose
    // average is their quotient.
    double flip_sum = 0;
    uint64_t flip_count = 0;
    uint64_t fired = 0;
};

// Several threads may store to the same entry, so the store is atomic. Relaxed order is enough
// because the value is always 1 and no other data is published through it.
void mark(int *mask, int f) { __atomic_store_n(&mask[f], 1, __ATOMIC_RELAXED); }
int marked(const int *mask, size_t f) { return __atomic_load_n(&mask[f], __ATOMIC_RELAXED); }

// Walks the partitions in order along the ray and keeps the first valid entry face and the last
// valid exit face. Everything in between counts as crossings only, since those faces are hidden
// from both ends of the ray.
int hit_cb(struct application *ap, struct partition *head, struct seg *) {
    auto *ctx = static_cast<RayContext *>(ap->a_uptr);
    uint64_t crossings = 0;
    int first = -1, last = -1;
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        crossings += 2;
        const int in = pp->pt_inhit->hit_surfno;
        // Surface numbers outside the face range are passed over, because mark would otherwise
        // write beyond the mask.
        if (first < 0 && in >= 0 && in < ctx->nfaces) first = in;
        const int out = pp->pt_outhit->hit_surfno;
        if (out >= 0 && out < ctx->nfaces) last = out;
    }
    // Without a threshold one sighting proves a face exterior, so a ray aimed at one face may
    // settle two others as well. With a threshold a single sighting proves nothing, and only
    // sample_face may write the mask.
    if (!ctx->threshold_mode) {
        if (first >= 0) mark(ctx->mask, first);
        if (last >= 0) mark(ctx->mask, last);
    }
    if (first == ctx->target || last == ctx->target) {
        ctx->seen = 1;
        ctx->seeing++;
    }
    ctx->crossings += crossings;
    ctx->rays++;
    return 1;
}

// A ray without hits still counts as shot, which lowers both the mean number of crossings and the
// fraction of rays that see the target.
int miss_cb(struct application *ap) {
    static_cast<RayContext *>(ap->a_uptr)->rays++;
    return 0;
}

// Linear congruential step modulo 2^32, returning a value in [0,1). The low 8 bits are dropped
// because they repeat with short periods in such a generator. From x = 0 the next state is
// 1013904223, its upper 24 bits are 3960563, and the result is about 0.236.
double draw(uint32_t &x) {
    x = 1664525u * x + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
}

// One random ray through face (a, b, c); false when its line misses the model box.
bool shoot_one(Worker &w, struct application &ap, const fastf_t *a, const fastf_t *b,
               const fastf_t *c) {
    const double u1 = draw(w.rng), u2 = draw(w.rng), u3 = draw(w.rng), u4 = draw(w.rng);
    // The square root spreads the points evenly over the area instead of crowding them near a.
    // With u1 = 0.25 and u2 = 0.5, s is 0.5 and the weights of a, b and c are 0.5, 0.25 and 0.25,
    // which add up to 1.
    const double s = std::sqrt(u1);
    point_t p;
    for (int k = 0; k < 3; ++k) p[k] = (1 - s) * a[k] + s * (1 - u2) * b[k] + s * u2 * c[k];
    const double phi = 2 * M_PI * u3;
    // A uniform cosine together with a uniform angle gives directions spread evenly over the
    // sphere; a uniform polar angle would crowd them at the poles. For u4 = 0.75, ct is 0.5 and st
    // about 0.866.
    const double ct = 2 * u4 - 1;
    const double st = std::sqrt(std::max(0.0, 1 - ct * ct));
    vect_t d = {st * std::cos(phi), st * std::sin(phi), ct};
    vect_t inv, dz;
    for (int k = 0; k < 3; ++k) {
        // A component this close to zero gets an infinite reciprocal for the box test, and a zero
        // step so that the start point keeps its coordinate on that axis.
        const bool tiny = std::fabs(d[k]) <= 1e-39;
        inv[k] = tiny ? INFINITY : 1.0 / d[k];
        dz[k] = tiny ? 0.0 : d[k];
    }
    struct xray clip;
    std::memset(&clip, 0, sizeof(clip));
    VMOVE(clip.r_pt, p);
    VMOVE(clip.r_dir, d);
    // Clips the whole line through p, not just the half ahead of it. The model bounds exist only
    // after rt_prep, which bot_exterior_surface_hits runs.
    if (!rt_in_rpp(&clip, inv, w.rtip->rti_model_min, w.rtip->rti_model_max)) return false;
    // For a point inside the box r_min is negative, so the start moves backwards to just outside
    // the model. If the box begins 10 units behind p, t is -10.005. Starting at p itself would
    // lose the surfaces behind it.
    const double t = clip.r_min - 0.005;
    for (int k = 0; k < 3; ++k) ap.a_ray.r_pt[k] = p[k] + t * dz[k];
    VMOVE(ap.a_ray.r_dir, d);
    // One of the two callbacks runs before this returns, so the caller can read the updated
    // RayContext at once.
    rt_shootray(&ap);
    return true;
}

// Fires batches through face f until it is seen, its budget is spent or the estimate settles, then
// writes the verdict to the mask. The vertex indices of f must be in range, which worker_loop
// checks beforehand.
void sample_face(Worker &w, struct application &ap, RayContext &ctx, size_t f) {
    const struct rt_bot_internal *bot = w.bot;
    const int *fv = bot->faces + 3 * f;
    const fastf_t *a = bot->vertices + 3 * fv[0];
    const fastf_t *b = bot->vertices + 3 * fv[1];
    const fastf_t *c = bot->vertices + 3 * fv[2];
    point_t cen;
    for (int k = 0; k < 3; ++k) cen[k] = (a[k] + b[k] + c[k]) / 3.0;
    // Radius of a sphere about the centroid that holds the face, padded by a tenth but at least
    // 0.005: 10 becomes 11, and 0.01 becomes 0.015. The padding keeps the area above zero even for
    // a face shrunk to a point.
    double r = std::max({DIST_PNT_PNT(cen, a), DIST_PNT_PNT(cen, b), DIST_PNT_PNT(cen, c)});
    r += std::max(0.1 * r, 0.005);
    const double area = 4 * M_PI * r * r;

    ctx.target = static_cast<int>(f);
    ctx.seen = 0;
    ctx.crossings = ctx.rays = ctx.seeing = 0;
    const Clock::time_point t0 = Clock::now();
    uint64_t fired = 0;
    bool recorded = false;
    // Negative values mean that no estimate exists yet; the tests for > 0 below rely on that.
    double older = -2, newer = -1;
    bool exterior = false;
    // Records the time to the first sighting, once per face. In threshold mode this includes faces
    // that the ratio later rejects.
    auto note_seen = [&]() {
        if (ctx.seen && !recorded) {
            recorded = true;
            const double ft = seconds_since(t0);
            w.flip_max = std::max(w.flip_max, ft);
            w.flip_sum += ft;
            w.flip_count++;
        }
    };
    // The ratio is taken over all rays shot for this face, misses included: 16 sightings in 64
    // rays give 0.25 and pass a threshold of 0.25, as equality is enough.
    auto decide = [&]() {
        if (w.threshold_mode)
            exterior = ctx.rays > 0 &&
                       static_cast<double>(ctx.seeing) / static_cast<double>(ctx.rays) >=
                           w.visibility;
        else
            exterior = ctx.seen != 0;
    };
    for (;;) {
        // Asking for a fired ray first means that even a tiny budget gets one batch. The clock is
        // read only between batches, so a face may overrun its budget by the length of a batch.
        if (fired > 0 && w.budget > 0 && seconds_since(t0) >= w.budget) {
            decide();
            break;
        }
        if (!w.threshold_mode && ctx.seen) {
            exterior = true;
            break;
        }
        for (int k = 0; k < kBatch; ++k) {
            if (shoot_one(w, ap, a, b, c)) {
                ++fired;
                ++w.fired;
                note_seen();
            }
            // One sighting settles the face in normal mode, so the rest of the batch would be
            // wasted.
            if (!w.threshold_mode && ctx.seen) break;
        }
        const uint64_t n = ctx.rays;
        // With no ray shot there is nothing to divide by below, and the face ends as not exterior.
        if ((!w.threshold_mode && ctx.seen) || n == 0) {
            decide();
            break;
        }
        // With both a threshold and a budget the convergence test is skipped, so each sampled face
        // runs until its budget is used up.
        if (w.threshold_mode && w.budget > 0) continue;
        // Cauchy-Crofton estimate of the surface area inside the sphere: area 100 with 96
        // crossings over 64 rays gives 75. The area is constant for a face, so the relative
        // changes tested below depend only on crossings per ray.
        const double e = area * static_cast<double>(ctx.crossings) / (2.0 * static_cast<double>(n));
        if (fired < kMinRays) {
            older = newer;
            newer = e;
            continue;
        }
        bool done = false;
        // Two estimates in a row without a crossing count as settled; a relative change from zero
        // could not be computed.
        if (!(e > 0) && !(newer > 0)) {
            done = true;
        } else {
            // Percentage changes over the last two steps, with 999 standing for a step that has no
            // positive base. Estimates of 100, 100.5 and 101.2 give c2 = 0.5 and c1 of about 0.7,
            // so a limit of 1 ends the face.
            const double c1 = newer > 0 ? std::fabs(e - newer) / newer * 100 : 999;
            const double c2 = older > 0 ? std::fabs(newer - older) / older * 100 : 999;
            // Written as a negation so that a NaN change counts as settled; the loop would
            // otherwise go on without end.
            done = !(c1 > w.convergence || c2 > w.convergence);
        }
        if (!done) {
            older = newer;
            newer = e;
            continue;
        }
        // In normal mode a sighting has already left the loop above, so a face that gets here was
        // never seen and stays unmarked.
        if (w.threshold_mode)
            decide();
        else
            exterior = ctx.seen != 0;
        break;
    }
    if (exterior) {
        mark(w.mask, static_cast<int>(f));
        w.marked++;
    }
}

// Called once for every face taken from the queue, also for those skipped without sampling, so
// that done reaches total.
void report_progress(Progress &pg) {
    const uint64_t d = pg.done.fetch_add(1) + 1;
    const int64_t now_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pg.start).count();
    int64_t last = pg.last_us.load();
    if (now_us - last < kProgressUs) return;
    // Of the threads that find the interval over, only the one that swaps in the new time logs;
    // the others see a changed value and return.
    if (!pg.last_us.compare_exchange_strong(last, now_us)) return;
    const double s = static_cast<double>(now_us) / 1e6;
    const double rate = s > 0 ? static_cast<double>(d) / s : 0;
    const uint64_t left = d > pg.total ? 0 : pg.total - d;
    // With 1000 of 4000 faces done after 10 s the rate is 100 per second, and the remaining 3000
    // faces give 30 s.
    const double eta = (s > 0 && rate > 0) ? static_cast<double>(left) / rate : 0;
    zu_log("bot exterior: %zu/%zu faces (%.0f%%), elapsed=%.1fs, ETA=%.1fs\n",
           static_cast<size_t>(d), static_cast<size_t>(pg.total),
           static_cast<double>(d) * 100.0 / static_cast<double>(pg.total), s, eta);
}

// Sets up one application and one context for the life of the thread and reuses them for every
// face. The resource must not be shared with another thread, since the ray tracer keeps its
// working memory there.
void worker_loop(Worker *w) {
    RayContext ctx;
    ctx.nfaces = static_cast<int>(w->bot->num_faces);
    ctx.mask = w->mask;
    ctx.threshold_mode = w->threshold_mode;
    struct application ap;
    std::memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_ray.magic = RT_RAY_MAGIC;
    ap.a_rt_i = w->rtip;
    ap.a_resource = w->resp;
    ap.a_hit = hit_cb;
    ap.a_miss = miss_cb;
    // Zero asks for all hits along the ray; stopping early would leave hit_cb without the last
    // surface.
    ap.a_onehit = 0;
    ap.a_logoverlap = rt_silent_logoverlap;
    ap.a_purpose = "bot exterior";
    ap.a_uptr = &ctx;
    const struct rt_bot_internal *bot = w->bot;
    size_t f;
    // All faces were queued before the threads started and none are added later, so a failed
    // dequeue means the work is finished.
    while (w->queue->try_dequeue_from_producer(*w->token, f)) {
        // In normal mode a face already marked by a ray aimed at another one needs no rays of its
        // own. A mark read too late costs extra sampling but does not change the verdict. In
        // threshold mode every face needs its own ratio.
        bool sample = w->threshold_mode || !marked(w->mask, f);
        // A face with a vertex index out of range is never sampled, as sample_face would read
        // outside the vertex array. Its mask entry stays 0.
        if (sample) {
            const int *fv = bot->faces + 3 * f;
            for (int k = 0; k < 3; ++k)
                if (fv[k] < 0 || static_cast<size_t>(fv[k]) >= bot->num_vertices) sample = false;
        }
        if (sample) sample_face(*w, ap, ctx, f);
        report_progress(*w->progress);
    }
}

// Mixes the worker index into a scattered seed, so that neighbouring workers do not start with
// related sequences. The seeds repeat from run to run, but which worker gets which face depends on
// timing.
uint32_t seed_of(int t) {
    uint64_t v = (static_cast<uint64_t>(t) + 1) * 0x5851f42d4c957f2dULL ^ 0x9e3779b97f4a7c15ULL;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Call this after the tree is loaded and before bot_exterior_classify. The preparation must come
// before the mode change, because it creates the st_specific record that holds the mode. Returns
// false when the name is not in the tree or is not a prepared BoT.
bool bot_exterior_surface_hits(struct rt_i *rtip, const char *name) {
    struct soltab *stp = rt_find_solid(rtip, name);
    if (!stp) return false;
    rt_prep(rtip);
    if (stp->st_id != ID_BOT || !stp->st_specific) return false;
    // Every surface met becomes a partition of its own, so that the first entered and the last
    // left are the first and the last surface along the ray, also where pieces overlap or nest.
    static_cast<struct bot_specific *>(stp->st_specific)->bot_mode = RT_BOT_SURFACE;
    return true;
}

// Returns the number of exterior faces, or -1 on failure. On success, including an empty mesh, the
// caller owns the mask and frees it with zu_free; on failure *mask_out is left as it was.
int bot_exterior_classify(struct rt_i *rtip, const struct rt_bot_internal *bot, int **mask_out,
                          struct bot_exterior_params *params) {
    if (!rtip || !bot || !mask_out || !params) return -1;
    RT_BOT_CK_MAGIC(bot);
    const size_t nfaces = bot->num_faces;
    // At least one entry is allocated, so an empty mesh also yields a mask that is not null.
    int *mask = static_cast<int *>(zu_calloc(nfaces ? nfaces : 1, sizeof(int), "face_exterior"));
    if (nfaces == 0) {
        *mask_out = mask;
        return 0;
    }
    // Face numbers are held as int in RayContext and the count is returned as int, hence the upper
    // limit.
    if (!bot->faces || !bot->vertices || nfaces > static_cast<size_t>(INT_MAX)) {
        zu_free(mask, "face_exterior");
        return -1;
    }
    auto *res = static_cast<struct resource *>(
        zu_calloc(kResources, sizeof(struct resource), "ext resources"));
    for (int i = 0; i < kResources; ++i) rt_init_resource(&res[i], i, rtip);

    const int threshold_mode = params->visibility_threshold > 0;
    if (threshold_mode)
        zu_log("bot exterior: visibility threshold mode (threshold=%.4f)\n",
               params->visibility_threshold);
    if (params->per_face_budget > 0)
        zu_log("bot exterior: %zu face(s), convergence threshold=%.2f%%, per-face budget=%.2fs\n",
               nfaces, params->convergence_threshold, params->per_face_budget);
    else
        zu_log("bot exterior: %zu face(s), convergence threshold=%.2f%%, per-face "
               "budget=unlimited\n",
               nfaces, params->convergence_threshold);

    // Filled completely through a single producer token before any worker runs; the workers then
    // take from that same token.
    Queue queue(nfaces);
    moodycamel::ProducerToken token(queue);
    for (size_t f = 0; f < nfaces; ++f) queue.enqueue(token, f);

    Progress progress;
    progress.total = nfaces;
    progress.start = Clock::now();

    const int nworkers = std::clamp(zu_avail_cpus(), 1, kResources);
    // Sized once and never resized, because the threads hold pointers to its elements.
    std::vector<Worker> workers(static_cast<size_t>(nworkers));
    for (int t = 0; t < nworkers; ++t) {
        Worker &w = workers[static_cast<size_t>(t)];
        w.rtip = rtip;
        w.bot = bot;
        w.mask = mask;
        w.queue = &queue;
        w.token = &token;
        w.budget = params->per_face_budget;
        w.convergence = params->convergence_threshold;
        w.rng = seed_of(t);
        w.resp = &res[t];
        w.progress = &progress;
        w.visibility = params->visibility_threshold;
        w.threshold_mode = threshold_mode;
    }
    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    for (Worker &w : workers) threads.emplace_back(worker_loop, &w);
    // The mask and the worker counters are read without atomics below, which is valid only once
    // all threads have ended.
    for (std::thread &t : threads) t.join();

    size_t n = 0;
    // Counted from the mask rather than summed over workers, since different threads can mark the
    // same face.
    for (size_t f = 0; f < nfaces; ++f) n += mask[f] ? 1 : 0;
    params->rays_shot = 0;
    for (const Worker &w : workers) params->rays_shot += w.fired;
    zu_log("bot exterior: done in %.2fs, %zu/%zu face(s) exterior\n", seconds_since(progress.start),
           n, nfaces);
    if (params->verbose) {
        uint64_t count = 0;
        double mx = 0, sum = 0;
        for (const Worker &w : workers) {
            count += w.flip_count;
            mx = std::max(mx, w.flip_max);
            sum += w.flip_sum;
        }
        if (count)
            zu_log("bot exterior: flip-time stats over %zu confirmed exterior face(s): max=%.4fs "
                   "avg=%.4fs\n",
                   static_cast<size_t>(count), mx, sum / static_cast<double>(count));
        else if (n == 0)
            zu_log("bot exterior: no exterior faces found; verify the mesh is a closed solid\n");
    }
    // Every slot was initialised, so every slot is cleaned. Clearing the matching entries in
    // rti_resources keeps rtip, which outlives this call, from pointing into the array freed
    // below.
    for (int i = 0; i < kResources; ++i) {
        rt_clean_resource_basic(rtip, &res[i]);
        if (rtip->rti_resources.buffer && static_cast<uint64_t>(i) < rtip->rti_resources.capacity &&
            rtip->rti_resources.buffer[i] == &res[i])
            rtip->rti_resources.buffer[i] = nullptr;
    }
    zu_free(res, "ext resources");
    if (n > static_cast<size_t>(INT_MAX)) {
        zu_log("bot exterior: exterior face count exceeds int range\n");
        zu_free(mask, "face_exterior");
        return -1;
    }
    *mask_out = mask;
    return static_cast<int>(n);
}

// Keeps the faces with a nonzero mask entry, in their old order, and returns how many were
// dropped. With mask 1, 0, 1 faces 0 and 2 become 0 and 1 and the result is 1. The mask needs one
// entry per old face; vertices are left alone, so unused ones remain until condensed.
size_t bot_exterior_compact(struct rt_bot_internal *bot, const int *mask, size_t reported) {
    if (!bot) return 0;
    RT_BOT_CK_MAGIC(bot);
    if (!bot->faces || bot->num_faces == 0) return 0;
    size_t m = 0;
    for (size_t f = 0; f < bot->num_faces; ++f) m += mask[f] ? 1 : 0;
    if (m != reported)
        zu_log("bot exterior: warning - classifier reported %zu exterior faces, mask contains "
               "%zu; using mask count\n",
               reported, m);
    int *nf = m ? static_cast<int *>(zu_malloc(3 * m * sizeof(int), "bot exterior new faces"))
                : nullptr;
    size_t j = 0;
    for (size_t f = 0; f < bot->num_faces; ++f) {
        if (!mask[f]) continue;
        std::memcpy(nf + 3 * j, bot->faces + 3 * f, 3 * sizeof(int));
        ++j;
    }
    const size_t removed = bot->num_faces - m;
    zu_free(bot->faces, "bot exterior old faces");
    bot->faces = nf;
    bot->num_faces = m;
    // Per-face plate data no longer lines up with the faces; surface meshes carry none.
    if (bot->thickness) {
        zu_free(bot->thickness, "BOT thickness");
        bot->thickness = nullptr;
    }
    return removed;
}

// Returns 0 on success, 1 on an error and 2 after printing the usage. The loaded object stays in
// gb->intern on most paths, and the caller releases it.
int bot_exterior_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kUsage, kPurpose)) return 0;

    int help = 0, in_place = 0, verbose = 0, flood = 0;
    fastf_t visibility = 0, convergence = 1.0, budget = 0, voxel = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"i", "in-place", "", nullptr, &in_place,
         "Overwrite input BoT in-place (no output_name needed)"},
        {"", "visibility-threshold", "ratio", zu_opt_fastf_t, &visibility,
         "Minimum fraction [0,1] of fired rays that must see a face to include it (default 0 = "
         "disabled; enabling this is slower.  no-op with -f)"},
        {"c", "convergence-threshold", "percent", zu_opt_fastf_t, &convergence,
         "SA convergence threshold (%%): do not declare a face interior until the per-face "
         "Cauchy-Crofton estimate is stable to within this percentage over two successive ray "
         "batches (default 1.0; lower = try harder, more rays)"},
        {"", "per-face-budget", "sec", zu_opt_fastf_t, &budget,
         "Hard wall-time ceiling per face in seconds (default 0 = no limit; rely solely on "
         "convergence)"},
        {"v", "verbose", "", nullptr, &verbose, "Print extra metrics: elapsed time, flip-time stats"},
        {"f", "flood-fill", "", nullptr, &flood,
         "Use voxel flood-fill / water-filling method (requires OpenVDB)"},
        {"", "voxel-size", "size", zu_opt_fastf_t, &voxel,
         "Voxel edge length for flood-fill (default: auto-computed)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // A copy without the command word. The closing null is left out of the length passed to the
    // parser, and the names are read from the front of the array afterwards.
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (help || n <= 0) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Usage: %s [options] input_bot [output_name]\n", "bot exterior");
        char *text = zu_opt_describe(d, nullptr);
        zu_vls_printf(out, "Options:\n%s\n", text ? text : "");
        if (text) zu_free(text, "options");
        zu_vls_printf(out, "If output_name is omitted, the result is written to "
                           "input_bot_exterior.\nUse -i/--in-place to overwrite the input BoT "
                           "directly.\nDefault method is per-triangle ray sampling.\n");
        return 2;
    }
    if (in_place && n != 1) {
        zu_vls_printf(out, "--in-place requires exactly one object name\n%s\n", kUsage);
        return 1;
    }
    if (n >= 3) {
        zu_vls_printf(out, "%s\n", kUsage);
        return 1;
    }
    // NaN fails both range comparisons and therefore needs its own test; the negated comparison
    // for the convergence value below catches it without one.
    if (visibility < 0 || visibility > 1 || std::isnan(visibility)) {
        zu_vls_printf(out, "--visibility-threshold must be in [0,1] (got %g)\n", visibility);
        return 1;
    }
    if (!(convergence > 0)) {
        zu_vls_printf(out, "--convergence-threshold must be > 0 (got %g)\n", convergence);
        return 1;
    }
    if (budget < 0 || std::isnan(budget)) {
        zu_vls_printf(out, "--per-face-budget must be >= 0 (got %g)\n", budget);
        return 1;
    }
    const std::string input = words[0];
    const std::string oname = in_place ? input : n == 2 ? std::string(words[1]) : input + "_exterior";
    // Checked before loading and tracing, so that a name clash does not cost a full
    // classification.
    if (!in_place && db_lookup(gedp->dbip, oname.c_str(), 0)) {
        zu_vls_printf(out, "Object %s already exists\n", oname.c_str());
        return 1;
    }
    if (bot_load_object(gb, input.c_str())) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    if (bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS) {
        zu_vls_printf(out, "%s is a PLATE MODE BoT; exterior classification is unsupported\n",
                      input.c_str());
        return 1;
    }
    // The ray tracer refuses a mesh with a face naming a vertex it does not have: such a mesh is
    // traced from a copy in a scratch database whose bad faces are degenerate (never hit, their
    // numbers kept), so that they end up removed.
    struct db_i *scratch = nullptr;
    if (!bot_faces_in_range(bot)) {
        // Only this copy is altered, and the loaded mesh keeps its faces. With 8 vertices a face
        // (0, 5, 9) becomes (0, 0, 0); index 0 has to exist, hence the test for num_vertices
        // below.
        std::vector<int> faces(bot->faces, bot->faces + 3 * bot->num_faces);
        for (size_t f = 0; f < bot->num_faces; ++f)
            if (!bot_face_in_range(bot, f)) faces[3 * f] = faces[3 * f + 1] = faces[3 * f + 2] = 0;
        scratch = db_create_inmem();
        struct rt_wdb *w = scratch ? wdb_dbopen(scratch, RT_WDB_TYPE_DB_INMEM) : nullptr;
        if (!w || !bot->num_vertices ||
            mk_bot(w, input.c_str(), bot->bot_mode, bot->orientation, 0, bot->num_vertices,
                   bot->num_faces, bot->vertices, faces.data(), nullptr, nullptr) != 0) {
            if (scratch) db_close(scratch);
            zu_vls_printf(out, "Unable to load %s for raytracing\n", input.c_str());
            return 1;
        }
    }
    struct rt_i *rtip = rt_i_create(scratch ? scratch : gedp->dbip);
    // The order matters: the solid can be found and prepared only once the tree has been loaded.
    if (rt_gettree(rtip, input.c_str()) < 0 || !bot_exterior_surface_hits(rtip, input.c_str())) {
        zu_vls_printf(out, "Unable to load %s for raytracing\n", input.c_str());
        rt_i_destroy(rtip);
        if (scratch) db_close(scratch);
        return 1;
    }
    if (flood) {
        zu_vls_printf(out, "Note: --flood-fill requires OpenVDB (not compiled in); falling back "
                           "to Crofton ray-sampling\n");
        zu_log("bot exterior: falling back to Crofton ray-sampling method\n");
    } else {
        zu_log("bot exterior: using per-triangle ray-sampling method\n");
    }
    bot_exterior_params params{visibility, convergence, budget, verbose, 0};
    int *mask = nullptr;
    const int count = bot_exterior_classify(rtip, bot, &mask, &params);
    // The ray tracer instance refers to the database, so it goes first and the scratch database
    // after it. Both are released before the result is examined, which covers the failure paths
    // too.
    rt_i_destroy(rtip);
    if (scratch) db_close(scratch);
    if (!mask || count < 0) {
        if (mask) zu_free(mask, "face_exterior");
        zu_vls_printf(out, "Exterior face classification failed\n");
        return 1;
    }
    // Stops before anything is written, so an in-place run cannot replace the object with an empty
    // mesh.
    if (count == 0) {
        zu_free(mask, "face_exterior");
        zu_vls_printf(out, "No exterior faces identified; verify the mesh is a closed solid\n");
        return 1;
    }
    size_t removed = 0;
    if (static_cast<size_t>(count) < bot->num_faces)
        removed = bot_exterior_compact(bot, mask, static_cast<size_t>(count));
    else
        zu_vls_printf(out, "All %zu faces are exterior; no interior faces to remove\n",
                      bot->num_faces);
    zu_free(mask, "face_exterior");
    // Must follow the compaction, which is what leaves vertices without a face. It also runs when
    // all faces were kept, and a negative result is reported as 0 vertices removed.
    const int vr = rt_bot_condense(bot);
    const size_t vremoved = vr > 0 ? static_cast<size_t>(vr) : 0;
    zu_vls_printf(out, "Removed %zu interior face(s) and %zu unreferenced vertex/vertices\n",
                  removed, vremoved);
    // A solid input is stored as a surface too, since dropping faces can leave the mesh open.
    bot->bot_mode = RT_BOT_SURFACE;
    if (in_place) {
        if (rt_db_put_internal(gb->dp, gedp->dbip, gb->intern, nullptr) < 0) {
            zu_vls_printf(out, "Failed to write %s\n", input.c_str());
            return 1;
        }
        return 0;
    }
    // The loaded record is handed over to the new object.
    gb->intern->idb_ptr = nullptr;
    // With idb_ptr cleared, the cleanup in ged_bot_exterior_core no longer reaches the mesh, and
    // bot is not used after this call.
    const int r = bot_edit_write_new(gedp->dbip, oname.c_str(), bot);
    if (r == -1) {
        zu_vls_printf(out, "Cannot add %s to directory\n", oname.c_str());
        return 1;
    }
    if (r == -2) {
        zu_vls_printf(out, "Failed to write %s\n", oname.c_str());
        return 1;
    }
    return 0;
}

// Clears the result text, requires an open database and runs the command. The record is released
// here whatever the outcome, first its contents and then the structure itself, so bot_exterior_cmd
// can return early without cleaning it up.
extern "C" int ged_bot_exterior_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return 1;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!gedp->dbip) {
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return 1;
    }
    bot_state gb;
    gb.gedp = gedp;
    gb.vlfree = &rt_vlfree;
    const int ret = bot_exterior_cmd(&gb, argc, argv);
    if (gb.intern) {
        rt_db_free_internal(gb.intern);
        zu_free(gb.intern, "rt_db_internal");
    }
    return ret;
}

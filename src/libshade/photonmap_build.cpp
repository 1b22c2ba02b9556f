// Photon map construction: an importance pass from the eye, photon emission from the lights,
// kd-trees, irradiance gathering on many threads, and the irradiance cache file.

#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/shoot.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "photonmap_private.h"
#include "shade_private.h"

using namespace shade::pm;

namespace {

// A photon ends after this many bounces: a model that keeps it (closed mirrors, a surface whose
// colours add up to more than one) would otherwise recurse until the stack runs out.
constexpr int kMaxPhotonDepth = 256;

// Build state.
double hit_min[3], hit_max[3];
// True means the box holds no point yet, so the next point sets both corners instead of growing
// them and hit_box_side answers 0.
bool hit_box_reset = true;
// Power, target map and bounce count of the one photon in flight are plain globals that the hit
// callbacks change as they go. Tracing photons therefore has to stay on one thread, one path at a
// time; only the gathering runs in parallel.
double photon_power[3];
int photon_map = PM_GLOBAL;
int photon_depth = 0;
// Photons sent from the lights in this build, whether or not they were stored.
int EPL = 0;
// Per map, the emissions made while that map still had room; later the divisor that turns stored
// power into a share of the light.
int emitted[PM_MAPS];
int stored_count = 0;
// Photons turned away because no importon lay near them. Together with stored_count it gives the
// accepted fraction by which the emission counts are corrected.
int rejected_count = 0;
int gather_rays = 1;
// Atomic because the progress thread reads it without taking gather_sem.
std::atomic<int> gathered{0};
// Zero means that no gathering has begun; the first gatherer swaps in the time, and the build sets
// it back to zero at the end.
std::atomic<long> gather_start{0};
int gather_sem = -1;
// Resources of gathering threads whose cpu has none in the instance: threads never share one.
std::vector<struct resource *> own_resources;

int PhotonHit(struct application *ap, struct partition *PartHeadp, struct seg *finished_segs);
int PhotonLeaveMaterial(struct application *ap, struct partition *PartHeadp, struct seg *finished_segs);
int PhotonMiss(struct application *) { return 0; }

// Draws points in a cube and discards those outside the unit ball, about 48 in 100, before scaling
// to unit length. Without the rejection the directions toward the cube's corners would turn up too
// often.
void random_direction(double *v) {
    do {
        for (int k = 0; k < 3; k++) v[k] = 2 * drand48() - 1;
    } while (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 1);
    shade::unitize(v);
}

// Grows the box by one surface hit. The importance pass and the light pass feed the same box,
// since it is reset only once per build.
void extend_hit_box(const double *p) {
    if (hit_box_reset) {
        for (int k = 0; k < 3; k++) hit_min[k] = hit_max[k] = p[k];
        hit_box_reset = false;
        return;
    }
    for (int k = 0; k < 3; k++) {
        hit_min[k] = fmin(hit_min[k], p[k]);
        hit_max[k] = fmax(hit_max[k], p[k]);
    }
}

// Longest side of the box, used as PM_ScaleFactor: hits spanning 2 by 5 by 3 give 5.
double hit_box_side() {
    if (hit_box_reset) return 0;
    return fmax(hit_max[0] - hit_min[0], fmax(hit_max[1] - hit_min[1], hit_max[2] - hit_min[2]));
}

// Point and normal (flipped as the partition says) of a partition's entry or exit.
void surface_at(const struct application *ap, const struct partition *pp, bool exit_side, double *pt,
                double *normal) {
    // A copy, so that filling in the point and normal leaves the partition's own hit record
    // unchanged.
    struct hit h = exit_side ? *pp->pt_outhit : *pp->pt_inhit;
    for (int k = 0; k < 3; k++) pt[k] = ap->a_ray.r_pt[k] + h.hit_dist * ap->a_ray.r_dir[k];
    for (int k = 0; k < 3; k++) h.hit_point[k] = pt[k];
    struct soltab *stp = (exit_side ? pp->pt_outseg : pp->pt_inseg)->seg_stp;
    // Stays a zero vector when the solid has no normal function.
    h.hit_normal[0] = h.hit_normal[1] = h.hit_normal[2] = 0;
    if (stp && stp->st_meth && stp->st_meth->ft_norm)
        stp->st_meth->ft_norm(&h, stp, const_cast<struct xray *>(&ap->a_ray));
    const bool flip = exit_side ? pp->pt_outflip : pp->pt_inflip;
    for (int k = 0; k < 3; k++) normal[k] = flip ? -h.hit_normal[k] : h.hit_normal[k];
}

// Fires one ray from a copy of the application, so the caller's ray and callbacks survive. A hit
// callback calls this again for the next bounce, so a photon's whole path nests inside the first
// call and is finished when that call returns.
void shoot_photon(struct application *ap, const double *from, const double *dir,
                  int (*hit)(struct application *, struct partition *, struct seg *), const char *why) {
    struct application sub = *ap;
    for (int k = 0; k < 3; k++) {
        sub.a_ray.r_pt[k] = from[k];
        sub.a_ray.r_dir[k] = dir[k];
    }
    sub.a_ray.magic = RT_RAY_MAGIC;
    sub.a_hit = hit;
    sub.a_miss = PhotonMiss;
    sub.a_logoverlap = rt_silent_logoverlap;
    sub.a_onehit = 0;
    sub.a_level = ap->a_level + 1;
    sub.a_purpose = why;
    rt_shootray(&sub);
}

// Records the photon in flight, with the current photon_power, in the staging array of one map.
// When importons exist, a photon for another map is kept only if an importon is found near it,
// which spends the capacity on places the eye can reach. Importons themselves skip the test,
// because their tree is built after their pass ends.
void StorePhoton(const double *pos, const double *dir, const double *normal, int map) {
    const struct PhotonMap *imp = maps[PM_IMPORTANCE];
    if (map != PM_IMPORTANCE && imp && imp->StoredPhotons > 0) {
        struct PhotonSearch s;
        struct Photon found;
        // Room for a single result: the question is only whether some importon is near, not which
        // or how many.
        s.Max = 1;
        s.Found = 0;
        s.List = &found;
        for (int k = 0; k < 3; k++) {
            s.Pos[k] = pos[k];
            s.Normal[k] = normal[k];
        }
        s.RadSq = PM_ScaleFactor;
        LocatePhotons(&s, imp->Root);
        if (s.Found == 0) {
            rejected_count++;
            return;
        }
    }
    struct PhotonMap *m = maps[map];
    // A full map drops the photon before stored_count is raised, so that count covers only photons
    // that were really written. The check also keeps the index below within the map's capacity.
    if (!m || m->StoredPhotons >= m->MaxPhotons) return;
    stored_count++;
    struct Photon *p = &staging[map][m->StoredPhotons];
    for (int k = 0; k < 3; k++) {
        p->Pos[k] = pos[k];
        p->Dir[k] = dir[k];
        p->Normal[k] = normal[k];
        p->Power[k] = photon_power[k];
    }
    m->StoredPhotons++;
}

// Mirror direction of d at n, or false when the photon meets the surface from behind.
bool mirror_direction(const double *d, const double *n, double *out) {
    // Cosine between the normal and the reversed direction. For d = (0, 0, -1) and n = (0, 0, 1)
    // it is 1, and out becomes (0, 0, 1); a negative value means the photon arrives from behind.
    const double c = -shade::dot(d, n);
    if (c < 0) return false;
    for (int k = 0; k < 3; k++) out[k] = d[k] + 2 * c * n[k];
    return true;
}

// Compares only as many characters as the shorter string has, so both an abbreviation such as
// "pla" and a name followed by parameters match "plastic". An empty text matches whatever the word
// is.
bool starts_like(const char *text, const char *word) {
    const size_t n = strlen(text) < strlen(word) ? strlen(text) : strlen(word);
    return strncmp(text, word, n) == 0;
}

// Decides by random draws what becomes of a photon at the first surface that is not a light:
// diffuse bounce, mirror bounce, absorption, or passage into a transparent material. The next leg
// is shot from in here, so the answer 1 comes back only once the rest of the path is done; 0 means
// that nothing but lights was met.
int PhotonHit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    struct partition *pp = PartHeadp->pt_forw;
    // Regions with a light shader are passed over, so that the shape standing for a lamp does not
    // stop the photons leaving it.
    for (; pp != PartHeadp; pp = pp->pt_forw) {
        const char *shader = pp->pt_regionp->reg_mater.ma_shader;
        if (!shader || !starts_like(shader, "light")) break;
    }
    if (pp == PartHeadp) return 0;
    // Tested before the hit is recorded, so a photon cut off here neither stores anything nor
    // widens the box.
    if (photon_depth >= kMaxPhotonDepth) return 1;

    double H[3], N[3];
    surface_at(ap, pp, false, H, N);
    extend_hit_box(H);

    double S[3], n, t;
    GetMaterial(pp->pt_regionp->reg_mater.ma_shader, S, &n, &t);
    const float *col = pp->pt_regionp->reg_mater.ma_color;
    const double D[3] = {col[0], col[1], col[2]};
    // Pr is the largest channel of diffuse plus specular, divided between Pd and Ps in proportion
    // to the channel sums. Colour 0.5 with specular 0.7 in each channel gives Pr = 1.2, dsum = 1.5
    // and ssum = 2.1, hence Pd = 0.5 and Ps = 0.7.
    double Pr = 0;
    for (int k = 0; k < 3; k++) Pr = fmax(Pr, D[k] + S[k]);
    const double dsum = D[0] + D[1] + D[2], ssum = S[0] + S[1] + S[2];
    const double Pd = dsum + ssum > 0 ? dsum / (dsum + ssum) * Pr : 0;
    const double Ps = Pr - Pd;
    const double *dir = ap->a_ray.r_dir;
    double xi = drand48();

    // With t = 0 this branch is certain, as drand48 stays below 1. The same xi then picks diffuse,
    // specular or absorption.
    if (xi < 1 - t) {
        if (xi < Pd) {
            // Dividing by the chance of survival keeps the average power right although some
            // photons end. Colour (0.6, 0.3, 0.3) without specular has Pd = 0.6, so the survivors
            // are scaled by (1, 0.5, 0.5). Pd cannot be zero here, because xi is at least 0 and
            // below it.
            for (int k = 0; k < 3; k++) photon_power[k] *= D[k] / Pd;
            StorePhoton(H, dir, N, photon_map);
            // A caustic photon ends at its first diffuse surface; only global photons and
            // importons go on scattering.
            if (photon_map == PM_CAUSTIC) return 1;
            double bounce[3];
            // Redraws until the direction lies within 60 degrees of the normal, whose cosine is
            // 0.5.
            do {
                for (int k = 0; k < 3; k++) bounce[k] = 2 * drand48() - 1;
                shade::unitize(bounce);
            } while (shade::dot(bounce, N) < 0.5);
            photon_depth++;
            shoot_photon(ap, H, bounce, PhotonHit, "photon diffuse bounce");
        } else if (xi < Pd + Ps) {
            // Ps is above zero here, since xi fell between Pd and Pd + Ps.
            for (int k = 0; k < 3; k++) photon_power[k] *= S[k] / Ps;
            double mirror[3];
            if (!mirror_direction(dir, N, mirror)) return 1;
            // Once mirrored, a light photon counts toward the caustic map for the rest of its
            // path, while an importon stays in its own map.
            if (photon_map != PM_IMPORTANCE) photon_map = PM_CAUSTIC;
            photon_depth++;
            shoot_photon(ap, H, mirror, PhotonHit, "photon specular bounce");
        } else {
            // An absorbed photon is still stored, with its power unscaled: it arrived here even
            // though it goes no further.
            StorePhoton(H, dir, N, photon_map);
            return 1;
        }
        return 1;
    }

    // From here on the photon was chosen for transmission. A material whose index is 1 or less
    // ends it.
    if (n <= 1) return 1;
    // A global photon or importon enters the material only straight from its source; after a
    // bounce it stops here. Photons already marked as caustic may enter at whatever depth below
    // the limit.
    if (photon_map != PM_CAUSTIC && photon_depth != 0) return 1;
    if (photon_map != PM_IMPORTANCE) photon_map = PM_CAUSTIC;
    double out[3];
    int (*next_hit)(struct application *, struct partition *, struct seg *) = PhotonHit;
    // A second draw: with chance t the photon is bent into the material, otherwise it is mirrored
    // off the surface.
    if (drand48() < t) {
        // Snell's law for going from air into the material, with k2 the squared cosine of the bent
        // ray. Head on, c = 1 gives k2 = 1, and out equals dir for every n, so the photon goes
        // straight in.
        const double eta = 1 / n, c = -shade::dot(dir, N);
        const double k2 = 1 - eta * eta * (1 - c * c);
        if (k2 < 0) return 1;
        for (int k = 0; k < 3; k++) out[k] = eta * dir[k] + (eta * c - sqrt(k2)) * N[k];
        // The next leg starts inside the material, so its hit must be handled as an exit rather
        // than as a new surface.
        next_hit = PhotonLeaveMaterial;
    } else {
        for (int k = 0; k < 3; k++) photon_power[k] *= Ps > 0 ? S[k] / Ps : 0;
        if (!mirror_direction(dir, N, out)) return 1;
    }
    photon_depth++;
    shoot_photon(ap, H, out, next_hit, "photon refractive/specular bounce");
    return 1;
}

// Handles the leg inside a refractive material: finds where the ray leaves the first partition,
// bends the direction back out and hands the photon to PhotonHit again. The power is not changed
// on the way.
int PhotonLeaveMaterial(struct application *ap, struct partition *PartHeadp, struct seg *) {
    struct partition *pp = PartHeadp->pt_forw;
    if (pp == PartHeadp) return 0;
    if (photon_depth >= kMaxPhotonDepth) return 1;
    double Q[3], H[3], N[3];
    for (int k = 0; k < 3; k++) Q[k] = ap->a_ray.r_pt[k] + pp->pt_outhit->hit_dist * ap->a_ray.r_dir[k];
    surface_at(ap, pp, false, H, N);
    double S[3], n, t;
    GetMaterial(pp->pt_regionp->reg_mater.ma_shader, S, &n, &t);
    const double *dir = ap->a_ray.r_dir;
    const double c = -shade::dot(dir, N);
    // The ratio is n here, not 1 / n as on the way in, because the ray passes from the dense side
    // to air. With n = 1.65, k2 turns negative once c falls below about 0.795; that is total
    // internal reflection, and the photon ends.
    const double k2 = 1 - n * n * (1 - c * c);
    if (k2 < 0) {
        zu_log("TIF\n");
        return 1;
    }
    double out[3];
    for (int k = 0; k < 3; k++) out[k] = n * dir[k] + (n * c - sqrt(k2)) * N[k];
    photon_depth++;
    shoot_photon(ap, Q, out, PhotonHit, "photon leaving refractive material");
    return 1;
}

// ---- Gathering ----

int GatherMiss(struct application *) { return 0; }

// Adds the light found at the point a gathering ray hits to the sum that a_uptr points to, the
// Irrad of the photon being worked on. It reads the global and caustic maps, so their trees must
// be built before the first gathering ray.
int GatherHit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    struct partition *pp = PartHeadp->pt_forw;
    if (pp == PartHeadp) return 0;
    double P[3], N[3];
    surface_at(ap, pp, false, P, N);
    auto *irrad = static_cast<double *>(ap->a_uptr);
    double g[3], c[3];
    // One hundredth of the caustic capacity, rounded down: 250 gives 2, and below 100 it is 0.
    const int kc = maps[PM_CAUSTIC] ? maps[PM_CAUSTIC]->MaxPhotons / 100 : 0;
    // The limits passed along are fractions of PM_ScaleFactor, so they follow the size of the
    // model.
    FilteredEstimate(g, P, N, 128, PM_GLOBAL, PM_ScaleFactor / 1024, PM_ScaleFactor / 8);
    FilteredEstimate(c, P, N, kc, PM_CAUSTIC, PM_ScaleFactor / 1024, PM_ScaleFactor / 256);
    for (int k = 0; k < 3; k++) irrad[k] += g[k] + c[k];
    return 1;
}

// One component of a tangent. For a normal (0.6, 0.8, 0) the caller gets (-1.667, 1.25, 0), whose
// dot product with the normal is -1 + 1 = 0. The lower limit avoids dividing by almost nothing; a
// normal along z gives (1, 1, 0).
double tangent_part(double n, bool negate) {
    if (fabs(n) < 0.001) return 1;
    if (fabs(n) > 0.999) return 0;
    return negate ? -1 / n : 1 / n;
}

// Estimates the irradiance at one stored photon by sending R by R rays into the hemisphere around
// its normal and averaging what GatherHit adds. It builds its own application, since several
// threads share the template.
void gather_photon(int cpu, struct Photon *ph, const struct application *tmpl) {
    struct application ap = {};
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = tmpl->a_rt_i;
    ap.a_hit = tmpl->a_hit;
    ap.a_miss = tmpl->a_miss;
    ap.a_resource = tmpl->a_resource;
    const struct zu_ptbl *res = &tmpl->a_rt_i->rti_resources;
    // Prefers the instance's resource for this cpu, then the one made for this gathering; only
    // without either does the template's resource remain. Two threads working with one resource
    // would corrupt each other's ray state.
    if (cpu >= 0 && cpu < res->count && res->buffer[cpu])
        ap.a_resource = static_cast<struct resource *>(res->buffer[cpu]);
    else if (cpu >= 0 && cpu < (int)own_resources.size() && own_resources[cpu])
        ap.a_resource = own_resources[cpu];
    ap.a_logoverlap = tmpl->a_logoverlap;
    ap.a_uptr = ph->Irrad;
    // Cleared first, because GatherHit only adds.
    ph->Irrad[0] = ph->Irrad[1] = ph->Irrad[2] = 0;
    const double *N = ph->Normal;
    double T[3] = {tangent_part(N[0], true), tangent_part(N[1], false), 0};
    shade::unitize(T);
    double B[3];
    shade::cross(B, N, T);
    const int R = gather_rays;
    // One ray per cell of an R by R grid, jittered inside its cell, which spreads the rays more
    // evenly than free draws; R = 4 means 16 rays.
    for (int i = 1; i <= R; i++) {
        for (int j = 1; j <= R; j++) {
            const double xi1 = drand48();
            const double xi2 = drand48();
            // The square root makes rays denser near the normal, in proportion to the cosine, so
            // the hits need no further weight. For R = 4, j = 1 and xi1 = 0.5 the argument is
            // sqrt(0.125), about 0.354, so theta is near 21 degrees. As xi1 stays below 1, the
            // argument remains between 0 and 1.
            const double theta = asin(sqrt((j - xi1) / R));
            const double phi = 2 * M_PI * (i - xi2) / R;
            for (int k = 0; k < 3; k++) {
                ap.a_ray.r_pt[k] = ph->Pos[k];
                ap.a_ray.r_dir[k] = cos(theta) * N[k] + sin(theta) * cos(phi) * T[k] +
                                    sin(theta) * sin(phi) * B[k];
            }
            ap.a_ray.magic = RT_RAY_MAGIC;
            rt_shootray(&ap);
        }
    }
    // Rays that missed count as zero light, because the divisor is the number of rays sent. The
    // cast makes the product a double, so a large R cannot overflow int.
    for (int k = 0; k < 3; k++) ph->Irrad[k] /= (double)R * R;
}

// Each thread walks the whole tree and works only on nodes it is first to claim, so the work
// balances itself without a queue. The left side recurses and the right side loops.
void GatherIrradiance(int cpu, struct PNode *node, const struct application *tmpl) {
    while (node) {
        zu_semaphore_acquire(gather_sem);  // guards the claimed flags and the gathered count
        if (node->C) {
            zu_semaphore_release(gather_sem);
        } else {
            gathered++;
            node->C = 1;
            zu_semaphore_release(gather_sem);
            // Done after the release: tracing under the semaphore would leave the other threads
            // waiting.
            gather_photon(cpu, &node->P, tmpl);
        }
        // Visited even when this node was already claimed, since nodes below it may still be free.
        GatherIrradiance(cpu, node->L, tmpl);
        node = node->R;
    }
}

// Calls ReportProgress with the alarm's number every 60 seconds while any gatherer runs.
class ProgressTimer {
public:
    void start() {
        std::lock_guard<std::mutex> lock(mutex_);  // guards users_, stop_ and the thread
        // Only the first gatherer starts the thread; later ones just raise the count.
        if (users_++ > 0) return;
        stop_ = false;
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lk(mutex_);
            while (!stop_) {
                if (cv_.wait_for(lk, std::chrono::seconds(60), [this] { return stop_; })) break;
                // Reporting runs without the mutex, so gatherers can start or stop while the log
                // is being written.
                lk.unlock();
                ReportProgress(SIGALRM);
                lk.lock();
            }
        });
    }
    void stop() {
        // The thread is moved into this local under the lock and joined after the lock is
        // released. Joining with the mutex held would deadlock, because the timer thread needs it
        // to see stop_.
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--users_ > 0) return;
            stop_ = true;
            t.swap(thread_);
        }
        cv_.notify_all();
        if (t.joinable()) t.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    int users_ = 0;
    bool stop_ = false;
};

ProgressTimer progress_timer;

void run_gatherer(int cpu, const struct application *tmpl) {
    long expected = 0;
    // Only the first gatherer's exchange succeeds, so the elapsed time runs from the earliest
    // start.
    gather_start.compare_exchange_strong(expected, (long)time(nullptr));
    progress_timer.start();
    if (maps[PM_GLOBAL] && maps[PM_GLOBAL]->StoredPhotons > 0)
        GatherIrradiance(cpu, maps[PM_GLOBAL]->Root, tmpl);
    progress_timer.stop();
}

void GatherWorker(int worker, void *arg) {
    // Worker 1 uses slot 0, worker 2 slot 1 and so on, matching the indexes of own_resources.
    run_gatherer(worker > 0 ? worker - 1 : 0, static_cast<const struct application *>(arg));
}

// ---- The irradiance cache file ----

void WritePhotonTree(const struct PNode *root, FILE *fp) {
    // An explicit stack replaces recursion. The right child is pushed first so that the left one
    // is written first; the order does not matter for reading, which builds the tree anew.
    std::vector<const struct PNode *> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        const struct PNode *n = stack.back();
        stack.pop_back();
        if (fwrite(&n->P, sizeof(struct Photon), 1, fp) != 1) zu_log("Unable to write photons\n");
        if (n->R) stack.push_back(n->R);
        if (n->L) stack.push_back(n->L);
    }
}

// Copies raw bytes, so the file suits only a program with the same byte order, type sizes and
// struct layout as its writer.
template <typename T>
bool read_value(FILE *fp, T *v) {
    return fread(v, sizeof(T), 1, fp) == 1;
}

// Answers 0 on failure, which makes read_map refuse a count above zero.
long bytes_left(FILE *fp) {
    struct stat st;
    const long at = ftell(fp);
    if (fstat(fileno(fp), &st) != 0 || at < 0) return 0;
    return (long)st.st_size - at;
}

// Reads the maps of one cache file; null when complete, else the failure's message.
const char *read_map(FILE *fp, int index, uint8_t want_tag, const char *tag_unreadable,
                     const char *tag_wrong, const char *count_bad, const char *records_bad,
                     const char *label) {
    uint8_t tag;
    int32_t count;
    if (!read_value(fp, &tag)) return tag_unreadable;
    if (tag != want_tag) return tag_wrong;
    if (!read_value(fp, &count) || count < 0) return count_bad;
    // A count the file cannot hold is refused before anything is allocated.
    if (count > bytes_left(fp) / (long)sizeof(struct Photon)) return records_bad;
    // Has to come before the read, as it prepares the staging array for count records. If the read
    // then falls short, the caller frees the maps again.
    ResetPhotonMap(index, count);
    zu_log(label, count);
    if (count > 0 && fread(staging[index], sizeof(struct Photon), (size_t)count, fp) != (size_t)count)
        return records_bad;
    return nullptr;
}

void allocate_irrad_cache() {
    if (irrad_cache) {
        for (long i = 0; i < (long)image_width * image_height; i++) zu_free(irrad_cache[i].List, "List");
        zu_free(irrad_cache, "IrradCache");
        irrad_cache = nullptr;
    }
    // An empty image leaves irrad_cache null.
    if (image_width <= 0 || image_height <= 0) return;
    // Widened before multiplying, so that a large image does not overflow int.
    const size_t cells = (size_t)image_width * (size_t)image_height;
    irrad_cache = static_cast<struct IrradCache *>(zu_calloc(cells, sizeof(struct IrradCache), "IrradCache"));
    for (size_t i = 0; i < cells; i++)
        irrad_cache[i].List = static_cast<struct IrradNode *>(zu_calloc(1, sizeof(struct IrradNode), "List"));
}

// Loads a finished map so that tracing and gathering can be skipped. False tells the caller to
// build from scratch: a file that cannot be opened leaves the present maps alone, while one that
// fails partway leaves them freed.
bool read_cache_file(const char *name) {
    FILE *fp = fopen(name, "rb");
    if (!fp) return false;
    FreePhotonMaps();
    zu_log("  Reading Irradiance Cache File...\n");
    int16_t endian, revision;
    double sf;
    const char *err = nullptr;
    if (!read_value(fp, &endian)) {
        err = "Error reading irradiance cache file (endian)\n";
    } else {
        zu_log("endian: %d\n", endian);
        if (!read_value(fp, &revision)) {
            err = "Error reading irradiance cache file (revision)\n";
        } else {
            zu_log("revision: %d\n", revision);
            if (!read_value(fp, &sf)) {
                err = "Error reading irradiance cache file (scale factor)\n";
            } else {
                // Set before the file is known to be complete; after a failure the new build
                // computes its own value.
                PM_ScaleFactor = sf;
                zu_log("Scale Factor: %.3f\n", PM_ScaleFactor);
                err = read_map(fp, PM_GLOBAL, PM_GLOBAL, "Error reading irradiance cache file (map type)\n",
                               "Error reading irradiance cache file (expected global map)\n",
                               "Error reading irradiance cache file (map type)\n",
                               "Error reading irradiance cache file (global)\n", "Reading Global: %d\n");
                if (!err)
                    err = read_map(fp, PM_CAUSTIC, PM_CAUSTIC, "Error reading irradiance cache file (C1)\n",
                                   "Error reading irradiance cache file (expected caustic map)\n",
                                   "Error reading irradiance cache file (l1)\n",
                                   "Error reading irradiance cache file (caustic)\n",
                                   "Reading Caustic: %d\n");
            }
        }
    }
    fclose(fp);
    if (err) {
        zu_log("%s", err);
        FreePhotonMaps();
        return false;
    }
    // The file holds bare photons without tree links, so the trees are rebuilt from the staging
    // arrays. The records carry their Irrad values, so nothing is gathered again.
    for (int i = PM_GLOBAL; i <= PM_CAUSTIC; i++) {
        maps[i]->StoredPhotons = maps[i]->MaxPhotons;
        if (maps[i]->StoredPhotons > 0) BuildKdTree(staging[i], maps[i]->StoredPhotons, maps[i]->Root);
        zu_free(staging[i], "Photons");
        staging[i] = nullptr;
    }
    if (irrad_cache_on) allocate_irrad_cache();
    return true;
}

// Writes the fields in the order read_cache_file expects: byte-order mark, revision and scale
// factor, 12 bytes in all, then a one-byte tag, a four-byte count and the records for each map.
// Two empty maps make 22 bytes. If the file cannot be opened, the finished map simply stays
// uncached.
void write_cache_file(const char *name) {
    // Created for the user alone, and never through a link planted in its place.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    FILE *fp = fdopen(fd, "wb");
    // A failed fdopen does not take over the descriptor, so it is closed here; otherwise fclose
    // closes both.
    if (!fp) {
        close(fd);
        return;
    }
    const int16_t endian = 1, revision = 0;
    if (fwrite(&endian, sizeof(endian), 1, fp) != 1) zu_log("Error writing irradiance cache file (endian)\n");
    if (fwrite(&revision, sizeof(revision), 1, fp) != 1) zu_log("Error writing irradiance cache file (revision)\n");
    zu_log("writing sf: %.3f\n", PM_ScaleFactor);
    if (fwrite(&PM_ScaleFactor, sizeof(double), 1, fp) != 1)
        zu_log("Error writing irradiance cache file (scale factor)\n");
    const uint8_t tags[2] = {PM_GLOBAL, PM_CAUSTIC};
    const char *tag_msg[2] = {"Error writing irradiance cache file (PM_GLOBAL)\n",
                              "Error writing irradiance cache file (PM_CAUSTIC)\n"};
    const char *count_msg[2] = {"Error writing irradiance cache file (photons)\n",
                                "Error writing irradiance cache file (number of photons)\n"};
    for (int i = 0; i < 2; i++) {
        const int32_t count = maps[i] ? maps[i]->StoredPhotons : 0;
        if (fwrite(&tags[i], 1, 1, fp) != 1) zu_log("%s", tag_msg[i]);
        if (fwrite(&count, sizeof(count), 1, fp) != 1) zu_log("%s", count_msg[i]);
        // Written from the tree rather than from staging, because gathering put the irradiance
        // into the tree's nodes.
        if (count > 0) WritePhotonTree(maps[i]->Root, fp);
    }
    fclose(fp);
}

// Shoots photons from the lights in turn, one per light and round, until the maps are full or the
// limit is reached. Each photon's path is finished inside shoot_photon before the next one starts.
void emit_photons(struct application *ap, double light_scale, int limit) {
    zu_log("  Emitting Photons...\n");
    // A list that was never set up has a null link; in that case, as with no lights, the maps stay
    // empty.
    if (!LightHead.l.forw || ZU_LIST_IS_EMPTY(&LightHead.l)) return;
    struct zu_list *lp = LightHead.l.forw;
    for (;;) {
        const struct PhotonMap *g = maps[PM_GLOBAL], *c = maps[PM_CAUSTIC];
        // An empty caustic map does not hold up the end: in a model without mirrors or glass it
        // would never fill.
        if (g->StoredPhotons >= g->MaxPhotons && (c->StoredPhotons == 0 || c->StoredPhotons >= c->MaxPhotons))
            break;
        // A model that the photons all escape would never fill the maps.
        if (EPL >= limit) {
            zu_log("BuildPhotonMap: emission stopped after %d photons\n", EPL);
            break;
        }
        // The list is circular, and its head is not a light, so the walk steps over it.
        if (lp == &LightHead.l) lp = lp->forw;
        ZU_CK_MAGIC(lp, LIGHT_MAGIC, "light_specific");
        const auto *lsp = reinterpret_cast<const struct light_specific *>(lp);
        lp = lp->forw;
        double dir[3];
        random_direction(dir);
        for (int k = 0; k < 3; k++) photon_power[k] = light_scale * 1000 * lsp->lt_bright * lsp->lt_rgb[k];
        photon_depth = 0;
        photon_map = PM_GLOBAL;
        EPL++;
        // Emissions after a map is full are not counted for it, since they can no longer add
        // photons there.
        for (int i = 0; i < PM_MAPS; i++)
            if (maps[i] && maps[i]->StoredPhotons < maps[i]->MaxPhotons) emitted[i]++;
        shoot_photon(ap, lsp->lt_pos, dir, PhotonHit, "photon emission");
    }
}

}  // namespace

// Turns a shader string into specular colour, refractive index and transmission. Shaders other
// than plastic and glass yield zeros, which PhotonHit treats as an opaque surface with only its
// diffuse colour.
extern "C" void GetMaterial(const char *shader, double *spec, double *refi, double *transmit) {
    spec[0] = spec[1] = spec[2] = 0;
    *refi = 0;
    *transmit = 0;
    if (!shader) shader = "";
    const bool plastic = starts_like(shader, "plastic");
    const bool glass = !plastic && starts_like(shader, "glass");
    if (!plastic && !glass) return;
    auto *ps = static_cast<struct phong_specific *>(
        zu_calloc(1, sizeof(struct phong_specific), "phong_specific"));
    // The defaults go in first, so the parse below changes only the parameters the string names.
    ps->magic = PL_MAGIC;
    ps->shine = plastic ? 10 : 4;
    ps->wgt_specular = 0.7;
    ps->wgt_diffuse = 0.3;
    ps->transmit = plastic ? 0 : 0.8;
    ps->reflect = plastic ? 0 : 0.1;
    ps->refrac_index = plastic ? 1.0 : 1.65;
    // Length of the shader's name, so that parsing starts at the parameters. A shorter,
    // abbreviated name leaves an empty parameter string.
    const size_t skip = plastic ? 7 : 5;
    struct zu_vls parms = ZU_VLS_EMPTY;
    zu_vls_strcpy(&parms, strlen(shader) > skip ? shader + skip : "");
    if (zu_struct_parse(&parms, phong_parse, ps, nullptr) < 0)
        zu_log(plastic ? "Warning - zu_struct_parse failure (matparm, phone_parse, material = plastic) in "
                         "GetMaterial!\n"
                       : "Warning - zu_struct_parse failure (matparm, phone_parse, material = glass) in "
                         "GetMaterial!\n");
    zu_vls_free(&parms);
    if (plastic) {
        spec[0] = spec[1] = spec[2] = 0.7;
        *refi = ps->refrac_index;
    } else {
        spec[0] = spec[1] = spec[2] = ps->wgt_specular;
        *refi = ps->refrac_index;
        *transmit = ps->transmit;
    }
    zu_free(ps, "phong_specific");
}

// Logs progress and a guess of the time left; numbers other than SIGALRM go to zu_bomb.
extern "C" void ReportProgress(int sig) {
    if (sig != SIGALRM) zu_bomb("Funky signals\n");
    const long start = gather_start.load();
    const int elapsed = start ? (int)(time(nullptr) - start) : 0;
    const int capacity = maps[PM_GLOBAL] ? maps[PM_GLOBAL]->MaxPhotons : 0;
    // The added 0.015 keeps p above zero, so the divisions work before the first photon is done.
    // With 485 of 1000 gathered after 100 seconds, p is 0.5, the total 200 and the time left 100,
    // logged as "1 minute, 40 seconds."
    const float p = (capacity > 0 ? (float)gathered.load() / (float)capacity : 0.0f) + 0.015f;
    const double total = elapsed / p;
    float left = (float)(total - elapsed);
    zu_log("    Irradiance Cache Progress: %d%%  Approximate time left: %f%f", (int)(100 * p),
           (1 / p - 1) * elapsed, total);
    const struct {
        double seconds;
        const char *fmt;
    } units[] = {{86400, "%d day%s, "}, {3600, "%d hour%s, "}, {60, "%d minute%s, "}};
    for (const auto &u : units) {
        if (left > u.seconds) {
            const int n = (int)floor(left / u.seconds);
            left -= (float)(n * u.seconds);
            zu_log(u.fmt, n, n > 1 ? "s" : "");
        }
    }
    // Near the end p can exceed 1, as with 990 of 1000 gathered; the negative remainder then
    // prints no time.
    if (left > 0) {
        const int n = (int)floor(left);
        zu_log("%d second%s.", n, n > 1 ? "s" : "");
    }
    zu_log("\n");
}

// Runs the build in an order the steps depend on: importons, their tree, light photons, power
// scaling, trees, gathering, cache file. The caller's application serves as the template for the
// rays and keeps the callbacks set here.
extern "C" void BuildPhotonMap(struct application *ap, const point_t eye, int cpus, int width,
                               int height, int, int global_photons, int rays_per_side,
                               double caustics_percent, double angular_tol, double light_scale,
                               int seed, int importance, int irrad_cache_flag, int visualize,
                               const char *cache_file) {
    PM_Visualize = visualize;
    irrad_cache_on = irrad_cache_flag;
    image_width = width;
    image_height = height;
    gather_rays = rays_per_side > 0 ? rays_per_side : 1;
    // Degrees become a cosine, so normals can be compared by dot product: 60 gives 0.5.
    PM_NormalThreshold = cos(angular_tol * M_PI / 180);
    const bool have_file = cache_file && cache_file[0];

    if (have_file && read_cache_file(cache_file)) return;

    zu_log("Building Photon Map:\n");
    hit_box_reset = true;
    srand48(seed);
    EPL = 0;
    for (int i = 0; i < PM_MAPS; i++) emitted[i] = 0;
    const int P = global_photons > 0 ? global_photons : 0;
    const double c = caustics_percent;
    // With 20000 photons and 25 percent caustics the capacities are 15000 global, 5000 caustic and
    // 2500 importons.
    ResetPhotonMap(PM_GLOBAL, (int)((1 - c / 100) * P));
    ResetPhotonMap(PM_CAUSTIC, (int)(c / 100 * P));
    // Created with no room, so that the later loops over the maps find an entry here too.
    ResetPhotonMap(PM_SHADOW, 0);
    ResetPhotonMap(PM_IMPORTANCE, P / 8);

    ap->a_level = 1;
    ap->a_onehit = 0;
    ap->a_ray.magic = RT_RAY_MAGIC;
    ap->a_hit = PhotonHit;
    ap->a_miss = PhotonMiss;
    ap->a_logoverlap = rt_silent_logoverlap;
    ap->a_purpose = "Importance Mapping";

    if (importance) {
        zu_log("  Building Importance Map...\n");
        // At most 100 shots per wanted importon, so that a view into empty space still ends the
        // loop.
        const long limit = 100L * (P / 8);
        long shots = 0;
        struct PhotonMap *imp = maps[PM_IMPORTANCE];
        while (imp->StoredPhotons < imp->MaxPhotons) {
            if (shots >= limit) {
                zu_log("BuildPhotonMap: emission stopped after %ld importons\n", shots);
                break;
            }
            shots++;
            double dir[3];
            random_direction(dir);
            photon_power[0] = 0;
            photon_power[1] = 1e8;
            photon_power[2] = 0;
            photon_map = PM_IMPORTANCE;
            photon_depth = 0;
            shoot_photon(ap, eye, dir, PhotonHit, "photon importon");
        }
        // The tree and the scale factor must both be ready before the lights emit, because
        // StorePhoton searches the one within a range set by the other.
        if (imp->StoredPhotons > 0) BuildKdTree(staging[PM_IMPORTANCE], imp->StoredPhotons, imp->Root);
        PM_ScaleFactor = hit_box_side();
    }

    // StorePhoton counted the importons as well; the fraction below is to cover light photons
    // only.
    stored_count = 0;
    rejected_count = 0;
    // One hundred emissions per wanted photon, capped at the int range: 30 million photons would
    // ask for 3 billion and get 2147483647.
    const long limit = 100L * P;
    emit_photons(ap, light_scale, limit > 0x7fffffff ? 0x7fffffff : (int)limit);

    PM_ScaleFactor = hit_box_side();
    zu_log("HitGB: %d, %d\n", stored_count, rejected_count);
    zu_log("Scale Factor: %.3f\n", PM_ScaleFactor);
    // Share of photons that passed the importance test: 300 stored and 100 rejected give 0.75, and
    // 1000 emissions then count as 750.
    const double f = stored_count + rejected_count > 0
                         ? (double)stored_count / (stored_count + rejected_count)
                         : 1.0;
    zu_log("EPL: %d, Adjusted EPL: %d\n", EPL, (int)(f * EPL));
    for (int i = PM_GLOBAL; i <= PM_CAUSTIC; i++) {
        emitted[i] = (int)(f * emitted[i]);
        // Skipped when nothing was emitted, which avoids a division by zero. The scaling must come
        // before the trees, which are built from these staging records.
        if (emitted[i] >= 1)
            for (int n = 0; n < maps[i]->StoredPhotons; n++)
                for (int k = 0; k < 3; k++) staging[i][n].Power[k] *= PM_ScaleFactor / emitted[i];
    }

    zu_log("  Building KD-Tree...\n");
    for (int i = PM_GLOBAL; i <= PM_SHADOW; i++)
        if (maps[i]->StoredPhotons > 0) BuildKdTree(staging[i], maps[i]->StoredPhotons, maps[i]->Root);

    zu_log("  Building Irradiance Cache...\n");
    ap->a_level = 1;
    ap->a_onehit = 0;
    ap->a_hit = GatherHit;
    ap->a_miss = GatherMiss;
    ap->a_logoverlap = rt_silent_logoverlap;
    gathered = 0;
    if (gather_sem < 0) gather_sem = zu_semaphore_register("sem_photonmap");
    if (cpus >= 2) {
        int n = cpus < 4096 ? cpus : 4096;
        const struct zu_ptbl *res = &ap->a_rt_i->rti_resources;
        // Held to the length of the instance's resource table, which the workers index by cpu.
        if (n > res->count) n = (int)res->count;
        own_resources.assign((size_t)n, nullptr);
        // Fills only the gaps: slots that already have a resource keep it.
        for (int cpu = 0; cpu < n; cpu++) {
            if (cpu < res->count && res->buffer[cpu]) continue;
            own_resources[cpu] = static_cast<struct resource *>(
                zu_calloc(1, sizeof(struct resource), "gathering resource"));
            rt_init_resource(own_resources[cpu], cpu, ap->a_rt_i);
        }
        zu_parallel(GatherWorker, (size_t)n, ap);
        for (int cpu = 0; cpu < n; cpu++) {
            struct resource *r = own_resources[cpu];
            if (!r) continue;
            // Empties the instance's slot before the memory is freed, so that the table does not
            // keep a pointer to it.
            ap->a_rt_i->rti_resources.buffer[cpu] = nullptr;
            rt_clean_resource_basic(nullptr, r);
            zu_free(r, "gathering resource");
        }
        own_resources.clear();
    } else {
        run_gatherer(0, ap);
    }
    // Lets the next build record its own starting time.
    gather_start = 0;

    if (irrad_cache_on) allocate_irrad_cache();
    // Comes after the gathering, so that the saved records contain their irradiance.
    if (have_file) write_cache_file(cache_file);

    for (int i = 0; i < PM_MAPS; i++) {
        if (staging[i]) zu_free(staging[i], "Photons");
        staging[i] = nullptr;
    }
}

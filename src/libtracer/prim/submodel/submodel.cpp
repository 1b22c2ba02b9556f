// Submodel ray tracing and drawing: the shared private instances (found, created, loaded and
// released), the mapping of parent rays into the sub-model and of its partitions back into
// segments, and the wireframe of the sub-model tree.
//
// A private instance is keyed by its database and tree-top name. Only one thread loads it; a
// thread that finds it still loading waits for the outcome, and a thread whose wait would close
// a circle (a sub-model that reaches itself, directly or through other threads' loads) is
// refused instead.

#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/cut.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/submodel.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <topomesh/curvature.h>
#include <zg/box.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "../marker_private.h"

namespace {

constexpr uint32_t kSpecificMagic = 0x73756253;

struct submodel_specific {
    // Set at preparation and zeroed on release, so that specific_of can recognise a record of the
    // wrong kind.
    uint32_t magic;
    // Sub-model to parent. Element 15 is the homogeneous divisor, so it also converts distances:
    // 0.5 doubles them.
    mat_t subm2m;
    // The inverse, used to carry the parent's rays into the sub-model.
    mat_t m2subm;
    // May be shared with other solids; rti_uses counts them and the last one released destroys it.
    rt_i *rtip;
};

struct submodel_shot_state {
    // This record lives on the stack of rt_submodel_shot and reaches the hit callback through
    // a_uptr, so it is valid only while that shot runs.
    application *up_ap;
    seg *up_seghead;
    soltab *stp;
    // How far the start of the ray given to the solid lies along the application's own ray.
    // Segment distances are measured from the former, the sub-model shot from the latter.
    double delta;
};

// The outcome of one instance's load, shared with the threads that wait for it.
struct Load {
    // The loading thread, by which closes_circle gets from an instance to what its loader waits
    // for.
    std::thread::id owner;
    bool done = false;
    int result = 0;
};

// Guards both maps and the fields of each Load while waiters depend on them. Where RT_SEM_MODEL is
// needed as well, it is taken first; taking them the other way round could deadlock.
std::mutex g_mu;
std::condition_variable g_cv;
// An entry exists only during the load, so an instance found in the database but not here has
// finished. The shared pointer lets waiters read the outcome after the entry is erased.
std::map<const rt_i *, std::shared_ptr<Load>> g_loading;  // instances being loaded
std::map<std::thread::id, const rt_i *> g_waiting;        // what each waiting thread waits for

// Whether the loader of `inst` waits, through any chain of loads, for a load of `me` (g_mu held).
bool closes_circle(const rt_i *inst, std::thread::id me) {
    // Goes from an instance to its loader, then to the instance that loader waits for. Say thread
    // 1 loads X and needs Y, while thread 2 loads Y and waits for X: starting at Y, the walk
    // reaches X, whose owner is thread 1, so waiting would deadlock. A sub-model that names itself
    // is caught on the first step.
    for (size_t steps = 0; steps <= g_loading.size(); steps++) {
        auto it = g_loading.find(inst);
        if (it == g_loading.end()) return false;
        const std::thread::id owner = it->second->owner;
        if (owner == me) return true;
        auto w = g_waiting.find(owner);
        if (w == g_waiting.end()) return false;
        inst = w->second;
    }
    // More steps than there are loads means the walk is going round, which is treated as a circle
    // too.
    return true;
}

const submodel_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *sp = static_cast<const submodel_specific *>(stp->st_specific);
    // A solid without data yields null, not an error; release and printing rely on that.
    if (sp) ZU_CK_MAGIC(sp, kSpecificMagic, "submodel_specific");
    return sp;
}

bool debug_db() {
    return (rt_debug & (RT_DEBUG_DB | RT_DEBUG_SOLIDS)) != 0;
}

// The private instance of (dbip, treetop) registered with the database, or null (RT_SEM_MODEL
// held).
rt_i *find_instance(db_i *dbip, const char *treetop) {
    const zu_ptbl *clients = &dbip->i->dbi_clients;
    // Without the table's magic number there is no client list to search.
    if (clients->l.magic != ZU_PTBL_MAGIC) return nullptr;
    for (int64_t i = clients->count - 1; i >= 0; i--) {
        auto *rtip = reinterpret_cast<rt_i *>(ZU_PTBL_GET(clients, i));
        // The table can hold other clients as well, among them instances without a tree-top name,
        // which are not private ones.
        if (!rtip || rtip->magic != RTI_MAGIC || !rtip->i || !rtip->i->rti_treetop) continue;
        // The name alone decides, because the caller has already chosen the database whose clients
        // are searched.
        if (strcmp(rtip->i->rti_treetop, treetop) == 0) return rtip;
    }
    return nullptr;
}

// Releases a private instance: its per-CPU resources, its trees and its database.
void destroy_instance(rt_i *rtip) {
    // The caller must not hold RT_SEM_MODEL, which is taken twice here. The name goes first, under
    // the semaphore, so that no search is still comparing the string when it is freed.
    zu_semaphore_acquire(RT_SEM_MODEL);
    char *name = rtip->i->rti_treetop;
    rtip->i->rti_treetop = nullptr;  // no search finds it any more
    zu_semaphore_release(RT_SEM_MODEL);
    if (name) zu_free(name, "submodel treetop");

    resource **table = rtip->i->rti_submodel_resources;
    rtip->i->rti_submodel_resources = nullptr;
    if (table) {
        for (int cpu = 0; cpu < RT_MAX_CPUS; cpu++) {
            resource *resp = table[cpu];
            if (!resp) continue;
            rt_clean_resource_basic(rtip, resp);
            // The instance's own resource table may point to the same block. That entry is cleared
            // so that rt_clean below does not meet freed memory.
            if (cpu < rtip->rti_resources.count && ZU_PTBL_GET(&rtip->rti_resources, cpu) == resp)
                rtip->rti_resources.buffer[cpu] = nullptr;
            zu_free(resp, "struct resource (submodel)");
            table[cpu] = nullptr;
        }
        zu_free(table, "submodel resources");
    }
    // Comes after the per-CPU resources, whose cleaning still needs a complete instance.
    rt_clean(rtip);
    // The database's client table is walked by searches under RT_SEM_MODEL.
    zu_semaphore_acquire(RT_SEM_MODEL);
    if (rtip->rti_db) db_close_client(rtip->rti_db, reinterpret_cast<long *>(rtip));
    // Cleared once the client entry is given up, so that rt_i_destroy gets an instance with no
    // database attached.
    rtip->rti_db = nullptr;
    zu_semaphore_release(RT_SEM_MODEL);
    rt_i_destroy(rtip);
}

// Ends a load: records its result for the waiting threads and forgets the load.
void finish_load(const rt_i *rtip, int result) {
    // Must run for a failed load as well, or the waiting threads would sleep for ever.
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_loading.find(rtip);
    if (it == g_loading.end()) return;
    it->second->done = true;
    it->second->result = result;
    // The waiters hold their own shared pointers, so the record outlives its map entry. Erasing it
    // also means later threads take the instance as finished.
    g_loading.erase(it);
    g_cv.notify_all();
}

// Loads and prepares the tree of a new private instance; 0, -2 or -3.
int load_instance(rt_i *sub, const rt_i *parent, const rt_submodel_internal *sip,
                  const char *solid, const char *where) {
    // Settings come from the parent of the first solid to load the instance. Solids that share it
    // later get it as prepared here, since the search key contains no settings.
    sub->rti_use_air = parent->rti_use_air;
    sub->rti_no_instancing = parent->rti_no_instancing;
    sub->rti_quick_prep = parent->rti_quick_prep;
    sub->rti_tol = parent->rti_tol;
    sub->rti_ttol = parent->rti_ttol;
    // A zero method in the record means that the parent's space partitioning is used.
    sub->rti_space_partition = sip->meth ? sip->meth : parent->rti_space_partition;

    const char *top = zu_vls_addr(&sip->treetop);
    const int got = rt_gettrees_and_attrs(sub, nullptr, 1, &top, 1);
    // -2 is let through, and the count of solids below then decides whether there is anything to
    // trace.
    if (got != 0 && got != -2) {
        zu_log("submodel(%s) rt_gettrees(%s) failed\n", solid, top);
        return -2;
    }
    if (sub->stats.nsolids == 0) {
        zu_log("rt_submodel_prep(%s): %s No primitives found\n", solid, where);
        return -3;
    }
    // Bounding box and space partition are needed before the instance can be shot at, so waiters
    // are told only after this returns.
    rt_prep_parallel(sub, 1);
    if (rt_debug) rt_pr_cut_info(sub, solid);
    return 0;
}

// The private application's resource for the parent's CPU, made on that CPU's first shot.
resource *cpu_resource(rt_i *sub, int cpu) {
    // No lock is taken: each CPU fills only its own slot, which holds as long as no two threads
    // shoot under the same CPU number. destroy_instance releases the blocks.
    resource **table = sub->i->rti_submodel_resources;
    if (!table[cpu]) {
        auto *resp = static_cast<resource *>(
            zu_calloc(1, sizeof(resource), "struct resource (submodel)"));
        rt_init_resource(resp, cpu, sub);
        table[cpu] = resp;
    }
    return table[cpu];
}

// Maps one sub-model hit into the parent: the normal (from the sub-model's own norm slot) and
// the texture coordinates are taken first, in sub-model coordinates.
void map_hit(hit *out, const hit &in, const seg *subseg, application *sub_ap,
             const submodel_specific *sp, const submodel_shot_state *st, uv_coords *uv,
             bool clear_uv, bool is_in) {
    // Works on a copy, because the primitive's norm callback writes into the hit while the
    // partition's own hit is to stay unchanged.
    hit h = in;
    soltab *sub_stp = subseg->seg_stp;
    const rt_functab *ft = sub_stp->st_meth;
    xray *sub_ray = &sub_ap->a_ray;
    if (ft->ft_norm) ft->ft_norm(&h, sub_stp, sub_ray);
    vect_t n;
    // Only the 3x3 part acts on a direction; translation and the divisor in element 15 do not
    // apply to a normal.
    MAT3X3VEC(n, sp->subm2m, h.hit_normal);
    if (is_in) {
        const application *up = st->up_ap;
        const double c1 = fabs(VDOT(sub_ray->r_dir, h.hit_normal));
        const double c2 = fabs(VDOT(up->a_ray.r_dir, n));
        // The cosine between two unit vectors cannot exceed 1, and the small margin allows for
        // rounding. The first test looks at the sub-model's vectors and the second at the
        // parent's, so the message shows on which side a length is off. Neither changes the
        // result.
        if (c1 > 1.00001) {
            zu_log("rt_submodel_a_hit() cos=1+%g, %s surfno=%d\n", c1 - 1.0,
                   special::solid_name(sub_stp), h.hit_surfno);
            special::pr_vector("inseg->seg_in.hit_normal", h.hit_normal);
        }
        if (c2 > 1.00001) {
            zu_log("rt_submodel_a_hit() cos=1+%g, %s surfno=%d\n", c2 - 1.0,
                   special::solid_name(sub_stp), h.hit_surfno);
            special::pr_vector("up_segp->seg_in.hit_normal", n);
        }
    }
    if (clear_uv) memset(uv, 0, sizeof(*uv));
    // The exit hit shares `uv` with the entry hit. If the exit's primitive has no texture
    // callback, the entry's coordinates are therefore carried over; an entry without one gets
    // zeros.
    bool have_uv = !is_in;
    if (ft->ft_uv) {
        ft->ft_uv(sub_ap, sub_stp, &h, uv);
        have_uv = true;
    }
    *out = h;
    out->hit_magic = RT_HIT_MAGIC;
    if (have_uv) {
        // rt_submodel_uv later sees only the hit, so the coordinates travel in its private vector.
        // Three slots must hold four values, and the larger of du and dv stands for both.
        VSET(out->hit_vpriv, uv->uv_u, uv->uv_v, fmax(uv->uv_du, uv->uv_dv));
    } else {
        VSETALL(out->hit_vpriv, 0.0);
    }
    VMOVE(out->hit_normal, n);
    // Converts to parent units, then shifts to the start of the solid's ray. With element 15 at
    // 0.5, a distance of 10 becomes 20; with delta 3 it is stored as 17.
    out->hit_dist = in.hit_dist / sp->subm2m[15] - st->delta;
    out->hit_rayp = &st->up_ap->a_ray;
    // The point is measured from the application's ray, so delta is added back: 17 + 3 = 20 along
    // a_ray.
    VJOIN1(out->hit_point, st->up_ap->a_ray.r_pt, out->hit_dist + st->delta,
           st->up_ap->a_ray.r_dir);
    // The parent sees one solid, so the primitive's bit number serves as surface number and tells
    // the sub-model's primitives apart.
    out->hit_surfno = (int)sub_stp->st_bit;
}

int submodel_a_miss(application *) {
    // The zero comes back through rt_shootray and makes the shot report a miss.
    return 0;
}

int submodel_a_hit(application *ap, partition *part_head, seg *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    auto *st = static_cast<submodel_shot_state *>(ap->a_uptr);
    application *up_ap = st->up_ap;
    ZU_CK_MAGIC(up_ap, RT_APPLICATION_MAGIC, "struct application");
    const submodel_specific *sp = specific_of(st->stp);
    // The segments are handed to the parent's shot, so they come from the parent's resource and
    // not from the sub-model's.
    resource *up_res = up_ap->a_resource ? up_ap->a_resource : &rt_uniresource;
    int count = 0;
    // Each partition of the sub-model, with its booleans already worked out, becomes one segment
    // of the parent solid.
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        const seg *inseg = pp->pt_inseg;
        const seg *outseg = pp->pt_outseg;
        seg *up;
        RT_GET_SEG(up, up_res);
        up->l.forw = up->l.back = nullptr;
        up->seg_stp = st->stp;
        uv_coords uv;
        // The entry goes first: it clears `uv`, which the exit below may reuse.
        map_hit(&up->seg_in, inseg->seg_in, inseg, ap, sp, st, &uv, true, true);
        map_hit(&up->seg_out, outseg->seg_out, outseg, ap, sp, st, &uv, false, false);
        zu_list_insert(&st->up_seghead->l, &up->l);
        count++;
    }
    // A positive count is what rt_submodel_shot takes as a hit.
    return count;
}

// The sub-models being drawn by this thread, as (database, tree top).
thread_local std::vector<std::pair<const db_i *, std::string>> t_plotting;

struct plot_client {
    zu_list *vhead;
};

// Called for each primitive the tree walk reaches. The lines go straight into the caller's list,
// and the returned tree node only tells the walk that the leaf worked.
union tree *wireframe_leaf(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *ip,
                           void *client_data) {
    auto *client = static_cast<plot_client *>(client_data);
    const rt_functab *ft = ip->idb_functab;
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *s = db_path_to_string(pathp);
        zu_log("rt_submodel_wireframe_leaf(%s) path=%s\n", ft ? ft->ft_name : "?", s ? s : "");
        if (s) zu_free(s, "path string");
    }
    // Stays negative for a primitive without a plot callback, which then counts as a failure.
    int ret = -1;
    if (ft && ft->ft_plot)
        ret = ft->ft_plot(client->vhead, ip, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
    if (ret < 0) {
        const directory *dp = pathp ? DB_FULL_PATH_CUR_DIR(pathp) : nullptr;
        if (dp)
            zu_log("rt_submodel_wireframe_leaf(%s): %s plot failure\n", ft ? ft->ft_name : "?",
                   dp->d_namep);
        return nullptr;
    }
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    // An empty operation, since no boolean result is wanted from the drawing.
    tp->tr_op = OP_NOP;
    return tp;
}

}  // namespace

extern "C" {

int rt_submodel_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_submodel_internal *>(ip->idb_ptr);
    RT_SUBMODEL_CK_MAGIC(sip);
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const char *solid = special::solid_name(stp);

    // A placement that cannot be inverted, or whose scale turns distances round, is refused.
    mat_t m2subm;
    // Written as a negated test so that a NaN scale is refused as well, which "<= 0.0" would let
    // through.
    if (!(sip->subm2m[15] > 0.0) || !zn_mat_inverse(m2subm, sip->subm2m)) {
        zu_log("rt_submodel_prep(%s): bad placement matrix\n", solid);
        return -1;
    }
    const char *treetop = zu_vls_addr(&sip->treetop);

    if (RT_SEM_MODEL == 0) RT_SEM_MODEL = zu_semaphore_register("RT_SEM_MODEL");
    // Held without a break from opening the database until an instance is found or registered.
    // Otherwise two threads could both miss it in the search and each create one.
    zu_semaphore_acquire(RT_SEM_MODEL);
    db_i *dbip = rtip->rti_db;
    db_i *opened = nullptr;
    zu_vls path;
    zu_vls_init(&path);
    // With an empty file name the tree top is looked up in the parent's own database and nothing
    // is opened.
    if (zu_vls_strlen(&sip->file) > 0) {
        rt_submodel_resolve_path(&path, zu_vls_addr(&sip->file), rtip->rti_db->dbi_filename);
        opened = db_open(zu_vls_addr(&path), "r");
        if (!opened) {
            zu_semaphore_release(RT_SEM_MODEL);
            zu_vls_free(&path);
            return -1;
        }
        // The directory is built only if the database has none yet, as it may have been opened
        // before.
        if (!db_is_directory_non_empty(opened) && db_dirbuild(opened) < 0) {
            db_close(opened);
            zu_semaphore_release(RT_SEM_MODEL);
            zu_vls_free(&path);
            return -1;
        }
        dbip = opened;
    }
    // The reference taken above is released once an instance holds its own.
    auto done = [&](int result) {
        // Does not touch RT_SEM_MODEL, so each path must have released the semaphore before it
        // returns through here.
        if (opened) db_close(opened);
        zu_vls_free(&path);
        return result;
    };

    rt_i *sub = find_instance(dbip, treetop);
    if (sub) {
        std::shared_ptr<Load> load;
        const std::thread::id me = std::this_thread::get_id();
        {
            std::unique_lock<std::mutex> lock(g_mu);
            auto it = g_loading.find(sub);
            if (it != g_loading.end()) {
                // Tested before waiting, because a thread already asleep could not notice the
                // circle.
                if (closes_circle(sub, me)) {
                    lock.unlock();
                    zu_semaphore_release(RT_SEM_MODEL);
                    zu_log("rt_submodel_prep(%s): %s refers to itself\n", solid, treetop);
                    return done(-2);
                }
                load = it->second;
                // Recorded under the same lock as the circle test. Were the lock dropped in
                // between, two threads could both pass the test and then wait for each other.
                g_waiting[me] = sub;
            }
        }
        if (load) {
            // Given up before sleeping: the loader needs this semaphore for sub-models nested in
            // its tree and for destroying a failed instance.
            zu_semaphore_release(RT_SEM_MODEL);
            {
                std::unique_lock<std::mutex> lock(g_mu);
                // The predicate covers spurious wake-ups, the end of some other load, and a load
                // that finished before the wait began.
                g_cv.wait(lock, [&] { return load->done; });
                g_waiting.erase(me);
            }
            // After a failure only the Load record is read; the instance itself may already be
            // destroyed by its loader.
            if (load->result != 0) return done(load->result);
            zu_semaphore_acquire(RT_SEM_MODEL);
        }
        // rti_uses counts the solids that hold the instance and goes down again on release, while
        // rti_reuses only grows. Three solids on one tree top end with 3 uses and 2 reuses.
        sub->i->rti_reuses++;
        sub->i->rti_uses++;
        zu_semaphore_release(RT_SEM_MODEL);
        if (debug_db())
            zu_log("rt_submodel_prep(%s): Re-used already prepped database %s, rtip=%p\n", solid,
                   dbip->dbi_filename ? dbip->dbi_filename : "", (void *)sub);
    } else {
        sub = rt_i_create(dbip);
        // This name is what makes the instance visible to find_instance.
        sub->i->rti_treetop = zu_strdup(treetop);
        sub->i->rti_uses = 1;
        sub->i->rti_submodel_resources = static_cast<resource **>(
            zu_calloc(RT_MAX_CPUS, sizeof(resource *), "submodel resources"));
        {
            std::lock_guard<std::mutex> lock(g_mu);
            auto load = std::make_shared<Load>();
            load->owner = std::this_thread::get_id();
            // Entered before the semaphore is released, so that a thread which finds the new
            // instance also finds that it is still loading.
            g_loading[sub] = load;
        }
        // Must be free during the load, since preparing a tree with nested sub-models comes back
        // into this function.
        zu_semaphore_release(RT_SEM_MODEL);
        if (debug_db())
            zu_log("rt_submodel_prep(%s): Opened database %s\n", solid,
                   dbip->dbi_filename ? dbip->dbi_filename : "");
        const char *where = zu_vls_strlen(&path) ? zu_vls_addr(&path) : zu_vls_addr(&sip->file);
        const int loaded = load_instance(sub, rtip, sip, solid, where);
        // Goes before destroy_instance: the map is keyed by the instance's address, and no entry
        // may outlive the memory it points to.
        finish_load(sub, loaded);
        if (loaded != 0) {
            destroy_instance(sub);
            return done(loaded);
        }
    }

    auto *sp = static_cast<submodel_specific *>(
        zu_calloc(1, sizeof(submodel_specific), "submodel_specific"));
    sp->magic = kSpecificMagic;
    MAT_COPY(sp->subm2m, sip->subm2m);
    MAT_COPY(sp->m2subm, m2subm);
    sp->rtip = sub;
    stp->st_specific = sp;

    // The sub-model's box is known only after its preparation. It is turned into a box in parent
    // coordinates, and the sphere around it has half the diagonal as radius: a box of 2 x 3 x 6
    // has diagonal 7 and radius 3.5.
    zg_rotate_bbox(stp->st_min, stp->st_max, sp->subm2m, sub->rti_model_min, sub->rti_model_max);
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t diag;
    VSUB2(diag, stp->st_max, stp->st_min);
    stp->st_aradius = stp->st_bradius = MAGNITUDE(diag) / 2.0;
    if (debug_db())
        zu_log("rt_submodel_prep(%s): finished loading database %s\n", solid,
               dbip->dbi_filename ? dbip->dbi_filename : "");
    return done(0);
}

int rt_submodel_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead) {
    const submodel_specific *sp = specific_of(stp);
    rt_i *sub = sp->rtip;

    // A copy keeps the caller's other settings, such as beam size and user options, for the nested
    // shot. The caller's application itself is not altered.
    application sub_ap = *ap;
    sub_ap.a_hit = submodel_a_hit;
    sub_ap.a_miss = submodel_a_miss;
    sub_ap.a_rt_i = sub;
    sub_ap.a_purpose = "rt_submodel_shot";
    // Entry and exit hits are counted singly, so an odd limit is raised to whole pairs, away from
    // zero: 1 becomes 2, 3 becomes 4 and -1 becomes -2.
    if (sub_ap.a_onehit % 2 != 0) sub_ap.a_onehit += sub_ap.a_onehit > 0 ? 1 : -1;

    resource *up_res = ap->a_resource ? ap->a_resource : &rt_uniresource;
    const int cpu = up_res->re_cpu;
    // The CPU number indexes the instance's resource table, so it is checked before use.
    ZU_ASSERT(cpu >= 0 && cpu < MAX_PSW);
    sub_ap.a_resource = cpu_resource(sub, cpu);

    // Starts from the application's own ray and not from `rp`, whose start may have been moved
    // along it. The difference is kept in delta.
    MAT4X3PNT(sub_ap.a_ray.r_pt, sp->m2subm, ap->a_ray.r_pt);
    MAT3X3VEC(sub_ap.a_ray.r_dir, sp->m2subm, ap->a_ray.r_dir);

    submodel_shot_state state;
    vect_t shift;
    VSUB2(shift, rp->r_pt, ap->a_ray.r_pt);
    // If `rp` starts 3 units further along the application's ray, delta is 3 and map_hit takes 3
    // off each distance.
    state.delta = VDOT(shift, ap->a_ray.r_dir);
    state.up_ap = ap;
    state.up_seghead = seghead;
    state.stp = stp;
    sub_ap.a_uptr = &state;

    // The segments are already in the caller's list by now, put there by submodel_a_hit; only hit
    // or miss is left to report.
    return rt_shootray(&sub_ap) > 0 ? 1 : 0;
}

void rt_submodel_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    // The normal and the point were already filled in by map_hit in parent coordinates, so this
    // only checks the normal's length through the cosine and leaves the hit alone.
    const double c = fabs(VDOT(rp->r_dir, hitp->hit_normal));
    if (c > 1.00001)
        zu_log("rt_submodel_norm() cos=1+%g, %s surfno=%d\n", c - 1.0, special::solid_name(stp),
               hitp->hit_surfno);
}

void rt_submodel_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    if (!cvp || !hitp) return;
    cvp->c1 = cvp->c2 = 0.0;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    zu_log("rt_submodel_curve() not implemented, need extra fields in 'struct hit'\n");
}

void rt_submodel_uv(struct application *, struct soltab *, struct hit *hitp,
                    struct uv_coords *uvp) {
    // Unpacks what map_hit stored in the private vector; the one size in the third slot serves
    // both directions.
    uvp->uv_u = hitp->hit_vpriv[X];
    uvp->uv_v = hitp->hit_vpriv[Y];
    uvp->uv_du = uvp->uv_dv = hitp->hit_vpriv[Z];
}

void rt_submodel_print(const struct soltab *stp) {
    const submodel_specific *sp = specific_of(stp);
    if (!sp) return;
    zn_mat_print("subm2m", sp->subm2m);
    zn_mat_print("m2subm", sp->m2subm);
    zu_log_indent_delta(4);
    zu_log("submodel->rtip=%p\n", (void *)sp->rtip);
    for (int i = 0; i < RT_DBNHASH; i++) {
        zu_list *head = &sp->rtip->i->rti_solidheads[i];
        // The list link is cast straight to the solid, which requires the link to be the first
        // member of soltab. The list ends when it gets back to its head.
        for (zu_list *lp = head->forw; lp != head; lp = lp->forw)
            rt_pr_soltab(reinterpret_cast<const soltab *>(lp));
    }
    zu_log_indent_delta(-4);
}

void rt_submodel_free(struct soltab *stp) {
    auto *sp = const_cast<submodel_specific *>(specific_of(stp));
    if (!sp) return;
    rt_i *sub = sp->rtip;
    zu_semaphore_acquire(RT_SEM_MODEL);
    // Decided under the semaphore that also guards the increase in preparation. The last user
    // leaves the count alone, since the whole instance goes.
    const bool last = sub->i->rti_uses < 2;
    if (!last) sub->i->rti_uses--;
    zu_semaphore_release(RT_SEM_MODEL);
    // Called after the release because destroy_instance takes the same semaphore itself.
    if (last) destroy_instance(sub);
    // A stale pointer to this record then fails the magic check if the memory has not been reused.
    sp->magic = 0;
    zu_free(sp, "submodel_specific");
    stp->st_specific = nullptr;
}

int rt_submodel_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                     const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                     const struct zview *) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_submodel_internal *>(ip->idb_ptr);
    RT_SUBMODEL_CK_MAGIC(sip);
    // Drawing has no ray-trace instance to ask, so the record must know the database it came from.
    if (!sip->dbip) return -1;
    auto *dbip = const_cast<db_i *>(sip->dbip);
    const char *treetop = zu_vls_addr(&sip->treetop);

    db_i *opened = nullptr;
    if (zu_vls_strlen(&sip->file) > 0) {
        zu_vls path;
        zu_vls_init(&path);
        // Resolved against the name of the containing database, as in preparation.
        rt_submodel_resolve_path(&path, zu_vls_addr(&sip->file), dbip->dbi_filename);
        opened = db_open(zu_vls_addr(&path), "r");
        if (!opened) {
            zu_log("Cannot open geometry database file (%s) to store plot\n", zu_vls_addr(&path));
            zu_vls_free(&path);
            return -1;
        }
        zu_vls_free(&path);
        if (!db_is_directory_non_empty(opened) && db_dirbuild(opened) < 0) {
            zu_log("rt_submodel_plot() db_dirbuild() failure\n");
            db_close(opened);
            return -1;
        }
        dbip = opened;
    }
    // A sub-model met again while it is being drawn would draw for ever.
    for (const auto &[db, top] : t_plotting) {
        // The database is compared by address and the tree top by its text. Both must match, so
        // equal names in different databases can still nest.
        if (db == dbip && top == treetop) {
            if (opened) db_close(opened);
            return -1;
        }
    }
    // Paired with the pop_back after the walk. A return added between the two would leave the
    // entry behind and block later drawings of this sub-model on the thread.
    t_plotting.emplace_back(dbip, treetop);

    db_tree_state state;
    memset(&state, 0, sizeof(state));
    state.magic = RT_DBTS_MAGIC;
    state.ts_dbip = dbip;
    VSETALL(state.ts_mater.ma_color, 1.0f);
    state.ts_mater.ma_temperature = -1.0f;
    zu_avs_init_empty(&state.ts_attrs);
    state.ts_tess_tol = ttol;
    state.ts_dist_tol = tol;
    // The walk starts from the placement matrix instead of identity, so the leaves arrive in
    // parent coordinates and need no mapping afterwards.
    MAT_COPY(state.ts_mat, sip->subm2m);
    plot_client client = {vhead};
    // One CPU keeps the walk on this thread. The list of sub-models being drawn is thread-local,
    // so a nested one drawn on another thread would not be recognised.
    const int ret = db_walk_tree(dbip, 1, &treetop, 1, &state, nullptr, nullptr, wireframe_leaf,
                                 &client);
    if (ret < 0) zu_log("rt_submodel_plot() db_walk_tree(%s) failure\n", treetop);
    zu_avs_free(&state.ts_attrs);
    t_plotting.pop_back();
    // Waits until the walk is over, because the leaves are read from this database.
    if (opened) db_close(opened);
    return ret;
}

int rt_submodel_tess(struct nmgregion **, struct model *, struct rt_db_internal *,
                     const struct zg_tess_tol *, const struct zn_tol *) {
    // Reports failure for each request: a sub-model can be traced and drawn but gives no
    // tessellation.
    return -1;
}

}  // extern "C"

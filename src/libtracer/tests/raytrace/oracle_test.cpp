// The shooter against an oracle on random CSG scenes. Each scene holds regions of ARB8 boxes and
// BoT cubes joined by random union, intersection, subtraction and xor trees, every region in a
// slab of its own so that none overlap. The oracle shoots every solid over the whole ray, sorts
// all hit distances and evaluates each region's tree in the middle of every interval between
// them (an exclusive-or of two present operands is an overlap inside the region, which claims); rt_shootray's final partitions must claim the same intervals for the same regions. Rays
// whose breakpoints lie closer than ten times the tolerance are skipped: there the weaver's
// snapping legitimately differs from exact evaluation. Also: after warm-up, shots allocate
// nothing.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/prim/bot.h>
#include <tracer/shoot.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "model_db.h"


namespace {

// Three places rest on this tolerance: merge_adjacent joins intervals whose gap is no larger,
// run_worker accepts distances that differ by no more, and the oracle drops a ray when two
// breakpoints lie closer than ten times it, here 0.005.
constexpr double kTol = 0.0005;
constexpr int kRays = 10000;

// One claimed stretch of a ray, as distances along it. Oracle and shooter both deliver lists of
// these, so they can be compared entry by entry; reg is only borrowed and stays usable until the
// rt_i is freed.
struct Interval {
    double in, out;
    const struct region *reg;
};

// Joins two subtrees under a binary operator. The new node holds the operand pointers themselves,
// so a subtree must not be hung into a second tree.
union tree *node(int op, union tree *l, union tree *r) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_b.tb_op = op;
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

// A leaf that refers to a database object by name. The name is duplicated because callers pass
// short-lived strings, while the tree outlives them.
union tree *leaf(const std::string &name) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name.c_str(), "tl_name");
    return tp;
}

// Corners 0 to 3 run round the lower z face and 4 to 7 round the upper one, so corner i + 4 lies
// straight above corner i. The face table depends on this numbering to stay counter-clockwise from
// outside: face {0, 2, 1} has its normal along -z.
void put_bot_box(struct db_i *dbip, const std::string &name, const double lo[3], const double hi[3]) {
    static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                     {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                     {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 8;
    bot->vertices = static_cast<fastf_t *>(zu_calloc(24, sizeof(fastf_t), "bot vertices"));
    for (int i = 0; i < 8; i++) {
        bot->vertices[3 * i + 0] = (i == 1 || i == 2 || i == 5 || i == 6) ? hi[0] : lo[0];
        bot->vertices[3 * i + 1] = (i == 2 || i == 3 || i == 6 || i == 7) ? hi[1] : lo[1];
        bot->vertices[3 * i + 2] = i >= 4 ? hi[2] : lo[2];
    }
    bot->num_faces = 12;
    bot->faces = static_cast<int *>(zu_calloc(36, sizeof(int), "bot faces"));
    memcpy(bot->faces, faces, sizeof(faces));
    ASSERT_EQ(wdb_export(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), name.c_str(), bot, ID_BOT, 1.0), 0);
}

// Serialises the combination to its external form first and then stores those bytes, so the
// internal form can be freed before the write. The region property is given twice, in region_flag
// and in the directory flags, and the two must agree.
void put_comb(struct db_i *dbip, const std::string &name, union tree *tree, bool region, int id) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    c->tree = tree;
    c->region_flag = region ? 1 : 0;
    c->region_id = id;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0), 0);
    rt_db_free_internal(&ip);
    ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                                  RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION),
              0);
    zu_free_external(&ext);
}

// A random scene of `nregions` regions; region r lies in the slab 20r <= x <= 20r + 10.
void build_scene(ModelDb &db, std::mt19937 &rng, int nregions) {
    // Solids, operators and rays all draw from the one generator, so a seed fixes the whole test.
    // Adding or reordering a draw changes every scene and ray after it.
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::uniform_int_distribution<int> nsolids(2, 4), pick_op(0, 3);
    const int ops[4] = {OP_UNION, OP_INTERSECT, OP_SUBTRACT, OP_XOR};
    union tree *all = nullptr;
    for (int r = 0; r < nregions; r++) {
        union tree *tree = nullptr;
        const int n = nsolids(rng);
        for (int s = 0; s < n; s++) {
            double lo[3], hi[3];
            for (int k = 0; k < 3; k++) {
                // The side a..b stays within 0 to 10 and is at least 1 long. With both draws at
                // 0.5, a is 4 and b is 4 + 1 + 0.5 * 5 = 7.5; in region 2 the x side becomes 44 to
                // 47.5.
                const double a = u01(rng) * 8, b = a + 1 + u01(rng) * (10 - a - 1);
                lo[k] = a + (k == 0 ? 20.0 * r : 0);
                hi[k] = b + (k == 0 ? 20.0 * r : 0);
            }
            const std::string name = "s" + std::to_string(r) + "_" + std::to_string(s);
            if (u01(rng) < 0.5)
                db.box(name.c_str(), lo, hi);
            else
                put_bot_box(db.dbip(), name, lo, hi);
            // The tree grows to the left: three solids give (s0 op s1) op s2. Each new solid is
            // therefore a right operand, and the left one may be a whole subtree.
            tree = tree ? node(ops[pick_op(rng)], tree, leaf(name)) : leaf(name);
        }
        const std::string rname = "r" + std::to_string(r);
        put_comb(db.dbip(), rname, tree, true, 100 + r);
        all = all ? node(OP_UNION, all, leaf(rname)) : leaf(rname);
    }
    put_comb(db.dbip(), "all", all, false, 0);
}

// Evaluation of a region tree in the middle of one interval, left operand first with the same
// short cuts as the shooter: an exclusive-or whose two operands are both present is an overlap
// inside the region and claims the interval whatever stands above it (kGuard).
enum Truth { kFalse, kTrue, kGuard };

// Recursive evaluation at distance m. The outer index of segs is the solid's st_bit, which must be
// the same number under which the oracle stored that solid's segments.
Truth eval(const union tree *tp, const std::vector<std::vector<std::pair<double, double>>> &segs,
           double m) {
    switch (tp->tr_op) {
        case OP_SOLID: {
            for (const auto &s : segs[tp->tr_a.tu_stp->st_bit])
                if (s.first <= m && m <= s.second) return kTrue;
            return kFalse;
        }
        // A left operand that is true or a guard settles the union and the right one is not looked
        // at; only a false left operand hands over to the right.
        case OP_UNION: {
            const Truth l = eval(tp->tr_b.tb_left, segs, m);
            return l != kFalse ? l : eval(tp->tr_b.tb_right, segs, m);
        }
        // Anything but true on the left is returned at once, so false with a guard on the right
        // gives false: that guard is never reached.
        case OP_INTERSECT: {
            const Truth l = eval(tp->tr_b.tb_left, segs, m);
            return l != kTrue ? l : eval(tp->tr_b.tb_right, segs, m);
        }
        // The right operand counts only while the left is true. True minus true is false, true
        // minus false is true, and a guard on either visited side passes upwards.
        case OP_SUBTRACT: {
            const Truth l = eval(tp->tr_b.tb_left, segs, m);
            if (l != kTrue) return l;
            const Truth r = eval(tp->tr_b.tb_right, segs, m);
            return r == kGuard ? kGuard : r == kTrue ? kFalse : kTrue;
        }
        // Unlike the other binary operators this one needs its right operand even when the left is
        // false. Two true operands give the guard instead of false, so the interval is still
        // claimed.
        case OP_XOR: {
            const Truth l = eval(tp->tr_b.tb_left, segs, m);
            if (l == kGuard) return kGuard;
            const Truth r = eval(tp->tr_b.tb_right, segs, m);
            if (r == kGuard || (l == kTrue && r == kTrue)) return kGuard;
            return l != r ? kTrue : kFalse;
        }
        case OP_NOT: {
            const Truth r = eval(tp->tr_b.tb_left, segs, m);
            return r == kGuard ? kGuard : r == kTrue ? kFalse : kTrue;
        }
        default:
            return kFalse;
    }
}

// Joins neighbouring entries of the same region, so [1, 2] and [2, 5] become [1, 5]. Needed on
// both sides of the comparison, because the oracle cuts at every solid's boundary even where the
// region goes on. The input must be in ray order, and only the last entry kept is looked at.
void merge_adjacent(std::vector<Interval> &v) {
    std::vector<Interval> out;
    for (const Interval &iv : v) {
        if (!out.empty() && out.back().reg == iv.reg && iv.in - out.back().out <= kTol)
            out.back().out = iv.out;
        else
            out.push_back(iv);
    }
    v.swap(out);
}

// What the oracle claims along the ray, or false when the ray is too close to a breakpoint tie.
bool oracle(struct rt_i *rtip, struct resource *resp, const struct xray &ray,
            std::vector<Interval> *want) {
    const size_t n = rtip->stats.nsolids;
    std::vector<std::vector<std::pair<double, double>>> segs(n);
    std::vector<double> breaks;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = resp;
    for (size_t i = 0; i < n; i++) {
        // An empty slot is skipped but keeps its place in segs, so the numbering by st_bit does
        // not shift.
        struct soltab *stp = rtip->i->rti_Solids[i];
        if (!stp) continue;
        struct seg head;
        memset(&head, 0, sizeof(head));
        // The shot routine appends to this list, so the head has to be a valid empty list
        // beforehand; zeroed links alone are not one.
        ZU_LIST_INIT(&head.l);
        struct xray r = ray;
        ap.a_ray = ray;
        // Calls the primitive's own intersection routine directly, for every solid and without
        // rt_shootray. The expected result thus does not depend on how the shooter picks solids or
        // weaves segments. The routine gets a copy of the ray, which leaves the caller's
        // untouched.
        stp->st_meth->ft_shot(stp, &r, &ap, &head);
        // Takes the segments off the list one by one. The distances are copied out before the
        // segment goes back to the resource, after which it may be reused. The cast relies on the
        // list links being the first member of the segment.
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
            zu_list_dequeue(&sp->l);
            segs[i].push_back({sp->seg_in.hit_dist, sp->seg_out.hit_dist});
            breaks.push_back(sp->seg_in.hit_dist);
            breaks.push_back(sp->seg_out.hit_dist);
            RT_FREE_SEG(sp, resp);
        }
    }
    // The breakpoints of all solids are put in one order, since a region's answer can change only
    // at one of them. Gaps of 0.004 reject the ray, gaps of 0.006 do not. Without any breakpoint
    // the ray is usable and nothing is claimed.
    std::sort(breaks.begin(), breaks.end());
    for (size_t k = 1; k < breaks.size(); k++)
        if (breaks[k] - breaks[k - 1] < 10 * kTol) return false;
    want->clear();
    for (size_t k = 1; k < breaks.size(); k++) {
        // The middle lies at least half the smallest allowed gap away from every breakpoint, so
        // rounding cannot flip the inside test. Breakpoints 1, 3 and 6 are tested at 2 and 4.5.
        const double m = 0.5 * (breaks[k - 1] + breaks[k]);
        struct region *regp;
        ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
            // A guard counts as a claim, the same as true. Since the regions lie in separate
            // slabs, at most one of them claims an interval, and merge_adjacent finds its pieces
            // next to each other.
            if (regp->reg_treetop && eval(regp->reg_treetop, segs, m) != kFalse)
                want->push_back({breaks[k - 1], breaks[k], regp});
        }
    }
    merge_adjacent(*want);
    return true;
}

// Hit callback: walks the circular partition list until it is back at the head, which is no
// partition itself. It copies distances and region into the vector behind a_uptr, so the result
// does not refer to partitions after the shot.
int copy_partitions(struct application *ap, struct partition *phead, struct seg *) {
    auto *got = static_cast<std::vector<Interval> *>(ap->a_uptr);
    for (struct partition *pp = phead->pt_forw; pp != phead; pp = pp->pt_forw)
        got->push_back({pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist, pp->pt_regionp});
    return 1;
}

// Miss callback; it leaves the result vector empty, which is what the oracle gives for an
// unclaimed ray.
int no_hit(struct application *) { return 0; }

// Fires one ray through the full shooter and brings the answer into the oracle's form. The
// application and the vector are local, so concurrent calls are independent as long as each passes
// its own resource.
std::vector<Interval> shoot(struct rt_i *rtip, struct resource *resp, const struct xray &ray) {
    std::vector<Interval> got;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = resp;
    ap.a_ray = ray;
    ap.a_hit = copy_partitions;
    ap.a_miss = no_hit;
    ap.a_uptr = &got;
    rt_shootray(&ap);
    merge_adjacent(got);
    return got;
}

// Rays from a sphere around the model towards random points of its box.
std::vector<struct xray> random_rays(const struct rt_i *rtip, std::mt19937 &rng, int count) {
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    point_t centre;
    // The radius becomes the full diagonal of the model box, twice the distance from centre to
    // corner, so every start point is outside. For a 10 by 10 by 10 box it is about 17.3, with the
    // corners at about 8.7.
    double radius = 0;
    for (int k = 0; k < 3; k++) {
        centre[k] = 0.5 * (rtip->rti_model_min[k] + rtip->rti_model_max[k]);
        radius += pow(rtip->rti_model_max[k] - rtip->rti_model_min[k], 2);
    }
    radius = sqrt(radius);
    std::vector<struct xray> rays;
    while ((int)rays.size() < count) {
        struct xray r;
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double d[3], len = 0;
        for (int k = 0; k < 3; k++) {
            d[k] = u01(rng) * 2 - 1;
            len += d[k] * d[k];
        }
        // Keeps only points inside the unit ball, which makes the directions uniform instead of
        // crowded towards the cube's corners. Very short vectors are dropped because the division
        // by len would blow up their rounding error.
        if (len < 1e-6 || len > 1) continue;
        len = sqrt(len);
        double target[3];
        for (int k = 0; k < 3; k++) {
            r.r_pt[k] = centre[k] + radius * d[k] / len;
            target[k] = rtip->rti_model_min[k] +
                        u01(rng) * (rtip->rti_model_max[k] - rtip->rti_model_min[k]);
        }
        double dl = 0;
        for (int k = 0; k < 3; k++) {
            r.r_dir[k] = target[k] - r.r_pt[k];
            dl += r.r_dir[k] * r.r_dir[k];
        }
        // The direction is brought to unit length, so hit distances are lengths in model units and
        // can be measured against kTol.
        dl = sqrt(dl);
        for (int k = 0; k < 3; k++) r.r_dir[k] /= dl;
        r.index = (int)rays.size();
        rays.push_back(r);
    }
    return rays;
}

std::string describe(const std::vector<Interval> &v) {
    std::string s;
    for (const Interval &iv : v)
        s += "[" + std::to_string(iv.in) + ", " + std::to_string(iv.out) + "] " +
             (iv.reg ? iv.reg->reg_name : "(none)") + "; ";
    return s.empty() ? "(nothing)" : s;
}

// State shared by the workers of one run. The pointed-to rays and expectations are only read; the
// atomics are the shared results, and each worker needs a resource of its own. The first five
// members are set by position, so their order matters.
struct RunState {
    struct rt_i *rtip;
    const std::vector<struct xray> *rays;
    const std::vector<std::vector<Interval>> *want;
    const std::vector<char> *usable;
    std::vector<struct resource> *res;
    std::atomic<int> next{0};
    std::atomic<int> mismatches{0};
    std::atomic<int> first_bad{-1};
};

// Worker numbers 1 to 8 map to resources 0 to 7, and 0 also falls on the first so that the index
// stays in range.
void run_worker(int worker, void *arg) {
    auto *st = static_cast<RunState *>(arg);
    struct resource *resp = &(*st->res)[worker > 0 ? worker - 1 : 0];
    // The atomic increment hands each ray index to exactly one worker, with no fixed split, so a
    // slow ray does not hold up the others.
    for (int i = st->next++; i < (int)st->rays->size(); i = st->next++) {
        if (!(*st->usable)[i]) continue;
        const std::vector<Interval> got = shoot(st->rtip, resp, (*st->rays)[i]);
        const std::vector<Interval> &want = (*st->want)[i];
        bool same = got.size() == want.size();
        for (size_t k = 0; same && k < got.size(); k++)
            same = got[k].reg == want[k].reg && fabs(got[k].in - want[k].in) <= kTol &&
                   fabs(got[k].out - want[k].out) <= kTol;
        if (!same) {
            st->mismatches++;
            int expected = -1;
            // Succeeds only while the value is still -1. With several threads it keeps the
            // mismatch that was reported first, not necessarily the one with the lowest index.
            st->first_bad.compare_exchange_strong(expected, i);
        }
    }
}

class OracleTest : public ::testing::TestWithParam<unsigned> {};

// The oracle's answers are computed once, on one thread, and then serve both runs. Any difference
// between the runs with one and eight threads therefore comes from the shooter.
TEST_P(OracleTest, ShooterMatchesBruteForceOnOneAndEightThreads) {
    std::mt19937 rng(GetParam());
    ModelDb db;
    build_scene(db, rng, 4);
    struct rt_i *rtip = rt_new_rti(db.dbip());
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep_parallel(rtip, 1);

    std::vector<struct resource> res(8);
    for (int cpu = 0; cpu < 8; cpu++) {
        memset(&res[cpu], 0, sizeof(res[cpu]));
        rt_init_resource(&res[cpu], cpu, rtip);
    }

    const std::vector<struct xray> rays = random_rays(rtip, rng, kRays);
    std::vector<std::vector<Interval>> want(rays.size());
    std::vector<char> usable(rays.size());
    int used = 0, claimed = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        usable[i] = oracle(rtip, &res[0], rays[i], &want[i]);
        used += usable[i];
        claimed += usable[i] && !want[i].empty();
    }
    // Guards against a test that passes because it compared nothing: more than 5000 rays must be
    // usable and more than 1000 must claim something.
    EXPECT_GT(used, kRays / 2);
    EXPECT_GT(claimed, kRays / 10);

    for (int ncpu : {1, 8}) {
        SCOPED_TRACE(testing::Message() << ncpu << " threads");
        // A new state for each thread count, so the ray counter and mismatch count start again
        // from zero.
        RunState st{rtip, &rays, &want, &usable, &res};
        zu_parallel(run_worker, (size_t)ncpu, &st);
        EXPECT_EQ(st.mismatches.load(), 0);
        if (st.first_bad >= 0) {
            const int i = st.first_bad;
            ADD_FAILURE() << "ray " << i << ": want " << describe(want[i]) << " got "
                          << describe(shoot(rtip, &res[0], rays[i]));
        }
    }
    // The resources outlive the rt_i here, so they are cleaned with a null rt_i pointer.
    rt_free_rti(rtip);
    for (auto &r : res) rt_clean_resource_basic(nullptr, &r);
}

INSTANTIATE_TEST_SUITE_P(Scenes, OracleTest, ::testing::Values(1u, 2u, 3u));

// Compares allocation counters around 1000 shots that follow 200 warm-up shots on the same
// resource. The measured rays are different from the warm-up rays, so it is the resource that has
// to be warm, not a particular path.
TEST(ShootAllocations, WarmShotsAllocateNothing) {
    std::mt19937 rng(7);
    ModelDb db;
    build_scene(db, rng, 3);
    struct rt_i *rtip = rt_new_rti(db.dbip());
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep_parallel(rtip, 1);
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 1, rtip);
    const std::vector<struct xray> rays = random_rays(rtip, rng, 1200);

    auto shoot_range = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = rtip;
            ap.a_resource = &res;
            ap.a_ray = rays[i];
            // The callback collects nothing, so the counters see only the work of the shot itself.
            ap.a_hit = [](struct application *, struct partition *, struct seg *) { return 1; };
            ap.a_miss = no_hit;
            rt_shootray(&ap);
        }
    };
    shoot_range(0, 200);  // warm-up: free lists and tables grow to their working size
    // The counters are running totals that scene building and preparation have already raised, so
    // only the difference counts.
    const uint64_t mallocs = zu_n_malloc, reallocs = zu_n_realloc;
    shoot_range(200, 1200);
    EXPECT_EQ(zu_n_malloc - mallocs, 0u);
    EXPECT_EQ(zu_n_realloc - reallocs, 0u);
    rt_free_rti(rtip);
    rt_clean_resource_basic(nullptr, &res);
}

}  // namespace

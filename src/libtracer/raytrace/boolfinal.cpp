// Partition evaluation: decides which region claims each woven partition of a ray by walking the
// regions' boolean trees, hands overlaps to the application's resolvers and moves the claimed
// partitions to the final list, merging touching neighbours of one region.
#include <math.h>
#include <tracer/boolweave.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

namespace {

constexpr int64_t kInitialStackLen = 128;

// Results of a tree walk. The guard result marks an exclusive-or whose two sides both hold: an
// overlap inside one region, which still counts as a claim.
constexpr int kBoolFalse = 0;
constexpr int kBoolTrue = 1;
constexpr int kBoolGuard = 2;

// Magnitudes below this count as zero.
constexpr double kZeroDist = 1.0e-77;

// Pseudo-nodes pushed by the tree walk, one per CPU number so that concurrent threads never share
// one: the negation of a subtracted subtree, the exclusive-or guard and the exclusive-or no-op.
union tree g_not_nodes[RT_MAX_CPUS];
union tree g_guard_nodes[RT_MAX_CPUS];
union tree g_xor_nodes[RT_MAX_CPUS];

bool debug_on() {
    return (rt_debug & RT_DEBUG_PARTITION) != 0;
}

double in_dist(const struct partition *pp) {
    return pp->pt_inhit->hit_dist;
}
double out_dist(const struct partition *pp) {
    return pp->pt_outhit->hit_dist;
}

// Strictly within tol of zero.
bool near_zero(double d, double tol) {
    return -tol < d && d < tol;
}

const char *solid_name(const struct seg *segp) {
    if (!segp || !segp->seg_stp || !segp->seg_stp->st_dp || !segp->seg_stp->st_dp->d_namep)
        return "unnamed";
    return segp->seg_stp->st_dp->d_namep;
}

const char *region_name(const struct region *regp) {
    return regp->reg_name ? regp->reg_name : "";
}

// A partition of an air region counts as no hit when only non-air hits are asked for.
int hit_weight(const struct application *ap, const struct region *regp) {
    if (ap->a_onehit < 0 && regp && regp->reg_aircode != 0) return 0;
    return 2;
}

// Pushes tp, growing the stack first when it is full.
void push(struct resource *resp, int64_t *sp, union tree *tp) {
    while (*sp >= resp->re_boolslen) rt_bool_growstack(resp);
    resp->re_boolstack[(*sp)++] = tp;
}

// Whether some segment of the partition belongs to stp.
bool partition_holds_solid(const struct partition *partp, const struct soltab *stp) {
    for (int64_t i = partp->pt_seglist.count - 1; i >= 0; i--) {
        const struct seg *segp =
            static_cast<const struct seg *>(ZU_PTBL_GET(&partp->pt_seglist, i));
        if (segp->seg_stp == stp) return true;
    }
    return false;
}

// Evaluates a region's tree over one partition with the resource's stack, short-circuiting on
// the left operand: kBoolTrue, kBoolFalse or kBoolGuard.
int bool_eval(union tree *treep, const struct partition *partp, struct resource *resp) {
    const int cpu = resp->re_cpu;
    ZU_ASSERT(cpu >= 0 && cpu < RT_MAX_CPUS);
    while (resp->re_boolstack == nullptr) rt_bool_growstack(resp);
    int64_t sp = 0;
    push(resp, &sp, nullptr);  // bottom marker

    int ret = kBoolFalse;
    for (;;) {
        // Descend to the leftmost leaf of treep.
        bool descending = true;
        while (descending) {
            switch (treep->tr_op) {
                case OP_NOP:
                    ret = kBoolFalse;
                    descending = false;
                    break;
                case OP_SOLID:
                    ret = partition_holds_solid(partp, treep->tr_a.tu_stp) ? kBoolTrue : kBoolFalse;
                    descending = false;
                    break;
                case OP_UNION:
                case OP_INTERSECT:
                case OP_SUBTRACT:
                case OP_XOR:
                    push(resp, &sp, treep);
                    treep = treep->tr_b.tb_left;
                    break;
                default:
                    zu_log("bool_eval:  bad stack op [%d]\n", treep->tr_op);
                    return kBoolTrue;
            }
        }

        // Pop until some operator needs its right operand.
        for (;;) {
            treep = resp->re_boolstack[--sp];
            if (treep == nullptr) return ret;
            bool go_right = false;
            switch (treep->tr_op) {
                case OP_UNION:
                    go_right = !ret;
                    break;
                case OP_INTERSECT:
                    go_right = ret != kBoolFalse;
                    break;
                case OP_SUBTRACT:
                    if (ret == kBoolFalse) break;
                    g_not_nodes[cpu].tr_op = OP_NOT;
                    push(resp, &sp, &g_not_nodes[cpu]);
                    go_right = true;
                    break;
                case OP_NOT:
                    ret = !ret;
                    break;
                case OP_XOR:
                    // The right operand stays on the stack as a temporary under the
                    // pseudo-node, which drops it once the right side is known.
                    push(resp, &sp, treep->tr_b.tb_right);
                    if (ret) {
                        g_guard_nodes[cpu].tr_op = OP_UNARY_G;
                        push(resp, &sp, &g_guard_nodes[cpu]);
                    } else {
                        g_xor_nodes[cpu].tr_op = OP_UNARY_X;
                        push(resp, &sp, &g_xor_nodes[cpu]);
                    }
                    go_right = true;
                    break;
                case OP_UNARY_G:
                    if (ret) return kBoolGuard;
                    ret = kBoolTrue;
                    sp--;
                    break;
                case OP_UNARY_X:
                    sp--;
                    break;
                case OP_SOLID:
                    zu_log("bool_eval:  pop SOLID?\n");
                    return kBoolTrue;
                default:
                    zu_log("bool_eval:  bad pop op [%d]\n", treep->tr_op);
                    return kBoolTrue;
            }
            if (go_right) {
                treep = treep->tr_b.tb_right;
                break;
            }
        }
    }
}

// 1 when every solid of the tree has been shot on this ray (the bit vector says which have), so
// that a partition reaching beyond the cells done so far may already be evaluated.
int bool_test_tree(const union tree *tp, const struct zu_bitv *solidbits,
                   const struct region *regionp, const struct partition *pp) {
    ZU_CK_MAGIC(solidbits, ZU_BITV_MAGIC, "zu_bitv");
    ZU_CK_MAGIC(regionp, RT_REGION_MAGIC, "struct region");
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    int inverted = 0;
    for (;;) {
        ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                if (!bool_test_tree(tp->tr_b.tb_left, solidbits, regionp, pp)) return inverted;
                tp = tp->tr_b.tb_right;
                break;
            case OP_SOLID: {
                const struct soltab *stp = tp->tr_a.tu_stp;
                ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
                // A solid beyond the vector has not been shot.
                const int shot = stp->st_bit >= 0 && (size_t)stp->st_bit < solidbits->nbits
                                     ? zu_bitv_test(solidbits, (size_t)stp->st_bit)
                                     : 0;
                return shot ^ inverted;
            }
            case OP_NOP:
                return 1 ^ inverted;
            case OP_NOT:
                inverted = !inverted;
                tp = tp->tr_b.tb_left;
                break;
            default:
                zu_bomb("bool_test_tree: bad op\n");
        }
    }
}

// Whether two partitions' overlap snapshots hold the same regions.
bool same_overlaps(const struct partition *a, const struct partition *b) {
    if (a->pt_overlap_reg == nullptr || b->pt_overlap_reg == nullptr)
        return a->pt_overlap_reg == b->pt_overlap_reg;
    size_t na = 0, nb = 0;
    while (a->pt_overlap_reg[na]) na++;
    while (b->pt_overlap_reg[nb]) nb++;
    if (na != nb) return false;
    for (size_t i = 0; i < na; i++) {
        bool found = false;
        for (size_t j = 0; j < nb && !found; j++)
            found = b->pt_overlap_reg[j] == a->pt_overlap_reg[i];
        if (!found) return false;
    }
    return true;
}

void log_partition(const struct rt_i *rtip, const struct partition *pp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_partition_vls(&v, rtip, pp);
    zu_log("%s", zu_vls_cstr(&v));
    zu_vls_free(&v);
}

// Fills the region table with every region that uses a solid of the partition.
void build_region_table(struct zu_ptbl *regiontable, const struct partition *pp) {
    zu_ptbl_reset(regiontable);
    if (debug_on()) zu_log("Building region table:\n");
    for (int64_t i = pp->pt_seglist.count - 1; i >= 0; i--) {
        const struct seg *segp = static_cast<const struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, i));
        ZU_CK_MAGIC(&segp->l, RT_SEG_MAGIC, "struct seg");
        ZU_CK_MAGIC(segp->seg_stp, RT_SOLTAB_MAGIC, "struct soltab");
        zu_ptbl_cat_uniq(regiontable, &segp->seg_stp->st_regions);
    }
    if (debug_on()) {
        zu_log("Region table for this partition:\n");
        for (int64_t i = 0; i < regiontable->count; i++) {
            const struct region *regp =
                static_cast<const struct region *>(ZU_PTBL_GET(regiontable, i));
            zu_log("%p %s\n", (const void *)regp, region_name(regp));
        }
    }
}

// Evaluates every region of the table over pp, last entry first, clearing the slots of the
// regions that do not claim it. Returns the number of claiming regions; *lastregion is the
// claiming region of lowest index.
int evaluate_regions(struct zu_ptbl *regiontable, const struct partition *pp, struct resource *resp,
                     struct region **lastregion) {
    int claiming = 0;
    *lastregion = nullptr;
    for (int64_t i = regiontable->count - 1; i >= 0; i--) {
        struct region *regp = static_cast<struct region *>(ZU_PTBL_GET(regiontable, i));
        ZU_CK_MAGIC(&regp->l, RT_REGION_MAGIC, "struct region");
        if (debug_on()) {
            rt_pr_tree_val(regp->reg_treetop, pp, 2, 0);
            rt_pr_tree_val(regp->reg_treetop, pp, 1, 0);
            rt_pr_tree_val(regp->reg_treetop, pp, 0, 0);
            zu_log("%p=bit%d, %s: ", (const void *)regp, regp->reg_bit, region_name(regp));
        }
        if (regp->reg_all_unions) {
            if (debug_on()) zu_log("BOOL_TRUE (all union)\n");
        } else {
            ZU_CK_MAGIC(regp->reg_treetop, RT_TREE_MAGIC, "union tree");
            if (bool_eval(regp->reg_treetop, pp, resp) == kBoolFalse) {
                if (debug_on()) zu_log("BOOL_FALSE\n");
                ZU_PTBL_GET(regiontable, i) = nullptr;
                continue;
            }
            if (debug_on()) zu_log("BOOL_TRUE (eval)\n");
        }
        claiming++;
        *lastregion = regp;
    }
    return claiming;
}

// Hands an overlap to the application's logger and resolver. Returns the number of regions the
// resolver left; *lastregion is the remaining region of lowest index.
int resolve_overlap(struct application *ap, struct partition *pp, struct zu_ptbl *regiontable,
                    struct partition *InputHdp, struct region **lastregion) {
    if (debug_on()) zu_log("rt_boolfinal:  invoking a_multioverlap() pp=%p\n", (void *)pp);
    zu_ptbl_rm(regiontable, nullptr);
    ap->a_logoverlap(ap, pp, regiontable, InputHdp);
    ap->a_multioverlap(ap, pp, regiontable, InputHdp);
    int left = 0;
    *lastregion = nullptr;
    for (int64_t i = regiontable->count - 1; i >= 0; i--) {
        struct region *regp = static_cast<struct region *>(ZU_PTBL_GET(regiontable, i));
        if (regp == nullptr) continue;
        left++;
        *lastregion = regp;
    }
    return left;
}

// Moves pp (already unlinked, claimed by regp) to the end of the final list, or merges it into
// the last final partition when that belongs to the same region and touches it. Returns the hits
// it adds.
int append_final(struct application *ap, struct partition *pp, struct region *regp,
                 struct partition *FinalHdp, double tol) {
    struct rt_i *rtip = ap->a_rt_i;
    ZU_CK_MAGIC(&pp->pt_inseg->l, RT_SEG_MAGIC, "struct seg");
    ZU_CK_MAGIC(&pp->pt_outseg->l, RT_SEG_MAGIC, "struct seg");
    pp->pt_regionp = regp;
    struct partition *lastpp = FinalHdp->pt_back;
    const bool merge = lastpp != FinalHdp && lastpp->pt_regionp == regp &&
                       near_zero(in_dist(pp) - out_dist(lastpp), tol) &&
                       (!rtip->rti_save_overlaps || same_overlaps(lastpp, pp));
    if (!merge) {
        APPEND_PT(pp, lastpp);
        return hit_weight(ap, regp);
    }
    if (debug_on())
        zu_log("rt_boolfinal 'exact match', extending last partition, discarding %p\n", (void *)pp);
    ZU_CK_MAGIC(lastpp, PT_MAGIC, "struct partition");
    ZU_CK_MAGIC(&lastpp->pt_inseg->l, RT_SEG_MAGIC, "struct seg");
    ZU_CK_MAGIC(&lastpp->pt_outseg->l, RT_SEG_MAGIC, "struct seg");
    if (debug_on()) zu_log("rt_boolfinal collapsing %p %p\n", (void *)lastpp, (void *)pp);
    lastpp->pt_outhit = pp->pt_outhit;
    lastpp->pt_outflip = pp->pt_outflip;
    lastpp->pt_outseg = pp->pt_outseg;
    zu_ptbl_ins_unique(&lastpp->pt_seglist, pp->pt_inseg);
    zu_ptbl_ins_unique(&lastpp->pt_seglist, pp->pt_outseg);
    FREE_PT(pp, ap->a_resource);
    return 0;
}

// Every pending partition becomes final as it stands, claimed by the first region of its
// in-segment's solid. A partition whose solid belongs to no region stays pending.
void finalize_without_booleans(struct application *ap, struct partition *InputHdp,
                               struct partition *FinalHdp) {
    struct partition *next;
    for (struct partition *pp = InputHdp->pt_forw; pp != InputHdp; pp = next) {
        next = pp->pt_forw;
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        ZU_CK_MAGIC(&pp->pt_inseg->l, RT_SEG_MAGIC, "struct seg");
        const struct soltab *stp = pp->pt_inseg->seg_stp;
        if (!stp) continue;
        ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
        if (stp->st_regions.count < 1) continue;
        struct region *regp = static_cast<struct region *>(ZU_PTBL_GET(&stp->st_regions, 0));
        ZU_CK_MAGIC(&regp->l, RT_REGION_MAGIC, "struct region");
        DEQUEUE_PT(pp);
        pp->pt_regionp = regp;
        APPEND_PT(pp, FinalHdp->pt_back);
        if (debug_on()) log_partition(ap->a_rt_i, pp);
    }
}

}  // namespace

extern "C" void rt_bool_growstack(struct resource *resp) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    if (resp->re_boolstack != nullptr && resp->re_boolslen > 0) {
        resp->re_boolslen *= 2;
        resp->re_boolstack = static_cast<union tree **>(
            zu_realloc(resp->re_boolstack, sizeof(union tree *) * (size_t)resp->re_boolslen,
                       "extend boolstack"));
        return;
    }
    if (resp->re_boolstack != nullptr) zu_free(resp->re_boolstack, "boolstack");
    resp->re_boolslen = kInitialStackLen;
    resp->re_boolstack = static_cast<union tree **>(
        zu_malloc(sizeof(union tree *) * (size_t)resp->re_boolslen, "initial boolstack"));
}

extern "C" int rt_boolfinal(struct partition *InputHdp, struct partition *FinalHdp,
                            fastf_t startdist, fastf_t enddist, struct zu_ptbl *regiontable,
                            struct application *ap, const struct zu_bitv *solidbits) {
    ZU_CK_MAGIC(InputHdp, PT_HD_MAGIC, "struct partition list head");
    ZU_CK_MAGIC(FinalHdp, PT_HD_MAGIC, "struct partition list head");
    ZU_CK_MAGIC(regiontable, ZU_PTBL_MAGIC, "zu_ptbl");
    struct rt_i *rtip = ap->a_rt_i;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(solidbits, ZU_BITV_MAGIC, "zu_bitv");
    if (debug_on())
        zu_log("\nrt_boolfinal(%g, %g) x%d y%d lvl%d START\n", startdist, enddist, ap->a_x, ap->a_y,
               ap->a_level);

    if (!ap->a_multioverlap) ap->a_multioverlap = rt_default_multioverlap;
    if (!ap->a_logoverlap) ap->a_logoverlap = rt_default_logoverlap;

    const double tol = rtip->rti_tol.dist;
    int ret = 0;
    const char *reason = nullptr;
    int hits_avail = 0;
    const int hits_needed = ap->a_onehit < 0 ? -ap->a_onehit : ap->a_onehit;

    if (enddist <= 0) {
        reason = "not done, behind start point";
        goto out;
    }

    if (ap->a_onehit != 0) {
        for (struct partition *pp = FinalHdp->pt_forw; pp != FinalHdp; pp = pp->pt_forw) {
            ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
            if (in_dist(pp) < 0.0) continue;
            hits_avail += hit_weight(ap, pp->pt_regionp);
        }
        if (hits_avail >= hits_needed) {
            ret = 1;
            reason = "a_onehit request satisfied at outset";
            goto out;
        }
    }

    if (ap->a_no_booleans) {
        finalize_without_booleans(ap, InputHdp, FinalHdp);
        reason = "No a_onehit processing in a_no_booleans mode";
        goto out;
    }

    {
        ZU_CK_MAGIC(ap->a_resource, RESOURCE_MAGIC, "struct resource");
        struct partition *next;
        for (struct partition *pp = InputHdp->pt_forw; pp != InputHdp; pp = next) {
            ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
            next = pp->pt_forw;
            if (debug_on()) {
                zu_log("\nrt_boolfinal(%g, %g) x%d y%d lvl%d, next input pp\n", startdist, enddist,
                       ap->a_x, ap->a_y, ap->a_level);
                log_partition(rtip, pp);
            }
            ZU_CK_MAGIC(&pp->pt_inseg->l, RT_SEG_MAGIC, "struct seg");
            ZU_CK_MAGIC(&pp->pt_outseg->l, RT_SEG_MAGIC, "struct seg");

            // Collapse a partition thinner than the tolerance to a point.
            if (near_zero(in_dist(pp) - out_dist(pp), tol)) {
                pp->pt_outhit->hit_dist = in_dist(pp);
                if (debug_on())
                    zu_log(
                        "rt_boolfinal:  Zero thickness partition, prims %s %s (%.18e, %.18e) "
                        "x%d y%d lvl%d\n",
                        solid_name(pp->pt_inseg), solid_name(pp->pt_outseg), in_dist(pp),
                        out_dist(pp), ap->a_x, ap->a_y, ap->a_level);
            }
            if (in_dist(pp) > out_dist(pp)) {
                zu_log("rt_boolfinal: inverted partition %p x%d y%d lvl%d\n", (void *)pp, ap->a_x,
                       ap->a_y, ap->a_level);
                rt_pr_partitions(rtip, InputHdp, "With problem");
            }

            // Order against the next partition: fuse a gap within the tolerance, give up on an
            // overlap.
            if (next != InputHdp) {
                ZU_CK_MAGIC(next, PT_MAGIC, "struct partition");
                const double diff = out_dist(pp) - in_dist(next);
                if (fabs(diff) < kZeroDist) {
                    // already in order
                } else if (near_zero(diff, tol)) {
                    if (debug_on())
                        zu_log("rt_boolfinal:  fusing 2 partitions %p %p\n", (void *)pp,
                               (void *)next);
                    next->pt_inhit->hit_dist = out_dist(pp);
                } else if (diff > 0) {
                    zu_log("rt_boolfinal:  sorting defect %e > %e! x%d y%d lvl%d, diff = %g\n",
                           out_dist(pp), in_dist(next), ap->a_x, ap->a_y, ap->a_level, diff);
                    zu_log("sort defect is between parts %p and %p\n", (void *)pp, (void *)next);
                    if (!debug_on()) rt_pr_partitions(rtip, InputHdp, "With DEFECT");
                    reason = "ERROR, sorting defect, give up";
                    goto out;
                }
            }

            if (out_dist(pp) < tol) {
                if (debug_on())
                    zu_log("discarding partition %p behind ray start, out dist=%g\n", (void *)pp,
                           out_dist(pp));
                DEQUEUE_PT(pp);
                FREE_PT(pp, ap->a_resource);
                continue;
            }

            if (in_dist(pp) - enddist > tol) {
                if (debug_on())
                    zu_log("partition begins %g beyond current box end, returning\n",
                           in_dist(pp) - enddist);
                reason = "partition begins beyond current box end";
                goto out;
            }

            const bool indefinite = out_dist(pp) - enddist > tol;
            if (indefinite) {
                if (debug_on()) zu_log("partition ends beyond current box end\n");
                if (ap->a_onehit != 1) {
                    reason = "a_onehit != 1, trace remaining boxes";
                    goto out;
                }
            }

            build_region_table(regiontable, pp);

            // A partition reaching past the shot cells may be evaluated early only when every
            // solid of every candidate region has been shot already.
            if (indefinite) {
                if (debug_on())
                    zu_log(
                        "indefinite out point, checking partition eligibility for early "
                        "evaluation.\n");
                for (int64_t i = regiontable->count - 1; i >= 0; i--) {
                    const struct region *regp =
                        static_cast<const struct region *>(ZU_PTBL_GET(regiontable, i));
                    ZU_CK_MAGIC(&regp->l, RT_REGION_MAGIC, "struct region");
                    if (!bool_test_tree(regp->reg_treetop, solidbits, regp, pp)) {
                        reason = "Partition not yet eligible for evaluation";
                        goto out;
                    }
                }
                if (debug_on()) zu_log("Partition is eligible for evaluation.\n");
            }

            struct region *lastregion = nullptr;
            int claiming = evaluate_regions(regiontable, pp, ap->a_resource, &lastregion);
            if (debug_on())
                zu_log("rt_boolfinal:  claiming_regions=%d (%g <-> %g)\n", claiming, in_dist(pp),
                       out_dist(pp));
            if (claiming == 0) {
                if (debug_on()) zu_log("rt_boolfinal moving past partition %p\n", (void *)pp);
                continue;
            }
            if (claiming > 1) {
                claiming = resolve_overlap(ap, pp, regiontable, InputHdp, &lastregion);
                if (claiming > 1) {
                    zu_log(
                        "rt_boolfinal() a_multioverlap() failed to resolve overlap, "
                        "discarding bad partition:\n");
                    rt_pr_partition(rtip, pp);
                }
                if (claiming != 1) {
                    if (debug_on())
                        zu_log("rt_boolfinal discarding overlap partition %p\n", (void *)pp);
                    DEQUEUE_PT(pp);
                    FREE_PT(pp, ap->a_resource);
                    continue;
                }
            }

            if (debug_on())
                zu_log("Appending partition to result queue: %g, %g\n", in_dist(pp), out_dist(pp));
            DEQUEUE_PT(pp);
            hits_avail += append_final(ap, pp, lastregion, FinalHdp, tol);

            if (ap->a_onehit != 0 && hits_avail >= hits_needed) {
                ret = 1;
                reason =
                    next == InputHdp ? "a_onehit satisfied at bottom" : "a_onehit satisfied early";
                goto out;
            }
        }
    }

    if (ap->a_onehit != 0 && hits_avail >= hits_needed) {
        ret = 1;
        reason = "a_onehit satisfied at end";
    } else {
        reason = "more partitions needed";
    }

out:
    if (debug_on()) {
        zu_log("rt_boolfinal() ret=%d, %s\n", ret, reason);
        rt_pr_partitions(rtip, FinalHdp, "rt_boolfinal: Final partition list at return:");
        rt_pr_partitions(rtip, InputHdp, "rt_boolfinal: Input/pending partition list at return:");
        zu_log("rt_boolfinal() ret=%d, %s\n", ret, reason);
    }
    return ret;
}

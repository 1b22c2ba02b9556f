// Debugging dumps of prepared solids and regions, segments, hits, partitions, leaf values of
// boolean trees and shooting angles.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

namespace {

// Each wrapper pairs a pointer with the magic number and the type name that belong to it. The dump
// functions below apply them before reading through a pointer, so a stale or mistyped structure is
// caught at the check and not printed as nonsense.
#define CK_VLS(p) ZU_CK_MAGIC(p, ZU_VLS_MAGIC, "zu_vls")
#define CK_RTI(p) ZU_CK_MAGIC(p, RTI_MAGIC, "struct rt_i")
#define CK_PT(p) ZU_CK_MAGIC(p, PT_MAGIC, "struct partition")
#define CK_SEG(p) ZU_CK_MAGIC(p, RT_SEG_MAGIC, "struct seg")
#define CK_HIT(p) ZU_CK_MAGIC(p, RT_HIT_MAGIC, "struct hit")
#define CK_SOLTAB(p) ZU_CK_MAGIC(p, RT_SOLTAB_MAGIC, "struct soltab")
#define CK_REGION(p) ZU_CK_MAGIC(p, RT_REGION_MAGIC, "struct region")
#define CK_TREE(p) ZU_CK_MAGIC(p, RT_TREE_MAGIC, "union tree")

// A value within 2^-23 of an integer is printed as that integer.
double clamp_int(double v) {
    // The tolerance is absolute, not relative: 2.00000005 becomes 2, while 2.0000002 is kept. A
    // value closer to zero than the tolerance therefore prints as 0.
    double r = nearbyint(v);
    return fabs(v - r) < 1.1920928955078125e-7 ? r : v;
}

// An unnamed solid or one without a directory entry yields an empty string, never null, because
// callers pass the result straight to %s and zu_vls_strcat.
const char *sol_name(const struct soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "";
}

// The OBJ row name of a solid without its "ID_" prefix; "?" for an id outside the table.
const char *short_id(const struct soltab *stp) {
    if (stp->st_id < 0 || stp->st_id > ID_MAXIMUM) return "?";
    // The result points into the table's own string, so the caller must not free it.
    const char *n = OBJ[stp->st_id].ft_name;
    return strncmp(n, "ID_", 3) == 0 ? n + 3 : n;
}

// Acos in degrees, with arguments outside -1..1 taken as the nearest end.
double acos_deg(double x) {
    // Rounding can push a component of a unit vector slightly past 1, such as 1.0000000000000002,
    // for which acos would return NaN.
    if (x <= -1.0) return 180.0;
    if (x >= 1.0) return 0.0;
    return acos(x) * 57.29577951308232;
}

}  // namespace

void rt_pr_soltab(const struct soltab *stp) {
    CK_SOLTAB(stp);
    int id = stp->st_id;
    if (id <= 0 || id > ID_MAXIMUM + 1) {
        zu_log("stp=%p, id=%d.\n", (const void *)stp, id);
        zu_bomb("rt_pr_soltab:  bad id");
    }
    zu_log("------------ %s (bit %ld) %s ------------\n", sol_name(stp), stp->st_bit,
           OBJ[id].ft_name);
    // The sphere centre and the box corners go directly to stderr, while the other lines pass
    // through zu_log.
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Bound Sph CENTER", stp->st_center[0],
            stp->st_center[1], stp->st_center[2]);
    zu_log("Approx Sph Radius = %g\n", clamp_int(stp->st_aradius));
    zu_log("Bounding Sph Radius = %g\n", clamp_int(stp->st_bradius));
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Bound RPP min", stp->st_min[0], stp->st_min[1],
            stp->st_min[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Bound RPP max", stp->st_max[0], stp->st_max[1],
            stp->st_max[2]);
    zu_pr_ptbl("st_regions", &stp->st_regions, 1);
    // The type-specific dump is optional; a table row without one ends the output here.
    if (OBJ[id].ft_print) OBJ[id].ft_print(stp);
}

void rt_pr_region(const struct region *rp) {
    CK_REGION(rp);
    struct zu_vls v = ZU_VLS_EMPTY;
    const char *name = rp->reg_name ? rp->reg_name : "";
    zu_log("REGION %s (bit %d)\n", name, rp->reg_bit);
    zu_log("instnum=%ld, id=%d, air=%d, duvo_material=%d, los=%d\n", rp->reg_instnum,
           rp->reg_regionid, rp->reg_aircode, rp->reg_gmater, rp->reg_los);
    // Zero prints nothing, 1 is plate mode and every other value is reported as volume mode.
    if (rp->reg_is_fastgen)
        zu_log("reg_is_fastgen = %s mode\n", rp->reg_is_fastgen == 1 ? "plate" : "volume");
    const struct mater_info *mp = &rp->reg_mater;
    // Colour components are fractions scaled to 255 and truncated, so 0.5 prints as 127.
    if (mp->ma_color_valid)
        zu_log("Color %d %d %d\n", (int)(mp->ma_color[0] * 255.0),
               (int)(mp->ma_color[1] * 255.0), (int)(mp->ma_color[2] * 255.0));
    if (mp->ma_temperature > 0)
        zu_log("Temperature %g degrees K\n", clamp_int(mp->ma_temperature));
    if (mp->ma_shader && mp->ma_shader[0] != '\0') zu_log("Shader '%s'\n", mp->ma_shader);
    // The boolean tree is the only part collected in v; everything above has already been logged.
    rt_pr_tree_vls(&v, rp->reg_treetop);
    zu_log("%s %ld %s\n", name, rp->reg_instnum, zu_vls_cstr(&v) ? zu_vls_cstr(&v) : "");
    zu_vls_free(&v);
}

// Appends to v without clearing it, which lets the partition dump chain several hits into one
// string. The caller owns v.
void rt_pr_hit_vls(struct zu_vls *v, const char *str, const struct hit *hitp) {
    CK_VLS(v);
    CK_HIT(hitp);
    zu_log_indent_vls(v);
    zu_vls_strcat(v, str ? str : "");
    zu_vls_printf(v, "HIT dist=%g (surf %d)\n", hitp->hit_dist, hitp->hit_surfno);
}

void rt_pr_hit(const char *str, const struct hit *hitp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_hit_vls(&v, str, hitp);
    // The text is passed as an argument and not as the format, so a percent sign in str cannot be
    // taken for a conversion.
    zu_log("%s", zu_vls_cstr(&v) ? zu_vls_cstr(&v) : "");
    zu_vls_free(&v);
}

void rt_pr_hitarray_vls(struct zu_vls *v, const char *str, const struct hit *hitp, int count) {
    CK_VLS(v);
    // With a count of zero hitp is never read and may be null. Otherwise only the first element's
    // magic is checked, so the caller vouches for the rest of the array.
    if (count > 0) CK_HIT(hitp);
    zu_log_indent_vls(v);
    zu_vls_strcat(v, str ? str : "");
    for (int i = 0; i < count; i++)
        zu_vls_printf(v, "HIT%d dist=%g (surf %d)\n", i, hitp[i].hit_dist, hitp[i].hit_surfno);
}

void rt_pr_seg_vls(struct zu_vls *v, const struct seg *segp) {
    CK_VLS(v);
    CK_SEG(segp);
    const struct soltab *stp = segp->seg_stp;
    CK_SOLTAB(stp);
    zu_log_indent_vls(v);
    // A segment whose entry hit has no ray attached shows ray number -1.
    zu_vls_printf(v, "%p: SEG %s (%g, %g) st_bit=%ld xray#=%d\n", (const void *)segp,
                  sol_name(stp), segp->seg_in.hit_dist, segp->seg_out.hit_dist, stp->st_bit,
                  segp->seg_in.hit_rayp ? segp->seg_in.hit_rayp->index : -1);
}

void rt_pr_seg(const struct seg *segp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_seg_vls(&v, segp);
    zu_log("%s", zu_vls_cstr(&v) ? zu_vls_cstr(&v) : "");
    zu_vls_free(&v);
}

void rt_pr_partition_vls(struct zu_vls *v, const struct rt_i *rtip, const struct partition *pp) {
    CK_VLS(v);
    CK_RTI(rtip);
    CK_PT(pp);
    zu_log_indent_vls(v);
    zu_vls_printf(v, "%p: PT ", (const void *)pp);
    // The entry segment comes first, then the exit segment. Both are needed, since each is
    // dereferenced for its solid's name, type and bit.
    const struct seg *ends[2] = {pp->pt_inseg, pp->pt_outseg};
    for (const struct seg *sp : ends) {
        CK_SEG(sp);
        CK_SOLTAB(sp->seg_stp);
        zu_vls_printf(v, "%s (%s#%ld) ", sol_name(sp->seg_stp), short_id(sp->seg_stp),
                      sp->seg_stp->st_bit);
    }
    CK_HIT(pp->pt_inhit);
    CK_HIT(pp->pt_outhit);
    zu_vls_printf(v, "(%g, %g)", pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist);
    if (pp->pt_inflip) zu_vls_strcat(v, " Iflip");
    if (pp->pt_outflip) zu_vls_strcat(v, " Oflip");
    zu_vls_strcat(v, "\n");
    rt_pr_hit_vls(v, "  In", pp->pt_inhit);
    rt_pr_hit_vls(v, " Out", pp->pt_outhit);

    zu_log_indent_vls(v);
    zu_vls_strcat(v, "  Primitives: ");
    // The list is walked from last to first. The signed index makes an empty list start at -1 and
    // skip the loop.
    for (int64_t i = pp->pt_seglist.count - 1; i >= 0; i--) {
        const struct seg *sp = (const struct seg *)ZU_PTBL_GET(&pp->pt_seglist, i);
        CK_SEG(sp);
        CK_SOLTAB(sp->seg_stp);
        zu_vls_strcat(v, sol_name(sp->seg_stp));
        zu_vls_strcat(v, ", ");
    }
    zu_vls_strcat(v, "\n");

    zu_log_indent_vls(v);
    zu_vls_strcat(v, "  Untrimmed Segments spanning this interval:\n");
    // The indent delta is shared logging state that rt_pr_seg_vls picks up through
    // zu_log_indent_vls. It must be undone after the loop, or all later indented output would stay
    // shifted by 4.
    zu_log_indent_delta(4);
    for (int64_t i = pp->pt_seglist.count - 1; i >= 0; i--)
        rt_pr_seg_vls(v, (const struct seg *)ZU_PTBL_GET(&pp->pt_seglist, i));
    zu_log_indent_delta(-4);

    // A partition may have no region assigned yet, in which case the line is left out.
    if (pp->pt_regionp) {
        CK_REGION(pp->pt_regionp);
        zu_log_indent_vls(v);
        zu_vls_printf(v, "  Region: %s\n", pp->pt_regionp->reg_name ? pp->pt_regionp->reg_name : "");
    }
}

void rt_pr_partition(const struct rt_i *rtip, const struct partition *pp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_partition_vls(&v, rtip, pp);
    zu_log("%s", zu_vls_cstr(&v) ? zu_vls_cstr(&v) : "");
    zu_vls_free(&v);
}

void rt_pr_partitions(const struct rt_i *rtip, const struct partition *phead, const char *title) {
    CK_RTI(rtip);
    ZU_CK_MAGIC(phead, PT_HD_MAGIC, "struct partition head");
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_log_indent_vls(&v);
    zu_vls_strcat(&v, "------");
    zu_vls_strcat(&v, title ? title : "");
    zu_vls_strcat(&v, "\n");
    zu_log_indent_delta(2);
    // The list is circular, so reaching the head again ends the walk. The head has its own magic
    // number and must not be handed to rt_pr_partition_vls, which checks for an ordinary
    // partition.
    for (const struct partition *pp = phead->pt_forw; pp && pp != phead; pp = pp->pt_forw)
        rt_pr_partition_vls(&v, rtip, pp);
    zu_log_indent_delta(-2);
    zu_log_indent_vls(&v);
    zu_vls_strcat(&v, "------\n");
    zu_log("%s", zu_vls_cstr(&v) ? zu_vls_cstr(&v) : "");
    zu_vls_free(&v);
}

// Prints the tree in infix form by recursion; pr_name selects what a leaf shows: 0 a hit flag, 1
// the solid's name, 2 its bit. It shows leaf values and does not evaluate the expression: for (A u
// B) - C and a partition with segments of A and C, the line is "tree val: ((1 u 0) - 1)". Callers
// start with lvl 0, which alone adds the heading and the final newline.
void rt_pr_tree_val(const union tree *tp, const struct partition *partp, int pr_name, int lvl) {
    if (lvl == 0) {
        if (pr_name == 1)
            zu_log("tree primitives: ");
        else if (pr_name == 2)
            zu_log("tree primitive bits: ");
        else
            zu_log("tree val: ");
    }
    if (!tp) {
        zu_log("Null???\n");
        return;
    }
    CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_SOLID: {
            const struct soltab *stp = tp->tr_a.tu_stp;
            CK_SOLTAB(stp);
            if (pr_name == 2) {
                zu_log("%ld", stp->st_bit);
            } else if (pr_name == 1) {
                zu_log("%s", sol_name(stp));
            } else if (pr_name == 0) {
                // A leaf counts as 1 when some segment of the partition refers to this very
                // soltab, compared by pointer. Without a partition every leaf is 0.
                int found = 0;
                if (partp) {
                    CK_PT(partp);
                    for (int64_t i = 0; i < partp->pt_seglist.count; i++) {
                        const struct seg *sp =
                            (const struct seg *)ZU_PTBL_GET(&partp->pt_seglist, i);
                        if (sp && sp->seg_stp == stp) {
                            found = 1;
                            break;
                        }
                    }
                }
                zu_log(found ? "1" : "0");
            }
            break;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            char c = tp->tr_op == OP_UNION ? 'u' : tp->tr_op == OP_INTERSECT ? '+' : '-';
            zu_log("(");
            rt_pr_tree_val(tp->tr_b.tb_left, partp, pr_name, lvl + 1);
            zu_log(" %c ", c);
            rt_pr_tree_val(tp->tr_b.tb_right, partp, pr_name, lvl + 1);
            zu_log(")");
            break;
        }
        case OP_XOR:
            zu_log("(");
            rt_pr_tree_val(tp->tr_b.tb_left, partp, pr_name, lvl + 1);
            zu_log(" XOR ");
            rt_pr_tree_val(tp->tr_b.tb_right, partp, pr_name, lvl + 1);
            zu_log(")");
            break;
        // The one-operand nodes keep their operand in the left branch; the right one is not read.
        case OP_NOT:
            zu_log(" !");
            rt_pr_tree_val(tp->tr_b.tb_left, partp, pr_name, lvl + 1);
            break;
        case OP_UNARY_G:
            zu_log(" GUARD ");
            rt_pr_tree_val(tp->tr_b.tb_left, partp, pr_name, lvl + 1);
            break;
        default:
            zu_log("Unknown_op=x%x", (unsigned)tp->tr_op);
            break;
    }
    if (lvl == 0) zu_log("\n");
}

// Fills angles, in degrees, from a direction expected to have unit length: 0 to 2 are the angles
// to the x, y and z axes, 3 is the rotation about z and 4 the elevation above the xy plane.
void rt_find_fallback_angle(double angles[5], const vect_t vec) {
    for (int k = 0; k < 3; k++) angles[k] = acos_deg(vec[k]);
    double elev;
    // The ends are handled apart because asin gives NaN beyond -1..1. Straight down is stored as
    // 270 degrees, whereas the asin branch yields values between -90 and 90.
    if (vec[2] <= -1.0)
        elev = 4.71238898038469;
    else if (vec[2] >= 1.0)
        elev = M_PI_2;
    else
        elev = asin(vec[2]);
    angles[4] = elev * 57.29577951308232;
    double c = cos(elev);
    // Dividing x by the cosine of the elevation scales it to the unit circle in the xy plane. For
    // a nearly vertical direction that cosine vanishes and the rotation is set to 0.
    angles[3] = fabs(c) > 1e-16 ? acos_deg(vec[0] / c) : 0.0;
    // Acos covers only 0 to 180, so the sign of y picks the other half: (0, -1, 0) first gives 90,
    // then 270.
    if (vec[1] < 0) angles[3] = 360.0 - angles[3];
}

void rt_pr_fallback_angle(struct zu_vls *v, const char *str, const double angles[5]) {
    CK_VLS(v);
    const char *s = str ? str : "";
    // Takes the array laid out by rt_find_fallback_angle. The format has no decimals, so 44.7
    // appears as 45.
    zu_vls_printf(v, "%s direction cosines=(%1.f, %1.f, %1.f)\n", s, clamp_int(angles[0]),
                  clamp_int(angles[1]), clamp_int(angles[2]));
    zu_vls_printf(v, "%s rotation angle=%1.f, fallback angle=%1.f\n", s, clamp_int(angles[3]),
                  clamp_int(angles[4]));
}

void rt_pr_tol(const struct zn_tol *tol) {
    ZN_CK_TOL(tol);
    // The squared distance is printed as stored, not recomputed, so a dist_sq out of step with
    // dist shows up here.
    zu_log("%p TOL %e (sq=%e) perp=%e, para=%e\n", (const void *)tol, tol->dist, tol->dist_sq,
           tol->perp, tol->para);
}

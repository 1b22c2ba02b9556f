// Shooting the engine's ray: the s command, the hit, miss and overlap callbacks, the values of
// every value key, the colour plot of the segments, and the segment records handed to the
// differencing state.

#include "vedu/vedu_private.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/units.h>

namespace {

// vedu_cmd_shoot readies the ray tracer, moves the start point back and calls rt_shootray, which
// reports through the callbacks below. vedu_if_overlap chains the overlaps it is told of into the
// value record, and vedu_if_hit then walks the partitions, fills the record's one working segment
// and consumes the overlaps that belong to each partition. Output goes through format lists whose
// keys vedu_print_key looks up in that same record, so a value has to be stored, and the segment's
// kind set, before its list is printed. Plot lines and copies of the segments for the differencing
// state are made along the way.
constexpr double kDeg2Rad = 0.017453292519943295;
// Along the ray, positions closer than this count as the same place in plot_partition.
constexpr double kSweepEps = 1.1920928955078125e-7;

// The callbacks receive just the application, so its a_uptr must hold the engine state before a
// ray is shot.
vedu_state *engine_of(application *ap) { return static_cast<vedu_state *>(ap->a_uptr); }

// The normal of a hit on the solid of its segment, reversed when the partition's flip says so.
void hit_normal(vect_t n, hit *h, soltab *stp, xray *rp, char flip) {
    ZU_CK_MAGIC(h, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(&stp->l, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    // A solid type without ft_norm leaves the zero vector in place.
    VSETALL(n, 0.0);
    if (stp->st_meth->ft_norm) {
        stp->st_meth->ft_norm(h, stp, rp);
        // ft_norm leaves its result in the hit, and the flip is applied to the copy, so the hit
        // keeps the unflipped normal.
        VMOVE(n, h->hit_normal);
    }
    if (flip) VREVERSE(n, n);
}

// Lines of one colour share a list. The move before the draw starts a fresh stroke, so separate
// segments are not joined up.
void plot_line(vedu_state *ns, const zu_color &c, const point_t from, const point_t to) {
    int rgb[3];
    zu_color_to_rgb_ints(&c, &rgb[0], &rgb[1], &rgb[2]);
    zu_list *h = zv_vlblock_find(ns->i->segs, rgb[0], rgb[1], rgb[2]);
    zv_vlist_append(&ns->i->vlfree, h, from, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(&ns->i->vlfree, h, to, ZV_VLIST_LINE_DRAW);
}

// Both ranges include their ends: for a partition from 2 to 5, an overlap from 5 to 7 meets it,
// and one from 6 to 7 does not.
bool meets(const vedu_overlap *ov, double in, double out) {
    return (in <= ov->in_dist && ov->in_dist <= out) || (in <= ov->out_dist && ov->in_dist <= out);
}

// Plots one partition in its colour, with the stretches that overlaps cover in the overlap colour.
void plot_partition(vedu_state *ns, partition *pp, const vedu_seg *seg, int k) {
    const zu_color &pc = (k % 2) ? ns->hit_odd_color : ns->hit_even_color;
    const double t_in = pp->pt_inhit->hit_dist, t_out = pp->pt_outhit->hit_dist;
    vedu_output_record *r = ns->i->vals;
    // Collects pointers to list entries and frees none of them, as vedu_if_hit still has to report
    // these overlaps.
    std::vector<vedu_overlap *> S;
    for (vedu_overlap *ov = r->ovlp_list.forw; ov != &r->ovlp_list; ov = ov->forw)
        if (meets(ov, t_in, t_out)) S.push_back(ov);
    if (S.empty()) {
        plot_line(ns, pc, seg->in, seg->out);
        return;
    }
    point_t P;
    VMOVE(P, seg->in);
    // P and Z are the same place on the ray, as a point and as a distance, so they must move
    // together. With a partition from 0 to 10 and overlaps 2 to 5 and 4 to 7, the loop draws 0 to
    // 2 in the partition colour, then 2 to 5 and 4 to 7 in the overlap colour; the line after the
    // loop adds 7 to 10.
    double Z = t_in;
    while (!S.empty()) {
        vedu_overlap *active = nullptr, *next = nullptr;
        // Starting values beyond expected distances, so that the first candidate wins its
        // comparison.
        double best_out = -1e73, best_in = 1e73;
        std::vector<vedu_overlap *> also_active;
        for (vedu_overlap *ov : S) {
            if (ov->in_dist < Z && ov->out_dist < Z) continue;
            const bool starts = ov->in_dist < Z || fabs(ov->in_dist - Z) < kSweepEps;
            const bool lasts = ov->out_dist > Z || fabs(ov->out_dist - Z) < kSweepEps;
            if (starts && lasts) {
                // Of the overlaps covering the current place, the one reaching farthest is drawn.
                // The others end no later, so they need no line of their own and are dropped after
                // the scan.
                if (ov->out_dist > best_out) {
                    if (active) also_active.push_back(active);
                    active = ov;
                    best_out = ov->out_dist;
                } else {
                    also_active.push_back(ov);
                }
            } else if (ov->in_dist > Z && ov->in_dist < best_in) {
                next = ov;
                best_in = ov->in_dist;
            }
        }
        for (vedu_overlap *ov : also_active) std::erase(S, ov);
        if (active) {
            // An overlap may run on past this partition, and its line is then cut at the
            // partition's exit.
            const bool past = active->out_dist > t_out;
            plot_line(ns, ns->overlap_color, active->in_point, past ? seg->out : active->out_point);
            VMOVE(P, past ? seg->out : active->out_point);
            Z = std::min(active->out_dist, t_out);
            std::erase(S, active);
        } else if (next) {
            // No overlap covers this place, so the partition colour fills the stretch up to the
            // nearest overlap ahead. That overlap stays in S and becomes active on the next pass.
            plot_line(ns, pc, P, next->in_point);
            VMOVE(P, next->in_point);
            Z = next->in_dist;
        } else {
            plot_line(ns, pc, P, seg->out);
            // Nothing is left to draw towards: the remaining overlaps lie behind the sweep.
            VMOVE(P, seg->out);
            Z = t_out;
            S.clear();
        }
    }
    // Draws the rest behind the last overlap, and is skipped when that overlap reached the exit.
    if (Z < t_out) plot_line(ns, pc, P, seg->out);
}

// The working segment is overwritten by the next partition, so the differencing state gets a deep
// copy, which it then owns. Without a current ray nothing is recorded.
void diff_append(vedu_state *ns, const vedu_seg *seg) {
    vedu_diff_state *ds = ns->i->diff_state;
    if (!ds->cur_ray) return;
    vedu_seg *c = vedu_seg_new();
    vedu_seg_copy(c, seg);
    ds->cur_ray->new_segs.push_back(c);
}

// The list is circular, with its head inside the value record, so both neighbours exist and no end
// needs special care. The entry is freed here: read what is needed from it first, and never pass
// the head.
void ovlp_unlink(vedu_overlap *ov) {
    ov->backw->forw = ov->forw;
    ov->forw->backw = ov->backw;
    zu_free(ov, "vedu_overlap");
}

// The result points into buf and changes with the next call on the same buffer, so callers copy it
// at once. The basename is an allocated string and is freed here. A null path is treated as empty.
const char *leaf_name(const char *path, zu_vls *buf) {
    char *b = zu_path_basename(path ? path : "", nullptr);
    zu_vls_strcpy(buf, b);
    zu_free(b, "zu_path_basename");
    return zu_vls_cstr(buf);
}

// Gives an empty text when a link on the way to the directory entry is absent; otherwise the name
// still belongs to that entry.
const char *solid_name(const seg *s) {
    if (!s || !s->seg_stp || !s->seg_stp->st_dp) return "";
    return s->seg_stp->st_dp->d_namebuf;
}

// A typed value of a key.
struct KeyValue {
    char type = 0;  // 'l' length (scaled), 'u' unscaled real, 'i' int, 's' text
    double d = 0;
    int n = 0;
    const char *s = "";
};

KeyValue len(double v) { return {'l', v, 0, ""}; }
KeyValue real(double v) { return {'u', v, 0, ""}; }
KeyValue integer(int v) { return {'i', 0, v, ""}; }
KeyValue text(const zu_vls &v) { return {'s', 0, 0, zu_vls_cstr(&v)}; }

// These keys need no segment, so they can also be printed after a miss. On no match v is left
// alone, as in the other key functions. Names and values are paired by position, so a new key goes
// at the same place in both arrays, and the loop bound grows with them.
bool ray_key(const vedu_output_record *r, const std::string &k, KeyValue *v) {
    static const char *const kLen[] = {"x_orig", "y_orig", "z_orig", "h", "v", "d_orig"};
    const double lens[] = {r->orig[X], r->orig[Y], r->orig[Z], r->h, r->v, r->d_orig};
    for (int j = 0; j < 6; j++)
        if (k == kLen[j]) return *v = len(lens[j]), true;
    static const char *const kUnscaled[] = {"x_dir", "y_dir", "z_dir", "a", "e"};
    const double us[] = {r->dir[X], r->dir[Y], r->dir[Z], r->a, r->e};
    for (int j = 0; j < 5; j++)
        if (k == kUnscaled[j]) return *v = real(us[j]), true;
    return false;
}

bool point_key(const std::string &k, const char *prefix, const double *p, KeyValue *v) {
    for (int j = 0; j < 3; j++) {
        // The axis letter comes first: axis 1 with "_in" gives y_in, and with "_gap_in" it gives
        // y_gap_in.
        const std::string name = std::string(1, "xyz"[j]) + prefix;
        if (k == name) return *v = len(p[j]), true;
    }
    return false;
}

// Distances and points come back as lengths and are scaled on printing. Angles and components of
// normals go out as stored, since a change of units must not alter them.
bool partition_key(const vedu_seg *g, const std::string &k, KeyValue *v) {
    if (point_key(k, "_in", g->in, v) || point_key(k, "_out", g->out, v)) return true;
    const std::pair<const char *, double> lens[] = {
        {"d_in", g->d_in}, {"d_out", g->d_out}, {"los", g->los}, {"scaled_los", g->scaled_los}};
    for (const auto &e : lens)
        if (k == e.first) return *v = len(e.second), true;
    const std::pair<const char *, double> reals[] = {
        {"obliq_in", g->obliq_in},   {"obliq_out", g->obliq_out}, {"nm_x_in", g->nm_in[X]},
        {"nm_y_in", g->nm_in[Y]},    {"nm_z_in", g->nm_in[Z]},    {"nm_d_in", g->nm_d_in},
        {"nm_h_in", g->nm_h_in},     {"nm_v_in", g->nm_v_in},     {"nm_x_out", g->nm_out[X]},
        {"nm_y_out", g->nm_out[Y]},  {"nm_z_out", g->nm_out[Z]},  {"nm_d_out", g->nm_d_out},
        {"nm_h_out", g->nm_h_out},   {"nm_v_out", g->nm_v_out}};
    for (const auto &e : reals)
        if (k == e.first) return *v = real(e.second), true;
    const std::pair<const char *, int> ints[] = {{"reg_id", g->reg_id},
                                                 {"surf_num_in", g->surf_num_in},
                                                 {"surf_num_out", g->surf_num_out},
                                                 {"claimant_count", g->claimant_count}};
    for (const auto &e : ints)
        if (k == e.first) return *v = integer(e.second), true;
    const std::pair<const char *, const zu_vls *> texts[] = {
        {"path_name", &g->path_name},         {"reg_name", &g->reg_name},
        {"claimant_list", &g->claimant_list}, {"claimant_listn", &g->claimant_listn},
        {"attributes", &g->attributes}};
    for (const auto &e : texts)
        if (k == e.first) return *v = text(*e.second), true;
    return false;
}

bool overlap_key(const vedu_seg *g, const std::string &k, KeyValue *v) {
    const std::pair<const char *, const zu_vls *> texts[] = {{"ov_reg1_name", &g->ov_reg1_name},
                                                             {"ov_reg2_name", &g->ov_reg2_name},
                                                             {"ov_sol_in", &g->ov_sol_in},
                                                             {"ov_sol_out", &g->ov_sol_out}};
    for (const auto &e : texts)
        if (k == e.first) return *v = text(*e.second), true;
    if (k == "ov_reg1_id") return *v = integer(g->ov_reg1_id), true;
    if (k == "ov_reg2_id") return *v = integer(g->ov_reg2_id), true;
    if (k == "ov_los") return *v = len(g->ov_los), true;
    if (k == "ov_d_in") return *v = len(g->ov_d_in), true;
    if (k == "ov_d_out") return *v = len(g->ov_d_out), true;
    // Strips the leading ov_ and reuses point_key: ov_x_in becomes x_in and reads the overlap's
    // entry point, not the partition's.
    if (k.rfind("ov_", 0) == 0) {
        const std::string rest = k.substr(3);
        return point_key(rest, "_in", g->ov_in, v) || point_key(rest, "_out", g->ov_out, v);
    }
    return false;
}

// While a gap is being reported, x_in is the point where the gap ends, the entry into the next
// partition, and x_gap_in is the point where it begins.
bool gap_key(const vedu_seg *g, const std::string &k, KeyValue *v) {
    if (point_key(k, "_in", g->in, v) || point_key(k, "_gap_in", g->gap_in, v)) return true;
    if (k == "gap_los") return *v = len(g->gap_los), true;
    return false;
}

std::string quoted_if_blank(const std::string &s) {
    return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

// The command line that repeats the current shot with the ray-query program.
std::string repeat_command(vedu_state *ns) {
    vedu_state_impl *i = ns->i;
    std::string prog = zu_dir(nullptr, 0, ZU_DIR_BIN, "vedu", ZU_DIR_EXT, nullptr);
    std::string c = "#" + quoted_if_blank(prog);
    c += " -s " + quoted_if_blank(i->dbip && i->dbip->dbi_filename ? i->dbip->dbi_filename : "");
    for (const std::string &p : i->active_paths) c += " " + quoted_if_blank(p);
    if (zu_vls_strlen(&ns->format_file))
        c += " -f " + quoted_if_blank(zu_vls_cstr(&ns->format_file));
    const char *u = zu_units_string(i->local2base);
    const vedu_output_record *r = i->vals;
    zu_vls nums = ZU_VLS_EMPTY;
    zu_vls_sprintf(&nums, "units %s;xyz %.17f %.17f %.17f;dir %.17f %.17f %.17f;s;q", u ? u : "",
                   VEDU_V3(r->orig), VEDU_V3(r->dir));
    c += " -e \"" + std::string(zu_vls_cstr(&nums)) + "\"";
    zu_vls_free(&nums);
    return c;
}

// Prints a format list into one text and writes it to the output channel.
void print_list(vedu_state *ns, const vedu_fmt_list &l) {
    zu_vls t = ZU_VLS_EMPTY;
    for (const auto &pr : l)
        vedu_print_key(ns, &t, pr.first.c_str(), pr.second.c_str(), ns->i->vals,
                       ns->i->base2local);
    nout(ns, "%s", zu_vls_cstr(&t));
    zu_vls_free(&t);
}

}  // namespace

// Zeroed memory leaves the kind at 0, which vedu_print_key takes as no segment. The list of texts
// has to match those in vedu_seg_copy and vedu_seg_free: a text missing from one would be left
// uninitialised, shared or unreleased.
struct vedu_seg *vedu_seg_new(void) {
    auto *s = static_cast<vedu_seg *>(zu_calloc(1, sizeof(vedu_seg), "vedu_seg"));
    zu_vls *texts[] = {&s->path_name,    &s->reg_name,  &s->ov_reg1_name,  &s->ov_reg2_name,
                       &s->ov_sol_in,    &s->ov_sol_out, &s->claimant_list, &s->claimant_listn,
                       &s->attributes};
    for (zu_vls *t : texts) zu_vls_init(t);
    return s;
}

// The target must be an initialised segment, since its old texts are freed first. It must not be
// the source itself, whose texts would be gone before they are copied.
void vedu_seg_copy(struct vedu_seg *dst, const struct vedu_seg *src) {
    vedu_seg_free(dst);
    zu_vls *dt[] = {&dst->path_name,    &dst->reg_name,   &dst->ov_reg1_name,
                    &dst->ov_reg2_name, &dst->ov_sol_in,  &dst->ov_sol_out,
                    &dst->claimant_list, &dst->claimant_listn, &dst->attributes};
    const zu_vls *st[] = {&src->path_name,    &src->reg_name,   &src->ov_reg1_name,
                          &src->ov_reg2_name, &src->ov_sol_in,  &src->ov_sol_out,
                          &src->claimant_list, &src->claimant_listn, &src->attributes};
    // This also copies the text headers, so for a moment both segments point at the same buffers.
    // The zu_vls_init in the loop drops the shared pointers before zu_vls_strcpy makes separate
    // copies; otherwise two segments would free one buffer.
    memcpy(dst, src, sizeof(*dst));
    for (size_t k = 0; k < sizeof(dt) / sizeof(dt[0]); k++) {
        zu_vls_init(dt[k]);
        zu_vls_strcpy(dt[k], zu_vls_cstr(st[k]));
    }
}

// Releases the texts and leaves the struct itself, which vedu_seg_copy relies on. vedu_seg_destroy
// frees both.
void vedu_seg_free(struct vedu_seg *s) {
    if (!s) return;
    zu_vls *texts[] = {&s->path_name,    &s->reg_name,   &s->ov_reg1_name,  &s->ov_reg2_name,
                       &s->ov_sol_in,    &s->ov_sol_out, &s->claimant_list, &s->claimant_listn,
                       &s->attributes};
    for (zu_vls *t : texts) zu_vls_free(t);
}

void vedu_seg_destroy(struct vedu_seg *s) {
    if (!s) return;
    vedu_seg_free(s);
    zu_free(s, "vedu_seg");
}

// Takes off the first entry until the head points to itself, which is how an empty list looks.
void vedu_ovlp_clear(struct vedu_output_record *r) {
    while (r->ovlp_list.forw != &r->ovlp_list) ovlp_unlink(r->ovlp_list.forw);
}

// Appends to the target and writes nothing for a key it cannot serve. The format is handed on as
// it is, so its conversion must suit the key: a real conversion for lengths and reals, %d for
// integers, %s for texts.
void vedu_print_key(struct vedu_state *ns, struct zu_vls *target, const char *fmt,
                    const char *key, const struct vedu_output_record *r, fastf_t scale) {
    if (!fmt || !r || !target) return;
    // Text without a key is printed through "%s", so percent signs in it come out literally.
    if (!key || !*key) {
        zu_vls_printf(target, "%s", fmt);
        return;
    }
    const std::string k = key;
    if (k == "vedu_cmd") {
        zu_vls_printf(target, fmt, repeat_command(ns).c_str());
        return;
    }
    KeyValue v;
    // Ray values are tried first, so they work in reports of every kind and before a first hit.
    bool found = ray_key(r, k, &v);
    if (!found) {
        const vedu_seg *g = r->seg;
        // With no segment to read, the key is passed over without an error.
        if (!g || !g->kind) return;
        switch (g->kind) {
            case VEDU_PARTITION_SEG: found = partition_key(g, k, &v); break;
            case VEDU_OVERLAP_SEG: found = overlap_key(g, k, &v); break;
            case VEDU_GAP_SEG: found = gap_key(g, k, &v); break;
            // After a complete hit report the segment answers to all three groups. Names they
            // share, such as x_in, go to the partition group because it is asked first.
            case VEDU_ALL_SEG:
                found = partition_key(g, k, &v) || overlap_key(g, k, &v) || gap_key(g, k, &v);
                break;
            default: break;
        }
        if (!found) {
            static const char *const kWhat[] = {"MISS", "PARTITION", "OVERLAP", "GAP"};
            // The index relies on the kinds from miss to gap being consecutive and starting at 1.
            // An unknown key on a segment of kind VEDU_ALL_SEG yields no message.
            if (g->kind >= VEDU_MISS_SEG && g->kind <= VEDU_GAP_SEG)
                nerr(ns, "Key %s is not supported in %s reporting\n", key, kWhat[g->kind - 1]);
            return;
        }
    }
    switch (v.type) {
        // Lengths alone take the unit scale: 25.4 with a scale of 0.5 prints as 12.7, while an
        // angle of 25.4 stays as it is.
        case 'l': zu_vls_printf(target, fmt, v.d * scale); break;
        case 'u': zu_vls_printf(target, fmt, v.d); break;
        case 'i': zu_vls_printf(target, fmt, v.n); break;
        default: zu_vls_printf(target, fmt, v.s); break;
    }
}

// The angle in degrees between the ray and the surface normal, whichever way the normal faces:
// parallel or opposite gives 0, perpendicular gives 90. The vectors need not have unit length. A
// zero vector makes the quotient NaN, which fails the comparison and so also ends in the warning
// and -1.
double vedu_obliquity(const vect_t dir, const vect_t normal) {
    const double c = fabs(VDOT(dir, normal)) / (MAGNITUDE(dir) * MAGNITUDE(normal));
    // Rounding can push the cosine slightly over 1, where acos is undefined, so 1.0005 is treated
    // as 1 and gives 0 degrees.
    if (c < 1.001) return acos(std::min(c, 1.0)) * 57.29577951308232;
    // Flushes normal output first, so that the warning does not appear ahead of lines printed
    // before it.
    fflush(stdout);
    fprintf(stderr, "Warning: Unexpected grazing angle\n         cos(obliquity) = %g > 1\n", c);
    return -1;
}

int vedu_if_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                    struct region *reg2, struct partition *part_head) {
    vedu_state *ns = engine_of(ap);
    vedu_output_record *r = ns->i->vals;
    // Distances and points are taken down now, so the later report and plot work from these
    // figures and do not need the partition passed in here. The list owns the entry until
    // ovlp_unlink frees it.
    auto *ov = static_cast<vedu_overlap *>(zu_calloc(1, sizeof(vedu_overlap), "vedu_overlap"));
    ov->ap = ap;
    ov->pp = pp;
    ov->reg1 = reg1;
    ov->reg2 = reg2;
    ov->in_dist = pp->pt_inhit->hit_dist;
    ov->out_dist = pp->pt_outhit->hit_dist;
    VJOIN1(ov->in_point, ap->a_ray.r_pt, ov->in_dist, ap->a_ray.r_dir);
    VJOIN1(ov->out_point, ap->a_ray.r_pt, ov->out_dist, ap->a_ray.r_dir);
    // Inserts right after the head, so the list runs from the newest overlap to the oldest. The
    // old first entry must be relinked before the head's forw is changed, as it is reached through
    // that pointer.
    ov->forw = r->ovlp_list.forw;
    ov->backw = &r->ovlp_list;
    r->ovlp_list.forw->backw = ov;
    r->ovlp_list.forw = ov;
    // Recording does not affect the outcome: which region claims the stretch is still decided by
    // the library's default handler.
    return rt_defoverlap(ap, pp, reg1, reg2, part_head);
}

int vedu_if_miss(struct application *ap) {
    vedu_state *ns = engine_of(ap);
    print_list(ns, ns->i->fmt_ray);
    print_list(ns, ns->i->fmt_miss);
    return 0;
}

int vedu_if_hit(struct application *ap, struct partition *part_head, struct seg *) {
    vedu_state *ns = engine_of(ap);
    vedu_state_impl *i = ns->i;
    vedu_output_record *r = i->vals;
    // The previous shot's segment goes away here, and the new one stays in the record after the
    // callback, where the print command can read it.
    vedu_seg_destroy(r->seg);
    r->seg = vedu_seg_new();
    vedu_seg *g = r->seg;

    print_list(ns, i->fmt_ray);
    print_list(ns, i->fmt_head);

    // Must come before the walk, since it reworks the partition list that the loop reads. Values
    // other than 1 and 2 leave the list as the tracer built it.
    if (i->overlap_claims == 1) rt_rebuild_overlaps(part_head, ap, 1);
    if (i->overlap_claims == 2) rt_rebuild_overlaps(part_head, ap, 0);

    const double ca = cos(r->a * kDeg2Rad), sa = sin(r->a * kDeg2Rad);
    const double ce = cos(r->e * kDeg2Rad), se = sin(r->e * kDeg2Rad);
    // V is the unit vector given by azimuth and elevation, and depths are measured along it: at a
    // = 0 and e = 0 it is (1, 0, 0), so a point's depth is its x coordinate.
    const vect_t V = {ca * ce, sa * ce, se};
    point_t prev_out = {0, 0, 0};
    double prev_d_out = 0;
    zu_vls name = ZU_VLS_EMPTY;
    // Counts from 1, so the first partition is plotted in the odd colour.
    int k = 1;
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw, k++) {
        // Set anew on each pass, because reporting an overlap leaves another kind behind.
        g->kind = VEDU_PARTITION_SEG;
        hit_normal(g->nm_in, pp->pt_inhit, pp->pt_inseg->seg_stp, &ap->a_ray, pp->pt_inflip);
        hit_normal(g->nm_out, pp->pt_outhit, pp->pt_outseg->seg_stp, &ap->a_ray, pp->pt_outflip);
        VJOIN1(g->in, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
        VJOIN1(g->out, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
        // The first partition has no predecessor, so its gap point keeps the zeros from
        // vedu_seg_new.
        if (k > 1) VMOVE(g->gap_in, prev_out);
        ndbg(ns, VEDU_HITS, "Partition %d entry: (%g, %g, %g) exit: (%g, %g, %g)\n", k,
             VEDU_V3(g->in), VEDU_V3(g->out));

        g->d_in = VDOT(g->in, V);
        g->d_out = VDOT(g->out, V);
        // Splits the normal into parts along the view direction, sideways and upwards. At a = 0
        // and e = 0 these are simply its x, y and z.
        g->nm_d_in = VDOT(g->nm_in, V);
        g->nm_h_in = -g->nm_in[X] * sa + g->nm_in[Y] * ca;
        g->nm_v_in = g->nm_in[Z] * ce - g->nm_in[X] * ca * se - g->nm_in[Y] * sa * se;
        g->nm_d_out = VDOT(g->nm_out, V);
        g->nm_h_out = -g->nm_out[X] * sa + g->nm_out[Y] * ca;
        g->nm_v_out = g->nm_out[Z] * ce - g->nm_out[X] * ca * se - g->nm_out[Y] * sa * se;

        region *reg = pp->pt_regionp;
        // The ray runs against V, so depth falls along it and the entry has the larger value: in
        // at 7 and out at 4 gives 3.
        g->los = g->d_in - g->d_out;
        // The region's figure acts as a percentage: a thickness of 3 with reg_los 50 gives 1.5.
        // Without a region the result is 0.
        g->scaled_los = g->los * 0.01 * (reg ? reg->reg_los : 0);

        if (k > 1) {
            // The distance from the last exit to this entry: out at 4 and in at 2.5 leaves 1.5.
            // Touching partitions give 0 and produce no gap report.
            g->gap_los = prev_d_out - g->d_in;
            if (g->gap_los > 0) {
                // The kind is switched just for this report, so that the format's keys are looked
                // up as gap keys, and is put back below.
                g->kind = VEDU_GAP_SEG;
                print_list(ns, i->fmt_gap);
                if (i->diff_state->cur_ray) {
                    vedu_seg *gs = vedu_seg_new();
                    gs->kind = VEDU_GAP_SEG;
                    // This record covers the gap itself, from the previous exit to the present
                    // entry.
                    VMOVE(gs->in, prev_out);
                    VMOVE(gs->out, g->in);
                    gs->gap_los = g->gap_los;
                    i->diff_state->cur_ray->new_segs.push_back(gs);
                }
                plot_line(ns, ns->void_color, g->gap_in, g->in);
                i->segs_changed = true;
                g->kind = VEDU_PARTITION_SEG;
            }
        }
        // Updated after the gap test, which still needs the values of the partition before.
        VMOVE(prev_out, g->out);
        prev_d_out = g->d_out;

        const char *path = reg && reg->reg_name ? reg->reg_name : "";
        zu_vls_strcpy(&g->path_name, path);
        zu_vls_strcpy(&g->reg_name, leaf_name(path, &name));
        g->reg_id = reg ? reg->reg_regionid : 0;
        g->surf_num_in = pp->pt_inhit->hit_surfno;
        g->surf_num_out = pp->pt_outhit->hit_surfno;
        g->obliq_in = vedu_obliquity(ap->a_ray.r_dir, g->nm_in);
        g->obliq_out = vedu_obliquity(ap->a_ray.r_dir, g->nm_out);

        // The segment is reused from one partition to the next, so the lists are emptied first, or
        // earlier names would pile up.
        zu_vls_trunc(&g->claimant_list, 0);
        zu_vls_trunc(&g->claimant_listn, 0);
        if (pp->pt_overlap_reg) {
            g->claimant_count = 0;
            for (region **rp = pp->pt_overlap_reg; *rp; rp++) {
                // The count is still 0 for the first name, so a blank goes between names but not
                // in front: two claimants give "a b" and a count of 2.
                if (g->claimant_count++) zu_vls_putc(&g->claimant_list, ' ');
                zu_vls_strcat(&g->claimant_list, leaf_name((*rp)->reg_name, &name));
            }
            for (const char *c = zu_vls_cstr(&g->claimant_list); *c; c++)
                zu_vls_putc(&g->claimant_listn, *c == ' ' ? '\n' : *c);
        } else {
            // Without an overlap list there is a single claimant, and both name lists stay empty.
            g->claimant_count = 1;
        }

        zu_vls_trunc(&g->attributes, 0);
        if (reg) {
            for (const std::string &a : i->attrs) {
                const char *val = zu_avs_get(&reg->attr_values, a.c_str());
                // Attributes the region lacks are skipped, and each one printed is followed by a
                // blank, the last included.
                if (val) zu_vls_printf(&g->attributes, "%s=%s ", a.c_str(), val);
            }
        }

        print_list(ns, i->fmt_part);
        // Must run before the loop below, which removes the very overlaps that the plot reads from
        // the list.
        plot_partition(ns, pp, g, k);
        i->segs_changed = true;
        diff_append(ns, g);

        // Report the overlaps of this partition, each once.
        const double t_in = pp->pt_inhit->hit_dist, t_out = pp->pt_outhit->hit_dist;
        // Starts again from the head after each report because the entry just handled has been
        // freed. An overlap touching two partitions is reported with the first of them and is gone
        // when the second is reached.
        for (;;) {
            vedu_overlap *ov = nullptr;
            for (vedu_overlap *o = r->ovlp_list.forw; o != &r->ovlp_list; o = o->forw)
                if (meets(o, t_in, t_out)) {
                    ov = o;
                    break;
                }
            if (!ov) break;
            g->kind = VEDU_OVERLAP_SEG;
            zu_vls_strcpy(&g->ov_reg1_name, leaf_name(ov->reg1->reg_name, &name));
            zu_vls_strcpy(&g->ov_reg2_name, leaf_name(ov->reg2->reg_name, &name));
            g->ov_reg1_id = ov->reg1->reg_regionid;
            g->ov_reg2_id = ov->reg2->reg_regionid;
            zu_vls_strcpy(&g->ov_sol_in, solid_name(pp->pt_inseg));
            zu_vls_strcpy(&g->ov_sol_out, solid_name(pp->pt_outseg));
            VMOVE(g->ov_in, ov->in_point);
            VMOVE(g->ov_out, ov->out_point);
            // Depth falls with distance from the start: with d_orig 100 and an overlap from 20 to
            // 23, the depths are 80 and 77 and the thickness is 3.
            g->ov_d_in = r->d_orig - ov->in_dist;
            g->ov_d_out = r->d_orig - ov->out_dist;
            g->ov_los = g->ov_d_in - g->ov_d_out;
            print_list(ns, i->fmt_ovlp);
            if (i->diff_state->cur_ray) {
                vedu_seg *os = vedu_seg_new();
                // Copies the whole segment and then replaces entry and exit, so that the record
                // spans the overlap and not the partition around it.
                vedu_seg_copy(os, g);
                VMOVE(os->in, g->ov_in);
                VMOVE(os->out, g->ov_out);
                i->diff_state->cur_ray->new_segs.push_back(os);
            }
            ovlp_unlink(ov);
        }
    }
    zu_vls_free(&name);
    print_list(ns, i->fmt_foot);

    // What is left met none of the partitions. It is reported here but not freed; vedu_ovlp_clear
    // does that before the next shot.
    if (r->ovlp_list.forw != &r->ovlp_list) {
        nerr(ns, "Previously unreported overlaps.  Shouldn't happen\n");
        for (vedu_overlap *o = r->ovlp_list.forw; o != &r->ovlp_list; o = o->forw)
            nerr(ns, " OVERLAP:\n\t%s %s (%g %g %g) %g\n", o->reg1->reg_name, o->reg2->reg_name,
                 VEDU_V3(o->in_point), o->out_dist - o->in_dist);
    }
    // Left this way on purpose for requests after the shot, when keys of all groups may be asked
    // for.
    g->kind = VEDU_ALL_SEG;
    return 1;
}

int vedu_cmd_shoot(void *p, int argc, const char **) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns || !ns->i->ap) return -1;
    vedu_state_impl *i = ns->i;
    if (argc != 1) {
        nerr(ns, "Usage:  s\n");
        return -1;
    }
    if (!vedu_get_rtip(ns)) return 0;
    // After a change that needs it, the geometry is prepared again; otherwise it is enough to
    // point the application at the current ray-tracer instance and resource.
    if (i->need_reprep) {
        if (vedu_raytrace_prep(ns)) {
            nerr(ns, "Error: raytrace prep failed!\n");
            return -1;
        }
    } else {
        i->ap->a_rt_i = vedu_get_rtip(ns);
        i->ap->a_resource = vedu_get_resource(ns);
    }
    vedu_output_record *r = i->vals;
    rt_i *rtip = i->ap->a_rt_i;
    // Objects that leave no solids (all air, say) leave nothing to shoot at.
    if (!rtip || rtip->stats.nsolids == 0) return 0;
    // A ray needs a direction: the ray tracer cannot step a zero vector through its cells (and
    // ends the process over one when its debug word is set).
    if (!(MAGSQ(r->dir) > 0)) {
        // The test is written as not greater than zero, so a NaN in the direction is refused here
        // too.
        nerr(ns, "Error: the ray direction is zero\n");
        return -1;
    }

    // Back out far enough to start outside the model, further when the target lies beyond its
    // centre along the ray.
    double c = 0;
    if (i->backout) {
        vect_t span, center, u;
        VSUB2(span, rtip->rti_model_max, rtip->rti_model_min);
        const double diag = MAGNITUDE(span);
        VADD2(center, rtip->rti_model_min, rtip->rti_model_max);
        VSCALE(center, center, 0.5);
        VSUB2(u, r->orig, center);
        const double w = MAGNITUDE(u);
        vedu_unitize(u);
        // For a unit direction, the start lands one model diagonal before the centre, measured
        // along the ray. Take a box from 0 to 10 on each axis, diagonal 17.32, and direction (0,
        // 0, -1): a target at (5, 5, -15) gives c = 17.32 + 20 = 37.32 and a start at z = 22.32. A
        // target at z = 25 gives c = -2.68, which moves forward to the same start.
        c = diag + w * VDOT(r->dir, u);
    }
    point_t S;
    VJOIN1(S, r->orig, -c, r->dir);
    // The record's origin is the backed-out start for the duration of the shot, so origin keys
    // printed by the callbacks show that point.
    VMOVE(r->orig, S);
    VMOVE(i->ap->a_ray.r_pt, S);
    VMOVE(i->ap->a_ray.r_dir, r->dir);
    ndbg(ns, VEDU_BACKOUT,
         "Backing out %g units to (%g %g %g), shooting dir is (%g %g %g)\n", c * i->base2local,
         S[X] * i->base2local, S[Y] * i->base2local, S[Z] * i->base2local, VEDU_V3(r->dir));
    // Drops overlaps left from the last shot, which would otherwise be matched against the new
    // partitions.
    vedu_ovlp_clear(r);
    rt_shootray(i->ap);
    // Steps the same distance forward again, giving back the user's point apart from rounding, so
    // repeated shots do not creep away from the target.
    VJOIN1(r->orig, S, c, r->dir);
    return 0;
}

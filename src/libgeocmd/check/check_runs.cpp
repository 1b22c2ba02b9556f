// The check subcommands other than overlaps: the air and gap findings as region-pair lists with
// their plot lines, and the reports of the volumes, masses, surface areas, centroids and
// moments that the analysis computed.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <measure/analyze.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/semaphore.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include "check_private.h"

namespace {

// One finding of the air and gap subcommands, with its repeats.
struct regions_entry {
    std::string r1;
    std::string r2;
    bool has_r2 = false;
    unsigned long count = 0;
    double max_dist = 0;
    point_t coord = {0, 0, 0};
};

// The context of the pair-list callbacks: the list, the plot file with its colour, the options.
struct pair_context {
    std::vector<regions_entry> list;  // descending order of first names
    FILE *plot = nullptr;
    int rgb[3] = {0, 0, 0};
    const check_options *opts = nullptr;
};

// Counts a finding again or inserts it where the first names keep descending; the caller
// holds ZU_SEM_GENERAL.
void add_to_list(pair_context *ctx, const char *r1, const char *r2, double dist,
                 const point_t pt) {
    for (regions_entry &e : ctx->list) {
        const bool same = r2 ? (e.has_r2 && ((e.r1 == r1 && e.r2 == r2) ||
                                             (e.r1 == r2 && e.r2 == r1)))
                             : (!e.has_r2 && e.r1 == r1);
        if (!same) continue;
        e.count++;
        if (dist > e.max_dist) {
            e.max_dist = dist;
            VMOVE(e.coord, pt);
        }
        return;
    }
    regions_entry n;
    n.r1 = r1;
    if (r2) {
        n.r2 = r2;
        n.has_r2 = true;
    }
    n.count = 1;
    n.max_dist = dist;
    VMOVE(n.coord, pt);
    auto it = ctx->list.begin();
    while (it != ctx->list.end() && std::strcmp(it->r1.c_str(), r1) > 0) ++it;
    ctx->list.insert(it, n);
}

void record(pair_context *ctx, const char *r1, const char *r2, double dist, const point_t pt) {
    zu_semaphore_acquire(ZU_SEM_GENERAL);
    add_to_list(ctx, r1, r2, dist, pt);
    zu_semaphore_release(ZU_SEM_GENERAL);
}

void plot_line(pair_context *ctx, const point_t a, const point_t b) {
    if (!ctx->plot) return;
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    plot3_pl_color(ctx->plot, ctx->rgb[0], ctx->rgb[1], ctx->rgb[2]);
    plot3_pdv_3line(ctx->plot, a, b);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

const char *region_name(const struct partition *pp) {
    return pp && pp->pt_regionp && pp->pt_regionp->reg_name ? pp->pt_regionp->reg_name : "";
}

void adj_air_found(const struct xray *ray, const struct partition *pp, const point_t pt,
                   void *data) {
    auto *ctx = static_cast<pair_context *>(data);
    record(ctx, region_name(pp->pt_back), region_name(pp), 0.0, pt);
    const double len = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    point_t end;
    VJOIN1(end, pt, len * 0.25, ray->r_dir);
    plot_line(ctx, pt, end);
}

void exp_air_found(const struct partition *pp, const point_t last_out_point, const point_t pt,
                   const point_t opt, void *data) {
    auto *ctx = static_cast<pair_context *>(data);
    const double len = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    record(ctx, region_name(pp), nullptr, len, last_out_point);
    plot_line(ctx, pt, opt);
}

// The gap lies between the previous partition's exit and this partition's entry.
void gap_found(const struct xray *ray, const struct partition *pp, const point_t pt, void *data) {
    auto *ctx = static_cast<pair_context *>(data);
    const double gap = pp->pt_inhit->hit_dist - pp->pt_back->pt_outhit->hit_dist;
    record(ctx, region_name(pp), region_name(pp->pt_back), gap, pt);
    point_t start;
    VJOIN1(start, pt, -gap, ray->r_dir);
    plot_line(ctx, pt, start);
}

void unconf_air_found(const struct xray *ray, const struct partition *in_part,
                      const struct partition *out_part, void *data) {
    auto *ctx = static_cast<pair_context *>(data);
    const double d = in_part->pt_inhit->hit_dist - out_part->pt_outhit->hit_dist;
    if (d < ctx->opts->overlap_tolerance) return;
    point_t pt, from;
    VJOIN1(pt, ray->r_pt, in_part->pt_inhit->hit_dist, ray->r_dir);
    VJOIN1(from, ray->r_pt, out_part->pt_outhit->hit_dist, ray->r_dir);
    record(ctx, region_name(in_part), region_name(out_part), d, pt);
    plot_line(ctx, from, pt);
}

void print_pair_list(struct ged *gedp, const pair_context &ctx, const char *title,
                     const check_options *opts) {
    struct zu_vls *res = gedp->ged_result;
    if (ctx.list.empty()) {
        zu_vls_printf(res, "No %s\n", title);
        return;
    }
    const ged_analysis_unit *len = opts->units[0];
    zu_vls_printf(res, "list %s:\n", title);
    for (const regions_entry &e : ctx.list) {
        if (e.has_r2)
            zu_vls_printf(res, "\t%s %s count: %lu dist: %g%s @ (%g %g %g)\n", e.r1.c_str(),
                          e.r2.c_str(), e.count, e.max_dist / len->factor, len->name,
                          e.coord[X], e.coord[Y], e.coord[Z]);
        else
            zu_vls_printf(res, "\t%s count: %lu dist: %g%s @ (%g %g %g)\n", e.r1.c_str(), e.count,
                          e.max_dist / len->factor, len->name, e.coord[X], e.coord[Y], e.coord[Z]);
    }
}

// The text the analysis collected for -v and -d.
void append_collected(struct ged *gedp, const check_options *opts) {
    if (opts->verbose && opts->verbose_str) zu_vls_vlscat(gedp->ged_result, opts->verbose_str);
    if (opts->debug && opts->debug_str) zu_vls_vlscat(gedp->ged_result, opts->debug_str);
}

// Opens the plot file of a run when plots were asked for.
FILE *open_plot(struct ged *gedp, const check_options *opts, const char *name) {
    if (!opts->plot_files) return nullptr;
    FILE *fp = ged_open_plot_file(name);
    if (!fp) zu_vls_printf(gedp->ged_result, "cannot open plot file %s\n", name);
    return fp;
}

void close_plot(struct ged *gedp, FILE *fp, const char *name) {
    if (!fp) return;
    fclose(fp);
    zu_vls_printf(gedp->ged_result, "\nplot file saved as %s", name);
}

enum class PairKind { adj_air, exp_air, gap, unconf_air };

int run_pairs(PairKind kind, struct ged *gedp, struct current_state *state, struct db_i *dbip,
              char **names, int count, check_options *opts) {
    struct Row {
        int flags;
        const char *plot;
        int rgb[3];
        const char *title;
    };
    static const Row rows[] = {
        {ANALYZE_ADJ_AIR, "adj_air.plot3", {128, 255, 192}, "Adjacent Air"},
        {ANALYZE_EXP_AIR, "exp_air.plot3", {255, 128, 255}, "Exposed Air"},
        {ANALYZE_GAP, "gaps.plot3", {128, 192, 255}, "Gaps"},
        {ANALYZE_UNCONF_AIR, "unconf_air.plot3", {0, 255, 0}, "Unconfined Air"},
    };
    const Row &row = rows[static_cast<int>(kind)];
    pair_context ctx;
    ctx.opts = opts;
    for (int k = 0; k < 3; k++) ctx.rgb[k] = row.rgb[k];
    ctx.plot = open_plot(gedp, opts, row.plot);

    switch (kind) {
        case PairKind::adj_air:
            analyze_register_adj_air_callback(state, adj_air_found, &ctx);
            break;
        case PairKind::exp_air:
            analyze_register_exp_air_callback(state, exp_air_found, &ctx);
            break;
        case PairKind::gap:
            analyze_register_gaps_callback(state, gap_found, &ctx);
            break;
        case PairKind::unconf_air:
            analyze_register_unconf_air_callback(state, unconf_air_found, &ctx);
            break;
    }
    if (perform_raytracing(state, dbip, names, count, row.flags)) {
        if (ctx.plot) fclose(ctx.plot);
        return 1;
    }
    append_collected(gedp, opts);
    print_pair_list(gedp, ctx, row.title, opts);
    close_plot(gedp, ctx.plot, row.plot);
    return 0;
}

// Per-region lines: name, average, spread above and below.
template <typename Query>
void print_regions(struct ged *gedp, struct current_state *state, const char *fmt, double factor,
                   const char *unit, Query query) {
    const int n = analyze_get_num_regions(state);
    for (int i = 0; i < n; i++) {
        char *name = nullptr;
        double avg = 0, high = 0, low = 0;
        query(state, i, &name, &avg, &high, &low);
        zu_vls_printf(gedp->ged_result, fmt, name ? name : "", avg / factor, unit, high / factor,
                      low / factor);
    }
}

int run_totals(const char *sub, struct ged *gedp, struct current_state *state, struct db_i *dbip,
               char **names, int count, check_options *opts) {
    struct zu_vls *res = gedp->ged_result;
    const ged_analysis_unit *len = opts->units[0], *vol = opts->units[1], *mass = opts->units[2];
    const bool is_volume = std::strcmp(sub, "volume") == 0;
    FILE *plot = is_volume ? open_plot(gedp, opts, "volume.plot3") : nullptr;
    if (is_volume) analyze_set_volume_plotfile(state, plot);

    int flags = 0;
    if (is_volume) flags = ANALYZE_VOLUME;
    else if (!std::strcmp(sub, "centroid")) flags = 10;
    else if (!std::strcmp(sub, "mass")) flags = ANALYZE_MASS;
    else if (!std::strcmp(sub, "moments")) flags = 42;
    else flags = ANALYZE_SURF_AREA;

    if (perform_raytracing(state, dbip, names, count, flags)) {
        if (plot) fclose(plot);
        analyze_set_volume_plotfile(state, nullptr);
        return 1;
    }
    append_collected(gedp, opts);

    if (!std::strcmp(sub, "centroid")) {
        zu_vls_printf(res, "Centroid:\n");
        for (int i = 0; i < count; i++) {
            point_t c = {0, 0, 0};
            analyze_centroid(state, names[i], c);
            zu_vls_printf(res, "\t\t%s: (%g %g %g) %s\n", names[i], c[X] / len->factor,
                          c[Y] / len->factor, c[Z] / len->factor, len->name);
        }
        point_t t = {0, 0, 0};
        analyze_total_centroid(state, t);
        zu_vls_printf(res, "\n  Average centroid: (%g %g %g) %s\n", t[X] / len->factor,
                      t[Y] / len->factor, t[Z] / len->factor, len->name);
    } else if (!std::strcmp(sub, "mass")) {
        zu_vls_printf(res, "Mass:\n");
        for (int i = 0; i < count; i++)
            zu_vls_printf(res, "\t%s %g %s\n", names[i],
                          analyze_mass(state, names[i]) / mass->factor, mass->name);
        zu_vls_printf(res, "\n  Average total mass: %g %s\n",
                      analyze_total_mass(state) / mass->factor, mass->name);
        if (opts->print_per_region_stats) {
            zu_vls_printf(res, "\tregions:\n");
            print_regions(gedp, state, "\t%s mass:%g %s +(%g) -(%g)\n", mass->factor, mass->name,
                          analyze_mass_region);
        }
    } else if (!std::strcmp(sub, "surf_area")) {
        const double f2 = len->factor * len->factor;
        zu_vls_printf(res, "Surface Area:\n");
        for (int i = 0; i < count; i++)
            zu_vls_printf(res, "\t%s %g %s^2\n", names[i],
                          analyze_surf_area(state, names[i]) / f2, len->name);
        zu_vls_printf(res, "\n  Average total surface area: %g %s^2\n",
                      analyze_total_surf_area(state) / f2, len->name);
        if (opts->print_per_region_stats) {
            zu_vls_printf(res, "\tregions:\n");
            print_regions(gedp, state, "\t%s surf_area:%g %s^2 +(%g) -(%g)\n", f2, len->name,
                          analyze_surf_area_region);
        }
    } else if (is_volume) {
        zu_vls_printf(res, "Volume:\n");
        for (int i = 0; i < count; i++)
            zu_vls_printf(res, "\t%s %g %s\n", names[i],
                          analyze_volume(state, names[i]) / vol->factor, vol->name);
        zu_vls_printf(res, "\n  Average total volume: %g %s\n",
                      analyze_total_volume(state) / vol->factor, vol->name);
        if (opts->print_per_region_stats) {
            zu_vls_printf(res, "\tregions:\n");
            print_regions(gedp, state, "\t%s volume:%g %s +(%g) -(%g)\n", vol->factor, vol->name,
                          analyze_volume_region);
        }
    } else {
        for (int i = 0; i < count; i++) {
            mat_t m;
            MAT_ZERO(m);
            analyze_moments(state, names[i], m);
            std::string title = std::string("Moments and Products of Inertia For ") + names[i];
            zn_mat_print_vls(title.c_str(), m, res);
        }
        mat_t t;
        MAT_ZERO(t);
        analyze_moments_total(state, t);
        zn_mat_print_vls("For the Moments and Products of Inertia For\n\tAll Specified Objects",
                         t, res);
    }
    if (is_volume) analyze_set_volume_plotfile(state, nullptr);
    close_plot(gedp, plot, "volume.plot3");
    return 0;
}

}  // namespace

int check_run(const char *sub, struct ged *gedp, struct current_state *state, struct db_i *dbip,
              char **names, int count, check_options *opts) {
    if (!std::strcmp(sub, "overlaps")) return check_overlaps(gedp, state, dbip, names, count, opts);
    if (!std::strcmp(sub, "adj_air"))
        return run_pairs(PairKind::adj_air, gedp, state, dbip, names, count, opts);
    if (!std::strcmp(sub, "exp_air"))
        return run_pairs(PairKind::exp_air, gedp, state, dbip, names, count, opts);
    if (!std::strcmp(sub, "gap"))
        return run_pairs(PairKind::gap, gedp, state, dbip, names, count, opts);
    if (!std::strcmp(sub, "unconf_air"))
        return run_pairs(PairKind::unconf_air, gedp, state, dbip, names, count, opts);
    return run_totals(sub, gedp, state, dbip, names, count, opts);
}

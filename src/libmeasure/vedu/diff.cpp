// Differencing of the ray-query engine: loading stored shots from a difference file, shooting
// them again, the report that lines old and new segments up by distance, clearing, and the
// reporting settings.

#include "vedu/vedu_private.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <map>

#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>

namespace {

// Keeps one set of rays whose segments come in pairs of lists, old_segs read from a file and
// new_segs emptied before each run, and compares the two by where segments begin and end along the
// ray. A call enters through vedu_cmd_diff, which neutralises the unit factors; diff_cmd then
// separates options from the subcommand, and a table dispatches to the handler. The handlers share
// one vedu_diff_state, whose filename, run_done and cur_ray decide what may happen next. A load
// must come before a report, while the run in between is optional because the report performs it
// when needed. Rays and their segments belong to the state until vedu_diff_clear releases them.
constexpr double kDefaultTol = 0.0005;
// Both halves of the catch-all bin hold this value, so in the ordered maps of the report that bin
// sorts behind the ordinary ones.
constexpr int64_t kMaxBin = INT64_MAX;
// Values at or beyond this magnitude do not fit a 64-bit bin key.
constexpr double kBinLimit = 9.2e18;

struct SubCmd {
    const char *name;
    const char *usage;
    const char *purpose;
};

// The handlers pass their position in this array to help_request as a plain number (load 0, run 1,
// report 2, clear 3, settings 4), so reordering or inserting entries means changing those numbers
// too.
const SubCmd kSubs[] = {
    {"load", "diff [options] load <vedu_diff_file>", "load pre-existing VEDU shotline information"},
    {"run", "diff [options] run", "compute new shotlines to compare with loaded data"},
    {"report", "diff [options] report",
     "report differences (if any) between old and new shotlines"},
    {"clear", "diff [options] clear", "reset VEDU diff state"},
    {"settings", "diff [options] settings [key] [val]",
     "print and change reporting and tolerance settings"},
};

vedu_diff_state *diff_of(void *p) { return static_cast<vedu_diff_state *>(p); }

// Answers the two help requests of a subcommand; true when one was answered.
bool help_request(vedu_diff_state *ds, int idx, int argc, const char **argv) {
    // A help request is exactly two words, the subcommand name and the flag; with any other count
    // the handler treats the words as its own arguments.
    if (argc != 2) return false;
    const SubCmd &s = kSubs[idx];
    if (!strcmp(argv[1], "--print-help")) {
        nout(ds->ns, "%s\n%s\n", s.usage, s.purpose);
        return true;
    }
    if (!strcmp(argv[1], "--print-purpose")) {
        nout(ds->ns, "%s\n", s.purpose);
        return true;
    }
    return false;
}

// The ray owns the segments of both lists, so a segment may stand in only one list of one ray, or
// it would be destroyed twice.
void destroy_ray(vedu_diff_ray *r) {
    for (vedu_seg *s : r->old_segs) vedu_seg_destroy(s);
    for (vedu_seg *s : r->new_segs) vedu_seg_destroy(s);
    delete r;
}

// Readies the engine's application for shooting; false after a failed preparation.
bool ready_to_shoot(vedu_state *ns) {
    vedu_state_impl *i = ns->i;
    vedu_get_rtip(ns);
    // When a new preparation is due, its result decides, with zero as success. Otherwise the
    // application only has to be pointed at the current instance and resource.
    if (i->need_reprep) return vedu_raytrace_prep(ns) == 0;
    i->ap->a_rt_i = vedu_get_rtip(ns);
    i->ap->a_resource = vedu_get_resource(ns);
    return true;
}

// Parses "<TAG>,<digits>,<data>"; false when the line does not have that form.
bool match_line(const std::string &line, const std::string &tag, int *version, std::string *data) {
    const size_t start = tag.size() + 1;
    // The caller has already matched the tag and its comma, so start never lies past the end of
    // the line. For "RAY,1,0,0,5,0,0,1" with tag "RAY", start is 4 and the scan stops at 5, giving
    // version 1 and the data "0,0,5,0,0,1".
    size_t p = start;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') p++;
    // Refuses a missing version ("RAY,,0"), a line that ends right after its digits, and digits
    // followed by anything but a comma.
    if (p == start || p >= line.size() || line[p] != ',') return false;
    const std::string digits = line.substr(start, p - start);
    // Versions are small numbers; anything longer than nine digits is simply not version 1.
    *version = digits.size() > 9 ? 999999999 : atoi(digits.c_str());
    *data = line.substr(p + 1);
    return true;
}

std::vector<std::string> split_fields(const std::string &data) {
    zu_ptbl t;
    zu_ptbl_init(&t, 16, "vedu diff fields");
    vedu_split_unquoted(&t, data.c_str());
    std::vector<std::string> out;
    for (int64_t k = 0; k < t.count; k++) {
        out.emplace_back(static_cast<const char *>(t.buffer[k]));
        // The text has been copied into the vector by now, so the split buffer can go; after the
        // loop only the table itself remains to be released.
        zu_free(t.buffer[k], "vedu split");
    }
    zu_ptbl_free(&t);
    return out;
}

void decode_into(zu_vls *dst, const std::string &field) {
    zu_vls_trunc(dst, 0);
    zu_vls_decode(dst, field.c_str());
}

// One line of a difference file; 0, or -1 after its message.
int load_line(vedu_diff_state *ds, const std::string &line) {
    vedu_state *ns = ds->ns;
    struct LineType {
        const char *tag;
        const char *what;
        size_t fields;
    };
    static const LineType kTypes[] = {{"RAY", "ray", 6}, {"HIT", "hit", 15}, {"OVERLAP", "overlap", 11}};
    // Once a tag matches, every path through the body returns, so the "Unknown line type" message
    // below is reached only by lines that begin with none of the tags.
    for (const LineType &lt : kTypes) {
        const std::string prefix = std::string(lt.tag) + ",";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        int version = 0;
        std::string data;
        if (!match_line(line, lt.tag, &version, &data)) {
            nerr(ns, "Error processing %s line \"%s\"!\nUnable to identify formatting version\n",
                 lt.what, line.c_str());
            return -1;
        }
        const bool is_ray = !strcmp(lt.tag, "RAY");
        if (is_ray) {
            fprintf(stderr, "version: %d\n", version);
            fprintf(stderr, "data   : %s\n", data.c_str());
        } else if (!ds->cur_ray) {
            // A segment line belongs to the latest RAY line, so one that comes before any ray has
            // nowhere to go. strcmp is non-zero for OVERLAP, which is why "Overlap" stands first
            // in the choice.
            nerr(ns, "Error: %s line found but no ray set.\n",
                 strcmp(lt.tag, "HIT") ? "Overlap" : "Hit");
            return -1;
        }
        // Checked before the fields are counted, because the counts and column positions used
        // below describe version 1 alone.
        if (version != 1) {
            nerr(ns, "Error processing %s line \"%s\"!\nUnsupported version: %d\n", lt.what,
                 line.c_str(), version);
            return -1;
        }
        const std::vector<std::string> f = split_fields(data);
        // The exact count is what lets the code below index the fields without bounds checks, up
        // to f[14] for a HIT and f[10] for an OVERLAP.
        if (f.size() != lt.fields) {
            nerr(ns, "Error processing %s line \"%s\"!\nExpected %zu elements, found %zu\n",
                 lt.what, line.c_str(), lt.fields, f.size());
            return -1;
        }
        auto num = [&](size_t k) { return vedu_parse_double(f[k].c_str()); };
        if (is_ray) {
            auto *r = new vedu_diff_ray();
            VSET(r->orig, num(0), num(1), num(2));
            VSET(r->dir, num(3), num(4), num(5));
            r->ds = ds;
            // From here the state owns the ray and vedu_diff_clear deletes it; cur_ray merely
            // points at it, so that the following HIT and OVERLAP lines are attached to it.
            ds->rays.push_back(r);
            ds->cur_ray = r;
            return 0;
        }
        // Allocated only after the checks that can fail. No return lies between here and the
        // push_back that hands the segment to its ray, so nothing leaks on a bad line.
        vedu_seg *s = vedu_seg_new();
        if (!strcmp(lt.tag, "HIT")) {
            s->kind = VEDU_PARTITION_SEG;
            decode_into(&s->reg_name, f[0]);
            decode_into(&s->path_name, f[1]);
            s->reg_id = vedu_parse_int(f[2].c_str());
            VSET(s->in, num(3), num(4), num(5));
            s->d_in = num(6);
            VSET(s->out, num(7), num(8), num(9));
            s->d_out = num(10);
            s->los = num(11);
            s->scaled_los = num(12);
            s->obliq_in = num(13);
            s->obliq_out = num(14);
        } else {
            s->kind = VEDU_OVERLAP_SEG;
            decode_into(&s->ov_reg1_name, f[0]);
            decode_into(&s->ov_reg2_name, f[1]);
            s->ov_reg1_id = vedu_parse_int(f[2].c_str());
            s->ov_reg2_id = vedu_parse_int(f[3].c_str());
            VSET(s->ov_in, num(4), num(5), num(6));
            VSET(s->ov_out, num(7), num(8), num(9));
            // The report measures in and out for both kinds of segment, so an overlap must fill
            // these as well as its own points.
            VMOVE(s->in, s->ov_in);
            VMOVE(s->out, s->ov_out);
            s->ov_los = num(10);
        }
        ds->cur_ray->old_segs.push_back(s);
        return 0;
    }
    nerr(ns, "Error processing diff file, line \"%s\"!\nUnknown line type\n", line.c_str());
    return -1;
}

int sub_load(void *p, int argc, const char **argv) {
    vedu_diff_state *ds = diff_of(p);
    if (help_request(ds, 0, argc, argv)) return 0;
    vedu_state *ns = ds->ns;
    if (argc != 2) {
        nerr(ns, "please specify a vedu diff file to load.\n");
        return -1;
    }
    // Opened before the old state is cleared, so a mistyped name leaves the loaded rays as they
    // were.
    FILE *fp = fopen(argv[1], "r");
    if (!fp) {
        nerr(ns, "error: could not open file %s\n", argv[1]);
        return -1;
    }
    vedu_diff_clear(ds);
    // The state has been cleared by now, so a failed preparation leaves no rays and no filename
    // behind.
    if (!ready_to_shoot(ns)) {
        nerr(ns, "error: raytrace prep failed!\n");
        fclose(fp);
        return -1;
    }
    // Has to follow the clear, which empties the name. A non-empty name is how the report knows
    // that a file is loaded.
    zu_vls_strcpy(&ds->filename, argv[1]);
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    int ret = 0;
    // getline allocates and grows buf itself and reuses it from line to line, so it is freed once,
    // after the loop, whichever way the loop ends.
    while ((n = getline(&buf, &cap, fp)) >= 0) {
        // Lines are texts: a NUL byte ends one.
        std::string line(buf, strnlen(buf, (size_t)n));
        for (size_t k = 0; k < line.size(); k++) {
            // An unescaped '#' cuts off the rest of the line, so "RAY,1,0,0,5,0,0,1 # top" keeps
            // only the part before the '#'. After a backslash the '#' is kept, and so is the
            // backslash.
            if (line[k] == '#' && (k == 0 || line[k - 1] != '\\')) {
                line.resize(k);
                break;
            }
        }
        zu_vls t = ZU_VLS_EMPTY;
        zu_vls_strcpy(&t, line.c_str());
        vedu_trim(&t);
        line = zu_vls_cstr(&t);
        zu_vls_free(&t);
        // Blank lines and lines holding nothing but a comment end up empty here and are skipped
        // without an error.
        if (line.empty()) continue;
        if (load_line(ds, line)) {
            // One bad line discards the whole load, including the rays of good lines before it.
            // The filename goes too, so a later report asks for a file instead of comparing part
            // of one.
            vedu_diff_clear(ds);
            ret = -1;
            break;
        }
    }
    free(buf);
    fclose(fp);
    // Old segments are new, so any earlier run no longer belongs to them and the next report has
    // to shoot again. After a failed load the flag does not matter, because the report stops at
    // the empty filename first.
    if (!ret) ds->run_done = false;
    return ret;
}

int diff_run(vedu_diff_state *ds) {
    vedu_state *ns = ds->ns;
    vedu_state_impl *i = ns->i;
    // Drops the results of an earlier run; otherwise a second run would add to them and the report
    // would see segments twice.
    for (vedu_diff_ray *r : ds->rays) {
        for (vedu_seg *s : r->new_segs) vedu_seg_destroy(s);
        r->new_segs.clear();
    }
    // The shots print nothing: the formats are set aside meanwhile.
    vedu_fmt_list *lists[] = {&i->fmt_ray, &i->fmt_head, &i->fmt_part, &i->fmt_foot,
                              &i->fmt_miss, &i->fmt_ovlp, &i->fmt_gap};
    // The saved lists start empty, so this swap both keeps the formats and silences the engine,
    // and the same swap after the loop puts them back. A return in between would lose the user's
    // formats when the array goes out of scope.
    vedu_fmt_list saved[7];
    for (int k = 0; k < 7; k++) saved[k].swap(*lists[k]);
    // A failed preparation is only remembered here, not returned, because the formats still have
    // to be swapped back; the loop then shoots nothing.
    const bool ready = ready_to_shoot(ns);
    vedu_output_record *v = i->vals;
    for (vedu_diff_ray *r : ds->rays) {
        // Set before the shot, so that while rt_shootray runs the state names the ray being shot.
        ds->cur_ray = r;
        VMOVE(v->orig, r->orig);
        VMOVE(v->dir, r->dir);
        vedu_hv_from_orig(v);
        vedu_ae_from_dir(v);
        VMOVE(i->ap->a_ray.r_pt, v->orig);
        // The ray tracer steps a unit direction: a stored direction of another length is shot
        // along its unit vector, and one without a usable direction is not shot at all.
        VMOVE(i->ap->a_ray.r_dir, v->dir);
        // Only the application's copy is scaled; v->dir keeps the direction as stored.
        vedu_unitize(i->ap->a_ray.r_dir);
        vedu_ovlp_clear(v);
        // A usable direction has a squared length of about 1 after scaling: (0,0,2) becomes
        // (0,0,1) and gives 1. The test against 0.5 therefore leaves ample room for rounding while
        // refusing a zero vector. NaN fails that comparison, and infinity fails isfinite.
        const double len_sq = MAGSQ(i->ap->a_ray.r_dir);
        // Without an instance (no database or no objects) there is nothing to shoot at.
        const rt_i *rtip = i->ap->a_rt_i;
        // The order matters: rtip has to be known non-null before its stats are read.
        if (ready && rtip && rtip->stats.nsolids && len_sq > 0.5 && std::isfinite(len_sq))
            rt_shootray(i->ap);
    }
    for (int k = 0; k < 7; k++) saved[k].swap(*lists[k]);
    // Lets the report reuse these results; an explicit run ignores the flag and shoots again.
    ds->run_done = true;
    return 0;
}

int sub_run(void *p, int argc, const char **argv) {
    vedu_diff_state *ds = diff_of(p);
    if (help_request(ds, 1, argc, argv)) return 0;
    return diff_run(ds);
}

int sub_report(void *p, int argc, const char **argv) {
    vedu_diff_state *ds = diff_of(p);
    if (help_request(ds, 2, argc, argv)) return 0;
    return vedu_diff_report(ds);
}

int sub_clear(void *p, int argc, const char **argv) {
    vedu_diff_state *ds = diff_of(p);
    if (help_request(ds, 3, argc, argv)) return 0;
    vedu_diff_clear(ds);
    return 0;
}

// Works by argument count: the name alone prints every setting, a key prints one value, and a key
// with a value changes it. The tables pair each key with a pointer into the state, so printing and
// changing go through the same entries and a new setting needs one new line.
int sub_settings(void *p, int argc, const char **argv) {
    vedu_diff_state *ds = diff_of(p);
    if (help_request(ds, 4, argc, argv)) return 0;
    vedu_state *ns = ds->ns;
    const std::pair<const char *, bool *> flags[] = {
        {"partitions", &ds->partitions},
        {"overlaps", &ds->overlaps},
        {"partition_reg_ids", &ds->partition_reg_ids},
        {"partition_reg_names", &ds->partition_reg_names},
        {"partition_path_names", &ds->partition_path_names},
        {"partition_obliq", &ds->partition_obliq},
        {"overlap_reg_names", &ds->overlap_reg_names},
        {"overlap_reg_ids", &ds->overlap_reg_ids},
        {"overlap_obliq", &ds->overlap_obliq}};
    const std::pair<const char *, fastf_t *> tols[] = {{"dist_tol", &ds->dist_tol},
                                                       {"obliq_tol", &ds->obliq_tol},
                                                       {"los_tol", &ds->los_tol},
                                                       {"scaled_los_tol", &ds->scaled_los_tol}};
    if (argc == 1) {
        for (const auto &f : flags) {
            const std::string label = std::string(f.first) + ":";
            nout(ns, "%-22s%d\n", label.c_str(), *f.second ? 1 : 0);
        }
        for (const auto &t : tols) {
            const std::string label = std::string(t.first) + ":";
            nout(ns, "%-23s%g\n", label.c_str(), *t.second);
        }
        return 0;
    }
    // Returns before msg is set up, so there is nothing to release on this path.
    if (argc > 3) return -1;
    zu_vls msg = ZU_VLS_EMPTY;
    // Stays -1 until a key matches and its value can be read, so giving a value to an unknown key
    // fails.
    int ret = -1;
    // Both loops run to the end without a break, which is harmless because no key appears twice in
    // the two tables.
    for (const auto &f : flags) {
        if (strcmp(argv[1], f.first)) continue;
        if (argc == 2) {
            nout(ns, "%d\n", *f.second ? 1 : 0);
            ret = 0;
        } else {
            // The parser writes into a local, and the setting is assigned only after exactly one
            // argument was read, so an unreadable value leaves the old setting in force.
            int v = 0;
            if (zu_opt_bool(&msg, 1, &argv[2], &v) == 1) {
                *f.second = v != 0;
                ret = 0;
            } else {
                nerr(ns, "Error: zu_opt value read failure: %s\n", zu_vls_cstr(&msg));
            }
        }
    }
    // Besides a number, a tolerance takes the word ZN_TOL_DIST in exactly that case, or "default"
    // in any case; both restore 0.0005.
    for (const auto &t : tols) {
        if (strcmp(argv[1], t.first)) continue;
        if (argc == 2) {
            nout(ns, "%g\n", *t.second);
            ret = 0;
        } else if (!strcmp(argv[2], "ZN_TOL_DIST") || !zu_strcasecmp(argv[2], "default")) {
            *t.second = kDefaultTol;
            ret = 0;
        } else {
            double v = 0;
            if (zu_opt_fastf_t(&msg, 1, &argv[2], &v) == 1) {
                *t.second = v;
                ret = 0;
            } else {
                nerr(ns, "Error: zu_opt value read failure: %s\n", zu_vls_cstr(&msg));
            }
        }
    }
    zu_vls_free(&msg);
    // A key alone that names no setting prints nothing and succeeds.
    if (argc == 2 && ret) ret = 0;
    return ret;
}

// The null pair ends the table, since the lookups are given no count.
const zu_cmdtab kSubTable[] = {
    {"load", sub_load},   {"run", sub_run},           {"report", sub_report},
    {"clear", sub_clear}, {"settings", sub_settings}, {nullptr, nullptr},
};

void general_help(vedu_diff_state *ds, const zu_opt_desc *desc) {
    vedu_state *ns = ds->ns;
    nout(ns, "diff [options] subcommand [args]\n");
    if (char *d = zu_opt_describe(desc, nullptr)) {
        nout(ns, "Options:\n%s\n", d);
        zu_free(d, "zu_opt_describe");
    }
    nout(ns, "Available subcommands:\n");
    for (const SubCmd &s : kSubs) {
        // No newline here: the subcommand, called with --print-purpose, finishes the line with its
        // own text.
        nout(ns, "  %s\t\t", s.name);
        const char *av[] = {s.name, "--print-purpose", nullptr};
        int r = 0;
        zu_cmd(kSubTable, 2, av, 0, ds, &r);
    }
}

// Everything before the first known subcommand name is an option of diff itself, and the rest is
// passed on with the name as its first word. All outcomes run down to a single return so that the
// cleanup at the end is reached each time.
int diff_cmd(vedu_state *ns, int argc, const char **argv) {
    vedu_diff_state *ds = ns->i->diff_state;
    int help = 0;
    const zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &help, "print help and exit"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // This points at a local array, so it has to be reset before the function returns or the state
    // would keep a dangling pointer.
    ds->opts = desc;
    ds->subcmds = kSubTable;
    // Starts behind the command's own name and moves on while zu_cmd_valid returns non-zero,
    // meaning the word is no subcommand. For "diff -h load" sub becomes 2; without a subcommand it
    // ends at argc.
    int sub = 1;
    while (sub < argc && zu_cmd_valid(kSubTable, argv[sub])) sub++;
    // The options get their own null-terminated array, and the count passed to the parser leaves
    // the null out: "diff -h load" yields {"-h", null} with a count of 1.
    std::vector<const char *> opts(argv + 1, argv + sub);
    opts.push_back(nullptr);
    zu_vls msg = ZU_VLS_EMPTY;
    int ret;
    if (zu_opt_parse(&msg, (size_t)(sub - 1), opts.data(), desc) < 0) {
        nerr(ns, "%s", zu_vls_cstr(&msg));
        ret = -1;
    } else if (help) {
        if (sub < argc) {
            // The subcommand answers for itself, so "diff -h run" is dispatched as "run
            // --print-help".
            std::vector<const char *> av = {argv[sub], "--print-help"};
            for (int k = sub + 1; k < argc; k++) av.push_back(argv[k]);
            av.push_back(nullptr);
            int r = 0;
            zu_cmd(kSubTable, (int)av.size() - 1, av.data(), 0, ds, &r);
        } else {
            general_help(ds, desc);
        }
        ret = 0;
    } else if (sub < argc) {
        int r = 0;
        // Two results are merged here: a non-zero return means the dispatch itself failed and
        // becomes -1, while otherwise r carries what the handler returned.
        ret = zu_cmd(kSubTable, argc - sub, argv + sub, 0, ds, &r) ? -1 : r;
    } else {
        nerr(ns, ": no valid subcommand specified\n");
        general_help(ds, desc);
        ret = -1;
    }
    zu_vls_free(&msg);
    ds->opts = nullptr;
    ds->subcmds = nullptr;
    return ret;
}

// One end of a segment along its ray.
struct Transition {
    int set;   // 0 old, 1 new
    int kind;  // 0 in, 1 out
    fastf_t dist;
    // Borrowed from the ray's lists; its address also serves as the identity by which the report
    // matches an exit to its entry.
    vedu_seg *seg;
};

typedef std::pair<int64_t, int64_t> Bin;

}  // namespace

std::pair<int64_t, int64_t> vedu_diff_bin(fastf_t D, fastf_t T) {
    zu_log("dist: %.15f\n", D);
    const Bin largest(kMaxBin, kMaxBin);
    // Tolerances outside 1e-12..1e13 (or not numbers) and distances that no 64-bit key can
    // hold all fall into the bin of the largest values; nothing infinite or out of range is
    // ever converted to an integer.
    if (!(fabs(T) >= 1e-12 && fabs(T) < 1e13)) return largest;
    // Written as a negated comparison so that NaN, which compares false with everything, is caught
    // as well; testing D >= kBinLimit would let it through.
    if (!(fabs(D) < kBinLimit)) return largest;
    // The tolerance counts only by its power of ten: 0.0005 gives t = -4, and so would 0.0002.
    const int t = (int)floor(log10(fabs(T)));
    const int m = abs(t);
    // Guards the ends of the accepted range, where rounding inside log10 could push t one decade
    // too far.
    if (m > 12) return largest;
    // A zero distance has no decade: it bins as the smallest one would.
    const int g = D == 0 ? -1000 : (int)floor(log10(fabs(D)));
    // Picks the decade at which the coarse part is cut. With m = 4, a distance of 12.3456 (g = 1)
    // gives e = -4, so the later cast to an integer keeps 12. For 123456.7123 (g = 5) e is 1, so
    // the coarse part is cut to tens, 123450, and the rest 6.7123 goes into the fine part, giving
    // (123450, 67125).
    const int e = (m > g ? 0 : abs(g)) - m;
    const double h = pow(10.0, e);
    const double a_val = h * trunc(D / h);
    if (!(fabs(a_val) < kBinLimit)) return largest;
    const int64_t A = (int64_t)a_val;
    const double R = D - (double)A;
    const double l = pow(10.0, t);
    // Dividing by ten, truncating and multiplying again clears the last digit of the unit count,
    // which is what makes a bin ten units wide.
    const double d_val = trunc(R / l / 10) * 10;
    if (!(fabs(d_val) < kBinLimit)) return largest;
    const int64_t d = (int64_t)d_val;
    const int64_t B = d + 5;
    // bin1, bin2 and binned feed only the log lines; the returned key is A and B.
    const double bin1 = (double)d * l + (double)A;
    const double bin2 = bin1 + l;
    const double binned = (double)B * l + (double)A;
    zu_log("dist   : %.15f, tol: %15f\n", D, T);
    zu_log("dA: %" PRId64 ", dB: %.15f, d1: %" PRId64 ", d2: %" PRId64 "\n", A, R, d, B);
    zu_log("bin1: %.15f, dist - bin1: %.15f, bin2: %.15f, bin2 - dist: %.15f\n", bin1, D - bin1,
           bin2, bin2 - D);
    zu_log("dbinned: %.15f, delta: %.15f\n", binned, fabs(D - binned));
    return Bin(A, B);
}

// For each ray, sorts both ends of old and new segments into bins and walks these in rising
// distance, keeping in prev the segments that have been entered but not yet left.
int vedu_diff_report(struct vedu_diff_state *ds) {
    if (!zu_vls_strlen(&ds->filename)) {
        nerr(ds->ns,
             "No diff file loaded - please load a diff file with \"diff load <filename>\"\n");
        return -1;
    }
    // Makes "load" followed by "report" enough; later reports reuse the same shots until another
    // load.
    if (!ds->run_done) diff_run(ds);
    const fastf_t tol = ds->dist_tol;
    for (vedu_diff_ray *r : ds->rays) {
        // Coarse part, then fine part, then in or out. The maps are ordered, so plain iteration
        // visits the bins by increasing key.
        std::map<int64_t, std::map<int64_t, std::map<int, std::vector<Transition>>>> bins;
        auto add = [&](int set, vedu_seg *s) {
            // Distances are computed from the points rather than taken from d_in and d_out, which
            // an OVERLAP line does not fill.
            const Transition tr[2] = {{set, 0, DIST_PNT_PNT(r->orig, s->in), s},
                                      {set, 1, DIST_PNT_PNT(r->orig, s->out), s}};
            for (const Transition &x : tr) {
                const Bin b = vedu_diff_bin(x.dist, tol);
                bins[b.first][b.second][x.kind].push_back(x);
            }
        };
        for (vedu_seg *s : r->old_segs) add(0, s);
        for (vedu_seg *s : r->new_segs) add(1, s);

        std::vector<vedu_seg *> prev;
        for (auto &outer : bins) {
            printf("%" PRId64, outer.first);
            for (auto &inner : outer.second) {
                printf("  %" PRId64 ":\n", inner.first);
                const Bin here(outer.first, inner.first);
                // Exits come before entries, so where one segment ends and the next begins in the
                // same bin, the first is closed before the second is opened. With segments 10 to
                // 12 and 12 to 15, the bin of 12 first closes the one and then opens the other.
                for (int kind : {1, 0}) {
                    auto grp = inner.second.find(kind);
                    if (grp == inner.second.end()) continue;
                    std::vector<vedu_seg *> open;
                    for (vedu_seg *s : prev) {
                        // A segment stays open unless its exit falls into this very bin. The bin
                        // is computed with the same function and tolerance as when it was sorted
                        // in, so equality is reliable.
                        if (vedu_diff_bin(DIST_PNT_PNT(r->orig, s->out), tol) != here) {
                            open.push_back(s);
                            printf("INFO: existing seg not closed\n");
                        }
                    }
                    printf("   %s:%zu\n", kind ? "VEDU_T_OUT" : "VEDU_T_IN", grp->second.size());
                    for (const Transition &x : grp->second) {
                        if (x.kind == 1) {
                            bool was_open = false;
                            for (vedu_seg *s : prev) was_open = was_open || s == x.seg;
                            printf(was_open ? "closed prev seg\n" : "error\n");
                        } else {
                            printf("new in seg\n");
                            open.push_back(x.seg);
                        }
                    }
                    // Replaced only after the group is finished: the exits above are looked up in
                    // the old list, since open no longer holds the segments that close here.
                    prev = open;
                }
            }
        }
    }
    fflush(stdout);
    return 0;
}

// The caller owns the result and releases it with vedu_diff_destroy. It starts with every
// reporting flag on, the four tolerances at 0.0005 and no file loaded.
struct vedu_diff_state *vedu_diff_create(struct vedu_state *ns) {
    auto *ds = new vedu_diff_state();
    zu_vls_init(&ds->filename);
    ds->cur_ray = nullptr;
    ds->partitions = ds->partition_reg_ids = ds->partition_reg_names = ds->partition_path_names =
        ds->partition_obliq = ds->overlaps = ds->overlap_reg_names = ds->overlap_reg_ids =
            ds->overlap_obliq = true;
    ds->dist_tol = ds->obliq_tol = ds->los_tol = ds->scaled_los_tol = kDefaultTol;
    ds->ns = ns;
    ds->run_done = false;
    ds->opts = nullptr;
    ds->subcmds = nullptr;
    return ds;
}

// Drops the rays, their segments and the filename but leaves the reporting settings alone, so they
// survive a clear or a new load.
void vedu_diff_clear(struct vedu_diff_state *ds) {
    for (vedu_diff_ray *r : ds->rays) destroy_ray(r);
    ds->rays.clear();
    // It pointed at one of the rays just deleted. Null also makes load_line refuse a segment line
    // that comes before the first RAY line of the next file.
    ds->cur_ray = nullptr;
    zu_vls_trunc(&ds->filename, 0);
}

void vedu_diff_destroy(struct vedu_diff_state *ds) {
    if (!ds) return;
    vedu_diff_clear(ds);
    zu_vls_free(&ds->filename);
    delete ds;
}

int vedu_cmd_diff(void *p, int argc, const char **argv) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    // Numbers of a difference file are taken and reported as stored, without unit conversion.
    const fastf_t b2l = i->base2local, l2b = i->local2base;
    // The factors belong to the whole engine and not to diff, so they must be put back below; the
    // single call in between ensures that every outcome of diff_cmd passes the restore.
    i->base2local = i->local2base = 1;
    const int ret = diff_cmd(ns, argc, argv);
    i->base2local = b2l;
    i->local2base = l2b;
    return ret;
}

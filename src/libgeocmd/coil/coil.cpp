// coil: a helical spring as one pipe of four points a turn, stacked in sections along +z, with
// start and end caps; ground caps add cylinders subtracted from the wire.

#include <cmath>
#include <cstdio>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"

namespace {

// Zero threshold for the option values. They are read as floats, whose smallest nonzero magnitude
// is far above it, so only an exact 0, meaning not given, falls below.
constexpr double ZERO = 1e-77;

// One stretch of spring with constant dimensions. Both places that fill it list the values by
// position, so the field order must not change. The wire's centreline lies at radius (od - wd) /
// 2: od 1000 and wd 100 give 450.
struct coil_data_t {
    int nt;       // turns
    double od;    // mean outer diameter
    double wd;    // wire diameter
    double ha;    // helix angle, degrees
    double p;     // pitch
    int lhf;      // 1 right-handed, -1 left-handed
};

void usage(zu_vls *out) {
    zu_vls_printf(out, "Usage: coil [-d mean_outer_diameter] [-w wire_diameter] [-H helix_angle] [-p pitch]\n");
    zu_vls_printf(out, "            [-n number_of_turns] [-s start_cap_type] [-e end_cap_type]\n");
    zu_vls_printf(out, "            [-S coil_data_structure] [-l overall_length] [-L]\n");
    zu_vls_printf(out, "       (units mm)\n");
}

/// The wire's centreline as pipe points, the cap cylinders, and where they go.
class CoilWriter {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the writer. Both
    // lists are set up here because the destructor frees them even when nothing was added.
    CoilWriter(rt_wdb *wdb, const char *name) : wdb_(wdb), name_(name) {
        mk_pipe_init(&points_);
        ZU_LIST_INIT(&caps_);
    }
    ~CoilWriter() {
        mk_pipe_free(&points_);
        mk_freemembers(&caps_);
    }
    // Adds the next bend; the pipe follows the order of the calls. In plan the corners form a
    // square of side 2r, and the bend radius is r as well, so the rounded corners meet at the
    // middles of the sides and the square becomes a circle.
    void point(const coil_data_t &c, double x, double y, double z) {
        const point_t at = {x, y, z};
        mk_add_pipe_pnt(&points_, at, c.wd, 0, (c.od - c.wd) / 2);
    }
    // Writes the cylinder at once and notes its name for finish(), which groups the noted names
    // for the subtraction. The format must hold exactly one %s, for the coil's name.
    void cap(const char *fmt, const point_t base, const vect_t height, double radius) {
        char cname[256];
        std::snprintf(cname, sizeof cname, fmt, name_);
        mk_rcc(wdb_, cname, base, height, radius);
        mk_addmember(cname, &caps_, nullptr, WMOP_UNION);
        ++ncaps_;
    }
    void start_cap(const coil_data_t &c, int type, double &z);
    void section(const coil_data_t &c, double &z);
    void end_cap(const coil_data_t &c, int type, double z);
    // Call once, after the last point and cap. The wire goes into the top combination before the
    // subtraction, since there must be something to subtract from.
    void finish() {
        zu_list top;
        ZU_LIST_INIT(&top);
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s_core.s", name_);
        mk_pipe(wdb_, buf, &points_);
        mk_addmember(buf, &top, nullptr, WMOP_UNION);
        // An uncapped coil gets no subtraction combination, as it would have no members.
        if (ncaps_) {
            std::snprintf(buf, sizeof buf, "%s_subtractions.c", name_);
            mk_comb(wdb_, buf, &caps_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
            mk_addmember(buf, &top, nullptr, WMOP_SUBTRACT);
        }
        mk_comb(wdb_, name_, &top, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        mk_freemembers(&top);
    }

private:
    rt_wdb *wdb_;
    const char *name_;
    zu_list points_;
    zu_list caps_;
    int ncaps_ = 0;
};

// Lays the points below the first section and moves z to where that section starts. Type 0 adds
// just a lead-in point and leaves z alone, so the caller has to set z beforehand.
void CoilWriter::start_cap(const coil_data_t &c, int type, double &z) {
    const double r = (c.od - c.wd) / 2, p = c.p, s = std::sin(c.ha * M_PI / 180);
    // Multiplying x by the hand mirrors the path: 1 climbs counter-clockwise seen from +z, -1
    // clockwise.
    const double k = c.lhf;
    const point_t origin = {0, 0, 0};
    switch (type) {
        case 0: point(c, 0, -r, 0); return;
        // Closed end: the first three points stay level, then the wire climbs a full pitch over
        // the last two.
        case 1:
            point(c, 0, -r, -s * r);
            point(c, r * k, -r, -s * r);
            point(c, r * k, r, -s * r);
            point(c, -r * k, r, p / 2 - s * r);
            point(c, -r * k, -r, p - s * r);
            z = p;
            return;
        case 2: {
            point(c, 0, -r, 0);
            point(c, r * k, -r, p / 8 + s * r);
            point(c, r * k, r, 3 * p / 8 + s * r);
            point(c, -r * k, r, 5 * p / 8 - s * r);
            point(c, -r * k, -r, 7 * p / 8 - s * r);
            const vect_t h = {s * (c.wd + p / 4), 0, -(c.wd + p / 4)};
            cap("%s-startcap.s", origin, h, (1 + s) * r + 1.1 * c.wd);
            z = p;
            return;
        }
        case 3: {
            point(c, 0, -r, 0);
            point(c, r * k, -r, 0);
            point(c, r * k, r, 0);
            point(c, -r * k, r, p / 2);
            point(c, -r * k, -r, p);
            // The cylinder reaches down from the centreline plane and removes the lower half of
            // the level wire, leaving a flat face at z = 0. Its radius clears the wire's outer
            // edge: with r 450 and wire 100 it is 560 against 500.
            const vect_t h = {0, 0, -c.wd};
            cap("%s-startcap.s", origin, h, r + 1.1 * c.wd);
            z = p;
            return;
        }
        default: return;
    }
}

// Adds nt turns, with corners an eighth, three, five and seven eighths of a pitch up each turn,
// shifted by the helix term.
void CoilWriter::section(const coil_data_t &c, double &z) {
    const double r = (c.od - c.wd) / 2, p = c.p, s = std::sin(c.ha * M_PI / 180);
    const double k = c.lhf;
    for (int t = 0; t < c.nt; ++t) {
        const double at = z + t * p;
        point(c, r * k, -r, at + p / 8 + s * r);
        point(c, r * k, r, at + 3 * p / 8 + s * r);
        point(c, -r * k, r, at + 5 * p / 8 - s * r);
        point(c, -r * k, -r, at + 7 * p / 8 - s * r);
    }
    // z ends at the last corner's nominal height, not at a whole turn. From z = 0, 30 turns of
    // pitch 100 give 2987.5; the plain end cap adds the missing p / 8 and finishes at 3000.
    z += (c.nt - 1) * p + 7 * p / 8;
}

// Takes z as section() left it, by value because nothing is stacked above the end cap.
void CoilWriter::end_cap(const coil_data_t &c, int type, double z) {
    const double r = (c.od - c.wd) / 2, p = c.p, h = c.ha * M_PI / 180, s = std::sin(h);
    const double k = c.lhf;
    switch (type) {
        case 0: point(c, 0, -r, z + p / 8); return;
        case 1:
        case 3:
            point(c, r * k, -r, z + p / 8);
            point(c, r * k, r, z + 3 * p / 8 + s * r);
            point(c, -r * k, r, z + p + s * r);
            point(c, -r * k, -r, z + p + s * r);
            point(c, 0, -r, z + p + s * r);
            // Types 1 and 3 share the levelled last points; type 3 also cuts away the wire above
            // their centreline.
            if (type == 3) {
                const point_t base = {0, 0, z + p + s * r};
                const vect_t hv = {0, 0, c.wd};
                cap("%s-endcap.s", base, hv, r + 1.1 * c.wd);
            }
            return;
        case 2: {
            point(c, r * k, -r, z + p / 8 + s * r);
            point(c, r * k, r, z + 3 * p / 8 + s * r);
            point(c, -r * k, r, z + 5 * p / 8 - s * r);
            point(c, -r * k, -r, z + 7 * p / 8 - s * r);
            point(c, 0, -r, z + p);
            // The square root below equals r * tan(h), the rise of the tilted plane across the
            // radius. At helix angle 0 it vanishes and the base sits at z + 3p / 4.
            const double rc = r / std::cos(h);
            const point_t base = {0, 0, z + p + s * r - (p / 4) * std::cos(h) - std::sqrt(rc * rc - r * r)};
            const vect_t hv = {-s * (c.wd + p / 4), 0, c.wd + p / 4};
            cap("%s-endcap.s", base, hv, (1 + s) * r + 1.1 * c.wd);
            return;
        }
        default: return;
    }
}

}  // namespace

int ged_coil_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls *out = gedp->ged_result;
    zu_vls_trunc(out, 0);

    // Zero stands for not given throughout, and an option whose text does not parse keeps it.
    float od = 0, wd = 0, ha = 0, p = 0, length = 0;
    int nt = 0, start_cap = 0, end_cap = 0, lhf = 1;
    std::vector<coil_data_t> sections;

    // The option index is global and keeps its value between commands, so scanning has to restart
    // at the first argument.
    zu_optind = 1;
    int c;
    char *const *av = const_cast<char *const *>(argv);
    while ((c = zu_getopt(argc, av, "d:w:H:p:n:s:e:S:l:Lh?")) != -1) {
        switch (c) {
            case 'd': std::sscanf(zu_optarg, "%f", &od); break;
            case 'w': std::sscanf(zu_optarg, "%f", &wd); break;
            case 'H': std::sscanf(zu_optarg, "%f", &ha); break;
            case 'p': std::sscanf(zu_optarg, "%f", &p); break;
            case 'n': std::sscanf(zu_optarg, "%d", &nt); break;
            case 's': std::sscanf(zu_optarg, "%d", &start_cap); break;
            case 'e': std::sscanf(zu_optarg, "%d", &end_cap); break;
            case 'l': std::sscanf(zu_optarg, "%f", &length); break;
            case 'L': lhf = -1; break;
            // May be repeated; sections stack upwards in the order given. Any single character
            // separates the fields: 10,1000,100,0,120,1 is ten right-handed turns of pitch 120. A
            // last field other than 1, or none, gives left-handed.
            case 'S': {
                int turns = 0, hand = 0;
                float sod = 0, swd = 0, sha = 0, sp = 0;
                char sep[5];
                std::sscanf(zu_optarg, "%d%c%f%c%f%c%f%c%f%c%d", &turns, &sep[0], &sod, &sep[1],
                            &swd, &sep[2], &sha, &sep[3], &sp, &sep[4], &hand);
                sections.push_back({turns, sod, swd, sha, sp, hand == 1 ? 1 : -1});
                break;
            }
            default:
                usage(out);
                return GED_ERROR;
        }
    }
    const char *name = argc - zu_optind == 1 ? argv[zu_optind] : "coil";

    coil_data_t single{};
    // With any -S section the single-coil options, -L included, have no effect; only the name and
    // the cap types still count.
    if (sections.empty()) {
        if (argc == 1) zu_vls_printf(out, "Creating %s with default parameters.\n", name);
        if (od < 0 || wd < 0 || ha < 0 || p < 0 || nt < 0 || start_cap < 0 || end_cap < 0) {
            zu_vls_printf(out, "negative value in one or more arguments supplied to coil");
            return GED_ERROR;
        }
        // A missing diameter follows from the other at ten to one: -w 50 alone gives od 500. This
        // comes before the pitch, whose default and lower limit are the wire diameter.
        const bool no_od = std::fabs(od) < ZERO, no_wd = std::fabs(wd) < ZERO;
        if (no_od && no_wd) {
            od = 1000;
            wd = 100;
        } else if (no_wd && od > 0) {
            wd = od / 10;
        } else if (no_od && wd > 0) {
            od = wd * 10;
        }
        if (std::fabs(p) < ZERO) {
            p = wd;
        } else if (p < wd) {
            zu_vls_printf(out, "WARNING:  Pitch less than wire diameter.  Setting pitch to wire diameter: %f mm\n", wd);
            p = wd;
        }
        if (nt == 0) nt = 30;
        single = {nt, od, wd, ha, p, lhf};
    }

    if (std::fabs(length) >= ZERO) {
        zu_vls_printf(out, "Note:  Length clamping overrides other specified values. If supplied values are\ninconsistent with specified length, they will be overridden in this order:\n\nWhen Shrinking:  pitch, number of turns, wire diameter\nWhen Expanding:  number of turns, pitch\n\n");
        zu_vls_printf(out, "Currently, this override order is independent of whether the value is supplied\nby the user or calculated internally.  That is, there is no preference for \nprotecting user specified properties.  Moreover, length clamping will NOT \noverride explicit section specification with -S\n");
        if (sections.empty()) {
            if (start_cap || end_cap)
                zu_vls_printf(out, "Note:  At this time only uncapped coils are allowed when length is constrained.\n");
            if (std::fabs(single.ha) >= ZERO)
                zu_vls_printf(out, "Note:  At this time variable helix angles are unsupported when length is constrained.\n");
            const double L = length;
            coil_data_t &s = single;
            // Height of an uncapped coil: the centreline climbs nt pitches, and half a wire sticks
            // out at each end.
            const double natural = s.p * s.nt + s.wd;
            if (natural > L) {
                // Squeezes the pitch first, then drops turns until they no longer overlap. The
                // default coil clamped to 2000 goes from pitch 63.3 at 30 turns to pitch 100 at
                // 19.
                s.p = (L - s.wd) / s.nt;
                while (s.p < s.wd && s.nt > 1) {
                    s.nt -= 1;
                    s.p = (L - s.wd) / s.nt;
                }
                // One turn that is still too tight splits the length evenly, so pitch plus wire is
                // exactly L.
                if (s.nt == 1 && s.p < s.wd) {
                    s.wd = L / 2;
                    s.p = L / 2;
                }
            } else if (L - natural >= ZERO) {
                while (s.p * s.nt + s.wd < L) s.nt += 1;
                // Steps back to the last count below L and stretches the pitch, which therefore
                // never falls under the wire diameter. The default coil at 3250 gets 31 turns of
                // pitch 101.6.
                s.nt -= 1;
                s.p = (L - s.wd) / s.nt;
            }
            // Caps would add height that the formula above does not count.
            start_cap = end_cap = 0;
        }
    }
    // From here a single coil is a list of one, so front() and back() are valid.
    if (sections.empty()) sections.push_back(single);

    rt_wdb *wdb = wdb_dbopen(gedp->dbip, 0);
    CoilWriter writer(wdb, name);
    double z = 0;
    // Start cap, sections and end cap must run in this order, as each continues the pipe at the
    // height the previous one left in z.
    writer.start_cap(sections.front(), start_cap, z);
    for (const coil_data_t &s : sections) writer.section(s, z);
    writer.end_cap(sections.back(), end_cap, z);
    writer.finish();
    return GED_OK;
}

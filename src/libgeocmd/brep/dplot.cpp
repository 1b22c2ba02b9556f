// The dplot command: replays the debug log of a B-rep boolean evaluation as plot overlays, one
// step per run; a run that leaves a step pending returns 4 and is run again by the host.

#include <geocmd/commands.h>
#include <geocmd/ged.h>
#include <zu/malloc.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "brep_private.h"
#include "dplot_parser.h"

namespace {

// Turns a debug log of a boolean evaluation into a series of plot overlays that is shown one step
// at a time. The command entry point picks a mode from the subcommand when idle, reads the log
// again on every run that opens it, and hands over to the replay routine. That routine looks up
// the surface pair for the modes that need one, draws the step and either asks for another run or
// ends. A single global state carries mode, indices and position from run to run, while the pair
// records are rebuilt and released within a run. Returning to idle mode is what lets the next run
// choose a new subcommand.
enum Mode {
    kIdle = 0,
    kSsxFirst = 1,
    kSsx = 2,
    kSsxEvents = 3,
    kIsocsxFirst = 4,
    kIsocsx = 5,
    kIsocsxEvents = 6,
    kFaceCurves = 7,
    kLinkedCurves = 8,
    kFaces = 9
};

// Outcome of one run. kDone becomes return value 0 and kMore becomes 4 with the mode kept for the
// next run; kError becomes 1 and the mode is set back to idle.
enum class Step { kDone, kError, kMore };

// The replay state; it lives as long as the plug-in, beside the parse data it shares.
struct dplot_info {
    // Any value but kIdle means a replay is pending, so the next run continues it and does not
    // look at its subcommand.
    int32_t mode = kIdle;
    struct ged *context = nullptr;
    FILE *logfile = nullptr;
    std::string prefix;
    // Set from the command line or to 0 for a new replay. It is also the cursor of the plain ssx
    // walk, where it names the pair the next run draws.
    int32_t ssx_index = 0;
    int32_t isocsx_index = 0;
    // Zero-based step inside the current mode: an event, a clipped curve, a split face or a linked
    // curve. It must survive between runs and goes back to 0 with a new subcommand.
    int32_t position = 0;
    // Number of steps for the event and clipped-curve modes, worked out again on each run that
    // uses a pair; faces and linked curves use their own counts from the parse data.
    int32_t step_count = 0;
    int32_t brep1_surface = 0;
    int32_t brep2_surface = 0;
    int32_t event_count = 0;
    int32_t brep1_isocsx_count = 0;
    int32_t isocsx_count = 0;
    int32_t brep1_surface_count = 0;
    int32_t brep2_surface_count = 0;
    // The zero initialization matters: reading a log frees a non-null split_faces left by the
    // previous run, so the pointer has to be null before the first one.
    dplot_data fdata{};
};

// There is one state for the whole process, so two replays cannot be interleaved: a run for
// another log would continue the pending mode.
dplot_info info;

// Needs info.context, which the command sets before anything is printed.
struct zu_vls *out() {
    return info.context->ged_result;
}

// Builds the names the plots are expected under: base "run1", middle "_brep1_surface" and n 3 give
// "run1_brep1_surface3.plot3".
std::string plot_name(const std::string &base, const std::string &middle, int n) {
    return base + middle + std::to_string(n) + ".plot3";
}

// The text is cut at 63 characters, and f must hold exactly one %d. The longest format passed
// here, with a full-width int, stays well below that.
std::string fmt(const char *f, int a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

std::string fmt2(const char *f, int a, int b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Overlays a plot file under a name (the file's own name when none is given); true on success.
// The overlay command empties the shared result string, so the replay's own text is kept aside
// while it runs; what the overlay says is kept only when it fails (it names the file).
bool overlay(const std::string &file, const std::string &name = std::string()) {
    const std::string n = name.empty() ? file : name;
    // The count of 6 given to the overlay call leaves out the closing null. The name and file
    // strings must outlive the call, as argv just points into them.
    const char *argv[] = {"overlay", "-s", "1.0", "-N", n.c_str(), file.c_str(), nullptr};
    const std::string kept = zu_vls_cstr(out());
    const bool ok = vud_odov_overlay(info.context, 6, argv) == 0;
    const std::string said = zu_vls_cstr(out());
    zu_vls_strcpy(out(), kept.c_str());
    if (!ok) zu_vls_strcat(out(), said.c_str());
    return ok;
}

// Overlays a plot, appending the overlay message on failure.
bool overlay_or_say(const std::string &file, const std::string &name = std::string()) {
    if (overlay(file, name)) return true;
    zu_vls_printf(out(), "error overlaying plot\n");
    return false;
}

// Empties a named overlay with the thirteen empty plots.
bool clear_overlay(const std::string &name) {
    // With prefix "run1" this needs run1_empty0.plot3 to run1_empty12.plot3 on disk. The first one
    // that fails stops the loop; event steps treat that as an error, while the face and surface
    // clearing ignores it.
    for (int k = 0; k <= 12; ++k) {
        if (!overlay(plot_name(info.prefix, "_empty", k), name)) {
            zu_vls_printf(out(), "error overlaying plot\n");
            return false;
        }
    }
    return true;
}

void legend() {
    zu_vls_printf(out(), "yellow = transverse\n");
    zu_vls_printf(out(), "white  = tangent\n");
    zu_vls_printf(out(), "green  = overlap\n");
}

void usage(const char *cmd) {
    zu_vls_printf(out(), "usage: %s logfile cmd\n", cmd);
    zu_vls_printf(out(), "  where cmd is one of:\n");
    zu_vls_printf(out(), "      ssx     (show intersecting surface pairs)\n");
    zu_vls_printf(out(), "      ssx N   (show intersections of ssx pair N)\n");
    zu_vls_printf(out(),
                  "   isocsx N   (show intersecting isocurve-surface pairs of ssx pair N)\n");
    zu_vls_printf(out(), "   isocsx N M (show intersections of ssx pair N, isocsx pair M)\n");
    zu_vls_printf(out(), "  fcurves N   (show clipped face curves of ssx pair N)\n");
    zu_vls_printf(out(), "  lcurves     (show linked ssx curves used to split faces)\n");
    zu_vls_printf(out(), "    faces     (show split faces used to construct result)\n");
}

// Leaves *v untouched on failure. A negative number is accepted here; replay() rejects it later,
// when the log has told how many pairs there are.
bool read_int(const char *text, int32_t *v) {
    int n = 0;
    if (zu_sscanf(text, "%d", &n) != 1) return false;
    *v = n;
    return true;
}

// Takes the subcommand of a new replay; 0 when accepted, else the value to return.
int take_subcommand(int argc, const char *argv[]) {
    // The caller has made sure that argc is at least 3, so argv[2] exists. The indices are reset
    // first because they still hold the place where the last replay stopped.
    const char *cmd = argv[2];
    info.position = 0;
    info.ssx_index = 0;
    info.isocsx_index = 0;
    // Reads argv[3], so it may be called only in branches that have checked for argc of 4 or more.
    auto pair = [&]() {
        if (read_int(argv[3], &info.ssx_index)) return true;
        zu_vls_printf(out(), "%s is not a valid surface pair (must be a non-negative integer)\n",
                      argv[3]);
        return false;
    };
    // The same word selects different modes by argument count: "ssx" walks through the pairs, "ssx
    // 2" steps through the events of pair 2. The mode is set after the numbers are read, so a bad
    // number leaves it idle.
    if (std::strcmp(cmd, "ssx") == 0 && argc == 3) {
        info.mode = kSsxFirst;
    } else if (std::strcmp(cmd, "ssx") == 0 && argc == 4) {
        if (!pair()) return 1;
        info.mode = kSsxEvents;
    } else if (std::strcmp(cmd, "isocsx") == 0 && argc == 4) {
        if (!pair()) return 1;
        info.mode = kIsocsxFirst;
    } else if (std::strcmp(cmd, "isocsx") == 0 && argc == 5) {
        if (!pair()) return 1;
        if (!read_int(argv[4], &info.isocsx_index)) {
            zu_vls_printf(out(),
                          "%s is not a valid isocurve-surface pair (must be a non-negative "
                          "integer)\n",
                          argv[4]);
            return 1;
        }
        info.mode = kIsocsxEvents;
    } else if (std::strcmp(cmd, "fcurves") == 0 && argc == 4) {
        if (!pair()) return 1;
        info.mode = kFaceCurves;
    } else if (std::strcmp(cmd, "lcurves") == 0 && argc == 3) {
        info.mode = kLinkedCurves;
    } else if (std::strcmp(cmd, "faces") == 0 && argc == 3) {
        info.mode = kFaces;
    } else {
        zu_vls_printf(out(),
                      "%s is not a recognized command or was given the wrong number of "
                      "arguments\n",
                      cmd);
        return 1;
    }
    return 0;
}

// Steps through the events of one isocurve-surface pair. The surfaces were already drawn by
// replay(), which also set step_count. With 3 events, positions 0 and 1 return kMore and position
// 2 ends the replay; with none, the overlay is just emptied and the replay ends.
Step isocsx_events_stepper() {
    if (info.mode != kIsocsxEvents) return Step::kDone;
    if (!clear_overlay("curr_event")) return Step::kError;
    if (info.step_count > 0) {
        const std::string middle = fmt2("_ssx%d_isocsx%d_event", info.ssx_index, info.isocsx_index);
        if (!overlay_or_say(plot_name(info.prefix, middle, info.position), "curr_event"))
            return Step::kError;
        // The color key is printed with the first event and not repeated for later ones.
        if (info.position == 0) legend();
    }
    if (++info.position < info.step_count) {
        zu_vls_printf(out(), "Press [Enter] to show next event\n");
        return Step::kMore;
    }
    info.mode = kIdle;
    return Step::kDone;
}

// Steps through the clipped curves of both faces as one sequence, brep1's first. Overlay failures
// are reported but do not stop the walk.
Step face_curves_stepper(const ssx &pair) {
    if (info.mode != kFaceCurves) return Step::kDone;
    const int c1 = pair.brep1_clipped_curves, c2 = pair.brep2_clipped_curves;
    info.step_count = c1 + c2;
    if (info.step_count == 0) {
        zu_vls_printf(out(), "No clipped curves for ssx pair %d.\n", info.ssx_index);
        return Step::kDone;
    }
    if (info.position < info.step_count) {
        overlay_or_say(plot_name(info.prefix, "_brep1_surface", info.brep1_surface), "face_b1");
        overlay_or_say(plot_name(info.prefix, "_brep2_surface", info.brep2_surface), "face_b2");
        clear_overlay("clipped_fcurve");
        const std::string base = info.prefix + fmt("_ssx%d", info.ssx_index);
        // Positions from c1 on are shifted back to count from 0 for brep2. With c1 = 2 and c2 = 3,
        // positions 0 and 1 show brep1 curves 0 and 1, and positions 2 to 4 show brep2 curves 0 to
        // 2.
        if (info.position < c1)
            overlay_or_say(plot_name(base + "_brep1face_clipped_curve", "", info.position),
                           "clipped_fcurve");
        else
            overlay_or_say(plot_name(base + "_brep2face_clipped_curve", "", info.position - c1),
                           "clipped_fcurve");
        if (++info.position < info.step_count) {
            zu_vls_printf(out(), "Press [Enter] to show the next curve.");
            return Step::kMore;
        }
    }
    info.mode = kIdle;
    return Step::kDone;
}

// Shows one split face per run under the reusable names sfo<j> and sfi<j>, then uses one last run
// to draw all faces together. With 2 faces this takes three runs; with none it is done at once.
Step faces_stepper() {
    if (info.mode != kFaces) return Step::kDone;
    const dplot_data &d = info.fdata;
    const int f = d.split_faces ? d.split_face_count : 0;
    if (info.position >= f) {
        if (f <= 0) return Step::kDone;
        // The closing view gives every curve its own name, such as sf1o0 for outer curve 0 of face
        // 1, so the faces do not displace one another.
        for (int i = 0; i < f; ++i) {
            for (int j = 0; j < d.split_faces[i].outer_curves; ++j) {
                overlay_or_say(plot_name(info.prefix, fmt("_split_face%d_outerloop_curve", i), j),
                               fmt2("sf%do%d", i, j));
            }
            for (int j = 0; j < d.split_faces[i].inner_curves; ++j) {
                overlay_or_say(plot_name(info.prefix, fmt("_split_face%d_innerloop_curve", i), j),
                               fmt2("sf%di%d", i, j));
            }
        }
        return Step::kDone;
    }
    // The previous face may have had more curves than this one. If it had 5 outer curves and the
    // current face has 3, sfo3 and sfo4 would otherwise stay on screen.
    if (info.position > 0) {
        const split_face &prev = d.split_faces[info.position - 1];
        for (int j = 0; j < prev.outer_curves; ++j) clear_overlay(fmt("sfo%d", j));
        for (int j = 0; j < prev.inner_curves; ++j) clear_overlay(fmt("sfi%d", j));
    }
    const split_face &cur = d.split_faces[info.position];
    for (int j = 0; j < cur.outer_curves; ++j) {
        clear_overlay(fmt("sfo%d", j));
        overlay_or_say(
            plot_name(info.prefix, fmt("_split_face%d_outerloop_curve", info.position), j),
            fmt("sfo%d", j));
    }
    for (int j = 0; j < cur.inner_curves; ++j) {
        clear_overlay(fmt("sfi%d", j));
        overlay_or_say(
            plot_name(info.prefix, fmt("_split_face%d_innerloop_curve", info.position), j),
            fmt("sfi%d", j));
    }
    ++info.position;
    zu_vls_printf(out(), "Press [Enter] to show split face %d", info.position);
    return Step::kMore;
}

// Shows one linked curve per run under a shared name. Once position reaches the count, a last run
// draws them all.
Step linked_curves_stepper() {
    if (info.mode != kLinkedCurves) return Step::kDone;
    const int l = info.fdata.linked_curve_count;
    if (info.position < l) {
        overlay_or_say(plot_name(info.prefix, "_linked_curve", info.position), "linked_curve");
        ++info.position;
        zu_vls_printf(out(), "Press [Enter] to show linked curve %d", info.position);
        return Step::kMore;
    }
    // With no name given, each curve goes under its own file name, so they can all be seen at
    // once.
    for (int k = 0; k < l; ++k) overlay_or_say(plot_name(info.prefix, "_linked_curve", k));
    return Step::kDone;
}

// One run past the opening of the log.
Step replay() {
    dplot_data &d = info.fdata;
    info.brep1_surface_count = d.brep1_surface_count;
    info.brep2_surface_count = d.brep2_surface_count;
    // Stays null for kFaces and kLinkedCurves, which do not depend on a surface pair; code below
    // may use it only in the modes of the next test.
    const ssx *pair = nullptr;
    // This range test relies on the numeric order of Mode: values 1 to 7 need a surface pair. A
    // new mode has to be placed inside or outside that range accordingly.
    if (info.mode >= kSsxFirst && info.mode <= kFaceCurves) {
        if (d.ssx_count == 0) {
            zu_vls_printf(out(), "no surface surfaceintersections");
            return Step::kError;
        }
        // Checked on every run, not just the first, because the log is read anew each time and may
        // hold fewer pairs than before.
        if (info.ssx_index < 0 || info.ssx_index >= d.ssx_count) {
            zu_vls_printf(out(), "no surface pair %d (valid range is [0, %d])\n", info.ssx_index,
                          d.ssx_count - 1);
            return Step::kError;
        }
        pair = &d.ssx[info.ssx_index];
        info.brep1_surface = pair->brep1_surface;
        info.brep2_surface = pair->brep2_surface;
        info.event_count = pair->event_count;
        info.brep1_isocsx_count = pair->brep1_isocsx_count;
        info.isocsx_count = pair->isocsx_count;
        if (info.mode == kIsocsxEvents) {
            // An isocurve-surface pair outside the pair's list ends the replay.
            if (info.isocsx_index < 0 || info.isocsx_index >= pair->isocsx_count) {
                zu_vls_printf(out(), "no isocurve-surface pair %d (valid range is [0, %d])\n",
                              info.isocsx_index, pair->isocsx_count - 1);
                return Step::kError;
            }
            // The array has isocsx_count entries, with 0 where the log gave no count, so an index
            // that passed the check above can be read.
            info.step_count = pair->isocsx_events ? pair->isocsx_events[info.isocsx_index] : 0;
        } else {
            info.step_count = pair->event_count;
        }
    }

    // Empty the surfaces' overlays; failures here do not matter.
    for (int i = 0; i < info.brep1_surface_count; ++i)
        clear_overlay(info.prefix + fmt("_brep1_surface%d", i));
    for (int i = 0; i < info.brep2_surface_count; ++i)
        clear_overlay(info.prefix + fmt("_brep2_surface%d", i));

    if (info.mode == kSsxFirst || info.mode == kSsx || info.mode == kSsxEvents) {
        // When a particular pair is shown, its two surfaces are left out of the plain drawing and
        // drawn from their highlight plots instead. The first run draws all surfaces plain.
        const bool skip = info.mode != kSsxFirst;
        for (int i = 0; i < info.brep1_surface_count; ++i) {
            if (skip && i == info.brep1_surface) continue;
            if (!overlay_or_say(plot_name(info.prefix, "_brep1_surface", i))) return Step::kError;
        }
        for (int i = 0; i < info.brep2_surface_count; ++i) {
            if (skip && i == info.brep2_surface) continue;
            if (!overlay_or_say(plot_name(info.prefix, "_brep2_surface", i))) return Step::kError;
        }
        if (skip) {
            if (!overlay_or_say(
                    plot_name(info.prefix, "_highlight_brep1_surface", info.brep1_surface),
                    "dplot_ssx1") ||
                !overlay_or_say(
                    plot_name(info.prefix, "_highlight_brep2_surface", info.brep2_surface),
                    "dplot_ssx2"))
                return Step::kError;
            // Moves on only after the current pair is drawn, so the prompt below names the pair
            // the next run will show. The first run does not get here and so prompts for pair 0.
            if (info.mode == kSsx) ++info.ssx_index;
        }
        // With 3 pairs the walk takes four runs: all surfaces, then pairs 0, 1 and 2. After pair 2
        // the index is 3, no prompt is given, and control falls through to the end of replay().
        if (info.mode != kSsxEvents) {
            info.mode = kSsx;
            if (info.ssx_index < d.ssx_count) {
                zu_vls_printf(out(), "Press [Enter] to show surface-surface intersection %d",
                              info.ssx_index);
                return Step::kMore;
            }
        }
        if (!clear_overlay("curr_event")) return Step::kError;
        if (info.mode == kSsxEvents) {
            if (info.step_count > 0) {
                const std::string middle = fmt("_ssx%d_event", info.ssx_index);
                if (!overlay_or_say(plot_name(info.prefix, middle, info.position), "curr_event"))
                    return Step::kError;
                if (info.position == 0) legend();
            }
            // With 3 events, positions 0 and 1 ask for another run and position 2 ends the replay.
            // With no events the first run ends it.
            if (++info.position < info.step_count) {
                zu_vls_printf(out(), "Press [Enter] to show next event\n");
                return Step::kMore;
            }
            info.mode = kIdle;
        }
    }

    // pair is non-null here, since these modes lie in the range tested at the top.
    if (info.mode == kIsocsxFirst || info.mode == kIsocsx || info.mode == kIsocsxEvents) {
        // The array is null when the pair has no isocurve-surface pairs. For kIsocsxEvents the
        // index check above has already returned an error in that case.
        if (!pair->isocsx_events) {
            zu_vls_printf(out(),
                          "The isocurves of neither surface intersected the opposing surface in "
                          "surface-surface intersection %d.\n",
                          info.ssx_index);
            info.mode = kIdle;
        } else {
            overlay_or_say(plot_name(info.prefix, "_brep1_surface", info.brep1_surface),
                           "isocsx_b1");
            overlay_or_say(plot_name(info.prefix, "_brep2_surface", info.brep2_surface),
                           "isocsx_b2");
            if (info.mode == kIsocsx) {
                // The isocurves of brep1 come first in the pair's list, and the surface they meet
                // belongs to brep2, so that one is highlighted. With brep1_isocsx_count 2 and
                // isocsx_count 5, indices 0 and 1 highlight brep2's surface and 2 to 4 highlight
                // brep1's.
                if (info.isocsx_index < info.brep1_isocsx_count)
                    overlay_or_say(
                        plot_name(info.prefix, "_highlight_brep2_surface", info.brep2_surface),
                        "isocsx_b2");
                else
                    overlay_or_say(
                        plot_name(info.prefix, "_highlight_brep1_surface", info.brep1_surface),
                        "isocsx_b1");
                overlay_or_say(
                    plot_name(info.prefix, fmt("_highlight_ssx%d_isocurve", info.ssx_index),
                              info.isocsx_index),
                    "isocsx_isocurve");
            }
            // The first run shows the plain surfaces and prompts for index 0 without advancing.
            // Later runs draw the current index and then advance, prompting only while one is
            // left.
            bool prompt = info.mode == kIsocsxFirst;
            if (info.mode == kIsocsx) {
                if (++info.isocsx_index >= info.isocsx_count)
                    info.mode = kIdle;
                else
                    prompt = true;
            }
            if (prompt) {
                zu_vls_printf(out(), "Press [Enter] to show isocurve-surface intersection %d",
                              info.isocsx_index);
                info.mode = kIsocsx;
                return Step::kMore;
            }
        }
    }

    // Each stepper returns kDone at once unless the mode is its own, so at most one of them does
    // work in a run. Anything else than kDone has to be passed on right away to keep the mode
    // pending.
    Step s = isocsx_events_stepper();
    if (s != Step::kDone) return s;
    // The face-curve stepper takes the pair by reference; in the modes without a pair it would
    // have nothing to do.
    if (pair) {
        s = face_curves_stepper(*pair);
        if (s != Step::kDone) return s;
    }
    s = faces_stepper();
    if (s != Step::kDone) return s;
    s = linked_curves_stepper();
    if (s != Step::kDone) return s;
    // Some walks finish without resetting the mode themselves: the ssx walk, faces, linked curves,
    // and a pair with no clipped curves. Without this the next command would be taken as a
    // continuation.
    info.mode = kIdle;
    return Step::kDone;
}

}  // namespace

// Returns 0 when the replay is finished, 1 on an error, 2 after printing the usage, and 4 when
// another run is needed. The order is fixed: context, subcommand, log, replay, release.
int dplot_command(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc == 0 || !argv) return 1;
    info.context = gedp;
    // Clears the text of the previous run, so the result holds just this run's messages and
    // prompt.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 3) {
        usage(argv[0]);
        return 2;
    }
    // A pending replay skips this, so its later runs ignore argv[2] and beyond; they still need at
    // least 3 arguments and a log path in argv[1].
    if (info.mode == kIdle) {
        const int ret = take_subcommand(argc, argv);
        if (ret) {
            info.mode = kIdle;
            return ret;
        }
    }
    info.logfile = std::fopen(argv[1], "r");
    if (!info.logfile) {
        zu_vls_printf(out(), "couldn't open log file \"%s\"\n", argv[1]);
        info.mode = kIdle;
        return 1;
    }
    const std::string path = argv[1];
    // The plots are looked up beside the log: "run1.log" gives "run1", and a path without a dot is
    // used whole.
    info.prefix = path.substr(0, path.find('.'));
    // Has to be repeated on continuing runs too, because the pair records are released at the end
    // of each one.
    dplot_read_log(info.logfile, &info.fdata);

    const Step s = replay();

    // Everything from here on must come after replay(), which holds a pointer into d.ssx. The
    // cleanup runs for all three outcomes.
    std::fclose(info.logfile);
    info.logfile = nullptr;
    info.prefix.clear();
    // The pair records of this run go; split faces and linked curves are read afresh each run.
    dplot_data &d = info.fdata;
    if (d.ssx) {
        // The event arrays are owned by the pair records and must go before the array that holds
        // them.
        for (int32_t k = 0; k < d.ssx_count; ++k) {
            if (d.ssx[k].isocsx_events) zu_free(d.ssx[k].isocsx_events, "isocsx array");
        }
        zu_free(d.ssx, "ssx array");
        // Keeps a later release of the same records from freeing them twice.
        d.ssx = nullptr;
    }
    switch (s) {
        case Step::kDone:
            return 0;
        case Step::kMore:
            return 4;
        case Step::kError:
            break;
    }
    // An error abandons the walk, so the next run takes a fresh subcommand. For kMore the switch
    // has already returned and the mode is kept.
    info.mode = kIdle;
    return 1;
}

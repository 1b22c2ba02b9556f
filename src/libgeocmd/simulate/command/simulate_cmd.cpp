// The simulate command: runs the rigid-body simulation of the regions under a path for a
// duration, in one or more steps, with plot files and an optional animation of the steps.

#include <cstdio>
#include <memory>
#include <string>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "frame_recorder.h"
#include "sim_render.h"
#include "simulate.h"
#include "simulate_cmd.h"

namespace {

// The fixed time step of the world and the most sub-steps one step may take.
constexpr double kFixedTimeStep = 1.0 / 60.0;
// At 1/60 s per sub-step this allows about 546 s of simulated time in one step.
constexpr double kMaxSubSteps = 32767;

// A fixed-view option: its text, its count of numbers and the message of a bad text.
struct ViewOption {
    // Null or empty text means the option was not given.
    const char *text;
    int count;
    // Used as a format string, so it must hold exactly one %s, which receives the text.
    const char *message;
};

// Prefix "run" and step 3 give "run_0003.pl"; four digits are the minimum, so step 12345 keeps all
// five.
std::string plot_file(const std::string &prefix, int step) {
    char num[32];
    snprintf(num, sizeof num, "%04d", step);
    return prefix + "_" + num + ".pl";
}

}  // namespace

// Works in three stages: checks of the database and arguments, translation of the options into
// RenderSettings, then the simulation itself inside a try block. Returns 0 on success and 1 on
// failure, with the message in ged_result, except for a null gedp, which has no result string and
// is reported through the log.
int simulate_command(ged *gedp, int argc, const char *argv[]) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return 1;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return 1;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return 1;
    }
    if (argc < 1 || !argv) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/simulate/ged_command", 125);
        return 1;
    }

    const char *debug_text = "";
    int steps = 1;
    const char *plot_prefix = "";
    // Counts how often the flag is given; any nonzero count means resume.
    long resume = 0;
    const char *output = "";
    // Zero marks a value as not given, and the defaults in RenderSettings then stay in force.
    int width = 0, height = 0, fps = 0;
    const char *view_quat = "", *view_ae = "", *view_eye = "", *view_center = "";
    double view_size = 0;
    const zu_opt_desc options[] = {
        {"", "debug", "mode", zu_opt_str, &debug_text,
         "set debug mode (example: --debug=aabb,contact,ray)"},
        {"", "steps", "N", zu_opt_int, &steps,
         "run N incremental steps, updating geometry and saving state after each"},
        {"", "plot", "prefix", zu_opt_str, &plot_prefix,
         "write .pl wireframe plot file(s) with the given filename prefix"},
        {"", "resume", "", zu_opt_incr_long, &resume,
         "resume from previously saved simulation state"},
        {"o", "output", "FILE", zu_opt_str, &output,
         "write animation to FILE (MJPEG AVI; e.g. sim.avi)"},
        {"", "width", "W", zu_opt_int, &width, "frame width in pixels (default 1280)"},
        {"", "height", "H", zu_opt_int, &height, "frame height in pixels (default 720)"},
        {"", "fps", "N", zu_opt_int, &fps, "frames per second in output video (default 24)"},
        {"", "view-quat", "X,Y,Z,W", zu_opt_str, &view_quat,
         "fixed camera orientation as quaternion x,y,z,w (overrides chase camera)"},
        {"", "view-ae", "AZ,EL", zu_opt_str, &view_ae,
         "fixed camera orientation as azimuth,elevation in degrees"},
        {"", "view-eye", "X,Y,Z", zu_opt_str, &view_eye,
         "fixed eye position in model coordinates (mm)"},
        {"", "view-center", "X,Y,Z", zu_opt_str, &view_center,
         "override view center in model coordinates (mm)"},
        {"", "view-size", "S", zu_opt_fastf_t, &view_size,
         "view size (distance) in mm (default 15000)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    // Parsing starts after the command name. The parser leaves the words that are no options at
    // the front of argv + 1, so exactly two must remain, and they are read below as argv[1] and
    // argv[2].
    const int left = zu_opt_parse(gedp->ged_result, static_cast<size_t>(argc - 1), argv + 1, options);
    if (left != 2) {
        char *help = zu_opt_describe(options, nullptr);
        zu_vls_printf(gedp->ged_result, "USAGE: %s [OPTIONS] path duration\nOptions:\n%s\n", argv[0],
                      help ? help : "");
        if (help) zu_free(help, "simulate usage");
        return 1;
    }
    const char *path_text = argv[1];
    const char *duration_text = argv[2];

    simulate::RenderSettings settings;
    if (width > 0) settings.width = width;
    if (height > 0) settings.height = height;
    if (fps > 0) settings.fps = fps;
    if (output && *output) settings.output = output;

    // Shared by all four options and sized for the longest list, the quaternion. Each pass copies
    // its numbers out before the next one overwrites them.
    double numbers[4];
    const ViewOption views[] = {
        {view_quat, 4, "simulate: invalid --view-quat value '%s'; expected x,y,z,w\n"},
        {view_ae, 2, "simulate: invalid --view-ae value '%s'; expected az,el\n"},
        {view_eye, 3, "simulate: invalid --view-eye value '%s'; expected x,y,z\n"},
        {view_center, 3, "simulate: invalid --view-center value '%s'; expected x,y,z\n"}};
    // The position in views selects the case in the switch below, so a reordered or added entry
    // needs the cases changed with it.
    for (int v = 0; v < 4; ++v) {
        const ViewOption &opt = views[v];
        if (!opt.text || !*opt.text) continue;
        // For --view-ae=35,25 the count is 2: numbers[0] = 35 becomes the azimuth and numbers[1] =
        // 25 the elevation.
        if (!simulate::parse_number_list(opt.text, numbers, opt.count)) {
            zu_vls_sprintf(gedp->ged_result, opt.message, opt.text);
            return 1;
        }
        switch (v) {
            case 0:
                settings.fixed_orientation = true;
                for (int k = 0; k < 4; ++k) settings.orientation[k] = numbers[k];
                break;
            case 1:
                settings.fixed_angles = true;
                settings.azimuth = numbers[0];
                settings.elevation = numbers[1];
                break;
            case 2:
                settings.fixed_eye = true;
                for (int k = 0; k < 3; ++k) settings.eye[k] = numbers[k];
                break;
            default:
                settings.fixed_centre = true;
                for (int k = 0; k < 3; ++k) settings.centre[k] = numbers[k];
                break;
        }
    }
    // Zero and negative sizes are ignored, leaving the default size and fixed_size untouched.
    if (view_size > 0) {
        settings.fixed_size = true;
        settings.view_size = view_size;
    }

    // Initialised before the try block so that the catch branch can free it however early the
    // failure comes. The recorder and the world are declared outside for the same reason.
    db_full_path path;
    db_full_path_init(&path);
    std::unique_ptr<simulate::FrameRecorder> recorder;
    std::unique_ptr<simulate::PhysicsWorld> world;
    try {
        const int debug_bits = simulate::parse_debug_mode(debug_text ? debug_text : "");
        if (steps < 1) throw simulate::InvalidSimulationError("invalid value for 'steps': must be >= 1");
        const double duration =
            simulate::parse_strict_double(duration_text, "invalid value for 'seconds'");
        if (duration < 0) throw simulate::InvalidSimulationError("invalid value for 'seconds'");
        // The path is resolved before the recorder is built, so a bad path creates no temporary
        // frame folder.
        if (db_string_to_path(&path, gedp->dbip, path_text) != 0)
            throw simulate::InvalidSimulationError("invalid path");
        if (!settings.output.empty())
            recorder = std::make_unique<simulate::FrameRecorder>(settings, gedp, path_text);
        world = std::make_unique<simulate::PhysicsWorld>(gedp->dbip, path, resume != 0);

        // A duration of 2 in 4 steps gives 0.5 s each, or 30 fixed time steps. The check above
        // keeps steps at 1 or more, so this never divides by zero.
        const double per_step = duration / static_cast<double>(steps);
        for (int counter = 0; counter < steps;) {
            // per_step does not change in the loop, so both limits can fail only on the first
            // pass, before anything has moved. A duration of 0 is refused here, as is 0.1 in 10
            // steps, since 0.01 is less than 1/60.
            if (per_step < kFixedTimeStep)
                throw simulate::InvalidSimulationError("duration is less than fixed timestep");
            if (per_step > kMaxSubSteps * kFixedTimeStep)
                throw simulate::InvalidSimulationError("duration is too large for a single step");
            world->step(per_step, debug_bits);
            // Uses counter + 1 because the increment comes after it; plot files and frames thus
            // share their numbers, starting at 1, which is also where the recorder's loops over
            // its frames begin.
            if (plot_prefix && *plot_prefix) world->write_plot(plot_file(plot_prefix, counter + 1));
            ++counter;
            if (recorder) recorder->render_frame(counter);  // a failed frame is only logged
        }
    } catch (const simulate::InvalidSimulationError &e) {
        // Replaces whatever the result string held. After a failure no animation is encoded, and
        // dropping the recorder deletes the frames rendered so far.
        zu_vls_sprintf(gedp->ged_result, "%s", e.what());
        world.reset();
        recorder.reset();
        db_free_full_path(&path);
        return 1;
    }
    if (recorder) {
        // Must come before the reset: the recorder's destructor deletes the frame files that the
        // encoder reads.
        recorder->write_animation();
        recorder.reset();
    }
    // The world was built from the path, so it goes first and the path is freed after it.
    world.reset();
    db_free_full_path(&path);
    return 0;
}

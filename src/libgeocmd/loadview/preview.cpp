// preview: an animation script played back frame by frame as wireframe, optionally tracing the
// eye path and saving every frame as an image.

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <sys/select.h>
#include <tracer/anim.h>
#include <tracer/cmd.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_draw_cmds_private.h"
#include "ged_private.h"
#include "script_cmds.h"

using namespace ged_script;

namespace {

// Bytes available for the text of one tree command, the null after each name included.
constexpr size_t kTreeAreaSize = 81000;
constexpr size_t kMaxTops = 8999;

// Playback state for the one preview that can run at a time.
struct PreviewState {
    // Set by the script's start command and compared with the two limits below. Both limits are
    // inclusive, and a finalframe of 0 means there is no upper one.
    int curframe = 0;
    int desiredframe = 0;
    int finalframe = 0;
    double delay = 0;
    // Handed to ged_draw_paths as the drawing mode: 1 unless -v makes it 3.
    int kind = 1;
    // The path is gathered in eye_block in either case; this flag decides whether it is displayed
    // after playback.
    bool eye_path = false;
    std::string image_name;
    // Set by anim and tree, cleared by start and clean. While it is false, the end of a frame
    // moves the view without redrawing any geometry.
    bool anim_pending = false;
    // Created and freed by ged_preview_core. The end handler uses it without a null test, so that
    // handler may run only during playback.
    struct zv_vlblock *eye_block = nullptr;
    size_t vec_capacity = 0;  // slots after "tree", the terminating null included
    // Holds the names the drawing vector points to after a tree command. Each tree command refills
    // it from the start, which invalidates the names of the one before.
    char tree_area[kTreeAreaSize];
} state;

// The drawing vector's count and words, reached through the preview-argument table.
int *draw_count(struct ged *gedp) {
    // Entry 0 is the address of a local variable in ged_preview_core and entry 1 the vector it
    // allocates, so both accessors are valid only between the swap of the table there and its
    // restoration.
    return static_cast<int *>(ZU_PTBL_GET(&gedp->ged_saved_rt_args, 0));
}
char **draw_vector(struct ged *gedp) {
    return static_cast<char **>(ZU_PTBL_GET(&gedp->ged_saved_rt_args, 1));
}

// A frame number of the script or the options, held to the range of an int.
int frame_number(double v) {
    // Written with a negation so that a NaN is caught here too and becomes the lowest value. The
    // limits keep the cast below defined: 1e12 gives 2147483647, and 3.9 is cut to 3.
    if (!(v > -2147483647.0)) return v > 0 ? 2147483647 : -2147483647;
    if (v > 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}

// Clearing the flag makes redrawing depend on the commands between this start and the frame's end.
int cm_start(struct ged *, fastf_t *, fastf_t *, int, const char **argv) {
    state.curframe = frame_number(std::strtod(argv[1], nullptr));
    state.anim_pending = false;
    return 0;
}

// The parsed animation is attached to the database and stays in force over later frames until
// clean, or the end of the preview, frees it. The table's minimum of 4 words guarantees the two
// named in the message.
int cm_anim(struct ged *gedp, fastf_t *, fastf_t *, int argc, const char **argv) {
    if (db_parse_anim(gedp->dbip, argc, argv) < 0) {
        zu_vls_printf(gedp->ged_result, "cm_anim:  %s %s failed\n", argv[1], argv[2]);
        return -1;
    }
    state.anim_pending = true;
    return 0;
}

// The tops replace the drawing vector's; those that fit neither the vector nor the text area
// are dropped and the command fails.
int cm_tree(struct ged *gedp, fastf_t *, fastf_t *, int argc, const char **argv) {
    char **vec = draw_vector(gedp);
    // One slot is held back for the null. With a capacity of 6, vec_capacity is 5 and slots is 4:
    // names go to vec[1] to vec[4] and the null to vec[5] at the latest.
    const size_t slots = state.vec_capacity > 0 ? state.vec_capacity - 1 : 0;
    size_t stored = 0, used = 0;
    bool all_fit = true;
    for (int k = 1; k < argc; k++) {
        const size_t len = std::strlen(argv[k]) + 1;
        if (stored >= slots || stored >= kMaxTops || used + len > kTreeAreaSize) {
            all_fit = false;
            break;
        }
        // The words belong to a buffer in ged_do_cmd that ends with this call, hence the copy.
        std::memcpy(state.tree_area + used, argv[k], len);
        vec[1 + stored] = state.tree_area + used;
        used += len;
        stored++;
    }
    // The null and the count are written even when some tops were dropped, so the vector stays
    // consistent. A tree command without names leaves an empty list, and the next redraw shows
    // nothing.
    vec[1 + stored] = nullptr;
    *draw_count(gedp) = static_cast<int>(stored);
    state.anim_pending = true;
    return all_fit ? 0 : -1;
}

int cm_clean(struct ged *gedp, fastf_t *, fastf_t *, int, const char **) {
    db_free_anim(gedp->dbip);
    state.anim_pending = false;
    return 0;
}

// The visible range of view space runs from -1 to 1 on each axis, with the eye at (0, 0, 1). The
// matrix must be current: the end handler calls zv_update after changing the view and before
// coming here.
void view_to_model(struct zview *v, point_t out, fastf_t x, fastf_t y, fastf_t z) {
    const point_t in = {x, y, z};
    MAT4X3PNT(out, v->gv_view2model, in);
}

int cm_end(struct ged *gedp, fastf_t *eye, fastf_t *rot, int, const char **) {
    // Frames outside the range count as successes and leave view and eye path alone: with -D 10
    // and -K 20, frames 10 to 20 are shown. Their other commands have still run, so eye, rotation
    // and animations carry over.
    if (state.curframe < state.desiredframe) return 0;
    if (state.finalframe && state.curframe > state.finalframe) return 0;
    struct zview *v = gedp->ged_current_view;
    // Checked before the first append, so a frame with an unusable view adds no point to the path.
    if (!view_invertible(rot, eye, v->gv_scale)) return -1;

    // The eye path: a move to the first eye point, draws to the later ones.
    struct zu_list *chain = &state.eye_block->head[0];
    zv_vlist_append(state.eye_block->free_vlist_hd, chain, eye,
                    ZU_LIST_IS_EMPTY(chain) ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);

    MAT_COPY(v->gv_rotation, rot);
    // The view is centred on the eye for the moment, so that the offsets used for the ticks and
    // the final centre are measured from the eye.
    MAT_DELTAS(v->gv_center, -eye[X], -eye[Y], -eye[Z]);
    zv_update(v);

    // Two ticks at the eye.
    point_t tick;
    // The offset is a share of half the view size: a viewsize of 200 has a scale of 100, which
    // puts the end of the tick 5 units from the eye.
    view_to_model(v, tick, 0.05, 0, 0);
    zv_vlist_append(state.eye_block->free_vlist_hd, chain, tick, ZV_VLIST_LINE_DRAW);
    zv_vlist_append(state.eye_block->free_vlist_hd, chain, eye, ZV_VLIST_LINE_MOVE);
    view_to_model(v, tick, 0, 0.05, 0);
    zv_vlist_append(state.eye_block->free_vlist_hd, chain, tick, ZV_VLIST_LINE_DRAW);
    // Moving back to the eye leaves the pen there, so the next frame's line starts at this eye
    // point and not at the end of a tick.
    zv_vlist_append(state.eye_block->free_vlist_hd, chain, eye, ZV_VLIST_LINE_MOVE);

    // The centre half the view size in front of the eye.
    point_t centre;
    view_to_model(v, centre, 0, 0, -1);
    // The centre is a newly computed point, so it is checked again before it goes into the view.
    // With a viewsize of 200 it lies 100 units ahead, which puts the eye at (0, 0, 1) in view
    // space.
    if (!view_invertible(rot, centre, v->gv_scale)) return -1;
    MAT_DELTAS(v->gv_center, -centre[X], -centre[Y], -centre[Z]);
    zv_update(v);

    // Old geometry is cleared before the paths are drawn again with the current animations. The
    // vector is passed from its second entry, past the word "tree", which the count leaves out as
    // well.
    if (state.anim_pending) {
        run_inner(gedp, {"zap"});
        char **vec = draw_vector(gedp);
        ged_draw_paths(gedp, *draw_count(gedp), const_cast<const char **>(vec + 1), state.kind,
                       nullptr);
    }
    // Needed for frames without animation too, where only the view has moved.
    ged_refresh_cb(gedp);

    // The wait ends after the delay or as soon as standard input has something to read. A delay of
    // 1.5 splits into 1 second and 500000 microseconds.
    if (state.delay > 0) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        struct timeval tv;
        tv.tv_sec = static_cast<long>(state.delay);
        tv.tv_usec = static_cast<long>((state.delay - tv.tv_sec) * 1e6);
        select(1, &fds, nullptr, nullptr, &tv);
    }
    return 0;
}

void print_options(struct ged *gedp, int c) {
    zu_vls_printf(gedp->ged_result, "option '%c' unknown\n", c);
    zu_vls_printf(gedp->ged_result, "        -d#     inter-frame delay\n");
    zu_vls_printf(gedp->ged_result, "        -e      overlay plot of eye path\n");
    zu_vls_printf(gedp->ged_result, "        -v      polygon rendering (visual)\n");
    zu_vls_printf(gedp->ged_result, "        -D#     desired starting frame\n");
    zu_vls_printf(gedp->ged_result, "        -K#     final frame\n");
    zu_vls_printf(gedp->ged_result,
                  "        -o image_name.ext     output frame to file typed by extension(defaults "
                  "to PIX)\n");
}

}  // namespace

// Unlike the table of loadview, this one gives start, anim, tree and clean real handlers, and it
// refuses multiview.
const struct ged_script_cmd ged_preview_cmdtab[] = {
    {"start", "frame number", "start a new frame", cm_start, 2, 2},
    {"viewsize", "size in mm", "set view size", cm_viewsize, 2, 2},
    {"eye_pt", "xyz of eye", "set eye point", cm_eyept, 4, 4},
    {"lookat_pt", "x y z [yflip]", "set eye look direction, in X-Y plane", cm_lookat_pt, 4, 5},
    {"orientation", "quaternion", "set view direction from quaternion", cm_orientation, 5, 5},
    {"viewrot", "4x4 matrix", "set view direction from matrix", cm_vrot, 17, 17},
    {"end", "", "end of frame setup, begin raytrace", cm_end, 1, 1},
    {"multiview", "", "produce stock set of views", cm_fail, 1, 1},
    {"anim", "path type args", "specify articulation animation", cm_anim, 4, kAnyCount},
    {"tree", "treetop(s)", "specify alternate list of tree tops", cm_tree, 1, kAnyCount},
    {"clean", "", "clean articulation from previous frame", cm_clean, 1, 1},
    {"set", "", "show or set parameters", cm_fail, 1, kAnyCount},
    {"ae", "azim elev", "specify view as azim and elev, in degrees", cm_null, 3, 3},
    {"opt", "-flags", "set flags, like on command line", cm_null, 2, kAnyCount},
    {nullptr, nullptr, nullptr, nullptr, 0, 0}};

int ged_preview_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage =
        "[-v] [-e] [-o image_name.ext]  [-d sec_delay] [-D start frame] [-K last frame] "
        "rt_script_file";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", "preview", usage);
        return GED_ERROR;
    }
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }

    // The state outlives the call, so options of an earlier preview have to be reset before
    // parsing.
    state.delay = 0;
    state.kind = 1;
    state.desiredframe = 0;
    state.finalframe = 0;
    state.eye_path = false;
    state.image_name.clear();
    // The option scanner keeps its position in a global, which has to go back to the first
    // argument.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "d:evD:K:o:")) != -1) {
        switch (c) {
            case 'd':
                state.delay = std::atof(zu_optarg);
                break;
            case 'D':
                state.desiredframe = frame_number(std::atof(zu_optarg));
                break;
            case 'K':
                state.finalframe = frame_number(std::atof(zu_optarg));
                break;
            case 'e':
                state.eye_path = true;
                break;
            case 'v':
                state.kind = 3;
                break;
            case 'o':
                state.image_name = zu_optarg;
                break;
            default:
                print_options(gedp, zu_optopt ? zu_optopt : c);
                return GED_ERROR;
        }
    }
    if (zu_optind >= argc) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    const char *script = argv[zu_optind];
    FILE *fp = std::fopen(script, "r");
    if (!fp) {
        std::perror(script);
        return GED_ERROR;
    }

    // The drawing vector: "tree", the drawn paths, room for the script's tops, a null.
    const size_t drawn = ged_who_argc(gedp);
    // With 2 drawn paths and only the script name left in argv this is 2 + 1 + 3 = 6. The size is
    // fixed here, and it limits how many tops a tree command can store.
    const size_t capacity = drawn + static_cast<size_t>(argc - zu_optind) + 3;
    auto **vec = static_cast<char **>(zu_calloc(capacity, sizeof(char *), "preview draw vector"));
    vec[0] = const_cast<char *>("tree");
    const int stored = ged_who_argv(gedp, vec + 1, const_cast<const char **>(vec + capacity - 1));
    // A tree command overwrites entries of vec with pointers into the static text area. This
    // second list remembers the allocated strings, so that exactly those are freed at the end.
    std::vector<char *> owned(vec + 1, vec + 1 + stored);
    // The table gets the address of this variable and the tree handler changes it through that
    // address, so it has to live until the table is restored.
    int count = stored;
    state.vec_capacity = capacity - 1;
    for (size_t k = 0; k < capacity && vec[k]; k++) zu_vls_printf(gedp->ged_result, "%s ", vec[k]);
    zu_vls_printf(gedp->ged_result, "\n");

    state.eye_block = zv_vlblock_init(&rt_vlfree, 32);
    zu_vls_printf(gedp->ged_result, "eyepoint at (0, 0, 1) viewspace\n");

    struct zu_ptbl saved;
    zu_ptbl_init(&saved, 8, "preview saved args");
    // The table is borrowed for the playback: its entries are set aside, then the count and the
    // vector go in, in the order the two accessors expect.
    for (int64_t k = 0; k < gedp->ged_saved_rt_args.count; k++)
        zu_ptbl_ins(&saved, ZU_PTBL_GET(&gedp->ged_saved_rt_args, k));
    zu_ptbl_reset(&gedp->ged_saved_rt_args);
    zu_ptbl_ins(&gedp->ged_saved_rt_args, &count);
    zu_ptbl_ins(&gedp->ged_saved_rt_args, vec);

    struct zview *v = gedp->ged_current_view;
    fastf_t *eye = gedp->i->ged_script_eye;
    fastf_t *rot = gedp->i->ged_script_rot;
    // The script starts from the view's own rotation and eye, so a script that sets neither keeps
    // them.
    MAT_COPY(rot, v->gv_rotation);
    view_to_model(v, eye, 0, 0, 1);

    std::string base, ext;
    if (!state.image_name.empty()) {
        // "out.png" splits into "out" and ".png", and frame 7 is saved as out00007.png. Without a
        // dot the whole name is the base and ext stays empty.
        const size_t dot = state.image_name.rfind('.');
        base = state.image_name.substr(0, dot);
        if (dot != std::string::npos) ext = state.image_name.substr(dot);
    }

    char *cmd;
    while ((cmd = rt_read_cmd(fp)) != nullptr) {
        if (cmd[0] == '!') {
            const bool outside = state.curframe < state.desiredframe ||
                                 (state.finalframe && state.curframe > state.finalframe);
            if (outside) {
                // The continue bypasses the release at the end of the loop, so the command is
                // freed here.
                zu_free(cmd, "rt_read_cmd command");
                continue;
            }
        }
        // A failure is reported and playback goes on with the next command.
        if (ged_do_cmd(gedp, eye, rot, cmd, ged_preview_cmdtab) < 0)
            zu_vls_printf(gedp->ged_result, "command failed: %s\n", cmd);
        // Only frames that were shown are saved: an image of a skipped frame would carry its
        // number without showing it.
        const bool in_range = state.curframe >= state.desiredframe &&
                              !(state.finalframe && state.curframe > state.finalframe);
        // The end command has already run at this point, so the display shows the frame that is
        // about to be grabbed.
        if (std::strncmp(cmd, "end", 3) == 0 && !state.image_name.empty() && in_range) {
            char name[4096];
            std::snprintf(name, sizeof(name), "%s%05d%s", base.c_str(), state.curframe,
                          ext.c_str());
            run_inner(gedp, {"screengrab", name});
        }
        zu_free(cmd, "rt_read_cmd command");
    }
    std::fclose(fp);

    // The collected path becomes scene geometry before the block that holds it is freed, through
    // whichever drawing interface is in use.
    if (state.eye_path) {
        if (gedp->ged_new_draw)
            zv_vlblock_obj(state.eye_block, v, "preview::eye_path");
        else
            _ged_cvt_vlblock_to_solids(gedp, state.eye_block, "EYE_PATH", 0);
    }
    zv_vlblock_free(state.eye_block);
    state.eye_block = nullptr;
    // Drops animations the script left behind, so that they do not carry over to later use of the
    // database.
    db_free_anim(gedp->dbip);

    // Restored before the vector is freed and count goes out of scope; otherwise the table would
    // keep pointers to both.
    zu_ptbl_reset(&gedp->ged_saved_rt_args);
    for (int64_t k = 0; k < saved.count; k++)
        zu_ptbl_ins(&gedp->ged_saved_rt_args, ZU_PTBL_GET(&saved, k));
    zu_ptbl_free(&saved);
    // The strings are released one by one from the remembered list, then the array. The word
    // "tree" is a literal and the script's tops are static, so neither is freed.
    for (char *s : owned) zu_free(s, "who path");
    zu_free(vec, "preview draw vector");
    return GED_OK;
}

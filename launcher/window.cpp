// The launcher's window: one row per program, a status line and the alerts, in Tk. Finding a
// display runs on a worker thread, which answers into the Tk event loop; every change to the
// window and the start of the program happen on the main thread.
#include "launcher.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tcl.h>
#include <tk.h>

namespace launcher {

namespace {

// The launcher's window state: the counterpart of the application delegate.
struct LauncherWindow {
    // Belongs to the main thread: the worker never receives it, since a Tcl interpreter may be
    // used only from the thread that created it.
    Tcl_Interp *interp = nullptr;
    // Where the worker queues its answer, and which event loop it wakes.
    Tcl_ThreadId main_thread{};
    std::vector<Target> targets;
    // Filled by build_window in the order of targets; set_buttons_enabled reads both vectors with
    // the same index, so they must stay equally long.
    std::vector<std::string> button_paths;  // one per target, by index
    std::vector<std::string> forwarded_arguments;
    // Empty when no program was asked for; did_finish_launching then does nothing.
    std::string requested_target;
};

// Points at the record on run_window's stack while the main loop runs and is null otherwise. Tcl
// callbacks reach the window through it.
LauncherWindow *g_window = nullptr;

// Runs one Tcl command whose words are given apart, so that no text is read as script.
int eval_words(Tcl_Interp *interp, const std::vector<std::string> &words)
{
    std::vector<Tcl_Obj *> objs;
    for (const std::string &w : words) {
        Tcl_Obj *o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
        // A new Tcl object starts with a reference count of zero. The reference taken here keeps
        // each word alive during the evaluation, and the loop after it gives the reference back
        // whether the command succeeded or not.
        Tcl_IncrRefCount(o);
        objs.push_back(o);
    }
    const int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
    return rc;
}

// The label .c.status is tied to this global variable by -textvariable, so writing the variable is
// all it takes to change the text.
void set_status(LauncherWindow &w, const std::string &text)
{
    Tcl_SetVar(w.interp, "launcher_status", text.c_str(), TCL_GLOBAL_ONLY);
}

void set_buttons_enabled(LauncherWindow &w, bool flag)
{
    for (size_t i = 0; i < w.targets.size(); i++) {
        // Passing true does not enable every button: a target whose executable is not found stays
        // disabled. The look-up is repeated on each call.
        const bool on = flag && executable_for_target(w.targets[i]).has_value();
        eval_words(w.interp, {w.button_paths[i], "configure", "-state", on ? "normal" : "disabled"});
    }
}

void show_error(LauncherWindow &w, const std::string &title, const std::string &message)
{
    eval_words(w.interp, {"raise", "."});
    // tk_messageBox returns only once the user has answered, so display_found restores the buttons
    // and the status before it calls this.
    eval_words(w.interp, {"tk_messageBox", "-parent", ".", "-icon", "error", "-type", "ok", "-title",
                          title, "-message", title, "-detail", message});
}

// The worker thread's answer: the display found, for the target it was looked for.
struct DisplayEvent {
    // Must stay the first member: Tcl hands back a Tcl_Event pointer, which display_found casts to
    // the whole record. Tcl also frees the record as raw memory without running destructors, hence
    // the plain array for the display instead of a std::string.
    Tcl_Event header;
    size_t target_index;
    bool has_display;
    char display[256];
};

// Runs on the main thread when the event loop reaches the worker's event. Returning 1 tells Tcl
// that the event is dealt with and may be freed; 0 would leave it in the queue to be offered
// again, so every path returns 1.
int display_found(Tcl_Event *ev, int /*flags*/)
{
    auto *e = reinterpret_cast<DisplayEvent *>(ev);
    LauncherWindow *w = g_window;
    if (!w) return 1;
    const Target &target = w->targets[e->target_index];
    std::optional<std::string> display;
    if (e->has_display) display = std::string(e->display);
    // A target that needs no X11 passes this test without a display, and execute_target then
    // receives an empty optional.
    if (target.needs_x11 && (!display || display->empty())) {
        set_buttons_enabled(*w, true);
        set_status(*w, kNoDisplayStatus);
        show_error(*w, kNoDisplayTitle, kNoDisplayMessage);
        return 1;
    }
    // Any return from execute_target is handled as a failure, with the result read as an errno
    // value. The lines below therefore have no success branch; they make the window usable again
    // and report the error.
    const int err = execute_target(target, w->forwarded_arguments, display);
    set_buttons_enabled(*w, true);
    set_status(*w, "The selected application could not be started.");
    show_error(*w, "Unable to launch", target.title + " could not be started: " + strerror(err));
    return 1;
}

// First half of a start: checks the target, locks the buttons and returns at once, so the window
// keeps responding. The second half is display_found, which runs when the worker's event arrives.
void launch_target(LauncherWindow &w, size_t index)
{
    const Target &target = w.targets[index];
    if (!executable_for_target(target)) {
        set_status(w, target.title + " is not included in this build.");
        return;
    }
    // Stays in force until display_found enables the buttons again, so a second press cannot start
    // another worker meanwhile.
    set_buttons_enabled(w, false);
    set_status(w, target.needs_x11 ? "Finding an X11 display for " + target.title + "\u2026"
                                   : "Starting " + target.title + "\u2026");
    // The worker gets copies of three plain values and no reference to the window, so it shares
    // neither the vectors nor the interpreter with the main thread.
    const bool needs_x11 = target.needs_x11;
    const Tcl_ThreadId main_thread = w.main_thread;
    std::thread([index, needs_x11, main_thread] {
        std::optional<std::string> display;
        if (needs_x11) display = start_xquartz();
        // Tcl releases a queued event with its own ckfree, so the memory has to come from ckalloc
        // and not from new.
        auto *ev = reinterpret_cast<DisplayEvent *>(ckalloc(sizeof(DisplayEvent)));
        memset(ev, 0, sizeof *ev);
        ev->header.proc = display_found;
        ev->target_index = index;
        // A display of 255 characters just fits with its terminator. One of 256 clears the flag,
        // and display_found treats that like no display at all.
        ev->has_display = display && display->size() < sizeof ev->display;
        if (ev->has_display) memcpy(ev->display, display->c_str(), display->size() + 1);
        // From here the event belongs to Tcl and the worker must not touch it again.
        Tcl_ThreadQueueEvent(main_thread, &ev->header, TCL_QUEUE_TAIL);
        // Queueing alone does not wake a loop that is blocked waiting for input; the alert does,
        // and it comes second so that the event is already there.
        Tcl_ThreadAlert(main_thread);
    }).detach();
}

int target_pressed_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int index = -1;
    // The index arrives as a Tcl word. It is tested for a negative value before the cast, because
    // -1 as size_t would become a huge number.
    if (objc != 2 || Tcl_GetIntFromObj(interp, objv[1], &index) != TCL_OK || !g_window ||
        index < 0 || static_cast<size_t>(index) >= g_window->targets.size())
        return TCL_ERROR;
    launch_target(*g_window, static_cast<size_t>(index));
    return TCL_OK;
}

// After the window is up: a program asked for on the command line is started, or its name is
// refused; the window stays open either way.
void did_finish_launching(ClientData)
{
    LauncherWindow &w = *g_window;
    if (w.requested_target.empty()) return;
    const auto target = target_with_identifier(w.requested_target);
    if (!target) {
        show_error(w, "Unknown workspace",
                   "\u201c" + w.requested_target +
                       "\u201d is not a Zarvik workspace. Choose kedra, fendle, or ondrel.");
        return;
    }
    // launch_target works on a row number, so the identifier is matched back to its position in
    // the list.
    for (size_t i = 0; i < w.targets.size(); i++)
        if (w.targets[i].identifier == target->identifier) launch_target(w, i);
}

// The fixed part of the window; the texts that vary come in through variables.
constexpr const char *kLayout = R"TCL(
wm title . $launcher_title
wm geometry . 560x340
wm resizable . 0 0
frame .c
place .c -x 28 -y 24 -width 504
frame .c.head
frame .c.head.icon -width 72 -height 72
pack propagate .c.head.icon 0
frame .c.head.text
label .c.head.text.title -text $launcher_title -font {TkDefaultFont 24 bold} -anchor w
label .c.head.text.sub -text "Choose a workspace" -font {TkDefaultFont 14} -fg gray40 -anchor w
pack .c.head.text.title .c.head.text.sub -side top -anchor w -pady 2
pack .c.head.icon -side left
pack .c.head.text -side left -padx 16
pack .c.head -side top -anchor w -pady {0 7}
label .c.status -textvariable launcher_status -font {TkDefaultFont 12} -fg gray40 -anchor w
)TCL";

void build_window(LauncherWindow &w)
{
    Tcl_Interp *interp = w.interp;
    // Both variables are set before the layout is evaluated, because the script substitutes
    // $launcher_title at that moment.
    Tcl_SetVar(interp, "launcher_status", "Select an application to begin.", TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "launcher_title", "Zarvik", TCL_GLOBAL_ONLY);
    if (Tcl_Eval(interp, kLayout) != TCL_OK)
        fprintf(stderr, "launcher: %s\n", Tcl_GetStringResult(interp));

    const std::string icon = resources_path() + "/share/icons/zarvik.png";
    struct stat st;
    // The icon is optional: without it the 72 x 72 frame stays empty and the layout does not
    // shift. As examples of the scaling, a 512 pixel image gives (512 + 71) / 72 = 8 and is shown
    // at 64, while a 30 pixel image gives 72 / 30 = 2 and is shown at 60.
    if (stat(icon.c_str(), &st) == 0 &&
        eval_words(interp, {"image", "create", "photo", "launcher_icon_full", "-file", icon}) ==
            TCL_OK) {
        // Scaled down by a whole factor to fit 72 x 72, or up when it is smaller.
        Tcl_Eval(interp,
                 "set _w [image width launcher_icon_full]; set _h [image height launcher_icon_full]\n"
                 "set _m [expr {max($_w, $_h, 1)}]\n"
                 "image create photo launcher_icon\n"
                 "if {$_m > 72} {launcher_icon copy launcher_icon_full -subsample [expr {($_m + 71) / 72}]"
                 "} else {launcher_icon copy launcher_icon_full -zoom [expr {max(1, 72 / $_m)}]}\n"
                 "label .c.head.icon.img -image launcher_icon -bd 0\n"
                 "pack .c.head.icon.img -expand 1\n"
                 "wm iconphoto . launcher_icon_full\n");
    }

    for (size_t i = 0; i < w.targets.size(); i++) {
        const Target &t = w.targets[i];
        const bool available = executable_for_target(t).has_value();
        const std::string row = ".c.row" + std::to_string(i);
        const std::string holder = row + ".bf";
        const std::string button = holder + ".b";
        eval_words(interp, {"frame", row});
        eval_words(interp, {"frame", holder, "-width", "132", "-height", "38"});
        // With propagation off the frame keeps its 132 x 38 pixels whatever the title's length, so
        // all buttons come out the same size.
        eval_words(interp, {"pack", "propagate", holder, "0"});
        // The -command value is a script that Tk evaluates on a press, so it is put together only
        // from a fixed name and a number, such as "launcher_target_pressed 1" for the second row.
        eval_words(interp, {"button", button, "-text", t.title, "-font", "TkDefaultFont 13",
                            "-command", "launcher_target_pressed " + std::to_string(i), "-state",
                            available ? "normal" : "disabled"});
        eval_words(interp, {"pack", button, "-fill", "both", "-expand", "1"});
        const std::string detail =
            available ? t.detail : t.detail + " \u2014 not included in this build";
        eval_words(interp, {"label", row + ".detail", "-text", detail, "-font", "TkDefaultFont 13",
                            "-fg", available ? "black" : "gray40", "-anchor", "w", "-justify",
                            "left", "-wraplength", "340"});
        eval_words(interp, {"pack", holder, "-side", "left"});
        eval_words(interp, {"pack", row + ".detail", "-side", "left", "-padx", "16"});
        eval_words(interp, {"pack", row, "-side", "top", "-anchor", "w", "-pady", "7"});
        w.button_paths.push_back(button);
        // Return presses the first row's button. Tk ignores invoke on a disabled button, so the
        // key does nothing while a start is under way.
        if (i == 0 && available) eval_words(interp, {"bind", ".", "<Return>", button + " invoke"});
    }
    // The label was created by the layout script but is packed only now, since pack places widgets
    // in the order of the calls and the status belongs below the rows.
    eval_words(interp, {"pack", ".c.status", "-side", "top", "-anchor", "w", "-pady", "7"});
    // Centres the 560 x 340 window: on a 1920 x 1080 screen it goes to +680+370.
    Tcl_Eval(interp, "update idletasks\n"
                     "wm geometry . +[expr {([winfo screenwidth .] - 560) / 2}]"
                     "+[expr {([winfo screenheight .] - 340) / 2}]\n"
                     "raise .\nfocus -force .\n");
}

}  // namespace

int run_window(const std::string &display, const std::vector<std::string> &forwarded,
               const std::string &requested)
{
    Tcl_FindExecutable("launcher");
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Tk opens the display that was found, whatever DISPLAY says; the started program's
    // environment is set apart from this.
    Tcl_Obj *argv = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj("-display", -1));
    Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj(display.c_str(), -1));
    // Tk_Init takes its options from the global argv, so these variables have to be set before it
    // runs.
    Tcl_SetVar2Ex(interp, "argv", nullptr, argv, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(2), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", "launcher", TCL_GLOBAL_ONLY);
    // Read before Tk_Init, which changes DISPLAY, and copied into a string because the pointer
    // from getenv need not outlive such a change.
    const char *env_display = getenv("DISPLAY");
    const std::optional<std::string> own_display =
        env_display ? std::optional<std::string>(env_display) : std::nullopt;
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        fprintf(stderr, "%s\n%s\n", kNoDisplayStatus, Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return 1;
    }
    // Tk puts the display it opened into DISPLAY; the programs started from here get the
    // launcher's own value unless they need a display.
    if (own_display) Tcl_SetVar2(interp, "env", "DISPLAY", own_display->c_str(), TCL_GLOBAL_ONLY);
    else Tcl_UnsetVar2(interp, "env", "DISPLAY", TCL_GLOBAL_ONLY);

    LauncherWindow w;
    w.interp = interp;
    w.main_thread = Tcl_GetCurrentThread();
    w.targets = launch_targets();
    w.forwarded_arguments = forwarded;
    w.requested_target = requested;
    // Set before the command and the idle callback are registered, as both go through this
    // pointer.
    g_window = &w;
    Tcl_CreateObjCommand(interp, "launcher_target_pressed", target_pressed_cmd, nullptr, nullptr);
    build_window(w);
    // Registered only after build_window, whose "update idletasks" would otherwise run it before
    // the window is complete.
    Tcl_DoWhenIdle(did_finish_launching, nullptr);
    // Closing the window quits the launcher.
    Tk_MainLoop();
    // An event handled after this point finds null and is dropped by display_found.
    g_window = nullptr;
    return 0;
}

}  // namespace launcher

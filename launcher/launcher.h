#pragma once
// The launcher: starts one of the family's interactive programs (the editors kedra and fendle, the
// viewer Ondrel) from the installation it lives in, after making sure an X11 display answers for
// the programs that need one. Its logic is here, apart from the Tk window (window.cpp).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct Target {
    std::string identifier;          // the name on the command line
    std::string title;               // the button title and the name in messages
    std::string detail;              // one line of description
    std::vector<std::string> paths;  // candidates below the installation root, tried in order
    bool needs_x11;                  // whether the program needs an X11 display
};

/// The three programs, in table order; a target's position is its index.
std::vector<Target> launch_targets();

/// The installation root: the folder above the one holding the launcher's own executable
/// (read from /proc/self/exe), or the empty text when that cannot be read.
std::string resources_path();

/// The first of the target's paths, below the installation root, that names an executable file.
std::optional<std::string> executable_for_target(const Target &target);

/// The first target whose identifier equals `name` ignoring letter case.
std::optional<Target> target_with_identifier(const std::string &name);

/// Prints "identifier\tavailable|unavailable\tpath|-" for every target to standard output.
void print_target_list();

/// Whether an X11 display answers: /usr/bin/xdpyinfo -display NAME exits with status 0.
bool display_is_ready(const std::string &display);

/// The program's standard output with white space trimmed at both ends, when it exits with 0.
std::optional<std::string> task_output(const std::string &program,
                                       const std::vector<std::string> &arguments);

/// The first display of the socket folder's entries named "X<digits>" that `accept` takes, as
/// ":<digits>", in the order the folder lists them.
std::optional<std::string> display_from_sockets(const std::string &folder,
                                                const std::function<bool(const std::string &)> &accept);

/// A display that answers: DISPLAY when accepted, else the first accepted socket of
/// /tmp/.X11-unix.
std::optional<std::string> ready_display();

/// A display that answers. No X server is started here: it is `ready_display`.
std::optional<std::string> start_xquartz();

/// Sets ZARVIK_ROOT, PATH and (when a display is given) DISPLAY for the program to start.
void configure_environment(const std::optional<std::string> &display);

/// Replaces the process with the target's program; returns an error number only on failure.
int execute_target(const Target &target, const std::vector<std::string> &arguments,
                   const std::optional<std::string> &display);

/// Shows the window (window.cpp) on `display`; returns the exit status when it closes.
int run_window(const std::string &display, const std::vector<std::string> &forwarded,
               const std::string &requested);

/// The program's entry: the command line, then the window or a direct start.
int launcher_main(int argc, char **argv);

// Texts shared by the window and the start without a window.
inline constexpr const char *kNoDisplayStatus = "No X11 display could be found.";
inline constexpr const char *kNoDisplayTitle = "X11 display required";
inline constexpr const char *kNoDisplayMessage =
    "Start an X server or set DISPLAY, then open Zarvik again.";

}  // namespace launcher

// The launcher program: starts the family's programs from its installation, from its window or
// its command line.
#include "launcher.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace launcher {

int launcher_main(int argc, char **argv)
{
    std::vector<std::string> forwarded;
    std::string requested;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Acts as soon as the scan reaches it, so later arguments are not looked at: a nameless
        // --launcher-app after it raises no error.
        if (arg == "--launcher-list") {
            print_target_list();
            return 0;
        }
        if (arg == "--launcher-app") {
            if (i + 1 >= argc) {
                fputs("--launcher-app requires kedra, fendle, or ondrel\n", stderr);
                return 2;
            }
            // Takes the next word whatever it is, even one that looks like an option, and steps
            // over it so that it is not forwarded. When the option is repeated, the last name
            // wins.
            requested = argv[++i];
            continue;
        }
        forwarded.push_back(arg);
    }

    // The requested name goes to the window unchecked; the lookup below serves only the start
    // without a display.
    if (const auto display = ready_display()) return run_window(*display, forwarded, requested);

    // No display, so no window: only a program that needs none can start.
    if (requested.empty()) {
        fprintf(stderr, "%s\n", kNoDisplayStatus);
        return 1;
    }
    const auto target = target_with_identifier(requested);
    if (!target) {
        fprintf(stderr, "\u201c%s\u201d is not a Zarvik workspace. Choose kedra, fendle, or ondrel.\n",
                requested.c_str());
        return 1;
    }
    if (!executable_for_target(*target)) {
        fprintf(stderr, "%s is not included in this build.\n", target->title.c_str());
        return 1;
    }
    if (target->needs_x11) {
        fprintf(stderr, "%s\n", kNoDisplayStatus);
        return 1;
    }
    // Coming back from this call already means failure, so the result is an error number for
    // strerror and the exit status is 1.
    const int err = execute_target(*target, forwarded, std::nullopt);
    fprintf(stderr, "%s could not be started: %s\n", target->title.c_str(), strerror(err));
    return 1;
}

}  // namespace launcher

int main(int argc, char **argv)
{
    return launcher::launcher_main(argc, argv);
}

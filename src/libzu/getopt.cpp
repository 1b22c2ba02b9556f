// The single-letter option scanner and its process-wide state (one scan at a time, no lock).

#include <zu/getopt.h>

#include <cstdio>
#include <cstring>

extern "C" {
ZU_EXPORT int zu_optind = 1;
ZU_EXPORT char *zu_optarg = nullptr;
ZU_EXPORT int zu_optopt = 0;
ZU_EXPORT int zu_opterr = 1;
}

namespace {

// Where the scan stands inside the current group of letters.
const char *scan_position = "";

void complain(char *const argv[], const char *what, int c) {
    if (zu_opterr) fprintf(stderr, "%s: %s -- %c\n", (argv && argv[0]) ? argv[0] : "", what, c);
}

// Whether the element can serve as an option's argument: it exists and is not "-" followed by
// a character of the option string ("-" alone counts as such).
bool usable_argument(int argc, char *const argv[], const char *optstring) {
    if (zu_optind >= argc || !argv[zu_optind]) return false;
    const char *e = argv[zu_optind];
    if (e[0] != '-') return true;
    return e[1] != '\0' && !strchr(optstring, e[1]);
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_getopt(int argc, char *const argv[], const char *optstring) {
    if (!argv || !optstring) return -1;
    if (*scan_position == '\0') {
        // Start a new element
        const char *e = (zu_optind >= 0 && zu_optind < argc) ? argv[zu_optind] : nullptr;
        if (!e || e[0] != '-') {
            scan_position = "";
            return -1;
        }
        if (e[1] == '-') {
            ++zu_optind;
            scan_position = "";
            return -1;
        }
        if (e[1] == '\0') {
            scan_position = "";
            return -1;
        }
        scan_position = e + 1;
    }

    zu_optopt = static_cast<unsigned char>(*scan_position++);
    const char *letter_entry = (zu_optopt == ':') ? nullptr : strchr(optstring, zu_optopt);
    if (!letter_entry) {
        ++zu_optind;
        scan_position = "";
        complain(argv, "illegal option", zu_optopt);
        return '?';
    }

    if (letter_entry[1] != ':') {
        // A flag
        zu_optarg = nullptr;
        if (*scan_position == '\0') {
            // The element is finished: keep no pointer into it, as the caller may release
            // its vector before the next scan.
            ++zu_optind;
            scan_position = "";
        }
        return zu_optopt;
    }

    bool optional = letter_entry[2] == ':';
    ++zu_optind;  // past the option's element
    if (*scan_position != '\0') {
        zu_optarg = const_cast<char *>(scan_position);
    } else if (usable_argument(argc, argv, optstring)) {
        zu_optarg = argv[zu_optind++];
    } else {
        zu_optarg = nullptr;
        scan_position = "";
        if (optional) return zu_optopt;
        complain(argv, "option requires an argument", zu_optopt);
        return '?';
    }
    scan_position = "";
    return zu_optopt;
}

}  // extern "C"

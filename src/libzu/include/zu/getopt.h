#pragma once
// A classic single-letter option scanner with process-wide state.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Index of the next element of argv to scan; starts at 1, reset to 1 by the caller to rescan.
extern ZU_EXPORT int zu_optind;
// The argument of the option just returned, or null.
extern ZU_EXPORT char *zu_optarg;
// The option character just examined.
extern ZU_EXPORT int zu_optopt;
// Non-zero (the default) lets zu_getopt write its messages to standard error.
extern ZU_EXPORT int zu_opterr;

// Returns the next option character of argv as described by optstring ("a" flag, "b:" with an
// argument, "c::" with an optional one), '?' for an error, or -1 at the end of the options.
ZU_EXPORT int zu_getopt(int argc, char *const argv[], const char *optstring);

ZU_EXTERN_C_END

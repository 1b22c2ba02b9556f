#pragma once
// The process's mapped size, for tests that check that memory goes back to the system.

#include <stdio.h>

// VmSize from /proc/self/status in kB, or 0 where it is not to be had.
inline long vm_size_kb() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmSize: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}

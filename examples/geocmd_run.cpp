// Runs one command of the command library on a database file and prints its result:
//
//     geocmd_run file.g command [arguments ...]
//
// The exit status is 0 when the command succeeded, 1 when it failed, 2 when the database
// cannot be opened or the arguments are missing.

#include <stdio.h>
#include <string.h>

#include <geocmd/ged.h>
#include <zu/vls.h>

int main(int argc, char *argv[]) {
    if (argc < 3) {
        fprintf(stderr, "Usage: %s file.g command [arguments ...]\n", argv[0]);
        return 2;
    }
    struct ged *gedp = ged_open("db", argv[1], 1);
    if (!gedp) {
        fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 2;
    }
    const int ret = vud_odov(gedp, argc - 2, (const char **)(argv + 2));
    const char *text = zu_vls_cstr(gedp->ged_result);
    fputs(text, stdout);
    if (text[0] != '\0' && text[strlen(text) - 1] != '\n') fputc('\n', stdout);
    ged_close(gedp);
    return (ret & GED_ERROR) ? 1 : 0;
}

/* A stand-in for an editor, a terminal emulator or the manual viewer: appends its argument
 * vector, one word per line, and whether its standard output and error are open, to the file
 * that the STUB_RECORD environment variable names, then exits with status 0. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    /* Looked at first: the record file would take the lowest free descriptor. */
    const int out_closed = fcntl(1, F_GETFD) == -1;
    const int err_closed = fcntl(2, F_GETFD) == -1;
    const char *path = getenv("STUB_RECORD");
    if (!path) return 2;
    FILE *fp = fopen(path, "a");
    if (!fp) return 3;
    for (int k = 0; k < argc; k++) fprintf(fp, "%s\n", argv[k]);
    fprintf(fp, "stdout %s\n", out_closed ? "closed" : "open");
    fprintf(fp, "stderr %s\n", err_closed ? "closed" : "open");
    fprintf(fp, "--\n");
    fclose(fp);
    return 0;
}

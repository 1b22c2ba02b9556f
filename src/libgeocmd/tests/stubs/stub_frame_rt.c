/* A stand-in for the ray-trace program that renders frames: appends its argument vector, one
 * word per line and ended by "--", to the file that STUB_RECORD names, writes plenty of text to
 * its standard output and error (a chatty program), then writes width x height x 3 bytes of RGB
 * (from -w and -n) to the path after -o and exits with status 0; the blue of every pixel is 40
 * times the last digit of that path's file name before ".pix", so that frames tell apart. When that path ends in the name
 * that STUB_RT_SKIP gives, it writes no file and exits with status 1; when it ends in the name
 * that STUB_RT_FAIL gives, it writes the whole file and still exits with status 1. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Whether path ends in the name that the environment variable var gives. */
static int names(const char *path, const char *var) {
    const char *name = getenv(var);
    if (!name || !*name) return 0;
    const size_t n = strlen(path), s = strlen(name);
    return n >= s && strcmp(path + n - s, name) == 0;
}

int main(int argc, char **argv) {
    const char *record = getenv("STUB_RECORD");
    if (record) {
        FILE *fp = fopen(record, "a");
        if (fp) {
            for (int k = 0; k < argc; k++) fprintf(fp, "%s\n", argv[k]);
            fprintf(fp, "--\n");
            fclose(fp);
        }
    }
    long width = 0, height = 0;
    const char *out = NULL;
    for (int k = 1; k + 1 < argc; k++) {
        if (strcmp(argv[k], "-w") == 0) width = atol(argv[k + 1]);
        if (strcmp(argv[k], "-n") == 0) height = atol(argv[k + 1]);
        if (strcmp(argv[k], "-o") == 0) out = argv[k + 1];
    }
    /* More than a pipe holds, on both streams. */
    for (int k = 0; k < 4096; k++) {
        fprintf(stdout, "stub frame renderer: row %d of its progress report......\n", k);
        fprintf(stderr, "stub frame renderer: note %d on standard error..........\n", k);
    }
    fflush(stdout);
    fflush(stderr);
    if (!out || width <= 0 || height <= 0) return 2;
    if (names(out, "STUB_RT_SKIP")) return 1;
    const size_t len = strlen(out);
    const unsigned char blue =
        len > 5 && out[len - 5] >= '0' && out[len - 5] <= '9' ? (unsigned char)((out[len - 5] - '0') * 40) : 0;
    FILE *fp = fopen(out, "wb");
    if (!fp) return 3;
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) {
            const unsigned char px[3] = {(unsigned char)(x * 4), (unsigned char)(y * 4), blue};
            fwrite(px, 1, 3, fp);
        }
    if (fclose(fp) != 0) return 4;
    return names(out, "STUB_RT_FAIL") ? 1 : 0;
}

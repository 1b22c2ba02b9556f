/* A stand-in for the family's ray-trace programs. It appends one record to the file that the
 * STUB_RECORD environment variable names, in a single write: its argument vector, one word per
 * line, the line "stdin:", everything read from its standard input, and the line "--". Then,
 * under the base name "rtcheck", it writes an overlap plot (binary UNIX-plot: one yellow colour
 * and two lines, or the colour alone with the argument "--stub-no-overlaps") on its standard
 * output and a report on its standard error (10240 bytes of 'x' with "--stub-big-report"); under any other name it writes "stub out: <name>"
 * and "stub err: <name>" lines. With the arguments "--stub-sleep N" it then waits N seconds
 * (a child that is still running) before it exits with status 0. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *record;
static size_t record_len, record_cap;

static void add(const char *text, size_t n) {
    if (record_len + n + 1 > record_cap) {
        record_cap = (record_len + n + 1) * 2;
        record = realloc(record, record_cap);
        if (!record) exit(4);
    }
    memcpy(record + record_len, text, n);
    record_len += n;
}

static void add_line(const char *text) {
    add(text, strlen(text));
    add("\n", 1);
}

static void put_short(unsigned char *p, int v) {
    p[0] = (unsigned char)(v & 0xff);
    p[1] = (unsigned char)((v >> 8) & 0xff);
}

static void write_plot(int overlaps) {
    unsigned char buf[64];
    size_t n = 0;
    buf[n++] = 'C';
    buf[n++] = 255;
    buf[n++] = 255;
    buf[n++] = 0;
    if (overlaps) {
        static const int lines[2][6] = {{0, 0, 0, 10, 0, 0}, {0, 5, 0, 0, 5, 10}};
        for (int l = 0; l < 2; l++) {
            buf[n++] = 'L';
            for (int k = 0; k < 6; k++, n += 2) put_short(buf + n, lines[l][k]);
        }
    }
    fwrite(buf, 1, n, stdout);
}

int main(int argc, char **argv) {
    int sleep_for = 0, overlaps = 1, big_report = 0;
    for (int k = 0; k < argc; k++) {
        add_line(argv[k]);
        if (strcmp(argv[k], "--stub-sleep") == 0 && k + 1 < argc) sleep_for = atoi(argv[k + 1]);
        if (strcmp(argv[k], "--stub-no-overlaps") == 0) overlaps = 0;
        if (strcmp(argv[k], "--stub-big-report") == 0) big_report = 1;
    }
    add_line("stdin:");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), stdin)) > 0) add(buf, n);
    add_line("--");
    const char *path = getenv("STUB_RECORD");
    if (!path) return 2;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) return 3;
    if (write(fd, record, record_len) != (ssize_t)record_len) return 3;
    close(fd);

    const char *name = strrchr(argv[0], '/');
    name = name ? name + 1 : argv[0];
    if (strcmp(name, "rtcheck") == 0) {
        write_plot(overlaps);
        if (big_report) {
            static char burst[10240];
            memset(burst, 'x', sizeof(burst));
            fwrite(burst, 1, sizeof(burst), stderr);
        } else {
            fprintf(stderr, "rtcheck: %d overlaps\n", overlaps ? 2 : 0);
        }
    } else {
        printf("stub out: %s\n", name);
        fprintf(stderr, "stub err: %s\n", name);
    }
    fflush(stdout);
    fflush(stderr);
    if (sleep_for > 0) sleep((unsigned)sleep_for);
    return 0;
}

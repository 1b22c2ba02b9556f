/* A stand-in for a ray-trace program: copies its standard input to its standard output,
 * writes one line to its standard error and exits with status 0. With the arguments
 * "--sleep N" it first waits N seconds instead (a child that is still running). */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--sleep") == 0) {
        sleep((unsigned)atoi(argv[2]));
        return 0;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), stdin)) > 0) fwrite(buf, 1, n, stdout);
    fprintf(stderr, "stub_rt: done\n");
    return 0;
}

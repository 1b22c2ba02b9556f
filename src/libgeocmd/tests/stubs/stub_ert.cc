// A stand-in for the ray-trace program that ert starts. It appends one record to the file that
// STUB_RECORD names: its argument vector, one word per line, the line "stdin:", its standard
// input and the line "--". Then it opens the framebuffer it was handed (the IPC pair named by
// PKG_ADDR, else the port after -F on this machine) at the -w x -n size and writes its test
// pattern: the two bottom rows in 10, 20, 30 and the pixel (5, 7) in 200, 100, 50. The
// record ends with the session token it was handed ("token:" and ZURODO_TOKEN or "(unset)").

#include <display/fb.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    std::string record;
    std::string port = "0";
    int width = 64, height = 64;
    for (int k = 0; k < argc; k++) {
        record += argv[k];
        record += '\n';
        if (k + 1 < argc && std::strcmp(argv[k], "-F") == 0) port = argv[k + 1];
        if (k + 1 < argc && std::strcmp(argv[k], "-w") == 0) width = std::atoi(argv[k + 1]);
        if (k + 1 < argc && std::strcmp(argv[k], "-n") == 0) height = std::atoi(argv[k + 1]);
    }
    record += "stdin:\n";
    char buf[4096];
    ssize_t n;
    while ((n = read(0, buf, sizeof(buf))) > 0) record.append(buf, static_cast<size_t>(n));
    if (!record.empty() && record.back() != '\n') record += '\n';

    const char *addr = std::getenv("PKG_ADDR");
    const std::string device = addr && *addr ? std::string("ipc:") + addr : "localhost:" + port;
    int status = 0;
    struct fb *f = fb_open(device.c_str(), width, height);
    if (f) {
        unsigned char row[3 * 1024];
        const int w = width < 1024 ? width : 1024;
        for (int x = 0; x < w; x++) {
            row[3 * x] = 10;
            row[3 * x + 1] = 20;
            row[3 * x + 2] = 30;
        }
        fb_write(f, 0, 0, row, static_cast<size_t>(w));
        fb_write(f, 0, 1, row, static_cast<size_t>(w));
        const unsigned char dot[3] = {200, 100, 50};
        fb_write(f, 5, 7, dot, 1);
        fb_close(f);
    } else {
        record += "no framebuffer at " + device + "\n";
        status = 3;
    }
    const char *token = std::getenv("ZURODO_TOKEN");
    record += std::string("token:") + (token ? token : "(unset)") + "\n";
    record += "--\n";
    if (const char *path = std::getenv("STUB_RECORD")) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            if (write(fd, record.data(), record.size()) < 0) status = 4;
            close(fd);
        }
    }
    return status;
}

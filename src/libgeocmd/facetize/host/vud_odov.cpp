// The command host: runs a worker library of the installation in this process. Started as
// "vud_odov <worker> args...", it loads libexec/ged_process/<worker>.so, checks the worker's
// manifest and runs its entry with the words from <worker> on; the exit status is the entry's
// result.
//
// The test build (VUD_ODOV_TEST_HOOKS) also appends its argument vector, one word a line and
// "--" after it, to the file named by STUB_RECORD; with VUD_ODOV_TEST_HANG=<s> it appends a
// byte to the file named by its argument 3 and sleeps s seconds, and with
// VUD_ODOV_TEST_SIGNAL=<n> it raises signal n, before it runs the worker. The method listing
// (argument 2 "--list-methods") is recorded but neither hangs nor raises, so that the hooks reach
// the conversion runs of a command that lists the methods first.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/dl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kProcessMagic = 0x1fa720;

struct process_entry {
    int (*const *main_func)(int argc, const char **argv);
};
struct process_manifest {
    uint64_t magic;
    const process_entry *entry;
};
typedef const process_manifest *(*process_info_func)(void);

#ifdef VUD_ODOV_TEST_HOOKS
void test_hooks(int argc, char **argv) {
    if (const char *path = getenv("STUB_RECORD")) {
        if (FILE *fp = fopen(path, "a")) {
            for (int k = 0; k < argc; k++) fprintf(fp, "%s\n", argv[k]);
            fprintf(fp, "--\n");
            fclose(fp);
        }
    }
    if (argc > 2 && strcmp(argv[2], "--list-methods") == 0) return;
    if (const char *hang = getenv("VUD_ODOV_TEST_HANG")) {
        if (argc > 3) {
            if (FILE *fp = fopen(argv[3], "ab")) {
                fputc('X', fp);
                fclose(fp);
            }
        }
        sleep(static_cast<unsigned>(atoi(hang)));
    }
    if (const char *sig = getenv("VUD_ODOV_TEST_SIGNAL")) raise(atoi(sig));
}
#endif

}  // namespace

int main(int argc, char **argv) {
#ifdef VUD_ODOV_TEST_HOOKS
    test_hooks(argc, argv);
#endif
    if (argc < 2 || !argv[1][0] || strchr(argv[1], '/') || strcmp(argv[1], "..") == 0 ||
        strcmp(argv[1], ".") == 0) {
        fprintf(stderr, "Usage: vud_odov worker [args...]\n");
        return 1;
    }
    const std::string leaf = std::string(argv[1]) + ".so";
    char path[1024] = {0};
    zu_dir(path, sizeof(path), ZU_DIR_LIBEXEC, "ged_process", leaf.c_str(), nullptr);
    if (!path[0] || !zu_dl_path_trusted(path)) {
        fprintf(stderr, "vud_odov: no usable worker %s in the installation\n", argv[1]);
        return 1;
    }
    void *lib = zu_dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = zu_dlerror();
        fprintf(stderr, "vud_odov: cannot load %s: %s\n", path, why ? why : "unknown error");
        return 1;
    }
    auto info = reinterpret_cast<process_info_func>(zu_dlsym(lib, "ged_process_info"));
    const process_manifest *m = info ? info() : nullptr;
    if (!m || m->magic != kProcessMagic || !m->entry || !m->entry->main_func ||
        !*m->entry->main_func) {
        fprintf(stderr, "vud_odov: %s is not a worker of this host\n", path);
        return 1;
    }
    const int ret = (*m->entry->main_func)(argc - 1, const_cast<const char **>(argv + 1));
    fflush(stdout);
    fflush(stderr);
    return ret;
}

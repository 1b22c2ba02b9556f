// geocmd_run: opens an existing database file and runs one command of the command library on
// it, printing the command's result and, when they are not zero, its result flags.
//
//   geocmd_run build/render_demo.g search / -type region
//   geocmd_run build/render_demo.g tree all
//   geocmd_run build/render_demo.g lc -z all

#include <geocmd/ged.h>
#include <zu/vls.h>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s database.g command [arguments...]\n", argv[0]);
        return 2;
    }
    struct ged *gedp = ged_open("db", argv[1], 1);
    if (!gedp) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    std::vector<const char *> words(argv + 2, argv + argc);
    words.push_back(nullptr);
    const int flags = vud_odov(gedp, argc - 2, words.data());
    const char *text = zu_vls_cstr(gedp->ged_result);
    std::fputs(text, stdout);
    if (*text && text[zu_vls_strlen(gedp->ged_result) - 1] != '\n') std::fputc('\n', stdout);
    if (flags) std::printf("flags: %d\n", flags);
    ged_close(gedp);
    return flags & GED_ERROR ? 1 : 0;
}

// geocmd_run: opens an existing database file and runs commands of the command library on it,
// one after the other in one context (commands are separated by the word ";"), printing each
// command's result and, when they are not zero, its result flags.
//
//   geocmd_run build/render_demo.g search / -type region
//   geocmd_run build/render_demo.g tree all
//   geocmd_run build/render_demo.g draw all ";" who

#include <geocmd/ged.h>
#include <zu/vls.h>

#include <cstdio>
#include <cstring>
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
    int failed = 0;
    for (int first = 2; first < argc;) {
        int end = first;
        while (end < argc && std::strcmp(argv[end], ";") != 0) end++;
        std::vector<const char *> words(argv + first, argv + end);
        first = end + 1;
        if (words.empty()) continue;
        words.push_back(nullptr);
        const int flags = vud_odov(gedp, static_cast<int>(words.size()) - 1, words.data());
        const char *text = zu_vls_cstr(gedp->ged_result);
        std::fputs(text, stdout);
        if (*text && text[zu_vls_strlen(gedp->ged_result) - 1] != '\n') std::fputc('\n', stdout);
        if (flags) std::printf("flags: %d\n", flags);
        if (flags & GED_ERROR) failed = 1;
    }
    ged_close(gedp);
    return failed;
}

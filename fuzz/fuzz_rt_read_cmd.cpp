// Fuzz target: arbitrary bytes read as a command file, each command then dispatched through a
// small command table.

#include <tracer/cmd.h>
#include <zu/malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_input.h"

namespace {

// Adds up the lengths of the words, reading each to its terminator, and returns 0 if there was at
// least one character, else 1. A null word counts as empty.
int count_words(int argc, const char **argv) {
    int n = 0;
    for (int i = 0; i < argc; i++) n += argv[i] ? (int)strlen(argv[i]) : 0;
    return n > 0 ? 0 : 1;
}

// The two numbers bound the word count, command name included: "view x y z" is exactly 4 words,
// and -1 leaves "echo" without an upper bound. The null row ends the table.
const struct rt_cmdtab kTable[] = {
    {"view", "x y z", "a view", count_words, 4, 4},
    {"set", "name value", "set one", count_words, 3, 3},
    {"echo", "words...", "any words", count_words, 1, -1},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size == 0) return 0;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp) return 0;
    char *cmd;
    // Each command returned belongs to this loop, which frees it after dispatch.
    while ((cmd = rt_read_cmd(fp)) != nullptr) {
        (void)rt_do_cmd(nullptr, cmd, kTable);
        zu_free(cmd, "fuzz command");
    }
    fclose(fp);
    return 0;
}

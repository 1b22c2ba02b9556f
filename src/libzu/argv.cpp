// Argument vectors: cutting a command text into words in place, and copying and freeing vectors.

#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cctype>
#include <cstring>

namespace {

bool is_space(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// Removes the character at p; the rest of the string moves left by one place.
void remove_char(char *p) {
    memmove(p, p + 1, strlen(p + 1) + 1);
}

// Copies count elements of src to dst, each a labelled duplicate.
void copy_elements(char **dst, const char *const *src, int64_t count) {
    for (int64_t i = 0; i < count; ++i) dst[i] = zu_strdup(src[i]);
}

}  // namespace

extern "C" {

ZU_EXPORT size_t zu_argv_from_string(char *argv[], size_t lim, char *string) {
    if (!argv) zu_bomb("zu_argv_from_string received a null argv\n");
    argv[0] = nullptr;
    if (lim == 0 || !string) return 0;

    char *p = string;
    while (is_space(*p)) *p++ = '\0';
    if (*p == '\0') return 0;

    size_t argc = 0;
    for (;;) {
        // The start of a word; an opening quote is removed and quotes the word
        bool quoted = false;
        if (*p == '"') {
            remove_char(p);
            quoted = true;
        }
        argv[argc++] = p;

        // The word runs up to unquoted white space, a closing quote or the end
        for (;;) {
            if (*p == '\0') break;
            if (*p == '\\') {
                remove_char(p);
                if (*p) ++p;  // the escaped character stays, unexamined
                continue;
            }
            if (*p == '"') {
                if (!quoted) {
                    remove_char(p);
                    quoted = true;
                    continue;
                }
                *p++ = '\0';
                break;
            }
            if (!quoted && is_space(*p)) {
                *p++ = '\0';
                break;
            }
            ++p;
        }

        while (is_space(*p)) *p++ = '\0';
        if (*p == '\0' || argc >= lim) break;
    }
    argv[argc] = nullptr;
    return argc;
}

ZU_EXPORT void zu_argv_free(int64_t count, char *argv[]) {
    if (!argv) return;
    for (int64_t i = 0; i < count; ++i) {
        zu_free(argv[i], "zu_argv_free");
        argv[i] = nullptr;
    }
    zu_free(argv, "zu_argv_free");
}

ZU_EXPORT void zu_free_args(int64_t count, char *argv[], const char *label) {
    if (!argv) return;
    for (int64_t i = 0; i < count; ++i) {
        zu_free(argv[i], label);
        argv[i] = nullptr;
    }
}

ZU_EXPORT char **zu_argv_dup(int64_t count, const char *argv[]) {
    if (count < 1) return nullptr;
    char **copy = static_cast<char **>(
        zu_calloc(static_cast<size_t>(count) + 1, sizeof(char *), "zu_copy_argv"));
    copy_elements(copy, argv, count);
    copy[count] = nullptr;
    return copy;
}

ZU_EXPORT char **zu_argv_dupinsert(int position, int64_t insert_count, const char *insert_argv[],
                                   int64_t count, const char *argv[]) {
    if (insert_count < 1) return zu_argv_dup(count, argv);
    if (count < 0) count = 0;

    char **out = static_cast<char **>(
        zu_calloc(static_cast<size_t>(insert_count + count) + 1, sizeof(char *), "zu_insert_argv"));
    int64_t before = position <= 0 ? 0 : (position >= count ? count : position);
    copy_elements(out, argv, before);
    copy_elements(out + before, insert_argv, insert_count);
    copy_elements(out + before + insert_count, argv + before, count - before);
    out[insert_count + count] = nullptr;
    return out;
}

}  // extern "C"

// Option converter that reads a 4x4 matrix from one or sixteen command-line arguments.
// It reads each number with the utility library's fastf_t converter, so it is built once that
// converter's header is in place.
#if __has_include(<zu/opt.h>)
#include <string.h>

#include <zn/persp.h>
#include <zn/vmath.h>
#include <zu/argv.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

// Converts n words into out with the fastf_t converter; on the first failure replaces msgs with
// the "Not a number" text and returns false.
bool convert_words(struct zu_vls *msgs, size_t n, const char *const *words, fastf_t *out)
{
    for (size_t i = 0; i < n; i++) {
        const char *word = words[i];
        if (zu_opt_fastf_t(msgs, 1, &word, &out[i]) != 1) {
            if (msgs)
                zu_vls_sprintf(msgs, "Not a number: %s.\n", word);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int zn_opt_mat(struct zu_vls *msgs, size_t argc, const char **argv, void *set_var)
{
    if (argc == 0 || !argv || !argv[0] || argv[0][0] == '\0') {
        if (msgs)
            zu_vls_printf(msgs, "ERROR: missing required argument: %s\n", "zn_opt_mat");
        return -1;
    }
    fastf_t *target = (fastf_t *)set_var;
    mat_t values;

    // Single-argument form: sixteen numbers separated by blanks, commas or slashes, maybe in braces.
    char *copy = zu_strdupm(argv[0], "zn_opt_mat copy");
    size_t len = strlen(copy);
    for (size_t i = 0; i < len; i++) {
        if (copy[i] == ',' || copy[i] == '/')
            copy[i] = ' ';
    }
    if (len > 0 && copy[len - 1] == '}')
        copy[--len] = '\0';
    char *text = copy;
    if (text[0] == '{') {
        text++;
        len--;
    }
    // No text of len characters holds more than len / 2 + 1 words.
    const size_t max_words = len / 2 + 1;
    char **words = (char **)zu_calloc(max_words + 1, sizeof(char *), "zn_opt_mat words");
    const size_t nwords = (size_t)zu_argv_from_string(words, max_words, text);
    int result = -2;
    if (nwords == 16) {
        if (convert_words(msgs, 16, words, values)) {
            if (target)
                MAT_COPY(target, values);
            result = 1;
        } else {
            result = -1;
        }
    }
    zu_free(words, "zn_opt_mat words");
    zu_free(copy, "zn_opt_mat copy");
    if (result != -2)
        return result;

    if (zu_strcasecmp(argv[0], "IDN") == 0) {
        if (target)
            MAT_IDN(target);
        return 1;
    }
    if (argc < 16)
        return 0;

    // Sixteen-argument form.
    if (!convert_words(msgs, 16, argv, values))
        return -1;
    if (target)
        MAT_COPY(target, values);
    return 16;
}

#endif  // __has_include(<zu/opt.h>)

// Regular expressions of -regex and -iregex: POSIX extended syntax, leftmost-longest matching,
// compiled by a matcher that runs in time linear in the text and within a fixed memory budget,
// so that no pattern a user or a script writes can exhaust the process.

#include <re2/re2.h>
#include <zu/malloc.h>

#include <new>
#include <string>

#include "search_private.h"

namespace {

// Upper bound of the memory one compiled expression may take (program and match caches).
constexpr int64_t kRegexBudget = 1 << 20;

}  // namespace

re2::RE2 *search_regex_compile(const char *pattern, bool fold) {
    re2::RE2::Options opts;
    opts.set_posix_syntax(true);
    opts.set_longest_match(true);
    opts.set_encoding(re2::RE2::Options::EncodingLatin1);
    // Without a newline mode '.' matches a newline and '^', '$' only the ends of the text.
    opts.set_one_line(true);
    opts.set_dot_nl(true);
    opts.set_never_capture(true);
    opts.set_case_sensitive(!fold);
    opts.set_max_mem(kRegexBudget);
    opts.set_log_errors(false);
    void *mem = zu_malloc(sizeof(re2::RE2), "compiled search regex");
    auto *re = new (mem) re2::RE2(pattern, opts);
    if (!re->ok()) {
        search_regex_free(re);
        return nullptr;
    }
    return re;
}

bool search_regex_match(const re2::RE2 *re, const std::string &text) {
    return re2::RE2::PartialMatch(text, *re);
}

void search_regex_free(re2::RE2 *re) {
    if (!re) return;
    re->~RE2();
    zu_free(re, "compiled search regex");
}

// MIME type lookups over the generated tables.

#include <string.h>
#include <strings.h>
#include <zu/mime.h>
#include <zu/str.h>

#include <string>

#include "mime/mime_table.h"

namespace {

using zu_mime::kContextCount;
using zu_mime::kContexts;
using zu_mime::MimeContext;

// Both functions that return strings hand out their result through here. The temporary std::string
// built for the UNKNOWN name lives until this call returns.
char *copy(const std::string &s) {
    return zu_strdupm(s.c_str(), "zu_file_mime");
}

const MimeContext *context_of(int context) {
    // Both bounds are checked because the number indexes kContexts directly; callers turn the
    // nullptr into their own failure value.
    if (context < 0 || context >= kContextCount) return nullptr;
    return &kContexts[context];
}

// True when the ','-joined list holds `ext`, ignoring ASCII case.
bool lists(const char *joined, const char *ext, size_t len) {
    const char *p = joined;
    for (;;) {
        const char *comma = strchr(p, ',');
        const size_t n = comma ? (size_t)(comma - p) : strlen(p);
        // The lengths must agree as well, since strncasecmp alone would accept a prefix: "jp"
        // against the item "jpeg" has n = 4 and len = 2, so it fails.
        if (n == len && strncasecmp(p, ext, len) == 0) return true;
        if (!comma) return false;
        p = comma + 1;
    }
}

}  // namespace

int zu_file_mime(const char *ext, int context) {
    const MimeContext *c = context_of(context);
    if (!c || !ext || *ext == '\0') return -1;
    const size_t len = strlen(ext);
    // Types are in code order, so the first that lists the extension has the lowest code.
    for (int i = 0; i < c->count; i++) {
        if (lists(c->types[i].exts, ext, len)) return i + 1;
    }
    return -1;
}

char *zu_file_mime_str(int t, int context) {
    const MimeContext *c = context_of(context);
    if (!c || t == 0) return nullptr;
    // With a count of 5, codes 1 to 5 name types, while 6 or -1 give the UNKNOWN name.
    if (t < 0 || t > c->count) return copy(std::string(c->prefix) + "UNKNOWN");
    return copy(c->types[t - 1].name);
}

int zu_file_mime_int(const char *str) {
    if (!str) str = "";
    for (int k = 0; k < kContextCount; k++) {
        const MimeContext &c = kContexts[k];
        const size_t plen = strlen(c.prefix);
        // The prefix only rules out whole contexts; the full comparison below decides. The code
        // returned does not tell which context matched.
        if (strncmp(str, c.prefix, plen) != 0) continue;
        for (int i = 0; i < c.count; i++) {
            if (strcmp(str, c.types[i].name) == 0) return i + 1;
        }
    }
    return -1;
}

char *zu_file_mime_ext(int t, int context) {
    const MimeContext *c = context_of(context);
    // Unlike the name lookup, a code past the end gives nullptr here.
    if (!c || t <= 0 || t > c->count) return nullptr;
    return copy(c->types[t - 1].exts);
}

#pragma once
// The MIME type tables that the build generates from the lists in this folder.

namespace zu_mime {

/// One type: its enumerator name and its extensions joined with ','.
struct MimeType {
    const char *name;
    const char *exts;
};

/// One context: the enumerator prefix and its types, in code order (code = index + 1).
struct MimeContext {
    const char *prefix;
    const MimeType *types;
    int count;
};

/// The contexts, indexed by context number.
extern const MimeContext kContexts[];
/// Number of contexts.
extern const int kContextCount;

}  // namespace zu_mime

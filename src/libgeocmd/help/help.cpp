// help, ?, apropos, info: index the installed documentation by its words.

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/mapped_file.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

constexpr size_t kStartRoom = 2048;
constexpr uint64_t kWordBuckets = 2048;
constexpr size_t kMaxWords = 820000;

// Walks a folder and every folder below it, depth first, collecting the readable files.
// Folders reached through symbolic links are not entered: a link could lead the walk out of
// the documentation or round in a cycle.
void walk(const std::string &folder, std::vector<std::string> *files) {
    zu_log("Processing %s\n", folder.c_str());
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> folders;
    while (struct dirent *e = readdir(d)) {
        if (zu_strcasecmp(e->d_name, ".") == 0 || zu_strcasecmp(e->d_name, "..") == 0) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat link_st, st;
        if (lstat(path.c_str(), &link_st) != 0) continue;
        if (S_ISDIR(link_st.st_mode)) {
            folders.push_back(path);
            continue;
        }
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!zu_file_readable(path.c_str())) continue;
        // The room doubles when it is full.
        if (files->size() == files->capacity()) files->reserve(2 * files->capacity());
        files->push_back(path);
    }
    closedir(d);
    for (const std::string &sub : folders) walk(sub, files);
}

// Counts the words of one text in the table; false once the table is full.
bool count_words(const unsigned char *text, size_t len, struct zu_hash_tbl *words,
                 size_t *distinct) {
    std::string word;
    for (size_t k = 0; k <= len; ++k) {
        const int c = k < len ? text[k] : 0;
        if (k < len && std::isalnum(c)) {
            word.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        if (word.empty()) continue;
        void *seen = zu_hash_get(words, word.data(), word.size());
        if (!seen) {
            if (*distinct >= kMaxWords) {
                zu_log("Too many unique words, truncating.\n");
                return false;
            }
            ++*distinct;
        }
        const uintptr_t n = reinterpret_cast<uintptr_t>(seen) + 1;
        zu_hash_set(words, word.data(), word.size(), reinterpret_cast<void *>(n));
        word.clear();
    }
    return true;
}

}  // namespace

int ged_help_core(struct ged *gedp, int argc, const char *[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    std::vector<std::string> files;
    files.reserve(kStartRoom);
    const char *doc = zu_dir(nullptr, 0, ZU_DIR_DOC, nullptr);
    if (doc && doc[0]) walk(doc, &files);
    zu_log("Found %zu files\n", files.size());

    struct zu_hash_tbl *words = zu_hash_create(kWordBuckets);
    size_t distinct = 0;
    for (size_t k = files.size(); k-- > 0;) {
        struct zu_mapped_file *mp = zu_open_mapped_file(files[k].c_str(), nullptr);
        if (!mp) continue;
        const auto *text = static_cast<const unsigned char *>(mp->buf);
        const size_t len = mp->buflen;
        // A file holding a NUL byte is binary.
        if (text && !std::memchr(text, '\0', len)) count_words(text, len, words, &distinct);
        zu_close_mapped_file(mp);
    }
    zu_hash_destroy(words);
    return distinct == 0 ? GED_ERROR : GED_OK;
}

// Splitting of path text: directory part, last component, extension, components, normal form.

#include <string.h>

#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

constexpr size_t kPathMax = 1024;

// Shared result buffer of zu_path_normalize; the next call overwrites it.
char normalize_buf[kPathMax];

char *dup_text(const char *s, size_t n, const char *label) {
    auto *out = static_cast<char *>(zu_malloc(n + 1, label));
    memcpy(out, s, n);
    out[n] = '\0';
    return out;
}

// Start and length of the last component of a non-empty path, slashes trimmed.
void last_component(const char *path, const char **start, size_t *len) {
    const char *begin = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' && p[1] != '/' && p[1] != '\0') begin = p + 1;
    }
    size_t n = strlen(begin);
    while (n > 1 && begin[n - 1] == '/') --n;
    *start = begin;
    *len = n;
}

}  // namespace

char *zu_path_dirname(const char *path) {
    const char *label = "zu_path_dirname";
    if (!path) return dup_text(".", 1, label);
    if (strcmp(path, "/") == 0) return dup_text("/", 1, label);
    if (strcmp(path, ".") == 0 || strcmp(path, "..") == 0 || !strchr(path, '/'))
        return dup_text(".", 1, label);

    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/') --n;
    const char *slash = nullptr;
    for (size_t k = 0; k < n; ++k) {
        if (path[k] == '/') slash = path + k;
    }
    if (!slash) return dup_text(".", 1, label);
    if (slash == path) return dup_text("/", 1, label);
    return dup_text(path, static_cast<size_t>(slash - path), label);
}

char *zu_path_basename(const char *path, char *buf) {
    const char *start = ".";
    size_t len = 1;
    if (path && *path) last_component(path, &start, &len);
    if (!buf) return dup_text(start, len, "zu_path_basename");
    memmove(buf, start, len);
    buf[len] = '\0';
    return buf;
}

int zu_path_component(zu_vls *vls, const char *path, int kind) {
    if (!path || !*path) return 0;

    switch (kind) {
        case ZU_PATH_COMPONENT_DIR: {
            char *dir = zu_path_dirname(path);
            const int found = dir[0] != '\0';
            if (vls) zu_vls_strcpy(vls, dir);
            zu_free(dir, "zu_path_dirname");
            return found;
        }
        case ZU_PATH_COMPONENT_BASE:
        case ZU_PATH_COMPONENT_CORE:
        case ZU_PATH_COMPONENT_EXT: {
            const char *start = nullptr;
            size_t len = 0;
            last_component(path, &start, &len);
            if (len == 0) return 0;
            const char *dot = nullptr;
            for (size_t k = 0; k < len; ++k) {
                if (start[k] == '.') dot = start + k;
            }
            if (kind == ZU_PATH_COMPONENT_BASE) {
                if (vls) {
                    zu_vls_trunc(vls, 0);
                    zu_vls_strncat(vls, start, len);
                }
                return 1;
            }
            if (kind == ZU_PATH_COMPONENT_CORE) {
                if (vls) {
                    zu_vls_trunc(vls, 0);
                    zu_vls_strncat(vls, start, dot ? static_cast<size_t>(dot - start) : len);
                }
                return 1;
            }
            if (!dot || dot + 1 >= start + len) return 0;
            if (vls) {
                zu_vls_trunc(vls, 0);
                zu_vls_strncat(vls, dot + 1, static_cast<size_t>(start + len - (dot + 1)));
            }
            return 1;
        }
        case ZU_PATH_COMPONENT_NOEXT: {
            const char *dot = strrchr(path, '.');
            if (vls) {
                zu_vls_trunc(vls, 0);
                zu_vls_strncat(vls, path, dot ? static_cast<size_t>(dot - path) : strlen(path));
            }
            return 1;
        }
        default:
            return 0;
    }
}

char **zu_path_to_argv(const char *path, int *count) {
    if (!path || !*path) return nullptr;
    int n = 0;
    for (const char *p = path; *p;) {
        while (*p == '/') ++p;
        if (!*p) break;
        ++n;
        while (*p && *p != '/') ++p;
    }
    if (n == 0) return nullptr;

    auto **argv = static_cast<char **>(
        zu_calloc(static_cast<size_t>(n) + 1, sizeof(char *), "zu_path_to_argv"));
    int k = 0;
    for (const char *p = path; *p;) {
        while (*p == '/') ++p;
        if (!*p) break;
        const char *start = p;
        while (*p && *p != '/') ++p;
        argv[k++] = dup_text(start, static_cast<size_t>(p - start), "zu_path_to_argv");
    }
    argv[k] = nullptr;
    if (count) *count = n;
    return argv;
}

const char *zu_path_normalize(const char *path) {
    if (!path || !*path) return nullptr;

    size_t len = 0;
    normalize_buf[0] = '\0';
    for (const char *p = path; *p;) {
        while (*p == '/') ++p;
        if (!*p) break;
        const char *start = p;
        while (*p && *p != '/') ++p;
        const size_t n = static_cast<size_t>(p - start);

        if (n == 1 && start[0] == '.') continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            while (len > 0 && normalize_buf[len - 1] != '/') --len;
            if (len > 0) --len;
            normalize_buf[len] = '\0';
            continue;
        }
        if (len + 1 + n > kPathMax - 1) return nullptr;
        normalize_buf[len++] = '/';
        memcpy(normalize_buf + len, start, n);
        len += n;
        normalize_buf[len] = '\0';
    }
    if (len == 0) {
        normalize_buf[0] = '/';
        normalize_buf[1] = '\0';
    }
    return normalize_buf;
}

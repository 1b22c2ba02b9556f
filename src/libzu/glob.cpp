// Expansion of a wildcard pattern into the existing paths that match it, one directory level
// per pattern component, with optional hooks in place of the system's directory calls.

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/sort.h>
#include <zu/vls.h>

struct zu_glob_impl {
    size_t capacity;  // slots allocated in paths, the closing null included
};

namespace {

constexpr size_t kMaxComponent = 1023;

void clear_paths(zu_glob_context *ctx) {
    if (ctx->paths) {
        for (int32_t n = 0; n < ctx->path_count; ++n) zu_vls_vlsfree(ctx->paths[n]);
        zu_free(ctx->paths, "zu_glob paths");
    }
    ctx->paths = nullptr;
    ctx->i->capacity = 0;
    ctx->path_count = 0;
    ctx->match_count = 0;
}

void add_path(zu_glob_context *ctx, const std::string &path) {
    const size_t need = static_cast<size_t>(ctx->path_count) + 2;
    if (need > ctx->i->capacity) {
        size_t cap = ctx->i->capacity ? ctx->i->capacity * 2 : 16;
        while (cap < need) cap *= 2;
        ctx->paths = static_cast<zu_vls **>(
            zu_realloc(ctx->paths, cap * sizeof(zu_vls *), "zu_glob paths"));
        ctx->i->capacity = cap;
    }
    zu_vls *v = zu_vls_vlsinit();
    zu_vls_strcpy(v, path.c_str());
    ctx->paths[ctx->path_count++] = v;
    ctx->paths[ctx->path_count] = nullptr;
    ctx->match_count++;
}

// Whether path exists; *is_dir tells whether it is a directory.
bool path_stat(zu_glob_context *ctx, const std::string &path, bool *is_dir) {
    if (ctx->stat_hook) {
        zu_glob_stat st{0, 0};
        if (ctx->stat_hook(path.c_str(), &st, ctx->hook_data) != 0) return false;
        *is_dir = st.is_dir != 0;
        return true;
    }
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) return false;
    *is_dir = S_ISDIR(sb.st_mode);
    return true;
}

bool has_wildcards(const std::string &component, bool escapes) {
    for (size_t n = 0; n < component.size(); ++n) {
        const char c = component[n];
        if (escapes && c == '\\') {
            ++n;
            continue;
        }
        if (c == '*' || c == '?' || c == '[') return true;
    }
    return false;
}

void append_piece(std::string &path, const std::string &piece) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += piece;
}

// Lists one directory, through the hooks where they are set.
class DirLister {
  public:
    DirLister(zu_glob_context *ctx, const std::string &path) : ctx_(ctx) {
        if (ctx_->opendir_hook) {
            handle_ = ctx_->opendir_hook(path.c_str(), ctx_->hook_data);
            if (!handle_) error_ = errno;
        } else {
            dir_ = opendir(path.empty() ? "." : path.c_str());
            if (!dir_) error_ = errno;
        }
    }
    ~DirLister() {
        if (handle_ && ctx_->closedir_hook) ctx_->closedir_hook(handle_);
        if (dir_) closedir(dir_);
    }
    DirLister(const DirLister &) = delete;
    DirLister &operator=(const DirLister &) = delete;

    bool opened() const { return handle_ || dir_; }
    int error() const { return error_; }

    // The next entry's name, or false when there are no more.
    bool next(std::string *name) {
        if (ctx_->opendir_hook) {
            if (!ctx_->readdir_hook) return false;
            zu_vls v = ZU_VLS_EMPTY;
            zu_glob_dirent entry{&v};
            const bool more = ctx_->readdir_hook(&entry, handle_) == 0;
            if (more) *name = zu_vls_cstr(&v);
            zu_vls_free(&v);
            return more;
        }
        while (dirent *d = readdir(dir_)) {
            if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
            *name = d->d_name;
            return true;
        }
        return false;
    }

  private:
    zu_glob_context *ctx_;
    void *handle_ = nullptr;
    DIR *dir_ = nullptr;
    int error_ = 0;
};

int expand(zu_glob_context *ctx, std::string &path, const char *rest, int flags) {
    // Find the next non-empty component and what follows it
    while (*rest == '/') ++rest;
    if (*rest == '\0') return 0;
    const char *comp_end = strchr(rest, '/');
    if (!comp_end) comp_end = rest + strlen(rest);
    std::string component(rest, static_cast<size_t>(comp_end - rest));
    if (component.size() > kMaxComponent) component.resize(kMaxComponent);
    const char *after = comp_end;
    while (*after == '/') ++after;
    const bool more = *after != '\0';

    const size_t base_len = path.size();
    const bool escapes = (flags & ZU_GLOB_NOESCAPE) == 0;

    if (!has_wildcards(component, escapes)) {
        append_piece(path, component);
        bool is_dir = false;
        if (path_stat(ctx, path, &is_dir)) {
            if (!more) {
                add_path(ctx, path);
            } else if (is_dir) {
                expand(ctx, path, after, flags);
            }
        }
        path.resize(base_len);
        return 0;
    }

    DirLister lister(ctx, path);
    if (!lister.opened()) {
        if (ctx->error_hook && ctx->error_hook(path.c_str(), lister.error(), ctx->hook_data) != 0)
            return ZU_GLOB_ABORTED;
        return 0;
    }
    const int match_flags = escapes ? 0 : ZU_MATCH_NOESCAPE;
    std::string name;
    while (lister.next(&name)) {
        if (zu_path_match(component.c_str(), name.c_str(), match_flags) != 0) continue;
        append_piece(path, name);
        if (!more) {
            add_path(ctx, path);
        } else {
            bool is_dir = false;
            if (path_stat(ctx, path, &is_dir) && is_dir) expand(ctx, path, after, flags);
        }
        path.resize(base_len);
    }
    return 0;
}

int compare_paths(const void *a, const void *b, void *) {
    const auto *va = *static_cast<zu_vls *const *>(a);
    const auto *vb = *static_cast<zu_vls *const *>(b);
    return strcmp(zu_vls_cstr(va), zu_vls_cstr(vb));
}

int glob_run(const char *pattern, int flags, zu_glob_context *ctx) {
    if (!(flags & ZU_GLOB_APPEND)) clear_paths(ctx);

    std::string path;
    const char *rest = pattern;
    if (*rest == '/') {
        path = "/";
        while (*rest == '/') ++rest;
    }
    if (*rest == '\0') {
        bool is_dir = false;
        if (path_stat(ctx, path, &is_dir)) add_path(ctx, path);
        return 0;
    }
    const int r = expand(ctx, path, rest, flags);
    if (r != 0) return r;
    if (!(flags & ZU_GLOB_NOSORT) && ctx->path_count >= 2)
        zu_sort(ctx->paths, static_cast<size_t>(ctx->path_count), sizeof(zu_vls *), compare_paths,
                nullptr);
    return 0;
}

}  // namespace

zu_glob_context *zu_glob_ctx_create(void) {
    auto *ctx = static_cast<zu_glob_context *>(
        zu_calloc(1, sizeof(zu_glob_context), "zu_glob_ctx_create"));
    ctx->i = static_cast<zu_glob_impl *>(zu_calloc(1, sizeof(zu_glob_impl), "zu_glob_impl"));
    return ctx;
}

void zu_glob_ctx_destroy(zu_glob_context *ctx) {
    if (!ctx) return;
    if (ctx->i) clear_paths(ctx);
    zu_free(ctx->i, "zu_glob_impl");
    zu_free(ctx, "zu_glob_ctx_destroy");
}

int zu_glob(const char *pattern, int flags, zu_glob_context *ctx) {
    if (!pattern || !ctx || !ctx->i) return 1;
    try {
        return glob_run(pattern, flags, ctx);
    } catch (...) {
        // Out of memory inside the path text: report it as an aborted expansion.
        return ZU_GLOB_ABORTED;
    }
}

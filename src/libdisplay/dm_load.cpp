// The back-end registry: the scan of the plug-in folder (its files found when the library is
// loaded, loaded on first need), the two registries it fills (display managers by lower-cased
// name, framebuffers by device name), the opening of displays by type, the listing and choice of
// types, the framebuffer interface swap, the platform records and the version banner.

#include <display/dm.h>
#include <display/fb.h>
#include <zu/argv.h>
#include <zu/dir.h>
#include <zu/dl.h>
#include <zu/file.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dm_build_stamp.h"
#include "fb_private.h"

namespace {

// The suffix of the back-end files, fixed when the library is built.
constexpr const char *kPluginSuffix = ".so";

// The preferred types, best first.
const char *const kPreferred[] = {"wgl", "tkrarizi", "ogl", "X", nullptr};

// Everything the scan builds. It lives from library load to unload; once the scan is done nothing
// adds or removes back-ends, so nothing locks.
struct Registries {
    std::map<std::string, const struct dm *> dms;
    std::map<std::string, struct fb *> fbs;
    std::vector<void *> loaded;
    struct zu_vls msgs = ZU_VLS_EMPTY;

    ~Registries() {
        dms.clear();
        for (void *h : loaded) zu_dlclose(h);
        loaded.clear();
        zu_vls_free(&msgs);
    }
};

// The back-end files, in the order they are loaded: found when the library is loaded, so that
// they come from the installation as it was then, whatever the process does to its environment
// before it first needs a back-end.
std::vector<std::string> &backend_files() {
    static std::vector<std::string> files;
    return files;
}

void load_backends(Registries &r);

// The registries, filled once, on the first call that needs them. Loading the back-ends pulls in
// the window system, OpenGL and their dependencies; a process that never lists, chooses or opens
// a display or a framebuffer (a command worker, say) does not pay for it. Every entry point that
// reads the registries comes through here, so each sees the same, complete registries.
Registries &registries() {
    static Registries r;
    static std::once_flag loaded;
    std::call_once(loaded, [] { load_backends(r); });
    return r;
}

std::string lower(const char *s) {
    std::string out(s ? s : "");
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const struct dm *find_dm(const std::string &key) {
    auto &dms = registries().dms;
    auto it = dms.find(key);
    return it == dms.end() ? nullptr : it->second;
}

bool rarizi_enabled() {
    const char *v = std::getenv("DM_RARIZI");
    return v && std::strcmp(v, "1") == 0;
}

void append_dlerror(zu_vls *msgs) {
    if (const char *err = zu_dlerror()) zu_vls_printf(msgs, "%s\n", err);
}

// Loads one back-end file and registers its display manager and framebuffer.
void load_backend(Registries &r, const char *path) {
    zu_vls *msgs = &r.msgs;

    // Plug-in code runs with the rights of the process: only trusted paths are loaded.
    void *handle = zu_dl_path_trusted(path) ? zu_dlopen(path, RTLD_NOW) : nullptr;
    if (!handle) {
        if (zu_dl_path_trusted(path)) append_dlerror(msgs);
        zu_vls_printf(msgs, "Unable to dynamically load '%s' (skipping)\n", path);
        return;
    }
    auto dm_info = reinterpret_cast<const struct dm_plugin *(*)(void)>(
        zu_dlsym(handle, "dm_plugin_info"));
    if (!dm_info) {
        append_dlerror(msgs);
        zu_vls_printf(msgs, "Unable to load symbols from '%s' (skipping)\n", path);
        zu_vls_printf(msgs, "Could not find '%s' symbol in plugin\n", "dm_plugin_info");
        zu_dlclose(handle);
        return;
    }
    const struct dm_plugin *plugin = dm_info();
    if (!plugin) {
        zu_vls_printf(msgs, "Invalid plugin encountered from '%s' (skipping)\n", path);
        zu_dlclose(handle);
        return;
    }
    if (plugin->api_version != DM_API) {
        zu_vls_printf(msgs, "Plugin version %d of '%s' differs from %d (skipping)\n",
                      static_cast<int>(plugin->api_version), path, static_cast<int>(DM_API));
        zu_dlclose(handle);
        return;
    }
    const struct dm *tmpl = plugin->p;
    if (!tmpl || !tmpl->i) {
        zu_vls_printf(msgs, "Invalid plugin encountered from '%s' (skipping)\n", path);
        zu_dlclose(handle);
        return;
    }
    if (!tmpl->i->name) {
        zu_vls_printf(msgs,
                      "Warning - file '%s' does not provide a display manager name (?), "
                      "skipping\n",
                      path);
        zu_dlclose(handle);
        return;
    }
    const std::string key = lower(tmpl->i->name);
    const bool needs_no_fb = key == "ps" || key == "plot" || key == "tkrarizi";
    if (r.dms.count(key)) {
        zu_vls_printf(msgs,
                      "Warning - file '%s' provides backend '%s' but that backend has already "
                      "been loaded, skipping\n",
                      path, tmpl->i->name);
        zu_dlclose(handle);
        return;
    }
    r.loaded.push_back(handle);
    r.dms.emplace(key, tmpl);

    auto fb_info =
        reinterpret_cast<const struct fb_plugin *(*)(void)>(zu_dlsym(handle, "fb_plugin_info"));
    if (!fb_info) {
        const char *err = zu_dlerror();
        if (!needs_no_fb) {
            if (err) zu_vls_printf(msgs, "%s\n", err);
            zu_vls_printf(msgs, "Unable to load symbols from '%s' (skipping)\n", path);
            zu_vls_printf(msgs, "Could not find '%s' symbol in plugin\n", "fb_plugin_info");
        }
        return;
    }
    const struct fb_plugin *fbp = fb_info();
    if (!fbp || !fbp->p || !fbp->p->i || !fbp->p->i->name) {
        zu_vls_printf(msgs, "Invalid plugin encountered from '%s' (skipping)\n", path);
        return;
    }
    const std::string fbkey = fbp->p->i->name;
    if (r.fbs.count(fbkey)) {
        zu_vls_printf(msgs,
                      "Warning - file '%s' provides framebuffer backend '%s' but that backend "
                      "has already been loaded, skipping\n",
                      path, fbkey.c_str());
        return;
    }
    r.fbs.emplace(fbkey, fbp->p);
}

// Runs once, when the library is loaded: finds the back-end files (sorted by name).
__attribute__((constructor)) void find_backends() {
    char folder[1024];
    if (!zu_dir(folder, sizeof(folder), ZU_DIR_LIBEXEC, "dm", nullptr) || !folder[0]) return;
    char pattern[64];
    std::snprintf(pattern, sizeof(pattern), "*%s", kPluginSuffix);
    char **files = nullptr;
    const size_t count = zu_file_list(folder, pattern, &files);
    for (size_t k = 0; k < count; k++) {
        char path[1024];
        if (zu_dir(path, sizeof(path), ZU_DIR_LIBEXEC, "dm", files[k], nullptr))
            backend_files().emplace_back(path);
    }
    if (files) zu_argv_free(static_cast<int64_t>(count), files);
}

// Runs once, before the first use of a registry: loads the files found, then registers the
// built-in framebuffers over whatever a back-end registered under their names.
void load_backends(Registries &r) {
    for (const std::string &path : backend_files()) load_backend(r, path.c_str());
    r.fbs["/dev/null"] = &null_interface;
    r.fbs["/dev/debug"] = &debug_interface;
    r.fbs["/dev/mem"] = &memory_interface;
    r.fbs["/dev/stack"] = &stack_interface;
}

}  // namespace

std::map<std::string, struct fb *> &fb_registry() { return registries().fbs; }

struct fb *fb_registry_find_type(const char *type) {
    if (!type) return nullptr;
    const size_t n = std::strlen(type);
    for (auto &[key, tmpl] : fb_registry()) {
        if (key.size() < 5) continue;
        if (zu_strncmp(key.c_str() + 5, type, n) == 0) return tmpl;
    }
    return nullptr;
}

extern "C" {

struct dm *dm_open(void *ctx, void *interp, const char *type, int argc, const char **argv) {
    if (!type) return nullptr;  // a null type opens nothing (and is never a valid type)
    if (zu_strcasecmp(type, "nu") == 0 || zu_strcasecmp(type, "null") == 0)
        return dm_null.i->open(ctx, interp, argc, argv);
    const struct dm *tmpl = find_dm(lower(type));
    if (!tmpl || !tmpl->i->open) return nullptr;
    return tmpl->i->open(ctx, interp, argc, argv);
}

void dm_list_types(struct zu_vls *list, const char *separator) {
    if (!list) return;
    const char *sep = separator ? separator : " ";
    auto append = [&](const char *name) {
        if (zu_vls_strlen(list)) zu_vls_strcat(list, sep);
        zu_vls_printf(list, "%s", name);
    };
    std::vector<std::string> noted;
    for (const char *const *p = kPreferred; *p; ++p) {
        noted.push_back(lower(*p));
        const struct dm *tmpl = find_dm(noted.back());
        if (tmpl && tmpl->i->name) append(tmpl->i->name);
    }
    const bool rarizi = rarizi_enabled();
    for (const auto &[key, tmpl] : registries().dms) {
        bool seen = false;
        for (const std::string &n : noted) seen = seen || n == key;
        if (seen || !tmpl->i->name) continue;
        if (std::strcmp(tmpl->i->name, "rarizi") == 0 && !rarizi) continue;
        append(tmpl->i->name);
    }
    if (zu_vls_strlen(list)) zu_vls_strcat(list, sep);
    zu_vls_strcat(list, "nu");
}

int dm_validXType(const char *dpy_string, const char *name) {
    if (!name) return 0;
    if (zu_strcasecmp(name, "nu") == 0 || zu_strcasecmp(name, "null") == 0) return 1;
    const struct dm *tmpl = find_dm(lower(name));
    if (!tmpl) return 0;
    if (!rarizi_enabled() && std::strcmp(name, "rarizi") == 0) return 0;
    return tmpl->i->viable ? tmpl->i->viable(dpy_string) : 0;
}

int dm_valid_type(const char *name, const char *dpy_string) {
    return dm_validXType(dpy_string, name);
}

const char *dm_bestXType(const char *dpy_string) {
    for (const char *const *p = kPreferred; *p; ++p) {
        const struct dm *tmpl = find_dm(lower(*p));
        if (tmpl && tmpl->i->viable && tmpl->i->viable(dpy_string) == 1) return *p;
    }
    return "nu";
}

const char *dm_default_type(void) {
    for (const char *const *p = kPreferred; *p; ++p)
        if (find_dm(lower(*p))) return *p;
    return "nu";
}

int dm_have_graphics(void) {
    for (const auto &[key, tmpl] : registries().dms)
        if (tmpl && tmpl->i && tmpl->i->graphical) return 1;
    return 0;
}

const char *dm_graphics_system(const char *dmtype) {
    for (const auto &[key, tmpl] : registries().dms) {
        const char *name = tmpl && tmpl->i ? tmpl->i->name : "(DM-NULL)";
        if (zu_strcasecmp(dmtype, name) == 0)
            return tmpl && tmpl->i ? tmpl->i->graphics_system : nullptr;
    }
    return nullptr;
}

const char *dm_init_msgs(void) { return zu_vls_cstr(&registries().msgs); }

int fb_set_interface(struct fb *ifp, const char *interface_type) {
    if (!ifp || !ifp->i || !interface_type) return 0;
    struct fb *tmpl = fb_registry_find_type(interface_type);
    if (!tmpl) return 0;
    // The framebuffer stays open: its own magic survives the copy of the template's table.
    const uint32_t magic = ifp->i->magic;
    *ifp->i = *tmpl->i;
    ifp->i->magic = magic;
    return 1;
}

struct fb_platform_specific *fb_get_platform_specific(uint32_t magic) {
    for (auto &[key, tmpl] : fb_registry()) {
        if (tmpl->i->type_magic != magic) continue;
        return tmpl->i->get_platform_specific ? tmpl->i->get_platform_specific(magic) : nullptr;
    }
    return nullptr;
}

void fb_put_platform_specific(struct fb_platform_specific *fb_p) {
    if (!fb_p) return;
    for (auto &[key, tmpl] : fb_registry()) {
        if (tmpl->i->type_magic != fb_p->magic) continue;
        if (tmpl->i->put_platform_specific) tmpl->i->put_platform_specific(fb_p);
        return;
    }
}

const char *dm_version(void) {
    static char banner[1024];
    static std::once_flag built;
    std::call_once(built, [] {
        std::snprintf(banner, sizeof(banner),
                      "Zarvik Release %s  %s\n    %s, Compilation %d\n    %s@%s\n",
                      DM_RELEASE_VERSION, "The Zarvik Display Manager/Framebuffer Library",
                      __DATE__ " " __TIME__, 3, DM_BUILD_USER, DM_BUILD_HOST);
    });
    return banner;
}

const char *fb_version(void) { return dm_version(); }

}  // extern "C"

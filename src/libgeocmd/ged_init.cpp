// The command registry: the library-wide map from command names to functions, its one-time
// filling with the static commands and the command plug-ins, the plug-in loader and its path
// policy, registry messages, the name queries, column output and the version banner.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <geocmd/plugin.h>
#include <geocmd/view_data.h>
#include <zu/argv.h>
#include <zu/dir.h>
#include <zu/dl.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_analysis_private.h"
#include "ged_combtext_private.h"
#include "ged_dbcmds_private.h"
#include "ged_display_cmds_private.h"
#include "ged_draw_cmds_private.h"
#include "ged_view_cmds_private.h"
#include "ged_edit_cmds_private.h"
#include "edit/edit_private.h"
#include "ged_private.h"
#include "ged_inspect_private.h"
#include "ged_joint_private.h"
#include "ged_material_private.h"
#include "ged_mesh_cmds_private.h"
#include "ged_objtext_private.h"
#include "ged_objxform_private.h"
#include "ged_regcodes_private.h"
#include "ged_rt_private.h"
#include "geocmd_build_stamp.h"
#include "plugin_manifest.h"

namespace {

// These six characters count as blank both when a name is trimmed and when it is checked for inner
// blanks, so the two tests agree. They are written out so that the result doesn't depend on the
// locale, as isspace would.
constexpr const char *kWhitespace = " \t\n\v\f\r";
// Size of the stack buffer for one formatted message, including the terminating null, so a message
// keeps at most 2047 characters.
constexpr size_t kMessageSize = 2048;

// Returns a view into the caller's string, not a copy, so it must not outlive name. The argument
// must not be null; the callers test that first.
std::string_view trim(const char *name) {
    std::string_view s(name);
    size_t b = s.find_first_not_of(kWhitespace);
    // A name that is empty or all blanks gives an empty view, which registration and lookup both
    // treat as no name at all.
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(kWhitespace);
    // Both ends are inclusive, hence the + 1: for "  ls " b is 2 and e is 3, which gives a length
    // of 2 and the view "ls".
    return s.substr(b, e - b + 1);
}

// Hash and equality that look names up without building a std::string.
struct NameHash {
    using is_transparent = void;
    // The standard guarantees that a string and a string_view with the same characters hash alike,
    // so a key stored as std::string is found through a view.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Both functors need the is_transparent mark; with it on one alone, find would no longer accept a
// string_view.
struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
using NameMap = std::unordered_map<std::string, ged_cmd_func, NameHash, NameEq>;

// The registry. It lives for the process: plug-in code may still look names up while the
// process ends.
struct Registry {
    std::mutex lock;  // guards names
    NameMap names;
    Registry() { names.max_load_factor(1.0f); }
};

Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// Loader and registry messages waiting for a message function.
struct MessageQueue {
    std::mutex lock;  // guards queued
    std::deque<std::pair<int, std::string>> queued;
};

// Like the registry, the queue is allocated once and not deleted, so a message logged by a
// destructor at process exit still has somewhere to go.
MessageQueue &message_queue() {
    static MessageQueue *q = new MessageQueue;
    return *q;
}

// Null means that no function is installed and messages go to the queue. It is atomic because one
// thread may log while another changes the function.
std::atomic<zu_plugin_log_func> message_func{nullptr};

// The messages collected since the one-time registration began (read by ged_init_msgs).
std::mutex init_msgs_lock;  // guards init_msgs()
// The caller must hold init_msgs_lock while it uses the returned reference; the function itself
// takes no lock.
std::string &init_msgs() {
    static std::string *s = new std::string;
    return *s;
}

// Message function installed during registration. It drops the level and ends each message with a
// newline, so the collected text has one message after another in the order they were logged.
void collect_init_msg(int, const char *msg) {
    std::lock_guard<std::mutex> guard(init_msgs_lock);
    init_msgs().append(msg);
    init_msgs().push_back('\n');
}

// Plug-in libraries kept loaded, in load order. Not locked: loading after start-up belongs to
// one thread at a time.
std::vector<void *> &loaded_modules() {
    // A handle is kept here because the registry holds bare pointers into the library's code;
    // closing a library while its names are registered would leave those pointers dangling.
    static std::vector<void *> *v = new std::vector<void *>;
    return *v;
}

// Plug-ins are loaded from any path a caller names, and the loaded code runs with the rights
// of the process, so a default policy stands before every load: it refuses a path that is
// relative, that is not a regular file once links are resolved, that group or others may
// write, that neither root nor the current user owns, or that lies in a folder that group or
// others may write. A host policy set with zu_plugin_set_path_allow replaces it; setting null
// restores this default, never "allow all". The installation folder that the scan resolves is
// trusted configuration.
int default_path_allow(const char *path) { return zu_dl_path_trusted(path); }

// Never null: it starts with the default, and the setter turns null back into the default. The
// loader relies on this and calls it without a test.
std::atomic<zu_plugin_path_allow_func> path_allow{default_path_allow};

// Used up either by the first registration or by zu_plugin_shutdown, whichever comes first.
std::once_flag registration_once;

// The suffix of the plug-in files, fixed when the library is built.
constexpr const char *kPluginSuffix = ".so";

// Runs inside call_once, so it must use the zu_plugin_ functions. The ged_ queries enter the same
// once flag and would wait for the step they are part of.
void register_static_and_plugins() {
    // Installed before the first name is registered so that duplicate warnings and loader errors
    // reach the collected text. It replaces an earlier message function and stays in place after
    // this step until zu_plugin_set_logger is called again.
    zu_plugin_set_logger(collect_init_msg);

    // Static commands go in before the plug-in scan. Since the first registration of a name wins,
    // a scanned plug-in can add commands but can't take over a static one.
    for (size_t k = 0; k < ged_cmd_table_size; k++) {
        const ged_cmd_record &row = ged_cmd_table[k];
        // A name registered before start-up keeps its function. The row is then skipped whole,
        // without a duplicate warning and without adding the prefixed alias.
        if (zu_plugin_cmd_exists(row.name)) continue;
        zu_plugin_cmd_register(row.name, row.func);
        // Each row that is taken makes two entries with the same function, the plain name and the
        // prefixed one. ged_cmd_same therefore treats them as one command, and ged_cmd_list
        // filters out the prefixed form.
        std::string alias = std::string(GED_CMD_ALIAS_PREFIX) + row.name;
        zu_plugin_cmd_register(alias.c_str(), row.func);
    }

    const char *scan = std::getenv("GED_NO_PLUGIN_SCAN");
    // Only the exact value "1" turns the scan off; "0", "yes" or an empty value still scans. The
    // static commands are already registered by now.
    if (scan && std::strcmp(scan, "1") == 0) return;

    char folder[1024];
    // Without a folder there is nothing to scan, and the registry simply holds the static
    // commands.
    if (!zu_dir(folder, sizeof(folder), ZU_DIR_LIBEXEC, "ged", nullptr)) return;
    std::string pattern = std::string("*") + kPluginSuffix;
    char **files = nullptr;
    size_t count = zu_file_list(folder, pattern.c_str(), &files);
    // Files load in the order of the list, which decides the winner when two plug-ins offer the
    // same name. The result of each load is ignored: a plug-in that fails leaves its message in
    // the collected text and the loop goes on.
    for (size_t k = 0; k < count; k++) {
        char path[1024];
        if (zu_dir(path, sizeof(path), ZU_DIR_LIBEXEC, "ged", files[k], nullptr))
            zu_plugin_load(path);
    }
    if (files) zu_argv_free(static_cast<int64_t>(count), files);
}

}  // namespace

// Threads that arrive while registration is running block here until it has finished, so none of
// them sees a half-filled registry. Later calls cost little more than a flag test.
void _ged_registry_init_once() {
    std::call_once(registration_once, register_static_and_plugins);
}

// For callers that may come before any other entry point. zu_plugin_cmd_get alone doesn't start
// the registration and would miss commands that are not registered yet.
ged_cmd_func _ged_cmd_get_initialised(const char *name) {
    _ged_registry_init_once();
    return zu_plugin_cmd_get(name);
}

// ---- Registry ----

extern "C" int zu_plugin_cmd_register(const char *name, ged_cmd_func func) {
    // The result is 0 when the name was added, 1 when it was already there and -1 when the name or
    // function is unusable. The last case logs nothing.
    if (!name || !func) return -1;
    std::string_view t = trim(name);
    if (t.empty()) return -1;
    // The stored key is the trimmed name, so " draw" and "draw" are the same command.
    std::string key(t);
    // Inner blanks bring a warning but not a refusal: "my cmd" is registered under exactly that
    // name.
    if (t.find_first_of(kWhitespace) != std::string_view::npos)
        zu_plugin_logf(1, "Command name '%s' contains internal whitespace", key.c_str());
    Registry &r = registry();
    bool added;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // emplace leaves an existing entry untouched and reports false, which is how the first
        // registration wins. Test and insertion happen under one lock, so of two threads adding
        // the same name exactly one succeeds.
        added = r.names.emplace(key, func).second;
    }
    // Logged after the lock is released, because the message function is foreign code that may
    // query the registry, and std::mutex can't be locked twice by one thread.
    if (!added) {
        zu_plugin_logf(1, "Duplicate command '%s' ignored (first wins)", key.c_str());
        return 1;
    }
    return 0;
}

// Returns null for a null, blank or unknown name. The name is trimmed as at registration, so a
// caller may pass text with blanks around it.
extern "C" ged_cmd_func zu_plugin_cmd_get(const char *name) {
    if (!name) return nullptr;
    std::string_view t = trim(name);
    if (t.empty()) return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Looks up by view without allocating a string; this works through the transparent hash and
    // equality.
    auto it = r.names.find(t);
    return it == r.names.end() ? nullptr : it->second;
}

extern "C" int zu_plugin_cmd_exists(const char *name) {
    return zu_plugin_cmd_get(name) != nullptr ? 1 : 0;
}

// Counts the prefixed aliases too, so the number is larger than what ged_cmd_list returns once
// static commands are registered. It doesn't trigger the registration.
extern "C" size_t zu_plugin_cmd_count(void) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.names.size();
}

namespace {

// Every registered pair, sorted by name in byte order, copied under the lock.
std::vector<std::pair<std::string, ged_cmd_func>> sorted_pairs() {
    // Callers get their own copy, so they can run foreign code or move strings out of it without
    // holding the lock or disturbing the registry.
    std::vector<std::pair<std::string, ged_cmd_func>> pairs;
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        pairs.assign(r.names.begin(), r.names.end());
    }
    // The map has no useful order of its own, so sorting makes the output repeatable. Byte order
    // puts digits before capitals and capitals before small letters: "3ptarb", "B", "adc".
    std::sort(pairs.begin(), pairs.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    return pairs;
}

}  // namespace

// Walks a snapshot, so the visitor may register or look up commands; names added meanwhile are not
// visited. A nonzero return stops the walk. The name pointer belongs to the snapshot and is valid
// only until the walk ends.
extern "C" void zu_plugin_cmd_foreach(zu_plugin_cmd_visit_func visit, void *data) {
    if (!visit) return;
    for (const auto &p : sorted_pairs()) {
        if (visit(p.first.c_str(), p.second, data) != 0) break;
    }
}

extern "C" int zu_plugin_init(void) {
    return 0;
}

// ---- Messages ----

extern "C" void zu_plugin_set_logger(zu_plugin_log_func logger) {
    // Null sends later messages to the queue again. Messages already queued are not passed to the
    // new function; zu_plugin_flush_logs does that.
    message_func.store(logger);
}

extern "C" void zu_plugin_logf(int level, const char *fmt, ...) {
    if (!fmt) return;
    char buf[kMessageSize];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts a longer message short and still terminates it, so long paths can't overrun
    // the buffer.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // Loaded once into a local so that the test and the call see the same pointer even if another
    // thread replaces it in between.
    zu_plugin_log_func f = message_func.load();
    if (f) {
        // Called with no lock of the queue or registry held here. buf is on the stack, so the
        // function must copy the text if it wants to keep it.
        f(level, buf);
        return;
    }
    MessageQueue &q = message_queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.queued.emplace_back(level, buf);
}

// Hands the waiting messages over in the order they were logged and empties the queue. With a null
// logger they are discarded.
extern "C" int zu_plugin_flush_logs(zu_plugin_log_func logger) {
    std::deque<std::pair<int, std::string>> taken;
    {
        MessageQueue &q = message_queue();
        std::lock_guard<std::mutex> guard(q.lock);
        // The swap keeps the lock short and lets the logger run outside it. A logger that logs
        // again would otherwise block on the queue's own lock; such a message now goes to the
        // emptied queue or the installed function.
        taken.swap(q.queued);
    }
    if (logger) {
        for (const auto &m : taken) logger(m.first, m.second.c_str());
    }
    return 0;
}

// ---- Plug-ins ----

extern "C" void zu_plugin_set_path_allow(zu_plugin_path_allow_func allow) {
    // The new policy applies to loads that start afterwards; libraries already loaded are not
    // checked again.
    path_allow.store(allow ? allow : default_path_allow);
}

extern "C" int zu_plugin_load(const char *path) {
    // Every failure in this function logs a level 2 message and returns -1. Otherwise the result
    // is what the manifest registration returns, or 0 for a plug-in without commands.
    if (!path || !path[0]) {
        zu_plugin_logf(2, "Invalid plugin path (null or empty)");
        return -1;
    }
    zu_plugin_path_allow_func allow = path_allow.load();
    // The policy has to be asked before zu_dlopen, because opening a library already runs its
    // constructors; a refusal after that would come too late.
    if (!allow(path)) {
        zu_plugin_logf(2, "Plugin path '%s' not allowed by policy", path);
        return -1;
    }
    // RTLD_NOW resolves function references at once, so a missing one fails here with a message
    // and not later in the middle of a command. RTLD_LOCAL keeps the library's symbols out of the
    // global scope, which matters because every plug-in exports the same info symbol.
    void *handle = zu_dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *err = zu_dlerror();
        zu_plugin_logf(2, "Failed to load plugin: %s (%s)", path, err ? err : "unknown error");
        return -1;
    }
    // Clears an error left from earlier calls, so that the text read after a failed zu_dlsym
    // belongs to that lookup.
    zu_dlerror();
    void *sym = zu_dlsym(handle, GED_PLUGIN_INFO_SYMBOL);
    if (!sym) {
        const char *err = zu_dlerror();
        zu_plugin_logf(2, "Plugin %s does not export %s (%s)", path, GED_PLUGIN_INFO_SYMBOL,
                       err ? err : "symbol not found");
        // From here to the manifest check, each failure closes the handle. That is possible
        // because no function of the library has been registered by this loader yet.
        zu_dlclose(handle);
        return -1;
    }
    auto info = reinterpret_cast<ged_plugin_info_func>(sym);
    // The manifest is read through a pointer the plug-in returns, so the library must stay open
    // while it is in use.
    const ged_plugin_manifest *m = info();
    if (!m) {
        zu_plugin_logf(2, "Plugin %s returned NULL manifest", path);
        zu_dlclose(handle);
        return -1;
    }
    // The layout is checked before cmds and cmd_count are read below; with a mismatched layout
    // those fields could lie elsewhere.
    if (!_ged_plugin_manifest_valid(m)) {
        zu_plugin_logf(2, "Plugin %s has incompatible or invalid manifest layout", path);
        zu_dlclose(handle);
        return -1;
    }
    // A valid plug-in without commands counts as success. It stays loaded and is closed at
    // shutdown like the others.
    if (!m->cmds || m->cmd_count == 0) {
        zu_plugin_logf(0, "Plugin %s has no commands", path);
        loaded_modules().push_back(handle);
        return 0;
    }
    int registered = _ged_plugin_manifest_register(path, m);
    // The handle is kept whatever the registration returned, since some names may already point
    // into the library.
    loaded_modules().push_back(handle);
    return registered;
}

// Counts successful loads, including plug-ins without commands. Like the list itself it takes no
// lock.
extern "C" size_t zu_plugin_loaded_modules_count(void) {
    return loaded_modules().size();
}

// The empty step uses up the once flag; if another thread is registering at that moment, the call
// waits for it to finish. No plug-in command may be running here, since its code is about to be
// unloaded.
extern "C" void zu_plugin_shutdown(void) {
    // The static commands are never registered after this.
    std::call_once(registration_once, [] {});
    auto &mods = loaded_modules();
    // Closed in reverse load order, so a library that relies on one loaded earlier goes first.
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) zu_dlclose(*it);
    mods.clear();
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.names.clear();
}

// ---- Library entry points ----

extern "C" const char *ged_init_msgs(void) {
    _ged_registry_init_once();
    std::lock_guard<std::mutex> guard(init_msgs_lock);
    return init_msgs().c_str();
}

// Unlike zu_plugin_cmd_exists, this fills the registry first, so the answer covers static commands
// even on the first call.
extern "C" int ged_cmd_exists(const char *name) {
    _ged_registry_init_once();
    return zu_plugin_cmd_exists(name);
}

extern "C" int ged_cmd_same(const char *cmd1, const char *cmd2) {
    _ged_registry_init_once();
    ged_cmd_func f1 = zu_plugin_cmd_get(cmd1);
    ged_cmd_func f2 = zu_plugin_cmd_get(cmd2);
    // Compares functions, not names: "e" and "draw" give 1 because their rows share ged_draw_core.
    // Two unknown names both give null, and the extra tests keep them from counting as the same
    // command.
    return (f1 && f2 && f1 == f2) ? 1 : 0;
}

extern "C" int ged_cmd_lookup(const char **closest, const char *text) {
    // Returns the edit distance of the nearest name, with 0 for an exact match under zu_editdist,
    // or -1 for a null argument or an empty registry. After a null argument *closest is left as it
    // was.
    if (!closest || !text) return -1;
    _ged_registry_init_once();
    Registry &r = registry();
    // Held for the whole search, because the list built below points at the map's keys. Other
    // registry calls wait meanwhile.
    std::lock_guard<std::mutex> guard(r.lock);
    // The registry's own copies of the names stay in place until a name is removed.
    std::vector<const std::string *> names;
    names.reserve(r.names.size());
    for (const auto &p : r.names) names.push_back(&p.first);
    // Sorting makes ties repeatable: among names at the same distance the first in byte order
    // wins, whatever order the map yields.
    std::sort(names.begin(), names.end(),
              [](const std::string *a, const std::string *b) { return *a < *b; });
    *closest = nullptr;
    // Has no meaning until a first name is taken; the test for a null *closest makes that first
    // choice.
    size_t best = 0;
    for (const std::string *n : names) {
        // Runs over every registered name, prefixed aliases included, so the suggestion can be one
        // of those.
        size_t d = zu_editdist(text, n->c_str());
        if (!*closest || d < best) {
            best = d;
            *closest = n->c_str();
        }
    }
    return *closest ? static_cast<int>(best) : -1;
}

extern "C" int ged_cmd_list(char ***names_out) {
    // A null output pointer returns 0 before anything is set up, the same number as an empty list.
    if (!names_out) return 0;
    _ged_registry_init_once();
    std::vector<std::string> names;
    const size_t prefix_len = std::strlen(GED_CMD_ALIAS_PREFIX);
    for (auto &p : sorted_pairs()) {
        // Leaves out the prefixed aliases. A name shorter than the prefix compares unequal and
        // stays in the list.
        if (p.first.compare(0, prefix_len, GED_CMD_ALIAS_PREFIX) != 0)
            names.push_back(std::move(p.first));
    }
    char **out = static_cast<char **>(
        zu_calloc(names.empty() ? 1 : names.size(), sizeof(char *), "ged_cmd_list"));
    // Each name is a separate allocation, so the caller has to free the strings as well as the
    // array. No null entry marks the end; the returned count is the only bound.
    for (size_t k = 0; k < names.size(); k++) out[k] = zu_strdupm(names[k].c_str(), "cmd name");
    *names_out = out;
    return static_cast<int>(names.size());
}

// ---- Column output ----

namespace {

// Shared by every caller; column output belongs to one thread at a time.
int col_count = 0;
// Length of the last item plus the padding written after it. Together with col_count it carries
// the position from one call to the next, so a listing must end with vls_col_eol or the next one
// starts in the middle of a row.
size_t col_len = 0;

// With a width of 16, five short items fill a row of at most 80 characters.
constexpr int kColumnsPerLine = 5;
constexpr size_t kColumnWidth = 16;
// An item longer than this makes the following item start a new line.
constexpr size_t kLongItem = 64;

}  // namespace

extern "C" void vls_col_item(struct zu_vls *str, const char *cp) {
    if (!str || !cp) return;
    // The sixth item in a row goes to a new line, and so does one that follows an item of more
    // than 64 characters. After exactly 64 characters the row still continues.
    if (col_count > kColumnsPerLine - 1 || col_len > kLongItem) {
        zu_vls_putc(str, '\n');
        // col_len needs no reset here because it is set from the new item below.
        col_count = 0;
    } else if (col_count != 0) {
        // Pads to the next multiple of 16 and writes at least one space, so neighbours never
        // touch: after "draw" (4) come 12 spaces, after a 16-character item come 16. The length of
        // the last item is enough, since each item in a row starts on a multiple of 16 from the
        // first.
        do {
            zu_vls_putc(str, ' ');
            col_len++;
        } while (col_len % kColumnWidth != 0);
    }
    zu_vls_strcat(str, cp);
    col_len = std::strlen(cp);
    col_count++;
}

// Ends a listing. The newline is written only if the row holds an item, so an empty listing adds
// nothing. The state is cleared even when str is null.
extern "C" void vls_col_eol(struct zu_vls *str) {
    if (str && col_count != 0) zu_vls_putc(str, '\n');
    col_count = 0;
    col_len = 0;
}

// ---- Version banner ----

extern "C" const char *ged_version(void) {
    // The caller gets a pointer to this static buffer and must not free it. The text stays the
    // same for the life of the process.
    static char banner[1024];
    static std::once_flag built;
    // Threads asking for the first time together wait here, so none reads a partly written banner.
    std::call_once(built, [] {
        // The date and time are those of compiling this source file, so rebuilding other files
        // alone doesn't change them. snprintf cuts the text at 1023 characters if the build
        // strings are long.
        std::snprintf(banner, sizeof(banner),
                      "Zarvik Release %s  %s\n    %s, Compilation %s\n    %s@%s\n",
                      GED_RELEASE_VERSION, "The Zarvik Geometry Editing Library (libgeocmd)",
                      __DATE__ " " __TIME__, GED_BUILD_COUNT, GED_BUILD_USER, GED_BUILD_HOST);
    });
    return banner;
}

// ---- The static command table ----

namespace {

// Every static command is registered from the start. A command that has not been built yet
// runs a placeholder that logs "<name>: not available in this build" and returns GED_ERROR,
// leaving the result string untouched. There is one distinct placeholder per command function
// of the table, so that aliases share a function and ged_cmd_same and the callbacks (keyed by
// function) behave as they will once the command lands; each command swaps in its own function
// when it is built.
#define GED_PLACEHOLDER(cmd)                                                             \
    int placeholder_##cmd(struct ged *, int, const char *argv[]) {                       \
        zu_log("%s: not available in this build\n", argv && argv[0] ? argv[0] : #cmd); \
        return GED_ERROR;                                                                \
    }

// One placeholder per command function not built yet (see the comment above the macro).

}  // namespace

// The older facetization command and bev (facetize/old_facetize, bev).
int ged_facetize_old_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bev_core(struct ged *gedp, int argc, const char *argv[]);

// The static command table, in name order; rows that share a function are one command.
const struct ged_cmd_record ged_cmd_table[] = {
    {"3ptarb", ged_3ptarb_core},
    {"?", ged_help_core},
    {"B", ged_blast_core},
    {"E", ged_E_core},
    {"Z", ged_zap_core},
    {"adc", ged_adc_core},
    {"adjust", ged_adjust_core},
    {"ae", ged_ae_core},
    {"ae2dir", ged_ae2dir_core},
    {"aet", ged_ae_core},
    {"analyze", ged_analyze_core},
    {"annotate", ged_annotate_core},
    {"apropos", ged_help_core},
    {"arb", ged_arb_core},
    {"arced", ged_arced_core},
    {"arot", ged_arot_core},
    {"art", ged_rt_core},
    {"attr", ged_attr_core},
    {"autoview", ged_autoview_core},
    {"bb", ged_bb_core},
    {"bev", ged_bev_core},
    {"blast", ged_blast_core},
    {"bo", ged_bo_core},
    {"c", ged_comb_std_core},
    {"cat", ged_cat_core},
    {"cc", ged_cc_core},
    {"center", ged_center_core},
    {"check", ged_check_core},
    {"clear", ged_clear_core},
    {"clone", ged_clone_core},
    {"close", ged_close_core},
    {"closedb", ged_close_core},
    {"color", ged_color_core},
    {"coil", ged_coil_core},
    {"comb", ged_comb_core},
    {"comb_color", ged_comb_color_core},
    {"comb_std", ged_comb_std_core},
    {"combmem", ged_combmem_core},
    {"constraint", ged_constraint_core},
    {"concat", ged_concat_core},
    {"copy", ged_copy_core},
    {"copyeval", ged_copyeval_core},
    {"copymat", ged_copymat_core},
    {"cp", ged_copy_core},
    {"cpi", ged_cpi_core},
    {"d", ged_erase_core},
    {"data_lines", ged_view_data_lines},
    {"db", ged_db_core},
    {"db_glob", ged_glob_core},
    {"dbconcat", ged_concat_core},
    {"dbfind", ged_dbfind_core},
    {"dbip", ged_dbip_core},
    {"dbversion", ged_dbversion_core},
    {"debugbu", ged_debugbu_core},
    {"debugdir", ged_debugdir_core},
    {"debuglib", ged_debuglib_core},
    {"debugnmg", ged_debugnmg_core},
    {"decompose", ged_decompose_core},
    {"delay", ged_delay_core},
    {"dir2ae", ged_dir2ae_core},
    {"dm", ged_dm_core},
    {"draw", ged_draw_core},
    {"dsp", ged_dsp_core},
    {"dump", ged_dump_core},
    {"dup", ged_dup_core},
    {"e", ged_draw_core},
    {"eac", ged_eac_core},
    {"echo", ged_echo_core},
    {"edarb", ged_edarb_core},
    {"edcodes", ged_edcodes_core},
    {"edcolor", ged_edcolor_core},
    {"edcomb", ged_edcomb_core},
    {"edit", ged_edit_core},
    {"editit", ged_editit_core},
    {"edmater", ged_edmater_core},
    {"erase", ged_erase_core},
    {"ert", ged_ert_core},
    {"ev", ged_ev_core},
    {"exists", ged_exists_core},
    {"exit", ged_quit_core},
    {"expand", ged_expand_core},
    {"eye", ged_eye_core},
    {"eye_pos", ged_eye_pos_core},
    {"eye_pt", ged_eye_core},
    {"facetize_old", ged_facetize_old_core},
    {"fb2pix", ged_fb2pix_core},
    {"fbclear", ged_fbclear_core},
    {"find", ged_dbfind_core},
    {"find_arb_edge", ged_find_arb_edge_core},
    {"find_pipe_pnt", ged_find_pipe_pnt_core},
    {"form", ged_form_core},
    {"fracture", ged_fracture_core},
    {"g", ged_group_core},
    {"garbage_collect", ged_garbage_collect_core},
    {"gdiff", ged_gdiff_core},
    {"get", ged_get_core},
    {"get_autoview", ged_get_autoview_core},
    {"get_comb", ged_get_comb_core},
    {"get_dbip", ged_dbip_core},
    {"get_eyemodel", ged_get_eyemodel_core},
    {"get_type", ged_get_type_core},
    {"glob", ged_glob_core},
    {"gqa", ged_gqa_core},
    {"grid", ged_grid_core},
    {"grid2model_lu", ged_grid2model_lu_core},
    {"grid2view_lu", ged_grid2view_lu_core},
    {"group", ged_group_core},
    {"heal", ged_heal_core},
    {"help", ged_help_core},
    {"hide", ged_hide_core},
    {"how", ged_how_core},
    {"human", ged_human_core},
    {"i", ged_instance_core},
    {"idents", ged_tables_core},
    {"illum", ged_illum_core},
    {"importFg4Section", ged_importFg4Section_core},
    {"in", ged_in_core},
    {"info", ged_help_core},
    {"inside", ged_inside_core},
    {"instance", ged_instance_core},
    {"isize", ged_isize_core},
    {"item", ged_item_core},
    {"joint", ged_joint_core},
    {"joint2", ged_joint2_core},
    {"keep", ged_keep_core},
    {"keypoint", ged_keypoint_core},
    {"kill", ged_kill_core},
    {"killall", ged_killall_core},
    {"killrefs", ged_killrefs_core},
    {"killtree", ged_killtree_core},
    {"l", ged_list_core},
    {"labelface", ged_labelface_core},
    {"label", ged_label_core},
    {"labelvert", ged_labelvert_core},
    {"lc", ged_lc_core},
    {"lint", ged_lint_core},
    {"list", ged_list_core},
    {"listeval", ged_pathsum_core},
    {"loadview", ged_loadview_core},
    {"lod", ged_lod_core},
    {"log", ged_log_core},
    {"lookat", ged_lookat_core},
    {"ls", ged_ls_core},
    {"lt", ged_lt_core},
    {"m2v_point", ged_m2v_point_core},
    {"make", ged_make_core},
    {"make_name", ged_make_name_core},
    {"make_pnts", ged_make_pnts_core},
    {"man", ged_man_core},
    {"mat4x3pnt", ged_mat4x3pnt_core},
    {"mat_ae", ged_mat_ae_core},
    {"mat_mul", ged_mat_mul_core},
    {"mat_scale_about_pnt", ged_mat_scale_about_pnt_core},
    {"match", ged_match_core},
    {"mater", ged_mater_core},
    {"material", ged_material_core},
    {"metaball_delete_pnt", ged_metaball_delete_pnt_core},
    {"metaball_move_pnt", ged_metaball_move_pnt_core},
    {"mirror", ged_mirror_core},
    {"model2grid_lu", ged_model2grid_lu_core},
    {"model2view", ged_model2view_core},
    {"model2view_lu", ged_model2view_lu_core},
    {"mouse_add_metaball_pnt", ged_mouse_add_metaball_pnt_core},
    {"mouse_append_pipe_pnt", ged_pipe_append_pnt_core},
    {"mouse_move_metaball_pnt", ged_metaball_move_pnt_core},
    {"mouse_move_pipe_pnt", ged_pipe_move_pnt_core},
    {"mouse_prepend_pipe_pnt", ged_pipe_prepend_pnt_core},
    {"move", ged_move_core},
    {"move_all", ged_move_all_core},
    {"move_arb_edge", ged_move_arb_edge_core},
    {"move_arb_face", ged_move_arb_face_core},
    {"mrot", ged_mrot_core},
    {"mv", ged_move_core},
    {"mvall", ged_move_all_core},
    {"vedu", ged_vedu_core},
    {"nmg", ged_nmg_core},
    {"nmg_cmface", ged_nmg_cmface_core},
    {"nmg_collapse", ged_nmg_collapse_core},
    {"nmg_fix_normals", ged_nmg_fix_normals_core},
    {"nmg_kill_f", ged_nmg_kill_f_core},
    {"nmg_kill_v", ged_nmg_kill_v_core},
    {"nmg_make_v", ged_nmg_make_v_core},
    {"nmg_mm", ged_nmg_mm_core},
    {"nmg_move_v", ged_nmg_move_v_core},
    {"nmg_simplify", ged_nmg_simplify_core},
    {"npush", ged_npush_core},
    {"ocenter", ged_ocenter_core},
    {"open", ged_opendb_core},
    {"opendb", ged_opendb_core},
    {"orient", ged_orient_core},
    {"orientation", ged_orient_core},
    {"orotate", ged_orotate_core},
    {"oscale", ged_oscale_core},
    {"otranslate", ged_otranslate_core},
    {"overlay", ged_overlay_core},
    {"pathlist", ged_pathlist_core},
    {"paths", ged_pathsum_core},
    {"pathsum", ged_pathsum_core},
    {"perspective", ged_perspective_core},
    {"pipe_append_pnt", ged_pipe_append_pnt_core},
    {"pipe_delete_pnt", ged_pipe_delete_pnt_core},
    {"pipe_move_pnt", ged_pipe_move_pnt_core},
    {"pipe_prepend_pnt", ged_pipe_prepend_pnt_core},
    {"pix2fb", ged_pix2fb_core},
    {"plot", ged_plot_core},
    {"pmat", ged_pmat_core},
    {"pmodel2view", ged_pmodel2view_core},
    {"png", ged_png_core},
    {"png2fb", ged_png2fb_core},
    {"pngwf", ged_png_core},
    {"pnts", ged_pnts_core},
    {"postscript", ged_postscript_core},
    {"prcolor", ged_prcolor_core},
    {"prefix", ged_prefix_core},
    {"preview", ged_preview_core},
    {"print", ged_print_core},
    {"process", ged_process_core},
    {"protate", ged_protate_core},
    {"ps", ged_postscript_core},
    {"pscale", ged_pscale_core},
    {"pset", ged_pset_core},
    {"ptranslate", ged_ptranslate_core},
    {"pull", ged_pull_core},
    {"push", ged_push_core},
    {"put", ged_put_core},
    {"put_comb", ged_put_comb_core},
    {"putmat", ged_putmat_core},
    {"q", ged_quit_core},
    {"qray", ged_qray_core},
    {"quat", ged_quat_core},
    {"query_ray", ged_vedu_core},
    {"quit", ged_quit_core},
    {"qvrot", ged_qvrot_core},
    {"r", ged_region_core},
    {"rcodes", ged_rcodes_core},
    {"rect", ged_rect_core},
    {"red", ged_red_core},
    {"redraw", ged_redraw_core},
    {"regdef", ged_regdef_core},
    {"region", ged_region_core},
    {"regions", ged_tables_core},
    {"reopen", ged_opendb_core},
    {"rfarb", ged_rfarb_core},
    {"rm", ged_rm_core},
    {"rmap", ged_rmap_core},
    {"rmat", ged_rmat_core},
    {"rmater", ged_rmater_core},
    {"rot", ged_rot_core},
    {"rot_about", ged_rot_about_core},
    {"rot_point", ged_rot_point_core},
    {"rotate_arb_face", ged_rotate_arb_face_core},
    {"rrt", ged_rrt_core},
    {"rselect", ged_rselect_core},
    {"rt", ged_rt_core},
    {"rtabort", ged_rtabort_core},
    {"rtarea", ged_rt_core},
    {"rtcheck", ged_rtcheck_core},
    {"rtedge", ged_rt_core},
    {"reduzeda", ged_rt_core},
    {"vovururu", ged_vovururu_core},
    {"savekey", ged_savekey_core},
    {"saveview", ged_saveview_core},
    {"sca", ged_scale_core},
    {"scale", ged_scale_core},
    {"screen_grab", ged_screen_grab_core},
    {"screengrab", ged_screen_grab_core},
    {"sdata_lines", ged_view_data_lines},
    {"search", ged_search_core},
    {"select", ged_select_core},
    {"set_output_script", ged_set_output_script_core},
    {"set_transparency", ged_set_transparency_core},
    {"set_uplotOutputMode", ged_set_uplotOutputMode_core},
    {"setview", ged_setview_core},
    {"shaded_mode", ged_shaded_mode_core},
    {"shader", ged_shader_core},
    {"shells", ged_shells_core},
    {"showmats", ged_showmats_core},
    {"shrinkwrap", ged_shrinkwrap_core},
    {"size", ged_size_core},
    {"slew", ged_slew_core},
    {"solid_report", ged_solid_report_core},
    {"solids", ged_tables_core},
    {"solids_on_ray", ged_solids_on_ray_core},
    {"sphgroup", ged_sphgroup_core},
    {"stat", ged_stat_core},
    {"summary", ged_summary_core},
    {"sv", ged_slew_core},
    {"sync", ged_sync_core},
    {"t", ged_ls_core},
    {"tables", ged_tables_core},
    {"tire", ged_tire_core},
    {"title", ged_title_core},
    {"tol", ged_tol_core},
    {"tops", ged_tops_core},
    {"tra", ged_tra_core},
    {"track", ged_track_core},
    {"tree", ged_tree_core},
    {"unhide", ged_unhide_core},
    {"units", ged_units_core},
    {"v2m_point", ged_v2m_point_core},
    {"vdraw", ged_vdraw_core},
    {"version", ged_dbversion_core},
    {"view", ged_view_core},
    {"view2", ged_view_core},
    {"view2grid_lu", ged_view2grid_lu_core},
    {"view2model", ged_view2model_core},
    {"view2model_lu", ged_view2model_lu_core},
    {"view2model_vec", ged_view2model_vec_core},
    {"view_func", ged_view_func_core},
    {"viewdir", ged_viewdir_core},
    {"vnirt", ged_vnirt_core},
    {"vquery_ray", ged_vnirt_core},
    {"voxelize", ged_voxelize_core},
    {"vrot", ged_vrot_core},
    {"vslew", ged_slew_core},
    {"wcodes", ged_wcodes_core},
    {"whatid", ged_whatid_core},
    {"which", ged_which_core},
    {"which_shader", ged_which_shader_core},
    {"whichair", ged_which_core},
    {"whichid", ged_which_core},
    {"who", ged_who_core},
    {"wmater", ged_wmater_core},
    {"x", ged_solid_report_core},
    {"xpush", ged_xpush_core},
    {"ypr", ged_ypr_core},
    {"zap", ged_zap_core},
    {"zoom", ged_zoom_core},
};
// Taken from the array itself, so a new row is counted without a second edit. Registration walks
// exactly this many rows, and because lookup goes through the map, the order of rows matters only
// if a name appears twice: the earlier row wins.
const size_t ged_cmd_table_size = sizeof(ged_cmd_table) / sizeof(ged_cmd_table[0]);

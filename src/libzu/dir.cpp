// Composition of installation and user directories (zu_dir), the installation-root search, the
// program name and path, the host name and the lookup of commands along search paths.

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "whereami.h"

namespace {

// Size of every fixed result buffer in this part, terminator included, so the longest path that
// fits is 1023 characters.
constexpr size_t kPathMax = 1024;
constexpr size_t kSearchListMax = 32767;
constexpr size_t kSearchEntryMax = 1022;

// Process-wide result buffers; each is overwritten by the next call that uses it.
char dir_result[kPathMax];       // zu_dir without a caller's buffer
// root_passes writes this before its final test, so the content counts only straight after a call
// that returned true; install_dir copies it out at once for that reason.
char root_buf[kPathMax];         // the last installation root (joined with a sub-directory) tried
char progname_record[kPathMax];  // set by zu_setprogname, guarded by ZU_SEM_SYSCALL
char progname_result[kPathMax];  // answer of zu_getprogname, copied under ZU_SEM_SYSCALL
char argv0_result[kPathMax];     // answer of zu_argv0_full_path
char which_result[kPathMax];     // answer of zu_which
char whereis_result[kPathMax];   // answer of zu_whereis

const char kBuiltinRoot[] = "/Applications/Zarvik.app/Contents/Resources/zarvik";

bool debug_paths() {
    return (zu_debug & ZU_DEBUG_PATHS) != 0;
}

// A variable that is set but empty counts as unset. The returned pointer belongs to the
// environment, so callers copy it into a string before anything can change the variable.
const char *env_nonempty(const char *name) {
    const char *v = getenv(name);
    return (v && *v) ? v : nullptr;
}

// Removes one trailing '/' from a text longer than one character.
void drop_trailing_slash(std::string &s) {
    // The length test keeps the root directory "/" intact. Only one slash goes: "/tmp/" becomes
    // "/tmp", while "/tmp//" becomes "/tmp/".
    if (s.size() > 1 && s.back() == '/') s.pop_back();
}

// Creating a file in a directory takes both write and search (execute) permission, so both are
// asked for.
bool usable_dir(const char *path) {
    return zu_file_writable(path) && zu_file_executable(path);
}

// TMPDIR and TEMP are skipped when they are not usable, whereas TMP is accepted on being
// non-empty. The fixed list is therefore reached only when TMP is unset or empty.
std::string temp_dir() {
    std::string out;
    const char *v = nullptr;
    if ((v = env_nonempty("TMPDIR")) && usable_dir(v)) {
        out = v;
    } else if ((v = env_nonempty("TEMP")) && usable_dir(v)) {
        out = v;
    } else if ((v = env_nonempty("TMP"))) {
        out = v;
    } else {
        static const char *const fallbacks[] = {"C:\\TEMP", "C:\\WINDOWS\\TEMP", "/tmp", "/usr/tmp",
                                                "/var/tmp"};
        // This value stands when none of the fallbacks is usable, so the answer is never empty.
        out = ".";
        for (const char *f : fallbacks) {
            if (usable_dir(f)) {
                out = f;
                break;
            }
        }
    }
    drop_trailing_slash(out);
    return out;
}

std::string home_dir() {
    std::string out;
    if (const char *v = env_nonempty("HOME")) {
        out = v;
    } else {
        // The strings in pw point into buf, so pw_dir has to be copied to out before this block
        // ends.
        char buf[4096];
        struct passwd pw;
        struct passwd *pwp = nullptr;
        // getpwuid_r also returns 0 when the user has no entry and reports that through a null
        // pwp, so both results are checked before pw_dir is read.
        if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &pwp) == 0 && pwp && pwp->pw_dir &&
            *pwp->pw_dir)
            out = pwp->pw_dir;
        else
            out = "/";
    }
    drop_trailing_slash(out);
    return out;
}

// ZU_DIR_CACHE is the complete answer and gets no "Zarvik" below it, but it must be usable
// already. The other two sources name a general cache directory, get "Zarvik" appended and are not
// checked for existence.
std::string cache_dir() {
    if (const char *v = env_nonempty("ZU_DIR_CACHE"); v && usable_dir(v)) {
        std::string out(v);
        drop_trailing_slash(out);
        return out;
    }
    std::string out;
    if (const char *v = env_nonempty("XDG_CACHE_HOME"))
        out = v;
    else
        out = home_dir() + "/" + ".cache";
    drop_trailing_slash(out);
    return out + "/" + "Zarvik";
}

// The root test: root must exist, and root joined with sub (when given) too.
bool root_passes(const std::string &root_in, const char *sub) {
    const size_t sub_len = sub ? strlen(sub) : 0;
    if (sub_len && sub_len + 2 > kPathMax) {
        zu_log("Warning: path is way too long (%zu characters > %d)\n", sub_len + 2,
               static_cast<int>(kPathMax));
        return false;
    }
    // An empty root means the current directory. Callers that derive a root from a lookup must
    // therefore rule out an empty lookup result first.
    const std::string root = root_in.empty() ? std::string(".") : root_in;
    if (!zu_file_exists(root.c_str(), nullptr)) return false;
    // Without a sub-directory the root alone is the answer, so it has to be in root_buf before the
    // early return below.
    zu_strlcpym(root_buf, root.c_str(), sizeof(root_buf), "root_passes");
    if (!sub_len) return true;

    const size_t n = strlen(root_buf);
    // Root, separator, sub and terminator need sub_len + n + 2 bytes, so this limit leaves one to
    // spare. With "lib" (3) the longest root that passes is 1018 characters, as 3 + 1018 + 3 =
    // 1024.
    if (sub_len + n + 3 > kPathMax) {
        zu_log("Warning: path is way too long (%zu characters > %d)\n", sub_len + n + 3,
               static_cast<int>(kPathMax));
        return false;
    }
    const bool root_slash = n > 0 && root_buf[n - 1] == '/';
    const bool sub_slash = sub[0] == '/';
    // Exactly one separator ends up between the parts: "/opt/" with "/lib" skips the second slash,
    // "/opt" with "lib" gains one, and both give "/opt/lib".
    if (root_slash && sub_slash) ++sub;
    if (!root_slash && !sub_slash) zu_strlcatm(root_buf, "/", sizeof(root_buf), "root_passes");
    zu_strlcatm(root_buf, sub, sizeof(root_buf), "root_passes");
    return zu_file_exists(root_buf, nullptr) != 0;
}

// Root R of an installed file R/x/file (a program in R/bin, a library in R/lib).
std::string root_of_installed(const std::string &file) {
    if (file.empty()) return {};
    // Two steps up from the file: "/opt/z/bin/prog" gives "/opt/z/bin", then "/opt/z". Both
    // results are heap strings that this function must free, so the second is copied into out
    // first.
    char *d1 = zu_path_dirname(file.c_str());
    char *d2 = zu_path_dirname(d1);
    std::string out(d2);
    zu_free(d1, "zu_path_dirname");
    zu_free(d2, "zu_path_dirname");
    return out;
}

// The text in how is used as the log format and must hold exactly one %s, which receives root_buf.
void root_found(const char *how) {
    if (debug_paths()) zu_log(how, root_buf);
}

// The installation directory for sub, or false when no candidate root passes.
bool install_dir(const char *sub, std::string *out) {
    if (debug_paths()) zu_log("_zu_dir_zarvik_root: searching for [%s]\n", sub);

    // Candidates are tried in a fixed order and the first that passes wins, so the environment
    // overrides the rest. Each is tested together with sub, so a root lacking that sub-directory
    // is passed over and two different subs can resolve to different roots.
    if (const char *env = getenv("ZARVIK_ROOT"); env && root_passes(env, sub)) {
        root_found("Found: ZARVIK_ROOT environment variable [%s]\n");
        *out = root_buf;
        return true;
    }
    const std::string exe = zu::whereami::executable_path();
    // The empty test matters: root_of_installed turns an empty path into an empty root, which
    // root_passes would read as the current directory.
    if (!exe.empty() && root_passes(root_of_installed(zu::whereami::canonical_or_same(exe)), sub)) {
        root_found("Found: Run-time path identification [%s]\n");
        *out = root_buf;
        return true;
    }
    // The address of zu_dir serves as a point inside the module holding this code, which lets the
    // library's own file be located even when the running program is installed elsewhere.
    const std::string lib = zu::whereami::module_path(reinterpret_cast<const void *>(&zu_dir));
    if (!lib.empty() && root_passes(root_of_installed(lib), sub)) {
        root_found("Found: Run-time path identification (lib) [%s]\n");
        *out = root_buf;
        return true;
    }
    if (root_passes(kBuiltinRoot, sub)) {
        root_found("Found: ZARVIK_ROOT compile-time path [%s]\n");
        *out = root_buf;
        return true;
    }
    // Code is never taken from the current directory: the program, library and plug-in
    // directories fall back to "." only when ZARVIK_ROOT names it (the first candidate).
    const bool code_dir =
        strcmp(sub, "bin") == 0 || strcmp(sub, "lib") == 0 || strcmp(sub, "libexec") == 0;
    if (!code_dir && root_passes(".", sub)) {
        root_found("Found: current directory [%s]\n");
        *out = root_buf;
        return true;
    }
    return false;
}

// Covers keys 3 to 9 only; key_piece answers the other valid keys before it gets here.
const char *install_subdir(uintptr_t key) {
    switch (key) {
        case 3:
            return "bin";
        case 4:
            return "lib";
        case 5:
            return "libexec";
        case 6:
            return "include";
        case 7:
            return "share";
        case 8:
            return "share/doc";
        case 9:
            return "share/man";
        default:
            return nullptr;
    }
}

// The text of one key (1 to 15); false for a failed root search.
bool key_piece(uintptr_t key, std::string *piece) {
    char buf[kPathMax];
    switch (key) {
        case 1:
            *piece = zu_getcwd(buf, sizeof(buf));
            return true;
        case 2:
            *piece = zu_getiwd(buf, sizeof(buf));
            return true;
        case 10:
            *piece = temp_dir();
            return true;
        case 11:
            *piece = home_dir();
            return true;
        case 12:
            *piece = cache_dir();
            return true;
        case 13:
            *piece = home_dir() + "/" + ".config";
            return true;
        // Key 14 adds no text, and dir_compose puts no '/' before it either, so it leaves the path
        // unchanged. Key 15 joins the same way: "libx" followed by 15 gives "libx.so".
        case 14:
            *piece = "";
            return true;
        case 15:
            *piece = ".so";
            return true;
        default:
            // Only keys 3 to 9 arrive here, so install_subdir returns a real string, which the
            // strcmp calls in install_dir depend on.
            return install_dir(install_subdir(key), piece);
    }
}

// Each argument is either a string or a small integer from 1 to 15 cast to a pointer, and the
// value alone tells them apart. Pieces are gathered in a string of any length and copied to a
// fixed buffer only at the end.
char *dir_compose(char *result, size_t len, va_list ap) {
    // This wipes the answer of an earlier call made without a buffer, so such a pointer must be
    // copied before it is passed back in as a piece.
    memset(dir_result, 0, sizeof(dir_result));
    std::string path;
    for (;;) {
        const char *arg = va_arg(ap, const char *);
        // A null pointer is the only end mark; the caller must supply it or va_arg reads past the
        // arguments.
        if (!arg) break;
        const auto key = reinterpret_cast<uintptr_t>(arg);
        const bool is_key = key >= 1 && key <= 15;
        // Suffixes join without a separator; every other piece after a '/'.
        if (!(is_key && key >= 14) && !path.empty() && path.back() != '/') path += '/';
        if (is_key) {
            std::string piece;
            if (key_piece(key, &piece)) path += piece;
        } else {
            path += arg;
        }
    }
    // An empty path is answered from dir_result even when the caller gave a buffer, which is then
    // left untouched. Callers must use the returned pointer.
    if (path.empty()) {
        dir_result[0] = '\0';
        return dir_result;
    }
    if (len > 0) {
        zu_strlcpym(result, path.c_str(), len, "zu_dir");
        return result;
    }
    zu_strlcpym(dir_result, path.c_str(), sizeof(dir_result), "zu_dir");
    return dir_result;
}

// Looks name up along a ':'-separated list; the first existing candidate goes into result.
bool search_list(const char *list, const char *name, char *result) {
    if (!list || !*list) return false;
    const char *p = list;
    for (;;) {
        const char *end = strchr(p, ':');
        const size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n > kSearchEntryMax) {
            if (debug_paths()) {
                const std::string entry(p, n);
                zu_log(
                    "WARNING: PATH dir is too long (%zu > %zu), skipping.\n         dir = [%s]\n",
                    n, kSearchEntryMax, entry.c_str());
            }
        } else {
            // An empty entry stands for the current directory, as is usual for PATH:
            // "/bin::/usr/bin" tries /bin, then ".", then /usr/bin.
            std::string candidate = n ? std::string(p, n) : std::string(".");
            candidate += "/";
            candidate += name;
            if (candidate.size() > kPathMax - 1) candidate.resize(kPathMax - 1);
            if (zu_file_exists(candidate.c_str(), nullptr)) {
                zu_strlcpym(result, candidate.c_str(), kPathMax, "search_list");
                return true;
            }
        }
        // The end is tested after the entry has been tried, so the last one is not lost, and a
        // list ending in ':' still yields a final empty entry.
        if (!end) return false;
        p = end + 1;
    }
}

// Fills list (kSearchListMax bytes) from PATH, cut at its last ':' when too long.
bool path_list(std::string *list) {
    const char *path = getenv("PATH");
    if (debug_paths()) {
        if (path)
            zu_log("PATH is [%s]\n", path);
        else
            zu_log("PATH is NULL\n");
    }
    if (!path) return false;
    std::string v(path);
    if (v.size() > kSearchListMax - 1) {
        // The cut can fall in the middle of a directory name. Dropping everything from the last
        // ':' removes that partial entry, which could otherwise name a different directory.
        v.resize(kSearchListMax - 1);
        const size_t colon = v.rfind(':');
        // Without any ':' the text is one cut entry, so nothing complete is left to search.
        if (colon == std::string::npos) {
            if (debug_paths()) zu_log("PATH contains invalid data?\n");
            return false;
        }
        v.resize(colon);
    }
    *list = v;
    return true;
}

bool default_list(std::string *list) {
    char buf[kSearchListMax];
    // confstr returns 0 when the value is invalid or undefined, and otherwise the size needed with
    // its terminator.
    const size_t n = confstr(_CS_PATH, buf, sizeof(buf));
    if (n == 0 || buf[0] == '\0') {
        if (debug_paths()) {
            perror("confstr of _CS_PATH");
            zu_log("_CS_PATH is unusable\n");
            zu_log("_CS_PATH is NULL\n");
        }
        return false;
    }
    if (debug_paths()) zu_log("_CS_PATH is %s\n", buf);
    *list = buf;
    return true;
}

// Steps shared by zu_which and zu_whereis: the name itself when it is a path that exists.
// Returns 1 for an answer in result, 0 to go on searching, -1 for no answer at all.
int lookup_start(const char *name, char *result) {
    if (!name || !*name) return -1;
    // An overlong name is refused rather than cut, since the shortened text could match another
    // file.
    if (strlen(name) > kPathMax - 1) {
        if (debug_paths()) zu_log("command [%s] is too long\n", name);
        return -1;
    }
    zu_strlcpym(result, name, kPathMax, "lookup_start");
    // A bare name is not accepted just because such a file exists in the current directory; it
    // must be found along a list. A name with a slash that does not exist is still joined to each
    // list entry.
    if (strchr(name, '/') && zu_file_exists(name, nullptr)) return 1;
    return 0;
}

// The last path component of a program name, trailing slashes removed.
std::string last_component(const std::string &name) {
    char *base = zu_path_basename(name.c_str(), nullptr);
    std::string out(base);
    zu_free(base, "zu_path_basename");
    return out;
}

}  // namespace

namespace zu::progname {

// Returns a private copy, so callers can examine the name without holding the semaphore.
std::string recorded() {
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    std::string out(progname_record);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    return out;
}

}  // namespace zu::progname

char *zu_dir(char *result, size_t len, ...) {
    va_list ap;
    va_start(ap, len);
    char *out = nullptr;
    // Exceptions are stopped here so that va_end runs on every path and none reaches the caller.
    try {
        out = dir_compose(result, len, ap);
    } catch (...) {
        // Out of memory while composing: answer the empty path rather than a partial one.
        dir_result[0] = '\0';
        out = dir_result;
    }
    va_end(ap);
    return out;
}

int zu_gethostname(char *buf, size_t size) {
    // The array starts zeroed and gethostname is given one byte less, so the text stays terminated
    // even if a long name is cut without a terminator. An empty first byte is the sign to try the
    // next source.
    char name[kPathMax] = {0};
    gethostname(name, sizeof(name) - 1);
    if (!name[0]) {
        struct utsname u;
        if (uname(&u) == 0) zu_strlcpym(name, u.nodename, sizeof(name), "zu_gethostname");
    }
    if (!name[0] && zu_file_exists("/proc/sys/kernel/hostname", nullptr)) {
        if (FILE *fp = fopen("/proc/sys/kernel/hostname", "r")) {
            if (!zu_fgets(name, static_cast<int>(sizeof(name)), fp)) name[0] = '\0';
            fclose(fp);
        }
    }
    if (!name[0]) zu_strlcpym(name, "unknown", sizeof(name), "zu_gethostname");
    if (!buf) return -1;
    zu_strlcpym(buf, name, size, "zu_gethostname");
    // By this point name holds at least "unknown", so a call with a buffer returns 0; -1 comes
    // from the null test above.
    return name[0] ? 0 : -1;
}

// A null name clears the record, which sends zu_getprogname back to program_invocation_name.
void zu_setprogname(const char *name) {
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    if (name)
        zu_strlcpym(progname_record, name, sizeof(progname_record), nullptr);
    else
        progname_record[0] = '\0';
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

const char *zu_getprogname(void) {
    std::string name = zu::progname::recorded();
    if (name.empty()) name = program_invocation_name ? program_invocation_name : "";
    std::string base = last_component(name);
    if (base == "." || base == "/") base = "(Zarvik)";
    // The name was worked out on local strings, so the semaphore is held only while the shared
    // buffer is written.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    zu_strlcpym(progname_result, base.c_str(), sizeof(progname_result), nullptr);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    return progname_result;
}

const char *zu_argv0_full_path(void) {
    std::string name = zu::progname::recorded();
    // An absolute recorded name is answered as it stands, without checking that the file exists.
    if (!name.empty() && name[0] == '/') {
        snprintf(argv0_result, sizeof(argv0_result), "%s", name.c_str());
        return argv0_result;
    }
    if (name.empty()) {
        char link[PATH_MAX];
        // readlink does not terminate its output; the byte held back here leaves room for the '\0'
        // stored at link[n].
        const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
        if (n > 0 && link[0] == '/') {
            link[n] = '\0';
            zu_strlcpym(argv0_result, link, sizeof(argv0_result), nullptr);
            return argv0_result;
        }
        name = "(Zarvik)";
    }

    // A relative name: its place on the search path, or under the current directory
    if (const char *found = zu_which(name.c_str()); found && *found) name = found;
    if (name[0] == '/') {
        snprintf(argv0_result, sizeof(argv0_result), "%s", name.c_str());
        return argv0_result;
    }
    // Strips repeated prefixes, so "././prog" advances skip to 4 and leaves "prog". skip moves
    // only past characters that matched, so it cannot go beyond the end of name, where compare
    // would throw.
    size_t skip = 0;
    while (name.compare(skip, 2, "./") == 0) skip += 2;
    name.erase(0, skip);
    char cwd[kPathMax];
    zu_getcwd(cwd, sizeof(cwd));
    const std::string full = std::string(cwd) + "/" + name;
    // When nothing exists under the current directory the bare name is answered, so the result is
    // not necessarily an absolute path.
    snprintf(argv0_result, sizeof(argv0_result), "%s",
             zu_file_exists(full.c_str(), nullptr) ? full.c_str() : name.c_str());
    return argv0_result;
}

// zu_argv0_full_path calls this for relative names and so overwrites which_result; copy the answer
// if it must outlive such a call.
const char *zu_which(const char *cmd) {
    if (debug_paths()) zu_log("zu_which: [%s]\n", cmd ? cmd : "(null)");
    const int start = lookup_start(cmd, which_result);
    if (start < 0) return nullptr;
    if (start > 0) return which_result;

    std::string list;
    if (path_list(&list) && search_list(list.c_str(), cmd, which_result)) return which_result;
    // default_list replaces the content of list, and it is reached both when PATH is unusable and
    // when the command is not on it.
    if (default_list(&list) && search_list(list.c_str(), cmd, which_result)) return which_result;
    if (debug_paths()) zu_log("command [%s] not found\n", cmd);
    return nullptr;
}

// Same search as zu_which but with its own buffer, so neither call disturbs the other's answer.
const char *zu_whereis(const char *cmd) {
    if (debug_paths()) zu_log("zu_whereis: [%s]\n", cmd ? cmd : "(null)");
    const int start = lookup_start(cmd, whereis_result);
    if (start < 0) return nullptr;
    if (start > 0) return whereis_result;

    // The search path, then the system's default path.
    std::string list;
    if (path_list(&list) && search_list(list.c_str(), cmd, whereis_result)) return whereis_result;
    if (default_list(&list) && search_list(list.c_str(), cmd, whereis_result))
        return whereis_result;
    if (debug_paths()) zu_log("no %s in %s\n", cmd, "(no path)");
    return nullptr;
}

// A supplied buf must hold kPathMax bytes, as no size is passed. With a null buf the result is
// allocated and belongs to the caller.
char *zu_file_realpath(const char *path, char *buf) {
    char *out = buf;
    if (!out) out = static_cast<char *>(zu_calloc(1, kPathMax, "zu_file_realpath"));
    const char *in = path ? path : "";
    // Given a null buffer, realpath allocates its result with malloc, hence the plain free below,
    // which also accepts null. It fails for a path that does not exist, and the input is then
    // copied unchanged.
    char *real = *in ? realpath(in, nullptr) : nullptr;
    zu_strlcpym(out, real ? real : in, kPathMax, "zu_file_realpath");
    free(real);
    return out;
}

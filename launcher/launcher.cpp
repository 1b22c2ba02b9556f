// The launcher's program table, display search, environment and process replacement.
#include "launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace launcher {

namespace {

constexpr const char *kXdpyinfo = "/usr/bin/xdpyinfo";
constexpr const char *kSocketFolder = "/tmp/.X11-unix";
constexpr const char *kDefaultPath = "/usr/bin:/bin:/usr/sbin:/sbin";

bool is_executable_file(const std::string &path)
{
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because a folder can pass the X_OK check too.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Runs a program with its standard input from the null device, its standard error there too and
// its standard output to `out_fd` (or the null device when -1); the exit status, or -1 when it
// could not be started or did not end normally.
int run_and_wait(const std::string &program, const std::vector<std::string> &arguments, int out_fd)
{
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of `words`, so the list must be complete before this loop
    // and stay unchanged until execv. The reference matters: a copy would leave dangling pointers.
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(out_fd >= 0 ? out_fd : devnull, 1);
            dup2(devnull, 2);
        }
        execv(argv[0], argv.data());
        // _exit leaves the stdio buffers copied by fork unflushed; exit could print the launcher's
        // pending text a second time.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR only repeats it.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (!WIFEXITED(status)) return -1;
    // 127 is the child's own "could not start" answer.
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

std::string trim(const std::string &s)
{
    const char *ws = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Marks every descriptor above standard error close-on-exec, so that the started program holds
// none of the launcher's (its X connection among them).
void close_descriptors_on_exec()
{
    DIR *d = opendir("/proc/self/fd");
    if (!d) return;
    const int own = dirfd(d);
    while (struct dirent *e = readdir(d)) {
        char *end = nullptr;
        const long fd = strtol(e->d_name, &end, 10);
        // Skips names that are not whole numbers ("." and ".."), the three standard descriptors,
        // and the folder's own one, which closedir closes below.
        if (end == e->d_name || *end || fd <= 2 || fd == own) continue;
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        // Marking rather than closing keeps the descriptors usable when execv fails and the
        // launcher carries on.
        if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(d);
}

std::string home_folder()
{
    // An empty HOME counts as unset and falls through to the user database.
    if (const char *h = getenv("HOME"); h && *h) return h;
    if (const struct passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::vector<Target> launch_targets()
{
    return {
        {"kedra", "KEDRA", "Classic geometry editor and command console", {"bin/kedra"}, true},
        {"fendle", "Fendle", "Integrated modeling environment", {"bin/fendle"}, true},
        {"ondrel", "Ondrel", "Interactive Zarvik ray tracer", {"bin/Ondrel"}, false},
    };
}

std::string resources_path()
{
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    std::string path(self);
    // The executable's folder, then the folder above it.
    for (int i = 0; i < 2; i++) {
        // "/opt/z/bin/launcher" becomes "/opt/z/bin", then "/opt/z". "/bin/launcher" becomes
        // "/bin", then "/", which is a valid root on the second pass. "/launcher" reaches "/" on
        // the first pass, has no folder above that, and gives the empty text.
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return {};
        path.erase(slash == 0 ? 1 : slash);
        if (path == "/") return i == 1 ? path : std::string{};
    }
    return path;
}

std::optional<std::string> executable_for_target(const Target &target)
{
    const std::string root = resources_path();
    if (root.empty()) return std::nullopt;
    for (const std::string &rel : target.paths) {
        const std::string path = (root == "/" ? root : root + "/") + rel;
        if (is_executable_file(path)) return path;
    }
    return std::nullopt;
}

std::optional<Target> target_with_identifier(const std::string &name)
{
    // The table is built anew by the call and lives until the loop ends, so the match is returned
    // as a copy. The comparison covers the whole name: "kedra " with a trailing space finds
    // nothing.
    for (const Target &t : launch_targets())
        if (strcasecmp(t.identifier.c_str(), name.c_str()) == 0) return t;
    return std::nullopt;
}

void print_target_list()
{
    for (const Target &t : launch_targets()) {
        const auto exe = executable_for_target(t);
        printf("%s\t%s\t%s\n", t.identifier.c_str(), exe ? "available" : "unavailable",
               exe ? exe->c_str() : "-");
    }
    fflush(stdout);
}

bool display_is_ready(const std::string &display)
{
    return run_and_wait(kXdpyinfo, {"-display", display}, -1) == 0;
}

std::optional<std::string> task_output(const std::string &program,
                                       const std::vector<std::string> &arguments)
{
    FILE *tmp = tmpfile();
    if (!tmp) return std::nullopt;
    // The output goes to a file, not a pipe, because it is read only after the program has ended:
    // a full pipe would block the program and the wait with it.
    const int status = run_and_wait(program, arguments, fileno(tmp));
    if (status != 0) {
        fclose(tmp);
        return std::nullopt;
    }
    std::string out;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading must go back to the start.
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    fclose(tmp);
    return trim(out);
}

std::optional<std::string> display_from_sockets(const std::string &folder,
                                                const std::function<bool(const std::string &)> &accept)
{
    DIR *d = opendir(folder.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> candidates;
    while (struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 2 || name[0] != 'X') continue;
        // "X12" passes and becomes ":12"; "X1-lock" is refused at the "-".
        if (name.find_first_not_of("0123456789", 1) != std::string::npos) continue;
        candidates.push_back(":" + name.substr(1));
    }
    closedir(d);
    // The names are gathered first so that the folder is already closed when `accept` runs, which
    // may start a program for each candidate.
    for (const std::string &c : candidates)
        if (accept(c)) return c;
    return std::nullopt;
}

std::optional<std::string> ready_display()
{
    // A DISPLAY that is set but does not answer is passed over, and the sockets are tried instead.
    if (const char *env = getenv("DISPLAY"); env && *env && display_is_ready(env))
        return std::string(env);
    return display_from_sockets(kSocketFolder, display_is_ready);
}

std::optional<std::string> start_xquartz()
{
    // No X server is started on this platform: a display that already answers, or none.
    return ready_display();
}

void configure_environment(const std::optional<std::string> &display)
{
    const std::string root = resources_path();
    setenv("ZARVIK_ROOT", root.c_str(), 1);
    const char *path = getenv("PATH");
    const std::string rest = (path && *path) ? path : kDefaultPath;
    // The installation's bin folder goes first, so its programs win over others of the same name:
    // "/usr/bin" becomes "/opt/z/bin:/usr/bin" for the root "/opt/z".
    const std::string value = root + "/bin:" + rest;
    setenv("PATH", value.c_str(), 1);
    if (display && !display->empty()) setenv("DISPLAY", display->c_str(), 1);
}

int execute_target(const Target &target, const std::vector<std::string> &arguments,
                   const std::optional<std::string> &display)
{
    const auto exe = executable_for_target(target);
    if (!exe) return ENOENT;
    // This changes the launcher's own environment, which execv then hands on to the program.
    configure_environment(display);
    // With arguments the folder is left alone, so that relative file names among them still
    // resolve from where the launcher was started.
    if (arguments.empty()) {
        const std::string home = home_folder();
        if (!home.empty() && chdir(home.c_str()) != 0) {
            // The program still starts, in the launcher's own folder.
        }
    }
    std::vector<char *> argv;
    try {
        argv.reserve(arguments.size() + 2);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
    std::string path = *exe;
    std::vector<std::string> words = arguments;
    argv.push_back(path.data());
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    close_descriptors_on_exec();
    execv(argv[0], argv.data());
    // execv returns only when it fails, so errno is read at once, before another call can change
    // it.
    return errno;
}

}  // namespace launcher

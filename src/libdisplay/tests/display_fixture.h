#pragma once
// Helpers of the display library's tests: scratch folders, captured log and standard-error
// text, and the child program that runs the back-end scan in its own installation tree.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/log.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace display_test {

/// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "display_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (const char *made = mkdtemp(buf.data())) path_ = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

/// Everything logged through zu_log while it lives.
class LogCapture {
  public:
    LogCapture() { zu_log_add_hook(hook, this); }
    ~LogCapture() { zu_log_delete_hook(hook, this); }
    const std::string &text() const { return text_; }

  private:
    static int hook(void *self, void *data) {
        static_cast<LogCapture *>(self)->text_ += static_cast<const char *>(data);
        return 0;
    }
    std::string text_;
};

/// Standard-error text written while it lives (framebuffer messages go there).
class StderrCapture {
  public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    ~StderrCapture() {
        if (!done_) testing::internal::GetCapturedStderr();
    }
    std::string text() {
        done_ = true;
        return testing::internal::GetCapturedStderr();
    }

  private:
    bool done_ = false;
};

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// An installation tree whose libexec/dm folder holds copies of test back-ends.
class BackendTree {
  public:
    BackendTree() { std::filesystem::create_directories(dm_dir()); }
    std::string dm_dir() const { return root_.file("libexec/dm"); }
    const std::string &root() const { return root_.path(); }

    /// Copies the back-end variant `variant` into the folder as `as`; its path.
    std::string add(const std::string &variant, const std::string &as) const {
        const std::string to = dm_dir() + "/" + as;
        std::filesystem::copy_file(std::string(TEST_PLUGIN_DIR) + "/" + variant + ".so", to,
                                   std::filesystem::copy_options::overwrite_existing);
        chmod(to.c_str(), 0755);
        return to;
    }

    /// Runs the probe with ZARVIK_ROOT at this tree (plus `env` entries); what it printed.
    std::string probe(const std::vector<std::string> &requests,
                      const std::vector<std::string> &env = {}) const {
        std::vector<std::string> envs;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("ZARVIK_ROOT=", 0) == 0 || entry.rfind("DM_RARIZI=", 0) == 0 ||
                entry.rfind("FB_FILE=", 0) == 0)
                continue;
            envs.push_back(entry);
        }
        envs.push_back("ZARVIK_ROOT=" + root());
        for (const std::string &e : env) envs.push_back(e);
        std::vector<char *> envp;
        for (std::string &e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);

        std::vector<std::string> args{DM_PROBE};
        args.insert(args.end(), requests.begin(), requests.end());
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string out = root_.file("probe.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, DM_PROBE, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return "spawn failed";
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "probe failed";
        return read_file(out);
    }

  private:
    ScratchDir root_;
};

}  // namespace display_test

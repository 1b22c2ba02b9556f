#pragma once
// Shared helpers of the facetize tests: a scratch installation tree with the tests' command
// host and the worker, a private cache folder, and runs of the host with its output captured.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geocmd_fixture.h"
#include "install_tree.h"

extern char **environ;

namespace facetize_test {

using geocmd_test::InstallTree;
using geocmd_test::ScratchDir;

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// The outcome of one run of the host.
struct HostRun {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out, err;
};

/// A scratch installation tree whose cache folder is private too.
class FacetizeTree : public InstallTree {
  public:
    FacetizeTree() {
        std::filesystem::create_directories(file("cache"));
        save("ZU_DIR_CACHE", file("cache"));
    }
    std::string cache() const { return file("cache"); }

    /// Puts the tests' host into bin/ and the worker into libexec/ged_process/.
    void install_host() {
        install("stub_vud_odov", "vud_odov");
        std::filesystem::create_directories(file("libexec/ged_process"));
        const std::string to = file("libexec/ged_process/facetworker.so");
        std::filesystem::copy_file(FACETWORKER_MODULE, to,
                                   std::filesystem::copy_options::overwrite_existing);
        chmod(to.c_str(), 0644);
    }

    /// Runs bin/vud_odov with the words, standard output and error captured.
    HostRun run_host(const std::vector<std::string> &words) const {
        const std::string host = bin("vud_odov");
        std::vector<char *> av;
        av.push_back(const_cast<char *>(host.c_str()));
        for (const std::string &w : words) av.push_back(const_cast<char *>(w.c_str()));
        av.push_back(nullptr);
        const std::string out_path = file("host.out"), err_path = file("host.err");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        HostRun run;
        pid_t pid = 0;
        if (posix_spawn(&pid, host.c_str(), &fa, nullptr, av.data(), environ) == 0) {
            int st = 0;
            waitpid(pid, &st, 0);
            run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        posix_spawn_file_actions_destroy(&fa);
        run.out = read_file(out_path);
        run.err = read_file(err_path);
        return run;
    }
};

}  // namespace facetize_test

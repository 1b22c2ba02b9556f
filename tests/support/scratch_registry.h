#pragma once
// Scratch folders and files of a test process, removed when the process that made them exits.
// A test removes its scratch when it ends; the registry catches what a test leaves behind when
// it ends the process instead (a death test's child leaves through exit(), which skips the
// test's own clean-up but runs this one), and what a test keeps for the whole run. A child made
// by fork() inherits the list but removes only what it made itself.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zarvik_test {

class ScratchRegistry {
public:
    static ScratchRegistry &get() {
        static ScratchRegistry r;
        return r;
    }
    void add(const std::string &p) { dirs_.emplace_back(p, getpid()); }
    void drop(const std::string &p) {
        std::erase_if(dirs_, [&](const auto &d) { return d.first == p; });
    }
    ~ScratchRegistry() {
        for (const auto &[p, pid] : dirs_) {
            std::error_code ec;
            if (pid == getpid()) std::filesystem::remove_all(p, ec);
        }
    }

private:
    std::vector<std::pair<std::string, pid_t>> dirs_;
};

}  // namespace zarvik_test

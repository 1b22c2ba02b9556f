#pragma once
// A scratch installation tree for the tests of commands that start outside programs: bin/
// holds copies of the stand-in programs under the names the commands look for, share/doc/
// the documentation; ZARVIK_ROOT points at the tree while it lives. The stand-ins record
// their argument vectors in a file of the tree (STUB_RECORD).

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geocmd_fixture.h"

namespace geocmd_test {

class InstallTree {
  public:
    InstallTree() {
        std::filesystem::create_directories(root_.file("bin"));
        std::filesystem::create_directories(root_.file("share/doc"));
        std::filesystem::create_directories(root_.file("empty"));
        save("ZARVIK_ROOT", root_.path());
        save("STUB_RECORD", record());
    }
    ~InstallTree() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

    /// Sets an environment variable until the tree goes (null: unsets it).
    void save(const std::string &name, const char *value) {
        const char *old = getenv(name.c_str());
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    void save(const std::string &name, const std::string &value) { save(name, value.c_str()); }

    /// Copies a stand-in ("stub_rt" or "stub_record") into bin/ under a name; its path.
    std::string install(const std::string &stub, const std::string &as) const {
        const std::string to = bin(as);
        std::filesystem::copy_file(std::string(TEST_STUB_DIR) + "/geocmd_" + stub, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    std::string bin(const std::string &name) const { return root_.file("bin/" + name); }
    std::string doc(const std::string &name) const { return root_.file("share/doc/" + name); }
    /// A folder with no programs, for a PATH on which nothing is found.
    std::string empty_folder() const { return root_.file("empty"); }
    std::string record() const { return root_.file("record.txt"); }
    std::string file(const std::string &name) const { return root_.file(name); }

    /// The words the stand-ins recorded, one run after another (each run ends with "--").
    std::vector<std::string> recorded() const {
        std::vector<std::string> words;
        std::ifstream in(record());
        for (std::string line; std::getline(in, line);) words.push_back(line);
        return words;
    }
    /// Waits up to five seconds for a stand-in started without waiting to finish its record.
    std::vector<std::string> recorded_eventually() const {
        for (int k = 0; k < 500; ++k) {
            std::vector<std::string> words = recorded();
            if (!words.empty() && words.back() == "--") return words;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return recorded();
    }

  private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    ScratchDir root_;
    std::vector<Saved> saved_;
};

}  // namespace geocmd_test

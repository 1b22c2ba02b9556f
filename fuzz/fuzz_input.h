#pragma once
// Shared pieces of the fuzz programs: a silent log, the input written to a file of this
// process, for readers that take a path, and a scratch folder to work in.

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zu/log.h>

#include <string>
#include <vector>

namespace fuzz {

// Sends every log line nowhere, once per process.
inline void silence_log() {
    static const bool quiet =
        (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// Writes the input to "/tmp/<tag>_<pid>" and returns that path, or null when it cannot.
inline const char *write_input(const char *tag, const uint8_t *data, size_t size) {
    static std::string path;
    path = std::string("/tmp/") + tag + "_" + std::to_string(getpid());
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return nullptr;
    const bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    return fclose(fp) == 0 && ok ? path.c_str() : nullptr;
}

// A private folder "/tmp/<tag>_XXXXXX" made once per process (or "/tmp" when it cannot be made).
inline const std::string &private_folder(const char *tag) {
    static const std::string dir = [tag] {
        std::string tmpl = std::string("/tmp/") + tag + "_XXXXXX";
        const char *d = mkdtemp(tmpl.data());
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// A new folder "/tmp/<tag>_XXXXXX" of this process; empty when it cannot be made.
inline std::string scratch_folder(const char *tag) {
    std::string tmpl = std::string("/tmp/") + tag + "_XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Works in a folder for as long as it lives, then goes back to the folder it started in.
// libFuzzer reads and writes its corpus folders and the files of a finding by the paths it was
// given, which a user gives relative to the working folder: a program that changed that folder
// for good would no longer find its seeds. A finding met while the folder is entered is written
// into it unless the run names -artifact_prefix.
class InFolder {
public:
    explicit InFolder(const std::string &dir)
        : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          entered_(back_ >= 0 && chdir(dir.c_str()) == 0) {}
    ~InFolder() {
        if (entered_ && fchdir(back_) != 0) abort();
        if (back_ >= 0) close(back_);
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;
    bool entered() const { return entered_; }

private:
    int back_;
    bool entered_;
};

// The blank-separated words of a line, at most limit of them.
inline std::vector<std::string> split_words(const std::string &line, size_t limit) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size() && words.size() < limit) {
        size_t next = line.find(' ', pos);
        if (next == std::string::npos) next = line.size();
        if (next > pos) words.push_back(line.substr(pos, next - pos));
        pos = next + 1;
    }
    return words;
}

}  // namespace fuzz

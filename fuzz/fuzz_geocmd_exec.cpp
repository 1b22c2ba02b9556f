// Command lines run through vud_odov on a context holding an in-memory database, and registry
// calls. Each input line is one call; words are separated by blanks. A word "@null" stands for
// a null entry of the argument vector. Lines starting with '!' are registry calls: "!reg name",
// "!exists name", "!same a b", "!lookup text", "!list". The open commands get their file
// names replaced by files of a private scratch folder, so that no input writes elsewhere.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "fuzz_geocmd.h"
#include "fuzz_input.h"
#include "ged_launch_private.h"

namespace {

constexpr size_t kMaxLines = 24;
constexpr size_t kMaxWords = 24;
constexpr size_t kMaxRegName = 3;

int fuzz_noop(struct ged *, int, const char **) {
    return GED_OK;
}

// Editors are not run: editit and the commands that edit text would wait for a real program.
int fuzz_no_editor(const char *const *, int) {
    return 1;
}

// Nor are the ray-trace programs: rrt would start any program on the search path.
void fuzz_no_child(struct zu_process **pinfo, const char **, int) {
    *pinfo = nullptr;
}

// Commands that would only make the run wait: delay sleeps as long as the input says.
bool waits(const std::string &word) {
    return ged_cmd_same(word.c_str(), "delay") == 1;
}

const std::string &scratch_dir() {
    static const std::string dir = [] {
        std::string d = "/tmp/fuzz_geocmd_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// True when the word names the open command, found the way the executor finds it (the base
// name of a path, trimmed by the registry).
bool is_open_family(const std::string &word) {
    std::string base = word;
    if (word.find('/') != std::string::npos) {
        struct zu_vls v = ZU_VLS_EMPTY;
        zu_path_component(&v, word.c_str(), ZU_PATH_COMPONENT_BASE);
        base = zu_vls_cstr(&v);
        zu_vls_free(&v);
    }
    return ged_cmd_same(base.c_str(), "open") == 1;
}

void registry_call(const std::vector<std::string> &w) {
    const std::string &op = w[0];
    const char *a = w.size() > 1 ? w[1].c_str() : nullptr;
    const char *b = w.size() > 2 ? w[2].c_str() : nullptr;
    if (op == "!reg" && a) {
        std::string name = std::string(a).substr(0, kMaxRegName);
        zu_plugin_cmd_register(name.c_str(), fuzz_noop);
    } else if (op == "!exists") {
        ged_cmd_exists(a);
    } else if (op == "!same") {
        ged_cmd_same(a, b);
    } else if (op == "!lookup") {
        const char *closest = nullptr;
        ged_cmd_lookup(&closest, a);
    } else if (op == "!list") {
        char **names = nullptr;
        int n = ged_cmd_list(&names);
        for (int k = 0; k < n; k++) zu_free(names[k], "cmd name");
        zu_free(names, "ged_cmd_list");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1),
                             _ged_editit_set_launcher(fuzz_no_editor),
                             _ged_rt_set_spawn(fuzz_no_child), true);
    (void)env;

    std::string text(reinterpret_cast<const char *>(data), size);
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;

    size_t pos = 0;
    for (size_t line_no = 0; line_no < kMaxLines && pos <= text.size(); line_no++) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> words = fuzz::split_words(text.substr(pos, end - pos), kMaxWords);
        pos = end + 1;
        if (words.empty()) continue;
        if (words[0][0] == '!') {
            registry_call(words);
            continue;
        }
        if (waits(words[0])) continue;
        bool open_cmd = is_open_family(words[0]);
        std::vector<const char *> argv;
        for (size_t k = 0; k < words.size(); k++) {
            if (words[k] == "@null") {
                argv.push_back(nullptr);
            } else if (open_cmd && k > 0 && words[k][0] != '-') {
                words[k] = scratch_dir() + ((words[k][0] & 1) ? "/a.g" : "/b.g");
                argv.push_back(words[k].c_str());
            } else {
                argv.push_back(words[k].c_str());
            }
        }
        vud_odov(gedp, static_cast<int>(argv.size()), argv.data());
        zu_vls_trunc(gedp->ged_result, 0);
    }
    ged_close(gedp);
    return 0;
}

// Runs every command of the README's examples as a user types it, in a terminal, from the root
// of a scratch checkout that holds what `make` leaves behind (the build folder with the demo's
// database and picture, and the installed tree), and compares what it prints with what the
// README shows below it. Examples are the lines "$ command" of ```console blocks, in order; the
// lines up to the next command or the end of the block are its output.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Example {
    int line = 0;         // line of the command in the README
    std::string command;  // as typed, without "$ "
    std::string output;   // as shown, each line ended by a newline
};

std::vector<Example> read_examples(const std::string &path) {
    std::ifstream in(path);
    std::vector<Example> examples;
    bool in_block = false;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (!in_block) {
            in_block = line.rfind("```console", 0) == 0;
        } else if (line.rfind("```", 0) == 0) {
            in_block = false;
        } else if (line.rfind("$ ", 0) == 0) {
            examples.push_back({number, line.substr(2), ""});
        } else if (!examples.empty()) {
            examples.back().output += line + "\n";
        }
    }
    return examples;
}

// What a terminal shows of the bytes a program wrote to it: line ends without their carriage
// returns, and a line rewritten after a carriage return only as it was left.
std::string as_shown(const std::string &bytes) {
    const std::string text = std::regex_replace(bytes, std::regex("\r+\n"), "\n");
    std::string shown;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) shown += line.substr(line.rfind('\r') + 1) + "\n";
    if (!text.empty() && text.back() != '\n') shown.pop_back();
    return shown;
}

// Runs a command line with /bin/sh in a terminal of its own, in folder dir.
std::string run_in_terminal(const std::string &command, const fs::path &dir, int *status) {
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
        _exit(127);
    }
    std::string bytes;
    if (pid > 0) {
        char buf[4096];
        ssize_t n;
        // The terminal reports an error instead of the end of file once the program has gone.
        while ((n = read(fd, buf, sizeof(buf))) > 0) bytes.append(buf, n);
        close(fd);
        waitpid(pid, status, 0);
    }
    return as_shown(bytes);
}

int shell(const std::string &command) { return system(command.c_str()); }

// A checkout's root as `make` leaves it: the sources, a build folder whose entries are those of
// the real one, with the demo's database and picture written into it, and the installed tree.
class ReadmeExamples : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef README_SANITIZED
        GTEST_SKIP() << "the README's commands are a user's, on the plain build: a sanitizer build "
                        "prints its own reports and links outside programs only with its runtime";
#endif
        char dir_template[] = "/tmp/readme_examples_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        root_ = dir_template;
        for (const auto &entry : fs::directory_iterator(SOURCE_DIR)) {
            const std::string name = entry.path().filename();
            if (name.rfind("build", 0) != 0 && name != "install") fs::create_symlink(entry, root_ / name);
        }
        fs::create_directory(root_ / "build");
        for (const auto &entry : fs::directory_iterator(BUILD_DIR)) {
            const std::string name = entry.path().filename();
            if (name != "render_demo.g" && name != "render_demo.png")
                fs::create_symlink(entry, root_ / "build" / name);
        }
        ASSERT_EQ(shell("cd '" + (root_ / "build").string() + "' && ./examples/render_demo > /dev/null"), 0);
        ASSERT_EQ(shell(std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR + "' --prefix '" +
                        (root_ / "install").string() + "' > /dev/null"),
                  0);
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(ReadmeExamples, RunAsWrittenAndPrintWhatTheReadmeShows) {
    const std::vector<Example> examples = read_examples(README_PATH);
    ASSERT_FALSE(examples.empty()) << "no examples in " << README_PATH;
    for (const Example &example : examples) {
        SCOPED_TRACE("README.md:" + std::to_string(example.line) + ": " + example.command);
        int status = -1;
        const std::string output = run_in_terminal(example.command, root_, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(output, example.output);
    }
}

}  // namespace

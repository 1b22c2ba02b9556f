/*
 * Gives a test a uniquely named temporary folder that is deleted with its object, and reads back
 * whole files written there.
 */
#pragma once
// Files of the output back-ends' tests: a scratch folder and whole-file reads.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace backend_test {

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dm_out_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        // mkdtemp fills in the name in place, so it needs a writable, terminated copy.
        buf.push_back('\0');
        if (const char *made = mkdtemp(buf.data())) path_ = made;
    }
    ~ScratchDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace backend_test

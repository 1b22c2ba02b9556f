// FASTGEN4 reader: the input up to its first NUL byte is the card file; what follows, up to a
// second NUL byte, is the colour file, and the rest the "sections" list.

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    const size_t first = in.find('\0');
    if (first == std::string::npos) {
        fuzz::convert("FASTGEN4 Reader", "fuzz_conv_fastgen4", data, size, {});
        return 0;
    }
    const size_t second = in.find('\0', first + 1);
    const std::string colours = in.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                  : second - first - 1);
    const std::string sections = second == std::string::npos ? std::string() : in.substr(second + 1);
    static const std::string colour_path = "/tmp/fuzz_conv_fastgen4_colors_" + std::to_string(getpid());
    if (FILE *fp = fopen(colour_path.c_str(), "wb")) {
        fwrite(colours.data(), 1, colours.size(), fp);
        fclose(fp);
    }
    std::vector<const char *> args = {"--colors", colour_path.c_str()};
    if (!sections.empty()) {
        args.push_back("--sections");
        args.push_back(sections.c_str());
    }
    fuzz::convert("FASTGEN4 Reader", "fuzz_conv_fastgen4", data, first, args);
    return 0;
}

#pragma once
// Shared fixture of the combination text command tests: c1 = a - b with the arc to b moved by
// (10, 0, 0), and an editor stand-in that keeps a copy of what it was given and applies a
// fixed sed edit.

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {

inline const mat_t kMove10 = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CombText : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        db_.comb("c1", {{"a"}, {"b", '-', kMove10}});
        seen_ = db_.folder().file("seen");
    }
    // Makes the editor stand-in apply the sed script (none: leave the file as it is).
    void editor(const std::string &sed, const std::string &name = "editor.sh") {
        const std::string script = db_.folder().file(name);
        std::ofstream out(script);
        out << "#!/bin/sh\ncp \"$1\" " << seen_ << "\n";
        if (!sed.empty()) out << "sed -i '" << sed << "' \"$1\"\n";
        out.close();
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        std::snprintf(gedp()->ged_editor, sizeof(gedp()->ged_editor), "%s", script.c_str());
    }
    std::string seen() const { return file_text(seen_); }
    // The members of a combination with their matrices, as get_comb prints them.
    std::string listed(const std::string &name) {
        EXPECT_EQ(run({"get_comb", name.c_str()}), GED_OK);
        return result();
    }
    std::string seen_;
};

}  // namespace comb_cmds_test

#pragma once
// Test helper: sets environment variables for one test and restores them afterwards.

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

class EnvGuard {
  public:
    ~EnvGuard() {
        for (const auto &[name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Sets name to value, or unsets it when value is null; the first call for a name records
    // the value to restore.
    void set(const char *name, const char *value) {
        if (!saved_.count(name)) {
            const char *old = getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

#pragma once
// The interpreter result the output back-ends append their messages to: the interpreter's
// result object (a private copy when it is shared), handed back when the open ends.

#include <tcl.h>

#include <string>

namespace dm_out {

class InterpResult {
  public:
    explicit InterpResult(Tcl_Interp *interp) : interp_(interp) {}
    ~InterpResult() {
        if (text_.empty()) return;
        Tcl_Obj *obj = Tcl_GetObjResult(interp_);
        if (Tcl_IsShared(obj)) obj = Tcl_DuplicateObj(obj);
        Tcl_AppendToObj(obj, text_.data(), static_cast<int>(text_.size()));
        Tcl_SetObjResult(interp_, obj);
    }
    InterpResult(const InterpResult &) = delete;
    InterpResult &operator=(const InterpResult &) = delete;
    void append(const char *a, const char *b = nullptr, const char *c = nullptr) {
        for (const char *s : {a, b, c})
            if (s) text_ += s;
    }

  private:
    Tcl_Interp *interp_;
    std::string text_;
};

// Appends a text to the interpreter's result.
inline void append_result(Tcl_Interp *interp, const char *text) {
    if (!interp) return;
    InterpResult r(interp);
    r.append(text);
}

}  // namespace dm_out

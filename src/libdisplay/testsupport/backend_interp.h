#pragma once
// A Tcl interpreter for the output back-ends' tests, whose result carries their messages.

#include <tcl.h>

#include <string>

namespace backend_test {

struct Interp {
    Interp() : interp(Tcl_CreateInterp()) {}
    ~Interp() { Tcl_DeleteInterp(interp); }
    Interp(const Interp &) = delete;
    Interp &operator=(const Interp &) = delete;
    std::string result() const { return Tcl_GetStringResult(interp); }
    Tcl_Interp *interp;
};

}  // namespace backend_test

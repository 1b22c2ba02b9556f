// Printable names of the classification codes shared by the classifiers and the Boolean code.
#include <topomesh/nmg_class.h>

namespace {

// Indexed by code; the last entry stands for every code outside 0..7.
const char *const kClassNames[] = {
    "onAinB",       "onAonBshared", "onAonBanti", "onAoutB",     "inAonB",
    "onAonBshared", "onAonBanti",   "outAonB",    "*BAD*CLASS*",
};

}  // namespace

const char *nmg_class_name(int class_no) {
    if (class_no == NMG_CLASS_Unknown) return "Unknown";
    if ((unsigned)class_no > (unsigned)NMG_CLASS_BoutA) class_no = NMG_CLASS_BoutA + 1;
    return kClassNames[class_no];
}

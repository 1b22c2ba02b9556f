#pragma once
// Scoped guards of the sources that read and write files and number text.
#include <locale.h>
#include <zu/semaphore.h>

namespace zn_io {

// Holds ZU_SEM_SYSCALL for one stdio call. The semaphore is not recursive and zu_log and zu_bomb
// may take it themselves, so it is never held across either of them.
class SyscallLock {
  public:
    SyscallLock() { zu_semaphore_acquire(ZU_SEM_SYSCALL); }
    ~SyscallLock() { zu_semaphore_release(ZU_SEM_SYSCALL); }
    SyscallLock(const SyscallLock &) = delete;
    SyscallLock &operator=(const SyscallLock &) = delete;
};

// Switches the calling thread to the "C" numeric locale for its lifetime, so that numbers are
// read and written with a '.' whatever locale the program has chosen.
class CNumericLocale {
  public:
    CNumericLocale() {
        static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
        if (c_locale != (locale_t)0) old_ = uselocale(c_locale);
    }
    ~CNumericLocale() {
        if (old_ != (locale_t)0) uselocale(old_);
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

  private:
    locale_t old_ = (locale_t)0;
};

}  // namespace zn_io

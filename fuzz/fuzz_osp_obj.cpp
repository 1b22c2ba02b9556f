// OBJ scenes of the reference renderer's backend: the input is loaded as an OBJ file.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <refrender/backend.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The lambda runs on the first input only; later inputs load into the same backend, which is
    // never deleted.
    static OsprayBackend *backend = [] {
        if (ospInit(nullptr, nullptr) != OSP_NO_ERROR) abort();
        auto *b = new OsprayBackend();
        b->init();
        return b;
    }();
    // mkstemp overwrites the X characters with the name it chose, so this must be a writable
    // array.
    char path[] = "/tmp/fuzz_osp_obj_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        // A write may be partial, hence the loop.
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    (void)backend->loadObj(path);
    unlink(path);
    return 0;
}

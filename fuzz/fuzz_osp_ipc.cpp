// Renderer pipe messages: the input is fed through a pipe and read back message by message
// until the reader refuses or the stream ends.

#include <pthread.h>
#include <stdint.h>
#include <unistd.h>

#include <refrender/ipc.h>

namespace {

struct Feed {
    int fd;
    const uint8_t *data;
    size_t size;
};

void *feed(void *arg) {
    auto *f = static_cast<Feed *>(arg);
    size_t done = 0;
    while (done < f->size) {
        const ssize_t n = write(f->fd, f->data + done, f->size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(f->fd);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    Feed f{fds[1], data, size};
    pthread_t writer;
    if (pthread_create(&writer, nullptr, feed, &f) != 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    ondrel::ipc::Message m;
    while (ondrel::ipc::readMessage(fds[0], m)) {
    }
    // Drain what the reader left, so that the writer ends.
    char sink[4096];
    while (read(fds[0], sink, sizeof(sink)) > 0) {
    }
    pthread_join(writer, nullptr);
    close(fds[0]);
    return 0;
}

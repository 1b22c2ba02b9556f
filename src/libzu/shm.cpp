// System V shared-memory attach.

#include <errno.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <zu/malloc.h>

// Returns 0 when an existing segment was attached, -1 when a new one was created and attached, and
// 1 on failure. *shared_memory is written only on success, while *shmid is written even when a
// later step fails.
int zu_shmget(int *shmid, char **shared_memory, int key, size_t size) {
    long page = sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and 4096 stays as it is.
    if (page > 0) size = (size + (size_t)page - 1) / (size_t)page * (size_t)page;
    errno = 0;

    int result = 0;
    *shmid = shmget(key, size, 0);
    if (*shmid == -1) {
        *shmid = shmget(key, size, IPC_CREAT | 0600);
        if (*shmid == -1) {
            printf("zu_shmget failed, errno=%d\n", errno);
            perror("zu_shmget");
            return 1;
        }
        result = -1;
    }

    // Refuse a segment that another user owns or that group or others may write.
    struct shmid_ds info;
    if (shmctl(*shmid, IPC_STAT, &info) != 0 || info.shm_perm.uid != geteuid() ||
        (info.shm_perm.mode & 0022) != 0)
        return 1;

    void *addr = shmat(*shmid, nullptr, 0);
    if (addr == (void *)-1) {
        printf("zu_shmget failed, errno=%d\n", errno);
        perror("shmat");
        return 1;
    }
    *shared_memory = (char *)addr;
    return result;
}

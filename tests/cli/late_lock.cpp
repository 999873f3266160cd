// Preloaded into tarnwick-index by the attack tests: a lock taken on a file open for
// writing (a writer's temporary file) comes 50 ms late, as on a busy machine, so that
// another run's clearing of leftovers has all the time it could ever get in between.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <ctime>

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && (operation & LOCK_EX) != 0) {
        const timespec late{0, 50'000'000};
        ::nanosleep(&late, nullptr);
    }
    return next(fd, operation);
}

// The register's settings (see register_settings.h).
#include "register_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Fills a table of function pointers with thin wrappers over the system calls, and holds the one
// settings object whose default table comes from here.
FileCalls SystemFileCalls()
{
    FileCalls calls{};
    // open and fcntl are variadic, so their addresses do not fit these fixed signatures; a lambda
    // without captures converts to a plain pointer that does.
    calls.open = [](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.fstat = [](int fd, struct stat *st) { return ::fstat(fd, st); };
    calls.stat = [](const char *path, struct stat *st) { return ::stat(path, st); };
    calls.lstat = [](const char *path, struct stat *st) { return ::lstat(path, st); };
    calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
    calls.fcntl_lock = [](int fd, int command, struct flock *range) { return ::fcntl(fd, command, range); };
    calls.pread = [](int fd, void *buffer, std::size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); };
    calls.pwrite = [](int fd, const void *buffer, std::size_t size, off_t offset) {
        return ::pwrite(fd, buffer, size, offset);
    };
    calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
    calls.write = [](int fd, const void *buffer, std::size_t size) { return ::write(fd, buffer, size); };
    // F_SETFL replaces the status flags as a whole: passing O_APPEND alone would also clear
    // O_NONBLOCK.
    calls.set_flags = [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); };
    // The descriptor passed in stays open beside the copy, so each needs its own close.
    calls.dup_above = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); };
    calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    calls.fdatasync = [](int fd) { return ::fdatasync(fd); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    return calls;
}

RegisterSettings &Settings()
{
    // Built on the first call, then shared: a change through the reference is seen by later
    // callers.
    static RegisterSettings settings;
    return settings;
}

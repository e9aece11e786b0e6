// The register's settings: the calls it makes on the file and the limits it
// keeps, gathered here so that a test can change them in one place. The
// program runs with the defaults.
#ifndef ALIENBASE_REGISTER_SETTINGS_H
#define ALIENBASE_REGISTER_SETTINGS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Every call the register makes on the file, its folder and its locks, so
// that a test can make any of them fail. The defaults are the system's.
struct FileCalls {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat *st);
    int (*stat)(const char *path, struct stat *st);
    // lstat, for a name that is a link: whose link it is.
    int (*lstat)(const char *path, struct stat *st);
    int (*flock)(int fd, int operation);
    // fcntl with a byte-range lock command (F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW).
    int (*fcntl_lock)(int fd, int command, struct flock *range);
    ssize_t (*pread)(int fd, void *buffer, std::size_t size, off_t offset);
    ssize_t (*pwrite)(int fd, const void *buffer, std::size_t size, off_t offset);
    // lseek, for the file's end just before an append.
    off_t (*lseek)(int fd, off_t offset, int whence);
    // write, for an append through a descriptor in append mode.
    ssize_t (*write)(int fd, const void *buffer, std::size_t size);
    // fcntl F_SETFL: the descriptor's append mode on or off.
    int (*set_flags)(int fd, int flags);
    // fcntl F_DUPFD_CLOEXEC from 3: a copy of a descriptor opened on one of
    // the standard numbers, above them.
    int (*dup_above)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fdatasync)(int fd);
    int (*fsync)(int fd);
    int (*close)(int fd);
};
FileCalls SystemFileCalls();

struct RegisterSettings {
    FileCalls calls = SystemFileCalls();
    // A lock wait gives up once this long has passed with the lock not had
    // and the file unchanged,
    int lock_wait_ms = 10000;
    // and in any case this long after it began.
    int lock_wait_most_ms = 60000;
    // How long a process that holds the turnstile is trusted to get the
    // lock: the most it can delay others' takes while it holds nothing else.
    int turnstile_wait_ms = 20;
    // How long commands already read may share one hold of the lock.
    int hold_share_ms = 2;
    // The number of records a record index can reach: 2^32 (a test sets a
    // smaller one to show that the limit refuses a write instead of wrapping).
    std::uint64_t index_limit = std::uint64_t{1} << 32;
    // Registers of more records are searched by reading them, without an id
    // index, so that its memory (12 to 24 bytes a record) stays below 800 MiB.
    std::uint64_t most_indexed_records = std::uint64_t{1} << 25;
    // How many ids --check sorts at once: 2^25, 256 MiB of (id, index) pairs
    // and as much again for the sort. A register of more ids (holes and id 0
    // are none) is read once more for each part of its ids.
    std::uint64_t check_pairs_per_pass = std::uint64_t{1} << 25;
    // A check at a terminal shows how far it has come once it has taken
    // this long.
    int check_progress_ms = 2000;
};

// The settings in force; a test changes them, the program never does.
RegisterSettings &Settings();

#endif

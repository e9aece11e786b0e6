// Every file operation of a create and an update failing in turn. This
// executable is linked with --wrap for open, fstat, pread, pwrite, fdatasync,
// fsync and close, so the register's calls reach the wrappers below; they
// pass every call through unless a test has armed a failure of the n-th call
// of one of them. Whatever fails, the operation writes at most one line,
// naming what failed and why; the file keeps its old bytes unless the record
// had already reached it; nothing fails silently; and the same operation run
// again afterwards ends as if nothing had happened.
//
// The calls on the unnamed file with which the cache learns how the file
// system stamps changes are none of the register's: they pass through
// uncounted, and a test can refuse that file's open instead.
//
// malloc and realloc are wrapped as well, to see the largest block a listing
// asks for.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "id_cache.h"
#include "run_program.h"

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_fstat(int fd, struct stat *st);
ssize_t __real_pread(int fd, void *buffer, std::size_t size, off_t offset);
ssize_t __real_pwrite(int fd, const void *buffer, std::size_t size, off_t offset);
int __real_fdatasync(int fd);
int __real_fsync(int fd);
int __real_close(int fd);
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
}

namespace {

enum class Call { open, fstat, pread, pwrite, fdatasync, fsync, close };

struct Failure {
    bool armed = false;
    Call call = Call::open;
    int nth = 0;   // which call of that kind fails
    int calls = 0; // calls of that kind so far
    bool met = false;
    bool wrote_before = false;    // a whole pwrite had gone through before the failure
    bool read_only_open = false;  // the call that failed was an open for reading only
    bool directory_open = false;  // it was the open of the directory, to sync it
    bool written_close = false;   // it was the close of a descriptor written to
    std::vector<int> written_fds; // descriptors a pwrite went through on
};
Failure failure;

bool Fail(Call call)
{
    if (!failure.armed || failure.call != call || ++failure.calls != failure.nth)
        return false;
    failure.met = true;
    errno = EIO;
    return true;
}

// The unnamed file of the timestamp probe: its open is refused when `refuse`
// is set, and calls on its descriptor are not counted.
struct Probe {
    bool refuse = false;
    int fd = -1;
    int opened = 0;
    int refused = 0;
};
Probe probe;

bool OnProbe(int fd)
{
    return fd >= 0 && fd == probe.fd;
}

// Every pread of the register, failed or not.
int preads = 0;

bool watch_allocations = false;
std::size_t largest_allocation = 0;

void NoteAllocation(std::size_t size)
{
    if (watch_allocations && size > largest_allocation)
        largest_allocation = size;
}

} // namespace

namespace {

int Open(int (*real)(const char *, int, ...), const char *path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (probe.refuse) {
            ++probe.refused;
            errno = EOPNOTSUPP;
            return -1;
        }
        probe.fd = real(path, flags, mode);
        probe.opened += probe.fd >= 0 ? 1 : 0;
        return probe.fd;
    }
    if (Fail(Call::open)) {
        failure.directory_open = (flags & O_DIRECTORY) != 0;
        failure.read_only_open = (flags & O_ACCMODE) == O_RDONLY && !failure.directory_open;
        return -1;
    }
    return real(path, flags, mode);
}

template <class Stat>
int Fstat(int (*real)(int, Stat *), int fd, Stat *st)
{
    if (OnProbe(fd))
        return real(fd, st);
    return Fail(Call::fstat) ? -1 : real(fd, st);
}

template <class Offset>
ssize_t Pread(ssize_t (*real)(int, void *, std::size_t, Offset), int fd, void *buffer, std::size_t size,
              Offset offset)
{
    ++preads;
    return Fail(Call::pread) ? -1 : real(fd, buffer, size, offset);
}

template <class Offset>
ssize_t Pwrite(ssize_t (*real)(int, const void *, std::size_t, Offset), int fd, const void *buffer,
               std::size_t size, Offset offset)
{
    if (OnProbe(fd))
        return real(fd, buffer, size, offset);
    if (Fail(Call::pwrite))
        return -1;
    const ssize_t wrote = real(fd, buffer, size, offset);
    if (failure.armed && wrote == static_cast<ssize_t>(size)) {
        failure.written_fds.push_back(fd);
        if (!failure.met)
            failure.wrote_before = true;
    }
    return wrote;
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {
int __wrap_open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open(__real_open, path, flags, mode);
}
int __wrap_fstat(int fd, struct stat *st)
{
    return Fstat(__real_fstat, fd, st);
}
ssize_t __wrap_pread(int fd, void *buffer, std::size_t size, off_t offset)
{
    return Pread(__real_pread, fd, buffer, size, offset);
}
ssize_t __wrap_pwrite(int fd, const void *buffer, std::size_t size, off_t offset)
{
    return Pwrite(__real_pwrite, fd, buffer, size, offset);
}
#ifdef LARGE_FILE_NAMES
// A 32-bit target with 64-bit file offsets calls the C library's 64-bit
// names in place of these four.
int __real_open64(const char *path, int flags, ...);
int __real_fstat64(int fd, struct stat64 *st);
ssize_t __real_pread64(int fd, void *buffer, std::size_t size, off64_t offset);
ssize_t __real_pwrite64(int fd, const void *buffer, std::size_t size, off64_t offset);
int __wrap_open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open(__real_open64, path, flags, mode);
}
int __wrap_fstat64(int fd, struct stat64 *st)
{
    return Fstat(__real_fstat64, fd, st);
}
ssize_t __wrap_pread64(int fd, void *buffer, std::size_t size, off64_t offset)
{
    return Pread(__real_pread64, fd, buffer, size, offset);
}
ssize_t __wrap_pwrite64(int fd, const void *buffer, std::size_t size, off64_t offset)
{
    return Pwrite(__real_pwrite64, fd, buffer, size, offset);
}
#endif
int __wrap_fdatasync(int fd)
{
    return Fail(Call::fdatasync) ? -1 : __real_fdatasync(fd);
}
int __wrap_fsync(int fd)
{
    return Fail(Call::fsync) ? -1 : __real_fsync(fd);
}
int __wrap_close(int fd)
{
    if (OnProbe(fd)) {
        probe.fd = -1;
        return __real_close(fd);
    }
    if (Fail(Call::close)) {
        for (int written : failure.written_fds)
            failure.written_close = failure.written_close || written == fd;
        __real_close(fd); // the descriptor is gone, as after a failed close
        return -1;
    }
    return __real_close(fd);
}
void *__wrap_malloc(std::size_t size)
{
    NoteAllocation(size);
    return __real_malloc(size);
}
void *__wrap_realloc(void *ptr, std::size_t size)
{
    NoteAllocation(size);
    return __real_realloc(ptr, size);
}
}

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FileOps : public ::testing::Test {
protected:
    void SetUp() override { console::UseOutput(&printed_); }
    void TearDown() override
    {
        console::UseOutput(nullptr);
        console::UseInput(0);
    }
    std::string path() const { return dir_.file(data_file_name); }

    TempDir dir_;
    testing_support::InDirectory in_dir_{dir_.path()};
    std::string printed_;
};

struct Scenario {
    const char *name;
    bool file_exists;
    std::string before;
    std::string after; // the file once the operation has gone through
    void (*run)();
};

void Create()
{
    alien tog = Alien(9, "Tog", "Sirius", 1);
    CreateData(&tog);
    SyncWrittenRecords();
}

void Update()
{
    console::UseInputText("Zug Deneb 301");
    alien zug = Alien(5, "", "", 0);
    UpdateData(&zug);
    SyncWrittenRecords();
}

const char *What(Call call)
{
    switch (call) {
    case Call::open:
    case Call::fstat:
        return "open";
    case Call::pread:
        return "read";
    default:
        return "write";
    }
}

TEST_F(FileOps, EachFailingCallIsReportedOnceAndLosesNothing)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    const Scenario scenarios[] = {
        {"create", true, stored, stored + Record(9, "Tog", "Sirius", 1), Create},
        {"create into a missing file", false, "", Record(9, "Tog", "Sirius", 1), Create},
        {"update", true, stored, Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301), Update},
    };
    const Call calls[] = {Call::open,      Call::fstat, Call::pread, Call::pwrite,
                          Call::fdatasync, Call::fsync, Call::close};
    for (const Scenario &scenario : scenarios) {
        for (Call call : calls) {
            for (int nth = 1;; ++nth) {
                const std::string where = std::string(scenario.name) + ", " + What(call) + " call " +
                                          std::to_string(static_cast<int>(call)) + " number " + std::to_string(nth);
                ::unlink(path().c_str());
                if (scenario.file_exists)
                    WriteFile(path(), scenario.before);
                testing::internal::CaptureStderr();
                failure = Failure{};
                failure.armed = true;
                failure.call = call;
                failure.nth = nth;
                scenario.run();
                failure.armed = false;
                const std::string errors = testing::internal::GetCapturedStderr();
                if (!failure.met) {
                    EXPECT_EQ(errors, "") << where;
                    break;
                }
                const std::string file = ReadFile(path());
                // Only a failed lock (the lock's open, for reading only) or a
                // failed close of a descriptor never written to may pass
                // unsaid, and the operation must then have gone through.
                // So may a failed look at the file once its record is written
                // (it only tells this process what the file now holds).
                const bool harmless = (call == Call::open && failure.read_only_open) ||
                                      (call == Call::close && !failure.written_close) ||
                                      (call == Call::fstat && failure.wrote_before);
                if (errors.empty()) {
                    EXPECT_TRUE(harmless) << where;
                    EXPECT_EQ(file, scenario.after) << where;
                } else {
                    // Syncing the directory is part of writing the record.
                    const char *what = failure.directory_open ? "write" : What(call);
                    EXPECT_EQ(errors, std::string("alienbase: starship.dat: cannot ") + what + ": Input/output error\n")
                        << where;
                    EXPECT_EQ(file, failure.wrote_before ? scenario.after : scenario.before) << where;
                }
                // The shell goes on: the same operation, unhindered, finishes the work.
                testing::internal::CaptureStderr();
                scenario.run();
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << where;
                EXPECT_EQ(ReadFile(path()), scenario.after) << where;
            }
        }
    }
}

// A listing that stops at an id 0 takes memory for what it lists, not for
// the whole file.
TEST_F(FileOps, AListingAllocatesForTheRecordsItLists)
{
    std::string bytes = Record(1, "Zog", "Vega", 300) + Record(0, "Nil", "Void", 0);
    bytes.resize(32 * 100000, 'x');
    WriteFile(path(), bytes);
    largest_allocation = 0;
    watch_allocations = true;
    PrintAllAlienData();
    watch_allocations = false;
    EXPECT_EQ(printed_, "ID : 1\nName : Zog\nStar Name : Vega\nAlien age : 300\n\n");
    EXPECT_GT(largest_allocation, 0u);
    EXPECT_LE(largest_allocation, 4097 * sizeof(alien)); // one read block's worth
}

// ---- Appending to a large register -----------------------------------------

std::int64_t TickNanoseconds()
{
    timespec res{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &res);
    return res.tv_sec * 1000000000LL + res.tv_nsec;
}

std::int64_t Nanoseconds(const timespec &t)
{
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Whether the file system of `dir` gives a write after a stat a time of its
// own: two such writes, a moment apart, get stamps closer than half a tick.
// Seen here with the test's own calls, so that what the program learns can
// be checked against it.
bool StampsFinely(const std::string &dir)
{
    // Through the wrappers, which pass a probe file's calls through
    // uncounted: the plain names are the ones whose structures match this
    // file's on every target (a 32-bit one calls the 64-bit names).
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat seen, before, after;
    const bool ok = ::fstat(fd, &seen) == 0 && ::pwrite(fd, "x", 1, 0) == 1 && ::fstat(fd, &before) == 0 &&
                    ::pwrite(fd, "x", 1, 0) == 1 && ::fstat(fd, &after) == 0;
    ::close(fd);
    const std::int64_t apart = Nanoseconds(after.st_ctim) - Nanoseconds(before.st_ctim);
    return ok && apart > 0 && apart < TickNanoseconds() / 2;
}

// What a session of creates did, and what it said.
struct Session {
    int preads = 0;
    int probes_opened = 0;
    int probes_refused = 0;
    std::string printed;
    std::string errors;
};

// Runs `creates` creates of new ids into the register, each more than a
// tick after the one before (the first after the register was written), as
// a new process would.
Session AppendSlowly(int creates, bool refuse_probe)
{
    id_cache::Reset();
    probe = Probe{};
    probe.refuse = refuse_probe;
    preads = 0;
    std::string printed;
    console::UseOutput(&printed);
    const std::int64_t pause = std::max<std::int64_t>(3 * TickNanoseconds(), 12000000);
    const timespec gap{static_cast<time_t>(pause / 1000000000), static_cast<long>(pause % 1000000000)};
    testing::internal::CaptureStderr();
    for (int i = 0; i < creates; ++i) {
        ::nanosleep(&gap, nullptr);
        alien a = Alien(1000000 + i, "Tog", "Sirius", i);
        CreateData(&a);
    }
    SyncWrittenRecords();
    Session seen;
    seen.errors = testing::internal::GetCapturedStderr();
    seen.preads = preads;
    seen.probes_opened = probe.opened;
    seen.probes_refused = probe.refused;
    seen.printed = printed;
    console::UseOutput(nullptr);
    probe = Probe{};
    return seen;
}

constexpr int slow_creates = 20;
// Three reads of 4096 records a scan, four once it has grown.
constexpr std::size_t large_records = 3 * 4096;
// Every create but the first reads the whole register once, the first
// twice (a process's first two searches keep nothing): what a session reads
// while it does not know how the file system stamps changes.
constexpr int reads_per_create = 3 * (slow_creates + 1);

std::string LargeRegister()
{
    std::string stored;
    for (std::size_t i = 0; i < large_records; ++i)
        stored += Record(static_cast<int>(i + 1), "Zog", "Vega", 300);
    return stored;
}

std::string Appended(std::string stored)
{
    for (int i = 0; i < slow_creates; ++i)
        stored += Record(1000000 + i, "Tog", "Sirius", i);
    return stored;
}

// A session appending to a register more than a tick apart reads it whole
// at every create unless it learns that the file system stamps finely. It
// learns that at once from a file of its own; when that file is refused it
// reads as it did before, with the same answers, output and file.
TEST_F(FileOps, ASessionAppendingToALargeRegisterReadsItOnceNotOncePerCreate)
{
    const std::string stored = LargeRegister();
    WriteFile(path(), stored);
    const Session refused = AppendSlowly(slow_creates, true);
    EXPECT_EQ(ReadFile(path()), Appended(stored));
    EXPECT_EQ(refused.errors, "");
    EXPECT_EQ(refused.probes_opened, 0);
    EXPECT_EQ(refused.probes_refused, 1); // once a process, not once a create
    EXPECT_GE(refused.preads, reads_per_create);

    WriteFile(path(), stored);
    const Session probed = AppendSlowly(slow_creates, false);
    EXPECT_EQ(ReadFile(path()), Appended(stored));
    EXPECT_EQ(probed.errors, "");
    EXPECT_EQ(probed.printed, refused.printed);
    EXPECT_EQ(probed.probes_opened, 1);
    EXPECT_EQ(probed.probes_refused, 0);
    if (!StampsFinely(dir_.path())) {
        EXPECT_GE(probed.preads, reads_per_create); // nothing to learn: read as before
        GTEST_SKIP() << "this file system stamps changes no finer than the clock tick";
    }
    // The plain searches of the first two creates and the first that keeps
    // what it read: three whole scans, whatever the number of creates.
    EXPECT_LE(probed.preads, 3 * 4);
}

// A directory closed to new files while it lives: read-only for its owner,
// and immutable as well where this user may set that (the owner's bits do
// not bind a superuser).
class ClosedDirectory {
public:
    explicit ClosedDirectory(const std::string &path) : path_(path)
    {
        ::chmod(path_.c_str(), 0500);
        if (TakesNewFiles() && (fd_ = __real_open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
            }
        }
    }
    ~ClosedDirectory()
    {
        if (immutable_) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
        }
        if (fd_ >= 0)
            __real_close(fd_);
        ::chmod(path_.c_str(), 0755);
    }
    ClosedDirectory(const ClosedDirectory &) = delete;
    ClosedDirectory &operator=(const ClosedDirectory &) = delete;

    bool TakesNewFiles() const
    {
        const int fd = __real_open(path_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        __real_close(fd);
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool immutable_ = false;
};

// A working directory that takes no new file: the probe is refused by the
// kernel, and the session reads as before, gives the same answers and says
// not a word.
TEST_F(FileOps, ASessionInADirectoryThatTakesNoNewFileReadsAsBefore)
{
    const std::string stored = LargeRegister();
    WriteFile(path(), stored);
    Session closed;
    {
        const ClosedDirectory dir(dir_.path());
        if (dir.TakesNewFiles())
            GTEST_SKIP() << "this user can close no directory to new files";
        closed = AppendSlowly(slow_creates, false);
    }
    EXPECT_EQ(ReadFile(path()), Appended(stored));
    EXPECT_EQ(closed.errors, "");
    EXPECT_EQ(closed.printed, "");
    EXPECT_EQ(closed.probes_opened, 0);
    EXPECT_GE(closed.preads, reads_per_create);
}

// A register on another device than the working directory (the data file
// a link to it): what the probe's file shows is not taken for the
// register's file system, and the session reads as before.
TEST_F(FileOps, AProbeOnAnotherDeviceTeachesNothingOfTheRegister)
{
    char elsewhere[] = "/dev/shm/alienbase-probe-XXXXXX";
    if (::mkdtemp(elsewhere) == nullptr)
        GTEST_SKIP() << "no directory in /dev/shm";
    const std::string target = std::string(elsewhere) + "/" + data_file_name;
    struct stat there, here;
    const bool apart = ::stat(elsewhere, &there) == 0 && ::stat(dir_.path().c_str(), &here) == 0 &&
                       there.st_dev != here.st_dev;
    const std::string stored = LargeRegister();
    Session linked;
    if (apart) {
        WriteFile(target, stored);
        ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
        linked = AppendSlowly(slow_creates, false);
    }
    const std::string file = ReadFile(target);
    ::unlink(target.c_str());
    ::rmdir(elsewhere);
    if (!apart)
        GTEST_SKIP() << "/dev/shm is on the working directory's device";
    EXPECT_EQ(file, Appended(stored));
    EXPECT_EQ(linked.errors, "");
    EXPECT_EQ(linked.printed, "");
    EXPECT_EQ(linked.probes_opened, 1);
    EXPECT_GE(linked.preads, reads_per_create);
}

} // namespace

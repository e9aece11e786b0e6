// Every file operation of a create and an update failing in turn. This
// executable is linked with --wrap for open, fstat, pread, pwrite, fdatasync,
// fsync and close, so the register's calls reach the wrappers below; they
// pass every call through unless a test has armed a failure of the n-th call
// of one of them. Whatever fails, the operation writes at most one line,
// naming what failed and why; the file keeps its old bytes unless the record
// had already reached it; nothing fails silently; and the same operation run
// again afterwards ends as if nothing had happened.
//
// The pread wrapper also lets a test act in the middle of a search, as
// another process would while the search is slow.
//
// malloc and realloc are wrapped as well, to see the largest block a listing
// asks for.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <utility>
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
    bool directory_open = false;  // it was the open of the directory, to sync it
    bool record_read = false;     // it was a read of one record, to confirm a find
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

// What a test does in the middle of the n-th pread, before it reads: what
// another process does to the register while a search is slow.
struct DuringRead {
    int nth = 0;
    int preads = 0;
    void (*act)() = nullptr;
};
DuringRead during_read;

// Every pread of the register, failed or not.
int preads = 0;

// The next pwrite writes this many bytes of what it is given (0: all of it),
// as a kernel may when a write is interrupted or the device is short of room.
std::size_t short_write = 0;

// The files each fdatasync synced, by device and inode.
std::vector<std::pair<dev_t, ino_t>> synced;

bool watch_allocations = false;
std::size_t largest_allocation = 0;
// Allocations of this many bytes or more are refused; 0 for none.
std::size_t refuse_from = 0;

void NoteAllocation(std::size_t size)
{
    if (watch_allocations && size > largest_allocation)
        largest_allocation = size;
}

} // namespace

namespace {

int Open(int (*real)(const char *, int, ...), const char *path, int flags, mode_t mode)
{
    if (Fail(Call::open)) {
        failure.directory_open = (flags & O_DIRECTORY) != 0;
        return -1;
    }
    return real(path, flags, mode);
}

template <class Stat>
int Fstat(int (*real)(int, Stat *), int fd, Stat *st)
{
    return Fail(Call::fstat) ? -1 : real(fd, st);
}

template <class Offset>
ssize_t Pread(ssize_t (*real)(int, void *, std::size_t, Offset), int fd, void *buffer, std::size_t size,
              Offset offset)
{
    ++preads;
    if (during_read.act != nullptr && ++during_read.preads == during_read.nth)
        during_read.act();
    if (!Fail(Call::pread))
        return real(fd, buffer, size, offset);
    failure.record_read = size == 32;
    return -1;
}

template <class Offset>
ssize_t Pwrite(ssize_t (*real)(int, const void *, std::size_t, Offset), int fd, const void *buffer,
               std::size_t size, Offset offset)
{
    if (Fail(Call::pwrite))
        return -1;
    if (short_write != 0 && short_write < size) {
        size = short_write;
        short_write = 0;
    }
    const ssize_t wrote = real(fd, buffer, size, offset);
    if (failure.armed && wrote == static_cast<ssize_t>(size) && !failure.met)
        failure.wrote_before = true;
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
    // Through the descriptor's name in /proc, which no wrapper counts and
    // whose structure is this file's on every target.
    struct stat st;
    if (::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0)
        synced.emplace_back(st.st_dev, st.st_ino);
    return Fail(Call::fdatasync) ? -1 : __real_fdatasync(fd);
}
int __wrap_fsync(int fd)
{
    return Fail(Call::fsync) ? -1 : __real_fsync(fd);
}
int __wrap_close(int fd)
{
    if (Fail(Call::close)) {
        __real_close(fd); // the descriptor is gone, as after a failed close
        return -1;
    }
    return __real_close(fd);
}
void *__wrap_malloc(std::size_t size)
{
    NoteAllocation(size);
    return refuse_from != 0 && size >= refuse_from ? nullptr : __real_malloc(size);
}
void *__wrap_realloc(void *ptr, std::size_t size)
{
    NoteAllocation(size);
    return refuse_from != 0 && size >= refuse_from ? nullptr : __real_realloc(ptr, size);
}
}

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        console::UseOutput(&printed_);
        console::SetProgramName("alienbase"); // the lines about the file name it
    }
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
                // Only a failed close may pass unsaid (the file is closed
                // after its records are synced), and a failed read of the one
                // record that confirms a find (the search then reads the
                // file); the operation must then have gone through.
                const bool harmless = call == Call::close || (call == Call::pread && failure.record_read);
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

// The heap refuses a listing part-way, as its array grows past its first
// block: the listing says so and lists nothing, for part of a register
// would pass for all of it.
TEST_F(FileOps, AListingRefusedMemoryPartWaySaysSoAndListsNothing)
{
    std::string stored, listed;
    for (int i = 1; i <= 10000; ++i) {
        stored += Record(i, "Zog", "Vega", i);
        listed += Listed(i, "Zog", "Vega", i);
    }
    WriteFile(path(), stored);
    refuse_from = 4097 * sizeof(alien) + 1; // the array's first block is had, its growth refused
    testing::internal::CaptureStderr();
    PrintAllAlienData();
    refuse_from = 0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alienbase: starship.dat: cannot list: Cannot allocate memory\n");
    EXPECT_TRUE(printed_.empty()) << printed_.size() << " bytes listed";
    // With the memory it needs the same listing is whole. (Large texts are
    // compared whole: a diff of them would take the test's memory.)
    printed_.clear();
    PrintAllAlienData();
    EXPECT_TRUE(printed_ == listed) << printed_.size() << " bytes listed of " << listed.size();
}

// Another program cuts the register short while a listing or a search reads
// it, with an errno left over from some earlier call: the read that finds the
// end is no failure. The listing shows the records still there, the create
// appends after them, and nothing is said.
TEST_F(FileOps, ARegisterCutShortWhileItIsReadIsReadToItsNewEnd)
{
    constexpr int kept = 4096 + 5; // the first read block and five more records
    std::string stored, listed;
    for (int i = 1; i <= 3 * 4096; ++i) {
        stored += Record(i, "Zog", "Vega", i);
        if (i <= kept)
            listed += Listed(i, "Zog", "Vega", i);
    }
    for (const bool listing : {true, false}) {
        WriteFile(path(), stored);
        id_cache::Reset();
        printed_.clear();
        during_read = DuringRead{};
        during_read.nth = 2;
        during_read.act = [] {
            ASSERT_EQ(::truncate(data_file_name, 32 * kept), 0);
            errno = EAGAIN; // a reason no read gave
        };
        testing::internal::CaptureStderr();
        if (listing) {
            PrintAllAlienData();
        } else {
            alien a = Alien(999999, "Tog", "Sirius", 1);
            CreateData(&a);
            LetGoOfDataFile();
        }
        during_read = DuringRead{};
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << listing;
        // Large texts are compared whole: a diff of them would take the
        // test's memory.
        if (listing) {
            EXPECT_TRUE(printed_ == listed) << printed_.size() << " bytes listed of " << listed.size();
        } else {
            const std::string file = ReadFile(path());
            EXPECT_TRUE(file == stored.substr(0, 32 * kept) + Record(999999, "Tog", "Sirius", 1))
                << file.size() << " bytes";
        }
    }
}

// A write that takes only part of a record: the rest is written from where
// that part stopped, so the file holds the record whole and nothing after
// it, whether appended or rewritten in place.
TEST_F(FileOps, AShortWriteOfARecordIsFinishedWhereItStopped)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    for (std::size_t part = 1; part < 32; ++part) {
        for (const bool append : {true, false}) {
            WriteFile(path(), stored);
            id_cache::Reset();
            testing::internal::CaptureStderr();
            short_write = part;
            if (append)
                Create();
            else
                Update();
            short_write = 0;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << part << " " << append;
            EXPECT_EQ(ReadFile(path()), append ? stored + Record(9, "Tog", "Sirius", 1)
                                               : Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301))
                << part << " bytes, " << (append ? "appended" : "in place");
        }
    }
}

// The descriptors this process has open.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator fd("/proc/self/fd"); fd != end; ++fd)
        ++count;
    return count;
}

std::pair<dev_t, ino_t> FileId(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_dev, st.st_ino};
}

// The register is replaced by another file between two creates that no wait
// for input separates: the first file's record is synced all the same, then
// the second's, and no descriptor is left open for either once both are.
TEST_F(FileOps, ARegisterReplacedBetweenTwoWritesHasBothFilesSynced)
{
    WriteFile(path(), Record(1, "Ab", "Cd", 1));
    WriteFile(dir_.file("replacement"), Record(2, "Ef", "Gh", 2));
    const auto first = FileId(path());
    const auto second = FileId(dir_.file("replacement"));
    id_cache::Reset();
    const std::size_t before = OpenDescriptors();
    synced.clear();
    testing::internal::CaptureStderr();
    alien a = Alien(7, "Tog", "Sirius", 7);
    CreateData(&a);
    ASSERT_EQ(::rename(dir_.file("replacement").c_str(), path().c_str()), 0);
    alien b = Alien(8, "Mog", "Rigel", 8);
    CreateData(&b);
    SyncWrittenRecords();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(synced, (std::vector<std::pair<dev_t, ino_t>>{first, second}));
    EXPECT_EQ(ReadFile(path()), Record(2, "Ef", "Gh", 2) + Record(8, "Mog", "Rigel", 8));
    LetGoOfDataFile();
    synced.clear();
}

// A process's first search keeps nothing: a single update or create of a
// large register reads it as a plain scan does, once, and takes no memory
// for its ids (4 bytes a record).
TEST_F(FileOps, TheFirstSearchOfAProcessReadsOnceAndKeepsNothing)
{
    constexpr int blocks = 3; // reads of 4096 records for one scan
    std::string stored;
    for (int i = 0; i < blocks * 4096; ++i)
        stored += Record(i + 1, "Zog", "Vega", 300);
    for (const bool update : {true, false}) {
        WriteFile(path(), stored);
        id_cache::Reset();
        preads = 0;
        largest_allocation = 0;
        watch_allocations = true;
        testing::internal::CaptureStderr();
        if (update) {
            console::UseInputText("Zug Deneb 301");
            alien a = Alien(blocks * 4096, "", "", 0); // the last record
            UpdateData(&a);
        } else {
            alien a = Alien(1000000, "Tog", "Sirius", 1);
            CreateData(&a);
        }
        LetGoOfDataFile();
        watch_allocations = false;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << update;
        // One scan, and for the update one read of the record it found, to
        // confirm it before the write.
        EXPECT_LE(preads, blocks + (update ? 1 : 0)) << update;
        EXPECT_LT(largest_allocation, std::size_t{4} * blocks * 4096) << update;
    }
    EXPECT_TRUE(ReadFile(path()) == stored + Record(1000000, "Tog", "Sirius", 1));
}

// ---- One handle per command ------------------------------------------------

// The file is removed while a create's search reads it, and another process
// makes a new one holding its own record. The create's record lands in the
// file its search read, never at that file's index in the new one (a run of
// zero records in front of it would end every listing).
TEST_F(FileOps, ASearchSlowedWhileTheFileIsRemovedWritesIntoTheFileItRead)
{
    const std::string stored = Record(1, "Ab", "Cd", 1) + Record(2, "Ef", "Gh", 2) + Record(3, "Ij", "Kl", 3);
    for (const bool replaced : {false, true}) {
        WriteFile(path(), stored);
        id_cache::Reset();
        during_read = DuringRead{};
        during_read.nth = 1;
        during_read.act = replaced ? [] {
            ::unlink(data_file_name);
            WriteFile(data_file_name, Record(7, "Oth", "Er", 7));
        } : [] { ::unlink(data_file_name); };
        testing::internal::CaptureStderr();
        Create();
        during_read = DuringRead{};
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << replaced;
        EXPECT_EQ(ReadFile(path()), replaced ? Record(7, "Oth", "Er", 7) : "") << replaced;
        // The next create finds the file the name leads to now.
        Create();
        EXPECT_EQ(ReadFile(path()), (replaced ? Record(7, "Oth", "Er", 7) : "") + Record(9, "Tog", "Sirius", 1))
            << replaced;
        ::unlink(path().c_str());
    }
}

// Commands that share one hold read a large register once in all (after the
// process's first search, which keeps nothing); let go between commands, as
// at a terminal, each reads it again. Both give the same file.
TEST_F(FileOps, CommandsSharingAHoldReadTheRegisterOnce)
{
    constexpr int creates = 20;
    constexpr int blocks = 3; // reads of 4096 records for one scan
    std::string stored, appended;
    for (int i = 0; i < blocks * 4096; ++i)
        stored += Record(i + 1, "Zog", "Vega", 300);
    appended = stored;
    for (int i = 0; i < creates; ++i)
        appended += Record(1000000 + i, "Tog", "Sirius", i);
    for (const bool shared : {true, false}) {
        WriteFile(path(), stored);
        id_cache::Reset();
        preads = 0;
        testing::internal::CaptureStderr();
        KeepDataFileBetweenCommands(shared);
        SetHoldShare(60000);
        for (int i = 0; i < creates; ++i) {
            alien a = Alien(1000000 + i, "Tog", "Sirius", i);
            CreateData(&a);
            if (!shared)
                LetGoOfDataFile();
        }
        KeepDataFileBetweenCommands(false);
        SetHoldShare(2);
        LetGoOfDataFile();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << shared;
        EXPECT_EQ(ReadFile(path()), appended) << shared;
        if (shared)
            EXPECT_LE(preads, 2 * (blocks + 1)); // the first, plain search and the one kept
        else
            EXPECT_GE(preads, creates * blocks);
    }
}

// The heap refuses the cache its memory: every search reads the file, and
// no create stores an id that is there or takes an index that is not free.
TEST_F(FileOps, ACacheRefusedItsMemorySearchesTheFile)
{
    std::string stored;
    for (int i = 1; i <= 5000; ++i)
        stored += Record(i, "Zog", "Vega", i);
    WriteFile(path(), stored);
    id_cache::Reset();
    KeepDataFileBetweenCommands(true);
    refuse_from = 4096; // the ids of 5000 records take 20,000 bytes
    testing::internal::CaptureStderr();
    for (const int id : {4999, 6000, 1, 6001, 6000, 5000}) {
        alien a = Alien(id, "New", "Star", id);
        CreateData(&a);
    }
    refuse_from = 0;
    KeepDataFileBetweenCommands(false);
    LetGoOfDataFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadFile(path()), stored + Record(6000, "New", "Star", 6000) + Record(6001, "New", "Star", 6001));
}

} // namespace


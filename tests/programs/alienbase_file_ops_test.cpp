// Every call the register makes on the file failing in turn. The register
// makes its calls through the table in register_settings.h; this test puts
// its own in, which passes every call through unless a test has armed a
// failure of the n-th call of one of them. Whatever fails, the operation
// writes at most one line, naming what failed and why; the file keeps its
// old bytes unless the record had already reached it; nothing fails
// silently but what cannot lose anything; and the same operation run again
// afterwards ends as if nothing had happened.
//
// The table's pread also lets a test act in the middle of a search, as
// another process would while the search is slow.
//
// malloc and realloc are wrapped at link time, to see the largest block a
// listing asks for and to refuse memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "register_settings.h"
#include "run_program.h"

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
}

namespace {

enum class Call {
    open, fstat, stat, lstat, flock, fcntl_lock, pread, pwrite, lseek, write, set_flags, dup_above, ftruncate,
    fdatasync, fsync, close
};

constexpr Call all_calls[] = {Call::open,      Call::fstat,     Call::stat,      Call::lstat, Call::flock,
                              Call::fcntl_lock, Call::pread,    Call::pwrite,    Call::lseek, Call::write,
                              Call::set_flags, Call::dup_above, Call::ftruncate, Call::fdatasync, Call::fsync,
                              Call::close};

const char *Name(Call call)
{
    constexpr const char *names[] = {"open",        "fstat",      "stat",      "lstat",     "flock", "fcntl lock",
                                     "pread",       "pwrite",     "lseek",     "write",     "fcntl flags",
                                     "fcntl dupfd", "ftruncate",  "fdatasync", "fsync",     "close"};
    return names[static_cast<int>(call)];
}

struct Failure {
    bool armed = false;
    Call call = Call::open;
    int nth = 0;   // which call of that kind fails
    int calls = 0; // calls of that kind so far
    bool met = false;
    bool wrote_before = false;    // a whole write had gone through before the failure
    bool wrote_part = false;      // part of a record had been written
    bool folder_open = false;     // it was the open of the folder, to sync it
    bool unlock = false;          // it was a flock that lets go
    Call before = Call::open;     // the call made just before the failing one
};
Failure failure;
// The descriptors this process has open.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator fd("/proc/self/fd"); fd != end; ++fd)
        ++count;
    return count;
}

Call last_call = Call::open;
// Every call made, in order, while `logging`.
bool logging = false;
std::vector<Call> calls_made;

// While set, the most descriptors open at any call of the table.
bool watch_descriptors = false;
std::size_t most_descriptors = 0;

bool Fail(Call call)
{
    if (watch_descriptors)
        most_descriptors = std::max(most_descriptors, OpenDescriptors());
    const Call before = last_call;
    last_call = call;
    if (logging)
        calls_made.push_back(call);
    if (!failure.armed || failure.call != call || ++failure.calls != failure.nth)
        return false;
    failure.met = true;
    failure.before = before;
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
// Once a short write has been made, the next write fails for want of room.
bool no_room_after_short = false;
// How long each write of a record takes before it is made.
std::chrono::milliseconds slow_writes{0};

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

// A write of size bytes made by write(n), shortened as short_write says
// and refused as no_room_after_short says.
template <class Write>
ssize_t Written(std::size_t size, Write write)
{
    if (slow_writes.count() > 0)
        std::this_thread::sleep_for(slow_writes);
    if (no_room_after_short && short_write == 0) {
        no_room_after_short = false;
        errno = ENOSPC;
        return -1;
    }
    const bool whole = short_write == 0 || short_write >= size;
    if (!whole) {
        size = short_write;
        short_write = 0;
    }
    const ssize_t wrote = write(size);
    if (!whole && wrote > 0)
        failure.wrote_part = true;
    if (failure.armed && whole && wrote == static_cast<ssize_t>(size) && !failure.met)
        failure.wrote_before = true;
    return wrote;
}

// The table of calls this test puts in the register's settings.
FileCalls FaultyCalls()
{
    static const FileCalls system = SystemFileCalls();
    FileCalls calls{};
    calls.open = [](const char *path, int flags, mode_t mode) {
        if (Fail(Call::open)) {
            failure.folder_open = (flags & O_DIRECTORY) != 0;
            return -1;
        }
        return system.open(path, flags, mode);
    };
    calls.fstat = [](int fd, struct stat *st) { return Fail(Call::fstat) ? -1 : system.fstat(fd, st); };
    calls.stat = [](const char *path, struct stat *st) { return Fail(Call::stat) ? -1 : system.stat(path, st); };
    calls.lstat = [](const char *path, struct stat *st) { return Fail(Call::lstat) ? -1 : system.lstat(path, st); };
    calls.flock = [](int fd, int operation) {
        if (Fail(Call::flock)) {
            failure.unlock = operation == LOCK_UN;
            return -1;
        }
        return system.flock(fd, operation);
    };
    calls.fcntl_lock = [](int fd, int command, struct flock *range) {
        return Fail(Call::fcntl_lock) ? -1 : system.fcntl_lock(fd, command, range);
    };
    calls.pread = [](int fd, void *buffer, std::size_t size, off_t offset) -> ssize_t {
        ++preads;
        if (during_read.act != nullptr && ++during_read.preads == during_read.nth)
            during_read.act();
        return Fail(Call::pread) ? -1 : system.pread(fd, buffer, size, offset);
    };
    calls.pwrite = [](int fd, const void *buffer, std::size_t size, off_t offset) -> ssize_t {
        if (Fail(Call::pwrite))
            return -1;
        return Written(size, [&](std::size_t n) { return system.pwrite(fd, buffer, n, offset); });
    };
    calls.lseek = [](int fd, off_t offset, int whence) -> off_t {
        return Fail(Call::lseek) ? -1 : system.lseek(fd, offset, whence);
    };
    calls.write = [](int fd, const void *buffer, std::size_t size) -> ssize_t {
        if (Fail(Call::write))
            return -1;
        return Written(size, [&](std::size_t n) { return system.write(fd, buffer, n); });
    };
    calls.set_flags = [](int fd, int flags) { return Fail(Call::set_flags) ? -1 : system.set_flags(fd, flags); };
    calls.dup_above = [](int fd) { return Fail(Call::dup_above) ? -1 : system.dup_above(fd); };
    calls.ftruncate = [](int fd, off_t length) { return Fail(Call::ftruncate) ? -1 : system.ftruncate(fd, length); };
    calls.fdatasync = [](int fd) {
        // Through the descriptor's name in /proc, which the table does not see.
        struct stat st;
        if (::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0)
            synced.emplace_back(st.st_dev, st.st_ino);
        return Fail(Call::fdatasync) ? -1 : system.fdatasync(fd);
    };
    calls.fsync = [](int fd) { return Fail(Call::fsync) ? -1 : system.fsync(fd); };
    calls.close = [](int fd) {
        if (Fail(Call::close)) {
            system.close(fd); // the descriptor is gone, as after a failed close
            return -1;
        }
        return system.close(fd);
    };
    return calls;
}

} // namespace

extern "C" {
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
        FreshRegister();
        Settings().calls = FaultyCalls();
    }
    void TearDown() override
    {
        FreshRegister();
        console::UseOutput(nullptr);
        console::UseInput(0);
    }
    std::string path() const { return dir_.file(data_file_name); }

    KeptSettings kept_;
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
    // Of two creates, the one that met no failure stores its record: what
    // the file may then hold, and what it holds once the creates ran again.
    std::vector<std::string> between = {};
    std::vector<std::string> finals = {};
};

void Create()
{
    alien tog = Alien(9, "Tog", "Sirius", 1);
    CreateData(&tog);
    TheRegister().Sync();
}

// A create through a link of this user's to the register, kept in a file
// of another name.
void CreateThroughALink()
{
    struct stat st {};
    if (::lstat(data_file_name, &st) == 0 && S_ISREG(st.st_mode)) {
        ::rename(data_file_name, "kept.dat");
        ::symlink("kept.dat", data_file_name);
    }
    Create();
}

// A create with descriptor 0 free, as in a program started with standard
// input closed: the register's descriptor is moved above the standard ones.
void CreateWithDescriptorZeroFree()
{
    const int saved = ::dup(0);
    ::close(0);
    Create();
    ::dup2(saved, 0);
    ::close(saved);
}

// Two creates in one hold, as a piped session makes them: the second one's
// search is a lookup in the index, and its append looks at the file's end.
void TwoCreates()
{
    Register &reg = TheRegister();
    reg.KeepBetweenCommands(true);
    Settings().hold_share_ms = 60000;
    alien tog = Alien(9, "Tog", "Sirius", 1);
    CreateData(&tog);
    alien mog = Alien(10, "Mog", "Rigel", 2);
    CreateData(&mog);
    reg.KeepBetweenCommands(false);
    Settings().hold_share_ms = 2;
    LetGoBeforeWait();
}

// A create whose first write takes 5 bytes: the rest follows, and when that
// fails the piece is cut back.
void CreateWrittenShort()
{
    short_write = 5;
    Create();
    short_write = 0;
}

void Update()
{
    console::UseInputText("Zug Deneb 301");
    alien zug = Alien(5, "", "", 0);
    UpdateData(&zug);
    TheRegister().Sync();
}

// An update whose answers are read already, as in a piped session: its look
// and its write share one hold, and the write looks at the file's end.
void UpdateInOneHold()
{
    Register &reg = TheRegister();
    reg.KeepBetweenCommands(true);
    Settings().hold_share_ms = 60000;
    Update();
    reg.KeepBetweenCommands(false);
    Settings().hold_share_ms = 2;
    LetGoBeforeWait();
}

// The verb of the line a failing call gives.
std::string What(const Failure &f)
{
    switch (f.call) {
    case Call::open:
        return f.folder_open ? "sync" : "open";
    case Call::fstat: // the check of the file just locked
    case Call::lstat: // the look at a link
    case Call::dup_above:
        return "open";
    case Call::pread:
        return "read";
    case Call::flock:
        return "lock";
    case Call::fdatasync:
        // The sync of a cut tail, before the append.
        return f.before == Call::ftruncate ? "write" : "sync";
    case Call::fsync:
        return "sync";
    default:
        return "write";
    }
}

std::string LineOf(const Failure &f)
{
    const std::string what = What(f);
    if (what == "sync")
        return "alienbase: starship.dat: stored, but could not be synced: Input/output error\n";
    if (what == "lock")
        return "alienbase: starship.dat: cannot lock: Input/output error; nothing is written without the lock\n";
    return "alienbase: starship.dat: cannot " + what + ": Input/output error\n";
}

// A failed stat of the name, unlock, byte-range lock, or close loses nothing
// and needs no word: the name is looked at again, the lock goes with the
// descriptor, the wait is plain, the descriptor is gone. A failed lock is
// said, and nothing is written without it.
bool Harmless(const Failure &f)
{
    return f.call == Call::stat || (f.call == Call::flock && f.unlock) || f.call == Call::fcntl_lock ||
           f.call == Call::close;
}

TEST_F(FileOps, EachFailingCallIsReportedOnceAndLosesNothing)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    const std::string tog = Record(9, "Tog", "Sirius", 1);
    const std::string mog = Record(10, "Mog", "Rigel", 2);
    const Scenario scenarios[] = {
        {"create", true, stored, stored + tog, Create},
        {"create into a missing file", false, "", tog, Create},
        {"two creates in one hold", true, stored, stored + tog + mog, TwoCreates, {stored + tog, stored + mog},
         {stored + tog + mog, stored + mog + tog}},
        {"create written short", true, stored, stored + tog, CreateWrittenShort},
        // What follows the last record is cut off, and the cut synced, first.
        {"create over a torn tail", true, stored + tog.substr(0, 7), stored + tog, Create, {stored}},
        {"create over holes at the end", true, stored + std::string(64, '\0'), stored + tog, Create, {stored}},
        {"create through a link", true, stored, stored + tog, CreateThroughALink},
        {"create with descriptor 0 free", true, stored, stored + tog, CreateWithDescriptorZeroFree},
        {"update", true, stored, Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301), Update},
        {"update in one hold", true, stored, Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301),
         UpdateInOneHold},
    };
    std::vector<Call> reached;
    for (const Scenario &scenario : scenarios) {
        for (Call call : all_calls) {
            for (int nth = 1;; ++nth) {
                const std::string where =
                    std::string(scenario.name) + ", " + Name(call) + " call number " + std::to_string(nth);
                FreshRegister();
                ::unlink(path().c_str());
                if (scenario.file_exists)
                    WriteFile(path(), scenario.before);
                testing::internal::CaptureStderr();
                failure = Failure{};
                failure.armed = true;
                failure.call = call;
                failure.nth = nth;
                struct stat at_first {};
                ::stat(path().c_str(), &at_first);
                scenario.run();
                failure.armed = false;
                const std::string errors = testing::internal::GetCapturedStderr();
                struct stat at_last {};
                ::stat(path().c_str(), &at_last);
                if (!failure.met) {
                    EXPECT_EQ(errors, "") << where;
                    break;
                }
                if (std::find(reached.begin(), reached.end(), call) == reached.end())
                    reached.push_back(call);
                const std::string file = ReadFile(path());
                if (Harmless(failure)) {
                    EXPECT_EQ(errors, "") << where;
                    EXPECT_EQ(file, scenario.after) << where;
                } else {
                    EXPECT_EQ(errors, LineOf(failure)) << where;
                    const bool stored_anyway = What(failure) == "sync";
                    const auto among = [](const std::string &f, const std::vector<std::string> &states) {
                        return std::find(states.begin(), states.end(), f) != states.end();
                    };
                    if (stored_anyway) {
                        EXPECT_TRUE(file == scenario.after || among(file, scenario.finals)) << where;
                    } else if (!failure.wrote_before) {
                        EXPECT_TRUE(file == scenario.before || among(file, scenario.between)) << where;
                        // A write that wrote nothing left the file's time as it was.
                        if (scenario.file_exists && file == scenario.before && !failure.wrote_part) {
                            EXPECT_EQ(at_last.st_mtim.tv_sec, at_first.st_mtim.tv_sec) << where;
                            EXPECT_EQ(at_last.st_mtim.tv_nsec, at_first.st_mtim.tv_nsec) << where;
                        }
                    } else {
                        EXPECT_TRUE(file == scenario.after || among(file, scenario.between)) << where;
                    }
                    EXPECT_TRUE(call == Call::ftruncate || file.size() % 32 == 0 || file == scenario.before)
                        << where;
                }
                // The shell goes on: the same operation, unhindered, finishes the work.
                testing::internal::CaptureStderr();
                scenario.run();
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << where;
                const std::string finished = ReadFile(path());
                EXPECT_TRUE(finished == scenario.after ||
                            std::find(scenario.finals.begin(), scenario.finals.end(), finished) !=
                                scenario.finals.end())
                    << where;
            }
        }
    }
    // The sweep reaches every call in the table.
    for (Call call : all_calls)
        EXPECT_TRUE(std::find(reached.begin(), reached.end(), call) != reached.end()) << Name(call) << " never failed";
}

// An append that stops after part of its record, the disk full: the piece
// is cut back, so the file keeps whole records. When the cut fails too, the
// piece stays where no record is read, and the next append writes over it.
TEST_F(FileOps, AnAppendCutShortIsCutBackAndAPieceLeftIsWrittenOver)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    const std::string tog = Record(9, "Tog", "Sirius", 1);
    for (const bool cut_fails : {false, true}) {
        WriteFile(path(), stored);
        FreshRegister();
        failure = Failure{};
        failure.armed = cut_fails;
        failure.call = Call::ftruncate;
        failure.nth = 1;
        short_write = 5;
        no_room_after_short = true;
        testing::internal::CaptureStderr();
        Create();
        failure.armed = false;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "alienbase: starship.dat: cannot write: No space left on device\n")
            << cut_fails;
        EXPECT_EQ(failure.met, cut_fails);
        EXPECT_EQ(ReadFile(path()), cut_fails ? stored + tog.substr(0, 5) : stored) << cut_fails;
        alien nine = Alien(9, "", "", 0);
        EXPECT_EQ(ValueExistsInFile(&nine), 0) << cut_fails;

        testing::internal::CaptureStderr();
        Create();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << cut_fails;
        EXPECT_EQ(ReadFile(path()), stored + tog) << cut_fails;
    }
}

// A create into a file that ends in a torn tail or in holes cuts them off
// and syncs the cut before it appends, so that no crash can join the old
// bytes and the new into a record, or leave the record behind a hole. A file
// that ends in a whole record costs no call more.
TEST_F(FileOps, ATailIsCutAndTheCutSyncedBeforeTheAppend)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    const std::string tog = Record(9, "Tog", "Sirius", 1);
    const std::vector<Call> cut = {Call::ftruncate, Call::fdatasync, Call::write};
    for (const std::string &tail : {std::string(7, '\x03'), std::string(64, '\0'), std::string(70, '\0'),
                                    std::string()}) {
        WriteFile(path(), stored + tail);
        FreshRegister();
        calls_made.clear();
        logging = true;
        testing::internal::CaptureStderr();
        Create();
        logging = false;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << tail.size();
        EXPECT_EQ(ReadFile(path()), stored + tog) << tail.size();
        const auto at = std::search(calls_made.begin(), calls_made.end(), cut.begin(), cut.end());
        EXPECT_EQ(at != calls_made.end(), !tail.empty()) << tail.size() << " bytes after the last record";
        EXPECT_EQ(std::count(calls_made.begin(), calls_made.end(), Call::ftruncate), tail.empty() ? 0 : 1);
    }
}

// The early look of a create at a terminal, whatever call fails: it says
// nothing, answers "stored" only when the id is, and never makes the file.
TEST_F(FileOps, TheEarlyLookSaysNothingWhateverFailsAndNeverMakesTheFile)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    for (const bool exists : {true, false}) {
        for (Call call : all_calls) {
            for (int nth = 1;; ++nth) {
                const std::string where = std::string(exists ? "stored" : "missing") + ", " + Name(call) +
                                          " call number " + std::to_string(nth);
                FreshRegister();
                ::unlink(path().c_str());
                if (exists)
                    WriteFile(path(), stored);
                testing::internal::CaptureStderr();
                failure = Failure{};
                failure.armed = true;
                failure.call = call;
                failure.nth = nth;
                const Stored answer = TheRegister().IsStored(5);
                failure.armed = false;
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << where;
                if (exists) {
                    EXPECT_TRUE(answer == Stored::yes || (failure.met && answer == Stored::unknown)) << where;
                } else {
                    EXPECT_EQ(answer, Stored::unknown) << where;
                }
                EXPECT_EQ(std::filesystem::exists(path()), exists) << where;
                if (!failure.met)
                    break;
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
        FreshRegister();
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
            LetGoBeforeWait();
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
            FreshRegister();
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
    FreshRegister();
    const std::size_t before = OpenDescriptors();
    synced.clear();
    testing::internal::CaptureStderr();
    alien a = Alien(7, "Tog", "Sirius", 7);
    CreateData(&a);
    ASSERT_EQ(::rename(dir_.file("replacement").c_str(), path().c_str()), 0);
    alien b = Alien(8, "Mog", "Rigel", 8);
    CreateData(&b);
    TheRegister().Sync();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(synced, (std::vector<std::pair<dev_t, ino_t>>{first, second}));
    EXPECT_EQ(ReadFile(path()), Record(2, "Ef", "Gh", 2) + Record(8, "Mog", "Rigel", 8));
    LetGoBeforeWait();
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
        FreshRegister();
        preads = 0;
        largest_allocation = 0;
        watch_allocations = true;
        testing::internal::CaptureStderr();
        if (update) {
            // Its answers already read, as in a piped session: the look and
            // the write share one hold.
            TheRegister().KeepBetweenCommands(true);
            Settings().hold_share_ms = 60000;
            console::UseInputText("Zug Deneb 301");
            alien a = Alien(blocks * 4096, "", "", 0); // the last record
            UpdateData(&a);
            TheRegister().KeepBetweenCommands(false);
            Settings().hold_share_ms = 2;
        } else {
            alien a = Alien(1000000, "Tog", "Sirius", 1);
            CreateData(&a);
        }
        LetGoBeforeWait();
        watch_allocations = false;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << update;
        // One scan, and for the create the read that meets the end (the
        // register fills its last block): the update's write, in the hold
        // of its look, needs no other read.
        EXPECT_LE(preads, blocks + (update ? 0 : 1)) << update;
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
        FreshRegister();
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
        FreshRegister();
        preads = 0;
        testing::internal::CaptureStderr();
        TheRegister().KeepBetweenCommands(shared);
        Settings().hold_share_ms = 60000;
        for (int i = 0; i < creates; ++i) {
            alien a = Alien(1000000 + i, "Tog", "Sirius", i);
            CreateData(&a);
            if (!shared)
                LetGoBeforeWait();
        }
        TheRegister().KeepBetweenCommands(false);
        Settings().hold_share_ms = 2;
        LetGoBeforeWait();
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
    FreshRegister();
    TheRegister().KeepBetweenCommands(true);
    refuse_from = 4096; // the ids of 5000 records take 20,000 bytes
    testing::internal::CaptureStderr();
    for (const int id : {4999, 6000, 1, 6001, 6000, 5000}) {
        alien a = Alien(id, "New", "Star", id);
        CreateData(&a);
    }
    refuse_from = 0;
    TheRegister().KeepBetweenCommands(false);
    LetGoBeforeWait();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadFile(path()), stored + Record(6000, "New", "Star", 6000) + Record(6001, "New", "Star", 6001));
}

// ---- At a terminal -----------------------------------------------------------

// A create at a terminal whose append fails, or finds no record index left,
// says why and nothing else: no "already stored" line follows.
TEST_F(FileOps, AtATerminalAFailedAppendSaysOnlyWhy)
{
    const std::string stored = Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300);
    const struct {
        const char *what;
        bool full;
        std::string line;
    } cases[] = {
        {"the write fails", false, "alienbase: starship.dat: cannot write: Input/output error\n"},
        {"no index is left", true, "alienbase: starship.dat: the register is full; nothing was written\n"},
    };
    console::SetInteractive(true);
    for (const auto &c : cases) {
        WriteFile(path(), stored);
        FreshRegister();
        failure = Failure{};
        failure.armed = !c.full;
        failure.call = Call::write;
        failure.nth = 1;
        Settings().index_limit = c.full ? 2 : kept_.saved.index_limit;
        testing::internal::CaptureStderr();
        Create();
        failure.armed = false;
        Settings().index_limit = kept_.saved.index_limit;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
        EXPECT_EQ(ReadFile(path()), stored) << c.what;
    }
    console::SetInteractive(false);
}

// At a terminal, four creates typed ahead on one line into a new register,
// each write slower than a hold's share: each create lets go of the lock
// with its record not yet synced, and the next one's early look and its own
// take use the descriptor kept open for that. At no call of the register's
// is a descriptor open beside its own, and none is left once the shell ends.
TEST_F(FileOps, CreatesTypedAheadWithSlowWritesLeaveNoDescriptorOpen)
{
    ::unlink(path().c_str());
    FreshRegister();
    console::SetInteractive(true);
    console::SetBeforeWait(LetGoBeforeWait);
    console::SetBeforeFlush(LetGoBeforeOutput);
    console::UseInputText("create 1 Ab Cd 1 create 2 Ef Gh 2 create 3 Ij Kl 3 create 4 Mn Op 4\n");
    slow_writes = std::chrono::milliseconds(5);
    testing::internal::CaptureStderr(); // a descriptor of its own, counted in both
    const std::size_t before = OpenDescriptors();
    most_descriptors = 0;
    watch_descriptors = true;
    EXPECT_EQ(RunShell(), 0);
    watch_descriptors = false;
    const std::size_t after = OpenDescriptors();
    const std::string errors = testing::internal::GetCapturedStderr();
    slow_writes = std::chrono::milliseconds(0);
    console::SetBeforeWait(nullptr);
    console::SetBeforeFlush(nullptr);
    console::SetInteractive(false);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(ReadFile(path()), Record(1, "Ab", "Cd", 1) + Record(2, "Ef", "Gh", 2) + Record(3, "Ij", "Kl", 3) +
                                    Record(4, "Mn", "Op", 4));
    EXPECT_LE(most_descriptors, before + 1);
    EXPECT_EQ(after, before);
}

// The name never leads to the file locked (stat through the table shows
// another inode every time, as a name replaced under every lock would): the
// create opens and locks again a bounded number of times, then takes the
// file as it stands and stores its record; it never hangs.
TEST_F(FileOps, ANameThatNeverLeadsToTheLockedFileIsTriedABoundedNumberOfTimes)
{
    static int stats = 0;
    WriteFile(path(), Record(5, "Zog", "Vega", 300));
    Settings().calls.stat = [](const char *name, struct stat *st) {
        const int got = ::stat(name, st);
        // Past any bound the loop could mean: the truth, so that a loop
        // without one ends and the count shows it.
        if (++stats <= 10000)
            st->st_ino += 1;
        return got;
    };
    testing::internal::CaptureStderr();
    Create();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(stats, 1);
    EXPECT_LE(stats, 200);
    EXPECT_EQ(ReadFile(path()), Record(5, "Zog", "Vega", 300) + Record(9, "Tog", "Sirius", 1));
}

} // namespace


// Several alienbase processes at work on one data file at once: every record
// created is stored exactly once, whoever wins a race for an id, and an
// operation that cannot get the file gives up instead of waiting for ever.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "lock_wait.h"
#include "register_file.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// The whole records of a data file, in file order.
std::vector<alien> Records(const std::string &bytes)
{
    std::vector<alien> records;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
        records.push_back(DecodeAlien(reinterpret_cast<const unsigned char *>(bytes.data() + at)));
    return records;
}

// Runs the built program once for each input, all at the same time, in dir.
std::vector<RunResult> RunAtOnce(const TempDir &dir, const std::vector<std::string> &inputs)
{
    std::vector<RunResult> results(inputs.size());
    std::vector<std::thread> runs;
    const auto timeout = std::chrono::seconds(60);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        runs.emplace_back([&, i] { results[i] = RunProgram(ALIENBASE_PATH, dir.path(), inputs[i], timeout); });
    for (std::thread &run : runs)
        run.join();
    for (const RunResult &result : results) {
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
    }
    return results;
}

TEST(ConcurrentWriters, EightProcessesCreatingDistinctIdsStoreEveryRecordOnce)
{
    constexpr int processes = 8;
    constexpr int creates = 200;
    // Process p creates ids 1000 p + 1 onwards, each record telling by its
    // fields which process and which create it came from.
    std::vector<std::string> inputs;
    for (int p = 0; p < processes; ++p) {
        std::string input;
        for (int i = 1; i <= creates; ++i)
            input += "create " + std::to_string(1000 * p + i) + " p" + std::to_string(p) + " s" +
                     std::to_string(i) + " " + std::to_string(7 * i + p) + "\n";
        inputs.push_back(input + "exit\n");
    }
    TempDir dir;
    RunAtOnce(dir, inputs);

    const std::string data = ReadFile(dir.file(data_file_name));
    ASSERT_EQ(data.size(), 32u * processes * creates);
    std::map<int, int> stored; // id -> how many records hold it
    // Each process's records stay in the order it created them.
    std::vector<int> last_of(processes, 0);
    for (const alien &a : Records(data)) {
        const int p = a.id / 1000, i = a.id % 1000;
        ASSERT_TRUE(p >= 0 && p < processes && i >= 1 && i <= creates) << a.id;
        const std::string name = std::string("p").append(std::to_string(p)),
                          star_name = std::string("s").append(std::to_string(i));
        EXPECT_EQ(Record(a), Record(a.id, name.c_str(), star_name.c_str(), 7 * i + p));
        EXPECT_GT(i, last_of[p]) << a.id;
        last_of[p] = i;
        ++stored[a.id];
    }
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(processes * creates));
    for (const auto &[id, count] : stored)
        EXPECT_EQ(count, 1) << "id " << id;
}

// Inputs for `processes` processes each creating `creates` distinct ids:
// process p creates 1000 p + 1 onwards.
std::vector<std::string> DistinctCreates(int processes, int creates)
{
    std::vector<std::string> inputs;
    for (int p = 0; p < processes; ++p) {
        std::string input;
        for (int i = 1; i <= creates; ++i)
            input += "create " + std::to_string(1000 * p + i) + " p" + std::to_string(p) + " s" +
                     std::to_string(i) + " " + std::to_string(i) + "\n";
        inputs.push_back(input + "exit\n");
    }
    return inputs;
}

// Checks what is left of such a run: whole records, each a create of one
// of the processes as it made it, no id twice, each process's in order.
// The ids stored.
std::set<int> CheckDistinctCreates(const std::string &data, int processes, int creates)
{
    EXPECT_EQ(data.size() % 32, 0u);
    std::set<int> ids;
    std::vector<int> last_of(processes, 0);
    for (const alien &a : Records(data)) {
        const int p = a.id / 1000, i = a.id % 1000;
        if (!(p >= 0 && p < processes && i >= 1 && i <= creates)) {
            ADD_FAILURE() << "a record no process created, id " << a.id;
            break;
        }
        const std::string name = std::string("p").append(std::to_string(p)),
                          star_name = std::string("s").append(std::to_string(i));
        EXPECT_EQ(Record(a), Record(a.id, name.c_str(), star_name.c_str(), i));
        EXPECT_GT(i, last_of[p]) << a.id;
        last_of[p] = i;
        EXPECT_TRUE(ids.insert(a.id).second) << "id " << a.id << " stored twice";
    }
    return ids;
}

// A tool that takes the lock copies the register and renames the copy over
// it every 12 ms while 16 processes create: a create that waited for the
// lock on the file replaced finds that the name leads elsewhere and takes
// the new file, so every create accepted is in the register once.
TEST(ConcurrentWriters, EveryCreateIsKeptWhileTheFileIsReplacedUnderTheLock)
{
    constexpr int processes = 16, creates = 300;
    TempDir dir;
    const std::string path = dir.file(data_file_name), copy = dir.file("copy.dat");
    std::atomic<bool> done{false};
    int replaced = 0;
    std::thread replacer([&] {
        while (!done) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0) {
                testing_support::WriteFile(copy, ReadFile(path));
                replaced += std::rename(copy.c_str(), path.c_str()) == 0 ? 1 : 0;
            }
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
    });
    RunAtOnce(dir, DistinctCreates(processes, creates));
    done = true;
    replacer.join();
    EXPECT_GT(replaced, 0);
    const std::set<int> ids = CheckDistinctCreates(ReadFile(path), processes, creates);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(processes * creates));
}

// The register removed while 16 processes create: the creates made before
// go with it, and the new register holds whole records from its start, no
// run of zeros where a create that searched the old file wrote at its
// index in the new one.
TEST(ConcurrentWriters, TheFileRemovedWhileProcessesCreateGetsNoHoles)
{
    constexpr int processes = 16, creates = 300;
    for (int round = 0; round < 8; ++round) {
        TempDir dir;
        const std::string path = dir.file(data_file_name);
        std::atomic<bool> done{false};
        bool removed = false;
        std::thread remover([&] {
            // Once the register holds a good part of the creates.
            while (!done && !removed) {
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && st.st_size >= 32 * processes * creates / 4)
                    removed = ::unlink(path.c_str()) == 0;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        RunAtOnce(dir, DistinctCreates(processes, creates));
        done = true;
        remover.join();
        EXPECT_TRUE(removed) << "round " << round;
        const std::string data = ReadFile(path);
        for (std::size_t at = 0; at + 32 <= data.size(); at += 32)
            if (data.compare(at, 32, std::string(32, '\0')) == 0) {
                ADD_FAILURE() << "round " << round << ": a zero record at index " << at / 32;
                break;
            }
        CheckDistinctCreates(data, processes, creates);
    }
}

TEST(ConcurrentWriters, TwoProcessesCreatingTheSameIdsStoreEachOnce)
{
    // Both create ids 1 to 400 in the same order, so they race for every id.
    constexpr int ids = 400;
    std::string a_input, b_input;
    for (int id = 1; id <= ids; ++id) {
        a_input += "create " + std::to_string(id) + " A Aldebaran " + std::to_string(id) + "\n";
        b_input += "create " + std::to_string(id) + " B Betelgeuse " + std::to_string(id) + "\n";
    }
    TempDir dir;
    RunAtOnce(dir, {a_input + "exit\n", b_input + "exit\n"});

    const std::string data = ReadFile(dir.file(data_file_name));
    ASSERT_EQ(data.size(), 32u * ids);
    int expected = 1;
    for (const alien &a : Records(data)) {
        // Ids are created in increasing order by both, so the file holds them in order.
        EXPECT_EQ(a.id, expected++);
        EXPECT_TRUE(Record(a) == Record(a.id, "A", "Aldebaran", a.id) ||
                    Record(a) == Record(a.id, "B", "Betelgeuse", a.id))
            << "id " << a.id;
    }
}

// The in-process side: this test takes the file's lock itself, as another
// alienbase in the middle of an operation would.
class HeldLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        console::UseOutput(&printed_);
        console::SetInteractive(false);
        console::SetProgramName("alienbase");
        Settings().lock_wait_ms = 200;
        const alien zog = Alien(5, "Zog", "Vega", 300);
        WriteInFile(&zog, 0);
        holder_ = ::open(data_file_name, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder_, 0);
    }
    void TearDown() override
    {
        ::close(holder_);
        Settings() = kept_.saved;
        console::SetInteractive(false);
        console::UseInput(0);
        console::UseOutput(nullptr);
    }
    // What the operation wrote on standard error.
    template <class Operation>
    std::string ErrorsOf(Operation operation)
    {
        std::fflush(stderr);
        const int saved = ::dup(2);
        std::FILE *errors = std::tmpfile();
        ::dup2(::fileno(errors), 2);
        operation();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::string text(4096, '\0');
        std::rewind(errors);
        text.resize(std::fread(text.data(), 1, text.size(), errors));
        std::fclose(errors);
        return text;
    }
    std::string data() const { return ReadFile(dir_.file(data_file_name)); }

    KeptSettings kept_;
    TempDir dir_;
    testing_support::InDirectory in_dir_{dir_.path()};
    std::string printed_;
    int holder_ = -1;
};

TEST_F(HeldLock, AWriterGivesUpAfterItsWaitAndChangesNothing)
{
    const std::string before = data();
    for (int kind : {LOCK_EX, LOCK_SH}) {
        ASSERT_EQ(::flock(holder_, kind), 0);
        alien mog = Alien(6, "Mog", "Rigel", 12);
        const auto start = std::chrono::steady_clock::now();
        const std::string errors = ErrorsOf([&] { CreateData(&mog); });
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(200));
        EXPECT_LT(waited, std::chrono::seconds(5));
        EXPECT_EQ(errors, "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n");
        EXPECT_EQ(data(), before);
        ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
    }
    // Once the holder lets go, the same create goes through.
    alien mog = Alien(6, "Mog", "Rigel", 12);
    EXPECT_EQ(ErrorsOf([&] { CreateData(&mog); }), "");
    EXPECT_EQ(data(), before + Record(6, "Mog", "Rigel", 12));
}

// Whether the id is stored decides whether the answers are asked; a lock not
// had in time is told after them, and the rest of the input is never taken
// for commands.
TEST_F(HeldLock, AnUpdateAsksItsAnswersWhateverTheLockAndLooksAgainBeforeItWrites)
{
    const std::string before = data();
    const std::string refused = "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n";
    for (int kind : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(kind == LOCK_SH ? "a reader holds the lock" : "a writer holds the lock");
        printed_.clear();
        ASSERT_EQ(::flock(holder_, kind), 0);
        console::UseInputText("Zug Deneb 301 print");
        alien zug = Alien(5, "", "", 0);
        EXPECT_EQ(ErrorsOf([&] { UpdateData(&zug); }), refused);
        EXPECT_EQ(printed_, "Enter name: Enter star name: Enter age: ");
        char next[16] = {};
        EXPECT_TRUE(console::ReadWord(next, sizeof next));
        EXPECT_STREQ(next, "print");
        EXPECT_EQ(data(), before);
        ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
    }

    console::UseInputText("Zug Deneb 301");
    alien zug = Alien(5, "", "", 0);
    EXPECT_EQ(ErrorsOf([&] { UpdateData(&zug); }), "");
    EXPECT_EQ(data(), Record(5, "Zug", "Deneb", 301));
}

// The early look of a create at a terminal never waits and never makes the
// file: with the lock busy, or the file gone, it cannot tell, and says
// nothing.
TEST_F(HeldLock, TheEarlyLookNeverWaitsAndNeverMakesTheFile)
{
    Settings().lock_wait_ms = 5000;
    const struct {
        const char *what;
        int lock; // the holder's, 0 for none
        bool removed;
        Stored answer;
    } cases[] = {
        {"a writer holds the lock", LOCK_EX, false, Stored::unknown},
        {"a reader holds the lock", LOCK_SH, false, Stored::yes},
        {"nobody holds it", 0, false, Stored::yes},
        {"the file removed", 0, true, Stored::unknown},
    };
    for (const auto &c : cases) {
        if (c.lock != 0) {
            ASSERT_EQ(::flock(holder_, c.lock), 0) << c.what;
        }
        if (c.removed) {
            ASSERT_EQ(::unlink(data_file_name), 0) << c.what;
        }
        const auto start = std::chrono::steady_clock::now();
        Stored answer = Stored::no;
        EXPECT_EQ(ErrorsOf([&] { answer = TheRegister().IsStored(5); }), "") << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(::access(data_file_name, F_OK) == 0, !c.removed) << c.what;
        if (c.lock != 0) {
            ASSERT_EQ(::flock(holder_, LOCK_UN), 0) << c.what;
        }
    }
}

// At a terminal a create said early to store nothing, whose id is gone by
// the time it writes (the file replaced meanwhile), stores its record and
// says so; one said nothing of, whose id is stored by then, says that.
TEST_F(HeldLock, WhatTheEarlyLookSaidIsCorrectedByTheCreatesOwnSearch)
{
    console::SetInteractive(true);
    const struct {
        const char *what;
        int id;
        std::string meanwhile; // the file once the questions are answered
        std::string errors;
        std::string after;
    } cases[] = {
        {"said stored, gone since", 5, Record(6, "Oth", "Er", 6),
         "alienbase: ID 5 is already stored; nothing will be written\n"
         "alienbase: ID 5 is no longer stored; the record was written after all\n",
         Record(6, "Oth", "Er", 6) + Record(5, "Mog", "Rigel", 12)},
        {"said nothing, stored since", 7, Record(5, "Zog", "Vega", 300) + Record(7, "Oth", "Er", 7),
         "alienbase: ID 7 is already stored; nothing was written\n",
         Record(5, "Zog", "Vega", 300) + Record(7, "Oth", "Er", 7)},
    };
    for (const auto &c : cases) {
        const alien zog = Alien(5, "Zog", "Vega", 300);
        FreshRegister();
        testing_support::WriteFile(dir_.file(data_file_name), Record(zog));
        console::UseInputText(std::to_string(c.id) + " Mog Rigel 12");
        alien a{};
        const std::string errors = ErrorsOf([&] {
            GetInputAlien(&a);
            testing_support::WriteFile(dir_.file("other"), c.meanwhile);
            ASSERT_EQ(::rename(dir_.file("other").c_str(), dir_.file(data_file_name).c_str()), 0);
            CreateData(&a);
        });
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(data(), c.after) << c.what;
    }
}

volatile std::sig_atomic_t own_alarms = 0;
void CountOwnAlarm(int)
{
    own_alarms = own_alarms + 1;
}

// The lock wait borrows SIGALRM and its timer: a timer the program had
// before gets its handler back and what was left of its time, and one that
// came due during the wait still rings once it is over.
TEST_F(HeldLock, ATimerTheProgramHadStillRingsAfterALockWait)
{
    struct sigaction own {}, before {};
    own.sa_handler = CountOwnAlarm;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &own, &before), 0);
    ASSERT_EQ(::flock(holder_, LOCK_EX), 0);
    const struct {
        const char *what;
        long timer_ms;
        bool rang_by_end; // by the end of the wait, and right after
    } cases[] = {
        {"due during the wait", 50, true},
        {"due after it", 2000, false},
    };
    for (const auto &c : cases) {
        own_alarms = 0;
        itimerval timer{};
        timer.it_value.tv_sec = c.timer_ms / 1000;
        timer.it_value.tv_usec = (c.timer_ms % 1000) * 1000;
        ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
        alien mog = Alien(6, "Mog", "Rigel", 12);
        ErrorsOf([&] { CreateData(&mog); }); // gives up after 200 ms
        ::usleep(20 * 1000);
        EXPECT_EQ(own_alarms, c.rang_by_end ? 1 : 0) << c.what;
        itimerval left{};
        ASSERT_EQ(::getitimer(ITIMER_REAL, &left), 0);
        const long left_ms = left.it_value.tv_sec * 1000 + left.it_value.tv_usec / 1000;
        if (c.rang_by_end) {
            EXPECT_EQ(left_ms, 0) << c.what;
        } else {
            // 2000 ms less the wait (200 ms and a little), with room for a slow machine.
            EXPECT_LE(left_ms, 1800) << c.what;
            EXPECT_GE(left_ms, 500) << c.what;
        }
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
    }
    ASSERT_EQ(::sigaction(SIGALRM, &before, nullptr), 0);
    ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
}

// Commands already read share a hold, but a create after a listing needs
// the exclusive lock: while another process holds a shared one, it waits
// (and here gives up), rather than append under the listing's shared hold.
TEST_F(HeldLock, ACreateAfterAListingInOneHoldWaitsForTheExclusiveLock)
{
    const std::string before = data();
    ASSERT_EQ(::flock(holder_, LOCK_SH), 0);
    Settings().hold_share_ms = 60000;
    TheRegister().KeepBetweenCommands(true);
    std::string errors = ErrorsOf([] { PrintAllAlienData(); });
    EXPECT_EQ(errors, "");
    alien mog = Alien(6, "Mog", "Rigel", 12);
    errors = ErrorsOf([&] { CreateData(&mog); });
    TheRegister().KeepBetweenCommands(false);
    LetGoBeforeWait();
    EXPECT_EQ(errors, "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n");
    EXPECT_EQ(data(), before);
    ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
}

// A writer waiting for the lock holds the turnstile, a byte-range lock far
// past the records: a new reader then waits behind it rather than join the
// readers already in, which would keep the writer out for ever.
TEST_F(HeldLock, ANewReaderWaitsBehindAWaitingWriter)
{
    const int writer = ::open(data_file_name, O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock turnstile {};
    turnstile.l_type = F_WRLCK;
    turnstile.l_whence = SEEK_SET;
    turnstile.l_start = off_t{1} << 40;
    turnstile.l_len = 1;
    if (::fcntl(writer, F_OFD_SETLK, &turnstile) != 0) {
        ::close(writer);
        GTEST_SKIP() << "no open file description locks here: " << std::strerror(errno);
    }
    // Readers are in: a reader that came before the writer.
    ASSERT_EQ(::flock(holder_, LOCK_SH), 0);
    EXPECT_EQ(ErrorsOf([] { PrintAllAlienData(); }),
              "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n");
    EXPECT_EQ(printed_, "");
    // The writer in and gone, the reader is let in.
    turnstile.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &turnstile), 0);
    EXPECT_EQ(ErrorsOf([] { PrintAllAlienData(); }), "");
    EXPECT_EQ(printed_, "ID : 5\nName : Zog\nStar Name : Vega\nAlien age : 300\n\n");
    ::close(writer);
    ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
}

TEST_F(HeldLock, ListingsShareTheFileButWaitForAWriter)
{
    ASSERT_EQ(::flock(holder_, LOCK_SH), 0);
    EXPECT_EQ(ErrorsOf([] { PrintAllAlienData(); }), "");
    EXPECT_EQ(printed_, "ID : 5\nName : Zog\nStar Name : Vega\nAlien age : 300\n\n");

    printed_.clear();
    ASSERT_EQ(::flock(holder_, LOCK_EX), 0);
    EXPECT_EQ(ErrorsOf([] { PrintAllAlienData(); }),
              "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n");
    EXPECT_EQ(printed_, "");
}

// At a terminal the wait is announced once, after about a second, and giving
// up is said in plain words alone; a pipe gets the error line alone (the
// tests above).
TEST_F(HeldLock, AtATerminalTheWaitAndTheGivingUpAreSaidInPlainWords)
{
    console::SetInteractive(true);
    const std::string waiting = "alienbase: starship.dat is in use by another process; waiting\n";
    const struct {
        const char *what;
        int wait_ms;
        bool listing;
        std::string errors;
    } cases[] = {
        {"create, short wait", 200, false, "alienbase: starship.dat is in use by another process; nothing was written\n"},
        {"create, long wait", 1300, false,
         waiting + "alienbase: starship.dat is in use by another process; nothing was written\n"},
        {"print, long wait", 1300, true,
         waiting + "alienbase: starship.dat is in use by another process; nothing was listed\n"},
    };
    ASSERT_EQ(::flock(holder_, LOCK_EX), 0);
    const std::string before = data();
    for (const auto &c : cases) {
        Settings().lock_wait_ms = c.wait_ms;
        alien mog = Alien(6, "Mog", "Rigel", 12);
        const auto start = std::chrono::steady_clock::now();
        const std::string errors = ErrorsOf([&] {
            if (c.listing)
                PrintAllAlienData();
            else
                CreateData(&mog);
        });
        // The wait goes on after its notice with the deadline it began with.
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, std::chrono::milliseconds(c.wait_ms + 700)) << c.what;
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(data(), before) << c.what;
        EXPECT_EQ(printed_, "") << c.what;
    }

    // A holder that lets go during the wait: announced once, then done.
    Settings().lock_wait_ms = 5000;
    // A child process shares the holder's open file, so its unlock lets go
    // of the lock; unlike a thread, it cannot take the wait's alarm.
    const pid_t release = ::fork();
    ASSERT_GE(release, 0);
    if (release == 0) {
        ::usleep(1500 * 1000);
        ::flock(holder_, LOCK_UN);
        ::_exit(0);
    }
    alien mog = Alien(6, "Mog", "Rigel", 12);
    const std::string errors = ErrorsOf([&] { CreateData(&mog); });
    int status = 0;
    while (::waitpid(release, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(errors, waiting);
    EXPECT_EQ(data(), before + Record(6, "Mog", "Rigel", 12));
}

// Waits for a child process to end; its exit status, or -1.
int Reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A create waiting for the lock is stopped (Ctrl-Z) until well past its
// deadline; meanwhile the holder lets go. Continued, it takes the lock with
// one more try instead of giving up on the time it has spent.
TEST_F(HeldLock, AWaiterStoppedPastItsDeadlineTakesTheLockFreeByThen)
{
    struct flock look = register_bytes::TurnstileRange(F_WRLCK);
    if (::fcntl(holder_, F_OFD_GETLK, &look) != 0)
        GTEST_SKIP() << "no open file description locks here: " << std::strerror(errno);
    Settings().lock_wait_ms = 100;
    const std::string before = data();
    ASSERT_EQ(::flock(holder_, LOCK_EX), 0);
    const pid_t waiter = ::fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        alien mog = Alien(6, "Mog", "Rigel", 12);
        CreateData(&mog);
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!register_bytes::WriterAtTheTurnstile(data_file_name) && std::chrono::steady_clock::now() < until)
        ::usleep(1000);
    const bool waiting = register_bytes::WriterAtTheTurnstile(data_file_name);
    ::kill(waiter, SIGSTOP);
    siginfo_t stopped{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(waiter), &stopped, WSTOPPED | WNOWAIT), 0);
    ::usleep(400 * 1000); // its deadline passes while it is stopped
    ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
    ::kill(waiter, SIGCONT);
    EXPECT_EQ(Reap(waiter), 0);
    EXPECT_TRUE(waiting) << "the create never waited at the turnstile";
    EXPECT_EQ(data(), before + Record(6, "Mog", "Rigel", 12));
}

// flock refused for a reason other than another holder (a file system
// without it): said once, and nothing is written without the lock, while
// listings go on; once flock works again, so do writes.
TEST_F(HeldLock, AFlockRefusedIsSaidOnceAndNothingIsWrittenWithoutIt)
{
    static int refusal = 0;
    const struct {
        int error;
        const char *line;
    } cases[] = {
        {ENOLCK, "alienbase: starship.dat: cannot lock: No locks available; nothing is written without the lock\n"},
        {EINVAL, "alienbase: starship.dat: cannot lock: Invalid argument; nothing is written without the lock\n"},
    };
    const std::string before = data();
    for (const auto &c : cases) {
        refusal = c.error;
        Settings().calls.flock = [](int fd, int operation) {
            if (operation == LOCK_UN)
                return ::flock(fd, operation);
            errno = refusal;
            return -1;
        };
        FreshRegister();
        printed_.clear();
        const std::string errors = ErrorsOf([] {
            alien mog = Alien(6, "Mog", "Rigel", 12);
            CreateData(&mog);
            PrintAllAlienData();
            console::UseInputText("Zug Deneb 301");
            alien zug = Alien(5, "", "", 0);
            UpdateData(&zug);
            alien tog = Alien(7, "Tog", "Sirius", 1);
            CreateData(&tog);
        });
        EXPECT_EQ(errors, c.line) << c.line;
        EXPECT_EQ(printed_, Listed(5, "Zog", "Vega", 300)) << c.line;
        EXPECT_EQ(data(), before) << c.line;
    }
    Settings().calls.flock = kept_.saved.calls.flock;
    alien mog = Alien(6, "Mog", "Rigel", 12);
    EXPECT_EQ(ErrorsOf([&] { CreateData(&mog); }), "");
    EXPECT_EQ(data(), before + Record(6, "Mog", "Rigel", 12));
}

// The deadline rule, clause by clause, beside a holder that keeps the lock:
// a wait gives up once lock_wait_ms has passed with the file unchanged, a
// change gives it lock_wait_ms more from when it is seen, and whatever the
// file does it gives up lock_wait_most_ms after it began.
TEST_F(HeldLock, AWaitGivesUpByTheDeadlineRuleWhateverTheHolderDoes)
{
    using std::chrono::milliseconds;
    Settings().lock_wait_ms = 100;
    Settings().lock_wait_most_ms = 400;
    const struct {
        const char *what;
        int changes;   // times the holder changes the file, one every 40 ms
        bool append;   // a record appended, else only its times touched
        long least_ms, most_ms;
    } cases[] = {
        {"a holder that leaves the file as it is", 0, false, 100, 190},
        {"a holder that appends once, at 40 ms", 1, true, 200, 390},
        {"a holder that only touches the file, every 40 ms for 4 s", 100, false, 400, 1500},
    };
    ASSERT_EQ(::flock(holder_, LOCK_EX), 0);
    for (const auto &c : cases) {
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            for (int i = 0; i < c.changes; ++i) {
                ::usleep(40 * 1000);
                if (c.append) {
                    const int fd = ::open(data_file_name, O_WRONLY | O_APPEND);
                    const std::string record = Record(100 + i, "Hol", "Der", i);
                    if (fd < 0 || ::write(fd, record.data(), record.size()) != 32)
                        ::_exit(1);
                    ::close(fd);
                } else if (::utimensat(AT_FDCWD, data_file_name, nullptr, 0) != 0) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        alien mog = Alien(6, "Mog", "Rigel", 12);
        const auto start = std::chrono::steady_clock::now();
        const std::string errors = ErrorsOf([&] { CreateData(&mog); });
        const long waited =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
        ::kill(holder, SIGKILL);
        Reap(holder);
        EXPECT_EQ(errors, "alienbase: starship.dat: cannot lock: Resource temporarily unavailable\n") << c.what;
        EXPECT_GE(waited, c.least_ms) << c.what;
        EXPECT_LT(waited, c.most_ms) << c.what;
    }
    ASSERT_EQ(::flock(holder_, LOCK_UN), 0);
}

// The program's own timer after a wait that borrowed it: what was left of
// it, an interval timer keeping its phase, and a ring that fell due during
// the wait given at once.
TEST(LockWaitTimer, AProgramsTimerIsGivenBackOnTime)
{
    using std::chrono::microseconds;
    const auto us = [](long long value, long long interval) {
        itimerval timer{};
        timer.it_value = {static_cast<time_t>(value / 1000000), static_cast<suseconds_t>(value % 1000000)};
        timer.it_interval = {static_cast<time_t>(interval / 1000000), static_cast<suseconds_t>(interval % 1000000)};
        return timer;
    };
    const auto of = [](const timeval &t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    const struct {
        const char *what;
        itimerval before;
        long long spent;
        long long value, interval; // as it is set again
        bool due;
    } cases[] = {
        {"no timer", us(0, 0), 300000, 0, 0, false},
        {"one ring, after the wait", us(2500000, 0), 300000, 2200000, 0, false},
        {"one ring, due during the wait", us(100000, 0), 300000, 0, 0, true},
        {"one ring, due as the wait ends", us(300000, 0), 300000, 0, 0, true},
        {"every 100 ms, next after the wait", us(350000, 100000), 300000, 50000, 100000, false},
        {"every 100 ms, due during the wait", us(50000, 100000), 300000, 50000, 100000, true},
        {"every 100 ms, due on a ring's time", us(100000, 100000), 300000, 100000, 100000, true},
        {"every 1.5 s, due during the wait", us(200000, 1500000), 2400000, 800000, 1500000, true},
    };
    for (const auto &c : cases) {
        const TimerLeft left = TimerAfterWait(c.before, microseconds(c.spent));
        EXPECT_EQ(of(left.timer.it_value), c.value) << c.what;
        EXPECT_EQ(of(left.timer.it_interval), c.interval) << c.what;
        EXPECT_EQ(left.due, c.due) << c.what;
    }
}

} // namespace

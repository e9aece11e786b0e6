// What the searches keep of the register between two commands never gives a
// wrong answer: the rules that decide what to read again, a search checked
// against a plain scan of the file after every kind of change, and whole
// sessions of the built program compared with one process per command
// while another process changes the file between two commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "id_cache.h"
#include "register_file.h"
#include "register_settings.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char *command_prompt = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";

// ---- The id index ----------------------------------------------------------

TEST(IdIndex, AFileFoundShorterKeepsTheIdsBeforeItsEnd)
{
    IdIndex index;
    for (int id : {5, 6, 7})
        ASSERT_TRUE(index.Add(id));
    index.KeepFirst(2);
    EXPECT_EQ(index.Count(), 2u);
    std::uint64_t at = 0;
    EXPECT_FALSE(index.Find(7, &at));
    EXPECT_TRUE(index.Find(6, &at));
    EXPECT_EQ(at, 1u);
    // Added again past the cut, an id is found at its new index.
    ASSERT_TRUE(index.Add(7));
    EXPECT_TRUE(index.Find(7, &at));
    EXPECT_EQ(at, 2u);
    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_FALSE(index.Find(5, &at));
}

TEST(IdIndex, TheFirstIndexOfAnIdIsFoundAmongManyAndDuplicates)
{
    IdIndex index;
    // Ids that share their low bits, a run, negatives, and repeats.
    std::vector<int> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(i % 3 == 0 ? i << 12 : (i % 3 == 1 ? -i : i % 1000));
    for (int id : ids)
        ASSERT_TRUE(index.Add(id));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::uint64_t at = 0;
        ASSERT_TRUE(index.Find(ids[i], &at)) << i;
        std::size_t first = 0;
        while (ids[first] != ids[i])
            ++first;
        EXPECT_EQ(at, first) << i;
    }
    std::uint64_t at = 0;
    EXPECT_FALSE(index.Find(1 << 30, &at));
    EXPECT_FALSE(index.Find(-4999 - 3, &at));
    index.Release();
    EXPECT_FALSE(index.Find(ids[1], &at));
}

// The table is built once searches have scanned the ids enough, after they
// were added; ids added after it (one at a time and in blocks, new ids and
// repeats of stored ones, past the table's room so that it is built again)
// are found as well, each at its first index, as are the ids before them.
TEST(IdIndex, ATableBuiltLateFindsEveryIdAddedBeforeAndAfterIt)
{
    IdIndex index;
    std::vector<int> ids;
    auto expect_all_found = [&](const char *when) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::uint64_t at = 0;
            ASSERT_TRUE(index.Find(ids[i], &at)) << when << ", id " << ids[i];
            const std::size_t first =
                static_cast<std::size_t>(std::find(ids.begin(), ids.end(), ids[i]) - ids.begin());
            ASSERT_EQ(at, first) << when << ", id " << ids[i];
        }
        std::uint64_t at = 0;
        EXPECT_FALSE(index.Find(-1, &at)) << when;
    };
    for (int i = 0; i < 100; ++i)
        ids.push_back(1000 + i);
    ASSERT_TRUE(index.AddMany(ids.data(), ids.size()));
    // The first look-ups scan the array; those after them use the table.
    expect_all_found("before the table");
    expect_all_found("with the table");
    for (int i = 0; i < 300; ++i) {
        const int id = i % 4 == 0 ? 1000 + i % 100 : 5000 + i; // a quarter repeat stored ids
        ids.push_back(id);
        ASSERT_TRUE(index.Add(id));
    }
    expect_all_found("after adds one by one");
    std::vector<int> block;
    for (int i = 0; i < 1000; ++i)
        block.push_back(i % 5 == 0 ? 5001 + i % 300 : 9000 + i);
    ASSERT_TRUE(index.AddMany(block.data(), block.size()));
    ids.insert(ids.end(), block.begin(), block.end());
    expect_all_found("after a block");
    EXPECT_EQ(index.Count(), ids.size());
}

// Refused past its most, the index is emptied and says so.
TEST(IdIndex, AnIndexRefusedItsRoomIsEmpty)
{
    IdIndex index;
    for (int id : {5, 6, 7})
        ASSERT_TRUE(index.Add(id));
    EXPECT_FALSE(index.Expect(10, 8));
    EXPECT_EQ(index.Count(), 0u);
    std::uint64_t at = 0;
    EXPECT_FALSE(index.Find(5, &at));
    EXPECT_TRUE(index.Expect(8, 8));
}

// ---- The register's trust rule ---------------------------------------------

// The register's reads, counted through its table of calls.
int register_reads = 0;

FileCalls CountingCalls()
{
    static const FileCalls system = SystemFileCalls();
    FileCalls calls = system;
    calls.pread = [](int fd, void *buffer, std::size_t size, off_t offset) {
        ++register_reads;
        return system.pread(fd, buffer, size, offset);
    };
    return calls;
}

// A piped session of 300 updates on a register of 1,000,000 records: its
// commands share holds of the lock, and it reads the file once per hold (the
// first search of a process plainly, the next into the index), not once per
// update. Reads and holds counted through the table of calls.
TEST(RegisterTrust, ASessionOfUpdatesReadsTheFileOncePerHold)
{
    static int holds = 0;
    constexpr int records = 1000000, updates = 300;
    const KeptSettings kept;
    Settings().calls = CountingCalls();
    Settings().calls.flock = [](int fd, int operation) {
        holds += operation == LOCK_UN ? 0 : 1;
        return ::flock(fd, operation);
    };
    TempDir dir;
    const testing_support::InDirectory in_dir(dir.path());
    std::string stored = register_bytes::Register(records), input;
    for (int i = 0; i < updates; ++i) {
        const int id = 1 + i * 3331;
        input += "update " + std::to_string(id) + " Upd Ated " + std::to_string(i) + " ";
        stored.replace(32 * static_cast<std::size_t>(id - 1), 32, Record(id, "Upd", "Ated", i));
    }
    WriteFile(dir.file(data_file_name), register_bytes::Register(records));
    std::string printed;
    console::UseOutput(&printed);
    console::UseInputText(input + "exit");
    FreshRegister();
    register_reads = 0;
    holds = 0;
    RunShell();
    FreshRegister();
    console::UseOutput(nullptr);
    console::UseInput(0);
    const int reads_of_the_file = 32 * records / (4096 * 32) + 1;
    EXPECT_GE(holds, 1);
    EXPECT_LE(register_reads, (holds + 1) * reads_of_the_file)
        << register_reads << " reads in " << holds << " holds, a read of the file taking " << reads_of_the_file;
    EXPECT_TRUE(ReadFile(dir.file(data_file_name)) == stored) << "the updates were not all made";
}

// The ids read stand for the file only in the hold they were read in, and
// this process's own writes keep them only when they keep them right: a
// search after the write reads the file again, or not, and finds what a
// plain scan would.
TEST(RegisterTrust, TheIdsStandForTheFileOnlyInTheHoldTheyWereReadIn)
{
    const struct {
        const char *name;
        std::function<void()> write;
        int id;              // searched for after the write
        bool found;
        std::uint64_t index; // where, or the record count
        bool read_again;
    } cases[] = {
        {"a new id appended", [] { alien a = Alien(8, "N", "S", 8); CreateData(&a); }, 8, true, 3, false},
        {"an old id looked for after an append", [] { alien a = Alien(8, "N", "S", 8); CreateData(&a); }, 6, true, 1,
         false},
        {"a record rewritten with its id",
         [] {
             console::UseInputText("Re Write 6");
             alien a = Alien(6, "", "", 0);
             UpdateData(&a);
         },
         6, true, 1, false},
        {"a record given another id", [] { alien a = Alien(9, "N", "S", 9); WriteInFile(&a, 1); }, 6, false, 3, true},
        {"a record past the end", [] { alien a = Alien(8, "N", "S", 8); WriteInFile(&a, 4); }, 8, true, 4, true},
        {"the lock let go", [] { TheRegister().EndCommand(); TheRegister().KeepBetweenCommands(false);
                                 TheRegister().EndCommand(); TheRegister().KeepBetweenCommands(true); },
         7, true, 2, true},
    };
    const KeptSettings kept;
    Settings().calls = CountingCalls();
    Settings().hold_share_ms = 60000;
    for (const auto &c : cases) {
        TempDir dir;
        const testing_support::InDirectory in_dir(dir.path());
        WriteFile(dir.file(data_file_name), Record(5, "A", "S", 5) + Record(6, "B", "S", 6) + Record(7, "C", "S", 7));
        Register &reg = TheRegister();
        FreshRegister();
        reg.KeepBetweenCommands(true);
        // The first search of a process keeps nothing; the second reads the
        // file into the index.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(reg.Take(Hold::shared), Taken::had) << c.name;
            Slot slot;
            ASSERT_TRUE(reg.Search(7, &slot)) << c.name;
            reg.EndCommand();
        }
        c.write();
        register_reads = 0;
        ASSERT_EQ(reg.Take(Hold::shared), Taken::had) << c.name;
        Slot slot;
        ASSERT_TRUE(reg.Search(c.id, &slot)) << c.name;
        reg.EndCommand();
        EXPECT_EQ(slot.found, c.found) << c.name;
        EXPECT_EQ(slot.index, c.index) << c.name;
        EXPECT_EQ(register_reads > 0, c.read_again) << c.name;
        FreshRegister();
    }
    console::UseInput(0);
}

// ---- Searches against a plain scan ---------------------------------------

// The plain search every search once was: read the file's whole records
// from the start up to the first with id.
Slot PlainSearch(const std::string &bytes, int id)
{
    Slot slot;
    std::uint64_t index = 0;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32, ++index) {
        if (DecodeAlien(reinterpret_cast<const unsigned char *>(bytes.data() + at)).id == id) {
            slot.found = true;
            break;
        }
    }
    slot.index = index;
    return slot;
}

class InProcess : public ::testing::Test {
protected:
    void SetUp() override { console::UseOutput(&printed_); }
    void TearDown() override
    {
        LetGoBeforeWait();
        console::UseOutput(nullptr);
    }
    std::string path() const { return dir_.file(data_file_name); }

    TempDir dir_;
    testing_support::InDirectory in_dir_{dir_.path()};
    std::string printed_;
};

// Writes bytes at offset through a descriptor of its own, as another
// program would, without the lock.
void PlainWrite(const std::string &path, const std::string &bytes, off_t offset)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_F(InProcess, EverySearchAnswersAsAPlainScanWhateverChangesTheFile)
{
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string file;
    WriteFile(path(), file);
    for (int step = 0; step < 3000; ++step) {
        // This process's own creates and updates, and every change another
        // program can make, in a random order, often within one clock tick.
        const int id = 1 + pick(60);
        switch (pick(8)) {
        case 0:
        case 1: {
            alien a = Alien(id, "Own", "Star", step);
            CreateData(&a);
            break;
        }
        case 2: {
            const std::size_t records = file.size() / 32;
            if (records > 0) {
                const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(records))) * 32;
                const std::string record = Record(id, "Put", "Plain", step);
                PlainWrite(path(), record.substr(0, 4), static_cast<off_t>(at)); // an id rewritten in place
            }
            break;
        }
        case 3:
            PlainWrite(path(), Record(id, "App", "Plain", step), static_cast<off_t>(file.size()));
            break;
        case 4:
            ASSERT_EQ(::truncate(path().c_str(), static_cast<off_t>(pick(static_cast<int>(file.size()) + 1))), 0);
            break;
        case 5:
            PlainWrite(path(), std::string(static_cast<std::size_t>(1 + pick(31)), 'z'),
                       static_cast<off_t>(file.size()));
            break;
        case 6: {
            // Replaced by another file of the same size.
            std::string other = file;
            for (std::size_t at = 0; at + 32 <= other.size(); at += 32)
                other.replace(at, 32, Record(1 + pick(60), "New", "File", step));
            WriteFile(path() + ".new", other);
            ASSERT_EQ(::rename((path() + ".new").c_str(), path().c_str()), 0);
            break;
        }
        default: {
            alien a = Alien(id, "Upd", "Ated", step);
            console::UseInputText("Upd Ated " + std::to_string(step));
            UpdateData(&a);
            console::UseInput(0);
            break;
        }
        }
        file = ReadFile(path());
        for (int probe : {id, 1 + pick(60), 1 + pick(60)}) {
            const Slot expected = PlainSearch(file, probe);
            Slot slot;
            ASSERT_EQ(TheRegister().Take(Hold::shared), Taken::had) << "step " << step;
            ASSERT_TRUE(TheRegister().Search(probe, &slot)) << "step " << step;
            TheRegister().EndCommand();
            ASSERT_EQ(slot.found, expected.found) << "step " << step << ", id " << probe;
            ASSERT_EQ(slot.index, expected.index) << "step " << step << ", id " << probe;
        }
    }
}

// ---- Whole sessions against one process per command ----------------------

// A change that another process makes to the register in dir.
struct Change {
    const char *name;
    std::function<void(const TempDir &)> make;
};

void RunAlienbase(const TempDir &dir, const std::string &input)
{
    const auto result = RunProgram(ALIENBASE_PATH, dir.path(), input);
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_EQ(result.err, "");
}

std::string Records3(int a, int b, int c)
{
    return Record(a, "Nu", "File", a) + Record(b, "Nu", "File", b) + Record(c, "Nu", "File", c);
}

const std::vector<Change> &Changes()
{
    static const std::vector<Change> changes = {
        {"a create by another process", [](const TempDir &d) { RunAlienbase(d, "create 7 Oth Er 77\nexit\n"); }},
        {"an update by another process", [](const TempDir &d) { RunAlienbase(d, "update 2 Oth Er 22\nexit\n"); }},
        {"the file cut to one record", [](const TempDir &d) { ::truncate(d.file(data_file_name).c_str(), 32); }},
        {"the file cut within a record", [](const TempDir &d) { ::truncate(d.file(data_file_name).c_str(), 45); }},
        {"the file cut to nothing and written again longer",
         [](const TempDir &d) { WriteFile(d.file(data_file_name), Records3(9, 8, 7) + Record(6, "Nu", "File", 6)); }},
        {"the file replaced by another of the same size",
         [](const TempDir &d) {
             WriteFile(d.file("other.dat"), Records3(7, 8, 2));
             ::rename(d.file("other.dat").c_str(), d.file(data_file_name).c_str());
         }},
        {"the file rewritten in place with the same size",
         [](const TempDir &d) { WriteFile(d.file(data_file_name), Records3(4, 7, 1)); }},
        {"an id rewritten in place by a plain write",
         [](const TempDir &d) { PlainWrite(d.file(data_file_name), Record(7, "", "", 0).substr(0, 4), 32); }},
        {"a trailing piece appended by a plain write",
         [](const TempDir &d) { PlainWrite(d.file(data_file_name), std::string(10, 'q'), 96); }},
        {"the file removed", [](const TempDir &d) { ::unlink(d.file(data_file_name).c_str()); }},
    };
    return changes;
}

// What the session did: standard output, then the data file.
struct Outcome {
    std::string out;
    std::string file;
    std::string err;
};

// The commands before the change end with a create or with an update, so
// that what the session knows of the file comes from its own write; those
// after it create and update ids the change may have added or taken away.
const std::vector<std::vector<std::string>> befores = {
    {"create 1 Ab Sol 1", "create 2 Cd Sol 2", "create 3 Ef Sol 3"},
    {"create 1 Ab Sol 1", "create 2 Cd Sol 2", "create 3 Ef Sol 3", "update 3 Gh Vega 30"},
    {"create 1 Ab Sol 1", "create 2 Cd Sol 2", "create 3 Ef Sol 3", "print"},
};
const std::vector<std::string> afters = {
    "create 2 Ij Rigel 20", "create 7 Kl Rigel 70", "update 2 Mn Deneb 21", "update 7 Op Deneb 71",
    "create 3 Qr Sirius 31", "update 3 St Sirius 32", "create 9 Uv Altair 90", "print",
};

// The built program on pipes, driven one command at a time: each command
// is sent once the program has answered the one before and waits again.
class PipedSession {
public:
    explicit PipedSession(const std::string &directory) : program_(ALIENBASE_PATH, directory) {}
    // Sends a line, then reads until the output holds `prompts` command
    // prompts in all; false when the program ends or 10 seconds pass first.
    bool Run(const std::string &line, std::size_t prompts)
    {
        return program_.Send(line) && WaitForPrompts(prompts);
    }
    bool WaitForPrompts(std::size_t prompts)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Count() < prompts)
            if (std::chrono::steady_clock::now() >= deadline || !program_.ReadSome(deadline))
                return false;
        return true;
    }
    // Closes the program's input, reads the rest of its output and error,
    // and gives its exit status.
    int Finish()
    {
        program_.CloseInput();
        return program_.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(10)).status;
    }
    const std::string &out() const { return program_.out(); }
    const std::string &err() const { return program_.err(); }

private:
    std::size_t Count() const
    {
        std::size_t n = 0;
        for (std::size_t at = out().find(command_prompt); at != std::string::npos;
             at = out().find(command_prompt, at + 1))
            ++n;
        return n;
    }

    testing_support::ProgramUnderTest program_;
};

Outcome OneSession(const std::vector<std::string> &before, const Change &change)
{
    TempDir dir;
    PipedSession session(dir.path());
    std::size_t prompts = 1;
    EXPECT_TRUE(session.WaitForPrompts(prompts));
    // Every command before the change is answered in full, so the session
    // waits for the next one with its records synced.
    for (const std::string &command : before)
        EXPECT_TRUE(session.Run(command + "\n", ++prompts)) << command;
    change.make(dir);
    for (const std::string &command : afters)
        EXPECT_TRUE(session.Run(command + "\n", ++prompts)) << command;
    EXPECT_TRUE(session.Run("exit\n", prompts));
    EXPECT_EQ(session.Finish(), 0);
    return Outcome{session.out(), ReadFile(dir.file(data_file_name)), session.err()};
}

Outcome OneProcessPerCommand(const std::vector<std::string> &before, const Change &change)
{
    TempDir dir;
    Outcome outcome{command_prompt, "", ""};
    auto run = [&](const std::string &command) {
        const auto result = RunProgram(ALIENBASE_PATH, dir.path(), command + "\nexit\n");
        EXPECT_EQ(result.exit_status, 0) << command;
        outcome.err += result.err;
        // Each process shows the prompt once before its command: the
        // session shows it once in all.
        EXPECT_EQ(result.out.substr(0, std::string(command_prompt).size()), command_prompt) << command;
        outcome.out += result.out.substr(std::string(command_prompt).size());
    };
    for (const std::string &command : before)
        run(command);
    change.make(dir);
    for (const std::string &command : afters)
        run(command);
    outcome.file = ReadFile(dir.file(data_file_name));
    return outcome;
}

TEST(SessionCache, AChangeByAnotherProcessBetweenTwoCommandsIsSeenAsAFreshProcessSeesIt)
{
    for (const Change &change : Changes()) {
        for (std::size_t b = 0; b < befores.size(); ++b) {
            const Outcome fresh = OneProcessPerCommand(befores[b], change);
            const Outcome session = OneSession(befores[b], change);
            const std::string where = std::string(change.name) + ", after " + befores[b].back();
            EXPECT_EQ(session.out, fresh.out) << where;
            EXPECT_EQ(session.file, fresh.file) << where;
            EXPECT_EQ(session.err, fresh.err) << where;
        }
    }
}


// ---- Commands typed at once before the change ----------------------------
// The commands before the change come on one line, so that the session
// writes the file several times within one clock tick; the change comes
// right after the session's prompt shows, within the same tick as its last
// look at the file whenever the machine is quick.
namespace typed_at_once {

using testing_support::RunResult;
using testing_support::Session;

std::string Records(const std::vector<int> &ids)
{
    std::string bytes;
    for (int id : ids)
        bytes += Record(id, std::string("n").append(std::to_string(id)).c_str(), "Star", id);
    return bytes;
}

void RunAlone(const std::string &dir, const std::string &commands)
{
    const RunResult result = RunProgram(ALIENBASE_PATH, dir, commands + "exit\n");
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_EQ(result.err, "");
}

void PlainWrite(const std::string &path, off_t at, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

struct Case {
    const char *change_name;
    void (*change)(const std::string &dir);
    std::vector<std::string> then; // the commands after the change, one line each
};

const Case cases[] = {
    {"another process creates", [](const std::string &dir) { RunAlone(dir, "create 20 Other Deneb 7\n"); },
     {"create 20 Dup Vega 1", "update 20 Upd Vega 2", "create 21 New Vega 3", "print"}},
    {"another process updates", [](const std::string &dir) { RunAlone(dir, "update 3 Other Deneb 7\n"); },
     {"create 3 Dup Vega 1", "update 3 Upd Vega 2", "print"}},
    {"the file is truncated",
     [](const std::string &dir) { ASSERT_EQ(::truncate((dir + "/starship.dat").c_str(), 64), 0); },
     {"create 4 Four Vega 1", "update 5 Five Vega 2", "update 2 Two Vega 3", "print"}},
    {"the file is cut inside a record",
     [](const std::string &dir) { ASSERT_EQ(::truncate((dir + "/starship.dat").c_str(), 32 * 5 + 10), 0); },
     {"create 6 Six Vega 1", "update 10 Ten Vega 2", "print"}},
    {"the file is replaced by one of the same size",
     [](const std::string &dir) {
         WriteFile(dir + "/replacement", Records({31, 32, 33, 34, 35, 36}));
         ASSERT_EQ(std::rename((dir + "/replacement").c_str(), (dir + "/starship.dat").c_str()), 0);
     },
     {"create 31 Dup Vega 1", "update 32 Upd Vega 2", "create 1 One Vega 3", "update 10 Ten Vega 4", "print"}},
    {"an id is rewritten in place by a plain write",
     [](const std::string &dir) { PlainWrite(dir + "/starship.dat", 32, std::string("\x2a\0\0\0", 4)); },
     {"create 2 Two Vega 1", "update 42 Upd Vega 2", "create 42 Dup Vega 3", "print"}},
    {"the file is written over by a longer one",
     [](const std::string &dir) { WriteFile(dir + "/starship.dat", Records({31, 32, 33, 34, 35, 36, 37, 38})); },
     {"create 1 One Vega 1", "update 38 Upd Vega 2", "create 37 Dup Vega 3", "print"}},
    {"whole records are appended by a plain write",
     [](const std::string &dir) { PlainWrite(dir + "/starship.dat", 32 * 6, Records({50, 51})); },
     {"create 51 Dup Vega 1", "update 50 Upd Vega 2", "create 52 New Vega 3", "print"}},
};

TEST(IdCache, ASessionAnswersAsOneProcessPerCommandWouldWhateverChangesBetween)
{
    const std::string start = Records({1, 2, 3, 4, 5});
    // Commands before the change, so that the session has read the register.
    // Typed at once, they write the file several times within one clock tick:
    // where the file system then stamps each change apart (multigrain
    // timestamps), the session sees that it may trust the times it keeps, and
    // the change below meets the ids it has cached rather than a re-read.
    const std::vector<std::string> before = {"create 10 Ten Rigel 10", "update 10 Net Rigel 11",
                                             "update 10 Tne Rigel 12", "update 10 Ent Rigel 13"};
    for (const Case &c : cases) {
        TempDir session_dir, alone_dir;
        WriteFile(session_dir.file(data_file_name), start);
        WriteFile(alone_dir.file(data_file_name), start);

        // One process per command: its outputs joined as one session's.
        std::string expected = prompt;
        auto alone = [&](const std::string &command) {
            const RunResult result = RunProgram(ALIENBASE_PATH, alone_dir.path(), command + "\nexit\n");
            EXPECT_EQ(result.exit_status, 0) << c.change_name << ": " << command;
            ASSERT_EQ(result.out.compare(0, prompt.size(), prompt), 0);
            expected += result.out.substr(prompt.size());
        };
        for (const std::string &command : before)
            alone(command);
        c.change(alone_dir.path());
        for (const std::string &command : c.then)
            alone(command);

        Session session(ALIENBASE_PATH, session_dir.path());
        ASSERT_TRUE(session.WaitFor(prompt));
        std::string typed, shown = prompt;
        for (const std::string &command : before) {
            typed += command + " ";
            shown += "Enter ID: Enter name: Enter star name: Enter age: " + prompt;
        }
        session.Send(typed + "\n");
        ASSERT_TRUE(session.WaitFor(shown)) << c.change_name;
        c.change(session_dir.path());
        for (const std::string &command : c.then)
            session.Send(command + "\n");
        session.Send("exit\n");
        EXPECT_EQ(session.Finish(), 0) << c.change_name;

        EXPECT_EQ(session.output(), expected) << c.change_name;
        EXPECT_EQ(ReadFile(session_dir.file(data_file_name)), ReadFile(alone_dir.file(data_file_name)))
            << c.change_name;
    }
}

// In-process, a random run of the session's own creates and updates mixed
// with changes made behind its back, each search answered by the cached ids
// compared with the plain walk over the file's bytes that a fresh process
// makes. The changes come within microseconds of the session's last look.
TEST(IdCache, EverySearchAgreesWithAPlainWalkOfTheFile)
{
    TempDir dir;
    testing_support::InDirectory in_dir(dir.path());
    std::string printed;
    console::UseOutput(&printed);
    console::SetInteractive(false);

    // The index of the first record with id, or the count of whole records.
    auto plain_walk = [](const std::string &bytes, int id, bool *found) {
        std::size_t index = 0;
        for (; 32 * (index + 1) <= bytes.size(); ++index) {
            const alien a = DecodeAlien(reinterpret_cast<const unsigned char *>(bytes.data() + 32 * index));
            if (a.id == id) {
                *found = true;
                return index;
            }
        }
        *found = false;
        return index;
    };
    std::mt19937 random(21);
    auto some_id = [&] { return static_cast<int>(random() % 40) - 5; };
    const std::string path = dir.file(data_file_name);
    WriteFile(path, Records({1, 2, 3}));
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 8) {
        case 0:
        case 1: {
            alien a = Alien(some_id(), "New", "Star", step);
            CreateData(&a);
            break;
        }
        case 2: {
            console::UseInputText("Upd Moved " + std::to_string(step));
            alien a = Alien(some_id(), "", "", 0);
            UpdateData(&a);
            break;
        }
        case 3: { // an id rewritten in place
            const std::string bytes = ReadFile(path);
            if (bytes.size() >= 32)
                PlainWrite(path, static_cast<off_t>(32 * (random() % (bytes.size() / 32))),
                           Record(some_id(), "Foreign", "Star", 0).substr(0, 4));
            break;
        }
        case 4: // cut, at a record's end or inside one
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(random() % (ReadFile(path).size() + 1))), 0);
            break;
        case 5: { // whole records, or a piece, appended
            const std::string bytes = ReadFile(path);
            PlainWrite(path, static_cast<off_t>(bytes.size()),
                       Records({some_id(), some_id()}).substr(0, random() % 2 == 0 ? 64 : 20));
            break;
        }
        case 6: { // replaced by another file of the same size
            std::string bytes = ReadFile(path);
            for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
                bytes.replace(at, 32, Record(some_id(), "Other", "Star", 1));
            WriteFile(dir.file("replacement"), bytes);
            ASSERT_EQ(std::rename(dir.file("replacement").c_str(), path.c_str()), 0);
            break;
        }
        default: { // written over from its start by other ids, one record longer
            std::vector<int> ids(ReadFile(path).size() / 32 + 1);
            for (int &id : ids)
                id = some_id();
            WriteFile(path, Records(ids));
            break;
        }
        }
        const std::string bytes = ReadFile(path);
        for (int probe = 0; probe < 3; ++probe) {
            const alien a = Alien(some_id(), "", "", 0);
            bool failed = true, found = false, expect_found = false;
            const std::size_t expected = plain_walk(bytes, a.id, &expect_found);
            EXPECT_EQ(ValueExistsInFile(&a, &failed), expect_found ? 1 : 0) << "step " << step << ", id " << a.id;
            EXPECT_FALSE(failed);
            EXPECT_EQ(GetLocationValueInFile(&a, &failed, &found),
                      static_cast<unsigned int>(expect_found ? expected : expected - 1))
                << "step " << step << ", id " << a.id;
            EXPECT_EQ(found, expect_found);
        }
        if (HasFailure())
            break;
    }
    console::UseOutput(nullptr);
    console::UseInput(0);
}

} // namespace typed_at_once

} // namespace

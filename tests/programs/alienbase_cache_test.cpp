// One alienbase session keeps what it has read of the register between its
// commands; another process changes the file in between. Whatever the change,
// the session must answer as a fresh process would: each case runs the same
// commands once in one session and once one process per command, with the
// same change made at the same point, and compares the output and the file.
// The change comes right after the session's prompt shows, within the same
// clock tick as its last look at the file whenever the machine is quick.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Session;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string prompt = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";

std::string Records(const std::vector<int> &ids)
{
    std::string bytes;
    for (int id : ids)
        bytes += Record(id, ("n" + std::to_string(id)).c_str(), "Star", id);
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
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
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
    ASSERT_EQ(::chdir(previous), 0);
}

} // namespace

// The three programs at a terminal: standard input on a pseudo-terminal,
// standard output and error on pipes. A person there is told why an answer
// was refused, does not see a secret typed, and gets the terminal back as it
// was; the same input through a pipe gives no notice and the same output.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_on_terminal.h"
#include "run_program.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunProgramOnInputFile;
using testing_support::RunResult;
using testing_support::SameSettings;
using testing_support::TempDir;
using testing_support::TerminalOptions;
using testing_support::TerminalSession;

const std::string alienbase_prompt = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";
const std::string secret1 = "Player 1 : : Enter number with foreign digits and 4 digits: ";
const std::string secret2 = "Player 2 : : Enter number with foreign digits and 4 digits: ";
const std::string guess1 = "Player 1 : : Enter your guess: ";
const std::string bomb_prompt = "Enter bombs (\"x y \"): ";
const std::string x_prompt = "Enter X point: ";

std::string Lines(const std::string &program, const std::vector<std::string> &notices)
{
    std::string text;
    for (const std::string &notice : notices)
        text += program + ": " + notice + "\n";
    return text;
}

struct NoticeCase {
    const char *what;
    const char *program; // "alienbase", "duel" or "game"
    const char *path;
    std::string input; // typed at once, then the end-of-input key
    std::vector<std::string> notices;
};

const std::string int_range = " is not a number from -2147483648 to 2147483647";
const std::string no_command = " is not a command; the commands are print, create, update and exit";

// Each notice, typed at a terminal; then the same input through a pipe.
TEST(Terminal, NoticesAtATerminalAndNoneThroughAPipe)
{
    const NoticeCase cases[] = {
        {"words that select no command", "alienbase", ALIENBASE_PATH, "crate\nprnt\nhelp\nprints\nexit\n",
         {"'crate'" + no_command, "'prnt'" + no_command, "'help'" + no_command, "'prints'" + no_command}},
        {"a create of an id already stored", "alienbase", ALIENBASE_PATH,
         "create 5 Zog Vega 300\ncreate 5 Mog Rigel 12\nexit\n", {"ID 5 is already stored; nothing was written"}},
        {"a create of id 0", "alienbase", ALIENBASE_PATH, "create 0 Zog Vega 300\nexit\n",
         {"ID 0 cannot be stored; nothing was written"}},
        {"an update of an id not stored", "alienbase", ALIENBASE_PATH,
         "create 5 Zog Vega 300\nupdate 7\nexit\n", {"ID 7 is not stored; nothing was changed"}},
        {"refused numbers at the ID and the age", "alienbase", ALIENBASE_PATH,
         "create 2147483648 -2147483649 1 Big Sol old 4\nexit\n",
         {"'2147483648'" + int_range, "'-2147483649'" + int_range, "'old'" + int_range}},
        {"an overlong word is quoted cut", "alienbase", ALIENBASE_PATH,
         std::string(300, 'x') + "\nexit\n", {std::string("'").append(40, 'x') + "...'" + no_command}},
        {"control characters are quoted as '?'", "alienbase", ALIENBASE_PATH, "\x1b[2J\x01\nexit\n",
         {"'?[2J?'" + no_command}},
        {"why a secret is refused", "duel", DUEL_PATH, "abc 0123 123 1123 12345 70000 1234\n5678\n5678\n",
         {"'abc' is not a number", "'0123' begins with 0; the first of the four digits cannot be 0",
          "'123' is not four digits", "'1123' repeats a digit; the four digits of a secret must all differ",
          "'12345' is not four digits", "'70000' is not four digits"}},
        {"why a guess is refused", "duel", DUEL_PATH, "1234 5678\n999 x -1234 0999 5678\n",
         {"'999' is not four digits", "'x' is not a number", "'-1234' is not a number",
          "'0999' begins with 0; the first of the four digits cannot be 0"}},
        {"a bomb line of two-digit groups places nothing", "game", GAME_PATH, "10 5 3 4\n",
         {"group 1 of the bomb line, '10 5', names no cell of the board",
          "group 2 of the bomb line, ' 3 4', names no cell of the board", "0 bombs placed; 139 turns"}},
        {"bombs placed and an off-board or signed move", "game", GAME_PATH, "1 2 3 4 \n12 0\n-1 +3 2 3\n",
         {"2 bombs placed; 139 turns", "column 12, row 0 is off the board; columns and rows go from 0 to 11",
          "'-1' is not a number from 0 to 65535", "'+3' is not a number from 0 to 65535"}},
        {"a group cut short, and one bomb", "game", GAME_PATH, "1 2 3\n",
         {"group 2 of the bomb line, '3', is cut short and names no cell of the board",
          "1 bomb placed; 141 turns"}},
        {"an empty bomb line", "game", GAME_PATH, "\n", {"0 bombs placed; 143 turns"}},
        {"a group with a control character", "game", GAME_PATH, "\x1b 1 2 3 \n",
         {"group 1 of the bomb line, '? 1 ', names no cell of the board", "1 bomb placed; 139 turns"}},
    };
    for (const NoticeCase &c : cases) {
        std::string typed_out;
        {
            TempDir dir;
            TerminalSession session(c.path, dir.path());
            session.Type(c.input);
            session.TypeEndOfInput();
            EXPECT_EQ(session.Finish(), 0) << c.what;
            EXPECT_EQ(session.error(), Lines(c.program, c.notices)) << c.what;
            typed_out = session.output();
        }
        TempDir dir;
        const RunResult piped = RunProgram(c.path, dir.path(), c.input);
        EXPECT_EQ(piped.exit_status, 0) << c.what;
        EXPECT_EQ(piped.err, "") << c.what;
        EXPECT_EQ(piped.out, typed_out) << c.what;
    }
}

// Duel's two secrets and game's bomb line are typed with echo off; what is
// typed after them is shown again.
TEST(Terminal, SecretsAreNeverShown)
{
    {
        TempDir dir;
        TerminalSession duel(DUEL_PATH, dir.path());
        ASSERT_TRUE(duel.WaitForOutput(secret1));
        EXPECT_EQ(duel.Settings().c_lflag & ECHO, 0u);
        duel.Type("1234\n");
        ASSERT_TRUE(duel.WaitForOutput(secret2));
        duel.Type("5678\n");
        ASSERT_TRUE(duel.WaitForOutput(guess1));
        EXPECT_NE(duel.Settings().c_lflag & ECHO, 0u);
        duel.Type("9999\n");
        ASSERT_TRUE(duel.WaitForScreen("9999\r\n"));
        duel.TypeEndOfInput();
        EXPECT_EQ(duel.Finish(), 0);
        // A newline for each hidden answer, then the guess as typed.
        EXPECT_EQ(duel.screen(), "\r\n\r\n9999\r\n");
        EXPECT_EQ(duel.output(), secret1 + secret2 + guess1 + "Damage: 0\nTarget Shooting: 0\n\n" +
                                     "Player 2 : : Enter your guess: ");
    }
    {
        TempDir dir;
        TerminalSession game(GAME_PATH, dir.path());
        ASSERT_TRUE(game.WaitForOutput(bomb_prompt));
        game.Type("1 2 3 4 \n");
        ASSERT_TRUE(game.WaitForOutput(x_prompt));
        game.Type("2\n");
        ASSERT_TRUE(game.WaitForScreen("2\r\n"));
        game.TypeEndOfInput();
        EXPECT_EQ(game.Finish(), 0);
        EXPECT_EQ(game.screen(), "\r\n2\r\n");
        EXPECT_EQ(game.error(), "game: 2 bombs placed; 139 turns\n");
    }
}

// The terminal's settings after the program ends equal those before it,
// however it ends while a secret is being typed.
TEST(Terminal, SettingsAreGivenBack)
{
    enum class End { normally, at_end_of_input, by_signal };
    const struct {
        const char *what;
        const char *path;
        std::string prompt;
        End end;
        int signal_number;
    } cases[] = {
        {"duel won", DUEL_PATH, secret1, End::normally, 0},
        {"duel at end of input", DUEL_PATH, secret1, End::at_end_of_input, 0},
        {"duel by SIGTERM", DUEL_PATH, secret2, End::by_signal, SIGTERM},
        {"duel by SIGINT", DUEL_PATH, secret1, End::by_signal, SIGINT},
        {"duel by SIGHUP", DUEL_PATH, secret1, End::by_signal, SIGHUP},
        {"game at end of input", GAME_PATH, bomb_prompt, End::at_end_of_input, 0},
        {"game by SIGTERM", GAME_PATH, bomb_prompt, End::by_signal, SIGTERM},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalSession session(c.path, dir.path());
        const termios &before = session.initial_settings();
        if (c.prompt == secret2) {
            // Player 1's secret is typed first.
            ASSERT_TRUE(session.WaitForOutput(secret1)) << c.what;
            session.Type("1234\n");
        }
        ASSERT_TRUE(session.WaitForOutput(c.prompt)) << c.what;
        EXPECT_FALSE(SameSettings(session.Settings(), before)) << c.what << ": echo is on";
        switch (c.end) {
        case End::normally:
            session.Type("1234\n5678\n");
            ASSERT_TRUE(session.WaitForOutput(guess1)) << c.what;
            session.Type("5678\n");
            EXPECT_EQ(session.Finish(), 0) << c.what;
            break;
        case End::at_end_of_input:
            session.TypeEndOfInput();
            EXPECT_EQ(session.Finish(), 0) << c.what;
            break;
        case End::by_signal:
            session.Signal(c.signal_number);
            EXPECT_EQ(session.Finish(), -1) << c.what;
            EXPECT_EQ(session.signal(), c.signal_number) << c.what;
            break;
        }
        EXPECT_FALSE(session.timed_out()) << c.what;
        EXPECT_TRUE(SameSettings(session.Settings(), before)) << c.what;
    }
}

// With standard output on the terminal too, a newline follows the last
// prompt when input ends, so the shell's prompt starts on its own line; not
// when the program ends by itself.
TEST(Terminal, NewlineAtEndOfInput)
{
    const struct {
        const char *what;
        const char *path;
        std::string prompt;
        bool by_exit; // ended by its exit command, not by the end of input
    } cases[] = {
        {"alienbase", ALIENBASE_PATH, alienbase_prompt, false},
        {"duel", DUEL_PATH, secret1, false},
        {"game", GAME_PATH, bomb_prompt, false},
        {"alienbase ended by exit", ALIENBASE_PATH, alienbase_prompt, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalOptions options;
        options.output_on_terminal = true;
        TerminalSession session(c.path, dir.path(), options);
        ASSERT_TRUE(session.WaitForScreen(c.prompt)) << c.what;
        if (c.by_exit) {
            session.Type("exit\n");
            EXPECT_EQ(session.Finish(), 0) << c.what;
            // The echo of the command's own newline, and nothing after it.
            EXPECT_EQ(session.screen(), c.prompt + "exit\r\n") << c.what;
            continue;
        }
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
        const std::string &screen = session.screen();
        ASSERT_GE(screen.size(), c.prompt.size() + 2) << c.what;
        EXPECT_EQ(screen.substr(screen.size() - c.prompt.size() - 2), c.prompt + "\r\n") << c.what;
    }
}

// A standard input that cannot be read (a directory; a terminal whose other
// side is gone) ends each program as the end of input does, at once.
TEST(Terminal, UnreadableInputEndsAsAtEndOfInput)
{
    const struct {
        const char *what;
        const char *path;
        std::string prompt;
    } programs[] = {
        {"alienbase", ALIENBASE_PATH, alienbase_prompt},
        {"duel", DUEL_PATH, secret1},
        {"game", GAME_PATH, bomb_prompt},
    };
    for (const auto &p : programs) {
        TempDir dir;
        const RunResult empty = RunProgram(p.path, dir.path(), "");
        const RunResult directory = RunProgramOnInputFile(p.path, dir.path(), dir.path(), std::chrono::seconds(5));
        EXPECT_FALSE(directory.timed_out) << p.what;
        EXPECT_EQ(directory.exit_status, 0) << p.what;
        EXPECT_EQ(directory.err, "") << p.what;
        EXPECT_EQ(directory.out, empty.out) << p.what;

        TerminalOptions options;
        options.controlling = false; // a hang-up then fails the read instead of sending SIGHUP
        TerminalSession session(p.path, dir.path(), options);
        ASSERT_TRUE(session.WaitForOutput(p.prompt)) << p.what;
        session.HangUp();
        EXPECT_EQ(session.Finish(std::chrono::seconds(5)), 0) << p.what;
        EXPECT_FALSE(session.timed_out()) << p.what;
        EXPECT_EQ(session.output(), empty.out) << p.what;
    }
}

// True once the process is gone or only a zombie waiting to be reaped.
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields))
        return true;
    // The state follows the command name, which is in parentheses.
    const std::size_t close = fields.rfind(')');
    return close == std::string::npos || fields.compare(close + 1, 3, " Z ") == 0;
}

// True when process pid was started with `program` (a canonical path) as one
// of its words: the first natively, the one after the emulator's on a cross
// build.
bool Runs(pid_t pid, const std::string &program)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string word;
    while (std::getline(cmdline, word, '\0')) {
        std::error_code error;
        if (std::filesystem::canonical(word, error).string() == program && !error)
            return true;
    }
    return false;
}

// The first child of process `parent`, once it runs `program`; -1 when none
// does within a few seconds.
pid_t ChildRunning(pid_t parent, const std::string &program)
{
    const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream list(children);
        pid_t child = -1;
        if (list >> child && Runs(child, program))
            return child;
        ::usleep(1000);
    }
    return -1;
}

// A test killed outright (as ctest kills one that timed out) takes the
// program it started with it, even one whose input stays open: here duel
// waits on a FIFO that this process keeps open for writing.
TEST(Terminal, AProgramDiesWithItsTest)
{
    TempDir dir;
    const std::string fifo = dir.file("input");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int keep_open = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(keep_open, 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // Stands for the test process.
        RunProgramOnInputFile(DUEL_PATH, dir.path(), fifo, std::chrono::seconds(100));
        ::_exit(0);
    }
    const pid_t program = ChildRunning(test, std::filesystem::canonical(DUEL_PATH).string());
    const bool ran = program > 0 && !Ended(program);
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    if (!ran)
        ::close(keep_open);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(ran);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended(program) && std::chrono::steady_clock::now() < deadline)
        ::usleep(1000);
    EXPECT_TRUE(Ended(program));
    ::kill(program, SIGKILL); // should the check have failed
    ::close(keep_open);
}

// The arguments every program knows, and any other refused.
TEST(Terminal, Arguments)
{
    const struct {
        const char *program;
        const char *path;
    } programs[] = {{"alienbase", ALIENBASE_PATH}, {"duel", DUEL_PATH}, {"game", GAME_PATH}};
    for (const auto &p : programs) {
        const std::string name = p.program;
        TempDir dir;
        const RunResult help = RunProgram(p.path, {"--help"}, dir.path(), "exit\n");
        EXPECT_EQ(help.exit_status, 0) << name;
        EXPECT_EQ(help.out.rfind("Usage: " + name + " [--help | --version]\n", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("  --version   show the version and exit\n"), std::string::npos) << name;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_EQ(RunProgram(p.path, {"-h"}, dir.path(), "").out, help.out) << name;

        const RunResult version = RunProgram(p.path, {"--version"}, dir.path(), "");
        EXPECT_EQ(version.exit_status, 0) << name;
        EXPECT_EQ(version.out, name + " " + LIB_VERSION + "\n");
        EXPECT_EQ(version.err, "") << name;

        for (const std::string unknown : {"x", "--helpp", "-", "--", "--version=2"}) {
            const RunResult refused = RunProgram(p.path, {unknown}, dir.path(), "exit\n");
            EXPECT_EQ(refused.exit_status, 2) << name << " " << unknown;
            EXPECT_EQ(refused.out, "") << name << " " << unknown;
            EXPECT_EQ(refused.err, name + ": unrecognized argument '" + unknown + "'\nTry '" + name +
                                       " --help' for more information.\n");
        }
        // The first argument decides; nothing runs after --help.
        EXPECT_EQ(RunProgram(p.path, {"--help", "x"}, dir.path(), "").out, help.out) << name;
        EXPECT_FALSE(testing_support::FileExists(dir.file("starship.dat"))) << name;
    }
}

} // namespace

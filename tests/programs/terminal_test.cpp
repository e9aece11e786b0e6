// The three programs at a terminal: standard input on a pseudo-terminal,
// standard output and error on pipes. A person there is told why an answer
// was refused, does not see a secret typed, and gets the terminal back as it
// was; the same input through a pipe gives no notice and the same output.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
using testing_support::shell_prompt;

const std::string alienbase_prompt = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";
const std::string secret1 = "Player 1 : : Enter number with foreign digits and 4 digits: ";
const std::string secret2 = "Player 2 : : Enter number with foreign digits and 4 digits: ";
const std::string guess1 = "Player 1 : : Enter your guess: ";
const std::string bomb_prompt = "Enter bombs (\"x y \"): ";
const std::string x_prompt = "Enter X point: ";
// Said after a prompt answered unseen, where standard error is the terminal.
const std::string hidden_hint = "(typing is hidden)";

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
const std::string group_hint =
    "; a group is \"x y \", x and y each one character: 0 to 9, or ':' for 10 and ';' for 11";

// The longest bomb line read whole, 255 characters: 64 bombs at column 1,
// row 2, the last group without its separator; 16 turns.
std::string LongestBombLine()
{
    std::string line;
    for (int group = 0; group < 63; ++group)
        line += "1 2 ";
    return line + "1 2";
}

std::string ZeroMoves(int count)
{
    std::string moves;
    for (int move = 0; move < count; ++move)
        moves += "0 0\n";
    return moves;
}

// Each notice, typed at a terminal; then the same input through a pipe.
TEST(Terminal, NoticesAtATerminalAndNoneThroughAPipe)
{
    const NoticeCase cases[] = {
        {"words that select no command", "alienbase", ALIENBASE_PATH, "crate\nprnt\nhelp\nprints\nexit\n",
         {"'crate'" + no_command, "'prnt'" + no_command, "'help'" + no_command, "'prints'" + no_command}},
        {"a create of an id already stored", "alienbase", ALIENBASE_PATH,
         "create 5 Zog Vega 300\ncreate 5 Mog Rigel 12\nexit\n", {"ID 5 is already stored; nothing will be written"}},
        {"a create of id 0", "alienbase", ALIENBASE_PATH, "create 0 Zog Vega 300\nexit\n",
         {"ID 0 cannot be stored; nothing will be written"}},
        {"a create of a negative id is stored, and says nothing", "alienbase", ALIENBASE_PATH,
         "create -5 Zog Vega 300\nprint\nexit\n", {}},
        {"an update of an id not stored", "alienbase", ALIENBASE_PATH,
         "create 5 Zog Vega 300\nupdate 7\nexit\n", {"ID 7 is not stored; nothing was changed"}},
        {"refused numbers at the ID and the age", "alienbase", ALIENBASE_PATH,
         "create 2147483648 -2147483649 1 Big Sol old 4\nexit\n",
         {"'2147483648'" + int_range, "'-2147483649'" + int_range, "'old'" + int_range}},
        {"an overlong word is quoted cut", "alienbase", ALIENBASE_PATH,
         std::string(300, 'x') + "\nexit\n", {std::string("'").append(40, 'x') + "...'" + no_command}},
        {"control characters are quoted as '?'", "alienbase", ALIENBASE_PATH, "\x1b[2J\x01\nexit\n",
         {"'?[2J?'" + no_command}},
        {"names cut to their fields", "alienbase", ALIENBASE_PATH,
         "create 5 Verylongname Andromedagalaxy 300\ncreate 6 Zog Alpha-Centauri 1\n"
         "create 7 Bj\xc3\xb6rn\xc3\xb6\xc3\xb6 Betelgeuse-ab\xc3\xa9 2\ncreate 8 \x1b[31mXYZ Sol 3\n"
         "update 6 Zogzogzog Vega 301\ncreate 5 Longername Vega 1\nexit\n",
         {"name stored as 'Verylon' (7 bytes at most)", "star name stored as 'Andromedagalax' (14 bytes at most)",
          "name stored as 'Bj\xc3\xb6rn?' (7 bytes at most; its last character is cut in the middle, shown as '?')",
          "star name stored as 'Betelgeuse-ab?' (14 bytes at most; its last character is cut in the middle, "
          "shown as '?')",
          "name stored as '?[31mXY' (7 bytes at most)", "name stored as 'Zogzogz' (7 bytes at most)",
          "ID 5 is already stored; nothing will be written"}},
        {"why a secret is refused, without the secret", "duel", DUEL_PATH,
         "abc 0123 123 1123 12345 70000 1234\n5678\n5678\n",
         {"the secret typed is not a number", "the secret typed begins with 0; the first of the four digits cannot be 0",
          "the secret typed is not four digits",
          "the secret typed repeats a digit; the four digits of a secret must all differ",
          "the secret typed is not four digits", "the secret typed is not four digits"}},
        {"why a guess is refused", "duel", DUEL_PATH, "1234 5678\n999 x -1234 0999 5678\n",
         {"'999' is not four digits", "'x' is not a number", "'-1234' is not a number",
          "'0999' begins with 0; the first of the four digits cannot be 0"}},
        {"a bomb line of two-digit groups places nothing", "game", GAME_PATH, "10 5 3 4\n",
         {"group 1 of the bomb line names no cell of the board" + group_hint,
          "group 2 of the bomb line names no cell of the board" + group_hint, "0 bombs placed; 139 turns"}},
        {"bombs placed and moves off the board or signed", "game", GAME_PATH, "1 2 3 4 \n12 0\n3 12\n-1 +3 2 3\n",
         {"2 bombs placed; 139 turns",
          "column 12 is off the board; columns and rows go from 0 to 11 (the row asked next is dropped, and the "
          "move asked again)",
          "column 3, row 12 is off the board; columns and rows go from 0 to 11",
          "'-1' is not a number from 0 to 11", "'+3' is not a number from 0 to 11"}},
        {"a group cut short, and one bomb", "game", GAME_PATH, "1 2 3\n",
         {"group 2 of the bomb line is cut short and names no cell of the board" + group_hint,
          "1 bomb placed; 141 turns"}},
        {"an empty bomb line", "game", GAME_PATH, "\n", {"0 bombs placed; 143 turns"}},
        {"a group with a control character", "game", GAME_PATH, "\x1b 1 2 3 \n",
         {"group 1 of the bomb line names no cell of the board" + group_hint, "1 bomb placed; 139 turns"}},
        {"a bomb uncovered, and the last turn played", "game", GAME_PATH, LongestBombLine() + "\n1 2\n" + ZeroMoves(15),
         {"64 bombs placed; 16 turns", "a bomb at column 1, row 2 (shown as '/'); the game goes on to its last turn",
          "all 16 turns are played; the game is over"}},
    };
    for (const NoticeCase &c : cases) {
        std::string typed_out;
        std::string typed_data;
        {
            TempDir dir;
            TerminalSession session(c.path, dir.path());
            session.Type(c.input);
            session.TypeEndOfInput();
            EXPECT_EQ(session.Finish(), 0) << c.what;
            EXPECT_EQ(session.error(), Lines(c.program, c.notices)) << c.what;
            typed_out = session.output();
            typed_data = testing_support::ReadFile(dir.file("starship.dat"));
        }
        TempDir dir;
        const RunResult piped = RunProgram(c.path, dir.path(), c.input);
        EXPECT_EQ(piped.exit_status, 0) << c.what;
        EXPECT_EQ(piped.err, "") << c.what;
        EXPECT_EQ(piped.out, typed_out) << c.what;
        EXPECT_EQ(testing_support::ReadFile(dir.file("starship.dat")), typed_data) << c.what;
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
    // `continued`: a SIGCONT that follows no stop, then the game to its end.
    enum class End { normally, continued, at_end_of_input, by_signal };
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
        {"duel by SIGQUIT", DUEL_PATH, secret2, End::by_signal, SIGQUIT},
        {"duel by SIGUSR1", DUEL_PATH, secret1, End::by_signal, SIGUSR1},
        {"duel won after a SIGCONT", DUEL_PATH, secret1, End::continued, SIGCONT},
        {"game at end of input", GAME_PATH, bomb_prompt, End::at_end_of_input, 0},
        {"game by SIGTERM", GAME_PATH, bomb_prompt, End::by_signal, SIGTERM},
        {"game by SIGQUIT", GAME_PATH, bomb_prompt, End::by_signal, SIGQUIT},
        {"game by SIGALRM", GAME_PATH, bomb_prompt, End::by_signal, SIGALRM},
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
        case End::continued:
            session.Signal(c.signal_number);
            // Nothing was stopped, so the echo stays off for the secrets.
            EXPECT_FALSE(session.WaitForEcho(true, std::chrono::milliseconds(200))) << c.what;
            [[fallthrough]];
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

// True when the screen shows an answer typed (its newline left out).
bool Shows(const std::string &screen, std::string answer)
{
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' '))
        answer.pop_back();
    return screen.find(answer) != std::string::npos;
}

// A program started from a shell with job control, at a hidden prompt.
// Ctrl-Z stops it with the terminal as it was found, and `fg` turns the echo
// off again before the secret is typed, which is not shown. Ctrl-\ ends it
// as SIGQUIT does (status 131 in the shell), with the terminal given back.
// bash mends the terminal after a job itself, sh does not: each shell shows
// a fault of its own.
TEST(Terminal, JobControlAtAHiddenPrompt)
{
    const struct {
        const char *what;
        const char *path;
        std::string before; // typed at the first prompt, hidden, when that is not the one tried
        std::string prompt;
        int key;
        std::string secret; // typed after `fg`
        std::string next_prompt;
    } cases[] = {
        {"Ctrl-Z at duel's second secret", DUEL_PATH, "1234\n", secret2, VSUSP, "5678\n", guess1},
        {"Ctrl-Z at game's bomb line", GAME_PATH, "", bomb_prompt, VSUSP, "1 2 3 4 \n", x_prompt},
        {"Ctrl-\\ at duel's first secret", DUEL_PATH, "", secret1, VQUIT, "", ""},
        {"Ctrl-\\ at game's bomb line", GAME_PATH, "", bomb_prompt, VQUIT, "", ""},
    };
    for (const std::string shell : {"bash", "sh"}) {
        for (const auto &c : cases) {
            const std::string what = shell + ", " + c.what;
            TempDir dir;
            TerminalOptions options;
            options.shell = shell;
            TerminalSession session(c.path, dir.path(), options);
            if (!c.before.empty()) {
                ASSERT_TRUE(session.WaitForScreen(secret1 + hidden_hint)) << what;
                session.Type(c.before);
            }
            ASSERT_TRUE(session.WaitForScreen(c.prompt + hidden_hint)) << what;
            ASSERT_TRUE(session.WaitForEcho(false)) << what;
            session.TypeControlKey(c.key);
            ASSERT_TRUE(session.WaitForScreen(shell_prompt)) << what;
            EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << what << ": at the shell";
            if (c.key == VQUIT) {
                session.Type("echo \"status $?\"\n");
                EXPECT_TRUE(session.WaitForScreen("status 131\r\n" + std::string(shell_prompt))) << what;
                EXPECT_EQ(session.Finish(), 0) << what;
                continue;
            }
            session.Type("fg\n");
            EXPECT_TRUE(session.WaitForEcho(false, std::chrono::seconds(3))) << what << ": after fg";
            session.Type(c.secret);
            ASSERT_TRUE(session.WaitForScreen(c.next_prompt)) << what;
            for (const std::string &answer : {c.before, c.secret}) {
                if (!answer.empty()) {
                    EXPECT_FALSE(Shows(session.screen(), answer)) << what << ": " << session.screen();
                }
            }
            session.TypeEndOfInput();
            ASSERT_TRUE(session.WaitForScreen(shell_prompt)) << what;
            EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << what << ": at the end";
            EXPECT_EQ(session.Finish(), 0) << what;
        }
    }
}

// The number the shell printed for `jobs -p`, typed at its prompt while the
// program is stopped; -1 when there is none.
pid_t StoppedJob(TerminalSession &session)
{
    // The quotes keep the echo of the command line from ending as its output does.
    session.Type("jobs -p; echo en''d\n");
    const std::string end = "\r\nend\r\n" + std::string(shell_prompt);
    if (!session.WaitForScreen(end))
        return -1;
    const std::string &screen = session.screen();
    const std::size_t line = screen.rfind("\r\n", screen.size() - end.size() - 1);
    return line == std::string::npos ? -1 : static_cast<pid_t>(std::atol(screen.c_str() + line + 2));
}

// The state letter of process pid ('R', 'S', 'T', 'Z'...); 0 once it is gone.
char State(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields))
        return 0;
    // The state follows the command name, which is in parentheses.
    const std::size_t close = fields.rfind(')');
    return close == std::string::npos || close + 2 >= fields.size() ? 0 : fields[close + 2];
}

bool Stopped(pid_t pid)
{
    return State(pid) == 'T';
}

// How often process pid has left the processor so far: it grows each time
// the process runs and stops or waits again.
long ContextSwitches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long switches = 0;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            switches += std::atol(line.c_str() + line.find(':') + 1);
    return switches;
}

// Stopped at a hidden prompt and brought back, however: the echo is off
// again before anything is typed, the prompt is shown again after the `fg`
// that brought it back, and the secret typed then is not shown. In the
// background meanwhile (`bg`), the program stops at its read and leaves the
// terminal alone. kill -STOP is a stop the program never sees; bash turns
// the echo on at it, and the program turns it off again when continued.
TEST(Terminal, BroughtBackToAHiddenPromptItHidesAndAsksAgain)
{
    enum class Step { ctrl_z, bg, fg, stop_from_outside };
    const struct {
        const char *what;
        const char *shell;
        const char *path;
        std::string before;
        std::string prompt;
        std::vector<Step> steps;
        std::string secret;
        std::string next_prompt;
    } cases[] = {
        {"bash, Ctrl-Z and fg at game's bomb line", "bash", GAME_PATH, "", bomb_prompt, {Step::ctrl_z, Step::fg},
         "1 2 3 4 \n", x_prompt},
        {"sh, Ctrl-Z and fg at duel's second secret", "sh", DUEL_PATH, "1234\n", secret2, {Step::ctrl_z, Step::fg},
         "5678\n", guess1},
        {"bash, Ctrl-Z, bg and fg at duel's first secret", "bash", DUEL_PATH, "", secret1,
         {Step::ctrl_z, Step::bg, Step::fg}, "1234\n5678\n", guess1},
        {"sh, Ctrl-Z, bg and fg at game's bomb line", "sh", GAME_PATH, "", bomb_prompt,
         {Step::ctrl_z, Step::bg, Step::fg}, "1 2 3 4 \n", x_prompt},
        {"bash, kill -STOP and fg at duel's second secret", "bash", DUEL_PATH, "1234\n", secret2,
         {Step::ctrl_z, Step::fg, Step::stop_from_outside, Step::fg}, "5678\n", guess1},
        {"bash, kill -STOP and fg at game's bomb line", "bash", GAME_PATH, "", bomb_prompt,
         {Step::ctrl_z, Step::fg, Step::stop_from_outside, Step::fg}, "1 2 3 4 \n", x_prompt},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalOptions options;
        options.shell = c.shell;
        TerminalSession session(c.path, dir.path(), options);
        if (!c.before.empty()) {
            ASSERT_TRUE(session.WaitForScreen(secret1 + hidden_hint)) << c.what;
            session.Type(c.before);
        }
        ASSERT_TRUE(session.WaitForScreen(c.prompt + hidden_hint)) << c.what;
        ASSERT_TRUE(session.WaitForEcho(false)) << c.what;
        pid_t job = -1;
        for (const Step step : c.steps) {
            switch (step) {
            case Step::ctrl_z:
                session.TypeControlKey(VSUSP);
                ASSERT_TRUE(session.WaitForScreen(shell_prompt)) << c.what;
                job = StoppedJob(session);
                ASSERT_GT(job, 0) << c.what << ": " << session.screen();
                break;
            case Step::bg: {
                const long ran = ContextSwitches(job);
                session.Type("bg\n");
                // Its read from the background stops it again (SIGTTIN): it
                // has run since, and is stopped.
                for (int tries = 0; tries < 500 && !(ContextSwitches(job) > ran && Stopped(job)); ++tries)
                    ::usleep(10000);
                EXPECT_TRUE(Stopped(job)) << c.what << ": after bg";
                EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << c.what << ": after bg";
                break;
            }
            case Step::fg: {
                session.Type("fg\n");
                EXPECT_TRUE(session.WaitForEcho(false, std::chrono::seconds(3))) << c.what << ": after fg";
                // On a line of its own after the command line the shell shows, and alone.
                EXPECT_TRUE(session.WaitForScreen("\r\n" + c.prompt + hidden_hint, std::chrono::seconds(3)))
                    << c.what << ": the prompt after fg\n" << session.screen();
                // After the echo of `fg`, the shell's one line naming the job,
                // then the prompt: no line of what came before it, no empty line.
                const std::string typed = std::string(shell_prompt) + "fg\r\n";
                const std::string &screen = session.screen();
                const std::size_t at = screen.rfind(typed);
                ASSERT_NE(at, std::string::npos) << c.what << ": " << screen;
                const std::string shown = screen.substr(at + typed.size());
                const std::size_t asked = c.prompt.size() + hidden_hint.size();
                const std::string job_line = shown.substr(0, shown.size() - std::min(shown.size(), asked));
                EXPECT_TRUE(job_line.size() > 2 && job_line.find("\r\n") == job_line.size() - 2)
                    << c.what << ": after fg\n" << shown;
                break;
            }
            case Step::stop_from_outside:
                ASSERT_EQ(::kill(job, SIGSTOP), 0) << c.what;
                ASSERT_TRUE(session.WaitForScreen(shell_prompt)) << c.what;
                EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << c.what << ": stopped";
                break;
            }
        }
        session.Type(c.secret);
        ASSERT_TRUE(session.WaitForScreen(c.next_prompt)) << c.what;
        for (const std::string &answer : {c.before, c.secret}) {
            if (!answer.empty()) {
                EXPECT_FALSE(Shows(session.screen(), answer)) << c.what << ": " << session.screen();
            }
        }
        session.TypeEndOfInput();
        ASSERT_TRUE(session.WaitForScreen(shell_prompt)) << c.what;
        EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << c.what << ": at the end";
        EXPECT_EQ(session.Finish(), 0) << c.what;
    }
}

// A SIGCONT that follows no stop finds the terminal as the program set it:
// the echo stays off, and the prompt is not shown again.
TEST(Terminal, AContinueAfterNoStopChangesNothing)
{
    TempDir dir;
    TerminalOptions options;
    options.output_on_terminal = true;
    TerminalSession duel(DUEL_PATH, dir.path(), options);
    ASSERT_TRUE(duel.WaitForScreen(secret1));
    ASSERT_TRUE(duel.WaitForEcho(false));
    const termios hidden = duel.Settings();
    duel.Signal(SIGCONT);
    EXPECT_FALSE(duel.WaitForEcho(true, std::chrono::milliseconds(300)));
    EXPECT_TRUE(SameSettings(duel.Settings(), hidden));
    duel.Type("1234\n5678\n");
    ASSERT_TRUE(duel.WaitForScreen(guess1));
    duel.Type("5678\n");
    EXPECT_EQ(duel.Finish(), 0);
    EXPECT_EQ(duel.screen().find(secret1), duel.screen().rfind(secret1)) << duel.screen();
    EXPECT_TRUE(SameSettings(duel.Settings(), duel.initial_settings()));
}

// SIGINT and SIGTERM pending together at a hidden prompt (sent while the
// program is stopped) end it as SIGINT does, status 130 in a shell, with the
// terminal given back: a handler runs with the others held off.
TEST(Terminal, InterruptAndTerminateTogetherEndAsTheInterrupt)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "qemu-user delivers signals pending together in an order of its own, not the kernel's";
    const struct {
        const char *what;
        const char *path;
        std::string prompt;
        int first, second;
    } cases[] = {
        {"duel, SIGTERM then SIGINT", DUEL_PATH, secret1, SIGTERM, SIGINT},
        {"duel, SIGINT then SIGTERM", DUEL_PATH, secret1, SIGINT, SIGTERM},
        {"game, SIGTERM then SIGINT", GAME_PATH, bomb_prompt, SIGTERM, SIGINT},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalSession session(c.path, dir.path());
        ASSERT_TRUE(session.WaitForOutput(c.prompt)) << c.what;
        ASSERT_TRUE(session.WaitForEcho(false)) << c.what;
        session.Signal(SIGSTOP);
        // Stopped before the two are sent: one not yet stopped when SIGTERM
        // comes takes SIGTERM first (the lower number goes first) and ends by it.
        for (int tries = 0; tries < 1000 && !Stopped(session.pid()); ++tries)
            ::usleep(5000);
        ASSERT_TRUE(Stopped(session.pid())) << c.what;
        session.Signal(c.first);
        session.Signal(c.second);
        session.Signal(SIGCONT);
        EXPECT_EQ(session.Finish(), -1) << c.what;
        EXPECT_EQ(session.signal(), SIGINT) << c.what;
        EXPECT_TRUE(SameSettings(session.Settings(), session.initial_settings())) << c.what;
    }
}

// What a person sees of a refused secret, or of a bomb line that places
// nothing: the reason, never what was typed.
TEST(Terminal, NoRefusedSecretOnTheScreen)
{
    const struct {
        const char *what;
        const char *path;
        std::string prompt;
        std::vector<std::string> refused; // each followed by the same prompt
        std::string accepted;
        std::string next_prompt;
        std::string notice;
    } cases[] = {
        {"duel", DUEL_PATH, secret1, {"1123\n", "0123\n", "12345\n", "9x8\n"}, "1234\n", secret2 + hidden_hint,
         "duel: the secret typed repeats a digit"},
        {"game", GAME_PATH, bomb_prompt, {}, "10 5 3 4\n", x_prompt,
         "game: group 2 of the bomb line names no cell of the board"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalOptions options;
        options.shell = "sh";
        TerminalSession session(c.path, dir.path(), options);
        ASSERT_TRUE(session.WaitForScreen(c.prompt + hidden_hint)) << c.what;
        // What the program showed, after the shell's echo of its command line.
        const std::size_t start = session.screen().size() - (c.prompt + hidden_hint).size();
        std::vector<std::string> typed = c.refused;
        for (const std::string &answer : c.refused) {
            session.Type(answer);
            ASSERT_TRUE(session.WaitForScreen(c.prompt + hidden_hint)) << c.what << " " << answer;
        }
        session.Type(c.accepted);
        typed.push_back(c.accepted);
        ASSERT_TRUE(session.WaitForScreen(c.next_prompt)) << c.what;
        const std::string shown = session.screen().substr(start);
        EXPECT_NE(shown.find(c.notice), std::string::npos) << shown;
        for (const std::string &answer : typed)
            EXPECT_FALSE(Shows(shown, answer)) << c.what << ": " << shown;
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
    }
}

// What is known as soon as an answer is read is said then, while the
// program waits for the next answer; the prompts are those of a pipe.
TEST(Terminal, ANoticeComesAsSoonAsItIsKnown)
{
    const struct {
        const char *what;
        const char *program;
        const char *path;
        std::string typed;
        std::string notice;
        std::string waiting_at;
    } cases[] = {
        {"a create of an id already stored", "alienbase", ALIENBASE_PATH, "create 5 Zog Vega 300\ncreate 5\n",
         "ID 5 is already stored; nothing will be written", "Enter ID: Enter name: "},
        {"a create of id 0", "alienbase", ALIENBASE_PATH, "create 0\n",
         "ID 0 cannot be stored; nothing will be written", "Enter ID: Enter name: "},
        {"a column off the board", "game", GAME_PATH, "1 2 3 4 \n12\n",
         "column 12 is off the board; columns and rows go from 0 to 11 (the row asked next is dropped, and the "
         "move asked again)",
         "Enter X point: Enter Y point: "},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalSession session(c.path, dir.path());
        session.Type(c.typed);
        EXPECT_TRUE(session.WaitForError(std::string(c.program) + ": " + c.notice + "\n", std::chrono::seconds(5)))
            << c.what << ": " << session.error();
        EXPECT_TRUE(session.WaitForOutput(c.waiting_at)) << c.what;
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
        TempDir piped_dir;
        EXPECT_EQ(RunProgram(c.path, piped_dir.path(), c.typed).out, session.output()) << c.what;
    }
}

// Where output and notices share the screen, a notice about an answer typed
// ahead on the line of an earlier one starts a line of its own, not the
// middle of the prompt it answers; the newline is standard error's.
TEST(Terminal, ANoticeAfterAnAnswerTypedAheadStartsItsOwnLine)
{
    const std::string crate = "alienbase: 'crate'" + no_command + "\r\n";
    const std::string prnt = "alienbase: 'prnt'" + no_command + "\r\n";
    const struct {
        const char *what;
        const char *path;
        std::string secrets; // typed first, one at each prompt
        std::string prompt;
        std::string typed;
        std::string screen; // from the prompt on
    } cases[] = {
        {"alienbase", ALIENBASE_PATH, "", alienbase_prompt, "crate prnt\n",
         alienbase_prompt + "crate prnt\r\n" + crate + alienbase_prompt + "\r\n" + prnt + alienbase_prompt + "\r\n"},
        {"duel's guesses", DUEL_PATH, "1234\n5678\n", guess1, "999 x 1111\n",
         guess1 + "999 x 1111\r\nduel: '999' is not four digits\r\n" + guess1 + "\r\nduel: 'x' is not a number\r\n" +
             guess1 + "Damage: 0\r\nTarget Shooting: 0\r\n\r\nPlayer 2 : : Enter your guess: \r\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalOptions options;
        options.output_on_terminal = true;
        options.error_on_terminal = true;
        TerminalSession session(c.path, dir.path(), options);
        if (!c.secrets.empty()) {
            const std::size_t cut = c.secrets.find('\n') + 1;
            ASSERT_TRUE(session.WaitForScreen(secret1 + hidden_hint)) << c.what;
            session.Type(c.secrets.substr(0, cut));
            ASSERT_TRUE(session.WaitForScreen(secret2 + hidden_hint)) << c.what;
            session.Type(c.secrets.substr(cut));
        }
        ASSERT_TRUE(session.WaitForScreen(c.prompt)) << c.what;
        const std::size_t start = session.screen().size() - c.prompt.size();
        session.Type(c.typed);
        // All of it but the newline that follows the end of input.
        EXPECT_TRUE(session.WaitForScreen(c.screen.substr(0, c.screen.size() - 2), std::chrono::seconds(3)))
            << c.what;
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
        EXPECT_EQ(session.screen().substr(start), c.screen) << c.what;
    }
    // Where only one of the two is the terminal, the prompt and the notice
    // share no line, and nothing is added: no empty line in a log of the
    // notices, none on a screen that shows no prompt.
    for (const bool output_on_terminal : {true, false}) {
        const std::string what = output_on_terminal ? "output on the terminal" : "notices on the terminal";
        TempDir dir;
        TerminalOptions options;
        options.output_on_terminal = output_on_terminal;
        options.error_on_terminal = !output_on_terminal;
        TerminalSession session(ALIENBASE_PATH, dir.path(), options);
        const std::string &p = alienbase_prompt;
        ASSERT_TRUE(output_on_terminal ? session.WaitForScreen(p) : session.WaitForOutput(p)) << what;
        session.Type("crate prnt\n");
        ASSERT_TRUE(output_on_terminal ? session.WaitForScreen(p + p) : session.WaitForOutput(p + p + p)) << what;
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << what;
        if (output_on_terminal) {
            EXPECT_EQ(session.error(), Lines("alienbase", {"'crate'" + no_command, "'prnt'" + no_command}));
            EXPECT_EQ(session.screen(), p + "crate prnt\r\n" + p + p + "\r\n");
        } else {
            EXPECT_EQ(session.screen(), "crate prnt\r\n" + crate + prnt);
            EXPECT_EQ(session.output(), p + p + p);
        }
    }
}

// A terminal whose echo is already off when duel starts (another program
// left it so, or `stty -echo`): the newline of each secret is still shown,
// so each prompt starts a line of its own, and the echo is left off.
TEST(Terminal, WithTheEchoOffAtTheStartEachPromptHasItsOwnLine)
{
    TempDir dir;
    TerminalOptions options;
    options.output_on_terminal = true;
    options.echo = false;
    TerminalSession duel(DUEL_PATH, dir.path(), options);
    ASSERT_TRUE(duel.WaitForScreen(secret1));
    duel.Type("1234\n");
    ASSERT_TRUE(duel.WaitForScreen(secret2));
    duel.Type("5678\n");
    ASSERT_TRUE(duel.WaitForScreen(guess1));
    duel.Type("5678\n");
    EXPECT_EQ(duel.Finish(), 0);
    const std::string start = secret1 + "\r\n" + secret2 + "\r\n" + guess1;
    EXPECT_EQ(duel.screen().substr(0, start.size()), start);
    EXPECT_EQ(duel.Settings().c_lflag & ECHO, 0u);
    EXPECT_TRUE(SameSettings(duel.Settings(), duel.initial_settings()));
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
    const char state = State(pid);
    return state == 0 || state == 'Z';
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

// The options a help's usage lines name ("[--help | --version]"), and
// those it lists, one a line ("  -h, --help  show ...").
void HelpOptions(const std::string &help, std::vector<std::string> *named, std::vector<std::string> *listed)
{
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "Usage:" || word == "or:") {
            while (words >> word) {
                const std::size_t dash = word.find('-');
                if (dash != std::string::npos)
                    named->push_back(word.substr(dash, word.find(']', dash) - dash));
            }
        } else if (line.rfind("  -", 0) == 0) {
            for (std::istringstream option(line); option >> word && word[0] == '-';)
                listed->push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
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
        EXPECT_NE(help.out.find("  --          end of the options; nothing may follow\n"), std::string::npos) << name;
        if (name == "game") {
            EXPECT_NE(help.out.find("0 to 9, or ':' for 10\nand ';' for 11."), std::string::npos) << help.out;
        }
        EXPECT_EQ(help.err, "") << name;
        // Every option the usage lines name is listed, and the manual page
        // is named last.
        std::vector<std::string> named, listed;
        HelpOptions(help.out, &named, &listed);
        EXPECT_EQ(std::count(named.begin(), named.end(), "--check"), name == "alienbase" ? 1 : 0) << help.out;
        EXPECT_EQ(std::count(named.begin(), named.end(), "--help"), 1) << help.out;
        for (const std::string &option : named)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), option), 1) << name << ": " << option << "\n" << help.out;
        const std::string page = "\n\nMore in the manual page: man " + name + "\n";
        EXPECT_EQ(help.out.substr(help.out.size() - std::min(help.out.size(), page.size())), page) << help.out;
        EXPECT_EQ(RunProgram(p.path, {"-h"}, dir.path(), "").out, help.out) << name;

        const RunResult version = RunProgram(p.path, {"--version"}, dir.path(), "");
        EXPECT_EQ(version.exit_status, 0) << name;
        EXPECT_EQ(version.out, name + " " + LIB_VERSION + "\n");
        EXPECT_EQ(version.err, "") << name;

        const struct {
            std::vector<std::string> arguments;
            std::string refusal;
        } refused[] = {
            {{"x"}, "unrecognized argument 'x'"},
            {{"--helpp"}, "unrecognized argument '--helpp'"},
            {{"-"}, "unrecognized argument '-'"},
            {{"--version=2"}, "unrecognized argument '--version=2'"},
            {{"\x1b[2J\x07"}, "unrecognized argument '?[2J?'"},
            {{"x", "--"}, "unrecognized argument 'x'"},
            // After "--" every argument is an operand, and no program takes one.
            {{"--", "x"}, "extra operand 'x'"},
            {{"--", "--help"}, "extra operand '--help'"},
            {{"--", "--"}, "extra operand '--'"},
            {{"--", "\x1b]0;x\x07"}, "extra operand '?]0;x?'"},
        };
        for (const auto &r : refused) {
            const RunResult result = RunProgram(p.path, r.arguments, dir.path(), "exit\n");
            EXPECT_EQ(result.exit_status, 2) << name << " " << r.refusal;
            EXPECT_EQ(result.out, "") << name << " " << r.refusal;
            EXPECT_EQ(result.err, name + ": " + r.refusal + "\nTry '" + name + " --help' for more information.\n");
        }
        // "--" alone ends the options, and the program runs as with none.
        for (const std::string input : {"", "exit\n", "1234 5678 5678\n"}) {
            TempDir with_dir;
            TempDir without_dir;
            const RunResult with = RunProgram(p.path, {"--"}, with_dir.path(), input);
            const RunResult without = RunProgram(p.path, without_dir.path(), input);
            EXPECT_EQ(with.exit_status, 0) << name;
            EXPECT_EQ(with.err, "") << name;
            EXPECT_EQ(with.out, without.out) << name;
        }
        // An option's output that cannot be written fails, and says why.
        for (const std::string option : {"--help", "--version"}) {
            TerminalOptions full;
            full.output_path = "/dev/full";
            full.arguments = {option};
            TerminalSession session(p.path, dir.path(), full);
            EXPECT_EQ(session.Finish(), 1) << name << " " << option;
            EXPECT_EQ(session.error(), name + ": write error: No space left on device\n") << name << " " << option;
        }
        // The first argument decides; nothing runs after --help.
        EXPECT_EQ(RunProgram(p.path, {"--help", "x"}, dir.path(), "").out, help.out) << name;
        EXPECT_FALSE(testing_support::FileExists(dir.file("starship.dat"))) << name;
    }
}

} // namespace

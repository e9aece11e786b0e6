// alienbase at a pseudo-terminal: a listing read there shows the control
// characters of a stored name as '?', while a listing into a pipe keeps its
// bytes; and input ended (Ctrl-D) in the middle of a command is told what was
// not done, in one line that a piped session never gets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "alien_records.h"
#include "alienbase.h"
#include "run_on_terminal.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::TerminalOptions;
using testing_support::TerminalSession;
using testing_support::WriteFile;

// A name that would clear the screen and a star name that would turn it
// red, with a character of two bytes (UTF-8), which is no control character.
const std::string raw_name = "\x1b[2J\x07Zo";
const std::string raw_star = "\x1b[31m\xc3\xa9\t\x7f";
const std::string shown_name = "?[2J?Zo";
const std::string shown_star = "?[31m\xc3\xa9??";

// The listing as a terminal shows it: each newline as carriage return and
// line feed.
std::string OnScreen(const std::string &text)
{
    std::string screen;
    for (const char c : text)
        screen += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return screen;
}

TEST(AlienbaseTerminal, AListingAtATerminalShowsControlCharactersAsQuestionMarks)
{
    const std::string stored = Record(7, raw_name.c_str(), raw_star.c_str(), 300);
    const std::string raw = Listed(7, raw_name, raw_star, 300);
    const std::string shown = Listed(7, shown_name, shown_star, 300);
    ASSERT_EQ(raw.size(), shown.size()); // one '?' for each byte
    const std::string input = "print\nexit\n";

    // Standard input and output at the terminal.
    {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        TerminalOptions options;
        options.output_on_terminal = true;
        TerminalSession session(ALIENBASE_PATH, dir.path(), options);
        session.Type(input);
        EXPECT_EQ(session.Finish(), 0);
        EXPECT_NE(session.screen().find(OnScreen(shown)), std::string::npos) << session.screen();
        EXPECT_EQ(session.screen().find('\x1b'), std::string::npos) << session.screen();
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), stored);
    }
    // Output at the terminal, input from a pipe (alienbase < commands): the
    // escape is for whoever reads the output.
    {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        testing_support::StartOptions options;
        options.out = testing_support::Stream::Terminal();
        testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
        run.Feed(input);
        EXPECT_EQ(run.Finish(run.started() + std::chrono::seconds(20)).status, 0);
        EXPECT_NE(run.screen().find(OnScreen(shown)), std::string::npos) << run.screen();
        EXPECT_EQ(run.screen().find('\x1b'), std::string::npos) << run.screen();
        EXPECT_EQ(run.err(), "");
    }
    // Input at the terminal, output into a pipe: the bytes as stored.
    {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        TerminalSession session(ALIENBASE_PATH, dir.path());
        session.Type(input);
        EXPECT_EQ(session.Finish(), 0);
        EXPECT_EQ(session.output(), prompt + raw + prompt);
    }
    // All through pipes: the bytes as stored, and nothing said.
    {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        const RunResult piped = RunProgram(ALIENBASE_PATH, dir.path(), input);
        EXPECT_EQ(piped.exit_status, 0);
        EXPECT_EQ(piped.out, prompt + raw + prompt);
        EXPECT_EQ(piped.err, "");
    }
}

TEST(AlienbaseTerminal, EndOfInputInTheMiddleOfACommandSaysWhatWasNotDone)
{
    const std::string not_stored = "alienbase: input ended in the middle of create; nothing was stored\n";
    const std::string not_updated = "alienbase: input ended in the middle of update; the update was not made\n";
    const struct {
        const char *typed; // then Ctrl-D at the start of a line
        const char *waiting_at;
        std::string err;
    } cases[] = {
        {"create\n", "Enter ID: ", not_stored},
        {"create 5 Zog\n", "Enter star name: ", not_stored},
        {"create 5 Zog Rigel\n", "Enter age: ", not_stored},
        {"update\n", "Enter ID: ", not_updated},
        {"update 1\n", "Enter name: ", not_updated},
        {"update 1 Zug Deneb\n", "Enter age: ", not_updated},
        // Between commands nothing is left undone.
        {"print\n", prompt.c_str(), ""},
        {"update 9\n", prompt.c_str(), "alienbase: ID 9 is not stored; nothing was changed\n"},
    };
    const std::string stored = Record(1, "Zog", "Vega", 300);
    for (const auto &c : cases) {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        TerminalSession session(ALIENBASE_PATH, dir.path());
        session.Type(c.typed);
        EXPECT_TRUE(session.WaitForOutput(c.waiting_at)) << c.typed << session.output();
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.typed;
        EXPECT_EQ(session.error(), c.err) << c.typed;
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), stored) << c.typed;

        TempDir piped_dir;
        WriteFile(piped_dir.file(data_file_name), stored);
        const RunResult piped = RunProgram(ALIENBASE_PATH, piped_dir.path(), c.typed);
        EXPECT_EQ(piped.exit_status, 0) << c.typed;
        EXPECT_EQ(piped.out, session.output()) << c.typed;
        EXPECT_EQ(piped.err, "") << c.typed;
    }
}

// Output and notices on one screen: the notice ends the prompt's line and
// its own, so no blank line follows it before the shell's prompt.
TEST(AlienbaseTerminal, TheNoticeAtTheEndOfInputEndsTheScreensLastLine)
{
    TempDir dir;
    WriteFile(dir.file(data_file_name), Record(1, "Zog", "Vega", 300));
    TerminalOptions options;
    options.output_on_terminal = true;
    options.error_on_terminal = true;
    TerminalSession session(ALIENBASE_PATH, dir.path(), options);
    session.Type("update 1\n");
    ASSERT_TRUE(session.WaitForScreen("Enter name: ")) << session.screen();
    session.TypeEndOfInput();
    EXPECT_EQ(session.Finish(), 0);
    const std::string ending = "Enter name: \r\nalienbase: input ended in the middle of update; the update was not made\r\n";
    const std::string &screen = session.screen();
    EXPECT_TRUE(screen.size() >= ending.size() && screen.compare(screen.size() - ending.size(), ending.size(), ending) == 0)
        << screen;
}

} // namespace

// alienbase end to end: the built program in a fresh working directory, its
// whole standard output compared byte for byte, and the data file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>

#include "alien_records.h"
#include "alienbase.h"
#include "run_program.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Session;
using testing_support::TempDir;
using testing_support::WriteFile;

class Alienbase : public ::testing::Test {
protected:
    RunResult Run(const std::string &input, int status = 0)
    {
        RunResult result = RunProgram(ALIENBASE_PATH, dir_.path(), input);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, status);
        return result;
    }
    std::string data() const { return ReadFile(dir_.file(data_file_name)); }
    void SetData(const std::string &bytes) const { WriteFile(dir_.file(data_file_name), bytes); }

    TempDir dir_;
};

// Whole sessions: the register before (none when absent), the input, and
// what the session prints and leaves (no file when absent). Nothing is said
// on standard error through a pipe, the notice of an empty listing included.
TEST_F(Alienbase, SessionsPrintAndStoreWhatTheirCommandsSay)
{
    const std::string zog = Record(5, "Zog", "Vega", 300);
    const std::string listed_zog = Listed(5, "Zog", "Vega", 300);
    const std::string three = Record(4, "Ab", "Cd", 1) + zog + Record(6, "Ef", "Gh", 2);
    const std::string long_word = "p" + std::string(300, 'r');
    const struct {
        const char *what;
        std::optional<std::string> before;
        std::string input;
        std::string out;
        std::optional<std::string> after;
    } cases[] = {
        {"exit at the first prompt", std::nullopt, "exit\n", prompt, std::nullopt},
        {"e is exit", std::nullopt, "e\n", prompt, std::nullopt},
        {"ex is exit", std::nullopt, "ex\n", prompt, std::nullopt},
        {"exi is exit", std::nullopt, "exi\n", prompt, std::nullopt},
        {"print without a register creates it empty", std::nullopt, "print\nexit\n", prompt + prompt, ""},
        {"create, then print", std::nullopt, "create\n5\nZog\nVega\n300\nprint\nexit\n",
         prompt + ask_all + prompt + listed_zog + prompt, zog},
        {"a create of a stored id asks everything and stores nothing", zog, "create\n5\nMog\nRigel\n12\nexit\n",
         prompt + ask_all + prompt, zog},
        {"creates append in order", std::nullopt,
         "create 5 Zog Vega 300 create 6 Mog Rigel 12 create 7 Tog Sirius 1 exit\n",
         prompt + ask_all + prompt + ask_all + prompt + ask_all + prompt,
         zog + Record(6, "Mog", "Rigel", 12) + Record(7, "Tog", "Sirius", 1)},
        {"an update rewrites the record in place", three, "update\n5\nZug\nDeneb\n301\nprint\nexit\n",
         prompt + "Enter ID: " + ask_fields + prompt + Listed(4, "Ab", "Cd", 1) + Listed(5, "Zug", "Deneb", 301) +
             Listed(6, "Ef", "Gh", 2) + prompt,
         Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301) + Record(6, "Ef", "Gh", 2)},
        // The words after the id are read as commands: none of them selects one.
        {"an update of a missing id asks nothing more", zog, "update\n9\nZug\nDeneb\n301\nexit\n",
         prompt + "Enter ID: " + prompt + prompt + prompt + prompt, zog},
        {"all answers on one line", std::nullopt, "create 6 Mog Rigel 12\nexit\n", prompt + ask_all + prompt,
         Record(6, "Mog", "Rigel", 12)},
        {"hello, prints and exits select nothing; p, pr and prin list", zog, "hello\npr\nprints\np\nexits\nprin\nexit\n",
         prompt + prompt + listed_zog + prompt + prompt + listed_zog + prompt + prompt + listed_zog + prompt, zog},
        {"a word starting with a NUL byte selects nothing", zog, std::string("\0 \0xit print exit", 17),
         prompt + prompt + prompt + listed_zog + prompt, zog},
        // The rest of a long word is dropped, not taken as the next answer.
        {"long names are cut to their fields", std::nullopt,
         "create 5 Zoggyyyyyyyyy Vegaaaaaaaaaaaaaaaaaaaa 300 print exit",
         prompt + ask_all + prompt + Listed(5, "Zoggyyy", "Vegaaaaaaaaaaa", 300) + prompt,
         Record(5, "Zoggyyy", "Vegaaaaaaaaaaa", 300)},
        {"a long command word that begins as print selects nothing", std::nullopt, long_word + "\nexit\n",
         prompt + prompt, std::nullopt},
        {"a command word longer than the input buffer selects nothing", std::nullopt,
         std::string(100000, 'e') + " exit", prompt + prompt, std::nullopt},
        {"answers that are not numbers are asked again", std::nullopt,
         "create x5 2147483648 -2147483649 12a -7 Zog Vega old 1e3 +300 print exit",
         prompt + "Enter ID: Enter ID: Enter ID: Enter ID: Enter ID: Enter name: Enter star name: "
                  "Enter age: Enter age: Enter age: " +
             prompt + Listed(-7, "Zog", "Vega", 300) + prompt,
         Record(-7, "Zog", "Vega", 300)},
        {"the extreme ids and ages", std::nullopt,
         "create -2147483648 A B 2147483647 create 2147483647 C D -2147483648 exit",
         prompt + ask_all + prompt + ask_all + prompt,
         Record(-2147483647 - 1, "A", "B", 2147483647) + Record(2147483647, "C", "D", -2147483647 - 1)},
        {"id 0 is not stored", std::nullopt, "create 0 Nil Void 1 create 1 Zog Vega 2 print exit",
         prompt + ask_all + prompt + ask_all + prompt + Listed(1, "Zog", "Vega", 2) + prompt,
         Record(1, "Zog", "Vega", 2)},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string path = dir.file(data_file_name);
        if (c.before)
            WriteFile(path, *c.before);
        const RunResult result = RunProgram(ALIENBASE_PATH, dir.path(), c.input);
        EXPECT_FALSE(result.timed_out) << c.what;
        EXPECT_EQ(result.exit_status, 0) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
        EXPECT_EQ(FileExists(path), c.after.has_value()) << c.what;
        if (c.after) {
            EXPECT_EQ(ReadFile(path), *c.after) << c.what;
        }
    }
}

// Input cut at every question of a create and an update: the program ends
// with status 0 (checked by Run), shows exactly the prompts asked, and
// writes no half record. A last answer ended by the end of input itself is
// complete.
TEST_F(Alienbase, EndOfInputEndsTheProgramWithoutWritingAHalfRecord)
{
    const std::string stored = Record(5, "Zog", "Vega", 300);
    // The two age cases show where the line is drawn: 1x is refused and the age asked again before
    // input ends, while 12 is accepted, stored and followed by a new command prompt.
    const struct {
        const char *input;
        std::string out;
        std::string data;
    } cases[] = {
        {"", prompt, stored},
        {"print", prompt + Listed(5, "Zog", "Vega", 300) + prompt, stored},
        {"create", prompt + "Enter ID: ", stored},
        {"create 6", prompt + "Enter ID: Enter name: ", stored},
        {"create 6 Mog", prompt + "Enter ID: Enter name: Enter star name: ", stored},
        {"create 6 Mog Rigel", prompt + ask_all, stored},
        {"create 6 Mog Rigel 1x", prompt + ask_all + "Enter age: ", stored},
        {"create 6 Mog Rigel 12", prompt + ask_all + prompt, stored + Record(6, "Mog", "Rigel", 12)},
        {"update", prompt + "Enter ID: ", stored},
        {"update x", prompt + "Enter ID: Enter ID: ", stored},
        {"update 5", prompt + "Enter ID: Enter name: ", stored},
        {"update 5 Zug", prompt + "Enter ID: Enter name: Enter star name: ", stored},
        {"update 5 Zug Deneb", prompt + "Enter ID: " + ask_fields, stored},
        {"update 5 Zug Deneb 301", prompt + "Enter ID: " + ask_fields + prompt, Record(5, "Zug", "Deneb", 301)},
        {"update 9", prompt + "Enter ID: " + prompt, stored},
    };
    for (const auto &c : cases) {
        // Put back before each case, because earlier cases change the file in the shared
        // directory: "create 6 Mog Rigel 12" leaves two records.
        SetData(stored);
        const RunResult result = Run(c.input);
        // Run has checked the status already; the repeat names the input that failed.
        EXPECT_EQ(result.exit_status, 0) << c.input;
        EXPECT_EQ(result.out, c.out) << c.input;
        EXPECT_EQ(result.err, "") << c.input;
        EXPECT_EQ(data(), c.data) << c.input;
    }
}

TEST_F(Alienbase, AnUnusableDataFileIsReportedOnStandardErrorOnly)
{
    ASSERT_EQ(::mkdir(dir_.file(data_file_name).c_str(), 0755), 0);
    // The create and the update were not made, for a reason of the system: status 1.
    const RunResult result = Run("print create 5 Zog Vega 300 update 5 exit", 1);
    EXPECT_EQ(result.out, prompt + prompt + ask_all + prompt + "Enter ID: " + prompt);
    // One whole line, the reason included, for each file operation that
    // failed: the listing, the create's search, the update's search.
    const std::string line = "alienbase: starship.dat: cannot open: Is a directory\n";
    EXPECT_EQ(result.err, line + line + line);
}

// Typed as a person would: each answer only after its prompt has shown.
TEST_F(Alienbase, InteractiveSessionShowsEachPromptBeforeWaiting)
{
    Session session(ALIENBASE_PATH, dir_.path());
    ASSERT_TRUE(session.WaitFor(prompt));
    session.Send("create\n");
    ASSERT_TRUE(session.WaitFor("Enter ID: "));
    session.Send("5\n");
    ASSERT_TRUE(session.WaitFor("Enter name: "));
    session.Send("Zog\n");
    ASSERT_TRUE(session.WaitFor("Enter star name: "));
    session.Send("Vega\n");
    ASSERT_TRUE(session.WaitFor("Enter age: "));
    session.Send("300\n");
    ASSERT_TRUE(session.WaitFor(prompt));
    session.Send("print\n");
    ASSERT_TRUE(session.WaitFor(Listed(5, "Zog", "Vega", 300) + prompt));
    session.Send("exit\n");
    EXPECT_EQ(session.Finish(), 0);
    // The same text as in CreateThenPrint, where all the input is given at once: the pace of the
    // answers must not change the output.
    EXPECT_EQ(session.output(), prompt + ask_all + prompt + Listed(5, "Zog", "Vega", 300) + prompt);
}

} // namespace

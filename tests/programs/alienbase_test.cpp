// alienbase end to end: the built program in a fresh working directory, its
// whole standard output compared byte for byte, and the data file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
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

TEST_F(Alienbase, ExitAtTheFirstPrompt)
{
    for (const char *word : {"exit\n", "e\n", "ex\n", "exi\n"}) {
        const RunResult result = Run(word);
        EXPECT_EQ(result.out, prompt) << word;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(FileExists(dir_.file(data_file_name)));
}

TEST_F(Alienbase, PrintWithoutADataFileCreatesItEmpty)
{
    const RunResult result = Run("print\nexit\n");
    EXPECT_EQ(result.out, prompt + prompt);
    EXPECT_EQ(result.err, ""); // the notice of an empty listing is for a terminal only
    EXPECT_TRUE(FileExists(dir_.file(data_file_name)));
    EXPECT_EQ(data(), "");
}

TEST_F(Alienbase, CreateThenPrint)
{
    EXPECT_EQ(Run("create\n5\nZog\nVega\n300\nprint\nexit\n").out,
              prompt + ask_all + prompt + Listed(5, "Zog", "Vega", 300) + prompt);
    EXPECT_EQ(data(), Record(5, "Zog", "Vega", 300));
}

TEST_F(Alienbase, CreatingAStoredIdAsksEverythingAndStoresNothing)
{
    SetData(Record(5, "Zog", "Vega", 300));
    EXPECT_EQ(Run("create\n5\nMog\nRigel\n12\nexit\n").out, prompt + ask_all + prompt);
    EXPECT_EQ(data(), Record(5, "Zog", "Vega", 300));
}

TEST_F(Alienbase, CreatesAppendInOrder)
{
    Run("create 5 Zog Vega 300 create 6 Mog Rigel 12 create 7 Tog Sirius 1 exit\n");
    EXPECT_EQ(data(), Record(5, "Zog", "Vega", 300) + Record(6, "Mog", "Rigel", 12) + Record(7, "Tog", "Sirius", 1));
}

TEST_F(Alienbase, UpdateRewritesTheRecordInPlace)
{
    SetData(Record(4, "Ab", "Cd", 1) + Record(5, "Zog", "Vega", 300) + Record(6, "Ef", "Gh", 2));
    EXPECT_EQ(Run("update\n5\nZug\nDeneb\n301\nprint\nexit\n").out,
              prompt + "Enter ID: " + ask_fields + prompt + Listed(4, "Ab", "Cd", 1) +
                  Listed(5, "Zug", "Deneb", 301) + Listed(6, "Ef", "Gh", 2) + prompt);
    EXPECT_EQ(data(), Record(4, "Ab", "Cd", 1) + Record(5, "Zug", "Deneb", 301) + Record(6, "Ef", "Gh", 2));
}

TEST_F(Alienbase, UpdateOfAMissingIdAsksNothingMore)
{
    SetData(Record(5, "Zog", "Vega", 300));
    // The words after the id are read as commands: none of them selects one.
    EXPECT_EQ(Run("update\n9\nZug\nDeneb\n301\nexit\n").out, prompt + "Enter ID: " + prompt + prompt + prompt + prompt);
    EXPECT_EQ(data(), Record(5, "Zog", "Vega", 300));
}

TEST_F(Alienbase, AllAnswersOnOneLine)
{
    EXPECT_EQ(Run("create 6 Mog Rigel 12\nexit\n").out, prompt + ask_all + prompt);
    EXPECT_EQ(data(), Record(6, "Mog", "Rigel", 12));
}

TEST_F(Alienbase, CommandWordsAndTheirLeadingParts)
{
    SetData(Record(5, "Zog", "Vega", 300));
    const std::string listing = Listed(5, "Zog", "Vega", 300);
    // hello, prints and exits select nothing; p, pr and prin list.
    EXPECT_EQ(Run("hello\npr\nprints\np\nexits\nprin\nexit\n").out,
              prompt + prompt + listing + prompt + prompt + listing + prompt + prompt + listing + prompt);
}

TEST_F(Alienbase, AWordStartingWithANulByteSelectsNothing)
{
    SetData(Record(5, "Zog", "Vega", 300));
    EXPECT_EQ(Run(std::string("\0 \0xit print exit", 17)).out,
              prompt + prompt + prompt + Listed(5, "Zog", "Vega", 300) + prompt);
}

// Input cut at every question of a create and an update: the program ends
// with status 0 (checked by Run), shows exactly the prompts asked, and
// writes no half record. A last answer ended by the end of input itself is
// complete.
TEST_F(Alienbase, EndOfInputEndsTheProgramWithoutWritingAHalfRecord)
{
    const std::string stored = Record(5, "Zog", "Vega", 300);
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
        SetData(stored);
        const RunResult result = Run(c.input);
        EXPECT_EQ(result.exit_status, 0) << c.input;
        EXPECT_EQ(result.out, c.out) << c.input;
        EXPECT_EQ(result.err, "") << c.input;
        EXPECT_EQ(data(), c.data) << c.input;
    }
}

TEST_F(Alienbase, LongNamesAreCutToTheirFields)
{
    // The rest of a long word is dropped, not taken as the next answer.
    EXPECT_EQ(Run("create 5 Zoggyyyyyyyyy Vegaaaaaaaaaaaaaaaaaaaa 300 print exit").out,
              prompt + ask_all + prompt + Listed(5, "Zoggyyy", "Vegaaaaaaaaaaa", 300) + prompt);
    EXPECT_EQ(data(), Record(5, "Zoggyyy", "Vegaaaaaaaaaaa", 300));
}

TEST_F(Alienbase, AVeryLongCommandWordSelectsNothing)
{
    const std::string long_word = "p" + std::string(300, 'r');
    EXPECT_EQ(Run(long_word + "\nexit\n").out, prompt + prompt);
    EXPECT_EQ(Run(std::string(100000, 'e') + " exit").out, prompt + prompt);
}

TEST_F(Alienbase, AnswersThatAreNotNumbersAreAskedAgain)
{
    EXPECT_EQ(Run("create x5 2147483648 -2147483649 12a -7 Zog Vega old 1e3 +300 print exit").out,
              prompt + "Enter ID: Enter ID: Enter ID: Enter ID: Enter ID: Enter name: Enter star name: "
                       "Enter age: Enter age: Enter age: " +
                  prompt + Listed(-7, "Zog", "Vega", 300) + prompt);
    EXPECT_EQ(data(), Record(-7, "Zog", "Vega", 300));
}

TEST_F(Alienbase, ExtremeIdsAndAges)
{
    Run("create -2147483648 A B 2147483647 create 2147483647 C D -2147483648 exit");
    EXPECT_EQ(data(), Record(-2147483647 - 1, "A", "B", 2147483647) + Record(2147483647, "C", "D", -2147483647 - 1));
}

TEST_F(Alienbase, IdZeroIsNotStored)
{
    EXPECT_EQ(Run("create 0 Nil Void 1 create 1 Zog Vega 2 print exit").out,
              prompt + ask_all + prompt + ask_all + prompt + Listed(1, "Zog", "Vega", 2) + prompt);
    EXPECT_EQ(data(), Record(1, "Zog", "Vega", 2));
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
    EXPECT_EQ(session.output(), prompt + ask_all + prompt + Listed(5, "Zog", "Vega", 300) + prompt);
}

} // namespace

// duel end to end: the built program fed whole sessions on its standard
// input, its standard output compared byte for byte; and at a terminal, what
// it says of the secrets typed unseen.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_on_terminal.h"
#include "run_program.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Session;
using testing_support::TempDir;

const std::string secret1 = "Player 1 : : Enter number with foreign digits and 4 digits: ";
const std::string secret2 = "Player 2 : : Enter number with foreign digits and 4 digits: ";
const std::string guess1 = "Player 1 : : Enter your guess: ";
const std::string guess2 = "Player 2 : : Enter your guess: ";

std::string Score(int damage, int target_shooting)
{
    return "Damage: " + std::to_string(damage) + "\nTarget Shooting: " + std::to_string(target_shooting) +
           "\n\n";
}

std::string Winner(char player, int guesses)
{
    return std::string("The winner is \"Player ") + player + "\" with " + std::to_string(guesses) +
           " guesses!\n";
}

std::string Times(const std::string &text, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i)
        all += text;
    return all;
}

class Duel : public ::testing::Test {
protected:
    std::string Run(const std::string &input)
    {
        const RunResult result = RunProgram(DUEL_PATH, dir_.path(), input);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    TempDir dir_;
};

// Whole games, from the secrets to the winner line.
TEST_F(Duel, WholeGamesEndWithTheWinnerAndPlayerOnesAsks)
{
    const struct {
        const char *what;
        const char *input;
        std::string out;
    } cases[] = {
        {"Player 2 wins on the first guess", "1234\n5678\n5687\n1234\n",
         secret1 + secret2 + guess1 + Score(2, 2) + guess2 + Score(4, 0) + Winner('2', 1)},
        {"Player 1 wins on the first turn", "1234\n5678\n5678\n",
         secret1 + secret2 + guess1 + Score(4, 0) + Winner('1', 1)},
        // Secrets 1023 and 9876; Player 1 finds 9876 on the third turn.
        {"a game over several turns", "1023\n9876\n1234\n3210\n6789\n1032\n9876\n",
         secret1 + secret2 + guess1 + Score(0, 0) + guess2 + Score(0, 4) + guess1 + Score(0, 4) + guess2 +
             Score(2, 2) + guess1 + Score(4, 0) + Winner('1', 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.input), c.out);
    }
}

// Each guess is scored against the other player's secret: Player 1's against
// 1234 here, Player 2's against 5678.
TEST_F(Duel, ScoresAgainstTheOpponentsSecret)
{
    const struct {
        const char *guess;
        int damage;
        int target_shooting;
    } cases[] = {
        {"4321", 0, 4}, {"1111", 1, 3}, {"5555", 0, 0}, {"1243", 2, 2},
        {"2143", 0, 4}, {"1235", 3, 0}, {"4444", 1, 3}, {"9990", 0, 0},
    };
    for (const auto &c : cases) {
        const std::string g = c.guess;
        // Player 1 guesses against 1234 and misses, Player 2 wins.
        EXPECT_EQ(Run("5678 1234\n" + g + "\n5678\n"),
                  secret1 + secret2 + guess1 + Score(c.damage, c.target_shooting) + guess2 + Score(4, 0) +
                      Winner('2', 1))
            << "Player 1 guessing " << g;
        // Player 2 guesses against 1234 and misses, Player 1 wins next turn.
        EXPECT_EQ(Run("1234 5678\n9999\n" + g + "\n5678\n"),
                  secret1 + secret2 + guess1 + Score(0, 0) + guess2 + Score(c.damage, c.target_shooting) +
                      guess1 + Score(4, 0) + Winner('1', 2))
            << "Player 2 guessing " << g;
    }
}

// Every ask of Player 1 counts, a guess without four digits included; those
// of Player 2 never count.
TEST_F(Duel, RepeatedAsksCountOnlyForPlayerOne)
{
    EXPECT_EQ(Run("1234 5678\n999\n12345\n9999\n999\n12345\n9999\n5678\n"),
              secret1 + secret2 + Times(guess1, 3) + Score(0, 0) + Times(guess2, 3) + Score(0, 0) + guess1 +
                  Score(4, 0) + Winner('1', 4));
    // The count printed is Player 1's asks also when Player 2 wins.
    EXPECT_EQ(Run("1234 5678\n999\n9999\n999\n12345\n1234\n"),
              secret1 + secret2 + Times(guess1, 2) + Score(0, 0) + Times(guess2, 3) + Score(4, 0) +
                  Winner('2', 2));
}

TEST_F(Duel, SecretsNeedFourDifferentDigits)
{
    // 0123 is read as 123; 1000 repeats its zero; 65535 has five digits.
    const std::string refused = "0\n100\n1123\n0123\n12345\n1000\n65535\n";
    EXPECT_EQ(Run(refused + "1023\n" + refused + "9876\n9876\n"),
              Times(secret1, 8) + Times(secret2, 8) + guess1 + Score(4, 0) + Winner('1', 1));
}

// Answers are not bound to lines: two secrets on one line answer both secret
// prompts, and Player 2's prompt is printed and answered at once.
TEST_F(Duel, SeveralAnswersOnOneLine)
{
    Session session(DUEL_PATH, dir_.path());
    ASSERT_TRUE(session.WaitFor(secret1));
    session.Send("1234 5678\n");
    ASSERT_TRUE(session.WaitFor(secret1 + secret2 + guess1));
    session.Send("5687 1234\n");
    ASSERT_TRUE(session.WaitFor(Winner('2', 1)));
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.output(),
              secret1 + secret2 + guess1 + Score(2, 2) + guess2 + Score(4, 0) + Winner('2', 1));

    // The whole game on one line, white space of any kind between answers.
    EXPECT_EQ(Run(" \t1234\t5678  5687\n\n 1234"),
              secret1 + secret2 + guess1 + Score(2, 2) + guess2 + Score(4, 0) + Winner('2', 1));
}

// A word that is not a number from 0 to 65535 is dropped and the same prompt
// comes again; at Player 1's guess prompt that is one more ask.
TEST_F(Duel, AnswersThatAreNotNumbersAreAskedAgain)
{
    const std::string bad = "abc -1234 +1234 65536 99999999999999999999 12a4 1234. 0x10\n";
    EXPECT_EQ(Run(bad + "1234\n" + bad + "5678\n" + bad + "9999\n" + bad + "9999\n5678\n"),
              Times(secret1, 9) + Times(secret2, 9) + Times(guess1, 9) + Score(0, 0) + Times(guess2, 9) +
                  Score(0, 0) + guess1 + Score(4, 0) + Winner('1', 10));
    // A dropped word leaves a number already read in place: 999 still has
    // three digits, so the prompt comes again.
    EXPECT_EQ(Run("1234 5678\n999 x 5678\n"), secret1 + secret2 + Times(guess1, 3) + Score(4, 0) + Winner('1', 3));
}

// At a terminal where standard error is shown, each secret prompt the
// program waits at says once that typing is hidden, a prompt asked again
// after a refusal included; a prompt answered by what was typed ahead is not
// waited at and says nothing, nor does a guess, which is shown as typed.
// With standard output elsewhere, the line of the words is ended when input
// ends there.
TEST_F(Duel, AtATerminalEachSecretPromptWaitedAtSaysTypingIsHidden)
{
    const std::string hint = "(typing is hidden)";
    const struct {
        const char *what;
        bool output_on_terminal;
        std::vector<std::pair<std::string, std::string>> steps; // typed, then what the screen shows next
        std::string at_end; // shown once input ends
    } cases[] = {
        {"each prompt waited at",
         true,
         {{"", secret1 + hint},
          {"abc\n", "\r\nduel: the secret typed is not a number\r\n" + secret1 + hint},
          {"1234\n", "\r\n" + secret2 + hint},
          {"5678\n", "\r\n" + guess1},
          {"5678\n", "5678\r\nDamage: 4\r\nTarget Shooting: 0\r\n\r\nThe winner is \"Player 1\" with 1 guesses!\r\n"}},
         ""},
        {"the second secret typed ahead", true, {{"", secret1 + hint}, {"1234 5678\n", "\r\n" + secret2 + guess1}},
         "\r\n"},
        {"standard output elsewhere", false, {{"", hint}}, "\r\n"},
    };
    for (const auto &c : cases) {
        testing_support::TerminalOptions options;
        options.output_on_terminal = c.output_on_terminal;
        options.error_on_terminal = true;
        testing_support::TerminalSession duel(DUEL_PATH, dir_.path(), options);
        std::string screen;
        for (const auto &[typed, shown] : c.steps) {
            duel.Type(typed);
            screen += shown;
            ASSERT_TRUE(duel.WaitForScreen(screen)) << c.what << ", after " << testing::PrintToString(typed) << ":\n"
                                                    << testing::PrintToString(duel.screen());
        }
        duel.TypeEndOfInput();
        EXPECT_EQ(duel.Finish(), 0) << c.what;
        EXPECT_EQ(duel.screen(), screen + c.at_end) << c.what;
    }
}

// When input ends at any prompt the program stops there with status 0 and
// prints nothing more.
TEST_F(Duel, EndOfInputStopsAtThePrompt)
{
    const struct {
        const char *input;
        std::string out;
    } cases[] = {
        {"", secret1},
        {"\n  \n", secret1},
        {"123", Times(secret1, 2)},
        {"zz", Times(secret1, 2)},
        {"1234\n", secret1 + secret2},
        {"1234 1123", secret1 + Times(secret2, 2)},
        {"1234 5678\n", secret1 + secret2 + guess1},
        {"1234 5678 99 abc", secret1 + secret2 + Times(guess1, 3)},
        {"1234 5678 9999\n", secret1 + secret2 + guess1 + Score(0, 0) + guess2},
        {"1234 5678 9999 1", secret1 + secret2 + guess1 + Score(0, 0) + Times(guess2, 2)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Run(c.input), c.out) << "input '" << c.input << "'";
}

// The count is printed as a signed 16-bit number: the 32768th ask of Player 1
// shows as -32768.
TEST_F(Duel, GuessCountPrintsAsSigned16Bit)
{
    const std::string out = Run("1234 5678\n" + Times("1\n", 32767) + "5678\n");
    EXPECT_EQ(out, secret1 + secret2 + Times(guess1, 32768) + Score(4, 0) + Winner('1', -32768));
}

} // namespace

/*
 * Exercises the console functions by feeding them known input and comparing what they return,
 * print and report. Input comes from a text or a pipe, and output goes to a string, a capture or a
 * pipe. The input, output, program name and interactive flag are shared by the whole process and
 * outlast a test, so tests set what they depend on before reading or writing. Where a test
 * attaches its own string or descriptors, it detaches them before they go away, and the
 * interactive flag is left off.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console.h"

namespace {

using console::Number;

// ReadWord skips leading blanks and leaves the blank that ended the word unread. After "def" the
// newline is therefore still waiting, and the next ReadLine returns just "\n".
TEST(Console, WordsAndLinesShareOneInput)
{
    console::UseInputText("  abc\tdef\nline two\nlast");
    char word[16];
    ASSERT_TRUE(console::ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "abc");
    ASSERT_TRUE(console::ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "def");
    char line[32];
    ASSERT_TRUE(console::ReadLine(line, sizeof line)); // what is left of the word's line
    EXPECT_STREQ(line, "\n");
    ASSERT_TRUE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "line two\n");
    ASSERT_TRUE(console::ReadLine(line, sizeof line)); // the last line has no newline
    EXPECT_STREQ(line, "last");
    // The read of "last" ran into the end but returned text, so the end is not reported yet. It
    // takes a read that finds nothing to turn EndOfInput true.
    EXPECT_FALSE(console::EndOfInput());
    EXPECT_FALSE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "last"); // left as it was
    EXPECT_TRUE(console::EndOfInput());
}

TEST(Console, ALongWordKeepsWhatFitsAndDropsTheRest)
{
    console::UseInputText("abcdefgh ij");
    // Four bytes hold three characters and the terminator, so "abc" is kept. The dropped "defgh"
    // must not come back as the next word, which is "ij".
    char word[4] = "zzz";
    ASSERT_TRUE(console::ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "abc");
    ASSERT_TRUE(console::ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "ij");
    EXPECT_FALSE(console::EndOfInput()); // the last word ended at the end of input, but was whole
    EXPECT_FALSE(console::ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "ij");
    EXPECT_TRUE(console::EndOfInput());
}

TEST(Console, ALongLineIsCutAndItsRestReadNext)
{
    console::UseInputText("abcdef\n");
    // Unlike a long word, a long line loses nothing: "abc" and "def" each fill the three usable
    // bytes, and the newline, which no longer fits, comes alone in a third read.
    char line[4];
    ASSERT_TRUE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "abc");
    ASSERT_TRUE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "def");
    ASSERT_TRUE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "\n");
}

// With room for the terminator alone, a line read takes nothing from the
// input and writes only the terminator; with none at all it writes nothing.
TEST(Console, ALineReadWithRoomForOneByteTakesNothing)
{
    console::UseInputText("ab\n");
    char guarded[4] = {'#', '#', '#', '#'};
    EXPECT_TRUE(console::ReadLine(guarded + 1, 1));
    // The explicit length of 4 is needed because the expected bytes contain a terminator. The
    // untouched '#' on either side of it shows that nothing was written outside the one byte
    // offered.
    EXPECT_EQ(std::string(guarded, 4), std::string("#\0##", 4));
    EXPECT_TRUE(console::ReadLine(guarded + 1, 0));
    EXPECT_EQ(std::string(guarded, 4), std::string("#\0##", 4));
    EXPECT_FALSE(console::EndOfInput());
    char line[8];
    ASSERT_TRUE(console::ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "ab\n");
}

// Text written at once, larger than the output buffer (64 KiB) or just
// fitting it, after some already buffered: standard output gets every byte
// in order.
TEST(Console, AWriteLargerThanTheBufferArrivesWholeAndInOrder)
{
    // With the 7 bytes of "before " already waiting, even the smallest text overflows the buffer:
    // 65535 + 7 = 65542, against 65536. The other sizes fill it exactly, exceed it by one, and
    // exceed it several times over.
    for (const std::size_t size : {65535u, 65536u, 65537u, 200000u}) {
        std::string text(size, '\0');
        // The pattern repeats every 23 characters, which does not divide 65536 (the remainder is
        // 9), so a block repeated or displaced by a whole buffer would not match.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 23);
        testing::internal::CaptureStdout();
        console::Write("before ");
        console::Write(text);
        console::WriteChar('!');
        // Bytes still buffered when the capture ends would be missing from it and turn up in later
        // output.
        console::Flush();
        const std::string written = testing::internal::GetCapturedStdout();
        // The 8 is the 7 bytes of "before " and the final '!'.
        EXPECT_EQ(written.size(), size + 8) << size;
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 200000 characters
        // twice.
        EXPECT_TRUE(written == "before " + text + "!") << size;
    }
}

// A prompt of any length, one byte included, reaches standard output
// before the read that waits for its answer, on an input that blocks and on
// one left non-blocking. Standard output is a pipe here, read by a person
// who types the answer once the prompt has arrived, or after two seconds
// without it.
TEST(Console, APromptIsWrittenOutBeforeTheReadThatWaits)
{
    for (const bool non_blocking : {false, true}) {
        for (const std::size_t length : {1u, 2u, 300u}) {
            const std::string what = std::to_string(length) + (non_blocking ? " bytes, non-blocking" : " bytes");
            int input[2], output[2];
            ASSERT_EQ(::pipe(input), 0);
            ASSERT_EQ(::pipe(output), 0);
            if (non_blocking) {
                ASSERT_EQ(::fcntl(input[0], F_SETFL, O_NONBLOCK), 0);
            }
            // Text that stdio still holds must leave before descriptor 1 becomes the pipe, or it
            // would be counted as part of the prompt.
            std::fflush(stdout);
            const int saved_out = ::dup(1);
            ASSERT_GE(saved_out, 0);
            ASSERT_EQ(::dup2(output[1], 1), 1);
            const std::string prompt(length, '?');
            // Filled by the thread and read here only after join, so it needs no lock.
            std::string seen;
            std::thread person([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                // A pipe may deliver the prompt in pieces, so reading goes on until its full
                // length has arrived. The deadline is fixed, so each pass waits only for the time
                // left.
                while (seen.size() < prompt.size()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    pollfd p{output[0], POLLIN, 0};
                    // The remaining time is tested first because a negative timeout would make
                    // poll wait forever.
                    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                        break;
                    char chunk[512];
                    const ssize_t got = ::read(output[0], chunk, sizeof chunk);
                    if (got <= 0)
                        break;
                    seen.append(chunk, static_cast<std::size_t>(got));
                }
                (void)::write(input[1], "42\n", 3);
            });
            console::UseInput(input[0]);
            console::Write(prompt);
            long long value = 0;
            // No Flush comes between the prompt and this read, so the read itself has to push the
            // prompt out. The answer is typed even after a timeout, so a missing prompt shows as a
            // failed comparison and not as a hang.
            const Number got = console::ReadNumber(0, 100, &value);
            person.join();
            console::Flush(); // a prompt left behind goes to the pipe, not to the test's output
            ::dup2(saved_out, 1);
            for (const int fd : {saved_out, input[0], input[1], output[0], output[1]})
                ::close(fd);
            // The pipe's descriptors are closed by now, so the input must not keep pointing at one
            // of them.
            console::UseInput(0);
            // The checks wait until descriptor 1 is restored, so that failure messages do not
            // disappear into the pipe.
            EXPECT_EQ(seen, prompt) << what;
            EXPECT_EQ(got, Number::ok) << what;
            EXPECT_EQ(value, 42) << what;
        }
    }
}

TEST(Console, NumbersAreWholeDecimalWordsWithinTheirRange)
{
    struct Case {
        const char *word;
        long long min, max;
        Number expected;
        long long value;
    };
    // A sign is refused where the minimum is 0, even for "+5", whose value would fit, and accepted
    // where the range starts below 0. Length does not decide: 26 nines are refused without
    // wrapping round, while 27 zeros before 42 are fine. Blank input is the end, not an invalid
    // number.
    const Case cases[] = {
        {"12", 0, 65535, Number::ok, 12},
        {"007", 0, 65535, Number::ok, 7},
        {"65535", 0, 65535, Number::ok, 65535},
        {"65536", 0, 65535, Number::invalid, 0},
        {"-5", 0, 65535, Number::invalid, 0},
        {"+5", 0, 65535, Number::invalid, 0},
        {"-5", -10, 10, Number::ok, -5},
        {"+5", -10, 10, Number::ok, 5},
        {"-2147483648", -2147483648LL, 2147483647, Number::ok, -2147483648LL},
        {"2147483648", -2147483648LL, 2147483647, Number::invalid, 0},
        {"99999999999999999999999999", -2147483648LL, 2147483647, Number::invalid, 0},
        {"00000000000000000000000000042", 0, 65535, Number::ok, 42},
        {"12a", 0, 65535, Number::invalid, 0},
        {"1e3", 0, 65535, Number::invalid, 0},
        {"0x10", 0, 65535, Number::invalid, 0},
        {"-", -10, 10, Number::invalid, 0},
        {"+-1", -10, 10, Number::invalid, 0},
        {"1-", -10, 10, Number::invalid, 0},
        {"", 0, 65535, Number::end, 0},
        {"   \n\t", 0, 65535, Number::end, 0},
    };
    for (const Case &c : cases) {
        console::UseInputText(c.word);
        // No case expects -99, so finding it afterwards proves that a refused or absent number
        // left the variable alone. The 0 in those rows is never compared.
        long long value = -99;
        EXPECT_EQ(console::ReadNumber(c.min, c.max, &value), c.expected) << "'" << c.word << "'";
        EXPECT_EQ(value, c.expected == Number::ok ? c.value : -99) << "'" << c.word << "'";
    }
}

TEST(Console, AskNumberRepeatsThePromptUntilAnswered)
{
    std::string printed;
    console::UseOutput(&printed);
    // "x" is no number and 70000 is above 65535, so 42 is reached at the third prompt. The 7 stays
    // for the second call, and the third call prompts once, meets the end and gives up.
    console::UseInputText("x 70000 42 7");
    long long value = 0;
    EXPECT_TRUE(console::AskNumber("? ", 0, 65535, &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(printed, "? ? ? ");
    EXPECT_TRUE(console::AskNumber("? ", 0, 65535, &value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(console::AskNumber("! ", 0, 65535, &value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(printed, "? ? ? ? ! ");
    // The output must let go of the local string before that goes out of scope.
    console::UseOutput(nullptr);
}

// Each refused answer is quoted, cut after 40 characters, with the range it
// must be in; an answer taken and the end of input say nothing.
TEST(Console, AskNumberNamesEachRefusedAnswerWhenInteractive)
{
    // One character more than is quoted, so the notice shows 40 sevens followed by "...".
    const std::string long_word(41, '7');
    console::SetProgramName("prog");
    for (const bool interactive : {true, false}) {
        console::SetInteractive(interactive);
        std::string printed;
        console::UseOutput(&printed);
        // Three refusals and the accepted 42 make four prompts; the second call adds a fifth
        // before it finds the end. The prompts are the same whether interactive or not, and only
        // the notices differ.
        console::UseInputText("x -1 " + long_word + " 42");
        long long value = 0;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(console::AskNumber("? ", 0, 100, &value));
        EXPECT_FALSE(console::AskNumber("? ", 0, 100, &value));
        const std::string notices = testing::internal::GetCapturedStderr();
        console::UseOutput(nullptr);
        EXPECT_EQ(value, 42);
        EXPECT_EQ(printed, "? ? ? ? ? ");
        if (interactive) {
            // The second call found no word, so the last one is still the accepted answer.
            EXPECT_EQ(console::LastWord(), "42");
        }
        EXPECT_EQ(notices, !interactive ? ""
                                        : "prog: 'x' is not a number from 0 to 100\n"
                                          "prog: '-1' is not a number from 0 to 100\n"
                                          "prog: '" + std::string(40, '7') + "...' is not a number from 0 to 100\n")
            << "interactive " << interactive;
    }
    console::SetInteractive(false);
}

TEST(Console, NoticesReachStandardErrorOnlyWhenInteractive)
{
    console::SetProgramName("prog");
    console::SetInteractive(false);
    testing::internal::CaptureStderr();
    console::Notice("unheard");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    console::SetInteractive(true);
    // Fetching the captured text ended the first capture, so the interactive half needs a new one.
    // Notice itself adds the program name in front and the newline behind.
    testing::internal::CaptureStderr();
    console::Notice("'x' is not a command");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: 'x' is not a command\n");
    console::SetInteractive(false);
}

} // namespace

// What the harnesses share: reporting a finding, running a program's loop
// in-process on given bytes, and reading a model's input word by word the
// way the console reads it. The models keep their own reading rather than
// calling the console, so that a fault there cannot hide in both.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"

namespace fuzz_support {

[[noreturn]] inline void Fail(const char *harness, const char *why)
{
    std::fprintf(stderr, "%s: %s\n", harness, why);
    std::abort();
}

// What run() printed with `input` as its whole standard input; a finding
// when it does not end with status 0.
template <class Run>
std::string RunOn(const char *harness, std::string_view input, Run run)
{
    std::string out;
    console::UseOutput(&out);
    console::UseInputText(input);
    if (run() != 0)
        Fail(harness, "exit status not 0");
    console::UseOutput(nullptr);
    return out;
}

// A model's input, read a white-space-delimited word at a time.
struct ModelInput {
    std::string_view input;
    std::size_t next = 0;

    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // The next word; false at the end of input.
    bool Word(std::string_view *word)
    {
        while (next < input.size() && IsSpace(input[next]))
            ++next;
        if (next == input.size())
            return false;
        const std::size_t start = next;
        while (next < input.size() && !IsSpace(input[next]))
            ++next;
        *word = input.substr(start, next - start);
        return true;
    }
    // A word of digits alone whose value is from 0 to 65535.
    static bool AsAnswer(std::string_view word, long *value)
    {
        long number = 0;
        for (const char c : word) {
            if (c < '0' || c > '9')
                return false;
            if (number <= 65535)
                number = number * 10 + (c - '0');
        }
        if (word.empty() || number > 65535)
            return false;
        *value = number;
        return true;
    }
};

} // namespace fuzz_support

#endif

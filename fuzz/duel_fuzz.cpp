// The digit duel fed arbitrary bytes as its input: it must run clean under
// the sanitizers and print exactly what a small model of the duel kept here
// prints for the same input. The model reads answers by the duel's rules
// (a word that is not a number from 0 to 65535 is dropped and the prompt
// comes again; the end of input ends the run) and scores digit by digit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "duel.h"
#include "fuzz_support.h"

namespace {

[[noreturn]] void Fail(const char *why)
{
    fuzz_support::Fail("duel_fuzz", why);
}

struct Model : fuzz_support::ModelInput {
    std::string out;

    // The next word as a number from 0 to 65535 into *value, which a word
    // that is none leaves alone; false at the end of input.
    bool Answer(unsigned *value)
    {
        std::string_view word;
        if (!Word(&word))
            return false;
        long number = 0;
        if (AsAnswer(word, &number))
            *value = static_cast<unsigned>(number);
        return true;
    }
    static bool FourDigits(unsigned n) { return n >= 1000 && n <= 9999; }
    static unsigned Digit(unsigned n, int place)
    {
        for (int i = 0; i < place; ++i)
            n /= 10;
        return n % 10;
    }
    static bool ValidSecret(unsigned n)
    {
        if (!FourDigits(n))
            return false;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (Digit(n, i) == Digit(n, j))
                    return false;
        return true;
    }
    bool AskSecret(std::string_view prompt, unsigned *secret)
    {
        while (!ValidSecret(*secret)) {
            out += prompt;
            if (!Answer(secret))
                return false;
        }
        return true;
    }
    void Run()
    {
        unsigned secret[2] = {0, 0};
        if (!AskSecret("Player 1 : : Enter number with foreign digits and 4 digits: ", &secret[0]) ||
            !AskSecret("Player 2 : : Enter number with foreign digits and 4 digits: ", &secret[1]))
            return;
        unsigned asks = 0; // of Player 1, repeats included
        for (int player = 0;; player = 1 - player) {
            unsigned guess = 0;
            while (!FourDigits(guess)) {
                out += player == 0 ? "Player 1 : : Enter your guess: " : "Player 2 : : Enter your guess: ";
                if (player == 0)
                    ++asks;
                if (!Answer(&guess))
                    return;
            }
            const unsigned target = secret[1 - player];
            int damage = 0, found = 0;
            for (int i = 0; i < 4; ++i) {
                damage += Digit(guess, i) == Digit(target, i);
                for (int j = 0; j < 4; ++j)
                    found += i != j && Digit(guess, i) == Digit(target, j);
            }
            out += "Damage: " + std::to_string(damage) + "\nTarget Shooting: " + std::to_string(found) +
                   "\n\n";
            if (damage == 4) {
                // The count as a signed 16-bit number.
                const int wrapped = static_cast<int>(asks % 65536);
                const int shown = wrapped < 32768 ? wrapped : wrapped - 65536;
                out += std::string("The winner is \"Player ") + (player == 0 ? '1' : '2') + "\" with " +
                       std::to_string(shown) + " guesses!\n";
                return;
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string out = fuzz_support::RunOn("duel_fuzz", input, RunDuel);

    Model model;
    model.input = input;
    model.Run();
    if (out != model.out)
        Fail("output differs from the model's");
    return 0;
}

// The duel's loop. The game state is a handful of 16-bit unsigned numbers;
// every digit test and score comes from the digit routines of Lib.
#include "duel.h"

#include <string>

#include "Lib.h"
#include "console.h"

namespace {

// A secret has exactly four digits, all different; a leading zero cannot be
// typed, as the answer is read as a number.
bool IsValidSecret(unsigned short number)
{
    return CountDigits(number) == 4 && ForeignDigits(number) == 1;
}

bool IsValidGuess(unsigned short number)
{
    return CountDigits(number) == 4;
}

// Tells a person at the terminal why the word just read was refused:
// `number` is what it was read as, or nullptr when it was no number from 0
// to 65535. A leading 0 is lost in the reading, so it is named as the reason.
// A secret is typed unseen, and a notice quoting it would show it to the
// other player: a refused secret gets the reason alone.
void ExplainRefusal(const unsigned short *number, bool secret)
{
    if (!console::Interactive())
        return;
    const std::string word = console::LastWord();
    const bool digits_only = word.find_first_not_of("0123456789") == std::string::npos;
    std::string reason;
    if (!digits_only)
        reason = "is not a number";
    else if (word.size() > 1 && word[0] == '0')
        reason = "begins with 0; the first of the four digits cannot be 0";
    else if (number == nullptr || CountDigits(*number) != 4)
        reason = "is not four digits";
    else
        reason = "repeats a digit; the four digits of a secret must all differ";
    console::Notice((secret ? std::string("the secret typed") : console::Quoted(word)) + " " + reason);
}

// Reads the answer to the prompt just printed into *into. A word that is not
// a number from 0 to 65535 leaves *into as it was, so the caller's loop asks
// again; at a terminal each answer that `accepted` refuses is explained.
// False when input has ended.
bool ReadAnswer(unsigned short *into, bool (*accepted)(unsigned short), bool secret)
{
    long long value = 0;
    switch (console::ReadNumber(0, 65535, &value)) {
    case console::Number::ok:
        *into = static_cast<unsigned short>(value);
        if (!accepted(*into))
            ExplainRefusal(into, secret);
        return true;
    case console::Number::invalid:
        ExplainRefusal(nullptr, secret);
        return true;
    case console::Number::end:
        return false;
    }
    return false;
}

// Asks `prompt` until *secret holds a valid secret; false when input ends
// first. The secret starts at 0, which has no digits, so the prompt is
// always printed at least once.
bool AskSecret(const char *prompt, unsigned short *secret)
{
    while (!IsValidSecret(*secret)) {
        console::Write(prompt);
        if (!ReadAnswer(secret, IsValidSecret, true))
            return false;
    }
    return true;
}

} // namespace

int RunDuel()
{
    unsigned short player1_number = 0;
    unsigned short player2_number = 0;
    unsigned short guessing_amount = 0;

    {
        // Each player types a secret at the keyboard they share: it is not
        // shown on the terminal.
        const console::HiddenInput hidden;
        if (!AskSecret("Player 1 : : Enter number with foreign digits and 4 digits: ", &player1_number))
            return 0;
        if (!AskSecret("Player 2 : : Enter number with foreign digits and 4 digits: ", &player2_number))
            return 0;
    }

    unsigned short is_player1 = 1;
    unsigned short damage = 0;
    unsigned short projectiles = 0;
    unsigned short guess_number = 0;

    while (Equality(damage, 4) == 0) {
        damage = 0;
        projectiles = 0;

        // guess_number is 0 at the start of every turn, so each turn asks at
        // least once. Every ask of Player 1 counts, repeats included.
        while (CountDigits(guess_number) != 4) {
            console::Write("Player ");
            if (is_player1 != 0) {
                console::WriteChar('1');
                ++guessing_amount;
            } else {
                console::WriteChar('2');
            }
            console::Write(" : : Enter your guess: ");
            if (!ReadAnswer(&guess_number, IsValidGuess, false))
                return 0;
        }

        const unsigned short check_number = is_player1 != 0 ? player2_number : player1_number;
        damage = CountOfIdenticalDigitsInSomeIndex(check_number, guess_number);
        // The secret's digits all differ, so each guess digit pairs with at
        // most one secret digit: the pairs beyond the Damage are the digits
        // found at another place.
        projectiles = static_cast<unsigned short>(CountOfIdenticalDigits(check_number, guess_number) - damage);

        console::Write("Damage: " + std::to_string(damage) + "\nTarget Shooting: " +
                       std::to_string(projectiles) + "\n\n");

        guess_number = 0;
        is_player1 = ChangeBool(is_player1);
    }

    // The turn has already passed to the loser, so is_player1 == 0 means
    // Player 1 made the winning guess. The count is Player 1's asks whoever
    // won, shown as a signed 16-bit number.
    console::Write("The winner is \"Player ");
    console::WriteChar(is_player1 == 0 ? '1' : '2');
    console::Write("\" with " + std::to_string(static_cast<short>(guessing_amount)) + " guesses!\n");
    return 0;
}

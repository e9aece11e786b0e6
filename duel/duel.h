// duel: a two-player number duel at one console. Each player sets a secret
// of four different digits, then the players take turns, Player 1 first,
// guessing the other's secret; each guess is answered with its Damage (right
// digit, right place) and Target Shooting (right digit, wrong place), and the
// first guess with four Damage wins.
#ifndef DUEL_DUEL_H
#define DUEL_DUEL_H

// The whole game, from the secret entry to the winner line, reading answers
// and printing through the console layer. Every answer is a decimal number
// from 0 to 65535; any other word is dropped and the same prompt comes again.
// When input ends at a prompt the game stops there with nothing more
// printed. Returns the exit status, 0.
int RunDuel();

#endif

/* create_waits PROGRAM COUNT FIRST_ID: runs PROGRAM (alienbase) in the
 * working directory as a session fed one create at a time, each sent once
 * the answer to the one before has come (the next prompt), 20 ms apart, and
 * prints how many were answered, the longest and the mean time from sending
 * a create to its answer in milliseconds. The program's standard error is
 * this program's: a create that gave up says so there. No create is sent
 * after the first 30 s, so that a program whose creates give up after a
 * wait of their own is measured in bounded time. */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char prompt[] = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";
static const char ask_all[] = "Enter ID: Enter name: Enter star name: Enter age: ";

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Reads the program's output until `total` bytes have come in all, or 30 s
 * pass; 0 then. */
static int ReadUntil(int from, size_t *have, size_t total)
{
    char buffer[65536];
    const double deadline = Now() + 30;
    while (*have < total) {
        const double left = deadline - Now();
        if (left <= 0)
            return 0;
        struct pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        *have += (size_t)got;
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: create_waits PROGRAM COUNT FIRST_ID\n");
        return 2;
    }
    const long count = atol(argv[2]), first = atol(argv[3]);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        return 2;
    signal(SIGPIPE, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        execl(argv[1], argv[1], (char *)NULL);
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    size_t have = 0, expected = strlen(prompt);
    long answered = 0;
    double longest = 0, total = 0;
    const double stop = Now() + 30;
    if (ReadUntil(from_child[0], &have, expected)) {
        for (long i = 0; i < count && Now() < stop; ++i) {
            char line[128];
            const int n = snprintf(line, sizeof line, "create %ld Wri Star %ld\n", first + i, i);
            expected += strlen(ask_all) + strlen(prompt);
            const double sent = Now();
            if (write(to_child[1], line, (size_t)n) != n || !ReadUntil(from_child[0], &have, expected))
                break;
            const double waited = Now() - sent;
            longest = waited > longest ? waited : longest;
            total += waited;
            ++answered;
            usleep(20000);
        }
    }
    if (write(to_child[1], "exit\n", 5) != 5) {
        /* the program ended first: its status tells */
    }
    close(to_child[1]);
    close(from_child[0]);
    int status = 0;
    waitpid(child, &status, 0);
    printf("%ld %.1f %.1f\n", answered, longest * 1e3, answered > 0 ? total / (double)answered * 1e3 : 0.0);
    return answered == count && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

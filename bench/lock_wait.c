/* Takes the data file's lock (flock, exclusive, blocking) again and again
 * for the given number of seconds while another process works on the
 * register, and prints the longest and the mean wait in milliseconds: how
 * long a session that holds the lock across the commands it has read keeps
 * another process waiting. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 1.0;
    const double end = Now() + seconds;
    double longest = 0, total = 0;
    long waits = 0;
    while (Now() < end) {
        const int fd = open("starship.dat", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const double start = Now();
            if (flock(fd, LOCK_EX) == 0) {
                const double waited = Now() - start;
                longest = waited > longest ? waited : longest;
                total += waited;
                ++waits;
            }
            close(fd);
        }
        usleep(1000);
    }
    printf("%ld %.3f %.3f\n", waits, longest * 1e3, waits > 0 ? total / (double)waits * 1e3 : 0.0);
    return 0;
}

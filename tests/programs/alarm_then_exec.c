/* alarm_then_exec SECONDS PROGRAM [ARGUMENT...]: sets an alarm due in
 * SECONDS and runs PROGRAM in its place. The alarm survives the exec, so
 * the program starts with a timer of its own already running, as one
 * started by a shell's `timeout`-like wrapper does. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: alarm_then_exec SECONDS PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    alarm((unsigned)atoi(argv[1]));
    execv(argv[2], argv + 2);
    perror("alarm_then_exec");
    return 127;
}

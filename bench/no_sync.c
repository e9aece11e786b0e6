/* Loaded with LD_PRELOAD, turns fdatasync and fsync into calls that do
   nothing: the same alienbase run without its syncs, the reference against
   which bench/programs.sh measures what durability costs. */
#include <unistd.h>

int fdatasync(int fd)
{
    (void)fd;
    return 0;
}

int fsync(int fd)
{
    (void)fd;
    return 0;
}

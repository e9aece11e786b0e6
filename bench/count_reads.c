/* Loaded with LD_PRELOAD, counts the program's pread calls and writes the
   count to standard error when it exits: the reads of a run counted without
   a tracer, which would slow each call and so change what the program
   learns of the file system's timestamps. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static unsigned long preads;

typedef ssize_t (*pread_call)(int, void *, size_t, off_t);

static ssize_t Forward(const char *name, int fd, void *buffer, size_t size, off_t offset)
{
    /* ISO C converts no object pointer to a function pointer: the bytes
       are copied instead, as POSIX allows for dlsym's result. */
    void *symbol = dlsym(RTLD_NEXT, name);
    pread_call real;
    memcpy(&real, &symbol, sizeof real);
    ++preads;
    return real(fd, buffer, size, offset);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    return Forward("pread", fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off_t offset)
{
    return Forward("pread64", fd, buffer, size, offset);
}

__attribute__((destructor)) static void Report(void)
{
    fprintf(stderr, "pread calls: %lu\n", preads);
}

/* The least a session of creates can cost: read lines "create ID NAME STAR
   AGE" from standard input and append each record to the data file named
   by the first argument with one write call, the file opened once. No
   search, no lock, no sync: the reference against which bench/programs.sh
   measures alienbase's piped sessions of creates. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void put_le(unsigned char *at, int32_t value)
{
    uint32_t bits = (uint32_t)value;
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(bits >> (8 * i));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: append_reference FILE < commands\n", stderr);
        return 2;
    }
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    char word[256], name[256], star[256];
    int id, age;
    while (scanf("%255s", word) == 1 && word[0] == 'c') {
        if (scanf("%d %255s %255s %d", &id, name, star, &age) != 4)
            break;
        unsigned char record[32] = {0};
        put_le(record, id);
        strncpy((char *)record + 4, name, 7);
        strncpy((char *)record + 12, star, 14);
        put_le(record + 28, age);
        if (write(fd, record, sizeof record) != (ssize_t)sizeof record) {
            perror(argv[1]);
            return 1;
        }
    }
    return close(fd) != 0;
}

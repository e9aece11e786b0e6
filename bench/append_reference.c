/* The plain way to store a session of creates: read each line
 * "create ID NAME STAR AGE" of standard input and append its 32-byte record
 * to starship.dat with one write each, checking nothing. The benchmark
 * script measures alienbase's piped sessions of creates against it. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void put_le(unsigned char *at, int value)
{
    uint32_t bits = (uint32_t)value;
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(bits >> (8 * i));
}

/* The length of text, at most limit. */
static size_t length_within(const char *text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

int main(void)
{
    int fd = open("starship.dat", O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0) {
        perror("starship.dat");
        return 1;
    }
    int id, age;
    char name[256], star_name[256];
    while (scanf(" create %d %255s %255s %d", &id, name, star_name, &age) == 4) {
        unsigned char record[32] = {0};
        put_le(record, id);
        memcpy(record + 4, name, length_within(name, 7));
        memcpy(record + 12, star_name, length_within(star_name, 14));
        put_le(record + 28, age);
        if (write(fd, record, sizeof record) != (ssize_t)sizeof record) {
            perror("starship.dat");
            return 1;
        }
    }
    return close(fd) == 0 ? 0 : 1;
}

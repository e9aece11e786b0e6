/* The plain way to list a register: read record by record through a
 * default-buffered stream and print each with printf. The benchmark script
 * compares alienbase's listing against it. */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "starship.dat";
    FILE *fp = fopen(name, "rb");
    unsigned char record[32];
    if (fp == NULL) {
        perror(name);
        return 1;
    }
    while (fread(record, 32, 1, fp) == 1) {
        int id, age;
        char alien_name[9], star_name[16];
        memcpy(&id, record, 4);
        memcpy(alien_name, record + 4, 8);
        alien_name[8] = '\0';
        memcpy(star_name, record + 12, 15);
        star_name[15] = '\0';
        memcpy(&age, record + 28, 4);
        if (id == 0)
            break;
        printf("ID : %d\nName : %s\nStar Name : %s\nAlien age : %d\n\n", id, alien_name, star_name, age);
    }
    fclose(fp);
    return 0;
}

/* The string queries called from C on texts that cannot be written: string
 * literals, and copies at the very end of read-only pages followed by a page
 * that cannot be read. A write into a text, or a read past its terminator,
 * kills the program; a wrong answer is printed and fails it. */
#define _DEFAULT_SOURCE
#include "Lib.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static int failures = 0;

static void Check(int ok, const char *what, const char *a, const char *b)
{
    if (!ok) {
        printf("wrong: %s on '%s' and '%s'\n", what, a, b);
        ++failures;
    }
}

/* A copy of text ending, terminator included, at the last byte of a page
 * that is then made read-only; the page after it is made unreadable. */
static char *ReadOnlyCopy(const char *text)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = strlen(text) + 1;
    const size_t pages = (size + page - 1) / page * page;
    char *map = mmap(NULL, pages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    char *copy;
    if (map == MAP_FAILED) {
        perror("mmap");
        return NULL;
    }
    copy = map + pages - size;
    memcpy(copy, text, size);
    if (mprotect(map, pages, PROT_READ) != 0 || mprotect(map + pages, page, PROT_NONE) != 0) {
        perror("mprotect");
        return NULL;
    }
    return copy;
}

struct SearchCase {
    const char *a;
    const char *b;
    unsigned short in;
    long index;
    unsigned int count;
};

int main(void)
{
    static const struct SearchCase cases[] = {
        {"hello world", "world", 1, 6, 1},
        {"aaaa", "aa", 1, 0, 3},
        {"hello", "xy", 0, 3, 0},
        {"ab", "abc", 0, 0, 0},
        {"xxab", "abc", 0, 1, 0},
        {"", "a", 0, 0, 0},
        {"hello", "", 1, 0, 6},
    };
    size_t i;
    char *a;
    char *b;

    /* A literal is read-only memory: one write into it is a crash. */
    Check(StringBInStringA("hello world", "world") == 1, "StringBInStringA", "hello world", "world");
    Check(IndexStringBInStringA("hello world", "o w") != NULL, "IndexStringBInStringA", "hello world", "o w");
    Check(CountStringBInStringA("hello world", "o") == 2, "CountStringBInStringA", "hello world", "o");

    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct SearchCase *c = &cases[i];
        a = ReadOnlyCopy(c->a);
        b = ReadOnlyCopy(c->b);
        if (a == NULL || b == NULL)
            return 1;
        Check(StringBInStringA(a, b) == c->in, "StringBInStringA", c->a, c->b);
        Check(IndexStringBInStringA(a, b) - a == c->index, "IndexStringBInStringA", c->a, c->b);
        Check(CountStringBInStringA(a, b) == c->count, "CountStringBInStringA", c->a, c->b);
    }

    a = ReadOnlyCopy("banana(x)");
    b = ReadOnlyCopy("banana");
    if (a == NULL || b == NULL)
        return 1;
    Check(CharInString(a, 'n') == 1 && CharInString(a, 'z') == 0, "CharInString", a, "n, z");
    Check(IndexCharInPointers(a, a + 8, ')') == a + 8, "IndexCharInPointers", a, ")");
    Check(CountCharInString(a, a + 1) == 3, "CountCharInString", a, "a");
    Check(MaxCountCharInString(a) == 3, "MaxCountCharInString", a, "");
    Check(ValidParenthesesTemplate(a) == 1, "ValidParenthesesTemplate", a, "");
    Check(StringLenght(a) == 9 && LastCharOfString(a) == a + 9, "StringLenght, LastCharOfString", a, "");
    Check(StringCompare(b, a) == 1 && StringCompare(a, b) == 0, "StringCompare", a, b);
    Check(CharToNumber(a + 7) == 72, "CharToNumber", a, "x");

    if (failures != 0)
        return 1;
    return 0;
}

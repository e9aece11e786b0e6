#include <Lib.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    const char *text = "a stack, a search and a date";
    int date = 25122019; /* 25 December 2019 */
    int days, i;
    unsigned int items;
    Data_Type cell;
    stack sk;

    if (strcmp(LibVersion(), LIB_VERSION_STRING) != 0)
        fprintf(stderr, "compiled with Lib %s, running with %s\n",
                LIB_VERSION_STRING, LibVersion());

    /* A stack of the squares 1 to 16; the stack owns its cells. */
    InitStack(&sk);
    for (i = 1; i <= 4; ++i) {
        cell.int_ = i * i;
        PushStack(&sk, cell);
    }
    items = ItemsStack(&sk);
    printf("%u items, their sum %d\n", items, SumStack(&sk));
    printf("top %d\n", PopStack(&sk).int_);
    EmptyStack(&sk); /* releases the cells */

    /* A search in a read-only text. */
    printf("\"search\" occurs: %hu, \"a\" %u times\n",
           StringBInStringA(text, "search"),
           CountStringBInStringA(text, "a"));

    /* A date of 30-day months. */
    ChangeDateToDays(&date, &days);
    printf("day %d\n", days);
    return 0;
}

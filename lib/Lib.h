/*
 * Lib: loop arithmetic, digits, calendar, bits, NUL-terminated strings and
 * containers of 8-byte cells. Stateless free functions, usable from C (C99 or
 * later) and C++.
 *
 * Conventions shared by every family:
 *  - Truth values are unsigned short, 1 for true and 0 for false.
 *  - Integer division truncates toward zero; a remainder has the sign of the
 *    dividend, so the digits of a negative number come out negative.
 *  - No routine reports an error. What each expects of its caller is said
 *    with its declaration; where a routine is given something outside that,
 *    the same text says what it does then.
 *  - String routines work in the caller's buffers and never allocate.
 *    Containers own their cell arrays and nodes until their own removal
 *    operations release them.
 *
 * The names StringLenght, GetLoactionList, ConvertBaseToDeciaml and
 * NumBBiggerThenNumA are spelt as the library has always spelt them; callers
 * rely on them, so they stay. The types string, stack, queue and byte and the
 * routine Sum are global names: in C++ they clash with std::string,
 * std::stack, std::queue and std::byte under "using namespace std", and in
 * either language with a caller's own names spelt the same. Beside Lib.h,
 * do not write "using namespace std"; write std::string and the others in
 * full, and give your own types and routines other names (or keep them in a
 * namespace of your own).
 *
 * On 32-bit x86 Lib needs a processor with SSE2, where it computes its reals:
 * the x87 unit's 80 bits would round them differently from other targets.
 *
 * Threads: no routine keeps static data that it changes, so several threads
 * may call any routines at the same time on separate objects (texts, numbers,
 * containers). Several threads may also read one object at the same time
 * through routines whose pointer to it is const; while one thread changes an
 * object, no other may touch it. PrintVector and PrintMatrix write to
 * standard output one element at a time, so that the output of two threads
 * printing at once may interleave.
 */
#ifndef LIB_LIB_H
#define LIB_LIB_H

#include "LibVersion.h"

/* What a caller's compiler learns of each routine, and checks at the call:
 * LIB_NOEXCEPT, that it throws nothing (C++11 and later); LIB_NONNULL, which
 * of its pointers must not be null; LIB_READS and LIB_WRITES, that it only
 * reads, or only writes, the object a pointer designates (LIB_READS_N: an
 * array of as many elements as a size parameter gives); LIB_READS_WRITES,
 * that it reads and writes it. The last ones are GCC's and Clang's attributes,
 * given only where the compiler has them; other compilers see nothing of them.
 * LIB_CONST_IN_C is const in C only: in C++ the routines that give back a
 * position inside their argument keep their writable forms, beside read-only
 * overloads, as <cstring> does. */
#if defined __cplusplus && (__cplusplus >= 201103L || (defined _MSVC_LANG && _MSVC_LANG >= 201103L))
#define LIB_NOEXCEPT noexcept
#else
#define LIB_NOEXCEPT
#endif
#if defined __GNUC__
#define LIB_NONNULL(positions) __attribute__((__nonnull__ positions))
#if defined __has_attribute
#if __has_attribute(__access__)
#define LIB_READS(position) __attribute__((__access__(__read_only__, position)))
#define LIB_READS_N(position, size) __attribute__((__access__(__read_only__, position, size)))
#define LIB_WRITES(position) __attribute__((__access__(__write_only__, position)))
#define LIB_READS_WRITES(position) __attribute__((__access__(__read_write__, position)))
#endif
#endif
#else
#define LIB_NONNULL(positions)
#endif
#ifndef LIB_READS
#define LIB_READS(position)
#define LIB_READS_N(position, size)
#define LIB_WRITES(position)
#define LIB_READS_WRITES(position)
#endif
#ifdef __cplusplus
#define LIB_CONST_IN_C
#else
#define LIB_CONST_IN_C const
#endif

/* What this header declares is the library's interface; everything else in
 * the shared library stays hidden. */
#if defined __GNUC__
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared types ------------------------------------------------------ */

/* A text buffer: at most 255 characters and their NUL terminator. */
typedef char string[256];

/* An unsigned 8-bit value. */
typedef unsigned char byte;

/* The 8-byte cell of every container; stored, copied and returned whole. */
typedef union Data_Type {
    int int_;
    char char_;
    double double_;
    void *pointer;
} Data_Type;

/* One alien of the register: 32 bytes, the layout of one record of the data
 * file (id at 0, name at 4, star_name at 12, one byte of padding at 27, age
 * at 28; the file's integers are little-endian). */
typedef struct alien {
    int id;
    char name[8];       /* at most 7 characters and a NUL */
    char star_name[15]; /* at most 14 characters and a NUL */
    int age;
} alien;

/* ---- Digit comparison and counting ------------------------------------- */

/* 1 when number1 equals number2, exact for every pair of ints. */
unsigned short Equality(int number1, int number2) LIB_NOEXCEPT;
/* 1 when b > a (strictly), exact for every pair of ints. */
unsigned short NumBBiggerThenNumA(int a, int b) LIB_NOEXCEPT;
/* 1 when bool1 is even (0 gives 1), 0 when it is odd (1 gives 0). */
unsigned short ChangeBool(unsigned short bool1) LIB_NOEXCEPT;
/* Number of decimal digits of num, sign ignored; 0 has none and gives 0. */
unsigned short CountDigits(int num) LIB_NOEXCEPT;
/* How many digits of number equal digit;
 * digits of a negative number are negative, so only 0 can match there. */
unsigned short CountADigitInNumber(int number, unsigned short digit) LIB_NOEXCEPT;
/* The digit at position location (0 = units), negative for a negative number;
 * 0 beyond the last digit. */
short GetDigit(int number, unsigned short location) LIB_NOEXCEPT;
/* How many positions, aligned from the units and walked over the smaller number's digits,
 * hold equal digits. */
unsigned short CountOfIdenticalDigitsInSomeIndex(int number1, int number2) LIB_NOEXCEPT;
/* How many pairs (digit of number1, digit of number2) are equal, whatever their positions;
 * with a negative operand only pairs of zeros count. */
unsigned short CountOfIdenticalDigits(int number1, int number2) LIB_NOEXCEPT;
/* 1 when no digit of number occurs twice;
 * 0 gives 1; in a negative number only a repeated 0 counts. */
unsigned short ForeignDigits(int number) LIB_NOEXCEPT;
/* digit_of_mask written size times (at least once), wrapping modulo 2^32. */
unsigned int CreateMask(unsigned short size, unsigned short digit_of_mask) LIB_NOEXCEPT;
/* At how many positions of array2 the whole of array1 occurs; reads only within the two sizes. */
unsigned int SumOfTimesCharsArray1InCharsArray2(const char *array1, unsigned int array1_size,
                                                const char *array2, unsigned int array2_size)
    LIB_NOEXCEPT LIB_READS_N(3, 4);

/* ---- Loop arithmetic on reals ------------------------------------------ */

/* num (widened to double) raised to pow by |pow| multiplications;
 * Power(x, 0) is 1, Power(0, -n) infinite. */
double Power(float num, short pow) LIB_NOEXCEPT;
/* The root-th root by bisection to about single precision
 * (on [0, 1] below 1, on number scaled by a power of two when the root is below the smallest
 * normal float or 2^128 or more); roots above the largest float are found as doubles, not held
 * at 3.4e38, those below 2^128 within one float step; +infinity as +infinity;
 * odd roots of negatives are negative; NaN for root <= 0, NaN or an even root of a negative. */
double Sqrt(double number, short root) LIB_NOEXCEPT;
/* 1 when no integer from 2 up to the integer square root of number divides it, for every int;
 * numbers below 2 give 1. */
unsigned short PrimeNumber(int number) LIB_NOEXCEPT;
/* The first count_digits digits (9 when more are asked) after the decimal point of num,
 * with num's sign; NaN and infinities give 0. */
int GetRest(double num, unsigned short count_digits) LIB_NOEXCEPT;
/* num's decimal digits read as digits of base, with rest_size mod 10 fractional digits
 * (taken as GetRest takes them, also when num scaled by them leaves the int range);
 * NaN when num's integer part does not fit an int. */
float ConvertBaseToDeciaml(float num, float base, unsigned short rest_size) LIB_NOEXCEPT;
/* number1 + number2. */
double Sum(double number1, double number2) LIB_NOEXCEPT;
/* How many whole times div can be taken away from number while number >= div
 * (0 when number is below div or NaN);
 * NaN where the walk would never end (div <= 0 with number >= div);
 * floor(number / div) once a step stops changing the rest. */
double Divide(double number, double div) LIB_NOEXCEPT;
/* What is left of number after Divide(number, div) subtractions of div
 * (number itself when it is below div or NaN);
 * NaN where the walk would never end (div <= 0 with number >= div);
 * fmod(number, div) once a step stops changing the rest. */
double Module(double number, double div) LIB_NOEXCEPT;
/* number1 added up multiply times; 0 when multiply <= 0. */
int Multiplication(short number1, short multiply) LIB_NOEXCEPT;
/* The smallest count of copies of number, at most INT_MAX, whose sum passes the wholeness test;
 * 0 when none does before the sum leaves 16 bits (pi, 40000.5, infinities, NaN),
 * and for magnitudes below about 2^-31 that float does not round to 0. */
int GetDenominator(double number) LIB_NOEXCEPT;
/* That whole sum, as a 16-bit signed value; 0 when GetDenominator gives 0. */
short GetCounter(double number) LIB_NOEXCEPT;
/* 1 when two different elements of the ascending array add up to sum. */
unsigned short SumInArray(const int *array, unsigned int size, int sum)
    LIB_NOEXCEPT LIB_READS_N(1, 2);

/* ---- Digit rearrangement and digit sums -------------------------------- */

/* 1 when num is even: its lowest bit is clear, so -4 is even and -3 odd. */
unsigned short EvenNumber(int num) LIB_NOEXCEPT;
/* The digits of num in reverse order (120 gives 21, -123 gives -321);
 * beyond the int range it saturates at INT_MAX or INT_MIN. */
int OppositeNumber(int num) LIB_NOEXCEPT;
/* The odd digits of num, in reverse order;
 * beyond the int range it saturates at INT_MAX or INT_MIN. */
int OddDigitsInNumber(int num) LIB_NOEXCEPT;
/* The even digits of num (0 included), in reverse order;
 * beyond the int range it saturates at INT_MAX or INT_MIN. */
int EvenDigitsInNumber(int num) LIB_NOEXCEPT;
/* The number formed by num's even digits plus the number formed by its odd digits,
 * each in num's order, trailing zeros dropped (12345 gives 24 + 135); exact for every int. */
int SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(int num) LIB_NOEXCEPT;
/* Sum of the digits of number scaled by 10^6 and truncated;
 * 0 when the scaled value does not fit an int (or number is NaN). */
int SumOfDigitsNumber(double number) LIB_NOEXCEPT;
/* Sum of the even digits of number scaled by 10^6 and truncated,
 * also when they form a number beyond 2147; 0 when the scaled value does not fit an int. */
int SumEvenDigits(double number) LIB_NOEXCEPT;
/* Sum of the odd digits of number scaled by 10^6 and truncated,
 * also when they form a number beyond 2147; 0 when the scaled value does not fit an int. */
int SumOddDigits(double number) LIB_NOEXCEPT;
/* 1 when the two numbers, scaled by 10^6 and truncated, share a digit;
 * a scaled value that does not fit an int has no digits. */
unsigned short CommonDigitsInTwoNumbers(double number1, double number2) LIB_NOEXCEPT;
/* 1 when digit is a digit of number scaled by 10^6 and truncated
 * (signed: a negative number holds only 0);
 * a scaled value that does not fit an int has no digits. */
unsigned short DigitInNumber(double number, unsigned short digit) LIB_NOEXCEPT;
/* number1 with the digits of number2 written after it (12 and 345 give 12345, 12 and 0 give 12);
 * beyond the int range it saturates at INT_MAX or INT_MIN. */
int ConcatenationNumbers(short number1, short number2) LIB_NOEXCEPT;

/* ---- Calendar arithmetic (30-day months, 12-month years) --------------- */
/* A packed date is day * 10^6 + month * 10000 + year (25 December 2019 is
 * 25122019); a packed duration has the same layout. */

/* *month = *years times 12 in 16 bits; beyond +-2730 years it saturates at 32767 or -32768. */
void ChangeYearsToMonths(const int *years, short *month)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *days = *months times 30. */
void ChangeMonthsToDays(const short *months, int *days)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *months = *days / 30. */
void ChangeDaysToMonths(const int *days, int *months)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *years = *months / 12. */
void ChangeMonthsToYears(const int *months, int *years)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *days = day + 30 * month + 360 * year of the packed date at *date, exact for every int
 * (months kept in 32 bits). */
void ChangeDateToDays(const int *date, int *days)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *date = the packed date (day 0-29, month 0-11, negated when negative) of *days;
 * 10000 years or more run into the month digits. */
void ChangeDaysToDate(const int *days, int *date)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(1) LIB_WRITES(2);
/* *different = the packed duration date1 minus date2; returns the same value. */
int DifferentDates(const int *date1, const int *date2, int *different)
    LIB_NOEXCEPT LIB_NONNULL((1, 2, 3)) LIB_READS(1) LIB_READS(2)
        LIB_WRITES(3);
/* Exchanges the two integers. */
void SwapNumbers(int *ptr_number1, int *ptr_number2)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS_WRITES(1) LIB_READS_WRITES(2);

/* ---- Bits, scaled multiplication and vector printing ------------------- */

/* 1 when b has an even number of one bits. */
unsigned short EvenBits(byte b) LIB_NOEXCEPT;
/* The number of one bits of b, 0 to 8. */
unsigned short CountBits(byte b) LIB_NOEXCEPT;
/* *ptr_result = the product of the two floats taken with three decimals (scaled by float
 * addition), formed exactly in integer units of 10^-6 and summed in doubles;
 * exact also from 2^24 units (about 16.78) on, where repeated float addition would lose units;
 * 0 when either factor is below 0.001 in magnitude (the other not NaN);
 * else NaN when a factor is NaN or its scaled magnitude (first below 2^64, second 2^32)
 * or the product (2^64 units, about 1.8e13) does not fit. */
void Multiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
    LIB_NOEXCEPT LIB_NONNULL((1, 2, 3)) LIB_READS(1) LIB_READS(2)
        LIB_WRITES(3);
/* Prints each element of [ptr_vec, ptr_vec_end) with "%hu, ". */
void PrintVector(const int *ptr_vec, const int *ptr_vec_end) LIB_NOEXCEPT;
/* Prints [ptr_mat, ptr_mat_end) in rows of col elements, each row ended by a newline;
 * a shorter last row as it is; col 0 prints nothing. */
void PrintMatrix(const int *ptr_mat, const int *ptr_mat_end, unsigned short col) LIB_NOEXCEPT;

/* ---- String primitives ------------------------------------------------- */

/* Exchanges the two characters. */
void SwapChars(char *ptr_char1, char *ptr_char2)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS_WRITES(1) LIB_READS_WRITES(2);
/* The position of the string's terminating NUL (the start itself for an empty string). */
char *LastCharOfString(LIB_CONST_IN_C char *start_string) LIB_NOEXCEPT LIB_NONNULL((1));
/* The number of characters before the terminator, as a 16-bit value:
 * modulo 65,536 past 65,535 characters (65,536 give 0). */
unsigned short StringLenght(const char *start_string) LIB_NOEXCEPT LIB_NONNULL((1));
/* 1 when A equals B or is a leading part of B ('pr' against 'print'); an empty A gives 1. */
unsigned short StringCompare(const char *start_stringA_index, const char *start_stringB_index)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Copies the source and its terminator to the destination, which must have room, front to back
 * (a copy toward the buffer's start may overlap). */
void CopyString(char *start_string_index, const char *start_copy_index)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Appends B at A's terminator; A's buffer must have room. */
void LinkingString(char *start_stringA_index, const char *start_stringB_index)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Copies [start, end) to the destination and terminates it;
 * an end not after the start gives an empty string. */
void CutString(const char *start_textA_index, const char *end_textA_index, char *start_textB_index)
    LIB_NOEXCEPT LIB_NONNULL((3));
/* Copies [start, end] (end included) to the destination without a terminator;
 * nothing when end is before start. */
void CopyPointers(char *start_string_index, const char *start_copy_index,
                  const char *end_copy_index) LIB_NOEXCEPT;
/* The character's code (signed 8-bit) minus '0',
 * wrapped to 16 bits: '7' gives 7, 'A' 17, ' ' 65520. */
unsigned short CharToNumber(const char *c) LIB_NOEXCEPT LIB_NONNULL((1)) LIB_READS(1);

/* ---- Character queries ------------------------------------------------- */

/* 1 when c is one of the string's characters or is the NUL. */
unsigned short CharInString(const char *text, char c) LIB_NOEXCEPT LIB_NONNULL((1));
/* The first position in [start_pointer, end_pointer] (both included, NULs ordinary) holding c,
 * else the one after end_pointer; an end before the start examines the start alone. */
char *IndexCharInPointers(LIB_CONST_IN_C char *start_pointer, LIB_CONST_IN_C char *end_pointer,
                          char c)
    LIB_NOEXCEPT LIB_NONNULL((1));
/* How many characters of the string equal *c, as a 16-bit value (modulo 65,536 past 65,535);
 * 0 when *c is the NUL. */
unsigned short CountCharInString(const char *start_string_index, const char *c)
    LIB_NOEXCEPT LIB_NONNULL((1, 2)) LIB_READS(2);
/* How often the string's most frequent character occurs, the true count also past 65,535;
 * 0 for an empty string. */
unsigned int MaxCountCharInString(const char *start_string_index) LIB_NOEXCEPT LIB_NONNULL((1));
/* Reverses the string in place, whole at any length, past 65,535 characters too. */
void ReverseString(char *textA) LIB_NOEXCEPT LIB_NONNULL((1));
/* 1 when the string's parentheses balance; stops at the first ')' that closes nothing;
 * the depth is counted as wide as the text, so a depth past 32,767 neither wraps nor ends
 * the walk. */
unsigned short ValidParenthesesTemplate(const char *text) LIB_NOEXCEPT LIB_NONNULL((1));

/* ---- Substring search and removal -------------------------------------- */
/* The searches only read A and B; the removals write A alone. Linear in A's and B's lengths.
 * B is sought whole and counts are true counts at any length, past 65,535 characters too. */

/* 1 when B occurs in A; an empty B occurs in every A. */
unsigned short StringBInStringA(const char *start_string_a, const char *start_string_b)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* The first occurrence of B in A (A's start for an empty B);
 * without one, the start of A's last window (A's start when A is shorter than B). */
char *IndexStringBInStringA(LIB_CONST_IN_C char *start_string_a, const char *start_string_b)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* The number of positions of A at which B occurs, overlapping ones included;
 * an empty B gives A's length plus one. */
unsigned int CountStringBInStringA(const char *start_string_a, const char *start_string_b)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Removes the first occurrence of B from A;
 * leaves A unchanged when B does not occur or is empty. */
void RemoveStringBFromStringA(char *start_string_a, const char *start_string_b)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Counts B's occurrences first, then removes that many first occurrences one after another;
 * an empty B leaves A unchanged. */
void RemoveAllStringBFromStringA(char *start_stringA_index, const char *start_stringB_index)
    LIB_NOEXCEPT LIB_NONNULL((1, 2));

/* ---- Stack ------------------------------------------------------------- */

/* Items from the bottom (cell 0) to the top (cell items - 1); while items is
 * above 0, values designates a heap array of exactly items cells (more after
 * a pop whose shrink the heap refused), and values is null once a pop has
 * emptied the stack. A refused push leaves the stack exactly as it was; a pop
 * never fails. A derived operation gives up at the first refused push and puts
 * every item back; only if the heap refuses one of those pushes too are items
 * lost: each stack then keeps an unbroken bottom part, the rest is released.
 * The stack and queue routines must be given a record, never null: unlike a
 * list's null manager or node, which does nothing, a null record is not
 * checked. */
typedef struct stack {
    Data_Type *values;
    unsigned int items;
} stack;

/* items = 0; values is left alone (an array still held is abandoned, not released). */
void InitStack(stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* 1 when the stack holds no item. */
unsigned short IsEmptyStack(const stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* item becomes the new top; an empty stack gets a fresh array and its values is not read;
 * refused by the heap, changes nothing. */
void PushStack(stack *sk, Data_Type item) LIB_NOEXCEPT LIB_NONNULL((1));
/* Removes the top item and returns it, keeping the larger array if the heap refuses the shrink;
 * an empty stack gives an all-zero cell and stays empty. */
Data_Type PopStack(stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* Pops until empty, which releases the array whatever the heap answers;
 * an empty stack is left alone. */
void EmptyStack(stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* Pushes copies of sk's items onto copy, bottom first;
 * sk ends as it began; copy == sk doubles sk; refused by the heap, neither changes. */
void CopyStack(stack *sk, stack *copy) LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* Reverses the order of sk's items; refused by the heap, sk keeps its order. */
void OppositeStack(stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* 1 when the stacks are equally high and their int_ members match in order,
 * 0 if the heap refuses room for the walk; both end as they began. */
unsigned short IsEqualsStack(stack *sk1, stack *sk2) LIB_NOEXCEPT LIB_NONNULL((1, 2));
/* The number of items, counted by popping a copy, or 0 if the heap refuses the copy;
 * sk is only read. */
unsigned int ItemsStack(const stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* The sum of the items' int_ members, wrapping modulo 2^32, or 0 if the heap refuses the copy;
 * sk is only read. */
int SumStack(const stack *sk) LIB_NOEXCEPT LIB_NONNULL((1));
/* 1 when some item's int_ equals item's int_;
 * 0 for an empty stack or if the heap refuses the copy; sk is only read. */
unsigned short FindNumberInStack(const stack *sk, Data_Type item) LIB_NOEXCEPT LIB_NONNULL((1));
/* sk2 receives copies of sk1's items on top of its own;
 * sk1 == sk2 doubles it; refused by the heap, neither changes. */
void UnionStack(stack *sk1, stack *sk2) LIB_NOEXCEPT LIB_NONNULL((1, 2));

/* ---- Queue ------------------------------------------------------------- */

/* Items in insertion order from cell 0; the same invariants as the stack, and
 * likewise a failed allocation leaves the queue exactly as it was. */
typedef struct queue {
    Data_Type *values;
    unsigned int items;
} queue;

/* items = 0; values is left alone. */
void InitQueue(queue *q) LIB_NOEXCEPT LIB_NONNULL((1));
/* item is stored after all items held; an empty queue gets a fresh array and its values is not
 * read; refused by the heap, changes nothing. */
void InsertQueue(queue *q, Data_Type item) LIB_NOEXCEPT LIB_NONNULL((1));
/* Takes out and returns the earliest inserted item, keeping the larger array if the heap refuses
 * the shrink; an empty queue gives an all-zero cell and stays empty. */
Data_Type RemoveQueue(queue *q) LIB_NOEXCEPT LIB_NONNULL((1));

/* ---- Singly linked list ------------------------------------------------ */

/* A list is a head pointer of the caller's, null when empty. New nodes carry
 * no value: the caller writes it after the call. A refused allocation, like
 * each case named below, changes nothing. */
typedef struct LLL {
    Data_Type value;
    struct LLL *next;
} LLL;

/* A new node becomes the head; a null manager does nothing. */
void PushList(LLL **manager) LIB_NOEXCEPT;
/* A new node follows the given node; a null node does nothing. */
void InsertAfterList(LLL *manager) LIB_NOEXCEPT;
/* Releases the head node; the next node becomes the head;
 * an empty list or null manager does nothing. */
void PopList(LLL **manager) LIB_NOEXCEPT;
/* Releases the node after the given node; given the last node or null, does nothing. */
void DeleteList(LLL *manager) LIB_NOEXCEPT;
/* The node location steps after the head, or the last node when the list is shorter;
 * null for an empty list or null manager. */
LLL *GetLoactionList(LLL *const *manager, unsigned short location) LIB_NOEXCEPT;

/* ---- Doubly and circular lists ----------------------------------------- */

/* Linear doubly linked list, designated by a head pointer. */
typedef struct DLLL {
    Data_Type info;
    struct DLLL *next;
    struct DLLL *prev;
} DLLL;

/* Circular singly linked list, designated by a pointer to its end node. */
typedef struct CLLL {
    Data_Type info;
    struct CLLL *next;
} CLLL;

/* Circular doubly linked list, designated by a pointer to its end node. */
typedef struct CDLLL {
    Data_Type info;
    struct CDLLL *next;
    struct CDLLL *prev;
} CDLLL;

/* A new node becomes the first node; a null manager does nothing. */
void PushDLLL(DLLL **manager) LIB_NOEXCEPT;
/* A new node follows ptr_before; a null node does nothing. */
void InsertAfterDLLL(DLLL *ptr_before) LIB_NOEXCEPT;
/* A new node precedes ptr_after; given the first node or null, does nothing. */
void InsertBeforeDLLL(DLLL *ptr_after) LIB_NOEXCEPT;
/* Releases the first node; the second becomes the first;
 * an empty list or null manager does nothing. */
void PopDLLL(DLLL **manager) LIB_NOEXCEPT;
/* Unlinks and releases ptr_cur; given the first node or null, does nothing. */
void DeleteDLLL(DLLL *ptr_cur) LIB_NOEXCEPT;

/* Turns an empty list into a one-node list; a non-empty list or null manager does nothing. */
void InsertLastCLLL(CLLL **manager) LIB_NOEXCEPT;
/* A new node follows ptr_before; a null node does nothing. */
void InsertAfterCLLL(CLLL *ptr_before) LIB_NOEXCEPT;
/* A new node follows the end node and becomes the end node;
 * an empty list or null manager does nothing. */
void InsertEndCLLL(CLLL **manager) LIB_NOEXCEPT;
/* Releases the only node; *manager becomes null;
 * a list of several nodes, empty or null is left alone. */
void DeleteLastCLLL(CLLL **manager) LIB_NOEXCEPT;
/* Releases the node after ptr_before (two nodes or more); a one-node list or null does nothing. */
void DeleteAfterCLLL(CLLL *ptr_before) LIB_NOEXCEPT;
/* Releases the end node; the node before it becomes the end node;
 * a null, empty or one-node list is left alone. */
void DeleteEndCLLL(CLLL **manager) LIB_NOEXCEPT;

/* Turns an empty list into a one-node list; a non-empty list or null manager does nothing. */
void InsertLastCDLLL(CDLLL **manager) LIB_NOEXCEPT;
/* A new node follows ptr_before; a null node does nothing. */
void InsertAfterCDLLL(CDLLL *ptr_before) LIB_NOEXCEPT;
/* A new node precedes ptr_after; before the first node it becomes the new first node;
 * null does nothing. */
void InsertBeforeCDLLL(CDLLL *ptr_after) LIB_NOEXCEPT;
/* A new node follows the end node and becomes the end node;
 * an empty list or null manager does nothing. */
void InsertEndCDLLL(CDLLL **manager) LIB_NOEXCEPT;
/* Unlinks and releases ptr_cur (two nodes or more); a one-node list or null does nothing. */
void DeleteCDLLL(CDLLL *ptr_cur) LIB_NOEXCEPT;
/* Releases the only node; *manager becomes null;
 * a list of several nodes, empty or null is left alone. */
void DeleteLastCDLLL(CDLLL **manager) LIB_NOEXCEPT;

/* ---- Version ----------------------------------------------------------- */

/* The version the library was built as, "major.minor.patch": LIB_VERSION_STRING of its own
 * build, which a program compares with the LIB_VERSION_STRING it was compiled with. */
const char *LibVersion(void) LIB_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */

/* In C++ the routines that hand back a position inside their argument take
 * and give back char * (their C forms' const left out), and these read-only
 * overloads take and give back const char *, as <cstring> does for strchr:
 * the same results, as neither form writes there. Inline, so that the header
 * may be included inside a namespace of the caller's. */
inline const char *LastCharOfString(const char *start_string) LIB_NOEXCEPT
{
    return LastCharOfString(const_cast<char *>(start_string));
}
inline const char *IndexCharInPointers(const char *start_pointer, const char *end_pointer, char c)
    LIB_NOEXCEPT
{
    return IndexCharInPointers(const_cast<char *>(start_pointer), const_cast<char *>(end_pointer),
                               c);
}
inline const char *IndexStringBInStringA(const char *start_string_a, const char *start_string_b)
    LIB_NOEXCEPT
{
    return IndexStringBInStringA(const_cast<char *>(start_string_a), start_string_b);
}

static_assert(sizeof(Data_Type) == 8, "a container cell is 8 bytes");
static_assert(sizeof(alien) == 32, "an alien record is 32 bytes");
static_assert(__builtin_offsetof(alien, id) == 0 && __builtin_offsetof(alien, name) == 4 &&
                  __builtin_offsetof(alien, star_name) == 12 &&
                  __builtin_offsetof(alien, age) == 28,
              "the alien record's fields sit where the data file has them");
#endif /* __cplusplus */

#if defined __GNUC__
#pragma GCC visibility pop
#endif

#endif /* LIB_LIB_H */

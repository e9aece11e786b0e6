/* A program that defines a Power of its own, of other types than Lib's, and
 * does not include Lib.h. Lib's Sqrt and SumOfDigitsNumber, which compute
 * with Lib's Power, must go on doing so: Sqrt(27, 3) is 3, and
 * SumOfDigitsNumber(12.5) sums the digits of 12500000. The static archive
 * refuses to link this program, as its Power is defined twice. */
#include <stdio.h>

double Sqrt(double number, short root);
int SumOfDigitsNumber(double number);

int Power(int base, int exponent);

int Power(int base, int exponent)
{
    int result = 1;
    while (exponent-- > 0)
        result *= base;
    return result;
}

int main(void)
{
    printf("Power: %d\n", Power(3, 3));
    printf("Sqrt: %g\n", Sqrt(27.0, 3));
    printf("SumOfDigitsNumber: %d\n", SumOfDigitsNumber(12.5));
    return 0;
}

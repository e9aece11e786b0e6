// The range test before a real is converted to int: the conversion is
// defined only where the truncated value fits.
#ifndef LIB_INT_RANGE_H
#define LIB_INT_RANGE_H

namespace int_range {

// True when trunc(value) fits in an int, so static_cast<int> is defined;
// false for NaN and the infinities. A float converts exactly to double, so
// this serves floats too.
inline bool FitsInt(double value)
{
    return value > -2147483649.0 && value < 2147483648.0;
}

} // namespace int_range

#endif // LIB_INT_RANGE_H

// The OBJ loader's number scanner, over a cursor into text in memory. No OpenGL here.
//
// Numbers are read with std::from_chars, which yields the same values as the C library's %d and
// %f conversions at a fraction of their cost. The readers the passes call for every number are
// inline here; only the rare forms of %f go out of line, to obj_number_scan.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Value stored for an integer too large for 32 bits; it lies outside every index range.
constexpr int32_t OverflowIndex = INT32_MIN;

struct Cursor {
    const char* p;
    const char* end;
};

// Whitespace as the C library's isspace sees it in the "C" locale, by table.
struct SpaceTable {
    bool space[256];
};
constexpr SpaceTable MakeSpaceTable() {
    SpaceTable table{};
    for (int c = 0; c < 256; ++c) table.space[c] = c == ' ' || (c >= '\t' && c <= '\r');
    return table;
}
constexpr SpaceTable Spaces = MakeSpaceTable();

inline bool IsSpace(char c) { return Spaces.space[static_cast<unsigned char>(c)]; }

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

inline void SkipSpace(Cursor& c) {
    while (c.p < c.end && IsSpace(*c.p)) ++c.p;
}

// The common case of %f, decimals such as 12.345678 or 1e-3, done inline: when the digits form
// an integer m < 2^24 and the power of ten lies within 10^-10 .. 10^10, both are exact floats
// and one float multiplication or division rounds correctly, giving the value std::from_chars
// gives. Anything it cannot settle exactly (more than 18 digits, inf, nan, hexadecimal, a tie)
// returns false and is left to from_chars.
[[gnu::always_inline]] inline bool ParsePlainDecimal(const char* s, const char* end, float* out,
                                                     const char** next) {
    static const float PowersOfTen[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static const double PowersOfTenDouble[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s;
    uint64_t mantissa = 0;
    while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    long digits = p - s;
    int exponent = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        digits += p - fraction;
        exponent = -static_cast<int>(p - fraction > 100 ? 100 : p - fraction);
    }
    // More than 18 digits may have wrapped the mantissa: from_chars takes those.
    if (digits == 0 || digits > 18) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        bool negative = false;
        if (e < end && (*e == '+' || *e == '-')) negative = *e++ == '-';
        if (e < end && static_cast<unsigned char>(*e - '0') <= 9) {
            int value = 0;
            while (e < end && static_cast<unsigned char>(*e - '0') <= 9) {
                if (value > 1000) return false;
                value = value * 10 + (*e++ - '0');
            }
            exponent += negative ? -value : value;
        }
        p = e;  // an exponent mark without digits is consumed all the same, as the C reader does
    }
    if (mantissa <= (uint64_t(1) << 24) && exponent >= -10 && exponent <= 10) {
        const float m = static_cast<float>(mantissa);
        *out = exponent < 0 ? m / PowersOfTen[-exponent] : m * PowersOfTen[exponent];
        *next = p;
        return true;
    }
    // Longer mantissas: one correctly rounded double operation, then rounding to float. The two
    // roundings agree with one rounding of the exact value unless the double lands exactly
    // halfway between two floats (the low 29 of its 52 fraction bits 1000...0); that case, and
    // results outside the normal float range, are left to from_chars.
    if (mantissa >= (uint64_t(1) << 53) || exponent < -22 || exponent > 22) return false;
    const double m = static_cast<double>(mantissa);
    const double d = exponent < 0 ? m / PowersOfTenDouble[-exponent] : m * PowersOfTenDouble[exponent];
    if (d != 0.0 && (d < 1.1754943508222875e-38 || d > 3.4e38)) return false;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFull) == 0x10000000ull) return false;
    *out = static_cast<float>(d);
    *next = p;
    return true;
}

// %f after the whitespace, for everything but the plain decimal: signs, hexadecimal, inf, nan,
// long mantissas, out-of-range values.
int ScanFloatSlow(Cursor& c, float* out);

// %f: 1 when a value was assigned, 0 when nothing matched, -1 at the end of the text. A sign
// without a number is consumed, as the C reader does.
[[gnu::always_inline]] inline int ScanFloat(Cursor& c, float* out) {
    SkipSpace(c);
    if (c.p == c.end) return -1;
    const char* s = c.p;
    const bool negative = *s == '-';
    s += negative;
    float value;
    const char* next;
    // "0x..." must not be read as the decimal 0.
    const bool hex = c.end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (!hex && ParsePlainDecimal(s, c.end, &value, &next)) {
        *out = negative ? -value : value;
        c.p = next;
        return 1;
    }
    return ScanFloatSlow(c, out);
}

// %d, with the same return values as ScanFloat. Written out rather than std::from_chars: the
// faces are mostly integers and this is the loader's hottest loop.
[[gnu::always_inline]] inline int ScanInt(Cursor& c, int32_t* out) {
    SkipSpace(c);
    if (c.p == c.end) return -1;
    const char* s = c.p;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (s == c.end || static_cast<unsigned char>(*s - '0') > 9) {
        c.p = s;  // a sign without digits is consumed
        return 0;
    }
    const uint64_t limit = negative ? 0x80000000ull : 0x7fffffffull;
    uint64_t value = 0;
    // Nine digits cannot pass the limit; longer numbers go on with the check.
    const char* quickEnd = c.end - s > 9 ? s + 9 : c.end;
    do {
        value = value * 10 + static_cast<unsigned>(*s++ - '0');
    } while (s < quickEnd && IsDigit(*s));
    while (s < c.end && IsDigit(*s)) {
        if (value <= limit) value = value * 10 + static_cast<unsigned>(*s - '0');
        ++s;
    }
    if (value > limit) {
        *out = OverflowIndex;
    } else {
        *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
    }
    c.p = s;
    return 1;
}

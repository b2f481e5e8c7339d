// The number scanner's rare forms, out of line so that the inline readers stay small.
#include "model/obj_number_scan.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#if defined(__EMSCRIPTEN__) || (defined(__GLIBCXX__) && _GLIBCXX_RELEASE < 11)
#include <cerrno>

// Emscripten 3.1.6's libc++ and GCC 10's libstdc++ (the portable Linux build's, on Debian 11)
// have no float std::from_chars: there the C library's strtof reads a copy of the number's
// characters, with from_chars's results (no whitespace or '+' taken, the value kept when out of
// range).
static std::from_chars_result FloatFromChars(const char* first, const char* last, float& value,
                                             std::chars_format format = std::chars_format::general) {
    const bool hex = format == std::chars_format::hex;
    std::string text = hex ? "0x" : "";
    const size_t prefix = text.size();
    for (const char* p = first; p < last && text.size() < 4096; ++p) {
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) break;
        text.push_back(*p);
    }
    if (text.size() == prefix || text[prefix] == '+' || text[prefix] == '-')
        return {first, std::errc::invalid_argument};
    errno = 0;
    char* end = nullptr;
    const float read = std::strtof(text.c_str(), &end);
    if (end == nullptr || size_t(end - text.c_str()) <= prefix) return {first, std::errc::invalid_argument};
    const char* ptr = first + (size_t(end - text.c_str()) - prefix);
    if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
    value = read;
    return {ptr, std::errc()};
}
#else
static std::from_chars_result FloatFromChars(const char* first, const char* last, float& value,
                                             std::chars_format format = std::chars_format::general) {
    return std::from_chars(first, last, value, format);
}
#endif

// %f after the whitespace, for everything but the plain decimal: signs, hexadecimal, inf, nan,
// long mantissas, out-of-range values.
[[gnu::noinline]] int ScanFloatSlow(Cursor& c, float* out) {
    const char* start = c.p;
    const char* s = start;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
        if (s == c.end || *s == '+' || *s == '-') {
            c.p = s;
            return 0;
        }
    }
    float value = 0.0f;
    std::from_chars_result r;
    if (c.end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* digits = s + 2;
        const bool hexDigit =
            digits < c.end && (std::isxdigit(static_cast<unsigned char>(*digits)) || *digits == '.');
        if (hexDigit) r = FloatFromChars(digits, c.end, value, std::chars_format::hex);
        if (!hexDigit || r.ec == std::errc::invalid_argument) {
            // "0x" without hex digits is consumed and fails, as in the C reader.
            c.p = s + 2;
            return 0;
        }
    } else if (ParsePlainDecimal(s, c.end, &value, &r.ptr)) {
        r.ec = std::errc();
    } else {
        r = FloatFromChars(s, c.end, value);
        if (r.ec == std::errc::invalid_argument) {
            c.p = s + (*s == '.');  // a lone point is consumed, as in the C reader
            return 0;
        }
        if (*s == 'n' || *s == 'N') {
            r.ptr = s + 3;  // the C reader takes "nan" without a following "(...)"
        }
    }
    // An exponent mark without digits is consumed, as in the C reader.
    if (r.ptr < c.end && IsDigit(r.ptr[-1]) &&
        (*r.ptr == 'e' || *r.ptr == 'E' || *r.ptr == 'p' || *r.ptr == 'P')) {
        const bool hexMark = *r.ptr == 'p' || *r.ptr == 'P';
        const bool hex = s + 1 < c.end && (s[1] == 'x' || s[1] == 'X');
        if (hexMark == hex) {
            ++r.ptr;
            if (r.ptr < c.end && (*r.ptr == '+' || *r.ptr == '-')) ++r.ptr;
        }
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow take the C library's values (infinity, zero or a denormal).
        std::string text(start, r.ptr);
        value = std::strtof(text.c_str(), nullptr);
        negative = false;
    }
    *out = negative ? -value : value;
    c.p = r.ptr;
    return 1;
}

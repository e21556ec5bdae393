// Decimal, Date, Time, the hexadecimal form of bytes and Value's text form. Numbers are written and
// read with to_chars / from_chars, which never consult the process locale.
#include <vorlinkex/client/values.h>

#include <charconv>
#include <cstdio>

#include <vorlinkex/client/errors.h>

namespace vorlinkex {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s)
{
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

int Digits(std::string_view s)
{
    // Needs digits only, and few enough for an int; the callers check with AllDigits and pass at
    // most four.
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// v with leading zeros to at least width digits (a negative v as written); returns the end.
char* PutDigits(char* out, int v, int width)
{
    // The longest int, -2147483648, takes 11 characters. For v = 7 and width 2 the loop writes one
    // zero, then the 7 follows; a number longer than width is written whole.
    char digits[12];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    for (int n = static_cast<int>(r.ptr - digits); n < width; ++n)
        *out++ = '0';
    for (const char* d = digits; d < r.ptr; ++d)
        *out++ = *d;
    return out;
}

bool IsLeap(int year)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, since it indexes the table unchecked; Date::Parse tests it first.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Brings the text to one form: no plus sign, no needless leading zeros, at least one digit before
// the point. "-007.50" becomes "-7.50" and ".5" becomes "0.5". Trailing zeros stay because scale()
// counts them. Exponents, blanks and a point without digits after it, as in "5.", throw
// ConversionError.
Decimal::Decimal(std::string_view text)
{
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
        throw ConversionError("\"" + std::string(text) + "\" is not a decimal number");
    // Stops at the last digit, so "000" leaves "0" and not an empty string.
    while (whole.size() > 1 && whole[0] == '0')
        whole.remove_prefix(1);
    std::string digits = whole.empty() ? "0" : std::string(whole);
    if (!fraction.empty())
        digits += "." + std::string(fraction);
    // Zero has no sign: "-0.00" is kept as "0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    m_text = negative && !zero ? "-" + digits : digits;
}

Decimal Decimal::FromInt(int64_t value)
{
    // The longest int64_t takes 20 characters with its sign. The text goes through the
    // constructor, so it gets the same form as parsed numbers.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Decimal(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

int Decimal::integerDigits() const
{
    const size_t start = negative() ? 1 : 0;
    const size_t point = m_text.find('.');
    // The sign is not counted: "-12.5" has its point at 3, less 1 for the sign, so 2. "0.5" gives
    // 1, for the zero before the point.
    return static_cast<int>((point == std::string::npos ? m_text.size() : point) - start);
}

int Decimal::scale() const
{
    const size_t point = m_text.find('.');
    // For "7.50" the size is 4 and the point at 1, so 4 - 1 - 1 = 2.
    return point == std::string::npos ? 0 : static_cast<int>(m_text.size() - point - 1);
}

std::string Date::iso() const
{
    // The initial date has no ISO form and becomes empty text, which Parse reads back as the
    // initial date.
    if (initial())
        return "";
    char text[16];
    char* p = PutDigits(text, year, 4);
    *p++ = '-';
    p = PutDigits(p, month, 2);
    *p++ = '-';
    p = PutDigits(p, day, 2);
    return std::string(text, static_cast<size_t>(p - text));
}

Date Date::Parse(std::string_view text)
{
    if (text.empty() || text == "00000000")
        return Date();
    std::string compact;
    // Both spellings are reduced to eight digits, "2024-02-29" to "20240229", so one check serves
    // both. Other separators stay in the text and fail AllDigits.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        compact = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
    else
        compact = std::string(text);
    Date d;
    if (compact.size() == 8 && AllDigits(compact)) {
        d.year = Digits(compact.substr(0, 4));
        d.month = Digits(compact.substr(4, 2));
        d.day = Digits(compact.substr(6, 2));
        // The order matters: DaysIn may be called only once month is known to be 1 to 12.
        // "2023-02-29" fails here, as 29 is more than 28.
        if (d.year >= 1 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= DaysIn(d.year, d.month))
            return d;
    }
    throw ConversionError("\"" + std::string(text) + "\" is not a date (YYYY-MM-DD)");
}

std::string Time::iso() const
{
    char text[16];
    char* p = PutDigits(text, hour, 2);
    *p++ = ':';
    p = PutDigits(p, minute, 2);
    *p++ = ':';
    p = PutDigits(p, second, 2);
    return std::string(text, static_cast<size_t>(p - text));
}

Time Time::Parse(std::string_view text)
{
    // Empty text gives a default Time. Otherwise "HH:MM:SS" and "HHMMSS" are accepted.
    if (text.empty())
        return Time();
    std::string compact;
    if (text.size() == 8 && text[2] == ':' && text[5] == ':')
        compact = std::string(text.substr(0, 2)) + std::string(text.substr(3, 2)) + std::string(text.substr(6, 2));
    else
        compact = std::string(text);
    if (compact.size() == 6 && AllDigits(compact)) {
        Time t{Digits(compact.substr(0, 2)), Digits(compact.substr(2, 2)), Digits(compact.substr(4, 2))};
        // 24:00:00 and a second of 60 are rejected.
        if (t.hour <= 23 && t.minute <= 59 && t.second <= 59)
            return t;
    }
    throw ConversionError("\"" + std::string(text) + "\" is not a time (HH:MM:SS)");
}

std::string ToHex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: the byte 0xAB becomes "ab".
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

Bytes FromHex(std::string_view hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Bytes bytes;
    // An odd length skips the loop, and the first bad pair ends it. That pair's byte has been
    // appended by then, but the throw below discards the whole result. Empty text gives no bytes.
    bool ok = hex.size() % 2 == 0;
    for (size_t i = 0; ok && i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        ok = hi >= 0 && lo >= 0;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    if (!ok)
        throw ConversionError("\"" + std::string(hex) + "\" is not hexadecimal bytes");
    return bytes;
}

std::string FormatDouble(double v)
{
    // to_chars without a precision writes the shortest text that reads back as the same double, at
    // most 24 characters; 0.1 gives "0.1".
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, static_cast<size_t>(r.ptr - buffer));
}

std::string Value::str() const
{
    // One overload for each kind of value; visit does not compile if an alternative matches none.
    // An empty value and an initial date both give empty text.
    struct Text {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return FormatDouble(v); }
        std::string operator()(const Decimal& v) const { return v.str(); }
        std::string operator()(const Date& v) const { return v.iso(); }
        std::string operator()(const Time& v) const { return v.iso(); }
        std::string operator()(const Bytes& v) const { return ToHex(v); }
    };
    return std::visit(Text(), m_v);
}

}  // namespace vorlinkex

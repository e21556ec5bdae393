// The typed values of the client API: exact decimals for packed numbers, dates, times, byte strings,
// and Value, which holds any one of them.
#ifndef VORLINKEX_CLIENT_VALUES_H
#define VORLINKEX_CLIENT_VALUES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

// An exact decimal number as text: an optional '-', digits, and optionally '.' and more digits.
// The scale is kept as written ("12.30" has two decimals), leading zeros are not ("007" is "7").
class VORLINKEX_API Decimal {
public:
    Decimal() : m_text("0") {}
    // Throws ConversionError for anything but [+-]digits[.digits].
    explicit Decimal(std::string_view text);
    static Decimal FromInt(int64_t value);

    const std::string& str() const { return m_text; }
    bool negative() const { return !m_text.empty() && m_text[0] == '-'; }
    int integerDigits() const;  // digits before the point, at least 1
    int scale() const;          // digits after the point

    friend bool operator==(const Decimal& a, const Decimal& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const Decimal& a, const Decimal& b) { return !(a == b); }

private:
    std::string m_text;
};

// A calendar date; the initial date (all zero) is ABAP's empty date.
struct VORLINKEX_API Date {
    int year = 0;
    int month = 0;
    int day = 0;

    bool initial() const { return year == 0 && month == 0 && day == 0; }
    // "YYYY-MM-DD", "" for the initial date.
    std::string iso() const;
    // Takes "YYYY-MM-DD", "YYYYMMDD" or "" (the initial date); throws ConversionError otherwise,
    // also for a day the month does not have.
    static Date Parse(std::string_view text);

    friend bool operator==(const Date& a, const Date& b)
    {
        return a.year == b.year && a.month == b.month && a.day == b.day;
    }
    friend bool operator!=(const Date& a, const Date& b) { return !(a == b); }
};

struct VORLINKEX_API Time {
    int hour = 0;
    int minute = 0;
    int second = 0;

    // "HH:MM:SS".
    std::string iso() const;
    // Takes "HH:MM:SS", "HHMMSS" or "" (midnight); throws ConversionError otherwise.
    static Time Parse(std::string_view text);

    friend bool operator==(const Time& a, const Time& b)
    {
        return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
    }
    friend bool operator!=(const Time& a, const Time& b) { return !(a == b); }
};

using Bytes = std::vector<uint8_t>;

// Lower-case hexadecimal digits, two per byte.
VORLINKEX_API std::string ToHex(const Bytes& bytes);
// Throws ConversionError for an odd count or a character that is not a hexadecimal digit.
VORLINKEX_API Bytes FromHex(std::string_view hex);

// One scalar value. Which alternative a field yields depends on its ABAP type: text for CHAR, NUM
// and STRING, integers for INT, INT2 and INT1, double for FLOAT, Decimal for packed numbers, Date,
// Time, Bytes for raw fields. When set, a value converts to the field's type where that is exact.
class VORLINKEX_API Value {
public:
    using Variant = std::variant<std::monostate, std::string, int64_t, double, Decimal, Date, Time, Bytes>;
    enum Kind { kNone, kText, kInteger, kFloat, kDecimal, kDate, kTime, kBytes };

    Value() = default;
    Value(const char* text) : m_v(std::string(text)) {}
    Value(std::string_view text) : m_v(std::string(text)) {}
    Value(std::string text) : m_v(std::move(text)) {}
    Value(int v) : m_v(static_cast<int64_t>(v)) {}
    Value(long v) : m_v(static_cast<int64_t>(v)) {}
    Value(long long v) : m_v(static_cast<int64_t>(v)) {}
    Value(unsigned v) : m_v(static_cast<int64_t>(v)) {}
    // Sizes and counts; a value above INT64_MAX does not fit any ABAP integer anyway.
    Value(unsigned long v) : m_v(static_cast<int64_t>(v)) {}
    Value(unsigned long long v) : m_v(static_cast<int64_t>(v)) {}
    Value(double v) : m_v(v) {}
    Value(Decimal v) : m_v(std::move(v)) {}
    Value(Date v) : m_v(v) {}
    Value(Time v) : m_v(v) {}
    Value(Bytes v) : m_v(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    const Variant& variant() const { return m_v; }
    template <class T> bool is() const { return std::holds_alternative<T>(m_v); }
    template <class T> const T& get() const { return std::get<T>(m_v); }

    // The value as text: integers and doubles in the C locale's form whatever the process locale,
    // dates and times in ISO form, bytes as hexadecimal.
    std::string str() const;

    friend bool operator==(const Value& a, const Value& b) { return a.m_v == b.m_v; }
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    Variant m_v;
};

// The shortest text that reads back as the same double, in the C locale's form.
VORLINKEX_API std::string FormatDouble(double v);

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_VALUES_H

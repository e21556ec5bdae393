// Field: one scalar parameter or record field, set and read through the library's typed view.
#include <vorlinkex/client/function.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/client/errors.h>

namespace vorlinkex {

namespace {

// Runs fn on the library's typed view of the field; its thrown texts become ConversionErrors that
// name the field as where() tells (asked only then).
template <class W, class F>
auto OnView(CBapiSimple* simple, unsigned char* data, const BAPIFIELDINFO* info, const W& where, F&& fn)
    -> decltype(fn(std::declval<CBapiData&>()))
{
    // Only thrown texts are caught here; an exception of another type leaves OnView unchanged.
    try {
        if (simple != nullptr)
            return fn(simple->Value());
        // A record field has no CBapiSimple, so a temporary view is laid over its bytes in the
        // record. The view ends with this call, so fn must return copies and no pointer obtained
        // from it.
        CBapiData view;
        view.SetAttributes(data + info->nOffset, static_cast<BAPI_TYPE>(info->nType), info->nLength, info->nDecimals);
        return fn(view);
    } catch (const char* text) {
        throw ConversionError(where() + ": " + (text != nullptr ? text : "conversion failed"));
    }
}

// Accepts a text only if all of it is one integer. "12a" fails because parsing stops before the
// end, and a number beyond 64 bits fails with a range error. *v counts only when the result is
// true, since "12a" has already stored 12.
bool ParseInt(std::string_view s, int64_t* v)
{
    // from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Follows the same whole-text rule as ParseInt. from_chars ignores the locale, so the decimal
// separator is a point wherever the program runs.
bool ParseDouble(std::string_view s, double* v)
{
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Converts only decimals without a fractional value: "12.00" is cut to "12" and gives 12, while
// "12.50" returns false instead of being rounded. A whole part beyond 64 bits fails in ParseInt.
bool DecimalToInt(const Decimal& d, int64_t* v)
{
    std::string text = d.str();
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        if (text.find_first_not_of('0', point + 1) != std::string::npos)
            return false;
        text.resize(point);
    }
    return ParseInt(text, v);
}

std::string KindName(const Value& v)
{
    switch (v.kind()) {
    case Value::kNone:
        return "no value";
    case Value::kText:
        return "a text";
    case Value::kInteger:
        return "an integer";
    case Value::kFloat:
        return "a floating-point number";
    case Value::kDecimal:
        return "a decimal number";
    case Value::kDate:
        return "a date";
    case Value::kTime:
        return "a time";
    case Value::kBytes:
        return "bytes";
    }
    return "a value";
}

}  // namespace

// A Field over a whole parameter. It keeps the bare pointers to the parameter and its name, so
// both must outlive it. A null m_pInfo is what name() and Where() take as the sign of this form.
Field::Field(CBapiSimple* simple, const std::string* name)
    : m_pSimple(simple), m_pName(name), m_type(static_cast<FieldType>(simple->GetType())),
      m_nLength(simple->GetLength()), m_nDecimals(simple->GetDecimals())
{
}

// A Field inside a record. m_pData is the start of the record, not of the field; OnView adds the
// offset. m_pName holds the name of the owning structure or table, and the field's own name comes
// from info.
Field::Field(unsigned char* record, const BAPIFIELDINFO* info, const std::string* owner)
    : m_pData(record), m_pInfo(info), m_pName(owner), m_type(static_cast<FieldType>(info->nType)),
      m_nLength(info->nLength), m_nDecimals(info->nDecimals)
{
}

// The result is a view of a name stored elsewhere, so it is valid no longer than that description
// or parameter name.
std::string_view Field::name() const
{
    return m_pInfo != nullptr ? std::string_view(m_pInfo->name) : std::string_view(*m_pName);
}

std::string Field::Where() const
{
    // A record field reads as owner and field, such as ITEMS-PRICE; a parameter shows its name
    // alone.
    return m_pInfo != nullptr ? *m_pName + "-" + m_pInfo->name : *m_pName;
}

void Field::Mismatch(const char* wanted) const
{
    throw ConversionError(Where() + " (" + FieldTypeName(m_type) + ") holds no " + wanted);
}

// Checks the value against the field's type and length, brings it to the form the library takes
// and writes it as the last step. Each refusal comes before view runs, so a refused value leaves
// the field as it was.
void Field::set(const Value& value)
{
    auto where = [this] { return Where(); };
    // Builds the error without throwing it; each caller writes the throw itself.
    auto refuse = [&](const std::string& why) -> ConversionError {
        return ConversionError("cannot set " + where() + " (" + FieldTypeName(m_type) + " " +
                               std::to_string(m_nLength) + ") to " + KindName(value) + " \"" + value.str() +
                               "\": " + why);
    };
    // Numbers, dates and times pass in their printed form, so the integer 42 can go into a
    // character field as "42". Bytes and an absent value have no such form here.
    auto text = [&]() -> std::string {
        if (value.is<Bytes>() || value.kind() == Value::kNone)
            throw refuse("not a text");
        return value.str();
    };
    auto integer = [&]() -> int64_t {
        int64_t v = 0;
        if (value.is<int64_t>())
            return value.get<int64_t>();
        // A double passes only if it is whole: 3.0 does, 3.5 does not, and NaN fails because it
        // equals nothing. The limit lies just under 2^63, about 9.223e18, beyond which the cast to
        // int64_t would be undefined.
        if (value.is<double>() && std::trunc(value.get<double>()) == value.get<double>() &&
            std::fabs(value.get<double>()) < 9.2e18)
            return static_cast<int64_t>(value.get<double>());
        if (value.is<Decimal>() && DecimalToInt(value.get<Decimal>(), &v))
            return v;
        if (value.is<std::string>() && ParseInt(value.get<std::string>(), &v))
            return v;
        throw refuse("not an integer");
    };
    auto view = [&](auto&& fn) { OnView(m_pSimple, m_pData, m_pInfo, where, fn); };

    switch (m_type) {
    case FieldType::kChar: {
        const std::string s = text();
        // Both sides count bytes, so in a multibyte encoding fewer characters fit than the length
        // suggests.
        if (s.size() > static_cast<size_t>(m_nLength))
            throw refuse(std::to_string(s.size()) + " bytes do not fit");
        view([&](CBapiData& d) { d = s.c_str(); });
        return;
    }
    case FieldType::kNum: {
        // An integer becomes its digits first. A negative one keeps its minus sign and fails the
        // digit check below, as "1.5" does for its point.
        const std::string s = value.is<int64_t>() ? std::to_string(integer()) : text();
        if (s.find_first_not_of("0123456789") != std::string::npos)
            throw refuse("only digits fit");
        if (s.size() > static_cast<size_t>(m_nLength))
            throw refuse(std::to_string(s.size()) + " digits do not fit");
        view([&](CBapiData& d) { d = s.c_str(); });
        return;
    }
    case FieldType::kDate: {
        Date date;
        try {
            // A Date is taken as it is and other values are parsed from their text. The parser's
            // reason is wrapped by refuse, so the message also names the field and the value.
            date = value.is<Date>() ? value.get<Date>() : Date::Parse(text());
        } catch (const ConversionError& e) {
            throw refuse(e.what());
        }
        const std::string iso = date.iso();
        // The library's form has eight digits and no separators: "2024-03-15" becomes "20240315".
        // An initial date is written as eight zeros.
        const std::string s = date.initial() ? "00000000" : iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
        view([&](CBapiData& d) { d = s.c_str(); });
        return;
    }
    case FieldType::kTime: {
        Time time;
        try {
            time = value.is<Time>() ? value.get<Time>() : Time::Parse(text());
        } catch (const ConversionError& e) {
            throw refuse(e.what());
        }
        const std::string iso = time.iso();
        // The colons are dropped the same way: "14:05:09" becomes "140509".
        const std::string s = iso.substr(0, 2) + iso.substr(3, 2) + iso.substr(6, 2);
        view([&](CBapiData& d) { d = s.c_str(); });
        return;
    }
    case FieldType::kPacked: {
        Decimal dec;
        try {
            // Integers convert directly. Texts and doubles go through their printed form, so a
            // double is stored with the digits that str() shows.
            dec = value.is<Decimal>() ? value.get<Decimal>()
                : value.is<int64_t>() ? Decimal::FromInt(value.get<int64_t>())
                                      : Decimal(text());
        } catch (const ConversionError& e) {
            throw refuse(e.what());
        }
        // Packed numbers hold two digits a byte, less one half byte for the sign. A length of 5
        // gives 9 digits, and with 2 decimals 7 of them stand before the point.
        const int digits = 2 * m_nLength - 1;
        // A zero before the point needs no digit of its own. A field of length 1 with 1 decimal
        // has no place before the point, yet 0.5 fits.
        const bool zeroWhole = dec.str().rfind(dec.negative() ? "-0" : "0", 0) == 0;
        // Surplus decimals are refused, not rounded, so no amount changes unnoticed.
        if (dec.scale() > m_nDecimals)
            throw refuse("more than " + std::to_string(m_nDecimals) + " decimals");
        if (!zeroWhole && dec.integerDigits() > digits - m_nDecimals)
            throw refuse("more than " + std::to_string(digits - m_nDecimals) + " digits before the point");
        view([&](CBapiData& d) { d = dec.str().c_str(); });
        return;
    }
    case FieldType::kInt:
    case FieldType::kInt2:
    case FieldType::kInt1: {
        const int64_t v = integer();
        const int64_t lo = m_type == FieldType::kInt ? std::numeric_limits<int32_t>::min()
            : m_type == FieldType::kInt2             ? -32768
                                                     : 0;
        const int64_t hi = m_type == FieldType::kInt ? std::numeric_limits<int32_t>::max()
            : m_type == FieldType::kInt2             ? 32767
                                                     : 255;
        // The range is tested on the 64-bit value, before the cast to int below could cut it.
        // One-byte integers are unsigned, so 255 fits and -1 does not.
        if (v < lo || v > hi)
            throw refuse("outside " + std::to_string(lo) + " to " + std::to_string(hi));
        view([&](CBapiData& d) { d = static_cast<int>(v); });
        return;
    }
    case FieldType::kFloat: {
        double v = 0;
        if (value.is<double>())
            v = value.get<double>();
        else if (value.is<int64_t>())
            v = static_cast<double>(value.get<int64_t>());
        else if (!(value.is<Decimal>() ? ParseDouble(value.get<Decimal>().str(), &v)
                                       : value.is<std::string>() && ParseDouble(value.get<std::string>(), &v)))
            throw refuse("not a number");
        view([&](CBapiData& d) { d = v; });
        return;
    }
    case FieldType::kBytes: {
        Bytes bytes;
        if (value.is<Bytes>())
            bytes = value.get<Bytes>();
        else
            throw refuse("raw fields take bytes");
        if (bytes.size() > static_cast<size_t>(m_nLength))
            throw refuse(std::to_string(bytes.size()) + " bytes do not fit");
        // CopyRawDataFrom is given a pointer but no length, so the buffer must cover the whole
        // field. Short values are filled up with zero bytes: 3 bytes in a field of 8 gain 5 zeros.
        bytes.resize(static_cast<size_t>(m_nLength), 0);
        view([&](CBapiData& d) { d.CopyRawDataFrom(bytes.data()); });
        return;
    }
    // Strings go to the refusal at the end, as does a type number that matches none of the cases.
    case FieldType::kString:
        break;
    }
    throw refuse("fields of this type cannot be set");
}

// Reads the field as the Value kind that suits its type. A NUM field stays a text, which keeps its
// leading zeros: "0042" is returned as such, and toInt makes 42 of it.
Value Field::value() const
{
    auto where = [this] { return Where(); };
    switch (m_type) {
    case FieldType::kChar:
    case FieldType::kNum:
        return OnView(m_pSimple, m_pData, m_pInfo, where,
                      [](CBapiData& d) { return Value(std::string(static_cast<const char*>(d))); });
    case FieldType::kDate:
    case FieldType::kTime: {
        // The text is copied inside OnView, since the pointer may not outlast the view.
        const std::string s = OnView(m_pSimple, m_pData, m_pInfo, where,
                                     [](CBapiData& d) { return std::string(static_cast<const char*>(d)); });
        try {
            if (m_type == FieldType::kDate)
                return Date::Parse(s);
            return Time::Parse(s);
        } catch (const ConversionError& e) {
            throw ConversionError(where() + ": " + e.what());
        }
    }
    case FieldType::kPacked: {
        const std::string s = OnView(m_pSimple, m_pData, m_pInfo, where,
                                     [](CBapiData& d) { return std::string(static_cast<const char*>(d)); });
        return Decimal(s);
    }
    case FieldType::kInt:
    case FieldType::kInt2:
        return OnView(m_pSimple, m_pData, m_pInfo, where,
                      [](CBapiData& d) { return Value(static_cast<int64_t>(static_cast<int>(d))); });
    case FieldType::kInt1:
        // A one-byte integer runs from 0 to 255.
        return OnView(m_pSimple, m_pData, m_pInfo, where,
                      [](CBapiData& d) { return Value(static_cast<int64_t>(static_cast<int>(d) & 0xFF)); });
    case FieldType::kFloat:
        return OnView(m_pSimple, m_pData, m_pInfo, where, [](CBapiData& d) { return Value(static_cast<double>(d)); });
    case FieldType::kBytes:
        return OnView(m_pSimple, m_pData, m_pInfo, where, [&](CBapiData& d) {
            const unsigned char* p = static_cast<const unsigned char*>(d.GetDataPointer());
            // Copies the full field length, including zeros that set added, so a short value comes
            // back longer than it went in. A length of zero or less gives empty bytes.
            return Value(Bytes(p, p + (m_nLength > 0 ? m_nLength : 0)));
        });
    case FieldType::kString:
        // A string can be read as a parameter but not as a record field, which ends at the throw
        // below. A null pointer reads as an empty text.
        if (m_pSimple != nullptr) {
            const unsigned char* s = m_pSimple->GetStringValue();
            return Value(std::string(s != nullptr ? reinterpret_cast<const char*>(s) : ""));
        }
        break;
    }
    throw ConversionError(where() + ": fields of type " + FieldTypeName(m_type) + " cannot be read");
}

std::string Field::str() const
{
    return value().str();
}

// Accepts integer fields, packed fields with a whole value and NUM fields. A CHAR field is refused
// even if it holds digits, and so is a floating-point field.
int64_t Field::toInt() const
{
    const Value v = value();
    int64_t n = 0;
    if (v.is<int64_t>())
        return v.get<int64_t>();
    if (v.is<Decimal>() && DecimalToInt(v.get<Decimal>(), &n))
        return n;
    // The value of a NUM field is a text, so get<std::string> matches. An empty one, or one too
    // large for 64 bits, ends in Mismatch.
    if (m_type == FieldType::kNum && ParseInt(v.get<std::string>(), &n))
        return n;
    Mismatch("integer");
}

// Takes floating-point, integer and packed fields. A NUM field is refused here, although toInt
// takes it.
double Field::toDouble() const
{
    const Value v = value();
    double d = 0;
    if (v.is<double>())
        return v.get<double>();
    if (v.is<int64_t>())
        return static_cast<double>(v.get<int64_t>());
    if (v.is<Decimal>() && ParseDouble(v.get<Decimal>().str(), &d))
        return d;
    Mismatch("number");
}

// Takes packed and integer fields, which convert exactly; a floating-point field is refused.
Decimal Field::toDecimal() const
{
    const Value v = value();
    if (v.is<Decimal>())
        return v.get<Decimal>();
    if (v.is<int64_t>())
        return Decimal::FromInt(v.get<int64_t>());
    Mismatch("decimal number");
}

Date Field::toDate() const
{
    const Value v = value();
    // No text is parsed here: a CHAR field that holds a date is still a mismatch. toTime and
    // toBytes follow the same rule.
    if (!v.is<Date>())
        Mismatch("date");
    return v.get<Date>();
}

Time Field::toTime() const
{
    const Value v = value();
    if (!v.is<Time>())
        Mismatch("time");
    return v.get<Time>();
}

Bytes Field::toBytes() const
{
    const Value v = value();
    if (!v.is<Bytes>())
        Mismatch("bytes");
    return v.get<Bytes>();
}

}  // namespace vorlinkex

// The typed view: assignments into fields and conversions out of them, by type.
#include <vorlinkex/cbapidata.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wqf/WQFThrowable.h>

#include "support/hex_text.h"
#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "trace_capture.h"

namespace {

using vxtest::AssertText;
using vxtest::Hex;
using vxtest::ThrownText;

using Bytes = std::vector<unsigned char>;

// The size comes from the string, so no terminator is added: B("\x12\x3C") gives two bytes and
// B("") none. A literal with a zero inside would end there, since it becomes a std::string first.
Bytes B(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Copies the int's own memory, so the result is in the machine's byte order: on a little-endian
// machine -2 gives FE FF FF FF. Expected values for converted INT fields are built with this
// rather than spelled out.
Bytes Machine32(int32_t v)
{
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}

// A field of its own bytes with a view on it.
struct Field {
    // The view keeps pointing at the vector's storage, so bytes must not be resized and a Field
    // must not be copied while the view is in use. The initial bytes have to be at least as long
    // as the length given. With bConverted 1 the number is in machine order, with 0 in the
    // reversed one.
    Field(BAPI_TYPE type, int length, Bytes initial, int bConverted = 1) : bytes(std::move(initial)), view(bConverted)
    {
        view.SetAttributes(bytes.data(), type, length, 0);
    }
    // Declared before the view, so it is filled when SetAttributes takes its address and is
    // destroyed after the view.
    Bytes bytes;
    CBapiData view;
};

class TypedValue : public vxtest::TracedTest {};

TEST_F(TypedValue, NormalizedLengths)
{
    // CHAR, BCD, BYTE and NUM keep the length they are given. The fixed-size types ignore it: a
    // DATE given 3 becomes 8, an INT given 2 becomes 4. STRING gives 0, while ITAB, W and a value
    // outside the known types, such as 99, give -1.
    const struct {
        BAPI_TYPE type;
        int given;
        int stored;
    } cases[] = {
        {BTYPE_CHAR, 18, 18}, {BTYPE_BCD, 5, 5},   {BTYPE_BYTE, 3, 3}, {BTYPE_NUM, 6, 6},      {BTYPE_DATE, 3, 8},
        {BTYPE_TIME, 0, 6},   {BTYPE_FLOAT, 4, 8}, {BTYPE_INT, 2, 4},  {BTYPE_INT2, 9, 2},     {BTYPE_INT1, 4, 1},
        {BTYPE_STRING, 7, 0}, {BTYPE_ITAB, 7, -1}, {BTYPE_W, 1, -1},   {(BAPI_TYPE)99, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBapiData::GetNormalizedLength(c.type, c.given), c.stored) << c.type;
}

// The text in before also sets the size of the buffer, so it must have exactly length characters.
// Its content matters where an assignment leaves part of the field alone.
struct TextAssignCase {
    BAPI_TYPE type;
    int length;
    const char* before;
    const char* text;
    Bytes after;
    const char* debug;  // message of the debug block, or nullptr
};

TEST_F(TypedValue, AssignText)
{
    // CHAR is filled up with blanks on the right and NUM with zeros on the left, so "42" in six
    // places becomes 000042. DATE and TIME overwrite only as many characters as the text has:
    // "1999" over 20240131 leaves the old 0131 and gives 19990131. A null text acts on CHAR as an
    // empty one. Text beyond the field is cut, with a debug block for CHAR and NUM but none
    // expected for DATE. INT reads a leading number after blanks and an optional sign, and takes 0
    // when there is none.
    const TextAssignCase cases[] = {
        {BTYPE_CHAR, 5, "xxxxx", "ab", B("ab   "), nullptr},
        {BTYPE_CHAR, 5, "xxxxx", "abcdefg", B("abcde"), "Length check failed !"},
        {BTYPE_CHAR, 5, "xxxxx", nullptr, B("     "), nullptr},
        {BTYPE_NUM, 6, "xxxxxx", "42", B("000042"), nullptr},
        {BTYPE_NUM, 6, "xxxxxx", "1234567", B("123456"), "Length check failed !"},
        {BTYPE_NUM, 6, "xxxxxx", "", B("000000"), nullptr},
        {BTYPE_DATE, 8, "20240131", "1999", B("19990131"), nullptr},
        {BTYPE_DATE, 8, "20240131", "2025020199", B("20250201"), nullptr},
        {BTYPE_TIME, 6, "000000", "1234", B("123400"), nullptr},
        {BTYPE_INT, 4, "xxxx", "-12abc", Machine32(-12), "Length check failed !"},
        {BTYPE_INT, 4, "xxxx", "  +7", Machine32(7), nullptr},
        {BTYPE_INT, 4, "xxxx", "abc", Machine32(0), nullptr},
        {BTYPE_INT, 4, "xxxx", "2147483647", Machine32(INT_MAX), "Length check failed !"},
        {BTYPE_INT, 4, "xxxx", "2147483648", Machine32(INT_MAX), "Length check failed !"},    // saturates
        {BTYPE_INT, 4, "xxxx", "-99999999999", Machine32(INT_MIN), "Length check failed !"},  // saturates
    };
    for (const TextAssignCase& c : cases) {
        // A new field per case, so nothing an earlier case wrote can make a later one pass.
        Field f(c.type, c.length, B(c.before));
        f.view = c.text;
        EXPECT_EQ(f.bytes, c.after) << c.type << " '" << (c.text ? c.text : "(null)") << "'";
        std::string trace = Trace();
        // Where no block is expected, the lookup still needs a message, so it checks that the
        // usual length message is absent. Another message from the operator would not be noticed
        // by such a case.
        EXPECT_EQ(vxtest::HasDebugBlock(trace, "CBapiData::operator=", c.debug ? c.debug : "Length check failed !"),
                  c.debug != nullptr)
            << c.type << " '" << (c.text ? c.text : "(null)") << "'\n"
            << trace;
    }
}

TEST_F(TypedValue, AssignTextToAnUnhandledType)
{
    // The fill of 0x11 is neither zero nor the bytes of 1.5, so both a cleared field and a written
    // one would show.
    Field f(BTYPE_FLOAT, 8, Bytes(8, 0x11));
    f.view = "1.5";
    EXPECT_EQ(f.bytes, Bytes(8, 0x11));
    std::string trace = Trace();
    // This block names the operator with a blank before the equals sign and carries the type's
    // number, so it is matched as plain text instead of through HasDebugBlock. The 7 is the value
    // of BTYPE_FLOAT.
    EXPECT_NE(trace.find(">>> Debug info (Module CBapiData::operator =)\n    Unknown BAPI type (7)\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" - Line "), std::string::npos);
}

struct StringAssignCase {
    BAPI_TYPE type;
    int length;
    const char* before;
    CBapiString text;
    Bytes after;
    const char* debug;
};

TEST_F(TypedValue, AssignByteString)
{
    // Padding and cutting give the same bytes as for a plain C text, but a text that is too long
    // is reported with another message. An empty string fills a CHAR with blanks, yet leaves a
    // TIME of 123456 as it was, because no characters are there to overwrite it. BCD is not
    // handled here and keeps its bytes.
    const StringAssignCase cases[] = {
        {BTYPE_CHAR, 5, "xxxxx", CBapiString("ab"), B("ab   "), nullptr},
        {BTYPE_CHAR, 5, "xxxxx", CBapiString("abcdefg"), B("abcde"), "Invalid StrLen for parameter!"},
        {BTYPE_CHAR, 5, "xxxxx", CBapiString(), B("     "), nullptr},
        {BTYPE_NUM, 6, "xxxxxx", CBapiString("42"), B("000042"), nullptr},
        {BTYPE_DATE, 8, "20240131", CBapiString("1999"), B("19990131"), nullptr},
        {BTYPE_TIME, 6, "123456", CBapiString(), B("123456"), nullptr},
        {BTYPE_BCD, 2, "\x12\x3C", CBapiString("1"), B("\x12\x3C"), "Unknown BAPI type !"},
    };
    for (const StringAssignCase& c : cases) {
        Field f(c.type, c.length, B(c.before));
        f.view = c.text;
        // Cstr() is tested for null before printing, because streaming a null character pointer is
        // not allowed.
        EXPECT_EQ(f.bytes, c.after) << c.type << " '" << (c.text.Cstr() ? c.text.Cstr() : "") << "'";
        std::string trace = Trace();
        // Stricter than the check for plain text: a case without an expected message must leave no
        // debug block at all in the trace.
        EXPECT_EQ(c.debug != nullptr ? vxtest::HasDebugBlock(trace, "CBapiData::operator=", c.debug)
                                     : trace.find(">>> Debug info") == std::string::npos,
                  true)
            << c.type << "\n"
            << trace;
    }
}

struct IntAssignCase {
    BAPI_TYPE type;
    int length;
    int bConverted;
    int value;
    Bytes after;
    const char* debug;
};

TEST_F(TypedValue, AssignNumbers)
{
    // A BYTE field takes the number with its highest byte first whatever the converted flag says:
    // 258 is 0x0102 and is stored as 01 02. The integer types follow the flag and keep the low
    // bytes of a value that is too large, so 0x12345 in an INT2 becomes 0x2345, stored as 45 23,
    // and 0x1C8 in an INT1 becomes C8. A BYTE field of more than four bytes is refused and left as
    // it was.
    const IntAssignCase cases[] = {
        {BTYPE_BYTE, 2, 1, 258, {0x01, 0x02}, nullptr},
        {BTYPE_BYTE, 4, 1, 0x01020304, {0x01, 0x02, 0x03, 0x04}, nullptr},
        {BTYPE_BYTE, 2, 1, -1, {0x00, 0xFF}, nullptr},  // truncating steps: only the last byte
        {BTYPE_BYTE, 5, 1, 1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, "Byte conversion not possible !"},
        {BTYPE_INT, 4, 1, -2, Machine32(-2), nullptr},
        {BTYPE_INT, 4, 0, 0x01020304, {0x01, 0x02, 0x03, 0x04}, nullptr},  // big-endian when reversed
        {BTYPE_INT2, 2, 1, 0x12345, {0x45, 0x23}, nullptr},
        {BTYPE_INT2, 2, 0, 0x1234, {0x12, 0x34}, nullptr},
        {BTYPE_INT1, 1, 1, 0x1C8, {0xC8}, nullptr},
        {BTYPE_CHAR, 2, 1, 7, {0xEE, 0xEE}, "Unknown BAPI type !"},
    };
    for (const IntAssignCase& c : cases) {
        // The 0xEE filler makes a refused assignment visible as untouched bytes, where zeros could
        // be mistaken for a stored 0.
        Field f(c.type, c.length, Bytes(c.length, 0xEE), c.bConverted);
        f.view = c.value;
        EXPECT_EQ(Hex(f.bytes), Hex(c.after)) << c.type << " " << c.value;
        // The trace is looked at only where a message is expected; the other cases prove the bytes
        // and say nothing about the trace.
        if (c.debug != nullptr) {
            EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator=", c.debug)) << c.type;
        }
    }

    Field real(BTYPE_FLOAT, 8, Bytes(8, 0));
    real.view = 1.5;
    double d;
    // The bytes are read past the view, so the stored form is checked on its own before the view's
    // conversion is used to read it back.
    memcpy(&d, real.bytes.data(), 8);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ((double)real.view, 1.5);

    Field reversed(BTYPE_FLOAT, 8, Bytes(8, 0), 0);
    reversed.view = 1.5;
    // The reversed field must hold the mirror image of the converted one. Reading 1.5 back would
    // not prove this alone, since a view that swapped in neither direction would return 1.5 as
    // well.
    Bytes expected = real.bytes;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(reversed.bytes, expected);
    EXPECT_EQ((double)reversed.view, 1.5);

    // A double has no meaning for a CHAR field here: the text stays and the operator reports the
    // type.
    Field text(BTYPE_CHAR, 3, B("abc"));
    text.view = 2.5;
    EXPECT_EQ(text.bytes, B("abc"));
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator=", "Unknown BAPI type !"));
}

TEST_F(TypedValue, AssignNumberWithoutField)
{
    // A view that was never given attributes is stopped by the length check, before its missing
    // data pointer is looked at.
    CBapiData empty(1);
    empty = 5;  // no length yet
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator=", "Length check failed !"));

    // A refused decimal count sets the length but attaches nothing.
    Bytes bytes(2, 0);
    CBapiData halfSet(1);
    // Two packed bytes hold three digits and a sign, so five decimals cannot fit. This refusal is
    // how the test gets a view with a length but a null pointer, which passes the length check and
    // reaches the null checks below.
    halfSet.SetAttributes(bytes.data(), BTYPE_BCD, 2, 5);
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::SetAttributes", "Wrong number of decimals !"));
    EXPECT_EQ(halfSet.GetDataPointer(), nullptr);
    // Assigning an int answers a null pointer with an exception and an error block. The double,
    // the string and the conversion to double stop at an assertion instead.
    EXPECT_STREQ(ThrownText([&] { halfSet = 5; }), "Unexpected NULL found!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiData::operator=", "Parameter's object's data found to be null!!"));
    EXPECT_EQ(AssertText([&] { halfSet = 1.0; }), "WQF_ASSERT(m_pData != NULL);");
    EXPECT_EQ(AssertText([&] { halfSet = CBapiString("x"); }), "WQF_ASSERT(m_pData != NULL);");
    // The assertion text is the checked expression as written, so its spacing counts: this one has
    // no blanks around the operator, unlike the two above.
    EXPECT_EQ(AssertText([&] { (void)(double)halfSet; }), "WQF_ASSERT(m_pData!=NULL);");
}

// The expected values are what the conversions return, including 0 for types they do not handle.
// asChar is compared for BYTE and INT1 alone, and the three numbers are not compared for FLOAT.
struct ReadCase {
    BAPI_TYPE type;
    int length;
    int bConverted;
    Bytes bytes;
    int asChar;
    int asShort;
    int asInt;
    std::string text;
};

TEST_F(TypedValue, ReadNumbersAndTexts)
{
    // BYTE is read with the highest byte first and unsigned while it is shorter than an int: 01 02
    // gives 258 and C8 gives 200, whereas an INT1 of C8 is -56. As char a BYTE field gives its
    // first byte, as short its last two. Text of a CHAR loses trailing blanks and keeps leading
    // ones. A DATE of blanks alone becomes empty, but one that is partly filled keeps its blanks.
    const ReadCase cases[] = {
        {BTYPE_BYTE, 2, 1, {0x01, 0x02}, 0x01, 258, 258, std::string("\x01\x02", 2)},
        {BTYPE_BYTE, 1, 1, {0xC8}, (char)0xC8, 200, 200, "\xC8"},
        {BTYPE_BYTE, 4, 1, {0xFF, 0xFF, 0xFF, 0xFE}, -1, -2, -2, "\xFF\xFF\xFF\xFE"},
        {BTYPE_INT1, 1, 1, {0xC8}, -56, -56, -56, "-56"},
        {BTYPE_INT, 4, 1, Machine32(INT_MIN), 0, 0, INT_MIN, "-2147483648"},
        {BTYPE_INT, 4, 0, {0x00, 0x00, 0x01, 0x00}, 0, 0, 256, "256"},
        {BTYPE_INT2, 2, 1, {0xFF, 0xFF}, 0, -1, -1, "-1"},
        {BTYPE_INT2, 2, 0, {0xFF, 0xFE}, 0, -2, 65534, "65534"},  // reversed INT2 read as int is unsigned
        {BTYPE_CHAR, 5, 1, B("ab   "), 0, 0, 0, "ab"},
        {BTYPE_CHAR, 5, 1, B(" a b "), 0, 0, 0, " a b"},
        {BTYPE_NUM, 6, 1, B("000042"), 0, 0, 0, "000042"},
        {BTYPE_DATE, 8, 1, B("        "), 0, 0, 0, ""},
        {BTYPE_DATE, 8, 1, B("2024    "), 0, 0, 0, "2024    "},
        {BTYPE_TIME, 6, 1, B("123456"), 0, 0, 0, "123456"},
        {BTYPE_FLOAT, 8, 1, Bytes(8, 0), 0, 0, 0, ""},
    };
    for (const ReadCase& c : cases) {
        // The view needs bytes it may write to, so it works on a copy, and the untouched case
        // serves for the comparison at the end.
        Bytes bytes = c.bytes;
        CBapiData view(c.bConverted);
        view.SetAttributes(bytes.data(), c.type, c.length, 0);
        if (c.type == BTYPE_BYTE || c.type == BTYPE_INT1) {
            EXPECT_EQ((char)view, (char)c.asChar) << Hex(c.bytes);
        }
        // FLOAT is left to other tests for its numbers; in this table it shows that its text is
        // empty.
        if (c.type != BTYPE_FLOAT) {
            EXPECT_EQ((short)view, (short)c.asShort) << c.type << " " << Hex(c.bytes);
            EXPECT_EQ((int)view, c.asInt) << c.type << " " << Hex(c.bytes);
        }
        const char* text = view;
        // The bytes of a BYTE field need not be text and could hold a zero, so their count comes
        // from the field. The other types are measured up to the terminator the conversion adds.
        EXPECT_EQ(std::string(text, c.type == BTYPE_BYTE ? (size_t)c.length : strlen(text)), c.text)
            << c.type << " " << Hex(c.bytes);
        EXPECT_EQ(bytes, c.bytes) << "reading changed the field";
    }
}

TEST_F(TypedValue, RfcStringConversion)
{
    Field f(BTYPE_CHAR, 5, B("ab   "));
    // This conversion trims a CHAR as the one to const char* does. The result ends with a
    // terminator although the field has none, so it cannot point into the field itself.
    unsigned char* p = f.view;
    EXPECT_STREQ(reinterpret_cast<char*>(p), "ab");
    Field date(BTYPE_DATE, 8, B("20240131"));
    EXPECT_STREQ(reinterpret_cast<char*>((unsigned char*)date.view), "20240131");

    Field number(BTYPE_INT, 4, Machine32(5));
    // A type without a text form here gives an empty text rather than a null pointer, so a caller
    // can still read the result; the debug block tells the two cases apart.
    EXPECT_STREQ(reinterpret_cast<char*>((unsigned char*)number.view), "");
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator BAPI_STRING", "Unknown BAPI type !"));
}

TEST_F(TypedValue, ByteFieldLongerThanAnInt)
{
    Field f(BTYPE_BYTE, 5, Bytes(5, 1));
    // Five bytes do not fit an int, so the conversion traces the length and throws. The short
    // conversion has no such limit and reads the end of the field.
    EXPECT_STREQ(ThrownText([&] { (void)(int)f.view; }), "Not valid data size!");
    EXPECT_TRUE(
        vxtest::HasDebugBlock(Trace(), "CBapiData::operator BAPI_INT", "Invalid value for parameter m_nLength !"));
    EXPECT_EQ((short)f.view, 0x0101);  // the last two bytes
}

TEST_F(TypedValue, ByteFieldWithoutBytesIsNotRead)
{
    // A BYTE field of length 0 at the very end of a record: there is no byte to return.
    std::unique_ptr<unsigned char[]> record(new unsigned char[4]());
    // The view starts one past the last byte of a block allocated with exactly four, so reading
    // even one byte would leave the block and show up under an address sanitizer.
    CBapiData view(1);
    view.SetAttributes(record.get() + 4, BTYPE_BYTE, 0, 0);
    EXPECT_EQ((char)view, 0);
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator BAPI_INT1", "Length check failed !"));
}

// The use function performs the conversion and checks its result itself. The operation and message
// name the debug block that has to appear in the trace afterwards.
struct UnhandledCase {
    const char* name;
    BAPI_TYPE type;
    std::function<void(CBapiData&)> use;
    const char* operation;
    const char* message;
};

TEST_F(TypedValue, UnhandledTypesAreTraced)
{
    // Reading a CHAR as char leaves two blocks, one from the conversion and one under the
    // assignment operator's name. A case looks for a single block, so this conversion is listed
    // twice. The unhandled reads return 0, but a BYTE field of two bytes still returns its first
    // byte, 'a', along with the length message.
    const UnhandledCase cases[] = {
        {"short of CHAR", BTYPE_CHAR, [](CBapiData& v) { EXPECT_EQ((short)v, 0); }, "CBapiData::operator BAPI_INT2",
         "Unknown BAPI type !"},
        {"int of CHAR", BTYPE_CHAR, [](CBapiData& v) { EXPECT_EQ((int)v, 0); }, "CBapiData::operator BAPI_INT",
         "Unhandled BAPI type !"},
        {"double of INT", BTYPE_INT, [](CBapiData& v) { EXPECT_EQ((double)v, 0.0); }, "CBapiData::operator BAPI_FLOAT",
         "Unknown BAPI type !"},
        {"char of CHAR", BTYPE_CHAR, [](CBapiData& v) { EXPECT_EQ((char)v, 0); }, "CBapiData::operator BAPI_INT1",
         "Type check failed !"},
        {"char of CHAR, second block", BTYPE_CHAR, [](CBapiData& v) { (void)(char)v; },
         "CBapiData::operator=", "Unknown BAPI type !"},
        {"char of BCD", BTYPE_BCD, [](CBapiData& v) { EXPECT_EQ((char)v, 0); }, "CBapiData::operator BAPI_INT1",
         "Unfinished processing for BCD type !"},
        {"char of INT1 of two bytes", BTYPE_BYTE, [](CBapiData& v) { EXPECT_EQ((char)v, 'a'); },
         "CBapiData::operator BAPI_INT1", "Length check failed !"},
        {"Init of ITAB", BTYPE_ITAB, [](CBapiData& v) { v.Init(); }, "CBapiData::Init", "Unknown BAPI type !"},
        {"ConvertData of W", BTYPE_W,
         [](CBapiData& v) {
             // The view is created as converted, and ConvertData does nothing on such a view, so
             // the flag is cleared first. It ends up set even for a type whose bytes are not
             // swapped.
             v.SetConverted(0);
             v.ConvertData();
             EXPECT_EQ(v.IsConverted(), 1);
         },
         "CBapiData::ConvertData", "Unknown BAPI type !"},
    };
    for (const UnhandledCase& c : cases) {
        Bytes bytes = B("abcdefgh");
        CBapiData view(1);
        // BYTE gets two bytes because the case needs a length other than one; the other types get
        // four out of the eight available.
        view.SetAttributes(bytes.data(), c.type, c.type == BTYPE_BYTE ? 2 : 4, 0);
        c.use(view);
        // Neither reading, initialising nor converting an unhandled type may write to the field.
        EXPECT_EQ(bytes, B("abcdefgh")) << c.name;
        std::string trace = Trace();
        EXPECT_TRUE(vxtest::HasDebugBlock(trace, c.operation, c.message)) << c.name << "\n" << trace;
    }

    Bytes bytes(8, 0);
    CBapiData real(1);
    real.SetAttributes(bytes.data(), BTYPE_FLOAT, 8, 0);
    // The text of a FLOAT is empty but not null. The block is matched as plain text because it
    // carries the type's number.
    EXPECT_STREQ((const char*)real, "");
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Debug info (Module CBapiData::operator CSTR)\n    Unknown BAPI type (7)\n"),
              std::string::npos)
        << trace;
}

TEST_F(TypedValue, DebugBlocksNeedLevelTen)
{
    // The conversion is the one from "int of CHAR", which leaves a block at the level the other
    // tests run with. At level 9 the same call must leave nothing.
    vxtest::TraceCapture& quiet = vxtest::TraceCapture::At(9);
    Field f(BTYPE_CHAR, 2, B("ab"));
    (void)(int)f.view;
    EXPECT_EQ(quiet.Take(), "");
}

TEST_F(TypedValue, InitialValues)
{
    const struct {
        BAPI_TYPE type;
        int length;
        Bytes initial;
    } cases[] = {
        {BTYPE_CHAR, 3, B("   ")},     {BTYPE_DATE, 8, B("00000000")}, {BTYPE_TIME, 6, B("000000")},
        {BTYPE_NUM, 4, B("0000")},     {BTYPE_BCD, 3, Bytes(3, 0)},    {BTYPE_BYTE, 2, Bytes(2, 0)},
        {BTYPE_FLOAT, 8, Bytes(8, 0)}, {BTYPE_INT, 4, Bytes(4, 0)},    {BTYPE_INT2, 2, Bytes(2, 0)},
        {BTYPE_INT1, 1, Bytes(1, 0)},
    };
    for (const auto& c : cases) {
        // The buffer is longer than any field in the table, so writing past the field's end is
        // noticed.
        Bytes bytes(10, 0xEE);
        CBapiData view(1);
        view.SetAttributes(bytes.data(), c.type, c.length, 0);
        view.Init();
        Bytes expected = c.initial;
        // Beyond the field the filler must survive: a CHAR of 3 is expected as three blanks
        // followed by seven bytes of EE.
        expected.resize(10, 0xEE);
        EXPECT_EQ(Hex(bytes), Hex(expected)) << c.type;
    }

    Bytes bytes(4, 0xEE);
    CBapiData text(1);
    text.SetAttributes(bytes.data(), BTYPE_STRING, 0, 0);
    // A STRING has no bytes of its own in the field, so Init must leave the buffer alone.
    text.Init();
    EXPECT_EQ(bytes, Bytes(4, 0xEE));

    // A field without bytes (a CHAR of length 0, or one described with a negative length) has
    // nothing to initialise and nothing to report.
    Trace();
    // The trace is emptied just before, because the check after the loop wants no output at all
    // from these views. Both lengths come with a valid pointer, so it is the length alone that
    // decides.
    for (int length : {0, -3}) {
        CBapiData none(1);
        none.SetAttributes(bytes.data(), BTYPE_CHAR, length, 0);
        none.Init();
    }
    EXPECT_EQ(bytes, Bytes(4, 0xEE));
    EXPECT_EQ(Trace(), "");

    // Here the pointer is missing rather than the length, and that is reported.
    CBapiData unattached(1);
    unattached.Init();
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::Init", "No data available !"));
}

TEST_F(TypedValue, AttributesAndInfoBlock)
{
    // The information block needs a higher level than the debug blocks, so the level is raised
    // before the attributes are set.
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(9999);
    Bytes bytes(8, 0);
    CBapiData view(1);
    view.SetAttributes(bytes.data(), BTYPE_DATE, 3, 1);
    BAPI_TYPE type;
    int64_t length, decimals;
    view.GetAttributes(type, length, decimals);
    EXPECT_EQ(type, BTYPE_DATE);
    // A DATE is 8 long whatever was given, while the block below shows the 3 as it was passed in.
    // The block is compared letter for letter, so its spelling has to match the library's output.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(decimals, 1);
    std::string text = trace.Take();
    EXPECT_NE(text.find(">>> Info: Performing CBapiData::SetAttributes !\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Type    : 1\n    Lenght  : 3\n    Decimals: 1\n"), std::string::npos) << text;

    // STRING keeps the length it had.
    view.SetAttributes(bytes.data(), BTYPE_STRING, 5, 0);
    view.GetAttributes(type, length, decimals);
    EXPECT_EQ(type, BTYPE_STRING);
    EXPECT_EQ(length, 8);
}

TEST_F(TypedValue, ByteOrderConversion)
{
    Bytes bytes = {0x00, 0x00, 0x01, 0x00};
    CBapiData view(0);
    view.SetAttributes(bytes.data(), BTYPE_INT, 4, 0);
    // The bytes are 256 with the highest byte first. The view swaps while reading and leaves the
    // field as it is; ConvertData then turns the bytes around in place and sets the flag, so the
    // value read stays 256.
    EXPECT_EQ((int)view, 256);
    view.ConvertData();
    EXPECT_EQ(Hex(bytes), "00 01 00 00");
    EXPECT_EQ(view.IsConverted(), 1);
    EXPECT_EQ((int)view, 256);
    view.ConvertData();  // already converted: nothing happens
    EXPECT_EQ(Hex(bytes), "00 01 00 00");

    Bytes shortBytes = {0x12, 0x34};
    CBapiData shortView(0);
    shortView.SetAttributes(shortBytes.data(), BTYPE_INT2, 2, 0);
    shortView.ConvertData();
    EXPECT_EQ(Hex(shortBytes), "34 12");

    Bytes chars = B("abcd");
    CBapiData charView(0);
    charView.SetAttributes(chars.data(), BTYPE_CHAR, 4, 0);
    // Text has no byte order, so a CHAR field keeps its bytes.
    charView.ConvertData();
    EXPECT_EQ(chars, B("abcd"));

    EXPECT_EQ(AssertText([] { CBapiData(0).ConvertData(); }), "WQF_ASSERT(m_pData != NULL);");
}

TEST_F(TypedValue, UnalignedFieldsAreReadByteWise)
{
    // Fields inside records sit at any offset; the sanitizer would object to a cast.
    alignas(8) unsigned char record[32] = {};
    // The record is aligned to 8, so offsets 1 to 7 go through the ways an 8-byte value can be
    // misaligned. The three fields take 14 bytes from the offset, ending at 21 at most, well
    // inside the 32.
    for (int offset = 1; offset < 8; ++offset) {
        // The double starts as not converted, so its write and first read also swap at an odd
        // address.
        CBapiData i(1), d(0), s(1);
        i.SetAttributes(record + offset, BTYPE_INT, 4, 0);
        d.SetAttributes(record + offset + 4, BTYPE_FLOAT, 8, 0);
        s.SetAttributes(record + offset + 12, BTYPE_INT2, 2, 0);
        i = -7;
        d = 2.25;
        s = -3;
        EXPECT_EQ((int)i, -7);
        EXPECT_EQ((double)d, 2.25);
        EXPECT_EQ((short)s, -3);
        EXPECT_EQ((int)s, -3);
        // Turns the eight bytes around in place and sets the flag; the value read afterwards must
        // be the same.
        d.ConvertData();
        EXPECT_EQ((double)d, 2.25);
    }
}

TEST_F(TypedValue, ViewsShareTheFieldNotTheText)
{
    Bytes bytes = B("abc  ");
    CBapiData view(1);
    view.SetAttributes(bytes.data(), BTYPE_CHAR, 5, 0);
    CBapiData copy(view);
    CBapiData assigned(1);
    // Assigning one view to another attaches it to the same field and copies no field bytes,
    // unlike assigning a text, which writes into the field.
    assigned = view;
    const char* first = view;
    const char* second = copy;
    // Each view has its own text buffer, so converting the copy must not replace the text the
    // first pointer refers to.
    EXPECT_NE(first, second);
    EXPECT_STREQ(second, "abc");
    assigned = "xy";
    EXPECT_EQ(bytes, B("xy   "));
    // The write went through another view, so this conversion must read the field again rather
    // than return the text kept from before.
    EXPECT_STREQ((const char*)copy, "xy");
    CBapiData& self = assigned;
    // Self-assignment must leave the view attached to its field and able to give its text.
    assigned = self;
    EXPECT_STREQ((const char*)assigned, "xy");
}

// One view moved across fields of other sizes and types: its kept text buffers must grow for a longer
// text and never show what an earlier, longer text left behind.
TEST_F(TypedValue, OneViewAcrossFieldsOfOtherSizes)
{
    // The offsets used in the steps follow from this layout: two fields of 4, the date at 8, forty
    // characters from 16 to 55, the short text at 56 and the packed number at 60.
    Bytes record = B("ab  0042"
                     "20240131"
                     "a long text of forty characters filled.."
                     "x   ");
    // The digits 12345 with the positive sign C in the last half byte; two decimals make it
    // 123.45.
    const unsigned char packed[] = {0x12, 0x34, 0x5C};
    record.insert(record.end(), packed, packed + 3);
    struct Step {
        int nOffset;
        BAPI_TYPE type;
        int length;
        int decimals;
        const char* text;
    };
    // The order matters. The forty characters come right after "ab", so the buffer has to grow,
    // and the short texts after it would show the remains of the long one if the terminator were
    // missing.
    const Step steps[] = {
        {0, BTYPE_CHAR, 4, 0, "ab"},     {16, BTYPE_CHAR, 40, 0, "a long text of forty characters filled.."},
        {4, BTYPE_NUM, 4, 0, "0042"},    {56, BTYPE_CHAR, 4, 0, "x"},
        {60, BTYPE_BCD, 3, 2, "123.45"}, {8, BTYPE_DATE, 8, 0, "20240131"},
        {0, BTYPE_CHAR, 1, 0, "a"},
    };
    CBapiData view(1);
    for (const Step& step : steps) {
        view.Retarget(record.data() + step.nOffset, step.type, step.length, step.decimals, 1);
        EXPECT_STREQ((const char*)view, step.text) << step.nOffset;
        // Both text conversions are read at every step, so each has to cope with the growth and
        // with the leftovers.
        EXPECT_STREQ(reinterpret_cast<char*>((unsigned char*)view), step.text) << step.nOffset;
    }
    // Re-targeting at no field leaves the view on none, as a fresh view.
    view.Retarget(NULL, BTYPE_CHAR, 4, 0, 1);
    EXPECT_EQ(view.GetDataPointer(), nullptr);
    EXPECT_EQ(AssertText([&] { (void)(const char*)view; }), "WQF_ASSERT(m_pData != NULL);");
}

// A text that lies in the field's own record, before or inside the field, of the lengths the short
// copies handle and beyond: it arrives whole, as a copy through a buffer would put it.
TEST_F(TypedValue, TextFromTheFieldsOwnRecord)
{
    // All characters differ, so one that is copied twice or from the wrong place shows in the
    // comparison.
    const std::string original = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 50 characters
    struct Case {
        int nField;   // field offset in the record
        int nLength;  // field length
        int nText;    // where the text starts
    };
    // With the text after the field's start, a copy from front to back works; with the text before
    // it, as in 5, 30, 0, the front of the field would overwrite characters still to be read. From
    // 36 only 14 characters remain, so 26 blanks follow, and they land partly on the text itself.
    const Case cases[] = {{0, 40, 1}, {0, 40, 9}, {0, 40, 25}, {0, 40, 36}, {5, 30, 0}, {10, 12, 2}, {2, 45, 0}};
    for (const Case& c : cases) {
        std::vector<char> record(original.begin(), original.end());
        record.push_back('\0');
        CBapiData view(1);
        view.SetAttributes(record.data() + c.nField, BTYPE_CHAR, c.nLength, 0);
        // Taken from the unchanged original, cut to the field, because the assignment may
        // overwrite its own source in the record.
        std::string text = original.substr((size_t)c.nText).substr(0, (size_t)c.nLength);
        view = (const char*)(record.data() + c.nText);
        text.resize((size_t)c.nLength, ' ');
        EXPECT_EQ(std::string(record.data() + c.nField, (size_t)c.nLength), text) << c.nField << " " << c.nText;
    }
}

TEST_F(TypedValue, RawCopies)
{
    Bytes bytes(4, 0);
    CBapiData view(1);
    view.SetAttributes(bytes.data(), BTYPE_BYTE, 4, 0);
    const unsigned char in[4] = {1, 2, 3, 4};
    // The call takes no size: the view's length decides, so the source must offer at least that
    // many bytes. No byte order or padding is applied.
    view.CopyRawDataFrom(in);
    EXPECT_EQ(Hex(bytes), "01 02 03 04");
    unsigned char out[4] = {};
    view.CopyRawDataTo(out);
    EXPECT_EQ(memcmp(out, in, 4), 0);
    EXPECT_EQ(AssertText([&] { view.CopyRawDataFrom(NULL); }), "WQF_ASSERT(pDataFrom != NULL);");
    EXPECT_EQ(AssertText([&] { view.CopyRawDataTo(NULL); }), "WQF_ASSERT(pDataTo != NULL);");
    // Both the field and the target are null here, and the assertion names the field, so that
    // check comes first.
    EXPECT_EQ(AssertText([] { CBapiData(1).CopyRawDataTo(NULL); }), "WQF_ASSERT(m_pData != NULL);");

    Bytes text(4, 0);
    CBapiData empty(1);
    // With length 0 there is nothing to copy; the pointers are valid, so the call reports the
    // length instead of stopping at an assertion.
    empty.SetAttributes(text.data(), BTYPE_CHAR, 0, 0);
    empty.CopyRawDataFrom(in);
    EXPECT_EQ(text, Bytes(4, 0));
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::CopyRawDataFrom", "Length check failed !"));
}

}  // namespace

// Packed decimal fields: text to packed bytes and back.
#include <vorlinkex/cbapidata.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wqf/WQFThrowable.h>

#include "support/hex_text.h"
#include "trace_capture.h"

namespace {

using vxtest::Hex;

using Bytes = std::vector<unsigned char>;

// A packed field of its own buffer with a view on it.
struct PackedField {
    // The buffer is filled with 0xEE, whose nibbles are neither digits nor a sign these tests
    // expect, so bytes a conversion left untouched stand out.
    PackedField(int length, int decimals) : bytes(length, 0xEE), view(1)
    {
        // A field of n bytes holds 2n - 1 digits and a sign nibble: 3 bytes give 5 digits, of
        // which 2 decimals leave 3 before the point.
        view.SetAttributes(bytes.data(), BTYPE_BCD, length, decimals);
    }
    // The view points into this storage, so it must not be resized while the view is in use.
    Bytes bytes;
    CBapiData view;
};

// Republishes the inherited function in a public section so that Strip can call it.
class Probe : public CBapiData {
public:
    using CBapiData::StripLeadingZeros;
};

std::string Strip(const char* text)
{
    // The function takes a writable buffer, so the literal is copied first. Texts may have up to
    // 31 characters plus the terminator, and the result becomes a std::string before the buffer
    // goes away.
    char buffer[32];
    strcpy(buffer, text);
    return Probe::StripLeadingZeros(buffer);
}

TEST(Packed, StripLeadingZeros)
{
    // Zero is stripped to nothing, so an empty text stands for zero. A zero right before the point
    // goes too, while a sign is kept.
    EXPECT_EQ(Strip("000"), "");
    EXPECT_EQ(Strip("0"), "");
    EXPECT_EQ(Strip("-007"), "-7");
    EXPECT_EQ(Strip("0.50"), ".50");
    EXPECT_EQ(Strip("+0.5"), "+.5");
    EXPECT_EQ(Strip("5"), "5");
    EXPECT_EQ(Strip("-5"), "-5");
    EXPECT_EQ(Strip(""), "");
}

struct PackCase {
    int length;
    int decimals;
    const char* text;
    const char* bytes;  // after packing
    const char* back;   // read back as text
};

// Bytes and text are both checked, so an error in packing can't be hidden by a matching error in
// reading back.
TEST(Packed, PacksAndReadsBack)
{
    // The last nibble is the sign, C for plus and D for minus. "-0.5" with 2 decimals is padded to
    // the digits 00050, giving 00 05 0D.
    const PackCase cases[] = {
        {3, 2, "12.345", "01 23 4C", "12.34"},  // decimals truncated, not rounded
        {3, 2, "-0.5", "00 05 0D", "-0.50"},
        {3, 2, "1 5", "10 50 0C", "105.00"},  // a blank counts as 0
        {3, 2, "", "00 00 0C", "0.00"},
        {3, 2, "7", "00 70 0C", "7.00"},
        {3, 2, ".5", "00 05 0C", "0.50"},
        {3, 2, "+1.2", "00 12 0C", "1.20"},
        {3, 2, "999.99", "99 99 9C", "999.99"},
        {3, 2, "-000", "00 00 0C", "0.00"},  // only the sign is left: zero
        {3, 0, "12.9", "00 01 2C", "12"},    // no decimals: digits after the point dropped
        {3, 0, "0", "00 00 0C", "0"},
        {2, 0, "123", "12 3C", "123"},
        {3, 5, "0.12345", "12 34 5C", "0.12345"},  // all digits are decimals
        {8, 2, "1234567890123.45", "12 34 56 78 90 12 34 5C", "1234567890123.45"},
    };
    for (const PackCase& c : cases) {
        PackedField f(c.length, c.decimals);
        f.view = c.text;
        EXPECT_EQ(Hex(f.bytes), c.bytes) << c.text;
        EXPECT_STREQ((const char*)f.view, c.back) << c.text;
    }
}

// Eight bytes hold 15 digits, and 2 decimals leave 13 before the point.
TEST(Packed, FifteenDigitsWithTwoDecimals)
{
    PackedField f(8, 2);
    f.view = "-1234567890123.45";
    EXPECT_EQ(Hex(f.bytes), "12 34 56 78 90 12 34 5D");
    EXPECT_STREQ((const char*)f.view, "-1234567890123.45");
    EXPECT_THROW(f.view = "-12345678901234.5", const char*);  // 14 integer digits, room for 13
    // The refused assignment must leave the earlier value whole.
    EXPECT_EQ(Hex(f.bytes), "12 34 56 78 90 12 34 5D");
}

TEST(Packed, RoundTripsEveryDigitPosition)
{
    // Values of up to 15 digits with 0 to 4 decimals come back as the same text.
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 2000; ++i) {
        // Unsigned arithmetic wraps by definition and the start value is fixed, so each run tests
        // the same sequence.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int decimals = (int)(seed >> 60) % 5;
        const int digits = 1 + (int)((seed >> 40) % 15);
        uint64_t value = (seed >> 1) % 1000000000000000ULL;
        // Cuts the value to at most the chosen number of digits: for 3 digits it divides by ten
        // twelve times.
        for (int d = digits; d < 15; ++d)
            value /= 10;
        // Zero is never given a minus, because it packs as positive and would read back without
        // the sign.
        const bool negative = (seed & 1) != 0 && value != 0;
        std::string text = std::to_string(value);
        if (decimals > 0) {
            // Pads so that a digit stands before the point, as the field's own text has it: 5 with
            // 3 decimals becomes "0005" and then "0.005".
            if ((int)text.size() <= decimals)
                text.insert(0, decimals + 1 - text.size(), '0');
            text.insert(text.size() - decimals, ".");
        }
        if (negative)
            text.insert(0, "-");
        PackedField f(8, decimals);
        f.view = text.c_str();
        EXPECT_STREQ((const char*)f.view, text.c_str()) << "decimals " << decimals;
    }
}

struct RefusedCase {
    int length;
    int decimals;
    const char* text;
};

// The field must keep its fill pattern byte for byte, which rules out a conversion that writes
// some digits before it finds the error.
TEST(Packed, RefusedTextsLeaveTheField)
{
    const RefusedCase cases[] = {
        {3, 2, "1000"},                 // 4 integer digits, room for 3
        {3, 2, "12a"},                  // not a digit
        {3, 0, ".5"},                   // no digit before the point
        {3, 0, "-.5"},  {3, 0, "0.5"},  // becomes ".5" once the zero is stripped
        {2, 3, "1"},                    // every digit is a decimal: no room for an integer digit
        {3, -1, "12"},                  // negative decimals without a point
    };
    for (const RefusedCase& c : cases) {
        PackedField f(c.length, c.decimals);
        const Bytes before = f.bytes;
        // Stays null if nothing is thrown; the assertion below then ends the test before the text
        // is compared.
        const char* thrown = nullptr;
        try {
            f.view = c.text;
        } catch (const char* text) {
            thrown = text;
        }
        ASSERT_NE(thrown, nullptr) << c.text;
        EXPECT_STREQ(thrown, "Data conversion failed!") << c.text;
        EXPECT_EQ(f.bytes, before) << c.text;
    }
}

TEST(Packed, RefusalsThatAreTraced)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    PackedField negative(3, -1);
    EXPECT_THROW(negative.view = "12", const char*);
    // Taking the trace here also clears the way for the next check, which looks for the same
    // function name and must find only newer lines.
    EXPECT_TRUE(vxtest::HasDebugBlock(trace.Take(), "CBapiData::Str2BCD", "Decimal point check failed !"));

    PackedField tooMany(3, 2);
    EXPECT_THROW(tooMany.view = "1000", const char*);
    EXPECT_EQ(trace.Take().find("Str2BCD"), std::string::npos);  // refused without a line

    CBapiData unattached(1);
    Bytes bytes(3, 0);
    unattached.SetAttributes(bytes.data(), BTYPE_BCD, 3, 2);
    unattached.SetAttributes(NULL, BTYPE_BCD, 3, 2);  // refused: the view keeps its field
    EXPECT_TRUE(vxtest::HasDebugBlock(trace.Take(), "CBapiData::SetAttributes", "No data available !"));
    unattached = "1";
    // "1" with 2 decimals is 00100 plus the sign. The bytes land in the first buffer, which shows
    // that the refused null pointer did not replace it.
    EXPECT_EQ(Hex(bytes), "00 10 0C");
    vxtest::TraceCapture::At(1);
}

// The limit lies between 64 and 65 bytes and depends on the field's length, not on the text: even
// an empty text, otherwise packed as zero, is refused at 65.
TEST(Packed, LongerThanTheWorkBufferIsRefused)
{
    PackedField big(65, 0);
    const Bytes before = big.bytes;
    EXPECT_THROW(big.view = "1", const char*);
    EXPECT_THROW(big.view = "", const char*);
    EXPECT_EQ(big.bytes, before);

    PackedField largest(64, 0);
    largest.view = "1";
    EXPECT_EQ(largest.bytes[62], 0x00);
    // The last byte holds the final digit and the sign, here 1 and C.
    EXPECT_EQ(largest.bytes[63], 0x1C);
    EXPECT_STREQ((const char*)largest.view, "1");
}

struct UnpackCase {
    int decimals;
    Bytes bytes;
    const char* text;
};

// The bytes are written by hand, so reading is tested without relying on the packing code.
TEST(Packed, Unpacks)
{
    const UnpackCase cases[] = {
        {2, {0x00, 0x12, 0x3C}, "1.23"}, {2, {0x00, 0x00, 0x5D}, "-0.05"},
        {0, {0x00, 0x00, 0x0C}, "0"},    {0, {0x12, 0x3C}, "123"},
        {0, {0x00, 0x4D}, "-4"},         {0, {0x00, 0x0F}, "0"},  // any other sign nibble is positive
        {1, {0x00, 0x00, 0x00}, "0.0"},                           // an initial field
        {3, {0x12, 0x3C}, "0.123"},
    };
    for (const UnpackCase& c : cases) {
        // The table is const and the view needs writable memory, so each case works on a copy.
        Bytes bytes = c.bytes;
        CBapiData view(1);
        view.SetAttributes(bytes.data(), BTYPE_BCD, (int)bytes.size(), c.decimals);
        EXPECT_STREQ((const char*)view, c.text) << Hex(c.bytes);
        // The char and unsigned char conversions must give the same text.
        EXPECT_STREQ((const char*)(unsigned char*)view, c.text) << Hex(c.bytes);
    }
}

TEST(Packed, BadNibbleFailsTheText)
{
    // The nibble A sits where a digit belongs. Attaching the view accepts it; the failure comes
    // only when the text is read.
    Bytes bytes = {0x00, 0xA1, 0x2C};
    CBapiData view(1);
    view.SetAttributes(bytes.data(), BTYPE_BCD, 3, 2);
    try {
        (void)(const char*)view;
        FAIL() << "no failure";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Data conversion failed!");
    }
    EXPECT_THROW((void)(unsigned char*)view, const char*);
}

}  // namespace

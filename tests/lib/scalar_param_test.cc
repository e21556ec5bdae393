// Scalar import and export parameters.
#include <vorlinkex/cbapisimp.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <rfc/rfc.h>
#include <wqf/WQFSmartPointer.h>
#include <wqf/WQFThrowable.h>

#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "trace_capture.h"

namespace {

using vxtest::ThrownText;

// The protected half of the base, for the cases only a derived class reaches.
class RawParam : public CBapiImpExp {
public:
    RawParam(const char* name, int nLength) : CBapiImpExp(name, nLength) {}
    int IsSimpleParam() const override { return 0; }
    int IsAutoCreated() const override { return 0; }
    void ConvertData() override {}
    using CBapiImpExp::SetDataBuffer;
    using CBapiImpExp::SetLength;
    // Makes the base's buffer readable here, so the tests can compare raw bytes where the base
    // class alone offers no view.
    unsigned char* Buffer() const { return GetBuffer(); }
};

class ScalarParam : public vxtest::TracedTest {};

TEST_F(ScalarParam, CharParameter)
{
    // The name is given in lower case and comes back as MATNR, so names are stored in upper case.
    CBapiSimple p("matnr", BTYPE_CHAR, 18, 0, 1);
    EXPECT_STREQ(p.GetParamName(), "MATNR");
    EXPECT_EQ(p.GetLength(), 18);
    EXPECT_EQ(p.IsSimpleParam(), 1);
    EXPECT_EQ(p.IsAutoCreated(), 1);
    ASSERT_NE(p.GetDataBuffer(), nullptr);
    // The raw buffer holds 18 blanks, yet the view reads as empty text: padding belongs to the
    // record, not to the value.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.GetDataBuffer()), 18), std::string(18, ' '));
    EXPECT_STREQ((const char*)p.Value(), "");

    p.Value() = "MAT-1";
    EXPECT_STREQ((const char*)p.Value(), "MAT-1");
    p.Clear();
    EXPECT_STREQ((const char*)p.Value(), "");
    // A full cycle of create, assign and clear must leave the trace empty, so that an entry there
    // points to a real problem.
    EXPECT_EQ(Trace(), "");
}

TEST_F(ScalarParam, FixedTypesGetTheirOwnLength)
{
    // The type overrides the length passed in: 3 is ignored and a date gets 8 bytes. Its initial
    // value is eight digits '0', not blanks.
    CBapiSimple date("DATE", BTYPE_DATE, 3, 0, 0);
    EXPECT_EQ(date.GetLength(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date.GetDataBuffer()), 8), "00000000");

    // A length of 0 does not make an INT an unset parameter, because its type supplies the 4
    // bytes. For CHAR, 0 does mean unset.
    CBapiSimple number("COUNT", BTYPE_INT, 0, 0, 0);
    EXPECT_EQ(number.GetLength(), 4);
    number.Value() = 42;
    EXPECT_EQ((int)number.Value(), 42);
}

TEST_F(ScalarParam, TooManyDecimalsLeaveTheViewUnattached)
{
    // Packed decimals hold two digits per byte less one half byte for the sign, so 2 bytes give 2
    // * 2 - 1 = 3 digits. Five decimals cannot fit: the constructor reports it without throwing,
    // keeps the length 2 and leaves the view without data.
    CBapiSimple p("AMOUNT", BTYPE_BCD, 2, 5, 0);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiSimple::CBapiSimple", "Wrong number of decimals !"));
    EXPECT_EQ(p.GetLength(), 2);
    EXPECT_EQ(p.Value().GetDataPointer(), nullptr);

    // Three decimals use up all 3 digits, which is the upper limit and still accepted. The value
    // .5 is then padded to its three decimals and reads 0.500.
    CBapiSimple fits("AMOUNT", BTYPE_BCD, 2, 3, 0);
    EXPECT_NE(fits.Value().GetDataPointer(), nullptr);
    fits.Value() = ".5";
    EXPECT_STREQ((const char*)fits.Value(), "0.500");
}

TEST_F(ScalarParam, UnsetParameterTakesItsAttributesOnce)
{
    // CHAR has no length of its own, so 0 leaves the parameter unset and without a buffer. Reading
    // it in this state is reported in the trace and does not throw.
    CBapiSimple p("LATER", BTYPE_CHAR, 0, 0, 1);
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_EQ(p.IsAutoCreated(), 0);  // not stored for an unset parameter
    EXPECT_EQ(p.GetDataBuffer(), nullptr);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiSimple::GetDataBuffer", "No data available"));
    p.Value();
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiSimple::Value", "Invalid value for parameter m_nLength"));
    p.Clear();  // nothing to clear

    // Attributes can be given late as long as the parameter is unset. INT again brings its own
    // length 4, and the new buffer starts at the value 0.
    p.SetAttributes(BTYPE_INT, 0, 0);
    EXPECT_EQ(p.GetLength(), 4);
    EXPECT_EQ(p.GetType(), BTYPE_INT);
    EXPECT_EQ((int)p.Value(), 0);

    // Once there is a length, a second call changes neither type nor length. It leaves only a
    // debug entry, so a caller that ignores the trace won't notice.
    p.SetAttributes(BTYPE_CHAR, 10, 0);
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiSimple::SetAttributes", "Didn't changed parameter attributes !"));
    EXPECT_EQ(p.GetLength(), 4);
    EXPECT_EQ(p.GetType(), BTYPE_INT);
}

TEST_F(ScalarParam, UnknownTypeHasNoBuffer)
{
    // The length 4 does not help a type that is not known: the constructor reports a negative
    // length, stores 0 and attaches no field to the view.
    CBapiSimple p("ODD", (BAPI_TYPE)99, 4, 0, 0);
    EXPECT_TRUE(
        vxtest::HasErrorBlock(Trace(), "CBapiSimple::CBapiSimple", "Parameter length cannot be less than zero!"));
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_THROW(p.Value() = "x", WQFAssertError);  // the view has no field
}

TEST_F(ScalarParam, StringParameterPointsTheRuntimeAtItsSlot)
{
    // A string has no fixed length, so 0 is its regular state here and not the sign of an unset
    // parameter.
    CBapiSimple p("TEXT", BTYPE_STRING, 0, 0, 0);
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_EQ(p.GetStringValue(), nullptr);

    RFC_PARAMETER record = {};
    // For a string, addr is the address of the slot that holds the text pointer, not of the text.
    // The runtime can thus store a pointer of its own there, which the test imitates below.
    p.FillParamStruct(&record);
    EXPECT_EQ(record.type, (RFC_TYPEHANDLE)BTYPE_STRING);
    EXPECT_EQ(record.leng, 0u);
    // An ASSERT, since the following lines write through this address.
    ASSERT_NE(record.addr, nullptr);

    // What the runtime does with a string of the reply; the parameter releases it.
    unsigned char* text = RfcAllocString(5);
    memcpy(text, "hello", 5);
    *static_cast<unsigned char**>(record.addr) = text;
    // The same pointer comes back, so the parameter hands out the runtime's text without copying
    // it. After the release the slot is null again and can take the next string.
    EXPECT_EQ(p.GetStringValue(), text);
    p.ReleaseStringValue();
    EXPECT_EQ(p.GetStringValue(), nullptr);
    *static_cast<unsigned char**>(record.addr) = RfcAllocString(3);  // freed by the destructor

    // Assigned a CHAR parameter, it keeps the string of its last call; the destructor still frees
    // it (the leak checker would report it otherwise).
    CBapiSimple reused("TEXT", BTYPE_STRING, 0, 0, 0);
    RFC_PARAMETER reusedRecord = {};
    reused.FillParamStruct(&reusedRecord);
    *static_cast<unsigned char**>(reusedRecord.addr) = RfcAllocString(4);
    reused = CBapiSimple("TEXT", BTYPE_CHAR, 4, 0, 0);
    EXPECT_EQ(reused.GetType(), BTYPE_CHAR);
    EXPECT_NE(reused.GetStringValue(), nullptr);
}

TEST_F(ScalarParam, FillsTheParameterRecord)
{
    CBapiSimple p("matnr", BTYPE_CHAR, 18, 0, 0);
    RFC_PARAMETER record = {};
    // The dump of the filled record is expected at level 9999. The level goes back to 10 before
    // the error cases.
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(9999);
    p.FillParamStruct(&record);
    EXPECT_STREQ(record.name, "MATNR");
    EXPECT_EQ(record.nlen, 5u);
    EXPECT_EQ(record.type, (RFC_TYPEHANDLE)BTYPE_CHAR);
    EXPECT_EQ(record.leng, 18u);
    // The record points straight at the parameter's own buffer, so the parameter must outlive
    // every use of the record.
    EXPECT_EQ(record.addr, p.GetDataBuffer());
    std::string text = trace.Take();
    EXPECT_NE(text.find(">>> Info: Fill RFC parameter structure\n"), std::string::npos) << text;
    // The expected text stops after addr because the address differs from run to run; leng is
    // looked for separately.
    EXPECT_NE(text.find("    name    : 'MATNR'\n    nlen    : 5\n    addr    : "), std::string::npos) << text;
    EXPECT_NE(text.find("    leng    : 18\n"), std::string::npos) << text;

    vxtest::TraceCapture::At(10);
    // The thrown text and the traced text differ for the same failure, so both are checked.
    EXPECT_STREQ(ThrownText([&] { p.FillParamStruct(NULL); }), "Missing input parameter!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiImpExp::FillParamStruct", "NULL pointer!"));

    // A parameter may be built without a name. It fails only when the record is to be filled.
    CBapiSimple nameless(NULL, BTYPE_CHAR, 2, 0, 0);
    EXPECT_STREQ(ThrownText([&] { nameless.FillParamStruct(&record); }), "NULL pointer!");
}

TEST_F(ScalarParam, CopiesOwnTheirBytes)
{
    CBapiSimple a("A", BTYPE_CHAR, 4, 0, 1);
    a.Value() = "abcd";
    CBapiSimple b(a);
    EXPECT_NE(b.GetDataBuffer(), a.GetDataBuffer());
    // The copied view must point into the copy's buffer. Were it still attached to the source,
    // writing xy through b would change a.
    EXPECT_EQ(b.Value().GetDataPointer(), b.GetDataBuffer());
    EXPECT_STREQ((const char*)b.Value(), "abcd");
    b.Value() = "xy";
    EXPECT_STREQ((const char*)a.Value(), "abcd");
    EXPECT_EQ(b.CompareParamName(a), 1);

    // INT and CHAR are both 4 bytes long here, so the type has to be taken over as well; equal
    // lengths alone would hide a stale one.
    CBapiSimple c("C", BTYPE_INT, 4, 0, 0);
    c = a;
    EXPECT_STREQ(c.GetParamName(), "A");
    EXPECT_EQ(c.GetLength(), 4);
    EXPECT_EQ(c.GetType(), BTYPE_CHAR);
    EXPECT_EQ(c.IsAutoCreated(), 1);
    EXPECT_EQ(c.Value().GetDataPointer(), c.GetDataBuffer());
    EXPECT_STREQ((const char*)c.Value(), "abcd");

    // Assignment may shrink the parameter from 10 bytes to 4, although SetLength refuses to change
    // a length already set.
    CBapiSimple longer("L", BTYPE_CHAR, 10, 0, 0);
    longer = a;
    EXPECT_EQ(longer.GetLength(), 4);
    EXPECT_STREQ((const char*)longer.Value(), "abcd");
    EXPECT_EQ(CBapiSimple("X", BTYPE_CHAR, 1, 0, 0).CompareParamName(a), 0);
}

TEST_F(ScalarParam, BaseLengthAndBufferRules)
{
    // The constructor of the base throws on a negative length, whereas CBapiSimple turns a bad
    // length into a trace entry and the length 0.
    EXPECT_STREQ(ThrownText([] { RawParam("NEG", -1); }), "Parameter length cannot be less than zero!");
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiImpExp::CBapiImpExp", "Length check failed !"));

    RawParam p("raw", 8);
    EXPECT_STREQ(p.GetParamName(), "RAW");
    // A length other than 0 is final: asking for 10 after 8 throws and leaves 8 in place.
    EXPECT_STREQ(ThrownText([&] { p.SetLength(10); }), "SetLength called more than once!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiImpExp::SetLength", "Invalid value for parameter nLength !"));
    EXPECT_EQ(p.GetLength(), 8);

    // The call passes no size, so the source must hold at least GetLength() bytes, here 8.
    p.SetDataBuffer("12345678");
    EXPECT_EQ(memcmp(p.Buffer(), "12345678", 8), 0);
    p.SetLength(8);  // the same length again: a fresh buffer
    EXPECT_EQ(memcmp(p.Buffer(), "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_STREQ(ThrownText([&] { p.SetDataBuffer(NULL); }), "NULL pointer!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiImpExp::SetDataBuffer", "NULL pointer!"));

    // With length 0 there is no buffer, so even a valid source ends in the NULL pointer text. The
    // length is still open and may be set once, here to 3.
    RawParam empty("E", 0);
    EXPECT_STREQ(ThrownText([&] { empty.SetLength(-2); }), "Parameter length cannot be less than zero!");
    EXPECT_STREQ(ThrownText([&] { empty.SetDataBuffer("x"); }), "NULL pointer!");
    empty.SetLength(3);
    EXPECT_EQ(empty.GetLength(), 3);
    // Filled with x first, so that the zero bytes afterwards can only come from Clear.
    memset(empty.Buffer(), 'x', 3);
    empty.Clear();
    EXPECT_EQ(memcmp(empty.Buffer(), "\0\0\0", 3), 0);
}

TEST_F(ScalarParam, SharedThroughSmartPointers)
{
    WQFSmartPointer<CBapiImpExp> first(new CBapiSimple("P", BTYPE_CHAR, 2, 0, 0));
    {
        WQFSmartPointer<CBapiImpExp> second = first;
        // The two smart pointers hold 2 references, so adding one by hand gives 3 and removing it
        // gives 2. Calls made by hand must be paired, or the object is leaked or deleted under its
        // owners.
        EXPECT_EQ(second->addReference(), 3);
        EXPECT_EQ(second->removeReference(), 2);
    }
    // The inner pointer gave up its reference at the end of its scope: 1 is left, which the pair
    // takes to 2 and back.
    EXPECT_EQ(first->addReference(), 2);
    EXPECT_EQ(first->removeReference(), 1);
    first.reset();  // the last reference deletes the parameter (the sanitizer checks it is gone)
}

}  // namespace

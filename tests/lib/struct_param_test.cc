// Structure parameters, their shared field view, and the BAPI return accessors.
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapistrc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rfc/rfc.h>
#include <wqf/WQFSmartPointer.h>
#include <wqf/WQFThrowable.h>

#include "support/field_info.h"
#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "trace_capture.h"

namespace {

using vxtest::Field;
using vxtest::ThrownText;

// Shared by the helper and the length test, so both describe the same 14 fields.
const std::vector<BAPIFIELDINFO> kReturnFields = vxtest::ReturnFields();

// Builds an empty 548-byte return structure. The length passed in must agree with the one the
// fields add up to, or AddFieldInfo throws.
WQFSmartPointer<CBapiStruct> NewReturn()
{
    WQFSmartPointer<CBapiStruct> s(new CBapiStruct("return", 548, 0, "BAPIRET2"));
    s->AddFieldInfo(kReturnFields.data(), 14);
    // Clear works field by field, so it has to follow AddFieldInfo; it gives every field the
    // initial value of its type.
    s->Clear();
    return s;
}

// Returns raw bytes of the record, including the blanks that a field view drops. CopyContentsTo is
// given no size, so the vector must have the full record length, and offset plus length must stay
// within it.
std::string Bytes(const CBapiStruct& s, int offset, int length)
{
    std::vector<char> record(s.GetLength());
    s.CopyContentsTo(record.data());
    return std::string(record.data() + offset, length);
}

class StructParam : public vxtest::TracedTest {
protected:
    void TearDown() override
    {
        // The switch is static and shared by all complex parameters. Left on, it would make
        // ConvertData swap bytes in later tests.
        CBapiComplex::m_bNeedConversion = 0;
        vxtest::TracedTest::TearDown();
    }
};

TEST_F(StructParam, ReturnAccessors)
{
    WQFSmartPointer<CBapiStruct> s = NewReturn();
    EXPECT_STREQ(s->GetParamName(), "RETURN");
    EXPECT_EQ(s->IsSimpleParam(), 0);
    // The accessors work on the structure itself and not on a copy, so what they set shows up in
    // the bytes of s.
    CBapiReturn ret(s);
    EXPECT_STREQ(ret.GetType().Cstr(), nullptr);  // empty text: no buffer
    EXPECT_EQ(ret.GetMessageV0().IsEmpty(), 1);

    CBapiString type("E");
    ret.SetType(type);
    EXPECT_STREQ(ret.GetType().Cstr(), "E");
    EXPECT_EQ(Bytes(*s, 0, 1), "E");

    // 300 characters do not fit the 220 of the message field: the text is cut and a debug entry
    // written, but nothing is thrown.
    CBapiString message(std::string(300, 'm').c_str());
    ret.SetMessage(message);
    EXPECT_EQ(std::string(ret.GetMessageV0().Cstr()), std::string(220, 'm'));
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiData::operator=", "Invalid StrLen for parameter!"));

    // Pairs each setter and getter with the place of its field in the record. The offsets follow
    // from the lengths before them: ID starts at 1 behind the one byte of TYPE and, being 20 long,
    // ends where NUMBER starts at 21.
    struct Accessor {
        void (CBapiReturn::*set)(CBapiString&);
        CBapiString (CBapiReturn::*get)() const;
        int offset;
        int length;
    };
    const Accessor accessors[] = {
        {&CBapiReturn::SetId, &CBapiReturn::GetId, 1, 20},
        {&CBapiReturn::SetLogNo, &CBapiReturn::GetLogNo, 244, 20},
        {&CBapiReturn::SetMessageV1, &CBapiReturn::GetMessageV1, 270, 50},
        {&CBapiReturn::SetMessageV2, &CBapiReturn::GetMessageV2, 320, 50},
        {&CBapiReturn::SetMessageV3, &CBapiReturn::GetMessageV3, 370, 50},
        {&CBapiReturn::SetMessageV4, &CBapiReturn::GetMessageV4, 420, 50},
        {&CBapiReturn::SetParameter, &CBapiReturn::GetParameter, 470, 32},
        {&CBapiReturn::SetField, &CBapiReturn::GetField, 508, 30},
        {&CBapiReturn::SetSystem, &CBapiReturn::GetSystem, 538, 10},
    };
    for (const Accessor& a : accessors) {
        CBapiString text("v1");
        (ret.*a.set)(text);
        EXPECT_STREQ((ret.*a.get)().Cstr(), "v1") << a.offset;
        // Checks the position and the padding together: v1 must start exactly at the offset, and
        // blanks must fill the rest of the field.
        EXPECT_EQ(Bytes(*s, a.offset, a.length), "v1" + std::string(a.length - 2, ' ')) << a.offset;
    }
    ret.SetNumber(CBapiString("001"));
    EXPECT_STREQ(ret.GetNumber().Cstr(), "001");
    EXPECT_EQ(Bytes(*s, 21, 3), "001");
    ret.SetLogMsgNo(CBapiString("000042"));
    EXPECT_STREQ(ret.GetLogMsgNo().Cstr(), "000042");

    s->FieldValue("ROW") = 5;
    EXPECT_EQ(ret.GetRow(), 0);
    ret.SetRow(9);
    EXPECT_EQ((int)s->FieldValue("ROW"), 5);
    ret.SetEBCDICCodePage(0);
}

TEST_F(StructParam, ReturnWithoutStructure)
{
    // The wrapper may be built around an empty pointer and fails only on use. The braces matter:
    // with parentheses this line would declare a function.
    CBapiReturn ret{WQFSmartPointer<CBapiStruct>()};
    CBapiString text("x");
    // Caught by hand because the text of the assertion is compared too, and it differs between
    // getter and setter. ADD_FAILURE covers the case that nothing is thrown.
    try {
        ret.GetType();
        ADD_FAILURE();
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(m_pStructParam.get() != NULL);");
    }
    try {
        ret.SetType(text);
        ADD_FAILURE();
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(m_pStructParam!=NULL);");
    }
    EXPECT_THROW(ret.SetEBCDICCodePage(1), WQFAssertError);

    // A length of 0 leaves it to the fields to fix the length, here 4 bytes.
    WQFSmartPointer<CBapiStruct> lacking(new CBapiStruct("OTHER", 0, 0, nullptr));
    const BAPIFIELDINFO only[] = {Field("TEXT", 0, BTYPE_CHAR, 4)};
    lacking->AddFieldInfo(only, 1);
    ret.SetStructParam(lacking);
    // With a structure present but no TYPE field in it, the failure is a thrown text and no longer
    // an assertion.
    EXPECT_STREQ(ThrownText([&] { ret.GetType(); }), "Field not found in structure!");
}

TEST_F(StructParam, FieldAccessByNameAndColumn)
{
    WQFSmartPointer<CBapiStruct> s = NewReturn();
    // Field names are found regardless of case. The reference returned is to the structure's one
    // shared view, so it stays on this field only until the next field access.
    CBapiData& first = s->FieldValue("type");
    first = "W";
    EXPECT_EQ(Bytes(*s, 0, 1), "W");

    // Columns count from 0, so 1 is ID. From here on, first refers to ID as well, and writing
    // through it would no longer reach TYPE.
    CBapiData& second = (*s)[1];
    EXPECT_EQ(std::addressof(first), std::addressof(second));  // one view, re-targeted
    second = "ID-1";
    EXPECT_EQ(Bytes(*s, 0, 5), "WID-1");
    EXPECT_STREQ((const char*)s->FieldValue(3), "");

    EXPECT_STREQ(ThrownText([&] { s->FieldValue("NOPE"); }), "Field not found in structure!");
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Error: CBapiStruct::FieldValue!\n    Couldn't find field 'NOPE' at this structure!\n"),
              std::string::npos)
        << trace;
    EXPECT_TRUE(vxtest::HasErrorBlock(trace, "CBapiStruct::FieldValue", "Field not found in structure!"));
    // The cast selects the overload that takes a name; a bare NULL could also be read as a column
    // number.
    EXPECT_STREQ(ThrownText([&] { s->FieldValue((const char*)NULL); }), "Field not found in structure!");
    EXPECT_NE(Trace().find("    No field name specified!\n"), std::string::npos);
    // With 14 fields the valid columns are 0 to 13, so 14 is the first one refused.
    EXPECT_STREQ(ThrownText([&] { s->FieldValue(14); }), "Field not found in structure!");
}

TEST_F(StructParam, OwnViewStaysOnItsField)
{
    WQFSmartPointer<CBapiStruct> s = NewReturn();
    CBapiData mine(1);
    // Assigning a view attaches mine to the bytes of ID instead of copying a value. Later accesses
    // re-target the shared view but not this one, so S lands at offset 0 and kept at offsets 1 to
    // 4. The structure must outlive such a view.
    mine = s->FieldValue("ID");
    s->FieldValue("TYPE") = "S";
    mine = "kept";
    EXPECT_STREQ((const char*)mine, "kept");
    EXPECT_EQ(Bytes(*s, 0, 5), "Skept");
}

TEST_F(StructParam, ClearGivesInitialValues)
{
    const BAPIFIELDINFO fields[] = {Field("C", 0, BTYPE_CHAR, 2),   Field("N", 1, BTYPE_NUM, 3),
                                    Field("D", 2, BTYPE_DATE, 8),   Field("T", 3, BTYPE_TIME, 6),
                                    Field("P", 4, BTYPE_BCD, 2, 1), Field("I", 5, BTYPE_INT, 4)};
    CBapiStruct s("INITS", 0, 0, nullptr);
    s.AddFieldInfo(fields, 6);
    // Two fields get other values first, so that Clear has something to reset.
    s.FieldValue("C") = "xy";
    s.FieldValue("I") = 7;
    s.Clear();
    std::vector<char> record(s.GetLength());
    s.CopyContentsTo(record.data());
    // The text fields fill 2 + 3 + 8 + 6 = 19 bytes: blanks for CHAR, digits '0' for NUM, DATE and
    // TIME.
    EXPECT_EQ(std::string(record.data(), 19),
              "  000"
              "00000000"
              "000000");
    // Measured up to GetLength(), so bytes inserted to align the INT are covered too. The packed
    // field is cleared to zero bytes and still reads as 0.0 with its one decimal.
    EXPECT_EQ(std::string(record.data() + 19, s.GetLength() - 19), std::string(s.GetLength() - 19, '\0'));
    EXPECT_STREQ((const char*)s.FieldValue("P"), "0.0");
}

TEST_F(StructParam, FieldOutsideTheRecordIsRefused)
{
    // Described with 3 bytes, a DATE still holds 8: here it would run past the record's 5 bytes.
    const BAPIFIELDINFO fields[] = {Field("C", 0, BTYPE_CHAR, 2), Field("D", 1, BTYPE_DATE, 3)};
    // The record is 2 + 3 = 5 bytes long, but a date starting at 2 would end at 10. Access to it
    // is refused before a byte is written, with the same text as for an unknown field.
    CBapiStruct s("SHORTDATE", 0, 0, nullptr);
    s.AddFieldInfo(fields, 2);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(ThrownText([&] { s.FieldValue("D") = "20240101"; }), "Field not found in structure!");
    s.Clear();  // skips the field, touches nothing beyond the record
    s.FieldValue("C") = "ok";
    EXPECT_EQ(Bytes(s, 0, 2), "ok");
}

TEST_F(StructParam, LengthMustMatchTheFields)
{
    // 100 bytes were announced, while the fields add up to 548. A length given to the constructor
    // is binding; only 0 lets the fields decide.
    CBapiStruct s("RETURN", 100, 0, nullptr);
    EXPECT_STREQ(ThrownText([&] { s.AddFieldInfo(kReturnFields.data(), 14); }), "SetLength called more than once!");
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Error: SetLength\n"), std::string::npos);
    EXPECT_NE(
        trace.find("    Parameter : RETURN\n    Length    : 548 (org 100)\n    SetLength called more than once!\n"),
        std::string::npos)
        << trace;

    // The constructor takes an unsigned length, and this one turns negative as a 32-bit int. It is
    // reported and stored as 0, whereas SetLength throws on a negative length, with a slightly
    // different text.
    CBapiStruct negative("NEG", 0x80000000u, 0, nullptr);
    EXPECT_TRUE(
        vxtest::HasErrorBlock(Trace(), "CBapiStruct::CBapiStruct", "Parameter length cannot be less than zero!"));
    EXPECT_EQ(negative.GetLength(), 0);
    EXPECT_STREQ(ThrownText([&] { negative.SetLength(-1); }), "Parameter length can not be less than zero!");
}

TEST_F(StructParam, RecordsAndCopies)
{
    WQFSmartPointer<CBapiStruct> s = NewReturn();
    RFC_PARAMETER record = {};
    s->FillParamStruct(&record);
    EXPECT_STREQ(record.name, "RETURN");
    EXPECT_EQ(record.nlen, 6u);
    EXPECT_EQ(record.leng, 548u);
    // A structure passes its type handle here, where a scalar parameter passes its BAPI type. The
    // handle must not be 0.
    EXPECT_EQ(record.type, s->GetTypeHandle());
    EXPECT_NE(record.type, 0u);
    // A missing record is an assertion for structures, but a thrown text for scalar parameters.
    EXPECT_THROW(s->FillParamStruct(NULL), WQFAssertError);

    std::vector<char> image(548, 'z');
    s->CopyContentsFrom(image.data());
    // SYSTEM takes the last 10 bytes, 538 to 547, so its content shows that the copy reached the
    // end of the record.
    EXPECT_STREQ((const char*)s->FieldValue("SYSTEM"), std::string(10, 'z').c_str());
    EXPECT_STREQ(ThrownText([&] { s->CopyContentsFrom(NULL); }), "Memory Allocation Failure!");
    EXPECT_STREQ(ThrownText([&] { s->CopyContentsTo(NULL); }), "Memory Allocation Failure!");

    // The copy has its own bytes but the same type handle. The type name is not carried over, so
    // GetTypeName gives null.
    CBapiStruct copy(*s);
    EXPECT_EQ(copy.GetFieldCount(), 14);
    EXPECT_EQ(copy.GetTypeHandle(), s->GetTypeHandle());
    EXPECT_EQ(copy.GetTypeName(), nullptr);
    copy.FieldValue("SYSTEM") = "mine";
    EXPECT_STREQ((const char*)s->FieldValue("SYSTEM"), std::string(10, 'z').c_str());
    EXPECT_STREQ((const char*)copy.FieldValue("SYSTEM"), "mine");

    // A structure without fields has no record to copy from, which ends in the same text as a
    // missing target.
    CBapiStruct empty("EMPTY", 0, 0, nullptr);
    EXPECT_STREQ(ThrownText([&] { empty.CopyContentsTo(image.data()); }), "Memory Allocation Failure!");
}

TEST_F(StructParam, ByteOrderConversionOnRequest)
{
    WQFSmartPointer<CBapiStruct> s = NewReturn();
    // The number 5 in big-endian order, copied in raw so that no conversion touches it on the way.
    const unsigned char big[4] = {0, 0, 0, 5};
    s->FieldValue("ROW").CopyRawDataFrom(big);
    s->FieldValue("TYPE") = "E";
    s->ConvertData();  // the switch is off: nothing happens
    // The length is given because the text starts with zero bytes, which would otherwise end it at
    // once.
    EXPECT_EQ(Bytes(*s, 504, 4), std::string("\0\0\0\5", 4));

    CBapiComplex::m_bNeedConversion = 1;
    s->ConvertData();
    // With the switch on, the four bytes of ROW are reversed in place, while the character field
    // TYPE keeps its content.
    EXPECT_EQ(Bytes(*s, 504, 4), std::string("\5\0\0\0", 4));
    EXPECT_EQ(Bytes(*s, 0, 1), "E");
}

}  // namespace

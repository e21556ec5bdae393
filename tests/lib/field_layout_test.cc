// Field descriptions, their list, and the layout of records by natural alignment.
#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapistrc.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include "support/field_info.h"
#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "trace_capture.h"

namespace {

using vxtest::Field;
using vxtest::ReturnFields;
using vxtest::ThrownText;

// The tests feed arrays of field descriptions to a structure and check the offsets, total length
// and type handle that come out, together with the trace written on the way. Adding fields places
// them by column, computes offsets and then tries to install the record type with the RFC runtime.
// Most bad input is traced and tolerated, while a missing array or a contradicting length throws.
// The list class for pointers is tested on its own at the end.
const int kReturnOffsets[] = {0, 1, 21, 24, 244, 264, 270, 320, 370, 420, 470, 504, 508, 538};

// An empty slot gives -1, which no computed offset can be, so gaps stay visible when two layouts
// are compared.
std::vector<int> Offsets(const CBapiComplex& c)
{
    std::vector<int> offsets;
    for (int i = 0; i < c.GetFieldCount(); ++i) {
        const BAPIFIELDINFO* f = c.GetFieldInfo(i);
        offsets.push_back(f != nullptr ? f->nOffset : -1);
    }
    return offsets;
}

class FieldLayout : public vxtest::TracedTest {};

TEST_F(FieldLayout, ReturnRecordAlignsRow)
{
    std::vector<BAPIFIELDINFO> fields = ReturnFields();
    // The length 548 is given in advance and has to agree with the computed layout; another value
    // would make the next call throw.
    CBapiStruct s("RETURN", 548, 0, "BAPIRET2");
    s.AddFieldInfo(fields.data(), (int)fields.size());

    EXPECT_EQ(s.GetTotalLength(), 548);
    EXPECT_EQ(s.GetLength(), 548);
    EXPECT_EQ(Offsets(s), std::vector<int>(std::begin(kReturnOffsets), std::end(kReturnOffsets)));
    // The array passed in is writable, so the computed offsets also appear in the caller's own
    // records.
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].nOffset, kReturnOffsets[i]) << "written back: " << fields[i].name;
    // A handle other than the "not installed" value shows that the runtime accepted the record.
    EXPECT_NE(s.GetTypeHandle(), (unsigned)CBapiComplex::TYPE_NOT_INSTALLED);
    EXPECT_STREQ(s.GetTypeName(), "BAPIRET2");
    EXPECT_EQ(Trace(), "");
}

// Several threads describe structures from one constant array. Offsets must then go into each
// structure's own copy, because writing them back would race and change what other threads read.
TEST_F(FieldLayout, SharedArrayIsOnlyRead)
{
    const std::vector<BAPIFIELDINFO> shared = ReturnFields();
    std::vector<std::thread> threads;
    // The four result slots exist before the threads start. Each thread writes its own slot, so no
    // lock is needed and no reallocation can move them.
    std::vector<std::vector<int>> results(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &results, t] {
            for (int round = 0; round < 20; ++round) {
                CBapiStruct s("RETURN", 0, 0, nullptr);
                s.AddFieldInfo(shared.data(), (int)shared.size());
                results[t] = Offsets(s);
            }
        });
    }
    // Joining comes before the results are read, and a thread object destroyed while still
    // joinable would end the process.
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<int>& offsets : results)
        EXPECT_EQ(offsets, std::vector<int>(std::begin(kReturnOffsets), std::end(kReturnOffsets)));
    // The offsets in the shared array are still 0, so nothing was written back through the
    // constant pointer.
    for (const BAPIFIELDINFO& f : shared)
        EXPECT_EQ(f.nOffset, 0) << f.name;
}

struct MixedCase {
    std::vector<BAPIFIELDINFO> fields;
    std::vector<int> offsets;
    int total;
};

TEST_F(FieldLayout, NaturalAlignment)
{
    // In the first case A takes bytes 0 to 2, B moves up to 4, and C sits at 8. D needs a multiple
    // of 8 and goes from 9 to 16, and E follows at 24. The end at 26 is rounded up to 32, a
    // multiple of the widest alignment. BCD, NUM and DATE fields need no alignment, which is why B
    // may start at 1 in the third case.
    const MixedCase cases[] = {
        {{Field("A", 0, BTYPE_CHAR, 3), Field("B", 1, BTYPE_INT, 4), Field("C", 2, BTYPE_CHAR, 1),
          Field("D", 3, BTYPE_FLOAT, 8), Field("E", 4, BTYPE_INT2, 2)},
         {0, 4, 8, 16, 24},
         32},
        {{Field("A", 0, BTYPE_CHAR, 1), Field("B", 1, BTYPE_INT2, 2)}, {0, 2}, 4},
        {{Field("A", 0, BTYPE_INT1, 1), Field("B", 1, BTYPE_BCD, 3, 2), Field("C", 2, BTYPE_FLOAT, 8)}, {0, 1, 8}, 16},
        {{Field("A", 0, BTYPE_CHAR, 5), Field("B", 1, BTYPE_NUM, 3), Field("C", 2, BTYPE_DATE, 8)}, {0, 5, 8}, 16},
        // Offsets given wrongly are replaced by the computed ones.
        {{Field("A", 0, BTYPE_CHAR, 2, 0, 77), Field("B", 1, BTYPE_INT, 4, 0, 1)}, {0, 4}, 8},
    };
    for (const MixedCase& c : cases) {
        // The fields are copied first because the call writes offsets into them and the table is
        // constant.
        std::vector<BAPIFIELDINFO> fields = c.fields;
        CBapiStruct s("MIXED", 0, 0, nullptr);
        s.AddFieldInfo(fields.data(), (int)fields.size());
        EXPECT_EQ(Offsets(s), c.offsets);
        EXPECT_EQ(s.GetTotalLength(), c.total);
        EXPECT_EQ(s.GetLength(), c.total);
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i].nOffset, c.offsets[i]);
    }
    EXPECT_EQ(Trace(), "");
}

TEST_F(FieldLayout, WrongColumnLeavesEmptySlots)
{
    // The column is the slot index. Column 5 right after column 0 makes a list of 6 slots with 1
    // to 4 empty.
    std::vector<BAPIFIELDINFO> fields = {Field("A", 0, BTYPE_CHAR, 2), Field("B", 5, BTYPE_CHAR, 3)};
    CBapiStruct s("GAPS", 0, 0, nullptr);
    s.AddFieldInfo(fields.data(), 2);
    std::string trace = Trace();
    EXPECT_TRUE(vxtest::HasErrorBlock(trace, "CBapiComplex::AddFieldInfo", "Invalid value for parameter nColumn !"))
        << trace;
    EXPECT_NE(trace.find("Couldn't find field information of index 4 !"), std::string::npos) << trace;
    // The runtime would lay a record with gaps out differently: it stays uninstalled.
    EXPECT_TRUE(vxtest::HasDebugBlock(trace, "CBapiComplex::AddFieldInfo", "Couldn't install RFC structure !"))
        << trace;
    EXPECT_EQ(s.GetTypeHandle(), (unsigned)CBapiComplex::TYPE_NOT_INSTALLED);

    EXPECT_EQ(s.GetFieldCount(), 6);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(s.GetFieldInfo(i), nullptr) << i;
    ASSERT_NE(s.GetFieldInfo(5), nullptr);
    EXPECT_STREQ(s.GetFieldInfo(5)->name, "B");
    // Empty slots take no room: B starts at 2, straight behind the two bytes of A.
    EXPECT_EQ(s.GetFieldInfo(5)->nOffset, 2);
    EXPECT_NE(Trace().find(">>> Error: GetFieldInfo\n    Couldn't find field information of index 4 !\n"),
              std::string::npos);

    RFC_PARAMETER record = {};
    s.FillParamStruct(&record);
    EXPECT_EQ(record.type, 0u);  // uninstalled: described as plain characters

    // A negative column and an absurdly large one are refused instead of growing the list, so A
    // alone is kept.
    std::vector<BAPIFIELDINFO> wild = {Field("A", 0, BTYPE_CHAR, 2), Field("B", -1, BTYPE_CHAR, 1),
                                       Field("C", 1 << 30, BTYPE_CHAR, 1)};
    CBapiStruct t("WILD", 0, 0, nullptr);
    t.AddFieldInfo(wild.data(), 3);
    EXPECT_EQ(t.GetFieldCount(), 1);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiComplex::AddFieldInfo", "List was not resized !"));
}

TEST_F(FieldLayout, NamesAreUpperCaseAndCut)
{
    const std::string longName(31, 'n');
    // The name in the second record fills its array to the last byte, so the reader has to stop by
    // length and not by terminator. 31 characters are cut to 30.
    std::vector<BAPIFIELDINFO> fields(2);
    fields[0] = Field("matnr", 0, BTYPE_CHAR, 18);
    fields[1] = Field("", 1, BTYPE_CHAR, 2);
    memcpy(fields[1].name, longName.data(), 31);  // no terminator in the record
    CBapiStruct s("NAMES", 0, 0, nullptr);
    s.AddFieldInfo(fields.data(), 2);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "ExtractUnpaddedCapString", "Invalid length of parameter name !!"));
    EXPECT_STREQ(s.GetFieldInfo(1)->name, std::string(30, 'N').c_str());
    // Lookup by name converts the argument to upper case as well, and both lookups return the same
    // stored entry, not a copy.
    EXPECT_EQ(s.GetFieldInfo("MatNr"), s.GetFieldInfo(0));
    EXPECT_STREQ(s.GetFieldInfo(0)->name, "MATNR");
    EXPECT_EQ(s.GetFieldInfo("MATNR "), nullptr);  // blanks count

    vxtest::TraceCapture::At(9999);
    EXPECT_EQ(s.GetFieldInfo("nothing"), nullptr);
    EXPECT_NE(Trace().find("    Couldn't find field information for 'nothing' !\n"), std::string::npos);
}

TEST_F(FieldLayout, DescriptionChecksOnlyWarn)
{
    CBapiComplex::CBapiFieldInfo odd(Field("ODD", 0, (BAPI_TYPE)11, 4));
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Error: CBapiFieldInfo\n"), std::string::npos);
    EXPECT_NE(trace.find("    Parameter : ODD\n    Invalid parameter nType !!\n"), std::string::npos) << trace;
    // An unknown type is kept as given, but no length can be derived for it and the length becomes
    // -1.
    EXPECT_EQ(odd.GetFieldInfo()->nLength, -1);
    EXPECT_EQ(odd.GetFieldInfo()->nType, 11);

    // The four checks are independent: each bad value is traced under the name, and none is
    // corrected or stops the next check.
    CBapiComplex::CBapiFieldInfo negative(Field("NEG", -1, BTYPE_CHAR, -2, -3, -4));
    trace = Trace();
    for (const char* message : {"Invalid parameter nColumn !!", "Invalid parameter nOffset !!",
                                "Invalid parameter nLength !!", "Invalid parameter nDecimals !!"})
        EXPECT_NE(trace.find(std::string("    Parameter : NEG\n    ") + message + "\n"), std::string::npos) << message;
    EXPECT_EQ(negative.GetFieldInfo()->nLength, -2);

    // This constructor takes column, offset, type, length and decimals in that order. It replaces
    // the length 3 with the fixed 8 of a date, whereas the assignment further down keeps the 3.
    CBapiComplex::CBapiFieldInfo date("date", 3, 9, BTYPE_DATE, 3, 0);
    EXPECT_STREQ(date.GetFieldInfo()->name, "DATE");
    EXPECT_EQ(date.GetFieldInfo()->nLength, 8);
    CBapiComplex::CBapiFieldInfo copy(date);
    EXPECT_STREQ(copy.GetFieldInfo()->name, "DATE");
    EXPECT_EQ(copy.GetFieldInfo()->nOffset, 9);

    CBapiComplex::CBapiFieldInfo assigned;
    assigned = Field("tab", 2, BTYPE_DATE, 3);
    EXPECT_EQ(assigned.GetFieldInfo()->nLength, 3);  // taken as given
    EXPECT_STREQ(assigned.GetFieldInfo()->name, "TAB");
    assigned = Field("X", 0, (BAPI_TYPE)12, 1);
    // The assignment reports under "Table" where the constructor reports under "Parameter", so the
    // two paths can be told apart in the trace.
    EXPECT_NE(Trace().find("    Table : X\n    Invalid parameter nType !!\n"), std::string::npos);

    CBapiComplex::CBapiFieldInfo longOne(std::string(31, 'x').c_str(), 0, 0, BTYPE_CHAR, 1, 0);
    trace = Trace();
    EXPECT_NE(trace.find("Invalid parameter name !!"), std::string::npos);
    EXPECT_EQ(strlen(longOne.GetFieldInfo()->name), 30u);

    // NULL and an empty name fail differently: NULL throws with a text and a trace block, an empty
    // name raises an assertion.
    EXPECT_STREQ(ThrownText([&] { assigned.ExtractUnpaddedCapString(NULL); }), "Unexpected NULL found!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "ExtractUnpaddedCapString", "String passed was found to be null!!"));
    try {
        assigned.ExtractUnpaddedCapString("");
        ADD_FAILURE() << "an empty name passed";
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(temp != NULL);");
    }
}

TEST_F(FieldLayout, FixedLengthsThatDisagreeAreReported)
{
    // A DATE described with 3 bytes is laid out with 3 but holds 8: it overlaps its neighbour.
    std::vector<BAPIFIELDINFO> fields = {Field("D", 0, BTYPE_DATE, 3), Field("C", 1, BTYPE_CHAR, 2)};
    CBapiStruct s("BROKEN", 0, 0, nullptr);
    s.AddFieldInfo(fields.data(), 2);
    std::string trace = Trace();
    EXPECT_TRUE(
        vxtest::HasErrorBlock(trace, "CBapiComplex::AddFieldInfo", "Invalid value for parameter m_nTotalLength !"));
    EXPECT_NE(
        trace.find(">>> Warning: CheckFieldWithNeighbors\n    Invalid value for parameter pNeighborInfo->nOffset !\n"
                   "    Parameter : BROKEN\n    Offsets   : 8 / 3\n"),
        std::string::npos)
        << trace;
    EXPECT_EQ(s.GetTotalLength(), 5);
}

TEST_F(FieldLayout, LengthFixedBeforeMustMatch)
{
    std::vector<BAPIFIELDINFO> fields = {Field("A", 0, BTYPE_CHAR, 4), Field("B", 1, BTYPE_INT, 4),
                                         Field("C", 2, BTYPE_CHAR, 4)};
    CBapiStruct s("SHORT", 10, 0, nullptr);
    // Three fields of 4 bytes need 12, but the structure was created with 10. A length that is
    // already fixed can't be changed, so the call throws after tracing both numbers.
    EXPECT_STREQ(ThrownText([&] { s.AddFieldInfo(fields.data(), 3); }), "SetLength called more than once!");
    EXPECT_NE(Trace().find("    Length    : 12 (org 10)\n"), std::string::npos);

    // The cast gives the null pointer a type, so that the overload is chosen without doubt. A
    // count of 0 is refused with the same text.
    EXPECT_STREQ(ThrownText([&] { s.AddFieldInfo((BAPIFIELDINFO*)NULL, 1); }),
                 "No field info or null FieldInfo RFC_FIELD_INFO pointer!");
    EXPECT_STREQ(ThrownText([&] { s.AddFieldInfo(fields.data(), 0); }),
                 "No field info or null FieldInfo RFC_FIELD_INFO pointer!");
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiComplex::AddFieldInfo",
                                      "No field info or null FieldInfo RFC_FIELD_INFO pointer!"));
}

TEST_F(FieldLayout, InstallationFailureLeavesTheTypeOpen)
{
    std::vector<BAPIFIELDINFO> fields = {Field("A", 0, BTYPE_CHAR, 4)};
    // A failing installation is traced and does not throw: the fields are added, and the handle
    // stays at "not installed".
    CBapiStruct s(std::string(31, 'S').c_str(), 0, 0, nullptr);  // too long a name for the runtime
    s.AddFieldInfo(fields.data(), 1);
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Error: RfcInstallStructure\n    Key: "), std::string::npos) << trace;
    EXPECT_EQ(s.GetTypeHandle(), (unsigned)CBapiComplex::TYPE_NOT_INSTALLED);
}

TEST_F(FieldLayout, LookupsAndCopies)
{
    std::vector<BAPIFIELDINFO> fields = ReturnFields();
    CBapiStruct s("RETURN", 548, 0, nullptr);
    // A lookup before any field was added returns null and traces a message of its own, different
    // from the one for an unknown index.
    EXPECT_EQ(s.GetFieldInfo("TYPE"), nullptr);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiComplex::GetFieldInfo", "Empty field info !"));
    s.AddFieldInfo(fields.data(), (int)fields.size());

    EXPECT_EQ(s.GetFieldInfo(-1), nullptr);
    // With 14 fields the valid indexes run from 0 to 13, so 14 is the first one past the end.
    EXPECT_EQ(s.GetFieldInfo(14), nullptr);
    EXPECT_NE(Trace().find("Couldn't find field information of index 14 !"), std::string::npos);
    try {
        // The cast picks the lookup by name, as a bare NULL could also mean an index. Unlike an
        // unknown name, a null name raises an assertion.
        s.GetFieldInfo((const char*)NULL);
        ADD_FAILURE();
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(0);");
    }
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiComplex::GetFieldInfo", "Missing input parameter!"));

    CBapiStruct other("OTHER", 0, 0, nullptr);
    // The descriptions are copied with their offsets, but the length and the type handle of the
    // target are left alone.
    other.CopyAllFieldInfo(&s);
    EXPECT_EQ(Offsets(other), Offsets(s));
    EXPECT_EQ(other.GetTotalLength(), 0);  // not recomputed
    EXPECT_EQ(other.GetTypeHandle(), (unsigned)CBapiComplex::TYPE_NOT_INSTALLED);
    s.CopyAllFieldInfo(&other);  // already installed: traced, copied all the same
    EXPECT_NE(Trace().find(">>> Error: CopyAllFieldInfo\n"), std::string::npos);
    // Copying appends and does not replace: 14 own fields and 14 copied ones make 28.
    EXPECT_EQ(s.GetFieldCount(), 28);
    // The number of fields to copy must be fixed before appending starts, as a loop that followed
    // the growing list would not end.
    other.CopyAllFieldInfo(&other);  // into itself: the 14 it had, once
    EXPECT_EQ(other.GetFieldCount(), 28);
    // Index 14 is the first appended entry, so it repeats the first field of the record.
    EXPECT_STREQ(other.GetFieldInfo(14)->name, "TYPE");
    other.ClearAllFieldInfo();
    EXPECT_EQ(other.GetFieldCount(), 0);
}

TEST(BapiList, Operations)
{
    int a = 1, b = 2, c = 3;
    CBapiList<int*> list;
    EXPECT_EQ(list.IsEmpty(), 1);
    EXPECT_EQ(list.PushBack(&a), 1);
    EXPECT_EQ(list.PushBack(&b), 1);
    // The list holds a pointer at most once through this call; a repeated one is refused with 0
    // and the size stays 2.
    EXPECT_EQ(list.PushBack(&a), 0);  // already held
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[1], &b);
    // An index past the end gives null instead of failing, so null alone doesn't tell an empty
    // slot from a missing one.
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list.Present(&c), 0);

    // Resizing can only grow the list. A smaller size returns 0 and changes nothing, a larger one
    // fills up with null entries.
    EXPECT_EQ(list.Resize(1), 0);
    EXPECT_EQ(list.Resize(0), 0);
    EXPECT_EQ(list.Resize(4), 1);
    EXPECT_EQ(list.Size(), 4u);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list.Set(3, &c), 1);
    // Index 4 is outside a list of 4 entries, and setting a value doesn't extend the list.
    EXPECT_EQ(list.Set(4, &c), 0);

    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), 0);
    std::vector<int*> seen;
    CBapiListIter<int*> it(list);
    // The loop has to ask for the end instead of testing the current value for null, because the
    // empty slot in the middle is a regular entry and would stop it early.
    for (; !it.IsEnd(); it.Next())
        seen.push_back(it.Current());
    EXPECT_EQ(seen, (std::vector<int*>{&a, nullptr, &c}));
    EXPECT_EQ(it.Current(), nullptr);
    // Moving on past the end is allowed and has no effect on the later return to the first entry.
    it.Next();
    it.Home();
    EXPECT_EQ(it.Current(), &a);

    list.PopFront();
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list.Remove(&c), 1);  // the last item: the list stays consistent
    // Appending right after the last entry was removed shows that the list's end was moved back;
    // the new entry lands at index 1 behind the empty slot.
    EXPECT_EQ(list.PushBack(&b), 1);
    EXPECT_EQ(list[1], &b);
    list.Clear();
    EXPECT_EQ(list.IsEmpty(), 1);
    EXPECT_EQ(list.getFirst(), nullptr);
}

}  // namespace

// Table parameters over the runtime's internal tables.
#include <vorlinkex/cbapitable.h>

#include <cstring>
#include <memory>
#include <string>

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

// MATNR at 0, QTY at 20, PRICE at 24; rows of 32 bytes.
const BAPIFIELDINFO kItemFields[] = {Field("MATNR", 0, BTYPE_CHAR, 18), Field("QTY", 1, BTYPE_INT, 4),
                                     Field("PRICE", 2, BTYPE_BCD, 5, 2)};

// Cell access is for derived classes; the tests reach it the same way.
class ItemTable : public CBapiTable {
public:
    // The name reaches the tests upper-cased: "items" is read back as "ITEMS". The default length
    // 32 has to agree with the row that kItemFields yields: 18 characters padded to 20, 4 for the
    // integer, 5 for the packed number, 29 in all, rounded up to 32. A declared length of 10 is
    // refused when the same fields are added, as LengthRules shows.
    ItemTable(const char* name = "items", int nLength = 32) : CBapiTable(name, nLength, 1) {}
    using CBapiTable::CopyData;
    using CBapiTable::GetCell;
    using CBapiTable::GetData;
};

// Returns a created table whose row i holds MATNR "M" plus i and QTY i * 10, so row 1 reads "M1"
// and 10. PRICE is left as the append made it. The expected values in the tests below depend on
// this pattern.
std::unique_ptr<ItemTable> NewItems(int rows)
{
    std::unique_ptr<ItemTable> t(new ItemTable());
    t->AddFieldInfo(kItemFields, 3);
    t->Create(0);
    for (int i = 0; i < rows; ++i) {
        // The appended row becomes the current one, which the two writes after it rely on. The
        // first finds its column by name, the second by index, so both lookups are used for each
        // row.
        t->AppendEmptyRow();
        t->GetData(t->GetCurrentRow(), "MATNR") = ("M" + std::to_string(i)).c_str();
        t->GetData(t->GetCurrentRow(), 1) = i * 10;
    }
    return t;
}

// Each Trace() call takes what was written since the one before, so a search for an error block
// sees only the steps in between. Moving or dropping a Trace() call changes what the next search
// covers.
class TableParam : public vxtest::TracedTest {};

TEST_F(TableParam, CreateNeedsNameAndLength)
{
    // The name is valid here and the length is not; the nameless table below turns that round with
    // a valid length of 8. Either one alone is enough for Create to refuse.
    ItemTable unsized("ZERO", 0);
    EXPECT_STREQ(ThrownText([&] { unsized.Create(0); }), "Invalid table parameter name or parameter length!");
    EXPECT_NE(
        Trace().find(">>> Error: Create\n    Table : ZERO\n    Invalid table parameter name or parameter length!\n"),
        std::string::npos);

    ItemTable nameless(nullptr, 8);
    EXPECT_STREQ(ThrownText([&] { nameless.Create(0); }), "Invalid table parameter name or parameter length!");

    // One byte over the runtime's row limit passes the parameter's own check and fails in
    // ItCreate, which is why the text differs from the two cases above.
    ItemTable huge("HUGE", (int)RFC_ITAB_LINE_MAX + 1);
    EXPECT_STREQ(ThrownText([&] { huge.Create(0); }), "ItCreate failed!");
    EXPECT_NE(Trace().find(">>> Error: ItCreate\n    Table : HUGE\n    ItCreate failed!\n"), std::string::npos);

    std::unique_ptr<ItemTable> t = NewItems(0);
    EXPECT_STREQ(t->GetParamName(), "ITEMS");
    EXPECT_EQ(t->GetTotalLength(), 32);
    EXPECT_EQ(t->GetLength(), 32);
    // A second Create is no failure: it returns normally and leaves only a debug block in the
    // trace.
    t->Create(0);
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiTable::Create", "Table already exists !"));
}

TEST_F(TableParam, RowsAppendAndSelect)
{
    std::unique_ptr<ItemTable> t = NewItems(0);
    EXPECT_EQ(t->GetRowCount(), 0u);
    EXPECT_STREQ(ThrownText([&] { t->Row(0); }), "Table row does not exist!");
    EXPECT_NE(Trace().find(">>> Error: Row\n    Table : ITEMS\n    Table row does not exist!\n"), std::string::npos);

    // The pointer returned by the append is the row itself, so it can be compared directly with
    // Row(0) and with the current row.
    void* first = t->AppendEmptyRow();
    EXPECT_EQ(t->GetRowCount(), 1u);
    EXPECT_EQ(t->Row(0), first);
    EXPECT_EQ(t->GetCurrentRow(), first);
    // A negative index has a text of its own, apart from the one for an index past the end.
    EXPECT_STREQ(ThrownText([&] { t->Row(-1); }), "Invalid table row!");

    void* second = t->AppendEmptyRow();
    t->AppendEmptyRow();
    // SetCurrentRow answers 1 when the index exists and 0 when it had to fall back. With three
    // rows the fallback is index 3 - 2 = 1, the second row, for 5 as well as for -3.
    EXPECT_EQ(t->SetCurrentRow(0), 1);
    EXPECT_EQ(t->GetCurrentRow(), first);
    EXPECT_EQ(t->SetCurrentRow(5), 0);  // falls back to the row before the last
    EXPECT_EQ(t->GetCurrentRow(), second);
    EXPECT_EQ(t->SetCurrentRow(-3), 0);
    EXPECT_EQ(t->GetCurrentRow(), second);
    EXPECT_EQ(t->Row(0), first);  // rows never move

    // Without Create there is no runtime table. Row and AppendEmptyRow throw in that state, while
    // the current-row and count members answer 0 or null, so callers can ask those without a
    // guard.
    ItemTable noHandle;
    EXPECT_STREQ(ThrownText([&] { noHandle.Row(0); }), "Invalid table handle!");
    EXPECT_STREQ(ThrownText([&] { noHandle.AppendEmptyRow(); }), "Invalid table handle!");
    EXPECT_NE(Trace().find(">>> Error: AppendEmptyRow\n    Table : ITEMS\n    Invalid table handle!\n"),
              std::string::npos);
    EXPECT_EQ(noHandle.SetCurrentRow(0), 0);
    EXPECT_EQ(noHandle.GetCurrentRow(), nullptr);
    EXPECT_EQ(noHandle.GetRowCount(), 0u);
}

TEST_F(TableParam, ClearKeepsTheTable)
{
    std::unique_ptr<ItemTable> t = NewItems(3);
    ITAB_H handle = t->GetTableHandle();
    vxtest::TraceCapture::At(9999);
    t->Clear();
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiTable::Clear", "Delete RFC table entries (ItFree)"));
    EXPECT_EQ(t->GetRowCount(), 0u);
    // Clearing drops the rows but keeps the runtime table, so a handle taken earlier stays usable.
    // The current row has to become null, since the row it pointed to is gone.
    EXPECT_EQ(t->GetTableHandle(), handle);
    EXPECT_EQ(t->GetCurrentRow(), nullptr);
    t->AppendEmptyRow();
    EXPECT_EQ(t->GetRowCount(), 1u);
    // The new row 0 starts blank; the "M0" that stood there before Clear must not show through.
    EXPECT_STREQ((const char*)t->GetCell(0, "MATNR"), "");

    ItemTable noHandle;
    noHandle.Clear();  // nothing to do
}

TEST_F(TableParam, CellsReadAndWrite)
{
    std::unique_ptr<ItemTable> t = NewItems(2);
    EXPECT_STREQ((const char*)t->GetCell(0, 0), "M0");
    // Column names are matched without regard to case: "qty" finds QTY.
    EXPECT_EQ((int)t->GetCell(1, "qty"), 10);
    // PRICE has two decimals, so "12.5" is stored as 12.50 and read back with both digits.
    t->GetCell(1, "PRICE") = "12.5";
    EXPECT_STREQ((const char*)t->GetCell(1, 2), "12.50");
    const unsigned char* row = static_cast<const unsigned char*>(t->Row(1));
    EXPECT_EQ(memcmp(row, "M1", 2), 0);
    // PRICE takes bytes 24 to 28. As packed digits 12.50 is 00 00 01 25 0C: the last byte holds
    // the final digit 0 and the plus sign C.
    EXPECT_EQ(row[24 + 4], 0x0C);  // the sign of PRICE ends the row's last field

    // GetCell hands out one cell object per table and points it at the requested place. After the
    // second call a and b are the same object and both stand for row 1, so a value must be read or
    // copied before the next GetCell.
    CBapiData& a = t->GetCell(0, 0);
    CBapiData& b = t->GetCell(1, 0);
    EXPECT_EQ(std::addressof(a), std::addressof(b));
    EXPECT_STREQ((const char*)b, "M1");
}

TEST_F(TableParam, CellFailures)
{
    std::unique_ptr<ItemTable> t = NewItems(2);
    // With two rows, index 2 is the first one past the end. The lookup itself fails here, so the
    // trace carries the row count, the cell and the failed runtime call.
    EXPECT_STREQ(ThrownText([&] { t->GetCell(2, 0); }), "Table row does not exist!");
    std::string trace = Trace();
    EXPECT_NE(trace.find(">>> Error: GetCell\n"), std::string::npos);
    EXPECT_NE(trace.find("    Table  : ITEMS\n    Handle : "), std::string::npos) << trace;
    EXPECT_NE(trace.find("    Rows   : 2\n    Cell   : 2 / 0\n    ItGetLine failed !\n    Table row does not exist!\n"),
              std::string::npos)
        << trace;

    // Negative indexes are refused as arguments, with a different text from a row that is merely
    // absent.
    EXPECT_STREQ(ThrownText([&] { t->GetCell(-1, 0); }), "Invalid argument(s)!");
    EXPECT_NE(Trace().find("    Cell   : -1 / 0\n    Invalid argument(s)!\n"), std::string::npos);
    EXPECT_STREQ(ThrownText([&] { t->GetCell(0, -1); }), "Invalid argument(s)!");
    // Row 0 exists, so this call gets as far as the column. Index 7 is beyond the three fields,
    // and the error block is headed GetData instead of GetCell.
    EXPECT_STREQ(ThrownText([&] { t->GetCell(0, 7); }), "Invalid argument(s)!");
    EXPECT_NE(Trace().find(">>> Error: GetData\n"), std::string::npos);
    EXPECT_STREQ(ThrownText([&] { t->GetCell(0, "NOPE"); }), "Invalid argument(s)!");
    // The cast selects the overload that takes a name; a bare NULL could be taken for a column
    // index.
    EXPECT_STREQ(ThrownText([&] { t->GetCell(0, (const char*)NULL); }), "Invalid argument(s)!");
    EXPECT_STREQ(ThrownText([&] { t->GetCell(5, "MATNR"); }), "Table row does not exist!");
    EXPECT_EQ(Trace().find("    Cell   :"), std::string::npos);  // by name: no cell line

    EXPECT_STREQ(ThrownText([&] { t->GetData(NULL, 0); }), "Invalid argument(s)!");
    EXPECT_NE(Trace().find("    Param : ITEMS\n    Rowset not accessable!\n"), std::string::npos);

    // Lacking a runtime table, GetCell reports invalid arguments instead of an invalid handle. The
    // trace shows handle 0 and goes straight on to the cell, with no row count between.
    ItemTable noHandle;
    EXPECT_STREQ(ThrownText([&] { noHandle.GetCell(0, 0); }), "Invalid argument(s)!");
    trace = Trace();
    EXPECT_NE(trace.find("    Handle : 0\n    Cell   : 0 / 0\n"), std::string::npos) << trace;
}

TEST_F(TableParam, CellBeyondTheRowIsRefused)
{
    // A DATE described with 3 bytes still holds 8, more than the 5-byte row has left.
    const BAPIFIELDINFO fields[] = {Field("C", 0, BTYPE_CHAR, 2), Field("D", 1, BTYPE_DATE, 3)};
    // Length 0 leaves the row length to the fields: C takes bytes 0 and 1, D starts at 2 with 3
    // described bytes, 5 in all. They must be added before Create, which refuses a length of 0. A
    // date written at 2 would end at 10.
    ItemTable t("SHORT", 0);
    t.AddFieldInfo(fields, 2);
    t.Create(0);
    t.AppendEmptyRow();
    EXPECT_STREQ(ThrownText([&] { t.GetCell(0, "D") = "20240101"; }), "Invalid argument(s)!");
    // The refused write leaves the table usable, and a field that fits its row is still written.
    t.GetCell(0, "C") = "ok";
    EXPECT_EQ(memcmp(t.Row(0), "ok", 2), 0);
}

TEST_F(TableParam, CopiesHaveTheirOwnTable)
{
    std::unique_ptr<ItemTable> t = NewItems(3);
    // The copy gets a new runtime table with the same row bytes, but keeps the type handle of its
    // source. The write to its first row below shows that the bytes are not shared.
    CBapiTable copy(*t);
    EXPECT_NE(copy.GetTableHandle(), t->GetTableHandle());
    ASSERT_EQ(copy.GetRowCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(memcmp(copy.Row(i), t->Row(i), 32), 0) << i;
    EXPECT_EQ(copy.GetFieldCount(), 3);
    EXPECT_EQ(copy.GetTypeHandle(), t->GetTypeHandle());
    EXPECT_EQ(copy.IsAutoDelete(), 1);
    memcpy(copy.Row(0), "XX", 2);
    EXPECT_EQ(memcmp(t->Row(0), "M0", 2), 0);

    std::unique_ptr<ItemTable> more = NewItems(1);
    // CopyData appends and replaces nothing: the one row already there plus three copied ones make
    // 4, and source row 2 lands at index 3.
    more->CopyData(t->GetTableHandle());
    EXPECT_EQ(more->GetRowCount(), 4u);
    EXPECT_EQ(memcmp(more->Row(3), t->Row(2), 32), 0);
    EXPECT_STREQ(ThrownText([&] { more->CopyData(NULL); }), "Invalid source handle!");
    EXPECT_NE(Trace().find(">>> Error: CopyData\n    Table : ITEMS\n    Invalid source handle!\n"), std::string::npos);

    // CopyData needs a created table on its own side too. Copy construction from such a table is
    // allowed, by contrast: it yields another one without a handle and notes that in the trace.
    ItemTable empty;
    EXPECT_STREQ(ThrownText([&] { empty.CopyData(t->GetTableHandle()); }), "Invalid table handle!");
    CBapiTable emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetTableHandle(), nullptr);
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiTable::CBapiTable", "No table data for copying available !"));
}

TEST_F(TableParam, LengthRules)
{
    // The declared length counts as the first setting, so the 32 bytes that the fields ask for
    // come as a second, different one and are refused.
    ItemTable t("ITEMS", 10);
    EXPECT_STREQ(ThrownText([&] { t.AddFieldInfo(kItemFields, 3); }), "SetLength called more than once for Table!");
    EXPECT_NE(
        Trace().find(">>> Error: SetLength\n    Parameter : ITEMS\n    SetLength called more than once for Table!\n"),
        std::string::npos);

    ItemTable open("OPEN", 0);
    // A negative length is reported in the trace without a throw and is not counted as a setting:
    // the length stays 0 and the 16 that follows is accepted.
    open.SetLength(-4);
    EXPECT_NE(Trace().find("    Invalid row length !\n"), std::string::npos);
    EXPECT_EQ(open.GetLength(), 0);
    open.SetLength(16);
    EXPECT_EQ(open.GetLength(), 16);
    EXPECT_EQ(open.GetTotalLength(), 16);

    // The constructor does not throw for a negative length either; it writes an error block.
    ItemTable negative("NEG", -1);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTable::CBapiTable", "Invalid value of parameter nLength"));
}

TEST_F(TableParam, RecordsOfACall)
{
    std::unique_ptr<ItemTable> t = NewItems(1);
    RFC_TABLE record;
    // The 0xEE fill makes a member that FillTableStruct forgets show up as a wrong value, where
    // zeroed memory might pass for a real one.
    memset(&record, 0xEE, sizeof(record));
    t->FillTableStruct(&record);
    EXPECT_STREQ(record.name, "ITEMS");
    // The name length counts the five letters of ITEMS and no terminator.
    EXPECT_EQ(record.nlen, 5u);
    EXPECT_EQ(record.type, t->GetTypeHandle());
    EXPECT_EQ(record.leng, 32u);
    EXPECT_EQ(record.ithandle, t->GetTableHandle());
    EXPECT_EQ(record.itmode, RFC_ITMODE_BYREFERENCE);
    EXPECT_THROW(t->FillTableStruct(NULL), WQFAssertError);
    EXPECT_THROW(t->ExtractTableHandle(NULL), WQFAssertError);

    // A table the runtime made for a parameter without one: the parameter now owns it.
    ItemTable unsized("RESULT", 0);
    RFC_TABLE reply = {};
    reply.ithandle = ItCreate("RESULT", 12, 0, 0);
    ItAppLine(reply.ithandle);
    // The parameter was declared with length 0 and takes its row length, 12, from the runtime
    // table it is given, together with the one row already in it.
    unsized.ExtractTableHandle(&reply);
    EXPECT_EQ(unsized.GetTableHandle(), reply.ithandle);
    EXPECT_EQ(unsized.GetLength(), 12);
    EXPECT_EQ(unsized.GetRowCount(), 1u);
}

TEST_F(TableParam, FieldInfoForJava)
{
    std::unique_ptr<ItemTable> t = NewItems(0);
    const char* name = nullptr;
    // The starting values differ from all the expected ones, so an output that is not filled in
    // fails its check.
    int offset = -1, length = -1, decimals = -1;
    unsigned type = 99;
    t->GetFieldInfoForJava(2, &name, &offset, &length, &decimals, &type);
    EXPECT_STREQ(name, "PRICE");
    // The descriptions were given with offset 0; 24 is the place worked out when the fields were
    // added.
    EXPECT_EQ(offset, 24);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(type, (unsigned)BTYPE_BCD);
    EXPECT_STREQ(ThrownText([&] { t->GetFieldInfoForJava(3, &name, &offset, &length, &decimals, &type); }),
                 "Table Field not found!");
    EXPECT_NE(Trace().find(">>> Info: GetFieldInfoForJava\n"), std::string::npos);

    // The fields are known here but there is no runtime table, and that alone makes the call fail,
    // even for a valid index.
    ItemTable noHandle;
    noHandle.AddFieldInfo(kItemFields, 3);
    EXPECT_STREQ(ThrownText([&] { noHandle.GetFieldInfoForJava(0, &name, &offset, &length, &decimals, &type); }),
                 "Invalid table handle!");
}

TEST_F(TableParam, LifetimeAndTrace)
{
    vxtest::TraceCapture::At(100);
    {
        // release() hands the table from the unique_ptr to the counted pointer; with get() both
        // would delete it.
        WQFSmartPointer<CBapiTable> shared(NewItems(1).release());
        WQFSmartPointer<CBapiTable> other = shared;
        // SetAutoDelete returns the previous setting, 1 by default. The change is visible through
        // the second pointer because both share one object.
        EXPECT_EQ(shared->SetAutoDelete(0), 1);
        EXPECT_EQ(other->IsAutoDelete(), 0);
    }
    EXPECT_NE(Trace().find("    Release Table : ITEMS\n"), std::string::npos);
    {
        // The inner scope ends the object before the trace is taken, since the expected block is
        // written by its destructor.
        ItemTable noHandle;
    }
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiTable::~CBapiTable", "No table handle available !"));
}

}  // namespace

// Run-time discovery against a partner whose interface modules answer from a description the test
// writes: classification, counts, the doubled first row, the length correction for Unicode
// partners, failures, and the cache file and dump of a discovered interface.
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapitrace.h>

#include "func_partner.h"
#include "support/temp_dir.h"
#include "trace_capture.h"

namespace {

using rfc::Direction;
using rfc::FieldType;

// One parameter as the partner reports it. The class letter tells import, export, changing, table
// or exception, the exid letter gives the data type, and tabName names the structure of a complex
// parameter and is empty for a scalar.
struct ParamRow {
    char paramClass;
    const char* name;
    const char* tabName;
    char exid;
    int intLength;
};
// One field of a structure. Positions count from 1, while the columns derived from them count from
// 0. Offset and length are passed on exactly as the test writes them, whether or not they fit
// together.
struct FieldRow {
    const char* name;
    int position;
    int offset;
    int intLength;
    int decimals;
    char exid;
};
// The total length is kept apart from the fields and from the length in ParamRow, so a test can
// make them disagree, as the Unicode case does with 64 against 48.
struct Structure {
    int tabLength;
    std::vector<FieldRow> fields;
};

// A partner that describes interfaces from tables, as a repository would.
class DescribingPartner {
public:
    // Both maps are read when a call arrives, not when the handlers are registered, so a test
    // fills or replaces them after construction and before it builds a function.
    std::map<std::string, std::vector<ParamRow>> interfaces;
    std::map<std::string, Structure> structures;
    // The counters tell how often a handler really ran. They are atomic, so a handler may count on
    // another thread than the one that reads the result.
    std::atomic<int> nInterfaceCalls{0};
    std::atomic<int> nStructureCalls{0};

    // Registers both modules with the partner. The handlers capture this object's address, so it
    // has to stay alive and in place for as long as calls can arrive.
    explicit DescribingPartner(vxtest::Partner& partner)
    {
        // Declares the full row of the interface table, though the handler below fills just the
        // class, name, structure, type letter and length. The remaining columns keep their initial
        // values.
        auto fint = std::make_shared<rfc::Layout>(rfc::Layout::Natural("RFC_FINT_P",
                                                                       {{"PARAMCLASS", FieldType::kChar, 0, 1, 0},
                                                                        {"PARAMETER", FieldType::kChar, 0, 30, 0},
                                                                        {"TABNAME", FieldType::kChar, 0, 30, 0},
                                                                        {"FIELDNAME", FieldType::kChar, 0, 30, 0},
                                                                        {"EXID", FieldType::kChar, 0, 1, 0},
                                                                        {"POSITION", FieldType::kNum, 0, 4, 0},
                                                                        {"OFFSET", FieldType::kNum, 0, 6, 0},
                                                                        {"INTLENGTH", FieldType::kNum, 0, 6, 0},
                                                                        {"DECIMALS", FieldType::kNum, 0, 6, 0},
                                                                        {"DEFAULT", FieldType::kChar, 0, 21, 0},
                                                                        {"PARAMTEXT", FieldType::kChar, 0, 79, 0},
                                                                        {"OPTIONAL", FieldType::kChar, 0, 1, 0}}));
        rfc::FunctionInterface getInterface;
        getInterface.name = "RFC_GET_FUNCTION_INTERFACE_P";
        // NONE_UNICODE_LENGTH is accepted but not evaluated: the lengths in the reply are those
        // the test wrote, already in the form it wants to try out.
        getInterface.parameters = {vxtest::Scalar("FUNCNAME", Direction::kImport, FieldType::kChar, 30),
                                   vxtest::Scalar("NONE_UNICODE_LENGTH", Direction::kImport, FieldType::kChar, 1),
                                   vxtest::Complex("PARAMS_P", Direction::kTable, fint)};
        getInterface.exceptions = {"FU_NOT_FOUND"};
        partner.add(getInterface, [this](rfc::CallContext& call) {
            // Counted before the lookup, so a request for an unknown function counts too, and a
            // count of 0 proves that no call arrived.
            ++nInterfaceCalls;
            auto it = interfaces.find(call.importing("FUNCNAME").text());
            // An unlisted name raises the exception declared above, whose text the failure test
            // expects to find in what the constructor throws.
            if (it == interfaces.end())
                throw rfc::AbapException("FU_NOT_FOUND", "Function module not found");
            rfc::TableRef rows = call.table("PARAMS_P");
            for (const ParamRow& p : it->second) {
                rfc::RecordRef r = rows.append();
                // The class and the type letter are single characters and need a one-character
                // string to be set as text.
                r.field("PARAMCLASS").setText(std::string(1, p.paramClass));
                r.field("PARAMETER").setText(p.name);
                r.field("TABNAME").setText(p.tabName);
                r.field("EXID").setText(std::string(1, p.exid));
                r.field("INTLENGTH").setInt(p.intLength);
            }
        });

        auto flds = std::make_shared<rfc::Layout>(rfc::Layout::Natural("RFC_FLDS_P",
                                                                       {{"TABNAME", FieldType::kChar, 0, 30, 0},
                                                                        {"FIELDNAME", FieldType::kChar, 0, 30, 0},
                                                                        {"POSITION", FieldType::kNum, 0, 4, 0},
                                                                        {"OFFSET", FieldType::kNum, 0, 6, 0},
                                                                        {"INTLENGTH", FieldType::kNum, 0, 6, 0},
                                                                        {"DECIMALS", FieldType::kNum, 0, 6, 0},
                                                                        {"EXID", FieldType::kChar, 0, 1, 0}}));
        rfc::FunctionInterface getStructure;
        getStructure.name = "RFC_GET_STRUCTURE_DEFINITION_P";
        // UCLEN is taken and ignored in the same way; a test plays a Unicode partner by writing
        // doubled lengths into its structure.
        getStructure.parameters = {vxtest::Scalar("TABNAME", Direction::kImport, FieldType::kChar, 30),
                                   vxtest::Scalar("UCLEN", Direction::kImport, FieldType::kByte, 1),
                                   vxtest::Scalar("TABLENGTH", Direction::kExport, FieldType::kNum, 6),
                                   vxtest::Complex("FIELDS", Direction::kTable, flds)};
        getStructure.exceptions = {"TABLE_NOT_ACTIVE"};
        partner.add(getStructure, [this](rfc::CallContext& call) {
            ++nStructureCalls;
            const std::string name = call.importing("TABNAME").text();
            auto it = structures.find(name);
            // The structure's name goes into the message, which lets a test see which of several
            // structure calls failed.
            if (it == structures.end())
                throw rfc::AbapException("TABLE_NOT_ACTIVE", "Structure " + name + " is not active");
            // The total travels apart from the field rows, as an export parameter, so the receiver
            // can compare it with the length the interface call gave.
            call.exporting("TABLENGTH").setInt(it->second.tabLength);
            rfc::TableRef rows = call.table("FIELDS");
            for (const FieldRow& f : it->second.fields) {
                rfc::RecordRef r = rows.append();
                r.field("TABNAME").setText(name);
                r.field("FIELDNAME").setText(f.name);
                r.field("POSITION").setInt(f.position);
                r.field("OFFSET").setInt(f.offset);
                r.field("INTLENGTH").setInt(f.intLength);
                r.field("DECIMALS").setInt(f.decimals);
                r.field("EXID").setText(std::string(1, f.exid));
            }
        });
    }
};

// Gives each test its own partner with an open connection and an empty set of descriptions. A test
// fills the descriptions, constructs a function on the handle and compares the result, the call
// counters and the trace.
class DiscoveryTest : public ::testing::Test {
protected:
    // The describer is constructed from the partner, so m_partner has to stay declared before it:
    // members are initialised in the order of their declaration.
    DiscoveryTest() : m_describer(m_partner) {}
    void SetUp() override
    {
        // Each test starts at level 1 and raises it only where it needs more output or the call
        // counter.
        m_trace = &vxtest::TraceCapture::At(1);
        m_hConnection = m_partner.open();
        // A fatal failure in SetUp skips the test body, so no test runs on a handle of 0.
        ASSERT_NE(0u, m_hConnection);
    }
    // Undoes a raised level even when a test stops early at a failed assertion.
    void TearDown() override { vxtest::TraceCapture::At(1); }

    vxtest::Partner m_partner;
    DescribingPartner m_describer;
    RFC_HANDLE m_hConnection = 0;
    vxtest::TraceCapture* m_trace = nullptr;
};

// Two scalar imports, an export structure and a table: seven fields in all.
void DescribeSmallInterface(DescribingPartner& d)
{
    // The last row is an exception and adds no parameter. The lengths agree with the structures
    // below: three fields of 8 make 24 for ES_HEAD, and 10 + 5 + 4 + 1 make 20 for ET_ROWS, so no
    // length correction sets in.
    d.interfaces["Z_VX_SMALL"] = {
        {'I', "IV_NAME", "", 'C', 12},        {'I', "IV_COUNT", "", 'I', 4},  {'E', "ES_HEAD", "ZVX_HEAD", 'u', 24},
        {'T', "ET_ROWS", "ZVX_ROW", 'h', 20}, {'X', "NOT_FOUND", "", ' ', 0},
    };
    d.structures["ZVX_HEAD"] = {24, {{"ID", 1, 0, 8, 0, 'N'}, {"DAY", 2, 8, 8, 0, 'D'}, {"TEXT", 3, 16, 8, 0, 'C'}}};
    d.structures["ZVX_ROW"] = {20,
                               {{"LINE", 1, 0, 10, 0, 'C'},
                                {"AMOUNT", 2, 10, 5, 2, 'P'},
                                {"AT", 3, 15, 4, 0, 'C'},
                                {"MARK", 4, 19, 1, 0, 'X'}}};
}

TEST_F(DiscoveryTest, BuildsTheInterfaceWithOneCallPerComplexParameter)
{
    DescribeSmallInterface(m_describer);
    // Level 200 is needed twice over here: it makes the call counter move, and it brings the
    // builder's details into the trace.
    vxtest::TraceCapture::At(200);
    // The counter is static and carries on from earlier tests, so just the difference is compared:
    // one call for the interface and one for each of the two structures.
    const unsigned nBefore = CBapiFunction::GetIntBAPIcalls();
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_SMALL"));
    EXPECT_EQ(3u, CBapiFunction::GetIntBAPIcalls() - nBefore);
    EXPECT_EQ(1, m_describer.nInterfaceCalls.load());
    EXPECT_EQ(2, m_describer.nStructureCalls.load());

    EXPECT_EQ(0, static_cast<int>(f->GetFunctionType()));
    EXPECT_EQ(2, f->GetSParamCount());
    EXPECT_EQ(2, f->GetCParamCount());
    EXPECT_EQ(1, f->GetExceptionCount());
    // The fields of all complex parameters share one list in parameter order: indexes 0 to 2
    // belong to ES_HEAD, 3 to 6 to ET_ROWS.
    EXPECT_EQ(7, f->GetFieldCount());
    EXPECT_EQ(2, f->GetImportCount());
    EXPECT_EQ(1, f->GetExportCount());
    EXPECT_EQ(1, f->GetTableCount());

    EXPECT_EQ(BTYPE_INT, f->GetSParams()[1].nType);
    EXPECT_EQ(0u, f->GetSParams()[1].nDirection);
    const CParameter& head = f->GetCParams()[0];
    EXPECT_STREQ("ES_HEAD", head.name);
    // Kind 1 is a structure and kind 0 a table; for the structure, direction 1 means export.
    EXPECT_EQ(1u, head.nKind);
    EXPECT_EQ(1u, head.nDirection);
    const CParameter& rows = f->GetCParams()[1];
    EXPECT_EQ(0u, rows.nKind);
    EXPECT_EQ(0u, rows.nDirection);  // discovered tables are not emptied before a call
    EXPECT_EQ(4u, rows.nFieldCount);

    // Offsets start again at 0 for each parameter.
    EXPECT_EQ(0, f->GetFields()[3].nOffset);
    // AMOUNT follows the ten characters of LINE directly. A packed number needs no alignment, so
    // it may start at 10.
    EXPECT_EQ(10, f->GetFields()[4].nOffset);
    EXPECT_EQ(BTYPE_BCD, f->GetFields()[4].nType);
    EXPECT_EQ(2, f->GetFields()[4].nDecimals);
    EXPECT_EQ(BTYPE_BYTE, f->GetFields()[6].nType);

    // No RETURN view for discovered functions.
    EXPECT_FALSE(f->GetFunctionReturnValue());
    WQFSmartPointer<CBapiImpExp> name = f->GetImportParam("IV_NAME");
    ASSERT_TRUE(name);
    EXPECT_EQ(12, name->GetLength());

    // Taken once into a string, because taking the trace also empties it and several texts are
    // looked up.
    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find("    Func. cache   : False"));
    EXPECT_NE(std::string::npos,
              trace.find("Calling RFC_GET_FUNCTION_INTERFACE_P for reading details of 'Z_VX_SMALL'"));
    EXPECT_NE(std::string::npos, trace.find("Exception parameter found ('NOT_FOUND')"));
    // The field lines open with a header of their own, once per construction.
    EXPECT_NE(std::string::npos,
              trace.find("\n\n>>> Info: Dyn. function builder\n"
                         "    Field ID, IntLength = 8, Offset = 0\n"));
    EXPECT_NE(std::string::npos, trace.find("    Field LINE, IntLength = 10, Offset = 0"));
}

TEST_F(DiscoveryTest, RemoteCallsAreCountedFromTraceLevel200Only)
{
    DescribeSmallInterface(m_describer);
    // One below the threshold: the same construction makes its three remote calls, yet the counter
    // must stand still.
    vxtest::TraceCapture::At(199);
    const unsigned nBefore = CBapiFunction::GetIntBAPIcalls();
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_SMALL"));
    EXPECT_EQ(nBefore, CBapiFunction::GetIntBAPIcalls());
}

TEST_F(DiscoveryTest, ClassifiesRowsAndFixesScalarLengths)
{
    // Mixes upper and lower case in the class and type letters, since both have to be understood.
    // Thirteen rows give twelve scalars and one exception, and no structure call is needed.
    m_describer.interfaces["Z_VX_KINDS"] = {
        {'E', "EV_EXPORT", "", 'C', 3},    {'C', "CV_CHANGING", "", 'N', 5},  {'i', "IV_EMPTY", "", 'C', 0},
        {'E', "STREAM", "", 'g', 0},       {'E', "EV_FLOAT", "", 'F', 8},     {'x', "FAILED", "", ' ', 0},
        {'I', "IV_WHEN", "", 'd', 8},      {'I', "IV_ODD", "", 'Q', 2},       {'E', "EV_SMALL", "", 's', 1},
        {'I', "IV_TINY", "", 'b', 4},      {'I', "IV_SHORT_INT", "", 'I', 2}, {'E', "EV_SHORT_FLOAT", "", 'F', 4},
        {'I', "IV_WIDE_INT", "", 'I', 10},
    };
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_KINDS"));
    ASSERT_EQ(12, f->GetSParamCount());
    EXPECT_EQ(1, f->GetExceptionCount());
    EXPECT_EQ(0, f->GetCParamCount());
    // FAILED takes no place in the list, so the parameters after it move up by one: IV_WHEN is the
    // seventh row but has index 5. A changing parameter counts as an export, an unknown type
    // letter such as Q becomes CHAR, and a CHAR of length 0 is raised to 1 while a string keeps
    // its 0.
    const struct {
        const char* name;
        BAPI_TYPE nType;
        unsigned nLength;
        unsigned nDirection;
    } expected[] = {
        {"EV_EXPORT", BTYPE_CHAR, 3, 1},
        {"CV_CHANGING", BTYPE_NUM, 5, 1},
        {"IV_EMPTY", BTYPE_CHAR, 1, 0},
        {"STREAM", BTYPE_STRING, 0, 1},
        {"EV_FLOAT", BTYPE_FLOAT, 8, 1},
        {"IV_WHEN", BTYPE_DATE, 8, 0},
        {"IV_ODD", BTYPE_CHAR, 2, 0},
        // The small integers keep the size of their type whatever length is reported.
        {"EV_SMALL", BTYPE_INT2, 2, 1},
        {"IV_TINY", BTYPE_INT1, 1, 0},
        // An INT or FLOAT reported shorter than its type gets its type's size; a longer INT stays.
        {"IV_SHORT_INT", BTYPE_INT, 4, 0},
        {"EV_SHORT_FLOAT", BTYPE_FLOAT, 8, 1},
        {"IV_WIDE_INT", BTYPE_INT, 10, 0},
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name, f->GetSParams()[i].name);
        EXPECT_EQ(expected[i].nType, f->GetSParams()[i].nType);
        EXPECT_EQ(expected[i].nLength, f->GetSParams()[i].nLength);
        EXPECT_EQ(expected[i].nDirection, f->GetSParams()[i].nDirection);
    }
    // The six imports are IV_EMPTY, IV_WHEN, IV_ODD, IV_TINY, IV_SHORT_INT and IV_WIDE_INT;
    // CV_CHANGING falls on the export side.
    EXPECT_EQ(6, f->GetImportCount());
    EXPECT_EQ(6, f->GetExportCount());
}

TEST_F(DiscoveryTest, DoubledFirstRowIsIgnored)
{
    m_describer.interfaces["Z_VX_DOUBLE"] = {{'E', "ES_REC", "ZVX_DOUBLE", 'u', 12}};
    // The row .INCLUDE and the field A both claim position 1. The first describes the whole 12
    // bytes that A and B describe again, so keeping it would count them twice.
    m_describer.structures["ZVX_DOUBLE"] = {
        12, {{".INCLUDE", 1, 0, 12, 0, 'u'}, {"A", 1, 0, 4, 0, 'C'}, {"B", 2, 4, 8, 0, 'C'}}};
    vxtest::TraceCapture::At(200);
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_DOUBLE"));
    ASSERT_EQ(2, f->GetFieldCount());
    // The parameter's own field count has to shrink along with the shared list, or it would reach
    // past the two fields that are left.
    EXPECT_EQ(2u, f->GetCParams()[0].nFieldCount);
    EXPECT_STREQ("A", f->GetFields()[0].name);
    EXPECT_STREQ("B", f->GetFields()[1].name);
    EXPECT_NE(std::string::npos, m_trace->Take().find("Field .INCLUDE will be ignored due to doubled ordinals"));
}

// A Unicode partner reports the structure length and its character fields in two-byte form, while
// the parameter length came in the one-byte form. Only character-like fields are halved: the
// float, the integer, the packed number and the raw field keep their bytes.
TEST_F(DiscoveryTest, UnicodeLengthsAreCorrectedForCharacterFieldsOnly)
{
    // The parameter says 48 and the structure says 64; it is this difference that starts the
    // correction.
    m_describer.interfaces["Z_VX_WIDE"] = {{'E', "ES_WIDE", "ZVX_WIDE", 'u', 48}};
    m_describer.structures["ZVX_WIDE"] = {64,
                                          {{"NAME", 1, 0, 20, 0, 'C'},
                                           {"COUNT", 2, 20, 4, 0, 'I'},
                                           {"AMOUNT", 3, 24, 8, 0, 'F'},
                                           {"ID", 4, 32, 8, 0, 'N'},
                                           {"RAW", 5, 40, 4, 0, 'X'},
                                           {"DAY", 6, 44, 16, 0, 'D'},
                                           {"PRICE", 7, 60, 3, 1, 'P'}}};
    vxtest::TraceCapture::At(10);
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_WIDE"));
    ASSERT_EQ(7, f->GetFieldCount());
    // NAME goes from 20 to 10, ID from 8 to 4 and DAY from 16 to 8; the other four keep the
    // lengths the partner sent.
    const int lengths[] = {10, 4, 8, 4, 4, 8, 3};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lengths[i], f->GetFields()[i].nLength) << f->GetFields()[i].name;

    // The structure lays out to its one-byte length with the float at its 8-byte boundary.
    WQFSmartPointer<CBapiImpExp> wide = f->GetExportParam("ES_WIDE");
    ASSERT_TRUE(wide);
    const CBapiStruct* s = static_cast<CBapiStruct*>(wide.get());
    // With the corrected lengths NAME ends at 10, COUNT takes 12 to 16, AMOUNT 16 to 24, ID ends
    // at 28, RAW at 32, DAY at 40 and PRICE at 43. Rounded up to the float's boundary of 8 that
    // makes 48.
    EXPECT_EQ(48, s->GetTotalLength());
    EXPECT_EQ(16, s->GetFieldInfo("AMOUNT")->nOffset);
    EXPECT_EQ(8, s->GetFieldInfo("AMOUNT")->nLength);

    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find("    Field size will be corrected!\n"));
    EXPECT_NE(std::string::npos, trace.find("    Field     : NAME\n"));
    // The first number keeps the six digits of the partner's numeric text, the second is a plain
    // integer.
    EXPECT_NE(std::string::npos, trace.find("    Different structure sizes : 000064 / 48.\n"));
    // A correction block for a float or raw field would mean that its bytes had been halved as
    // well.
    EXPECT_EQ(std::string::npos, trace.find("    Field     : AMOUNT\n"));
    EXPECT_EQ(std::string::npos, trace.find("    Field     : RAW\n"));
}

TEST_F(DiscoveryTest, FailedInterfaceCallThrowsThePartnersMessage)
{
    // Empties the capture, so that what is found below comes from the failing construction.
    m_trace->Take();
    try {
        CBapiFunction f(m_hConnection, "Z_VX_MISSING");
        // Reached only if the constructor returns normally; FAIL then records the failure and
        // leaves the test.
        FAIL() << "no exception";
    } catch (const char* text) {
        // Searched for and not compared whole, because the thrown text may carry more than the
        // partner's own message.
        EXPECT_NE(std::string::npos, std::string(text).find("Function module not found")) << text;
    }
    const std::string trace = m_trace->Take();
    EXPECT_NE(std::string::npos, trace.find("RFC_EXCEPTION"));
    EXPECT_NE(std::string::npos, trace.find("    Msg: "));
}

// A closed handle fails the first call with RFC_INVALID_HANDLE: that row of the failure table
// writes its name and no further lines.
TEST_F(DiscoveryTest, ClosedHandleFailsWithTheInvalidHandleBlock)
{
    // The interface is described in full, so the closed handle is the one thing left that can make
    // the construction fail.
    DescribeSmallInterface(m_describer);
    // A second connection is opened and closed, which leaves the fixture's own handle untouched.
    RFC_HANDLE hClosed = m_partner.open();
    ASSERT_NE(0u, hClosed);
    RfcClose(hClosed);
    m_trace->Take();
    EXPECT_THROW(CBapiFunction(hClosed, "Z_VX_SMALL"), const char*);
    const std::string trace = m_trace->Take();
    // The searched text stops before the line number, which changes whenever the source file is
    // edited.
    const size_t at = trace.find(">>> Error : RFC_INVALID_HANDLE\n    cbapifunc_discovery.cpp - Line ");
    ASSERT_NE(std::string::npos, at) << trace;
    // Cuts the trace after the row with the line number; from there on nothing but line breaks may
    // follow.
    const std::string rest = trace.substr(trace.find('\n', trace.find("Line ", at)) + 1);
    EXPECT_EQ(std::string::npos, rest.find_first_not_of("\n")) << rest;
    // The call failed on the client's side: the partner's handler was never entered.
    EXPECT_EQ(0, m_describer.nInterfaceCalls.load());
}

TEST_F(DiscoveryTest, FailedStructureCallNamesTheStructure)
{
    // The interface call succeeds and the scalar is fine; the failure comes from the second call,
    // for a structure that was never described.
    m_describer.interfaces["Z_VX_BROKEN"] = {{'I', "IV_A", "", 'C', 2}, {'T', "ET_X", "ZVX_NONE", 'h', 4}};
    m_trace->Take();
    try {
        CBapiFunction f(m_hConnection, "Z_VX_BROKEN");
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string::npos, std::string(text).find("ZVX_NONE")) << text;
    }
    EXPECT_NE(std::string::npos, m_trace->Take().find("Table : ZVX_NONE"));
}

// Descriptions come from outside: odd positions and lengths may fail the construction with a text,
// but never crash it.
TEST_F(DiscoveryTest, OddDescriptionsFailCleanly)
{
    // Each entry is the field list of one structure with a stated length of 4. A column is the
    // position minus 1, so position 0 leads to -1, and 9999 lies far beyond the number of rows.
    const std::vector<std::vector<FieldRow>> cases = {
        {{"A", 0, 0, 4, 0, 'C'}},                             // column -1
        {{"A", 1, 0, 2, 0, 'C'}, {"B", 9999, 2, 2, 0, 'C'}},  // a far column
        {{"A", 1, 0, 999999, 0, 'C'}},                        // longer than the record
        {{"A", 1, 0, 4, 99, 'P'}},                            // more decimals than digits
        {},                                                   // no fields at all
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Assigning through the name replaces the description of the previous round, so one
        // function name serves all cases.
        m_describer.interfaces["Z_VX_ODD"] = {{'E', "ES_ODD", "ZVX_ODD", 'u', 4}};
        m_describer.structures["ZVX_ODD"] = {4, cases[i]};
        // Both outcomes are accepted: a function that was built, or a thrown text. An exception of
        // another type is not caught and fails the test.
        try {
            WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_ODD"));
        } catch (const char*) {
        }
    }
}

TEST_F(DiscoveryTest, OverlongNameIsRefusedBeforeAnyRemoteCall)
{
    // One character more than the 30 allowed, so the limit itself is tested. The count of 0 at the
    // end shows that the name is checked before the partner is asked.
    const std::string name(31, 'Z');
    try {
        CBapiFunction f(m_hConnection, name.c_str());
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ("Function module name longer than 30 characters!", text);
    }
    EXPECT_EQ(0, m_describer.nInterfaceCalls.load());
}

TEST_F(DiscoveryTest, DiscoveredInterfaceGoesToTheCacheFileAndTheDump)
{
    DescribeSmallInterface(m_describer);
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(m_hConnection, "Z_VX_SMALL"));
    const std::string tracePath = CBapiTrace::GetInstance()->GetFilePath();
    // Keeps the trailing slash. For a path without one, rfind gives npos, adding 1 wraps to 0, and
    // the directory becomes empty, meaning the current one.
    const std::string dir = tracePath.substr(0, tracePath.rfind('/') + 1);

    // Without a file name the image goes next to the trace file, named after the function module
    // with the ending .bpc.
    ASSERT_EQ(1, f->SaveParamData(NULL, 0));
    const std::string image = vxtest::ReadFile(dir + "Z_VX_SMALL.bpc");
    // The file is removed before its contents are judged, so a failed comparison leaves nothing
    // behind.
    std::remove((dir + "Z_VX_SMALL.bpc").c_str());
    // A header of 100 bytes, 56 for each of the two simple and two complex parameters, and 52 for
    // each of the seven fields: 100 + 224 + 364 = 688.
    EXPECT_EQ(100u + 4 * 56 + 7 * 52, image.size());

    ASSERT_EQ(1, f->FunctionDump((dir + "small.txt").c_str()));
    const std::string dump = vxtest::ReadFile(dir + "small.txt");
    std::remove((dir + "small.txt").c_str());
    // The dump counts columns from 0, so DAY at position 2 appears as 1, and the offsets start
    // again with each parameter. ET_ROWS is printed as IMPORT because a discovered table has
    // direction 0, and the exception does not appear.
    EXPECT_EQ("\nFunction Module = \"Z_VX_SMALL\"\n"
              "\nSimple Parameters:\n"
              "  { \"IV_NAME\", BTYPE_CHAR, 12, IMPORT },\n"
              "  { \"IV_COUNT\", BTYPE_INT, 4, IMPORT }\n"
              "\nComplex Parameters:\n"
              "  { \"ES_HEAD\", 24, 3, EXPORT, STRUCT },\n"
              "  { \"ET_ROWS\", 20, 4, IMPORT, TABLE }\n"
              "\nField List:\n"
              "  /* ES_HEAD */\n"
              "  { \"ID\", 0, 0, BTYPE_NUM, 8, 0 },\n"
              "  { \"DAY\", 1, 8, BTYPE_DATE, 8, 0 },\n"
              "  { \"TEXT\", 2, 16, BTYPE_CHAR, 8, 0 },\n"
              "  /* ET_ROWS */\n"
              "  { \"LINE\", 0, 0, BTYPE_CHAR, 10, 0 },\n"
              "  { \"AMOUNT\", 1, 10, BTYPE_BCD, 5, 2 },\n"
              "  { \"AT\", 2, 15, BTYPE_CHAR, 4, 0 },\n"
              "  { \"MARK\", 3, 19, BTYPE_BYTE, 1, 0 }\n",
              dump);
}

}  // namespace

// The helper classes' base: the tokeniser, the cutting of long texts into table rows, the parameter
// shortcuts with their refusals, trace texts and levels, the exceptions, empty function pointers, and
// the generic ready-made calls against the sandbox.
#include <cstring>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wqf/WQFMessage.h>

#include <vorlinkex/cbapibclass.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapisimp.h>

#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "svc_sandbox.h"
#include "trace_capture.h"

namespace {

// The protected parts, for the tests.
class BClass : public CBapiBClass {
public:
    using CBapiBClass::CBapiBClass;
    using CBapiBClass::ClearBWCache;
    using CBapiBClass::GetCodePageText;
    using CBapiBClass::GetDynFunction;
    using CBapiBClass::GetFunction;
    using CBapiBClass::GetNextElem;
    using CBapiBClass::GetParam;
    using CBapiBClass::IsUnicode;
    using CBapiBClass::ObtainDynFunction;
    using CBapiBClass::ResetParser;
    using CBapiBClass::SetParam;
};

// Default-constructed, so it holds no function. The refusal tests pass it wherever a shortcut
// expects a function object.
const WQFSmartPointer<CBapiFunction> kNone;

// Gives 0 unless the exception carries exactly one message and that message is a WQFMessage. A
// test that expects a non-zero id therefore checks the number and type of the messages as well.
unsigned long IdOf(const CBapiException& e)
{
    // The count is tested first, so getMessageAt(0) is reached only when there is a message. The
    // pointer form of dynamic_cast yields null for another message type instead of throwing.
    const WQFMessage* message =
        e.getMessageCount() == 1 ? dynamic_cast<const WQFMessage*>(&e.getMessageAt(0)) : nullptr;
    return message != nullptr ? message->getId() : 0;
}

// The message id of the CBapiException fn throws; 0 when it throws none.
unsigned long ThrownId(const std::function<void()>& fn)
{
    // Only CBapiException is turned into an id. Another exception type passes through to the test
    // framework and fails the test there.
    try {
        fn();
    } catch (const CBapiException& e) {
        // This can be 0 too, when IdOf finds no single WQFMessage, so a result of 0 alone does not
        // prove that fn returned normally.
        return IdOf(e);
    }
    return 0;
}

std::string ImportText(const WQFSmartPointer<CBapiFunction>& f, const char* name)
{
    CBapiSimple* p = dynamic_cast<CBapiSimple*>(f->GetImportParam(name).get());
    if (p == nullptr)
        return "<none>";
    // A null text is read as "", since building a std::string from a null pointer is undefined.
    // The tests thus treat null and empty values alike.
    const char* text = p->Value();
    return text != nullptr ? text : "";
}

// Cuts the raw bytes of the first column out of every row, using the offset and length from the
// field description. The blanks that fill the column stay in the result, so expected texts have to
// go through Padded first.
std::vector<std::string> FirstColumn(CBapiTable& table)
{
    std::vector<std::string> rows;
    const BAPIFIELDINFO* info = table.GetFieldInfo(0);
    for (unsigned i = 0; i < table.GetRowCount(); ++i)
        rows.push_back(std::string(static_cast<const char*>(table.Row(static_cast<int>(i))) + info->nOffset,
                                   static_cast<size_t>(info->nLength)));
    return rows;
}

// The text must not be longer than length: the subtraction is unsigned and would wrap to a huge
// count. "KEEP" padded to 72 gets 68 blanks.
std::string Padded(const std::string& text, size_t length)
{
    return text + std::string(length - text.size(), ' ');
}

// Offline: catalogue functions need no partner until they are called.
class BClassOffline : public vxtest::TracedTest {
protected:
    // Has to stay declared before m_readTable, whose initialiser calls GetFunction on it; members
    // are initialised in order of declaration. The handle 0 stands for no connection.
    BClass m_base{0};
    WQFSmartPointer<CBapiFunction> m_readTable = m_base.GetFunction(RFC_READ_TABLE);
};

// One text with the complete series of results expected from reading it. The result of a
// successful call is the running number of the element, starting at 1, and -1 reports the end.
struct TokenCase {
    const char* name;
    const char* text;
    int maxLength;
    std::vector<std::pair<int, std::string>> expected;  // result and element of each call, up to -1
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class Tokeniser : public testing::TestWithParam<TokenCase> {};

// Sets the text once and then calls GetNextElem as often as the case has steps, so the position
// kept inside the object between calls is tested along with the elements.
TEST_P(Tokeniser, HandsOutElementsInOrder)
{
    const TokenCase& c = GetParam();
    BClass base(0);
    // ResetParser takes a writable char pointer, so the literal is copied into a string. Taking
    // the address of text[0] is valid for the empty text as well, where it points at the
    // terminator.
    std::string text = c.text;
    char separators[] = ";,";
    ASSERT_EQ(0, base.ResetParser(&text[0]));
    for (const auto& step : c.expected) {
        // The largest maxLength in the cases is 10, which leaves room for the terminator. Filling
        // the buffer with 'x' before each call proves that the call itself writes the text and its
        // end, even when it returns -1 and leaves an empty element.
        char element[16];
        std::memset(element, 'x', sizeof element);
        EXPECT_EQ(step.first, base.GetNextElem(element, c.maxLength, separators));
        EXPECT_EQ(step.second, element);
    }
}

// In LongElementCut the limit of 3 keeps "ABC", the rest "DEF" is skipped up to the separator, and
// the next call gives "G" as number 2. In EmptyThirdElement the two adjacent separators still
// count as an element, so "EF" is number 4. TrailingSeparator asks once more after the end to show
// that -1 is repeated.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokeniser,
    testing::Values(
        TokenCase{"EmptyThirdElement", "AB;CD;;EF", 10, {{1, "AB"}, {2, "CD"}, {3, ""}, {4, "EF"}, {-1, ""}}},
        TokenCase{"LongElementCut", "ABCDEF;G", 3, {{1, "ABC"}, {2, "G"}, {-1, ""}}},
        TokenCase{"EitherSeparator", "A,B;C", 5, {{1, "A"}, {2, "B"}, {3, "C"}, {-1, ""}}},
        TokenCase{"TrailingSeparator", "A;", 5, {{1, "A"}, {-1, ""}, {-1, ""}}},
        // An empty element that leaves the text exhausted ends it.
        TokenCase{"EmptyLastElement", "A;;", 5, {{1, "A"}, {-1, ""}}}, TokenCase{"SeparatorAlone", ";", 5, {{-1, ""}}},
        TokenCase{"EmptyText", "", 5, {{-1, ""}}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// Two kinds of refusal are kept apart: a missing text or a length of 0 is answered with -1, while
// a null element buffer or null separators raise an assertion.
TEST(TokeniserRefusals, NullsAndLengths)
{
    BClass base(0);
    char separators[] = ";";
    char element[8];
    EXPECT_EQ(-1, base.ResetParser(nullptr));
    EXPECT_EQ(-1, base.GetNextElem(element, 5, separators)) << "no text set";
    char text[] = "A;B";
    // From here a text is set, so the -1 of the next call comes from the length 0 and not from a
    // missing text.
    base.ResetParser(text);
    EXPECT_EQ(-1, base.GetNextElem(element, 0, separators));
    // The assertion text quotes the checked expression, so renaming the library's parameter
    // changes the text expected here.
    EXPECT_EQ("WQF_ASSERT(cPtr != NULL);", vxtest::AssertText([&] { base.GetNextElem(nullptr, 5, separators); }));
    EXPECT_EQ("WQF_ASSERT(sPtr != NULL);", vxtest::AssertText([&] { base.GetNextElem(element, 5, nullptr); }));
}

// The rows are written without the blanks that fill the column; the test adds them. An empty list
// means that the text produces no row at all.
struct PieceCase {
    const char* name;
    const char* text;
    int pieceLength;
    std::vector<std::string> rows;
};

void PrintTo(const PieceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Pieces : public testing::TestWithParam<PieceCase> {};

// Checks that a piece ends before a blank where one is available and at the full length otherwise.
// The blank moves to the start of the next row, so joining the unpadded rows gives back the
// original text.
TEST_P(Pieces, CutBeforeBlanks)
{
    const PieceCase& c = GetParam();
    BClass base(0);
    WQFSmartPointer<CBapiFunction> f = base.GetFunction(RFC_READ_TABLE);
    // The result is 1 for the empty text too, although no row is added for it.
    ASSERT_EQ(1, base.SetTableImportParameter(f, "OPTIONS", "TEXT", c.text, c.pieceLength));
    std::vector<std::string> expected;
    for (const std::string& row : c.rows)
        expected.push_back(Padded(row, 72));
    EXPECT_EQ(expected, FirstColumn(*f->GetTableParam("OPTIONS")));
}

// "AAAA BBBB CCCC" with length 10 has its tenth character on a blank, so the first row takes nine
// characters and the second starts with that blank. Without blanks, fourteen letters at length 5
// become 5, 5 and 4. In the long selection the limit of 72 falls inside STATUS, so the cut goes
// back to the blank before it: 69 characters, then " STATUS NE 'X'".
INSTANTIATE_TEST_SUITE_P(
    Cases, Pieces,
    testing::Values(PieceCase{"ThreeWords", "AAAA BBBB CCCC", 10, {"AAAA BBBB", " CCCC"}},
                    PieceCase{"RestFits", "AAAA BBBB", 10, {"AAAA BBBB"}},
                    PieceCase{"NoBlankCutAtLength", "ABCDEFGHIJKLMN", 5, {"ABCDE", "FGHIJ", "KLMN"}},
                    PieceCase{"BlankRightAfterPiece", "ABCDE FGH", 5, {"ABCDE", " FGH"}},
                    PieceCase{"Empty", "", 72, {}},
                    PieceCase{
                        "SelectionOverSeventyTwo",
                        "MANDT EQ '001' AND ORDER_ID BETWEEN '0000000001' AND '0000000100' AND STATUS NE 'X'",
                        72,
                        {"MANDT EQ '001' AND ORDER_ID BETWEEN '0000000001' AND '0000000100' AND", " STATUS NE 'X'"}}),
    [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// The row written first is the witness: the refused calls that follow may neither remove it nor
// add another one.
TEST_F(BClassOffline, TableTextRefusalsLeaveTheTableAlone)
{
    ASSERT_EQ(1, m_base.SetTableImportParameter(m_readTable, "OPTIONS", "TEXT", "KEEP", 72));
    // Reading the trace also empties it, so this drops the output of the successful call before
    // the refusals are examined.
    Trace();
    EXPECT_EQ(0, m_base.SetTableImportParameter(m_readTable, "NOPE", "TEXT", "X", 72));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Error: CBapiBClass::SetTableImportParameter\n"
                           "    Table NOPE for function RFC_READ_TABLE not available!\n"));
    EXPECT_EQ(0, m_base.SetTableImportParameter(m_readTable, "OPTIONS", "TEXT", "X", 0));
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::SetTableImportParameter", "Invalid piece length!"));
    EXPECT_EQ(0, m_base.SetTableImportParameter(m_readTable, "OPTIONS", "NOCOLUMN", "X", 72));
    EXPECT_EQ(0, m_base.SetTableImportParameter(m_readTable, "OPTIONS", "TEXT", nullptr, 72));
    EXPECT_EQ(0, m_base.SetTableImportParameter(kNone, "OPTIONS", "TEXT", "X", 72));
    EXPECT_EQ(std::vector<std::string>{Padded("KEEP", 72)}, FirstColumn(*m_readTable->GetTableParam("OPTIONS")));
}

// The fixture starts at level 10, where the block is expected. One level higher it has to be
// missing, so this output is tied to one level and is no minimum threshold.
TEST_F(BClassOffline, TableTextInfoOnlyAtLevelTen)
{
    m_base.SetTableImportParameter(m_readTable, "OPTIONS", "TEXT", "A EQ 1", 72);
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Info: CBapiBClass::SetTableImportParameter\n"
                           "    Function : RFC_READ_TABLE\n    Table    : OPTIONS\n"
                           "    Column   : TEXT\n    Value    : A EQ 1\n"));
    vxtest::TraceCapture::At(11);
    m_base.SetTableImportParameter(m_readTable, "OPTIONS", "TEXT", "A EQ 1", 72);
    EXPECT_EQ(std::string::npos, Trace().find(">>> Info: CBapiBClass::SetTableImportParameter"));
}

// A valid value is stored first, and the refusals afterwards must leave it in place. Both the
// lookup by name and the type of the parameter are checked before anything is written.
TEST_F(BClassOffline, SetImportParameterRefusesAndTraces)
{
    EXPECT_EQ(1, m_base.SetImportParameter(m_readTable, "QUERY_TABLE", "T000"));
    EXPECT_EQ("T000", ImportText(m_readTable, "QUERY_TABLE"));
    char expected[96];
    // The trace prints the object's address as a 32-bit hexadecimal number. The double cast cuts a
    // 64-bit pointer to its low half in the same way, otherwise the texts would differ.
    std::snprintf(expected, sizeof expected, "    [%X:RFC_READ_TABLE] Set parameter : 'QUERY_TABLE' = 'T000'\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_readTable.get())));
    const std::string trace = Trace();
    EXPECT_NE(std::string::npos, trace.find(">>> Info: SetImportParameter\n")) << trace;
    EXPECT_NE(std::string::npos, trace.find(expected)) << trace;

    struct Refusal {
        const char* name;
        const char* value;
        const char* message;
    } refusals[] = {{"QUERY_TABLE", nullptr, "No parameter or value specified!"},
                    {nullptr, "X", "No parameter or value specified!"},
                    {"NO_SUCH", "X", "No pointer to a import/export parameter!"}};
    // The trace is read inside the loop, so each message is looked for only in the output since
    // the previous read and cannot be satisfied by an earlier refusal.
    for (const Refusal& r : refusals) {
        EXPECT_EQ(0, m_base.SetImportParameter(m_readTable, r.name, r.value));
        EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::SetImportParameter", r.message)) << r.message;
    }
    EXPECT_EQ("T000", ImportText(m_readTable, "QUERY_TABLE"));

    // A structure import is no scalar.
    WQFSmartPointer<CBapiFunction> hierarchy = m_base.GetFunction(RSNDI_SHIE_STRUCTURE_GET3);
    // Clears what has been traced up to here, so the error block below can only come from the call
    // with the structure.
    Trace();
    EXPECT_EQ(0, m_base.SetImportParameter(hierarchy, "I_S_HIEKEY", "X"));
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::SetImportParameter", "No simple parameter!"));
}

// SetParam is laxer and stricter than SetImportParameter: it accepts a null value and stores it as
// an empty text, but an empty function pointer raises an assertion where the other returns 0.
TEST_F(BClassOffline, SetParamTracesAndAsserts)
{
    EXPECT_EQ(1, m_base.SetParam(m_readTable, "DELIMITER", nullptr));
    EXPECT_EQ("", ImportText(m_readTable, "DELIMITER"));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Info: SetParam\n    Function  : 'RFC_READ_TABLE'\n"
                           "    Parameter : 'DELIMITER' = ''\n"));
    // An unknown name is an ordinary refusal with result 0, and it is traced at the starting level
    // 10 already.
    EXPECT_EQ(0, m_base.SetParam(m_readTable, "NO_SUCH", "V"));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Error: SetParam\n    No pointer for import/export parameter!\n"
                           "    Function  : 'RFC_READ_TABLE'\n    Parameter : 'NO_SUCH' = 'V'\n"));
    EXPECT_EQ("WQF_ASSERT(pFunction.get() != NULL);", vxtest::AssertText([&] { m_base.SetParam(kNone, "A", "B"); }));
    char buffer[64];
    EXPECT_EQ("WQF_ASSERT(pFunction.get() != NULL);", vxtest::AssertText([&] { m_base.GetParam(kNone, "A", buffer); }));
    // With a valid function, a null name or a name from the import side gives 0 and no assertion.
    EXPECT_EQ(0, m_base.GetParam(m_readTable, nullptr, buffer));
    EXPECT_EQ(0, m_base.GetParam(m_readTable, "QUERY_TABLE", buffer)) << "an import is no export";
}

// The integer shortcuts work on the raw four bytes of a parameter, so they have to check its type
// before they read or write.
TEST_F(BClassOffline, IntShortcutsTakeOnlyFourByteIntegers)
{
    // Four different byte values reveal a write that is too short or puts bytes in the wrong
    // place. In decimal the number is 16909060, which is the form expected in the trace.
    EXPECT_EQ(1, m_base.SetImportIntParam(m_readTable, "ROWCOUNT", 0x01020304));
    CBapiSimple* rowCount = dynamic_cast<CBapiSimple*>(m_readTable->GetImportParam("ROWCOUNT").get());
    int stored = 0;
    // Copying the bytes reads the stored integer in the machine's own byte order and makes no
    // demand on the alignment of the buffer.
    std::memcpy(&stored, rowCount->GetDataBuffer(), 4);
    EXPECT_EQ(0x01020304, stored);
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Info: SetImportIntParam\n    Function  : 'RFC_READ_TABLE'\n"
                           "    Parameter : 'ROWCOUNT' = 16909060\n    Length    : 4\n"));

    // A character field of one byte would be overrun by four: refused, untouched.
    EXPECT_EQ(0, m_base.SetImportIntParam(m_readTable, "DELIMITER", 0x41414141));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Error: CBapiBClass::SetImportIntParam\n"
                           "    'DELIMITER' is not a 4-byte integer parameter!\n"));
    EXPECT_EQ("", ImportText(m_readTable, "DELIMITER"));

    WQFSmartPointer<CBapiFunction> abap = m_base.GetFunction(RFC_ABAP_INSTALL_AND_RUN);
    // A start value other than 0 shows that the refused read leaves the caller's variable alone
    // instead of clearing it.
    int value = 7;
    EXPECT_EQ(0, m_base.GetExportIntParam(abap, "ERRORMESSAGE", &value));
    EXPECT_NE(std::string::npos, Trace().find("    'ERRORMESSAGE' is not a 4-byte integer parameter!\n"));
    EXPECT_EQ(7, value);
}

// Unknown names are reported only when the level is exactly 1, never above it.
TEST_F(BClassOffline, UnknownNamesAreTracedOnlyAtLevelOne)
{
    WQFSmartPointer<CBapiFunction> abap = m_base.GetFunction(RFC_ABAP_INSTALL_AND_RUN);
    char value[64];
    int number = 0;
    // Entry i belongs to entry i of expected, so both lists must be extended together and in the
    // same order. GetStreamParameter returns a pointer, which is mapped to 0 or 1 so that the loop
    // can treat the calls alike.
    const std::function<int()> calls[] = {
        [&] { return m_base.SetImportIntParam(abap, "NO_SUCH", 1); },
        [&] { return m_base.GetExportIntParam(abap, "NO_SUCH", &number); },
        [&] { return m_base.GetExportParameter(abap, "NO_SUCH", value); },
        [&] { return m_base.GetStreamParameter(abap, "NO_SUCH") != nullptr ? 1 : 0; },
        [&] { return m_base.ClearParam(abap, "NO_SUCH"); },
    };
    // The texts are compared literally. The one of GetExportParameter has a blank before its
    // exclamation mark and the others have none.
    const char* expected[] = {
        ">>> Error: CBapiBClass::SetImportIntParam\n    No parameter pointer found for parameter 'NO_SUCH'!\n",
        ">>> Error: CBapiBClass::GetExportIntParam\n    No parameter pointer found for parameter 'NO_SUCH'!\n",
        ">>> Error: CBapiBClass::GetExportParameter\n    No parameter pointer found for parameter 'NO_SUCH' !\n",
        ">>> Error: CBapiBClass::GetStreamParameter\n    No string data available of parameter 'NO_SUCH'!\n",
        ">>> Error: CBapiBClass::ClearParam\n    No string data available of parameter 'NO_SUCH'!\n",
    };
    // Each call runs twice with the same result of 0, first at level 10 without an error block and
    // then at level 1 with one. The read after the first run empties the trace, so the second
    // check sees only the output of level 1.
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        vxtest::TraceCapture::At(10);
        EXPECT_EQ(0, calls[i]());
        EXPECT_EQ(std::string::npos, Trace().find(">>> Error: CBapiBClass::")) << expected[i];
        vxtest::TraceCapture::At(1);
        EXPECT_EQ(0, calls[i]());
        EXPECT_NE(std::string::npos, Trace().find(expected[i])) << expected[i];
    }
}

TEST_F(BClassOffline, GetExportParameterCopiesOrThrowsWithoutBuffer)
{
    WQFSmartPointer<CBapiFunction> abap = m_base.GetFunction(RFC_ABAP_INSTALL_AND_RUN);
    CBapiSimple* message = dynamic_cast<CBapiSimple*>(abap->GetExportParam("ERRORMESSAGE").get());
    // Writes the value straight into the export parameter, in place of an answer from a partner.
    // That way the copying can be tested without a call.
    message->Value() = "Syntax error in line 3";
    char value[51];
    EXPECT_EQ(1, m_base.GetExportParameter(abap, "ERRORMESSAGE", value));
    EXPECT_STREQ("Syntax error in line 3", value);
    // A missing output buffer raises an exception, whereas an unknown parameter name gives 0. The
    // error block is written before the exception leaves the method, at level 10 already.
    EXPECT_EQ(BAPIMSG_EXPORT_NOT_AVAILABLE,
              ThrownId([&] { m_base.GetExportParameter(abap, "ERRORMESSAGE", nullptr); }));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Error: CBapiBClass::GetExportParameter\n"
                           "    Value pointer not available for 'ERRORMESSAGE'!\n"));
}

// A lookup that finds nothing gives an empty pointer and does not throw. This covers a null table
// name, a scalar import asked for as an export structure, and a function without RETURN.
TEST_F(BClassOffline, LookupsOfStructuresAndTables)
{
    EXPECT_TRUE(m_base.GetTableParameter(m_readTable, "FIELDS"));
    EXPECT_FALSE(m_base.GetTableParameter(m_readTable, nullptr));
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::GetTableParameter", "No table name specified!"));
    EXPECT_FALSE(m_base.GetExportStruct(m_readTable, "QUERY_TABLE"));
    BClass base(0);
    WQFSmartPointer<CBapiFunction> details = base.GetFunction(BAPI_USER_GET_DETAIL);
    WQFSmartPointer<CBapiStruct> logon = base.GetExportStruct(details, "LOGONDATA");
    ASSERT_TRUE(logon);
    EXPECT_STREQ("LOGONDATA", logon->GetParamName());
    EXPECT_FALSE(base.GetReturnParameter(m_readTable)) << "no RETURN structure";
}

// Every shortcut refuses an empty function pointer without reaching into it.
TEST_F(BClassOffline, EmptyFunctionPointersAreRefused)
{
    // Both output variables carry recognisable values, and the checks after the calls prove that
    // no refusal has written to them.
    char value[64] = "untouched";
    int number = 5;
    EXPECT_EQ(0, m_base.SetImportParameter(kNone, "A", "B"));
    EXPECT_EQ(0, m_base.SetImportIntParam(kNone, "A", 1));
    EXPECT_EQ(0, m_base.GetExportIntParam(kNone, "A", &number));
    EXPECT_EQ(0, m_base.GetExportParameter(kNone, "A", value));
    EXPECT_FALSE(m_base.GetExportStruct(kNone, "A"));
    EXPECT_FALSE(m_base.GetTableParameter(kNone, "A"));
    EXPECT_EQ(nullptr, m_base.GetStreamParameter(kNone, "A"));
    EXPECT_EQ(0, m_base.ClearParam(kNone, "A"));
    EXPECT_EQ(0, m_base.GetExceptionParameter(kNone, "A", value));
    EXPECT_EQ(0, m_base.Cancel(kNone));
    EXPECT_STREQ("untouched", value);
    EXPECT_EQ(5, number);
    // The exception to the rule above: without a function, GetReturnParameter throws instead of
    // handing back an empty pointer.
    EXPECT_EQ(BAPIMSG_NO_FUNCTION_OBJECT, ThrownId([&] { m_base.GetReturnParameter(kNone); }));
    vxtest::TraceCapture::At(1);
    m_base.GetExceptionParameter(kNone, "EXC", value);
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Error: CBapiBClass::GetExceptionParameter\n"
                           "    No function pointer found for parameter 'EXC' !\n"));
    // With a real function the result is 1, even though the function has not been called yet.
    EXPECT_EQ(1, m_base.GetExceptionParameter(m_readTable, "EXC", value));
}

// The two ways of creating a function fail differently: a null name gives an exception with a
// message id, an unknown function number one that is checked by its text.
TEST_F(BClassOffline, CreationFailures)
{
    EXPECT_EQ(BAPIMSG_FUNCTION_NOT_CREATED, ThrownId([&] { m_base.GetDynFunction(nullptr); }));
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::GetDynFunction", "Couldn't find function object!"));
    // The cast is needed because 48 has to reach GetFunction as a FunctionType although the method
    // knows no function under that number.
    EXPECT_STREQ("Unknown BAPI ID Requested!",
                 vxtest::ThrownText([&] { m_base.GetFunction(static_cast<FunctionType>(48)); }));
}

TEST_F(BClassOffline, GetFunctionDumpsAtTheHighestLevel)
{
    // The creation dump is checked at 9999. The level must be set before GetFunction is called,
    // since the block is written during that call; the fixture's own m_readTable was created
    // earlier.
    vxtest::TraceCapture::At(9999);
    WQFSmartPointer<CBapiFunction> f = m_base.GetFunction(RFC_READ_TABLE);
    char address[64];
    // As in the parameter trace, only the low 32 bits of the address are printed, so the expected
    // text is built from the same cut value.
    std::snprintf(address, sizeof address, "    Address    : %X\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(f.get())));
    const std::string trace = Trace();
    EXPECT_NE(std::string::npos, trace.find(">>> Debug info : CBapiBClass::GetFunction\n"));
    EXPECT_NE(std::string::npos, trace.find("    Function   : RFC_READ_TABLE\n"));
    EXPECT_NE(std::string::npos, trace.find(address));
}

// Cancelling needs neither a connection nor a running call; the result is 1 all the same.
TEST_F(BClassOffline, CancelMarksTheFunction)
{
    EXPECT_EQ(1, m_base.Cancel(m_readTable));
    EXPECT_NE(std::string::npos, Trace().find(">>> Calling of method CBapiBClass::Cancel.\n"));
}

// Against the sandbox.
class BClassSandbox : public vxtest::TracedTest {
protected:
    // Must come before m_base, which takes its handle. Destruction runs the other way round, so
    // the sandbox outlives the object that uses its connection.
    vxtest::SvcSandbox m_sb;
    BClass m_base{m_sb.handle()};
};

// The constructor reads the code page but leaves the Unicode flag at 0; SetConnection updates
// both. The handle of the second sandbox therefore has to change the flag and the code page
// together.
TEST_F(BClassSandbox, SetConnectionReadsCodePageAndUnicodeFlag)
{
    EXPECT_STREQ("1100", m_base.GetCodePageText());
    EXPECT_EQ(0, m_base.IsUnicode()) << "0 after construction";
    vxtest::SvcSandbox unicode(true);
    EXPECT_EQ(1, m_base.SetConnection(unicode.handle()));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> Info: SetConnection\n    Handle  : " +
                           std::to_string(static_cast<int>(unicode.handle())) + "\n"));
    EXPECT_EQ(1, m_base.IsUnicode());
    EXPECT_STREQ("4103", m_base.GetCodePageText());
    // Handle 0 is refused and must not disturb the current state: handle, flag and code page are
    // still those of the Unicode connection.
    EXPECT_EQ(0, m_base.SetConnection(0));
    EXPECT_EQ(unicode.handle(), m_base.GetConnection());
    EXPECT_EQ(1, m_base.IsUnicode());
    EXPECT_STREQ("4103", m_base.GetCodePageText());
}

TEST_F(BClassSandbox, EveryDynFunctionIsANewDiscovery)
{
    vxtest::TraceCapture::At(100);
    // Both pointers are kept until the comparison. If the first object were released before the
    // second is created, the new one could get the same address and the check would fail by
    // chance.
    WQFSmartPointer<CBapiFunction> a = m_base.GetDynFunction("RFC_FUNCTION_SEARCH");
    WQFSmartPointer<CBapiFunction> b = m_base.GetDynFunction("RFC_FUNCTION_SEARCH");
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(b->GetTableParam("FUNCTIONS"));
    EXPECT_TRUE(vxtest::HasDebugBlock(Trace(), "CBapiBClass::GetDynFunction", "New dyn function must be created!"));
}

// Compares two ways to the same failure: GetDynFunction raises the plain text, ObtainDynFunction
// puts that text into a CBapiException. The text caught first serves as the expected value for the
// second way.
TEST_F(BClassSandbox, DiscoveryFailureOfAReadyMadeCallIsRaised)
{
    const char* text = vxtest::ThrownText([&] { m_base.GetDynFunction("Z_VX_DOES_NOT_EXIST"); });
    // Stops the test when nothing was thrown, because the next line builds a std::string and needs
    // a real pointer.
    ASSERT_NE(nullptr, text);
    const std::string failure = text;
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiBClass::GetDynFunction", failure));

    try {
        // The second argument is the name of the method on whose behalf the function is fetched.
        // It becomes the heading of the error block, as the check after the catch shows.
        m_base.ObtainDynFunction("Z_VX_DOES_NOT_EXIST", "CBapiTools::SearchTables");
        ADD_FAILURE() << "no exception";
    } catch (const CBapiException& e) {
        EXPECT_EQ(CBAPI_EXC_EXTERNAL, e.GetKind());
        EXPECT_STREQ("1100", e.GetCodePage());
        ASSERT_EQ(BAPIMSG_EXTERNAL_ERROR, IdOf(e));
        // The reference form of the cast throws on a wrong type. The assertion on the id just
        // before rules that out, because IdOf gives this id only for a single WQFMessage.
        const WQFMessage& message = dynamic_cast<const WQFMessage&>(e.getMessageAt(0));
        EXPECT_EQ(failure, message.getParm(0).getString().c_str());
        EXPECT_STREQ("Z_VX_DOES_NOT_EXIST", message.getParm(1).getString().c_str());
    }
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::SearchTables", failure));
    // A third argument replaces the default message id, so a caller can report the same failure
    // under its own id.
    EXPECT_EQ(BAPIMSG_FUNCTION_NOT_CREATED, ThrownId([&] {
                  m_base.ObtainDynFunction("Z_VX_DOES_NOT_EXIST", "CBapiTools::InitDynFct",
                                           BAPIMSG_FUNCTION_NOT_CREATED);
              }));
}

// The cancellation is remembered by the function object: a call started afterwards ends with the
// kind for cancelled calls, just like one that is interrupted.
TEST_F(BClassSandbox, CancelledFunctionIsNotCalled)
{
    WQFSmartPointer<CBapiFunction> f = m_base.GetDynFunction("RFC_FUNCTION_SEARCH");
    m_base.Cancel(f);
    try {
        char* exception = nullptr;
        f->CallReceive(exception, 0);
        ADD_FAILURE() << "the call ran";
    } catch (const CBapiException& e) {
        EXPECT_EQ(CBAPI_EXC_CANCELLED, e.GetKind());
    }
}

// Cancel from a second thread stops a call that is running on the partner.
TEST_F(BClassSandbox, CancelStopsARunningCall)
{
    WQFSmartPointer<CBapiFunction> f = m_base.GetDynFunction("RFC_PING_AND_WAIT");
    ASSERT_EQ(1, m_base.SetImportIntParam(f, "SECONDS", 60));
    // Carries the outcome out of the second thread: 0 when the call ran to its end, otherwise the
    // kind of the exception. The main thread can wait for it with a time limit, which a plain join
    // does not offer.
    std::promise<long> kind;
    std::thread caller([&] {
        try {
            char* exception = nullptr;
            f->CallReceive(exception, 0);
            kind.set_value(0);
        } catch (const CBapiException& e) {
            kind.set_value(e.GetKind());
        }
    });
    // Cancel must not come before the call has reached the partner. Otherwise the test would only
    // repeat the case of a function cancelled in advance.
    ASSERT_TRUE(m_sb.WaitForCall("RFC_PING_AND_WAIT"));
    EXPECT_EQ(1, m_base.Cancel(f));
    std::future<long> result = kind.get_future();
    // The limit of 10 seconds is far below the 60 seconds the call would wait on its own, so a
    // result within it can only come from the call having been broken off.
    const bool ended = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The join comes before the assertion, because a failed assertion leaves the function at once,
    // and destroying a thread that has not been joined ends the whole program. The thread also
    // uses local variables by reference.
    caller.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(CBAPI_EXC_CANCELLED, result.get());
}

// One generic call together with the module it has to reach and the heading it writes to the
// trace. The call takes a BClass, since that class makes the protected ClearBWCache reachable.
struct ReadyMade {
    const char* name;
    const char* module;
    const char* info;
    std::function<WQFSmartPointer<CBapiFunction>(BClass&)> call;
};

void PrintTo(const ReadyMade& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter interface to the tracing fixture. testing::TestWithParam would not do here,
// as it brings in the test base class a second time.
class ReadyMadeCalls : public vxtest::TracedTest, public testing::WithParamInterface<ReadyMade> {};

// Runs the call at level 10 and again at level 11. Only the second run may show the heading, while
// the module name is checked on the function returned by the first.
TEST_P(ReadyMadeCalls, CallTheirModuleAndTraceAtElevenOnly)
{
    vxtest::SvcSandbox sb;
    BClass base(sb.handle());
    const ReadyMade& r = GetParam();
    WQFSmartPointer<CBapiFunction> f = r.call(base);
    ASSERT_TRUE(f);
    EXPECT_STREQ(r.module, f->GetFunctionName());
    EXPECT_EQ(std::string::npos, Trace().find(r.info)) << "level 10";
    vxtest::TraceCapture::At(11);
    r.call(base);
    EXPECT_NE(std::string::npos, Trace().find(std::string("\n\n") + r.info + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadyMadeCalls,
    testing::Values(ReadyMade{"ClearBWCache", "RSCR_API_USER_CACHE_CLEAR", ">>> Info: Clear BW cache!",
                              [](BClass& b) { return b.ClearBWCache(); }},
                    ReadyMade{"GetActiveUser", "TH_USER_LIST", ">>> Info: Receive list of current active users!",
                              [](BClass& b) { return b.GetActiveUser(); }},
                    ReadyMade{"GetSPList", "TMW_GET_SP_LIST", ">>> Info: Receive list of installed support packages!",
                              [](BClass& b) { return b.GetSPList(1); }},
                    ReadyMade{"GetNoteList", "TMW_GET_NOTE_LIST", ">>> Info: Receive list of installed SAP notes!",
                              [](BClass& b) { return b.GetNoteList(0); }}),
    [](const testing::TestParamInfo<ReadyMade>& info) { return info.param.name; });

// The flag travels as "X" or as an empty text. Calling GetSPList with 1 and then with 0 shows that
// the earlier "X" does not carry over into the next call.
TEST_F(BClassSandbox, TimeZoneFlagIsSentOnlyWhenAsked)
{
    m_base.GetSPList(1);
    EXPECT_EQ("X", m_sb.Sent("TMW_GET_SP_LIST").Import("IV_TIMEZONE_GET"));
    m_base.GetSPList(0);
    EXPECT_EQ("", m_sb.Sent("TMW_GET_SP_LIST").Import("IV_TIMEZONE_GET"));
    m_base.GetNoteList(1);
    EXPECT_EQ("X", m_sb.Sent("TMW_GET_NOTE_LIST").Import("IV_TIMEZONE_GET"));
}

TEST_F(BClassSandbox, ActiveUsersAreTheSandboxSessions)
{
    WQFSmartPointer<CBapiFunction> f = m_base.GetActiveUser();
    WQFSmartPointer<CBapiTable> sessions = m_base.GetTableParameter(f, "LIST");
    ASSERT_TRUE(sessions);
    // Only a lower limit is checked, because other sessions may be open on the sandbox at the same
    // time.
    EXPECT_GE(sessions->GetRowCount(), 1u) << "at least this test's own session";
}

}  // namespace

// The repository tools against the sandbox: what each operation sends, read on the sandbox's side;
// table reads with field lists and long selections; the temporary program; the listing and output
// files byte for byte and how they are created; the generic calls and their exceptions.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wqf/WQFMessage.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapitls.h>

#include "../files/file_checks.h"
#include "func_partner.h"
#include "support/rfc_parameter.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"
#include "support/traced_test.h"
#include "svc_sandbox.h"
#include "trace_capture.h"

namespace {

// Gives the id of the message that fn throws, 0 when fn returns, and 1 when the exception does not
// carry exactly one WQFMessage. Exceptions of other types pass through and fail the test that
// called it.
unsigned long ThrownId(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const CBapiException& e) {
        // The count is tested first, so getMessageAt(0) is reached only when there is a message.
        // The pointer form of dynamic_cast gives null for another message type, where the
        // reference form would throw.
        const WQFMessage* m = e.getMessageCount() == 1 ? dynamic_cast<const WQFMessage*>(&e.getMessageAt(0)) : nullptr;
        return m != nullptr ? m->getId() : 1;
    }
    return 0;
}

// Reads one column straight from the row bytes, by the offset and length in its field description,
// and does not go through the table's cell access. It suits character columns, whose bytes are
// their text.
std::vector<std::string> Column(CBapiTable& table, int column)
{
    std::vector<std::string> rows;
    const BAPIFIELDINFO* info = table.GetFieldInfo(column);
    for (unsigned i = 0; i < table.GetRowCount(); ++i) {
        std::string cell(static_cast<const char*>(table.Row(static_cast<int>(i))) + info->nOffset,
                         static_cast<size_t>(info->nLength));
        // Cuts the padding: "AT " becomes "AT". For an all-blank cell find_last_not_of gives npos,
        // adding 1 wraps to 0, and the whole cell is erased, leaving "".
        cell.erase(cell.find_last_not_of(' ') + 1);
        rows.push_back(cell);
    }
    return rows;
}

// The first field of every row as the sandbox received it.
std::vector<std::string> FirstFields(const std::vector<std::string>& rows)
{
    // A row of a single field has no "|", so find gives npos and substr keeps the whole text. A
    // row that starts with "|" yields "", which is how an empty field name shows up in the
    // results.
    std::vector<std::string> names;
    for (const std::string& row : rows)
        names.push_back(row.substr(0, row.find('|')));
    return names;
}

class ToolsTest : public vxtest::TracedTest {
protected:
    // The sandbox has to be declared before the tools, which take its connection handle when they
    // are built. Members are destroyed in reverse order, so the tools go while that connection is
    // still open.
    vxtest::SvcSandbox m_sb;
    CBapiTools m_tools{m_sb.handle()};
    vxtest::TempDir m_dir;
};

// What every plain operation sends: the imports given, the defaults for those not given, and the
// initial value for those it leaves alone.
struct SendCase {
    const char* name;
    const char* module;
    // The operation is stored as a function and runs only inside the test, because the cases are
    // listed before there is a sandbox or a connection.
    std::function<WQFSmartPointer<CBapiFunction>(CBapiTools&)> call;
    // Only the imports named here are compared. An expected "" means that the import arrived
    // blank; one that did not arrive reads "<not sent>" and fails the comparison.
    std::map<std::string, std::string> imports;
};

// GoogleTest finds this overload through the namespace of SendCase and prints the case name in its
// messages. Without it a failing case would be shown as raw bytes.
void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case builds the fixture anew and so has its own sandbox. The recorded call therefore cannot
// stem from an earlier case.
class ToolsSend : public ToolsTest, public testing::WithParamInterface<SendCase> {};

TEST_P(ToolsSend, ImportsArriveAsGiven)
{
    const SendCase& c = GetParam();
    WQFSmartPointer<CBapiFunction> f;
    try {
        f = c.call(m_tools);
    } catch (const CBapiException&) {
        // An ABAP exception of the module still shows what was sent.
    }
    // The record is kept by function name, so a case whose module does not match the one its
    // operation calls fails here with "never reached the sandbox".
    const vxtest::SentCall sent = m_sb.Sent(c.module);
    for (const auto& [name, value] : c.imports)
        EXPECT_EQ(value, sent.Import(name)) << name;
}

// A null argument does not mean the same everywhere: the language becomes "E" for the component
// releases and "D" for the function searches and the function interface, but stays blank for the
// table search. Flags given as numbers arrive as letters, 1 as "Y" for BYPASS_BUFFER and as "X"
// for NONE_UNICODE_LENGTH, while a flag of 0 arrives blank. The last argument turns each case name
// into a test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolsSend,
    testing::Values(
        SendCase{"SearchTablesOnlyTheName",
                 "RPY_TABLE_SELECT",
                 [](CBapiTools& t) { return t.SearchTables(nullptr, nullptr, "T00*"); },
                 {{"TABLE_NAME", "T00*"}, {"ACTIVATION_TYPE", ""}, {"LANGUAGE", ""}}},
        SendCase{"NameTable",
                 "RFC_GET_NAMETAB",
                 [](CBapiTools& t) { return t.GetRFCNameTable("T000"); },
                 {{"TABNAME", "T000"}}},
        SendCase{"EntriesWithKeys",
                 "RFC_GET_TABLE_ENTRIES",
                 [](CBapiTools& t) { return t.GetRFCTableEntries("ZVX_ORDERS", 1, 500, "", "0000000005", nullptr); },
                 {{"TABLE_NAME", "ZVX_ORDERS"},
                  {"BYPASS_BUFFER", "Y"},
                  {"MAX_ENTRIES", "500"},
                  {"FROM_KEY", ""},
                  {"TO_KEY", "0000000005"},
                  {"GEN_KEY", ""}}},
        SendCase{"EntriesWithoutMaximum",
                 "RFC_GET_TABLE_ENTRIES",
                 [](CBapiTools& t) { return t.GetRFCTableEntries("T000", 0, 0, nullptr, nullptr, "00"); },
                 {{"MAX_ENTRIES", "0"}, {"BYPASS_BUFFER", ""}, {"GEN_KEY", "00"}}},
        SendCase{"CompReleasesDefaults",
                 "DELIVERY_GET_INSTALLED_COMPS",
                 [](CBapiTools& t) { return t.GetCompReleases(nullptr, nullptr); },
                 {{"IV_LANGUAGE", "E"}, {"IV_BUFFERED", "*"}}},
        SendCase{"FuncInterfaceDefaults",
                 "RFC_GET_FUNCTION_INTERFACE_P",
                 [](CBapiTools& t) { return t.GetFuncInterface("RFC_PING", nullptr, 1); },
                 {{"FUNCNAME", "RFC_PING"}, {"LANGUAGE", "D"}, {"NONE_UNICODE_LENGTH", "X"}}},
        SendCase{"StrucDefinition",
                 "RFC_GET_STRUCTURE_DEFINITION_P",
                 [](CBapiTools& t) { return t.GetStrucDefinition("BAPIRET2"); },
                 {{"TABNAME", "BAPIRET2"}}},
        SendCase{"UnicodeStructureHalfDeepOnly",
                 "RFC_GET_UNICODE_STRUCTURE",
                 [](CBapiTools& t) { return t.GetUCStrucDefinition("BAPIRET2", "X", nullptr, nullptr); },
                 {{"TABNAME", "BAPIRET2"}, {"ALLOW_HALF_DEEP", "X"}, {"SKIP_UTF16_INFO", ""}, {"SKIP_UCS_4_INFO", ""}}},
        SendCase{"FuncDocu",
                 "RFC_FUNCTION_DOCU_GET",
                 [](CBapiTools& t) { return t.GetFuncDocu("RFC_PING", "E"); },
                 {{"FUNCNAME", "RFC_PING"}, {"LANGUAGE", "E"}}},
        SendCase{"CurrencyDecimals",
                 "BAPI_CURRENCY_GETDECIMALS",
                 [](CBapiTools& t) { return t.GetCurrencyDec("JPY"); },
                 {{"CURRENCY", "JPY"}}},
        SendCase{"SearchModuleDefaults",
                 "RFC_FUNCTION_SEARCH",
                 [](CBapiTools& t) { return t.SearchModule(nullptr, "Z_VX_*", nullptr, nullptr); },
                 {{"FUNCNAME", "Z_VX_*"}, {"GROUPNAME", ""}, {"LANGUAGE", "D"}}},
        SendCase{"SearchGroupDefaults",
                 "RFC_GROUP_SEARCH",
                 [](CBapiTools& t) { return t.SearchGroup("Z_VX*", nullptr, nullptr); },
                 {{"GROUPNAME", "Z_VX*"}, {"LANGUAGE", "D"}}}),
    [](const testing::TestParamInfo<SendCase>& info) { return info.param.name; });

TEST_F(ToolsTest, ReadyMadeCallsReturnTheirResults)
{
    WQFSmartPointer<CBapiFunction> decimals = m_tools.GetCurrencyDec("JPY");
    // The result is fetched from the function object after the call has returned; the ready-made
    // operations have already carried out the call by then.
    WQFSmartPointer<CBapiStruct> currency = m_tools.GetExportStruct(decimals, "CURRENCY_DECIMALS");
    ASSERT_TRUE(currency);
    WQFSmartPointer<CBapiFunction> list = m_tools.GetCurrencyList();
    WQFSmartPointer<CBapiTable> currencies = m_tools.GetTableParameter(list, "CURRENCY_LIST");
    ASSERT_TRUE(currencies);
    EXPECT_GT(currencies->GetRowCount(), 1u);
    // The maximum of 3 limits the rows returned, and the sample table has at least that many.
    WQFSmartPointer<CBapiFunction> entries = m_tools.GetRFCTableEntries("ZVX_ORDERS", 0, 3, nullptr, nullptr, nullptr);
    EXPECT_EQ(3u, m_tools.GetTableParameter(entries, "ENTRIES")->GetRowCount());
}

TEST_F(ToolsTest, InstalledLanguagesAreDumpedIntoTheTrace)
{
    WQFSmartPointer<CBapiFunction> f = m_tools.GetInstLanguages();
    WQFSmartPointer<CBapiTable> languages = f->GetTableParam("E_T_LANGU");
    ASSERT_TRUE(languages);
    // The dump is rebuilt from the returned table itself, so the test does not depend on which
    // languages the sandbox has installed. The header line gives the count, and the next one names
    // the columns.
    std::string expected =
        ">>> Table Dump: 'E_T_LANGU'\n    Entries     = " + std::to_string(languages->GetRowCount()) +
        "\n    [SP];[LA];[SPTXT]\n";
    // The dump prints values without their padding, which Column has cut as well, so the pieces
    // can be joined with "; " as they are.
    const std::vector<std::string> sp = Column(*languages, 0), la = Column(*languages, 1), text = Column(*languages, 2);
    for (size_t i = 0; i < sp.size(); ++i)
        expected += "    " + sp[i] + "; " + la[i] + "; " + text[i] + "\n";
    EXPECT_NE(std::string::npos, Trace().find(expected));
    // The fixture traces at level 10, where the dump appears. One level lower it is absent, which
    // fixes 10 as the threshold.
    vxtest::TraceCapture::At(9);
    m_tools.GetInstLanguages();
    EXPECT_EQ(std::string::npos, Trace().find(">>> Table Dump"));
}

TEST_F(ToolsTest, ReadTableSendsFieldsAndSelectionRows)
{
    vxtest::TraceCapture::At(100);
    // Six conditions of 15 characters joined by five " OR " of 4 make 110 characters, more than
    // one selection row of 72 can hold.
    const std::string selection = "COUNTRY EQ 'AT' OR COUNTRY EQ 'US' OR COUNTRY EQ 'DE' OR COUNTRY EQ 'FR' OR COUNTRY "
                                  "EQ 'JP' OR COUNTRY EQ 'NO'";
    // The numbers are the no-data flag, the row count and the rows to skip: 0, 4 and 1 arrive as
    // "", "4" and "1". The semicolon that ends the field list adds no empty third field.
    WQFSmartPointer<CBapiFunction> f =
        m_tools.GetRFCTable("ZVX_ORDERS", selection.c_str(), "|", 0, 4, 1, "ORDER_ID;COUNTRY;");
    const vxtest::SentCall sent = m_sb.Sent("RFC_READ_TABLE");
    EXPECT_EQ((std::vector<std::string>{"ORDER_ID", "COUNTRY"}), FirstFields(sent.Rows("FIELDS")));
    const std::vector<std::string> options = FirstFields(sent.Rows("OPTIONS"));
    // The fourth condition ends at index 71 and a blank stands at 72, so the cut is 72 and the
    // first row is filled completely. The blank opens the second row, " OR COUNTRY EQ 'JP' OR
    // ...", which keeps the words apart when the partner joins the rows.
    const size_t cut = selection.rfind(' ', 72);  // the row breaks before the last blank within reach
    EXPECT_EQ((std::vector<std::string>{selection.substr(0, cut), selection.substr(cut)}), options);
    EXPECT_EQ("|", sent.Import("DELIMITER"));
    EXPECT_EQ("4", sent.Import("ROWCOUNT"));
    EXPECT_EQ("1", sent.Import("ROWSKIPS"));
    EXPECT_EQ("", sent.Import("NO_DATA"));

    std::vector<std::string> data = Column(*f->GetTableParam("DATA"), 0);
    EXPECT_EQ(4u, data.size());
    // After the call FIELDS still lists just the two requested columns, in the order in which they
    // were asked for.
    EXPECT_EQ((std::vector<std::string>{"ORDER_ID", "COUNTRY"}), Column(*f->GetTableParam("FIELDS"), 0));
    EXPECT_NE(std::string::npos,
              Trace().find(">>> CBapiTools::GetRFCTable (Field restrictions)\n"
                           "    Field 0 : ORDER_ID\n    Field 1 : COUNTRY\n"));
}

TEST_F(ToolsTest, ReadTableListsItsFieldRestrictionsWithoutAFieldList)
{
    vxtest::TraceCapture::At(100);
    m_tools.GetRFCTable("T000", nullptr, nullptr, 1, 0, 0, nullptr);
    const std::string trace = Trace();
    // The position of the header is kept so that the check for field lines starts at this block
    // and cannot be met by anything traced before it.
    const size_t header = trace.find(">>> CBapiTools::GetRFCTable (Field restrictions)\n");
    ASSERT_NE(std::string::npos, header) << "the block lists FIELDS whether or not fields were given";
    EXPECT_EQ(std::string::npos, trace.find("    Field 0 : ", header));
}

TEST_F(ToolsTest, ReadTableFieldLists)
{
    m_tools.GetRFCTable("T000", nullptr, nullptr, 1, 0, 0, "");
    // Sent gives the latest call of a module, so each check has to follow its own read before the
    // next read replaces the record.
    EXPECT_TRUE(m_sb.Sent("RFC_READ_TABLE").Rows("FIELDS").empty()) << "an empty list names no field";
    EXPECT_EQ("X", m_sb.Sent("RFC_READ_TABLE").Import("NO_DATA"));
    EXPECT_EQ("0", m_sb.Sent("RFC_READ_TABLE").Import("ROWCOUNT"));

    try {
        m_tools.GetRFCTable("T000", nullptr, nullptr, 0, 0, 0, "MANDT;;MTEXT");
    } catch (const CBapiException&) {
        // The partner may refuse the empty name; it was sent all the same.
    }
    // Two semicolons in a row send an empty name in the middle, whereas a final semicolon or an
    // empty list adds none.
    EXPECT_EQ((std::vector<std::string>{"MANDT", "", "MTEXT"}),
              FirstFields(m_sb.Sent("RFC_READ_TABLE").Rows("FIELDS")));

    // One character past the longest name accepted, 127. The failure is an assertion and not a
    // CBapiException, so AssertText is needed to catch it.
    const std::string tooLong(128, 'F');
    EXPECT_EQ("WQF_ASSERT(n < 128);",
              vxtest::AssertText([&] { m_tools.GetRFCTable("T000", nullptr, nullptr, 0, 0, 0, tooLong.c_str()); }));
}

TEST_F(ToolsTest, SearchModuleListings)
{
    // Each entry pairs a file name with the exact bytes expected. "found.txt" gets padded columns
    // parted by "|", "found.csv" gets bare values parted by ";", and the name ".csv" gets the
    // padded form.
    struct Listing {
        const char* file;
        const char* content;
    } listings[] = {
        {"found.txt",
         "Function name : Z_VX_R*\nGroup name    : \nFound functions : 2\n\n"
         "FUNCTION MODULE               |GROUP                     |APPL|DESCRIPTION\n"
         "Z_VX_RAISE_EXCEPTION          |Z_VX_TEST                 |    |Raise the requested ABAP exception\n"
         "Z_VX_RETURN_MESSAGE           |Z_VX_TEST                 |    |Return the requested message in a BAPI return "
         "structure\n"},
        {"found.csv",
         "Function name;Z_VX_R*\nGroup name;\nFound functions;2\n\n"
         "FUNCTION MODULE;GROUP;APPLICATION;DESCRIPTION\n"
         "Z_VX_RAISE_EXCEPTION;Z_VX_TEST;;Raise the requested ABAP exception\n"
         "Z_VX_RETURN_MESSAGE;Z_VX_TEST;;Return the requested message in a BAPI return structure\n"},
        {".csv",
         "Function name : Z_VX_R*\nGroup name    : \nFound functions : 2\n\n"
         "FUNCTION MODULE               |GROUP                     |APPL|DESCRIPTION\n"
         "Z_VX_RAISE_EXCEPTION          |Z_VX_TEST                 |    |Raise the requested ABAP exception\n"
         "Z_VX_RETURN_MESSAGE           |Z_VX_TEST                 |    |Return the requested message in a BAPI return "
         "structure\n"},
    };
    // The ending is told from the name as given: exactly ".csv" is too short to be a csv name.
    vxtest::ScopedWorkingDir here(m_dir.path());
    for (const Listing& l : listings) {
        // The name is passed as it stands, relative to the working directory set above, since a
        // full path would no longer be just ".csv". Reading back through m_dir.file also shows
        // that the file was created in that directory.
        WQFSmartPointer<CBapiFunction> f = m_tools.SearchModule(nullptr, "Z_VX_R*", "E", l.file);
        ASSERT_TRUE(f);
        EXPECT_EQ(l.content, vxtest::ReadFile(m_dir.file(l.file))) << l.file;
    }
}

TEST_F(ToolsTest, SearchGroupListing)
{
    // Unlike the module listing, a .txt group listing has no column header and parts name and
    // description with a comma.
    const std::string path = m_dir.file("groups.txt");
    m_tools.SearchGroup("Z_VX*", "E", path.c_str());
    EXPECT_EQ("Group name   : Z_VX*\nFound groups : 1\n\nZ_VX_TEST,Test modules of the sandbox\n",
              vxtest::ReadFile(path));
}

// The files hold what the partner returned: never written through a link planted in their place,
// and readable by their owner only, also when they replace a file that others could read.
TEST_F(ToolsTest, ListingAndOutputFilesAreOwnerOnlyAndNeverFollowLinks)
{
    // Under a mask of 022 a file created in the ordinary way ends up as 0644. The 0600 found below
    // must therefore come from the tools and not from the environment.
    vxfiletest::ScopedUmask umask(022);
    const std::string target = m_dir.file("elsewhere.txt");
    vxtest::WriteFile(target, "keep me\n");
    const std::string link = m_dir.file("link.txt");
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    // The search itself succeeds, and only the listing cannot be opened. That is told through an
    // error block, not an exception, so the unchanged target has to be checked separately.
    m_tools.SearchGroup("Z_VX*", "E", link.c_str());
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::SearchGroup", "Couldn't open/create output file!"));
    EXPECT_EQ("keep me\n", vxtest::ReadFile(target));

    const std::string existing = m_dir.file("existing.txt");
    // The old content is much longer than the listing. If the file were not emptied, a tail of x
    // would remain and the comparison of the whole content would fail.
    vxtest::WriteFile(existing, std::string(4096, 'x'));
    // The mode is set explicitly so that the file is certainly readable by others beforehand, and
    // 0600 afterwards proves that it was narrowed.
    ASSERT_EQ(0, chmod(existing.c_str(), 0644));
    m_tools.SearchGroup("Z_VX*", "E", existing.c_str());
    struct stat st;
    ASSERT_EQ(0, stat(existing.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ("Group name   : Z_VX*\nFound groups : 1\n\nZ_VX_TEST,Test modules of the sandbox\n",
              vxtest::ReadFile(existing));

    const std::string fresh = m_dir.file("fresh.csv");
    m_tools.SearchModule("Z_VX_TEST", nullptr, nullptr, fresh.c_str());
    ASSERT_EQ(0, stat(fresh.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    // Missing parent directories are not created: the listing is given up with an error block and
    // the call still returns.
    m_tools.SearchModule("Z_VX_TEST", nullptr, nullptr, m_dir.file("no/such/dir.txt").c_str());
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::SearchModule", "Couldn't open/create output file!"));

    // The output file of a temporary program is made the same way.
    const std::string output = m_dir.file("program.txt");
    m_tools.RunABAP("REPORT ZVX.\nWRITE 'x'.", nullptr, nullptr, nullptr, nullptr, output.c_str(), nullptr);
    ASSERT_EQ(0, stat(output.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    // The program runs even though its output cannot be stored. The link is refused with RunABAP's
    // own text, and the target keeps its content once more.
    m_tools.RunABAP("REPORT ZVX.\nWRITE 'x'.", nullptr, nullptr, nullptr, nullptr, link.c_str(), nullptr);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::RunABAP", "Couldn't write ABAP output into file !"));
    EXPECT_EQ("keep me\n", vxtest::ReadFile(target));
}

TEST_F(ToolsTest, RunAbapInstallsLinesAndWritesTheOutput)
{
    // 77 characters: 72 + 5, cut where the statement may go on in the next line.
    const std::string longLine = "WRITE:" + std::string(66, ' ') + "/ 'W'.";
    // Mixes line ends on purpose: both "\r\n" and a bare "\n" close a line, the last line has
    // neither, and the blank line is dropped. Of the long line, "WRITE:" with its 66 blanks fills
    // 72 characters, and "/ 'W'." moves to a row of its own.
    const std::string code = "REPORT ZVXTEST.\r\n\r\nWRITE 'Hello'.\r\n" + longLine + "\nWRITE / 'World'.";
    // The buffer starts with text so that the empty string expected later proves that RunABAP sets
    // it on success too.
    char errorMessage[51] = "not written";
    WQFSmartPointer<CBapiTable> writes;
    const std::string output = m_dir.file("abap.txt");
    vxtest::TraceCapture::At(200);
    WQFSmartPointer<CBapiFunction> f =
        m_tools.RunABAP(code.c_str(), nullptr, nullptr, errorMessage, &writes, output.c_str(), nullptr);
    ASSERT_TRUE(f);

    // Four source lines with text become five rows, because the long one takes two.
    const std::vector<std::string> program = m_sb.Sent("RFC_ABAP_INSTALL_AND_RUN").Rows("PROGRAM");
    // The sandbox sees each row without its trailing blanks.
    EXPECT_EQ((std::vector<std::string>{"REPORT ZVXTEST.", "WRITE 'Hello'.", "WRITE:", longLine.substr(72),
                                        "WRITE / 'World'."}),
              program);
    EXPECT_STREQ("", errorMessage);
    ASSERT_TRUE(writes);
    const std::vector<std::string> lines = Column(*writes, 0);
    // The output file is the WRITES table, one line for each row without trailing blanks. The
    // expected text is built from the table returned to the caller, so file and table are held to
    // be the same.
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\n";
    EXPECT_EQ(expected, vxtest::ReadFile(output));
    EXPECT_NE(std::string::npos, expected.find("Hello"));
    EXPECT_NE(std::string::npos, expected.find("World"));
    // A line holding only W shows that the statement split over two rows still ran as one.
    EXPECT_NE(std::string::npos, expected.find("\nW\n"));
    const std::string trace = Trace();
    // The trace prints the rows as they were cut, padding included, so the first part of the long
    // line appears with all its 72 characters.
    EXPECT_NE(std::string::npos, trace.find("\nREPORT ZVXTEST.\nWRITE 'Hello'.\n" + longLine.substr(0, 72) + "\n"));
    EXPECT_NE(std::string::npos, trace.find("WRITE / 'World'.\n\n" + std::string(80, '-') + "\n\n\n"));
}

TEST_F(ToolsTest, RunAbapRefusals)
{
    // Missing source gives an empty pointer and an error block; nothing is thrown.
    EXPECT_FALSE(m_tools.RunABAP(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(std::string::npos, Trace().find(">>> Error: CBapiTools::RunABAP\n    No ABAP code available!\n"));

    char errorMessage[51] = "";
    try {
        m_tools.RunABAP("REPORT ZVX.\nCALL 'SYSTEM' ID 'COMMAND' FIELD 'ls'.", nullptr, nullptr, errorMessage, nullptr,
                        nullptr, nullptr);
    } catch (const CBapiException&) {
    }
    EXPECT_EQ(0u, std::string(errorMessage).find("Line 2")) << "the message names the line: " << errorMessage;

    // A user without the development right is refused by the partner.
    RFC_HANDLE viewer = m_sb.Open("VIEWER", "Viewer01");
    // Open answers 0 for a refused logon. Without this stop the refusal expected below could come
    // from a missing connection instead of the missing right.
    ASSERT_NE(0u, viewer);
    CBapiTools tools(viewer);
    try {
        tools.RunABAP("REPORT ZVX.\nWRITE 'x'.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Reached only when RunABAP returned, so a program that was allowed to run fails the test.
        ADD_FAILURE() << "VIEWER ran a program";
    } catch (const CBapiException& e) {
        EXPECT_NE(std::string::npos, std::string(e.GetRfcMessage().c_str()).find("development right"))
            << e.GetRfcMessage().c_str();
    }

    // RunABAP does not create missing directories for its output. The program has run by then, so
    // the failed write is reported in the trace and nothing is thrown.
    const std::string output = m_dir.file("no/such/dir/out.txt");
    m_tools.RunABAP("REPORT ZVX.\nWRITE 'x'.", nullptr, nullptr, nullptr, nullptr, output.c_str(), nullptr);
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::RunABAP", "Couldn't write ABAP output into file !"));
}

TEST_F(ToolsTest, GenericCallsAndDump)
{
    // Three different ids tell the failures apart: no name given, a name the partner does not
    // know, and a call without a function object.
    EXPECT_EQ(BAPIMSG_FUNCTION_NAME_MISSING, ThrownId([&] { m_tools.InitDynFct(nullptr); }));
    EXPECT_EQ(BAPIMSG_FUNCTION_NOT_CREATED, ThrownId([&] { m_tools.InitDynFct("Z_VX_NOWHERE"); }));
    EXPECT_EQ(BAPIMSG_NO_FUNCTION_OBJECT, ThrownId([&] { m_tools.CallDynFct(WQFSmartPointer<CBapiFunction>()); }));

    // The generic path needs this order: the object is created from the module's description, its
    // imports are set, and then it is called. The same object holds the result tables afterwards.
    WQFSmartPointer<CBapiFunction> f = m_tools.InitDynFct("RFC_FUNCTION_SEARCH");
    m_tools.SetImportParameter(f, "FUNCNAME", "Z_VX_RAISE*");
    m_tools.CallDynFct(f);
    EXPECT_EQ(1u, f->GetTableParam("FUNCTIONS")->GetRowCount());

    const std::string dump = m_dir.file("dump.txt");
    m_tools.DumpFctParams("RFC_FUNCTION_SEARCH", dump.c_str());
    // The dump starts with a line break, so finding the text at position 0 means that nothing
    // comes before the header.
    EXPECT_EQ(0u, vxtest::ReadFile(dump).find("\nFunction Module = \"RFC_FUNCTION_SEARCH\"\n"));
    // The function exists here and only the target path is unusable, which gives the id for a
    // failed dump. The unknown function further down gives another one, although its path is
    // valid.
    EXPECT_EQ(BAPIMSG_DUMP_FAILED,
              ThrownId([&] { m_tools.DumpFctParams("RFC_FUNCTION_SEARCH", m_dir.file("no/such/dir").c_str()); }));
    EXPECT_TRUE(vxtest::HasErrorBlock(Trace(), "CBapiTools::DumpFctParams", "Couldn't find function object!"));
    EXPECT_EQ(BAPIMSG_FUNCTION_NOT_CREATED, ThrownId([&] { m_tools.DumpFctParams("Z_VX_NOWHERE", dump.c_str()); }));
}

// A partner whose searches answer without a FUNCTIONS or GROUPS table: no listing is made up.
TEST(ToolsPartialPartner, ListingsNeedTheirTables)
{
    vxtest::Partner partner;
    vxtest::TempDir dir;
    std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
    ASSERT_TRUE(file.has_value());
    // The sandbox's repository is loaded only for the layout of RFC_FINT_P, so the hand-made
    // partner describes parameters in the same structure as the sandbox does.
    std::unique_ptr<vxsandbox::Repository> repository =
        vxsandbox::Repository::Load(vxsandbox::SandboxConfig::Load(*file).repository);
    rfc::FunctionInterface describe;
    describe.name = "RFC_GET_FUNCTION_INTERFACE_P";
    describe.parameters = {
        vxtest::Scalar("FUNCNAME", rfc::Direction::kImport, rfc::FieldType::kChar, 30),
        vxtest::Scalar("NONE_UNICODE_LENGTH", rfc::Direction::kImport, rfc::FieldType::kChar, 1),
        vxtest::Complex("PARAMS_P", rfc::Direction::kTable, repository->FindStructure("RFC_FINT_P")->layout())};
    // Answers every description request with the same three imports, whichever function is asked
    // for. The tools thus build function objects without any table, which is the state under test.
    partner.add(describe, [](rfc::CallContext& call) {
        rfc::TableRef rows = call.table("PARAMS_P");
        for (const char* name : {"FUNCNAME", "GROUPNAME", "LANGUAGE"}) {
            rfc::RecordRef r = rows.append();
            r.field("PARAMCLASS").setText("I");
            r.field("PARAMETER").setText(name);
            r.field("EXID").setText("C");
            // The lengths have to match the parameters registered for the two searches below: 1
            // for LANGUAGE and 30 for the other two.
            r.field("INTLENGTH").setInt(std::strcmp(name, "LANGUAGE") == 0 ? 1 : 30);
        }
    });
    for (const char* module : {"RFC_FUNCTION_SEARCH", "RFC_GROUP_SEARCH"}) {
        rfc::FunctionInterface search;
        search.name = module;
        for (const char* name : {"FUNCNAME", "GROUPNAME"})
            search.parameters.push_back(vxtest::Scalar(name, rfc::Direction::kImport, rfc::FieldType::kChar, 30));
        search.parameters.push_back(vxtest::Scalar("LANGUAGE", rfc::Direction::kImport, rfc::FieldType::kChar, 1));
        // The empty handler lets the search succeed while returning nothing, so the tools find a
        // table missing and not a failed call.
        partner.add(search, [](rfc::CallContext&) {});
    }
    // This test does not use the traced fixture and sets its level itself. Level 1 is enough for
    // error blocks.
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    CBapiTools tools(partner.open());
    const std::string modules = dir.file("modules.txt"), groups = dir.file("groups.txt");
    // The function object is returned even though no listing can be written, so callers cannot
    // tell from the result alone that the file is missing.
    EXPECT_TRUE(tools.SearchModule("X", "Y", nullptr, modules.c_str()));
    EXPECT_TRUE(tools.SearchGroup("X", nullptr, groups.c_str()));
    // Take empties the capture, so the text is kept in a variable and searched for both
    // operations.
    const std::string text = trace.Take();
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiTools::SearchModule", "Table FUNCTIONS not available!"));
    EXPECT_TRUE(vxtest::HasErrorBlock(text, "CBapiTools::SearchGroup", "Table GROUPS not available!"));
    // Neither file exists, not even an empty one: the missing table is noticed before the output
    // file is created.
    EXPECT_FALSE(vxtest::FileExists(modules));
    EXPECT_FALSE(vxtest::FileExists(groups));
}

TEST(ToolsWithoutPartner, DumpArgumentsAreCheckedBeforeAnyCall)
{
    // Handle 0 stands for no connection, so these ids can come only from argument checks made
    // before the partner is needed.
    CBapiTools tools(0);
    EXPECT_EQ(BAPIMSG_FUNCTION_NAME_MISSING, ThrownId([&] { tools.DumpFctParams(nullptr, "x.txt"); }));
    EXPECT_EQ(BAPIMSG_OUTPUT_FILE_MISSING, ThrownId([&] { tools.DumpFctParams("RFC_PING", nullptr); }));
}

}  // namespace

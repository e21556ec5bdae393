// Connect strings built from logon records.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vorlinkex/cbapidb.h>

// Forwards to the one connection manager so that strings can be built and compared without a
// connection. SetupConnectInfo changes the record it is given in place.
class CBapiDatabaseTestAccess {
public:
    static int CreateConnectionStr(char* buffer, int size, CBapiLogonStruct* logon, int requestTicket, char* ticket)
    {
        return CBapiDatabase::instance()->CreateConnectionStr(buffer, size, logon, requestTicket, ticket);
    }
    static void SetupConnectInfo(CBapiLogonStruct* logon) { CBapiDatabase::instance()->SetupConnectInfo(logon); }
};

namespace {

// Far more than any table case needs, so a failure there is about the text and not about the
// space.
constexpr int kBufferSize = 32768;

// Builds a string in a buffer filled with 'X', which makes bytes that the call left untouched
// visible. A null ticket and an empty one are different input: null leaves the ticket key out,
// while "" writes "MYSAPSSO2=" without a value.
std::string Build(CBapiLogonStruct& logon, int requestTicket = 0, const char* ticket = nullptr)
{
    std::vector<char> buffer(kBufferSize, 'X');
    // The parameter is a plain char pointer, so the call gets a writable copy instead of the
    // literal from the table.
    std::string ticketCopy = ticket != nullptr ? ticket : "";
    int rc = CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), kBufferSize, &logon, requestTicket,
                                                          ticket != nullptr ? &ticketCopy[0] : nullptr);
    EXPECT_EQ(rc, 1);
    std::string text(buffer.data());
    // The rest of the buffer is cleared, not left with what was there.
    for (size_t i = text.size(); i < buffer.size(); ++i) {
        if (buffer[i] != '\0') {
            ADD_FAILURE() << "byte " << i << " not cleared";
            // Stops at the first such byte; otherwise one fault could report more than 32000
            // failures.
            break;
        }
    }
    return text;
}

// client 800, language EN, an application server, system number 0, user and password.
CBapiLogonStruct ExampleRecord()
{
    CBapiLogonStruct logon;
    logon.client = "800";
    logon.language = "EN";
    logon.appServerHost = "sapapp1";
    // Zero is a real system number and has to appear as SYSNR=00, not be taken for an unset field.
    logon.systemNumber = 0;
    logon.user = "DEVELOPER";
    logon.password = "s3cret";
    return logon;
}

// The fill function receives a fresh record, so a case states only the fields that differ from the
// defaults. The ticket may be null, which is not the same as empty.
struct Case {
    const char* name;
    std::function<void(CBapiLogonStruct&)> fill;
    int requestTicket;
    const char* ticket;
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectStringCase : public ::testing::TestWithParam<Case> {};

// Compares the whole string, so order, spacing and a final line break all count.
TEST_P(ConnectStringCase, WritesThePiecesInOrder)
{
    const Case& c = GetParam();
    CBapiLogonStruct logon;
    c.fill(logon);
    EXPECT_EQ(Build(logon, c.requestTicket, c.ticket), c.expected);
}

// The table also fixes when a line break ends the string: after TRACE=1 in every case, otherwise
// only when neither a destination nor a logon group is set. An application server alone gets one,
// and adding the group PUBLIC removes it.
const Case kCases[] = {
    {"ApplicationServer", [](CBapiLogonStruct& l) { l = ExampleRecord(); }, 0, nullptr,
     "TYPE=3 LCHECK=0 CLIENT=800 USER=DEVELOPER PASSWD=s3cret LANG=EN ASHOST=sapapp1 SYSNR=00\n"},
    {"DestinationWithTicket",
     [](CBapiLogonStruct& l) {
         // The example record also names a host, a user and a password. The destination replaces
         // the host with its system number, and the ticket replaces user and password.
         l = ExampleRecord();
         l.destination = "NSP";
     },
     0, "AjQxMDMBABhEAEUAVgBFAEwATwBQAEUAUgAgACAAIAAgAAIAAzgwMA==",
     "TYPE=3 LCHECK=0 CLIENT=800 MYSAPSSO2=AjQxMDMBABhEAEUAVgBFAEwATwBQAEUAUgAgACAAIAAgAAIAAzgwMA== LANG=EN "
     "DEST=NSP"},
    {"AnyNonZeroLogonCheck",
     [](CBapiLogonStruct& l) {
         l.destination = "NSP";
         l.logonCheck = 5;
     },
     0, nullptr, "TYPE=3 LCHECK=1 DEST=NSP"},
    {"SystemNumberTwoDigits",
     [](CBapiLogonStruct& l) {
         l.appServerHost = "10.0.0.7";
         l.systemNumber = 7;
     },
     0, nullptr, "TYPE=3 LCHECK=0 ASHOST=10.0.0.7 SYSNR=07\n"},
    {"RoutePrefixBeforeHost",
     [](CBapiLogonStruct& l) {
         // The prefix is put directly before the host without a separator, so it has to bring its
         // own closing "/H/".
         l.appServerHost = "sapapp1";
         l.routePrefix = "/H/saprouter/S/3299/H/";
         l.systemNumber = 12;
     },
     0, nullptr, "TYPE=3 LCHECK=0 ASHOST=/H/saprouter/S/3299/H/sapapp1 SYSNR=12\n"},
    {"LoadBalancingWithEverythingEmpty", [](CBapiLogonStruct&) {}, 0, nullptr,
     "TYPE=3 LCHECK=0 MSHOST= R3NAME= GROUP=\n"},
    {"LoadBalancingSystemNameWhenNoR3Name",
     [](CBapiLogonStruct& l) {
         // The group is set here, so no line break follows, and MSSERV comes last.
         l.msgServerHost = "sapmsg";
         l.systemName = "NSP";
         l.logonGroup = "PUBLIC";
         l.msgServerService = "3601";
     },
     0, nullptr, "TYPE=3 LCHECK=0 MSHOST=sapmsg R3NAME=NSP GROUP=PUBLIC MSSERV=3601"},
    {"LoadBalancingR3NameWinsWithPrefix",
     [](CBapiLogonStruct& l) {
         // With both names set r3Name is used, and the route prefix goes before that name, not
         // before the message server.
         l.msgServerHost = "sapmsg";
         l.r3Name = "PRD";
         l.systemName = "NSP";
         l.routePrefix = "/H/gate/H/";
     },
     0, nullptr, "TYPE=3 LCHECK=0 MSHOST=sapmsg R3NAME=/H/gate/H/PRD GROUP=\n"},
    {"EveryFlagInItsPlace",
     [](CBapiLogonStruct& l) {
         l = ExampleRecord();
         l.wanConnection = 1;
         l.codePage = "1100";
         l.pcs = 2;
         l.toUpper = 1;
     },
     1, nullptr,
     "TYPE=3 LCHECK=0 GETSSO2=1 WAN_CONN=1 CLIENT=800 USER=DEVELOPER PASSWD=s3cret LANG=EN CODEPAGE=1100 PCS=2 "
     "ASHOST=sapapp1 SYSNR=00 TOUPPER=1\n"},
    {"FlagsOnlyAtOne",
     [](CBapiLogonStruct& l) {
         // These flags count only at exactly 1, and so does the ticket request, given as 2 here.
         // PCS is different: the case above writes 2 as it is, while -1 leaves the key out.
         l.destination = "NSP";
         l.wanConnection = 2;
         l.toUpper = 2;
         l.sncMode = 2;
         l.pcs = -1;
     },
     2, nullptr, "TYPE=3 LCHECK=0 DEST=NSP"},
    {"SncKeys",
     [](CBapiLogonStruct& l) {
         l.destination = "NSP";
         l.sncMode = 1;
         l.sncQop = 9;
         l.sncLibrary = "/usr/lib/libsapcrypto.so";
         l.sncMyName = "p:CN=client";
         l.sncPartnerName = "p:CN=NSP";
     },
     0, nullptr,
     "TYPE=3 LCHECK=0 DEST=NSP SNC_MODE=1 SNC_QOP=9 SNC_LIB=/usr/lib/libsapcrypto.so SNC_MYNAME=p:CN=client "
     "SNC_PARTNERNAME=p:CN=NSP"},
    // The ticket goes over the secure connection, and is the only identity the logon names.
    {"NonEmptyTicketKeepsSncButNotItsOwnName",
     [](CBapiLogonStruct& l) {
         // The user and the client's own SNC name are both left out, while mode, quality and
         // partner name stay.
         l.destination = "NSP";
         l.user = "DEVELOPER";
         l.sncMode = 1;
         l.sncQop = 9;
         l.sncMyName = "p:CN=client";
         l.sncPartnerName = "p:CN=NSP";
     },
     0, "TICKET", "TYPE=3 LCHECK=0 MYSAPSSO2=TICKET DEST=NSP SNC_MODE=1 SNC_QOP=9 SNC_PARTNERNAME=p:CN=NSP"},
    {"EmptyTicketKeepsSnc",
     [](CBapiLogonStruct& l) {
         // Even an empty ticket takes the place of user and password; what decides is whether the
         // pointer is null.
         l.destination = "NSP";
         l.user = "DEVELOPER";
         l.password = "s3cret";
         l.sncMode = 1;
         l.sncQop = 3;
     },
     0, "", "TYPE=3 LCHECK=0 MYSAPSSO2= DEST=NSP SNC_MODE=1 SNC_QOP=3"},
    {"GatewayHostAndService",
     [](CBapiLogonStruct& l) {
         l.destination = "NSP";
         l.gatewayHost = "sapgw";
         l.gatewayService = "sapgw00";
     },
     0, nullptr, "TYPE=3 LCHECK=0 DEST=NSP GWHOST=sapgw GWSERV=sapgw00"},
    {"GatewayServiceAloneNotWritten",
     [](CBapiLogonStruct& l) {
         // The service is written only together with a gateway host.
         l.destination = "NSP";
         l.gatewayService = "sapgw00";
     },
     0, nullptr, "TYPE=3 LCHECK=0 DEST=NSP"},
    {"TraceEndsWithLineBreakEvenWithDestination",
     [](CBapiLogonStruct& l) {
         l.destination = "NSP";
         l.rfcTrace = 1;
     },
     0, nullptr, "TYPE=3 LCHECK=0 DEST=NSP TRACE=1\n"},
    {"TraceTwoIsNoTrace",
     [](CBapiLogonStruct& l) {
         l.appServerHost = "sapapp1";
         l.rfcTrace = 2;
     },
     0, nullptr, "TYPE=3 LCHECK=0 ASHOST=sapapp1 SYSNR=00\n"},
    {"GroupSuppressesLineBreak",
     [](CBapiLogonStruct& l) {
         l.appServerHost = "sapapp1";
         l.logonGroup = "PUBLIC";
     },
     0, nullptr, "TYPE=3 LCHECK=0 ASHOST=sapapp1 SYSNR=00"},
    // Values that could split into further keys are quoted; a quote inside is doubled.
    {"BlankInPasswordCannotAddAKey",
     [](CBapiLogonStruct& l) {
         // Unquoted, this password would be read as three keys and could replace the user and the
         // client. In quotes it remains one value.
         l.destination = "NSP";
         l.user = "DEVELOPER";
         l.password = "pw USER=SAP* CLIENT=000";
     },
     0, nullptr, "TYPE=3 LCHECK=0 USER=DEVELOPER PASSWD=\"pw USER=SAP* CLIENT=000\" DEST=NSP"},
    {"QuoteInValueIsDoubled",
     [](CBapiLogonStruct& l) {
         // The three characters a"b become "a""b": one pair of quotes around the value and the
         // inner one written twice.
         l.destination = "NSP";
         l.password = "a\"b";
     },
     0, nullptr, "TYPE=3 LCHECK=0 PASSWD=\"a\"\"b\" DEST=NSP"},
    {"ControlCharacterIsQuoted",
     [](CBapiLogonStruct& l) {
         l.destination = "NSP";
         l.user = "DEV\tTRACE=1";
     },
     0, nullptr, "TYPE=3 LCHECK=0 USER=\"DEV\tTRACE=1\" DEST=NSP"},
    {"PrefixAndHostQuotedTogether",
     [](CBapiLogonStruct& l) {
         // Prefix and host are joined first and quoted afterwards, so the quotes enclose the
         // complete value.
         l.appServerHost = "h DEST=X";
         l.routePrefix = "/H/r/H/";
     },
     0, nullptr, "TYPE=3 LCHECK=0 ASHOST=\"/H/r/H/h DEST=X\" SYSNR=00\n"},
};

// The case names become parts of the test names, so they have to be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(CreateConnectionStr, ConnectStringCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CreateConnectionStr, RefusesNullArgumentsAndSmallBuffers)
{
    CBapiLogonStruct logon = ExampleRecord();
    std::vector<char> buffer(256, 'X');
    EXPECT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(nullptr, 256, &logon, 0, nullptr), 0);
    EXPECT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), 256, nullptr, 0, nullptr), 0);
    // The text is only 88 characters long and would fit, but a buffer below 128 bytes is refused
    // whatever the length.
    EXPECT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), 127, &logon, 0, nullptr), 0);
    // All three refusals leave the buffer exactly as it was.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(256, 'X'));

    EXPECT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), 128, &logon, 0, nullptr), 1);
    EXPECT_STREQ(buffer.data(),
                 "TYPE=3 LCHECK=0 CLIENT=800 USER=DEVELOPER PASSWD=s3cret LANG=EN ASHOST=sapapp1 SYSNR=00\n");
    // The call clears up to the size it was given, which is byte 127, and does not touch byte 128
    // behind it.
    EXPECT_EQ(buffer[127], '\0');
    EXPECT_EQ(buffer[128], 'X');
}

TEST(CreateConnectionStr, RecordThatDoesNotFitWritesNothing)
{
    CBapiLogonStruct logon;
    logon.destination = "NSP";
    // Exactly fits: the text and its terminator fill the buffer.
    std::string head = "TYPE=3 LCHECK=0 USER=";
    std::string tail = " DEST=NSP";
    // Head and tail take 21 and 9 characters, so 200 - 21 - 9 - 1 leaves 169 for the user. That
    // makes 199 characters, and the terminator fills the last byte.
    logon.user = std::string(200 - head.size() - tail.size() - 1, 'U').c_str();
    std::vector<char> buffer(300, 'X');
    ASSERT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), 200, &logon, 0, nullptr), 1);
    EXPECT_EQ(strlen(buffer.data()), 199u);
    EXPECT_EQ(buffer[200], 'X');

    // One character more does not.
    logon.user = std::string(200 - head.size() - tail.size(), 'U').c_str();
    // Filled again, because the successful call before has left its text there and the next check
    // looks for untouched bytes.
    std::fill(buffer.begin(), buffer.end(), 'X');
    // With 170 characters the text alone takes all 200 bytes and leaves no room for the
    // terminator. The record is refused as a whole rather than cut off.
    EXPECT_EQ(CBapiDatabaseTestAccess::CreateConnectionStr(buffer.data(), 200, &logon, 0, nullptr), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(300, 'X'));
}

// Only the exact values 4102 and 4103 are replaced. The entry 41030 is there to catch a comparison
// that looks at the beginning of the text only.
TEST(SetupConnectInfo, ReplacesTheUtf16CodePagesByUtf8)
{
    struct {
        const char* given;
        const char* expected;
    } cases[] = {{"4102", "4110"}, {"4103", "4110"}, {"1100", "1100"}, {"4110", "4110"}, {"41030", "41030"}};
    for (const auto& c : cases) {
        CBapiLogonStruct logon;
        logon.codePage = c.given;
        logon.destination = "NSP";
        CBapiDatabaseTestAccess::SetupConnectInfo(&logon);
        EXPECT_STREQ(logon.codePage.Cstr(), c.expected) << c.given;
        // The string built afterwards has to carry the replaced page, since the change is made in
        // the record and not in the text.
        EXPECT_EQ(Build(logon), std::string("TYPE=3 LCHECK=0 CODEPAGE=") + c.expected + " DEST=NSP");
    }
    // A record without a code page keeps none; its text pointer stays null instead of receiving a
    // default.
    CBapiLogonStruct empty;
    CBapiDatabaseTestAccess::SetupConnectInfo(&empty);
    EXPECT_EQ(empty.codePage.Cstr(), nullptr);
}

}  // namespace

// A partner system for the connection manager's tests: an RFC server on an ephemeral loopback port with
// users, SSO tickets and the function modules the manager calls (RFC_SYSTEM_INFO, LOGONDATA_GET_A,
// SCP_GET_LANGUAGE_ID).
#ifndef VORLINKEX_TESTS_LIB_DB_TEST_PARTNER_H
#define VORLINKEX_TESTS_LIB_DB_TEST_PARTNER_H

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <rfc/server.h>

#include <vorlinkex/cbapidb.h>

#include "support/rfc_parameter.h"

namespace vxtest {

// What a test can vary in the partner. The values are copied when the partner is constructed, so
// changing the struct later has no effect on it.
struct PartnerSettings {
    std::string release = "752";
    std::string kernelRelease = "753";
    // Used twice: as an attribute of the server and as RFCCHARTYP in the answer of
    // RFC_SYSTEM_INFO.
    std::string codePage = "1100";
    // Nothing ties this to codePage. A test for a server with two bytes for a character has to set
    // both.
    int bytesPerChar = 1;
    // When false, a request for a ticket gets an empty one, and nothing is added to the list of
    // valid tickets.
    bool issueTickets = true;
    bool answerQueries = true;       // RFC_SYSTEM_INFO, LOGONDATA_GET_A, SCP_GET_LANGUAGE_ID
    bool acceptAnyPassword = false;  // DEVELOPER logs on with any password; see LastLogon()
};

// The server's callbacks capture this object, so it can be neither copied nor moved and has to
// outlive the server's activity. The callbacks record what they saw, and the test reads it back
// through the accessors.
class TestPartner {
public:
    // The users: DEVELOPER with a password holding blanks, and NEWBIE whose password is initial and
    // becomes kNewPassword through the password change.
    static constexpr const char* kUser = "DEVELOPER";
    // The blanks and double quotes make Quote necessary and show whether a password survives the
    // connect string unchanged.
    static constexpr const char* kPassword = "open sesame \"now\"";
    static constexpr const char* kInitialUser = "NEWBIE";
    static constexpr const char* kInitialPassword = "init1234";
    static constexpr const char* kNewPassword = "Changed#2026";

    // Prepares the options, creates the server, adds the functions and starts it last. The order
    // matters: once clients can connect, the callbacks and functions are in place and the members
    // they use are initialised.
    explicit TestPartner(PartnerSettings settings = PartnerSettings()) : m_settings(settings)
    {
        rfc::ServerOptions options;
        options.attributes.systemId = "VXT";
        options.attributes.release = settings.release;
        options.attributes.kernelRelease = settings.kernelRelease;
        options.attributes.codePage = settings.codePage;
        options.attributes.bytesPerChar = settings.bytesPerChar;
        options.onLogon = [this](const rfc::LogonRequest& r) { return Logon(r); };
        options.onTicketLogon = [this](const rfc::LogonRequest& r) { return TicketLogon(r); };
        // Counts each attempt, including the refused ones. The new password is not stored; Logon
        // knows the same constant and accepts it from the outset.
        options.onPasswordChange = [this](const rfc::LogonRequest& r, std::string_view pw) {
            ++m_nPasswordChanges;
            if (r.user == kInitialUser && pw == kNewPassword)
                return rfc::LogonDecision::Accept();
            return rfc::LogonDecision::Refuse("new password rejected");
        };
        options.onIssueTicket = [this](const rfc::Session& s) { return IssueTicket(s); };
        m_server.reset(new rfc::Server(options));
        // With answerQueries off, the functions are not registered at all. Logons still work,
        // while the manager's queries meet a system that does not know them.
        if (settings.answerQueries) {
            AddSystemInfo();
            AddLogonData();
            AddLanguage();
        }
        m_server->start();
    }

    // Stops the server in the destructor's body, while all members still exist. Members are
    // destroyed in reverse order, so the mutex and the ticket list, declared after m_server, would
    // otherwise go before the server does.
    ~TestPartner() { m_server->stop(); }
    TestPartner(const TestPartner&) = delete;
    TestPartner& operator=(const TestPartner&) = delete;

    uint16_t Port() const { return m_server->port(); }
    size_t ConnectionCount() const { return m_server->connectionCount(); }
    // The reference is valid as long as this partner lives.
    rfc::Server& Server() { return *m_server; }

    // Waits until the server holds count connections; false when the deadline passes first.
    bool WaitForConnections(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const
    {
        // The steady clock keeps the deadline right when the system time is changed.
        auto end = std::chrono::steady_clock::now() + deadline;
        // Waits for exactly count, not for at least count. The comparison comes before the look at
        // the clock, so a count that already fits returns true even with a deadline of zero.
        while (m_server->connectionCount() != count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // A connect string for user and password (quoted as the runtime expects). Both forms ask for the
    // logon to be checked during the open; otherwise a refused logon shows only at the first call.
    std::string ConnectString(const std::string& user = kUser, const std::string& password = kPassword) const
    {
        // The password goes through Quote, but the user is inserted as it is and must not contain
        // blanks. The port is known after the start, which the constructor has already done.
        return "TYPE=3 LCHECK=1 CLIENT=800 USER=" + user + " PASSWD=" + Quote(password) +
            " LANG=EN ASHOST=127.0.0.1 SYSNR=00 GWHOST=127.0.0.1 GWSERV=" + std::to_string(Port());
    }

    // The same logon as ConnectString in the form of a record. Fields not named here, such as
    // trace and SNC, keep their values, so a test can set them before or after.
    void Fill(CBapiLogonStruct& logon, const char* user = kUser, const char* password = kPassword) const
    {
        logon.logonCheck = 1;
        logon.client = "800";
        logon.user = user;
        logon.password = password;
        logon.language = "EN";
        logon.appServerHost = "127.0.0.1";
        logon.systemNumber = 0;
        logon.gatewayHost = "127.0.0.1";
        // The temporary string ends with this statement, so the field has to hold a copy of the
        // text.
        logon.gatewayService = std::to_string(Port()).c_str();
    }

    // Lets the next pass logons be decided as usual, then refuses count logons.
    void RefuseNextLogons(int pass, int count)
    {
        // Both counters change under one lock, so a logon sees either the old pair or the new one.
        // With pass 1 and count 2, the first logon is decided normally, the next two are refused
        // and the fourth is normal again. A second call replaces what is left of the first.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_nPassBeforeRefusal = pass;
        m_nRefusals = count;
    }

    // What the last user and password logon presented.
    rfc::LogonRequest LastLogon()
    {
        // Returns a copy made under the lock, as a further logon may overwrite the record at any
        // time. Ticket logons are not recorded here.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lastLogon;
    }

    // Counts user and password logons whether accepted or refused. TicketLogons, in contrast,
    // counts just the accepted ones.
    int Logons() const { return m_nLogons; }
    int PasswordChanges() const { return m_nPasswordChanges; }
    int TicketLogons() const { return m_nTicketLogons; }
    std::string LastValidate()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lastValidate;
    }
    std::set<std::string> IssuedTickets()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_tickets;
    }

private:
    // Wraps the value in double quotes and doubles each quote inside it. The value say "hi"
    // becomes "say ""hi""", and an empty value becomes a pair of quotes, so the key still has a
    // value.
    static std::string Quote(const std::string& value)
    {
        std::string out = "\"";
        for (char c : value) {
            if (c == '"')
                out += '"';
            out += c;
        }
        return out + "\"";
    }

    // Decides in a fixed order: the setting for any password, then the planned refusals, then
    // client, user and password. The first match wins.
    rfc::LogonDecision Logon(const rfc::LogonRequest& r)
    {
        ++m_nLogons;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_lastLogon = r;
            // Comes before the counters and the client check. With this setting DEVELOPER gets in
            // whatever the client, and RefuseNextLogons does not affect that user.
            if (m_settings.acceptAnyPassword && r.user == kUser)
                return rfc::LogonDecision::Accept();
            if (m_nPassBeforeRefusal > 0) {
                // A logon let through here is not accepted yet; it uses up one pass and goes on to
                // the normal checks below.
                --m_nPassBeforeRefusal;
            } else if (m_nRefusals > 0) {
                --m_nRefusals;
                return rfc::LogonDecision::Refuse("logon refused for this test");
            }
        }
        // The rest compares the request with constants, so the lock is no longer held.
        if (r.client != "800")
            return rfc::LogonDecision::Refuse("client " + r.client + " does not exist");
        if (r.user == kUser && r.password == kPassword)
            return rfc::LogonDecision::Accept();
        // Neither accepted nor refused: this answer asks the client for a new password, which then
        // arrives in onPasswordChange.
        if (r.user == kInitialUser && r.password == kInitialPassword)
            return rfc::LogonDecision::PasswordInitial();
        if (r.user == kInitialUser && r.password == kNewPassword)
            return rfc::LogonDecision::Accept();
        return rfc::LogonDecision::Refuse("Name or password is incorrect (repeat logon)");
    }

    rfc::LogonDecision TicketLogon(const rfc::LogonRequest& r)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The whole ticket text must match an issued one. Tickets are not removed after use, so
        // one ticket can serve several logons.
        if (m_tickets.count(r.ticket) == 0)
            return rfc::LogonDecision::Refuse("ticket not valid");
        ++m_nTicketLogons;
        rfc::LogonDecision d = rfc::LogonDecision::Accept();
        // A ticket logon brings no user of its own, so the decision names one. It is DEVELOPER in
        // client 800 for each ticket, whoever it was issued to.
        d.user = kUser;
        d.client = "800";
        return d;
    }

    std::string IssueTicket(const rfc::Session& s)
    {
        if (!m_settings.issueTickets)
            return std::string();
        std::lock_guard<std::mutex> guard(m_mutex);
        // The session id sets the tickets of one user apart. User DEVELOPER in session 7 gets
        // AjExMDAgAADEVELOPERx7Zz8=. The ticket is stored before it is returned, so it is already
        // valid when the client receives it.
        std::string ticket = "AjExMDAgAA" + s.user + "x" + std::to_string(s.id) + "Zz8=";
        m_tickets.insert(ticket);
        return ticket;
    }

    // Shortens the layouts below. It sets name, type and length and leaves the other members of
    // the field at their defaults.
    static rfc::Field Char(const char* name, uint32_t length)
    {
        rfc::Field f;
        f.name = name;
        f.type = rfc::FieldType::kChar;
        f.length = length;
        return f;
    }

    void AddSystemInfo()
    {
        // The lengths limit what the handler may put into each field: the release has 4
        // characters, for example, and the time zone 6.
        auto rfcsi = std::make_shared<rfc::Layout>(rfc::Layout::Natural(
            "RFCSI",
            {Char("RFCPROTO", 3), Char("RFCCHARTYP", 4), Char("RFCINTTYP", 3), Char("RFCFLOTYP", 3),
             Char("RFCDEST", 32), Char("RFCHOST", 8), Char("RFCSYSID", 8), Char("RFCDATABS", 8), Char("RFCDBHOST", 32),
             Char("RFCDBSYS", 10), Char("RFCSAPRL", 4), Char("RFCMACH", 5), Char("RFCOPSYS", 10), Char("RFCTZONE", 6),
             Char("RFCDAYST", 1), Char("RFCIPADDR", 15), Char("RFCKERNRL", 4), Char("RFCHOST2", 32),
             Char("RFCSI_RESV", 12)}));
        rfc::FunctionInterface iface;
        iface.name = "RFC_SYSTEM_INFO";
        iface.parameters = {
            Scalar("CURRENT_RESOURCES", rfc::Direction::kExport, rfc::FieldType::kInt, 4),
            Scalar("DIALOG_USER_TYPE", rfc::Direction::kExport, rfc::FieldType::kChar, 1),
            Scalar("MAXIMAL_RESOURCES", rfc::Direction::kExport, rfc::FieldType::kInt, 4),
            Scalar("RECOMMENDED_DELAY", rfc::Direction::kExport, rfc::FieldType::kInt, 4),
            Complex("RFCSI_EXPORT", rfc::Direction::kExport, rfcsi),
            Scalar("RFC_LOGIN_COMPLETE", rfc::Direction::kExport, rfc::FieldType::kChar, 1),
        };
        // The handler captures a copy of the settings and not this object, so it needs no lock.
        PartnerSettings settings = m_settings;
        m_server->addFunction(iface, [settings](rfc::CallContext& call) {
            rfc::RecordRef si = call.exportingStructure("RFCSI_EXPORT");
            si.field("RFCPROTO").setText("011");
            si.field("RFCCHARTYP").setText(settings.codePage);
            si.field("RFCINTTYP").setText("LIT");
            si.field("RFCFLOTYP").setText("IE3");
            si.field("RFCDEST").setText("vxt_VXT_00");
            si.field("RFCHOST").setText("vxt");
            si.field("RFCSYSID").setText("VXT");
            si.field("RFCDATABS").setText("VXT");
            si.field("RFCDBHOST").setText("vxtdb");
            si.field("RFCDBSYS").setText("HDB");
            si.field("RFCSAPRL").setText(settings.release);
            // Padded on the left to the field's five characters, as the time zone below is to its
            // six. Callers that return the text unchanged show these blanks.
            si.field("RFCMACH").setText("  390");
            si.field("RFCOPSYS").setText("Linux");
            si.field("RFCTZONE").setText("  3600");
            si.field("RFCKERNRL").setText(settings.kernelRelease);
            // DIALOG_USER_TYPE and RECOMMENDED_DELAY are part of the interface but get no value,
            // and neither do some fields of the structure, such as RFCIPADDR.
            call.exporting("CURRENT_RESOURCES").setInt(4);
            call.exporting("MAXIMAL_RESOURCES").setInt(8);
            call.exporting("RFC_LOGIN_COMPLETE").setText("X");
        });
    }

    void AddLogonData()
    {
        auto logonData = std::make_shared<rfc::Layout>(rfc::Layout::Natural(
            "LOGONDATAA",
            {Char("MANDT", 3), Char("UNAME", 12), Char("SYSID", 8), Char("HOST", 32), Char("INSTID", 3)}));
        rfc::FunctionInterface iface;
        iface.name = "LOGONDATA_GET_A";
        iface.parameters = {Complex("ELOGONDATA", rfc::Direction::kExport, logonData)};
        m_server->addFunction(iface, [](rfc::CallContext& call) {
            rfc::RecordRef data = call.exportingStructure("ELOGONDATA");
            // Client and user come from the session and not from constants, so a test can see who
            // was really logged on, for instance after a ticket logon.
            data.field("MANDT").setText(call.session().client);
            data.field("UNAME").setText(call.session().user);
            data.field("SYSID").setText("VXT");
            data.field("HOST").setText("vxt.example.test");
            data.field("INSTID").setText("00");
        });
    }

    void AddLanguage()
    {
        auto line = std::make_shared<rfc::Layout>(rfc::Layout::Natural("TLINE72", {Char("LINE", 72)}));
        rfc::FunctionInterface iface;
        iface.name = "SCP_GET_LANGUAGE_ID";
        iface.parameters = {
            Scalar("VALIDATE", rfc::Direction::kImport, rfc::FieldType::kChar, 1),
            Scalar("APPL_SERVER", rfc::Direction::kExport, rfc::FieldType::kChar, 2),
            Scalar("USER_LOGIN", rfc::Direction::kExport, rfc::FieldType::kChar, 2),
            Scalar("CURRENT", rfc::Direction::kExport, rfc::FieldType::kChar, 2),
            Scalar("SYSTEM", rfc::Direction::kExport, rfc::FieldType::kChar, 2),
            Scalar("SECONDARY", rfc::Direction::kExport, rfc::FieldType::kChar, 2),
            Scalar("CONSISTENT", rfc::Direction::kExport, rfc::FieldType::kChar, 1),
            Complex("NOTES", rfc::Direction::kTable, line),
        };
        m_server->addFunction(iface, [this](rfc::CallContext& call) {
            // Copied into a string of its own, because the value is used both under the lock and
            // after it.
            std::string validate(call.importing("VALIDATE").raw());
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_lastValidate = validate;
            }
            // One character in a field of two, while the fixed codes below have two.
            call.exporting("APPL_SERVER").setText("E");
            // Echoes the logon language, which is EN with the connect strings and records built
            // above.
            call.exporting("USER_LOGIN").setText(call.session().language);
            call.exporting("CURRENT").setText("EN");
            call.exporting("SYSTEM").setText("DE");
            call.exporting("SECONDARY").setText("FR");
            // Depends on the request, so a test can tell whether the caller's flag arrived: X
            // gives X and one line in NOTES, anything else gives an empty value and an empty
            // table.
            call.exporting("CONSISTENT").setText(validate == "X" ? "X" : "");
            // A validating call reports what it checked.
            if (validate == "X")
                call.table("NOTES").append().field("LINE").setText("Language EN consistent with code page");
        });
    }

    // Not changed after construction, which is why the callbacks read it without the lock.
    PartnerSettings m_settings;
    std::unique_ptr<rfc::Server> m_server;
    // Guards the ticket list, the last VALIDATE value, the last logon and the two refusal
    // counters. It is not mutable, so the accessors that lock it are not const.
    std::mutex m_mutex;
    std::set<std::string> m_tickets;
    std::string m_lastValidate;
    rfc::LogonRequest m_lastLogon;
    // Used up before m_nRefusals. Both at zero means that logons are decided by the normal checks.
    int m_nPassBeforeRefusal = 0;
    int m_nRefusals = 0;
    // The three counters are atomic, so their accessors can read them without the mutex while
    // callbacks are counting.
    std::atomic<int> m_nLogons{0};
    std::atomic<int> m_nPasswordChanges{0};
    std::atomic<int> m_nTicketLogons{0};
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_DB_TEST_PARTNER_H

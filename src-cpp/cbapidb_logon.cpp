// Logon records and the connect strings made from them.
#include <cstdio>
#include <cstring>
#include <string>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidb_internal.h"

namespace {

// Collects the pieces of a connect string. Values that hold a blank, a double quote or a control
// character are quoted, so that no logon field can add a key or change one; any other value is
// written as it is.
class ConnectString {
public:
    // Room for an ordinary record, so that growing leaves few stray copies of a password behind.
    ConnectString() { m_text.reserve(1024); }
    ConnectString(const ConnectString&) = delete;
    ConnectString& operator=(const ConnectString&) = delete;
    // The text may hold a password or a ticket.
    ~ConnectString() { CBapiWipe(&m_text[0], m_text.size()); }

    void Raw(const char* text) { m_text += text; }

    void Pair(const char* key, const char* prefix, const char* value)
    {
        std::string joined(prefix != NULL ? prefix : "");
        joined += value != NULL ? value : "";
        m_text += ' ';
        m_text += key;
        m_text += '=';
        AppendValue(joined);
        CBapiWipe(&joined[0], joined.size());
    }

    void Pair(const char* key, const char* value) { Pair(key, NULL, value); }

    void Pair(const char* key, const CBapiString& value) { Pair(key, NULL, value.Cstr()); }

    void Number(const char* key, const char* format, int value)
    {
        char digits[32];
        snprintf(digits, sizeof digits, format, value);
        m_text += ' ';
        m_text += key;
        m_text += '=';
        m_text += digits;
    }

    const std::string& Text() const { return m_text; }

private:
    static bool NeedsQuotes(const std::string& value)
    {
        for (unsigned char c : value) {
            if (c == ' ' || c == '"' || c < 0x20 || c == 0x7F)
                return true;
        }
        return false;
    }

    void AppendValue(const std::string& value)
    {
        if (!NeedsQuotes(value)) {
            m_text += value;
            return;
        }
        m_text += '"';
        for (char c : value) {
            if (c == '"')
                m_text += '"';
            m_text += c;
        }
        m_text += '"';
    }

    std::string m_text;
};

}  // namespace

void CBapiDatabase::SetupConnectInfo(CBapiLogonStruct* logon)
{
    CBapiTrace* pTrace = CBapiTrace::GetInstance();
    if (pTrace != NULL && pTrace->GetTraceLevel() >= 10)
        CBapiTraceMethodEntry(pTrace, "CBapiDatabase::SetupConnectInfo", __FILE__, __LINE__);
    if (logon == NULL)
        return;
    // The runtime speaks UTF-8 where a caller asks for UTF-16.
    if (logon->codePage == "4102" || logon->codePage == "4103")
        logon->codePage = "4110";
}

int CBapiDatabase::CreateConnectionStr(char* buffer, int size, CBapiLogonStruct* logon, int requestTicket, char* ticket)
{
    if (logon == NULL || buffer == NULL || size < 128)
        return 0;
    CBapiCore* pCore = CBapiCore::GetInstance();

    ConnectString cs;
    cs.Raw(logon->logonCheck != 0 ? "TYPE=3 LCHECK=1" : "TYPE=3 LCHECK=0");
    if (requestTicket == 1)
        cs.Raw(" GETSSO2=1");
    if (logon->wanConnection == 1)
        cs.Raw(" WAN_CONN=1");
    if (CBapiIsSet(logon->client))
        cs.Pair("CLIENT", logon->client);

    if (ticket != NULL) {
        cs.Pair("MYSAPSSO2", ticket);
    } else {
        if (CBapiIsSet(logon->user))
            cs.Pair("USER", logon->user);
        if (CBapiIsSet(logon->password))
            cs.Pair("PASSWD", logon->password);
    }

    if (CBapiIsSet(logon->language))
        cs.Pair("LANG", logon->language);
    if (CBapiIsSet(logon->codePage))
        cs.Pair("CODEPAGE", logon->codePage);
    if (logon->pcs > 0)
        cs.Number("PCS", "%d", logon->pcs);

    const char* pszPrefix = CBapiIsSet(logon->routePrefix) ? logon->routePrefix.Cstr() : NULL;
    if (CBapiIsSet(logon->destination)) {
        cs.Pair("DEST", logon->destination);
    } else if (CBapiIsSet(logon->appServerHost)) {
        cs.Pair("ASHOST", pszPrefix, logon->appServerHost.Cstr());
        cs.Number("SYSNR", "%2.2d", logon->systemNumber);
    } else {
        cs.Pair("MSHOST", logon->msgServerHost);
        const CBapiString& name = CBapiIsSet(logon->r3Name) ? logon->r3Name : logon->systemName;
        cs.Pair("R3NAME", pszPrefix, name.Cstr());
        cs.Pair("GROUP", logon->logonGroup);
        if (CBapiIsSet(logon->msgServerService))
            cs.Pair("MSSERV", logon->msgServerService);
    }

    if (pCore != NULL && pCore->GetAbapDebug() == 1)
        cs.Raw(" ABAP_DEBUG=1");
    if (logon->toUpper == 1)
        cs.Raw(" TOUPPER=1");

    // A ticket is the logon's only identity, so a ticket logon names no SNC_MYNAME; it still
    // travels over the secure connection the caller asked for, never in clear.
    const bool bTicket = ticket != NULL && ticket[0] != '\0';
    if (logon->sncMode == 1) {
        cs.Raw(" SNC_MODE=1");
        cs.Number("SNC_QOP", "%d", logon->sncQop);
        if (CBapiIsSet(logon->sncLibrary))
            cs.Pair("SNC_LIB", logon->sncLibrary);
        if (CBapiIsSet(logon->sncMyName) && !bTicket)
            cs.Pair("SNC_MYNAME", logon->sncMyName);
        if (CBapiIsSet(logon->sncPartnerName))
            cs.Pair("SNC_PARTNERNAME", logon->sncPartnerName);
    }

    if (CBapiIsSet(logon->gatewayHost)) {
        cs.Pair("GWHOST", logon->gatewayHost);
        if (CBapiIsSet(logon->gatewayService))
            cs.Pair("GWSERV", logon->gatewayService);
    }

    if (logon->rfcTrace == 1)
        cs.Raw(" TRACE=1\n");
    else if (!CBapiIsSet(logon->destination) && !CBapiIsSet(logon->logonGroup))
        cs.Raw("\n");

    // The whole string and its terminator must fit; otherwise the buffer stays as it was.
    const std::string& text = cs.Text();
    if (text.size() + 1 > static_cast<size_t>(size))
        return 0;
    memset(buffer, 0, static_cast<size_t>(size));
    memcpy(buffer, text.data(), text.size());
    return 1;
}

// LogonParams and the connect string made of them.
#include <vorlinkex/client/logon.h>

#include <utility>

namespace vorlinkex {

namespace {

// Collects logon settings through chained setters and joins them into one connect string of
// KEY=value pairs separated by spaces. ConnectString passes each setting to Append, which leaves
// out empty ones and asks this function whether the value needs double quotes.
bool NeedsQuotes(const std::string& value)
{
    for (unsigned char c : value)
        if (c == ' ' || c == '"' || c < 0x20 || c == 0x7F)
            return true;
    return value.empty();
}

void Append(std::string& out, const char* key, const std::string& value)
{
    // An empty value writes no key at all, so the setting is absent rather than blank.
    if (value.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += key;
    out += '=';
    if (!NeedsQuotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        // A quote inside a quoted value is doubled: the value a "b" is written as "a ""b""".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// Each setter overwrites all the fields it takes, so an empty argument clears an earlier value.
LogonParams& LogonParams::withAppServer(std::string host, std::string systemNumber)
{
    ashost = std::move(host);
    sysnr = std::move(systemNumber);
    return *this;
}

LogonParams& LogonParams::withGateway(std::string host, std::string service)
{
    gwhost = std::move(host);
    gwserv = std::move(service);
    return *this;
}

// Leaves msserv and r3name as they are, although ConnectString writes them too.
LogonParams& LogonParams::withMessageServer(std::string host, std::string logonGroup)
{
    mshost = std::move(host);
    group = std::move(logonGroup);
    return *this;
}

LogonParams& LogonParams::withDestination(std::string name)
{
    dest = std::move(name);
    return *this;
}

LogonParams& LogonParams::withClient(std::string value)
{
    client = std::move(value);
    return *this;
}

LogonParams& LogonParams::withUser(std::string name, std::string pass)
{
    user = std::move(name);
    password = std::move(pass);
    return *this;
}

LogonParams& LogonParams::withLanguage(std::string value)
{
    language = std::move(value);
    return *this;
}

LogonParams& LogonParams::withTicket(std::string value)
{
    ticket = std::move(value);
    return *this;
}

LogonParams& LogonParams::withTrace(int level)
{
    trace = level;
    return *this;
}

// Client 100 and user DEMO alone give CLIENT=100 USER=DEMO LCHECK=1.
std::string LogonParams::ConnectString() const
{
    std::string s;
    Append(s, "DEST", dest);
    Append(s, "ASHOST", ashost);
    Append(s, "SYSNR", sysnr);
    Append(s, "GWHOST", gwhost);
    Append(s, "GWSERV", gwserv);
    Append(s, "MSHOST", mshost);
    Append(s, "MSSERV", msserv);
    Append(s, "R3NAME", r3name);
    Append(s, "GROUP", group);
    Append(s, "CLIENT", client);
    Append(s, "USER", user);
    Append(s, "PASSWD", password);
    Append(s, "LANG", language);
    Append(s, "MYSAPSSO2", ticket);
    Append(s, "CODEPAGE", codepage);
    // Any positive level writes the same TRACE=1; zero or less writes nothing.
    if (trace > 0)
        Append(s, "TRACE", "1");
    // The logon is checked while the connection opens, not at its first call.
    Append(s, "LCHECK", "1");
    return s;
}

}  // namespace vorlinkex

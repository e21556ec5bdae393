// Logon parameters of a connection, with the keys users know, and their connect string.
#ifndef VORLINKEX_CLIENT_LOGON_H
#define VORLINKEX_CLIENT_LOGON_H

#include <string>

#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

// A member counts as given when it is not empty. Either an application server (ashost with sysnr),
// a gateway (gwhost, gwserv), a message server with a group (mshost, group, optionally msserv and
// r3name), or a destination of the ini file (dest) names the system.
struct VORLINKEX_API LogonParams {
    std::string ashost;
    std::string sysnr;
    std::string gwhost;
    std::string gwserv;
    std::string mshost;
    std::string msserv;
    std::string group;
    std::string r3name;
    std::string dest;
    std::string client;
    std::string user;
    std::string password;
    std::string language;
    std::string ticket;  // a logon ticket in place of user and password
    // The code page of the texts this program passes and reads: UTF-8, as every std::string of
    // this API holds; the runtime converts between it and the partner's. Empty: the partner's.
    std::string codepage = "4110";
    int trace = 0;  // the runtime's own trace

    // Setters that chain, for logon parameters built in one expression.
    LogonParams& withAppServer(std::string host, std::string systemNumber);
    LogonParams& withGateway(std::string host, std::string service);
    LogonParams& withMessageServer(std::string host, std::string logonGroup);
    LogonParams& withDestination(std::string name);
    LogonParams& withClient(std::string value);
    LogonParams& withUser(std::string name, std::string pass);
    LogonParams& withLanguage(std::string value);
    LogonParams& withTicket(std::string value);
    LogonParams& withTrace(int level);

    // The runtime's connect string, with the logon checked during the open. A value with a blank, a double quote or a
    // control character is written in double quotes (a quote inside doubled), so that no value adds or changes a key.
    std::string ConnectString() const;
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_LOGON_H

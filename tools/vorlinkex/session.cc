// Session: connection options into logon parameters, the password's three sources, and the sandbox
// started inside the program with a password made for this run alone.
#include "session.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <vxsandbox/password_hash.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapitrace.h>

namespace vxcli {

namespace {

// The terminal's echo is off while this lives.
class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_bActive = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_bActive)
            tcsetattr(STDIN_FILENO, TCSADRAIN, &m_saved);
    }

private:
    termios m_saved{};
    bool m_bActive = false;
};

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw OptionError("cannot read the password file " + path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string Prompt(const std::string& user)
{
    std::string line;
    {
        // Echo goes off before the prompt appears: what is typed after it is never flushed away.
        EchoOff quiet;
        std::fprintf(stderr, "Password for %s: ", user.empty() ? "the user" : user.c_str());
        std::fflush(stderr);
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n')
            line += static_cast<char>(c);
    }
    std::fprintf(stderr, "\n");
    return line;
}

std::string Password(const ConnectionOptions& o)
{
    if (const char* env = std::getenv("VORLINKEX_PASSWORD"))
        return env;
    if (!o.passwordFile.empty())
        return FirstLine(o.passwordFile);
    if (isatty(STDIN_FILENO))
        return Prompt(o.logon.user);
    throw OptionError("no password: set VORLINKEX_PASSWORD, give --password-file, or run on a terminal");
}

std::string UpperText(const std::string& text)
{
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

// Whether a connect string names the key (at the start of one of its pairs).
bool HasKey(const std::string& connect, const std::string& key)
{
    const std::string upper = UpperText(connect);
    for (size_t at = upper.find(key + "="); at != std::string::npos; at = upper.find(key + "=", at + 1))
        if (at == 0 || upper[at - 1] == ' ')
            return true;
    return false;
}

// A connect string from the command line must not carry a secret: every user of the machine can
// read a process's arguments.
void RefuseSecrets(const std::string& connect)
{
    for (const char* key : {"PASSWD", "MYSAPSSO2"})
        if (HasKey(connect, key))
            throw OptionError(std::string("--connect-string must not hold ") + key +
                              ": give the password through VORLINKEX_PASSWORD or --password-file");
}

std::string RandomPassword()
{
    std::random_device random;
    std::string password;
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (int i = 0; i < 20; ++i)
        password += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return password;
}

}  // namespace

Session::Session(const ConnectionOptions& o)
{
    vorlinkex::LogonParams logon;
    if (o.sandbox) {
        std::optional<std::filesystem::path> config = vxsandbox::FindDefaultConfig("/proc/self/exe");
        if (!config)
            throw OptionError("--sandbox: the sandbox's configuration is not installed beside the program");
        vxsandbox::SandboxOptions options;
        options.port = 0;
        m_pSandbox = std::make_unique<vxsandbox::Sandbox>(vxsandbox::SandboxConfig::Load(*config), options);
        // The sample user gets a password that exists for this run only and is never shown.
        const std::string password = RandomPassword();
        m_pSandbox->users().SetPassword("001", "DEMO", vxsandbox::HashPassword(password, 1000));
        m_pSandbox->Start();
        logon.withGateway("127.0.0.1", std::to_string(m_pSandbox->port()))
            .withClient("001")
            .withUser("DEMO", password)
            .withLanguage("E");
        m_pConnection = std::make_unique<vorlinkex::Connection>(logon);
        return;
    }
    if (!o.connectString.empty()) {
        RefuseSecrets(o.connectString);
        // The password, quoted as the logon parameters quote it, and the logon checked at the open.
        vorlinkex::LogonParams secret;
        if (std::getenv("VORLINKEX_PASSWORD") != nullptr || !o.passwordFile.empty())
            secret.password = Password(o);
        if (HasKey(o.connectString, "CODEPAGE"))
            secret.codepage.clear();
        std::string extra = secret.ConnectString();
        if (HasKey(o.connectString, "LCHECK"))
            extra.resize(extra.size() - std::string("LCHECK=1").size());
        const std::string connect = o.connectString + " " + extra;
        m_pConnection = std::make_unique<vorlinkex::Connection>(vorlinkex::Connection::FromConnectString(connect));
        return;
    }
    logon = o.logon;
    logon.password.clear();
    if (logon.dest.empty() && logon.ashost.empty() && logon.gwhost.empty() && logon.mshost.empty())
        throw OptionError("no system given: use --dest, --ashost with --sysnr, --mshost with --group, "
                          "--connect-string, or --sandbox");
    if (!logon.user.empty())
        logon.password = Password(o);
    m_pConnection = std::make_unique<vorlinkex::Connection>(logon);
}

Session::~Session()
{
    m_pConnection.reset();
    if (m_pSandbox)
        m_pSandbox->Stop();
}

void StartTrace(int level, const std::string& file)
{
    if (level <= 0 || file.empty())
        return;
    CBapiTrace* trace = CBapiTrace::GetInstance();
    if (trace == nullptr)
        trace = CBapiTrace::CreateInstance();
    const std::filesystem::path path = std::filesystem::absolute(file);
    const std::string location = path.filename().string() + "@" + path.parent_path().string();
    trace->SetTracePath(location.c_str(), 1);
    trace->SetTraceLevel(level);
}

}  // namespace vxcli

// The client API in one short program: log on, call by name, read a table by field name, share
// connections through a pool, and give a call a deadline.
//
//   vxclient --port PORT [--host HOST] [--client NNN] [--user NAME] [--lang XX]
//
// The password comes from VORLINKEX_PASSWORD, never from the command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vorlinkex/client.h>

namespace {

// Prints the help and hands status back, so that main can end in one statement. The 0 of --help
// goes to stdout, the 2 of a bad command line to stderr.
int Usage(int status)
{
    std::fprintf(status == 0 ? stdout : stderr,
                 "Usage: vxclient --port PORT [--host HOST] [--client NNN] [--user NAME] [--lang XX]\n"
                 "Logs on (password from VORLINKEX_PASSWORD), calls STFC_CONNECTION by name, reads\n"
                 "T000 through RFC_READ_TABLE, runs eight threads over a pool of two connections and\n"
                 "gives RFC_PING_AND_WAIT a deadline of 300 ms.\n");
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    vorlinkex::LogonParams logon;
    // The gateway service has no default: its empty text is what the check after the loop looks
    // for.
    logon.withGateway("127.0.0.1", "").withClient("001").withUser("DEMO", "").withLanguage("E");
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Tested before the value is fetched, since --help is the one option without a value.
        if (option == "--help")
            return Usage(0);
        if (i + 1 >= argc)
            return Usage(2);
        // Moves i onto the value, so the loop's own step goes on to the next option.
        const std::string value = argv[++i];
        if (option == "--port")
            logon.gwserv = value;
        else if (option == "--host")
            logon.gwhost = value;
        else if (option == "--client")
            logon.client = value;
        else if (option == "--user")
            logon.user = value;
        else if (option == "--lang")
            logon.language = value;
        else
            return Usage(2);
    }
    const char* password = std::getenv("VORLINKEX_PASSWORD");
    // A password variable that is set but empty passes this check.
    if (logon.gwserv.empty() || password == nullptr)
        return Usage(2);
    logon.password = password;

    try {
        vorlinkex::Connection connection(logon);
        std::printf("connected to %s, client %s, release %s\n", connection.attributes().systemId.c_str(),
                    connection.attributes().client.c_str(), connection.attributes().partnerRelease.c_str());

        vorlinkex::Function echo = connection.call("STFC_CONNECTION", {{"REQUTEXT", "hello"}});
        std::printf("ECHOTEXT: %s\nRESPTEXT: %s\n", echo["ECHOTEXT"].str().c_str(), echo["RESPTEXT"].str().c_str());

        vorlinkex::Function read =
            connection.call("RFC_READ_TABLE", vorlinkex::Inputs().set("QUERY_TABLE", "T000").set("DELIMITER", "|"));
        for (vorlinkex::Record row : read.table("DATA"))
            std::printf("T000: %s\n", row["WA"].str().c_str());

        vorlinkex::PoolOptions options;
        options.maxSize = 2;
        vorlinkex::ConnectionPool pool(logon, options);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&pool] {
                // What acquire returns is a temporary, so it is let go after one ping and not held
                // over the ten rounds.
                for (int i = 0; i < 10; ++i)
                    pool.acquire()->ping();
            });
        // The threads use pool by reference, so they are joined before it is read again and long
        // before it is destroyed.
        for (std::thread& t : threads)
            t.join();
        std::printf("80 pings over %zu pooled connections\n", pool.openCount());

        vorlinkex::CallOptions deadline;
        // The function is asked to wait 10 s, far longer than the 300 ms, so the call is expected
        // to end in Timeout.
        deadline.timeout = std::chrono::milliseconds(300);
        try {
            connection.call("RFC_PING_AND_WAIT", {{"SECONDS", 10}}, deadline);
        } catch (const vorlinkex::Timeout& e) {
            // Timeout is handled here so that the program goes on; other errors leave for the
            // handlers at the end.
            std::printf("timeout: %s\n", e.what());
        }
        // Uses the same connection once more; the line below is reached only if ping does not
        // throw.
        connection.ping();
        std::printf("the connection still answers\n");
    } catch (const vorlinkex::AbapException& e) {
        // This exception has a name besides its text. Its handler stands before the one for Error
        // because handlers are tried in order.
        std::fprintf(stderr, "vxclient: ABAP exception %s: %s\n", e.name().c_str(), e.what());
        return 1;
    } catch (const vorlinkex::Error& e) {
        std::fprintf(stderr, "vxclient: %s\n", e.what());
        return 1;
    }
    return 0;
}

// A small partner system for the function layer's tests: the runtime's server on a loopback port,
// with the function modules a test registers, and a connection to it.
#ifndef VORLINKEX_TESTS_LIB_FUNC_PARTNER_H
#define VORLINKEX_TESTS_LIB_FUNC_PARTNER_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <rfc/server.h>

#include "support/rfc_parameter.h"

namespace vxtest {

class Partner {
public:
    explicit Partner(const rfc::SystemAttributes& attributes = rfc::SystemAttributes())
    {
        rfc::ServerOptions options;
        options.attributes = attributes;
        options.onLogon = [](const rfc::LogonRequest&) { return rfc::LogonDecision::Accept(); };
        m_server.reset(new rfc::Server(options));
        m_server->start();
    }
    ~Partner()
    {
        for (RFC_HANDLE h : m_handles)
            RfcClose(h);
        m_server->stop();
    }

    rfc::Server& server() { return *m_server; }

    void add(rfc::FunctionInterface iface, rfc::Handler handler)
    {
        m_server->addFunction(std::move(iface), std::move(handler));
    }

    // A new connection, closed with the partner.
    RFC_HANDLE open()
    {
        const std::string connect = "GWHOST=127.0.0.1 GWSERV=" + std::to_string(m_server->port()) +
            " CLIENT=000 USER=TESTER PASSWD=secret LANG=E";
        RFC_ERROR_INFO_EX error;
        RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
        EXPECT_NE(0u, h) << error.key << ": " << error.message;
        if (h != 0)
            m_handles.push_back(h);
        return h;
    }

private:
    std::unique_ptr<rfc::Server> m_server;
    std::vector<RFC_HANDLE> m_handles;
};

// A one-shot event with a bounded wait.
class Event {
public:
    void set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = true;
        m_cv.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_bSet; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSet = false;
};

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_FUNC_PARTNER_H

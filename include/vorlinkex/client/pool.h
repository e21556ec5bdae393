// ConnectionPool: connections to one system, opened on demand up to a maximum and handed out to one
// thread at a time.
#ifndef VORLINKEX_CLIENT_POOL_H
#define VORLINKEX_CLIENT_POOL_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include <vorlinkex/client/connection.h>
#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

struct PoolOptions {
    size_t maxSize = 8;
    // An idle connection older than this is closed instead of handed out.
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(5)};
    // A connection idle for longer than this is pinged before it is handed out; one that fails the
    // check is closed and replaced. Zero pings on every checkout.
    std::chrono::milliseconds pingAfterIdle{std::chrono::seconds(30)};
    ConnectOptions connect;
};

class ConnectionPool;

// A checked-out connection; it goes back to the pool when this is destroyed (a broken one is
// closed instead).
class VORLINKEX_API PooledConnection {
public:
    PooledConnection(PooledConnection&& other) noexcept;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    ~PooledConnection();
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;

    Connection& operator*() const { return *m_pConnection; }
    Connection* operator->() const { return m_pConnection.get(); }
    // Returns the connection early.
    void release();

private:
    friend class ConnectionPool;
    PooledConnection(ConnectionPool* pool, std::unique_ptr<Connection> connection);

    ConnectionPool* m_pPool;
    std::unique_ptr<Connection> m_pConnection;
};

class VORLINKEX_API ConnectionPool {
public:
    ConnectionPool(LogonParams logon, PoolOptions options = {});
    // Closes the idle connections; every checked-out connection must be back by then.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An idle connection, a new one while fewer than maxSize are open, or the next one returned.
    // Throws Timeout when none is free within the wait, and what opening throws.
    PooledConnection acquire(std::chrono::milliseconds wait = std::chrono::seconds(30));

    size_t openCount() const;  // idle and checked out
    size_t idleCount() const;

private:
    friend class PooledConnection;
    struct Idle {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point since;
    };

    void Return(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> Checked(Idle idle);

    const LogonParams m_logon;
    const PoolOptions m_options;
    mutable std::mutex m_mutex;  // guards m_idle and m_nOpen
    std::condition_variable m_returned;
    std::deque<Idle> m_idle;  // most recently returned at the back
    size_t m_nOpen = 0;       // idle, checked out, and being opened
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_POOL_H

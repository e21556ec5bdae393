// ConnectionPool: idle connections kept most recently used first, opened outside the lock, handed
// out after a health check.
#include <vorlinkex/client/pool.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/client/errors.h>

namespace vorlinkex {

using Clock = std::chrono::steady_clock;

PooledConnection::PooledConnection(ConnectionPool* pool, std::unique_ptr<Connection> connection)
    : m_pPool(pool), m_pConnection(std::move(connection))
{
}

// Moving empties other's connection pointer, so its destructor returns nothing and the connection
// goes back once.
PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : m_pPool(other.m_pPool), m_pConnection(std::move(other.m_pConnection))
{
}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept
{
    if (this != &other) {
        // The connection held so far goes back to its own pool before m_pPool is overwritten.
        release();
        m_pPool = other.m_pPool;
        m_pConnection = std::move(other.m_pConnection);
    }
    return *this;
}

PooledConnection::~PooledConnection()
{
    release();
}

void PooledConnection::release()
{
    // The pool is held by raw pointer and must outlive each PooledConnection that still has a
    // connection. A second call finds the pointer empty and does nothing.
    if (m_pConnection)
        m_pPool->Return(std::move(m_pConnection));
}

ConnectionPool::ConnectionPool(LogonParams logon, PoolOptions options)
    : m_logon(std::move(logon)), m_options(std::move(options))
{
    if (m_options.maxSize == 0)
        throw UsageError("a connection pool needs a maximum size of at least 1");
}

ConnectionPool::~ConnectionPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.clear();
}

size_t ConnectionPool::openCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOpen;
}

size_t ConnectionPool::idleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle.size();
}

// The idle connection when it passes the check, else null (it is closed).
std::unique_ptr<Connection> ConnectionPool::Checked(Idle idle)
{
    const Clock::duration idleFor = Clock::now() - idle.since;
    // The cheap tests come first. With a timeout of 10 minutes and pingAfterIdle of 30 seconds, 11
    // minutes idle is dropped unpinged, 45 seconds is pinged, and 5 seconds passes without a ping.
    if (idleFor > m_options.idleTimeout || idle.connection->broken() ||
        CBapiDatabase::instance()->CheckHandle(idle.connection->handle()) != 1)
        return nullptr;
    if (idleFor >= m_options.pingAfterIdle) {
        try {
            idle.connection->ping();
        } catch (const Error&) {
            return nullptr;
        }
    }
    return std::move(idle.connection);
}

PooledConnection ConnectionPool::acquire(std::chrono::milliseconds wait)
{
    // Fixed once, so repeated wake-ups do not lengthen the wait. Even with a wait of 0, idle
    // connections and free capacity are tried before Timeout.
    const Clock::time_point deadline = Clock::now() + wait;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_idle.empty()) {
            Idle idle = std::move(m_idle.back());
            m_idle.pop_back();
            // The ping may be slow, so it runs unlocked. The connection is in neither m_idle nor a
            // caller's hands here but still counts in m_nOpen, which keeps others from exceeding
            // maxSize.
            lock.unlock();
            std::unique_ptr<Connection> checked = Checked(std::move(idle));
            lock.lock();
            if (checked)
                return PooledConnection(this, std::move(checked));
            // The failed one is closed (outside the lock would be kinder, but it is rare).
            --m_nOpen;
            m_returned.notify_one();
        }
        if (m_nOpen < m_options.maxSize) {
            // The place is reserved before unlocking; otherwise two threads could both see the
            // last free one and open maxSize + 1 connections. A failed open gives it back and
            // wakes a waiter.
            ++m_nOpen;
            lock.unlock();
            try {
                return PooledConnection(this, std::make_unique<Connection>(m_logon, m_options.connect));
            } catch (...) {
                lock.lock();
                --m_nOpen;
                m_returned.notify_one();
                throw;
            }
        }
        // A timeout alone does not fail: if a connection or a place became free at the last
        // moment, the loop tries once more.
        if (m_returned.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_nOpen >= m_options.maxSize)
            throw Timeout("no pooled connection became free within " + std::to_string(wait.count()) + " ms");
    }
}

void ConnectionPool::Return(std::unique_ptr<Connection> connection)
{
    if (connection->broken() || !connection->isOpen()) {
        // Closed before the lock is taken, and only then is its place given up, so the count never
        // falls below what is really open.
        connection.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_nOpen;
        m_returned.notify_one();
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(Idle{std::move(connection), Clock::now()});
    m_returned.notify_one();
}

}  // namespace vorlinkex

// CancelToken: cancels the calls it is handed to, from any thread.
#ifndef VORLINKEX_CLIENT_CANCEL_H
#define VORLINKEX_CLIENT_CANCEL_H

#include <memory>

#include <vorlinkex/vorlinkex_export.h>

namespace vorlinkex {

namespace detail {
struct CancelState;
}

// Copies share one state: cancel() on any copy cancels every call running with the token and every
// later one, until reset(). A cancelled call ends with Cancelled and leaves its connection usable.
class VORLINKEX_API CancelToken {
public:
    CancelToken();
    void cancel();
    bool cancelled() const;
    void reset();

    const std::shared_ptr<detail::CancelState>& state() const { return m_state; }

private:
    std::shared_ptr<detail::CancelState> m_state;
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_CANCEL_H

// The socket's side of TLS: reads and writes through a started link (tls_transport.cc).
#ifndef VXRFC_TLS_TRANSPORT_IO_H
#define VXRFC_TLS_TRANSPORT_IO_H

#include <cstddef>
#include <string>
#include <string_view>

namespace rfc::net {

struct TlsLink;

// One read of up to n decrypted bytes: >0, 0 at the end, or -1 with errno (EAGAIN: nothing
// decrypted yet, wait for the socket and try again). With wait, a read that needs more bytes
// waits for them in its receive, as long as the socket's receive timeout lets it (EAGAIN after);
// EINTR is passed on.
long TlsRead(TlsLink& link, int fd, char* buf, size_t n, bool wait);
bool TlsSendAll(TlsLink& link, int fd, std::string_view data, std::string* error);
// The parts in order, without joining them first.
bool TlsSendParts(TlsLink& link, int fd, const std::string_view* parts, size_t count, std::string* error);
bool TlsSendPair(TlsLink& link, int fd, std::string_view a, std::string_view b, std::string* error);
bool TlsPending(const TlsLink& link);

}  // namespace rfc::net

#endif

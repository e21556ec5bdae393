// TLS 1.3 under a connected Socket (OpenSSL). Once started, every read and write of the socket
// goes through it; there is no way back to clear text on that socket.
#ifndef VXRFC_TLS_TRANSPORT_H
#define VXRFC_TLS_TRANSPORT_H

#include <memory>
#include <string>
#include <string_view>

#include "socket.h"

namespace rfc::net {

struct TlsClientOptions {
  // Who the server must be: a distinguished name ("CN=host, O=org", optionally behind "p:")
  // that the certificate's subject must equal, or a host name or address that its subject
  // alternative names (or, without any, its CN) must carry.
  std::string partnerName;
  std::string trustFile;        // PEM trust anchors; empty: the system's store
  std::string certificateFile;  // client certificate (chain) for mutual TLS; empty: none
  std::string keyFile;          // its unencrypted private key, readable by its owner only
  bool strongestOnly = false;   // only the 256-bit cipher suites
};

struct TlsServerOptions {
  std::string certificateFile;
  std::string keyFile;
  std::string clientCaFile;  // client certificates are demanded and checked against it; empty: none
};

// The server's TLS context, made once; null (with a reason) when the files do not load.
class TlsServerContext {
 public:
  static std::shared_ptr<TlsServerContext> Create(const TlsServerOptions& options, std::string* error);
  ~TlsServerContext();
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  TlsServerContext() = default;
  std::unique_ptr<Impl> impl_;
};

// Handshakes as a client within the deadline and checks the partner's name; false with a
// reason (the socket is then unusable).
bool StartClientTls(Socket* socket, const TlsClientOptions& options, Clock::time_point deadline, std::string* error);
// Handshakes as a server; *peerSubject receives the verified client certificate's subject in
// the certificate's order ("CN=alice, O=Example"), empty without one.
bool StartServerTls(Socket* socket, const TlsServerContext& context, Clock::time_point deadline,
                    std::string* peerSubject, std::string* error);
// True when the first bytes waiting on the socket open a TLS handshake (peeked, not taken);
// false for anything else, a closed socket or nothing before the deadline.
bool LooksLikeTls(const Socket& socket, Clock::time_point deadline);

// The certificate in folder whose subject is name ("p:CN=alice" or "CN=alice"): NAME.crt or
// NAME.pem beside NAME.key. False with a reason when none or several match.
bool FindClientCertificate(const std::string& folder, std::string_view name, std::string* certificateFile,
                           std::string* keyFile, std::string* error);

// A distinguished name in the form the checks compare: its attributes "TYPE=value" with the
// type in upper case, sorted, joined by ", "; empty when the text is no such name.
std::string CanonicalName(std::string_view name);

}  // namespace rfc::net

#endif

#include "tls_transport.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tls_transport_io.h"

namespace rfc::net {

// One TLS connection; its SSL is used by one thread at a time (a reader and a writer take turns).
struct TlsLink {
  SSL* ssl = nullptr;
  mutable std::mutex mutex;
  std::string failure;  // the reason of a failed read, under mutex
  ~TlsLink() {
    if (ssl != nullptr && SSL_is_init_finished(ssl) && SSL_get_wbio(ssl) != nullptr) {
      SSL_shutdown(ssl);  // one try at close_notify, never waiting
      BIO_flush(SSL_get_wbio(ssl));
    }
    SSL_free(ssl);
    ERR_clear_error();
  }
};

struct TlsServerContext::Impl {
  SSL_CTX* ctx = nullptr;
  ~Impl() { SSL_CTX_free(ctx); }
};

TlsServerContext::~TlsServerContext() = default;

namespace {

// A peer's certificate chain is bounded; TLS records are by the protocol (16 KiB).
constexpr long kMaxCertificateList = 64 * 1024;
constexpr size_t kMaxKeyFile = 64 * 1024;
constexpr int kMaxFolderEntries = 4096;
constexpr size_t kMaxRecord = 16 * 1024;  // the most plaintext one record carries

std::string OpenSslError(const std::string& what) {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return what;
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return what + ": " + text;
}

int RemainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// The socket under TLS. Records are gathered into one send of up to kCoalesce bytes (a table
// frame is many records), and sent with MSG_NOSIGNAL: a peer that went away must not raise
// SIGPIPE in a process that is not ours.
constexpr size_t kCoalesce = 256 * 1024;

// Records come in through a buffer of the BIO's own, filled in large reads: OpenSSL then reads
// header and body apart from memory, and always starts a record at the front of its buffer
// (with its own read ahead it moves what follows a record to the front, record by record).
constexpr size_t kReadBuffer = 256 * 1024;

// The socket stays blocking: every receive and send here says whether it may wait. A read that
// waits does its receive itself, outside the link's lock (see TlsRead).
struct BioState {
  int fd = -1;
  std::string out;  // records not sent yet, from sent on
  size_t sent = 0;
  std::unique_ptr<char[]> in;  // taken from the socket, not by OpenSSL yet: [inBegin, inEnd)
  size_t inBegin = 0;
  size_t inEnd = 0;
  bool receive = true;   // OpenSSL's reads may take from the socket (without waiting)
  bool filling = false;  // a waiting read fills `in` outside the lock: nobody else touches it
  bool atEnd = false;    // that read found the end of the stream
};

BioState& StateOf(BIO* b) { return *static_cast<BioState*>(BIO_get_data(b)); }

// Sends what is gathered: 1 when all went, 0 when the socket is full, -1 when it failed.
int Push(BioState& st) {
  while (st.sent < st.out.size()) {
    const ssize_t w = ::send(st.fd, st.out.data() + st.sent, st.out.size() - st.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w >= 0) {
      st.sent += static_cast<size_t>(w);
      continue;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  st.out.clear();
  st.sent = 0;
  return 1;
}

int BioWrite(BIO* b, const char* data, int n) {
  BIO_clear_retry_flags(b);
  BioState& st = StateOf(b);
  if (st.out.size() - st.sent + static_cast<size_t>(n) > kCoalesce) {
    const int pushed = Push(st);
    if (pushed == 0) BIO_set_retry_write(b);
    if (pushed <= 0) return -1;
  }
  st.out.append(data, static_cast<size_t>(n));
  return n;
}

int BioRead(BIO* b, char* data, int n) {
  BIO_clear_retry_flags(b);
  BioState& st = StateOf(b);
  while (st.inBegin == st.inEnd) {
    if (st.atEnd) return 0;
    if (!st.receive || st.filling) {
      BIO_set_retry_read(b);
      return -1;
    }
    if (!st.in) st.in.reset(new char[kReadBuffer]);  // not zeroed: only what recv() wrote is read
    const ssize_t r = ::recv(st.fd, st.in.get(), kReadBuffer, MSG_DONTWAIT);
    if (r > 0) {
      st.inBegin = 0;
      st.inEnd = static_cast<size_t>(r);
      break;
    }
    if (r == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(b);
    return -1;
  }
  const size_t take = std::min(static_cast<size_t>(n), st.inEnd - st.inBegin);
  std::memcpy(data, st.in.get() + st.inBegin, take);
  st.inBegin += take;
  return static_cast<int>(take);
}

long BioCtrl(BIO* b, int cmd, long, void*) {
  BioState& st = StateOf(b);
  if (cmd == BIO_CTRL_WPENDING) return static_cast<long>(st.out.size() - st.sent);
  if (cmd == BIO_CTRL_PENDING) return static_cast<long>(st.inEnd - st.inBegin);
  if (cmd != BIO_CTRL_FLUSH) return 0;
  BIO_clear_retry_flags(b);
  const int pushed = Push(st);
  if (pushed == 0) BIO_set_retry_write(b);
  return pushed > 0 ? 1 : pushed == 0 ? 0 : -1;
}

int BioCreate(BIO* b) {
  BIO_set_data(b, new BioState());
  BIO_set_init(b, 1);
  return 1;
}

int BioDestroy(BIO* b) {
  delete static_cast<BioState*>(BIO_get_data(b));
  BIO_set_data(b, nullptr);
  return 1;
}

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vxrfc socket");
    if (m != nullptr) {
      BIO_meth_set_write(m, BioWrite);
      BIO_meth_set_read(m, BioRead);
      BIO_meth_set_ctrl(m, BioCtrl);
      BIO_meth_set_create(m, BioCreate);
      BIO_meth_set_destroy(m, BioDestroy);
    }
    return m;
  }();
  return method;
}

// Sends what the link's BIO gathered: 1 all sent, 0 the socket is full, -1 failed.
int Flush(SSL* ssl) {
  BIO* b = SSL_get_wbio(ssl);
  if (b == nullptr) return -1;
  return Push(StateOf(b));
}

// Puts ssl on the socket. Reads and writes through it never wait; the waits are polls with a
// deadline, or a waiting read's receive (TlsRead).
bool SetSocket(SSL* ssl, int fd) {
  BIO* bio = SocketMethod() != nullptr ? BIO_new(SocketMethod()) : nullptr;
  if (bio == nullptr) return false;
  StateOf(bio).fd = fd;
  SSL_set_bio(ssl, bio, bio);
  return true;
}

// An encrypted key is refused rather than asked for on a terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

// Reads an unencrypted PEM private key that only its owner may read, without following a link.
EVP_PKEY* LoadPrivateKey(const std::string& file, std::string* error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = "cannot open the key file " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  std::string text;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    *error = "the key file " + file + " is not a regular file";
  } else if ((st.st_mode & 077) != 0) {
    *error = "the key file " + file + " may be read by others than its owner (chmod 600 it)";
    ok = false;
  } else if (static_cast<size_t>(st.st_size) > kMaxKeyFile) {
    *error = "the key file " + file + " is larger than " + std::to_string(kMaxKeyFile) + " bytes";
    ok = false;
  } else {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  EVP_PKEY* key = nullptr;
  if (ok) {
    BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    key = in != nullptr ? PEM_read_bio_PrivateKey(in, nullptr, NoPassphrase, nullptr) : nullptr;
    BIO_free(in);
    if (key == nullptr) *error = OpenSslError("the key file " + file + " holds no unencrypted private key");
  }
  OPENSSL_cleanse(text.data(), text.size());
  return key;
}

bool UseCertificateAndKey(SSL_CTX* ctx, const std::string& certificate, const std::string& keyFile,
                          std::string* error) {
  if (SSL_CTX_use_certificate_chain_file(ctx, certificate.c_str()) != 1) {
    *error = OpenSslError("cannot load the certificate " + certificate);
    return false;
  }
  EVP_PKEY* key = LoadPrivateKey(keyFile, error);
  if (key == nullptr) return false;
  const bool used = SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(key);
  if (!used) *error = OpenSslError("the key " + keyFile + " does not belong to the certificate " + certificate);
  return used;
}

// Settings both sides share.
SSL_CTX* NewContext(const SSL_METHOD* method, std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(method);
  if (ctx == nullptr || SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1) {
    SSL_CTX_free(ctx);
    *error = OpenSslError("TLS 1.3 is not available");
    return nullptr;
  }
  SSL_CTX_set_max_cert_list(ctx, kMaxCertificateList);
  SSL_CTX_set_default_passwd_cb(ctx, NoPassphrase);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

// Runs SSL_connect or SSL_accept to its end within the deadline.
bool Handshake(SSL* ssl, int fd, bool client, Clock::time_point deadline, std::string* error) {
  for (;;) {
    ERR_clear_error();
    const int rc = client ? SSL_connect(ssl) : SSL_accept(ssl);
    if (rc == 1) return true;
    const int e = SSL_get_error(ssl, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, RemainingMs(deadline))) {
        *error = "TLS handshake timed out";
        return false;
      }
      continue;
    }
    const long verify = SSL_get_verify_result(ssl);
    const int reason = ERR_GET_REASON(ERR_peek_error());
    if (client && (reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
                   reason == SSL_R_RECORD_LENGTH_MISMATCH)) {
      ERR_clear_error();
      *error = "TLS handshake failed: the partner does not answer in TLS";
    } else if (verify != X509_V_OK) {
      *error = std::string("TLS handshake failed: certificate not accepted: ") + X509_verify_cert_error_string(verify);
      ERR_clear_error();
    } else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) {
      ERR_clear_error();
      *error = "TLS handshake failed: the partner closed the connection";
    } else {
      *error = OpenSslError("TLS handshake failed");
    }
    return false;
  }
}

std::shared_ptr<TlsLink> Attach(Socket* socket, SSL* ssl) {
  auto link = std::make_shared<TlsLink>();
  link->ssl = ssl;
  socket->attachTls(link);
  return link;
}

bool IsIpAddress(const std::string& name) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str());
  if (ip == nullptr) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

std::string_view WithoutPrefix(std::string_view name) {
  if (name.size() >= 2 && (name[0] == 'p' || name[0] == 'P') && name[1] == ':') name.remove_prefix(2);
  return name;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The subject's attributes as "TYPE=value", in the certificate's order.
std::vector<std::string> SubjectParts(X509* certificate) {
  std::vector<std::string> parts;
  X509_NAME* name = X509_get_subject_name(certificate);
  for (int i = 0; name != nullptr && i < X509_NAME_entry_count(name); ++i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const char* type = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n < 0) continue;
    std::string part = type != nullptr ? type : "?";
    std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return std::toupper(c); });
    parts.push_back(part + "=" + std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)));
    OPENSSL_free(utf8);
  }
  return parts;
}

std::string Joined(std::vector<std::string> parts, bool sorted) {
  if (sorted) std::sort(parts.begin(), parts.end());
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

std::string PrintableSubject(X509* certificate) { return Joined(SubjectParts(certificate), false); }

}  // namespace

std::string CanonicalName(std::string_view name) {
  name = Trimmed(WithoutPrefix(Trimmed(name)));
  std::vector<std::string> parts;
  while (!name.empty()) {
    const size_t comma = name.find(',');
    const std::string_view part = Trimmed(name.substr(0, comma));
    name = comma == std::string_view::npos ? std::string_view() : name.substr(comma + 1);
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos || eq == 0) return "";
    std::string type(Trimmed(part.substr(0, eq)));
    const std::string_view value = Trimmed(part.substr(eq + 1));
    if (value.empty()) return "";
    for (char& c : type) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return "";
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    parts.push_back(type + "=" + std::string(value));
    if (comma != std::string_view::npos && name.empty()) return "";  // a trailing comma
  }
  return Joined(std::move(parts), true);
}

long TlsRead(TlsLink& link, int fd, char* buf, size_t n, bool wait) {
  for (;;) {
    int rc, e;
    char* fill = nullptr;
    {
      std::lock_guard<std::mutex> lock(link.mutex);
      BioState& st = StateOf(SSL_get_rbio(link.ssl));
      st.receive = !wait;
      ERR_clear_error();
      rc = SSL_read(link.ssl, buf, static_cast<int>(std::min<size_t>(n, 1 << 30)));
      e = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(link.ssl, rc);
      st.receive = true;
      if (BIO_wpending(SSL_get_wbio(link.ssl)) > 0) Flush(link.ssl);
      if (e == SSL_ERROR_WANT_READ && wait && st.inBegin == st.inEnd && !st.atEnd) {
        if (!st.in) st.in.reset(new char[kReadBuffer]);
        st.filling = true;
        fill = st.in.get();
      }
    }
    if (fill != nullptr) {
      // One receive that waits (under the socket's receive timeout, if one is set) instead of a
      // poll and a receive; a sender on another thread is not held up meanwhile.
      const ssize_t r = ::recv(fd, fill, kReadBuffer, 0);
      const int received = errno;
      std::lock_guard<std::mutex> lock(link.mutex);
      BioState& st = StateOf(SSL_get_rbio(link.ssl));
      st.filling = false;
      if (r > 0) {
        st.inBegin = 0;
        st.inEnd = static_cast<size_t>(r);
      } else if (r == 0) {
        st.atEnd = true;  // OpenSSL tells a close_notify from an end without it
      } else {
        errno = received == EWOULDBLOCK ? EAGAIN : received == EAGAIN || received == EINTR ? received : ECONNRESET;
        return -1;
      }
      continue;
    }
    if (rc > 0) return rc;
    if (e == SSL_ERROR_WANT_READ) {
      errno = EAGAIN;
      return -1;
    }
    if (e == SSL_ERROR_WANT_WRITE) {
      WaitFor(fd, POLLOUT, 1000);
      continue;
    }
    if (e == SSL_ERROR_SSL) {
      const unsigned long code = ERR_peek_error();
      const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
      std::lock_guard<std::mutex> lock(link.mutex);
      link.failure = reason != nullptr ? reason : "a broken record";
    }
    ERR_clear_error();
    if (e == SSL_ERROR_ZERO_RETURN) return 0;
    errno = ECONNRESET;  // a broken or forged record, or the end without close_notify
    return -1;
  }
}

namespace {

// Writes data as records into the link's BIO, sending whenever it is full; what is left in it
// is sent by Drain.
bool Write(TlsLink& link, int fd, std::string_view data, std::string* error) {
  while (!data.empty()) {
    int rc, e;
    {
      std::lock_guard<std::mutex> lock(link.mutex);
      ERR_clear_error();
      rc = SSL_write(link.ssl, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 30)));
      e = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(link.ssl, rc);
    }
    if (rc > 0) {
      data.remove_prefix(static_cast<size_t>(rc));
      continue;
    }
    if (e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(fd, POLLOUT, -1)) {
        *error = "send failed: connection closed";
        return false;
      }
      continue;
    }
    if (e == SSL_ERROR_WANT_READ) {
      // The reader may take what the write waits for: look again soon.
      WaitFor(fd, POLLIN, 50);
      continue;
    }
    *error = e == SSL_ERROR_SYSCALL ? "send failed: connection closed" : OpenSslError("send failed: TLS");
    ERR_clear_error();
    return false;
  }
  return true;
}

bool Drain(TlsLink& link, int fd, std::string* error) {
  for (;;) {
    int pushed;
    {
      std::lock_guard<std::mutex> lock(link.mutex);
      pushed = Flush(link.ssl);
    }
    if (pushed > 0) return true;
    if (pushed < 0 || !WaitFor(fd, POLLOUT, -1)) {
      *error = "send failed: connection closed";
      return false;
    }
  }
}

}  // namespace

bool TlsSendAll(TlsLink& link, int fd, std::string_view data, std::string* error) {
  return Write(link, fd, data, error) && Drain(link, fd, error);
}

bool TlsSendParts(TlsLink& link, int fd, const std::string_view* parts, size_t count, std::string* error) {
  // Short parts are gathered into full records; a part of a record's size or more is encrypted
  // from where it lies, after what is gathered has been topped up from its start.
  char staged[kMaxRecord];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view part = parts[i];
    if (part.empty()) continue;
    if (used + part.size() < kMaxRecord) {
      std::memcpy(staged + used, part.data(), part.size());
      used += part.size();
      continue;
    }
    if (used > 0) {
      const size_t take = kMaxRecord - used;
      std::memcpy(staged + used, part.data(), take);
      part.remove_prefix(take);
      used = 0;
      if (!Write(link, fd, std::string_view(staged, kMaxRecord), error)) return false;
    }
    if (!Write(link, fd, part, error)) return false;
  }
  return Write(link, fd, std::string_view(staged, used), error) && Drain(link, fd, error);
}

bool TlsSendPair(TlsLink& link, int fd, std::string_view a, std::string_view b, std::string* error) {
  const std::string_view parts[] = {a, b};
  return TlsSendParts(link, fd, parts, 2, error);
}

bool TlsPending(const TlsLink& link) {
  std::lock_guard<std::mutex> lock(link.mutex);
  // Decrypted or not yet: taken from the socket already.
  return SSL_has_pending(link.ssl) == 1 || BIO_ctrl_pending(SSL_get_rbio(link.ssl)) > 0;
}

bool Socket::pending() const { return tls_ && TlsPending(*tls_); }

std::string Socket::tlsFailure() const {
  if (!tls_) return std::string();
  std::lock_guard<std::mutex> lock(tls_->mutex);
  return tls_->failure;
}

std::string Socket::tlsCipherSuite() const {
  if (!tls_) return std::string();
  std::lock_guard<std::mutex> lock(tls_->mutex);
  const char* name = SSL_get_cipher_name(tls_->ssl);
  return name != nullptr ? name : "";
}

std::shared_ptr<TlsServerContext> TlsServerContext::Create(const TlsServerOptions& o, std::string* error) {
  std::shared_ptr<TlsServerContext> context(new TlsServerContext());
  context->impl_ = std::make_unique<Impl>();
  SSL_CTX* ctx = NewContext(TLS_server_method(), error);
  if (ctx == nullptr) return nullptr;
  context->impl_->ctx = ctx;
  // Sessions are not resumed: no tickets to make.
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  if (!UseCertificateAndKey(ctx, o.certificateFile, o.keyFile, error)) return nullptr;
  if (!o.clientCaFile.empty()) {
    if (SSL_CTX_load_verify_locations(ctx, o.clientCaFile.c_str(), nullptr) != 1) {
      *error = OpenSslError("cannot load the client CA " + o.clientCaFile);
      return nullptr;
    }
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(o.clientCaFile.c_str());
    if (names != nullptr) SSL_CTX_set_client_CA_list(ctx, names);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  ERR_clear_error();
  return context;
}

bool StartClientTls(Socket* socket, const TlsClientOptions& o, Clock::time_point deadline, std::string* error) {
  const std::string partner(Trimmed(WithoutPrefix(o.partnerName)));
  const bool byName = partner.find('=') != std::string::npos;
  const std::string wanted = byName ? CanonicalName(partner) : std::string();
  if (partner.empty() || (byName && wanted.empty())) {
    *error = "the partner name \"" + o.partnerName + "\" is neither a host name nor a distinguished name";
    return false;
  }
  SSL_CTX* ctx = NewContext(TLS_client_method(), error);
  if (ctx == nullptr) return false;
  struct FreeCtx {
    SSL_CTX* c;
    ~FreeCtx() { SSL_CTX_free(c); }
  } freeCtx{ctx};
  // All TLS 1.3 suites, AES-128-GCM first: the fastest where the processor has AES instructions,
  // and the server follows the client's order. The strongest level leaves out the 128-bit one.
  const char* suites = o.strongestOnly ? "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256"
                                       : "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
  if (SSL_CTX_set_ciphersuites(ctx, suites) != 1) {
    *error = OpenSslError("cannot restrict the TLS cipher suites");
    return false;
  }
  const bool trusted = o.trustFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                           : SSL_CTX_load_verify_locations(ctx, o.trustFile.c_str(), nullptr) == 1;
  if (!trusted) {
    *error = OpenSslError("cannot load the trust anchors " +
                          (o.trustFile.empty() ? std::string("of the system") : o.trustFile));
    return false;
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (!o.certificateFile.empty() && !UseCertificateAndKey(ctx, o.certificateFile, o.keyFile, error)) return false;
  SSL* ssl = SSL_new(ctx);
  if (ssl == nullptr) {
    *error = OpenSslError("cannot start TLS");
    return false;
  }
  Attach(socket, ssl);
  bool named = true;
  if (!byName) {
    // A host name or address: the certificate must carry it.
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    named = IsIpAddress(partner)
                ? X509_VERIFY_PARAM_set1_ip_asc(param, partner.c_str()) == 1
                : SSL_set1_host(ssl, partner.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, partner.c_str()) == 1;
  }
  if (!named || !SetSocket(ssl, socket->fd())) {
    *error = OpenSslError("cannot check the partner name " + partner);
    return false;
  }
  if (!Handshake(ssl, socket->fd(), true, deadline, error)) return false;
  if (byName) {
    X509* peer = SSL_get1_peer_certificate(ssl);
    const std::vector<std::string> parts = peer != nullptr ? SubjectParts(peer) : std::vector<std::string>();
    X509_free(peer);
    if (Joined(parts, true) != wanted) {
      *error = "TLS partner name mismatch: the server's certificate is for \"" + Joined(parts, false) + "\", not \"" +
               partner + "\"";
      return false;
    }
  }
  ERR_clear_error();
  return true;
}

bool StartServerTls(Socket* socket, const TlsServerContext& context, Clock::time_point deadline,
                    std::string* peerSubject, std::string* error) {
  SSL* ssl = SSL_new(context.impl()->ctx);
  if (ssl == nullptr) {
    *error = OpenSslError("cannot start TLS");
    return false;
  }
  Attach(socket, ssl);
  if (!SetSocket(ssl, socket->fd())) {
    *error = OpenSslError("cannot start TLS");
    return false;
  }
  if (!Handshake(ssl, socket->fd(), false, deadline, error)) {
    // The alert must reach the client, which may have sent its first frame already: unread
    // bytes at close would reset the connection and drop the alert. Take them for a moment.
    ::shutdown(socket->fd(), SHUT_WR);
    const Clock::time_point until = std::min(deadline, Clock::now() + std::chrono::milliseconds(200));
    char scratch[4096];
    while (WaitFor(socket->fd(), POLLIN, RemainingMs(until)) &&
           ::recv(socket->fd(), scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
    return false;
  }
  peerSubject->clear();
  if (X509* peer = SSL_get1_peer_certificate(ssl)) {
    *peerSubject = PrintableSubject(peer);
    X509_free(peer);
  }
  ERR_clear_error();
  return true;
}

bool LooksLikeTls(const Socket& socket, Clock::time_point deadline) {
  unsigned char head[3] = {};
  for (;;) {
    if (!WaitFor(socket.fd(), POLLIN, RemainingMs(deadline))) return false;
    const ssize_t n = ::recv(socket.fd(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    if (n == static_cast<ssize_t>(sizeof head) || head[0] != 0x16) break;
    // Part of the record header so far: wait for the rest.
    if (RemainingMs(deadline) == 0) return false;
    WaitFor(-1, 0, 10);
  }
  // A handshake record of version 3.1 to 3.4. A clear frame starts with its length in little
  // endian order: these three bytes would announce at least 64 KiB, more than any frame before
  // logon may carry.
  return head[0] == 0x16 && head[1] == 0x03 && head[2] >= 1 && head[2] <= 4;
}

bool FindClientCertificate(const std::string& folder, std::string_view name, std::string* certificateFile,
                           std::string* keyFile, std::string* error) {
  const std::string wanted = CanonicalName(name);
  if (wanted.empty()) {
    *error = "SNC_MYNAME \"" + std::string(name) + "\" is no distinguished name";
    return false;
  }
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    *error = "cannot read the certificate folder " + folder + ": " + ec.message();
    return false;
  }
  std::vector<std::filesystem::path> found;
  int seen = 0;
  for (; it != std::filesystem::directory_iterator() && seen < kMaxFolderEntries; it.increment(ec), ++seen) {
    if (ec) break;
    const std::filesystem::path& p = it->path();
    if (p.extension() != ".crt" && p.extension() != ".pem") continue;
    if (!it->is_regular_file(ec)) continue;
    BIO* in = BIO_new_file(p.c_str(), "r");
    X509* certificate = in != nullptr ? PEM_read_bio_X509(in, nullptr, NoPassphrase, nullptr) : nullptr;
    BIO_free(in);
    if (certificate != nullptr && Joined(SubjectParts(certificate), true) == wanted) found.push_back(p);
    X509_free(certificate);
  }
  ERR_clear_error();
  if (found.size() != 1) {
    *error = found.empty() ? "no certificate for \"" + std::string(name) + "\" in " + folder
                           : "several certificates for \"" + std::string(name) + "\" in " + folder;
    return false;
  }
  *certificateFile = found[0].string();
  *keyFile = std::filesystem::path(found[0]).replace_extension(".key").string();
  return true;
}

}  // namespace rfc::net

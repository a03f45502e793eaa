// The TLS module (see tlsengine.h): OpenSSL 3 over a socket the caller owns.
#include "transport/tlsengine.h"

#include <cerrno>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <limits>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

int SocketOf(BIO* bio) {
    // The BIO's data pointer holds the descriptor number itself, as Begin stored it, not an
    // address.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a connection the peer
// has dropped and would kill the process; this one sends with MSG_NOSIGNAL and never blocks.
int BioWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(SocketOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<int>(sent);
    // The retry flag makes SSL_get_error report WANT_WRITE. Without it a full socket buffer would
    // count as a broken connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
    return -1;
}

int BioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    const ssize_t received = ::recv(SocketOf(bio), data, static_cast<std::size_t>(length), MSG_DONTWAIT);
    // A 0 here is the end of the stream. It goes up without a retry flag, so that Classify can
    // report the connection as closed instead of asking the caller to wait.
    if (received >= 0) return static_cast<int>(received);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
    return -1;
}

long BioControl(BIO*, int command, long, void*) {
    // OpenSSL flushes the BIO during the handshake and takes 0 as a failure. Nothing is buffered
    // here, so a flush has already succeeded; other commands are answered as unsupported.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
    // BIO_read and BIO_write refuse a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketMethod() {
    // Built once and kept for the life of the process, since each BIO refers to its method table.
    // A failed allocation stays null, which Begin checks.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quillery socket");
        if (made) {
            BIO_meth_set_write(made, BioWrite);
            BIO_meth_set_read(made, BioRead);
            BIO_meth_set_ctrl(made, BioControl);
            BIO_meth_set_create(made, BioCreate);
        }
        return made;
    }();
    return method;
}

// One context for the process: loading the CA store costs more than a handshake, and a
// configured context may serve several connections at once.
SSL_CTX* ClientContext() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (!made) return made;
        // RFC 8314 4.1 and RFC 8996: nothing older than TLS 1.2.
        SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
        // The system's CA store; SSL_CERT_FILE and SSL_CERT_DIR point elsewhere when set.
        SSL_CTX_set_default_verify_paths(made);
        // Partial writes let a long buffer succeed piecemeal: of 40000 bytes, a call may report
        // 16384, one full record. The moving buffer mode lets a repeated write pass the same bytes
        // from another address.
        SSL_CTX_set_mode(made, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return made;
    }();
    return context;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string DescribeVerifyFailure(long code, const std::string& host) {
    switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "the server's certificate is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the server's certificate is not issued for " + host;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "the server's certificate comes from an unknown issuer";
    default:
        return std::string("the server's certificate is not trusted: ") + X509_verify_cert_error_string(code);
    }
}

std::string HexPairs(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text.push_back(':');
        // High half first: 0x3F gives "3F". A SHA-256 digest becomes 32 pairs and 31 colons, 95
        // characters.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

std::string Sha256Pairs(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    return HexPairs(digest, length);
}

}  // namespace

namespace {

class COpenSslEngine final : public CTlsEngine {
public:
    ~COpenSslEngine() override {
        // SSL_free also releases the BIO that SSL_set_bio handed over. The BIO has no destroy
        // callback, so the socket stays open for its owner.
        if (m_ssl) SSL_free(m_ssl);
    }

    bool Begin(int fd, const std::string& host, const std::string& pin) override;
    TlsStep Handshake() override;
    TlsStep Read(char* buffer, std::size_t size, std::size_t* count) override;
    TlsStep Write(const char* bytes, std::size_t length, std::size_t* count) override;
    void Shutdown() override;
    const std::string& Reason() const override { return m_reason; }
    std::string PeerFingerprint() const override;

    // The chain check's first certificate, the server's own, for a handshake that then fails.
    void NoteCertificate(X509* certificate) {
        // The verify callback can run several times in one handshake; the digest is computed just
        // for the first.
        if (m_leafFingerprint.empty()) m_leafFingerprint = Sha256Pairs(certificate);
    }

private:
    // Turns a failed SSL call's result into a step; `what` starts the reason text. It must
    // directly follow that call, because it reads the error queue and errno the call left.
    TlsStep Classify(int result, const char* what);

    SSL* m_ssl = nullptr;
    std::string m_host;
    // PeerFingerprint's fallback, filled by the verify callback and therefore only when no pin is
    // set.
    std::string m_leafFingerprint;
    std::string m_pin;  // 32 raw bytes, or empty
    // Set once the handshake is complete and any pin has matched; until then Shutdown sends
    // nothing.
    bool m_handshakeDone = false;
    bool m_shutdownSent = false;
    std::string m_reason;
};

}  // namespace

// C linkage keeps the name unmangled, since CTlsChannel::Begin looks it up by this exact string;
// default visibility keeps it exported.
extern "C" __attribute__((visibility("default"))) CTlsEngine* QuilleryNewTlsEngine() {
    return new COpenSslEngine;
}

bool COpenSslEngine::Begin(int fd, const std::string& serverHost, const std::string& pinned) {
    m_host = serverHost;
    m_pin = pinned;
    SSL_CTX* context = ClientContext();
    BIO_METHOD* method = SocketMethod();
    SSL* made = context && method ? SSL_new(context) : nullptr;
    BIO* bio = made ? BIO_new(method) : nullptr;
    // One test covers each failure above, as a null at any stage leaves bio null. Only the SSL may
    // need freeing, because it does not own a BIO yet.
    if (!bio) {
        if (made) SSL_free(made);
        m_reason = "TLS cannot be set up";
        return false;
    }
    m_ssl = made;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    // The same BIO serves both directions, and the SSL takes over its single reference, so it must
    // not be freed separately.
    SSL_set_bio(m_ssl, bio, bio);
    const bool literal = IsAddressLiteral(m_host);
    // RFC 6066 3: server name indication carries host names only.
    if (!literal) SSL_set_tlsext_host_name(m_ssl, m_host.c_str());
    if (m_pin.empty()) {
        // The verdict stays OpenSSL's; the callback only notes the server's certificate, whose
        // fingerprint a user needs to pin a server that fails the check.
        SSL_set_app_data(m_ssl, this);
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, [](int verdict, X509_STORE_CTX* store) {
            auto* session = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
            auto* engine = session ? static_cast<COpenSslEngine*>(SSL_get_app_data(session)) : nullptr;
            // get0_cert returns the certificate being verified, the server's own, whichever chain
            // member this call is about.
            if (engine) engine->NoteCertificate(X509_STORE_CTX_get0_cert(store));
            return verdict;
        });
        // A valid chain only proves who issued the certificate. This adds the check that it names
        // this server: an address is compared with its IP entries, a name with its host names.
        const bool named = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_host.c_str()) == 1
                                   : SSL_set1_host(m_ssl, m_host.c_str()) == 1;
        if (!named) {
            m_reason = "the server name cannot be checked against a certificate";
            return false;
        }
    } else {
        // The pin stands in for the chain: it is compared once the certificate is in.
        SSL_set_verify(m_ssl, SSL_VERIFY_NONE, nullptr);
    }
    return true;
}

TlsStep COpenSslEngine::Classify(int result, const char* what) {
    const int error = SSL_get_error(m_ssl, result);
    switch (error) {
    case SSL_ERROR_WANT_READ: return TlsStep::WantRead;
    case SSL_ERROR_WANT_WRITE: return TlsStep::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return TlsStep::Closed;
    default: break;
    }
    // Peeking leaves the entry queued; each step clears the queue before its next call.
    const unsigned long queued = ERR_peek_last_error();
    if (error == SSL_ERROR_SYSCALL && queued == 0) {
        // The steps set errno to 0 first, so 0 here means that no system call failed and the
        // stream simply ended. A reset or broken pipe is likewise treated as the peer having gone.
        if (errno == 0 || errno == ECONNRESET || errno == EPIPE) return TlsStep::Closed;
        m_reason = std::string(what) + " failed: network error";
        return TlsStep::Failed;
    }
    // OpenSSL 3 reports a connection closed without a close notification as an error.
    if (ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING) return TlsStep::Closed;
    const char* reason = ERR_reason_error_string(queued);
    m_reason = std::string(what) + " failed: " + (reason ? reason : "protocol error");
    return TlsStep::Failed;
}

TlsStep COpenSslEngine::Handshake() {
    // OpenSSL's error queue belongs to the thread, not the connection. A leftover entry would make
    // SSL_get_error misjudge this call, even if another connection had left it.
    ERR_clear_error();
    errno = 0;
    const int result = SSL_connect(m_ssl);
    if (result != 1) {
        const long verified = SSL_get_verify_result(m_ssl);
        const TlsStep step = Classify(result, "the TLS handshake");
        // The handshake is unfinished, not failed; calling again after the wait resumes where
        // SSL_connect stopped.
        if (step == TlsStep::WantRead || step == TlsStep::WantWrite) return step;
        // The verification result names the cause more clearly than the queued protocol error, so
        // it replaces the reason from Classify.
        if (verified != X509_V_OK) {
            m_reason = DescribeVerifyFailure(verified, m_host);
        } else if (step == TlsStep::Closed) {
            m_reason = "the server closed the connection during the TLS handshake";
        }
        // Closed becomes Failed as well, because CTlsChannel takes over a reason only for Failed.
        return TlsStep::Failed;
    }
    if (!m_pin.empty()) {
        X509* certificate = SSL_get0_peer_certificate(m_ssl);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The pin is compared as raw bytes. The explicit length matters, since a digest may
        // contain zero bytes that would end a C string early.
        if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1 ||
            std::string(reinterpret_cast<const char*>(digest), length) != m_pin) {
            m_reason = "the server's certificate does not match the pinned fingerprint (it has " +
                       PeerFingerprint() + ")";
            return TlsStep::Failed;
        }
    }
    m_handshakeDone = true;
    return TlsStep::Done;
}

TlsStep COpenSslEngine::Read(char* buffer, std::size_t size, std::size_t* count) {
    ERR_clear_error();
    errno = 0;
    std::size_t got = 0;
    // *count is set only on success, so callers must not read it after any other step.
    const int result = SSL_read_ex(m_ssl, buffer, size, &got);
    if (result == 1) {
        *count = got;
        return TlsStep::Done;
    }
    return Classify(result, "reading over TLS");
}

TlsStep COpenSslEngine::Write(const char* bytes, std::size_t length, std::size_t* count) {
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    // Either wait can come back, WantRead included, as TLS may need the peer's data before it can
    // write. The repeated call has to offer the same bytes again.
    const int result = SSL_write_ex(m_ssl, bytes, length, &written);
    if (result == 1) {
        *count = written;
        return TlsStep::Done;
    }
    return Classify(result, "writing over TLS");
}

void COpenSslEngine::Shutdown() {
    if (!m_ssl || !m_handshakeDone || m_shutdownSent) return;
    // Set before the attempt, so a notification that cannot be sent now is not tried again.
    m_shutdownSent = true;
    ERR_clear_error();
    (void)SSL_shutdown(m_ssl);
}

std::string COpenSslEngine::PeerFingerprint() const {
    // A handshake stopped by the chain check can leave no peer certificate in the session; the
    // noted fingerprint then answers. The pointer is borrowed and must not be freed.
    X509* certificate = m_ssl ? SSL_get0_peer_certificate(m_ssl) : nullptr;
    return certificate ? Sha256Pairs(certificate) : m_leafFingerprint;
}

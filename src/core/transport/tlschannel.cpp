/*
 * Forwards each TLS step to an engine that Begin obtains from a module loaded at run time, so
 * nothing here calls OpenSSL directly. Begin has to come first: without an engine the steps return
 * Failed with no new reason, Shutdown does nothing and the fingerprint is empty. The Outcome
 * overloads copy the engine's reason into m_reason on failure, which is where callers read it.
 */
#include "transport/tlschannel.h"

#include <cctype>

#include "fileio/sharedlibrary.h"
#include "transport/tlsengine.h"

bool ParseFingerprint(const std::string& text, std::string* bytes) {
    std::string digits;
    for (const char c : text) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits.push_back(c);
    }
    // 64 digits make 32 bytes, so "3F:A0:..." starts with 0x3F, 0xA0. *bytes stays untouched until
    // the whole text has passed.
    if (digits.size() != 64) return false;
    bytes->clear();
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

CTlsChannel::CTlsChannel() = default;

// Defined here because the unique_ptr needs the complete CTlsEngine to delete it, and the header
// only declares that class.
CTlsChannel::~CTlsChannel() = default;

bool CTlsChannel::Begin(int fd, const CTlsPolicy& policy) {
    std::string pin;
    if (!policy.fingerprint.empty() && !ParseFingerprint(policy.fingerprint, &pin)) {
        m_reason = "the pinned certificate fingerprint is not 64 hex digits";
        return false;
    }
    // OpenSSL is opened with the first encrypted connection, not by every run.
    static CSharedLibrary module(ModulePath("quillery-tls.so"));
    std::string error;
    auto* const make = module.Find<NewTlsEngineFunction>("QuilleryNewTlsEngine", &error);
    if (!make) {
        m_reason = "TLS cannot be set up: " + error;
        return false;
    }
    m_engine.reset(make());
    return Outcome(m_engine->Begin(fd, policy.host, pin));
}

TlsStep CTlsChannel::Handshake() {
    return m_engine ? Outcome(m_engine->Handshake()) : TlsStep::Failed;
}

TlsStep CTlsChannel::Read(char* buffer, std::size_t size, std::size_t* count) {
    return m_engine ? Outcome(m_engine->Read(buffer, size, count)) : TlsStep::Failed;
}

TlsStep CTlsChannel::Write(const char* bytes, std::size_t length, std::size_t* count) {
    return m_engine ? Outcome(m_engine->Write(bytes, length, count)) : TlsStep::Failed;
}

void CTlsChannel::Shutdown() {
    if (m_engine) m_engine->Shutdown();
}

std::string CTlsChannel::PeerFingerprint() const {
    return m_engine ? m_engine->PeerFingerprint() : std::string();
}

bool CTlsChannel::Outcome(bool done) {
    if (!done) m_reason = m_engine->Reason();
    return done;
}

TlsStep CTlsChannel::Outcome(TlsStep step) {
    // Only Failed carries a reason; waiting or a closed connection leaves the previous one in
    // place.
    if (step == TlsStep::Failed) m_reason = m_engine->Reason();
    return step;
}

/*
 * Builds the TLS context a server hands to its connections, from a certificate chain and a private
 * key on disk. The steps run in order and the first that fails ends the load with a message:
 * protocol options, a check that both files open, the certificate, then the key.
 */
#include "ServerTls.h"

#include <openssl/err.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quorvane::services::admin {
namespace {

namespace ssl = boost::asio::ssl;

// OpenSSL's own words for what went wrong last, which is more use to an
// operator than asio's generic category message.
std::string OpenSslReason(const boost::system::error_code& error) {
    // Takes the oldest queued error and drops the rest. When the queue is empty, asio's message is
    // all there is.
    const unsigned long queued = ERR_get_error();
    ERR_clear_error();
    if (queued != 0) {
        char reason[256];
        ERR_error_string_n(queued, reason, sizeof reason);
        return reason;
    }
    return error.message();
}

// OpenSSL reports a missing or unreadable file as a "system lib" failure.
Expected<void> Readable(const std::string& path) {
    if (std::ifstream file(path); !file) {
        return Failure("cannot read " + path + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace

Expected<std::shared_ptr<ssl::context>> LoadServerTls(const std::string& certificateChainFile,
                                                      const std::string& privateKeyFile) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    boost::system::error_code error;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1 | ssl::context::no_compression,
                         error);
    if (error) {
        return Failure("cannot set up TLS: " + OpenSslReason(error));
    }
    // Tried before OpenSSL sees the files, so that the message can carry the system's reason, such
    // as a missing file.
    for (const std::string& path : {certificateChainFile, privateKeyFile}) {
        if (Expected<void> readable = Readable(path); !readable) {
            return Failure(readable.error());
        }
    }
    // Errors left on this thread by earlier OpenSSL calls would otherwise be reported as the
    // reason here.
    ERR_clear_error();
    context->use_certificate_chain_file(certificateChainFile, error);
    if (error) {
        return Failure("cannot use the certificate " + certificateChainFile + ": " +
                       OpenSslReason(error));
    }
    // Comes after the certificate because OpenSSL compares the key with the one already loaded,
    // and a mismatch fails here.
    context->use_private_key_file(privateKeyFile, ssl::context::pem, error);
    if (error) {
        return Failure("cannot use the private key " + privateKeyFile + ": " +
                       OpenSslReason(error));
    }
    return context;
}

}  // namespace quorvane::services::admin

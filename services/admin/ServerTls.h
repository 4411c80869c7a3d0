#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "base/Expected.h"

namespace quorvane::services::admin {

// A server's TLS settings from a PEM certificate chain (the server's own
// certificate first) and its PEM private key, unencrypted: TLS 1.2 and
// later, no compression, OpenSSL's default ciphers.
//
// Fails, naming the file and OpenSSL's reason, when a file cannot be read
// or parsed, or the key is not the certificate's. The key's content never
// appears in a message.
Expected<std::shared_ptr<boost::asio::ssl::context>> LoadServerTls(
    const std::string& certificateChainFile, const std::string& privateKeyFile);

}  // namespace quorvane::services::admin

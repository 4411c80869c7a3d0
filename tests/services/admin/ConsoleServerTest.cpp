// The console's HTTP server on a real socket: its size limits, per path,
// bad requests, keep-alive, and the same over TLS.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <fstream>

#include "BankStore.h"
#include "Console.h"
#include "ConsoleServer.h"
#include "ServerTls.h"
#include "support/ScratchDir.h"
#include "support/ServiceThreads.h"

namespace quorvane::services::admin {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
void WriteSelfSignedCertificate(const std::filesystem::path& certificate,
                                const std::filesystem::path& key) {
    // A failed assertion in this helper returns from the helper only; the calling test carries on
    // and meets the absent files later.
    EVP_PKEY* pair = EVP_EC_gen("P-256");
    ASSERT_NE(pair, nullptr);
    X509* made = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(made), 1);
    // The certificate is valid from a minute ago until a day from now, so a handshake in the same
    // second already falls inside its period.
    X509_gmtime_adj(X509_getm_notBefore(made), -60);
    X509_gmtime_adj(X509_getm_notAfter(made), 24 * 3600);
    X509_set_pubkey(made, pair);
    X509_NAME* name = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which lets a client load this very certificate as its
    // trusted root.
    X509_set_issuer_name(made, name);
    X509_set_version(made, 2);  // extensions need version 3
    // A check for an IP address looks at the address entries of the subject alternative name, not
    // at the common name, so without this extension the client's host check would fail.
    X509_EXTENSION* address = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name,
                                                  const_cast<char*>("IP:127.0.0.1"));
    // X509_add_ext stores a copy, so the extension made above is still owned here and is freed
    // next.
    X509_add_ext(made, address, -1);
    X509_EXTENSION_free(address);
    // Signing comes last because the signature covers every field set before it. X509_sign returns
    // the signature's size, or 0 when it fails.
    ASSERT_GT(X509_sign(made, pair, EVP_sha256()), 0);
    FILE* out = std::fopen(certificate.c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, made);
    std::fclose(out);
    out = std::fopen(key.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // With no cipher given the key is written unencrypted, so loading it needs no passphrase.
    PEM_write_PrivateKey(out, pair, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(made);
    EVP_PKEY_free(pair);
}

// Runs a console on a scratch bank behind a real listening socket. Each test starts with plain
// HTTP; a test that wants TLS calls Serve again with a context, which replaces the server and
// everything under it.
class ConsoleServerTest : public ::testing::Test {
  protected:
    void SetUp() override { Serve(nullptr); }
    // Handlers run on these threads and use the server, console and store, so the threads stop
    // before any of those members is destroyed.
    void TearDown() override { threads_.Stop(); }

    void Serve(std::shared_ptr<asio::ssl::context> tls) {
        threads_.Stop();
        // The old server was built on the old console, so it goes before the console and store are
        // replaced.
        server_.reset();
        Expected<std::unique_ptr<BankStore>> opened =
            OpenBankStore((scratch_ / "bank.sqlite").string(), BankAccess::Create);
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::move(*opened);
        ConsoleOptions options;
        // Read before `tls` is moved into the server options below; after the move the pointer
        // would be null and the cookies would lose their Secure mark.
        options.secure = tls != nullptr;
        console_ = std::make_unique<Console>(*store_, options);
        // Port 0 lets the system pick a free port, which the clients then ask for through Port().
        // A second Serve may therefore listen on another port.
        server_ = std::make_unique<ConsoleServer>(
            threads_.io, *console_,
            ConsoleServerOptions{"127.0.0.1", 0, [](const std::string&) {}, std::move(tls)});
        // A stopped io_context returns from run() at once until it is restarted, so without this
        // the threads started next would have nothing to serve.
        threads_.io.restart();
        threads_.Start();
    }

    // Sends `request` whole on a new connection and reads until the server
    // closes it (or 10 s pass): every response it gave.
    std::string Exchange(const std::string& request) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server_->Port()});
        boost::system::error_code error;
        // The result of the write is not checked: the server may refuse a request from its head
        // and close while the body is still being sent, and the response is what counts.
        asio::write(socket, asio::buffer(request), error);
        std::string received;
        char chunk[4096];
        socket.non_blocking(false);
        timeval wait{10, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        for (;;) {
            // The end of the stream arrives as an error too. Whatever was received before it is
            // returned, possibly an empty string.
            const std::size_t size = socket.read_some(asio::buffer(chunk), error);
            if (error) {
                break;
            }
            received.append(chunk, size);
        }
        return received;
    }

    // The same over TLS, the server's certificate checked against
    // `trusted`: every response, or the reason the handshake failed.
    std::string ExchangeOverTls(const std::string& request, const std::filesystem::path& trusted) {
        asio::io_context io;
        asio::ssl::context client(asio::ssl::context::tls_client);
        // Only this file is loaded as a trust root, so the handshake succeeds for a server whose
        // certificate leads to it and for no other.
        client.load_verify_file(trusted.string());
        client.set_verify_mode(asio::ssl::verify_peer);
        asio::ssl::stream<tcp::socket> stream(io, client);
        stream.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
        stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), server_->Port()});
        boost::system::error_code error;
        stream.handshake(asio::ssl::stream_base::client, error);
        if (error) {
            // Returned as text, not thrown: it cannot match an expected status line, so a
            // comparison fails.
            return "handshake failed: " + error.message();
        }
        asio::write(stream, asio::buffer(request), error);
        std::string received;
        char chunk[4096];
        for (;;) {
            const std::size_t size = stream.read_some(asio::buffer(chunk), error);
            if (error) {
                break;
            }
            received.append(chunk, size);
        }
        return received;
    }

    // The body is `bodySize` letters and agrees with Content-Length. "Connection: close" makes the
    // server end the connection, which is what ends the reading in both exchange methods.
    static std::string Post(const std::string& target, std::size_t bodySize,
                            const std::string& type = "application/x-www-form-urlencoded") {
        return "POST " + target +
               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
               std::string(bodySize, 'a');
    }

    // Members are destroyed from the last to the first: the server before the threads' io_context
    // and the console it uses, the console before its store, the store before the directory with
    // its file.
    test::ScratchDir scratch_;
    std::unique_ptr<BankStore> store_;
    std::unique_ptr<Console> console_;
    test::ServiceThreads threads_;
    std::unique_ptr<ConsoleServer> server_;
};

TEST_F(ConsoleServerTest, BodiesAreLimitedByPath) {
    // Twelve characters are the protocol, a space and the three digits of the status, so the rest
    // of the response does not matter here.
    EXPECT_EQ(Exchange(Post("/bank/add", Console::kMaxBodyBytes + 1)).substr(0, 12),
              "HTTP/1.1 413");
    // The same size to the import reaches the console, which wants a session.
    EXPECT_EQ(
        Exchange(Post("/import", Console::kMaxBodyBytes + 1, "multipart/form-data; boundary=b"))
            .substr(0, 12),
        "HTTP/1.1 400")
        << "read whole, then refused as a malformed upload";
    EXPECT_EQ(Exchange("GET /login HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(20000, 'c') +
                       "\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.1 413")
        << "a head over 16 KB";
}

TEST_F(ConsoleServerTest, ABadRequestIsRefusedAndAConnectionServesSeveral) {
    EXPECT_EQ(Exchange("NOT HTTP AT ALL\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    // Both requests go out in one write. The first keeps the connection open, as HTTP/1.1 does by
    // default; the second asks to close it, so the exchange ends.
    const std::string two = Exchange(
        "GET /login HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /static/console.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(two.find("HTTP/1.1 200"), 0U);
    // The search starts at 12, just past the first status line, so only a second response can
    // satisfy it.
    EXPECT_NE(two.find("HTTP/1.1 200", 12), std::string::npos) << two.substr(0, 200);
    EXPECT_NE(two.find("text/css"), std::string::npos);
}

TEST_F(ConsoleServerTest, ServesTlsWithSecureCookiesAndTheSameLimits) {
    const std::filesystem::path certificate = scratch_ / "console.crt";
    const std::filesystem::path key = scratch_ / "console.key";
    WriteSelfSignedCertificate(certificate, key);
    Expected<std::shared_ptr<asio::ssl::context>> tls =
        LoadServerTls(certificate.string(), key.string());
    ASSERT_TRUE(tls) << tls.error();
    Serve(*tls);

    // The server's own certificate serves as the trusted root, being self-signed.
    const std::string signIn =
        ExchangeOverTls("GET /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", certificate);
    EXPECT_EQ(signIn.substr(0, 12), "HTTP/1.1 200") << signIn.substr(0, 200);
    EXPECT_NE(signIn.find("; Secure"), std::string::npos) << "the sign-in cookie";
    // Refused after the head, then closed with TLS's closing alert.
    EXPECT_EQ(
        ExchangeOverTls(Post("/bank/add", Console::kMaxBodyBytes + 1), certificate).substr(0, 12),
        "HTTP/1.1 413");
    EXPECT_EQ(Exchange("GET /login HTTP/1.1\r\nHost: x\r\n\r\n").find("HTTP/"), std::string::npos)
        << "plain HTTP on the TLS port";
}

TEST(ServerTls, RefusesFilesItCannotUseAndNamesThem) {
    test::ScratchDir scratch;
    WriteSelfSignedCertificate(scratch / "a.crt", scratch / "a.key");
    WriteSelfSignedCertificate(scratch / "b.crt", scratch / "b.key");
    {
        // The inner scope closes the stream, so the junk is on disk before it is loaded.
        std::ofstream junk(scratch / "junk.pem");
        junk << "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    }
    // The third column is the file the error must name. In the last row both files are sound by
    // themselves and only fail as a pair, and there the key is named.
    const struct {
        std::string certificate, key, named;
    } cases[] = {
        {"missing.crt", "a.key", "missing.crt"},
        {"junk.pem", "a.key", "junk.pem"},
        {"a.crt", "missing.key", "missing.key"},
        {"a.crt", "a.crt", "a.crt"},  // a certificate is no key
        {"a.crt", "b.key", "b.key"},  // another certificate's key
    };
    for (const auto& refused : cases) {
        const Expected<std::shared_ptr<asio::ssl::context>> tls = LoadServerTls(
            (scratch / refused.certificate).string(), (scratch / refused.key).string());
        ASSERT_FALSE(tls) << refused.certificate << " " << refused.key;
        EXPECT_NE(tls.error().find(refused.named), std::string::npos) << tls.error();
        // The error may name a key file but must not quote the PEM text in it.
        EXPECT_EQ(tls.error().find("PRIVATE KEY-----"), std::string::npos);
    }
    // The same two files as in the refused rows load once they are paired with each other.
    EXPECT_TRUE(LoadServerTls((scratch / "a.crt").string(), (scratch / "a.key").string()));
}

}  // namespace
}  // namespace quorvane::services::admin

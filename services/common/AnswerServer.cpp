/*
 * Serves answer requests over TCP and, when a path is set, over a Unix-domain socket as well. Both
 * accept loops pass their sockets to Serve, which starts a session that lives on through its own
 * pending reads and writes. A session feeds what it reads to its AnswerConnection, queues the
 * replies and reports the bytes it holds to the budget shared by all sessions, which may have it
 * closed. Sessions refer to the server's options, budget and counters, so the server must outlive
 * them. Drain closes the listeners and then polls the budget until nothing is held or time is up.
 */
#include "AnswerServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "AnswerConnection.h"

namespace quorvane::services {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Local = asio::local::stream_protocol;
// A session serves a connection the same way whether it came over TCP or a
// Unix-domain socket.
using AnyStreamSocket = asio::generic::stream_protocol::socket;

// Replies waiting to be written past this stop the reading until they drain:
// a client that sends without reading cannot make the service hold its replies.
constexpr std::size_t kMaxPendingReplyBytes = 4 * 1024 * 1024;

// One client connection, with at most one read and one write under way at a time. Its completion
// handlers run on the strand that the accept loop gave the socket, one after another, which is why
// the fields carry no lock.
class AnswerSession : public std::enable_shared_from_this<AnswerSession> {
  public:
    AnswerSession(AnyStreamSocket socket, const LiveBank& bank, const AnswerServerOptions& options,
                  ConnectionBudget& budget, ServedRequests& served)
        : socket_(std::move(socket)),
          idleTimer_(socket_.get_executor()),
          options_(options),
          budget_(budget),
          connection_(bank, options.cipherKey, options.maxFrameBytes, &served) {}

    // Takes a slot in the budget and starts reading; without a free slot the
    // connection is refused at once.
    void Start() {
        // The callback posts to this session's executor, so that the closing takes its turn among
        // the session's handlers whatever thread the budget calls from. The weak pointer keeps the
        // budget from prolonging the session's life.
        slot_ = budget_.Admit([weak = weak_from_this(), executor = socket_.get_executor()] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock()) {
                    self->Close();
                }
            });
        });
        if (!slot_) {
            Close();
            return;
        }
        lastActivity_ = std::chrono::steady_clock::now();
        WaitForIdle(options_.idleTimeout);
        Read();
    }

  private:
    void Read() {
        // Tells OnWritten that a read is pending, so that it does not start a second one into the
        // same buffer.
        reading_ = true;
        socket_.async_read_some(
            asio::buffer(readBuffer_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
                self->OnRead(error, size);
            });
    }

    void OnRead(boost::system::error_code error, std::size_t size) {
        reading_ = false;
        // A read that completed just before Close arrives here without an error, hence the check
        // of closed_.
        if (error || closed_) {
            Close();
            return;
        }
        lastActivity_ = std::chrono::steady_clock::now();
        replies_.clear();
        // Replies that this last Feed appended are not sent.
        if (!connection_.Feed(std::string_view(readBuffer_.data(), size), replies_)) {
            Close();
            return;
        }
        for (std::string& reply : replies_) {
            // Counted before the move, which leaves `reply` without its text.
            pendingBytes_ += reply.size();
            writes_.push_back(std::move(reply));
            // Only a reply that finds the queue empty starts a write; for the others OnWritten
            // carries on. The buffer being written stays valid because push_back on a deque does
            // not move the elements already there.
            if (writes_.size() == 1) {
                Write();
            }
        }
        if (!UpdateHolding()) {
            return;
        }
        // Past the limit no read is started, and OnWritten takes the reading up again. Exactly
        // 4194304 pending bytes still allow a read, one more does not.
        if (pendingBytes_ <= kMaxPendingReplyBytes) {
            Read();
        }
    }

    void Write() {
        asio::async_write(socket_, asio::buffer(writes_.front()),
                          [self = shared_from_this()](boost::system::error_code error,
                                                      std::size_t) { self->OnWritten(error); });
    }

    void OnWritten(boost::system::error_code error) {
        if (error) {
            Close();
            return;
        }
        pendingBytes_ -= writes_.front().size();
        writes_.pop_front();
        if (!writes_.empty()) {
            Write();
        }
        // Checked before UpdateHolding because Close has already given the slot back, and a write
        // that completed just before it still ends up here.
        if (closed_ || !UpdateHolding()) {
            return;
        }
        if (!reading_ && pendingBytes_ <= kMaxPendingReplyBytes) {
            Read();
        }
    }

    // Tells the budget what this connection holds; false when the budget has
    // closed it to make room.
    bool UpdateHolding() {
        // The slot is always set here: Start begins no read without one, and writes follow only
        // from reads. Held are the unfinished request and the unsent replies together.
        if (budget_.Hold(*slot_, connection_.HeldBytes() + pendingBytes_)) {
            return true;
        }
        Close();
        return false;
    }

    // One timer wait per idle period, not per read: when it fires early it
    // waits again for the rest of the period since the last activity.
    void WaitForIdle(std::chrono::steady_clock::duration wait) {
        idleTimer_.expires_after(wait);
        idleTimer_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            // A weak pointer, so that a waiting timer does not keep a finished session in memory
            // until it fires.
            auto self = weak.lock();
            if (!self || error || self->closed_) {
                return;
            }
            // With a timeout of 60 s and the last read at 45 s, the timer fires at 60 s, finds 15
            // s idle and waits another 45 s, until 105 s.
            const auto idleFor = std::chrono::steady_clock::now() - self->lastActivity_;
            if (idleFor >= self->options_.idleTimeout) {
                self->Close();
            } else {
                self->WaitForIdle(self->options_.idleTimeout - idleFor);
            }
        });
    }

    // Ends the connection and gives back its slot and memory at once; replies
    // still being written are dropped with it.
    void Close() {
        // Closing the socket makes the pending read and write fail, and their handlers call Close
        // again. This check lets the slot be given back only once.
        if (closed_) {
            return;
        }
        closed_ = true;
        idleTimer_.cancel();
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        connection_.Release();
        // Empty when the budget refused the connection in Start; there is nothing to give back
        // then.
        if (slot_) {
            budget_.Leave(*slot_);
        }
    }

    // Must stay declared ahead of idleTimer_, which is built from its executor.
    AnyStreamSocket socket_;
    asio::steady_timer idleTimer_;
    const AnswerServerOptions& options_;
    ConnectionBudget& budget_;
    std::optional<ConnectionBudget::Id> slot_;
    AnswerConnection connection_;
    std::array<char, 16384> readBuffer_{};
    std::vector<std::string> replies_;
    std::deque<std::string> writes_;
    std::size_t pendingBytes_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
    bool reading_ = false;
    bool closed_ = false;
};

// Opens a listening Unix-domain socket at `path`, taking over a socket file
// that nobody listens on any more (its server died without removing it).
Local::acceptor ListenAt(asio::io_context& io, const std::string& path) {
    using Error = AnswerServer::SocketPathError;
    try {
        struct stat found {};
        // lstat does not follow links, so a symbolic link at the path counts as a foreign file and
        // is refused, even if it leads to a socket.
        if (::lstat(path.c_str(), &found) == 0) {
            if (!S_ISSOCK(found.st_mode)) {
                throw Error(make_error_code(boost::system::errc::file_exists), path);
            }
            Local::socket probe(io);
            boost::system::error_code refused;
            probe.connect(Local::endpoint(path), refused);
            // Only a refused connect shows that nobody listens. A connect that succeeds means a
            // live server and becomes address_in_use; any other error is passed on, and the file
            // stays in both cases.
            if (refused != asio::error::connection_refused) {
                throw Error(refused ? refused : make_error_code(asio::error::address_in_use), path);
            }
            ::unlink(path.c_str());
        }
        return Local::acceptor(io, Local::endpoint(path));
    } catch (const Error&) {
        // Already carries the path, so it goes on unchanged.
        throw;
    } catch (const boost::system::system_error& failure) {
        throw Error(failure.code(), path);
    }
}

}  // namespace

// Members are initialised in the order of their declaration, whatever the order here. The budget,
// the acceptor and the loop read options_, the loop takes acceptor_, and port_ asks the acceptor
// for its endpoint, so the declarations must keep those dependencies in order.
AnswerServer::AnswerServer(boost::asio::io_context& io, const LiveBank& bank,
                           AnswerServerOptions options)
    : bank_(bank),
      options_(std::move(options)),
      budget_(options_.maxConnections, options_.maxBufferedBytes),
      acceptor_(io, tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port)),
      accepting_(io, acceptor_, ReportOrStandardError(options_.report, "answer-service"),
                 [this](tcp::socket socket) {
                     boost::system::error_code ignored;
                     // Sends small replies without waiting to gather more data. If the option
                     // cannot be set, the connection is served all the same.
                     socket.set_option(tcp::no_delay(true), ignored);
                     Serve(AnyStreamSocket(std::move(socket)));
                 }),
      drainTimer_(io),
      port_(acceptor_.local_endpoint().port()) {
    if (!options_.socketPath.empty()) {
        localAcceptor_.emplace(ListenAt(io, options_.socketPath));
        localAccepting_.emplace(
            io, *localAcceptor_, ReportOrStandardError(options_.report, "answer-service"),
            [this](Local::socket socket) { Serve(AnyStreamSocket(std::move(socket))); });
        localAccepting_->Start();
    }
    // Started last: if opening the socket path throws, no accept that refers to this server is
    // pending yet.
    accepting_.Start();
}

void AnswerServer::Serve(AnyStreamSocket socket) {
    std::make_shared<AnswerSession>(std::move(socket), bank_, options_, budget_, served_)->Start();
}

AnswerServer::~AnswerServer() {
    // Set only once ListenAt has succeeded, so a server without a local socket removes no file.
    if (localAcceptor_) {
        ::unlink(options_.socketPath.c_str());
    }
}

// Read from the acceptor at construction, so it gives the real port when port 0 was asked for and
// still works after Stop has closed the acceptor.
unsigned short AnswerServer::Port() const {
    return port_;
}

// Closing the acceptors ends their pending accepts and with them the loops. Sessions already
// running are not touched.
void AnswerServer::Stop() {
    listening_.store(false);
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    if (localAcceptor_) {
        localAcceptor_->close(ignored);
    }
}

// Returns at once; the closing and the waiting happen on the timer's executor, and `longest`
// counts from when the posted work runs. `drained` is called there too.
void AnswerServer::Drain(std::chrono::milliseconds longest, std::function<void()> drained) {
    asio::post(drainTimer_.get_executor(), [this, longest, drained = std::move(drained)] {
        Stop();
        WaitForDrain(std::chrono::steady_clock::now() + longest, drained);
    });
}

// Held bytes are what requests in hand hold, and their handlers report every
// change, so a short poll sees the last one go.
void AnswerServer::WaitForDrain(std::chrono::steady_clock::time_point giveUp,
                                std::function<void()> drained) {
    // The callback is not told which of the two ended the wait. With `longest` at 50 ms and bytes
    // still held, the checks fall at about 0, 20, 40 and 60 ms, and the last one calls it.
    if (budget_.BufferedBytes() == 0 || std::chrono::steady_clock::now() >= giveUp) {
        drained();
        return;
    }
    drainTimer_.expires_after(std::chrono::milliseconds(20));
    drainTimer_.async_wait(
        [this, giveUp, drained = std::move(drained)](boost::system::error_code error) {
            // A cancelled wait ends the polling without calling `drained`.
            if (!error) {
                WaitForDrain(giveUp, drained);
            }
        });
}

std::uint64_t AnswerServer::AcceptFailures() const {
    return accepting_.Failures() + (localAccepting_ ? localAccepting_->Failures() : 0);
}

// The values are read one after another while sessions go on, so a page is not a snapshot of a
// single moment.
void AnswerServer::WriteMetrics(MetricsText& page) const {
    served_.Write(page);
    page.Gauge("answer_connections_open", "Client connections open now.",
               static_cast<double>(budget_.Connections()));
    page.Labelled("counter", "answer_connections_closed_by_budget_total",
                  "Connections refused on arrival for want of a slot, and closed to make room "
                  "in the buffer budget.",
                  "reason",
                  {{"refused", static_cast<double>(budget_.Refused())},
                   {"evicted", static_cast<double>(budget_.Evicted())}});
    page.Counter("answer_accept_failures_total",
                 "Accepts that failed for want of descriptors or buffers.",
                 static_cast<double>(AcceptFailures()));
    page.Gauge("answer_buffered_bytes", "Bytes held for unfinished requests and unsent replies.",
               static_cast<double>(budget_.BufferedBytes()));
    page.Gauge("answer_buffered_bytes_budget", "The most those bytes may reach.",
               static_cast<double>(budget_.MaxBufferedBytes()));
}

}  // namespace quorvane::services

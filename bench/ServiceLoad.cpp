// Load and abuse runs against the real answer-service program.
//
//   quorvane_service_load --service PATH [--clients N] [--seconds S] [--questions N]
//                         [--bank-size N] [--rate R] [--abuse] [--service-threads N]
//                         [--hoarders N] [--service-budget-mb N] [--similar T|off]
//
// Builds a bank of --bank-size question/answer pairs, starts the service on
// it, then drives --clients connections in a closed loop for --seconds: each
// sends a request of --questions questions (nine in ten known to the bank, the
// tenth looked up as a near match at --similar),
// waits for the reply and checks it byte for byte against the reply worked
// out beforehand. Without --rate every client sends again as soon as its
// reply is in (the service runs saturated); with --rate the clients together
// offer R requests per second, each on a fixed schedule, and a latency counts
// from the scheduled moment, so a late send is not hidden. With --abuse, misbehaving connections
// run alongside: random bytes, lying lengths, half frames left hanging, clients that send without
// reading, and connections that never speak. With --hoarders, that many connections each send
// all but the last chunk of a frame just under the 1 MiB cap and then wait, opening again
// whenever the service closes them: the service's memory must stay within its budget for
// buffered bytes (--service-budget-mb, else its default) plus its memory at the start and
// 64 MiB. Reports requests per second, latency percentiles, the
// service's memory over the run and every wrong or missing reply; exits 1 when any reply was wrong
// or the service died.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/program_options.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "AnswerIndex.h"
#include "BankStore.h"
#include "BuildSettings.h"
#include "SampleQuestions.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "answer/MessageFrame.h"
#include "text/GbkCodec.h"

namespace asio = boost::asio;
namespace po = boost::program_options;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace quorvane;

namespace {

const std::string kKey(settings::kCipherKey);

// The n-th question of a rules exam's kind (SampleQuestions.h), the same
// for the same n.
std::string Question(int n) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(n));
    return bench::MakeQuestion(random);
}

std::string Answer(int n) {
    return text::Utf8ToGbk(n % 2 ? "A、符合要求" : "B、不符合要求");
}

struct Exchange {
    std::string requestWire;      // framed, enciphered
    std::string expectedPayload;  // enciphered reply payload
};

std::vector<Exchange> MakeExchanges(const services::AnswerIndex& index, int bankSize, int questions,
                                    int variants) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> known(0, bankSize - 1);
    std::vector<Exchange> exchanges;
    for (int v = 0; v < variants; ++v) {
        std::string request = "123456\r\n";
        for (int q = 0; q < questions; ++q) {
            // Every tenth question is not in the bank: half of them a bank
            // question reworded a little (answered near), half new ones.
            if (q % 10 != 9) {
                request += Question(known(random));
            } else if (q % 20 == 9) {
                request += bench::Perturb(Question(known(random)), random);
            } else {
                request += Question(bankSize + v * questions + q);
            }
            request += "\r\n";
        }
        exchanges.push_back({answer::EncodeMessage("0011", answer::EncipherText(request, kKey)),
                             answer::EncipherText(index.Reply(request), kKey)});
    }
    return exchanges;
}

struct Results {
    Clock::time_point measureFrom;  // latencies before it are the warm-up's
    std::vector<double> latenciesMs;
    long correct = 0;
    long wrong = 0;
    long lostConnections = 0;
};

// One well-behaved client: request, reply, check, again.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
  public:
    LoadClient(asio::io_context& io, const std::vector<Exchange>& exchanges, Results& results,
               const bool& running, std::size_t first, Clock::duration interval,
               Clock::duration startOffset)
        : socket_(io),
          pacer_(io),
          exchanges_(exchanges),
          results_(results),
          running_(running),
          next_(first),
          interval_(interval),
          startOffset_(startOffset) {}

    void Start(const tcp::endpoint& service) {
        socket_.async_connect(service,
                              [self = shared_from_this()](boost::system::error_code error) {
                                  if (error) {
                                      ++self->results_.lostConnections;
                                      return;
                                  }
                                  self->socket_.set_option(tcp::no_delay(true));
                                  // Paced clients spread their schedules evenly over one interval.
                                  self->scheduled_ = Clock::now() + self->startOffset_;
                                  self->SendWhenDue();
                              });
    }

  private:
    // Paced clients send at their scheduled moments; others at once.
    void SendWhenDue() {
        if (interval_ == Clock::duration::zero()) {
            Send();
            return;
        }
        pacer_.expires_at(scheduled_);
        pacer_.async_wait([self = shared_from_this()](boost::system::error_code) { self->Send(); });
    }

    void Send() {
        if (!running_) {
            return;
        }
        current_ = next_++ % exchanges_.size();
        sentAt_ = interval_ == Clock::duration::zero() ? Clock::now() : scheduled_;
        scheduled_ += interval_;
        asio::async_write(
            socket_, asio::buffer(exchanges_[current_].requestWire),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error) {
                    ++self->results_.lostConnections;
                    return;
                }
                self->Read();
            });
    }

    void Read() {
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                           boost::system::error_code error,
                                                           std::size_t size) {
            if (error) {
                ++self->results_.lostConnections;
                return;
            }
            self->entries_.clear();
            self->reassembler_.Feed(std::string_view(self->buffer_.data(), size), self->entries_);
            if (self->entries_.empty()) {
                self->Read();
                return;
            }
            if (self->sentAt_ >= self->results_.measureFrom) {
                self->results_.latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - self->sentAt_)
                        .count());
            }
            const bool right =
                self->entries_.size() == 1 &&
                self->entries_[0].payload == self->exchanges_[self->current_].expectedPayload;
            ++(right ? self->results_.correct : self->results_.wrong);
            self->SendWhenDue();
        });
    }

    tcp::socket socket_;
    asio::steady_timer pacer_;
    const std::vector<Exchange>& exchanges_;
    Results& results_;
    const bool& running_;
    std::size_t next_;
    const Clock::duration interval_;
    const Clock::duration startOffset_;
    std::size_t current_ = 0;
    Clock::time_point scheduled_;
    Clock::time_point sentAt_;
    std::array<char, 65536> buffer_{};
    answer::ChunkReassembler reassembler_;
    std::vector<answer::ReceivedEntry> entries_;
};

// Misbehaving connections, opened again and again while the run lasts.
class Abuser {
  public:
    Abuser(asio::io_context& io, tcp::endpoint service, const std::vector<Exchange>& exchanges,
           const bool& running)
        : io_(io), service_(service), exchanges_(exchanges), running_(running) {}

    void Start() {
        for (int kind = 0; kind < 5; ++kind) {
            Launch(kind);
        }
    }
    long launched = 0;

  private:
    void Launch(int kind) {
        if (!running_) {
            return;
        }
        ++launched;
        auto socket = std::make_shared<tcp::socket>(io_);
        socket->async_connect(service_, [this, socket, kind](boost::system::error_code error) {
            if (error) {
                Again(kind, socket);
                return;
            }
            auto bytes = std::make_shared<std::string>(Bytes(kind));
            asio::async_write(*socket, asio::buffer(*bytes),
                              [this, socket, kind, bytes](boost::system::error_code, std::size_t) {
                                  // Kinds 2 to 4 then leave the connection hanging for a while:
                                  // a half frame, a sender that never reads, a silent peer.
                                  Again(kind, socket);
                              });
        });
    }

    void Again(int kind, std::shared_ptr<tcp::socket> socket) {
        auto timer = std::make_shared<asio::steady_timer>(
            io_, std::chrono::milliseconds(kind >= 2 ? 300 : 20));
        timer->async_wait([this, kind, socket, timer](boost::system::error_code) {
            boost::system::error_code ignored;
            socket->close(ignored);
            Launch(kind);
        });
    }

    std::string Bytes(int kind) {
        switch (kind) {
            case 0: {  // random bytes
                std::string noise(4096, '\0');
                for (char& c : noise) {
                    c = static_cast<char>(random_());
                }
                return noise;
            }
            case 1: {  // a chunk that announces a 1 GiB frame
                std::string header = "EMSG0011";
                for (std::uint32_t value : {0x40000000U, 0U, 8192U}) {
                    for (int i = 0; i < 4; ++i) {
                        header += static_cast<char>((value >> (8 * i)) & 0xFF);
                    }
                }
                return header + std::string(8192, 'L');
            }
            case 2:  // half a request, then silence
                return exchanges_[0].requestWire.substr(0, exchanges_[0].requestWire.size() / 2);
            case 3: {  // many requests, replies never read
                std::string flood;
                for (int i = 0; i < 200; ++i) {
                    flood +=
                        exchanges_[static_cast<std::size_t>(i) % exchanges_.size()].requestWire;
                }
                return flood;
            }
            default:  // connects and says nothing
                return {};
        }
    }

    asio::io_context& io_;
    tcp::endpoint service_;
    const std::vector<Exchange>& exchanges_;
    const bool& running_;
    std::mt19937 random_{7};
};

// Connections that each hold a nearly complete 1 MiB frame for as long as the
// service lets them, and come back when it closes them.
class Hoarder : public std::enable_shared_from_this<Hoarder> {
  public:
    Hoarder(asio::io_context& io, tcp::endpoint service, const std::string& almostAFrame,
            const bool& running, long& closedByService)
        : io_(io),
          service_(service),
          bytes_(almostAFrame),
          running_(running),
          closedByService_(closedByService),
          socket_(io) {}

    void Start() {
        if (!running_) {
            return;
        }
        socket_ = tcp::socket(io_);
        socket_.async_connect(
            service_, [self = shared_from_this()](boost::system::error_code error) {
                if (error) {
                    self->Retry();
                    return;
                }
                asio::async_write(self->socket_, asio::buffer(self->bytes_),
                                  [self](boost::system::error_code, std::size_t) { self->Hold(); });
            });
    }

  private:
    void Hold() {
        socket_.async_read_some(
            asio::buffer(sink_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (!error) {
                    self->Hold();
                    return;
                }
                ++self->closedByService_;
                self->Start();
            });
    }

    void Retry() {
        auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
        timer->async_wait(
            [self = shared_from_this(), timer](boost::system::error_code) { self->Start(); });
    }

    asio::io_context& io_;
    tcp::endpoint service_;
    const std::string& bytes_;
    const bool& running_;
    long& closedByService_;
    tcp::socket socket_;
    std::array<char, 256> sink_{};
};

long ReadStatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

bool Alive(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    po::options_description described("options");
    described.add_options()("service", po::value<std::string>()->required(),
                            "path of the answer-service program")(
        "clients", po::value<int>()->default_value(100))(
        "seconds", po::value<double>()->default_value(10))("questions",
                                                           po::value<int>()->default_value(100))(
        "bank-size", po::value<int>()->default_value(100000))("service-threads",
                                                              po::value<int>()->default_value(2))(
        "rate", po::value<double>()->default_value(0),
        "requests per second offered by all clients together; 0: as fast as replies come")(
        "abuse", po::bool_switch())("hoarders", po::value<int>()->default_value(0))(
        "service-budget-mb", po::value<long>()->default_value(0),
        "the service's --max-buffered-bytes in MiB; 0: its default")(
        "similar", po::value<std::string>()->default_value("0.90"),
        "the service's --similar: near matches for the questions the bank lacks, or off");
    po::variables_map options;
    try {
        po::store(po::parse_command_line(argc, argv, described), options);
        po::notify(options);
    } catch (const po::error& failure) {
        std::cerr << failure.what() << "\n" << described;
        return 2;
    }
    const int bankSize = options["bank-size"].as<int>();
    const int questions = options["questions"].as<int>();

    // The bank, and the replies worked out beforehand from the same entries.
    const auto directory =
        std::filesystem::temp_directory_path() / ("quorvane-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string bankPath = (directory / "bank.sqlite").string();
    std::vector<services::BankEntry> entries;
    for (int n = 0; n < bankSize; ++n) {
        entries.push_back({Question(n), Answer(n)});
    }
    if (const quorvane::Expected<void> built =
            services::OpenBankStore(bankPath, services::BankAccess::Create)
                .and_then([&entries](std::unique_ptr<services::BankStore>&& bank) {
                    return bank->Add(entries);
                });
        !built) {
        std::cerr << "cannot build the bank: " << built.error() << "\n";
        return 2;
    }
    const std::string similar = options["similar"].as<std::string>();
    const services::AnswerIndex index(
        entries, similar == "off" ? std::nullopt : std::optional<double>(std::stod(similar)));
    const std::vector<Exchange> exchanges = MakeExchanges(index, bankSize, questions, 64);
    std::cout << "bank: " << bankSize << " pairs; request " << exchanges[0].requestWire.size()
              << " bytes on the wire, reply payload " << exchanges[0].expectedPayload.size()
              << " bytes\n";

    const long budgetMb = options["service-budget-mb"].as<long>();
    constexpr long kDefaultBudgetMb = 256;  // the service's own default
    const unsigned short port = 21000 + static_cast<unsigned short>(::getpid() % 20000);
    const pid_t service = ::fork();
    if (service == 0) {
        const std::string portText = std::to_string(port);
        const std::string threads = std::to_string(options["service-threads"].as<int>());
        std::vector<std::string> arguments = {"answer-service", "serve",  "--bank",    bankPath,
                                              "--port",         portText, "--threads", threads,
                                              "--idle-seconds", "2",      "--similar", similar};
        if (budgetMb > 0) {
            arguments.insert(arguments.end(),
                             {"--max-buffered-bytes", std::to_string(budgetMb * 1024 * 1024)});
        }
        std::vector<char*> serviceArgv;
        for (std::string& argument : arguments) {
            serviceArgv.push_back(argument.data());
        }
        serviceArgv.push_back(nullptr);
        ::execv(options["service"].as<std::string>().c_str(), serviceArgv.data());
        ::_exit(127);
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    {
        asio::io_context probe;
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            tcp::socket socket(probe);
            boost::system::error_code connectError;
            socket.connect(endpoint, connectError);
            up = !connectError;
            if (!up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!up) {
            std::cerr << "the service did not start\n";
            ::kill(service, SIGTERM);
            return 2;
        }
    }
    const long startRssKb = ReadStatusKb(service, "VmRSS");

    asio::io_context io;
    bool running = true;
    Results results;
    results.measureFrom = Clock::now() + std::chrono::seconds(1);
    const int clients = options["clients"].as<int>();
    const double rate = options["rate"].as<double>();
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(clients / rate))
                                   : Clock::duration::zero();
    for (int c = 0; c < clients; ++c) {
        std::make_shared<LoadClient>(io, exchanges, results, running, static_cast<std::size_t>(c),
                                     interval, interval * c / clients)
            ->Start(endpoint);
    }
    Abuser abuser(io, endpoint, exchanges, running);
    if (options["abuse"].as<bool>()) {
        abuser.Start();
    }

    // Just under the cap: every chunk but the last.
    const int hoarders = options["hoarders"].as<int>();
    const std::string almostAFrame = [] {
        const std::string frame = answer::EncodeMessage("0011", std::string(1024 * 1024 - 64, 'h'));
        return frame.substr(0, frame.size() - 100);
    }();
    long hoardersClosed = 0;
    for (int h = 0; h < hoarders; ++h) {
        std::make_shared<Hoarder>(io, endpoint, almostAFrame, running, hoardersClosed)->Start();
    }

    std::vector<long> rssSamplesKb;
    asio::steady_timer sampler(io);
    std::function<void()> sample = [&] {
        rssSamplesKb.push_back(ReadStatusKb(service, "VmRSS"));
        sampler.expires_after(std::chrono::milliseconds(500));
        sampler.async_wait([&](boost::system::error_code waitError) {
            if (!waitError && running) {
                sample();
            }
        });
    };
    sample();
    asio::steady_timer stop(
        io, std::chrono::milliseconds(static_cast<long>(options["seconds"].as<double>() * 1000)));
    const auto started = Clock::now();
    stop.async_wait([&](boost::system::error_code) {
        running = false;
        sampler.cancel();
        io.stop();
    });
    io.run();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    const bool alive = Alive(service);
    const long peakKb = ReadStatusKb(service, "VmHWM");
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    std::filesystem::remove_all(directory);

    std::vector<double>& latencies = results.latenciesMs;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[static_cast<std::size_t>(
                                       p * static_cast<double>(latencies.size() - 1))];
    };
    const auto [minRss, maxRss] = std::minmax_element(
        rssSamplesKb.begin() + std::min<std::ptrdiff_t>(2, std::ssize(rssSamplesKb)),
        rssSamplesKb.end());
    std::cout << "clients: " << clients << (options["abuse"].as<bool>() ? " (with abusers)" : "")
              << (rate > 0
                      ? ", offered rate " + std::to_string(static_cast<long>(rate)) + " per second"
                      : ", closed loop")
              << ", service threads: " << options["service-threads"].as<int>() << ", " << elapsed
              << " s\n"
              << "requests: " << results.correct + results.wrong << " ("
              << static_cast<long>(static_cast<double>(results.correct + results.wrong) / elapsed)
              << " per second); correct " << results.correct << ", wrong " << results.wrong
              << ", connections lost " << results.lostConnections << "\n"
              << "latency ms (after a 1 s warm-up, " << latencies.size() << " requests): p50 "
              << percentile(0.50) << ", p99 " << percentile(0.99) << ", max "
              << (latencies.empty() ? 0.0 : latencies.back()) << "\n"
              << "service memory kB: at start " << startRssKb << ", during the run "
              << (rssSamplesKb.size() > 2 ? *minRss : -1) << " to "
              << (rssSamplesKb.size() > 2 ? *maxRss : -1) << ", peak " << peakKb << "\n";
    if (options["abuse"].as<bool>()) {
        std::cout << "abusive connections opened: " << abuser.launched << "\n";
    }
    bool withinBudget = true;
    if (hoarders > 0) {
        const long allowedKb =
            startRssKb + ((budgetMb > 0 ? budgetMb : kDefaultBudgetMb) + 64) * 1024;
        withinBudget = peakKb <= allowedKb;
        std::cout << "hoarders: " << hoarders << ", closed by the service " << hoardersClosed
                  << " times; peak " << peakKb << " kB against at most " << allowedKb
                  << " kB (start + budget + 64 MiB)" << (withinBudget ? "" : ": OVER") << "\n";
    }
    std::cout << "service " << (alive ? "still running" : "DIED") << "\n";
    return alive && withinBudget && results.wrong == 0 && results.lostConnections == 0 &&
                   results.correct > 0
               ? 0
               : 1;
}

#pragma once

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace quorvane::bench {

// The answer-service program run as a child process for a load run, on
// 127.0.0.1 at a port of its own. The destructor stops it (SIGTERM) and
// waits for it. Not thread-safe: one thread owns it.
class ServiceProcess {
  public:
    // Starts `program` with `arguments` (after the program's name; --port is
    // added) and waits up to 10 s until it accepts connections. False, with
    // the child stopped, when it did not come up.
    bool Start(const std::string& program, std::vector<std::string> arguments);
    ~ServiceProcess() { Stop(); }

    boost::asio::ip::tcp::endpoint Endpoint() const;
    // False once it has ended (and then it is reaped).
    bool Alive();
    // A field of /proc/PID/status in kB (VmRSS, VmHWM); -1 when unknown.
    long StatusKb(const std::string& field) const;
    void Stop();

  private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

}  // namespace quorvane::bench

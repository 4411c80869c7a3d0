/*
 * Runs the service as a child process on a loopback port, waits until it accepts connections,
 * reads its figures from /proc and ends it. A positive pid_ means a child not yet reaped; Alive
 * and Stop set it to -1 once it is.
 */
#include "load/ServiceProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fstream>
#include <thread>

namespace quorvane::bench {

namespace asio = boost::asio;
using asio::ip::tcp;

bool ServiceProcess::Start(const std::string& program, std::vector<std::string> arguments) {
    // Ports run from 21000 to 40999, so runs side by side seldom collide: process 45123 gets
    // 26123.
    port_ = static_cast<unsigned short>(21000 + ::getpid() % 20000);
    arguments.insert(arguments.begin(), "answer-service");
    arguments.insert(arguments.end(), {"--port", std::to_string(port_)});
    pid_ = ::fork();
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    asio::io_context probe;
    // Up to 200 tries with 50 ms between them, about 10 seconds, before the child is ended and
    // reaped.
    for (int i = 0; i < 200; ++i) {
        tcp::socket socket(probe);
        boost::system::error_code refused;
        socket.connect(Endpoint(), refused);
        if (!refused) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
}

tcp::endpoint ServiceProcess::Endpoint() const {
    return {asio::ip::make_address("127.0.0.1"), port_};
}

bool ServiceProcess::Alive() {
    // waitpid gives 0 while the child runs; any other result means it is gone, and its number may
    // be reused.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
    }
    return pid_ > 0;
}

long ServiceProcess::StatusKb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the line's start. For "VmRSS: 5120 kB", stol skips the blanks and stops
        // at the unit, giving 5120.
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

void ServiceProcess::Stop() {
    // Without this check, kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace quorvane::bench

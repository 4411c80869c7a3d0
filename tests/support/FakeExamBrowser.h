#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exam/AnswerChannel.h"
#include "exam/ExamBrowser.h"

namespace quorvane::test {

class FakeExamBrowser : public exam::ExamBrowser {
  public:
    void SetAddress(std::string_view address) override { loadedAddresses.emplace_back(address); }
    std::string GetAddress() override { return readyAddress; }
    Expected<std::string> ReadInnerText() override {
        if (duringRead) {
            auto nested = std::move(duringRead);  // runs once, like a pending event
            nested();
        }
        return Read(innerText);
    }
    Expected<std::string> ReadOuterHtml() override { return Read(outerHtml); }

    std::vector<std::string> loadedAddresses;
    std::string readyAddress;
    // Nothing: the page cannot be read.
    std::optional<std::string> innerText = std::string();
    std::optional<std::string> outerHtml = std::string();
    // Stands for a window event that runs while the page is being read.
    std::function<void()> duringRead;

  private:
    static Expected<std::string> Read(const std::optional<std::string>& text) {
        if (!text) {
            return Failure("the page gave no answer in time");
        }
        return *text;
    }
};

class FakeConnections : public exam::AnswerChannel, public exam::VersionCheckChannel {
  public:
    struct Request {
        std::string identifier;
        std::string questions;
    };

    bool ConnectAnswerService() override {
        ++connects;
        return connectSucceeds;
    }
    void SendAnswerRequest(std::string_view identifier, std::string_view questions) override {
        requests.push_back({std::string(identifier), std::string(questions)});
    }
    void DisconnectAnswerService() override { ++answerDisconnects; }
    void DisconnectVersionCheck() override { ++versionDisconnects; }

    bool connectSucceeds = true;
    int connects = 0;
    int answerDisconnects = 0;
    int versionDisconnects = 0;
    std::vector<Request> requests;
};

}  // namespace quorvane::test

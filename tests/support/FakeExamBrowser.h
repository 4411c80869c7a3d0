#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exam/AnswerChannel.h"
#include "exam/ExamBrowser.h"

namespace quorvane::test {

// Reads wait, as the engine's do, until the test answers them, with what the
// page holds at that moment.
class FakeExamBrowser : public exam::ExamBrowser {
  public:
    void SetAddress(std::string_view address) override { loadedAddresses.emplace_back(address); }
    std::string GetAddress() override { return readyAddress; }
    void ReadInnerText(ReadDone done) override { reads.push_back({&innerText, std::move(done)}); }
    void ReadOuterHtml(ReadDone done) override { reads.push_back({&outerHtml, std::move(done)}); }
    void RepeatFinishedProgressLater() override { ++finishedRepeats; }

    // Answers the oldest read waiting; false when none waits.
    bool AnswerRead() {
        if (reads.empty()) {
            return false;
        }
        Read read = std::move(reads.front());
        reads.pop_front();
        if (*read.text) {
            read.done(**read.text);
        } else {
            read.done(Failure("the page gave no answer in time"));
        }
        return true;
    }
    // Answers every read, those asked for meanwhile too, as the event queue would.
    void AnswerReads() {
        while (AnswerRead()) {
        }
    }

    std::vector<std::string> loadedAddresses;
    std::string readyAddress;
    // Nothing: the page cannot be read.
    std::optional<std::string> innerText = std::string();
    std::optional<std::string> outerHtml = std::string();
    int finishedRepeats = 0;

  private:
    struct Read {
        const std::optional<std::string>* text;
        ReadDone done;
    };
    std::deque<Read> reads;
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

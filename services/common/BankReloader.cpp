#include "BankReloader.h"

#include <iostream>

namespace quorvane::services {

BankReloader::BankReloader(std::string path, std::optional<double> nearThreshold, LiveBank& bank,
                           std::string entriesVersion, std::chrono::milliseconds checkEvery)
    : path_(std::move(path)),
      nearThreshold_(nearThreshold),
      bank_(bank),
      checkEvery_(checkEvery),
      version_(std::move(entriesVersion)) {
    worker_ = std::thread([this] { Run(); });
}

BankReloader::~BankReloader() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void BankReloader::RequestReload() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        requested_ = true;
    }
    wake_.notify_all();
}

int BankReloader::Reloads() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return reloads_;
}

void BankReloader::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        wake_.wait_for(guard, checkEvery_, [this] { return stopping_ || requested_; });
        if (stopping_) {
            break;
        }
        const bool requested = requested_;
        requested_ = false;
        std::string version = version_;
        guard.unlock();
        bool reloaded = false;
        Expected<std::string> now =
            QuestionBank::Open(path_, false).and_then([](const QuestionBank& bank) {
                return bank.EntriesVersion();
            });
        if (!now) {
            std::cerr << "answer-service: cannot check the bank: " << now.error() << std::endl;
        } else if (requested || *now != version) {
            reloaded = Reload(version);
        }
        guard.lock();
        if (reloaded) {
            version_ = version;
            ++reloads_;
        }
    }
}

bool BankReloader::Reload(std::string& version) {
    Expected<QuestionBank> opened = QuestionBank::Open(path_, false);
    // The version is read before the entries: an import between the two is
    // seen again at the next check rather than missed.
    Expected<std::string> readVersion =
        opened.and_then([](const QuestionBank& bank) { return bank.EntriesVersion(); });
    Expected<std::vector<BankEntry>> entries =
        opened.and_then([](const QuestionBank& bank) { return bank.All(); });
    if (!readVersion || !entries) {
        std::cerr << "answer-service: cannot reload the bank; the one in use stays: "
                  << (!readVersion ? readVersion.error() : entries.error()) << std::endl;
        return false;
    }
    auto index = std::make_shared<const AnswerIndex>(*entries, nearThreshold_);
    std::cerr << "answer-service: reloaded the bank: " << entries->size() << " answers to "
              << index->QuestionCount() << " questions" << std::endl;
    bank_.Replace(std::move(index));
    version = *readVersion;
    return true;
}

}  // namespace quorvane::services

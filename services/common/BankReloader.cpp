#include "BankReloader.h"

#include <iostream>

namespace quorvane::services {

Expected<ServedBank> ReadServedBank(const std::string& path) {
    return QuestionBank::Open(path, false).and_then([](const QuestionBank& bank) {
        return bank.EntriesVersion().and_then([&bank](std::string version) {
            return bank.All().transform([&version](std::vector<BankEntry> entries) {
                return ServedBank{std::move(version), std::move(entries)};
            });
        });
    });
}

BankReloader::BankReloader(std::string path, std::optional<double> nearThreshold, LiveBank& bank,
                           std::string entriesVersion, std::chrono::milliseconds checkEvery)
    : path_(std::move(path)),
      nearThreshold_(nearThreshold),
      bank_(bank),
      version_(std::move(entriesVersion)),
      worker_(checkEvery, [this](bool requested) { Check(requested); }) {}

BankReloader::~BankReloader() = default;

void BankReloader::RequestReload() {
    worker_.Wake();
}

int BankReloader::Reloads() const {
    return reloads_.load();
}

void BankReloader::Check(bool requested) {
    Expected<std::string> now =
        QuestionBank::Open(path_, false).and_then([](const QuestionBank& bank) {
            return bank.EntriesVersion();
        });
    if (!now) {
        std::cerr << "answer-service: cannot check the bank: " << now.error() << std::endl;
    } else if ((requested || *now != version_) && Reload()) {
        ++reloads_;
    }
}

bool BankReloader::Reload() {
    Expected<ServedBank> served = ReadServedBank(path_);
    if (!served) {
        std::cerr << "answer-service: cannot reload the bank; the one in use stays: "
                  << served.error() << std::endl;
        return false;
    }
    auto index = std::make_shared<const AnswerIndex>(served->entries, nearThreshold_);
    std::cerr << "answer-service: reloaded the bank: " << served->entries.size() << " answers to "
              << index->QuestionCount() << " questions" << std::endl;
    bank_.Replace(std::move(index));
    version_ = std::move(served->version);
    return true;
}

}  // namespace quorvane::services

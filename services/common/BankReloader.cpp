#include "BankReloader.h"

#include <iostream>

namespace quorvane::services {

namespace {

Expected<ServedBank> ReadServed(const QuestionBank& bank) {
    return bank.EntriesVersion().and_then([&bank](std::string version) {
        return bank.All().map([&version](std::vector<BankEntry> entries) {
            return ServedBank{std::move(version), std::move(entries)};
        });
    });
}

}  // namespace

Expected<ServedBank> ReadServedBank(const std::string& path) {
    return QuestionBank::Open(path, BankAccess::ReadOnly).and_then([](const QuestionBank& bank) {
        return ReadServed(bank);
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
    Expected<bool> changed = Changed();
    Expected<void> reloaded = !changed                ? Expected<void>(Failure(changed.error()))
                              : requested || *changed ? Reload()
                                                      : Expected<void>();
    if (!reloaded) {
        if (!failing_) {
            std::cerr << "answer-service: cannot read the bank; the one in use stays: "
                      << reloaded.error() << std::endl;
        }
        failing_ = true;
        watched_.reset();  // opened anew next time, whatever went wrong with it
        return;
    }
    if (failing_) {
        std::cerr << "answer-service: the bank can be read again" << std::endl;
        failing_ = false;
    }
}

Expected<bool> BankReloader::Changed() {
    if (watched_ && watched_->Replaced()) {
        watched_.reset();
    }
    if (!watched_) {
        // Opened for writing where it may be, so that a bank moved in from an
        // older release gains the triggers that count its edits.
        Expected<QuestionBank> opened = QuestionBank::Open(path_, BankAccess::ReadWrite);
        if (!opened) {
            return Failure(opened.error());
        }
        watched_.emplace(std::move(*opened));
        dataVersion_.reset();
    }
    Expected<std::int64_t> dataVersion = watched_->DataVersion();
    if (!dataVersion) {
        return Failure(dataVersion.error());
    }
    if (dataVersion_ == *dataVersion) {
        return false;
    }
    dataVersion_ = *dataVersion;
    return watched_->EntriesVersion().map(
        [this](const std::string& version) { return version != version_; });
}

Expected<void> BankReloader::Reload() {
    Expected<ServedBank> served = ReadServed(*watched_);
    if (!served) {
        return Failure(served.error());
    }
    auto index = std::make_shared<const AnswerIndex>(served->entries, nearThreshold_);
    std::cerr << "answer-service: reloaded the bank: " << served->entries.size() << " answers to "
              << index->QuestionCount() << " questions" << std::endl;
    bank_.Replace(std::move(index));
    version_ = std::move(served->version);
    ++reloads_;
    return {};
}

}  // namespace quorvane::services

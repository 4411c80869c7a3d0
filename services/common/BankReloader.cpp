/*
 * Reads a bank whole and keeps the served index in step with it. The worker thread runs Check(),
 * which asks Changed() whether anything is new and, if so or on request, has Reload() build an
 * index and swap it in. A failure at any step drops the connection, which makes the next check
 * reopen the bank and read everything again. The worker shares only the failure text, under its
 * lock, and the atomic reload count with other threads.
 */
#include "BankReloader.h"

#include <iostream>

namespace quorvane::services {

namespace {

Expected<ServedBank> ReadServed(std::string address, std::unique_ptr<BankStore> bank) {
    // Called for its effect on the store: it sets the point from which later changes are told, so
    // its answer is unused. It must come before the two reads, or a change made between them could
    // go unnoticed.
    if (Expected<bool> baseline = bank->MayHaveChanged(); !baseline) {
        return Failure(baseline.error());
    }
    Expected<std::string> version = bank->EntriesVersion();
    if (!version) {
        return Failure(version.error());
    }
    Expected<std::vector<BankEntry>> entries = bank->All();
    if (!entries) {
        return Failure(entries.error());
    }
    return ServedBank{std::move(address), std::move(bank), std::move(*version),
                      std::move(*entries)};
}

}  // namespace

Expected<ServedBank> ReadServedBank(const std::string& path) {
    return OpenBankStore(path, BankAccess::ReadWrite)
        .and_then([&path](std::unique_ptr<BankStore>&& bank) {
            return ReadServed(path, std::move(bank));
        });
}

// The worker is initialised last, so its callback finds the other members ready.
BankReloader::BankReloader(ServedBank served, std::optional<double> nearThreshold, LiveBank& bank,
                           std::chrono::milliseconds checkEvery)
    : address_(std::move(served.address)),
      nearThreshold_(nearThreshold),
      bank_(bank),
      watched_(std::move(served.bank)),
      version_(std::move(served.version)),
      worker_(checkEvery, [this](bool requested) { Check(requested); }) {}

BankReloader::~BankReloader() = default;

void BankReloader::RequestReload() {
    worker_.Wake();
}

int BankReloader::Reloads() const {
    return reloads_.load();
}

std::optional<std::string> BankReloader::Failing() const {
    const std::lock_guard<std::mutex> guard(failureLock_);
    return failure_;
}

void BankReloader::Check(bool requested) {
    // Changed() runs even on request, because it also reopens a missing connection that Reload()
    // needs.
    const Expected<void> reloaded = Changed().and_then([&](bool changed) -> Expected<void> {
        return requested || changed ? Reload() : Expected<void>();
    });
    const std::lock_guard<std::mutex> guard(failureLock_);
    if (!reloaded) {
        if (!failure_) {
            std::cerr << "answer-service: cannot read the bank; the one in use stays: "
                      << reloaded.error() << std::endl;
        }
        // Kept up to date at each failed check, though only the first of a run is printed.
        failure_ = reloaded.error();
        watched_.reset();  // opened anew next time, whatever went wrong with it
        return;
    }
    if (failure_) {
        std::cerr << "answer-service: the bank can be read again" << std::endl;
        failure_.reset();
    }
}

Expected<bool> BankReloader::Changed() {
    if (!watched_ || watched_->Replaced()) {
        // Another file, or the one whose reading failed: read it whole.
        watched_.reset();
        Expected<std::unique_ptr<BankStore>> opened =
            OpenBankStore(address_, BankAccess::ReadWrite);
        if (!opened) {
            return Failure(opened.error());
        }
        watched_ = std::move(*opened);
        // Versions are not compared here: the one remembered may belong to another file or predate
        // a failed read.
        return true;
    }
    Expected<bool> mayHave = watched_->MayHaveChanged();
    if (!mayHave || !*mayHave) {
        return mayHave;
    }
    return watched_->EntriesVersion().map(
        [this](const std::string& version) { return version != version_; });
}

Expected<void> BankReloader::Reload() {
    // Gives the connection away; on failure it is closed with the result and the next check opens
    // a new one.
    Expected<ServedBank> served = ReadServed(address_, std::move(watched_));
    if (!served) {
        return Failure(served.error());
    }
    watched_ = std::move(served->bank);
    auto index = std::make_shared<const AnswerIndex>(served->entries, nearThreshold_);
    std::cerr << "answer-service: reloaded the bank: " << served->entries.size() << " answers to "
              << index->QuestionCount() << " questions" << std::endl;
    bank_.Replace(std::move(index));
    // Updated only after the new index is in place, so a failed reload never passes for a finished
    // one.
    version_ = std::move(served->version);
    ++reloads_;
    return {};
}

}  // namespace quorvane::services

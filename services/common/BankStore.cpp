/*
 * Picks the storage engine from the form of the location and returns it behind the common
 * interface, along with small helpers both engines can share.
 */
#include "BankStore.h"

#include "PostgresBankStore.h"
#include "SqliteBankStore.h"

namespace quorvane::services {
namespace {

// Moves ownership from the engine's own pointer type to the base one; a failure passes through
// unchanged.
template <typename Store>
Expected<std::unique_ptr<BankStore>> AsStore(Expected<std::unique_ptr<Store>> opened) {
    if (!opened) {
        return Failure(opened.error());
    }
    return std::unique_ptr<BankStore>(std::move(*opened));
}

}  // namespace

std::string ActionName(BankChange::Kind kind) {
    switch (kind) {
        case BankChange::Kind::Add:
            return "add";
        case BankChange::Kind::Edit:
            return "edit";
        case BankChange::Kind::Remove:
            return "remove";
        case BankChange::Kind::Dismiss:
            return "dismiss";
    }
    // Reached only by a value outside the enumeration.
    return "change";
}

// On failure `version` keeps what it held, so callers must check the result.
bool BankStore::ReadEntriesVersion(std::string& version) const {
    Expected<std::string> read = EntriesVersion();
    if (read) {
        version = std::move(*read);
    }
    return read.has_value();
}

Expected<std::unique_ptr<BankStore>> OpenBankStore(const std::string& location, BankAccess access) {
    if (IsDatabaseUri(location)) {
        return AsStore(PostgresBankStore::Open(location, access));
    }
    return AsStore(SqliteBankStore::Open(location, access));
}

}  // namespace quorvane::services

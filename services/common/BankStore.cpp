#include "BankStore.h"

#include "PostgresBankStore.h"
#include "SqliteBankStore.h"

namespace quorvane::services {
namespace {

template <typename Store>
Expected<std::unique_ptr<BankStore>> AsStore(Expected<std::unique_ptr<Store>> opened) {
    if (!opened) {
        return Failure(opened.error());
    }
    return std::unique_ptr<BankStore>(std::move(*opened));
}

}  // namespace

Expected<std::unique_ptr<BankStore>> OpenBankStore(const std::string& location, BankAccess access) {
    if (IsDatabaseUri(location)) {
        return AsStore(PostgresBankStore::Open(location, access));
    }
    return AsStore(SqliteBankStore::Open(location, access));
}

}  // namespace quorvane::services

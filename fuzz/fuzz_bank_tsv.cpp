// The bank's TSV reader on any bytes; what it accepts, written out again and
// read back, is the same bank with nothing rejected.
#include <cstdlib>
#include <sstream>

#include "BankTsv.h"

using namespace quorvane::services;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream tsv(std::string(reinterpret_cast<const char*>(data), size));
    const quorvane::Expected<TsvImport> read = ReadBankTsv(tsv);
    if (!read) {
        std::abort();  // a string stream never fails to read
    }
    std::ostringstream written;
    WriteBankTsv(read->entries, written);
    std::istringstream again(written.str());
    const quorvane::Expected<TsvImport> reread = ReadBankTsv(again);
    if (!reread || !reread->rejected.empty() || !(reread->entries == read->entries)) {
        std::abort();
    }
    return 0;
}

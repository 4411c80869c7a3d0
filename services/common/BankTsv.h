#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "BankStore.h"
#include "base/Expected.h"

namespace quorvane::services {

struct RejectedLine {
    std::size_t lineNumber = 0;  // from 1
    std::string reason;
};

struct TsvImport {
    std::vector<BankEntry> entries;  // GBK
    std::vector<RejectedLine> rejected;
    std::size_t withoutAnswer = 0;  // lines skipped for an empty answer
};

// Reads UTF-8 lines "question<TAB>answer", optionally followed by "<TAB>count"
// as `answer-service misses` writes them (the count is not kept). A final CR
// is ignored, and empty lines and lines with an empty answer (a miss not
// yet filled in) are skipped, the latter counted. A line is rejected when it
// has no tab, more than two, a third column that is not a number, an empty
// question, invalid UTF-8, characters GBK lacks, or a
// question the program could never send: one with spaces or an ASCII "?",
// which the program's cleaning removes or makes full-width. A rejected line
// is part of the result; only a stream that fails to read is a failure.
Expected<TsvImport> ReadBankTsv(std::istream& input);
// The same from a file; the reason names the file and the system's error.
Expected<TsvImport> ReadBankTsvFile(const std::string& path);

// Whether the bytes are UTF-8 throughout (what tells an upload's UTF-8 from its GBK).
bool IsValidUtf8(std::string_view text);

// Writes the entries as UTF-8 TSV lines, the form ReadBankTsv reads.
void WriteBankTsv(const std::vector<BankEntry>& entries, std::ostream& output);

}  // namespace quorvane::services

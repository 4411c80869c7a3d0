#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "QuestionBank.h"
#include "base/Expected.h"

namespace quorvane::services {

struct RejectedLine {
    std::size_t lineNumber = 0;  // from 1
    std::string reason;
};

struct TsvImport {
    std::vector<BankEntry> entries;  // GBK
    std::vector<RejectedLine> rejected;
};

// Reads UTF-8 lines "question<TAB>answer" (a final CR is ignored, empty lines
// are skipped). A line is rejected when it has no tab or more than one, an
// empty question or answer, invalid UTF-8, characters GBK lacks, or a
// question the program could never send: one with spaces or an ASCII "?",
// which the program's cleaning removes or makes full-width. A rejected line
// is part of the result; only a stream that fails to read is a failure.
Expected<TsvImport> ReadBankTsv(std::istream& input);
// The same from a file; the reason names the file and the system's error.
Expected<TsvImport> ReadBankTsvFile(const std::string& path);

// Writes the entries as UTF-8 TSV lines, the form ReadBankTsv reads.
void WriteBankTsv(const std::vector<BankEntry>& entries, std::ostream& output);

}  // namespace quorvane::services

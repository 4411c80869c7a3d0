#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BankStore.h"
#include "BankTsv.h"
#include "base/Expected.h"

namespace quorvane::services::admin {

// An uploaded bank file, read: UTF-8 or GBK (told apart by whether the bytes
// are valid UTF-8), TSV or CSV (RFC 4180: quoted fields, doubled quotes; a
// first row "question,answer" is a heading). Each row is a question, an
// answer and optionally a third column, a count, as `answer-service misses`
// writes it; rows are checked as the command line's import checks them, and a
// field holding a tab or a line break is refused. Line numbers are the file's.
// A failure only when the bytes are neither UTF-8 nor GBK, or a CSV quote is
// never closed.
Expected<TsvImport> ReadImportFile(std::string_view bytes, bool csv);

// What an import would do to a bank, question by question: a question the
// bank lacks is new; one whose answers in the file are the bank's (as a set)
// changes nothing; any other has its answers replaced by the file's.
struct ImportPlan {
    std::vector<BankEntry> added;       // rows to add: new questions', changed ones'
    std::vector<std::string> replaced;  // questions whose answers go first
    std::size_t newRows = 0;            // rows of new questions
    std::size_t changedQuestions = 0;   // questions whose answers change
    std::size_t duplicateRows = 0;      // rows the bank (or the file before) has
};
ImportPlan PlanImport(const std::vector<BankEntry>& rows, const std::vector<BankEntry>& bank);

// The parts of a multipart/form-data body by field name: the field's
// content, and for a file its name. Nothing when `contentType` names no
// boundary or the body is not one.
struct FormPart {
    std::string content;
    std::string fileName;
};
std::optional<std::map<std::string, FormPart>> ParseMultipart(std::string_view contentType,
                                                              std::string_view body);

}  // namespace quorvane::services::admin

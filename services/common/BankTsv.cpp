/*
 * Converts between UTF-8 TSV text and the bank's GBK entries. Reading takes one line at a time
 * through a fixed series of tests, and each line ends up as an entry, a rejection with its number,
 * a count of unanswered questions, or nothing if blank. One bad line does not stop the rest.
 * Writing produces two columns, with a line ending chosen so that reading gives the same answer
 * back.
 */
#include "BankTsv.h"

#include <unicode/utf8.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "text/GbkCodec.h"

namespace quorvane::services {

bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 character = 0;
        // Moves `offset` past the character it reads and yields a negative value for an ill-formed
        // sequence.
        U8_NEXT(bytes, offset, length, character);
        if (character < 0) {
            return false;
        }
    }
    return true;
}

namespace {

// The GBK form of a field, or a reason it has none.
std::string ToGbk(const std::string& utf8, std::string& reason) {
    if (!IsValidUtf8(utf8)) {
        reason = "not valid UTF-8";
        return {};
    }
    std::string gbk = text::Utf8ToGbk(utf8);
    // A character GBK lacks cannot come back as itself, so comparing the round trip finds any
    // loss.
    if (text::GbkToUtf8(gbk) != utf8) {
        reason = "holds characters that GBK lacks";
        return {};
    }
    return gbk;
}

std::string CheckQuestion(const std::string& question) {
    // The second pattern is the full-width space, U+3000, in UTF-8.
    if (question.find(' ') != std::string::npos ||
        question.find("\xE3\x80\x80") != std::string::npos) {
        return "the question holds spaces, which the program removes before sending";
    }
    if (question.find('?') != std::string::npos) {
        return "the question holds an ASCII \"?\", which the program sends as a full-width \"？\"";
    }
    return {};
}

}  // namespace

Expected<TsvImport> ReadBankTsv(std::istream& input) {
    TsvImport result;
    std::string line;
    std::size_t lineNumber = 1;
    for (; std::getline(input, line); ++lineNumber) {
        // Only one CR goes, so an answer that itself ends in CR survives when the line ends in CR
        // LF. A line of just CR becomes empty and is skipped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        const std::size_t secondTab =
            tab == std::string::npos ? std::string::npos : line.find('\t', tab + 1);
        if (tab == std::string::npos || (secondTab != std::string::npos &&
                                         line.find('\t', secondTab + 1) != std::string::npos)) {
            result.rejected.push_back(
                {lineNumber, "expected question<TAB>answer, optionally <TAB>count"});
            continue;
        }
        const std::string question = line.substr(0, tab);
        // For "Q<TAB>A<TAB>3" the tabs are at 1 and 3, giving a length of 1. Without a second tab
        // the length is huge and substr stops at the end of the line.
        const std::string answer = line.substr(tab + 1, secondTab - tab - 1);
        if (secondTab != std::string::npos) {
            const std::string count = line.substr(secondTab + 1);
            // Only the digits are checked and nothing is converted, so a very long count cannot
            // overflow.
            if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
                result.rejected.push_back({lineNumber, "the third column is not a count"});
                continue;
            }
        }
        if (question.empty()) {
            result.rejected.push_back({lineNumber, "the question is empty"});
            continue;
        }
        // Comes before the question's own checks, so an unanswered line is counted here even if
        // its question holds spaces.
        if (answer.empty()) {
            ++result.withoutAnswer;
            continue;
        }
        std::string reason = CheckQuestion(question);
        // Each step runs only while `reason` is empty, so the first problem found is the one
        // reported.
        std::string gbkQuestion = reason.empty() ? ToGbk(question, reason) : std::string();
        std::string gbkAnswer = reason.empty() ? ToGbk(answer, reason) : std::string();
        if (!reason.empty()) {
            result.rejected.push_back({lineNumber, reason});
            continue;
        }
        result.entries.push_back({std::move(gbkQuestion), std::move(gbkAnswer)});
    }
    // The end of input also stops the loop but does not set bad(). `lineNumber` is by then the
    // line that could not be read.
    if (input.bad()) {
        return Failure("reading failed at line " + std::to_string(lineNumber));
    }
    return result;
}

Expected<TsvImport> ReadBankTsvFile(const std::string& path) {
    // Binary mode leaves CRs for the reader to handle, the same on every platform.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failure("cannot read " + path + ": " + std::strerror(errno));
    }
    Expected<TsvImport> read = ReadBankTsv(file);
    if (!read) {
        return Failure(path + ": " + read.error());
    }
    return read;
}

void WriteBankTsv(const std::vector<BankEntry>& entries, std::ostream& output) {
    for (const BankEntry& entry : entries) {
        const std::string answer = text::GbkToUtf8(entry.answer);
        // The reader takes one CR before the line end as part of the line end,
        // so an answer ending in CR keeps it only behind a CR LF.
        const bool endsInCr = !answer.empty() && answer.back() == '\r';
        output << text::GbkToUtf8(entry.question) << '\t' << answer << (endsInCr ? "\r\n" : "\n");
    }
}

}  // namespace quorvane::services

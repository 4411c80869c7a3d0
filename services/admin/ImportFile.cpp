/*
 * Turns an uploaded bank file into checked rows, works out what those rows would change in a bank,
 * and takes apart the multipart form that can carry such a file. A CSV is split into records and
 * rewritten as TSV, so both formats pass through the same row checks, and the line numbers are
 * then translated back. The plan is only computed here; nothing is written to a bank. The
 * functions share no state and depend on their arguments alone.
 */
#include "ImportFile.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "text/GbkCodec.h"

namespace quorvane::services::admin {
namespace {

// The records of a CSV text with the line each starts on; a failure when a
// quote is never closed.
Expected<std::vector<std::pair<std::size_t, std::vector<std::string>>>> CsvRecords(
    std::string_view text) {
    std::vector<std::pair<std::size_t, std::vector<std::string>>> records;
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = line;
        // Starts with one empty field, and each comma opens another, so "a," gives two fields, the
        // second empty.
        std::vector<std::string> fields(1);
        bool ended = false;
        while (i < text.size() && !ended) {
            const char c = text[i];
            // A quote opens a quoted field only while the field is still empty; later in a field
            // it is an ordinary character. Text after the closing quote is added to the same
            // field, so "ab"c reads as abc.
            if (c == '"' && fields.back().empty()) {
                // Remembered because line moves on inside the quotes, while the message should
                // point to where the quote opened.
                const std::size_t quoteLine = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        // A doubled quote stands for one: "a""b" reads as a"b.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            fields.back() += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    line += text[i] == '\n' ? 1U : 0U;
                    fields.back() += text[i++];
                }
                if (!closed) {
                    return Failure("line " + std::to_string(quoteLine) +
                                   ": a quoted field is never closed");
                }
            } else if (c == ',') {
                fields.emplace_back();
                ++i;
            } else if (c == '\n' || c == '\r') {
                // CR LF is taken as one line end, so that such files do not count each line twice.
                i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2U : 1U;
                ++line;
                ended = true;
            } else {
                fields.back() += c;
                ++i;
            }
        }
        // The line has been counted already, so later records keep their right numbers.
        if (fields.size() == 1 && fields[0].empty()) {
            continue;  // an empty line
        }
        records.emplace_back(start, std::move(fields));
    }
    return records;
}

}  // namespace

Expected<TsvImport> ReadImportFile(std::string_view bytes, bool csv) {
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first field and keep a
    // heading from being recognised.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    std::string text;
    if (IsValidUtf8(bytes)) {
        text.assign(bytes);
    } else {
        text = text::GbkToUtf8(bytes);
        // These bytes are U+FFFD, the replacement character; finding it in the converted text is
        // taken as a sign that the bytes were not GBK.
        if (text.find("\xEF\xBF\xBD") != std::string::npos) {
            return Failure("the file is neither UTF-8 nor GBK");
        }
    }
    if (!csv) {
        std::istringstream lines(text);
        return ReadBankTsv(lines);
    }
    Expected<std::vector<std::pair<std::size_t, std::vector<std::string>>>> records =
        CsvRecords(text);
    if (!records) {
        return Failure(records.error());
    }
    // Each record as a TSV line for the common checks; their line numbers
    // are mapped back to the file's.
    std::string tsv;
    // Holds one entry for each line written to tsv, in the same order; every record skipped below
    // must be left out of both.
    std::vector<std::size_t> sourceLine;
    std::vector<RejectedLine> refused;
    for (std::size_t r = 0; r < records->size(); ++r) {
        const auto& [line, fields] = (*records)[r];
        // Only an exact match in the first record counts as a heading; later on, the same two
        // words are an ordinary row.
        if (r == 0 && fields.size() == 2 && fields[0] == "question" && fields[1] == "answer") {
            continue;
        }
        // Such a character would add a column or a line to the TSV, and an extra line would shift
        // the mapping of all the rows after it.
        const bool broken = std::any_of(fields.begin(), fields.end(), [](const std::string& f) {
            return f.find_first_of("\t\r\n") != std::string::npos;
        });
        if (broken) {
            refused.push_back({line, "a field holds a tab or a line break"});
            continue;
        }
        std::string joined;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            joined += (f == 0 ? "" : "\t") + fields[f];
        }
        tsv += joined + "\n";
        sourceLine.push_back(line);
    }
    std::istringstream lines(tsv);
    Expected<TsvImport> read = ReadBankTsv(lines);
    if (!read) {
        return read;
    }
    for (RejectedLine& rejected : read->rejected) {
        rejected.lineNumber = sourceLine[rejected.lineNumber - 1];
    }
    read->rejected.insert(read->rejected.end(), refused.begin(), refused.end());
    std::sort(
        read->rejected.begin(), read->rejected.end(),
        [](const RejectedLine& a, const RejectedLine& b) { return a.lineNumber < b.lineNumber; });
    return read;
}

// If the bank has answers A and B for a question and the file has A, B, A, the repeated A counts
// as one duplicate and the matching set as two more, and nothing is added. If the file has only A,
// the question is listed in replaced and A in added, so B is lost.
ImportPlan PlanImport(const std::vector<BankEntry>& rows, const std::vector<BankEntry>& bank) {
    std::map<std::string, std::set<std::string>> inBank;
    for (const BankEntry& entry : bank) {
        inBank[entry.question].insert(entry.answer);
    }
    // The file's answers by question, in the file's order, each once.
    std::map<std::string, std::vector<std::string>> inFile;
    // The maps sort by question, so the order of first appearance is kept apart.
    std::vector<std::string> order;
    ImportPlan plan;
    for (const BankEntry& row : rows) {
        auto [place, added] = inFile.try_emplace(row.question);
        if (added) {
            order.push_back(row.question);
        }
        if (std::find(place->second.begin(), place->second.end(), row.answer) !=
            place->second.end()) {
            ++plan.duplicateRows;
            continue;
        }
        place->second.push_back(row.answer);
    }
    for (const std::string& question : order) {
        const std::vector<std::string>& answers = inFile[question];
        const auto known = inBank.find(question);
        if (known == inBank.end()) {
            plan.newRows += answers.size();
        } else if (std::set<std::string>(answers.begin(), answers.end()) == known->second) {
            plan.duplicateRows += answers.size();
            continue;
        } else {
            ++plan.changedQuestions;
            plan.replaced.push_back(question);
        }
        // A changed question adds all its file answers, even those the bank has, because its old
        // answers are removed first.
        for (const std::string& answer : answers) {
            plan.added.push_back({question, answer});
        }
    }
    return plan;
}

std::optional<std::map<std::string, FormPart>> ParseMultipart(std::string_view contentType,
                                                              std::string_view body) {
    const std::size_t key = contentType.find("boundary=");
    if (contentType.rfind("multipart/form-data", 0) != 0 || key == std::string_view::npos) {
        return std::nullopt;
    }
    // Skips the 9 characters of "boundary=", then cuts off any parameter that follows and the
    // optional quotes.
    std::string boundary(contentType.substr(key + 9));
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty()) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + boundary;
    std::map<std::string, FormPart> parts;
    // Anything before the first delimiter is skipped.
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // At the top of each round, at points to the first dash of a delimiter known to be there.
    while (true) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") {
            return parts;  // the closing delimiter
        }
        if (body.substr(at, 2) != "\r\n") {
            return std::nullopt;
        }
        at += 2;
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the content.
        const std::size_t next = body.find("\r\n" + delimiter, at);
        if (headEnd == std::string_view::npos || next == std::string_view::npos || headEnd > next) {
            return std::nullopt;
        }
        const std::string_view head = body.substr(at, headEnd - at);
        const auto quoted = [&head](std::string_view name) -> std::optional<std::string> {
            const std::string marker = std::string(name) + "=\"";
            // The leading "; " keeps a search for name=" from matching the end of filename=".
            std::size_t from = head.find("; " + marker);
            if (from == std::string_view::npos) {
                return std::nullopt;
            }
            from += marker.size() + 2;
            const std::size_t to = head.find('"', from);
            if (to == std::string_view::npos) {
                return std::nullopt;
            }
            return std::string(head.substr(from, to - from));
        };
        const std::optional<std::string> name = quoted("name");
        if (!name) {
            return std::nullopt;
        }
        // A later part with the same field name replaces the earlier one.
        parts[*name] = {std::string(body.substr(headEnd + 4, next - headEnd - 4)),
                        quoted("filename").value_or("")};
        // Steps over the line break only, so the next round starts on the delimiter.
        at = next + 2;
    }
}

}  // namespace quorvane::services::admin

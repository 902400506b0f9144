// The checks of the records that the loader builds from the fields.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "apps/vorl/tools/catalogue_format.h"
#include "apps/vorl/tools/check_context.h"

namespace vorl::tools {

namespace {

// Holds pointers into the fields of the scan, so the scan must outlive the records and its field
// list must not change meanwhile.
struct Record {
    const ScannedField *key;
    std::array<const ScannedField *, kTranslationColumns> columns{};  // null: the file ends first
    bool aligned;  // its key starts a line, so the translator meant it as a record
};

std::vector<Record> buildRecords(const CatalogueScan &scan) {
    std::vector<Record> records;
    // Steps by twelve fields without regard to line ends, as the loader does. After a line with a
    // missing field, records straddle lines and their keys no longer start in column 1, which
    // clears aligned.
    for (size_t first = 0; first < scan.fields.size(); first += kFieldsPerRecord) {
        Record record{&scan.fields[first], {}, scan.fields[first].start.column == 1};
        // The file may end inside the last record. With 15 fields the second record has its key
        // and columns 1 and 2, and the other nine pointers stay null.
        for (size_t c = 0; c < kTranslationColumns && first + 1 + c < scan.fields.size(); ++c) {
            record.columns[c] = &scan.fields[first + 1 + c];
        }
        records.push_back(record);
    }
    return records;
}

// "column 3", "columns 1-11", "columns 2, 4-5".
std::string describeColumns(const std::vector<size_t> &columns) {
    std::string out = columns.size() == 1 ? "column " : "columns ";
    // Expects the numbers in ascending order. For 2, 4, 5 the first round writes "2", and the
    // second runs j on to the 5 and adds ", 4-5".
    for (size_t i = 0; i < columns.size();) {
        size_t j = i;
        while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
        if (i > 0) out += ", ";
        out += std::to_string(columns[i]);
        if (j > i) out += "-" + std::to_string(columns[j]);
        i = j + 1;
    }
    return out;
}

// For each column 1..11, the last record whose entry a load of that
// language keeps: it stops reading when the table holds 100 entries.
std::array<size_t, kTranslationColumns> lastKept(const std::vector<Record> &records) {
    // Needs at least one record, because the default of size minus 1 would wrap for none. The
    // caller skips the call in that case.
    std::array<size_t, kTranslationColumns> last{};
    for (size_t c = 0; c < kTranslationColumns; ++c) {
        size_t entries = 0;
        last[c] = records.size() - 1;
        for (size_t r = 0; r < records.size(); ++r) {
            // A null column adds no entry, but an empty translation does and uses up one of the
            // 100 places. With 120 full records the limit is reached at index 99.
            if (records[r].columns[c] != nullptr && ++entries == kMaxEntries) {
                last[c] = r;
                break;
            }
        }
    }
    return last;
}

void checkEntryLimit(const CheckContext &context, const std::vector<Record> &records,
                     const std::array<size_t, kTranslationColumns> &last) {
    // Columns that stop at the same record share one error, so a long catalogue does not give
    // eleven equal ones.
    std::map<size_t, std::vector<size_t>> columnsByLast;
    for (size_t c = 0; c < kTranslationColumns; ++c) {
        if (last[c] + 1 < records.size()) columnsByLast[last[c]].push_back(c + 1);
    }
    for (const auto &[kept, columns] : columnsByLast) {
        // Counts the records behind the first unread one. With 120 records and 99 as the last
        // kept, index 100 is named and 120 - 99 - 2 = 19 follow it.
        const size_t after = records.size() - kept - 2;
        const std::string lost = after == 0 ? "this record is never read, so its texts stay"
                                            : "this record and the " + std::to_string(after) +
                                                  " after it are never read, so their texts stay";
        context.report(Severity::Error, records[kept + 1].key->start,
                       describeColumns(columns) + ": a load keeps " + std::to_string(kMaxEntries) +
                           " records and stops reading here; " + lost + " in English");
    }
}

// The field-count check reports an empty line already.
bool isEmptyLine(const ScannedField &key) { return key.length == 0 && key.delimiter == '\n'; }

// A byte-order mark spoils the first key and has its own error already, so firstKeyMarked keeps
// that key from being reported again as unknown. With no known texts only duplicates are looked
// for.
void checkKeys(const CheckContext &context, const std::vector<Record> &records,
               const std::vector<std::string> &knownTexts, bool firstKeyMarked) {
    const std::set<std::string> known(knownTexts.begin(), knownTexts.end());
    std::map<std::string, const Record *> firstWithKey;
    for (size_t r = 0; r < records.size(); ++r) {
        const Record &record = records[r];
        if (!record.aligned) continue;  // the field-count error says why its key is wrong
        const std::string &key = record.key->text;
        // emplace leaves an existing entry alone, so the map keeps the first record with a key,
        // the one the message names as the winner. The stored pointers rely on the vector not
        // growing here.
        const auto [first, isFirst] = firstWithKey.emplace(key, &record);
        if (!isFirst) {
            context.report(Severity::Warning, record.key->start,
                           "duplicate key " + quoteForMessage(key) + ": the record on line " +
                               std::to_string(first->second->key->start.line) +
                               " comes first and wins; this one is never used");
        } else if (!known.empty() && known.count(key) == 0 && !(r == 0 && firstKeyMarked) &&
                   !isEmptyLine(*record.key)) {
            context.report(Severity::Warning, record.key->start,
                           "key " + quoteForMessage(key) + " matches no text of the plug-in");
        }
    }
}

// A text that a column leaves in English though it has a record.
struct Untranslated {
    std::string text;
    const ScannedField *field;  // the empty translation, or null: the record is not read
    const ScannedField *key;
};

// Gives "all 3 texts" for 3 of 3 and "2 of 40 texts" otherwise.
std::string stayInEnglish(size_t count, size_t textCount) {
    return (count == textCount ? "all " + std::to_string(textCount)
                               : std::to_string(count) + " of " + std::to_string(textCount)) +
           " texts";
}

// The items must not be empty, as the front one supplies the position when no item has a field.
void reportUntranslated(const CheckContext &context, const std::vector<size_t> &columns,
                        const std::vector<Untranslated> &items, size_t textCount, bool listTexts) {
    const std::string where = describeColumns(columns);
    // An empty field is the best place to point at, since the translation belongs there. If all
    // the records are unread, the first item's key has to do.
    const auto firstEmpty = std::find_if(items.begin(), items.end(), [](const Untranslated &u) { return u.field; });
    const Position &at = firstEmpty != items.end() ? firstEmpty->field->start : items.front().key->start;
    context.report(Severity::Warning, at, where + ": " + stayInEnglish(items.size(), textCount) + " stay in English");
    if (items.size() == textCount || !listTexts) return;  // a list of every text says nothing more
    for (const Untranslated &item : items) {
        if (item.field != nullptr) {
            context.report(Severity::Note, item.field->start,
                           quoteForMessage(item.text, 60) + " is not translated in " + where);
        } else {
            context.report(
                Severity::Note, item.key->start,
                quoteForMessage(item.text, 60) + " is in a record that a load of " + where + " does not read");
        }
    }
}

// Texts without a record stay in English in every column.
void reportMissing(const CheckContext &context, const std::vector<std::string> &missing, size_t textCount,
                   bool listTexts) {
    // Without known texts nothing can be missing, because the texts are then taken from the
    // records themselves.
    if (missing.empty()) return;
    context.reportFile(Severity::Warning, stayInEnglish(missing.size(), textCount) +
                                              " have no record and stay in English in every column");
    if (missing.size() == textCount || !listTexts) return;
    for (const std::string &text : missing)
        context.reportFile(Severity::Note, quoteForMessage(text, 60) + " has no record");
}

void checkUntranslated(const CheckContext &context, const std::vector<Record> &records,
                       const std::vector<std::string> &knownTexts, const std::array<size_t, kTranslationColumns> &last,
                       bool listTexts) {
    std::vector<std::string> texts;
    std::set<std::string> listed;
    // Drops repeated texts but keeps their order, so the totals in the messages count each text
    // once.
    const auto addText = [&](const std::string &text) {
        if (listed.insert(text).second) texts.push_back(text);
    };
    for (const std::string &text : knownTexts) addText(text);
    if (knownTexts.empty()) {
        for (const Record &record : records) {
            if (record.aligned) addText(record.key->text);
        }
    }
    std::map<std::string, std::vector<size_t>> recordsWithKey;
    // Takes in records that are not aligned as well, since the loader reads those too. The indexes
    // are added in ascending order, which the search for the first entry below depends on.
    for (size_t r = 0; r < records.size(); ++r) recordsWithKey[records[r].key->text].push_back(r);

    std::vector<std::string> missing;
    for (const std::string &text : texts) {
        if (recordsWithKey.count(text) == 0) missing.push_back(text);
    }
    reportMissing(context, missing, texts.size(), listTexts);

    // Columns that leave the same texts in English are reported together,
    // at the fields of the first of them.
    std::map<std::set<std::string>, std::pair<std::vector<size_t>, std::vector<Untranslated>>> groups;
    for (size_t c = 0; c < kTranslationColumns; ++c) {
        std::vector<Untranslated> untranslated;
        std::set<std::string> key;
        for (const std::string &text : texts) {
            const auto found = recordsWithKey.find(text);
            // Such a text has been reported as missing for every column and would only be repeated
            // here.
            if (found == recordsWithKey.end()) continue;
            // The first entry that a load of this column keeps decides.
            const ScannedField *translation = nullptr;
            // Skips records beyond the column's limit and those cut off before this column. The
            // first one left decides even if its translation is empty: a later duplicate with a
            // filled field does not help.
            for (const size_t r : found->second) {
                if (r <= last[c] && records[r].columns[c] != nullptr) {
                    translation = records[r].columns[c];
                    break;
                }
            }
            // Null means that no entry is read for this column, and an empty text that the entry
            // is there but blank. Both leave the text in English.
            if (translation != nullptr && !translation->text.empty()) continue;
            untranslated.push_back({text, translation, records[found->second.front()].key});
            key.insert(text);
        }
        if (untranslated.empty()) continue;
        // The set of texts is the key. If columns 4 and 9 both lack just "Print", they form one
        // group, reported once as "columns 4, 9" at the field in column 4.
        auto &group = groups[key];
        // Must come before the column is added, as the empty column list is what marks a new
        // group.
        if (group.first.empty()) group.second = untranslated;
        group.first.push_back(c + 1);
    }
    for (const auto &[key, group] : groups) {
        reportUntranslated(context, group.first, group.second, texts.size(), listTexts);
    }
}

}  // namespace

// Builds the records once and hands them to each check, together with the last record each column
// keeps. A catalogue without records still goes through the later checks, so every known text is
// then reported as missing.
void checkRecords(const CheckContext &context, const std::vector<std::string> &knownTexts, bool firstKeyMarked,
                  bool listTexts) {
    const std::vector<Record> records = buildRecords(context.scan);
    const std::array<size_t, kTranslationColumns> last =
        records.empty() ? std::array<size_t, kTranslationColumns>{} : lastKept(records);
    if (!records.empty()) checkEntryLimit(context, records, last);
    checkKeys(context, records, knownTexts, firstKeyMarked);
    checkUntranslated(context, records, knownTexts, last, listTexts);
}

}  // namespace vorl::tools

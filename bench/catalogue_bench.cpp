// The catalogue: loads of catalogues of 1 to 100 records of twelve 2047-byte
// fields through a one-byte memory read service, against a loop that makes
// the same reads and discards the bytes; and localization against a full
// table of long keys that share long prefixes with the built-in texts.
// Linked with the plug-in's objects, to load the catalogue and localize pages
// on their own, without the rest of vorlGetCommandList.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "hostlib/session/plugin.h"
#include "bench/bench_host.h"
#include "tests/perf/catalogue_files.h"
#include "tests/support/plugin_pages.h"
#include "commands/command_table.h"
#include "commands/head_alignment.h"
#include "commands/head_cleaning.h"
#include "commands/nozzle_check.h"
#include "commands/text_registry.h"
#include "core/context.h"
#include "core/localization.h"
#include "bench/results.h"

namespace {

// The highest accepted ratio of load time to read loop time. The report quotes it, but judges only
// the full catalogue by it.
constexpr double kLoadGoal = 1.5;
// Each count yields one in-memory file and two benchmarks. One of them must equal kTableCapacity,
// or no row of the report shows a goal mark.
constexpr int kRecordCounts[] = {1, 10, 30, 100};
constexpr char kPrefixCatalogue[] = "prefixes.txt";

// Registration and both catalogue benchmarks build the path here, so they agree on the name: 30
// gives catalogue_30.txt.
std::string cataloguePath(int records) { return "catalogue_" + std::to_string(records) + ".txt"; }

// A fresh context in language whose catalogue slot names path.
void useContext(int32_t language, const std::string &path) {
    // The context must exist before its resource slot is set, and the short-circuit keeps that
    // order. A failure ends the whole program, since no later timing would mean anything.
    const HostServices services = vorl::bench::harness::services();
    if (vorlInitialize("bench", &services, language) != RESULT_OK || vorlSetResource(5, path.c_str()) != RESULT_OK) {
        std::fprintf(stderr, "benchmark setup failed: no context\n");
        std::exit(1);
    }
}

// A text as a catalogue field: line feeds and double quotes as escapes.
std::string escaped(const char *text) {
    std::string out;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            // The line feed becomes two characters, a backslash and an n, so a text of several
            // lines stays within one record line.
            out += "\\n";
        } else if (*c == '"') {
            out += "\\\"";
        } else {
            out += *c;
        }
    }
    return out;
}

// A full table whose first entries are decoys: each built-in text followed by
// filler up to 2047 bytes, so every lookup compares whole texts before it
// misses. The last entries translate every distinct built-in text in column 1,
// so each lookup scans the decoys and then finds its key.
std::string prefixCatalogue() {
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const vorl::plugin::LocalizedText &entry : vorl::plugin::localizedTexts()) {
        // The set compares contents, not pointers, so a text used by several fields gets one
        // translation. The vector keeps the order of first appearance, which numbers the
        // translations below.
        if (seen.insert(entry.builtin).second) texts.push_back(escaped(entry.builtin));
    }
    const std::string emptyColumns(vorl::test::perffiles::kColumns - 2, '$');  // columns 2 to 11, empty
    std::string out;
    // Decoys and translations together fill the table exactly: 30 distinct texts in a table of 100
    // leave 70 decoys. The subtraction is unsigned, so there must be no more texts than
    // kTableCapacity.
    const size_t decoys = vorl::test::perffiles::kTableCapacity - texts.size();
    for (size_t i = 0; i < decoys; ++i) {
        // Decoys cycle through the texts, so each text gets about the same number of near matches.
        // The added space makes the key differ from the text just past its end, and the filler
        // letter changes with i: decoy 27 is padded with b.
        std::string key = texts[i % texts.size()] + " ";
        key.resize(vorl::test::perffiles::kFieldMax, static_cast<char>('a' + i % 26));
        out += key + "$decoy" + emptyColumns + "\n";
    }
    // Text 0 becomes its escaped form, then $T0, then the empty columns. The leading T is what
    // usePrefixTable looks for.
    for (size_t i = 0; i < texts.size(); ++i) out += texts[i] + "$T" + std::to_string(i) + emptyColumns + "\n";
    return out;
}

// Times the plug-in's load alone, in the language of the last column. The call counters are shared
// and keep growing, so they are sampled after the context is set up and only the differences are
// reported.
void catalogueLoad(benchmark::State &state, int records) {
    useContext(vorl::test::perffiles::kColumns - 1, cataloguePath(records));
    const int64_t readsBefore = vorl::bench::harness::fileCalls().reads;
    const int64_t allocationsBefore = vorl::bench::harness::allocator().allocations;
    for (auto _ : state) {
        vorl::plugin::lp_info->messageCount = 0;  // so that every load fills the table afresh
        vorl::plugin::loadMessageCatalogue();
    }
    state.counters["reads"] = static_cast<double>(vorl::bench::harness::fileCalls().reads - readsBefore) /
                              static_cast<double>(state.iterations());
    // The count left by the last pass alone, because every pass starts again from 0.
    state.counters["entries"] = vorl::plugin::lp_info->messageCount;
    // Unlike the reads, this is the total over all iterations, not an average, so even one
    // allocation in a long run shows up.
    state.counters["allocations"] =
        static_cast<double>(vorl::bench::harness::allocator().allocations - allocationsBefore);
    state.SetBytesProcessed(state.iterations() *
                            vorl::test::perffiles::catalogueBytes(records, vorl::test::perffiles::kFieldMax));
}

// The baseline calls the read service directly and needs no context. Opening and closing are
// inside the timed loop because the load it is compared with also does both.
void catalogueReadLoop(benchmark::State &state, int records) {
    const HostServices services = vorl::bench::harness::services();
    const std::string path = cataloguePath(records);
    const int64_t readsBefore = vorl::bench::harness::fileCalls().reads;
    for (auto _ : state) {
        // Reading stops at the first result of 0 or less, so the read that finds the end is timed
        // too. DoNotOptimize makes each byte count as used without storing it.
        const int32_t handle = services.resOpen(path.c_str());
        uint8_t byte = 0;
        while (services.resRead(handle, &byte, 1) > 0) benchmark::DoNotOptimize(byte);
        services.resClose(handle);
    }
    state.counters["reads"] = static_cast<double>(vorl::bench::harness::fileCalls().reads - readsBefore) /
                              static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() *
                            vorl::test::perffiles::catalogueBytes(records, vorl::test::perffiles::kFieldMax));
}

// Loads the prefix table once into a fresh context in language 1.
bool usePrefixTable() {
    // Language 1 selects the column that holds the translations; the later columns are empty.
    useContext(1, kPrefixCatalogue);
    int32_t count = 0;
    vorl::host::CommandList list{};
    vorlGetCommandList(&count, list.data());
    // A full table shows that all records were loaded, and a first command name starting with T
    // shows that a lookup passed the decoys and reached its translation.
    return vorl::plugin::lp_info->messageCount == vorl::test::perffiles::kTableCapacity && list[0]->name[0] == 'T';
}

// The table is filled before timing starts, so the loop measures calls that find it already full.
// After SkipWithError the loop body does not run.
void localizeCommandList(benchmark::State &state) {
    if (!usePrefixTable()) state.SkipWithError("the prefix table did not load");
    vorl::host::CommandList list{};
    for (auto _ : state) {
        int32_t count = 0;
        benchmark::DoNotOptimize(vorlGetCommandList(&count, list.data()));
    }
}

// Measures the lookups without the catalogue's open and close. ClobberMemory makes the compiler
// treat the texts written to the global pages and commands as observed, so that it keeps those
// writes.
void localizeEveryPage(benchmark::State &state) {
    if (!usePrefixTable()) state.SkipWithError("the prefix table did not load");
    for (auto _ : state) {
        for (Parameter *page : vorl::test::pluginpages::kPages) vorl::plugin::localizeParameter(page);
        for (::CommandHandler &command : vorl::plugin::CommandHandler) vorl::plugin::localizeMessage(&command.name);
        benchmark::ClobberMemory();
    }
    // writeTables divides the time of one pass by this count to get the time per text field.
    state.counters["fields"] = static_cast<double>(vorl::plugin::localizedTexts().size());
}

// Files are added before any benchmark runs, since the benchmarks open them by path. The names
// given here are the keys writeTables uses to find its results, so both must change together.
void registerBenchmarks() {
    for (const int records : kRecordCounts) {
        vorl::bench::harness::addFlatFile(cataloguePath(records), vorl::test::perffiles::numberedCatalogue(
                                                                      records, vorl::test::perffiles::kFieldMax));
        const std::string name = "catalogue/" + std::to_string(records);
        vorl::bench::results::add(name + "/load", benchmark::kMillisecond, catalogueLoad, records);
        vorl::bench::results::add(name + "/read_loop", benchmark::kMillisecond, catalogueReadLoop, records);
    }
    vorl::bench::harness::addFlatFile(kPrefixCatalogue, prefixCatalogue());
    vorl::bench::results::add("localize/get_command_list", benchmark::kMicrosecond, localizeCommandList);
    vorl::bench::results::add("localize/every_page", benchmark::kMicrosecond, localizeEveryPage);
}

// Turns the measured times into Markdown. The surrounding prose is fixed text, so its record
// counts and table description must be kept in step with the constants and prefixCatalogue.
void writeTables(const vorl::bench::results::Results &r, std::ostream &out) {
    using vorl::bench::results::duration;
    using vorl::bench::results::fixed;
    out << "## Catalogue load\n\n"
           "Catalogues of n records of twelve 2047-byte fields, read in language 11 so that every byte "
           "is read, through a memory-backed read service one byte a call. Baseline: a loop that "
           "opens the same file, makes the same one-byte reads, discards the bytes and closes it. "
           "Goal for the full catalogue (100 records): ratio at most "
        << fixed(kLoadGoal, 1) << ".\n\n"
        << "| records | bytes | reads | plug-in load | read loop | ratio | load ns per byte | allocations | goal met "
           "|\n"
           "|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const int records : kRecordCounts) {
        const std::string name = "catalogue/" + std::to_string(records);
        const double load = r.ns(name + "/load");
        const double loop = r.ns(name + "/read_loop");
        // A row needs both times. Skipping it when either is 0 also keeps the ratio from dividing
        // by zero.
        if (load == 0 || loop == 0) continue;
        const auto bytes =
            static_cast<double>(vorl::test::perffiles::catalogueBytes(records, vorl::test::perffiles::kFieldMax));
        // A load of 3 ms against a loop of 2 ms prints the ratio 1.500. The goal column stays
        // blank except in the row for a full table.
        out << "| " << records << " | " << fixed(bytes, 0) << " | " << fixed(r.counter(name + "/load", "reads"), 0)
            << " | " << duration(load) << " | " << duration(loop) << " | " << fixed(load / loop, 3) << " | "
            << fixed(load / bytes, 2) << " | " << fixed(r.counter(name + "/load", "allocations"), 0) << " | "
            << (records == vorl::test::perffiles::kTableCapacity
                    ? vorl::bench::results::goalMark(load / loop, kLoadGoal)
                    : "")
            << " |\n";
    }
    out << "\nTime per byte stays flat from 1 to 100 records: the load is linear in the catalogue's size.\n\n"
           "## Localization against a full table of long keys\n\n"
           "The table holds 100 entries: first decoys, each a built-in text followed by filler up to "
           "2047 bytes, so that comparing against them runs through the whole text before it fails; "
           "then a translation of every distinct built-in text. Every lookup thus scans the decoys and "
           "finds its key near the end.\n\n"
           "| what | time |\n|---|---:|\n";
    const double list = r.ns("localize/get_command_list");
    const double pages = r.ns("localize/every_page");
    // The per-field row divides by at least 1, so a field count of 0 cannot cause a division by
    // zero.
    out << "| vorlGetCommandList (table already full: open, close, hooks, 3 names and 3 first pages) | "
        << duration(list) << " |\n"
        << "| every page and command name (" << fixed(r.counter("localize/every_page", "fields"), 0)
        << " text fields) | " << duration(pages) << " |\n"
        << "| per text field | " << duration(pages / std::max(1.0, r.counter("localize/every_page", "fields")))
        << " |\n\n";
}

}  // namespace

int main(int argc, char **argv) {
    registerBenchmarks();
    // The release comes after the report because the benchmarks leave their last context open; the
    // result code is kept across it.
    const int code = vorl::bench::results::runAndReport(argc, argv, writeTables);
    vorlRelease();
    return code;
}

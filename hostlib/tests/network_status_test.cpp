// A network printer's status as IPP's printer-supply and the Printer MIB
// give it, with the special levels, capacities that are no numbers,
// hostile texts; and the addresses --status-uri takes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/status/network_status.h"
#include "tests/support/network_printer.h"

namespace {

using vorl::host::LevelMeaning;
using vorl::host::PrinterState;
using vorl::host::PrinterStatus;
using vorl::host::StatusSource;
using vorl::host::Supply;

// Each row is one raw printer-supply value run through parsePrinterSupply. Where the parser
// returns false, the supply must still end as unknown with no colour, so a refused value cannot
// pass for a real level.
TEST(NetworkStatus, PrinterSupplyValues) {
    struct Case {
        std::string value;
        bool read;
        LevelMeaning meaning;
        // Compared only when the meaning is percent; the 0 in the other rows is a filler, not an
        // expected result.
        int level;
        std::optional<std::string> colour;
        std::string type;
    };
    // Levels become a share of the capacity: 500 of 2000 is 25 percent. At 2147483647 of
    // 2147483647, multiplying by 100 in a 32-bit int would overflow, yet 100 must come out. The
    // levels -1, -2 and -3 have meanings of their own, while -7 is refused. Of two level keys the
    // first counts, so 5 wins over 90. In types a capital starts a new hyphenated word and other
    // signs drop out, which is how the escape sequence ends as "ink2-j".
    const std::vector<Case> cases{
        {"index=1;class=supplyThatIsConsumed;type=inkCartridge;unit=percent;maxcapacity=100;level=40;"
         "colorantname=cyan;",
         true, LevelMeaning::percent, 40, "#00ffff", "ink-cartridge"},
        {"type=toner;maxcapacity=2000;level=500;colorantname=Black", true, LevelMeaning::percent, 25, "#000000",
         "toner"},
        {"level=-1;maxcapacity=100", true, LevelMeaning::notAvailable, 0, std::nullopt, ""},
        {"level=-2", true, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"level=-3;colorantname=light-cyan", true, LevelMeaning::someRemaining, 0, "#80ffff", ""},
        {"level=70", true, LevelMeaning::percent, 70, std::nullopt, ""},  // no capacity: of 100
        {"level=70;maxcapacity=-2", true, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"level=170;maxcapacity=100", false, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"level=-7", false, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"level=99999999999999999999", false, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"level=2147483647;maxcapacity=2147483647", true, LevelMeaning::percent, 100, std::nullopt, ""},
        {"level=12abc;colorantname=no-such-colour", false, LevelMeaning::unknown, 0, std::nullopt, ""},
        {"type=ink\x1b[2J;level=5;level=90", true, LevelMeaning::percent, 5, std::nullopt, "ink2-j"},
        {"", false, LevelMeaning::unknown, 0, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        // Fresh objects for each row, so a value the parser leaves unset cannot be hidden by what
        // an earlier row wrote.
        Supply supply;
        std::optional<int> given;
        EXPECT_EQ(vorl::host::parsePrinterSupply(c.value, &supply, &given), c.read) << c.value;
        EXPECT_EQ(supply.meaning, c.meaning) << c.value;
        if (c.meaning == LevelMeaning::percent) {
            EXPECT_EQ(supply.level, c.level) << c.value;
        }
        EXPECT_EQ(supply.color, c.colour) << c.value;
        EXPECT_EQ(supply.type, c.type) << c.value;
    }
}

// One attribute set is changed in three steps: no markers, then a marker, then no markers and too
// many supplies. Each step builds on what the last one left in it, so their order matters.
TEST(NetworkStatus, IppSuppliesOnlyWithoutMarkers) {
    vorl::host::IppPrinterAttributes a;
    // In IPP's printer-state, 3 is idle.
    a.state.state = 3;
    // One readable level, one above its capacity, and one text without any key. The last two must
    // stay in the list as unknown instead of vanishing.
    a.supplies = {"level=50;maxcapacity=100;colorantname=black", "level=900;maxcapacity=100", "nothing"};
    a.supplyDescriptions = {"Black"};  // fewer descriptions than supplies
    PrinterStatus s = vorl::host::statusFromIppPrinter(a);
    EXPECT_EQ(s.source, StatusSource::ipp);
    EXPECT_EQ(s.state, PrinterState::idle);
    ASSERT_EQ(s.supplies.size(), 3U);
    EXPECT_EQ(s.supplies[0].name, "Black");
    EXPECT_EQ(s.supplies[0].level, 50);
    EXPECT_EQ(s.supplies[1].meaning, LevelMeaning::unknown);
    // Only the two unreadable supplies give a note. Having no description, they are named by
    // position counted from one, so supplies[1] is "supply 2".
    ASSERT_EQ(s.notes.size(), 2U);
    EXPECT_EQ(s.notes[0], "supply 2: the level 900 is out of range and is shown as unknown");
    EXPECT_EQ(s.notes[1], "supply 3: the printer gives no level that can be read; shown as unknown");

    // A printer with marker-… keeps those.
    a.state.markerNames = {"Cyan"};
    a.state.markerLevels = {10};
    s = vorl::host::statusFromIppPrinter(a);
    // One supply, not four: the markers replace the printer-supply values and are not merged with
    // them.
    ASSERT_EQ(s.supplies.size(), 1U);
    EXPECT_EQ(s.supplies[0].name, "Cyan");

    // A flood is cut at the limit, with a note.
    a.state.markerNames.clear();
    // Names and levels are both emptied, so that the choice falls back to the supplies assigned
    // next.
    a.state.markerLevels.clear();
    a.supplies.assign(1000, "level=5");
    s = vorl::host::statusFromIppPrinter(a);
    EXPECT_EQ(s.supplies.size(), vorl::host::kSupplyLimit);
    // The number ties the limit down: 1000 given less 936 left out means 64 are kept.
    EXPECT_EQ(s.notes.back(), "936 more supplies are not shown");
}

TEST(NetworkStatus, PrinterMibValues) {
    vorl::host::SnmpPrinterValues v;
    // 4 is printing in the Host Resources MIB, reported here as processing.
    v.printerStatus = 4;
    // Bits count from the highest of each byte: 0x42 sets bits 1 and 6, and 0x20 in the second
    // byte sets bit 10. The reasons expected below come in that same order.
    v.errorState = std::string("\x42\x20\xff", 3);  // noPaper, offline; markerSupplyMissing; the third byte unknown
    // After the name come the level, the capacity, the colorant's number and the type. Black is 30
    // of 60, so 50 percent, with colorant 1 and type 6, an ink cartridge. Colorant 9 and type 99
    // match nothing and must leave colour and type empty.
    v.supplies = {{1, "Black", 30, 60, 1, 6},
                  {2, "Cyan", -3, 100, 2, 5},
                  {3, "Other", -1, 100, 0, 1},
                  {4, "Unknown", -2, -2, 0, 2},
                  {5, "Bad", 61, 60, 9, 99},
                  {6, "No capacity", 10, -1, 0, 3},
                  {7, std::string(5000, 'n'), 0, 100, 0, 21}};
    // The two names differ in case on purpose: both must find their colour.
    v.colorants = {{1, "black"}, {2, "Cyan"}};
    const PrinterStatus s = vorl::host::statusFromSnmp(v);
    EXPECT_EQ(s.source, StatusSource::snmp);
    EXPECT_EQ(s.state, PrinterState::processing);
    EXPECT_EQ(s.reasons,
              (std::vector<std::string>{"media-empty-error", "offline-report", "marker-supply-missing-error"}));
    ASSERT_EQ(s.supplies.size(), 7U);
    EXPECT_EQ(s.supplies[0].meaning, LevelMeaning::percent);
    EXPECT_EQ(s.supplies[0].level, 50);
    EXPECT_EQ(s.supplies[0].color, "#000000");
    EXPECT_EQ(s.supplies[0].type, "ink-cartridge");
    EXPECT_EQ(s.supplies[1].meaning, LevelMeaning::someRemaining);
    EXPECT_EQ(s.supplies[1].color, "#00ffff");
    EXPECT_EQ(s.supplies[2].meaning, LevelMeaning::notAvailable);
    EXPECT_EQ(s.supplies[2].type, "");
    EXPECT_EQ(s.supplies[3].meaning, LevelMeaning::unknown);
    EXPECT_EQ(s.supplies[4].meaning, LevelMeaning::unknown);
    EXPECT_EQ(s.supplies[4].color, std::nullopt);  // no such colorant
    EXPECT_EQ(s.supplies[4].type, "");
    // A level of 10 without a usable capacity gives no percentage. That is unknown but not out of
    // range, so the notes below name only "Bad".
    EXPECT_EQ(s.supplies[5].meaning, LevelMeaning::unknown);
    EXPECT_EQ(s.supplies[5].type, "toner");
    EXPECT_EQ(s.supplies[6].name.size(), vorl::host::kStatusTextLimit);
    EXPECT_EQ(s.supplies[6].type, "toner-cartridge");
    EXPECT_EQ(s.notes, (std::vector<std::string>{"Bad: the level 61 is out of range and is shown as unknown"}));

    // With no values read at all, the state must be unknown and not idle.
    vorl::host::SnmpPrinterValues none;
    EXPECT_EQ(vorl::host::statusFromSnmp(none).state, PrinterState::unknown);
}

TEST(NetworkStatus, StatusAddresses) {
    using namespace std::chrono_literals;
    struct Case {
        std::string uri;
        bool valid;
        std::string ipp;
        std::string snmpHost;
        int snmpPort;
        std::string ippAt = "";  // where IPP is asked first whether anything answers; empty: not asked
    };
    // The URI is kept as typed, while the address to try first is worked out from it: the user
    // name goes, IPv6 turns to lower case and a missing port becomes 631. A host with a percent
    // escape is still valid but gets no such address. For SNMP the port defaults to 161, and 0 and
    // 70000 lie outside the range of ports.
    const std::vector<Case> cases{
        {"ipp://192.0.2.7:631/ipp/print", true, "ipp://192.0.2.7:631/ipp/print", "", 161, "192.0.2.7:631"},
        {"ipps://printer.local/ipp/print", true, "ipps://printer.local/ipp/print", "", 161, "printer.local:631"},
        {"ipp://me@[2001:DB8::1]/ipp", true, "ipp://me@[2001:DB8::1]/ipp", "", 161, "[2001:db8::1]:631"},
        {"ipp://printer:8631?x", true, "ipp://printer:8631?x", "", 161, "printer:8631"},
        {"ipp://a%20b/", true, "ipp://a%20b/", "", 161, ""},
        {"snmp://192.0.2.7", true, "", "192.0.2.7", 161},
        {"snmp://printer.local:1161/", true, "", "printer.local", 1161},
        {"snmp://[2001:db8::1]:162", true, "", "2001:db8::1", 162},
        {"snmp://[2001:db8::1]", true, "", "2001:db8::1", 161},
        {"snmp://", false, "", "", 0},
        {"snmp://host:0", false, "", "", 0},
        {"snmp://host:70000", false, "", "", 0},
        {"snmp://host:x", false, "", "", 0},
        {"snmp://a b", false, "", "", 0},
        {"snmp://[::1", false, "", "", 0},
        {"snmp://[::1]x", false, "", "", 0},
        {"http://192.0.2.7/", false, "", "", 0},
        {"/dev/usb/lp0", false, "", "", 0},
    };
    for (const Case &c : cases) {
        vorl::host::Error error;
        const std::optional<vorl::host::NetworkStatusQuery> q =
            vorl::host::statusQueryFromUri(c.uri, "secret", 2s, &error);
        // Ends the whole test on a mismatch, so the checks below never read an empty query.
        ASSERT_EQ(q.has_value(), c.valid) << c.uri;
        if (!q) {
            EXPECT_EQ(error.kind, vorl::host::ErrorKind::usage);
            continue;
        }
        EXPECT_EQ(q->ippUri, c.ipp) << c.uri;
        EXPECT_EQ(q->snmpHost, c.snmpHost) << c.uri;
        EXPECT_EQ(q->snmpPort, c.snmpPort) << c.uri;
        EXPECT_EQ(q->community, "secret");
        EXPECT_EQ(q->timeLimit, 2s);
        // A query without an address compares as an empty string, matching the default of ippAt.
        EXPECT_EQ(q->ippAddress ? vorl::host::socketHostPort(*q->ippAddress) : "", c.ippAt) << c.uri;
    }
    // A printer known by its address: IPP on 631, then SNMP on 161.
    const vorl::host::NetworkStatusQuery q = vorl::host::statusQueryForHost("[2001:db8::1]", 3s);
    // Unlike the queries from a URI above, this one carries both an IPP URI and an SNMP host. The
    // brackets belong to the URI and must be gone from the SNMP host.
    EXPECT_EQ(q.ippUri, "ipp://[2001:db8::1]:631/ipp/print");
    EXPECT_EQ(q.snmpHost, "2001:db8::1");
    EXPECT_EQ(q.snmpPort, 161);
    ASSERT_TRUE(q.ippAddress);
    EXPECT_EQ(vorl::host::socketHostPort(*q.ippAddress), "[2001:db8::1]:631");
    // As an output knows it, without brackets: the same questions.
    EXPECT_EQ(vorl::host::statusQueryForHost("2001:db8::1", 3s).ippUri, q.ippUri);
}

// A port that refuses IPP is said at once, not waited out to the time limit.
TEST(NetworkStatus, ARefusedIppPortIsSaidAtOnce) {
    using namespace std::chrono_literals;
    const uint16_t port = vorl::test::NetworkPrinter::refusingPort();
    vorl::host::Error error;
    // The limit of 10 seconds lies far above the 2 seconds allowed below, so a read that waits it
    // out fails the test.
    const std::optional<vorl::host::NetworkStatusQuery> query =
        vorl::host::statusQueryFromUri("ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print", "public", 10s, &error);
    ASSERT_TRUE(query) << error.message;
    // A steady clock, so a change of the system time cannot alter the measured span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vorl::host::readNetworkStatus(*query, &error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::printer);
    EXPECT_EQ(error.message, "no printer answers at ipp://127.0.0.1:" + std::to_string(port) +
                                 "/ipp/print (Connection refused); is it on and on this network?");
}

}  // namespace

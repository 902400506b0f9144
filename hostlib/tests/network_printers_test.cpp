// What DNS-SD's answers say of the printers on the network: TXT records as
// a hostile announcer could send them, and the printers made of the
// services (one per name and address, the socket:// value of the raw
// port, the IPP address for the status).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/network/network_printers.h"

namespace {

using vorl::host::DnsSdService;
using vorl::host::NetworkPrinter;
using vorl::host::PrinterTxt;

TEST(PrinterTxt, KeysInAnyCaseTheFirstCountsAndValuesAreBounded) {
    const std::string longValue(600, 'x');
    const PrinterTxt txt = vorl::host::parsePrinterTxt({
        "txtvers=1",
        "TY=Maker Model 5",
        "ty=second one",  // the first of a key counts
        "=no key",        // no key: nothing
        "note",           // a key without a value: nothing
        "usb_mfg=Maker",
        "USB_MDL=" + longValue,
        "product= (Model 5) ",  // parentheses and blanks off
        std::string("note=Room\0 2", 12),
        "rp=ipp/print",
    });
    EXPECT_EQ(txt.ty, "Maker Model 5");
    EXPECT_EQ(txt.usbMfg, "Maker");
    EXPECT_EQ(txt.usbMdl, std::string(vorl::host::kTxtValueLimit, 'x'));
    EXPECT_EQ(txt.product, "Model 5");
    EXPECT_EQ(txt.note, std::string("Room\0 2", 7));
    EXPECT_EQ(txt.resource, "ipp/print");

    // A value cut at the limit never ends inside a character.
    const PrinterTxt cut = vorl::host::parsePrinterTxt({"ty=" + std::string(254, 'a') + "\xc3\xa9"});
    EXPECT_EQ(cut.ty, std::string(254, 'a'));
}

TEST(PrinterTxt, MakeAndModelFromWhatIsGiven) {
    struct Case {
        std::vector<std::string> items;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"ty=Maker Jet 5", "usb_MFG=Other", "usb_MDL=Thing"}, "Maker Jet 5"},
        {{"usb_MFG=Maker", "usb_MDL=Jet 5"}, "Maker Jet 5"},
        {{"usb_MFG=Maker", "usb_MDL=maker Jet 5"}, "maker Jet 5"},  // the model names the maker already
        {{"usb_MDL=Jet 5"}, "Jet 5"},
        {{"usb_MFG=Maker"}, "Maker"},
        {{"product=(Jet 5)"}, "Jet 5"},
        {{"note=Hall"}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorl::host::txtMakeAndModel(vorl::host::parsePrinterTxt(c.items)), c.expected) << c.items.front();
}

TEST(NetworkPrinters, AddressesAsTheyStandInAUri) {
    EXPECT_EQ(vorl::host::uriHost("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(vorl::host::uriHost("2001:db8::1"), "[2001:db8::1]");
    EXPECT_EQ(vorl::host::uriHost("fe80::1%eth0"), "[fe80::1%25eth0]");
    EXPECT_EQ(vorl::host::uriHost("fe80::1%a/b"), "[fe80::1]");  // a zone that is no name is dropped
    for (const char *bad : {"", "printer.local", "192.0.2.7:9100", "[::1]", "1.2.3.4/../x", "::1\n"})
        EXPECT_EQ(vorl::host::uriHost(bad), "") << bad;
}

TEST(NetworkPrinters, OnePrinterPerNameAndAddressWithItsValues) {
    const std::vector<DnsSdService> services{
        {"_ipp._tcp", "Office", "office.local", "192.0.2.7", 631, {"rp=ipp/print", "ty=Maker Jet 5"}},
        {"_pdl-datastream._tcp", "Office", "office.local", "192.0.2.7", 9100, {"note=Hall"}},
        {"_ipps._tcp", "Office", "office.local", "192.0.2.7", 443, {"rp=ipp/secure"}},
        {"_pdl-datastream._tcp", "Lab", "lab.local", "2001:db8::5", 9101, {"usb_MFG=Acme", "usb_MDL=One"}},
        {"_ipps._tcp", "Lab", "lab.local", "2001:db8::5", 631, {"rp=../\"x y"}},  // no path a URI may hold
        {"_printer._tcp", "Old", "old.local", "192.0.2.9", 515, {}},
        {"_pdl-datastream._tcp", "Bad port", "bad.local", "192.0.2.10", 0, {}},
        {"_pdl-datastream._tcp", "No address", "bad.local", "bad.local", 9100, {}},
        {"_http._tcp", "Not a printer", "web.local", "192.0.2.11", 80, {}},
    };
    const std::vector<NetworkPrinter> printers = vorl::host::networkPrinters(services);
    ASSERT_EQ(printers.size(), 3U);
    const NetworkPrinter &lab = printers[0];
    EXPECT_EQ(lab.name, "Lab");
    EXPECT_EQ(lab.socketValue, "socket://[2001:db8::5]:9101");
    EXPECT_EQ(lab.ippUri, "ipps://[2001:db8::5]:631/ipp/print");
    EXPECT_EQ(lab.makeAndModel, "Acme One");
    const NetworkPrinter &office = printers[1];
    EXPECT_EQ(office.socketValue, "socket://192.0.2.7");        // 9100 is the default port
    EXPECT_EQ(office.ippUri, "ipp://192.0.2.7:631/ipp/print");  // IPP before IPPS
    EXPECT_EQ(office.makeAndModel, "Maker Jet 5");
    EXPECT_EQ(office.note, "Hall");
    EXPECT_EQ(office.services, (std::vector<std::string>{"_pdl-datastream._tcp", "_ipp._tcp", "_ipps._tcp"}));
    const NetworkPrinter &old = printers[2];
    EXPECT_EQ(old.socketValue, "");
    EXPECT_EQ(old.ippUri, "");
    EXPECT_EQ(old.services, (std::vector<std::string>{"_printer._tcp"}));
}

}  // namespace

// The printers of a stand-in sysfs and /dev tree: the order by number, the
// IDs, what the node is, and that looking never blocks on what stands in a
// file's place nor creates anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hostlib/printers/local_printers.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vorl::host::LocalPrinter;
using vorl::host::NodeState;
using vorl::host::PrinterPort;

// class/CLASS/NAME/device/ieee1284_id with id, or without the file.
void addPrinter(const vorl::test::TempDir &dir, const std::string &kind, const std::string &name,
                const std::string *id) {
    // The device directory is made in either case, so a null id gives a printer whose ID file
    // alone is absent.
    const fs::path device = fs::path(dir / "sys") / "class" / kind / name / "device";
    fs::create_directories(device);
    if (id != nullptr) std::ofstream(device / "ieee1284_id") << *id;
}

// Directory iteration has no fixed order, so the paths are sorted to make two snapshots of the
// same tree compare equal.
std::vector<std::string> tree(const std::string &root) {
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LocalPrinters, ListsUsbThenParallelByNumberWithTheirNodes) {
    vorl::test::TempDir dir;
    const std::string id = "MFG:Maker;MDL:Model 8;CMD:ESCPL2,BDC;";
    // lp10 is added first and would also come before lp2 in text order; by number the order is 0,
    // 2, 10.
    addPrinter(dir, "usbmisc", "lp10", nullptr);
    addPrinter(dir, "usbmisc", "lp2", &id);
    addPrinter(dir, "usbmisc", "lp0", &id);
    addPrinter(dir, "usbmisc", "hiddev0", &id);  // not a printer
    addPrinter(dir, "printer", "lp0", nullptr);
    fs::create_directories(dir / "dev/usb");
    fs::create_symlink("/dev/null", dir / "dev/usb/lp0");  // a character device anyone may write
    std::ofstream(dir / "dev/usb/lp2") << "";              // a plain file
    // The snapshot is taken once the set-up is complete and compared at the end, so a file or
    // directory created by the search would show as an extra path.
    const std::vector<std::string> before = tree(dir.path());

    const std::vector<LocalPrinter> printers = vorl::host::findLocalPrinters({dir / "sys", dir / "dev"});
    // Three usbmisc printers and one parallel printer remain, as hiddev0 is dropped. The test
    // stops here on another count, since the lines below index the list.
    ASSERT_EQ(printers.size(), 4u);
    EXPECT_EQ(printers[0].node, dir / "dev/usb/lp0");  // where it was looked at
    EXPECT_EQ(printers[0].state, NodeState::writable);
    EXPECT_EQ(printers[0].id.model, "Model 8");
    // A semicolon ends a field of the ID; the comma belongs to the value and is kept.
    EXPECT_EQ(printers[0].id.commandSet, "ESCPL2,BDC");
    EXPECT_EQ(printers[1].node, dir / "dev/usb/lp2");
    EXPECT_EQ(printers[1].state, NodeState::notDevice);
    EXPECT_EQ(printers[2].node, dir / "dev/usb/lp10");
    EXPECT_EQ(printers[2].state, NodeState::missing);
    EXPECT_TRUE(printers[2].id.empty());
    EXPECT_EQ(printers[3].port, PrinterPort::parallel);
    EXPECT_EQ(printers[3].node, dir / "dev/lp0");
    EXPECT_EQ(tree(dir.path()), before);
}

TEST(LocalPrinters, IdFileThatIsAFifoOrHugeNeitherBlocksNorFloods) {
    vorl::test::TempDir dir;
    const std::string huge = "MFG:" + std::string(64 * 1024, 'M') + ";";
    addPrinter(dir, "usbmisc", "lp0", &huge);
    addPrinter(dir, "usbmisc", "lp1", nullptr);
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. A search that opened it that way would hang the test, not fail it.
    ASSERT_EQ(::mkfifo((dir / "sys/class/usbmisc/lp1/device/ieee1284_id").c_str(), 0600), 0);
    const std::vector<LocalPrinter> printers = vorl::host::findLocalPrinters({dir / "sys", dir / "dev"});
    ASSERT_EQ(printers.size(), 2u);
    // The 65536 characters of the value are cut to the limit, and the printer is still listed with
    // what was kept.
    EXPECT_EQ(printers[0].id.manufacturer, std::string(vorl::host::kDeviceIdValueLimit, 'M'));
    EXPECT_TRUE(printers[1].id.empty());
}

TEST(LocalPrinters, NoTreeNoPrinters) {
    vorl::test::TempDir dir;
    // A missing sysfs tree gives an empty list, just as a machine without printers would.
    EXPECT_TRUE(vorl::host::findLocalPrinters({dir / "none", dir / "none"}).empty());
}

}  // namespace

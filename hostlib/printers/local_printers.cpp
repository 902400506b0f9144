#include "hostlib/printers/local_printers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vorl::host {

namespace {

// The usblp driver's request for the device ID (drivers/usb/class/usblp.c):
// read, type 'P', number 1, the buffer's length in the size bits.
constexpr unsigned long deviceIdRequest(size_t length) { return _IOC(_IOC_READ, 'P', 1, length); }

// "lp12" -> 12; -1 for a name that is not lp and digits.
long printerNumber(const std::string &name) {
    if (name.size() < 3 || name.size() > 8 || name.compare(0, 2, "lp") != 0) return -1;
    long number = 0;
    for (size_t i = 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

std::vector<std::string> printerNames(const std::string &directory) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (printerNumber(entry->d_name) >= 0) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return printerNumber(a) < printerNumber(b); });
    return names;
}

// At most kDeviceIdLimit bytes of a regular file, without waiting on
// whatever else may stand there in a stand-in tree.
std::string readSmallFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::array<char, kDeviceIdLimit> buffer{};
        size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        text.assign(buffer.data(), filled);
    }
    ::close(fd);
    return text;
}

NodeState nodeState(const std::string &path, struct stat *info) {
    if (::stat(path.c_str(), info) != 0) return NodeState::missing;
    if (!S_ISCHR(info->st_mode) && !S_ISFIFO(info->st_mode)) return NodeState::notDevice;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? NodeState::writable : NodeState::notWritable;
}

// The ID the printer itself reports, for a character device only, opened
// read-only and without blocking.
DeviceId idFromDevice(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    DeviceId id;
    struct stat info {};
    std::array<uint8_t, kDeviceIdLimit> buffer{};
    if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
        ::ioctl(fd, deviceIdRequest(buffer.size()), buffer.data()) >= 0) {
        id = parseDeviceId(deviceIdFromIoctlBuffer(buffer.data(), buffer.size()));
    }
    ::close(fd);
    return id;
}

void addPrinters(const SystemRoots &roots, PrinterPort port, std::vector<LocalPrinter> *printers) {
    const bool usb = port == PrinterPort::usb;
    const std::string classDir = roots.sysfs + (usb ? "/class/usbmisc/" : "/class/printer/");
    for (const std::string &name : printerNames(classDir)) {
        LocalPrinter printer;
        printer.port = port;
        printer.name = name;
        // Named where it was looked at (under VORL_DEV_ROOT, the stand-in
        // tree's node), so that what the listing prints is a value the
        // output kinds take for the same node.
        printer.node = roots.dev + (usb ? "/usb/" : "/") + name;
        const std::string &node = printer.node;
        struct stat info {};
        printer.state = nodeState(node, &info);
        printer.id = parseDeviceId(readSmallFile(classDir + name + "/device/ieee1284_id"));
        const bool lacking = printer.id.manufacturer.empty() || printer.id.model.empty();
        if (usb && lacking && printer.state != NodeState::missing && S_ISCHR(info.st_mode)) {
            fillMissing(&printer.id, idFromDevice(node));
        }
        printers->push_back(std::move(printer));
    }
}

}  // namespace

SystemRoots systemRootsFromEnvironment() {
    SystemRoots roots;
    if (const char *sysfs = std::getenv("VORL_SYSFS_ROOT"); sysfs != nullptr && *sysfs != '\0') roots.sysfs = sysfs;
    if (const char *dev = std::getenv("VORL_DEV_ROOT"); dev != nullptr && *dev != '\0') roots.dev = dev;
    return roots;
}

std::vector<LocalPrinter> findLocalPrinters(const SystemRoots &roots) {
    std::vector<LocalPrinter> printers;
    addPrinters(roots, PrinterPort::usb, &printers);
    addPrinters(roots, PrinterPort::parallel, &printers);
    return printers;
}

const char *portName(PrinterPort port) { return port == PrinterPort::usb ? "usb" : "parallel"; }

const char *nodeStateName(NodeState state) {
    switch (state) {
        case NodeState::missing:
            return "missing";
        case NodeState::notDevice:
            return "not a device";
        case NodeState::notWritable:
            return "not writable";
        case NodeState::writable:
            return "writable";
    }
    return "missing";
}

}  // namespace vorl::host

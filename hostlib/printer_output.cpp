#include "printer_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "decode.h"
#include "i18n.h"
#include "progress.h"

namespace vorl::host {

namespace {

// decode::formatSummary in the language of the run (the listing file keeps
// the English one).
std::string decodedSummary(const decode::Listing &listing) {
    const auto count = [](const char *translated, size_t n) { return format(translated, {std::to_string(n)}); };
    std::string out = count(P_("%1$s byte", "%1$s bytes", listing.size), listing.size) + ", " +
                      count(P_("%1$s command", "%1$s commands", listing.commands), listing.commands) + ", " +
                      count(P_("%1$s remote block", "%1$s remote blocks", listing.remoteBlocks), listing.remoteBlocks);
    if (const std::string remote = decode::remoteCommandRuns(listing); !remote.empty()) out += " (" + remote + ")";
    const size_t problems = listing.problems.size();
    out += ", " + (problems == 0 ? std::string(_("no problems"))
                                 : count(P_("%1$s problem", "%1$s problems", problems), problems));
    return out;
}

}  // namespace

std::string PrinterOutput::failure() const {
    if (error_ == 0) return {};
    return action_ + " " + name_ + " failed: " + std::strerror(error_) + " (errno " + std::to_string(error_) + "); " +
           std::to_string(delivered_) + " bytes reached the printer";
}

void PrinterOutput::accepted(int32_t count) {
    delivered_ += static_cast<uint64_t>(count);
    ++writes_;
}

void PrinterOutput::failed(int error, std::string action) {
    error_ = error;
    action_ = std::move(action);
}

namespace {

// A printer that keeps answering "0 bytes written" although poll says it is
// ready is not going to take the job.
constexpr int kMaxZeroWrites = 1000;

class FdOutput : public PrinterOutput {
public:
    FdOutput(std::string name, int fd, bool owned) : PrinterOutput(std::move(name)), fd_(fd), owned_(owned) {}
    ~FdOutput() override {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }

    int32_t write(const uint8_t *bytes, int32_t length) override {
        int zeroWrites = 0;
        for (;;) {
            const ssize_t written = ::write(fd_, bytes, static_cast<size_t>(length));
            if (written > 0) {
                accepted(static_cast<int32_t>(written));
                return static_cast<int32_t>(written);
            }
            if (written < 0 && errno == EINTR) continue;
            const bool wouldBlock = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            if (written < 0 && !wouldBlock) {
                failed(errno, "writing to");
                return -1;
            }
            if (written == 0 && ++zeroWrites > kMaxZeroWrites) {
                failed(EIO, "writing to");
                return -1;
            }
            // A non-blocking device or pipe: sleep until it takes more.
            if (!waitWritable()) return -1;
        }
    }

    bool finish() override {
        if (owned_ && fd_ >= 0) {
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0 && errno != EINTR) {
                failed(errno, "closing");
                return false;
            }
        }
        return true;
    }

private:
    bool waitWritable() {
        pollfd watch{fd_, POLLOUT, 0};
        for (;;) {
            const int ready = ::poll(&watch, 1, -1);
            if (ready > 0) {
                // POLLERR/POLLHUP: the next write reports the real error.
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                failed(errno, "waiting for");
                return false;
            }
        }
    }

    int fd_;
    bool owned_;
};

class NullOutput : public PrinterOutput {
public:
    NullOutput() : PrinterOutput("nowhere") {}
    int32_t write(const uint8_t *, int32_t length) override {
        accepted(length);
        return length;
    }
};

class VirtualPrinter : public PrinterOutput {
public:
    VirtualPrinter(std::unique_ptr<PrinterOutput> capture, std::string capturePath, std::string listingPath)
        : PrinterOutput("the virtual printer (" + capturePath + ")"),
          capture_(std::move(capture)),
          capturePath_(std::move(capturePath)),
          listingPath_(std::move(listingPath)) {}

    int32_t write(const uint8_t *bytes, int32_t length) override {
        const int32_t written = capture_->write(bytes, length);
        if (written < 0) {
            failed(capture_->errorCode(), "writing to");
            return -1;
        }
        accepted(written);
        return written;
    }

    bool finish() override {
        if (!capture_->finish()) {
            failed(capture_->errorCode(), "closing");
            return false;
        }
        std::ifstream in(capturePath_, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const decode::Listing listing = decode::decode(bytes);
        std::ofstream out(listingPath_, std::ios::binary | std::ios::trunc);
        out << decode::formatListing(listing);
        out.close();
        if (!out) {
            failed(errno != 0 ? errno : EIO, "writing the listing of");
            return false;
        }
        summary_ = format(_("virtual printer: %1$s, captured in %2$s, listing in %3$s"),
                          {format(P_("%1$s byte in %2$s", "%1$s bytes in %2$s", delivered_),
                                  {std::to_string(delivered_),
                                   format(P_("%1$s write", "%1$s writes", writes_), {std::to_string(writes_)})}),
                           capturePath_, listingPath_}) +
                   "\n" + format(_("decoded: %1$s"), {decodedSummary(listing)}) + "\n";
        return true;
    }

    std::string report() const override { return summary_; }

private:
    std::unique_ptr<PrinterOutput> capture_;
    std::string capturePath_;
    std::string listingPath_;
    std::string summary_;
};

struct Installed {
    PrinterOutput *output = nullptr;
    std::optional<Progress> progress;
};
Installed installed;

int32_t writeCallback(const uint8_t *bytes, int32_t length) {
    if (installed.output == nullptr || bytes == nullptr || length <= 0) return -1;
    const int32_t written = installed.output->write(bytes, length);
    if (written > 0 && installed.progress) installed.progress->add(static_cast<uint64_t>(written));
    return written;
}

}  // namespace

std::unique_ptr<PrinterOutput> openPathOutput(const std::string &path, Error *error) {
    struct stat info {};
    const bool isDevice = ::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
    // A device node or pipe is written as it is; a plain path becomes a file.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (isDevice ? 0 : O_CREAT | O_TRUNC);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int cause = errno;
        std::string message =
            "cannot open " + path + " for writing: " + std::strerror(cause) + " (errno " + std::to_string(cause) + ")";
        if (cause == EACCES && isDevice) message += "; see the permissions of the device (group lp)";
        fail(error, ErrorKind::printer, std::move(message));
        return nullptr;
    }
    return std::make_unique<FdOutput>(path, fd, true);
}

std::unique_ptr<PrinterOutput> openStdoutOutput() { return std::make_unique<FdOutput>("stdout", STDOUT_FILENO, false); }

std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error) {
    std::unique_ptr<PrinterOutput> capture = openPathOutput(capturePath, error);
    if (!capture) return nullptr;
    return std::make_unique<VirtualPrinter>(std::move(capture), capturePath, listingPath);
}

std::unique_ptr<PrinterOutput> openNullOutput() { return std::make_unique<NullOutput>(); }

VorlWriteCallback installOutput(PrinterOutput *output, bool showProgress) {
    installed.output = output;
    installed.progress.reset();
    if (showProgress) installed.progress.emplace(true);
    return writeCallback;
}

void finishProgress() {
    if (installed.progress) installed.progress->finish();
}

}  // namespace vorl::host

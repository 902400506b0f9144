// The kinds of output, one object each, in one registry: the virtual
// printer, a device node, a FIFO, a file, standard output, a CUPS queue and
// the discarding output. Each kind lives in a file of its own under
// hostlib/outputs/kinds/ and is registered by one line of
// kinds/kind_list.h; it knows which values name it and how to check them,
// what it is to the printer-safety rules (its role, whether it may wait),
// how to say where the bytes go in the run's language, and how to open and
// lock it. Nothing outside hostlib/outputs/ looks at which kind an output is
// beyond what this interface answers.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

struct OutputTarget;
struct OpenSettings;
struct Resources;

// Where an output's value came from. The rules a value must meet depend on
// it only where the place cannot hold what the others can: the config file
// names no relative path (it would depend on the directory a run starts
// in).
enum class OutputSource {
    commandLine,  // -o VALUE, --queue NAME
    environment,  // VORL_PRINTER
    configFile,   // printer = VALUE in the config file, also when vorl config printer stores it
};

// What a path value names, looked at once (lstat, then stat through a
// link) before the path kinds are asked which of them it is.
struct PathFacts {
    bool exists = false;   // info describes the object (links followed)
    bool missing = false;  // nothing there (ENOENT); false when the look failed otherwise
    struct stat info {};
};

class OutputKind {
public:
    virtual ~OutputKind() = default;

    // The kind's name for scripts and tests: "device", "fifo", "file",
    // "stdout", "cups", "virtual", "discard".
    virtual std::string_view name() const = 0;

    // The words for the kind's values in the help texts, marked with N_()
    // ("- for standard output"); null for a kind no value names.
    virtual const char *valueHelp() const { return nullptr; }

    // Whether the text of value names this kind before it is opened ("-",
    // "cups:NAME"; /dev/stdout, also through links, nothing opened). A path
    // kind answers false: a path is offered to the path kinds with what it
    // names (parsePath).
    virtual bool takesText(std::string_view) const { return false; }
    // True for the kinds a path names (device, FIFO, file).
    virtual bool takesPaths() const { return false; }

    // Checks a value this kind takes by its text alone, nothing looked at,
    // by the same rule for every source: false with *error (kind usage).
    // For a path, the path kinds' one rule (checkPathValue).
    virtual bool checkValue(std::string_view value, OutputSource source, Error *error) const;

    // A value whose text this kind takes: the target, or false with *error.
    virtual bool parseText(std::string_view value, OutputTarget *target, Error *error) const;
    // A path, with what it names: Claim::no when it is no path of this kind.
    enum class Claim { no, taken, refused };
    virtual Claim parsePath(const std::string &path, const PathFacts &facts, OutputTarget *target, Error *error) const;

    // What the bytes reach, for the printer-safety rules (standard output
    // is looked at now).
    virtual OutputRole role(const OutputTarget &target) const = 0;
    // True when opening or writing may wait for something outside the
    // program (a FIFO's reader, a printer, a queue).
    virtual bool mayWait() const = 0;
    // True for the kind of the program's own descriptors (-o -, /dev/fd/N):
    // a host that writes its own on standard output leaves its values out
    // of its help.
    virtual bool isStandardOutput() const { return false; }
    // True when the target's bytes go to the program's standard output,
    // descriptor 1 (-o -, /dev/stdout; not /dev/fd/3): the host then puts
    // its pages and messages on standard error.
    virtual bool writesStandardOutput(const OutputTarget &) const { return false; }
    // True when opening it changes nothing until bytes are written and says
    // what is wrong with it (a queue that does not exist or is stopped): a
    // host that opens it much later (the web wizard) opens it once at start.
    virtual bool openIsCheck() const { return false; }
    // True when the printer's status (hostlib/status) is read once the
    // output is open: a printer on the network is asked only after it
    // answered at its own port, so that one that is off is said at once,
    // not after its status questions were waited out. Otherwise it is read
    // before (a usblp device answers one program at a time).
    virtual bool statusAfterOpen() const { return false; }

    // "the printer at /dev/usb/lp0": the target in the run's language.
    virtual std::string describe(const OutputTarget &target) const = 0;
    // "output: ... — ...", before the first page, without where the choice
    // came from.
    virtual std::string announce(const OutputTarget &target) const = 0;
    // The web wizard's start-page sentence and the bar on top of its pages.
    virtual std::string whereJobsGo(const OutputTarget &target) const;
    virtual std::string bar(const OutputTarget &target) const;
    // The value that names the target again (--json, the history): the
    // path, "-", "cups:NAME", the capture.
    virtual std::string value(const OutputTarget &target) const;

    // False with *error (kind usage) when the target's files are one of the
    // resources.
    virtual bool checkNotResource(const OutputTarget &target, const Resources &resources, Error *error) const;
    // The same for the program's own files (the history, the config, the
    // plug-in), by the same files as checkNotResource looks at.
    virtual bool checkNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) const;

    // The printer behind the target as the history and the care rule know
    // it ("device:/dev/usb/lp0", "fifo:PATH", "cups:QUEUE"); empty when no
    // printer is behind it (a file, standard output, the virtual printer,
    // nowhere, a device that keeps nothing).
    virtual std::string printerIdentity(const OutputTarget &) const { return {}; }

    // Opens and locks the target: null with *error (kind printer when it
    // cannot be opened or locked, cancelled after a stop request).
    virtual std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &settings,
                                                Error *error) const = 0;
};

// The registered kinds, in the order a value is offered to them.
const std::vector<const OutputKind *> &outputKinds();
// The kind that takes value: the first that takes its text, else the first
// path kind (which of them a path is, is known when it is looked at).
const OutputKind *outputKindTaking(std::string_view value);
// The kind of that name (OutputKind::name); null for none.
const OutputKind *outputKindNamed(std::string_view name);

// The kinds nothing names but the program: the virtual printer and the
// discarding output.
const OutputKind &virtualPrinterKind();
const OutputKind &discardKind();
const OutputKind &standardOutputKind();

// The kernel's memory devices by name (/dev/null, /dev/zero, /dev/full,
// /dev/random, /dev/urandom): no printer is behind them.
bool isMemoryDevicePath(std::string_view path);

// "cups:NAME", the value of the CUPS queue NAME; and the names a CUPS
// queue can have: printable, no space, '/', '#' or '\\', at most 127 bytes.
std::string queueOutputValue(std::string_view name);
bool validQueueName(std::string_view name);

// The one rule for a path value (the path kinds' checkValue): no line
// break, no blank at either end in the config file (it could not be read
// back), absolute in the config file.
bool checkPathValue(std::string_view value, OutputSource source, Error *error);

}  // namespace vorl::host

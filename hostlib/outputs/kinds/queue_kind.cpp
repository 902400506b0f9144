// A CUPS queue, "cups:NAME" (also --queue NAME): each printer job a raw job
// of its own. The queue is opened through the toolkit's CUPS part
// (cups_module.h), which loads libcups only then; a build without it
// refuses a queue when it is opened.
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

// Turns "cups:NAME" into a target whose path is the bare queue name, and back again. checkValue
// tests the name behind the prefix, parseText stores it without testing it again, and value puts
// the prefix back. The order matters: takesText establishes the prefix that the later calls cut
// off, and checkValue has to pass before parseText stores the name.
constexpr std::string_view kQueuePrefix = "cups:";

class QueueKind final : public OutputKind {
public:
    std::string_view name() const override { return "cups"; }
    const char *valueHelp() const override { return N_("cups:QUEUE for a CUPS queue"); }
    bool takesText(std::string_view value) const override { return value.starts_with(kQueuePrefix); }

    bool checkValue(std::string_view value, OutputSource, Error *error) const override {
        // The prefix is 5 bytes, so "cups:office" leaves "office". substr throws on a value
        // shorter than that, so takesText must have accepted the value first.
        const std::string_view queue = value.substr(kQueuePrefix.size());
        if (queue.empty()) {
            return fail(error, ErrorKind::usage,
                        _("cups: needs the name of a queue (cups:NAME; vorl list-queues lists them)"));
        }
        if (!validQueueName(queue)) {
            // A refused name may hold control bytes, so it goes through visibleText before it
            // enters the message.
            return fail(error, ErrorKind::usage,
                        format(_("\"%1$s\" cannot be the name of a CUPS queue"), {visibleText(queue)}));
        }
        return true;
    }
    bool parseText(std::string_view value, OutputTarget *target, Error *) const override {
        // From here on path holds a queue's name, not a file's path; the texts, printerIdentity
        // and open all use it as such.
        target->path = std::string(value.substr(kQueuePrefix.size()));
        return true;
    }

    OutputRole role(const OutputTarget &) const override { return OutputRole::printer; }
    bool mayWait() const override { return true; }
    bool openIsCheck() const override { return true; }

    std::string describe(const OutputTarget &target) const override {
        return format(_("the CUPS queue %1$s"), {target.path});
    }
    std::string announce(const OutputTarget &target) const override {
        return format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {"CUPS queue " + target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        return format(_("The jobs go to the CUPS queue %1$s."), {target.path});
    }
    std::string bar(const OutputTarget &target) const override {
        return format(_("Output: the CUPS queue %1$s"), {target.path});
    }
    // The base class would return the bare name, and "office" without its prefix would be read
    // back as a path.
    std::string value(const OutputTarget &target) const override { return std::string(kQueuePrefix) + target.path; }

    // The base class compares target.path with files. Here that is a queue's name, so both checks
    // have nothing to compare and pass.
    bool checkNotResource(const OutputTarget &, const Resources &, Error *) const override { return true; }
    bool checkNotOwnFile(const OutputTarget &, std::span<const OwnFile>, Error *) const override { return true; }

    std::string printerIdentity(const OutputTarget &target) const override { return "cups:" + target.path; }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &settings,
                                        Error *error) const override {
        return openQueue(target.path, settings, error);
    }
};

}  // namespace

const OutputKind &queueKind() {
    static const QueueKind kind;
    return kind;
}

std::string queueOutputValue(std::string_view name) { return std::string(kQueuePrefix) + std::string(name); }

bool validQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (const char c : name) {
        // char may be signed: without the cast, bytes from 0x80 up would be negative, count as
        // below 0x20 and rule out names with non-ASCII letters. With it those bytes pass, while a
        // space (0x20) and DEL (0x7F) are refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '#' || c == '\\') return false;
    }
    return true;
}

}  // namespace vorl::host

// A printer on the network at its raw port: socket://HOST[:PORT]
// (socket_output.h). Connecting prints nothing, so a host that opens it
// much later opens it once at start to hear that no printer answers.
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/socket_output.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// The target's path is the value in its one spelling (socketValue).
SocketAddress addressOf(const OutputTarget &target) {
    // The value was already parsed once in parseText, so no error is asked for here. Should
    // parsing fail all the same, the caller gets a default SocketAddress.
    return parseSocketValue(target.path, nullptr).value_or(SocketAddress{});
}

// Keeps the address as text only: parseText writes it into the target's path, and each method that
// needs host and port parses it again through addressOf. Whoever fills a target for this kind must
// therefore leave a value in path that parseSocketValue accepts.
class SocketKind final : public OutputKind {
public:
    std::string_view name() const override { return "socket"; }
    const char *valueHelp() const override { return N_("socket://HOST[:PORT] for a network printer"); }
    bool takesText(std::string_view value) const override { return value.starts_with(kSocketPrefix); }

    bool checkValue(std::string_view value, OutputSource, Error *error) const override {
        // Checking and parsing share parseSocketValue, so the two cannot drift apart in what they
        // accept; the address itself is dropped here.
        return parseSocketValue(value, error).has_value();
    }
    bool parseText(std::string_view value, OutputTarget *target, Error *error) const override {
        const std::optional<SocketAddress> address = parseSocketValue(value, error);
        if (!address) return false;
        // Written from the parsed address, not copied as typed, so spellings that parse to the
        // same address give the same path and the same printerIdentity.
        target->path = socketValue(*address);
        return true;
    }

    OutputRole role(const OutputTarget &) const override { return OutputRole::printer; }
    bool mayWait() const override { return true; }
    bool openIsCheck() const override { return true; }
    bool statusAfterOpen() const override { return true; }

    std::string describe(const OutputTarget &target) const override {
        return format(_("the printer at %1$s"), {socketHostPort(addressOf(target))});
    }
    std::string announce(const OutputTarget &target) const override {
        return format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {target.path});
    }
    std::string whereJobsGo(const OutputTarget &target) const override {
        return format(_("The jobs go to the printer at %1$s."), {socketHostPort(addressOf(target))});
    }
    std::string bar(const OutputTarget &target) const override {
        return format(_("Output: the printer at %1$s"), {socketHostPort(addressOf(target))});
    }

    // path holds a socket value, which names no file, so the base class's comparison with files
    // does not apply to either check.
    bool checkNotResource(const OutputTarget &, const Resources &, Error *) const override { return true; }
    bool checkNotOwnFile(const OutputTarget &, std::span<const OwnFile>, Error *) const override { return true; }

    std::string printerIdentity(const OutputTarget &target) const override {
        return "socket:" + socketHostPort(addressOf(target));
    }

    std::unique_ptr<PrinterOutput> open(const OutputTarget &target, const OpenSettings &, Error *error) const override {
        // The caller's settings are not used; the limits are the ones a default SocketLimits
        // holds.
        return openSocketOutput(addressOf(target), SocketLimits{}, error);
    }
};

}  // namespace

const OutputKind &socketKind() {
    static const SocketKind kind;
    return kind;
}

}  // namespace vorl::host

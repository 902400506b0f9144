// A printer output for tests of the toolkit's driver: every byte handed to
// a plain write callback as it comes, unbuffered, with the role the test
// wants the safety rules to see.
#pragma once

#include <cstdint>

#include "hostlib/outputs/printer_output.h"
#include "vorl.h"

namespace vorl::test {

class CallbackOutput : public vorl::host::PrinterOutput {
public:
    explicit CallbackOutput(VorlWriteCallback write, vorl::host::OutputRole role = vorl::host::OutputRole::printer)
        : PrinterOutput("the test's printer", role), write_(write) {}
    int32_t write(const uint8_t *bytes, int32_t length) override {
        const int32_t taken = write_(bytes, length);
        if (taken > 0) accepted(taken);
        return taken;
    }
    bool flush() override { return true; }
    bool finish(vorl::host::Error *) override { return true; }

private:
    VorlWriteCallback write_;
};

}  // namespace vorl::test

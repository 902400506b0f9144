// The single write path to the printer: every byte goes through PrintStream,
// which offers it to the host's write callback of the current perform call.
#pragma once

#include <cstdint>

#include "vorl.h"

namespace vorl::plugin {

// The callback installed by vorlPerformCommand for the current call.
extern VorlWriteCallback commandStream;
// 1 after a write failed in the current perform call: later writes are skipped.
extern int streamError;

// Writes length bytes through commandStream, calling it until all are
// accepted. Returns length on success, 0 for length 0, otherwise -1; only a
// negative callback result sets streamError.
int PrintStream(const uint8_t *bytes, int32_t length);

}  // namespace vorl::plugin

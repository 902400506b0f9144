#include "hostlib/cups/cups_module.h"

#include <mutex>

#include "hostlib/session/program_module.h"

namespace vorl::host {

namespace {

std::unique_ptr<PrinterOutput> openThroughModule(const std::string &queue, const OpenSettings &settings, Error *error) {
    const CupsFunctions *cups = cupsFunctions(error);
    return cups != nullptr ? cups->openQueue(queue, settings, error) : nullptr;
}

}  // namespace

const CupsFunctions *cupsFunctions(Error *error) {
    // The web wizard opens queues from its worker thread.
    static std::mutex mutex;
    static const CupsFunctions *loaded = nullptr;
    const std::lock_guard<std::mutex> lock(mutex);
    if (loaded != nullptr) return loaded;
    Error why;
    void *entry = programModuleEntry(kCupsModuleFile, kCupsModuleEntry, ErrorKind::printer, &why);
    if (entry == nullptr) {
        fail(error, ErrorKind::printer, "CUPS queues cannot be used: " + why.message);
        return nullptr;
    }
    loaded = reinterpret_cast<CupsModuleEntry>(entry)();
    return loaded;
}

void registerCupsModule() { registerQueueOpener(openThroughModule); }

}  // namespace vorl::host

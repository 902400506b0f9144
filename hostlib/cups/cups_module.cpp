/*
 * Hands out the function table of vorl-cups.so, loading the module at the first request and
 * keeping the table for the rest of the process. The opener given to the output model takes the
 * same route as direct callers, so both share one cached table, one lock and one layout check.
 */
#include "hostlib/cups/cups_module.h"

#include <mutex>

#include "hostlib/session/program_module.h"
#include "hostlib/session/resources.h"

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
    // Only a table that passed every check is cached; after a failure this stays null and the next
    // call tries to load again.
    if (loaded != nullptr) return loaded;
    Error why;
    void *entry = programModuleEntry(kCupsModuleFile, kCupsModuleEntry, ErrorKind::printer, &why);
    if (entry == nullptr) {
        fail(error, ErrorKind::printer, "CUPS queues cannot be used: " + why.message);
        return nullptr;
    }
    const CupsFunctions *table = reinterpret_cast<CupsModuleEntry>(entry)();
    // The layout is compared before any function pointer is called, since another build may
    // arrange the shared structs differently.
    if (table == nullptr || table->layout != kCupsModuleLayout) {
        fail(error, ErrorKind::printer,
             "CUPS queues cannot be used: " + programModulePath(kCupsModuleFile) +
                 " is of another build of vorl; install the vorl-cups.so of this one");
        return nullptr;
    }
    loaded = table;
    return loaded;
}

void registerCupsModule() { registerQueueOpener(openThroughModule); }

}  // namespace vorl::host

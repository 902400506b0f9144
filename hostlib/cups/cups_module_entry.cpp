// The entry point of the module vorl-cups.so (cups_module.h): the queue
// output and the queue lists of this module, for the program that loads it.
#include "hostlib/cups/cups_module.h"

namespace vorl::host {

namespace {

std::unique_ptr<PrinterOutput> openQueue(const std::string &queue, const OpenSettings &settings, Error *error) {
    return QueueOutput::open(queue, settings.title, settings.queueWait, error);
}

constexpr CupsFunctions kFunctions{kCupsModuleLayout, openQueue, listCupsQueues, readQueueAttributes,
                                   readPrinterAttributes};

}  // namespace

}  // namespace vorl::host

extern "C" __attribute__((visibility("default"))) const vorl::host::CupsFunctions *vorlCupsFunctions() {
    return &vorl::host::kFunctions;
}

/*
 * Loads the network module on first use and hands out its function table, which is accepted only
 * if its layout number equals the one compiled in here. A mutex covers the whole call, so threads
 * arriving together load it once.
 */
#include "hostlib/network/network_module.h"

#include <mutex>

#include "hostlib/session/program_module.h"
#include "hostlib/session/resources.h"

namespace vorl::host {

const NetworkFunctions *networkFunctions(Error *error) {
    static std::mutex mutex;
    // Set only after every check has passed, so a failed attempt is not remembered and the next
    // call tries again.
    static const NetworkFunctions *loaded = nullptr;
    const std::lock_guard<std::mutex> lock(mutex);
    if (loaded != nullptr) return loaded;
    Error why;
    void *entry = programModuleEntry(kNetworkModuleFile, kNetworkModuleEntry, ErrorKind::printer, &why);
    if (entry == nullptr) {
        fail(error, ErrorKind::printer, "network printers cannot be reached: " + why.message);
        return nullptr;
    }
    const NetworkFunctions *table = reinterpret_cast<NetworkModuleEntry>(entry)();
    // Compared before any function in the table is called, since a different layout could put
    // other things at those offsets.
    if (table == nullptr || table->layout != kNetworkModuleLayout) {
        fail(error, ErrorKind::printer,
             "network printers cannot be reached: " + programModulePath(kNetworkModuleFile) +
                 " is of another build of vorl; install the vorl-network.so of this one");
        return nullptr;
    }
    loaded = table;
    return loaded;
}

}  // namespace vorl::host

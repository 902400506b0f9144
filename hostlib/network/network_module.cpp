#include "hostlib/network/network_module.h"

#include <mutex>

#include "hostlib/session/program_module.h"

namespace vorl::host {

const NetworkFunctions *networkFunctions(Error *error) {
    static std::mutex mutex;
    static const NetworkFunctions *loaded = nullptr;
    const std::lock_guard<std::mutex> lock(mutex);
    if (loaded != nullptr) return loaded;
    Error why;
    void *entry = programModuleEntry(kNetworkModuleFile, kNetworkModuleEntry, ErrorKind::printer, &why);
    if (entry == nullptr) {
        fail(error, ErrorKind::printer, "network printers cannot be reached: " + why.message);
        return nullptr;
    }
    loaded = reinterpret_cast<NetworkModuleEntry>(entry)();
    return loaded;
}

}  // namespace vorl::host

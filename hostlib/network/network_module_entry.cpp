// The entry point of the module vorl-network.so (network_module.h).
#include "hostlib/network/network_reader.h"

namespace vorl::host {

namespace {

constexpr NetworkFunctions kFunctions{kNetworkModuleLayout, browseServices, readSnmpValues};

}  // namespace

}  // namespace vorl::host

extern "C" __attribute__((visibility("default"))) const vorl::host::NetworkFunctions *vorlNetworkFunctions() {
    return &vorl::host::kFunctions;
}

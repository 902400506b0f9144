#include "tests/support/shipped_session.h"

namespace vorl::test {

host::Resources shippedResources() {
    host::Resources resources = host::defaultResources();
    resources.catalogue = VORL_SOURCE_DATA_DIR "/vorl.cat";
    resources.sheetBlack = VORL_SOURCE_DATA_DIR "/sheets/black.prn";
    resources.sheetColor = VORL_SOURCE_DATA_DIR "/sheets/color.prn";
    return resources;
}

}  // namespace vorl::test

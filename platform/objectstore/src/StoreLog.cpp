#include "StoreLog.h"

#include <Platform/BuildInfo.h>

namespace Platform::detail {

const SystemLogger& storeLog()
{
    static const SystemLogger logger(std::string(kBundleIdentifier), "ObjectStore");
    return logger;
}

} // namespace Platform::detail

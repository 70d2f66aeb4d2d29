#pragma once

#include <TolvanLocalization/LocalizedString.h>

namespace Tolvan {

// A text of the string table with its English form.
inline QString shellText(std::string_view key, std::string_view english)
{
    return TolvanLocalization::localizedString(TolvanLocalization::kTableName, key, {}, english);
}

} // namespace Tolvan

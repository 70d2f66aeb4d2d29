/*
 * Keeps a history's capacity as an integer that reads as 0 while none is stored, and names the
 * properties that are synced.
 */
#include <TolvanCore/PasteboardHistory.h>

namespace TolvanCore {

qint64 PasteboardHistory::capacity() const { return integerValue("capacity").value_or(0); }
void PasteboardHistory::setCapacity(qint64 days) { setValue("capacity", days); }

const std::set<std::string>& PasteboardHistory::syncedPropertyKeys() const
{
    static const std::set<std::string> keys { "identifier", "name", "displayOrder", "capacity" };
    return keys;
}

} // namespace TolvanCore

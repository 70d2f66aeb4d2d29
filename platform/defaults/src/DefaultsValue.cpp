/*
 * Builds an array value with one element per text, in order.
 */
#include <Platform/DefaultsValue.h>

namespace Platform {

DefaultsValue::DefaultsValue(const QStringList& texts)
    : m_storage(Array(texts.begin(), texts.end()))
{
}

} // namespace Platform

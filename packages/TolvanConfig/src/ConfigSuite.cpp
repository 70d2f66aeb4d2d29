/*
 * Resolves a suite to its user defaults object, stopping the process if a named suite cannot be
 * opened.
 */
#include <TolvanConfig/ConfigSuite.h>

#include <Platform/Fatal.h>

namespace TolvanConfig {

std::shared_ptr<Platform::UserDefaults> ConfigSuite::userDefaults() const
{
    if (!m_suiteName)
        return Platform::UserDefaults::standard();
    auto suite = Platform::UserDefaults::makeSuite(*m_suiteName);
    if (!suite)
        Platform::fatalError("Can't open the user defaults suite " + m_suiteName->toStdString() + ": "
            + suite.error().message);
    // Reached only with a value, since fatalError ends the process.
    return std::move(suite).value();
}

} // namespace TolvanConfig

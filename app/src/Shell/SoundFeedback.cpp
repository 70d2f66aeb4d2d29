/*
 * Plays one sound when a history item is created and another when one is restored. Both
 * notifications end in play, which reads the sound setting each time, so a change of the setting
 * applies from the next sound on.
 */
#include <TolvanApp/Shell/SoundFeedback.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/PasteboardHistoryManager.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>
#include <Platform/SoundPlayer.h>
#include <Platform/UserDefaults.h>

#include <QCoreApplication>

namespace Tolvan {

SoundFeedback::SoundFeedback(std::shared_ptr<Platform::SoundPlayer> player,
    std::shared_ptr<Platform::UserDefaults> defaults, const QString& soundsFolder)
    : m_player(std::move(player))
    , m_defaults(std::move(defaults))
    , m_copySound(soundsFolder + QStringLiteral("/Copy.wav"))
    , m_zorirSound(soundsFolder + QStringLiteral("/Zorir.wav"))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& center = Platform::NotificationCenter::defaultCenter();
    // The callbacks capture a bare this, so neither observation may outlast the object.
    m_createdObservation = center.observe(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr,
        [this](const Platform::Notification&) { playCopySound(); });
    m_restoredObservation = center.observe(TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification,
        nullptr, [this](const Platform::Notification&) { playZorirSound(); });
}

QString SoundFeedback::installedSoundsFolder()
{
    // Relative to the program: for one in /usr/bin this leads to /usr/share/tolvan/sounds.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tolvan/sounds");
}

void SoundFeedback::playCopySound()
{
    play(m_copySound);
}

void SoundFeedback::playZorirSound()
{
    play(m_zorirSound);
}

void SoundFeedback::play(const QString& path)
{
    if (Settings::read(*m_defaults, Settings::enableSoundEffects()))
        m_player->play(path);
}

} // namespace Tolvan

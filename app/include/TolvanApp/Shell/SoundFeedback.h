#pragma once

#include <Platform/Cancellable.h>

#include <QString>

#include <memory>

namespace Platform {
class SoundPlayer;
class UserDefaults;
}

namespace Tolvan {

// The two short sounds: "Copy" when the history captures a copy, "Zorir"
// when items are written back to the clipboard (one write of several items
// is one sound). The sound-effects setting is read at each notification, so
// switching it off silences the next one at once. A sound file that is
// missing is still handed to the player, which stays silent.
//
// Main thread; owns its two notification subscriptions and drops them with
// itself. The player and the defaults are shared.
class SoundFeedback {
public:
    SoundFeedback(std::shared_ptr<Platform::SoundPlayer> player, std::shared_ptr<Platform::UserDefaults> defaults,
        const QString& soundsFolder);
    SoundFeedback(const SoundFeedback&) = delete;
    SoundFeedback& operator=(const SoundFeedback&) = delete;

    // The folder installed with the program (share/tolvan/sounds beside its
    // bin folder).
    static QString installedSoundsFolder();

    void playCopySound();
    void playZorirSound();

private:
    void play(const QString& path);

    std::shared_ptr<Platform::SoundPlayer> m_player;
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    QString m_copySound;
    QString m_zorirSound;
    Platform::AnyCancellable m_createdObservation;
    Platform::AnyCancellable m_restoredObservation;
};

} // namespace Tolvan

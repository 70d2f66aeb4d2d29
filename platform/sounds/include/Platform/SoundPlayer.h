#pragma once

#include <QString>

#include <memory>

namespace Platform {

// Plays short sound files without waiting for them. A sound that cannot play
// (no sound device, a missing or unreadable file) stays silent: it is no
// failure the caller could act on, so the player logs it once and goes on.
//
// Main thread only.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Starts the file playing and returns at once.
    virtual void play(const QString& filePath) = 0;
};

// A player on libcanberra, opened on first use; without a sound device every
// later play is silent.
std::unique_ptr<SoundPlayer> makeCanberraSoundPlayer();

} // namespace Platform

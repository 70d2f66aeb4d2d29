#pragma once

#include <Platform/SoundPlayer.h>

#include <QStringList>

namespace Platform {

// Notes the files it was asked to play, in order. Main thread.
class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& filePath) override;
    QStringList played;
};

} // namespace Platform

/*
 * Appends each path as given, repeats included, without opening the file.
 */
#include "FakeSoundPlayer.h"

namespace Platform {

void FakeSoundPlayer::play(const QString& filePath)
{
    played.push_back(filePath);
}

} // namespace Platform

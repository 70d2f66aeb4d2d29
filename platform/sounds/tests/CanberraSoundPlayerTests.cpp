#include <Platform/SoundPlayer.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Platform {
namespace {

// Whatever the machine has (a sound server, a bare device, nothing), a file
// that is not there or is no sound is silence: the call returns and the
// player still takes the next one.
TEST(CanberraSoundPlayerTest, MissingOrBrokenFilesAreHarmless)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("Broken.wav");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a sound");
    }
    auto player = makeCanberraSoundPlayer();
    for (int round = 0; round < 2; ++round) {
        player->play(folder.filePath("Missing.wav"));
        player->play(broken);
    }
    SUCCEED();
}

} // namespace
} // namespace Platform

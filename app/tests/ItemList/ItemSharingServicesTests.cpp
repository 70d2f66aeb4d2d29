/*
 * Checks the two ways of sharing an item outside the list: saving it to a file and handing it to
 * xdg-email. The save service gets its question as a callback, so the tests play the user by
 * returning a path or nothing, then read what was written. The email tests put a script of their
 * own first on PATH and read back the arguments it was started with. Because that script runs as a
 * separate process, they wait for its record before they compare anything.
 */
#include <TolvanApp/ItemList/ItemSharingServices.h>

#include <Platform/ImageCodec.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

namespace Tolvan {
namespace {

// A file that cannot be opened reads as empty, the same as an empty one. The start count below
// relies on this: with no start noted there is no file, and the count is 0.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits (bounded) for a file another process writes.
bool waitForFile(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps without turning the event loop, which is enough because the file comes from another
    // process and needs no Qt event here.
    while (!QFileInfo::exists(path) && timer.elapsed() < 30000)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

QImage sampleImage()
{
    // The sides differ, so a picture saved with width and height swapped would be noticed.
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    return image;
}

TEST(SaveToFileTest, WritesTextAsUtf8AndImagesAsPngOnlyForTheUser)
{
    QTemporaryDir folder;
    QString chosen;
    // The callback reads `chosen` by reference, so each step below sets it before calling
    // perform().
    SaveToFileSharingService save([&](const QString& suggested) -> std::optional<QString> {
        EXPECT_FALSE(suggested.isEmpty());
        return chosen;
    });

    chosen = folder.filePath("text.txt");
    save.perform({ QVariant(QStringLiteral("Grüße\nzwei")) });
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the e would become part of it.
    EXPECT_EQ(readAll(chosen), QByteArray("Gr\xc3\xbc\xc3\x9f" "e\nzwei"));

    chosen = folder.filePath("link.txt");
    save.perform({ QVariant(QUrl("https://example.org/a b")) });
    EXPECT_EQ(readAll(chosen), QByteArray("https://example.org/a%20b"));

    chosen = folder.filePath("image.png");
    save.perform({ QVariant(sampleImage()) });
    const QByteArray png = readAll(chosen);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    Platform::Result<QImage> decoded = Platform::decodeImage(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(7, 5));
    EXPECT_EQ(QColor(decoded->pixel(3, 2)), QColor(10, 200, 30));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(chosen).constData(), &status), 0);
    // The mask drops the file type bits, leaving the permissions: reading and writing for the
    // owner, nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Never the working folder: the user's home, then the folder of the last
// file saved in this run, for every menu's service, while that folder exists.
TEST(SaveToFileTest, TheQuestionStartsAtHomeThenWhereTheLastFileWasSaved)
{
    QTemporaryDir folder;
    const auto lastFolder = std::make_shared<SaveToFileSharingService::LastFolder>();
    QStringList suggested;
    std::optional<QString> answer;
    const auto ask = [&](const QString& path) {
        suggested << path;
        return answer;
    };
    // Every call builds a new service, as every menu does, so only the shared `lastFolder` can
    // carry the folder from one question to the next.
    const auto shareText = [&] { SaveToFileSharingService(ask, lastFolder).perform({ QVariant(QStringLiteral("t")) }); };

    // Five questions follow. The first is cancelled. The second is answered with a path in a
    // folder that does not exist yet, so nothing is saved and the third still starts at home. The
    // third saves, so the fourth starts in `saved`; cancelling that one changes nothing. By the
    // fifth the folder is gone, and the question is back at home.
    shareText();
    answer = folder.filePath("saved/first.txt");
    shareText();
    ASSERT_TRUE(QDir(folder.path()).mkdir("saved"));
    shareText();
    answer = std::nullopt;
    shareText();
    ASSERT_TRUE(QDir(folder.filePath("saved")).removeRecursively());
    shareText();

    ASSERT_EQ(suggested.size(), 5);
    const QStringList expectedFolders { QDir::homePath(), QDir::homePath(), QDir::homePath(), folder.filePath("saved"),
        QDir::homePath() };
    for (qsizetype index = 0; index < suggested.size(); ++index) {
        const QFileInfo path(suggested[index]);
        EXPECT_EQ(path.absolutePath(), expectedFolders[index]) << "question " << index;
        EXPECT_TRUE(path.fileName().startsWith("Text ") && path.fileName().endsWith(".txt")) << path.fileName().toStdString();
    }
}

TEST(SaveToFileTest, CancellingWritesNothing)
{
    QTemporaryDir folder;
    SaveToFileSharingService save([](const QString&) { return std::nullopt; });
    save.perform({ QVariant(QStringLiteral("text")) });
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// A fake xdg-email first on PATH that notes each start, then writes its
// arguments, one a line, and the mode of a file it was asked to attach; the
// record appears whole, by a rename.
class EmailTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_record = m_bin.filePath("arguments");
        QFile script(m_bin.filePath("xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "out=\"" + QFile::encodeName(m_record) + "\"\n"
                     "echo started >> \"$out.starts\"\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                     "if [ \"$1\" = --attach ]; then stat -c '%a' \"$2\" >> \"$out.tmp\"; fi\n"
                     "mv \"$out.tmp\" \"$out\"\n");
        // Closing flushes the script to disk, and Linux refuses to run a file that is still open
        // for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        // Put first so that the fake is found before an installed xdg-email, with the rest kept
        // because the script itself needs stat and mv. The variable belongs to the whole process,
        // so TearDown puts the old value back for later tests.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_path);
    }
    void TearDown() override { qputenv("PATH", m_path); }

    QStringList recorded()
    {
        EXPECT_TRUE(waitForFile(m_record));
        QStringList lines = QString::fromUtf8(readAll(m_record)).split('\n');
        // The last newline leaves an empty string after the split, which is dropped here; an empty
        // argument would vanish in the same way.
        lines.removeAll(QString());
        return lines;
    }

    // How often the fake was started.
    qsizetype starts() { return QString::fromUtf8(readAll(m_record + ".starts")).count('\n'); }

    QTemporaryDir m_bin;
    QString m_record;
    QByteArray m_path;
};

TEST_F(EmailTest, ATextGoesAsTheBody)
{
    std::shared_ptr<EmailSharingService> email = EmailSharingService::fromPath();
    ASSERT_NE(email, nullptr);
    // The text is full of characters a shell would act on. It has to arrive unchanged as one
    // argument, which shows that no shell interprets it on the way.
    email->perform({ QVariant(QStringLiteral("hello; $(rm -rf /) `x`")) });
    EXPECT_EQ(recorded(), QStringList({ "--body", "hello; $(rm -rf /) `x`" }));
}

TEST_F(EmailTest, AnImageIsAttachedFromAPrivateFile)
{
    std::shared_ptr<EmailSharingService> email = EmailSharingService::fromPath();
    ASSERT_NE(email, nullptr);
    email->perform({ QVariant(sampleImage()) });
    const QStringList lines = recorded();
    // The three lines are the option, the path and the mode that the script read from the attached
    // file. The file is looked at again after the script is done, so it must outlive the call that
    // made it.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "--attach");
    EXPECT_TRUE(lines[1].endsWith(".png"));
    EXPECT_TRUE(QFileInfo::exists(lines[1]));
    EXPECT_EQ(lines[2], "600");
    EXPECT_TRUE(Platform::decodeImage(readAll(lines[1])));
}

TEST_F(EmailTest, OnlyAnExistingRegularFileIsAttached)
{
    std::shared_ptr<EmailSharingService> email = EmailSharingService::fromPath();
    ASSERT_NE(email, nullptr);
    email->perform({ QVariant(QUrl::fromLocalFile(m_bin.filePath("missing"))) });
    email->perform({ QVariant(QUrl::fromLocalFile(m_bin.path())) });
    // A start for either would have come before this one's.
    email->perform({ QVariant(QUrl::fromLocalFile(m_bin.filePath("xdg-email"))) });
    // The third line, the file's mode, is left out of the comparison. The script notes its start
    // before the record appears, so the count below is complete once recorded() has returned.
    EXPECT_EQ(recorded().mid(0, 2), QStringList({ "--attach", m_bin.filePath("xdg-email") }));
    EXPECT_EQ(starts(), 1) << "something was started for a missing file or a folder";
}

TEST(EmailServiceTest, IsNotOfferedWithoutXdgEmailOnPath)
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    // EXPECT lets the test go on after a failure, so the line that restores PATH still runs.
    EXPECT_EQ(EmailSharingService::fromPath(), nullptr);
    qputenv("PATH", path);
}

} // namespace
} // namespace Tolvan

#include "X11PasteboardTest.h"

#include <MainLoop.h>
#include <PasteboardReading.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <signal.h>

namespace Platform {

void X11PasteboardTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_pasteboard = std::make_unique<PasteboardImpl>();
}

void X11PasteboardTest::TearDown()
{
    // Taking the clipboard makes xclip and the offer tool end by themselves,
    // and no owner vanishes later to count as a change in the next test.
    if (m_pasteboard)
        m_pasteboard->clearContents();
    for (const auto& owner : m_owners) {
        if (owner->state() != QProcess::NotRunning && owner->processId() > 0)
            ::kill(static_cast<pid_t>(owner->processId()), SIGCONT);
    }
    const bool ended = runMainLoopUntil([&] {
        return std::all_of(m_owners.begin(), m_owners.end(), [](const auto& owner) { return owner->state() == QProcess::NotRunning; });
    });
    EXPECT_TRUE(ended) << "a clipboard owner did not end after losing the clipboard";
    for (const auto& owner : m_owners) {
        owner->kill();
        owner->waitForFinished();
    }
    m_owners.clear();
    m_pasteboard.reset();
}

void X11PasteboardTest::usePasteboard(PasteboardReadLimits limits)
{
    m_pasteboard = std::make_unique<PasteboardImpl>(limits);
}

void X11PasteboardTest::usePasteboard(PasteboardReadLimits limits, std::shared_ptr<ApplicationResolver> resolver)
{
    m_pasteboard = std::make_unique<PasteboardImpl>(limits, std::move(resolver));
}

QProcess* X11PasteboardTest::startOwner(const QString& program, const QStringList& arguments)
{
    const std::int64_t before = m_pasteboard->changeCount();
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return nullptr;
    }
    QProcess* started = process.get();
    m_owners.push_back(std::move(process));
    if (!runMainLoopUntil([&] { return m_pasteboard->changeCount() > before; })) {
        ADD_FAILURE() << program.toStdString() << " did not take the clipboard: " << started->readAllStandardError().toStdString();
        return nullptr;
    }
    EXPECT_EQ(m_pasteboard->changeCount(), before + 1);
    return started;
}

QProcess* X11PasteboardTest::offerWithXclip(const QString& target, const QByteArray& data)
{
    return startOwner(QStringLiteral("xclip"), { "-selection", "clipboard", "-quiet", "-t", target, writeFile(data) });
}

QProcess* X11PasteboardTest::offerWithTool(const Targets& targets, const QStringList& options)
{
    QStringList arguments = options;
    for (const auto& [target, data] : targets)
        arguments << "--file" << target << writeFile(data);
    return startOwner(QStringLiteral(TOLVAN_CLIPBOARD_OFFER), arguments);
}

std::optional<QByteArray> X11PasteboardTest::readWithXclip(const QString& target)
{
    QProcess reader;
    reader.start(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", target });
    if (!reader.waitForStarted())
        return std::nullopt;
    QByteArray output;
    const bool ended = runMainLoopUntil([&] {
        output += reader.readAllStandardOutput();
        return reader.state() == QProcess::NotRunning;
    });
    output += reader.readAllStandardOutput();
    if (!ended || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        reader.kill();
        reader.waitForFinished();
        return std::nullopt;
    }
    return output;
}

std::vector<SystemPasteboardItem> X11PasteboardTest::content()
{
    const auto items = readContentNow(*m_pasteboard);
    if (!items) {
        ADD_FAILURE() << "the reading did not end";
        return {};
    }
    if (!*items) {
        ADD_FAILURE() << "the reading failed: " << items->error().message;
        return {};
    }
    return **items;
}

PasteboardListing X11PasteboardTest::listing()
{
    const auto listed = readListingNow(*m_pasteboard);
    if (!listed || !*listed) {
        ADD_FAILURE() << "no listing" << (listed ? ": " + listed->error().message : std::string());
        return {};
    }
    return **listed;
}

QStringList X11PasteboardTest::outputLines(QProcess& owner)
{
    owner.waitForFinished();
    return QString::fromUtf8(owner.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString X11PasteboardTest::writeFile(const QByteArray& data)
{
    const QString path = m_dir.filePath(QStringLiteral("content-%1").arg(++m_fileCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ADD_FAILURE() << "could not write " << path.toStdString();
    return path;
}

QByteArray X11PasteboardTest::pngBytes()
{
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(QColor(0xa1, 0xb2, 0xc3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray X11PasteboardTest::randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

} // namespace Platform

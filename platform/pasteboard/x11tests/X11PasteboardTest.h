#pragma once

#include <PasteboardPrinters.h>
#include <Platform/PasteboardImpl.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// A real X server (the test runs inside with-xvfb.sh) and real clipboard
// owners: xclip, and tolvan-clipboard-offer for several targets at once.
// Every owner a test starts is made to give the clipboard up and end when
// the test ends.
class X11PasteboardTest : public testing::Test {
protected:
    using Targets = std::vector<std::pair<QString, QByteArray>>;

    void SetUp() override;
    void TearDown() override;

    // Replaces the pasteboard under test, e.g. to read with other limits.
    void usePasteboard(PasteboardReadLimits limits);
    void usePasteboard(PasteboardReadLimits limits, std::shared_ptr<ApplicationResolver> resolver);

    // Owners. Each returns once the pasteboard under test has counted the
    // owner change, or fails the test.
    QProcess* offerWithXclip(const QString& target, const QByteArray& data);
    QProcess* offerWithTool(const Targets& targets, const QStringList& options = {});

    // Everything another program's `xclip -o -t <target>` prints, or absent
    // when xclip failed. The main loop turns meanwhile, so that this process
    // can answer as the owner.
    std::optional<QByteArray> readWithXclip(const QString& target);

    // The whole content, through both steps.
    std::vector<SystemPasteboardItem> content();
    PasteboardListing listing();

    // The lines the offer tool printed, once it has ended.
    static QStringList outputLines(QProcess& owner);

    QString writeFile(const QByteArray& data);
    static QByteArray pngBytes();
    static QByteArray randomBytes(qsizetype size);

    std::unique_ptr<PasteboardImpl> m_pasteboard;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_owners;

private:
    QProcess* startOwner(const QString& program, const QStringList& arguments);
    int m_fileCount { 0 };
};

} // namespace Platform

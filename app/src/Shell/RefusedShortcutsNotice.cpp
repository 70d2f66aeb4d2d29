/*
 * Builds a warning box that lists the shortcuts that were refused, one line for each, followed by
 * advice on what to change. The reason in a line depends on whether the error code is Taken. The
 * box is returned without being shown, and the caller owns it.
 */
#include <TolvanApp/Shell/RefusedShortcutsNotice.h>

#include <TolvanApp/Shell/ShellText.h>

#include <Platform/HotKeyCenter.h>

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace Tolvan {

namespace {

// The least width in pixels, kept by a spacer without height in an extra row across the whole
// grid.
constexpr int kNoticeWidth = 480;

// "Activate Tolvan (Super+Shift+V): …".
QString refusalLine(const AppCoordinator::RefusedShortcut& refused)
{
    const QString line = hasCode(refused.error, Platform::HotKeyErrorCode::Taken)
        ? shellText("refusedShortcuts.taken", "%1 (%2): another program already uses this key combination.")
        : shellText("refusedShortcuts.refused", "%1 (%2): your desktop did not accept this key combination.");
    // Both places are filled in one pass, so a "%2" inside a title stays as it is.
    return line.arg(refused.title, refused.shortcut.shownText());
}

} // namespace

std::unique_ptr<QMessageBox> makeRefusedShortcutsNotice(const std::vector<AppCoordinator::RefusedShortcut>& refused)
{
    const QString title = refused.size() == 1 ? shellText("refusedShortcuts.title.one", "A Tolvan shortcut does not work")
                                              : shellText("refusedShortcuts.title.other", "Tolvan's shortcuts do not work");
    QStringList lines;
    for (const auto& entry : refused)
        lines.append(refusalLine(entry));
    // Becomes the blank line between the refusals and the advice.
    lines.append(QString());
    lines.append(shellText("refusedShortcuts.advice",
        "Choose other keys in Tolvan's Settings, under Shortcuts, or free the combination in your desktop's keyboard "
        "settings."));

    auto notice = std::make_unique<QMessageBox>();
    notice->setIcon(QMessageBox::Warning);
    notice->setWindowTitle(title);
    notice->setTextFormat(Qt::RichText);
    // The box is set to rich text for the bold title, so the title itself has to be escaped.
    notice->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    // This call creates the label that is looked up next, so it has to come first.
    notice->setInformativeText(lines.join(u'\n'));
    // Key names such as "<" are no markup.
    if (auto* informative = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    notice->setStandardButtons(QMessageBox::Ok);
    notice->setWindowModality(Qt::NonModal);
    // A message box is as narrow as its words allow; the lines read better
    // whole.
    if (auto* grid = qobject_cast<QGridLayout*>(notice->layout()))
        grid->addItem(new QSpacerItem(kNoticeWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
            1, grid->columnCount());
    return notice;
}

} // namespace Tolvan

#include <TolvanCore/ConfirmationInfo.h>
#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace TolvanCore {

namespace {

// The question is about our own data, so our window comes forward first,
// even when the user is working in another application.
void activateApplication()
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->isVisible()) {
                window = topLevel;
                break;
            }
        }
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace

void ConfirmationInfo::present() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();

    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(windowTitle);
    box.setText(title);
    if (text)
        box.setInformativeText(*text);
    QPushButton* confirmButton = box.addButton(confirm.title, QMessageBox::AcceptRole);
    QPushButton* cancelButton = box.addButton(cancel.title, QMessageBox::RejectRole);
    box.setDefaultButton(confirmButton);
    box.setEscapeButton(cancelButton);
    box.setWindowModality(Qt::ApplicationModal);

    activateApplication();
    // Once the box is on screen, so it takes the focus from whatever had it.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();

    // Anything but the confirm button (Escape, closing the window) backs out.
    const Button& answer = box.clickedButton() == confirmButton ? confirm : cancel;
    if (answer.action)
        answer.action();
}

} // namespace TolvanCore

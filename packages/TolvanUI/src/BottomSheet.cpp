/*
 * Presents content in a fixed-width dialog attached as a sheet to the presenter's window, and lets
 * views inside find the action that dismisses it. Every way of closing goes through the dialog's
 * finished signal to ended(), which detaches the sheet, announces the change and calls the dismiss
 * callback. A new dialog and new content are made for each presentation.
 */
#include <TolvanUI/BottomSheet.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Sheet.h>

#include <QDialog>
#include <QVBoxLayout>
#include <QPointer>
#include <QVariant>

namespace TolvanUI {

namespace {

constexpr const char* kDismissProperty = "tolvanBottomSheetDismiss";

} // namespace

void setBottomSheetDismiss(QWidget& view, std::optional<BottomSheetDismissAction> action)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // An invalid variant removes the property, so lookups go on to the ancestors again.
    view.setProperty(kDismissProperty, action ? QVariant::fromValue(*action) : QVariant());
}

BottomSheetDismissAction bottomSheetDismiss(const QWidget& view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The walk ends at the view's window: a sheet's content does not see what
    // the window it is presented over holds.
    for (const QWidget* widget = &view; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        const QVariant stored = widget->property(kDismissProperty);
        if (stored.metaType() == QMetaType::fromType<BottomSheetDismissAction>())
            return stored.value<BottomSheetDismissAction>();
    }
    // With no action stored up to the window, dismissing closes that window. The guarded pointer
    // lets the action outlive it.
    return { [window = QPointer<QWidget>(view.window())] {
        if (window)
            window->close();
    } };
}

BottomSheet::BottomSheet(QWidget& presenter, std::function<QWidget*()> content, std::function<void()> onDismiss)
    : QObject(&presenter)
    , m_presenter(presenter)
    , m_content(std::move(content))
    , m_onDismiss(std::move(onDismiss))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

BottomSheet::~BottomSheet()
{
    if (QDialog* sheet = m_sheet) {
        // Disconnected first, so deleting the dialog cannot call back into an object being
        // destroyed; no dismissal is reported.
        disconnect(sheet, nullptr, this, nullptr);
        m_sheet = nullptr;
        delete sheet;
    }
}

void BottomSheet::setPresented(bool presented)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (presented == isPresented())
        return;
    if (presented)
        present();
    else if (QDialog* sheet = m_sheet)
        sheet->close();
}

void BottomSheet::present()
{
    auto* sheet = new QDialog;
    sheet->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* content = m_content ? m_content() : nullptr)
        layout->addWidget(content, 0, Qt::AlignHCenter);
    // However the dialog closes, it finishes once.
    connect(sheet, &QDialog::finished, this, &BottomSheet::ended);
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        // A finished dialog is deleted later, when another sheet may already be up; the comparison
        // keeps the old one from clearing the new pointer.
        if (m_sheet == sheet)
            m_sheet = nullptr;
    });
    m_sheet = sheet;
    if (!Platform::beginSheet(*sheet, *m_presenter.window())) {
        // The window already holds a sheet: this one is not shown.
        m_sheet = nullptr;
        delete sheet;
        return;
    }
    emit presentedChanged(true);
}

void BottomSheet::ended()
{
    QDialog* sheet = m_sheet;
    if (!sheet)
        return;
    // Cleared before the sheet is detached, so a further finish returns early above.
    m_sheet = nullptr;
    Platform::endSheet(*sheet);
    // Deferred because this runs inside the dialog's own signal.
    sheet->deleteLater();
    emit presentedChanged(false);
    if (m_onDismiss)
        m_onDismiss();
}

} // namespace TolvanUI

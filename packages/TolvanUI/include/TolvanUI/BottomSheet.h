#pragma once

#include <QDialog>
#include <QMetaType>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace TolvanUI {

// Lets content shown in a sheet close itself without knowing how it was
// presented. Calling it runs its handler.
struct BottomSheetDismissAction {
    std::function<void()> handler;

    void operator()() const
    {
        if (handler)
            handler();
    }
};

// Stores a presenter's own closing action on a view, for the view and its
// descendants in the same window; nullopt removes it.
void setBottomSheetDismiss(QWidget& view, std::optional<BottomSheetDismissAction> action);

// The action for content at `view`, looked up when read: the nearest action
// stored on the view or an ancestor within its window; without one, an action
// that closes the window the view is in at the time of the read (its sheet
// or dialog). Never empty. Main thread only.
BottomSheetDismissAction bottomSheetDismiss(const QWidget& view);

// Presents content in a sheet over a view's window while presented: a
// window-modal dialog 480 points wide, as tall as its content, centred on the
// window. The content is built anew for each presentation and goes with the
// sheet.
//
// Main thread only. A child of the presenting view. However the sheet closes
// (setPresented(false), the sheet's close button, content closing its
// window), it ends once: the presenter reads not presented and `onDismiss`
// runs.
class BottomSheet final : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    BottomSheet(QWidget& presenter, std::function<QWidget*()> content, std::function<void()> onDismiss);
    ~BottomSheet() override;

    bool isPresented() const { return m_sheet != nullptr; }
    void setPresented(bool presented);
    QDialog* sheet() const { return m_sheet; }

signals:
    void presentedChanged(bool presented);

private:
    void present();
    void ended();

    QWidget& m_presenter;
    std::function<QWidget*()> m_content;
    std::function<void()> m_onDismiss;
    // Cleared when the dialog ends, or goes with a destroyed window.
    QDialog* m_sheet { nullptr };
};

} // namespace TolvanUI

Q_DECLARE_METATYPE(TolvanUI::BottomSheetDismissAction)

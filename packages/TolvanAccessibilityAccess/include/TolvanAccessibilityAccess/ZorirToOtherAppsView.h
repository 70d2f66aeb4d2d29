#pragma once

#include <TolvanAccessibilityAccess/FrontApplications.h>
#include <TolvanAccessibilityAccess/ZorirToOtherAppsViewModel.h>

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace TolvanAccessibilityAccess {

// The question a zorir asks when it cannot go into the front application:
// an illustration, "Do you want to zorir directly to <app>?", why, and the
// two answers with a "Do not ask again" box. 280 points wide, as tall as its
// content. Return answers "Enable…", Escape "Not Now…".
//
// The application's name comes from another program (its desktop file or
// WM_CLASS), so the title is shown as plain text: nothing in the name is
// read as markup or as an inline symbol.
//
// Main thread only; owned by its parent. Keeps a reference to the view
// model, which must outlive it.
class ZorirToOtherAppsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    ZorirToOtherAppsView(ZorirToOtherAppsViewModel& viewModel, const FrontApplications& frontApplications,
        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* enableButton() const { return m_enable; }
    QAbstractButton* copyButton() const { return m_copy; }
    QCheckBox* doNotAskAgainBox() const { return m_doNotAskAgain; }

private:
    ZorirToOtherAppsViewModel& m_viewModel;
    QLabel* m_title { nullptr };
    QAbstractButton* m_enable { nullptr };
    QAbstractButton* m_copy { nullptr };
    QCheckBox* m_doNotAskAgain { nullptr };
};

// The package's illustrations, compiled in as resources
// (":/TolvanAccessibilityAccess.bundle/<name>.png", drawn at two pixels a
// point), in their dark form ("<name>-dark") for a dark appearance; a null
// pixmap for an unknown name.
QPixmap illustration(const QString& name, bool dark = false);

} // namespace TolvanAccessibilityAccess

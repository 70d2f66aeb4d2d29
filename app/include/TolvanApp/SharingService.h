#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

class QWidget;

namespace Tolvan {

// A way to hand content to another program (the item menu's Share entries).
// Main thread only.
class SharingService {
public:
    virtual ~SharingService() = default;
    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;
    // `items` are QString, QUrl or QImage values, as Snippet::sharingItems gives them.
    virtual void perform(const std::vector<QVariant>& items) = 0;
};

// The window a service's own window (the save dialog) opens over while a
// service runs from a menu: the menu's window, which is not always the active
// one yet when its menu has just closed. Outside such a run, the active
// window. Scopes nest.
class SharingSourceWindow {
public:
    explicit SharingSourceWindow(QWidget* window);
    ~SharingSourceWindow();
    SharingSourceWindow(const SharingSourceWindow&) = delete;
    SharingSourceWindow& operator=(const SharingSourceWindow&) = delete;

    static QWidget* current();

private:
    QPointer<QWidget> m_previous;
};

} // namespace Tolvan

#pragma once

#include <QImage>
#include <QString>

namespace Tolvan {

// An application as the Rules pane shows it and its picker offers it: the
// id the exclusion rules compare (a desktop-file id, else the window class
// of an application without a desktop entry), the name to show, and its
// picture: an image the history's store keeps for it, else the Icon value
// of its desktop entry, else nothing (the generic application picture).
struct ExcludableApplication {
    QString bundleIdentifier;
    QString displayName;
    QString iconName;
    QImage icon;

    bool operator==(const ExcludableApplication&) const = default;
};

} // namespace Tolvan

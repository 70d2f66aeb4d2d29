#pragma once

#include <QGuiApplication>
#include <QTextDocument>

namespace Platform {

// A QTextDocument that loads no resources. The stock one fetches linked style
// sheets while it parses and images when it lays out, local files included, so
// a copied page could make us read any file the user can (or block on
// /dev/zero). Clipboard HTML gets the text and markup it carries, nothing more.
class IsolatedTextDocument final : public QTextDocument {
public:
    IsolatedTextDocument() { setUndoRedoEnabled(false); }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// QTextDocument needs fonts, and fonts abort without a QGuiApplication.
inline bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace Platform

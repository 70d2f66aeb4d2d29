// A window in a process of its own that takes one drop and prints what it
// received, one line per MIME type: the type, a tab, the bytes in base64.
// Prints "ready" once on the screen. For the strip's drag tests under X11:
//   tolvan-drop-target <x> <y> <width> <height>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class DropTarget final : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        for (const QString& format : event->mimeData()->formats())
            std::printf("%s\t%s\n", qPrintable(format), event->mimeData()->data(format).toBase64().constData());
        std::fflush(stdout);
        event->acceptProposedAction();
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: tolvan-drop-target <x> <y> <width> <height>\n");
        return 2;
    }
    DropTarget target;
    target.setWindowTitle(QStringLiteral("Drop target"));
    target.setGeometry(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt(),
        QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]).toInt());
    target.show();
    // Ready once on the screen: a drag reaches only a mapped window, and moves
    // before then would find nothing there.
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (!target.windowHandle() || !target.windowHandle()->isExposed())
            return;
        exposed.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    exposed.start(10);
    return application.exec();
}

// A window of another program for the window tests: it takes a WM_CLASS
// class name from its first argument, says its window id on standard output
// ("window <id>"), then one line per key press other than a modifier key
// ("key v ctrl=1 shift=0"), and for Ctrl+V or Ctrl+Shift+V the clipboard's
// text as a paste would insert it ("paste <text>"). Given a second argument,
// that text is its selection: Ctrl+C puts it on the clipboard ("copy <text>").

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Set before the window is mapped, as a program sets it, so the window
// manager and every reader see it from the start.
void setWindowClass(xcb_window_t window, const QByteArray& className)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const QByteArray value = className.toLower() + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(value.size()), value.constData());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

class RecordingWindow final : public QWidget {
public:
    QString selection;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return;
        default:
            break;
        }
        const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        const QByteArray key = QKeySequence(event->key()).toString().toLower().toUtf8();
        say("key " + key + " ctrl=" + (ctrl ? "1" : "0") + " shift=" + (shift ? "1" : "0"));
        if (ctrl && event->key() == Qt::Key_V)
            say("paste " + QGuiApplication::clipboard()->text().toUtf8());
        if (ctrl && event->key() == Qt::Key_C && !selection.isEmpty()) {
            QGuiApplication::clipboard()->setText(selection);
            say("copy " + selection.toUtf8());
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QByteArray className = argc > 1 ? QByteArray(argv[1]) : QByteArray("Recorder");
    RecordingWindow window;
    if (argc > 2)
        window.selection = QString::fromLocal8Bit(argv[2]);
    window.setWindowTitle("Recorder");
    window.resize(300, 200);
    window.winId();
    setWindowClass(static_cast<xcb_window_t>(window.winId()), className);
    window.show();
    say("window " + QByteArray::number(static_cast<qulonglong>(window.winId())));
    return QApplication::exec();
}

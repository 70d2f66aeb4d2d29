// A window of a native Qt program that takes pastes: a text field whose text
// is written to the file given, whole, each time it changes. The Wayland
// tests run it on Qt's wayland platform (a Wayland window, app_id from
// --app-id) to see what a paste typed there brought:
//   tolvan-paste-target --app-id org.example.QtFront <file>
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("app-id"), QStringLiteral("The window's app_id."), QStringLiteral("id") });
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Where the text goes."));
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    if (parser.isSet(QStringLiteral("app-id")))
        QGuiApplication::setDesktopFileName(parser.value(QStringLiteral("app-id")));
    const QString path = parser.positionalArguments().first();

    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Paste target"));
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&editor, path] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(editor.toPlainText().toUtf8());
            file.commit();
        }
    });
    editor.resize(400, 200);
    editor.show();
    return application.exec();
}

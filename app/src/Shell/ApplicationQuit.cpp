#include <TolvanApp/Shell/ApplicationQuit.h>

#include <TolvanApp/Shell/SnippetEditorRoute.h>

#include <Platform/MainThreadCheck.h>

#include <QCoreApplication>

namespace Tolvan {

void quitApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    TolvanDI::DI::resolve(snippetEditorRoute)->closeAll();
    QCoreApplication::exit(0);
}

} // namespace Tolvan

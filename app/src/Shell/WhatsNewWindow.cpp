#include <TolvanApp/Shell/ShellWindows.h>

namespace Tolvan {

void showWhatsNew()
{
}

} // namespace Tolvan

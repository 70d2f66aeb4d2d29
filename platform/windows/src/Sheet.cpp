#include <Platform/Sheet.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModalRun.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Platform {

namespace {

constexpr const char* kSheetStateName = "tolvanSheetState";

// Kept as the sheet's child while it is attached.
class SheetState final : public QObject {
public:
    SheetState(QWidget& sheet, QWidget& parent, std::function<void(int)> onEnd, Qt::WindowFlags flags)
        : QObject(&sheet)
        , parentWindow(&parent)
        , formerParent(sheet.parentWidget())
        , completion(std::move(onEnd))
        , formerFlags(flags)
    {
        setObjectName(QString::fromLatin1(kSheetStateName));
    }

    QPointer<QWidget> parentWindow;
    QPointer<QWidget> formerParent;
    std::function<void(int)> completion;
    Qt::WindowFlags formerFlags;
};

SheetState* stateOf(const QWidget& sheet)
{
    return sheet.findChild<SheetState*>(QString::fromLatin1(kSheetStateName), Qt::FindDirectChildrenOnly);
}

} // namespace

QWidget* attachedSheet(const QWidget& parent)
{
    for (auto* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* state = stateOf(*child); state && state->parentWindow == &parent)
            return child;
    }
    return nullptr;
}

bool beginSheet(QWidget& sheet, QWidget& parent, std::function<void(int)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (stateOf(sheet) || attachedSheet(parent))
        return false;
    const Qt::WindowFlags former = sheet.windowFlags();
    new SheetState(sheet, parent, std::move(completion), former);
    sheet.hide();
    // A dialog keeps the hint flags the window had, without its own title
    // buttons that would close it behind the controller's back.
    sheet.setParent(&parent, (former & ~Qt::WindowType_Mask) | Qt::Dialog);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.adjustSize();
    // Shown first: the frame is known only then.
    sheet.show();
    QRect frame = sheet.frameGeometry();
    frame.moveCenter(parent.frameGeometry().center());
    sheet.move(frame.topLeft());
    sheet.raise();
    sheet.activateWindow();
    return true;
}

void endSheet(QWidget& sheet, int response)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* state = stateOf(sheet);
    if (!state)
        return;
    auto completion = std::move(state->completion);
    const Qt::WindowFlags former = state->formerFlags;
    QWidget* formerParent = state->formerParent;
    delete state;
    sheet.hide();
    sheet.setWindowModality(Qt::NonModal);
    sheet.setParent(formerParent, former);
    if (completion)
        completion(response);
}

void endSheet(QWidget& sheet) { endSheet(sheet, ModalResponse::kStop); }

} // namespace Platform

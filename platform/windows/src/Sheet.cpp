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

// A window manager frames the sheet only after it is mapped; until then its
// frame is taken to be as wide as its parent's, which the same manager drew.
void centerOnParent(QWidget& sheet, const QWidget& parent)
{
    QRect frame = sheet.frameGeometry();
    if (frame == sheet.geometry()) {
        const QRect parentFrame = parent.frameGeometry();
        const QRect parentInside = parent.geometry();
        frame.adjust(parentFrame.left() - parentInside.left(), parentFrame.top() - parentInside.top(),
            parentFrame.right() - parentInside.right(), parentFrame.bottom() - parentInside.bottom());
    }
    frame.moveCenter(parent.frameGeometry().center());
    sheet.move(frame.topLeft());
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
    // A sheet has a title and at most a close button: it is neither
    // minimised nor maximised apart from its parent.
    sheet.setParent(&parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | (former & Qt::WindowCloseButtonHint));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.adjustSize();
    centerOnParent(sheet, parent);
    sheet.show();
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

#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>

#include <QWidget>

#include <functional>
#include <string>

namespace Tolvan {

class ItemCollectionView;
class MainViewModel;
class Toolbar;

// The panel's content: a translucent fill (opaque without a compositor), the
// toolbar across the top and the item list below it. The item list has the
// keyboard; what it does not use comes here: typed text other than a single
// space becomes the whole query (the search bar then takes over the typing),
// Escape clears a search on screen or else closes the panel, Tab and
// Shift+Tab move between the panel's parts and never search. The list's
// quick-zorir keys (Ctrl+1 ...) also work while the search field has them.
// The debug log names the list the panel opens on and each list it switches
// to, once the list shows it (its kind, its number of items and a search's
// query length, never the query): that is how a test outside the process
// knows the panel is ready for its keys and what a search found.
//
// Main thread only. Owned by the panel window; the model outlives it.
class MainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaterialAlpha = 235;

    explicit MainView(MainViewModel& viewModel, QWidget* parent = nullptr);
    ~MainView() override;

    Toolbar& toolbar() const { return *m_toolbar; }
    ItemCollectionView& collectionView() const { return *m_collectionView; }

    // Whether the fill lets the desktop through (with a compositor).
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return m_translucent; }

    // Escape with no search on screen: asks the window to close.
    std::function<void()> onPerformClose;

    // The panel has opened: the list it shows goes into the debug log.
    void didOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void insertText(const QString& text);
    void cancelOperation();
    // Logs the list shown, after the list's pending reload, as
    // "<event> <list>, items: <count>".
    void logShownListSoon(std::string event);

    MainViewModel& m_viewModel;
    Toolbar* m_toolbar;
    ItemCollectionView* m_collectionView;
    bool m_translucent { false };
    Platform::AnyCancellable m_modelSubscription;
    TolvanLogging::InjectedLogger m_logger { "MainView" };
};

} // namespace Tolvan

#include "listclick.h"

#include <QEvent>
#include <QListWidget>

namespace {

// Follows a mouse press on the list up to its click, so that a click whose press changed the
// selection (and so ran the handler already) does not run it a second time.
class PressWatcher : public QObject {
public:
    explicit PressWatcher(QObject* parent) : QObject(parent) {}
    bool pressing = false;
    bool changedByPress = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen before the list acts on the event, and so before any change it makes.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressing = true;
            changedByPress = false;
            break;
        case QEvent::KeyPress:
            pressing = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void OnListClick(QListWidget* list, QObject* context, std::function<void()> handler)
{
    auto* watcher = new PressWatcher(list);
    list->installEventFilter(watcher);
    list->viewport()->installEventFilter(watcher);
    QObject::connect(list, &QListWidget::itemSelectionChanged, context, [watcher, handler] {
        if (watcher->pressing)
            watcher->changedByPress = true;
        handler();
    });
    QObject::connect(list, &QListWidget::itemClicked, context, [watcher, handler] {
        const bool ranAlready = watcher->changedByPress;
        watcher->pressing = watcher->changedByPress = false;
        if (!ranAlready)
            handler();
    });
}

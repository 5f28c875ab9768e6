#pragma once
// Popup menus that remember the control they were opened on.
#include <QAction>
#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QWidget;

// One entry of a popup menu; a click runs OnClick inside the default error handler's guard.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& caption, QObject* owner);
    QString Caption() const { return text(); }
    std::function<void(QObject* sender)> OnClick;
    // What a click on the item does.
    void Click();
};

class TPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    void Add(TMenuItem* item);
    QList<TMenuItem*> Items() const { return items_; }

    // The control on which the menu was opened last.
    QWidget* PopupComponent() const { return popupComponent_; }
    void setPopupComponent(QWidget* component) { popupComponent_ = component; }

    // Opens the menu for `component` at a global position (does not block).
    void Popup(QWidget* component, const QPoint& globalPos);
    QMenu* Menu() const { return menu_; }

private:
    QMenu* menu_;
    QList<TMenuItem*> items_;
    QPointer<QWidget> popupComponent_;
};

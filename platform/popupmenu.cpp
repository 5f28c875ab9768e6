/*
 * Items run their click handler under Application::Guarded; a popup menu deletes its own QMenu,
 * keeps its items in the order added and shows without waiting.
 */
#include "popupmenu.h"

#include "application.h"

#include <QMenu>

TMenuItem::TMenuItem(const QString& caption, QObject* owner) : QAction(caption, owner)
{
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::Click()
{
    if (OnClick)
        Application::Guarded([this] { OnClick(this); });
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), menu_(new QMenu) {}

TPopupMenu::~TPopupMenu() { delete menu_; }

void TPopupMenu::Add(TMenuItem* item)
{
    items_.append(item);
    menu_->addAction(item);
}

void TPopupMenu::Popup(QWidget* component, const QPoint& globalPos)
{
    // Kept for PopupComponent; the QPointer turns null if the control is destroyed.
    popupComponent_ = component;
    menu_->popup(globalPos);
}

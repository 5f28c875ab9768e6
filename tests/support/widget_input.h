#pragma once
// Input the way the operator gives it, through the widgets' own event handling: real mouse
// clicks and key presses (Qt Test), so that a test covers the binding of each control to its
// handler and not only the handler.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

// A left click in the middle of the item's row: the item becomes current and selected, and
// the list reports the click.
inline void clickItem(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// A left click on the item's check box, which turns its check mark over.
inline void clickItemCheck(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text();
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// A right-click on the control (the context-menu request the window system sends for it),
// then a left click on the item of the popup menu that opened. False when no menu opened or
// the item is not in it.
inline bool chooseFromContextMenu(QWidget* control, QAction* item)
{
    const QPoint at = control->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
    QCoreApplication::sendEvent(control, &request);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->actions().contains(item))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    return true;
}

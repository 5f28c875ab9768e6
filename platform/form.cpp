/*
 * Lays out and runs forms. AlignControls gathers the form's direct TPanel children that have an
 * align, hands their align, visibility and geometry to DockItems, then writes back the bounds of
 * the visible ones. Resize and show hooks run inside Application::Guarded, and Escape is
 * swallowed.
 */
#include "form.h"

#include "application.h"
#include "controls.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

void DockItems(const QRect& client, QVector<DockItem>& items)
{
    int top = client.top();
    int bottom = client.top() + client.height(); // one past the last row
    int left = client.left();
    int right = client.left() + client.width();

    // Example: client 0,0 100x50 with a 10-high top, a 5-high bottom and a 20-wide right panel
    // gives top 10, bottom 45, the right panel at 80,10 20x35, and the client item 0,10 80x35.
    for (DockItem& item : items) {
        if (!item.visible || item.align != alTop)
            continue;
        const int h = item.bounds.height();
        item.bounds = QRect(left, top, right - left, h);
        top += h;
    }
    for (DockItem& item : items) {
        if (!item.visible || item.align != alBottom)
            continue;
        const int h = item.bounds.height();
        bottom -= h;
        item.bounds = QRect(left, bottom, right - left, h);
    }
    for (DockItem& item : items) {
        if (!item.visible || item.align != alRight)
            continue;
        const int w = item.bounds.width();
        right -= w;
        item.bounds = QRect(right, top, w, qMax(0, bottom - top));
    }
    for (DockItem& item : items) {
        if (!item.visible || item.align != alClient)
            continue;
        // Every client-aligned item gets the same remaining rectangle, kept non-negative when
        // docked panels overflow the client.
        item.bounds = QRect(left, top, qMax(0, right - left), qMax(0, bottom - top));
    }
}

TForm::TForm(QWidget* owner) : QDialog(owner) { setSizeGripEnabled(false); }

void TForm::AlignControls()
{
    // Filled in step, so index i names the same panel in both when bounds are written back.
    QVector<TPanel*> panels;
    QVector<DockItem> items;
    for (QObject* child : children()) {
        auto* panel = qobject_cast<TPanel*>(child);
        if (!panel || panel->Align() == alNone)
            continue;
        panels.append(panel);
        items.append(DockItem{panel->Align(), !panel->isHidden(), panel->geometry()});
    }
    DockItems(rect(), items);
    for (qsizetype i = 0; i < panels.size(); ++i)
        if (items[i].visible)
            panels[i]->setGeometry(items[i].bounds);
}

void TForm::setOuterSize(int width, int height)
{
    // Frame thickness is the outer size minus the client size, clamped at zero so an unreported
    // frame counts as none.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(qMax(0, width - qMax(0, frame.width())), qMax(0, height - qMax(0, frame.height())));
}

void TForm::CenterOnDesktop()
{
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    const QRect desktop = target->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(desktop.x() + (desktop.width() - outer.width()) / 2, desktop.y() + (desktop.height() - outer.height()) / 2);
}

int TForm::ShowModal() { return exec(); }

void TForm::Close()
{
    if (isModal() || isVisible())
        reject();
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    AlignControls();
    if (OnResize)
        Application::Guarded([this] { OnResize(this); });
}

void TForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows sent by the window system do not raise OnShow.
    if (event->spontaneous())
        return;
    if (OnShow)
        Application::Guarded([this] { OnShow(this); });
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // A form closes through its own commands, never by Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

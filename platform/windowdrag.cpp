#include "windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowDrag* TWindowDrag::Attach(QWidget* handle, QWidget* window) { return new TWindowDrag(handle, window, false); }

TWindowDrag* TWindowDrag::AttachToBackground(QWidget* window) { return new TWindowDrag(window, window, true); }

TWindowDrag::TWindowDrag(QWidget* handle, QWidget* window, bool backgroundOnly)
    : QObject(handle), window_(window), backgroundOnly_(backgroundOnly)
{
    handle->installEventFilter(this);
}

bool TWindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (!window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        if (backgroundOnly_ && window_->childAt(mouse->position().toPoint()))
            return false;
        // The window system starts its move from where Qt believes the press was. A window
        // placed while it was being shown can be held by Qt at its old place while the screen
        // shows it at the new one, and the move would then jump by the difference; the press
        // itself says where the window really is.
        const QPoint shown = (mouse->globalPosition() - mouse->scenePosition()).toPoint();
        QWindow* native = window_->windowHandle();
        if (native) {
            if (native->position() != shown)
                native->setPosition(shown);
            if (native->startSystemMove())
                return true;
        }
        // Followed here: the grab is measured from the true place too. The frame, where there
        // is one, lies between the place of the window (what move() sets) and its contents.
        dragging_ = true;
        const QPoint frame = window_->geometry().topLeft() - window_->pos();
        grabOffset_ = mouse->globalPosition().toPoint() - (shown - frame);
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging_)
            return false;
        window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset_);
        return true;
    case QEvent::MouseButtonRelease:
        if (!dragging_)
            return false;
        if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            dragging_ = false;
        return true;
    default:
        return false;
    }
}

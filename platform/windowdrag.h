#pragma once
// Dragging a borderless window by a part of it, as a caption bar drags a framed one: a press
// of the left button on the handle hands the move to the window system where one can move
// windows; elsewhere the window follows the mouse until the button is released.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class TWindowDrag : public QObject {
    Q_OBJECT
public:
    // Makes `handle` drag `window`; the object lives as long as the handle.
    static TWindowDrag* Attach(QWidget* handle, QWidget* window);
    // Makes the window's own background drag it: a press on a point that one of its
    // controls covers is left to that control (and starts no drag when the control passes
    // it on).
    static TWindowDrag* AttachToBackground(QWidget* window);

    bool Dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowDrag(QWidget* handle, QWidget* window, bool backgroundOnly);

    QPointer<QWidget> window_;
    bool backgroundOnly_ = false;
    bool dragging_ = false;
    QPoint grabOffset_;
};

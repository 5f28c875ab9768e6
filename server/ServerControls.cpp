#include "ServerControls.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>


const QImage& TBitmapList::Bitmap(int index) const
{
    static const QImage none;
    return index >= 0 && index < Count() ? bitmaps_[static_cast<size_t>(index)] : none;
}

void TBitmapList::setBitmap(int index, const QImage& bitmap)
{
    if (index >= 0 && index < Count())
        bitmaps_[static_cast<size_t>(index)] = bitmap;
}

TListImage::TListImage(QWidget* parent, const TBitmapList* list) : QWidget(parent), list_(list)
{
    setCursor(Qt::PointingHandCursor);
}

void TListImage::setListIndex(int index)
{
    listIndex_ = index;
    update();
}

void TListImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (list_) {
        painter.drawImage(0, 0, list_->Bitmap(listIndex_));
        return;
    }
    // Until the display sketches exist, a numbered frame stands for picture 1 to 8.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (listIndex_ >= 1 && listIndex_ <= 8)
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("№ %1").arg(listIndex_));
}

void TListImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor& color)
{
    brush_ = color;
    update();
}

void TShape::setPenColor(const QColor& color)
{
    pen_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), brush_);
    painter.setPen(pen_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {
QPointer<ApplicationHints> g_hints; // goes with the application object
bool g_showHint = true;
} // namespace

void ApplicationHints::setShowHint(bool show)
{
    g_showHint = show;
    if (!g_hints && qApp) {
        g_hints = new ApplicationHints;
        g_hints->setParent(qApp);
        qApp->installEventFilter(g_hints);
    }
}

bool ApplicationHints::ShowHint() { return g_showHint; }

bool ApplicationHints::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !g_showHint)
        return true;
    return QObject::eventFilter(watched, event);
}

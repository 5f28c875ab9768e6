/*
 * Provides the server window's custom controls and one hint system shared by the whole program.
 * The image, shape, panel and title controls paint themselves from a bitmap, colours or a computed
 * gradient. ApplicationHints installs one event filter on the application the first time
 * setShowHint or InstallStyle runs. That filter catches tool-tip events and shows them in a single
 * THintWindow, hiding it when its owner is left or hidden, or on any click, key, wheel or
 * deactivation. The shared state sits in file-scope globals: the on/off flag, the style flag, the
 * hint window and the widget that owns the current hint.
 */
#include "ServerControls.h"

#include "ServerArtwork.h"
#include "controls.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>

TListImage::TListImage(const TBitmapList& list, int listIndex, QWidget* parent)
    : QAbstractButton(parent), list_(list), listIndex_(listIndex)
{
    // With no focus policy, clicking the picture never takes the keyboard focus away from another
    // control.
    setFocusPolicy(Qt::NoFocus);
}

void TListImage::setListIndex(int index)
{
    // Setting the same number again skips the repaint.
    if (listIndex_ == index)
        return;
    listIndex_ = index;
    update();
}

void TListImage::setStretch(bool stretch)
{
    stretch_ = stretch;
    update();
}

const QImage& TListImage::Picture() const { return list_.Bitmap(listIndex_); }

void TListImage::paintEvent(QPaintEvent*)
{
    const QImage& picture = Picture();
    // A number with no picture paints nothing, so whatever lies behind the control shows through.
    if (picture.isNull())
        return;
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
    } else {
        // At natural size, a picture larger than the control is clipped at its right and bottom
        // edges.
        painter.drawImage(0, 0, picture);
    }
}

void TTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label counts; releasing after dragging off the label
    // emits nothing.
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
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TPanelFill::TPanelFill(const QImage& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void TPanelFill::paintEvent(QPaintEvent*)
{
    if (fill_.isNull())
        return;
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), QPixmap::fromImage(fill_));
}

TTitleLabel::TTitleLabel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent), from_(ColorFromTColor(0xBF5C02)), to_(ColorFromTColor(0xFCFFE1))
{
    setTextFormat(Qt::PlainText);
}

void TTitleLabel::setFontColor(const QColor& color)
{
    fontColor_ = color;
    update();
}

QColor TTitleLabel::FillColorAt(int x) const
{
    // Bands of equal width; a control narrower than the number of colours shows one colour
    // a column, spread so that its last column still has the final colour.
    const int w = qMax(1, width());
    // At width 256, band = x * 128 / 256, so two columns share each colour and x = 255 gives 127.
    // At width 64, band = x * 127 / 63, so x = 63 gives 127. At width 1, the divisor is held at 1
    // and the band is 0.
    const int band = w >= FillColors ? x * FillColors / w : x * (FillColors - 1) / qMax(1, w - 1);
    const auto clamped = qBound(0, band, FillColors - 1);
    // Band 0 gives the from colour and band 127 gives the to colour; integer division rounds the
    // steps in between.
    const auto mix = [clamped](int a, int b) { return a + (b - a) * clamped / (FillColors - 1); };
    return QColor(mix(from_.red(), to_.red()), mix(from_.green(), to_.green()), mix(from_.blue(), to_.blue()));
}

void TTitleLabel::paintEvent(QPaintEvent*)
{
    const QString caption = text();
    if (caption.isEmpty())
        return;
    // The fill in its bands of one colour each, as a brush across the control.
    QImage fill(qMax(1, width()), 1, QImage::Format_RGB32);
    for (int x = 0; x < fill.width(); ++x)
        fill.setPixelColor(x, 0, FillColorAt(x));
    const QFontMetrics metrics(font());
    QPainterPath text;
    // The baseline is chosen so the text sits centred between ascent and descent. Starting at x =
    // 1 leaves room for the outline pen.
    text.addText(1, (height() + metrics.ascent() - metrics.descent()) / 2.0, font(), caption);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dark edge below and to the right keeps the dark end of the fill readable on the
    // window's blue.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(6, 20, 44, 170));
    painter.drawPath(text.translated(1.5, 1.5));
    painter.setPen(QPen(fontColor_, 1.2));
    painter.setBrush(QBrush(QPixmap::fromImage(fill.scaled(fill.width(), qMax(1, height())))));
    painter.drawPath(text);
}

THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Since the hint ignores the mouse, it never catches the hover or clicks meant for the control
    // beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(12);
    setFont(font);
}

QColor THintWindow::Background() { return ColorFromTColor(0xCAFFFF); }
QColor THintWindow::Border() { return ColorFromTColor(0x8D5010); }

void THintWindow::ShowText(const QString& text, QPoint at, QPoint pointer)
{
    text_ = text;
    // Text wraps at 400 pixels; the 2000-pixel height only bounds the measurement.
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, 400, 2000), Qt::TextWordWrap, text);
    resize(bounds.width() + 2 * Margin, bounds.height() + 2 * Margin);
    // The place below the pointer can lie off every screen (a pointer at the bottom edge):
    // the hint is kept on the screen that the pointer is on.
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // On a screen spanning x = 0 to 1919, a hint 150 pixels wide asked for at x = 1850 moves
        // to 1920 - 150 = 1770.
        at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - width())));
        at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - height())));
    }
    move(at);
    show();
    raise();
    update();
}

void THintWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background());
    painter.setPen(Border());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(QApplication::palette().color(QPalette::ToolTipText));
    painter.setFont(font());
    painter.drawText(rect().adjusted(Margin, Margin, -Margin, -Margin), Qt::TextWordWrap, text_);
}

namespace {
// The QPointer becomes null when the filter is destroyed along with qApp, so ensureFilter would
// install a new one.
QPointer<ApplicationHints> g_hints; // goes with the application object
QPointer<THintWindow> g_hintWindow;
QPointer<QWidget> g_hintOwner;
bool g_showHint = true;
bool g_styled = false;

void ensureFilter()
{
    // Before the application object exists nothing is installed; a later call installs the filter.
    if (!g_hints && qApp) {
        g_hints = new ApplicationHints;
        g_hints->setParent(qApp);
        qApp->installEventFilter(g_hints);
    }
}
} // namespace

void ApplicationHints::setShowHint(bool show)
{
    g_showHint = show;
    ensureFilter();
    // Switching hints off also hides any hint that is showing now.
    if (!show && g_hints)
        g_hints->hideHint();
}

bool ApplicationHints::ShowHint() { return g_showHint; }

void ApplicationHints::InstallStyle()
{
    g_styled = true;
    ensureFilter();
}

THintWindow* ApplicationHints::Shown()
{
    return g_hintWindow && g_hintWindow->isVisible() ? g_hintWindow.data() : nullptr;
}

void ApplicationHints::showHint(QWidget* owner, const QString& text, QPoint at, QPoint pointer)
{
    if (!g_hintWindow) {
        g_hintWindow = new THintWindow;
        // One hint window serves the whole run; it goes with the application object.
        connect(qApp, &QCoreApplication::aboutToQuit, g_hintWindow.data(), &QObject::deleteLater);
    }
    g_hintOwner = owner;
    g_hintWindow->ShowText(text, at, pointer);
    // A hint goes away by itself after a while, as the desktop's hints do.
    QTimer::singleShot(10000, g_hintWindow.data(), [owner = QPointer<QWidget>(owner)] {
        if (g_hintWindow && g_hintOwner == owner)
            g_hintWindow->hide();
    });
}

void ApplicationHints::hideHint()
{
    if (g_hintWindow)
        g_hintWindow->hide();
    g_hintOwner = nullptr;
}

bool ApplicationHints::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        // With hints off, the event is consumed here, so no tool tip of any kind appears.
        if (!g_showHint)
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        // When hints are on but the style is not installed, the event passes on and Qt shows its
        // own tool tip.
        if (!g_styled || !widget || widget->toolTip().isEmpty())
            break; // a control without a hint passes the question on to its parent
        const auto* help = static_cast<QHelpEvent*>(event);
        // The hint is placed 20 pixels below the pointer; the pointer position itself picks the
        // screen it is kept on.
        showHint(widget, widget->toolTip(), help->globalPos() + QPoint(0, 20), help->globalPos());
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        // Leaving or hiding another widget leaves the current hint alone.
        if (watched == g_hintOwner)
            hideHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (g_hintOwner)
            hideHint();
        break;
    default:
        break;
    }
    // The base class returns false, so every event that reaches this line continues to its target.
    return QObject::eventFilter(watched, event);
}

/*
 * Builds a panel, edit, static text, button and picture control on Qt widgets, plus shared
 * geometry setters and colour conversion. Each property setter stores its value and calls update()
 * to repaint. A panel's alignment, width or height setter instead asks its parent TForm to re-dock
 * through AlignControls. Panel painting and button clicks run through Application::Guarded. A
 * panel exposes its painter only while paintEvent runs, and the text controls refit their height
 * whenever their font size is set.
 */
#include "controls.h"

#include "application.h"
#include "form.h"
#include "popupmenu.h"

#include <QContextMenuEvent>
#include <QPainter>

// The low byte is red, the next green, the third blue: 0x0000FF gives pure red, and bits above the
// third byte are ignored.
QColor ColorFromTColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

void SetControlLeft(QWidget* control, int left) { control->move(left, control->y()); }
void SetControlTop(QWidget* control, int top) { control->move(control->x(), top); }
// Sizes below zero are kept at zero: a control then simply shows nothing.
void SetControlWidth(QWidget* control, int width) { control->resize(qMax(0, width), control->height()); }
void SetControlHeight(QWidget* control, int height) { control->resize(control->width(), qMax(0, height)); }

namespace {
void setBackground(QWidget* widget, TColor color)
{
    // Both roles are set because a line edit fills with Base and a label with Window, and a label
    // only fills its background when autoFillBackground is on.
    QPalette palette = widget->palette();
    const QColor c = ColorFromTColor(color);
    palette.setColor(QPalette::Window, c);
    palette.setColor(QPalette::Base, c);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A single-line control is as high as one line of its font plus its frame, whatever
// text it holds (an empty control is as high as a filled one).
void fitHeightToFont(QWidget* control, int frame)
{
    control->resize(control->width(), QFontMetrics(control->font()).height() + frame);
}

constexpr int EditFrame = 8;
constexpr int StaticTextFrame = 2;
} // namespace

// ---- TPanel ----

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    // The default size of a new panel before anything places it.
    resize(185, 41);
}

void TPanel::setCaption(const QString& caption)
{
    // An unchanged caption skips the repaint.
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

void TPanel::setBevelOuter(TBevelCut bevel)
{
    bevelOuter_ = bevel;
    update();
}

void TPanel::setColor(TColor color)
{
    color_ = color;
    update();
}

void TPanel::setAlign(TAlign align)
{
    align_ = align;
    requestAlign();
}

void TPanel::setWidth(int width)
{
    SetControlWidth(this, width);
    requestAlign();
}

void TPanel::setHeight(int height)
{
    SetControlHeight(this, height);
    requestAlign();
}

void TPanel::requestAlign()
{
    // Only a panel whose direct parent is a TForm re-docks; elsewhere the setters just resize or
    // store.
    if (auto* form = qobject_cast<TForm*>(parentWidget()))
        form->AlignControls();
}

bool TPanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Showing or hiding a panel changes the room its siblings get, so the form re-docks after the
    // base class has handled the event.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        requestAlign();
    return handled;
}

void TPanel::Paint(QPainter& canvas)
{
    const QRect r = rect();
    canvas.fillRect(r, ColorFromTColor(color_));
    // A raised bevel is white at top and left and grey at bottom and right; a lowered one swaps
    // the two colours. Empty rectangles skip the bevel.
    if (bevelOuter_ != bvNone && r.width() > 0 && r.height() > 0) {
        const QColor light(255, 255, 255), dark(160, 160, 160);
        const QColor topLeft = bevelOuter_ == bvRaised ? light : dark;
        const QColor bottomRight = bevelOuter_ == bvRaised ? dark : light;
        canvas.setPen(topLeft);
        canvas.drawLine(0, 0, r.width() - 1, 0);
        canvas.drawLine(0, 0, 0, r.height() - 1);
        canvas.setPen(bottomRight);
        canvas.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
        canvas.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);
    }
    if (!caption_.isEmpty()) {
        canvas.setPen(palette().color(QPalette::WindowText));
        canvas.setFont(font());
        canvas.drawText(r, Qt::AlignCenter, caption_);
    }
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    canvas_ = &painter;
    // Reset clears canvas_ when paintEvent returns or unwinds, so Canvas() does not hand out the
    // destroyed painter; it is declared after painter, so it is destroyed first.
    struct Reset {
        QPainter*& p;
        ~Reset() { p = nullptr; }
    } reset{canvas_};
    Application::Guarded([&] { Paint(painter); });
}

void TPanel::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a menu the base handler ignores the event, letting it pass on to the parent widget.
    if (!popupMenu_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    popupMenu_->Popup(this, event->globalPos());
}

// ---- TEdit, TStaticText ----

namespace {
// A text control's height follows its font, so a new size also sets the height anew.
void setFontPointSize(QWidget* control, int points, int frame)
{
    QFont f = control->font();
    // A size of zero or less keeps the current font size but still refits the height.
    if (points > 0)
        f.setPointSize(points);
    control->setFont(f);
    fitHeightToFont(control, frame);
}
} // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(true);
    fitHeightToFont(this, EditFrame);
}

void TEdit::setColor(TColor color) { setBackground(this, color); }

void TEdit::setFontSize(int points) { setFontPointSize(this, points, EditFrame); }

TStaticText::TStaticText(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text is shown as it is written, never read as markup.
    setTextFormat(Qt::PlainText);
    fitHeightToFont(this, StaticTextFrame);
}

void TStaticText::setColor(TColor color) { setBackground(this, color); }

void TStaticText::setFontSize(int points) { setFontPointSize(this, points, StaticTextFrame); }

// ---- TButton ----

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // Enter in a text field of the form must not press a button.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // An empty OnClick makes a click do nothing.
        if (OnClick)
            Application::Guarded([this] { OnClick(this); });
    });
}

// ---- TImage ----

QSize ProportionalSize(QSize picture, QSize box)
{
    // A wide picture fills the box width first, otherwise the height, and the other side shrinks
    // if it overflows. For example, 400x100 in a 100x10 box gives 100x25, then height 10 and width
    // int(10 * 4) = 40. Sizes are truncated toward zero.
    const int pw = picture.width(), ph = picture.height();
    const int cw = box.width(), ch = box.height();
    if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0)
        return {};
    const double aspect = double(pw) / double(ph);
    int w, h;
    // A square picture takes the else branch, so its height fills the box first.
    if (pw > ph) {
        w = cw;
        h = int(cw / aspect);
        if (h > ch) {
            h = ch;
            w = int(ch * aspect);
        }
    } else {
        h = ch;
        w = int(ch * aspect);
        if (w > cw) {
            w = cw;
            h = int(cw / aspect);
        }
    }
    return {w, h};
}

TImage::TImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TImage::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void TImage::setStretch(bool stretch)
{
    stretch_ = stretch;
    update();
}

void TImage::setProportional(bool proportional)
{
    proportional_ = proportional;
    update();
}

QRect TImage::PictureRect() const
{
    // Without Stretch the picture keeps its own size and may overflow the control; Stretch without
    // Proportional fills the whole control.
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return {};
    if (!stretch_)
        return QRect(QPoint(0, 0), picture_.size());
    if (!proportional_)
        return rect();
    const QSize size = ProportionalSize(picture_.size(), this->size());
    if (size.isEmpty())
        return {};
    return QRect(QPoint(0, 0), size);
}

void TImage::paintEvent(QPaintEvent*)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A target of the picture's own size draws unscaled; any other size scales the picture into
    // it.
    if (target.size() == picture_.size())
        painter.drawImage(target.topLeft(), picture_);
    else
        painter.drawImage(target, picture_);
}

void TImage::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popupMenu_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    popupMenu_->Popup(this, event->globalPos());
}

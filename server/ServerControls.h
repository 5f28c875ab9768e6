#pragma once
// The small controls of the server's main window that plain Qt widgets do not cover.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <vector>

class TBitmapList;

// An edit with an integer tag beside its text.
class TTagEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    int Tag = 0;
};

// A picture chosen by number from a bitmap list, drawn at the control's top-left corner
// (or stretched over the whole control); clickable like a button.
class TListImage : public QAbstractButton {
    Q_OBJECT
public:
    TListImage(const TBitmapList& list, int listIndex, QWidget* parent = nullptr);
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);
    bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);
    const TBitmapList& BitmapList() const { return list_; }
    // The picture the control shows now (null when its number has none).
    const QImage& Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmapList& list_;
    int listIndex_ = 0;
    bool stretch_ = false;
};

// A text label that runs an action when clicked.
class TTextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A filled rectangle with a one-pixel border.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return brush_; }
    void setBrushColor(const QColor& color);
    QColor PenColor() const { return pen_; }
    void setPenColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_;
    QColor pen_;
};

// A panel filled with a bitmap, repeated from its top-left corner.
class TPanelFill : public QWidget {
    Q_OBJECT
public:
    TPanelFill(const QImage& fill, QWidget* parent = nullptr);
    const QImage& Fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage fill_;
};

// A title: its text drawn with a gradient running from the left of the control to its
// right in a fixed number of colours, outlined in the font colour. The background is
// left to what lies behind.
class TTitleLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int FillColors = 128;

    TTitleLabel(const QString& caption, QWidget* parent = nullptr);
    QColor FontColor() const { return fontColor_; }
    void setFontColor(const QColor& color);
    QColor FillFrom() const { return from_; }
    QColor FillTo() const { return to_; }
    // The colour of the fill at column x of the control.
    QColor FillColorAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fontColor_;
    QColor from_;
    QColor to_;
};

// The window of one hint: a rectangle of the hint colour with a one-pixel border, no
// shadow, the text in Verdana 12 pixels in the desktop's hint text colour.
class THintWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int Margin = 3;
    THintWindow();
    QString Text() const { return text_; }
    // Shows the text with its top-left corner at `at` (screen pixels), moved as far as needed
    // to lie wholly on the screen that holds `pointer` (the primary screen where none does).
    void ShowText(const QString& text, QPoint at, QPoint pointer);
    static QColor Background();
    static QColor Border();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Hints (tool tips) of the whole program: on or off, and drawn in one style.
class ApplicationHints : public QObject {
    Q_OBJECT
public:
    static void setShowHint(bool show);
    static bool ShowHint();
    // Draws every hint of the program in the hint window's style from now on; idempotent.
    static void InstallStyle();
    // The hint on screen now, or nullptr.
    static THintWindow* Shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHint(QWidget* owner, const QString& text, QPoint at, QPoint pointer);
    void hideHint();
};

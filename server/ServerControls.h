#pragma once
// The small controls of the server's main window that plain Qt widgets do not cover.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <vector>

// An edit with an integer tag beside its text.
class TTagEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    int Tag = 0;
};

// A numbered list of bitmaps; a number without a bitmap gives an empty picture.
class TBitmapList {
public:
    explicit TBitmapList(int count = 0) : bitmaps_(count) {}
    int Count() const { return static_cast<int>(bitmaps_.size()); }
    const QImage& Bitmap(int index) const;
    void setBitmap(int index, const QImage& bitmap);

private:
    std::vector<QImage> bitmaps_;
};

// A picture chosen by number from a list of pictures, drawn at its own size at the top-left
// corner; clickable.
class TListImage : public QWidget {
    Q_OBJECT
public:
    explicit TListImage(QWidget* parent = nullptr, const TBitmapList* list = nullptr);
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);
    const TBitmapList* BitmapList() const { return list_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const TBitmapList* list_;
    int listIndex_ = 0;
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
    void setPenColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_;
    QColor pen_;
};

// Hints (tool tips) of the whole program on or off.
class ApplicationHints : public QObject {
    Q_OBJECT
public:
    static void setShowHint(bool show);
    static bool ShowHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

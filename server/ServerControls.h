#pragma once
// The small controls of the server's main window that plain Qt widgets do not cover.
#include <QColor>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include <cstdint>

// An edit with an integer tag beside its text.
class TTagEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    int Tag = 0;
};

// A picture chosen by number from a list of pictures; clickable.
class TListImage : public QWidget {
    Q_OBJECT
public:
    explicit TListImage(QWidget* parent = nullptr);
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int listIndex_ = 0;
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

#pragma once
// Thin controls with the properties the layout form uses: panels that dock, single-line
// edits, static texts, buttons and a picture control with proportional drawing.
#include "color.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QPainter;
class TPopupMenu;

// A Windows colour value: $00BBGGRR (color.h).
QColor ColorFromTColor(TColor color);

enum TAlign { alNone, alTop, alBottom, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised };

// Geometry setters shared by the controls (coordinates relative to the parent).
void SetControlLeft(QWidget* control, int left);
void SetControlTop(QWidget* control, int top);
void SetControlWidth(QWidget* control, int width);
void SetControlHeight(QWidget* control, int height);

// A panel: background colour, an optional raised outer bevel, a caption centred in its
// font, a popup menu, and a place in its form's docking.
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void setBevelOuter(TBevelCut bevel);
    TColor Color() const { return color_; }
    void setColor(TColor color);
    TAlign Align() const { return align_; }
    // Changing the alignment, width or height re-docks the siblings at once.
    void setAlign(TAlign align);
    void setWidth(int width);
    void setHeight(int height);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void setPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    // The painter of the paint pass that runs, nullptr outside one.
    QPainter* Canvas() const { return canvas_; }

protected:
    // Paints bevel, background and caption; derived panels add to it.
    virtual void Paint(QPainter& canvas);
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void requestAlign();

    QString caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TColor color_ = 0xF0F0F0;
    TAlign align_ = alNone;
    TPopupMenu* popupMenu_ = nullptr;
    QPainter* canvas_ = nullptr;
};

// A single-line edit; its height follows its font.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void setText(const QString& text) { QLineEdit::setText(text); }
    void setColor(TColor color);
    void setFontSize(int points);
};

// A read-only single-line text; its height follows its font.
class TStaticText : public QLabel {
    Q_OBJECT
public:
    explicit TStaticText(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void setCaption(const QString& text) { QLabel::setText(text); }
    void setColor(TColor color);
    void setFontSize(int points);
};

// A push button whose click runs OnClick inside the default error handler's guard.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    std::function<void(QObject* sender)> OnClick;
};

// The size a Stretch + Proportional picture of `picture` takes in a box of `box`:
// scaled to fit by its aspect, the tight side filling the box. Empty when the picture
// or the box has no area.
QSize ProportionalSize(QSize picture, QSize box);

// A picture control: holds a picture and draws it at its top-left corner, scaled
// (Stretch) keeping its aspect (Proportional), or unscaled without Stretch.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void setPicture(const QImage& picture);
    bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);
    bool Proportional() const { return proportional_; }
    void setProportional(bool proportional);
    int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void setPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    // Where the picture is drawn inside the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage picture_;
    bool stretch_ = false;
    bool proportional_ = false;
    int tag_ = 0;
    TPopupMenu* popupMenu_ = nullptr;
};

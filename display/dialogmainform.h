#pragma once
// The layout form: one class that shows a display layout as the operator's editor
// (Mode 0), as the client's full-screen player (Mode 1) and as the server's preview
// player (Mode 2). A layout is one of nine fixed display types built from docked
// panels, at most one picture or video, and up to six text boxes.
#include "action.h"
#include "controls.h"
#include "form.h"
#include "mediaplayer.h"
#include "opendialog.h"
#include "popupmenu.h"

#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <functional>

class TIniFile;

// A panel that, after painting itself as a panel does, calls OnPaint with itself.
class TExPanel : public TPanel {
    Q_OBJECT
public:
    explicit TExPanel(QWidget* owner = nullptr);

    std::function<void(QObject* sender)> OnPaint;

protected:
    void Paint(QPainter& canvas) override;
};

// The control of one text element: an editable line (kind 1) or a read-only text
// (kind 2). Any other kind has no control; its writes do nothing and reads give 0 or "".
class TDisplayTextBox {
public:
    TDisplayTextBox(QWidget* owner, int kind, QWidget* parent);
    ~TDisplayTextBox();
    TDisplayTextBox(const TDisplayTextBox&) = delete;
    TDisplayTextBox& operator=(const TDisplayTextBox&) = delete;

    TEdit* Edit = nullptr;
    TStaticText* StaticText = nullptr;
    int Kind = 0;

    void setLeft(int left);
    void setTop(int top);
    int Width() const;
    void setWidth(int width);
    int Height() const;
    void setHeight(int height);
    void setFontSize(int points);
    QString Text() const;
    void setText(const QString& text);

private:
    QWidget* control() const;
};

class TfmDisplaySetup : public TForm {
    Q_OBJECT
public:
    // owner: the window the form belongs to (nullptr for none).
    explicit TfmDisplaySetup(QWidget* owner = nullptr);
    ~TfmDisplaySetup() override;

    // Class-level entries of the server: open the form for ClientName and
    // CurrentDisplayType, show it modally and free it when it closes. An error while
    // building, loading or showing frees the form and reaches the caller.
    static void ShowEditor(const QString& clientName);
    static void ShowPlayer(std::uint8_t mode, const QString& clientName);

    // Components.
    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TPopupMenu* pmVideo = nullptr;
    TMenuItem* N1 = nullptr;
    TOpenDialog* OD = nullptr;
    TPopupMenu* pmPicture = nullptr;
    TMenuItem* N2 = nullptr;
    TOpenDialog* ODPic = nullptr;
    QTimer* tmClose = nullptr;
    TAction* Action1 = nullptr;
    TAction* acClose = nullptr;

    // Elements of the built layout; index n of each kind is element n of the store.
    QVector<TImage*> Images;
    QVector<QString> ImageFiles;
    QVector<TDisplayTextBox*> TextBoxes;
    QVector<TExPanel*> Panels;
    QVector<TMediaPlayer*> MediaPlayers;
    bool Building = false;
    std::uint8_t Mode = 0;
    QString ClientName;

    // Element factories.
    TExPanel* AddPanel();
    TMediaPlayer* AddMediaPlayer(QWidget* parent);
    void AddTextBox(QWidget* parent);
    TImage* AddImage(QWidget* parent);

    // Builds CurrentDisplayType on an empty form; frees every element.
    void BuildLayout();
    void ClearLayout();

    // Geometry.
    void FormResize(QObject* sender);
    void FitVideo(TMediaPlayer* player, QWidget* panel);
    void PlaceInside(QWidget* control, QWidget* container);
    void CenterHorz(TDisplayTextBox* box, QWidget* container);
    void CenterVert(TDisplayTextBox* box, QWidget* container);
    void PanelPaint(QObject* sender);

    // Store.
    void SaveLayout();
    void LoadLayout();

    // Playback.
    void StartVideos();
    void MediaPlayerNotify(TMediaPlayer* sender);

    // Event handlers.
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void FormDestroy(QObject* sender);
    void btSaveClick(QObject* sender);
    void N1Click(QObject* sender);
    void N2Click(QObject* sender);
    void tmCloseTimer(QObject* sender);
    void Action1Execute(QObject* sender);
    void acCloseExecute(QObject* sender);

    // Mode 1 look: no frame, covering the whole screen (also without a window manager).
    void MakeFullScreen();
};

// Globals of the layout unit; main thread only.
extern TfmDisplaySetup* fmDisplaySetup;
extern int CurrentDisplayType;
extern bool LayoutPending;
extern TIniFile* IniFile;

#pragma once
// Forms: top-level windows shown modally or not, whose docked panels are placed by the
// programs' own align rules on every resize, and which raise OnCreate-like hooks.
#include <QDialog>
#include <QVector>

#include <functional>

class TPanel;

// One docked child for the align routine.
struct DockItem {
    int align = 0;       // TAlign
    bool visible = true; // hidden children take no space
    QRect bounds;        // current bounds; the result replaces them for docked items
};

// Shares `client` among the docked items in this order: top-aligned from the top edge
// downwards across the full width; bottom-aligned from the bottom edge upwards across
// the full width; right-aligned from the right edge leftwards over the height left
// between them; the client-aligned child takes what remains. Top and bottom children
// keep their height, right ones their width; undocked or hidden items stay as they are.
void DockItems(const QRect& client, QVector<DockItem>& items);

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    // Sizes the window so that its outer size, frame included, is width x height as far
    // as the frame is known; without a frame the client area gets that size.
    void setOuterSize(int width, int height);
    // Puts the window, frame included, in the middle of its screen's free area.
    void CenterOnDesktop();

    // Places the docked child panels in the client area.
    void AlignControls();

    // Runs the modal loop; every timer of the program keeps ticking meanwhile.
    int ShowModal();
    // Ends the modal loop (or hides a modeless form).
    void Close();

    // Events, each run inside the default error handler's guard.
    std::function<void(QObject* sender)> OnResize;
    std::function<void(QObject* sender)> OnShow;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

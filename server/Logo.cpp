/*
 * Shows the start-up splash: the product picture with "load" and "done" images and a gauge, all
 * drawn over one coloured frameless dialog. Each time it is shown it centres itself and starts a
 * 100 ms timer. The ticks fill the gauge, swap the load image for the done image at tick 20, and
 * close the form at ClosingTick. Every close runs through done, which stops the timer and sets the
 * main window's LogoDone flag. The same object loads the language index from the settings when it
 * is built and writes it back when it is destroyed.
 */
#include "Logo.h"

#include "SvrMainForm.h"
#include "cm_TavGauges.h"

#include "application.h"
#include "bitmapimage.h"
#include "color.h"
#include "controls.h"
#include "desktop.h"
#include "settingsstore.h"
#include "windowdrag.h"

#include <QTimer>

TfmLogo* fmLogo = nullptr;
// The settings value is read and written under exactly this spelling, so a stored index is found
// only under this name.
const QString TfmLogo::LanguageValue = QStringLiteral("Languare");

namespace {

constexpr TColor LogoColor = 0xDFDFDF;
// The x position shared by the load and done images and the gauge; WordTop and GaugeTop are their
// y positions.
constexpr int PartsLeft = 256;
constexpr int WordTop = 6;
constexpr int GaugeTop = 18;
constexpr int GaugeHeight = 15;
constexpr int GaugeWidth = 140;

// Each image is a child of the form, so the form owns it. A resource that cannot be loaded leaves
// a null QImage in the control.
TImage* picture(QWidget* parent, const QString& resource, int left, int top, int width, int height)
{
    auto* image = new TImage(parent);
    image->setGeometry(left, top, width, height);
    image->setPicture(QImage(resource));
    return image;
}

} // namespace

TfmLogo::TfmLogo(QWidget* owner) : TForm(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setCaption(QStringLiteral("Logo"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromTColor(LogoColor));
    setPalette(pal);
    setAutoFillBackground(true);

    // Drawn in this order, later ones over earlier ones.
    Img_Logo = picture(this, QStringLiteral(":/splash/logo.bmp"), 0, 0, LogoWidth, LogoHeight);
    // The load and done images sit at the same spot; FormShow and tick 20 decide which of them is
    // visible.
    Img_Load = picture(this, QStringLiteral(":/splash/load.bmp"), PartsLeft, WordTop, 33, 49);
    Img_Done = picture(this, QStringLiteral(":/splash/done.bmp"), PartsLeft, WordTop, 25, 49);
    // The gauge is created after the images, so it is drawn above them.
    CreateLoadGauge();
    // Only the product picture (and the form itself) drags the window.
    for (QWidget* part :
         {static_cast<QWidget*>(Img_Load), static_cast<QWidget*>(Img_Done), static_cast<QWidget*>(Ind_Load)})
        part->setAttribute(Qt::WA_NoMousePropagation);
    TWindowDrag::Attach(Img_Logo, this);
    TWindowDrag::Attach(this, this);

    Timer_Work = new QTimer(this);
    // The form closes on tick 31, so about 3.1 s after the splash is shown.
    Timer_Work->setInterval(100);
    connect(Timer_Work, &QTimer::timeout, this, [this] { Application::Guarded([this] { Timer_WorkTimer(); }); });

    // FormShow runs again on every showing, so geometry, visibility and the timer are reset each
    // time the form appears.
    OnShow = [this](QObject*) { FormShow(); };
    // Placed last so that LangIndex is loaded before the constructor returns, since ApplyLanguage
    // reads it through fmLogo.
    FormCreate();
}

TfmLogo::~TfmLogo() { FormDestroy(); }

void TfmLogo::CreateLoadGauge()
{
    // The width of 126 is only temporary; FormShow resizes the gauge to GaugeWidth.
    Ind_Load = new TTavGauge(this);
    Ind_Load->setGeometry(PartsLeft, GaugeTop, 126, GaugeHeight);
    // As a form resource applies its values: the range is not tested meanwhile.
    Ind_Load->SetLoading(true);
    Ind_Load->SetProgress(0);
    Ind_Load->SetShowText(false);
    Ind_Load->SetText(QStringLiteral("%d%%"));
    Ind_Load->SetBorderStyle(bsNone);
    Ind_Load->SetFrame3D(false);
    Ind_Load->SetBackColor(clGrayText);
    Ind_Load->SetForeColor(clNavy);
    TGFont& font = Ind_Load->Font();
    font.SetName(QStringLiteral("MS Sans Serif"));
    font.SetHeight(-11);
    font.SetStyle(fsBold);
    font.SetColor(clAqua);
    font.SetCharset(DEFAULT_CHARSET);
    font.SetColorOnFilled(clBlue);
    font.SetColorOnBackground(clBlack);
    font.SetFixTextColor(true);
    Ind_Load->SetTextureOnBack(BitmapFromImage(QImage(QStringLiteral(":/splash/gauge_back.bmp"))));
    Ind_Load->SetTextureOnFore(BitmapFromImage(QImage(QStringLiteral(":/splash/gauge_fore.bmp"))));
    Ind_Load->SetTransparentBack(false);
    Ind_Load->SetTransparentFore(true);
    Ind_Load->ForeAsBlocks = false;
    Ind_Load->ForeBlockSize = 0;
    Ind_Load->SetTextInCenterFore(false);
    Ind_Load->Edge = 0;
    Ind_Load->Pie3DHeight = 0;
    Ind_Load->Pie3DColor = clBlack;
    Ind_Load->RunningStrip = false;
    Ind_Load->RuningStep = 0;
    // Closes the batch of settings opened by SetLoading(true) above.
    Ind_Load->SetLoading(false);
}

void TfmLogo::FormCreate()
{
    WorkTicks = 0;
    LoadLanguage();
}

void TfmLogo::LoadLanguage()
{
    try {
        const TSettingsKey key(ServerSettingsKey, true);
        // A missing value means index 0. A stored value is taken without a range check, so an
        // index of 2 loads as it is, and ApplyLanguage then sets no texts.
        LangIndex = key.ValueExists(LanguageValue) ? key.ReadInteger(LanguageValue) : 0;
    } catch (...) {
        // A value of another type, or a key that cannot be made: English.
        LangIndex = 0;
    }
}

void TfmLogo::SaveLanguage() const
{
    // Any failure in opening or writing the key is swallowed, so destroying the form never throws.
    try {
        TSettingsKey key(ServerSettingsKey, true);
        key.WriteInteger(LanguageValue, LangIndex);
    } catch (...) {
    }
}

void TfmLogo::FormShow()
{
    // Integer division truncates toward zero, also for a desktop narrower than the splash.
    setGeometry((Desktop::Width() - LogoWidth) / 2, LogoTop, LogoWidth, LogoHeight);
    // The logo picture is stretched to cover the whole form.
    Img_Logo->setGeometry(rect());
    Ind_Load->setVisible(true);
    Ind_Load->setGeometry(PartsLeft, GaugeTop, GaugeWidth, GaugeHeight);
    Img_Load->move(PartsLeft, WordTop);
    Img_Load->setVisible(true);
    Img_Done->move(PartsLeft, WordTop);
    Img_Done->setVisible(false);
    Timer_Work->start();
}

void TfmLogo::Timer_WorkTimer()
{
    // The gauge reads 25 after tick 5, 28 after tick 6, 58 after tick 12, 61 after tick 13, 96
    // after tick 20 and 99 after tick 21. Ticks 22 to 30 change nothing.
    ++WorkTicks;
    // 21 steps to 99 %: five each, but three at ticks 6, 13 and 21.
    if ((WorkTicks >= 1 && WorkTicks <= 5) || (WorkTicks >= 7 && WorkTicks <= 12)
        || (WorkTicks >= 14 && WorkTicks <= 20))
        Ind_Load->StepProgress(5);
    if (WorkTicks == 6 || WorkTicks == 13 || WorkTicks == 21)
        Ind_Load->StepProgress(3);
    if (WorkTicks == 20) {
        Img_Load->setVisible(false);
        Img_Done->setVisible(true);
    }
    // The test uses >= so that any tick at or past the limit still closes the form.
    if (WorkTicks >= ClosingTick)
        Close();
}

void TfmLogo::done(int result)
{
    // The timer is stopped and the flag is set before the base class ends the modal showing.
    FormClose();
    TForm::done(result);
}

void TfmLogo::FormClose()
{
    // The splash can close before the main window exists; in that case no flag is set.
    if (fmMain)
        fmMain->LogoDone = true;
    Timer_Work->stop();
}

// Destroying the form is the only place where the language index is saved.
void TfmLogo::FormDestroy() { SaveLanguage(); }

#pragma once
// The start-up splash: the product picture with a load gauge that fills for about 3.1 s while
// the main window's first showing waits. Its one object also keeps the interface language
// index for the whole run, loaded from and saved to the settings key.
#include "form.h"

#include <cstdint>

class QTimer;
class TImage;
class TTavGauge;

class TfmLogo : public TForm {
    Q_OBJECT
public:
    static constexpr int LogoWidth = 400;
    static constexpr int LogoHeight = 300;
    static constexpr int LogoTop = 200;
    static constexpr int ClosingTick = 31;

    explicit TfmLogo(QWidget* owner = nullptr);
    ~TfmLogo() override;

    // Writes the language index to the settings key; failures are dropped.
    void SaveLanguage() const;

    // One step of the load sequence (the timer's tick).
    void Timer_WorkTimer();

    // 0 English, 1 Russian.
    int32_t LangIndex = 0;
    int32_t WorkTicks = 0;

    TImage* Img_Logo = nullptr;
    TImage* Img_Load = nullptr;
    TImage* Img_Done = nullptr;
    TTavGauge* Ind_Load = nullptr;
    QTimer* Timer_Work = nullptr;

    // The settings value that holds the language index.
    static const QString LanguageValue;

public slots:
    // Closing the splash in any way ends its modal showing through here.
    void done(int result) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void LoadLanguage();
    void CreateLoadGauge();
};

extern TfmLogo* fmLogo;

// The interface texts: ApplyLanguage writes every receiver of the main window and the tray
// menu in the language that the splash's index says.
#include "Help.h"
#include "Logo.h"
#include "popupmenu.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One text that the main window shows: `name` labels the failure, `read` fetches the text from a
// given form, and the two strings are what that text must be after English (index 0) or Russian
// (index 1) is applied.
struct Receiver {
    const char* name;
    std::function<QString(const TfmMain&)> read;
    QString english;
    QString russian;
};

// Readers for a label's caption and any widget's hint, so each table row states only which member
// it reads.
QString caption(const QLabel* label) { return label->text(); }
QString hint(const QWidget* widget) { return widget->toolTip(); }

// Every receiver once: captions, hints, the edit text, and the tray items' captions and hints.
std::vector<Receiver> receivers()
{
    // Each receiver gets a row of its own even where two share a text, such as Lbl_AutoRun's hint
    // and Cb_AutoRun's hint. A receiver left unset therefore fails under its own name. The rows
    // here number 24.
    std::vector<Receiver> all = {
        {"Edit_Lang text", [](const TfmMain& f) { return f.Edit_Lang->text(); }, u"English"_s, u"Русский"_s},
        {"Lbl_Lang", [](const TfmMain& f) { return caption(f.Lbl_Lang); }, u"Interface:"_s, u"Интерфейс:"_s},
        {"Lbl1", [](const TfmMain& f) { return caption(f.Lbl1); }, u"Clients network:"_s, u"Сетевые клиенты:"_s},
        {"Lbl2", [](const TfmMain& f) { return caption(f.Lbl2); }, u"Port number:"_s, u"Номер порта:"_s},
        {"Lbl3", [](const TfmMain& f) { return caption(f.Lbl3); }, u"Client name:"_s, u"Имя клиента:"_s},
        {"Lbl4", [](const TfmMain& f) { return caption(f.Lbl4); }, u"Display type:"_s, u"Тип дисплея:"_s},
        {"Lbl_Title_1", [](const TfmMain& f) { return caption(f.Lbl_Title_1); }, u"Server"_s, u"Сервер"_s},
        {"Lbl_Title_2", [](const TfmMain& f) { return caption(f.Lbl_Title_2); }, u"Settings"_s, u"Настройки"_s},
        {"Sb_Help hint", [](const TfmMain& f) { return hint(f.Sb_Help); }, u"See help file"_s,
         u"Показать файл помощи"_s},
        {"Sb_Internet hint", [](const TfmMain& f) { return hint(f.Sb_Internet); }, u"Go to our website"_s,
         u"Перейти на наш сайт"_s},
        {"Sb_Min hint", [](const TfmMain& f) { return hint(f.Sb_Min); }, u"Minimize to tray"_s,
         u"Свернуть программу в Tray"_s},
        {"Sb_Close hint", [](const TfmMain& f) { return hint(f.Sb_Close); }, u"Exit the program"_s,
         u"Выйти из программы"_s},
        {"Lbl_HintShow", [](const TfmMain& f) { return caption(f.Lbl_HintShow); }, u"Show hints"_s,
         u"Показывать подсказки"_s},
        {"Lbl_HintShow hint", [](const TfmMain& f) { return hint(f.Lbl_HintShow); }, u"Show hints"_s,
         u"Показывать всплывающие подсказки"_s},
        {"Cb_HintShow hint", [](const TfmMain& f) { return hint(f.Cb_HintShow); }, u"Show hints"_s,
         u"Показывать всплывающие подсказки"_s},
        {"Lbl_AutoRun", [](const TfmMain& f) { return caption(f.Lbl_AutoRun); }, u"Autorun"_s, u"Автозапуск"_s},
        {"Lbl_AutoRun hint", [](const TfmMain& f) { return hint(f.Lbl_AutoRun); },
         u"Autorun program at the start of Windows"_s, u"Автозапуск программы при старте Windows"_s},
        {"Cb_AutoRun hint", [](const TfmMain& f) { return hint(f.Cb_AutoRun); },
         u"Autorun program at the start of Windows"_s, u"Автозапуск программы при старте Windows"_s},
        {"Lbl_MinFormShow", [](const TfmMain& f) { return caption(f.Lbl_MinFormShow); }, u"Auto minimization"_s,
         u"Минимизация"_s},
        {"Lbl_MinFormShow hint", [](const TfmMain& f) { return hint(f.Lbl_MinFormShow); },
         u"Auto minimization program at the start"_s, u"Авто минимизация программы при запуске"_s},
        {"Cb_MinFormShow hint", [](const TfmMain& f) { return hint(f.Cb_MinFormShow); },
         u"Auto minimization program at the start"_s, u"Авто минимизация программы при запуске"_s},
        {"Lbl_LogOK", [](const TfmMain& f) { return caption(f.Lbl_LogOK); }, u"Write the log file if changes only"_s,
         u"Писать лог-файл только при изменениях"_s},
        {"Lbl_LogOK hint", [](const TfmMain& f) { return hint(f.Lbl_LogOK); },
         u"Write the log file when changes occur"_s, u"Писать лог-файл только при наличии изменений"_s},
        {"Cb_LogOK hint", [](const TfmMain& f) { return hint(f.Cb_LogOK); }, u"Write the log file when changes occur"_s,
         u"Писать лог-файл только при наличии изменений"_s},
    };
    // The tray items are reached through pointers to TfmMain members, so one loop can turn each
    // item into rows that read it from whatever form is passed in.
    const struct {
        const char* name;
        TMenuItem* TfmMain::*item;
        QString english;
        QString russian;
    } items[] = {
        {"TrayMenu_1", &TfmMain::TrayMenu_1, u"Server: Start"_s, u"Сервер: Старт"_s},
        {"TrayMenu_2", &TfmMain::TrayMenu_2, u"Server: Stop"_s, u"Сервер: Стоп"_s},
        {"TrayMenu_3", &TfmMain::TrayMenu_3, u"Go to our website"_s, u"Перейти на наш сайт"_s},
        {"TrayMenu_4", &TfmMain::TrayMenu_4, u"Visit the program page"_s, u"Посетить страницу программы"_s},
        {"TrayMenu_5", &TfmMain::TrayMenu_5, u"Exit the program"_s, u"Выйти из программы"_s},
    };
    // Each tray item adds two rows under the same name, its caption and then its hint, and both
    // must equal the same text. The five items give ten rows, 34 in all, but a failure does not
    // say which of the two differed.
    for (const auto& i : items) {
        // The member pointer is copied out so the lambda captures it by value. `i` refers into the
        // local `items` array, which is gone once receivers() returns, while the lambdas are still
        // used.
        const auto member = i.item;
        all.push_back({i.name, [member](const TfmMain& f) { return (f.*member)->text(); }, i.english, i.russian});
        all.push_back({i.name, [member](const TfmMain& f) { return (f.*member)->toolTip(); }, i.english, i.russian});
    }
    return all;
}

// Every program form is created before each test, so fmLogo, fmHelp and fm all exist.
class HelpTest : public MainFormTest {
protected:
    void SetUp() override { createProgramForms(); }

    // Takes the same route as the program: the index goes on the splash, and ApplyLanguage reads
    // it from there.
    void apply(int index)
    {
        fmLogo->LangIndex = index;
        fmHelp->ApplyLanguage();
    }

    // Rebuilds the table on each call and checks every receiver against one column, naming the
    // receiver on a mismatch.
    void expectColumn(bool russian)
    {
        for (const Receiver& r : receivers())
            EXPECT_EQ(r.read(*fm), russian ? r.russian : r.english) << r.name;
    }
};

TEST_F(HelpTest, EachLanguageReachesEveryReceiverAndSwitchingBackRestoresItExactly)
{
    // The steps 0, 1, 0 show that each language fully replaces the other's texts. Repeating an
    // index, including Russian twice in a row, must leave the texts as they were.
    apply(0);
    expectColumn(false);
    apply(1);
    expectColumn(true);
    apply(0);
    expectColumn(false);
    apply(0); // the same language twice changes nothing
    expectColumn(false);
    apply(1);
    apply(1);
    expectColumn(true);
}

TEST_F(HelpTest, TextFieldsHoldTheLanguageAndTheIndicatorTextsAreReadFromThem)
{
    // Before any application the server texts are empty, so only ApplyLanguage fills them.
    EXPECT_TRUE(fmHelp->Txt_ServerStart.isEmpty());
    EXPECT_TRUE(fmHelp->Txt_ServerStop.isEmpty());
    apply(1);
    // The field has no colon, while the Lbl_Lang caption is "Интерфейс:". The caption is this text
    // with a colon added, which is why index 5 leaves it as ":".
    EXPECT_EQ(fmHelp->Txt_Interface, u"Интерфейс"_s);
    EXPECT_EQ(fmHelp->Txt_ServerStart, u"Сервер: Старт"_s);
    EXPECT_EQ(fmHelp->Txt_ServerStop, u"Сервер: Стоп"_s);
    // The Russian texts are Cyrillic but for the two Latin words.
    for (const QString& text : {fmHelp->Txt_TrayHint, fmHelp->Txt_AutoRunHint}) {
        // Only letters are gathered, so spaces, digits and punctuation never count. Each hint must
        // carry exactly one non-Cyrillic word, "Tray" or "Windows".
        QString latin;
        for (const QChar c : text)
            if (c.isLetter() && c.script() != QChar::Script_Cyrillic)
                latin += c;
        EXPECT_TRUE(latin == u"Tray"_s || latin == u"Windows"_s) << latin.toStdString();
    }
}

TEST_F(HelpTest, AnotherIndexSetsNoTextSoTheFirstApplicationLeavesEveryReceiverEmpty)
{
    // Index 5 is neither 0 nor 1, so ApplyLanguage sets no text. Each receiver stays empty except
    // Lbl_Lang, whose added colon stands alone.
    apply(5);
    for (const Receiver& r : receivers()) {
        if (QLatin1String(r.name) == QLatin1String("Lbl_Lang"))
            EXPECT_EQ(r.read(*fm), u":"_s);
        else
            EXPECT_TRUE(r.read(*fm).isEmpty()) << r.name;
    }
    // After a language was applied, another index keeps that language's texts.
    apply(1);
    // After Russian, an unknown index such as -1 changes nothing, so the Russian column still
    // holds.
    apply(-1);
    expectColumn(true);
}

TEST_F(HelpTest, TheFirstShowAppliesTheStoredLanguage)
{
    // The index is set before the form is first shown, and the show itself applies it. The start
    // indicator's hint then carries the Russian stop text.
    fmLogo->LangIndex = 1;
    fm->show();
    expectColumn(true);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Сервер: Стоп"_s);
}

} // namespace

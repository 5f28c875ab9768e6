// The help files that the help button opens: UTF-8 text, each in its language, each covering
// what the operator needs, the trusted-network rule among it.
#include "ShellTargets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Reads the copy in the source tree under PLAKATIX_SOURCE_DIR. Failures are recorded but the text
// is still returned, so the topic checks run anyway. A byte order mark is valid UTF-8, so the
// decoder alone would not report it, and the leading three bytes are checked apart.
QString readHelp(const QString& name)
{
    QFile file(QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/help/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError()) << name.toStdString() << " is not UTF-8";
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << name.toStdString() << " starts with a byte order mark";
    return text;
}

TEST(HelpFiles, EachIsUtf8InItsLanguageAndCoversTheOperatorsWork)
{
    const struct {
        QString file;
        QStringList topics;
        bool cyrillic;
    } files[] = {
        {ShellTargets::HelpFileEnglish,
         {u"Start"_s, u"Client 1"_s, u"Client 16"_s, u"display type"_s, u"editor"_s, u"preview"_s, u"send"_s, u"Kick"_s,
          u"Show hints"_s, u"Autorun"_s, u"Auto minimization"_s, u"tray"_s, u"trusted network"_s, u"5678"_s},
         false},
        {ShellTargets::HelpFileRussian,
         {u"Старт"_s, u"Client 1"_s, u"Client 16"_s, u"Тип дисплея"_s, u"редактор"_s, u"Просмотр"_s, u"отправ"_s,
          u"отключ"_s, u"Показывать подсказки"_s, u"Автозапуск"_s, u"Минимизация"_s, u"Tray"_s, u"доверенной сети"_s,
          u"5678"_s},
         true},
    };
    for (const auto& f : files) {
        const QString text = readHelp(f.file);
        // Topics are matched as case-insensitive substrings. A stem such as "отправ" or "отключ"
        // therefore covers every word form, and "Client 1" is also found inside "Client 16".
        for (const QString& topic : f.topics)
            EXPECT_TRUE(text.contains(topic, Qt::CaseInsensitive))
                << f.file.toStdString() << ": " << topic.toStdString();
        // Every character is counted, spaces and line ends included. The Russian file must be more
        // than one third Cyrillic, and the English file must contain no Cyrillic at all.
        int cyrillic = 0;
        for (const QChar c : text)
            if (c.script() == QChar::Script_Cyrillic)
                ++cyrillic;
        if (f.cyrillic)
            EXPECT_GT(cyrillic, text.size() / 3) << f.file.toStdString();
        else
            EXPECT_EQ(cyrillic, 0) << f.file.toStdString();
    }
}

} // namespace

// gaugeshot [--loading] OUT.png [Name=Value ...]
// Creates a gauge as its constructor makes it, applies each Name=Value in the order given
// (through the property's setter, or by writing the field where there is none), paints it
// once and writes its whole client area as a PNG file.
// Exit status: 0 written; 2 bad command line (an argument that names no property or holds
// a bad value); 3 an error raised by a setter or by the paint; 1 the file cannot be written.
#include "bitmapimage.h"
#include "cm_TavGauges.h"
#include "controls.h"
#include "exception.h"

#include <QApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using Apply = std::function<void(TTavGauge&)>;
using Parser = std::function<Apply(const QString& value)>;

struct BadArgument {
    QString message;
};

void printError(const QString& message) { std::fprintf(stderr, "gaugeshot: %s\n", message.toLocal8Bit().constData()); }

// Decimal, or "$" and up to eight hexadecimal digits (colours as $00BBGGRR).
int parseInteger(const QString& value)
{
    // Two forms are accepted. "$" takes one to eight hex digits with no sign, so "$00FF0000" gives
    // 16711680, and "$FFFFFFFF" goes through uint and comes out as -1. A plain value is read as
    // decimal and refused if it holds a space, even where the digits themselves convert. A bare
    // "$" or "$+1" is refused.
    bool ok = false;
    if (value.startsWith(u'$')) {
        const QString digits = value.mid(1);
        const uint v = digits.size() <= 8 && !digits.isEmpty() && !digits.startsWith(u'+') && !digits.startsWith(u'-')
                           ? digits.toUInt(&ok, 16)
                           : 0;
        if (ok)
            return int(v);
    } else {
        const int v = value.toInt(&ok, 10);
        if (ok && !value.contains(u' '))
            return v;
    }
    throw BadArgument{QStringLiteral("\"%1\" is not an integer").arg(value)};
}

bool parseBoolean(const QString& value)
{
    // Only the exact strings "0" and "1" count, so "true", "01" and "" are all errors.
    if (value == u"0")
        return false;
    if (value == u"1")
        return true;
    throw BadArgument{QStringLiteral("\"%1\" is not a Boolean (0 or 1)").arg(value)};
}

int parseEnumeration(const QString& value, int last)
{
    // Goes through parseInteger, so hex forms work here as well. The range runs from 0 to last
    // inclusive, where last is the enumerator that each table entry passes in.
    const int v = parseInteger(value);
    if (v < 0 || v > last)
        throw BadArgument{QStringLiteral("\"%1\" is not a value from 0 to %2").arg(value).arg(last)};
    return v;
}

TFontStyles parseStyle(const QString& value)
{
    static const std::map<QString, TFontStyle> names = {{QStringLiteral("bold"), fsBold},
                                                        {QStringLiteral("italic"), fsItalic},
                                                        {QStringLiteral("underline"), fsUnderline},
                                                        {QStringLiteral("strikeout"), fsStrikeOut}};
    // An empty value means no style. Otherwise the parts are split at commas, trimmed and
    // lower-cased, so "Bold, ITALIC" gives fsBold|fsItalic. A trailing comma leaves an empty part,
    // which is refused. A repeated name is ORed in again and changes nothing.
    TFontStyles style = 0;
    if (value.isEmpty())
        return style;
    for (const QString& part : value.split(u',')) {
        const auto it = names.find(part.trimmed().toLower());
        if (it == names.end())
            throw BadArgument{
                QStringLiteral("\"%1\" is not a font style (bold, italic, underline, strikeout)").arg(part)};
        style |= it->second;
    }
    return style;
}

TBitmap parseTexture(const QString& value)
{
    // An empty value gives a default TBitmap without touching the file system.
    if (value.isEmpty())
        return {};
    // The file is loaded while the command line is parsed. A missing or unreadable picture
    // therefore ends with status 2 before any gauge is made, not with status 3.
    try {
        return LoadBitmapFromFile(value);
    } catch (const std::exception& e) {
        throw BadArgument{exceptionMessage(e)};
    }
}

template <class Setter>
Parser integerProperty(Setter setter)
{
    // Parsing runs in two stages. This outer lambda checks the text when main reads the arguments
    // and may throw BadArgument. The closure it returns only holds the parsed value and applies it
    // later, once the gauge exists.
    return [setter](const QString& v) -> Apply {
        const int value = parseInteger(v);
        return [setter, value](TTavGauge& g) { setter(g, value); };
    };
}

template <class Setter>
Parser booleanProperty(Setter setter)
{
    return [setter](const QString& v) -> Apply {
        const bool value = parseBoolean(v);
        return [setter, value](TTavGauge& g) { setter(g, value); };
    };
}

template <class Enum, class Setter>
Parser enumProperty(int last, Setter setter)
{
    return [setter, last](const QString& v) -> Apply {
        const Enum value = Enum(parseEnumeration(v, last));
        return [setter, value](TTavGauge& g) { setter(g, value); };
    };
}

template <class Setter>
Parser textProperty(Setter setter)
{
    // Text is taken as it stands, so this parser never throws, and an empty value sets an empty
    // text.
    return [setter](const QString& value) -> Apply { return [setter, value](TTavGauge& g) { setter(g, value); }; };
}

template <class Setter>
Parser textureProperty(Setter setter)
{
    return [setter](const QString& v) -> Apply {
        const TBitmap texture = parseTexture(v);
        return [setter, texture](TTavGauge& g) { setter(g, texture); };
    };
}

// Property names, matched without regard to case as a form loader matches them.
const std::map<QString, Parser>& properties()
{
    using G = TTavGauge;
    static const std::map<QString, Parser> table = [] {
        std::map<QString, Parser> t;
        auto add = [&t](const char* name, Parser parser) {
            t.emplace(QString::fromLatin1(name).toLower(), std::move(parser));
        };
        add("Width", integerProperty([](G& g, int v) { SetControlWidth(&g, v); }));
        add("Height", integerProperty([](G& g, int v) { SetControlHeight(&g, v); }));
        add("BackColor", integerProperty([](G& g, int v) { g.SetBackColor(v); }));
        add("BorderColor", integerProperty([](G& g, int v) { g.SetBorderColor(v); }));
        // Each enumeration is bounded by the enumerator given here, so BorderStyle accepts 0 up to
        // the value of bsSingle.
        add("BorderStyle", enumProperty<TBorderStyle>(bsSingle, [](G& g, TBorderStyle v) { g.SetBorderStyle(v); }));
        add("ForeColor", integerProperty([](G& g, int v) { g.SetForeColor(v); }));
        add("Frame3D", booleanProperty([](G& g, bool v) { g.SetFrame3D(v); }));
        add("HorTextAlignment",
            enumProperty<TAlignment>(taCenter, [](G& g, TAlignment v) { g.SetHorTextAlignment(v); }));
        add("Kind", enumProperty<TTavGaugeKind>(tgkPie, [](G& g, TTavGaugeKind v) { g.SetKind(v); }));
        add("MinValue", integerProperty([](G& g, int v) { g.SetMinValue(v); }));
        add("MaxValue", integerProperty([](G& g, int v) { g.SetMaxValue(v); }));
        add("Progress", integerProperty([](G& g, int v) { g.SetProgress(v); }));
        add("ShowText", booleanProperty([](G& g, bool v) { g.SetShowText(v); }));
        add("Text", textProperty([](G& g, const QString& v) { g.SetText(v); }));
        add("TextureOnBack", textureProperty([](G& g, const TBitmap& v) { g.SetTextureOnBack(v); }));
        add("TextureOnFore", textureProperty([](G& g, const TBitmap& v) { g.SetTextureOnFore(v); }));
        add("TransparentFore", booleanProperty([](G& g, bool v) { g.SetTransparentFore(v); }));
        add("TransparentBack", booleanProperty([](G& g, bool v) { g.SetTransparentBack(v); }));
        // These entries have no setter and write the gauge's field directly.
        add("ForeAsBlocks", booleanProperty([](G& g, bool v) { g.ForeAsBlocks = v; }));
        add("ForeBlockSize", integerProperty([](G& g, int v) { g.ForeBlockSize = v; }));
        add("TextInCenterFore", booleanProperty([](G& g, bool v) { g.SetTextInCenterFore(v); }));
        add("Pie3DHeight", integerProperty([](G& g, int v) { g.Pie3DHeight = v; }));
        add("Pie3DColor", integerProperty([](G& g, int v) { g.Pie3DColor = v; }));
        add("Edge", integerProperty([](G& g, int v) { g.Edge = v; }));
        add("RunningStrip", booleanProperty([](G& g, bool v) { g.RunningStrip = v; }));
        add("RuningStep", integerProperty([](G& g, int v) { g.RuningStep = v; }));
        add("VerTextAlignment",
            enumProperty<TTavVerAlignment>(taBottom, [](G& g, TTavVerAlignment v) { g.SetVerTextAlignment(v); }));
        // This entry calls a method rather than a setter. Like every step, it runs at its place in
        // the argument order.
        add("StepProgress", integerProperty([](G& g, int v) { g.StepProgress(v); }));
        add("Font.Name", textProperty([](G& g, const QString& v) { g.Font().SetName(v); }));
        add("Font.Height", integerProperty([](G& g, int v) { g.Font().SetHeight(v); }));
        add("Font.Style", [](const QString& v) -> Apply {
            const TFontStyles style = parseStyle(v);
            return [style](G& g) { g.Font().SetStyle(style); };
        });
        add("Font.Color", integerProperty([](G& g, int v) { g.Font().SetColor(v); }));
        add("Font.ColorOnFilled", integerProperty([](G& g, int v) { g.Font().SetColorOnFilled(v); }));
        add("Font.ColorOnBackground", integerProperty([](G& g, int v) { g.Font().SetColorOnBackground(v); }));
        add("Font.FixTextColor", booleanProperty([](G& g, bool v) { g.Font().SetFixTextColor(v); }));
        return t;
    }();
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    // The gauge is never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees no arguments of ours, so it takes none of them for its own options.
    int qtArgc = 1;
    // Only the program name reaches Qt, so an argument such as "-style=x" stays a Name=Value pair
    // for us. qtArgc must outlive app, and it does because both live in main.
    QApplication app(qtArgc, argv);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    bool loading = false;
    // The flag is recognised only as the very first argument.
    if (!args.isEmpty() && args.front() == u"--loading") {
        loading = true;
        args.removeFirst();
    }
    // A missing or empty output path is a command-line error with status 2.
    if (args.isEmpty() || args.front().isEmpty()) {
        printError(QStringLiteral("usage: gaugeshot [--loading] OUT.png [Name=Value ...]"));
        return 2;
    }
    const QString out = args.takeFirst();

    std::vector<Apply> steps;
    try {
        for (const QString& arg : args) {
            // The value is split at the first "=", so "Text=a=b" sets the text "a=b". A value of
            // -1 means there is no "=", and 0 means the name is empty, as in "=5". Both are
            // refused.
            const qsizetype eq = arg.indexOf(u'=');
            if (eq <= 0)
                throw BadArgument{QStringLiteral("\"%1\" is not Name=Value").arg(arg)};
            const QString name = arg.left(eq);
            const auto it = properties().find(name.toLower());
            if (it == properties().end())
                throw BadArgument{QStringLiteral("the gauge has no property \"%1\"").arg(name)};
            try {
                // The name is reported as it was typed, for example: Kind: "9" is not a value from
                // 0 to N.
                steps.push_back(it->second(arg.mid(eq + 1)));
            } catch (const BadArgument& bad) {
                throw BadArgument{QStringLiteral("%1: %2").arg(name, bad.message)};
            }
        }
    } catch (const BadArgument& bad) {
        printError(bad.message);
        return 2;
    }

    // The gauge is made only after every argument has been parsed. A bad command line therefore
    // never constructs or paints anything.
    TTavGauge gauge;
    try {
        // With --loading, every step runs while the gauge is in its loading state. The state is
        // cleared before the single paint.
        gauge.SetLoading(loading);
        for (const Apply& step : steps)
            step(gauge);
        gauge.SetLoading(false);
        gauge.Paint();
    } catch (const std::exception& e) {
        printError(exceptionMessage(e));
        return 3;
    }
    // The whole canvas is converted to 24-bit RGB, which drops any alpha before the PNG is saved.
    const QImage image = ImageFromBitmap(gauge.Canvas()).convertToFormat(QImage::Format_RGB888);
    // An image that fails to convert and a save that fails are both reported as an unwritable
    // file, with status 1.
    if (image.isNull() || !image.save(out, "PNG")) {
        printError(QStringLiteral("cannot write \"%1\"").arg(out));
        return 1;
    }
    return 0;
}

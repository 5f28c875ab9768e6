// The application's title, which names the program's run-at-log-on entry.
#include "application.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, IsTheProgramFileNameUpToItsFirstDotWithAllButTheFirstLetterInLowerCase)
{
    const struct {
        const char* exe;
        const char* title;
    } cases[] = {
        {"/opt/plakatix/Plakatix", "Plakatix"},    {"/opt/x/SERVER.EXE", "Server"}, {"/opt/x/pLAKATIX", "plakatix"},
        {"/opt/a.b/Plakatix.bin.old", "Plakatix"}, {"/opt/x/.hidden", ""},          {"Plakatix", "Plakatix"},
    };
    for (const auto& c : cases) {
        // The title takes the part after the last slash and cuts it at its first dot. The first
        // letter keeps its case and the rest is lower-cased. "/opt/x/pLAKATIX" gives "plakatix",
        // the dot in "a.b" is ignored, and ".hidden" gives an empty title.
        Application::setExeName(QString::fromLatin1(c.exe));
        EXPECT_EQ(Application::Title().toStdString(), c.title) << c.exe;
    }
    // The name is reset so that later tests see no leftover program name.
    Application::setExeName({});
}

} // namespace

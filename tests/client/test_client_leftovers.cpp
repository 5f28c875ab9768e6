// At its start the display client removes what an earlier run, killed while it replaced one
// of its files, left beside them, and nothing else.
#include "support_client.h"

#include <QFile>

namespace {

class ClientLeftoversTest : public ClientTest {
protected:
    void touch(const QString& name) const
    {
        QFile file(programFolder_ + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a file");
    }
};

TEST_F(ClientLeftoversTest, TheClientRemovesTheLeftoversOfItsLayoutFileAndItsIniAtItsStart)
{
    WriteSettings();
    const QStringList leftovers{
        QStringLiteral("Client_dat.ini.unfinished-Ab12Cd"),
        QStringLiteral("Client_dat.ini.unfinished-9x9x9x"),
        QStringLiteral("Client.ini.unfinished-Ab12Cd"),
    };
    const QStringList others{
        QStringLiteral("Plakatix.ini.unfinished-Ab12Cd"), // the server's
        QStringLiteral("Client_dat.ini.Ab12Cd"),
        QStringLiteral("Client_dat.ini.unfinished-Ab12"),
        QStringLiteral("data/Client_dat.ini.unfinished-Ab12Cd"),
    };
    for (const QString& name : leftovers + others)
        touch(name);

    StartClient();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(programFolder_ + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(programFolder_ + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(programFolder_ + QStringLiteral("Client.ini")));
}

} // namespace

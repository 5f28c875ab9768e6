// The client slot names and muting a video player.
#include "cmn_utils.h"
#include "mediaplayer.h"
#include "support_display.h"

namespace {

TEST(ClientSlotNames, SixteenNamesFromClient1ToClient16)
{
    ASSERT_EQ(ClientSlotNames.size(), 16u);
    for (size_t i = 0; i < ClientSlotNames.size(); ++i)
        EXPECT_EQ(ClientSlotNames[i], QStringLiteral("Client ") + QString::number(i + 1));
    EXPECT_EQ(ClientSlotNames[8], QStringLiteral("Client 9"));
    EXPECT_EQ(ClientSlotNames[9], QStringLiteral("Client 10"));
    EXPECT_EQ(ClientSlotNames[15], QStringLiteral("Client 16"));
}

TEST(SetMediaPlayerVolume, FailsWithoutRaisingOnAPlayerThatIsNotOpen)
{
    TMediaPlayer player;
    EXPECT_NE(SetMediaPlayerVolume(&player, 0), 0);
    EXPECT_NE(SetMediaPlayerVolume(nullptr, 0), 0);
    player.setFileName(QStringLiteral("/nonexistent/clip.avi"));
    EXPECT_THROW(player.Open(), std::exception);
    const int errorAfterOpen = player.Error();
    EXPECT_NE(SetMediaPlayerVolume(&player, 0), 0);
    EXPECT_EQ(player.Error(), errorAfterOpen);
}

TEST(SetMediaPlayerVolume, SilencesAnOpenPlayer)
{
    TMediaPlayer player;
    player.setFileName(sampleMedia(QStringLiteral("1.avi")));
    player.Open();
    player.Play();
    EXPECT_EQ(SetMediaPlayerVolume(&player, 0), 0);
    EXPECT_EQ(player.Error(), 0);
    // A player without sound has no other level to give.
    EXPECT_NE(SetMediaPlayerVolume(&player, 50), 0);
    player.Close();
}

} // namespace

// The client slot names and muting a video player.
#include "cmn_utils.h"
#include "mediaplayer.h"
#include "support_display.h"
#include "volume_cases.h"

namespace {

// Index i holds "Client " followed by i + 1, so index 9 is the first two-digit name and index 15
// the last.
TEST(ClientSlotNames, SixteenNamesFromClient1ToClient16)
{
    ASSERT_EQ(ClientSlotNames.size(), 16u);
    for (size_t i = 0; i < ClientSlotNames.size(); ++i)
        EXPECT_EQ(ClientSlotNames[i], QStringLiteral("Client ") + QString::number(i + 1));
    EXPECT_EQ(ClientSlotNames[8], QStringLiteral("Client 9"));
    EXPECT_EQ(ClientSlotNames[9], QStringLiteral("Client 10"));
    EXPECT_EQ(ClientSlotNames[15], QStringLiteral("Client 16"));
}

TEST(SetMediaPlayerVolume, ResultsFollowThePlayersRuleAndASuccessSilencesThePlayer)
{
    for (const VolumeCase& c : VolumeCases) {
        SCOPED_TRACE(c.name);
        const auto player = VolumeCasePlayer(c.player, sampleMedia(QStringLiteral("1.avi")));
        // A case without a player gives 0 here.
        const int errorBefore = player ? player->Error() : 0;
        // The start value is nonzero, so a call that throws cannot pass as a success.
        int result = -12345;
        EXPECT_NO_THROW(result = SetMediaPlayerVolume(player.get(), c.volume));
        EXPECT_EQ(result == 0, c.succeeds) << "gave " << result;
        if (player) {
            EXPECT_EQ(player->Error(), errorBefore) << "the player's own error code is left alone";
            // The expected volume is the requested one after a success and -1 after a failure.
            EXPECT_EQ(player->AudioVolume(), c.succeeds ? c.volume : -1);
        }
    }
}

} // namespace

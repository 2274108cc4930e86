#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "sim/SimBus.h"
#include "site/RestorePreview.h"
#include "site/SiteBackup.h"
#include "support/SiteUnits.h"

#include <gtest/gtest.h>

// What a restore shows before it writes: each unit of a site file planned
// and read on a simulated bus with a VOQA 4.5.0 at address 1 whose alarm
// sound was switched on since the backup, and a VOQI 1.5.0 at 2.

namespace {

const SiteUnit savedVoqa = siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE});

class RestorePreviewTest : public ::testing::Test {
protected:
    RestorePreviewTest()
    {
        bus.addPort(3, {
                           SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE & ~0x02}),
                           SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1}),
                       });
        link.setPortName("COM3");
        link.OtevriPort();
    }
    ~RestorePreviewTest() override { link.ZavriPort(); }

    SimDevice& unit(uint8_t address) { return *bus.device(3, address); }
    RestorePreviewUnit preview(const SiteUnit& saved) { return previewOf(planRestoreReading(link, saved), saved); }

    SimBus bus{SimBus::Timing::Instant};
    BusLink link{bus};
};

QStringList changeTexts(const RestorePreviewUnit& unit)
{
    QStringList texts;
    for (const RestorePreviewChange& c : unit.changes)
        texts << c.caption + QStringLiteral(": ") + c.before + QStringLiteral(" → ") + c.after;
    return texts;
}

TEST_F(RestorePreviewTest, SaysPerUnitWhatHappensAndWhatChanges)
{
    const struct {
        const char* name;
        SiteUnit saved;
        const char* outcome;
        bool writes;
        QStringList changes;
    } cases[] = {
        {"same unit",
         savedVoqa,
         "obnovit",
         true,
         {QStringLiteral("Akustická signalizace při poplachu: zapnuto → vypnuto")}},
        {"nothing differs", siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE & ~0x02}), "obnovit", true, {}},
        {"replaced",
         siteUnit(1, "VOQA", "4.5.0", "20309999", {0xDE & ~0x02}),
         "obnovit – vyměněná jednotka (teď 20301234)",
         true,
         {}},
        {"another type",
         siteUnit(2, "VOQA", "4.5.0", "20420077", {0xDE}),
         "vynechat – na adrese je teď VOQI 1.5.0",
         false,
         {}},
        {"missing",
         siteUnit(7, "VOQA", "4.5.0", "20301234", {0xDE}),
         "vynechat – jednotka chybí (neodpovídá)",
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestorePreviewUnit unit = preview(c.saved);
        const UnitRow row = c.saved.unit.row();
        EXPECT_EQ(unit.unit,
                  QStringLiteral("%1 %2 %3  %4").arg(row.addr, row.type.trimmed(), row.firmware, row.serial));
        EXPECT_EQ(unit.outcome, QString::fromUtf8(c.outcome));
        EXPECT_EQ(unit.writes, c.writes);
        EXPECT_FALSE(unit.unread);
        EXPECT_EQ(changeTexts(unit), c.changes) << changeTexts(unit).join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(preview(savedVoqa).unit, QStringLiteral("001 VOQA 4.5.0  20301234"));
}

// A unit whose identification comes after the receive time is skipped, and
// said to have answered late, not to be missing.
TEST_F(RestorePreviewTest, AUnitThatAnsweredLateIsSaidToHaveAnsweredLate)
{
    unit(2).identFault = SimFault::late(1300);
    const RestorePreviewUnit late = preview(siteUnit(2, "VOQI", "1.5.0", "20420077", {53, 1}));
    EXPECT_EQ(late.outcome, QStringLiteral("vynechat – odpověď přišla pozdě"));
    EXPECT_FALSE(late.writes);
}

// A unit that answers as the saved type and band but whose configuration
// cannot be read now is restored all the same: the write and its read back
// are what repair it.
TEST_F(RestorePreviewTest, AUnitWhoseConfigurationCannotBeReadIsRestored)
{
    unit(1).readFault = SimFault::of(SimFault::Kind::BadSum);
    const PlannedUnit planned = planRestoreReading(link, savedVoqa);
    EXPECT_TRUE(planned.plan.writes());
    EXPECT_FALSE(planned.current);
    EXPECT_FALSE(planned.lineFailed);
    const RestorePreviewUnit shown = previewOf(planned, savedVoqa);
    EXPECT_EQ(shown.outcome, QStringLiteral("obnovit – současnou konfiguraci nelze přečíst (%1)")
                                 .arg(outcomeMessage(ConfigReadResult::Outcome::BadSum).text));
    EXPECT_TRUE(shown.writes);
    EXPECT_TRUE(shown.unread);
    EXPECT_TRUE(shown.changes.empty());

    // The spoiled reply came once.
    unit(1).readFault = {};
    const UnitTransfer written = restoreUnit(link, planned.plan, savedVoqa, UnitCheck::Identified);
    EXPECT_EQ(written.end, UnitTransfer::End::Done) << written.failure.toStdString();
    EXPECT_EQ(unit(1).config, savedVoqa.config);
}

TEST_F(RestorePreviewTest, ALineFailingWhileTheUnitIsReadIsSaid)
{
    // The plan's exchanges go through; the port is pulled as the read starts.
    const size_t before = bus.bytesReceived(3).size();
    planRestore(link, savedVoqa);
    const int planBytes = static_cast<int>(bus.bytesReceived(3).size() - before);
    bus.port(3)->vanishAfterBytes = planBytes + 1;

    const PlannedUnit planned = planRestoreReading(link, savedVoqa);
    EXPECT_TRUE(planned.plan.writes());
    EXPECT_TRUE(planned.lineFailed);
    EXPECT_FALSE(planned.readFailure.isEmpty());
    EXPECT_FALSE(planned.current);
}

} // namespace

/*
 * Checks how reportFromSite turns site file contents and a path into an InstallationReport. One
 * test feeds it sampleSite, built in memory, and looks at the header fields, the unit order and
 * the setting texts. The other takes the dating information away and uses a real file in a
 * temporary directory, because the report's date must then come from that file's modification
 * time.
 */
#include "site/SiteReport.h"

#include "support/AppFixture.h"
#include "support/SiteUnits.h"

#include <QFile>

#include <gtest/gtest.h>

// The installation report's contents, made from a site file before any
// drawing: every unit by bus address, the settings in the panel's words.

namespace {

SiteFileContents sampleSite()
{
    SiteFileContents site;
    // Both unit lists are out of address order on purpose (5 before 1 here, 255 before 9 below),
    // so a report that merely joined them would come out as 5, 1, 255, 9.
    site.units = {
        siteUnit(5, "OXF ", "1.2.0", "46600065", {0x04, 0x90, 0x06}),
        siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE}),
    };
    site.installation.made = QDateTime(QDate(2026, 12, 17), QTime(9, 5), Qt::UTC);
    site.installation.converter = QStringLiteral("USB");
    site.installation.port = QStringLiteral("COM3\u001b[2J");
    site.installation.otherUnits = {unitOf(255, "KZVO", "2.1.0", "31501502"), unitOf(9, "QIB ", "1.1.0", "22400009")};
    return site;
}

// Returns the first setting with this caption. A missing caption gives the fallback text, so the
// comparison fails and prints it.
QString settingText(const ReportUnit& unit, const QString& caption)
{
    for (const ReportSetting& s : unit.settings)
        if (s.caption == caption)
            return s.value;
    return QStringLiteral("(chybí)");
}

} // namespace

TEST(SiteReport, HoldsEveryUnitByAddressWithItsSettingsInWords)
{
    const InstallationReport report = reportFromSite(sampleSite(), QStringLiteral("/stavby/stavba.json"));
    EXPECT_EQ(report.made, QDateTime(QDate(2026, 12, 17), QTime(9, 5), Qt::UTC));
    EXPECT_EQ(report.converter, QStringLiteral("USB"));
    EXPECT_EQ(report.port, QStringLiteral("COM3\\u001b[2J"));
    EXPECT_EQ(report.source, QStringLiteral("stavba.json"));

    QStringList order;
    for (const ReportUnit& unit : report.units)
        order << unit.unit.row().addr + (unit.configurable ? QStringLiteral("+") : QStringLiteral("-"));
    // The address is padded to three digits. The plus marks units from site.units, which are
    // configurable; the minus marks those from otherUnits, which also have no settings, as checked
    // below.
    EXPECT_EQ(order, (QStringList{"001+", "005+", "009-", "255-"}));

    const ReportUnit& voqa = report.units[0];

    EXPECT_EQ(voqa.unit.row(), (UnitRow{"001", "VOQA", "4.5.0", "20301234"}));
    EXPECT_EQ(settingText(voqa, QStringLiteral("Instalován dveřní kontakt")), QStringLiteral("zapnuto"));
    EXPECT_EQ(settingText(voqa, QStringLiteral("Akustická signalizace při poplachu")), QStringLiteral("vypnuto"));
    EXPECT_EQ(voqa.settings.size(), 8u);
    EXPECT_EQ(settingText(report.units[1], QStringLiteral("Doba zobrazení údajů (sec.)")), QStringLiteral("3"));
    EXPECT_TRUE(report.units[2].settings.empty());
    EXPECT_TRUE(report.units[3].settings.empty());
}

// A file that does not say when it was made is dated by when it was written.
TEST(SiteReport, AnUndatedFileIsDatedByTheFile)
{
    TempWorkDir work;
    const QString path = work.file(QStringLiteral("stara.json"));
    SiteFileContents site = sampleSite();
    // Clears the date, converter, port and otherUnits together, so just the two configured units
    // remain to be reported.
    site.installation = {};
    ASSERT_TRUE(saveSiteFile(path, site.units));
    // An hour back, so that a report dated with the current time or the time of saving fails the
    // comparison.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    {
        // The block closes the file before the report is made. The comparison below is in whole
        // seconds, so a fraction lost by the file system does not matter.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const InstallationReport report = reportFromSite(site, path);
    EXPECT_EQ(report.made.toSecsSinceEpoch(), written.toSecsSinceEpoch());
    EXPECT_TRUE(report.converter.isEmpty());
    EXPECT_TRUE(report.port.isEmpty());
    ASSERT_EQ(report.units.size(), 2u);
}

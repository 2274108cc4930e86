/*
 * Checks the PDF written by saveReportPdf by reading its text back with pdfText. A report built by
 * hand serves for the content and for the failing path, while the page breaks are tested on the
 * demo bus, driven through the main window's own scan, backup and report actions. In that last
 * test the expected rows are worked out from the backup file with panelWords, so no list of the
 * demo's settings is kept here.
 */
#include "app/InstallationReport.h"
#include "app/KavorConfig1.h"
#include "config/NamedSettings.h"
#include "sim/DemoBus.h"
#include "site/SiteFile.h"
#include "support/AppFixture.h"
#include "support/PdfText.h"
#include "support/SiteUnits.h"
#include "widgets/UpDown.h"

#include <QAction>
#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Two configurable units and one that is not, so both forms of a unit appear. The hour and the
// addresses are single digits: the tests expect "9:05" without a leading zero but "001" and "009"
// with them.
InstallationReport sampleReport()
{
    InstallationReport report;
    report.made = QDateTime(QDate(2026, 12, 17), QTime(9, 5));
    report.converter = QStringLiteral("USB");
    report.port = QStringLiteral("COM3");
    report.source = QStringLiteral("stavba.json");
    report.units = {
        {unitOf(1, "VOQA", "4.5.0", "20301234"),
         true,
         {{QStringLiteral("Instalován dveřní kontakt"), QStringLiteral("zapnuto")},
          {QStringLiteral("Akustická signalizace při poplachu"), QStringLiteral("vypnuto")}}},
        {unitOf(7, "OXF ", "1.2.0", "46600065"),
         true,
         {{QStringLiteral("Doba zobrazení údajů (sec.)"), QStringLiteral("3")}}},
        {unitOf(9, "QIB", "1.1.0", "22400009"), false, {}},
    };
    return report;
}

} // namespace

TEST(InstallationReport, PdfHoldsTheSiteTheUnitsAndTheirSettingsAsText)
{
    TempWorkDir work;
    const QString path = work.file(QStringLiteral("protokol.pdf"));
    QString error;
    ASSERT_TRUE(saveReportPdf(path, sampleReport(), &error)) << error.toStdString();

    const QString text = pdfText(path);
    for (const char* expected :
         {"Protokol instalace", "17. 12. 2026 9:05", "Převodník:", "USB", "COM3", "stavba.json", "Sériové číslo", "001",
          "VOQA", "4.5.0", "20301234", "OXF", "46600065", "009", "QIB", "nelze konfigurovat",
          "Jednotka 001 – VOQA 4.5.0, sériové číslo 20301234", "Doba zobrazení údajů (sec.)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Caption and value stand on one line, as in the panel.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Instalován dveřní kontakt +zapnuto"))));
    // One or more blanks are allowed between caption and value, since the width of the gap in the
    // extracted text is not fixed.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Akustická signalizace při poplachu +vypnuto"))));
    // A unit that cannot be configured has no settings section.
    EXPECT_FALSE(text.contains(QStringLiteral("Jednotka 009")));
}

TEST(InstallationReport, UnwritablePlaceIsReportedAndLeavesNoFile)
{
    TempWorkDir work;
    // The folder "chybi" is not created, so the file cannot be opened for writing.
    const QString path = work.file(QStringLiteral("chybi/protokol.pdf"));
    QString error;
    EXPECT_FALSE(saveReportPdf(path, sampleReport(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The demo installation's report, made as the window makes it: a scan, a
// backup, the report of that backup. Each unit's heading and every row of
// its settings stand on one page, the rows right under the heading; the
// units that end a page are not cut in two.
TEST(InstallationReport, EachUnitsHeadingAndItsSettingsShareAPage)
{
    TempWorkDir work;
    MessageRecorder messages;
    DialogAnswers dialogs;
    dialogs.answerYes = false;
    auto bus = makeDemoBus(SimBus::Timing::Instant);
    THlavni1 window(*bus);
    showAndSettle(window);
    // Scans addresses up to 15, which has to yield the ten or more configurable units asked for
    // below; with too few, the report might fit on one page.
    window.UpDownAdresa->setPosition(15);
    window.btnHledatJednotky->click();
    const QString site = work.file(QStringLiteral("stavba.json"));
    const QString pdf = work.file(QStringLiteral("stavba.pdf"));
    // The answers are used up in order: the file the backup writes, the same file as the source of
    // the report, and the PDF to write. A further file question before one of these would shift
    // them all.
    dialogs.files << site << site << pdf;
    window.menuZalohovat->trigger();
    window.menuProtokol->trigger();
    ASSERT_TRUE(QFile::exists(pdf)) << messages.texts().join('\n').toStdString();

    const SiteFileContents contents = loadSiteFile(site);
    ASSERT_TRUE(contents.error.isEmpty()) << contents.error.toStdString();
    ASSERT_GE(contents.units.size(), 10u);

    // pdfText parts the pages with form feeds, so each piece is one page.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2) << "the demo's report takes more than one page";
    // Anchored to the start of the line and capturing the address: "Jednotka 001 – VOQA" gives
    // "001". Rows of the unit table, which lack the word, do not match.
    const QRegularExpression heading(QStringLiteral("^\\s*Jednotka (\\d{3}) – "));
    for (const SiteUnit& unit : contents.units) {
        const QString address = unit.unit.row().addr;
        SCOPED_TRACE(address.toStdString());
        const ConfigLayout& layout = unit.layout;
        const std::vector<PanelWords> rows = panelWords(layout, valuesFromConfig(layout, unit.config));
        ASSERT_FALSE(rows.empty());
        int found = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList lines = pages[p].split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch m = heading.match(lines[i]);
                if (!m.hasMatch() || m.captured(1) != address)
                    continue;
                ++found;
                // The lines under the heading on this page, blank ones passed over.
                QStringList under;
                // Gathers as many non-blank lines as the unit has rows, and stops at the end of
                // the page. For a unit of 5 rows with room for only 3 under its heading, 3 lines
                // are gathered and the size check fails.
                for (int j = i + 1; j < lines.size() && under.size() < static_cast<int>(rows.size()); ++j)
                    if (!lines[j].trimmed().isEmpty())
                        under << lines[j];
                ASSERT_EQ(under.size(), static_cast<int>(rows.size()))
                    << "page " << p + 1 << " ends before the unit's settings do:\n"
                    << pages[p].toStdString();
                for (size_t r = 0; r < rows.size(); ++r) {
                    // Captions such as "Doba zobrazení údajů (sec.)" contain characters with a
                    // meaning in a pattern, so they are escaped. The "$" makes the value end the
                    // line: an expected "3" does not match "30".
                    const QString row = QRegularExpression::escape(rows[r].caption) + QStringLiteral(" +")
                                      + QRegularExpression::escape(rows[r].value) + QStringLiteral("$");
                    EXPECT_TRUE(under[static_cast<int>(r)].contains(QRegularExpression(row)))
                        << "page " << p + 1 << ": " << under[static_cast<int>(r)].toStdString() << " is not "
                        << row.toStdString();
                }
            }
        }
        // Zero would mean the unit is absent from the report, two that its heading was repeated,
        // for instance on the next page.
        EXPECT_EQ(found, 1);
    }
}

#include "app/InstallationReport.h"
#include "support/AppFixture.h"
#include "support/PdfText.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

InstallationReport sampleReport()
{
    InstallationReport report;
    report.made = QDateTime(QDate(2026, 12, 17), QTime(9, 5));
    report.converter = QStringLiteral("USB");
    report.port = QStringLiteral("COM3");
    report.source = QStringLiteral("stavba.json");
    report.units = {
        {{QStringLiteral("001"), QStringLiteral("VOQA"), QStringLiteral("4.5.0"), QStringLiteral("20301234")},
         true,
         {{QStringLiteral("Instalován dveřní kontakt"), QStringLiteral("zapnuto")},
          {QStringLiteral("Akustická signalizace při poplachu"), QStringLiteral("vypnuto")}}},
        {{QStringLiteral("007"), QStringLiteral("OXF "), QStringLiteral("1.2.0"), QStringLiteral("46600065")},
         true,
         {{QStringLiteral("Doba zobrazení údajů (sec.)"), QStringLiteral("3")}}},
        {{QStringLiteral("009"), QStringLiteral("QIB"), QStringLiteral("1.1.0"), QStringLiteral("22400009")}, false, {}},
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
    for (const char* expected : {"Protokol instalace", "17. 12. 2026 9:05", "Převodník:", "USB", "COM3", "stavba.json",
                                 "Sériové číslo", "001", "VOQA", "4.5.0", "20301234", "OXF", "46600065", "009", "QIB",
                                 "nelze konfigurovat", "Jednotka 001 – VOQA 4.5.0, sériové číslo 20301234",
                                 "Doba zobrazení údajů (sec.)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Caption and value stand on one line, as in the panel.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Instalován dveřní kontakt +zapnuto"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Akustická signalizace při poplachu +vypnuto"))));
    // A unit that cannot be configured has no settings section.
    EXPECT_FALSE(text.contains(QStringLiteral("Jednotka 009")));
}

TEST(InstallationReport, UnwritablePlaceIsReportedAndLeavesNoFile)
{
    TempWorkDir work;
    const QString path = work.file(QStringLiteral("chybi/protokol.pdf"));
    QString error;
    EXPECT_FALSE(saveReportPdf(path, sampleReport(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

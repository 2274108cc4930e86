#include "config/ConfigExchange.h"

#include <QStringList>

ConfigReadResult readConfiguration(BusLink& link, uint8_t address, const ConfigLayout& layout)
{
    ConfigReadResult result;
    BusRequest request;
    request.address = address;
    request.data = {layout.readCommand};
    request.bodyLength = layout.replyBodyLength();
    request.uncountedIndex = layout.uncountedReplyIndex();
    const BusReply reply = link.exchange(request);
    switch (reply.outcome) {
    case BusReply::Outcome::None:
        break;
    case BusReply::Outcome::Invalid:
        result.outcome = ConfigReadResult::Outcome::BadSum;
        break;
    case BusReply::Outcome::Valid:
        result.outcome = ConfigReadResult::Outcome::Valid;
        result.config = layout.configFromReply(reply.body.data());
        break;
    }
    return result;
}

ConfigWriteOutcome writeConfiguration(BusLink& link, uint8_t address, const std::vector<uint8_t>& request)
{
    BusRequest write;
    write.address = address;
    write.data = request;
    write.bodyLength = 1;
    const BusReply reply = link.exchange(write);
    if (!reply.valid())
        return ConfigWriteOutcome::Failed;
    switch (reply.body[0]) {
    case writeAccepted:
        return ConfigWriteOutcome::Accepted;
    case writeBadChecksum:
        return ConfigWriteOutcome::BadChecksum;
    default:
        return ConfigWriteOutcome::NotConfirmed;
    }
}

namespace {
const char* const readFailed = "Čtení konfigurace jednotky se nezdařilo";
const char* const writeFailed = "Konfigurace jednotky se nezdařila";
// A write request that went out whole but whose outcome is not known.
const char* const mayHaveWritten = "jednotka ale mohla novou konfiguraci přijmout, přečtěte ji znovu";
} // namespace

OutcomeMessage outcomeMessage(ConfigReadResult::Outcome outcome)
{
    switch (outcome) {
    case ConfigReadResult::Outcome::Valid:
        return {true, QStringLiteral("Načtení aktuální konfigurace jednotky proběhlo úspěšně.")};
    case ConfigReadResult::Outcome::BadSum:
        return {false, QStringLiteral("Neplatný kontrolní součet přijatých dat.")};
    case ConfigReadResult::Outcome::Failed:
        break;
    }
    return {false, QString::fromUtf8(readFailed) + QLatin1Char('.')};
}

OutcomeMessage outcomeMessage(ConfigWriteOutcome outcome)
{
    switch (outcome) {
    case ConfigWriteOutcome::Accepted:
        return {true, QStringLiteral("Konfigurace jednotky proběhla úspěšně.")};
    case ConfigWriteOutcome::BadChecksum:
        return {false, QStringLiteral("Neplatný kontrolní součet odeslaných dat.")};
    case ConfigWriteOutcome::NotConfirmed:
        return {false, QStringLiteral("Konfigurace jednotky nepotvrzena.")};
    case ConfigWriteOutcome::Failed:
        break;
    }
    return {false, QStringLiteral("%1: jednotka zápis nepotvrdila; %2.")
                       .arg(QString::fromUtf8(writeFailed), QString::fromUtf8(mayHaveWritten))};
}

QString readLineFailureText(const QString& lineError)
{
    return QStringLiteral("%1: %2.").arg(QString::fromUtf8(readFailed), lineError);
}

QString writeLineFailureText(const QString& lineError, bool requestMayHaveGoneOut)
{
    if (requestMayHaveGoneOut)
        return QStringLiteral("%1: %2; %3.")
            .arg(QString::fromUtf8(writeFailed), lineError, QString::fromUtf8(mayHaveWritten));
    return QStringLiteral("%1: %2.").arg(QString::fromUtf8(writeFailed), lineError);
}

QString bytesText(const std::vector<uint8_t>& bytes)
{
    QStringList words;
    for (uint8_t b : bytes)
        words << QString::number(b);
    return words.join(QLatin1Char(' '));
}

ConfigTransfer readUnitConfiguration(BusLink& link, uint8_t address, const ConfigLayout& layout)
{
    ConfigTransfer transfer;
    try {
        const ConfigReadResult result = readConfiguration(link, address, layout);
        if (result.outcome == ConfigReadResult::Outcome::Valid) {
            transfer.config = result.config;
            return transfer;
        }
        transfer.end = ConfigTransfer::End::UnitFailed;
        transfer.failure = outcomeMessage(result.outcome).text;
    } catch (const ESynaSerError& e) {
        transfer.end = ConfigTransfer::End::LineFailed;
        transfer.failure = readLineFailureText(QString::fromStdString(e.what()));
    }
    return transfer;
}

ConfigTransfer writeAndReadBack(BusLink& link, uint8_t address, const ConfigLayout& layout,
                                const std::vector<uint8_t>& config)
{
    ConfigTransfer transfer;
    try {
        const ConfigWriteOutcome outcome = writeConfiguration(link, address, layout.writeRequest(config));
        if (outcome != ConfigWriteOutcome::Accepted) {
            transfer.end = ConfigTransfer::End::UnitFailed;
            transfer.failure = outcomeMessage(outcome).text;
            return transfer;
        }
    } catch (const ESynaSerError& e) {
        transfer.end = ConfigTransfer::End::LineFailed;
        transfer.failure = writeLineFailureText(QString::fromStdString(e.what()), link.requestMayHaveGoneOut());
        return transfer;
    }
    transfer = readUnitConfiguration(link, address, layout);
    if (transfer.end == ConfigTransfer::End::Done && transfer.config != config) {
        transfer.end = ConfigTransfer::End::UnitFailed;
        // The write went out and the unit said yes; if the unit does not
        // hold it, another may: a second program on the line, or a unit
        // that answered for another address.
        transfer.failure = QStringLiteral("zpětné čtení nesouhlasí: zapsáno %1, přečteno %2; zápis mohla přijmout "
                                          "jiná jednotka")
                               .arg(bytesText(config), bytesText(transfer.config));
    } else if (transfer.end != ConfigTransfer::End::Done) {
        // The unit took the write: only the check of it failed.
        transfer.failure = QStringLiteral("Zápis jednotka přijala, ale zpětné čtení selhalo (%1); jednotka má nejspíš "
                                          "novou konfiguraci, přečtěte ji znovu.")
                               .arg(transfer.failure.endsWith(QLatin1Char('.')) ? transfer.failure.chopped(1)
                                                                                : transfer.failure);
    }
    return transfer;
}

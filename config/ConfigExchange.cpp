/*
 * Carries out one configuration read or write as a single bus exchange and puts what came of it
 * into Czech sentences for the user. The layout supplies the read command and the shape of its
 * reply, while a write takes a request that is already complete with its checksum. The functions
 * keep no state between calls, so a caller may repeat an exchange or ask for its text at any time.
 */
#include "config/ConfigExchange.h"

#include <QStringList>

ConfigReadResult readConfiguration(BusLink& link, uint8_t address, const ConfigLayout& layout)
{
    ConfigReadResult result;
    BusRequest request;
    request.address = address;
    request.data = {layout.readCommand};
    // The link has to know the length beforehand: for ZELK it is 3, made of C1, the spare byte and
    // the checksum, with index 1 left out of the sum.
    request.bodyLength = layout.replyBodyLength();
    request.uncountedIndex = layout.uncountedReplyIndex();
    const BusReply reply = link.exchange(request);
    switch (reply.outcome) {
    // Silence keeps the outcome the result started with, Failed, and an empty config.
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
    // A spoiled reply counts like a missing one here, because in both cases the unit may already
    // have taken the request.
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
    // Leaves the switch for the common return below, which also serves a value outside the
    // enumeration.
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
    // Only a request that may have gone out whole earns the advice to read the unit again;
    // otherwise the line error stands alone.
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

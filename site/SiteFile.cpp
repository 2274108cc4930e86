/*
 * Turns units and their configuration bytes into a JSON document and reads such a document back,
 * refusing it at the first thing that does not fit. Saving goes from saveSiteFile through
 * encodeSiteFile and siteUnitObject to the disk. Loading goes from loadSiteFile to decodeSiteFile,
 * which checks the head of the document, then the installation's texts, then hands each unit to a
 * UnitReader. Errors travel as texts, and an empty text means success, so callers test the error
 * before they use a result. siteFileRefuses runs both directions in memory to learn whether a unit
 * would survive the trip.
 */
#include "site/SiteFile.h"

#include "config/NamedSettings.h"
#include "settings/CheckedFile.h"
#include "units/UnitTexts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <map>
#include <optional>

namespace {

// A JSON number that is a whole number in the range of int.
std::optional<int> integerOf(const QJsonValue& value)
{
    // A string such as "4" is not converted: a number in quotes counts as the wrong kind.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The fraction test passes 4.0 and refuses 4.5. The bounds come before the cast because
    // converting a double outside the range of int is undefined behaviour; one thousand million
    // fits in 32 bits.
    if (d != std::floor(d) || d < -1e9 || d > 1e9)
        return std::nullopt;
    return static_cast<int>(d);
}

// Renders a value for an error message. Strings get quotation marks, so an empty one or one with a
// trailing blank can be seen. Arrays, objects and a missing value share the last text.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return QStringLiteral("„%1“").arg(value.toString());
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.isNull() ? QStringLiteral("null") : QStringLiteral("hodnota jiného druhu");
}

// A setting's value in the file: true/false for on/off, the shown number
// otherwise.
QJsonValue settingJson(const NamedSetting& setting, int position)
{
    // An on/off setting becomes a real JSON bool, the kind settingValueText expects back for it.
    if (setting.onOff())
        return position != 0;
    // The position is what the bytes hold, the product is what people see: position 3 with a scale
    // of 5 is written as 15.
    return position * setting.scale;
}

// The same as the text that the command line takes, so that both are
// checked by the same rules; none for a value of the wrong kind.
std::optional<QString> settingValueText(const NamedSetting& setting, const QJsonValue& value)
{
    if (setting.onOff() && value.isBool())
        return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    // Twelve significant digits keep a whole number such as 1234567 in plain digits; the default
    // of six would turn it into 1.23457e+06.
    if (!setting.onOff() && value.isDouble())
        return QString::number(value.toDouble(), 'g', 12);
    return std::nullopt;
}

// Reads one unit; an empty error means it is good.
class UnitReader {
public:
    // The constructor does the whole reading, so the object is finished once it exists. The caller
    // looks at error first: siteUnit dereferences layout_, which stays unset when the reading
    // stops early.
    UnitReader(const QJsonValue& value, const QString& place) : place_(place)
    {
        if (!value.isObject()) {
            fail(place_, QStringLiteral("není objekt"));
            return;
        }
        object_ = value.toObject();
        // The settings are compared with the decoded bytes, so they are looked at only after read
        // has filled layout_ and bytes_.
        if (read())
            checkSettings();
    }

    // The unit read, when error is empty.
    SiteUnit siteUnit() const { return {unit_, *layout_, bytes_}; }
    QString error;

private:
    // Records a failure and returns false, so that read can report and leave in one statement.
    bool fail(const QString& place, const QString& what)
    {
        // The first failure is kept; a later one would not replace it.
        if (error.isEmpty())
            error = place + QStringLiteral(": ") + what;
        return false;
    }

    QString at(const QString& key) const { return place_ + QLatin1Char('.') + key; }

    // Fetches a required text. A key that is absent gives an undefined value, which is how a
    // missing field is told from one of the wrong kind.
    std::optional<QString> text(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isString()) {
            fail(at(QLatin1String(key)), v.isUndefined() ? QStringLiteral("chybí") : QStringLiteral("není text"));
            return std::nullopt;
        }
        return v.toString();
    }

    // Fills unit_, layout_ and bytes_ in that order, each step resting on the ones before. Returns
    // false at the first problem, with error set by fail.
    bool read()
    {
        const QJsonValue address = object_.value(QLatin1String("address"));
        const std::optional<int> a = integerOf(address);
        // The address is later narrowed to uint8_t, where 256 would silently become 0, so the
        // range is checked first.
        if (!a || *a < 0 || *a > 255)
            return fail(at(QStringLiteral("address")),
                        address.isUndefined() ? QStringLiteral("chybí")
                                              : QStringLiteral("%1 není adresa (0 až 255)").arg(jsonText(address)));
        const std::optional<QString> type = text("type");
        // Each text is fetched only if the one before it was found, so a present serial proves
        // that all three are there and the single test below is enough.
        const std::optional<QString> firmware = type ? text("firmware") : std::nullopt;
        const std::optional<QString> serial = firmware ? text("serial") : std::nullopt;
        if (!serial)
            return false;
        unit_ = Unit::fromTexts(static_cast<uint8_t>(*a), *type, *firmware, *serial);

        if (!isTypeText(unit_.type))
            return fail(at(QStringLiteral("type")), QStringLiteral("%1 není typ jednotky").arg(jsonText(*type)));
        // Two conditions: the text must have the form of a firmware version, and fromTexts must
        // have obtained a number from it.
        if (!isFirmwareText(unit_.firmware) || !unit_.firmwareNumber)
            return fail(at(QStringLiteral("firmware")),
                        QStringLiteral("%1 není verze firmwaru").arg(jsonText(*firmware)));
        // The layout follows from type and firmware, so both are checked before this. Once it is
        // set, the byte count, the settings and siteUnit can rely on it.
        layout_ = configLayoutOf(unit_);
        if (!layout_)
            return fail(place_, QStringLiteral("%1 %2 nelze konfigurovat").arg(unit_.type.trimmed(), unit_.firmware));
        if (!isSerialText(unit_.type, unit_.serial))
            return fail(at(QStringLiteral("serial")),
                        QStringLiteral("%1 není sériové číslo typu %2").arg(jsonText(*serial), unit_.type.trimmed()));

        const QJsonValue config = object_.value(QLatin1String("config"));
        if (!config.isArray())
            return fail(at(QStringLiteral("config")),
                        config.isUndefined() ? QStringLiteral("chybí") : QStringLiteral("není pole"));
        const QJsonArray bytes = config.toArray();
        // The count must match exactly. With a layout of one byte, both an empty list and [222, 0]
        // are refused, so a restore has neither too few bytes nor too many.
        if (bytes.size() != layout_->configBytes)
            return fail(at(QStringLiteral("config")), QStringLiteral("%1 %2 má %3 konfigurační bajty, ne %4")
                                                          .arg(unit_.type.trimmed(), unit_.firmware)
                                                          .arg(layout_->configBytes)
                                                          .arg(bytes.size()));
        for (int i = 0; i < bytes.size(); ++i) {
            const std::optional<int> b = integerOf(bytes[i]);
            if (!b || *b < 0 || *b > 255)
                return fail(at(QStringLiteral("config[%1]").arg(i)),
                            QStringLiteral("%1 není bajt (0 až 255)").arg(jsonText(bytes[i])));
            bytes_.push_back(static_cast<uint8_t>(*b));
        }
        return true;
    }

    // The settings must be the unit's, valid, and say what the bytes say.
    void checkSettings()
    {
        // The settings may be left out, and a file may name just some of them: those present are
        // checked, and the bytes alone decide what the unit gets.
        const QJsonValue settings = object_.value(QLatin1String("settings"));
        if (settings.isUndefined())
            return;
        if (!settings.isObject()) {
            fail(at(QStringLiteral("settings")), QStringLiteral("není objekt"));
            return;
        }
        const ConfigValues values = valuesFromConfig(*layout_, bytes_);
        const QJsonObject named = settings.toObject();
        for (auto it = named.begin(); it != named.end(); ++it) {
            const QString place = at(QStringLiteral("settings.") + it.key());
            const NamedSetting* setting = nullptr;
            // Looks the name up among the settings of this kind and firmware, so a name that
            // belongs to another kind of unit is refused, not passed over.
            for (const NamedSetting* s : settingsOf(layout_->kind, layout_->firmware))
                if (it.key() == QLatin1String(s->name))
                    setting = s;
            if (!setting) {
                fail(place, QStringLiteral("%1 %2 toto nastavení nemá").arg(unit_.type.trimmed(), unit_.firmware));
                return;
            }
            const std::optional<QString> valueText = settingValueText(*setting, it.value());
            QString refusal;
            // positionOf turns the shown value back into a position, the reverse of settingJson.
            // Its own refusal text is not used; the message below quotes the value as the file has
            // it.
            const std::optional<int> position = valueText ? positionOf(*setting, *valueText, refusal) : std::nullopt;
            if (!position) {
                fail(place, QStringLiteral("%1 není hodnota tohoto nastavení").arg(jsonText(it.value())));
                return;
            }
            // If the bytes say a setting is on and the file says false, the file is refused, and
            // the message shows both values. Neither side is taken as the right one.
            if (*position != values[setting->setting]) {
                fail(place, QStringLiteral("%1 nesouhlasí s konfiguračními bajty, podle nich je %2")
                                .arg(jsonText(it.value()), jsonText(settingJson(*setting, values[setting->setting]))));
                return;
            }
        }
    }

    QString place_;
    QJsonObject object_;
    Unit unit_;
    std::vector<uint8_t> bytes_;
    std::optional<ConfigLayout> layout_;
};

// "řádek 3, sloupec 7" for a byte offset into the document.
QString lineAndColumn(const QByteArray& data, int offset)
{
    const QByteArray before = data.left(offset);
    const int line = static_cast<int>(before.count('\n')) + 1;
    const int column = static_cast<int>(before.size() - before.lastIndexOf('\n'));
    return QStringLiteral("řádek %1, sloupec %2").arg(line).arg(column);
}

// The installation's texts beside the units; an empty result means they
// are good (or missing).
QString readInstallation(const QJsonObject& root, SiteInstallation& installation)
{
    // A missing key is no error and leaves the target as it was; a key with a value of another
    // kind is one.
    auto text = [&](const char* key, QString& into) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (v.isUndefined())
            return QString();
        if (!v.isString())
            return QStringLiteral("%1: není text").arg(QLatin1String(key));
        into = v.toString();
        return QString();
    };
    QString made;
    // The first pair names its type so that the compiler can deduce the type of the list; the
    // others follow it.
    for (const auto& [key, into] : {std::pair<const char*, QString*>{"made", &made},
                                    {"converter", &installation.converter},
                                    {"port", &installation.port}})
        if (const QString error = text(key, *into); !error.isEmpty())
            return error;
    // An empty text counts as not known, the same as a missing key, and leaves the date invalid.
    if (!made.isEmpty()) {
        installation.made = QDateTime::fromString(made, Qt::ISODate);
        if (!installation.made.isValid())
            return QStringLiteral("made: %1 není datum a čas").arg(jsonText(made));
    }
    const QJsonValue others = root.value(QLatin1String("other_units"));
    if (others.isUndefined())
        return {};
    if (!others.isArray())
        return QStringLiteral("other_units: není pole");
    const QJsonArray list = others.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString place = QStringLiteral("other_units[%1]").arg(i);
        const QJsonObject unit = list[i].toObject();
        // toObject gives an empty object for any other kind of value, so the line above is
        // harmless before this test.
        if (!list[i].isObject())
            return place + QStringLiteral(": není objekt");
        const std::optional<int> address = integerOf(unit.value(QLatin1String("address")));
        if (!address || *address < 0 || *address > 255)
            return place
                 + QStringLiteral(".address: %1 není adresa (0 až 255)")
                       .arg(jsonText(unit.value(QLatin1String("address"))));
        QString type;
        QString firmware;
        QString serial;
        for (const auto& [key, into] :
             {std::pair<const char*, QString*>{"type", &type}, {"firmware", &firmware}, {"serial", &serial}}) {
            const QJsonValue v = unit.value(QLatin1String(key));
            if (!v.isString())
                return place
                     + QStringLiteral(".%1: %2").arg(QLatin1String(key), v.isUndefined() ? QStringLiteral("chybí")
                                                                                         : QStringLiteral("není text"));
            *into = v.toString();
        }
        // The texts a unit's row can hold, as for the units above.
        if (!isTypeText(type))
            return place + QStringLiteral(".type: %1 není typ jednotky").arg(jsonText(type));
        // Unlike for the units to restore, no firmware number is required and no layout is looked
        // up: these entries are only listed, not written to a unit.
        if (!isFirmwareText(firmware))
            return place + QStringLiteral(".firmware: %1 není verze firmwaru").arg(jsonText(firmware));
        if (!isSerialText(type, serial))
            return place
                 + QStringLiteral(".serial: %1 není sériové číslo typu %2").arg(jsonText(serial), type.trimmed());
        installation.otherUnits.push_back(Unit::fromTexts(static_cast<uint8_t>(*address), type, firmware, serial));
    }
    return {};
}

} // namespace

QString siteFileText(const QString& text)
{
    return printableText(text);
}

SiteInstallation siteInstallation(const UnitList& listed, ConverterKind converter, const std::string& portName)
{
    SiteInstallation installation;
    installation.made = QDateTime::currentDateTime();
    installation.converter = QString::fromStdString(converterName(converter));
    installation.port = QString::fromStdString(portName);
    // Units with a layout are passed over, since they belong among the backed-up units. Of the
    // rest, one whose texts the decoder would refuse is dropped, because a single bad entry would
    // make the whole file unreadable.
    for (const Unit& unit : listed.units())
        if (!configLayoutOf(unit) && siteFileRefuses(unit).isEmpty())
            installation.otherUnits.push_back(unit);
    return installation;
}

QString siteFileRefuses(const SiteUnit& unit)
{
    // Using the real encoder and decoder keeps this answer in step with the rules for reading. The
    // settings are derived from the bytes on the way out, so they agree with them. A refusal names
    // the place as units[0], whatever the unit's place in the caller's list.
    return decodeSiteFile(encodeSiteFile({unit})).error;
}

QString siteFileRefuses(const Unit& unit)
{
    SiteInstallation installation;
    installation.otherUnits.push_back(unit);
    return decodeSiteFile(encodeSiteFile({}, installation)).error;
}

QJsonObject siteUnitObject(const SiteUnit& unit)
{
    QJsonArray config;
    for (uint8_t b : unit.config)
        config.append(int(b));
    QJsonObject settings;
    // The settings are computed from the same bytes that are written beside them, so the
    // comparison made on reading holds for a file that nobody has edited.
    const ConfigValues values = valuesFromConfig(unit.layout, unit.config);
    for (const NamedSetting* s : settingsOf(unit.layout.kind, unit.layout.firmware))
        settings.insert(QLatin1String(s->name), settingJson(*s, values[s->setting]));
    QJsonObject object = unit.unit.json();
    object.insert(QStringLiteral("config"), config);
    object.insert(QStringLiteral("settings"), settings);
    return object;
}

QByteArray encodeSiteFile(const std::vector<SiteUnit>& units, const SiteInstallation& installation)
{
    QJsonArray list;
    for (const SiteUnit& unit : units)
        list.append(siteUnitObject(unit));
    QJsonObject root{
        {QStringLiteral("format"), QLatin1String(siteFileFormat)},
        {QStringLiteral("version"), siteFileVersion},
        {QStringLiteral("units"), list},
    };
    // The optional fields are written only when they are known, since the reader takes a missing
    // key as not known. QJsonObject sorts its keys, so the order of these inserts does not show in
    // the file.
    if (installation.made.isValid())
        root.insert(QStringLiteral("made"), installation.made.toString(Qt::ISODate));
    if (!installation.converter.isEmpty())
        root.insert(QStringLiteral("converter"), installation.converter);
    if (!installation.port.isEmpty())
        root.insert(QStringLiteral("port"), installation.port);
    if (!installation.otherUnits.empty()) {
        QJsonArray others;
        for (const Unit& unit : installation.otherUnits)
            others.append(unit.json());
        root.insert(QStringLiteral("other_units"), others);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Checks from the outside in and stops at the first error. The contents may then already hold the
// units and installation data read before it, so a caller must test error before using them.
SiteFileContents decodeSiteFile(const QByteArray& data)
{
    SiteFileContents contents;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        contents.error = QStringLiteral("%1: poškozený JSON (podrobnosti: %2)")
                             .arg(lineAndColumn(data, parseError.offset), parseError.errorString());
        return contents;
    }
    if (!document.isObject()) {
        contents.error = QStringLiteral("celý soubor: není objekt JSON");
        return contents;
    }
    const QJsonObject root = document.object();
    // A missing format, or one that is not a string, reads as an empty text and so fails the
    // comparison too.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(siteFileFormat)) {
        contents.error =
            QStringLiteral("format: není „%1“, soubor není zálohou jednotek").arg(QLatin1String(siteFileFormat));
        return contents;
    }
    const QJsonValue versionValue = root.value(QLatin1String("version"));
    const std::optional<int> version = integerOf(versionValue);
    if (!version || *version < 1) {
        contents.error = versionValue.isUndefined()
                           ? QStringLiteral("version: chybí")
                           : QStringLiteral("version: %1 není číslo verze").arg(jsonText(versionValue));
        return contents;
    }
    // A newer version is refused before its units are looked at, since its fields could mean
    // something this reader does not know.
    if (*version > siteFileVersion) {
        contents.error = QStringLiteral("version: verze %1 je novější, než tento program umí číst (%2)")
                             .arg(*version)
                             .arg(siteFileVersion);
        return contents;
    }
    const QJsonValue units = root.value(QLatin1String("units"));
    if (!units.isArray()) {
        contents.error = units.isUndefined() ? QStringLiteral("units: chybí") : QStringLiteral("units: není pole");
        return contents;
    }
    // The message can quote strings from the file, so it is made printable before it is stored.
    contents.error = siteFileText(readInstallation(root, contents.installation));
    if (!contents.error.isEmpty())
        return contents;
    // Maps each address to the index of the unit that took it, so that a duplicate can be reported
    // with both places.
    std::map<int, int> placeOfAddress;
    const QJsonArray list = units.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString place = QStringLiteral("units[%1]").arg(i);
        UnitReader reader(list[i], place);
        if (!reader.error.isEmpty()) {
            contents.error = siteFileText(reader.error);
            return contents;
        }
        const SiteUnit unit = reader.siteUnit();
        // emplace leaves an existing entry alone, so earlier still points to the first unit. If
        // units[0] and units[2] both have address 4, the error is placed at units[2] and names
        // units[0].
        const auto [earlier, fresh] = placeOfAddress.emplace(unit.unit.address, i);
        if (!fresh) {
            contents.error = QStringLiteral("%1.address: adresa %2 už je v units[%3]")
                                 .arg(place)
                                 .arg(unit.unit.address)
                                 .arg(earlier->second);
            return contents;
        }
        contents.units.push_back(unit);
    }
    return contents;
}

SiteFileContents loadSiteFile(const QString& path)
{
    // Only a regular file is read, without following a link or waiting on a
    // FIFO, and no larger than a site file can be.
    CheckedFileContents file = readCheckedFile(path, maxSiteFileSize);
    SiteFileContents contents;
    if (!file.read()) {
        contents.error = file.missing() ? QStringLiteral("%1: soubor neexistuje").arg(path) : file.problem;
        return contents;
    }
    contents = decodeSiteFile(file.data);
    // A file with an error yields nothing: the parts decoded before the error are dropped, so they
    // cannot be mistaken for a complete backup.
    if (!contents.error.isEmpty()) {
        contents.units.clear();
        contents.installation = {};
        contents.error = path + QStringLiteral(": ") + contents.error;
    }
    return contents;
}

bool saveSiteFile(const QString& path, const std::vector<SiteUnit>& units, const SiteInstallation& installation,
                  QString* problem)
{
    // The document is built in memory before the file is touched. The answer is empty on success,
    // and problem, when given, is set in both cases, so an old text in it does not linger.
    const QString failure = writeCheckedFile(path, encodeSiteFile(units, installation));
    if (problem)
        *problem = failure;
    return failure.isEmpty();
}

#pragma once

#include "config/ConfigPayload.h"
#include "site/SiteFile.h"
#include "units/Unit.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// A unit of a site file, from the texts the file would hold; for the tests'
// own backups. The type and firmware must be configurable.
inline SiteUnit siteUnit(uint8_t address, const char* type, const char* firmware, const char* serial,
                         std::vector<uint8_t> config)
{
    const Unit unit = Unit::fromTexts(address, QString::fromLatin1(type), QString::fromLatin1(firmware),
                                      QString::fromLatin1(serial));
    const std::optional<ConfigLayout> layout = configLayoutOf(unit);
    if (!layout)
        throw std::invalid_argument("a site unit that cannot be configured");
    return {unit, *layout, std::move(config)};
}

// A unit as its texts give it.
inline Unit unitOf(uint8_t address, const char* type, const char* firmware, const char* serial = "--------")
{
    return Unit::fromTexts(address, QString::fromLatin1(type), QString::fromLatin1(firmware),
                           QString::fromLatin1(serial));
}

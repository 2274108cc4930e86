#include "bus/BusOperation.h"

#include "bus/ConverterDetection.h"

bool BusOperation::run(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const BusAborted&) {
        return false;
    }
}

bool BusOperation::open()
{
    link_.OtevriPort();
    openFailure_ = link_.portError ? ::openFailure(link_) : std::string();
    return !link_.portError;
}

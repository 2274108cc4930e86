/*
 * Turns an abort into false and a failed open into text for the user; line errors pass through
 * run().
 */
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
    const bool opened = link_.OtevriPort();
    // The leading :: picks the free function, which the member of the same name hides here.
    openFailure_ = opened ? std::string() : ::openFailure(link_);
    return opened;
}

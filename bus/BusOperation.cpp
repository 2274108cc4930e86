#include "bus/BusOperation.h"

bool BusOperation::run(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const BusAborted&) {
        return false;
    }
}

#pragma once

#include "bus/BusLink.h"

#include <functional>

// The bracket around one bus operation, which the window and kavor-cli both
// go through: only one operation at a time (the link is busy meanwhile), an
// abort (BusAborted) ending the operation, and the port released once at the
// end, whatever happened. The abort request is forgotten when the operation
// ends. The operation opens the port itself and words why that failed, so
// every front end says it the same way.
class BusOperation {
public:
    // Marks the link busy; the caller checks canStart() first.
    explicit BusOperation(BusLink& link) : link_(link), busy_(link) {}
    // Releases the port, unless that was done already.
    ~BusOperation() { link_.ZavriPort(); }
    BusOperation(const BusOperation&) = delete;
    BusOperation& operator=(const BusOperation&) = delete;

    // False while another operation runs on the link.
    static bool canStart(const BusLink& link) { return !link.busy(); }

    // Opens the link's port (its portName() and baudRate); false when that
    // failed, and openFailure() then says why, for the user.
    bool open();
    // Why the last open() failed: the line's own words, with advice on
    // access rights where they were missing; empty after a good open().
    const std::string& openFailure() const { return openFailure_; }

    // Runs the operation's body; false when an abort ended it.
    bool run(const std::function<void()>& body);
    // Closes the port now, before the end of the operation.
    void close() { link_.ZavriPort(); }

private:
    BusLink& link_;
    BusLink::Operation busy_;
    std::string openFailure_;
};

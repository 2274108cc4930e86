/*
 * Hands out lines that pick their backend at each open, by the port's name, and answers lock and
 * device queries by the same kind of test. Calls on a line go through one pointer, which openPort
 * sets before it opens the chosen backend, so a failed open leaves its error readable there.
 */
#include "bus/PortRouter.h"

#include "bus/Rfc2217Serial.h"

namespace {

// A line that becomes, at its open, a network line or a line of the system,
// by the port's name, and passes every call on to it.
class RoutedLine : public SerialBackend {
public:
    explicit RoutedLine(PortSystem& local) : local_(local.newLine()), line_(local_.get())
    {
        // The inner line's turns are passed on to whoever set a turn on this object; the callback
        // holds this, which owns the inner line.
        local_->setTurn([this] { giveTurn(); });
    }

    bool configure(int32_t baud, Parity parity) override { return line_->configure(baud, parity); }
    bool send(uint8_t byte) override { return line_->send(byte); }
    Wait waitByte(uint8_t& byte, int maxMs) override { return line_->waitByte(byte, maxMs); }
    bool purge() override { return line_->purge(); }
    uint64_t purgedBytes() const override { return line_->purgedBytes(); }
    void close() override { line_->close(); }
    int64_t nowMs() const override { return line_->nowMs(); }
    LineFailure failure() const override { return line_->failure(); }
    std::string errorText() const override { return line_->errorText(); }
    bool switchesParityInBand() const override { return line_->switchesParityInBand(); }

protected:
    bool openPort(const PortName& port) override
    {
        // Must come before line_ moves: afterwards close() reaches only the new target, and the
        // old port would stay open.
        line_->close();
        if (port.isNetwork()) {
            // Made at the first network open and reused by later ones.
            if (!network_) {
                network_ = std::make_unique<Rfc2217Line>();
                network_->setTurn([this] { giveTurn(); });
            }
            line_ = network_.get();
        } else {
            line_ = local_.get();
        }
        return line_->open(port);
    }

private:
    std::unique_ptr<SerialBackend> local_;
    std::unique_ptr<SerialBackend> network_;
    // Not owning; starts at local_, so calls before the first open have a target.
    SerialBackend* line_;
};

} // namespace

std::unique_ptr<SerialBackend> PortRouter::newLine()
{
    return std::make_unique<RoutedLine>(local_);
}

std::unique_ptr<PortLock> PortRouter::lock(const std::string& portName, PortLockStatus& status)
{
    // "COM21" gives 21 and goes to the system's ports; a network name takes the base class's lock.
    return comPortNumber(portName) > 0 ? local_.lock(portName, status) : PortSystem::lock(portName, status);
}

PortSystem::Device PortRouter::describe(const std::string& portName)
{
    // Only a COM port has a device on this machine.
    return comPortNumber(portName) > 0 ? local_.describe(portName) : Device{};
}

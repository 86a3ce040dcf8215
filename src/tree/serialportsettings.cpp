/*
 * Compares stored serial settings with a port's current ones; a single differing field makes them
 * unequal.
 */
#include "tree/serialportsettings.h"

#include "tree/port.h"

bool SerialPortSettings::equalsTo(const Port *port) const
{
    return serialName == port->serialName()
        && baudrate == port->baudrate()
        && QChar::fromLatin1(parity) == port->parity()
        && dataBits == port->dataBits()
        && stopBits == port->stopBits();
}

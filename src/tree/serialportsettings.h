#ifndef SERIALPORTSETTINGS_H
#define SERIALPORTSETTINGS_H

#include <QString>

class Port;

// The serial settings of the port on which a device was last opened.
struct SerialPortSettings
{
    QString serialName;
    int baudrate = 0;
    int dataBits = 0;
    char parity = 0;
    int stopBits = 0;

    bool equalsTo(const Port *port) const;
};

#endif // SERIALPORTSETTINGS_H

#ifndef HARTUNITS_H
#define HARTUNITS_H

#include <QList>
#include <QString>

// The HART engineering units the program knows, in one table: the code,
// the device-variable classification the unit belongs to, the name under
// which a list offers it and the short text that labels and tables show
// beside a value. A unit that a list offers therefore always has its text.
// The table is fixed; its texts follow the language in force.
class HartUnits
{
public:
    struct Unit
    {
        // 0: offered under every classification.
        int classification;
        int code;
        // The name in the unit lists (translation context
        // "DefaultDeviceWidget"); null for a unit no list offers.
        const char *name;
        // The short text (translation context "Device"); null for a code
        // that is no unit (none, not used, unknown, special).
        const char *text;
        bool nameTranslated = true;
        bool textTranslated = true;
    };

    // Every unit, in the order the lists offer them.
    static const QList<Unit> &units();

    // The short text of a unit code, "?" for a code the table lacks. The
    // codes 170 to 219 mean different units in different classifications;
    // for every other code the classification does not matter.
    static QString text(unsigned char code, unsigned char classification);
    // The name of a unit in the lists.
    static QString name(const Unit &unit);
};

#endif // HARTUNITS_H

/*
 * Turns HART unit codes into short texts and list names from one constant table, Units. A value's
 * unit code and classification go into text(), which scans the table and falls back to an empty
 * text or "?"; a list can walk units() and pass each row to name(). The table holds source strings
 * that QT_TRANSLATE_NOOP only marks for extraction. The translation is looked up on each call, so
 * a change of language needs no new table, but texts fetched earlier stay as they were.
 */
#include "device/hartunits.h"

#include <QCoreApplication>

namespace {

using Unit = HartUnits::Unit;

// The first codes whose unit depends on the classification, and the last.
constexpr int FirstSharedCode = 170;
// Both ends belong to the range. In the table, 169 (ppb) and 237 (MPa) lie outside it and are
// found by code alone, while 170 stands for MOm, mg/l or FNU.
constexpr int LastSharedCode = 219;

// Classifications whose own units take some of the shared codes: a shared
// code none of their units has shows no text there.
bool hasSharedCodes(int classification)
{
    // Must match the rows of Units: 85 and 73 have a row for 170, and 97 has rows for 170 to 172.
    // When a shared code is added under another classification, add that classification here too,
    // or text() gives "?" instead of an empty text for the shared codes it lacks.
    return classification == 73 || classification == 85 || classification == 97;
}

// Whether the name or the text of a unit is translated.
constexpr bool Plain = false;

const QList<Unit> Units = {
    { 0, 0, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Null"), nullptr },
    { 0, 250, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Not Used"), nullptr },
    { 0, 251, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "None"), nullptr },
    { 0, 252, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Unknown"), nullptr },
    { 0, 253, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Special"), nullptr },
    { 64, 32, "\u00B0C", "\u00B0C", Plain, Plain },
    { 64, 33, "\u00B0F", "\u00B0F", Plain, Plain },
    { 64, 35, "\u00B0K", "K", Plain, Plain },
    { 65, 11, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Pa  (Pa)"), QT_TRANSLATE_NOOP("Device", "Pa") },
    { 65, 12, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kPa (kPa)"), QT_TRANSLATE_NOOP("Device", "kPa") },
    { 65, 237, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "MPa (MPa)"), QT_TRANSLATE_NOOP("Device", "MPa") },
    { 65, 10, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kgf/sm2 (kgf/sm2)"), QT_TRANSLATE_NOOP("Device", "kgf/sm2") },
    { 65, 8, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "mbar (mbar)"), QT_TRANSLATE_NOOP("Device", "mbar") },
    { 65, 7, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "bar (bar)"), QT_TRANSLATE_NOOP("Device", "bar") },
    { 65, 4, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "mmWS (mmWS)"), QT_TRANSLATE_NOOP("Device", "mmWS") },
    { 65, 1, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "inchWS (inchWS)"), QT_TRANSLATE_NOOP("Device", "inchWS") },
    { 65, 5, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "mmHg (mmHg)"), QT_TRANSLATE_NOOP("Device", "mmHg") },
    { 65, 2, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "inchHg (inchHg)"), QT_TRANSLATE_NOOP("Device", "inchHg") },
    { 65, 6, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "psi (lb/inch2)"), QT_TRANSLATE_NOOP("Device", "lb/inch2") },
    { 81, 59, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "pH"), "pH", true, Plain },
    { 81, 57, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "% (percent)"), QT_TRANSLATE_NOOP("Device", "%") },
    { 83, 36, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "mV"), QT_TRANSLATE_NOOP("Device", "mV") },
    { 83, 58, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "V"), QT_TRANSLATE_NOOP("Device", "V") },
    { 85, 163, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kOm"), QT_TRANSLATE_NOOP("Device", "kOm") },
    { 85, 170, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "MOm"), QT_TRANSLATE_NOOP("Device", "MOm") },
    { 85, 37, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Om"), QT_TRANSLATE_NOOP("Device", "Om") },
    { 87, 56, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "microsiemens"), QT_TRANSLATE_NOOP("Device", "mcS") },
    { 87, 66, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "milli siemens per centimeter"),
      QT_TRANSLATE_NOOP("Device", "mS/cm") },
    { 87, 67, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "micro siemens per centimeter"),
      QT_TRANSLATE_NOOP("Device", "mcS/cm") },
    { 73, 90, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "specific gravity units"), QT_TRANSLATE_NOOP("Device", "SGU") },
    { 73, 146, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "micrograms per liter"), QT_TRANSLATE_NOOP("Device", "mcg/l") },
    { 73, 147, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "micrograms per cubic meter"),
      QT_TRANSLATE_NOOP("Device", "mcg/m3") },
    { 73, 170, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "milligrams per liter"), QT_TRANSLATE_NOOP("Device", "mg/l") },
    { 73, 95, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per milliliter"), QT_TRANSLATE_NOOP("Device", "g/ml") },
    { 73, 91, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per cubic centimeter"),
      QT_TRANSLATE_NOOP("Device", "g/cm3") },
    { 73, 97, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per liter"), QT_TRANSLATE_NOOP("Device", "g/l") },
    { 73, 92, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per cubic meter"),
      QT_TRANSLATE_NOOP("Device", "kg/m3") },
    { 73, 96, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per liter"), QT_TRANSLATE_NOOP("Device", "kg/l") },
    { 73, 139, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "parts per million"), QT_TRANSLATE_NOOP("Device", "ppm") },
    { 73, 169, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "parts per billion"), QT_TRANSLATE_NOOP("Device", "ppb") },
    { 97, 170, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "FNU"), "FNU", true, Plain },
    { 97, 171, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "FTU"), "FTU", true, Plain },
    { 97, 172, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "NTU"), "NTU", true, Plain },
    { 72, 70, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per second"), QT_TRANSLATE_NOOP("Device", "g/s") },
    { 72, 71, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per minute"), QT_TRANSLATE_NOOP("Device", "g/min") },
    { 72, 72, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams per hour"), QT_TRANSLATE_NOOP("Device", "g/h") },
    { 72, 73, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per second"), QT_TRANSLATE_NOOP("Device", "kg/s") },
    { 72, 74, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per minute"), QT_TRANSLATE_NOOP("Device", "kg/min") },
    { 72, 75, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per hour"), QT_TRANSLATE_NOOP("Device", "kg/h") },
    { 72, 76, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms per day"), QT_TRANSLATE_NOOP("Device", "kg/day") },
    { 66, 17, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "liters per minute"), QT_TRANSLATE_NOOP("Device", "l/min") },
    { 66, 24, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "liters per second"), QT_TRANSLATE_NOOP("Device", "l/s") },
    { 66, 138, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "liters per hour"), QT_TRANSLATE_NOOP("Device", "l/h") },
    { 66, 19, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic meter per hour"), QT_TRANSLATE_NOOP("Device", "m3/h") },
    { 66, 28, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic meters per second"),
      QT_TRANSLATE_NOOP("Device", "m3/s") },
    { 66, 29, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic meters per day"), QT_TRANSLATE_NOOP("Device", "m3/day") },
    { 66, 131, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic meters per minute"),
      QT_TRANSLATE_NOOP("Device", "m3/min") },
    { 66, 132, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "barrels per second"), QT_TRANSLATE_NOOP("Device", "bbls/s") },
    { 66, 133, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "barrels per minute"),
      QT_TRANSLATE_NOOP("Device", "bbls/min") },
    { 66, 134, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "barrels per hour"), QT_TRANSLATE_NOOP("Device", "bbls/h") },
    { 66, 135, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "barrels per day"), QT_TRANSLATE_NOOP("Device", "bbls/day") },
    { 68, 40, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "gallons"), QT_TRANSLATE_NOOP("Device", "gallons") },
    { 68, 41, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "liters"), QT_TRANSLATE_NOOP("Device", "l") },
    { 68, 43, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic meters"), QT_TRANSLATE_NOOP("Device", "m3") },
    { 68, 113, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "cubic inches"), QT_TRANSLATE_NOOP("Device", "in3") },
    { 68, 46, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "barrels"), QT_TRANSLATE_NOOP("Device", "bbls") },
    { 69, 45, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "meters"), QT_TRANSLATE_NOOP("Device", "m") },
    { 69, 47, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "inches"), QT_TRANSLATE_NOOP("Device", "inches") },
    { 69, 48, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "centimeters"), QT_TRANSLATE_NOOP("Device", "cm") },
    { 69, 49, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "millimeters"), QT_TRANSLATE_NOOP("Device", "mm") },
    { 71, 60, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "grams"), QT_TRANSLATE_NOOP("Device", "g") },
    { 71, 61, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "kilograms"), QT_TRANSLATE_NOOP("Device", "kg") },
    { 71, 62, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "metric tons"), QT_TRANSLATE_NOOP("Device", "tons") },
    { 70, 50, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "minutes"), QT_TRANSLATE_NOOP("Device", "minutes") },
    { 70, 51, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "seconds"), QT_TRANSLATE_NOOP("Device", "seconds") },
    { 70, 52, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "hours"), QT_TRANSLATE_NOOP("Device", "hours") },
    { 70, 53, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "days"), QT_TRANSLATE_NOOP("Device", "days") },
    // The loop current: shown, never chosen.
    { 84, 39, nullptr, QT_TRANSLATE_NOOP("Device", "mA") },
};

// Needs a unit with a text: rows such as "None" hold a null pointer there, and text() passes over
// them before it calls this.
QString shortText(const Unit &unit)
{
    // The context must be the one the table's texts are marked with, or the lookup finds nothing
    // and returns the source string. Plain texts skip the lookup and are decoded as UTF-8.
    return unit.textTranslated ? QCoreApplication::translate("Device", unit.text) : QString::fromUtf8(unit.text);
}

} // namespace

// Hands out the table itself, not a copy. Its rows include the loop current, whose name is null,
// so a caller that builds a list has to skip null names as well as choose by classification.
const QList<HartUnits::Unit> &HartUnits::units()
{
    return Units;
}

// The first matching row gives the text. Rows with a null text never match, so the codes 0 and 250
// to 253 end in "?" although the table has them.
QString HartUnits::text(unsigned char code, unsigned char classification)
{
    // Code 32 gives its degree text even under classification 0, but code 170 under 0 finds no
    // row, because here the classification has to match too.
    const bool shared = code >= FirstSharedCode && code <= LastSharedCode;
    for (const Unit &unit : Units) {
        // Code 170 with classification 97 passes over the rows of 85 and 73 and stops at FNU.
        // Without the test of the classification it would stop at MOm, the first row with 170.
        if (unit.code == code && unit.text && (!shared || unit.classification == classification))
            return shortText(unit);
    }
    // Code 171 under 73 comes here without a match and gives an empty text, since 73 has a unit of
    // its own in the range; 171 under 65 goes on to the "?".
    if (shared && hasSharedCodes(classification))
        return QString();
    return QStringLiteral("?");
}

QString HartUnits::name(const Unit &unit)
{
    // The loop current has no name; the empty result keeps its null pointer away from the
    // conversions below.
    if (!unit.name)
        return QString();
    // Names and short texts have separate contexts, so a source string found in both, such as
    // "mV", can be translated differently in each.
    return unit.nameTranslated ? QCoreApplication::translate("DefaultDeviceWidget", unit.name)
                               : QString::fromUtf8(unit.name);
}

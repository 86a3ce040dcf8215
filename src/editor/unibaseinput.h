#ifndef UNIBASEINPUT_H
#define UNIBASEINPUT_H

#include <QLineEdit>
#include <QVariant>

#include <optional>

class QLocale;
class QMouseEvent;

// A one-line field for a 32-bit number. The user may type it in decimal
// (signed, or unsigned up to 4294967295), in hexadecimal ("0x1F" or "1Fh"),
// in binary ("101b") or as a fraction with a point or a comma, whatever the
// locale; the program shows it in base 10, 16, 2 or 8. A key or a paste
// that would make a text that is no number is refused (UniBaseValidator);
// a text set that is no number is replaced at once by the last text
// accepted. A field that holds no value (empty, or a lone sign) shows no
// number: it starts empty.
// Ctrl and a double click switch an integer between decimal and hexadecimal,
// and a negative one through its unsigned decimal form.
class UniBaseInput : public QLineEdit
{
    Q_OBJECT

public:
    // The same 32 bits seen as unsigned, signed and single-precision float.
    class FloatInt
    {
    public:
        unsigned int uintValue() const;
        int intValue() const;
        float floatValue() const;
        void setUIntValue(unsigned int value);
        void setIntValue(int value);
        void setFloatValue(float value);

    private:
        quint32 m_bits = 0;
    };

    // What a text of the field stands for.
    struct Parsed
    {
        enum Kind {
            Invalid, // no number: the previous text comes back
            Empty,   // empty, or a lone sign still being typed: no value
            Float,
            Integer
        };
        Kind kind = Invalid;
        FloatInt value;
        int base = 0;             // 0: the shown base stays
        std::optional<bool> sign; // none: the sign flag stays
    };

    // The shown base and sign after Ctrl and a double click.
    struct BaseState
    {
        int base;
        bool sign;
    };

    explicit UniBaseInput(QWidget *parent = nullptr);
    ~UniBaseInput() override;

    // The text is a number, or one was set.
    bool hasValue() const;
    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    void setIntValue(int value);
    void setUIntValue(unsigned int value);
    void setFloatValue(float value);

    void setBase(int base);
    int base() const;
    // Only a value of 0 or below can be shown signed: for any other value the
    // flag is cleared and false returned.
    bool setIntSign(bool sign);
    bool intSign() const;
    // The text is a number with a fractional part, typed with either
    // decimal separator: a field that takes whole numbers refuses it.
    bool isFraction() const;

    // The rules of the field as plain functions of their inputs.
    static Parsed parseText(const QString &text, const QLocale &locale);
    static QString formatValue(const FloatInt &value, int base, bool sign, bool floatValid);
    static BaseState nextBase(const BaseState &state, int value);

signals:
    void valueChanged(QVariant value);
    void valueChanged(int value);

public slots:
    void updateValue();
    void updateText();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void forgetValidity();
    void restorePreviousText();

    bool m_intSign;
    QString m_prevText;
    FloatInt m_value;
    int m_currentBase;
    QChar m_decimalDelimiter;
    bool m_floatValueValid;
    bool m_intValueValid;
};

#endif // UNIBASEINPUT_H

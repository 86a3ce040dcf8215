/*
 * Checks a line edit validator by calling it directly and by typing through simulated keys. Both
 * tests are table driven: a _data method fills the rows, and Qt Test runs its partner once per
 * row. A run builds its own line edit, so neither text nor colour carries over from one row to the
 * next. The verdict is read twice, from the returned state or the remaining text and from the
 * window colour in the edit's palette.
 */
#include "editor/smallsymbolvalidator.h"

#include <QLineEdit>
#include <QtTest>

// The guard of the packed-ASCII fields: what typing leaves in the field and
// the colour the field's window takes.
class tst_SmallSymbolValidator : public QObject
{
    Q_OBJECT

private slots:
    void validate_data();
    void validate();
    void typing_data();
    void typing();
};

void tst_SmallSymbolValidator::validate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<QString>("output");

    QString packedAscii;
    for (char16_t code = 0x20; code <= 0x5F; ++code)
        packedAscii += QChar(code);
    // These 64 codes hold no small letters, so capitalizing must leave the text as it was.
    QTest::newRow("blank to underscore") << packedAscii << true << packedAscii;
    QTest::newRow("double quote") << "A\"B" << true << "A\"B";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("small letters") << "tt-101 abc" << true << "TT-101 ABC";
    QTest::newRow("back quote") << "a`b" << false << "";
    QTest::newRow("braces") << "{}" << false << "";
    QTest::newRow("bar") << "A|B" << false << "";
    QTest::newRow("tilde") << "~" << false << "";
    QTest::newRow("delete") << QString(QChar(0x7F)) << false << "";
    QTest::newRow("tab") << "A\tB" << false << "";
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("ü") << false << "";
    // Full upper-casing would turn this letter into SS, two characters that are in range, so the
    // row demands refusal instead of that expansion.
    QTest::newRow("sharp s is no capital") << QString::fromUtf8("ß") << false << "";
    QTest::newRow("Cyrillic") << QString::fromUtf8("ТЕГ") << false << "";
}

void tst_SmallSymbolValidator::validate()
{
    QFETCH(QString, input);
    QFETCH(bool, acceptable);
    QFETCH(QString, output);
    QLineEdit edit;
    auto *validator = new SmallSymbolValidator(&edit);
    QCOMPARE(validator->parent(), &edit);
    int pos = 0;
    // validate() takes the text by reference and rewrites it to capitals, so it works on a copy.
    QString text = input;
    const QValidator::State state = validator->validate(text, pos);
    QCOMPARE(state, acceptable ? QValidator::Acceptable : QValidator::Invalid);
    if (acceptable)
        QCOMPARE(text, output);
    const QColor window = acceptable ? QColor(Qt::white) : QColor(Qt::magenta);
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        QCOMPARE(edit.palette().color(group, QPalette::Window), window);
}

void tst_SmallSymbolValidator::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refusedLast");
    QTest::newRow("capitals") << "pt-7a" << "PT-7A" << false;
    QTest::newRow("refused keys are dropped") << "a~b|c`d{" << "ABCD" << true;
    QTest::newRow("refused, then taken") << "a~b" << "AB" << false;
}

void tst_SmallSymbolValidator::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(bool, refusedLast);
    QLineEdit edit;
    // The longest row has eight keys, so the length limit drops nothing and a lost character is
    // the validator's doing.
    edit.setMaxLength(8);
    edit.setValidator(new SmallSymbolValidator(&edit));
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
    // The colour follows the last key alone: "a~b" ends on an accepted b and is white again,
    // although the tilde before it was refused.
    QCOMPARE(edit.palette().color(QPalette::Window), refusedLast ? QColor(Qt::magenta) : QColor(Qt::white));
}

QTEST_MAIN(tst_SmallSymbolValidator)
#include "tst_smallsymbolvalidator.moc"

#ifndef MEASUREPAGETEST_H
#define MEASUREPAGETEST_H

// Shared pieces of the measurement page tests: the page's widgets by name,
// a poll result handed to the page as a poller hands it on, and the lines
// of a file the page wrote.

#include "measure/measurewidget.h"

#include <QFile>
#include <QtTest>

template<class T>
T *widget(QObject &page, const char *name)
{
    T *child = page.findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no widget %s", name);
    return child;
}

inline void deliver(MeasureWidget &page, const QVariantMap &reply)
{
    QVERIFY(QMetaObject::invokeMethod(&page, "showPeriodResponsePV", Qt::DirectConnection,
                                      Q_ARG(QVariantMap, reply)));
}

// Empty for a file that cannot be read.
inline QStringList fileLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

#endif // MEASUREPAGETEST_H

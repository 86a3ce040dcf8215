#ifndef MODELEDITOR_H
#define MODELEDITOR_H

// The editor the program makes for a device of a template, made apart from
// the main window.

#include "editor/maindevicewidget.h"
#include "models/brisa1widget.h"
#include "models/defaultdevicewidget.h"
#include "models/quell7widget.h"
#include "models/toron2widget.h"

#include <memory>

inline std::unique_ptr<MainDeviceWidget> createEditor(const QString &templateName)
{
    if (templateName == QLatin1String("Toron-C"))
        return std::make_unique<Toron2Widget>();
    if (templateName == QLatin1String("Brisa-1C"))
        return std::make_unique<Brisa1Widget>();
    if (templateName == QLatin1String("Quell-7"))
        return std::make_unique<Quell7Widget>();
    return std::make_unique<DefaultDeviceWidget>();
}

#endif // MODELEDITOR_H

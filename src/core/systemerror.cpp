#include "core/systemerror.h"

#include <cerrno>

namespace {

struct Reason
{
    int errorNumber;
    const char *text;
};

// The reasons a file write, open or lock may fail with on this system, in
// the words Qt uses for them (its qt_error_string()).
const Reason reasons[] = {
    { ENOSPC, QT_TRANSLATE_NOOP("SystemError", "No space left on device") },
    { EDQUOT, QT_TRANSLATE_NOOP("SystemError", "Disk quota exceeded") },
    { EFBIG, QT_TRANSLATE_NOOP("SystemError", "File too large") },
    { EACCES, QT_TRANSLATE_NOOP("SystemError", "Permission denied") },
    { EPERM, QT_TRANSLATE_NOOP("SystemError", "Operation not permitted") },
    { EROFS, QT_TRANSLATE_NOOP("SystemError", "Read-only file system") },
    { ENOENT, QT_TRANSLATE_NOOP("SystemError", "No such file or directory") },
    { EISDIR, QT_TRANSLATE_NOOP("SystemError", "Is a directory") },
    { ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "Not a directory") },
    { EEXIST, QT_TRANSLATE_NOOP("SystemError", "File exists") },
    { ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "File name too long") },
    { ELOOP, QT_TRANSLATE_NOOP("SystemError", "Too many levels of symbolic links") },
    { EMFILE, QT_TRANSLATE_NOOP("SystemError", "Too many open files") },
    { ENFILE, QT_TRANSLATE_NOOP("SystemError", "Too many open files in system") },
    { EIO, QT_TRANSLATE_NOOP("SystemError", "Input/output error") },
    { EBUSY, QT_TRANSLATE_NOOP("SystemError", "Device or resource busy") },
    { ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "Text file busy") },
    { EAGAIN, QT_TRANSLATE_NOOP("SystemError", "Resource temporarily unavailable") },
    { ENXIO, QT_TRANSLATE_NOOP("SystemError", "No such device or address") },
    { ENODEV, QT_TRANSLATE_NOOP("SystemError", "No such device") },
    { EINVAL, QT_TRANSLATE_NOOP("SystemError", "Invalid argument") },
};

} // namespace

QString SystemError::text(int errorNumber)
{
    for (const Reason &reason : reasons) {
        if (reason.errorNumber == errorNumber)
            return tr(reason.text);
    }
    return qt_error_string(errorNumber);
}

QString SystemError::translated(const QString &systemText)
{
    QString text = systemText;
    for (const Reason &reason : reasons) {
        const QString english = qt_error_string(reason.errorNumber);
        if (text.contains(english))
            text.replace(english, tr(reason.text));
    }
    return text;
}

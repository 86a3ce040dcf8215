/*
 * Puts system errors into the user's language, from an error number or from a message that already
 * contains the system's wording. Both ways share one table of literals that are only marked for
 * translation; tr() looks them up at each call, so the language installed at that moment applies.
 * Wording the table doesn't list passes through as it came.
 */
#include "core/systemerror.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <utility>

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
    // A number outside the table still gets a text, in whatever wording Qt gives it.
    return qt_error_string(errorNumber);
}

// Each reason is replaced where it stands by the longest one that matches
// there: "Too many open files in system" begins with "Too many open files".
QString SystemError::translated(const QString &systemText)
{
    // Pairs the wording Qt gives at run time, which is what a message would contain, with the
    // literal that tr() needs as its key.
    QList<std::pair<QString, const char *>> known;
    for (const Reason &reason : reasons) {
        const QString english = qt_error_string(reason.errorNumber);
        // An empty wording would match at every position and advance by nothing, so the loop below
        // would never end.
        if (!english.isEmpty())
            known.append({ english, reason.text });
    }
    // With the longest first, the first match found is the longest: "No such device or address"
    // (25 characters) is tried before "No such device" (14).
    std::stable_sort(known.begin(), known.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

    QString text;
    for (qsizetype at = 0; at < systemText.size();) {
        const QStringView rest = QStringView(systemText).sliced(at);
        const auto found = std::find_if(known.cbegin(), known.cend(),
                                        [rest](const auto &reason) { return rest.startsWith(reason.first); });
        if (found == known.cend()) {
            // No reason starts here, so one character is copied and the search resumes at the
            // next: "Cannot open: Permission denied" copies 13 before it matches.
            text += systemText.at(at++);
        } else {
            text += tr(found->second);
            // Skips the length of the matched wording, not of its translation, which may differ;
            // the translated text itself is not searched again.
            at += found->first.size();
        }
    }
    return text;
}

/*
 * Writes one number into an INI file and reports whether the write succeeded.
 */
#include "browser/FileFeatureStore.h"

#include <QSettings>

#include "qt/GbkQt.h"

namespace quorvane::browser {

Expected<void> FileFeatureStore::SetDword(std::string_view keyPath, std::string_view valueName,
                                          std::uint32_t value) {
    QSettings settings(path_, QSettings::IniFormat);
    // Backslashes would read as group separators; the key path is kept whole.
    QString key = QStringLiteral("HKEY_CURRENT_USER\\") + gui::FromUtf8(keyPath);
    // For example, the key path `Software\App` gives the single group
    // `HKEY_CURRENT_USER|Software|App`, not three nested ones.
    key.replace(QLatin1Char('\\'), QLatin1Char('|'));
    settings.beginGroup(key);
    settings.setValue(gui::FromUtf8(valueName), static_cast<quint32>(value));
    settings.endGroup();
    // setValue may leave the change in memory; sync writes it out now, so that the status read
    // next covers this write.
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return {};
        case QSettings::AccessError:
            return Failure("cannot write " + path_.toStdString());
        case QSettings::FormatError:
            break;
    }
    return Failure(path_.toStdString() + " is not a settings file");
}

}  // namespace quorvane::browser

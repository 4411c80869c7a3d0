/*
 * Gathers the program's settings by letting each source overwrite the one before it in a single
 * ReadSettings. The files are applied first, then the command line, both onto the values already
 * there. Bad values and unreadable files are collected as problems and reading goes on, whereas
 * help, version and command-line errors set exitStatus and leave the remaining options unapplied.
 */
#include "app/ProgramAddressesReader.h"

#include <QCommandLineParser>
#include <QStandardPaths>
#include <fstream>
#include <iostream>

#include "BuildConstants.h"
#include "qt/GbkQt.h"

namespace quorvane::app {
namespace {

void ApplyFiles(ReadSettings& read) {
    // Listed from the user's file down to the least important system one;
    // applied the other way round, so the more important comes later.
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation,
                                                        QString::fromLatin1(kSettingsFileName));
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        const std::string path = file->toStdString();
        std::ifstream stream(path);
        if (!stream) {
            read.problems.push_back(path + ": cannot be read; it is not used");
            continue;
        }
        for (std::string& problem : ApplySettingsFile(read.settings, stream, path)) {
            read.problems.push_back(std::move(problem));
        }
    }
}

// Offers one option for each entry of AddressKeys() and later walks the same table to apply them,
// so a new key needs no change here. Status 0 means that a question was answered, 2 that the
// command line cannot be used.
void ApplyCommandLine(ReadSettings& read, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "The exam assistant. Settings come from the build, then the files %1 in the XDG "
            "configuration folders (/etc/xdg, then ~/.config), then these options.")
            .arg(QString::fromLatin1(kSettingsFileName)));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // key.current reads the settings as the files left them, so the help text shows the values in
    // force before the options.
    for (const AddressKey& key : AddressKeys()) {
        parser.addOption(QCommandLineOption(
            gui::FromUtf8(key.name),
            gui::FromUtf8(key.help) +
                QStringLiteral(" (now %1)").arg(gui::FromUtf8(key.current(read.settings))),
            gui::FromUtf8(key.valueName)));
    }
    // parse() only reports failure, where process() would print and end the process itself; the
    // caller decides what to do with the exit status.
    if (!parser.parse(arguments)) {
        std::cerr << "quorvane: " << parser.errorText().toStdString() << "\n"
                  << "Try --help.\n";
        read.exitStatus = 2;
        return;
    }
    // addHelpOption() also defines --help-all, but the option it returns does not cover that name,
    // hence the second test.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::cout << parser.helpText().toStdString();
        read.exitStatus = 0;
        return;
    }
    if (parser.isSet(version)) {
        std::cout << "quorvane " << build::kProgramVersion << "\n";
        read.exitStatus = 0;
        return;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::cerr << "quorvane: unexpected argument \""
                  << parser.positionalArguments().front().toStdString() << "\"\nTry --help.\n";
        read.exitStatus = 2;
        return;
    }
    // An option that was not given is skipped, and the value from the files or the build stays.
    // For one given twice, with a:1 and then b:2, values() holds both in that order and back()
    // takes b:2. back() needs a list that is not empty, so every key must have a valueName;
    // without one Qt treats the option as a plain switch.
    for (const AddressKey& key : AddressKeys()) {
        const QString name = gui::FromUtf8(key.name);
        if (!parser.isSet(name)) {
            continue;
        }
        // The last of a repeated option counts, as with most programs.
        const Expected<void> applied =
            ApplySetting(read.settings, key.name, parser.values(name).back().toStdString());
        if (!applied) {
            read.problems.push_back("command line: --" + applied.error());
        }
    }
}

}  // namespace

ReadSettings ReadProgramAddresses(const QStringList& arguments) {
    ReadSettings read;
    // Must run before the command line, which overwrites what the files set and quotes it in the
    // help text.
    ApplyFiles(read);
    ApplyCommandLine(read, arguments);
    return read;
}

}  // namespace quorvane::app

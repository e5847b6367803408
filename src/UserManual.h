#pragma once

#include <QString>
#include <QStringList>

// Where the user manual is: the first existing file among the places a
// packaged program keeps it, then the HTML manual installed with the program,
// then, for a program run from its build folder, the manual in the sources.
class UserManual {
public:
    // The places looked at, in order, for a program whose executable lies in
    // executableDirectory. The source tree's manual is listed only when the
    // executable lies inside buildDirectory.
    static QStringList candidates(
        const QString& executableDirectory, const QString& buildDirectory, const QString& sourceDirectory);
    // The first candidate that is a file; empty when there is none.
    static QString find(
        const QString& executableDirectory, const QString& buildDirectory, const QString& sourceDirectory);
    // The same for the running program.
    static QString find();
};

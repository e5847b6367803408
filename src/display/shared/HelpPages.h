#pragma once

#include <QString>
#include <QStringList>

// Where the help pages of the displays are: each display's pages lie in a
// folder of their own, installed with the program or, for a program run
// from its build folder, in the sources.
class HelpPages {
public:
    // The folders that may hold the pages of topic, in order, for a program
    // whose executable lies in executableDirectory. The source tree's folder
    // is listed only when the executable lies inside buildDirectory.
    static QStringList searchPaths(const QString& topic, const QString& executableDirectory,
        const QString& buildDirectory, const QString& sourceDirectory);
    // The same for the running program.
    static QStringList searchPaths(const QString& topic);
};

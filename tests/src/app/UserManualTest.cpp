// Where the Help menu finds the user manual.

#include "UserManual.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ManualRow {
    const char* name;
    // Files that exist, relative to a root with bin/, build/bin/ and src/.
    std::vector<const char*> files;
    // The executable's folder, relative to the root.
    const char* executable;
    // The file found, relative to the root; empty for none.
    const char* found;
};

class UserManualLookup : public testing::TestWithParam<ManualRow> { };

TEST_P(UserManualLookup, TakesTheFirstExistingPlace)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir folder(root.path());
    for (const char* file : GetParam().files) {
        const QString path = folder.filePath(QLatin1String(file));
        ASSERT_TRUE(folder.mkpath(QFileInfo(path).path()));
        QFile(path).open(QIODevice::WriteOnly);
    }
    folder.mkpath(QStringLiteral("bin"));
    folder.mkpath(QStringLiteral("build/bin"));
    const QString found = UserManual::find(folder.filePath(QLatin1String(GetParam().executable)),
        folder.filePath(QStringLiteral("build")), folder.filePath(QStringLiteral("src")));
    if (*GetParam().found == '\0')
        EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    else
        EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
            QFileInfo(folder.filePath(QLatin1String(GetParam().found))).canonicalFilePath());
}

INSTANTIATE_TEST_SUITE_P(Places, UserManualLookup,
    testing::Values(ManualRow { "None", {}, "bin", "" },
        ManualRow { "PackagedPdfFirst",
            { "bin/doc/Manual.pdf", "doc/orvane-manual.pdf", "Resources/Manual.pdf", "share/doc/orvane/index.html" },
            "bin", "bin/doc/Manual.pdf" },
        ManualRow {
            "InstalledPdf", { "doc/orvane-manual.pdf", "Resources/Manual.pdf" }, "bin", "doc/orvane-manual.pdf" },
        ManualRow {
            "BundledPdf", { "Resources/Manual.pdf", "share/doc/orvane/index.html" }, "bin", "Resources/Manual.pdf" },
        ManualRow { "InstalledHtml", { "share/doc/orvane/index.html", "src/doc/manual/index.html" }, "bin",
            "share/doc/orvane/index.html" },
        ManualRow {
            "SourceTreeFromTheBuildFolder", { "src/doc/manual/index.html" }, "build/bin", "src/doc/manual/index.html" },
        ManualRow { "SourceTreeNotForAnInstalledProgram", { "src/doc/manual/index.html" }, "bin", "" },
        // A folder of the manual's name is not the manual.
        ManualRow { "FolderIsNoManual", { "bin/doc/Manual.pdf/x" }, "bin", "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

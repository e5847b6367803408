#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <memory>
#include <vector>

class BaseSettings;
class DisplayLayoutItem;
class DisplayPluginInterface;
struct DisplayLayoutRestoreContext;

// Builds a display layout tree from a stored state that passed the limits
// check. Displays are made from the context's prototypes and get their
// stored settings through their identifiers; a display that cannot be made
// is skipped with a warning, and the splitters that lose panes that way
// collapse as if the display had been closed. Two displays stored with one
// identifier both get its settings, the second under a new identifier.
class DisplayLayoutReader {
public:
    DisplayLayoutReader(BaseSettings* settings, const DisplayLayoutRestoreContext& context);
    ~DisplayLayoutReader();

    // A root item: an inner item with the top item as its only child, or
    // none when nothing could be built.
    std::unique_ptr<DisplayLayoutItem> readRoot(const QVariantHash& state);

    // The displays that were made, in reading order: the caller owns them.
    std::vector<std::unique_ptr<DisplayPluginInterface>> takeDisplays();
    const QStringList& warnings() const { return m_warnings; }

private:
    // Null when the subtree holds no display; a splitter left with one
    // pane gives that pane.
    std::unique_ptr<DisplayLayoutItem> read(const QVariantHash& state);
    std::unique_ptr<DisplayLayoutItem> readLeaf(const QVariantHash& state);
    std::unique_ptr<DisplayLayoutItem> readInner(const QVariantHash& state, bool keepsSinglePane);
    std::unique_ptr<DisplayPluginInterface> makeDisplay(const QVariantHash& state);
    void restoreSettings(DisplayPluginInterface* display, const QString& identifier);
    QString freshIdentifier(const DisplayPluginInterface* display) const;

    BaseSettings* m_settings;
    const DisplayLayoutRestoreContext& m_context;
    QSet<QString> m_usedIdentifiers;
    std::vector<std::unique_ptr<DisplayPluginInterface>> m_displays;
    QStringList m_warnings;
};

#pragma once

#include "settings/BaseSettings.h"
#include "settings/TraceFilters.h"

#include "utils/Types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class ContextData;

// The common base of the five filter kinds (processes, functions, messages,
// collective operations, I/O events). Per open trace, keyed by the trace id,
// it keeps the named filters in list order and the index of the active one,
// stores them as one settings category, and holds the rule vocabulary that
// every kind shares. A filter is a variant hash: "description", "type"
// (0: every rule must hold, anything else: one rule suffices) and "rules",
// a list of rule hashes with "ruleType", "ruleTest", "ruleData" and, after
// cleaning, "hasConflict". A kind adds how its rules are cleaned against a
// trace's definitions and how its active filter is evaluated.
//
// Stored filters come from settings files: a rule whose type this kind does
// not know is kept (so that it survives a save) but never evaluated, and a
// filter with more than maxRulesPerFilter rules is refused.
class FilterSettings : public BaseSettings {
    Q_OBJECT

public:
    // The hundreds digit names the filter kind.
    enum RuleType : int {
        CollectiveCommunicator = 101,
        CollectiveOperation = 102,
        CollectiveParadigm = 103,
        FunctionName = 201,
        FunctionDuration = 202,
        FunctionInvocations = 203,
        FunctionInvocationsPerProcess = 204,
        FunctionCallPath = 205,
        FunctionCallLevel = 206,
        FunctionCycleNumber = 207,
        FunctionInstrumentations = 208,
        IOFileHandle = 301,
        IOFileName = 302,
        IOOperationFlag = 303,
        IOATTRIBUTE = 304,
        IOOperationType = 305,
        IOParadigm = 306,
        IOSize = 307,
        MessageType = 401,
        MessageTag = 402,
        MessageCommunicator = 403,
        MessageSize = 404,
        MessageParadigm = 405,
        ProcessName = 501,
        ProcessCommunicator = 502,
    };

    // The filter kinds, as the hundreds digit of their rule types.
    enum RuleKind {
        CollectiveRules = 1,
        FunctionRules = 2,
        IORules = 3,
        MessageRules = 4,
        ProcessRules = 5,
    };

    enum RuleTest : int {
        IsGreaterThan = 0,
        IsLessThan = 1,
        Contains = 2,
        DoesNotContain = 3,
        IsEqualTo = 4,
        IsNotEqualTo = 5,
        BeginsWith = 6,
        EndsWith = 7,
        IsInList = 8,
        IsNotInList = 9,
        IsInRange = 10,
        IsNotInRange = 11,
        MatchesExpression = 12,
    };

    enum Combination {
        AllRules,
        AnyRule,
    };

    // Tests taken as they match, and tests that invert their direct twin.
    static constexpr std::array<RuleTest, 9> positiveRuleTests { IsGreaterThan, IsLessThan, Contains, IsEqualTo,
        BeginsWith, EndsWith, IsInList, IsInRange, MatchesExpression };
    static constexpr std::array<RuleTest, 4> negatedRuleTests { DoesNotContain, IsNotEqualTo, IsNotInList,
        IsNotInRange };
    // The order in which rule editors offer the tests, each negation
    // right after its direct form.
    static constexpr std::array<RuleTest, 13> ruleTestOrder { IsInList, IsNotInList, Contains, DoesNotContain,
        IsEqualTo, IsNotEqualTo, IsGreaterThan, IsLessThan, BeginsWith, EndsWith, IsInRange, IsNotInRange,
        MatchesExpression };

    // Stored filters with more rules than this are refused.
    static constexpr int maxRulesPerFilter = 1000;

    FilterSettings();
    ~FilterSettings() override;

    int category() const override;
    QVariantHash defaultState() const override;
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // Which rule types this kind evaluates.
    virtual RuleKind ruleKind() const = 0;
    // Turns the old-format state kept by restoreState into filters of the
    // context's trace; the base has no old format to convert.
    virtual void convertOldToNewSettings(const ContextData& context);
    // Cleans one rule of this kind against the trace's definitions.
    virtual QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const;
    // Cleans a stored filter: only "description", "type" and "rules" are
    // kept, each rule of this kind passes sanitizeRule, rules of unknown
    // types are kept as they are. A value that is no hash comes back as it
    // is; a filter over the rule cap comes back null, after a message.
    QVariant sanitizeFilter(const ContextData& context, const QVariant& filter) const;
    // The settings loader's step for one stored filter: cleans it and
    // appends it to the context's trace. False when it was refused.
    bool loadFilter(const ContextData& context, const QVariant& filter);

    // The traces that have a record, sorted.
    QStringList traceIds() const;
    int filterCount(const QString& traceId) const;
    // -1 when no filter is active or the trace has none.
    int activeFilter(const QString& traceId) const;
    // A copy; empty for a trace or an index without a filter.
    QVariantHash filter(const QString& traceId, int index) const;
    virtual void appendFilter(const QString& traceId, const QVariantHash& filter);
    // At index filterCount the filter is appended; other indices outside
    // the list are ignored.
    void replaceFilter(const QString& traceId, int index, const QVariantHash& filter);
    // The active filter stays active when a filter in front of it goes.
    virtual void removeFilter(const QString& traceId, int filterId);
    // Makes a filter the active one; -1 (the filter manager's "None") and
    // any index outside the list make none active.
    void setActiveFilter(const QString& traceId, int index);

    // The state of an older settings version, kept until converted.
    const QVariant& oldSelection() const { return m_oldSelection; }

    // "is in list" is 8 whatever the kind, so these serve the editor too.
    static QString ruleTypeText(int type);
    static QString ruleTestText(int test);
    static bool isKnownRuleType(int type);
    static bool isPositiveRuleTest(int test);
    static bool isNegatedRuleTest(int test);
    // A direct match taken through the test's group: unchanged for a
    // positive test, inverted for a negated one, none for an invalid test.
    static std::optional<bool> applyRuleTest(int test, bool directMatch);
    // How the filter's rules combine: every rule only when "type" is 0.
    static Combination combination(const QVariantHash& filter);
    // Whether a stored filter holds more rules than maxRulesPerFilter; such
    // a filter is refused, after a warning.
    static bool refusedForRuleCount(const QVariantHash& filter);

    // Compares text with pattern ignoring case; the negated tests 3 and 5
    // answer as their direct twins, the caller inverts.
    static bool stringRuleTestMatches(const QString& text, const QString& pattern, RuleTest test);
    // The sizes in bytes that a size rule selects, as flat closed ranges.
    static std::vector<location_t> convertDataSizeSelection(RuleTest test, const QVariant& value);
    // A size rule's test and value made evaluable: a value that is no size
    // becomes the bound that selects every size for the comparisons, and
    // every other test reads the value as a size-list expression.
    static std::pair<RuleTest, QVariant> sanitizeDataSizeRule(RuleTest test, const QVariant& value);

protected:
    // The filter's rules that this kind evaluates, in order, each as a hash.
    // Rules of other or unknown types and rules that are no hash are
    // skipped, with one debug message each.
    QList<QVariantHash> evaluatedRules(const QVariantHash& filter) const;
    // Hands the old-format state to the conversion, once.
    QVariant takeOldSelection();
    // The active filter of the context's trace, after the filters of older
    // settings were converted the first time; none when no filter is
    // active.
    std::optional<QVariantHash> activeFilterAfterConversion(const ContextData& context);
    // Appends a filter converted from older settings and makes it active.
    void appendActiveFilter(const QString& traceId, const QVariantHash& filter);
    bool isOwnRule(const QVariant& rule) const;

private:
    QHash<QString, TraceFilters> m_filters;
    QVariant m_oldSelection;
};

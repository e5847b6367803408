#include "utils/NameUtils.h"

#include "utils/TextUtils.h"

namespace utils {

std::vector<NameToken> tokenizeName(const std::string& name)
{
    std::vector<NameToken> tokens;
    NameToken current;
    for (const char c : name) {
        if (!current.text.empty() && current.kind == NameToken::Identifier && isIdentifierChar(c)) {
            current.text.push_back(c);
            continue;
        }
        if (!current.text.empty())
            tokens.push_back(std::move(current));
        current.text.assign(1, c);
        current.kind = isIdentifierStart(c) ? NameToken::Identifier : NameToken::Other;
    }
    if (!current.text.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

void removeTemplateArguments(std::string& name)
{
    std::string output;
    output.reserve(name.size());
    std::string_view lastIdentifier;
    std::size_t depth = 0;

    const std::vector<NameToken> tokens = tokenizeName(name);
    for (const NameToken& token : tokens) {
        if (lastIdentifier == "operator") {
            // The characters of an operator name are no brackets.
            if (depth == 0)
                output += token.text;
        } else if (token.text == "<") {
            ++depth;
        } else if (token.text == ">" && depth > 0) {
            --depth;
        } else if (depth == 0) {
            output += token.text;
        }
        if (token.kind == NameToken::Identifier)
            lastIdentifier = token.text;
    }

    constexpr std::string_view withClause = "[with";
    const std::size_t withPos = output.find(withClause);
    if (withPos != std::string::npos) {
        const std::size_t close = output.rfind(']');
        // A ']' in front of the clause does not end it.
        if (close == std::string::npos || close < withPos)
            output.erase(withPos);
        else
            output.erase(withPos, close - withPos + 1);
    }
    name = std::move(output);
}

} // namespace utils

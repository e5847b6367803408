#include "formats/Otf2NameTemplates.h"

namespace {

// Replaces every occurrence, resuming behind the inserted text so that it
// is never searched again by the same pass.
void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement)
{
    std::string::size_type position = 0;
    while (position < text.size()) {
        position = text.find(pattern, position);
        if (position == std::string::npos)
            return;
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

} // namespace

std::string formatNameTemplate(const std::string& nameTemplate, const std::string& first, const std::string& second)
{
    std::string result = nameTemplate;
    replaceAll(result, "{0}", first);
    replaceAll(result, "{1}", second);
    replaceAll(result, "{{", "{");
    replaceAll(result, "}}", "}");
    return result;
}

void convertNameTemplate(std::string& nameTemplate)
{
    replaceAll(nameTemplate, "${id}", "$[id]");
    replaceAll(nameTemplate, "{", "{{");
    replaceAll(nameTemplate, "}", "}}");
    replaceAll(nameTemplate, "$[id]", "{1}");
}

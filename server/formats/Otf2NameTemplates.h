#pragma once

#include <string>

// Names of communicators and RMA windows that an archive leaves unnamed are
// built from per-paradigm templates: "{0}" is the paradigm's communication
// name, "{1}" the object's number, "{{" and "}}" literal braces.

// The template with both places filled and doubled braces made single.
std::string formatNameTemplate(const std::string& nameTemplate, const std::string& first, const std::string& second);

// Turns an archive's template ("${id}" for the number) into the form above,
// in place: "${id}" and "$[id]" become "{1}", every other brace is doubled.
void convertNameTemplate(std::string& nameTemplate);

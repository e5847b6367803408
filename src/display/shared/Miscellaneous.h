#pragma once

#include <QFont>

#include <functional>

namespace miscellaneous {

// The line height a font is measured with.
using FontHeight = std::function<int(const QFont&)>;

// Grows or shrinks the font one step at a time (its point size, or its
// pixel size when it is set by pixels) until its line height lies in
// [minHeight, maxHeight]; never below size 1. A range with minHeight above
// maxHeight, or a font with neither size, leaves the font as it is. A font
// whose height does not follow its size stops growing at a size limit.
void clampFontSize(QFont& font, unsigned int minHeight, unsigned int maxHeight);
// The same with the line height measured by height (QFontMetrics::height
// above).
void clampFontSize(QFont& font, unsigned int minHeight, unsigned int maxHeight, const FontHeight& height);

// The largest size clampFontSize grows a font to.
constexpr int largestClampedFontSize = 1024;

} // namespace miscellaneous

#pragma once

// True when the application palette is dark: white reads better than black
// on its Base colour.
bool isDarkTheme();

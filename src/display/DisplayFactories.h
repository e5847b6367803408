#pragma once

class DisplayCatalogue;

// Installs the factory of every display kind whose parts exist: the
// settings class, and the main widget once it is built. Each display adds
// its kind here.
void installDisplayFactories(DisplayCatalogue& catalogue);

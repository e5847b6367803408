#pragma once

// Makes the program's compiled-in resources (release notes, attributions,
// icons) reachable under ":/". The resources live in a static library, whose
// initialiser the linker would otherwise drop. Safe to call repeatedly.
void registerProgramResources();

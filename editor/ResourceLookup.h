#pragma once

/** The plug-in's embedded fonts and pictures by resource name ("help_png", "PoppinsRegular_ttf").
    Returns the bytes, valid for the life of the module, and sets size to their count; for a null
    or empty name, or one that is not in the set, returns nullptr and sets size to 0.
    Any thread: it reads constant data only. */
const char* getNamedResource (const char* resourceName, int& size);

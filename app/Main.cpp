/*
 * Expands to the platform's program entry point, which creates and runs
 * talvane::MireltaApplication.
 */
#include "app/MireltaApplication.h"

START_JUCE_APPLICATION(talvane::MireltaApplication)

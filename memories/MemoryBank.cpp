#include "engine/Instrument.h"

namespace talvane
{

// The memories and their bank file are not built yet: nothing is read or written.
void Instrument::loadBank() {}

void Instrument::saveBank() {}

} // namespace talvane

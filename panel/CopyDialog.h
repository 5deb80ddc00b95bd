#pragma once
// The COPY VCO + VCF + VCA dialog's state.

#include <cstdint>

namespace talvane::panel
{

struct CopyDialogState
{
    bool open = false;           // copyDialogOpen
    int32_t copySource = -1;     // the FROM channel, -1 none
    uint8_t copyTargets[8] = {}; // the TO channels chosen
};

} // namespace talvane::panel

#pragma once
// The catalogue of resources compiled into the program: panel artwork, control
// images, splash and credits pictures, the eight drum samples, the factory bank
// and the demo recording. Each is found by its exact name, the file name with
// the dot replaced by an underscore ("pot.png" is "pot_png").

#include <initializer_list>

namespace talvane
{

struct ResourceBytes
{
    const void* data = nullptr; // null when no resource has the name
    int size = 0;               // bytes; 0 when missing

    bool exists() const { return data != nullptr && size > 0; }
};

// Exact, case-sensitive lookup.
ResourceBytes namedResource(const char* name);

// Takes the first name of the list that exists with a non-zero size.
ResourceBytes firstNamedResource(std::initializer_list<const char*> names);

} // namespace talvane

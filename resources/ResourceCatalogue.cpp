/*
 * Looks up compiled-in resources by name; in a build without the binary data, a lookup ends like
 * one for an unknown name, with empty ResourceBytes, so callers need only test exists().
 */
#include "resources/ResourceCatalogue.h"

#if TALVANE_HAS_BINARY_DATA
#include "TalvaneBinaryData.h"
#endif

namespace talvane
{

ResourceBytes namedResource(const char* name)
{
#if TALVANE_HAS_BINARY_DATA
    if (name != nullptr)
    {
        int size = 0;
        if (const char* data = TalvaneBinaryData::getNamedResource(name, size))
            return {data, size};
    }
#else
    (void)name;
#endif
    return {};
}

ResourceBytes firstNamedResource(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const ResourceBytes bytes = namedResource(name);
        if (bytes.exists())
            return bytes;
    }
    return {};
}

} // namespace talvane

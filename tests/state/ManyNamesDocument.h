#pragma once

#include "plugin/state/tree/StateXml.h"

#include <cstddef>
#include <string>

namespace korvo::test
{
// A document given as text, with count names that no other part of it uses added to its outer
// element: as attributes of that element, or as empty child elements before its closing tag
// (the element must have one). The names are the prefix followed by 0, 1 and so on.
inline std::string withManyDistinctNames (std::string document, int count, bool asElements, const std::string& prefix = "n")
{
    std::string added;
    added.reserve (static_cast<std::size_t> (count) * (prefix.size() + 11));
    for (int i = 0; i < count; ++i)
        added += (asElements ? "<" : " ") + prefix + std::to_string (i) + (asElements ? "/>" : "=\"\"");

    std::size_t at = std::string::npos;
    if (asElements)
    {
        at = document.rfind ("</");
    }
    else
    {
        for (auto open = document.find ('<'); open != std::string::npos; open = document.find ('<', open + 1))
        {
            if (open + 1 < document.size() && document[open + 1] != '?' && document[open + 1] != '!')
            {
                at = document.find_first_of (" \t\r\n/>", open + 1);
                break;
            }
        }
    }
    if (at != std::string::npos)
        document.insert (at, added);
    return document;
}

// Text in the host state's framing (the magic number, the length, the text, a zero byte), as a
// host hands it back whatever it holds.
inline juce::MemoryBlock hostStateOfText (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (static_cast<int> (StateXml::blobMagic));
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

// A preset or project file's worth of the smallest state, with count distinct names.
inline std::string manyDistinctNamesDocument (int count, bool asElements)
{
    return withManyDistinctNames ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGINSTATE version=\"1\"><ParameterState/></PLUGINSTATE>\n",
                                  count, asElements);
}
} // namespace korvo::test

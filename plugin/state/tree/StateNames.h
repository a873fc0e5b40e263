#pragma once

#include <string>
#include <string_view>
#include <vector>

// The element and attribute names of every document the instrument writes: the session's state
// (host state, presets, projects, with the attributes presets and projects add) and the settings
// file. The framework keeps every name it reads in one sorted process-wide pool that is cleared
// only now and then, so a name from outside costs every later document; documents read from
// outside bring it no other names than these. The list is held to exactly what full sessions'
// documents carry (DocumentNamesTest), so a name a writer adds must come here too, or it would
// be left out when the document is read again.
namespace StateNames
{
// Whether a document of ours may carry this name.
bool isKnown (std::string_view name);

// Every known name, the numbered ones spelled out, in no particular order.
const std::vector<std::string>& all();
} // namespace StateNames

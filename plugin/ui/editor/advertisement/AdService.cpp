#include "plugin/ui/editor/advertisement/AdService.h"

namespace
{
constexpr int maxAddressLength = 2048;

bool isHostCharacter (juce::juce_wchar c)
{
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '.' || c == '-';
}

// Characters a path or query may hold: the unreserved and percent-encoded ones and the few
// delimiters addresses need; no quotes, spaces, backslashes, brackets or fragment marks.
bool isPathCharacter (juce::juce_wchar c)
{
    if (c >= 128 || c <= 32)
        return false;
    return juce::CharacterFunctions::isLetterOrDigit (c) || juce::String ("-._~%/?=&+,:").containsChar (c);
}
} // namespace

juce::String AdService::httpsHostOf (const juce::String& address)
{
    if (address.length() > maxAddressLength || ! address.startsWithIgnoreCase ("https://"))
        return {};
    const auto rest = address.substring (8);
    auto authorityEnd = rest.indexOfAnyOf ("/?#");
    if (authorityEnd < 0)
        authorityEnd = rest.length();
    const auto authority = rest.substring (0, authorityEnd);
    const auto tail = rest.substring (authorityEnd);

    auto host = authority;
    const auto colon = authority.indexOfChar (':');
    if (colon >= 0)
    {
        host = authority.substring (0, colon);
        const auto port = authority.substring (colon + 1);
        if (port.isEmpty() || ! port.containsOnly ("0123456789") || port.length() > 5 || port.getIntValue() < 1
            || port.getIntValue() > 65535)
            return {};
    }
    if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-') || host.endsWithChar ('.'))
        return {};
    for (auto c : host)
        if (! isHostCharacter (c))
            return {};
    for (auto c : tail)
        if (! isPathCharacter (c))
            return {};
    return host.toLowerCase();
}

AdService AdService::fromAddress (const juce::String& address)
{
    AdService service;
    const auto host = httpsHostOf (address);
    if (host.isEmpty())
        return service;
    service.serviceAddress = address.endsWithChar ('/') ? address : address + "/";
    service.serviceHost = host;
    service.linkHosts = juce::StringArray::fromTokens (defaultLinkHosts, " ", {});
    service.linkHosts.addIfNotAlreadyThere (host);
    return service;
}

bool AdService::isPictureAllowed (const juce::String& address) const
{
    const auto host = httpsHostOf (address);
    return host.isNotEmpty() && host == serviceHost;
}

bool AdService::isLinkAllowed (const juce::String& address) const
{
    const auto host = httpsHostOf (address);
    return host.isNotEmpty() && linkHosts.contains (host);
}

#pragma once

#include <juce_core/juce_core.h>

// Where the advertisement service lives and what the panel may reach. The address is read from
// the settings file under addressKey, else it is defaultAddress; only an HTTPS address is used.
// The panel talks to the service's host alone: the answer's picture must come from it, and its
// link must point at it or at one of the maker's own hosts.
struct AdService
{
    static constexpr const char* defaultAddress = "https://ads.ambreldsp.example/korvo/v1/";
    static constexpr const char* defaultLinkHosts = "ambreldsp.example www.ambreldsp.example";

    static constexpr const char* addressKey = "advertisementServiceAddress";
    // The identifier that the maker's installer stores for this user; without it no request is
    // ever sent.
    static constexpr const char* storedIdentifierKey = "advertisementIdentifier";

    // Sent with every advertisement request; a public product tag, not a secret.
    static constexpr const char* productParameter = "product";
    static constexpr const char* productValue = "korvo-sampler";
    static constexpr const char* identifierParameter = "client_id";
    static constexpr const char* adIdParameter = "ad_public_id";

    // The service's address as configured, or empty when it is not a usable HTTPS address.
    juce::String serviceAddress;
    juce::String serviceHost;
    juce::StringArray linkHosts;

    static AdService fromAddress (const juce::String& address);

    juce::String advertisementAddress() const { return serviceAddress + "advertisement"; }
    juce::String viewAddress() const { return serviceAddress + "view"; }

    bool isPictureAllowed (const juce::String& address) const;
    bool isLinkAllowed (const juce::String& address) const;

    // The lower-case host of an https: address that is plain enough to hand to a browser or a
    // network library unchanged: ASCII only, no user part, no spaces, quotes, backslashes or
    // fragment; empty when the address is anything else.
    static juce::String httpsHostOf (const juce::String& address);
};

#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

// Reading and writing the XML documents that carry a session: the host state blob, preset files
// and project files, and the settings file. All of them are outside input. The framework's text
// classes assume well-formed UTF-8 and its XML parser reads past the end of malformed text, so
// every document is bounded in size and checked byte by byte before it becomes text. The
// framework also keeps every element and attribute name it reads for the rest of the process (or
// until its name pool is next collected), so no name reaches it that no document of ours carries
// (StateNames).
namespace StateXml
{
// The largest document accepted; sessions are a few megabytes at most.
constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;

// The most distinct element and attribute names a document may use, ours and others together.
// Our largest session uses about three hundred, so a document with more is nothing we or a later
// version wrote, and it is refused whole rather than read for the few names it shares with ours.
constexpr std::size_t maxDistinctNames = 4096;

// The host state blob's framing: the magic number, the text length, the text, a zero byte.
constexpr std::uint32_t blobMagic = 0x21324356;

// The reason a document is refused whose outer element no document of ours has. A caller that
// knows what the document should have been may say that instead.
constexpr const char* foreignDocumentReason = "The document is not one that this program writes";

// Whether parseDocument reads raw bytes (an optional UTF-8 byte-order mark is skipped): false,
// with the reason in error, when the bytes are too many, are not well-formed UTF-8, are not of the
// XML subset we write, use more than maxDistinctNames names or have an outer element under a name
// that no document of ours carries.
bool checkDocument (const void* data, std::size_t size, juce::String& error);

// Parses a document from raw bytes that pass checkDocument; null with the reason otherwise.
// Attributes under names that no document of ours carries are left out, and so are elements with
// all they hold, before the framework reads the text. Only tests set another limit on the names,
// so that short documents reach it.
std::unique_ptr<juce::XmlElement> parseDocument (const void* data, std::size_t size, juce::String& error,
                                                 std::size_t maxNames = maxDistinctNames);

// The outer element of a document, with its attributes and without its children, from the
// document's first bytes (a summary reads no more): the start tag, closed, checked and parsed
// as a whole document is. Null with the reason when the start tag does not end within data.
std::unique_ptr<juce::XmlElement> parseOuterElement (const void* data, std::size_t size, juce::String& error);

// Reads a file of at most maxDocumentBytes and parses it as above.
std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file, juce::String& error);

// Whether raw bytes, or a file of at most maxDocumentBytes, may be handed to the framework's own
// reader as they are, as the settings file is: they pass checkDocument and carry no name that none
// of ours does.
bool checkUnfilteredDocument (const void* data, std::size_t size, juce::String& error);
bool checkUnfilteredDocumentFile (const juce::File& file, juce::String& error);

// The host blob: accepted only when size > 8, the magic number matches and the length field is
// above 0; the text is the smaller of the length field and the bytes that follow.
std::unique_ptr<juce::XmlElement> readBlob (const void* data, std::size_t size, juce::String& error);
void writeBlob (const juce::XmlElement& document, juce::MemoryBlock& destination);
// The blob of a tree's document, byte for byte the blob of createDocument (tree), written straight
// from the tree without making the document.
void writeBlob (const juce::ValueTree& tree, juce::MemoryBlock& destination);

// The document of a tree, attribute for attribute and byte for byte what the framework's
// ValueTree::createXml gives, in about a third of the time: names go in as the tree holds them
// (the framework looks every one up again in its name pool) and numbers are written without a
// stream. A session holds thousands of numbers, and every new instance writes its state.
std::unique_ptr<juce::XmlElement> createDocument (const juce::ValueTree& tree);

// The text the framework writes for a number held in a tree: the same digits, the same trimming.
juce::String numberText (double value);
} // namespace StateXml

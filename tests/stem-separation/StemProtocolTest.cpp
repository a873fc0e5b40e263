/*
 * Checks the rules that the plug-in and the stem program must share, without starting a process.
 * The first test covers the pure helpers: the stem length, the rate as hexadecimal bits, section
 * names and one-line text. The second writes a job out as arguments and parses it back, so both
 * directions are held to the same format.
 */
#include "shared/stem-protocol/StemJobArguments.h"
#include "shared/stem-protocol/StemProtocol.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace StemSeparation;

TEST (StemProtocol, BothSidesComputeTheSameStemLengthFromTheExactRate)
{
    struct Case
    {
        std::int64_t frames;
        double rate;
        std::int64_t stems;
    };
    // The length is frames * 44100 / rate, rounded to the nearest whole number with halves going
    // to the even one: 2 frames at 8000 Hz give 11.025, so 11. A result too large to count comes
    // back as -1.
    const Case cases[] = {
        { 480000, 48000.0, 441000 },
        { 2, 8000.0, 11 },
        { 1, 88200.0, 0 },   // 0.5 rounds to the even 0
        { 3, 88200.0, 2 },   // 1.5 rounds to the even 2
        { 5, 88200.0, 2 },   // 2.5 rounds to the even 2
        { 2, 1e-300, -1 },   // beyond any count
    };
    for (const auto& c : cases)
        EXPECT_EQ (StemProtocol::stemFrameCount (c.frames, c.rate), c.stems) << c.frames << " at " << c.rate;

    EXPECT_EQ (StemProtocol::rateToBits (44100.0), "40e5888000000000");
    EXPECT_EQ (StemProtocol::rateToBits (48000.0), "40e7700000000000");
    EXPECT_EQ (StemProtocol::rateFromBits ("40e5888000000000"), 44100.0);
    // The zero before the x is a digit too, but as a leading zero it does not change the value.
    EXPECT_EQ (StemProtocol::rateFromBits ("0x40E5-8880 0000 0000"), 44100.0) << "anything but hexadecimal digits is skipped";
    // The next double above 44100; any detour through shortened decimal text would lose the
    // difference.
    const double odd = 44100.000000000007;
    EXPECT_EQ (StemProtocol::rateFromBits (StemProtocol::rateToBits (odd)), odd) << "bit-exact";
    EXPECT_TRUE (std::isnan (StemProtocol::rateFromBits ("7ff8000000000000")));

    EXPECT_EQ (StemProtocol::sectionName ("0123456789abcdef01234567", 0), "/kvt.0123456789abcdef01234567i");
    EXPECT_EQ (StemProtocol::sectionName ("0123456789abcdef01234567", 4), "/kvt.0123456789abcdef01234567o");
    // Each line character becomes one space, so "\r\n" leaves two.
    EXPECT_EQ (StemProtocol::onOneLine ("a\r\nb\nc"), "a  b c");
}

TEST (StemProtocol, TheJobSurvivesTheCommandLine)
{
    const auto folder = juce::File::createTempFile ("korvo-args");
    folder.createDirectory();
    StemJobArguments job;
    job.parentPid = 4242;
    job.jobId = "0123456789abcdef01234567";
    job.modelXml = folder.getChildFile ("model with spaces.xml");
    job.modelBin = folder.getChildFile ("weights.bin");
    // The model files have to exist, as parsing refuses paths that lead to no file.
    job.modelXml.replaceWithText ("x");
    job.modelBin.replaceWithText ("x");
    job.threads = 3;
    job.sourceRate = 47999.99;
    job.sourceChannels = 1;
    job.sourceFrames = 123456;

    const auto arguments = job.toArguments();
    // Eight options with one value each.
    EXPECT_EQ (arguments.size(), 16);
    EXPECT_FALSE (arguments.joinIntoString (" ").contains (job.jobId)) << "the command line is readable by every user";
    EXPECT_EQ (arguments[0], "--protocol");
    StemJobArguments read;
    ASSERT_EQ (StemJobArguments::parse (arguments, read), StemJobArguments::Outcome::usable);
    EXPECT_EQ (read.parentPid, 4242);
    // The identifier is not among the arguments; it arrives later with the map command.
    EXPECT_TRUE (read.jobId.isEmpty());
    EXPECT_EQ (read.modelXml, job.modelXml);
    EXPECT_EQ (read.threads, 3);
    EXPECT_EQ (read.sourceRate, job.sourceRate);
    EXPECT_EQ (read.sourceChannels, 1);
    EXPECT_EQ (read.sourceFrames, 123456);
    EXPECT_EQ (read.stemFrames(), job.stemFrames());

    auto relative = arguments;
    relative.set (arguments.indexOf ("--model-xml") + 1, "model.xml");
    EXPECT_EQ (StemJobArguments::parse (relative, read), StemJobArguments::Outcome::unusable) << "only a full path names a model";
    folder.deleteRecursively();
}

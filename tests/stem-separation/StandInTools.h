#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

// A tools folder for the stem program made in a temporary folder: the program and one build of
// the stand-in runtime side by side, and model files that describe the stand-in's network.
struct StandInTools
{
    enum class Runtime
    {
        standard,
        version2025,
        withoutFree,
        none
    };

    // Runtime::none shares the standard folder only to give the switch a result; the constructor
    // tests for none first and copies no library then.
    static juce::File runtimeFolder (Runtime runtime)
    {
        switch (runtime)
        {
            case Runtime::version2025: return juce::File (KORVO_STAND_IN_RUNTIME_2025_DIR);
            case Runtime::withoutFree: return juce::File (KORVO_STAND_IN_RUNTIME_WITHOUT_FREE_DIR);
            case Runtime::standard:
            case Runtime::none: break;
        }
        return juce::File (KORVO_STAND_IN_RUNTIME_DIR);
    }

    // attributes: the model description's attributes, e.g. "segment=\"4096\" mode=\"oracle\"".
    explicit StandInTools (const juce::String& attributes, Runtime runtime = Runtime::standard, bool withProgram = false)
    {
        root = juce::File::createTempFile ("korvo-stem-tools");
        root.createDirectory();
        ::chmod (root.getFullPathName().toRawUTF8(), 0700);
        programFolder = root.getChildFile ("OpenVINO");
        programFolder.createDirectory();
        modelXml = root.getChildFile ("ML").getChildFile ("htdemucs_fwd.xml");
        modelBin = modelXml.getSiblingFile ("htdemucs_fwd.bin");
        modelXml.getParentDirectory().createDirectory();
        modelXml.replaceWithText ("<?xml version=\"1.0\"?>\n<korvo-stand-in-model " + attributes + "/>\n");
        modelBin.replaceWithText ("weights\n");

        if (runtime != Runtime::none)
            runtimeFolder (runtime).getChildFile ("libopenvino_c.so").copyFileTo (programFolder.getChildFile ("libopenvino_c.so"));
        if (withProgram)
        {
            // Without withProgram this member stays an empty juce::File, so such an object cannot
            // start a ProgramRun.
            program = programFolder.getChildFile ("KorvoStemSeparation");
            juce::File (KORVO_STEM_PROGRAM).copyFileTo (program);
            ::chmod (program.getFullPathName().toRawUTF8(), 0755);
        }
    }

    ~StandInTools() { root.deleteRecursively(); }

    // A copy would delete the same folder a second time, and under the feet of the first object.
    StandInTools (const StandInTools&) = delete;
    StandInTools& operator= (const StandInTools&) = delete;

    juce::File root, programFolder, modelXml, modelBin, program;
};

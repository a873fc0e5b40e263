# The framework's headers cost each of our translation units several seconds to parse, more than
# most of them take to compile; they are parsed once per target instead. The framework's own
# module sources define their settings before they include the headers, so they keep parsing them.
option(KORVO_PRECOMPILED_HEADERS "Precompile the framework's headers for the project's own sources" ON)

set(korvo_precompiled_framework_headers
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>)

# The base modules alone: a precompiled header costs about a second to load per megabyte hundred,
# so the test sources, most of which never reach the interface modules, get the smaller set.
set(korvo_precompiled_base_headers
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>)

# korvo_precompile_headers(<target> [headers...]): the framework's headers and the ones given.
function(korvo_precompile_headers target)
    if(NOT KORVO_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${korvo_precompiled_framework_headers} ${ARGN})
endfunction()

# korvo_precompile_base_headers(<target> [headers...]): the base modules' headers and the ones given.
function(korvo_precompile_base_headers target)
    if(NOT KORVO_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${korvo_precompiled_base_headers} ${ARGN})
endfunction()

# korvo_reuse_precompiled_headers(<target> <from>): compiles the target's sources against the
# headers that <from> precompiled (same flags), instead of precompiling them again.
function(korvo_reuse_precompiled_headers target from)
    if(KORVO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()

# korvo_skip_precompiled_headers_for_framework(<target>): the framework's module sources that the
# target compiles keep their own include order.
function(korvo_skip_precompiled_headers_for_framework target)
    if(NOT KORVO_PRECOMPILED_HEADERS)
        return()
    endif()
    get_target_property(modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB module_sources "${modules}/juce_*/juce_*.cpp" "${modules}/juce_*/juce_*.c")
    set_source_files_properties(${module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

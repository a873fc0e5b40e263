# The one place for build flags: every target of the project links korvo_build_flags.
pkg_check_modules(KORVO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib freetype2 alsa)
pkg_check_modules(KORVO_FFTW REQUIRED IMPORTED_TARGET fftw3f)
# The export formats and archives beyond what the framework writes.
pkg_check_modules(KORVO_EXPORT_LIBS REQUIRED IMPORTED_TARGET libzip libopusenc opus)
# Opus files are read through libopusfile, MP3 files through libmpg123.
pkg_check_modules(KORVO_OPUSFILE REQUIRED IMPORTED_TARGET opusfile)
# High-quality sample-rate conversion.
pkg_check_modules(KORVO_SOXR REQUIRED IMPORTED_TARGET soxr)
# The framework's web streams run on libcurl (HTTPS for the advertisement panel).
pkg_check_modules(KORVO_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(KORVO_MPG123 REQUIRED IMPORTED_TARGET libmpg123)

add_library(korvo_build_flags INTERFACE)
target_compile_definitions(korvo_build_flags INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_VST3_CAN_REPLACE_VST2=0)
target_link_libraries(korvo_build_flags INTERFACE
    PkgConfig::KORVO_SYSTEM_LIBS
    PkgConfig::KORVO_FFTW
    PkgConfig::KORVO_EXPORT_LIBS
    PkgConfig::KORVO_OPUSFILE
    PkgConfig::KORVO_SOXR
    PkgConfig::KORVO_CURL
    PkgConfig::KORVO_MPG123)

# Warnings for the project's own sources only; JUCE's module sources are compiled in the same
# target, so the flags go onto our files through korvo_add_sources.
add_library(korvo_warning_flags INTERFACE)
target_link_libraries(korvo_warning_flags INTERFACE juce::juce_recommended_warning_flags)

set(KORVO_OWN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wreorder -Wsign-compare -Wunused-parameter -Wno-missing-field-initializers)

# Adds the project's own sources to a target with the project's warnings turned on. Sources
# listed after AUDIO_THREAD run per sample on the audio thread: optimised builds compile them at
# -O3, whose loop vectoriser GCC keeps off at -O2 for any loop of unknown length (the arithmetic
# stays exactly the same; nothing here allows reassociation).
function(korvo_add_sources target)
    cmake_parse_arguments(PARSE_ARGV 1 KORVO "" "" "AUDIO_THREAD")
    set(plain ${KORVO_UNPARSED_ARGUMENTS})
    target_sources(${target} PRIVATE ${plain} ${KORVO_AUDIO_THREAD})
    if(plain)
        set_source_files_properties(${plain} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${KORVO_OWN_WARNINGS}")
    endif()
    if(KORVO_AUDIO_THREAD)
        set(options ${KORVO_OWN_WARNINGS})
        # Sanitizer trees stay at their one level: GCC fails on a file whose level is above that
        # of the precompiled header it reads.
        if(KORVO_SANITIZER STREQUAL "")
            list(APPEND options "$<$<NOT:$<CONFIG:Debug>>:-O3>")
        endif()
        set_source_files_properties(${KORVO_AUDIO_THREAD} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endfunction()

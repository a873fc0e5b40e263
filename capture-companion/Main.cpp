/*
 * The macro supplies the program's entry point, which creates and runs KorvoCaptureApplication.
 */
#include "capture-companion/KorvoCaptureApplication.h"

START_JUCE_APPLICATION (KorvoCapture::KorvoCaptureApplication)
